#!/usr/bin/env python3
"""Damaged copies of one generated file of each kind the default importers
read (WAV, AIFF, TIFF, AVI, MP4, MOV, MPEG program stream, FLV, GIF, BMP,
icon, PSD, a sound document and a card clip made by the card kit), each run through qvthost (plug-ins loaded
from the build) under a time and a memory limit: no crash, no hang, no
output larger than a small bound, and every refusal says why (not
"Unknown error.") naming the file.

Each file is parsed here into its structures (RIFF and AIFF chunks, TIFF
IFDs and tags, boxes, packs and PES packets, FLV tags, GIF blocks, BMP and
icon headers, PSD sections and layer records, zip headers, KLV packets): it
is cut at a seeded choice of their boundaries (MAX_CUTS of the first
instances, a few of the repeated ones), a seeded choice of its sizes and
counts (MAX_FIELDS) is set to 0, 1, 0x7FFFFFFF and 0x80000000, and its
headers get seeded bit flips and overwrites. Each undamaged file must export first, so
every kind is really tried. The damage is seeded, so a failure names the
copy that shows it.

Usage: check_mutations.py QVTHOST HOME MAKECARD MAKEFLV [SEED]
"""
import concurrent.futures
import os
import random
import resource
import shutil
import signal
import struct
import subprocess
import sys

HOST, HOME, MAKECARD, MAKEFLV = sys.argv[1:5]
SEED = int(sys.argv[5]) if len(sys.argv) > 5 else 7
TIME_LIMIT = 60  # seconds a run may take
# Private memory of a run (the data limit): the render server's reply is a
# shared mapping of over 2 GiB of address space that is reserved, not
# allocated, so an address-space limit would refuse every PSD.
MEMORY_LIMIT = 2 << 30
OUTPUT_LIMIT = 64 << 20  # bytes any output may reach: the sources are tiny
WORKERS = 4  # runs at once: ctest runs other tests beside this one

WORK = os.path.join(HOME, "work")
VALUES = (0, 1, 0x7FFFFFFF, 0x80000000)
# Of the first instances of a file's structures, at most this many
# boundaries and number fields are tried.
MAX_CUTS = 30
MAX_FIELDS = 14


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kw)


# ---- the structures of each format: boundaries and number fields --------
# A parser gives (cuts, fields): the offsets where a structure starts or
# ends, and (offset, width, byte order) of its sizes and counts.

class Found:
    """A structure that repeats (the 25 frames of a clip, a chunk per
    sample) gives its boundaries and fields of its first instance; the
    later ones are kept aside, and a seeded few of them are tried."""

    def __init__(self, n):
        self.n = n
        self.cuts, self.more_cuts = set(), set()
        self.fields, self.more_fields = [], []
        self.seen = set()

    def first(self, kind):
        if kind is None:
            return True
        if kind in self.seen:
            return False
        self.seen.add(kind)
        return True

    def cut(self, *offsets, kind=None):
        into = self.cuts if kind is None or self.first(("cut", kind)) else self.more_cuts
        into.update(o for o in offsets if 0 < o < self.n)

    def field(self, at, width, order, kind=None):
        if 0 <= at and at + width <= self.n:
            first = kind is None or self.first(("field", kind, width))
            (self.fields if first else self.more_fields).append((at, width, order))


def riff(d, f, start, end, order):
    """RIFF (little-endian) or AIFF (big-endian) chunks, into lists."""
    at = start
    while at + 8 <= end:
        tag = d[at:at + 4]
        size = struct.unpack(order + "I", d[at + 4:at + 8])[0]
        body, stop = at + 8, at + 8 + size + (size & 1)
        kind = tag + (d[body:body + 4] if tag in (b"RIFF", b"LIST", b"FORM") else b"")
        f.cut(at, body, min(stop, end), kind=kind)
        f.field(at + 4, 4, order, kind=kind)
        if tag in (b"RIFF", b"LIST", b"FORM") and size >= 4:
            riff(d, f, body + 4, min(stop, end), order)
        elif tag == b"fmt ":
            f.field(body + 4, 4, order)  # rate
            f.field(body + 8, 4, order)  # bytes a second
        elif tag == b"COMM":
            f.field(body + 2, 4, order)  # sample frames
        elif tag == b"SSND":
            f.field(body, 4, order)  # offset
        elif tag == b"avih":
            for k in (16, 24, 32, 36):  # frames, streams, width, height
                f.field(body + k, 4, order)
        elif tag == b"strh":
            for k in (20, 24, 32, 36):  # scale, rate, length, buffer size
                f.field(body + k, 4, order)
        elif tag == b"strf":
            for k in (4, 8, 20):  # width, height, image size
                f.field(body + k, 4, order)
        elif tag == b"idx1":
            for e in range(body, min(stop, end) - 15, 16):
                f.field(e + 8, 4, order, kind=b"idx1 offset")
                f.field(e + 12, 4, order, kind=b"idx1 size")
        at = stop


