#!/usr/bin/env python3
"""Checks the line composer's breaks against every break sequence.

Random paragraphs of 4 to 14 word boxes (random widths, spaces and break
penalties) in one rectangular area cell, left-aligned or justified with
Roman spacing and neutral adjustments, are composed by the probe; this
script works out, from the line cost rules written out below, the break
sequence of least total cost (every sequence enumerated) and the sequence
the line-by-line search picks, and compares lines, placement, adjustments
and justify flags.

Among sequences of equal cost the composer's choice is decided as it
decides it: costs are 32-bit floats summed line by line; a break state
keeps the first offer unless a later one costs less or, at exactly equal
cost, ends its last line with less slack; offers reach a state in text
order of the line's first box; and among the paragraph ends of equal cost
the one listed first wins (the ends are listed as they are first
reached). Break states are distinct per line count, since each line
moves the next one down the cell.

Usage: check_optimal_breaks.py PROBE [COUNT] [SEED]
"""

import itertools
import random
import struct
import subprocess
import sys

NEVER = 1.7014117e38
UNIT = 65536
FIT = 65  # fit tolerance in 16.16
WORD_LOW, WORD_HIGH = 0.75, 1.5


def f32(x):
    """x rounded to a 32-bit float, as the composer holds costs."""
    return struct.unpack("f", struct.pack("f", x))[0]


def fixed(x):
    """A real to 16.16, truncated toward zero (the widths here are small)."""
    return int(x * UNIT)


class Box:
    def __init__(self, width, space, penalty):
        self.width = width
        self.space = space
        self.penalty = penalty


def line_widths(boxes, i, j, justified):
    """Natural, minimum and maximum width (16.16) and the space sums of the
    line of boxes i..j: each box counts alone or at the end with its word,
    and every box followed on the line adds its space (shrinking to 3/4 and
    stretching to 3/2 of it in justified paragraphs)."""
    natural = sum(fixed(b.width) for b in boxes[i:j + 1])
    spaces = [fixed(b.space) for b in boxes[i:j]]
    natural += sum(spaces)
    if justified:
        shrink = sum(fixed(b.space * WORD_LOW) for b in boxes[i:j])
        stretch = sum(fixed(b.space * WORD_HIGH) for b in boxes[i:j])
        minimum = natural - sum(spaces) + shrink
        maximum = natural - sum(spaces) + stretch
    else:
        shrink = stretch = sum(spaces)
        minimum = maximum = natural
    return natural, minimum, maximum, sum(spaces), shrink, stretch


def adjustments_of(v, natural, maximum, g0, g1, g2):
    """Glyph scaling, letter and word spacing of a justified Roman line with
    slack v (units): the word spaces take what the slack asks within their
    range, any excess beyond the maximum goes to the words when they can
    stretch (no letter spacing range here), glyphs never scale above 1."""
    n = natural / UNIT
    x = maximum / UNIT
    g0, g1, g2 = g0 / UNIT, g1 / UNIT, g2 / UNIT
    g0 = min(max(g0, g1), g2)
    e = v + n - x
    if e <= 0:
        h = min(v, g2 - g0) if v >= 0 else max(v, g1 - g0)
    else:
        words_stretch = WORD_HIGH - 1 > 0.005 and abs(g0) > 0.005
        h = e + (g2 - g0) if words_stretch else (g2 - g0)
    glyph = (v + n) / (h + n) if abs(n) > 0.005 else 1.0
    glyph = min(glyph, 1.0)
    word = (g0 + h) / g0 if abs(g0) > 0.005 else 1.0
    return (glyph, 0.0, word)


def line_cost(boxes, i, j, width, justified):
    """None when no line may end after box j; else (cost, slack, adjustments)."""
    last = j == len(boxes) - 1
    natural, minimum, maximum, g0, g1, g2 = line_widths(boxes, i, j, justified)
    available = fixed(width)
    if minimum > available + FIT:
        return None  # too long for the line
    slack = available - natural
    s = slack / UNIT
    line_justified = justified and not last
    adjustments = (1.0, 0.0, 1.0)
    if line_justified:
        badness = s
        adjustments = adjustments_of(s, natural, maximum, g0, g1, g2)
    elif not last:
        badness = s
    elif natural > available:
        badness = s  # an overfull last line still counts its slack
    else:
        badness = 0.0
    cost = f32(f32(badness) + f32(boxes[j].penalty))
    if cost >= f32(NEVER):
        return None
    return f32(cost * cost), slack, adjustments


