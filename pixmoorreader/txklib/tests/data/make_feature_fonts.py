#!/usr/bin/python3
"""Writes the feature-list fixture: a small font whose every layout feature is
known, so the tests can tell which tags a style asks for and which the font
answers. Some tags are present on purpose, others absent on purpose (listed
below), "sinf" without "subs" among them.

Run with Debian's own python3 (the one python3-fonttools installs into):
    /usr/bin/python3 make_feature_fonts.py [OUTDIR]
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "platform", "Typewell", "fixtures"))

from make_fixtures import ttf  # noqa: E402

# Substitution features, each over its own glyphs.
SUBSTITUTIONS = {
    "smcp": ("a", "a.sc"), "c2sc": ("A", "A.sc"), "sinf": ("one", "one.sinf"), "numr": ("one", "one.numr"),
    "swsh": ("a", "a.swsh"), "calt": ("o", "o.calt"), "frac": ("one", "one.frac"), "ordn": ("a", "a.ordn"),
    "zero": ("zero", "zero.slash"), "ss01": ("a", "a.ss01"), "ss03": ("a", "a.ss03"), "tnum": ("one", "one.tnum"),
    "onum": ("one", "one.onum"), "hkna": ("o", "o.hkna"), "ital": ("a", "a.ital"), "jp78": ("a", "a.jp78"),
    "vert": ("A", "A.vert"), "titl": ("A", "A.titl"),
}
# Tags the font has on purpose not: subs, case, cpsp, dnom, hlig, cswh, clig,
# ornm, ovlp, jalt, strr, ss02, lnum, pnum, vkna, ruby, trad, locl, ccmp.
GLYPHS = [".notdef", "space", "A", "V", "a", "f", "i", "l", "o", "zero", "one", "f_i", "f_f_i", "o_o", "a.salt",
          "a.alt", "o.aalt"] + sorted({g for _, g in SUBSTITUTIONS.values()})
CMAP = {0x20: "space", ord("A"): "A", ord("V"): "V", ord("a"): "a", ord("f"): "f", ord("i"): "i", ord("l"): "l",
        ord("o"): "o", ord("0"): "zero", ord("1"): "one"}


def features():
    fea = ["languagesystem DFLT dflt;", "languagesystem latn dflt;"]
    fea.append("feature liga { sub f f i by f_f_i; sub f i by f_i; } liga;")
    fea.append("feature dlig { sub o o by o_o; } dlig;")
    fea.append("feature salt { sub a from [a.salt a.alt]; } salt;")
    # "o.aalt" only "aalt" gives.
    fea.append("feature aalt { feature salt; feature smcp; sub o from [o.aalt]; } aalt;")
    for tag, (source, target) in SUBSTITUTIONS.items():
        fea.append("feature %s { sub %s by %s; } %s;" % (tag, source, target, tag))
    fea.append("feature kern { pos A V -80; } kern;")
    fea.append("feature palt { pos a -20; } palt;")
    fea.append("feature vpal { pos o <0 -30 0 0>; } vpal;")
    fea.append("feature vkrn { pos A V <0 0 0 -40>; } vkrn;")
    return "\n".join(fea) + "\n"


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "feature-fonts")
    os.makedirs(out, exist_ok=True)
    ttf(os.path.join(out, "FixtureFeatures-Regular.ttf"), "Fixture Features", "Regular", GLYPHS, CMAP, features(),
        vertical=True)
    # No space glyph and no small capitals; a Turkish dotted capital I.
    ttf(os.path.join(out, "FixtureNoSpace-Regular.ttf"), "Fixture No Space", "Regular",
        [".notdef", "A", "I", "Idotaccent", "a", "i"],
        {ord("A"): "A", ord("I"): "I", 0x130: "Idotaccent", ord("a"): "a", ord("i"): "i"}, None)


if __name__ == "__main__":
    main()
