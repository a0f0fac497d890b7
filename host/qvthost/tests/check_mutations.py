#!/usr/bin/env python3
"""Damaged copies of one generated file of each kind the default importers
read (WAV, AIFF, TIFF, AVI of raw and of DV video and of MP3 sound, MP4,
MOV, MPEG program and transport streams, MPEG video and audio elementary
streams, XDCAM HD 422 MXF, FLV, GIF, BMP, icon, PSD, a sound document,
and a card clip made by the card kit: its video file, a channel file and
its clip XML), run through qvthost (plug-ins loaded from the build) under
a time and a memory limit: no crash, no hang, no output larger than a
small bound, and every refusal says why (not "Unknown error.") naming the
file. Sounds export to
WAV, movies to uncompressed AVI and pictures to BMP; an output that is made
is never longer than its source (plus one frame, by sox or ffprobe; where
rates or times were changed, than what the damaged file's packets hold by
ffprobe) nor larger than twice what its length needs (a picture: than twice
the undamaged one's), so no declared length or count is taken past the data
the file holds.

A failure for a full disk (the output's write limit) or an output too
large for its format counts as an output too long, unless the media the
file holds would need that much.

Each file is parsed here into its structures (RIFF and AIFF chunks, TIFF
IFDs and tags, boxes, packs and PES packets, transport packets and program
tables, start codes, audio frames, FLV tags, GIF blocks, BMP and icon
headers, PSD sections and layer records, zip headers, KLV packets, XML tags
and numbers): it is cut at every boundary of every structure, every size
and count found is set to 0, 1, 0x7FFFFFFF and 0x80000000 (narrower fields
to their own limits, numbers in XML as text), grown (one more, twice,
0xFFFFFFFF: a length or count past the data), and its headers get seeded
bit flips and overwrites. Named rows then grow each kind's declared
lengths and counts ten and a thousand times (data sizes, frame counts,
stream lengths, movie durations and sample tables, MXF durations, FLV
metadata and tag times, MPEG rates, TIFF strips, PSD channels, zip entry
sizes, the card XML's duration). Identical copies are run once. The sources are
short (a few frames), so the repeated structures are few.

Many copies go through one host run, each an item of one script's queue
with its own source and output; a run that crashes, hangs or leaves an
item unexplained is run again one copy at a time, to name the copy. Each
undamaged file must export first, so every kind is really tried.

With SWEEP seconds, copies with seeded random lengths and counts (each
size or count field set to a random grown value, two fields at once, bit
flips) are run after the fixed ones until that time has passed.

Usage: check_mutations.py QVTHOST HOME MAKECARD MAKEFLV [SEED [SWEEP]]
"""
import concurrent.futures
import hashlib
import itertools
import math
import os
import random
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time

HOST, HOME, MAKECARD, MAKEFLV = (os.path.abspath(a) for a in sys.argv[1:5])
SEED = int(sys.argv[5]) if len(sys.argv) > 5 else 7
SWEEP = float(sys.argv[6]) if len(sys.argv) > 6 else 0
# Seconds a host run may take: this for a run of one copy, and this much
# more for each further copy of a run.
TIME_LIMIT = 60
TIME_PER_COPY = 5
# Private memory of a run (the data limit): the render server's reply is a
# shared mapping of over 2 GiB of address space that is reserved, not
# allocated, so an address-space limit would refuse every PSD.
MEMORY_LIMIT = 2 << 30
OUTPUT_LIMIT = 64 << 20  # bytes any output may reach: the sources are tiny
# Failures that say the output grew too large: past the write limit the
# exporters see a full disk.
TOO_LARGE = ("Disk Full.", "The output would be larger than the format can hold.")
WORKERS = 4  # runs at once: ctest runs other tests beside this one
BATCH = 40  # copies in one host run

WORK = os.path.join(HOME, "work")
VALUES = (0, 1, 0x7FFFFFFF, 0x80000000)
FRAME = 1 / 25  # the sources' frame: an output may be this much longer
# Each kind of source: the exporter it goes to and the output's extension.
EXPORTS = {"audio": ("Windows Waveform", "wav"), "video": ("Uncompressed Microsoft AVI", "avi"),
           "picture": ("Windows Bitmap", "bmp")}


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kw)


# ---- the structures of each format: boundaries and number fields --------
# A parser gives the offsets where a structure starts or ends, (offset,
# width, byte order) of its binary sizes and counts, and (start, end) of
# the numbers written as text.

class Found:
    def __init__(self, n):
        self.n = n
        self.cuts = set()
        self.fields = []
        self.numbers = []

    def cut(self, *offsets):
        self.cuts.update(o for o in offsets if 0 < o < self.n)

    def field(self, at, width, order):
        if 0 <= at and at + width <= self.n:
            self.fields.append((at, width, order))

    def number(self, start, end):
        self.numbers.append((start, end))


