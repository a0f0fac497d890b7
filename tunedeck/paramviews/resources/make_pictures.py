#!/usr/bin/env python3
"""Draws the export-settings view's preset pictures (20 x 20) beside this
script: P_SAVE_SM (a disk) and P_IMPORTPRESET_SM (an arrow into a tray), each
_N (normal), _R (rollover) and their _D forms for dark themes. A few
rectangles each, so the artwork stays reviewable as text."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 20, 20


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


def canvas():
    return [[(0, 0, 0, 0)] * W for _ in range(H)]


def filler(grid, colour):
    def fill(x0, y0, x1, y1):
        for y in range(y0, y1):
            for x in range(x0, x1):
                grid[y][x] = colour
    return fill


def disk(colour):
    grid = canvas()
    fill = filler(grid, colour)
    fill(4, 4, 16, 5)     # top edge
    fill(4, 15, 16, 16)   # bottom edge
    fill(4, 4, 5, 16)     # sides
    fill(15, 4, 16, 16)
    fill(7, 5, 13, 8)     # shutter
    fill(7, 11, 13, 15)   # label
    return grid


def tray(colour):
    grid = canvas()
    fill = filler(grid, colour)
    fill(9, 3, 11, 11)    # arrow shaft
    fill(7, 9, 13, 10)    # arrow head
    fill(8, 10, 12, 11)
    fill(9, 11, 11, 12)
    fill(4, 12, 5, 16)    # tray
    fill(15, 12, 16, 16)
    fill(4, 15, 16, 16)
    return grid


COLOURS = {"_N": (90, 90, 90, 255), "_R": (30, 30, 30, 255),
           "_N_D": (190, 190, 190, 255), "_R_D": (240, 240, 240, 255)}

for base, draw in (("P_SAVE_SM", disk), ("P_IMPORTPRESET_SM", tray)):
    for suffix, colour in COLOURS.items():
        write_png(os.path.join(HERE, base + suffix + ".png"), draw(colour))
