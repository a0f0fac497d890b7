#!/usr/bin/python3
"""Writes the legacy-encoding fixtures: one font per script whose cmap
holds exactly the characters that make the font engine stand-in read that
script (Latin, Cyrillic twice, Greek, Japanese, simplified and traditional
Chinese). Every glyph is a box.

Run with Debian's own python3 (the one python3-fonttools installs into):
    /usr/bin/python3 make_encoding_fonts.py encodingfonts
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UPEM = 1000
LATIN = [ord(c) for c in "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"]
FONTS = [
    ("FixtureLatin", LATIN),
    ("FixtureCyrillic", LATIN + [0x0430, 0x042F]),
    ("FixtureCyrillicTwo", LATIN + [0x0430, 0x042F]),
    ("FixtureGreek", LATIN + [0x03B1, 0x03A9]),
    ("FixtureJapanese", [0x3042, 0x30A2, 0x65E5]),
    ("FixtureSimplified", [0x7B80, 0x4F53]),
    ("FixtureTraditional", [0x7E41, 0x9AD4]),
]


def box():
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0))
    pen.lineTo((50, 700))
    pen.lineTo((450, 700))
    pen.lineTo((450, 0))
    pen.closePath()
    return pen.glyph()


def build(path, family, codes):
    cmap = {0x20: "space"}
    for c in codes:
        cmap[c] = "uni%04X" % c
    order = [".notdef", "space"] + ["uni%04X" % c for c in codes]
    glyphs = {name: box() for name in order}
    glyphs["space"] = TTGlyphPen(None).glyph()
    fb = FontBuilder(UPEM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (500, 50) for name in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    ps = family + "-Regular"
    fb.setupNameTable({"familyName": family, "styleName": "Regular", "psName": ps,
                       "fullName": family + " Regular", "uniqueFontIdentifier": ps})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200,
                ulCodePageRange1=0, ulCodePageRange2=0)
    fb.setupPost()
    fb.save(path)


def main(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for family, codes in FONTS:
        build(os.path.join(out_dir, family + "-Regular.ttf"), family, codes)


if __name__ == "__main__":
    main(sys.argv[1])