def riff(d, f, start, end, order):
    """RIFF (little-endian) or AIFF (big-endian) chunks, into lists."""
    at = start
    while at + 8 <= end:
        tag = d[at:at + 4]
        size = struct.unpack(order + "I", d[at + 4:at + 8])[0]
        body, stop = at + 8, at + 8 + size + (size & 1)
        f.cut(at, body, min(stop, end))
        f.field(at + 4, 4, order)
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
                f.field(e + 8, 4, order)
                f.field(e + 12, 4, order)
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
            typ, n = struct.unpack(order + "HI", d[e + 2:e + 8])
            f.cut(e, e + 12)
            f.field(e + 4, 4, order)  # count
            f.field(e + 8, 4, order)  # value or offset
            width = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 6: 1, 7: 1, 8: 2, 9: 4, 10: 8, 11: 4, 12: 8}.get(typ, 1)
            if width * n > 4:
                target = struct.unpack(order + "I", d[e + 8:e + 12])[0]
                f.cut(target, target + width * n)
                if typ in (3, 4):  # offsets and counts held elsewhere
                    for j in range(n):
                        f.field(target + width * j, width, order)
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
        f.cut(at, at + head, stop)
        f.field(at, 4, ">")
        if tag in CONTAINERS:
            boxes(d, f, at + head, stop)
        elif tag == b"meta":
            boxes(d, f, at + head + 4, stop)
        for k in BOX_FIELDS.get(tag, ()):
            f.field(at + head + k, 4, ">")
        if tag == b"stsd":
            # The sample entry and its own boxes (avcC and the like).
            entry = at + head + 8
            f.cut(entry)
            f.field(entry, 4, ">")
            boxes(d, f, entry + 86, stop) if d[entry + 4:entry + 8] in (b"avc1", b"mp4v") else None
        if tag in (b"stco", b"stsz"):
            # Chunk offsets and sample sizes, each.
            first = at + head + (8 if tag == b"stco" else 12)
            for e in range(first, stop - 3, 4):
                f.field(e, 4, ">")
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
            f.field(at + 10, 3, ">")  # mux rate
            stop = at + 14 + (d[at + 13] & 7)
            f.cut(at, stop)
            at = stop
        elif code >= 0xBB:  # the system header and PES packets
            if at + 6 > len(d):
                break
            length = struct.unpack(">H", d[at + 4:at + 6])[0]
            header = at + 9 + d[at + 8] if code not in (0xBB, 0xBE, 0xBF) and at + 9 <= len(d) else at + 6
            f.cut(at, at + 6, header, at + 6 + length)
            f.field(at + 4, 2, ">")
            if header > at + 6:
                f.field(at + 8, 1, ">")  # the PES header's length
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
    for m in re.finditer(rb"(duration|framerate|filesize)\x00", d):
        f.field(m.end(), 4, ">")  # the high half of its number (a double)
    at = struct.unpack(">I", d[5:9])[0] + 4
    while at + 11 <= len(d):
        size = int.from_bytes(d[at + 1:at + 4], "big")
        f.cut(at, at + 11, at + 11 + size, at + 15 + size)
        f.field(at + 1, 3, ">")  # data size
        f.field(at + 4, 3, ">")
        f.field(at + 11 + size, 4, ">")  # previous tag size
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
            for _ in range(channels):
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
        f.cut(at, at + 16, value, value + length)
        if width >= 4:
            f.field(value - 4, 4, ">")
        if key[4:8] == b"\x02\x05\x01\x01" and key[12] == 0x02:
            # A partition pack: its offsets and byte counts.
            for k in range(4, 52, 8):
                f.field(value + k + 4, 4, ">")
        elif key[5] == 0x53 and length < 65536:
            # A local set: each item's tag and length.
            i = value
            while i + 4 <= value + length:
                item, n = struct.unpack(">HH", d[i:i + 4])
                f.cut(i)
                f.field(i + 2, 2, ">")
                if n == 4 or n == 8:
                    f.field(i + 4 + n - 4, 4, ">")  # rates, lengths, counts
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
            at += 2
        elif block == 0x2C and at + 10 <= len(d):  # an image: descriptor, table, code size
            f.cut(at, at + 10)
            for k in (1, 3, 5, 7):  # left, top, width, height
                f.field(at + k, 2, "<")
            flags = d[at + 9]
            at += 10 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
            f.cut(at, at + 1)
            f.field(at, 1, "<")
            at += 1
        else:
            break
        while at < len(d) and d[at]:  # the sub-blocks, each its length first
            f.cut(at)
            f.field(at, 1, "<")
            at += 1 + d[at]
        f.cut(at, at + 1)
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
        f.cut(at, at + 30, data, data + size)
        for k, width in ((18, 4), (22, 4), (26, 2), (28, 2)):  # sizes, name and extra lengths
            f.field(at + k, width, "<")
        if d[at + 8] == 0 and data + 12 <= len(d) and d[data:data + 4] == b"RIFF":
            # A stored WAV: its chunks, in place.
            inner = Found(len(d))
            riff(d, inner, data, min(data + size, len(d)), "<")
            f.cuts |= inner.cuts
            f.fields += inner.fields
        at = data + size
    while at + 46 <= len(d) and d[at:at + 4] == b"PK\x01\x02":
        name, extra, comment = struct.unpack("<HHH", d[at + 28:at + 34])
        f.cut(at, at + 46)
        for k, width in ((20, 4), (24, 4), (28, 2), (30, 2), (42, 4)):  # sizes, lengths, local offset
            f.field(at + k, width, "<")
        at += 46 + name + extra + comment
    if at + 22 <= len(d) and d[at:at + 4] == b"PK\x05\x06":
        f.cut(at, at + 22)
        for k, width in ((8, 2), (10, 2), (12, 4), (16, 4)):  # entries, directory size and offset
            f.field(at + k, width, "<")
    return f


def parse_ts(d):
    """Transport stream packets (188 bytes), their adaptation fields, the
    program tables' sections and the PES headers they start."""
    f = Found(len(d))
    for at in range(0, len(d) - 187, 188):
        f.cut(at, at + 4, at + 188)
        start, control = d[at + 1] & 0x40, (d[at + 3] >> 4) & 3
        body = at + 4
        if control & 2:  # an adaptation field: its length first
            f.field(body, 1, ">")
            body += 1 + d[body]
            f.cut(min(body, at + 188))
        if not control & 1 or not start or body + 8 > at + 188:
            continue
        pid = ((d[at + 1] & 0x1F) << 8) | d[at + 2]
        if d[body:body + 3] == b"\0\0\1":
            f.field(body + 4, 2, ">")  # PES packet length
            f.field(body + 8, 1, ">")  # PES header length
            f.cut(body + 6, body + 9, body + 9 + d[body + 8])
        elif pid == 0 or d[body + 1 + d[body]] == 0x02:  # a section after its pointer
            f.field(body, 1, ">")  # pointer field
            s = body + 1 + d[body]
            if s + 3 > at + 188:
                continue
            f.field(s + 1, 2, ">")  # section length (with its flags)
            length = ((d[s + 1] & 0x0F) << 8) | d[s + 2]
            f.cut(s, s + 3, s + 3 + length)
            if d[s] == 0x02 and s + 12 <= at + 188:  # a program map: its lengths
                f.field(s + 10, 2, ">")  # program info length
                e = s + 12 + (((d[s + 10] & 0x0F) << 8) | d[s + 11])
                while e + 5 <= s + 3 + length - 4:
                    f.cut(e)
                    f.field(e + 3, 2, ">")  # the stream's info length
                    e += 5 + (((d[e + 3] & 0x0F) << 8) | d[e + 4])
    return f