def parse_riff(d):
    f = Found(len(d))
    riff(d, f, 0, len(d), "<")
    return f


def parse_aiff(d):
    f = Found(len(d))
    riff(d, f, 0, len(d), ">")
    return f


def parse_tiff(d):
    f = Found(len(d))
    order = "<" if d[:2] == b"II" else ">"
    f.cut(4, 8)
    f.field(4, 4, order)
    at, seen = struct.unpack(order + "I", d[4:8])[0], set()
    while 0 < at < len(d) - 2 and at not in seen:
        seen.add(at)
        count = struct.unpack(order + "H", d[at:at + 2])[0]
        f.cut(at, at + 2)
        f.field(at, 2, order)
        for k in range(count):
            e = at + 2 + 12 * k
            if e + 12 > len(d):
                break
            tag, typ, n = struct.unpack(order + "HHI", d[e:e + 8])
            f.cut(e, e + 12)
            f.field(e + 4, 4, order)  # count
            f.field(e + 8, 4, order)  # value or offset
            width = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 6: 1, 7: 1, 8: 2, 9: 4, 10: 8, 11: 4, 12: 8}.get(typ, 1)
            if width * n > 4:
                target = struct.unpack(order + "I", d[e + 8:e + 12])[0]
                f.cut(target, target + width * n)
                if typ in (3, 4):  # offsets and counts held elsewhere
                    for j in range(min(n, 64)):
                        f.field(target + width * j, width, order, kind=(tag, j > 0))
            elif typ == 4 and n == 1:
                f.cut(struct.unpack(order + "I", d[e + 8:e + 12])[0])
        nxt = at + 2 + 12 * count
        f.cut(nxt, nxt + 4)
        f.field(nxt, 4, order)
        at = struct.unpack(order + "I", d[nxt:nxt + 4])[0] if nxt + 4 <= len(d) else 0
    return f


CONTAINERS = {b"moov", b"trak", b"mdia", b"minf", b"stbl", b"dinf", b"edts", b"udta", b"mvex", b"moof", b"traf"}
# Box: offsets (after the version and flags) of its counts and sizes.
BOX_FIELDS = {b"stsz": (4, 8), b"stco": (4,), b"co64": (4,), b"stts": (4, 8, 12), b"stsc": (4, 8), b"stss": (4, 8),
              b"ctts": (4,), b"stsd": (4,), b"dref": (4,), b"elst": (4, 8), b"mdhd": (12, 16), b"mvhd": (12, 16),
              b"tkhd": (20,)}


def boxes(d, f, start, end):
    at = start
    while at + 8 <= end:
        size, tag = struct.unpack(">I4s", d[at:at + 8])
        head = 8
        if size == 1 and at + 16 <= end:
            size, head = struct.unpack(">Q", d[at + 8:at + 16])[0], 16
        elif size == 0:
            size = end - at
        if size < head:
            break
        stop = min(at + size, end)
        f.cut(at, at + head, stop, kind=tag)
        f.field(at, 4, ">", kind=tag)
        if tag in CONTAINERS:
            boxes(d, f, at + head, stop)
        elif tag == b"meta":
            boxes(d, f, at + head + 4, stop)
        for k in BOX_FIELDS.get(tag, ()):
            f.field(at + head + k, 4, ">", kind=(tag, k))
        if tag == b"stsd":
            # The sample entry and its own boxes (avcC and the like).
            entry = at + head + 8
            f.cut(entry)
            f.field(entry, 4, ">")
            boxes(d, f, entry + 86, stop) if d[entry + 4:entry + 8] in (b"avc1", b"mp4v") else None
        if tag in (b"stco", b"stsz") and stop - at <= 4096:
            # Chunk offsets and sample sizes, each.
            first = at + head + (8 if tag == b"stco" else 12)
            for e in range(first, stop - 3, 4):
                f.field(e, 4, ">", kind=(tag, "entry"))
        at = stop


