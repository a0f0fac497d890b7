#!/usr/bin/python3
"""Exports the decrypted charstrings of a Type 1 font (PFA/PFB) for the
charstring parser's tests, and fontTools' outlines of every glyph.
Usage: dump_t1.py FONT BLOB_OUT > index
Index lines: "R subr-offset" per subroutine, "X name offset" per glyph,
then "G name width" and "P M|L|C ..." as fontTools draws them (seac
decomposed)."""
import sys

from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.t1Lib import T1Font


def num(v):
    return "%g" % round(v, 2)


def main(path, blob_path):
    font = T1Font(path)
    font.parse()
    cs = font["CharStrings"]
    subrs = font["Private"].get("Subrs", [])
    blob = bytearray()
    out = []
    for s in subrs:
        s.compile() if s.bytecode is None else None
        out.append("R %d" % len(blob))
        blob += s.bytecode
    names = sorted(cs.keys())
    for n in names:
        c = cs[n]
        if c.bytecode is None:
            c.compile()
        out.append("X %s %d" % (n, len(blob)))
        blob += c.bytecode
    gs = font.getGlyphSet()
    for n in names:
        pen = DecomposingRecordingPen(gs)
        c = cs[n]
        c.draw(pen)
        out.append("G %s %s" % (n, num(c.width)))
        for op, pts in pen.value:
            tag = {"moveTo": "M", "lineTo": "L", "curveTo": "C"}.get(op)
            if tag:
                out.append("P %s " % tag + " ".join(num(v) for p in pts for v in p))
    open(blob_path, "wb").write(bytes(blob))
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
