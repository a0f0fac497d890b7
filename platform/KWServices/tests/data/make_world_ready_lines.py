#!/usr/bin/env python3
"""Writes the lines the paragraph-engine tests compare with: hb-shape's JSON
output (glyph ids, clusters, offsets and advances in font units) for each
line, with the 'kern' feature off as the engine shapes. One line per case:
name|font file (from the stand-in's fixture folders)|direction|language
code the test client answers|client features|ligatures|caps|UTF-16 units in
hex|JSON. Needs hb-shape (libharfbuzz-bin)."""
import pathlib, subprocess

HERE = pathlib.Path(__file__).parent
FIXTURES = HERE.parents[2] / "Typewell"
LANGUAGES = {257: "ar", 277: "he", 269: "en"}
CAPS = {0: [], 1: ["smcp"], 2: ["case", "cpsp"], 3: ["smcp", "c2sc"]}
CASES = [
    # name, font, direction, language code, client features, ligatures, caps, text
    ("latin", "fixtures/FixtureSans-Regular.ttf", "ltr", 269, "", 1, 0, "fia oAV"),
    ("latin_salt", "fixtures/FixtureSans-Regular.ttf", "ltr", 269, "salt=2", 1, 0, "aoa"),
    ("latin_noliga", "fixtures/FixtureSans-Regular.ttf", "ltr", 269, "", 0, 0, "fia fi"),
    ("latin_smallcaps", "fixtures/FixtureSans-Regular.ttf", "ltr", 269, "", 1, 1, "Aoa"),
    ("arabic", "fixtures-cases/FixtureNaskh-Regular.ttf", "rtl", 257, "", 1, 0, "\u0628\u0644\u0627 \u0628\u064e\u0628 \u0661"),
    ("hebrew", "fixtures-cases/FixtureHebrew-Regular.ttf", "rtl", 277, "", 1, 0, "\u05e9\u05d0\u05d1\u05bc \u05d0\u05b8"),
    ("devanagari", "fixtures-cases/FixtureDeva-Regular.ttf", "ltr", 256, "", 1, 0,
     "\u0915\u093f \u0930\u094d\u0915 \u0915\u094d\u0937\u093e \u0924\u093e\u0902"),
]
lines = []
for name, font, direction, language, client, ligatures, caps, text in CASES:
    features = ["-kern"] + [f for f in client.split(",") if f]
    if not ligatures:
        features += ["-liga", "-clig"]
    features += CAPS[caps]
    args = ["hb-shape", "--output-format=json", "--no-glyph-names", f"--direction={direction}",
            f"--features={','.join(features)}"]
    if language in LANGUAGES:
        args.append(f"--language={LANGUAGES[language]}")
    out = subprocess.run(args + [str(FIXTURES / font), text], check=True, capture_output=True,
                         text=True).stdout.strip()
    units = text.encode("utf-16-le")
    hexed = " ".join(f"{units[i] | units[i + 1] << 8:04x}" for i in range(0, len(units), 2))
    lines.append(f"{name}|{font}|{direction}|{language}|{client}|{ligatures}|{caps}|{hexed}|{out}")
(HERE / "world_ready_lines.txt").write_text("\n".join(lines) + "\n")