def parse_movie(d):
    f = Found(len(d))
    boxes(d, f, 0, len(d))
    return f


def parse_mpeg_ps(d):
    f = Found(len(d))
    at = 0
    while at + 4 <= len(d):
        if d[at:at + 3] != b"\0\0\1":
            at = d.find(b"\0\0\1", at + 1)
            if at < 0:
                break
            continue
        code = d[at + 3]
        if code == 0xBA:  # a pack: MPEG-2 header with its stuffing
            if at + 14 > len(d):
                f.cut(at)
                break
            f.field(at + 10, 3, ">", kind=code)  # mux rate
            stop = at + 14 + (d[at + 13] & 7)
            f.cut(at, stop, kind=code)
            at = stop
        elif code >= 0xBB:  # the system header and PES packets
            if at + 6 > len(d):
                break
            length = struct.unpack(">H", d[at + 4:at + 6])[0]
            header = at + 9 + d[at + 8] if code not in (0xBB, 0xBE, 0xBF) and at + 9 <= len(d) else at + 6
            f.cut(at, at + 6, header, at + 6 + length, kind=code)
            f.field(at + 4, 2, ">", kind=code)
            if header > at + 6:
                f.field(at + 8, 1, ">", kind=code)  # the PES header's length
            at += 6 + length
        else:
            at += 4
    # The video's sequence header and picture starts inside the packets.
    at = d.find(b"\0\0\1\xB3")
    if at >= 0:
        f.field(at + 4, 3, ">")  # width and height
    return f


def parse_flv(d):
    f = Found(len(d))
    f.cut(9, 13)
    f.field(5, 4, ">")  # header size
    at = struct.unpack(">I", d[5:9])[0] + 4
    while at + 11 <= len(d):
        size = int.from_bytes(d[at + 1:at + 4], "big")
        kind = (d[at], d[at + 11] if at + 11 < len(d) else None)  # the tag's type and its first byte
        f.cut(at, at + 11, at + 11 + size, at + 15 + size, kind=kind)
        f.field(at + 1, 3, ">", kind=(kind, "size"))  # data size
        f.field(at + 4, 3, ">", kind=(kind, "time"))
        f.field(at + 11 + size, 4, ">", kind=(kind, "previous"))  # previous tag size
        at += 15 + size
    return f


def parse_psd(d):
    f = Found(len(d))
    f.cut(4, 6, 12, 14, 26)
    for at, width in ((12, 2), (14, 4), (18, 4), (22, 2)):  # channels, height, width, depth
        f.field(at, width, ">")
    at = 26
    sections = []
    for _ in range(3):  # colour mode data, image resources, layers and masks
        if at + 4 > len(d):
            return f
        size = struct.unpack(">I", d[at:at + 4])[0]
        f.cut(at, at + 4, at + 4 + size)
        f.field(at, 4, ">")
        sections.append((at + 4, min(at + 4 + size, len(d))))
        at += 4 + size
    f.cut(at, at + 2)  # image data: its compression, then the data
    start, end = sections[1]
    r = start
    while r + 12 <= end and d[r:r + 4] == b"8BIM":
        name = d[r + 6]
        name_end = r + 6 + ((name + 2) & ~1)
        if name_end + 4 > end:
            break
        size = struct.unpack(">I", d[name_end:name_end + 4])[0]
        f.cut(r, name_end + 4)
        f.field(name_end, 4, ">")
        r = name_end + 4 + size + (size & 1)
    start, end = sections[2]
    if start + 6 <= end:
        f.field(start, 4, ">")  # layer info length
        f.field(start + 4, 2, ">")  # layer count
        f.cut(start + 4, start + 6)
        count = abs(struct.unpack(">h", d[start + 4:start + 6])[0])
        r = start + 6
        for _ in range(count):
            if r + 18 > end:
                break
            f.cut(r)
            for k in range(4):
                f.field(r + 4 * k, 4, ">")  # top, left, bottom, right
            channels = struct.unpack(">H", d[r + 16:r + 18])[0]
            f.field(r + 16, 2, ">")
            c = r + 18
            for _ in range(min(channels, 64)):
                f.field(c + 2, 4, ">")  # the channel's data length
                c += 6
            f.cut(c, c + 12)
            if c + 16 > end:
                break
            extra = struct.unpack(">I", d[c + 12:c + 16])[0]
            f.field(c + 12, 4, ">")
            r = c + 16 + extra
            f.cut(r)
    return f


