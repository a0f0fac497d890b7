#!/usr/bin/python3
"""Writes the optical-kerning fixtures at build time: three Latin fonts and,
for the first two, every glyph's band raster as fontTools reads the outline.

Run with Debian's own python3 (the one python3-fonttools installs into):
    /usr/bin/python3 make_zvb_fonts.py OUTDIR

- ZVBSans-Regular: TrueType (quadratic curves), exactly 1400 glyphs.
- ZVBSerif-Regular: CFF (cubic curves), 1401 glyphs.
- ZVBSlant-Regular: TrueType, an "I" leaning one unit across per unit up.
- zvb_bands.txt: per font "font NAME base BAND", then per glyph and row
  with ink "GLYPH ROW MIN MAX" (x in 1/1000 em). Rows count down from the
  top of the em, the baseline placed where the font's baseline band puts it;
  curves are flattened to 64 steps.
"""
import math
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.basePen import decomposeQuadraticSegment
from fontTools.pens.recordingPen import RecordingPen
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

UPEM = 1000
DESCENT = 220  # depth of "p" below the baseline


class Shapes:
    """Contours drawn through either curve kind."""

    def __init__(self, pen, cubic):
        self.pen = pen
        self.cubic = cubic

    def poly(self, points):
        self.pen.moveTo(points[0])
        for p in points[1:]:
            self.pen.lineTo(p)
        self.pen.closePath()

    def box(self, x0, y0, x1, y1):
        self.poly([(x0, y0), (x0, y1), (x1, y1), (x1, y0)])

    def ellipse(self, x0, y0, x1, y1, reverse=False):
        mx, my = (x0 + x1) / 2, (y0 + y1) / 2
        quads = [((x1, y0), (x1, my)), ((x1, y1), (mx, y1)), ((x0, y1), (x0, my)), ((x0, y0), (mx, y0))]
        start = (mx, y0)
        if reverse:
            quads = [((x0, y0), (x0, my)), ((x0, y1), (mx, y1)), ((x1, y1), (x1, my)), ((x1, y0), (mx, y0))]
        self.pen.moveTo(start)
        last = start
        for ctrl, to in quads:
            if self.cubic:
                c1 = (last[0] + 2 / 3 * (ctrl[0] - last[0]), last[1] + 2 / 3 * (ctrl[1] - last[1]))
                c2 = (to[0] + 2 / 3 * (ctrl[0] - to[0]), to[1] + 2 / 3 * (ctrl[1] - to[1]))
                self.pen.curveTo(c1, c2, to)
            else:
                self.pen.qCurveTo(ctrl, to)
            last = to
        self.pen.closePath()

    def ring(self, x0, y0, x1, y1, t):
        self.ellipse(x0, y0, x1, y1)
        self.ellipse(x0 + t, y0 + t, x1 - t, y1 - t, reverse=True)


