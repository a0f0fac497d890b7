#!/usr/bin/python3
"""Dumps every glyph of a CFF-flavoured font as fontTools decodes it:
  G <name> <width>
  P M|L|C <absolute coordinates>    outline (seac decomposed)
  S <flags> <edge0> <edge1>          stems as delivered: the initial set at the
                                     first moveto, or each hintmask's selection
Coordinates are printed with %g after rounding to 1/100."""
import sys

from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.ttLib import TTFont


def num(v):
    return "%g" % round(v, 2)


def stems_of(cs):
    cs.decompile()
    program = cs.program
    stems, out, args = [], [], []
    pending_initial = True
    width_done = False

    def add(vertical, ops):
        edge = 0
        for i in range(0, len(ops) - 1, 2):
            e0 = edge + ops[i]
            e1 = e0 + ops[i + 1]
            edge = e1
            stems.append((1 if vertical else 0, e0, e1))

    i = 0
    while i < len(program):
        tok = program[i]
        if not isinstance(tok, str):
            args.append(tok)
            i += 1
            continue
        if tok in ("hstem", "hstemhm", "vstem", "vstemhm", "hintmask", "cntrmask"):
            if not width_done and len(args) % 2 == 1:
                args = args[1:]
            width_done = True
            if tok.startswith("h") and tok != "hintmask":
                add(False, args)
            else:
                add(True, args)
            if tok in ("hintmask", "cntrmask"):
                mask = program[i + 1]
                i += 1
                first = True
                for s in range(len(stems)):
                    if mask[s // 8] & (0x80 >> (s % 8)):
                        flags = stems[s][0]
                        if tok == "hintmask" and first and not pending_initial:
                            flags |= 8
                        out.append((flags, stems[s][1], stems[s][2]))
                        first = False
                pending_initial = False
        elif tok in ("rmoveto", "hmoveto", "vmoveto"):
            width_done = True
            if pending_initial:
                out.extend(stems)
                pending_initial = False
        elif tok in ("callsubr", "callgsubr", "endchar"):
            width_done = True
        args = []
        i += 1
    return out


def main(path):
    font = TTFont(path)
    gs = font.getGlyphSet()
    cff = font["CFF "].cff
    top = cff.topDictIndex[0]
    for name in font.getGlyphOrder():
        cs = top.CharStrings[name]
        pen = DecomposingRecordingPen(gs)
        cs.draw(pen)
        print("G", name, num(cs.width))
        for op, pts in pen.value:
            if op == "moveTo":
                print("P M", *[num(c) for p in pts for c in p])
            elif op == "lineTo":
                print("P L", *[num(c) for p in pts for c in p])
            elif op == "curveTo":
                print("P C", *[num(c) for p in pts for c in p])
        for flags, e0, e1 in stems_of(cs):
            print("S", flags, num(e0), num(e1))


if __name__ == "__main__":
    main(sys.argv[1])