def parse_mxf(d):
    f = Found(len(d))
    at = 0
    while at + 17 <= len(d) and d[at:at + 4] == b"\x06\x0e\x2b\x34":
        first = d[at + 16]
        if first < 0x80:
            width, length = 1, first
            value = at + 17
        else:
            width = first & 0x7F
            if width == 0 or width > 8 or at + 17 + width > len(d):
                break
            length = int.from_bytes(d[at + 17:at + 17 + width], "big")
            value = at + 17 + width
        key = d[at:at + 16]
        f.cut(at, at + 16, value, value + length, kind=key)
        if width >= 4:
            f.field(value - 4, 4, ">", kind=key)
        if key[4:8] == b"\x02\x05\x01\x01" and key[12] == 0x02:
            # A partition pack: its offsets and byte counts.
            for k in range(4, 52, 8):
                f.field(value + k + 4, 4, ">", kind=(key, k))
        elif key[5] == 0x53 and length < 65536:
            # A local set: each item's tag and length.
            i = value
            while i + 4 <= value + length:
                item, n = struct.unpack(">HH", d[i:i + 4])
                f.cut(i, kind=(key, item))
                f.field(i + 2, 2, ">", kind=(key, item))
                if n == 4 or n == 8:
                    f.field(i + 4 + n - 4, 4, ">", kind=(key, item))  # rates, lengths, counts
                i += 4 + n
        at = value + length
    return f


def parse_gif(d):
    f = Found(len(d))
    f.cut(6, 13)
    f.field(6, 2, "<")  # width
    f.field(8, 2, "<")  # height
    at = 13 + (3 << ((d[10] & 7) + 1) if d[10] & 0x80 else 0)
    f.cut(at)
    while at < len(d):
        block = d[at]
        if block == 0x3B:  # the trailer
            f.cut(at)
            break
        if block == 0x21 and at + 2 <= len(d):  # an extension: label, sub-blocks
            kind, at = ("extension", d[at + 1]), at + 2
        elif block == 0x2C and at + 10 <= len(d):  # an image: descriptor, table, code size
            kind = "image"
            f.cut(at, at + 10, kind=kind)
            for k in (1, 3, 5, 7):  # left, top, width, height
                f.field(at + k, 2, "<", kind=(kind, k))
            flags = d[at + 9]
            at += 10 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
            f.cut(at, at + 1, kind=(kind, "data"))
            f.field(at, 1, "<", kind=(kind, "code size"))
            at += 1
        else:
            break
        first = True
        while at < len(d) and d[at]:  # the sub-blocks, each its length first
            f.cut(at, kind=(kind, "sub-block" if first else "more"))
            f.field(at, 1, "<", kind=(kind, "sub-block" if first else "more"))
            first = False
            at += 1 + d[at]
        f.cut(at, at + 1, kind=(kind, "end"))
        at += 1
    return f


def bitmap(d, f, base):
    """A BMP's info header and pixel array from `base` (the file header's
    end in a BMP, the entry's start in an icon)."""
    f.cut(base, base + 40)
    f.field(base, 4, "<")  # header size
    for k in (4, 8, 20, 32):  # width, height, image size, colours used
        f.field(base + k, 4, "<")
    f.field(base + 14, 2, "<")  # bits a pixel


def parse_bmp(d):
    f = Found(len(d))
    f.cut(2, 6, 10, 14)
    f.field(2, 4, "<")  # file size
    f.field(10, 4, "<")  # pixel offset
    bitmap(d, f, 14)
    offset = struct.unpack("<I", d[10:14])[0]
    f.cut(offset, offset + 1)
    return f


def parse_ico(d):
    f = Found(len(d))
    f.cut(4, 6)
    f.field(4, 2, "<")  # image count
    count = struct.unpack("<H", d[4:6])[0]
    for k in range(count):
        e = 6 + 16 * k
        if e + 16 > len(d):
            break
        f.cut(e, e + 16)
        f.field(e + 8, 4, "<")  # bytes in the image
        f.field(e + 12, 4, "<")  # its offset
        offset = struct.unpack("<I", d[e + 12:e + 16])[0]
        if offset + 40 <= len(d) and d[offset:offset + 4] != b"\x89PNG":
            bitmap(d, f, offset)
    return f


