#!/usr/bin/env python3
"""Writes polygons.txt: 200 random closed polygons of straight sides with the
even-odd crossings of 20 horizontal and 20 vertical lines, found by
intersecting each side with each line.

Lines:  P n x0 y0 x1 y1 ...           a polygon of n integer vertices
        H y c v1 s1 ... vc sc         crossings of y = const, x ascending
        V x c v1 s1 ... vc sc         crossings of x = const, y ascending
Each crossing comes with the run of its side per unit of the line's axis
(|dx/dy| for a horizontal line): the engine finds a crossing within 0.005
along that axis, so the tests allow 0.005 times it beyond 0.01.
Line positions end in .37 so that no vertex lies on a line."""

import random

def crossings(points, vertical, v):
    out = []
    n = len(points)
    for i in range(n):
        (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
        if vertical:
            ax, ay, bx, by = ay, ax, by, bx
        # the side crosses y = v (after the swap) when its ends lie apart
        if (ay < v) != (by < v):
            t = (v - ay) / (by - ay)
            out.append((ax + t * (bx - ax), abs((bx - ax) / (by - ay))))
    return sorted(out)

def main():
    rng = random.Random(68)
    with open("polygons.txt", "w") as f:
        for _ in range(200):
            n = rng.randint(3, 12)
            points = [(rng.randint(0, 100), rng.randint(0, 100)) for _ in range(n)]
            f.write("P %d %s\n" % (n, " ".join("%d %d" % p for p in points)))
            for k in range(20):
                y = 2 + k * 5 + 0.37
                c = crossings(points, False, y)
                f.write("H %.2f %d %s\n" % (y, len(c), " ".join("%.6f %.6f" % x for x in c)))
            for k in range(20):
                x = 2 + k * 5 + 0.37
                c = crossings(points, True, x)
                f.write("V %.2f %d %s\n" % (x, len(c), " ".join("%.6f %.6f" % y for y in c)))

if __name__ == "__main__":
    main()
