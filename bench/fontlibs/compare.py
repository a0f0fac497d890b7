#!/usr/bin/python3
"""Side by side: the fontlibs benchmark and fontTools drawing every glyph of
the same two fonts. Usage: compare.py BUILD_DIR [CFF_FONT TT_FONT]"""
import os
import subprocess
import sys
import time

from fontTools.pens.basePen import NullPen
from fontTools.ttLib import TTFont

CFF = "/usr/share/fonts/opentype/urw-base35/P052-Roman.otf"
TT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def fonttools_rate(path):
    font = TTFont(path)
    gs = font.getGlyphSet()
    names = font.getGlyphOrder()
    start = time.perf_counter()
    rounds = 0
    while True:
        for n in names:
            gs[n].draw(NullPen())
        rounds += 1
        if time.perf_counter() - start > 1.0:
            break
    return rounds * len(names) / (time.perf_counter() - start)


def main():
    build = sys.argv[1]
    cff = sys.argv[2] if len(sys.argv) > 2 else CFF
    tt = sys.argv[3] if len(sys.argv) > 3 else TT
    env = dict(os.environ, FONTLIBS_BENCH_CFF=cff, FONTLIBS_BENCH_TT=tt)
    out = subprocess.run([os.path.join(build, "bench", "fontlibs_bench")], env=env,
                         capture_output=True, text=True).stdout
    print(out)
    print("fontTools CFF      %12.0f glyphs/s  (%s)" % (fonttools_rate(cff), cff))
    print("fontTools TrueType %12.0f glyphs/s  (%s)" % (fonttools_rate(tt), tt))


if __name__ == "__main__":
    main()
