#!/usr/bin/env python3
"""Damaged copies of one generated file of each kind the default importers
read from what the outside tools make here (WAV, AIFF, TIFF, AVI, MP4,
MPEG program stream), each run through qvthost (plug-ins loaded from the
build) under a time and an address-space limit: no crash, no hang, no
output larger than a small bound. Each undamaged file must export first,
so every kind is really tried. The damage is seeded, so a failure names the
copy that shows it.

Usage: check_mutations.py QVTHOST HOME [SEED]
"""
import os
import random
import resource
import shutil
import signal
import struct
import subprocess
import sys

HOST, HOME = sys.argv[1], sys.argv[2]
SEED = int(sys.argv[3]) if len(sys.argv) > 3 else 7
TIME_LIMIT = 60  # seconds a run may take
MEMORY_LIMIT = 2 << 30  # address space of a run
OUTPUT_LIMIT = 64 << 20  # bytes any output may reach: the sources are tiny

WORK = os.path.join(HOME, "work")


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kw)


def make_sources():
    """The sources: (name, kind) with kind 'audio' or 'picture'."""
    tools = {"sox": "sox", "ffmpeg": "ffmpeg", "convert": "imagemagick"}
    for tool, package in tools.items():
        if not shutil.which(tool):
            fail(tool + " is missing: install the Debian package " + package)
    lavfi = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i"]
    recipes = [
        ("tone.wav", "audio", ["sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "{}", "synth", "0.5", "sine", "440"]),
        ("tone.aif", "audio", ["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", "{}", "synth", "0.5", "sine", "440"]),
        ("bars.tif", "picture", ["convert", "-seed", "7", "-size", "64x48", "plasma:fractal", "-depth", "8", "{}"]),
        ("clip.avi", "picture", lavfi + ["testsrc=size=64x48:rate=25:d=0.4", "-c:v", "rawvideo", "-pix_fmt", "bgr24",
                                         "{}"]),
        ("clip.mp4", "picture", lavfi + ["testsrc=size=64x48:rate=25:d=0.4", "-c:v", "libx264", "-pix_fmt",
                                         "yuv420p", "{}"]),
        ("clip.mpg", "picture", lavfi + ["testsrc=size=64x48:rate=25:d=0.4", "-c:v", "mpeg2video", "-f", "vob",
                                         "{}"]),
    ]
    made = []
    for name, kind, recipe in recipes:
        path = os.path.join(WORK, name)
        r = run([a.replace("{}", path) for a in recipe])
        if r.returncode != 0 or not os.path.exists(path):
            fail("cannot make " + name + ": " + r.stdout.decode(errors="replace"))
        made.append((path, kind))
    return made


def mutants(data, rng):
    """(label, bytes): truncations, flipped bits and overwritten counts."""
    n = len(data)
    # The common header and chunk boundaries of the formats, and inside the data.
    cuts = sorted({c for c in (0, 4, 8, 12, 16, 36, 44, 64, 512, n // 2, n - 1) if 0 <= c < n})
    for c in cuts:
        yield "cut at %d" % c, data[:c]
    head = min(n, 512)
    for _ in range(4):
        b = bytearray(data)
        at = rng.randrange(head)
        b[at] ^= 1 << rng.randrange(8)
        yield "bit flip at %d" % at, bytes(b)
    for value in (0, 1, 0x7FFFFFFF, 0x80000000):
        b = bytearray(data)
        at = rng.randrange(0, max(1, min(n, 256) - 4))
        order = rng.choice("<>")
        b[at:at + 4] = struct.pack(order + "I", value)
        yield "%s0x%08X at %d" % ("LE " if order == "<" else "BE ", value, at), bytes(b)
    b = bytearray(data)
    at = rng.randrange(head)
    b[at:at + 16] = bytes(rng.randrange(256) for _ in range(16))
    yield "overwrite at %d" % at, bytes(b[:n])


def built_with_asan():
    with open(HOST, "rb") as f:
        return b"__asan_init" in f.read()


# AddressSanitizer reserves terabytes of shadow address space, so under it
# the memory bound is its own resident-size limit instead of RLIMIT_AS;
# the leak check, which the other host tests make, stays off here.
ASAN = built_with_asan()


def limits():
    if not ASAN:
        resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))
    resource.setrlimit(resource.RLIMIT_FSIZE, (OUTPUT_LIMIT, OUTPUT_LIMIT))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    # Past the output limit a write fails; it does not end the process.
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)


def run_host(source, kind, out):
    script = os.path.join(WORK, "run.js")
    fmt = "Windows Waveform" if kind == "audio" else "Windows Bitmap"
    with open(script, "w") as f:
        f.write('var tc = app.getTranscodeCore();\n'
                'var enc = tc.createEncoderForFormat("%s");\n'
                'enc.onEncodeFinished = function (ok) { print("finished " + ok); };\n'
                'print("queued " + enc.encode("%s", "%s"));\n'
                'tc.runBatch();\n' % (fmt, source, out))
    env = dict(os.environ, QVT_HOME=HOME, QVT_HEADLESS="1")
    env.pop("QVT_PLUGINS_DIR", None)
    if ASAN:
        options = env.get("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = (options + ":" if options else "") + "hard_rss_limit_mb=%d:detect_leaks=0" % (MEMORY_LIMIT >> 20)
    try:
        r = subprocess.run([HOST, "--headless", "--script", script], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, env=env, preexec_fn=limits, timeout=TIME_LIMIT)
    except subprocess.TimeoutExpired as e:
        return None, (e.stdout or b"").decode(errors="replace")
    return r.returncode, r.stdout.decode(errors="replace")


def main():
    shutil.rmtree(HOME, ignore_errors=True)
    os.makedirs(WORK)
    rng = random.Random(SEED)
    problems = []
    runs = 0
    for path, kind in make_sources():
        original = open(path, "rb").read()
        ext = os.path.splitext(path)[1]
        # The undamaged file exports, so its importer is there to be tried.
        code, report = run_host(path, kind, os.path.join(WORK, "whole." + ("wav" if kind == "audio" else "bmp")))
        if code != 0 or "finished true" not in report.splitlines():
            fail("%s does not export undamaged (%s):\n%s" % (os.path.basename(path), code, report[-2000:]))
        for label, data in mutants(original, rng):
            damaged = os.path.join(WORK, "damaged" + ext)
            with open(damaged, "wb") as f:
                f.write(data)
            out = os.path.join(WORK, "out." + ("wav" if kind == "audio" else "bmp"))
            for stale in os.listdir(WORK):
                if stale.startswith("out"):
                    os.remove(os.path.join(WORK, stale))
            code, report = run_host(damaged, kind, out)
            runs += 1
            what = "%s, %s (seed %d)" % (os.path.basename(path), label, SEED)
            if code is None:
                problems.append(what + ": no end within %d s" % TIME_LIMIT)
            elif code < 0 or code >= 128:
                problems.append(what + ": ended by signal %d\n%s" % (-code if code < 0 else code - 128,
                                                                      report[-2000:]))
            for produced in os.listdir(WORK):
                if produced.startswith("out"):
                    size = os.path.getsize(os.path.join(WORK, produced))
                    if size >= OUTPUT_LIMIT:
                        problems.append(what + ": output %s of %d bytes" % (produced, size))
    for p in problems:
        print("FAIL: " + p)
    if problems:
        sys.exit(1)
    print("PASS: %d damaged copies" % runs)


main()