def parse_mpeg_video(d):
    """An MPEG-2 video elementary stream: its start codes, and the sizes,
    rates and counts of its headers."""
    f = Found(len(d))
    at = d.find(b"\0\0\1")
    while 0 <= at:
        f.cut(at, at + 4)
        code = d[at + 3] if at + 3 < len(d) else None
        if code == 0xB3:  # sequence header
            f.field(at + 4, 3, ">")  # width and height
            f.field(at + 7, 1, ">")  # aspect and frame rate
            f.field(at + 8, 3, ">")  # bit rate
            f.field(at + 10, 2, ">")  # buffer size
        elif code == 0xB5:  # an extension: the sequence's carries the size's high bits
            f.field(at + 4, 3, ">")
        elif code == 0xB8:  # group of pictures: its time code
            f.field(at + 4, 4, ">")
        elif code == 0x00:  # picture header: temporal reference and type
            f.field(at + 4, 2, ">")
        at = d.find(b"\0\0\1", at + 3)
    return f


MPEG_AUDIO_RATES = (44100, 48000, 32000)
LAYER2_BITRATES = (0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384)


def parse_mpeg_audio(d):
    """MPEG-1 Layer II frames: each header, its rate and mode bytes."""
    f = Found(len(d))
    at = 0
    while at + 4 <= len(d) and d[at] == 0xFF and d[at + 1] & 0xE0 == 0xE0:
        rate = MPEG_AUDIO_RATES[(d[at + 2] >> 2) & 3] if (d[at + 2] >> 2) & 3 < 3 else 0
        bitrate = LAYER2_BITRATES[d[at + 2] >> 4] if d[at + 2] >> 4 < 15 else 0
        f.cut(at, at + 4)
        f.field(at + 2, 1, ">")  # bit rate, sample rate, padding
        f.field(at + 3, 1, ">")  # channel mode
        if not rate or not bitrate:
            break
        at += 144000 * bitrate // rate + ((d[at + 2] >> 1) & 1)
    f.cut(at)
    return f


def parse_xml(d):
    """An XML document: each tag's start and end, and each number in it
    (text or attribute), as text."""
    f = Found(len(d))
    for m in re.finditer(rb"<[^>]*>", d):
        f.cut(m.start(), m.end())
    for m in re.finditer(rb"[0-9]+", d):
        f.number(m.start(), m.end())
    return f


def make_package(path, wav):
    """A sound document: a zip package holding the WAV as "Mixdown.wav"."""
    import zipfile
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        z.write(wav, "Mixdown.wav")


# ---- the sources ----------------------------------------------------------

class Source:
    """A kind of file: `damaged` is the file its copies replace; the host
    opens `opened` (the card's video file for every part of a card). `kind`
    is 'audio' (exported to WAV), 'video' (to AVI) or 'picture' (to BMP).
    `seconds` is the undamaged source's length, `whole` the size of its
    undamaged output."""

    def __init__(self, name, kind, parser, damaged, opened=None):
        self.name, self.kind, self.parser = name, kind, parser
        self.damaged, self.opened = damaged, opened or damaged
        self.seconds, self.whole = None, None

    def place(self, folder, data):
        """Writes a copy with `data` into `folder`; the path to open."""
        card = os.path.join(WORK, "CARD")
        if os.path.commonpath([self.damaged, card]) == card:
            # The whole card folder, one of its files damaged.
            shutil.copytree(card, os.path.join(folder, "CARD"))
            path, opened = (os.path.join(folder, os.path.relpath(p, WORK)) for p in (self.damaged, self.opened))
        else:
            path = opened = os.path.join(folder, os.path.basename(self.damaged))
        with open(path, "wb") as f:
            f.write(data)
        return opened, path


