#!/usr/bin/python3
"""Writes the list styles' label-font fixtures: the two families a level
falls back to for its label, "TimesNewRomanPSMT" without U+2022 and
"Corvina Pro" with it. Both hold "X".

Run with Debian's own python3 (the one python3-fonttools installs into):
    /usr/bin/python3 make_label_fonts.py labelfonts
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UPEM = 1000


def glyph(name):
    pen = TTGlyphPen(None)
    if name != "space":
        pen.moveTo((50, 0))
        pen.lineTo((50, 700))
        pen.lineTo((450, 700))
        pen.lineTo((450, 0))
        pen.closePath()
    return pen.glyph()


def build(path, family, style, ps_name, cmap):
    order = [".notdef"] + sorted(set(cmap.values()))
    fb = FontBuilder(UPEM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf({name: glyph(name) for name in order})
    fb.setupHorizontalMetrics({name: (500, 50) for name in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": style, "psName": ps_name,
                       "fullName": family + " " + style, "uniqueFontIdentifier": ps_name})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.save(path)


def main(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    base = {0x20: "space", ord("X"): "X"}
    build(os.path.join(out_dir, "TimesNewRomanPSMT.ttf"), "TimesNewRomanPSMT", "Regular", "TimesNewRomanPSMT", base)
    build(os.path.join(out_dir, "CorvinaPro-Regular.ttf"), "Corvina Pro", "Regular", "CorvinaPro-Regular",
          {**base, 0x2022: "bullet"})


if __name__ == "__main__":
    main(sys.argv[1])
