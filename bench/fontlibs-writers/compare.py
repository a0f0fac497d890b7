"""Side by side: cfembed's subsetting benchmark and fontTools' subsetter on
the same request (glyphs 1..N of a large generated CFF font, N = 100 and
3000). Usage: /usr/bin/python3 compare.py BUILD_DIR"""
import os
import random
import subprocess
import sys
import tempfile
import time

from fontTools import subset
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.ttLib import TTFont

GLYPHS = 4000


def make_font(path):
    rnd = random.Random(16)
    order = [".notdef"] + ["g%04d" % i for i in range(1, GLYPHS)]
    charstrings, metrics = {}, {}
    for name in order:
        pen = T2CharStringPen(600, None)
        for _ in range(3):
            x, y = rnd.randint(0, 400), rnd.randint(0, 500)
            w, h = rnd.randint(40, 200), rnd.randint(40, 200)
            pen.moveTo((x, y))
            pen.lineTo((x + w, y))
            pen.curveTo((x + w + 30, y + h / 3), (x + w + 30, y + 2 * h / 3), (x + w, y + h))
            pen.lineTo((x, y + h))
            pen.closePath()
        charstrings[name] = pen.getCharString()
        metrics[name] = (600, 0)
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0xE000 + i: n for i, n in enumerate(order) if i})
    fb.setupCFF("BenchFont-Regular", {"FullName": "Bench Font"}, charstrings, {})
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "BenchFont", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    fb.save(path)


def fonttools_ms(path, n, repeat=3):
    best = None
    for _ in range(repeat):
        t0 = time.perf_counter()
        font = TTFont(path)
        opts = subset.Options()
        opts.notdef_outline = True
        sub = subset.Subsetter(opts)
        sub.populate(gids=list(range(1, n + 1)))
        sub.subset(font)
        font.save(os.devnull)
        ms = (time.perf_counter() - t0) * 1000
        best = ms if best is None else min(best, ms)
    return best


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    exe = os.path.join(build, "bench", "fontlibs_writers_bench")
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "bench.otf")
        make_font(path)
        env = dict(os.environ, FONTLIBS_BENCH_FONT=path)
        out = subprocess.run([exe, "--benchmark_format=csv"], env=env, check=True,
                             capture_output=True, text=True).stdout
        ours = {}
        for line in out.splitlines():
            if line.startswith('"BM_Subset/'):
                cols = line.split(",")
                ours[int(cols[0].strip('"').split("/")[1])] = float(cols[3])
        print("%8s %14s %16s" % ("glyphs", "cfembed (ms)", "fontTools (ms)"))
        for n in (100, 3000):
            print("%8d %14.2f %16.2f" % (n, ours.get(n, float("nan")), fonttools_ms(path, n)))


if __name__ == "__main__":
    main()