def latin(s, name, serif):
    """The reference letters; a serif face has wider stems and feet."""
    w = 100 if serif else 80
    foot = 40 if serif else 0
    if name == "H":
        s.box(60, 0, 60 + w, 700)
        s.box(540 - w, 0, 540, 700)
        s.box(60 + w, 320, 540 - w, 400)
        if foot:
            s.box(30, 0, 90 + w + foot, 30)
            s.box(510 - w - foot, 0, 570, 30)
    elif name == "I":
        s.box(60, 0, 60 + w, 700)
    elif name == "T":
        s.box(20, 620, 580, 700)
        s.box(300 - w // 2, 0, 300 + w // 2, 620)
    elif name == "A":
        s.poly([(10, 0), (10 + w, 0), (300, 620), (590 - w, 0), (590, 0), (340, 700), (260, 700)])
        s.box(150, 200, 450, 270)
    elif name == "V":
        s.poly([(10, 700), (10 + w, 700), (300, 80), (590 - w, 700), (590, 700), (340, 0), (260, 0)])
    elif name == "o":
        s.ring(40, -10, 460, 510, w - 10)
    elif name == "O":
        s.ring(40, -10, 660, 710, w)
    elif name == "x":
        s.poly([(20, 0), (20 + w, 0), (250, 200), (480 - w, 0), (480, 0), (290, 250), (480, 500), (480 - w, 500),
                (250, 300), (20 + w, 500), (20, 500), (210, 250)])
    elif name == "p":
        s.box(60, -DESCENT, 60 + w, 500)
        s.ring(60 + w - 20, -10, 470, 510, w - 10)
    elif name == "period":
        s.box(60, 0, 160, 100)
    elif name == "underscore":  # all of it below band 1
        s.box(0, -250, 500, -232)
    elif name == "hyphen":
        s.box(40, 220, 300, 290)
    elif name == "exclam":
        s.box(80, 200, 160, 700)
        s.box(80, 0, 160, 90)


LETTERS = ["space", "A", "V", "T", "o", "H", "I", "x", "p", "O", "period", "underscore", "hyphen", "exclam"]
CMAP = {0x20: "space", 0x2E: "period", 0x5F: "underscore", 0x2D: "hyphen", 0x21: "exclam"}
for _c in "AVToHIxpO":
    CMAP[ord(_c)] = _c
ADVANCES = {"space": 250, "A": 600, "V": 600, "T": 600, "o": 500, "H": 600, "I": 220, "x": 500, "p": 520,
            "O": 700, "period": 220, "underscore": 500, "hyphen": 340,
            "exclam": 240}


def filler(s, index):
    """Glyphs past the letters: boxes, rings and wedges of many sizes,
    some below the baseline, some empty."""
    kind = index % 5
    a = 20 + (index * 37) % 300
    h = 100 + (index * 53) % 700
    y0 = -200 + (index * 29) % 260 if index % 3 == 0 else 0
    if kind == 0:
        s.box(a, y0, a + 40 + (index * 13) % 300, y0 + h)
    elif kind == 1:
        s.ellipse(a, y0, a + 60 + (index * 17) % 400, y0 + h)
    elif kind == 2:
        s.poly([(a, y0), (a + 300, y0), (a + 150 + (index * 7) % 200, y0 + h)])
    elif kind == 3:
        s.ring(a, y0, a + 200 + (index * 11) % 300, y0 + max(h, 160), 40)
    # kind 4: no contours


def build(path, ps, family, count, cubic, slant=False):
    glyphs = [".notdef"] + LETTERS + ["g%04d" % i for i in range(count - 1 - len(LETTERS))]
    fb = FontBuilder(UPEM, isTTF=not cubic)
    fb.setupGlyphOrder(glyphs)
    fb.setupCharacterMap(CMAP)
    outlines = {}
    advances = {}
    for i, g in enumerate(glyphs):
        pen = T2CharStringPen(600, None) if cubic else TTGlyphPen(None)
        s = Shapes(pen, cubic)
        if g == ".notdef":
            s.box(50, 0, 450, 700)
        elif g in ADVANCES:
            if slant and g == "I":
                s.poly([(60, 0), (140, 0), (840, 700), (760, 700)])
            else:
                latin(s, g, cubic)
        else:
            filler(s, i)
        outlines[g] = pen.getCharString() if cubic else pen.glyph()
        advances[g] = ADVANCES.get(g, 600)
        if slant and g == "I":
            advances[g] = 900
    if cubic:
        fb.setupCFF(ps, {"FullName": family + " Regular"}, outlines, {})
        fb.setupHorizontalMetrics({g: (advances[g], 0) for g in glyphs})
    else:
        fb.setupGlyf(outlines)
        fb.setupHorizontalMetrics({g: (advances[g], getattr(outlines[g], "xMin", 0)) for g in glyphs})
    fb.setupHorizontalHeader(ascent=780, descent=-220, lineGap=0)
    fb.setupNameTable({"familyName": family, "styleName": "Regular", "fullName": family + " Regular",
                       "psName": ps, "uniqueFontIdentifier": ps})
    fb.setupOS2(sTypoAscender=780, sTypoDescender=-220, usWinAscent=800, usWinDescent=250, fsType=0,
                ulCodePageRange1=1, version=4)
    fb.setupPost()
    fb.save(path)


# ---- the reference band raster ------------------------------------------------------------------

def contours_of(glyph_set, name):
    """Lines of the glyph's outline in font units, curves at 64 steps."""
    rec = RecordingPen()
    glyph_set[name].draw(rec)
    lines = []
    start = last = None

    def cubic(p0, p1, p2, p3):
        pts = []
        for k in range(1, 65):
            t = k / 64
            u = 1 - t
            pts.append((u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0],
                        u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1]))
        return pts

    for op, args in rec.value:
        if op == "moveTo":
            start = last = args[0]
        elif op == "lineTo":
            lines.append((last, args[0]))
            last = args[0]
        elif op == "curveTo":
            prev = last
            for p in cubic(last, *args):
                lines.append((prev, p))
                prev = p
            last = args[-1]
        elif op == "qCurveTo":
            for ctrl, to in decomposeQuadraticSegment(args):
                c1 = (last[0] + 2 / 3 * (ctrl[0] - last[0]), last[1] + 2 / 3 * (ctrl[1] - last[1]))
                c2 = (to[0] + 2 / 3 * (ctrl[0] - to[0]), to[1] + 2 / 3 * (ctrl[1] - to[1]))
                prev = last
                for p in cubic(last, c1, c2, to):
                    lines.append((prev, p))
                    prev = p
                last = to
        elif op in ("closePath", "endPath"):
            if last != start:
                lines.append((last, start))
            last = start
    return lines


