#!/usr/bin/env python3
"""Draws the metadata dialogs' delete pictures (25 x 20) beside this script:
P_DELETE_SM_N (normal), _R (rollover) and their _D forms for dark themes.
A trash can from a few rectangles, so the artwork stays reviewable as text."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 25, 20


def write_png(path, pixels):
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for px in row:
            raw += bytes(px)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def can(colour):
    grid = [[(0, 0, 0, 0)] * W for _ in range(H)]

    def fill(x0, y0, x1, y1):
        for y in range(y0, y1):
            for x in range(x0, x1):
                grid[y][x] = colour

    fill(10, 3, 15, 4)    # handle
    fill(7, 4, 18, 6)     # lid
    fill(8, 7, 17, 8)     # rim
    fill(8, 7, 9, 17)     # sides
    fill(16, 7, 17, 17)
    fill(8, 16, 17, 17)   # bottom
    for x in (11, 13):    # ribs
        fill(x, 9, x + 1, 15)
    return grid


PICTURES = {
    "P_DELETE_SM_N": (90, 90, 90, 255),
    "P_DELETE_SM_R": (30, 30, 30, 255),
    "P_DELETE_SM_N_D": (190, 190, 190, 255),
    "P_DELETE_SM_R_D": (240, 240, 240, 255),
}

for name, colour in PICTURES.items():
    write_png(os.path.join(HERE, name + ".png"), can(colour))
