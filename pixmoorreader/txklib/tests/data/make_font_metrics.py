#!/usr/bin/python3
"""Writes font_metrics.txt: each fixture font's metrics record at unit size,
read with fontTools from the same files, for the font tests to compare with.

Run with Debian's own python3 (the one python3-fonttools installs into):
    /usr/bin/python3 make_font_metrics.py FONTDIR... > font_metrics.txt

Values are per em, y growing downward (a top above the baseline is
negative). The font engine's ideographic em box is the em square with its
bottom 0.12 em below the baseline, its ICF box that square inset by 5%.
"""
import glob
import os
import sys

from fontTools.pens.boundsPen import ControlBoundsPen
from fontTools.ttLib import TTFont


def top(font, glyphs, char, default):
    name = font.getBestCmap().get(ord(char))
    if not name or name == ".notdef":
        return default
    pen = ControlBoundsPen(glyphs)
    glyphs[name].draw(pen)
    if pen.bounds is None:
        return default
    t = pen.bounds[3] / font["head"].unitsPerEm
    return default if abs(t) <= 0.005 else t


def record(path):
    font = TTFont(path)
    em = font["head"].unitsPerEm
    glyphs = font.getGlyphSet()
    head = font["head"]
    font_box = (-head.yMax / em, -head.yMin / em, head.xMin / em, head.xMax / em)  # top, bottom, left, right
    em_box = (-0.88, 0.12, 0.0, 1.0)
    icf_box = (-0.83, 0.07, 0.05, 0.95)
    space = font["hmtx"][font.getBestCmap()[0x20]][0] / em
    cap = top(font, glyphs, "X", -font_box[0])
    x_height = top(font, glyphs, "x", cap * 0.5)
    d_height = top(font, glyphs, "d", -em_box[0])
    ascent = font["hhea"].ascent / em
    if not ascent > 0.005:
        ascent = d_height
    post = font["post"]
    values = [space, font_box[1], ascent, *em_box, -em_box[0], *font_box, *icf_box, x_height, -font_box[0], cap,
              d_height, -post.underlinePosition / em, post.underlineThickness / em,
              0 if post.isFixedPitch else 1, 1 if "vhea" in font else 0]
    name = font["name"].getDebugName(6)
    return name + " " + " ".join("%.6g" % v for v in values)


def main():
    print("# PostScript name, then the metrics record in member order after the scales and size:")
    print("# space, font box bottom, ascent, em box (4), its negated top, font box (4), ICF box (4), x height,")
    print("# negated font box top, cap height, d height, underline (2), CJK proportional horizontal, vertical")
    for folder in sys.argv[1:]:
        for path in sorted(glob.glob(os.path.join(folder, "Fixture*"))):
            print(record(path))


if __name__ == "__main__":
    main()
