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


# The buttons and the time ruler's marks. Each button picture comes in four
# forms: _N at rest, _R raised (hover or on), and _D of each for the dark
# icon set (light strokes).
GREY = (96, 96, 96, 255)
LIGHT = (200, 200, 200, 255)
BLUE = (40, 120, 220, 255)
SKY = (120, 180, 255, 255)


def canvas(width, height, fill=CLEAR):
    return [[fill] * width for _ in range(height)]


def plot(grid, cells, colour):
    for (x, y) in cells:
        if 0 <= y < len(grid) and 0 <= x < len(grid[0]):
            grid[y][x] = colour
    return grid


def crop_marks():
    """Two interlocking corner brackets, centred in 27 x 22."""
    cells = set()
    for t in range(5, 19):
        cells.add((t, 15))   # lower bracket's bottom
        cells.add((8, t - 2))  # lower bracket's side
    for t in range(8, 22):
        cells.add((t, 6))    # upper bracket's top
        cells.add((18, t - 3))  # upper bracket's side
    return cells


def arrow(right):
    """A horizontal arrow across 27 x 22, pointing right or left."""
    cells = set()
    for x in range(6, 21):
        cells.add((x, 11))
    tip = 20 if right else 6
    step = -1 if right else 1
    for back in range(0, 5):
        for dy in range(-back, back + 1):
            cells.add((tip + step * back, 11 + dy))
    return cells


def button_forms(name, cells):
    forms = {}
    for suffix, colour in (("_N", GREY), ("_R", BLUE), ("_N_D", LIGHT), ("_R_D", SKY)):
        forms[name + suffix] = plot(canvas(27, 22), cells, colour)
    return forms


def thumb(colour):
    """The current-time thumb: a 13 x 15 pentagon pointing down."""
    grid = canvas(13, 15)
    for y in range(15):
        inset = 0 if y < 9 else y - 8
        for x in range(inset, 13 - inset):
            grid[y][x] = colour
    return grid


def handle(start):
    """A work-area handle: an 11 x 11 right triangle against the bar."""
    grid = canvas(11, 11)
    for y in range(11):
        for x in range(11):
            if (x >= 10 - y) if start else (x <= y):
                grid[y][x] = BLUE
    return grid


PICTURES.update(button_forms("P_Crop_Sm", crop_marks()))
PICTURES.update(button_forms("P_JumpToO", arrow(True)))
PICTURES.update(button_forms("P_JumpToS", arrow(False)))
for suffix, colour in (("_N", GREY), ("_R", BLUE), ("_N_D", LIGHT), ("_R_D", SKY)):
    PICTURES["P_TimeRuler_CTI" + suffix] = thumb(colour)
PICTURES["P_TimelineStart_11x11_N"] = handle(True)
PICTURES["P_TimelineEnd_11x11_N"] = handle(False)


def gripper(pointing_right):
    """The split bar's grip: 8 x 80, a column of dots around a small
    triangle pointing where the bar goes on a click."""
    grid = canvas(8, 80)
    for y in range(6, 74, 4):
        if 32 <= y < 48:
            continue
        plot(grid, {(3, y), (4, y)}, GREY)
    for row in range(9):
        reach = 4 - abs(row - 4)
        for x in range(reach + 1):
            plot(grid, {((2 + x) if pointing_right else (5 - x), 36 + row)}, BLUE)
    return grid


def sliders():
    """Two horizontal sliders with their knobs, centred in 19 x 19."""
    cells = set()
    for x in range(3, 16):
        cells.add((x, 6))
        cells.add((x, 12))
    for dy in range(-2, 3):
        for dx in range(-1, 2):
            cells.add((6 + dx, 6 + dy))
            cells.add((12 + dx, 12 + dy))
    return cells


PICTURES["Gripper01"] = gripper(True)
PICTURES["Gripper02"] = gripper(False)
for suffix, colour in (("_N", GREY), ("_R", BLUE), ("_N_D", LIGHT), ("_R_D", SKY)):
    PICTURES["P_Settings_Sm" + suffix] = plot(canvas(19, 19), sliders(), colour)


if __name__ == "__main__":
    for name, grid in PICTURES.items():
        write_png(os.path.join(HERE, name + ".png"), len(grid[0]), len(grid), grid)
