#!/usr/bin/python3
"""Writes the small fixture fonts of the tests into tests/fixtures/ with
fontTools. Run by hand; the outputs are committed."""
import os

from fontTools.cffLib import SubrsIndex
from fontTools.fontBuilder import FontBuilder
from fontTools.misc.psCharStrings import T2CharString
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures")

CFF_GLYPHS = {
    # default width (500): rmoveto with two operands carries no width
    ".notdef": [50, 0, "rmoveto", 400, 0, 0, 700, -400, 0, "rlineto", "endchar"],
    "A": [600, 0, 20, 680, 20, "hstemhm", 100, 50, 300, 50, "vstemhm",
          "hintmask", bytes([0xA0]), 100, 100, "rmoveto", 200, 0, "rlineto",
          0, 300, -100, 100, -100, -100, "rrcurveto",
          "hintmask", bytes([0x50]), 50, "hlineto", 20, 30, "vlineto", "endchar"],
    "B": [700, 10, 30, "hstem", 50, 0, "rmoveto",
          50, 20, 50, 20, 50, 0, 50, -20, 50, -20, 50, 0, 50, "flex",
          30, 40, 10, 30, 40, 30, 20, "hflex",
          10, 10, 20, 20, 30, 40, 30, 10, 20, "hflex1",
          10, 10, 20, 20, 30, 0, 30, 0, 20, -20, 15, "flex1", "endchar"],
    "C": [650, 20, 20, "rmoveto", 30, 40, 50, 60, 10, "hvcurveto",
          10, 20, 30, 40, 50, 60, 70, 80, 90, "vhcurveto",
          5, 10, 20, 30, 40, 50, 60, 70, 80, "vvcurveto",
          5, 10, 20, 30, 40, "hhcurveto",
          10, 20, 30, 40, 50, 60, 70, 80, "rcurveline",
          10, 20, 30, 40, 50, 60, 70, 80, "rlinecurve", -200, "vlineto", "endchar"],
    "D": [400, 30, 30, "rmoveto", -107, "callsubr", -107, "callgsubr", -300, "hlineto",
          "endchar"],
    "acute": [300, 100, 600, "rmoveto", 50, 100, "rlineto", 20, -10, "rlineto", "endchar"],
    # seac: base A (code 65), accent acute (code 194), accent moved by (150, 80)
    "Aacute": [600, 150, 80, 65, 194, "endchar"],
}
ORDER = [".notdef", "A", "B", "C", "D", "acute", "Aacute"]


def make_cff():
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(ORDER)
    fb.setupCharacterMap({0x41: "A", 0x42: "B", 0x43: "C", 0x44: "D", 0xB4: "acute",
                          0xC1: "Aacute"})
    css = {n: T2CharString(program=list(p)) for n, p in CFF_GLYPHS.items()}
    fb.setupCFF("FixtureCFF-Regular", {"FullName": "Fixture CFF", "Weight": "Regular"}, css,
                {"BlueValues": [-15, 0, 700, 715], "StdHW": 20, "StdVW": 50,
                 "defaultWidthX": 500, "nominalWidthX": 0})
    cff = fb.font["CFF "].cff
    top = cff.topDictIndex[0]
    subrs = SubrsIndex()
    subrs.append(T2CharString(program=[0, 100, "rlineto", "return"]))
    top.Private.Subrs = subrs
    cff.GlobalSubrs.append(T2CharString(program=[100, 0, 0, 50, "rlineto", "return"]))
    for cs in top.CharStrings.values():
        cs.private = top.Private
        cs.globalSubrs = cff.GlobalSubrs
    fb.setupHorizontalMetrics({n: (600, 0) for n in ORDER})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Fixture CFF", "styleName": "Regular"})
    fb.setupOS2(fsType=4)
    fb.setupPost()
    path = os.path.join(OUT, "fixture-cff.otf")
    fb.save(path)
    # The bare CFF data of the same font, behind 5 bytes of padding.
    from fontTools.ttLib import TTFont
    data = TTFont(path).getTableData("CFF ")
    open(os.path.join(OUT, "fixture-bare.cff"), "wb").write(data)


def make_tt():
    fb = FontBuilder(1000, isTTF=True)
    order = [".notdef", "A", "B", "C", "D"]
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x41: "A", 0x42: "B", 0x0394: "D", 0x2206: "D"})
    glyphs = {}
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0)); pen.lineTo((450, 0)); pen.lineTo((450, 700)); pen.lineTo((50, 700))
    pen.closePath()
    glyphs[".notdef"] = pen.glyph()
    pen = TTGlyphPen(None)
    # on, off, on, off, off, on: a quadratic run with an implied point
    pen.moveTo((100, 0)); pen.qCurveTo((300, 0), (300, 200))
    pen.qCurveTo((300, 400), (100, 400), (100, 200)); pen.closePath()
    glyphs["A"] = pen.glyph()
    pen = TTGlyphPen(None)
    # all off-curve contour
    pen.qCurveTo((0, 100), (100, 200), (200, 100), (100, 0), None); pen.closePath()
    glyphs["B"] = pen.glyph()
    pen = TTGlyphPen(None)
    pen.moveTo((10, 10)); pen.lineTo((500, 10)); pen.qCurveTo((600, 300), (500, 500))
    pen.closePath()
    glyphs["C"] = pen.glyph()
    comp = Glyph()
    comp.numberOfContours = -1
    c1 = GlyphComponent(); c1.glyphName = "A"; c1.x, c1.y = 0, 0; c1.flags = 0x4
    c2 = GlyphComponent(); c2.glyphName = "C"; c2.x, c2.y = 100, 50; c2.flags = 0x4
    comp.components = [c1, c2]
    glyphs["D"] = comp
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (600, 10) for n in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Fixture TT", "styleName": "Regular",
                       "copyright": "Font \u00a9 2000"})
    fb.setupOS2(fsType=8)
    fb.setupPost(keepGlyphNames=True)
    fb.save(os.path.join(OUT, "fixture-tt-post2.ttf"))
    fb.setupPost(keepGlyphNames=False)
    fb.save(os.path.join(OUT, "fixture-tt.ttf"))


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    make_cff()
    make_tt()
