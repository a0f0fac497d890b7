"""Dumps what the tests check of a subset OpenType font as JSON: the table
tags in directory order and in file order, the glyph order, the cmap
subtables, and the GPOS pair values with the coverage format.
Usage: otf_dump.py FONT"""
import io
import struct
import sys

from fontTools.ttLib import TTFont


def main():
    data = open(sys.argv[1], "rb").read()
    num = struct.unpack(">H", data[4:6])[0]
    entries = [struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i]) for i in range(num)]
    font = TTFont(io.BytesIO(data))
    rows = [("directory", " ".join(e[0].decode("latin-1") for e in entries)),
            ("fileOrder", " ".join(e[0].decode("latin-1") for e in sorted(entries, key=lambda e: e[2]))),
            ("glyphOrder", " ".join(font.getGlyphOrder()))]
    raw = font.reader["cmap"]
    n = struct.unpack(">H", raw[2:4])[0]
    subs = []
    for i in range(n):
        plat, enc, off = struct.unpack(">HHI", raw[4 + 8 * i:12 + 8 * i])
        fmt = struct.unpack(">H", raw[off:off + 2])[0]
        subs.append("%d/%d/%d" % (plat, enc, fmt))
        if fmt == 4:
            rows.append(("segCount", str(struct.unpack(">H", raw[off + 6:off + 8])[0] // 2)))
    rows.append(("cmapTables", " ".join(subs)))
    best = font["cmap"].tables
    merged = {}
    for st in best:
        merged.update(st.cmap)
    rows.append(("cmap", " ".join("%X:%s" % (k, v) for k, v in sorted(merged.items()))))
    if "GPOS" in font:
        table = font["GPOS"].table
        sub = table.LookupList.Lookup[0].SubTable[0]
        g = font.reader["GPOS"]
        lookups = struct.unpack(">H", g[8:10])[0]
        lookup = lookups + struct.unpack(">H", g[lookups + 2:lookups + 4])[0]
        subtable = lookup + struct.unpack(">H", g[lookup + 6:lookup + 8])[0]
        coverage = subtable + struct.unpack(">H", g[subtable + 2:subtable + 4])[0]
        rows.append(("coverageFormat", str(struct.unpack(">H", g[coverage:coverage + 2])[0])))
        rows.append(("valueFormat", "%d %d" % (sub.ValueFormat1, sub.ValueFormat2)))
        pairs = []
        for first, ps in zip(sub.Coverage.glyphs, sub.PairSet):
            for rec in ps.PairValueRecord:
                pairs.append("%s,%s,%d" % (first, rec.SecondGlyph, rec.Value1.XAdvance))
        rows.append(("pairs", " ".join(pairs)))
        rows.append(("feature", table.FeatureList.FeatureRecord[0].FeatureTag))
        rows.append(("script", table.ScriptList.ScriptRecord[0].ScriptTag))
    for r in rows:
        print("\t".join(r))


if __name__ == "__main__":
    main()
