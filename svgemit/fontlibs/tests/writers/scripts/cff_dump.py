"""Dumps a CFF font set (bare, or the 'CFF ' table of an OpenType font) as
tab-separated lines "key<TAB>...<TAB>value": per font its name, glyph order, raw Top DICT, Private DICTs, the
formats of its charset, encoding and FDSelect, and each glyph's decompiled
Type 2 program. Usage: cff_dump.py FONT"""
import io
import sys

import fontTools.cffLib as cffLib
from fontTools.cffLib import CFFFontSet
from fontTools.ttLib import TTFont

# A charset, encoding or FDSelect may serve a later font of the set that is
# shorter and begins the same way: read as a reader takes it, no further
# than that font's glyphs.
_parseCharset = cffLib.parseCharset


def parseCharset(numGlyphs, file, strings, isCID, fmt):
    return _parseCharset(numGlyphs, file, strings, isCID, fmt)[:numGlyphs]


class _GlyphNames(list):
    def __getitem__(self, i):
        return list.__getitem__(self, i) if i < len(self) else ".notdef"


def _bounded(parse):
    return lambda charset, *rest: parse(_GlyphNames(charset), *rest)


class _FDSelect(cffLib.FDSelect):
    def __init__(self, file=None, numGlyphs=None, format=None):
        bounded = file is not None and numGlyphs is not None
        super().__init__(file, 65536 if bounded else numGlyphs, format)
        if bounded:
            self.gidArray = self.gidArray[:numGlyphs]


cffLib.parseCharset = parseCharset
cffLib.parseEncoding0 = _bounded(cffLib.parseEncoding0)
cffLib.parseEncoding1 = _bounded(cffLib.parseEncoding1)
cffLib.FDSelect = _FDSelect


def load(path):
    data = open(path, "rb").read()
    if data[:4] == b"OTTO":
        font = TTFont(io.BytesIO(data))
        data = font.getTableData("CFF ")
    cff = CFFFontSet()
    cff.decompile(io.BytesIO(data), None)
    return cff, data


def prog(cs):
    cs.decompile()
    out = []
    for tok in cs.program:
        if isinstance(tok, bytes):
            out.append("0x" + tok.hex())
        elif isinstance(tok, float) and tok.is_integer():
            out.append(str(int(tok)))
        else:
            out.append(str(tok))
    return " ".join(out)


def val(v):
    if isinstance(v, (list, tuple)):
        return " ".join(val(x) for x in v)
    if isinstance(v, float) and v.is_integer():
        return str(int(v))
    if isinstance(v, float):
        return "%g" % v
    return str(v)


def main():
    cff, data = load(sys.argv[1])
    out = []
    out.append(("fonts", val(cff.fontNames)))
    out.append(("strings", val(list(cff.strings.strings))))
    for i, name in enumerate(cff.fontNames):
        top = cff[name]
        f = str(i)
        # fontTools has no default for a missing charset operator; the
        # format's default is the ISOAdobe charset (0).
        if "charset" not in top.rawDict:
            top.rawDict["charset"] = 0
        out.append(("order", f, val(top.charset)))
        for k, v in top.rawDict.items():
            if k == "charset" and v == 0:
                continue  # predefined ISOAdobe: nothing written
            out.append(("top", f, k, val(v)))
        raw = top.rawDict
        if "charset" in raw and raw["charset"] > 2:
            out.append(("charsetFormat", f, str(data[raw["charset"]])))
        if "Encoding" in raw and raw["Encoding"] > 1:
            out.append(("encodingFormat", f, str(data[raw["Encoding"]])))
            out.append(("encoding", f, val(["%d:%s" % (c, g) for c, g in enumerate(top.Encoding) if g != ".notdef"])))
        if hasattr(top, "FDSelect"):
            out.append(("fdselectFormat", f, str(top.FDSelect.format)))
            out.append(("fdselect", f, val(list(top.FDSelect))))
        if hasattr(top, "FDArray"):
            fds = [fd.Private for fd in top.FDArray]
            out.append(("fdNames", f, val([getattr(fd, "FontName", "") for fd in top.FDArray])))
        else:
            fds = [top.Private]
        for j, p in enumerate(fds):
            for k, v in p.rawDict.items():
                out.append(("private", f, str(j), k, val(v)))
        for g in top.charset:
            out.append(("glyph", f, g, prog(top.CharStrings[g])))
    for row in out:
        print("\t".join(row))


if __name__ == "__main__":
    main()