def parse_zip(d):
    """A package: local headers, their data, the central directory, its end."""
    f = Found(len(d))
    at = 0
    while at + 30 <= len(d) and d[at:at + 4] == b"PK\x03\x04":
        size, _, name, extra = struct.unpack("<IIHH", d[at + 18:at + 30])
        data = at + 30 + name + extra
        f.cut(at, at + 30, data, data + size, kind="local")
        for k, width in ((18, 4), (22, 4), (26, 2), (28, 2)):  # sizes, name and extra lengths
            f.field(at + k, width, "<", kind=("local", k))
        if d[at + 8] == 0 and data + 12 <= len(d) and d[data:data + 4] == b"RIFF":
            # A stored WAV: its chunks, in place.
            inner = Found(len(d))
            riff(d, inner, data, min(data + size, len(d)), "<")
            f.cuts |= inner.cuts
            f.fields += inner.fields
        at = data + size
    while at + 46 <= len(d) and d[at:at + 4] == b"PK\x01\x02":
        name, extra, comment = struct.unpack("<HHH", d[at + 28:at + 34])
        f.cut(at, at + 46, kind="central")
        for k, width in ((20, 4), (24, 4), (28, 2), (30, 2), (42, 4)):  # sizes, lengths, local offset
            f.field(at + k, width, "<", kind=("central", k))
        at += 46 + name + extra + comment
    if at + 22 <= len(d) and d[at:at + 4] == b"PK\x05\x06":
        f.cut(at, at + 22)
        for k, width in ((8, 2), (10, 2), (12, 4), (16, 4)):  # entries, directory size and offset
            f.field(at + k, width, "<")
    return f


def make_package(path, wav):
    """A sound document: a zip package holding the WAV as "Mixdown.wav"."""
    import zipfile
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        z.write(wav, "Mixdown.wav")


# ---- the sources ----------------------------------------------------------

