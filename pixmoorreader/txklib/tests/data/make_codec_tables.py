#!/usr/bin/python3
"""Writes codec_tables.txt, the legacy-encoding tests' expected texts, from
Python's own codecs (standard library only):
    page P single          then 256 lines "byte unit", unit -1 where the codec refuses the byte
    page P double HEX      the fixture text's bytes in page P, then one line of its UTF-16 units
Run: /usr/bin/python3 make_codec_tables.py > codec_tables.txt
"""
SINGLE = [1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 874]
DOUBLE = {
    932: "日本語のテキスト、ｶﾀｶﾅとＡＢＣ abc",
    936: "简体中文文本，汉字 abc",
    950: "繁體中文文本，漢字 abc",
}


def main():
    for page in SINGLE:
        print("page %d single" % page)
        for b in range(256):
            try:
                print(b, ord(bytes([b]).decode("cp%d" % page)))
            except UnicodeDecodeError:
                print(b, -1)
    for page, text in DOUBLE.items():
        print("page %d double %s" % (page, text.encode("cp%d" % page).hex()))
        print(" ".join("%04x" % ord(c) for c in text))


if __name__ == "__main__":
    main()