def sequences(n):
    """Every way to cut n boxes into lines, as lists of (first, last)."""
    for cuts in itertools.product((False, True), repeat=n - 1):
        lines, first = [], 0
        for k, cut in enumerate(cuts):
            if cut:
                lines.append((first, k))
                first = k + 1
        lines.append((first, n - 1))
        yield lines


def best_sequences(boxes, width, justified):
    """The least total cost and the sequences within rounding of it."""
    costed = []
    for lines in sequences(len(boxes)):
        total, ok = 0.0, True
        for i, j in lines:
            c = line_cost(boxes, i, j, width, justified)
            if c is None:
                ok = False
                break
            total += c[0]
        if ok:
            costed.append((total, lines))
    if not costed:
        return None, []
    least = min(t for t, _ in costed)
    tolerance = 1e-5 * max(1.0, least)
    return least, [lines for t, lines in costed if t - least <= tolerance]


def composer_choice(boxes, width, justified):
    """The sequence the every-line search decides on among those of least
    cost: states per (first box of the next line, line count), offers in
    text order, ties by slack, then the first offer; the end state of
    least cost, the first listed on a tie. None when no sequence fits."""
    n = len(boxes)
    states = {(0, 0): (f32(0.0), None, None)}  # (cost, slack, previous)
    ends = []  # end states in the order they were first reached
    for i in range(n):
        for lines in sorted(l for (b, l) in states if b == i):
            cost = states[(i, lines)][0]
            for j in range(i, n):
                natural, minimum = line_widths(boxes, i, j, justified)[:2]
                c = line_cost(boxes, i, j, width, justified)
                if c is not None:
                    key = (j + 1, lines + 1)
                    offer = (f32(cost + c[0]), c[1], (i, lines))
                    kept = states.get(key)
                    if kept is None:
                        states[key] = offer
                        if j + 1 == n:
                            ends.append(key)
                    elif offer[0] < kept[0] or (offer[0] == kept[0] and offer[1] < kept[1]):
                        states[key] = offer
                if minimum > fixed(width) + FIT:
                    break
    if not ends:
        return None
    winner = ends[0]
    for key in ends[1:]:
        if states[key][0] < states[winner][0]:
            winner = key
    sequence, key = [], winner
    while states[key][2] is not None:
        previous = states[key][2]
        sequence.insert(0, (previous[0], key[0] - 1))
        key = previous
    return sequence


def best_choice(boxes, width, justified):
    """The least cost of every sequence, and the one the composer decides
    on, which must cost that least."""
    least, tied = best_sequences(boxes, width, justified)
    if least is None:
        return None, []
    choice = composer_choice(boxes, width, justified)
    if choice not in tied:
        raise AssertionError("the search's choice %s is not a least-cost sequence %s" % (choice, tied[:3]))
    return least, [choice]


def single_path(boxes, width, justified):
    """Line by line, the end of the cheapest path so far (equal costs: the
    smaller slack, then the first found)."""
    lines, i, total = [], 0, f32(0.0)
    while i < len(boxes):
        kept = None
        for j in range(i, len(boxes)):
            natural, minimum = line_widths(boxes, i, j, justified)[:2]
            c = line_cost(boxes, i, j, width, justified)
            if c is not None:
                candidate = (f32(total + c[0]), c[1])
                if kept is None or candidate < (kept[1], kept[2]):
                    kept = (j,) + candidate
            if minimum > fixed(width) + FIT:
                break
        if kept is None:
            return None, []
        lines.append((i, kept[0]))
        total = kept[1]
        i = kept[0] + 1
    return total, [lines]


def random_paragraph(rng):
    n = rng.randint(4, 14)
    width = rng.randint(60 * 64, 200 * 64) / 64
    boxes = []
    for k in range(n):
        w = rng.randint(5 * 64, int(min(width, 80) * 64)) / 64
        space = rng.randint(0, 8 * 64) / 64
        roll = rng.random()
        if roll < 0.76:
            penalty = 0.0
        elif roll < 0.9 or k == n - 1:
            penalty = rng.randint(0, 30 * 8) / 8
        else:
            penalty = NEVER
        boxes.append(Box(w, space, penalty))
    return width, rng.random() < 0.5, boxes


