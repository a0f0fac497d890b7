"""Makes the font hook's test fonts with fontTools' font builder and writes
fontTools' own reading of each one's revision to revisions.txt as
"<file> <major> <minor>" (minor in thousandths, rounded)."""
import logging
import os
import struct
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont


def build(path, revision):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder([".notdef", "A"])
    fb.setupCharacterMap({0x41: "A"})
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0))
    pen.lineTo((500, 700))
    pen.lineTo((1000, 0))
    pen.closePath()
    glyph = pen.glyph()
    fb.setupGlyf({".notdef": glyph, "A": glyph})
    fb.setupHorizontalMetrics({".notdef": (1000, 0), "A": (1000, 0)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Fixture", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    fb.setupHead(unitsPerEm=1000, fontRevision=revision)
    fb.save(path)


def head_record_index(path):
    data = open(path, "rb").read()
    count = struct.unpack(">H", data[4:6])[0]
    tags = [data[12 + 16 * i:16 + 16 * i] for i in range(count)]
    return tags.index(b"head")


def head_far_away(path, revision_fixed, length):
    """One table, head, at byte 8000; the file cut to `length` bytes."""
    head = bytearray(54)
    struct.pack_into(">I", head, 0, 0x00010000)
    struct.pack_into(">I", head, 4, revision_fixed)
    struct.pack_into(">I", head, 12, 0x5F0F3CF5)
    struct.pack_into(">H", head, 18, 1000)
    data = bytearray(8000)
    data[0:12] = struct.pack(">IHHHH", 0x00010000, 1, 16, 0, 0)
    data[12:28] = b"head" + struct.pack(">III", 0, 8000, 54)
    data += head
    open(path, "wb").write(bytes(data[:length]))


def revision_of(path):
    revision = TTFont(path, lazy=True)["head"].fontRevision
    major = int(revision)
    fraction = round((revision - major) * 65536)
    return major, int(fraction * 1000 / 65536 + 0.5)


def main():
    logging.getLogger("fontTools").setLevel(logging.ERROR)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    build(os.path.join(out, "frac0977.ttf"), 2 + 0x0977 / 65536)
    build(os.path.join(out, "fracffff.ttf"), 1 + 0xFFFF / 65536)
    build(os.path.join(out, "v2037.otf"), 2 + round(0.037 * 65536) / 65536)
    build(os.path.join(out, "v2036.otf"), 2 + round(0.036 * 65536) / 65536)
    assert head_record_index(os.path.join(out, "frac0977.ttf")) == 3
    base = open(os.path.join(out, "frac0977.ttf"), "rb").read()
    for name, tag in (("otto.otf", b"OTTO"), ("true.ttf", b"true"), ("typ1.ttf", b"typ1"),
                      ("mor0.ttf", b"mor0"), ("wrongtag.ttf", b"wOFF")):
        open(os.path.join(out, name), "wb").write(tag + base[4:])
    head_far_away(os.path.join(out, "head8000.ttf"), 0x00038000, 8054)
    head_far_away(os.path.join(out, "headcut.ttf"), 0x00038000, 8008)
    with open(os.path.join(out, "revisions.txt"), "w") as f:
        for name in ("frac0977.ttf", "fracffff.ttf", "v2037.otf", "v2036.otf", "head8000.ttf"):
            major, minor = revision_of(os.path.join(out, name))
            f.write("%s %d %d\n" % (name, major, minor))


if __name__ == "__main__":
    main()
