#!/usr/bin/python3
"""Writes cmaps.txt: the code points each fixture font maps to a glyph other
than .notdef, read with fontTools, one font per line ("name: hex hex ..."),
for the missing-glyph fallback tests to compare with.

Run with Debian's own python3 (the one python3-fonttools installs into):
    /usr/bin/python3 make_cmaps.py FONTDIR... > cmaps.txt
"""
import glob
import os
import sys

from fontTools.ttLib import TTFont


def main():
    for folder in sys.argv[1:]:
        for path in sorted(glob.glob(os.path.join(folder, "*.[ot]tf"))):
            name = os.path.splitext(os.path.basename(path))[0]
            try:
                cmap = TTFont(path).getBestCmap() or {}
            except Exception:
                continue
            points = sorted(c for c, g in cmap.items() if g != ".notdef")
            print(name + ": " + " ".join("%X" % c for c in points))


if __name__ == "__main__":
    main()
