#!/usr/bin/env python3
"""Draws the cue-points pane's small button pictures (16 x 16) beside this
script: P_PLUS_SM, P_MINUS_SM, P_SAVE_SM and P_IMPORTPRESET_SM, each _N
(normal), _R (rollover) and their _D forms for dark themes. Each is a few
rectangles, so the artwork stays reviewable as text."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 16, 16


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


def picture(rects, colour):
    grid = [[(0, 0, 0, 0)] * W for _ in range(H)]
    for x0, y0, x1, y1 in rects:
        for y in range(y0, y1):
            for x in range(x0, x1):
                grid[y][x] = colour
    return grid


SHAPES = {
    "P_PLUS_SM": [(3, 7, 13, 9), (7, 3, 9, 13)],
    "P_MINUS_SM": [(3, 7, 13, 9)],
    # A floppy disk: the body, the shutter left open, the label.
    "P_SAVE_SM": [(3, 3, 13, 4), (3, 3, 4, 13), (12, 3, 13, 13), (3, 12, 13, 13), (6, 4, 10, 7), (5, 9, 11, 12)],
    # An arrow down into a tray.
    "P_IMPORTPRESET_SM": [(7, 2, 9, 9), (5, 7, 11, 8), (6, 8, 10, 9), (3, 11, 4, 14), (12, 11, 13, 14),
                          (3, 13, 13, 14)],
}

COLOURS = {
    "_N": (90, 90, 90, 255),
    "_R": (30, 30, 30, 255),
    "_N_D": (190, 190, 190, 255),
    "_R_D": (240, 240, 240, 255),
}

for base, rects in SHAPES.items():
    for suffix, colour in COLOURS.items():
        write_png(os.path.join(HERE, base + suffix + ".png"), picture(rects, colour))
