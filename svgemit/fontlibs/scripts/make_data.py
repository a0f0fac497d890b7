#!/usr/bin/python3
"""Extracts the public-format tables the font libraries need into plain
data files under data/. Run once (by hand) when a source changes; the build
only reads the data files (scripts/gen_tables.py).

Sources, all shipped by Debian:
- CFF standard strings (391): python3-fonttools, fontTools.cffLib.
- Standard encoding: python3-fonttools, fontTools.encodings.StandardEncoding.
- Expert encoding and the Expert and ExpertSubset charsets: libgs10-common,
  Resource/Encoding/ExpertEncoding and ExpertSubsetEncoding (the subset
  file gives membership only).
- Macintosh glyph names (258): libfont-ttf-perl, Font/TTF/Post.pm.
- Mac OS Roman: Python's mac_roman codec, codes 0-31 and 127 left out.
- Unicode to glyph name: the glyph list inside fontTools.agl, by the rule
  written in glyph_names() below.
"""
import codecs
import glob
import os
import re
import sys

from fontTools import agl, cffLib
from fontTools.encodings.StandardEncoding import StandardEncoding

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")


def ps_names(path):
    text = open(path, encoding="latin-1").read()
    text = re.sub(r"%[^\n]*", "", text)
    body = text[text.index("[") + 1:text.index("]")]
    return re.findall(r"/([^\s/\[\]]+)", body)


def write(name, header, lines):
    with open(os.path.join(DATA, name), "w") as f:
        for h in header:
            f.write("# " + h + "\n")
        for line in lines:
            f.write(line + "\n")


def glyph_names():
    # One name per code up to U+FB4B: the first name the list gives for a
    # code, except the twelve primaries below, which win; their secondary
    # pairs are kept separately.
    secondary = [(0x00A0, "space"), (0x00AD, "hyphen"), (0x021A, "Tcommaaccent"),
                 (0x021B, "tcommaaccent"), (0x02C9, "macron"), (0x0394, "Delta"),
                 (0x03A9, "Omega"), (0x03BC, "mu"), (0x2215, "fraction"),
                 (0x2219, "periodcentered"), (0xF6C1, "Scedilla"), (0xF6C2, "scedilla")]
    primary = {0x0020: "space", 0x002D: "hyphen", 0x0162: "Tcommaaccent",
               0x0163: "tcommaaccent", 0x00AF: "macron", 0x2206: "Delta",
               0x2126: "Omega", 0x00B5: "mu", 0x2044: "fraction",
               0x00B7: "periodcentered", 0x015E: "Scedilla", 0x015F: "scedilla"}
    names = {}
    for line in agl._aglText.splitlines():
        if not line or line.startswith("#"):
            continue
        name, codes = line.split(";")
        codes = codes.split()
        if len(codes) != 1:
            continue
        code = int(codes[0], 16)
        if code < 0x20 or code > 0xFB4B:
            continue
        names.setdefault(code, name)
    for code, name in primary.items():
        names[code] = name
    sec_codes = {c for c, _ in secondary}
    table = sorted((c, n) for c, n in names.items() if c not in sec_codes)
    return table, secondary


def main():
    gs = sorted(glob.glob("/usr/share/ghostscript/*/Resource/Encoding/ExpertEncoding"))
    if not gs:
        sys.exit("libgs10-common is needed")
    gsdir = os.path.dirname(gs[-1])
    std = list(cffLib.cffStandardStrings)
    assert len(std) == 391
    sid = {n: i for i, n in enumerate(std)}
    write("cff_standard_strings.txt",
          ["CFF standard strings, SID order (391). Source: python3-fonttools cffLib."], std)

    enc = [(c, n) for c, n in enumerate(StandardEncoding) if n != ".notdef"]
    # The standard encoding's names in code order are standard strings 1-149.
    assert [n for _, n in enc] == std[1:150]
    write("standard_encoding.txt",
          ["Standard encoding: code name. Source: python3-fonttools StandardEncoding."],
          ["%d %s" % e for e in enc])

    expert = ps_names(os.path.join(gsdir, "ExpertEncoding"))
    assert len(expert) == 256
    eenc = [(c, n) for c, n in enumerate(expert) if n != ".notdef"]
    write("expert_encoding.txt",
          ["Expert encoding: code name. Source: Ghostscript Resource/Encoding/ExpertEncoding."],
          ["%d %s" % e for e in eenc])
    charset = [".notdef"] + [n for _, n in eenc]
    assert len(charset) == 166
    # Cross-check with fontTools' copy of the Expert charset (by SID).
    assert [sid[n] for n in charset] == [sid[n] for n in cffLib.cffIExpertStrings]
    write("expert_charset.txt",
          ["Expert charset in glyph order (166). Source: Ghostscript ExpertEncoding,",
           ".notdef then its names in code order."], charset)
    subset_names = set(ps_names(os.path.join(gsdir, "ExpertSubsetEncoding")))
    # The subset encoding misspells two names of the Expert set.
    misspelt = {"Colonmonetary": "colonmonetary", "thresuperior": "threesuperior"}
    subset_names = {misspelt.get(n, n) for n in subset_names}
    subset = [n for n in charset if n == ".notdef" or n in subset_names]
    assert len(subset) == 87, len(subset)
    assert [sid[n] for n in subset] == [sid[n] for n in cffLib.cffExpertSubsetStrings]
    write("expertsubset_charset.txt",
          ["ExpertSubset charset in glyph order (87). Source: membership from Ghostscript",
           "ExpertSubsetEncoding, order from the Expert charset."], subset)

    post = open("/usr/share/perl5/Font/TTF/Post.pm").read()
    m = re.search(r"@base_set\s*=\s*qw\((.*?)\);", post, re.S)
    mac = m.group(1).split()
    assert len(mac) == 258
    write("mac_glyph_names.txt",
          ["Standard Macintosh glyph names (258). Source: libfont-ttf-perl Font/TTF/Post.pm."],
          mac)

    roman = []
    for code in range(256):
        if code < 32 or code == 127:
            continue
        roman.append("%d %04X" % (code, ord(bytes([code]).decode("mac_roman"))))
    write("mac_roman.txt", ["Mac OS Roman: code Unicode. Source: Python's mac_roman codec;",
                            "codes 0-31 and 127 left out."], roman)

    table, secondary = glyph_names()
    write("unicode_glyph_names.txt",
          ["Unicode to glyph name, one name per code up to U+FB4B. Source: the glyph",
           "list in python3-fonttools fontTools.agl; the first name listed for a code,",
           "except twelve primaries (see scripts/make_data.py)."],
          ["%04X %s" % e for e in table])
    write("unicode_glyph_secondary.txt",
          ["Secondary Unicode to glyph name pairs (given only when the primary code",
           "maps to the same glyph)."], ["%04X %s" % e for e in secondary])


if __name__ == "__main__":
    main()
