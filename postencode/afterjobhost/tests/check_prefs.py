#!/usr/bin/env python3
"""Checks a post-encode preference file: magic, directory, data layout."""
import struct
import sys

NO_OFFSET = 0xFFFFFFFF


def check(data):
    if len(data) < 12:
        return "shorter than its head"
    magic, zero, n = struct.unpack_from("<III", data, 0)
    if magic != 0x76707563:
        return "bad magic %#x" % magic
    if zero != 0:
        return "second value is not 0"
    end = 12 + 16 * n
    if len(data) < end:
        return "directory past the end"
    records = [struct.unpack_from("<IIII", data, 12 + 16 * i) for i in range(n)]
    keys = [r[0] for r in records]
    if keys != sorted(set(keys)):
        return "keys not ascending and unique"
    expected = end
    for key, offset, size, _ in records:
        if offset == NO_OFFSET:
            continue
        if offset != expected:
            return "block %d at %d, expected %d" % (key, offset, expected)
        padded = (size + 3) & ~3
        if any(data[offset + size:offset + padded]):
            return "non-zero padding after block %d" % key
        expected += padded
    if len(data) != expected:
        return "size %d, expected %d" % (len(data), expected)
    return None


def main():
    failed = False
    for path in sys.argv[1:]:
        with open(path, "rb") as f:
            problem = check(f.read())
        if problem:
            print("%s: %s" % (path, problem))
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