def make_sources():
    tools = {"sox": "sox", "ffmpeg": "ffmpeg", "ffprobe": "ffmpeg", "convert": "imagemagick"}
    for tool, package in tools.items():
        if not shutil.which(tool):
            fail(tool + " is missing: install the Debian package " + package)
    lavfi = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i"]
    # Three frames and a tenth of a second of sound: every boundary of a
    # file is tried, so the files are short.
    video = "testsrc=size=64x48:rate=25:d=0.12"
    tone = ["-f", "lavfi", "-i", "sine=f=440:r=48000:d=0.12"]
    recipes = [
        ("tone.wav", "audio", parse_riff,
         ["sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "{}", "synth", "0.1", "sine", "440"]),
        ("tone.aif", "audio", parse_aiff,
         ["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", "{}", "synth", "0.1", "sine", "440"]),
        ("bars.tif", "picture", parse_tiff,
         ["convert", "-seed", "7", "-size", "64x48", "plasma:fractal", "-depth", "8", "{}"]),
        ("clip.avi", "video", parse_riff, lavfi + [video, "-c:v", "rawvideo", "-pix_fmt", "bgr24", "{}"]),
        # DV in a stream of its own ("type 2"), whose length the AVI probe reads.
        ("dv.avi", "video", parse_riff,
         lavfi + ["testsrc=size=720x576:rate=25:d=0.12", "-c:v", "dvvideo", "-pix_fmt", "yuv420p", "{}"]),
        # Compressed sound alone, whose length the chunks bound without an index.
        ("sound.avi", "audio", parse_riff, lavfi + ["sine=f=440:r=44100:d=0.12", "-c:a", "libmp3lame", "{}"]),
        ("clip.mp4", "video", parse_movie,
         lavfi + [video] + tone + ["-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", "{}"]),
        ("clip.mov", "video", parse_movie,
         lavfi + [video] + tone + ["-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-shortest",
                                   "{}"]),
        ("clip.mpg", "video", parse_mpeg_ps,
         lavfi + [video] + tone + ["-c:v", "mpeg2video", "-c:a", "mp2", "-shortest", "-f", "vob", "{}"]),
        ("clip.m2t", "video", parse_ts,
         lavfi + [video] + tone + ["-c:v", "mpeg2video", "-c:a", "mp2", "-shortest", "-f", "mpegts", "{}"]),
        ("clip.m2v", "video", parse_mpeg_video, lavfi + [video, "-c:v", "mpeg2video", "-f", "mpeg2video", "{}"]),
        ("tone.mp2", "audio", parse_mpeg_audio,
         lavfi + ["sine=f=440:r=44100:d=0.1", "-c:a", "mp2", "-f", "mp2", "{}"]),
        ("xdcam.mxf", "video", parse_mxf,
         lavfi + [video, "-c:v", "mpeg2video", "-pix_fmt", "yuv422p", "-an", "-f", "mxf", "{}"]),
        ("clip.flv", "video", parse_flv, [MAKEFLV, "{}"]),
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
        made.append(Source(name, kind, parser, path))
    package = os.path.join(WORK, "mix.vyrl")
    make_package(package, os.path.join(WORK, "tone.wav"))
    made.append(Source("mix.vyrl", "audio", parse_zip, package))
    # A card clip of two frames.
    r = run([MAKECARD, os.path.join(WORK, "CARD"), "0001AB", "00:00:00:00", "2"])
    card_video = r.stdout.decode().strip()
    if r.returncode != 0 or not os.path.isfile(card_video):
        fail("the card kit could not make the clip: " + r.stdout.decode(errors="replace"))
    contents = os.path.join(WORK, "CARD", "CONTENTS")
    made.append(Source("card video", "video", parse_mxf, card_video))
    made.append(Source("card channel", "audio", parse_mxf, os.path.join(contents, "AUDIO", "0001AB00.MXF"),
                       card_video))
    for kind in ("video", "audio"):
        made.append(Source("card XML " + kind, kind, parse_xml, os.path.join(contents, "CLIP", "0001AB.XML"),
                           card_video))
    for s in made:
        if s.kind != "picture":
            s.seconds = source_seconds(s)
    return made


def probe(path, entries, *more):
    """ffprobe's `entries` of `path` as a list of dicts (format first), or
    None when it cannot read it."""
    r = subprocess.run(["ffprobe", "-v", "quiet", *more, "-show_entries", entries, "-of", "json", path],
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if r.returncode != 0:
        return None
    import json
    try:
        j = json.loads(r.stdout.decode(errors="replace"))
    except ValueError:
        return None
    return [j.get("format", {})] + j.get("streams", [])


def number(d, key):
    try:
        v = float(d.get(key))
        return v if v == v and v >= 0 else None
    except (TypeError, ValueError):
        return None


def source_seconds(s):
    """The undamaged source's length: its longest stream, its frames counted
    (a sound document's is its WAV's, a card's is its clip's)."""
    path = os.path.join(WORK, "tone.wav") if s.name == "mix.vyrl" else s.damaged
    if s.name.startswith("card XML"):
        path = s.opened if s.kind == "video" else os.path.join(WORK, "CARD", "CONTENTS", "AUDIO", "0001AB00.MXF")
    found = probe(path, "format=duration:stream=codec_type,duration,nb_read_frames,avg_frame_rate", "-count_frames")
    if not found:
        fail("ffprobe cannot read the undamaged " + s.name)
    seconds = [number(found[0], "duration") or 0]
    for st in found[1:]:
        seconds.append(number(st, "duration") or 0)
        frames, rate = number(st, "nb_read_frames"), st.get("avg_frame_rate", "0/0").split("/")
        if st.get("codec_type") == "video" and frames and len(rate) == 2 and float(rate[1]) > 0:
            seconds.append(frames * float(rate[1]) / max(float(rate[0]), 1))
    return max(seconds)


def mutants(data, parser, rng):
    """(label, bytes): cuts at each boundary, sizes and counts set, flips,
    overwrites."""
    n = len(data)
    found = parser(data)
    for c in sorted(found.cuts | {n // 2, n - 1}):
        yield "cut at %d" % c, data[:c]
    for at, width, order in sorted(set(found.fields)):
        limit = (1 << (8 * width)) - 1
        values = VALUES if width >= 4 else (0, 1, limit >> 1, (limit >> 1) + 1, limit)
        # Grown past the data: one more, twice, the field's limit.
        was = int.from_bytes(data[at:at + width], "big" if order == ">" else "little")
        values = list(values) + [v for v in (was + 1, 2 * was, limit) if v <= limit and v not in values]
        for value in values:
            b = bytearray(data)
            b[at:at + width] = (value & limit).to_bytes(width, "big" if order == ">" else "little")
            yield "%d-byte field at %d set to 0x%X" % (width, at, value), bytes(b)
    for start, end in found.numbers:
        for value in VALUES:
            yield "number at %d set to %d" % (start, value), data[:start] + b"%d" % value + data[end:]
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


def swept(data, parser, rng):
    """(label, bytes) without end: random grown lengths and counts, one or
    two fields at once, and bit flips in the headers."""
    found = parser(data)
    fields = sorted(set(found.fields))
    while True:
        b = bytearray(data)
        labels = []
        for at, width, order in rng.sample(fields, min(len(fields), rng.choice((1, 1, 2)))):
            limit = (1 << (8 * width)) - 1
            was = int.from_bytes(b[at:at + width], "big" if order == ">" else "little")
            value = rng.choice((was * rng.randrange(2, 1000), was + rng.randrange(1, 64), rng.randrange(limit + 1),
                                limit - rng.randrange(16)))
            value = min(max(value, 0), limit)
            b[at:at + width] = value.to_bytes(width, "big" if order == ">" else "little")
            labels.append("%d-byte field at %d set to 0x%X" % (width, at, value))
        if rng.random() < 0.3:
            at = rng.randrange(min(len(b), 1024))
            b[at] ^= 1 << rng.randrange(8)
            labels.append("bit flip at %d" % at)
        yield ", ".join(labels), bytes(b)


# ---- rows: each declared length and count of its kind grown ---------------
# Named copies of each kind with one length or count taken past the data
# (ten and a thousand times, or a rate divided so an estimate grows): the
# output must still be held to the media the file holds.

def put(b, at, width, order, value):
    limit = (1 << (8 * width)) - 1
    b[at:at + width] = min(max(value, 0), limit).to_bytes(width, "big" if order == ">" else "little")


def get(d, at, width, order):
    return int.from_bytes(d[at:at + width], "big" if order == ">" else "little")


def grown(d, places, label):
    """(label, bytes) for each (name, offset, width, order) in `places`,
    its number ten and a thousand times what it was."""
    for name, at, width, order in places:
        for k in (10, 1000):
            b = bytearray(d)
            put(b, at, width, order, max(1, get(d, at, width, order)) * k)
            yield "%s: %s at %d times %d" % (label, name, at, k), bytes(b)


def chunk_places(d, start, end, order, out, inner=None):
    """The sizes and counts of RIFF or AIFF chunks: data and SSND sizes,
    COMM frames, AVI frame counts and stream lengths."""
    at = start
    while at + 8 <= end:
        tag, size = d[at:at + 4], get(d, at + 4, 4, order)
        body, stop = at + 8, at + 8 + size + (size & 1)
        if tag in (b"RIFF", b"LIST", b"FORM") and size >= 4:
            chunk_places(d, body + 4, min(stop, end), order, out)
        elif tag in (b"data", b"SSND"):
            out.append((tag.decode() + " size", at + 4, 4, order))
        elif tag == b"COMM":
            out.append(("COMM frames", body + 2, 4, order))
        elif tag == b"avih":
            out.append(("avih frames", body + 16, 4, order))
        elif tag == b"strh":
            out.append(("strh %s length" % d[body:body + 4].decode(errors="replace"), body + 32, 4, order))
        at = stop
    return out


def box_places(d, start, end, out):
    """Movie durations and sample tables: mvhd, tkhd, mdhd and elst
    durations; stts counts and deltas, the stsz count, stsc samples a
    chunk, the stco count."""
    at = start
    while at + 8 <= end:
        size, tag = struct.unpack(">I4s", d[at:at + 8])
        if size < 8:
            break
        stop, body = min(at + size, end), at + 12  # after the version and flags
        name = tag.decode(errors="replace")
        if tag in CONTAINERS:
            box_places(d, at + 8, stop, out)
        elif tag in (b"mvhd", b"mdhd"):
            out.append((name + " duration", body + 12, 4, ">"))
        elif tag == b"tkhd":
            out.append((name + " duration", body + 16, 4, ">"))
        elif tag == b"elst":
            out.append((name + " duration", body + 4, 4, ">"))
        elif tag == b"stts":
            for e in range(min(get(d, body, 4, ">"), 4)):
                out += [("stts count %d" % e, body + 4 + 8 * e, 4, ">"), ("stts delta %d" % e, body + 8 + 8 * e, 4, ">")]
        elif tag == b"stsz":
            out.append(("stsz count", body + 4, 4, ">"))
        elif tag == b"stsc":
            out.append(("stsc samples a chunk", body + 8, 4, ">"))
        elif tag == b"stco":
            out.append(("stco count", body, 4, ">"))
        at = stop
    return out


def mxf_places(d):
    """Durations in the metadata's local sets: the tracks' and clips'
    (0x0202) and the descriptors' (0x3002), their low four bytes."""
    out, at = [], 0
    while at + 17 <= len(d) and d[at:at + 4] == b"\x06\x0e\x2b\x34":
        first = d[at + 16]
        width = 0 if first < 0x80 else first & 0x7F
        if width > 8:
            break
        length = first if first < 0x80 else get(d, at + 17, width, ">")
        value = at + 17 + width
        if d[at + 5] == 0x53 and length < 65536:
            i = value
            while i + 4 <= min(value + length, len(d)):
                item, n = struct.unpack(">HH", d[i:i + 4])
                if item in (0x0202, 0x3002) and n == 8:
                    out.append(("duration 0x%04X" % item, i + 8, 4, ">"))
                i += 4 + n
        at = value + length
    return out


def length_rows(name, d):
    """The rows of the source `name`."""
    if name in ("tone.wav", "clip.avi", "dv.avi", "sound.avi"):
        yield from grown(d, chunk_places(d, 0, len(d), "<", []), "length row")
        if name != "tone.wav":
            # Without the index, the lengths grown: the chunks bound them.
            at = d.rfind(b"idx1")
            if at > 0:
                cut = d[:at] + b"JUNK" + d[at + 4:]
                yield from grown(cut, chunk_places(cut, 0, len(cut), "<", []), "length row, no index")
    elif name == "tone.aif":
        yield from grown(d, chunk_places(d, 0, len(d), ">", []), "length row")
    elif name in ("clip.mp4", "clip.mov"):
        yield from grown(d, box_places(d, 0, len(d), []), "sample table row")
    elif name in ("xdcam.mxf", "card video", "card channel"):
        yield from grown(d, mxf_places(d), "duration row")
    elif name == "clip.flv":
        for m in re.finditer(rb"(duration|framerate)\x00", d):
            for k in (10.0, 1000.0, 0.1):
                b = bytearray(d)
                b[m.end():m.end() + 8] = struct.pack(">d", struct.unpack(">d", d[m.end():m.end() + 8])[0] * k)
                yield "metadata row: %s times %g" % (m.group(1).decode(), k), bytes(b)
        # Every tag's time grown, as a stream that jumps ahead would be.
        at = get(d, 5, 4, ">") + 4
        places = []
        while at + 11 <= len(d):
            places.append(("tag time", at + 4, 3, ">"))
            at += 15 + get(d, at + 1, 3, ">")
        yield from grown(d, places[-3:], "tag time row")
    elif name == "clip.mpg":
        # The packs' mux rate (22 bits between markers) a tenth and less:
        # a length estimated from the rate would grow.
        for k in (10, 1000):
            b, at = bytearray(d), d.find(b"\0\0\1\xBA")
            while at >= 0 and at + 14 <= len(d):
                rate = get(d, at + 10, 3, ">") >> 2
                put(b, at + 10, 3, ">", (max(1, rate // k) << 2) | 3)
                at = d.find(b"\0\0\1\xBA", at + 14)
            yield "stream row: mux rate over %d" % k, bytes(b)
    elif name == "clip.m2v":
        at = d.find(b"\0\0\1\xB3")
        if at >= 0:
            for k in (10, 1000):
                b = bytearray(d)
                word = get(d, at + 8, 3, ">")
                rate = max(1, (word >> 6) // k)
                put(b, at + 8, 3, ">", (rate << 6) | (word & 0x3F))
                yield "stream row: bit rate over %d" % k, bytes(b)
    elif name == "bars.tif":
        order = "<" if d[:2] == b"II" else ">"
        ifd = get(d, 4, 4, order)
        places = []
        for k in range(get(d, ifd, 2, order)):
            e = ifd + 2 + 12 * k
            tag, typ, n = struct.unpack(order + "HHI", d[e:e + 8])
            width = 2 if typ == 3 else 4
            if tag in (257, 278):  # image length, rows a strip
                places.append(("tag %d" % tag, e + 8, width, order))
            elif tag == 279:  # strip byte counts
                first = e + 8 if width * n <= 4 else get(d, e + 8, 4, order)
                places += [("strip %d bytes" % j, first + width * j, width, order) for j in range(min(n, 3))]
        yield from grown(d, places, "strip row")
    elif name == "layers.psd":
        places = [("channels", 12, 2, ">"), ("height", 14, 4, ">")]
        at = 26
        for _ in range(2):
            at += 4 + get(d, at, 4, ">")
        start = at + 4
        if start + 6 <= len(d):
            r = start + 6
            for layer in range(abs(struct.unpack(">h", d[start + 4:start + 6])[0])):
                if r + 18 > len(d):
                    break
                channels = get(d, r + 16, 2, ">")
                places.append(("layer %d channels" % layer, r + 16, 2, ">"))
                c = r + 18
                for j in range(channels):
                    places.append(("layer %d channel %d length" % (layer, j), c + 2, 4, ">"))
                    c += 6
                if c + 16 > len(d):
                    break
                r = c + 16 + get(d, c + 12, 4, ">")
        yield from grown(d, places, "channel row")
    elif name == "mix.vyrl":
        at = d.find(b"RIFF")
        if at > 0:
            yield from grown(d, chunk_places(d, at, len(d), "<", []), "length row")
            yield from grown(d, [("entry size", 18, 4, "<"), ("entry bytes", 22, 4, "<")], "length row")
    elif name.startswith("card XML"):
        for m in re.finditer(rb"<Duration>([0-9]+)</Duration>", d):
            for k in (10, 1000):
                yield "duration row: %s times %d" % (m.group(0).decode(), k), (
                    d[:m.start(1)] + b"%d" % (int(m.group(1)) * k) + d[m.end(1):])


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


class Copy:
    """One damaged copy: its source kind, what was done, its bytes."""

    def __init__(self, source, label, data):
        self.source, self.label, self.data = source, label, data

    def __str__(self):
        return "%s, %s (seed %d)" % (self.source.name, self.label, SEED)


def run_host(home, copies):
    """Runs `copies` as the items of one script in a fresh `home`: a list
    of what is wrong with each (None where nothing is), and what is wrong
    with the run as a whole (None, or a crash or hang)."""
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    items, lines = [], ['var tc = app.getTranscodeCore();']
    for i, copy in enumerate(copies):
        folder = os.path.join(home, "c%d" % i)
        os.makedirs(folder)
        source, damaged = copy.source.place(folder, copy.data)
        fmt, extension = EXPORTS[copy.source.kind]
        out = os.path.join(home, "out%d.%s" % (i, extension))
        lines += ['var e%d = tc.createEncoderForFormat("%s");' % (i, fmt),
                  'e%d.onEncodeFinished = function (ok) { print("finished %d " + ok); };' % (i, i),
                  'print("queued %d " + e%d.encode("%s", "%s"));' % (i, i, source, out)]
        items.append((source, out, (copy.source, damaged)))
    lines.append('tc.runBatch();')
    script = os.path.join(home, "run.js")
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    env = dict(os.environ, QVT_HOME=home, QVT_HEADLESS="1", LC_ALL="C.UTF-8", TZ="UTC")
    env.pop("QVT_PLUGINS_DIR", None)
    if ASAN:
        options = env.get("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = (options + ":" if options else "") + "hard_rss_limit_mb=%d:detect_leaks=0" % (MEMORY_LIMIT >> 20)
    limit = TIME_LIMIT + TIME_PER_COPY * (len(copies) - 1)
    try:
        r = subprocess.run([HOST, "--headless", "--script", script], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, env=env, preexec_fn=limits, timeout=limit)
    except subprocess.TimeoutExpired as e:
        return [None] * len(copies), "no end within %d s\n%s" % (limit, (e.stdout or b"")[-2000:].decode(errors="replace"))
    report = r.stdout.decode(errors="replace")
    code = r.returncode
    if code < 0 or code >= 128:
        return [None] * len(copies), "ended by signal %d\n%s" % (-code if code < 0 else code - 128, report[-2000:])
    log = errorlog(home)
    return [check(i, report, log, source, out, kind) for i, (source, out, kind) in enumerate(items)], None


def sound_needs(rate, channels, bits, seconds):
    return (rate or 0) * (channels or 0) * (bits or 16) / 8 * seconds


def held_seconds(kind, path):
    """The time the damaged file's packets span by ffprobe (the media it
    holds, at the rates and times it gives), or None where ffprobe cannot
    tell (a clip's XML; a file it does not read)."""
    if kind.name.startswith("card XML"):
        return None
    if kind.name == "card channel":
        return channel_seconds(path)
    if kind.name == "mix.vyrl":
        # The package's WAV, read on its own.
        data = open(path, "rb").read()
        at = data.find(b"RIFF")
        if at < 0:
            return None
        path = path + ".wav"
        with open(path, "wb") as f:
            f.write(data[at:])
    r = subprocess.run(["ffprobe", "-v", "quiet", "-show_entries", "packet=stream_index,pts_time,dts_time,duration_time",
                        "-of", "csv=p=0", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    # Per stream: the span of its times, or the sum of its packets' lengths
    # where damaged times overlap (the frames a reader finds in the bytes).
    # A packet without a length lasts as long as the stream's widest step.
    spans, starts = {}, {}
    for line in r.stdout.decode(errors="replace").splitlines():
        parts = line.split(",")
        if len(parts) < 4:
            continue
        try:
            start = float(parts[1] if parts[1] not in ("", "N/A") else parts[2])
            length = float(parts[3]) if parts[3] not in ("", "N/A") else 0.0
        except ValueError:
            continue
        starts.setdefault(parts[0], []).append(start)
        low, high, total = spans.get(parts[0], (start, start, 0.0))
        spans[parts[0]] = (min(low, start), max(high, start + length), total + length)
    held = []
    for stream, (low, high, total) in spans.items():
        times = sorted(starts[stream])
        step = max((b - a for a, b in zip(times, times[1:])), default=0.0)
        held.append(max(high - low, times[-1] + step - low, total))
    if kind.name.endswith(".avi"):
        # ffmpeg's demuxer may lose chunks the file holds whole (a damaged
        # header list misleads it about where they start): they count too.
        held.append(avi_chunk_seconds(path))
    if kind.name.endswith(".flv"):
        # And it drops a tag whose trailing size is damaged, times and all.
        held.append(flv_tag_seconds(path))
    return max(held, default=None)


def flv_tag_seconds(path):
    """The seconds an FLV's sound and video tags span by their own times,
    each stream's typical step past its last tag: the tags walked from the
    header by their data sizes, as far as the file holds them whole."""
    d = open(path, "rb").read()
    times = {}
    at = (struct.unpack(">I", d[5:9])[0] if len(d) >= 9 else len(d)) + 4
    while at + 11 <= len(d):
        size = int.from_bytes(d[at + 1:at + 4], "big")
        if at + 11 + size > len(d):
            break
        if d[at] & 0x1F in (8, 9) and size > 0:
            times.setdefault(d[at] & 0x1F, []).append(
                (int.from_bytes(d[at + 4:at + 7], "big") | d[at + 7] << 24) / 1000)
        at += 15 + size
    held = 0.0
    for ts in times.values():
        ts.sort()
        steps = sorted(b - a for a, b in zip(ts, ts[1:]) if b > a)
        held = max(held, ts[-1] - ts[0] + (steps[len(steps) // 2] if steps else 0))
    return held


def avi_chunk_seconds(path):
    """The seconds of the longest stream of an AVI by its whole chunks in
    the 'movi' lists, at the rates its stream headers give: video a frame a
    chunk, sound in the ticks the demuxer gives its chunks (bytes over the
    sample size, else whole blocks of the block alignment, else one a
    chunk)."""
    d = open(path, "rb").read()
    streams, chunks = [], {}

    def walk(start, end, in_movi):
        at = start
        while at + 8 <= end:
            tag, size = d[at:at + 4], struct.unpack("<I", d[at + 4:at + 8])[0]
            body = at + 8
            if tag in (b"RIFF", b"LIST") and size >= 4 and body + 4 <= end:
                kind = d[body:body + 4]
                if kind == b"strl":
                    streams.append({})
                walk(body + 4, min(body + size, end), in_movi or kind == b"movi")
            elif tag == b"strh" and streams and size >= 48 and body + 48 <= end:
                scale, rate = struct.unpack("<II", d[body + 20:body + 28])
                streams[-1].update(audio=d[body:body + 4] == b"auds", scale=scale, rate=rate,
                                   sample=struct.unpack("<I", d[body + 44:body + 48])[0])
            elif tag == b"strf" and streams and size >= 14 and body + 14 <= end:
                streams[-1]["align"] = struct.unpack("<H", d[body + 12:body + 14])[0]
            elif in_movi and tag[:2].isdigit():
                if body + size > end:
                    break
                chunks.setdefault(int(tag[:2]), []).append(size)
            elif body + size > end:
                break
            at = body + size + (size & 1)

    walk(0, len(d), False)
    held = 0.0
    for n, sizes in chunks.items():
        if n >= len(streams) or not streams[n].get("rate") or not streams[n].get("scale"):
            continue
        h = streams[n]
        align = h.get("align", 0) if h["audio"] else 0
        if h["audio"] and h["sample"]:
            ticks = sum(sizes) // (align or h["sample"])
        elif align:
            ticks = sum((c + align - 1) // align for c in sizes)
        else:
            ticks = len(sizes)
        held = max(held, ticks * h["scale"] / h["rate"])
    return held


def channel_seconds(path):
    """A card channel file's sound at the rate its descriptor gives: its
    essence element's bytes (those the file holds) over the descriptor's
    sample rate, bits and channels; None without them."""
    d = open(path, "rb").read()
    at, found, held = 0, {}, None
    while at + 17 <= len(d) and d[at:at + 4] == b"\x06\x0e\x2b\x34":
        first = d[at + 16]
        width = 0 if first < 0x80 else first & 0x7F
        if width > 8:
            break
        length = first if first < 0x80 else int.from_bytes(d[at + 17:at + 17 + width], "big")
        value, key = at + 17 + width, d[at:at + 16]
        if key[5] == 0x53:
            i = value
            while i + 4 <= min(value + length, len(d)):
                item, n = struct.unpack(">HH", d[i:i + 4])
                if item in (0x3D03, 0x3D01, 0x3D07) and i + 4 + n <= len(d):
                    found[item] = d[i + 4:i + 4 + n]
                i += 4 + n
        elif key[4:8] == b"\x01\x02\x01\x01" and key[8:12] == b"\x0d\x01\x03\x01":
            held = (held or 0) + max(0, min(length, len(d) - value))
        at = value + length
    try:
        num, den = struct.unpack(">II", found[0x3D03])
        bits, channels = struct.unpack(">I", found[0x3D01])[0], struct.unpack(">I", found[0x3D07])[0]
        return held * den / num / max(1, (bits + 7) // 8 * channels)
    except (KeyError, struct.error, TypeError, ZeroDivisionError):
        return None


def check_output(out, kind):
    """What is wrong with a finished item's output, or None: longer than
    its source (plus a frame), or larger than twice what its length needs.
    The source's length is the undamaged file's, or what the damaged file's
    packets span where its rates or times were changed."""
    kind, damaged = kind
    size = os.path.getsize(out) if os.path.exists(out) else 0
    if kind.kind == "picture":
        if kind.whole and size > 2 * kind.whole + 4096:
            return "a picture of %d bytes from a source whose whole output is %d" % (size, kind.whole)
        return None
    if kind.kind == "audio":
        info = {}
        for flag in ("-D", "-r", "-c", "-b"):
            r = run(["sox", "--i", flag, out])
            try:
                info[flag] = float(r.stdout.decode().strip())
            except ValueError:
                return "sox cannot read the output: " + r.stdout.decode(errors="replace")[-300:]
        seconds, slack = info["-D"], FRAME
        needs = sound_needs(info["-r"], info["-c"], info["-b"], seconds)
    else:
        found = probe(out, "format=duration:stream=codec_type,width,height,pix_fmt,sample_rate,channels,"
                           "bits_per_sample,avg_frame_rate,duration")
        if not found:
            return "ffprobe cannot read the output"
        seconds = max([number(found[0], "duration") or 0] + [number(st, "duration") or 0 for st in found[1:]])
        needs, slack = 0, FRAME
        for st in found[1:]:
            if st.get("codec_type") == "video":
                rate = st.get("avg_frame_rate", "25/1").split("/")
                fps = float(rate[0]) / float(rate[1]) if len(rate) == 2 and float(rate[1]) > 0 else 25
                # The output's own frames are whole: the source's last one
                # may take one more of them.
                slack = FRAME + 1 / max(fps, 1)
                bits = {"uyvy422": 16, "yuv422p10le": 22}.get(st.get("pix_fmt"), 32)
                needs += math.ceil(seconds * fps + 1e-6) * (st.get("width") or 0) * (st.get("height") or 0) * bits / 8
            elif st.get("codec_type") == "audio":
                needs += sound_needs(number(st, "sample_rate"), st.get("channels"), st.get("bits_per_sample") or 16,
                                     seconds)
    if seconds > kind.seconds + slack + 1e-3:
        held = held_seconds(kind, damaged)
        if held is None or seconds > held + slack + 1e-3:
            return "an output of %.3f s from a source of %.3f s (its packets span %s s)" % (
                seconds, kind.seconds, "?" if held is None else "%.3f" % held)
    if size > 2 * needs + 65536:
        return "an output of %d bytes for %.3f s, which need %d" % (size, seconds, needs)
    return None


def check(i, report, log, source, out, kind):
    """What is wrong with item `i` of a run that ended, or None."""
    lines = report.splitlines()
    if os.path.exists(out) and os.path.getsize(out) >= OUTPUT_LIMIT:
        return "output of %d bytes" % os.path.getsize(out)
    if "finished %d true" % i in lines:
        return check_output(out, kind)
    if any(l.startswith("queued %d -" % i) for l in lines):
        # A refusal at the queue: in the error log, naming the source.
        reasons = [l for l in log.splitlines() if "Encoding Failed: " in l and "(%s)" % source in l]
        if not reasons:
            return "refused with no reason naming the file\n" + log[-1000:]
    else:
        # A failed export: in the report, naming the output.
        reasons = [l for l in lines if l.startswith("qvthost: failed %s: " % out)]
        if not reasons:
            return "failed with no reason naming the file\n" + report[-2000:]
    if any("Unknown error." in l for l in reasons):
        return "the reason is unknown: " + " / ".join(reasons)
    if any(text in l for l in reasons for text in TOO_LARGE):
        # The output's write limit (or the format's) was reached: only the
        # media the file holds, at its rates, may need that much.
        source_kind, damaged = kind
        held = held_seconds(source_kind, damaged) if source_kind.kind != "picture" else None
        seconds = max(source_kind.seconds or 0, held or 0)
        per_second = source_kind.whole / max(source_kind.seconds or FRAME, FRAME)
        if source_kind.kind == "picture" or (seconds + 2 * FRAME) * per_second < OUTPUT_LIMIT / 2:
            return "an output too large for %.3f s of source: %s" % (seconds, " / ".join(reasons))
    return None


def main():
    shutil.rmtree(HOME, ignore_errors=True)
    os.makedirs(WORK)
    rng = random.Random(SEED)
    sources = make_sources()
    # The undamaged files export, so each importer is there to be tried.
    whole = [Copy(s, "undamaged", open(s.damaged, "rb").read()) for s in sources]
    found, crash = run_host(os.path.join(HOME, "undamaged"), whole)
    if crash or any(found):
        fail("the undamaged files do not all export: %s\n%s" % (
            crash or "", "\n".join("%s: %s" % (c, w) for c, w in zip(whole, found) if w)))
    for i, s in enumerate(sources):
        s.whole = os.path.getsize(os.path.join(HOME, "undamaged", "out%d.%s" % (i, EXPORTS[s.kind][1])))
    copies, seen = [], set()
    for s in sources:
        original = open(s.damaged, "rb").read()
        for label, data in itertools.chain(mutants(original, s.parser, rng), length_rows(s.name, original)):
            key = (s.name, hashlib.sha1(data).digest())
            if data != original and key not in seen:
                seen.add(key)
                copies.append(Copy(s, label, data))
    problems, runs = run_all(copies)
    print("damaged copies: " + ", ".join("%s %d" % (s.name, sum(c.source is s for c in copies)) for s in sources))
    total, rounds = len(copies), len(runs)
    if SWEEP and not problems:
        # Random lengths and counts, a round of each source at a time.
        began = time.monotonic()
        end = began + SWEEP
        streams = [(s, swept(open(s.damaged, "rb").read(), s.parser, rng)) for s in sources]
        while time.monotonic() < end and not problems:
            more = []
            for s, stream in streams:
                for _ in range(BATCH):
                    label, data = next(stream)
                    key = (s.name, hashlib.sha1(data).digest())
                    if key not in seen:
                        seen.add(key)
                        more.append(Copy(s, "swept " + label, data))
            problems, runs = run_all(more)
            total, rounds = total + len(more), rounds + len(runs)
        print("swept for %.0f s" % (time.monotonic() - began))
    for p in problems:
        print("FAIL: " + p)
    if problems:
        sys.exit(1)
    print("PASS: %d damaged copies in %d host runs" % (total, rounds))


def run_all(copies):
    """Runs `copies` in batches on the workers: the problems and the runs."""
    # Runs of one kind of source each, the kinds' runs interleaved so the
    # slow ones spread over the workers.
    by_source = {}
    for c in copies:
        by_source.setdefault(c.source.name, []).append(c)
    runs = []
    for group in by_source.values():
        runs += [group[k:k + BATCH] for k in range(0, len(group), BATCH)]
    runs.sort(key=lambda r: -len(r))

    free = list(range(WORKERS))
    lock = threading.Lock()

    def take(batch):
        with lock:
            slot = free.pop()
        home = os.path.join(HOME, "worker%d" % slot)
        try:
            found, crash = run_host(home, batch)
            if not crash and not any(found):
                return []
            # The copy that shows it, run alone.
            problems = []
            for copy in batch:
                alone, alone_crash = run_host(home, [copy])
                if alone_crash or alone[0]:
                    problems.append("%s: %s" % (copy, alone_crash or alone[0]))
            if not problems:
                problems.append("a run of %d copies (%s to %s): %s" % (
                    len(batch), batch[0], batch[-1],
                    crash or "; ".join("%s: %s" % (c, w) for c, w in zip(batch, found) if w)))
            return problems
        finally:
            with lock:
                free.append(slot)

    problems = []
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        for found in pool.map(take, runs):
            problems.extend(found)
    return problems, runs


main()
