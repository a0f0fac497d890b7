#!/usr/bin/python3
"""Checks an sfnt file with fontTools: every table checksum and the head
checkSumAdjustment. Prints the table tags in directory order, one per line;
exits non-zero on any mismatch."""
import struct
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.sfnt import calcChecksum


def main(path):
    data = open(path, "rb").read()
    font = TTFont(path, checkChecksums=2, lazy=True)
    reader = font.reader
    bad = 0
    for tag in reader.keys():
        entry = reader.tables[tag]
        raw = data[entry.offset:entry.offset + entry.length]
        if tag == "head":
            raw = raw[:8] + b"\0\0\0\0" + raw[12:]
        padded = raw + b"\0" * ((4 - len(raw) % 4) % 4)
        if calcChecksum(padded) != entry.checkSum:
            print("checksum mismatch", tag, file=sys.stderr)
            bad = 1
    if "head" in reader.tables:
        total = calcChecksum(data + b"\0" * ((4 - len(data) % 4) % 4))
        if total != 0xB1B0AFBA:
            print("checkSumAdjustment wrong: %08x" % total, file=sys.stderr)
            bad = 1
        font["head"]  # decompiles
    for tag in reader.keys():
        print(tag)
    return bad


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
