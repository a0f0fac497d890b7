#!/usr/bin/python3
"""Writes the retriever's bold-face fixture: the engine's FixtureSans-Regular
under the PostScript name the retriever asks for a synthetic bold face.

Run with Debian's own python3 (the one python3-fonttools installs into):
    /usr/bin/python3 make_synth_fonts.py ../../../../platform/Typewell/fixtures synthfonts
"""
import os
import sys

from fontTools.ttLib import TTFont


def main(source_dir, out_dir):
    font = TTFont(os.path.join(source_dir, "FixtureSans-Regular.ttf"))
    name = font["name"]
    for record in name.names:
        if record.nameID == 6:
            record.string = "FixtureSans-Regular-VNKSynthBold"
        elif record.nameID == 4:
            record.string = "Fixture Sans Regular VNKSynthBold"
        elif record.nameID == 2:
            record.string = "VNKSynthBold"
    os.makedirs(out_dir, exist_ok=True)
    font.save(os.path.join(out_dir, "FixtureSans-Regular-VNKSynthBold.ttf"))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
