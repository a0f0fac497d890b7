#!/usr/bin/env python3
"""Draws the library's own pictures and cursors as small PNG files.

Run from anywhere: the files are written beside this script. Each picture is
drawn from a few shapes in code, so the artwork stays reviewable as text.
Add a new picture as one more entry of PICTURES.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)


def write_png(path, width, height, pixels):
    """pixels: rows top-down of (r, g, b, a) tuples; written as 8-bit RGBA."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def double_arrow(cx, cy, dx, dy, half=7):
    """The cells of a double arrow through (cx, cy) along (dx, dy): a shaft
    and a head at each end."""
    cells = set()
    for t in range(-half, half + 1):
        cells.add((cx + t * dx, cy + t * dy))
    # Heads: three rows back from each tip, widening by one each row.
    px, py = -dy, dx
    for sign in (1, -1):
        tx, ty = cx + sign * half * dx, cy + sign * half * dy
        for back in range(0, 4):
            bx, by = tx - sign * back * dx, ty - sign * back * dy
            for w in range(-back, back + 1):
                cells.add((bx + w * px, by + w * py))
    return cells


def cursor(cells, size=32):
    """Black cells with a one-pixel white outline on a clear 32 x 32 field."""
    grid = [[CLEAR] * size for _ in range(size)]
    for (x, y) in cells:
        for ox in (-1, 0, 1):
            for oy in (-1, 0, 1):
                X, Y = x + ox, y + oy
                if 0 <= X < size and 0 <= Y < size and grid[Y][X] == CLEAR:
                    grid[Y][X] = WHITE
    for (x, y) in cells:
        if 0 <= x < size and 0 <= y < size:
            grid[y][x] = BLACK
    return grid


# The crop cursors: vertical, horizontal and the two diagonals, each centred
# on its hot spot (the build gives the same hot spots).
PICTURES = {
    "MZSCALEVERTICAL": cursor(double_arrow(7, 8, 0, 1)),
    "MZSCALEHORIZONTAL": cursor(double_arrow(7, 7, 1, 0)),
    "MZSCALENW_SE": cursor(double_arrow(7, 7, 1, 1, half=6)),
    "MZSCALENE_SW": cursor(double_arrow(7, 7, 1, -1, half=6)),
}

if __name__ == "__main__":
    for name, grid in PICTURES.items():
        write_png(os.path.join(HERE, name + ".png"), len(grid[0]), len(grid), grid)
