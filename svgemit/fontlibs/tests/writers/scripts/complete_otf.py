"""Test-side completion of a subset: adds the tables the subset writer does
not make (head, hhea, maxp, hmtx, OS/2, name, post), taking font-wide values
from the source font and advance widths from the CFF charstrings, so that
sanitizers and rasterizers accept the font. The subset's own tables are
copied byte for byte (fontTools only reads them); the script fails when the
written font does not hold them unchanged. Usage: complete_otf.py SUBSET
SOURCE OUT"""
import struct
import sys

from fontTools.pens.boundsPen import BoundsPen
from fontTools.ttLib import TTFont, newTable

ADDED = ("hmtx", "maxp", "head", "hhea", "OS/2", "name", "post")


def read_tables(data):
    num = struct.unpack(">H", data[4:6])[0]
    out = {}
    for i in range(num):
        tag, _, off, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        if off + length > len(data):
            raise SystemExit("table %r runs past the end of the file" % tag)
        out[tag.decode("latin-1")] = data[off:off + length]
    return out


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def write_sfnt(version, tables):
    tags = sorted(tables)
    num = len(tags)
    p2 = 1
    while p2 * 2 <= num:
        p2 *= 2
    head = struct.pack(">4sHHHH", version, num, p2 * 16, p2.bit_length() - 1, num * 16 - p2 * 16)
    offset = 12 + 16 * num
    directory, body = b"", b""
    head_at = None
    for tag in tags:
        data = tables[tag]
        if tag == "head":
            head_at = offset + len(body)
        directory += struct.pack(">4sIII", tag.encode("latin-1"), checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    font = bytearray(head + directory + body)
    if head_at is not None:
        # checkSumAdjustment sits 8 bytes into head and is 0 while summing.
        struct.pack_into(">I", font, head_at + 8, (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF)
    return bytes(font)


def main():
    subset_path, source_path, out_path = sys.argv[1:4]
    data = open(subset_path, "rb").read()
    own = read_tables(data)
    if "CFF " not in own:
        raise SystemExit("the subset has no CFF table")
    sub = TTFont(subset_path)
    src = TTFont(source_path)
    order = sub.getGlyphOrder()
    cff = sub["CFF "].cff
    charstrings = cff[cff.fontNames[0]].CharStrings
    metrics = {}
    for g in order:
        cs = charstrings[g]
        pen = BoundsPen(None)
        cs.draw(pen)
        b = pen.bounds or (0, 0, 0, 0)
        metrics[g] = (int(round(cs.width)), int(round(b[0])))

    aux = TTFont(recalcBBoxes=False, recalcTimestamp=False)
    aux.setGlyphOrder(order)
    aux["cmap"] = sub["cmap"]  # read by OS/2 for its character range
    for tag in ("head", "hhea", "OS/2", "post", "name"):
        aux[tag] = src[tag]
    aux["head"].checkSumAdjustment = 0
    aux["post"].formatType = 3.0
    maxp = newTable("maxp")
    maxp.tableVersion = 0x00005000
    maxp.numGlyphs = len(order)
    aux["maxp"] = maxp
    hmtx = newTable("hmtx")
    hmtx.metrics = metrics
    aux["hmtx"] = hmtx
    aux["hhea"].numberOfHMetrics = len(order)

    tables = dict(own)
    for tag in ADDED:  # hmtx first: it settles hhea's metric count
        if tag not in own:
            tables[tag] = aux[tag].compile(aux)
    font = write_sfnt(data[:4], tables)
    written = read_tables(font)
    for tag, raw in own.items():
        if written.get(tag) != raw:
            raise SystemExit("table %r of the subset changed" % tag)
    open(out_path, "wb").write(font)


if __name__ == "__main__":
    main()
