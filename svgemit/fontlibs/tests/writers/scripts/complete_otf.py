"""Test-side completion of a subset: adds the tables the subset writer does
not make (head, hhea, maxp, hmtx, OS/2, name, post), taking font-wide values
from the source font and advance widths from the CFF charstrings, so that
sanitizers and rasterizers accept the font. Usage: complete_otf.py SUBSET
SOURCE OUT"""
import sys

from fontTools.pens.boundsPen import BoundsPen
from fontTools.ttLib import TTFont, newTable


def main():
    sub = TTFont(sys.argv[1])
    src = TTFont(sys.argv[2])
    order = sub.getGlyphOrder()
    cff = sub["CFF "].cff
    top = cff[cff.fontNames[0]]
    charstrings = top.CharStrings
    metrics = {}
    for g in order:
        cs = charstrings[g]
        pen = BoundsPen(None)
        cs.draw(pen)
        b = pen.bounds or (0, 0, 0, 0)
        metrics[g] = (int(round(cs.width)), int(round(b[0])))
    for tag in ("head", "hhea", "OS/2", "post", "name"):
        sub[tag] = src[tag]
    sub["head"].checkSumAdjustment = 0
    post = sub["post"]
    post.formatType = 3.0
    maxp = newTable("maxp")
    maxp.tableVersion = 0x00005000
    maxp.numGlyphs = len(order)
    sub["maxp"] = maxp
    hmtx = newTable("hmtx")
    hmtx.metrics = metrics
    sub["hmtx"] = hmtx
    sub["hhea"].numberOfHMetrics = len(order)
    sub.save(sys.argv[3])


if __name__ == "__main__":
    main()
