#!/usr/bin/env python3
"""Writes the shaped runs the substitution-log tests read: hb-shape's JSON
output (clusters per glyph) for three runs, one file each, with the text's
UTF-16 length on the first line. Needs hb-shape (libharfbuzz-bin), DejaVu
Sans (fonts-dejavu-core) and Lohit Devanagari (fonts-lohit-deva)."""
import pathlib, subprocess

HERE = pathlib.Path(__file__).parent
RUNS = [
    # An "ffi" ligature: three characters, one glyph.
    ("ligature_ffi.txt", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "office"),
    # C with dot above decomposed into C and the combining dot: one to two.
    ("multiple_cdot.txt", "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf", "x\u010by"),
    # The i-sign drawn before its consonant: a cluster that reorders.
    ("reorder_deva.txt", "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf", "\u0915\u093f\u0924\u093e\u092c"),
]
for name, font, text in RUNS:
    out = subprocess.run(["hb-shape", "--output-format=json", "--no-positions", font, text],
                         check=True, capture_output=True, text=True).stdout
    units = len(text.encode("utf-16-le")) // 2
    (HERE / name).write_text(f"{units}\n{out}")