def tie_prone_paragraph(rng):
    """A paragraph of few distinct widths, spaces and penalties, where many
    break sequences cost the same."""
    n = rng.randint(4, 12)
    width = float(rng.choice((40, 45, 50, 60)))
    boxes = [Box(float(rng.choice((0, 10, 15, 20))), float(rng.choice((0, 5))), float(rng.choice((0, 0, 5, 10))))
             for _ in range(n)]
    return width, rng.random() < 0.5, boxes


# Ties written out: equal costs decided by the last line's slack (20 | 5 25
# against 20 5 | 25); equal costs and slacks decided by the first offer
# (10 | 0 10 against 10 0 | 10); paragraph ends of equal cost decided by the
# first listed (10 10 0 on one line against 10 10 | 0).
TIE_CASES = [
    (30.0, False, [Box(20, 0, 0), Box(5, 0, 5), Box(25, 0, 0)]),
    (15.0, False, [Box(10, 0, 0), Box(0, 0, 0), Box(10, 0, 0)]),
    (20.0, False, [Box(10, 0, 0), Box(10, 0, 0), Box(0, 0, 0)]),
]


def run_probe(probe, cases):
    text = []
    for width, justified, single, boxes in cases:
        text.append("P %r %d %d %d" % (width, int(justified), int(single), len(boxes)))
        for b in boxes:
            text.append("%r %r %r" % (b.width, b.space, b.penalty))
    out = subprocess.run([probe], input="\n".join(text) + "\n", capture_output=True, text=True, check=True).stdout
    results, current = [], None
    for row in out.split("\n"):
        parts = row.split()
        if not parts:
            continue
        if parts[0] == "R":
            current = {"found": parts[1] == "1", "cost": float(parts[2]), "lines": []}
            results.append(current)
        elif parts[0] == "L":
            current["lines"].append([int(p) for p in parts[1:6]] + [float(p) for p in parts[6:9]] + [int(parts[9])])
    return results


def check(case, result):
    width, justified, single, boxes = case
    try:
        least, tied = (single_path if single else best_choice)(boxes, width, justified)
    except AssertionError as problem:
        return str(problem)
    if least is None:
        return None if not result["found"] else "composer found lines where no sequence fits"
    if not result["found"]:
        return "composer found nothing, best cost %g" % least
    if abs(result["cost"] - least) > 1e-4 * max(1.0, least):
        return "cost %g, expected %g" % (result["cost"], least)
    breaks = [(l[0], l[1]) for l in result["lines"]]
    if breaks != tied[0]:
        return "breaks %s, expected %s" % (breaks, tied[0])
    for line in result["lines"]:
        i, j, left, right, slack, glyph, letter, word, justify = line
        _, expected_slack, adjustments = line_cost(boxes, i, j, width, justified)
        if left != 0 or right != fixed(width):
            return "line %d-%d placed at %d..%d" % (i, j, left, right)
        if slack != expected_slack:
            return "line %d-%d slack %d, expected %d" % (i, j, slack, expected_slack)
        for got, want in zip((glyph, letter, word), adjustments):
            if abs(got - want) > 1e-4 * max(1.0, abs(want)):
                return "line %d-%d adjustments %s, expected %s" % (i, j, (glyph, letter, word), adjustments)
        # Roman lines are spread by their adjustments, never by full justification.
        if justify != 0:
            return "line %d-%d justify flag set" % (i, j)
    return None


def main():
    probe = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 20261227
    rng = random.Random(seed)
    cases = []
    for k in range(count):
        # One paragraph in three is tie-prone, so the tie rules are exercised.
        width, justified, boxes = (tie_prone_paragraph if k % 3 == 2 else random_paragraph)(rng)
        cases.append((width, justified, False, boxes))
        cases.append((width, justified, True, boxes))
    for width, justified, boxes in TIE_CASES:
        cases.append((width, justified, False, boxes))
        cases.append((width, justified, True, boxes))
    results = run_probe(probe, cases)
    if len(results) != len(cases):
        print("probe answered %d of %d paragraphs" % (len(results), len(cases)))
        return 1
    failures = 0
    for n, (case, result) in enumerate(zip(cases, results)):
        problem = check(case, result)
        if problem:
            failures += 1
            width, justified, single, boxes = case
            print("paragraph %d (width %r, justified %d, single path %d): %s" % (n // 2, width, justified, single, problem))
            print("  boxes: %s" % [(b.width, b.space, b.penalty) for b in boxes])
    print("%d paragraphs, %d mismatches" % (len(cases), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
