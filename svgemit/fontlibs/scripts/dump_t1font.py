#!/usr/bin/python3
"""Prints fontTools' view of every glyph of a Type 1 font (PFA/PFB), in
name order: "G name width", "P M|L|C ..." as fontTools draws it (seac
decomposed) and "S flags edge0 edge1" for each stem hint of the decompiled
charstring (flags: 1 vertical, 4 stem3, 8 first stem of a new hint set
after hint replacement). Usage: dump_t1font.py FONT"""
import sys

from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.t1Lib import T1Font


def num(v):
    return "%g" % round(v, 2)


def stems(cs, subrs):
    """Walks the decompiled program (through callsubr) and lists its stems
    relative to the side bearing point."""
    out = []
    state = {"sbx": 0, "sby": 0, "new": False, "path": False, "subs": False}
    stack = []
    ps_stack = []

    def stem(e, w, flags):
        base = state["sbx"] if flags & 1 else state["sby"]
        if state["path"] and not state["subs"]:
            state["new"] = state["subs"] = True
        if state["new"]:
            flags |= 8
            state["new"] = False
        out.append("S %d %s %s" % (flags, num(base + e), num(base + e + w)))

    def run(program):
        for tok in program:
            if not isinstance(tok, str):
                stack.append(tok)
                continue
            if tok == "callsubr":
                run(subrs[stack.pop()].program)
                continue
            if tok == "return":
                return True
            if tok == "callothersubr":
                num_, n = stack.pop(), stack.pop()
                args = [stack.pop() for _ in range(n)]
                if num_ == 3:
                    state["new"] = state["subs"] = True
                ps_stack.extend(args)
                continue
            if tok == "pop":
                stack.append(ps_stack.pop() if ps_stack else 0)
                continue
            if tok == "hsbw":
                state["sbx"] = stack[0]
            elif tok == "sbw":
                state["sbx"], state["sby"] = stack[0], stack[1]
            elif tok in ("hstem", "vstem"):
                stem(stack[0], stack[1], 1 if tok == "vstem" else 0)
            elif tok in ("hstem3", "vstem3"):
                for i in range(3):
                    stem(stack[2 * i], stack[2 * i + 1], 4 | (1 if tok == "vstem3" else 0))
            elif tok in ("rlineto", "hlineto", "vlineto", "rrcurveto", "vhcurveto",
                         "hvcurveto", "rmoveto", "hmoveto", "vmoveto"):
                if tok.endswith("to") and "move" not in tok:
                    state["path"] = True
            elif tok in ("endchar", "seac"):
                return True
            del stack[:]
        return False

    cs.decompile()
    run(cs.program)
    return out


def main(path):
    font = T1Font(path)
    font.parse()
    charstrings = font["CharStrings"]
    subrs = font["Private"].get("Subrs", [])
    for s in subrs:
        s.decompile()
    gs = font.getGlyphSet()
    out = []
    for name in sorted(charstrings.keys()):
        c = charstrings[name]
        pen = DecomposingRecordingPen(gs)
        c.draw(pen)
        out.append("G %s %s" % (name, num(c.width)))
        for op, pts in pen.value:
            tag = {"moveTo": "M", "lineTo": "L", "curveTo": "C"}.get(op)
            if tag:
                out.append("P %s " % tag + " ".join(num(v) for p in pts for v in p))
        out.extend(stems(c, subrs))
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
