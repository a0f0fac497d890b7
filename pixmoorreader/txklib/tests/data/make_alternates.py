#!/usr/bin/python3
"""Writes alternates.txt: the alternate glyphs of fixture texts under each
substitution feature of the feature-list fixture, read with fontTools from
the font file itself (single, alternate and ligature lookups), in the order
the font lists its features with "aalt" last.

Each line: keep-all flag, the tag list asked for ("-" for the font's own),
the text as hex UTF-16 units, then one "glyph:tag:choice" per alternate.

    /usr/bin/python3 make_alternates.py
"""
import os

from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = os.path.join(HERE, "feature-fonts", "FixtureFeatures-Regular.ttf")
CASES = [
    (False, None, "a"), (False, None, "o"), (False, None, "A"), (False, None, "1"), (False, None, "0"),
    (False, None, "V"), (False, None, "fi"), (False, None, "ffi"), (False, None, "oo"), (True, None, "a"),
    (False, ["aalt", "salt"], "a"), (False, ["salt"], "a"), (False, ["aalt", "calt"], "o"),
]


def main():
    font = TTFont(FONT)
    order = {name: i for i, name in enumerate(font.getGlyphOrder())}
    cmap = font.getBestCmap()
    gsub = font["GSUB"].table
    tags = []
    for table in ("GSUB", "GPOS"):
        for rec in font[table].table.FeatureList.FeatureRecord:
            if rec.FeatureTag not in tags:
                tags.append(rec.FeatureTag)

    def lookups(tag):
        out = []
        for rec in gsub.FeatureList.FeatureRecord:
            if rec.FeatureTag == tag:
                out += [i for i in rec.Feature.LookupListIndex if i not in out]
        return sorted(out)

    def count(tag, glyph):
        n = 0
        for i in lookups(tag):
            for sub in gsub.LookupList.Lookup[i].SubTable:
                if hasattr(sub, "alternates") and glyph in sub.alternates:
                    n = max(n, len(sub.alternates[glyph]))
                elif hasattr(sub, "mapping") and glyph in sub.mapping:
                    n = max(n, 1)
        return n

    def apply(tag, glyphs, value):
        glyphs = list(glyphs)
        for i in lookups(tag):
            for sub in gsub.LookupList.Lookup[i].SubTable:
                if len(glyphs) == 1 and hasattr(sub, "alternates") and glyphs[0] in sub.alternates:
                    alts = sub.alternates[glyphs[0]]
                    if value <= len(alts):
                        glyphs = [alts[value - 1]]
                    break
                if len(glyphs) == 1 and hasattr(sub, "mapping") and glyphs[0] in sub.mapping:
                    glyphs = [sub.mapping[glyphs[0]]]
                    break
                if hasattr(sub, "ligatures") and len(glyphs) > 1 and glyphs[0] in sub.ligatures:
                    for lig in sub.ligatures[glyphs[0]]:
                        if lig.Component == glyphs[1:]:
                            glyphs = [lig.LigGlyph]
                            break
        return glyphs

    lines = []
    for keep, asked, text in CASES:
        seq = [cmap[ord(c)] for c in text]
        walk = [t for t in (asked or tags) if t != "aalt"]
        if "aalt" in (asked or tags):
            walk.append("aalt")
        own = seq[0] if len(seq) == 1 else None
        found = []
        for tag in walk:
            n = count(tag, seq[0]) if len(seq) == 1 else 1
            for i in range(1, n + 1):
                out = apply(tag, seq, i if n > 1 else 1)
                if len(out) != 1 or (len(seq) == 1 and out == seq):
                    continue
                entry = (order[out[0]], tag, i)
                listed = any(e[0] == entry[0] for e in found)
                if entry in found or not (keep or (out[0] != own and not listed)):
                    continue
                found.append(entry)
        units = " ".join("%04X" % ord(c) for c in text)
        lines.append("%d %s %s : %s" % (keep, ",".join(asked) if asked else "-", units,
                                       " ".join("%d:%s:%d" % e for e in found)))
    with open(os.path.join(HERE, "alternates.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
