#!/usr/bin/env python3
"""Reference arc lengths of random cubic segments for the path tests.

Each line: the eight coordinates x0 y0 x1 y1 x2 y2 x3 y3 (exact in single
precision) and the length, integrated from the speed |B'(t)| with composite
Simpson's rule over 20,000 intervals. Run from this folder:
    python3 make_bezier_lengths.py > bezier_lengths.txt
"""
import math
import random
import struct


def single(x):
    return struct.unpack('f', struct.pack('f', x))[0]


def speed(c, t):
    u = 1.0 - t
    dx = 3 * u * u * (c[2] - c[0]) + 6 * u * t * (c[4] - c[2]) + 3 * t * t * (c[6] - c[4])
    dy = 3 * u * u * (c[3] - c[1]) + 6 * u * t * (c[5] - c[3]) + 3 * t * t * (c[7] - c[5])
    return math.hypot(dx, dy)


def length(c, intervals=20000):
    h = 1.0 / intervals
    total = speed(c, 0.0) + speed(c, 1.0)
    for k in range(1, intervals):
        total += (4 if k % 2 else 2) * speed(c, k * h)
    return total * h / 3


def main():
    rng = random.Random(65)
    for _ in range(200):
        c = [single(rng.uniform(-500.0, 500.0)) for _ in range(8)]
        print(' '.join('%.9g' % v for v in c), '%.9g' % length(c))


if __name__ == '__main__':
    main()
