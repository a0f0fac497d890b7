#!/usr/bin/python3
"""Test oracle for TrueType outlines: on-curve points and contours from
fontTools, control points by the plain quadratic-to-cubic rule (each arc
(P0, Q, P1) becomes (P0 + 2Q)/3, (P1 + 2Q)/3, P1, halves rounded up; a
contour starts at its first on-curve point, or at the rounded midpoint of
its last and first points). x is shifted by lsb - xMin.
Output lines: "G name advance", "P name M|L|C coordinates", "N name" for
each glyph name in glyph order."""
import math
import sys

from fontTools.ttLib import TTFont


def rnd(v):
    return math.floor(v + 0.5)


def num(v):
    return "%g" % v


def contours(name, pts, on, ends, out):
    first = 0
    for end in ends:
        n = end - first + 1
        P = lambda i: pts[first + i % n]
        O = lambda i: on[first + i % n]
        start = next((i for i in range(n) if O(i)), None)
        if start is None:
            l, f = P(n - 1), P(0)
            cur = (rnd((l[0] + f[0]) / 2), rnd((l[1] + f[1]) / 2))
            idxs = range(0, n)
        else:
            cur = P(start)
            idxs = range(start + 1, start + n + 1)
        st = cur
        out.append("P %s M %s %s" % (name, num(cur[0]), num(cur[1])))
        ctrl = None

        def quad(p0, q, p1):
            c1 = (rnd((p0[0] + 2 * q[0]) / 3), rnd((p0[1] + 2 * q[1]) / 3))
            c2 = (rnd((p1[0] + 2 * q[0]) / 3), rnd((p1[1] + 2 * q[1]) / 3))
            out.append("P %s C %s %s %s %s %s %s" % (name, num(c1[0]), num(c1[1]), num(c2[0]),
                                                      num(c2[1]), num(rnd(p1[0])), num(rnd(p1[1]))))

        for k, i in enumerate(idxs):
            N = P(i)
            closing = start is not None and k == n - 1
            if O(i):
                if ctrl is not None:
                    quad(cur, ctrl, N)
                    ctrl = None
                elif not closing:
                    out.append("P %s L %s %s" % (name, num(N[0]), num(N[1])))
                cur = N
            else:
                if ctrl is not None:
                    m = ((ctrl[0] + N[0]) / 2, (ctrl[1] + N[1]) / 2)
                    quad(cur, ctrl, m)
                    cur = m
                ctrl = N
        if ctrl is not None:
            quad(cur, ctrl, st)
        first = end + 1


def main(path):
    font = TTFont(path)
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    out = []
    for name in font.getGlyphOrder():
        adv, lsb = hmtx[name]
        out.append("G %s %d" % (name, adv))
        g = glyf[name]
        if g.numberOfContours == 0:
            continue
        coords, ends, flags = g.getCoordinates(glyf)
        shift = lsb - g.xMin
        pts = [(x + shift, y) for x, y in coords]
        contours(name, pts, [f & 1 for f in flags], ends, out)
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