def make_sources():
    """(name, kind, parser, path): kind 'audio' or 'picture'."""
    tools = {"sox": "sox", "ffmpeg": "ffmpeg", "convert": "imagemagick"}
    for tool, package in tools.items():
        if not shutil.which(tool):
            fail(tool + " is missing: install the Debian package " + package)
    lavfi = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i"]
    video = "testsrc=size=64x48:rate=25:d=0.2"
    tone = ["-f", "lavfi", "-i", "sine=f=440:r=48000:d=0.2"]
    recipes = [
        ("tone.wav", "audio", parse_riff,
         ["sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "{}", "synth", "0.25", "sine", "440"]),
        ("tone.aif", "audio", parse_aiff,
         ["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", "{}", "synth", "0.25", "sine", "440"]),
        ("bars.tif", "picture", parse_tiff,
         ["convert", "-seed", "7", "-size", "64x48", "plasma:fractal", "-depth", "8", "{}"]),
        ("clip.avi", "picture", parse_riff, lavfi + [video, "-c:v", "rawvideo", "-pix_fmt", "bgr24", "{}"]),
        ("clip.mp4", "picture", parse_movie,
         lavfi + [video] + tone + ["-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", "{}"]),
        ("clip.mov", "picture", parse_movie,
         lavfi + [video] + tone + ["-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-shortest",
                                   "{}"]),
        ("clip.mpg", "picture", parse_mpeg_ps,
         lavfi + [video] + tone + ["-c:v", "mpeg2video", "-c:a", "mp2", "-shortest", "-f", "vob", "{}"]),
        ("clip.flv", "picture", parse_flv, [MAKEFLV, "{}"]),
        ("bars.gif", "picture", parse_gif, ["convert", "-size", "64x48", "gradient:red-blue", "-colors", "16", "{}"]),
        ("bars.bmp", "picture", parse_bmp, ["convert", "-size", "64x48", "gradient:red-blue", "BMP3:{}"]),
        ("bars.ico", "picture", parse_ico, ["convert", "-size", "32x32", "gradient:red-blue", "{}"]),
        ("layers.psd", "picture", parse_psd,
         ["convert", "(", "-size", "40x30", "xc:red", "-set", "label", "bg", ")",
          "(", "-size", "10x10", "xc:lime", "-repage", "40x30+5+5", "-set", "label", "a", ")", "{}"]),
    ]
    made = []
    for name, kind, parser, recipe in recipes:
        path = os.path.join(WORK, name)
        r = run([a.replace("{}", path) for a in recipe])
        if r.returncode != 0 or not os.path.exists(path):
            fail("cannot make " + name + ": " + r.stdout.decode(errors="replace"))
        made.append((name, kind, parser, path))
    package = os.path.join(WORK, "mix.vyrl")
    make_package(package, os.path.join(WORK, "tone.wav"))
    made.append(("mix.vyrl", "audio", parse_zip, package))
    r = run([MAKECARD, os.path.join(WORK, "CARD"), "0001AB"])
    card_video = r.stdout.decode().strip()
    if r.returncode != 0 or not os.path.isfile(card_video):
        fail("the card kit could not make the clip: " + r.stdout.decode(errors="replace"))
    made.append(("card clip", "picture", parse_mxf, card_video))
    return made


def mutants(data, parser, rng):
    """(label, bytes): cuts at each boundary, counts set, flips, overwrites."""
    n = len(data)
    found = parser(data)
    # A file of many kinds of structure (a movie's boxes, an MXF file's
    # sets) gives a seeded share of them, so that the run stays short.
    first = sorted(found.cuts)
    first = sorted(rng.sample(first, min(len(first), MAX_CUTS)))
    more = sorted(found.more_cuts - found.cuts)
    cuts = set(first) | set(rng.sample(more, min(len(more), 6))) | {0, n // 2, n - 1}
    for c in sorted(cuts):
        if 0 <= c < n:
            yield "cut at %d" % c, data[:c]
    fields = rng.sample(found.fields, min(len(found.fields), MAX_FIELDS))
    fields += rng.sample(found.more_fields, min(len(found.more_fields), 3))
    for at, width, order in sorted(fields):
        limit = (1 << (8 * width)) - 1
        values = VALUES if width >= 4 else (0, 1, limit >> 1, (limit >> 1) + 1, limit)
        for value in values:
            b = bytearray(data)
            b[at:at + width] = (value & limit).to_bytes(width, "big" if order == ">" else "little")
            if bytes(b) != data:
                yield "%d-byte field at %d set to 0x%X" % (width, at, value), bytes(b)
    head = min(n, 1024)
    for _ in range(6):
        b = bytearray(data)
        at = rng.randrange(head)
        b[at] ^= 1 << rng.randrange(8)
        yield "bit flip at %d" % at, bytes(b)
    for _ in range(3):
        b = bytearray(data)
        at = rng.randrange(head)
        b[at:at + 16] = bytes(rng.randrange(256) for _ in range(16))
        yield "overwrite at %d" % at, bytes(b[:n])


# ---- the runs ---------------------------------------------------------------

def built_with_asan():
    with open(HOST, "rb") as f:
        return b"__asan_init" in f.read()


# AddressSanitizer reserves terabytes of shadow address space, so under it
# the memory bound is its own resident-size limit instead of RLIMIT_DATA;
# the leak check, which the other host tests make, stays off here.
ASAN = built_with_asan()


def limits():
    if not ASAN:
        resource.setrlimit(resource.RLIMIT_DATA, (MEMORY_LIMIT, MEMORY_LIMIT))
    resource.setrlimit(resource.RLIMIT_FSIZE, (OUTPUT_LIMIT, OUTPUT_LIMIT))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    # Past the output limit a write fails; it does not end the process.
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)


def errorlog(home):
    try:
        with open(os.path.join(home, "Preferences", "QVTEncodingErrorLog.txt"), "rb") as f:
            return f.read().decode("utf-16-le", errors="replace").replace("\r", "")
    except OSError:
        return ""


def run_host(home, source, kind, out):
    """(exit code or None on a hang, report, error log)."""
    os.makedirs(home, exist_ok=True)
    script = os.path.join(home, "run.js")
    fmt = "Windows Waveform" if kind == "audio" else "Windows Bitmap"
    with open(script, "w") as f:
        f.write('var tc = app.getTranscodeCore();\n'
                'var enc = tc.createEncoderForFormat("%s");\n'
                'enc.onEncodeFinished = function (ok) { print("finished " + ok); };\n'
                'print("queued " + enc.encode("%s", "%s"));\n'
                'tc.runBatch();\n' % (fmt, source, out))
    shutil.rmtree(os.path.join(home, "Preferences"), ignore_errors=True)
    env = dict(os.environ, QVT_HOME=home, QVT_HEADLESS="1", LC_ALL="C.UTF-8", TZ="UTC")
    env.pop("QVT_PLUGINS_DIR", None)
    if ASAN:
        options = env.get("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = (options + ":" if options else "") + "hard_rss_limit_mb=%d:detect_leaks=0" % (MEMORY_LIMIT >> 20)
    try:
        r = subprocess.run([HOST, "--headless", "--script", script], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, env=env, preexec_fn=limits, timeout=TIME_LIMIT)
    except subprocess.TimeoutExpired as e:
        return None, (e.stdout or b"").decode(errors="replace"), ""
    return r.returncode, r.stdout.decode(errors="replace"), errorlog(home)


def check(code, report, log, source, out):
    """What is wrong with one run of a damaged copy, or None."""
    if code is None:
        return "no end within %d s" % TIME_LIMIT
    if code < 0 or code >= 128:
        return "ended by signal %d\n%s" % (-code if code < 0 else code - 128, report[-2000:])
    lines = report.splitlines()
    if "finished true" in lines:
        return None
    # A refusal: the queue's, in the error log naming the source, or the
    # export's, in the report naming the output.
    if any(l.startswith("queued -") for l in lines):
        reasons = [l for l in log.splitlines() if "Encoding Failed: " in l and "(%s)" % source in l]
        if not reasons:
            return "refused with no reason naming the file\n" + report[-1000:] + log[-1000:]
    else:
        reasons = [l for l in lines if l.startswith("qvthost: failed %s: " % out)]
        if not reasons:
            return "failed with no reason naming the file\n" + report[-2000:]
    if any("Unknown error." in l for l in reasons):
        return "the reason is unknown: " + " / ".join(reasons)
    return None


def main():
    shutil.rmtree(HOME, ignore_errors=True)
    os.makedirs(WORK)
    rng = random.Random(SEED)
    sources = make_sources()
    jobs = []
    for name, kind, parser, path in sources:
        # The undamaged file exports, so its importer is there to be tried.
        whole = os.path.join(WORK, "whole-" + name.replace(" ", "-") + (".wav" if kind == "audio" else ".bmp"))
        code, report, _ = run_host(os.path.join(HOME, "undamaged"), path, kind, whole)
        if code != 0 or "finished true" not in report.splitlines():
            fail("%s does not export undamaged (%s):\n%s" % (name, code, report[-2000:]))
        original = open(path, "rb").read()
        for label, data in mutants(original, parser, rng):
            jobs.append((name, kind, path, label, data))

    def one(job, slot):
        name, kind, path, label, data = job
        home = os.path.join(HOME, "worker%d" % slot)
        os.makedirs(home, exist_ok=True)
        if name == "card clip":
            # The damaged video file in a card folder of its own.
            card = os.path.join(home, "CARD")
            shutil.rmtree(card, ignore_errors=True)
            shutil.copytree(os.path.join(WORK, "CARD"), card)
            damaged = os.path.join(card, os.path.relpath(path, os.path.join(WORK, "CARD")))
        else:
            damaged = os.path.join(home, "damaged" + os.path.splitext(path)[1])
        with open(damaged, "wb") as f:
            f.write(data)
        out = os.path.join(home, "out." + ("wav" if kind == "audio" else "bmp"))
        for stale in os.listdir(home):
            if stale.startswith("out"):
                os.remove(os.path.join(home, stale))
        code, report, log = run_host(home, damaged, kind, out)
        problems = []
        what = "%s, %s (seed %d)" % (name, label, SEED)
        wrong = check(code, report, log, damaged, out)
        if wrong:
            problems.append(what + ": " + wrong)
        for produced in os.listdir(home):
            if produced.startswith("out"):
                size = os.path.getsize(os.path.join(home, produced))
                if size >= OUTPUT_LIMIT:
                    problems.append(what + ": output %s of %d bytes" % (produced, size))
        return problems

    # Each worker takes its own home folder; a slot is handed back when its
    # run ends.
    problems = []
    free = list(range(WORKERS))
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        import threading
        lock = threading.Lock()

        def take(job):
            with lock:
                slot = free.pop()
            try:
                return one(job, slot)
            finally:
                with lock:
                    free.append(slot)

        for found in pool.map(take, jobs):
            problems.extend(found)
    for p in problems:
        print("FAIL: " + p)
    counts = {}
    for job in jobs:
        counts[job[0]] = counts.get(job[0], 0) + 1
    print("damaged copies: " + ", ".join("%s %d" % kv for kv in counts.items()))
    if problems:
        sys.exit(1)
    print("PASS: %d damaged copies" % len(jobs))


main()