def fixed(v):
    return int(math.floor(abs(v) * 65536 + 0.5)) * (1 if v >= 0 else -1)


def rows_of(lines, place):
    """Per row (0 to 104, each a hundredth of the em downwards from the top)
    the least and greatest x of ink, in 1/1000 em."""
    lo = [None] * 105
    hi = [None] * 105

    def cover(r, x):
        if lo[r] is None or x < lo[r]:
            lo[r] = x
        if hi[r] is None or x > hi[r]:
            hi[r] = x

    for (x0, y0), (x1, y1) in lines:
        ax, bx = x0 / UPEM * 1000, x1 / UPEM * 1000
        # y downwards in rows: the glyph point at place, y flipped; exact in 16.16 as the raster rounds it
        ay, by = fixed((place - y0 / UPEM) * 100) / 65536, fixed((place - y1 / UPEM) * 100) / 65536
        ylo, yhi = min(ay, by), max(ay, by)
        first = max(0, int(math.floor(ylo)))
        last = min(105, int(math.floor(yhi)) + 1)
        for r in range(first, last):
            if ay == by:
                cover(r, ax)
                cover(r, bx)
                continue
            ya, yb = max(ylo, r), min(yhi, r + 1)
            if ya > yb:
                continue
            for y in (ya, yb):
                cover(r, ax + (bx - ax) * (y - ay) / (by - ay))
    return lo, hi


def bounds(glyph_set, name, place):
    """(top, bottom) of the outline placed at place, in 1/1000 em, y down."""
    ys = [(place - y / UPEM) * 1000 for (_, y0), (_, y1) in contours_of(glyph_set, name) for y in (y0, y1)]
    return round(min(ys)), round(max(ys))


def reference(out, fonts):
    with open(os.path.join(out, "zvb_bands.txt"), "w") as f:
        for ps in fonts:
            font = TTFont(os.path.join(out, ps + (".otf" if "Serif" in ps else ".ttf")))
            glyph_set = font.getGlyphSet()
            order = font.getGlyphOrder()
            top = bounds(glyph_set, "H", 0.75)[0]
            cap = 708 if top < 42 else 750 - top
            bottom = bounds(glyph_set, "p", 0.7)[1]
            base = min(1000 - cap, bottom - 700) * 100 // 1000
            place = fixed(1 - base / 100) / 65536
            f.write("font %s base %d\n" % (ps, base))
            for gid, name in enumerate(order):
                lo, hi = rows_of(contours_of(glyph_set, name), place)
                for r in range(105):
                    if lo[r] is not None:
                        f.write("%d %d %.4f %.4f\n" % (gid, r, lo[r], hi[r]))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    build(os.path.join(out, "ZVBSans-Regular.ttf"), "ZVBSans-Regular", "ZVB Sans", 1400, cubic=False)
    build(os.path.join(out, "ZVBSerif-Regular.otf"), "ZVBSerif-Regular", "ZVB Serif", 1401, cubic=True)
    build(os.path.join(out, "ZVBSlant-Regular.ttf"), "ZVBSlant-Regular", "ZVB Slant", 40, cubic=False, slant=True)
    reference(out, ["ZVBSans-Regular", "ZVBSerif-Regular"])


if __name__ == "__main__":
    main()
