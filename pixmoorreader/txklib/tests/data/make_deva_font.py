#!/usr/bin/python3
"""Writes a small TrueType font with a "deva" script table: family
"Fixture Deva", style "Medium", glyphs for U+0020, U+0915 and U+093F.

usage: make_deva_font.py OUT.ttf
"""
import sys

from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def box():
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0))
    pen.lineTo((50, 600))
    pen.lineTo((450, 600))
    pen.lineTo((450, 0))
    pen.closePath()
    return pen.glyph()


def main():
    order = [".notdef", "space", "ka", "iMatra", "ka.alt"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x20: "space", 0x915: "ka", 0x93F: "iMatra"})
    empty = TTGlyphPen(None).glyph()
    fb.setupGlyf({".notdef": box(), "space": empty, "ka": box(), "iMatra": box(), "ka.alt": box()})
    fb.setupHorizontalMetrics({g: (500, 50) for g in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Fixture Deva", "styleName": "Medium", "psName": "FixtureDeva-Medium",
                       "fullName": "Fixture Deva Medium"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    addOpenTypeFeaturesFromString(fb.font, "languagesystem deva dflt;\n"
                                  "feature akhn { sub ka by ka.alt; } akhn;\n")
    fb.save(sys.argv[1])


if __name__ == "__main__":
    main()
