#!/usr/bin/env python3
"""Writes labels.txt: the list labels of 1 to 10,000 in the four generator
kinds and both cases, from the labelling rules alone.

Each line: number, arabic, alphabetic upper, alphabetic lower, roman upper,
roman lower, bullet; tab-separated. An alphabetic label is written as its
letter and repeat count ("A*2" for AA), the others as they are. A second
Roman converter (table-driven) must agree for 1 to 3999."""

def arabic(n):
    return str(n)

def alphabetic(n, case_type):
    if n < 1:
        n = 1
    if n <= 26:
        return chr(case_type + n) + "*1"
    k = (n - 27) // 26 + 1
    return chr(case_type + n - 26 * k) + "*" + str(k + 1)

def roman(v):
    out = ""
    if v >= 5000:
        out += roman(v // 1000) + "M"
        v %= 1000
    if v >= 1000:
        out += "M" * (v // 1000)
        v %= 1000
    for value, text in ((900, "CM"), (500, "D"), (400, "CD")):
        if v >= value:
            out += text
            v -= value
    if v >= 100:
        out += "C" * (v // 100)
        v %= 100
    for value, text in ((90, "XC"), (50, "L"), (40, "XL")):
        if v >= value:
            out += text
            v -= value
    if v >= 10:
        out += "X" * (v // 10)
        v %= 10
    if v == 9:
        out += "IX"
        v = 0
    if v >= 5:
        out += "V"
        v -= 5
    if v == 4:
        out += "IV"
        v = 0
    return out + "I" * v

def roman_by_table(v):
    table = ((1000, "M"), (900, "CM"), (500, "D"), (400, "CD"), (100, "C"), (90, "XC"),
             (50, "L"), (40, "XL"), (10, "X"), (9, "IX"), (5, "V"), (4, "IV"), (1, "I"))
    out = ""
    for value, text in table:
        while v >= value:
            out += text
            v -= value
    return out

def main():
    for v in range(1, 4000):
        assert roman(v) == roman_by_table(v), v
    with open("labels.txt", "w", encoding="utf-8") as f:
        for n in range(1, 10001):
            f.write("\t".join([str(n), arabic(n), alphabetic(n, 64), alphabetic(n, 96),
                               roman(n), roman(n).lower(), "\u2022"]) + "\n")

if __name__ == "__main__":
    main()
