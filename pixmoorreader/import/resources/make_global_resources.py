"""Writes GlobalResources, the text engine's process-wide resources and
default settings, in the engine's text syntax:

    python3 make_global_resources.py GlobalResources

The file is kept in the tree; this script is how it was typed out, so a
change is made here and the file written again. Strings are literal
UTF-16 strings with the FE FF mark, every token stands between white space
and reals carry a point (an integer where a real is wanted reads as 16.16
fixed point), so that other readers of the syntax read it too. Comments are
whole lines starting with '%'.
"""
import sys

out = []


def line(text=''):
    out.append(text.encode('latin-1') if isinstance(text, str) else text)


def comment(text):
    for part in text.strip().split('\n'):
        line('% ' + part.strip())


def s(text):
    data = text.encode('utf-16-be')
    for c in (b'\\', b'(', b')'):
        data = data.replace(c, b'\\' + c)
    return b'(\xfe\xff' + data + b')'


def real(v):
    return '%.3f' % v if abs(v - round(v, 3)) < 1e-9 and v != int(v) else '%.1f' % v


def reals(vs):
    return '[ ' + ' '.join(real(v) for v in vs) + ' ]'


def ints(vs):
    return '[ ' + ' '.join(str(v) for v in vs) + ' ]'


def kv(indent, key, value):
    pad = b' ' * indent
    if isinstance(value, str):
        value = value.encode('latin-1')
    out.append(pad + b'/' + key.encode('ascii') + b' ' + value)


# ---- character classes of the composite fonts ----

CLASSES = [
    # (name, type, ranges)
    ('Kanji', 1, [(0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF)]),
    ('Kana', 2, [(0x3040, 0x309F), (0x30A0, 0x30FF), (0x31F0, 0x31FF), (0xFF66, 0xFF9F)]),
    ('Punctuation', 3, [(0x3000, 0x303F), (0xFF01, 0xFF0F), (0xFF1A, 0xFF20), (0xFF3B, 0xFF40), (0xFF5B, 0xFF65)]),
    ('FullWidthRoman', 4, [(0xFF10, 0xFF19), (0xFF21, 0xFF3A), (0xFF41, 0xFF5A)]),
    ('Roman', 5, [(0x0020, 0x007E), (0x00A0, 0x024F)]),
    ('Numerals', 6, [(0x0030, 0x0039)]),
]

# ---- kinsoku sets ----

CLOSING = [0x3001, 0x3002, 0xFF0C, 0xFF0E, 0x30FB, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF01, 0x309B, 0x309C, 0x30FD,
           0x30FE, 0x309D, 0x309E, 0x3005, 0x30FC, 0x2019, 0x201D, 0xFF09, 0x3015, 0xFF3D, 0xFF5D, 0x3009,
           0x300B, 0x300D, 0x300F, 0x3011, 0x0029, 0x005D, 0x007D, 0x002C, 0x002E, 0x003A, 0x003B,
           0x003F, 0x0021]
SMALL_KANA = [0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x30A1,
              0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6]
OPENING = [0x2018, 0x201C, 0xFF08, 0x3014, 0xFF3B, 0xFF5B, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010, 0x0028,
           0x005B, 0x007B]
KEEP = [0x2014, 0x2015, 0x2025, 0x2026]
HANGING = [0x3001, 0x3002, 0xFF0C, 0xFF0E]
KINSOKU = [
    ('Hard', 1, CLOSING + SMALL_KANA, OPENING, KEEP, HANGING),
    ('Soft', 2, CLOSING[:16] + CLOSING[17:], OPENING, KEEP, HANGING),
]

# ---- moji-kumi code classes ----
# 1 opening brackets, 2 closing brackets, 3 middle dots and colons, 4 full
# stops, 5 commas, 6 the ideographic space, 7 kana, 8 ideographs, 9
# full-width digits and letters, 10 Roman text. 14, 17 and 18 are the
# composer's inline group, line edge and paragraph start.
CODE_CLASSES = [
    ([0xFF08, 0xFF3B, 0xFF5B, 0x2018, 0x201C, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010, 0x3014], 1),
    ([0xFF09, 0xFF3D, 0xFF5D, 0x2019, 0x201D, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015], 2),
    ([0x30FB, 0xFF1A, 0xFF1B], 3),
    ([0x3002, 0xFF0E], 4),
    ([0x3001, 0xFF0C], 5),
    ([0x3000], 6),
]
CODE_RANGES = [((0x3041, 0x309F), 7), ((0x30A1, 0x30FF), 7), ((0x4E00, 0x9FFF), 8), ((0x3400, 0x4DBF), 8),
               ((0xFF10, 0xFF19), 9), ((0xFF21, 0xFF3A), 9), ((0xFF41, 0xFF5A), 9), ((0x0021, 0x007E), 10)]

# The default auto-tsume table: 31 mappings, before and after in em.
TSUME = ([(c, -0.5, 0.0) for c in (0xFF08, 0xFF3B, 0xFF5B, 0x2018, 0x201C, 0x3008, 0x300A, 0x300C, 0x300E,
                                   0x3010, 0x3014)] +
         [(c, 0.0, -0.5) for c in (0xFF09, 0xFF3D, 0xFF5D, 0x2019, 0x201D, 0x3009, 0x300B, 0x300D, 0x300F,
                                   0x3011, 0x3015, 0xFF0E, 0x3002, 0xFF0C, 0x3001)] +
         [(c, -0.25, -0.25) for c in (0xFF1A, 0xFF1B, 0x30FB, 0x2010, 0xFF08)])

TEXT_CLASSES = [7, 8, 9, 10]
HALF = [-0.5, -0.5, -0.5]
SQUEEZE = [-0.5, 0.0, 0.0]
FULL = [0.0, 0.0, 0.0]


def table_pairs(half_punct, half_line_end):
    """(first, second) -> (B spacing or None, A spacing or None)."""
    pairs = {}
    body = HALF if half_punct else SQUEEZE
    for t in TEXT_CLASSES + [1, 2, 3, 4, 5]:
        # A closing bracket, full stop or comma gives up half its em after it.
        for p in (2, 4, 5):
            pairs[(p, t)] = (body, None)
        # An opening bracket gives up half its em before it.
        pairs[(t, 1)] = (None, body)
    # Middle dots keep a quarter em on each side.
    for t in TEXT_CLASSES:
        pairs[(3, t)] = ([-0.25, -0.25, 0.0] if half_punct else [-0.25, 0.0, 0.0], None)
        pairs[(t, 3)] = (None, [-0.25, -0.25, 0.0] if half_punct else [-0.25, 0.0, 0.0])
    # Paragraph and line starts before an opening bracket.
    pairs[(18, 1)] = (None, [-0.5, 0.0, 0.0])
    pairs[(17, 1)] = (None, HALF)
    # Line ends after closing punctuation.
    for p in (2, 4, 5):
        pairs[(p, 17)] = (HALF if half_line_end else FULL, None)
    # Inline groups meet text without extra space.
    for t in TEXT_CLASSES:
        pairs[(14, t)] = (None, FULL)
        pairs[(t, 14)] = (FULL, None)
    return pairs


MOJIKUMI = [
    ('YakumonoHankaku', 1, table_pairs(True, True)),
    ('YakumonoZenkaku', 2, table_pairs(False, False)),
    ('GyomatsuYakumonoHankaku', 3, table_pairs(True, False)),
    ('GyomatsuYakumonoZenkaku', 4, table_pairs(False, True)),
]

LISTS = [
    # name, tag, [(generator tag, extra keys)]
    ('Bullets', 1, ('BulletSequenceGenerator', [('Bullet', s('\u2022'))])),
    ('Numbers', 2, ('ArabicNumberSequenceGenerator', [('Postfix', s('.'))])),
    ('UpperLetters', 3, ('AlphabeticSequenceGenerator', [('Postfix', s('.')), ('CaseType', '64')])),
    ('LowerLetters', 4, ('AlphabeticSequenceGenerator', [('Postfix', s('.')), ('CaseType', '96')])),
    ('UpperRoman', 5, ('RomanNumeralSequenceGenerator', [('Postfix', s('.')), ('CaseType', '64')])),
    ('LowerRoman', 6, ('RomanNumeralSequenceGenerator', [('Postfix', s('.')), ('CaseType', '96')])),
]

STYLE = [
    ('FontSize', '12.0'), ('FauxBold', 'false'), ('FauxItalic', 'false'), ('AutoLeading', 'true'),
    ('Leading', '27.0'), ('HorizontalScale', '1.0'), ('VerticalScale', '1.0'), ('Tracking', '0'),
    ('BaselineShift', '0.0'), ('CharacterRotation', '0.0'), ('AutoKern', '1'), ('FontCaps', '0'),
    ('FontBaseline', '0'), ('FontOTPosition', '0'), ('StrikethroughPosition', '0'), ('UnderlinePosition', '0'),
    ('UnderlineOffset', '0.0'), ('Ligatures', 'true'), ('DiscretionaryLigatures', 'false'),
    ('ContextualLigatures', 'false'), ('AlternateLigatures', 'false'), ('OldStyle', 'false'),
    ('Fractions', 'false'), ('Ordinals', 'false'), ('Swash', 'false'), ('Titling', 'false'),
    ('ConnectionForms', 'false'), ('StylisticAlternates', 'false'), ('Ornaments', 'false'), ('FigureStyle', '0'),
    ('ProportionalMetrics', 'false'), ('Kana', 'false'), ('Italics', 'false'), ('Ruby', 'false'),
    ('BaselineDirection', '2'), ('Tsume', '0.0'), ('StyleRunAlignment', '2'), ('JapaneseAlternateFeature', '0'),
    ('EnableWariChu', 'false'), ('WariChuLineCount', '2'), ('WariChuLineGap', '0'),
    ('WariChuSubLineAmount', '<< /WariChuSubLineScale 0.5 >>'), ('WariChuWidowAmount', '2'),
    ('WariChuOrphanAmount', '2'), ('WariChuJustification', '7'), ('TCYUpDownAdjustment', '0'),
    ('TCYLeftRightAdjustment', '0'), ('LeftAki', '-1.0'), ('RightAki', '-1.0'), ('JiDori', '0'),
    ('NoBreak', 'false'),
    ('FillColor', '<< /StreamTag /SimplePaint /Color << /Type 1 /Values [ 1.0 0.0 0.0 0.0 ] >> >>'),
    ('StrokeColor', '<< /StreamTag /SimplePaint /Color << /Type 1 /Values [ 1.0 0.0 0.0 0.0 ] >> >>'),
    ('Blend', '<< /StreamTag /SimpleBlender >>'), ('FillFlag', 'true'), ('StrokeFlag', 'false'),
    ('FillFirst', 'true'), ('FillOverPrint', 'false'), ('StrokeOverPrint', 'false'), ('LineCap', '0'),
    ('LineJoin', '0'), ('LineWidth', '1.0'), ('MiterLimit', '4.0'), ('LineDashOffset', '0.0'),
    ('LineDashArray', '[ ]'), ('Type1EncodingNames', '[ ]'), ('Kashidas', '0'), ('DirOverride', '0'),
    ('DigitSet', '0'), ('DiacVPos', '4'), ('DiacXOffset', '0.0'), ('DiacYOffset', '0.0'),
    ('OverlapSwash', 'false'), ('JustificationAlternates', 'false'), ('StretchedAlternates', 'false'),
    ('FillVisibleFlag', 'true'), ('StrokeVisibleFlag', 'true'),
    ('FillBackgroundColor', '<< /StreamTag /SimplePaint /Color << /Type 1 /Values [ 1.0 1.0 1.0 0.0 ] >> >>'),
    ('FillBackgroundFlag', 'false'), ('UnderlineStyle', '0'), ('DashedUnderlineGapLength', '3.0'),
    ('DashedUnderlineDashLength', '3.0'), ('SlashedZero', 'false'), ('StylisticSets', '0'),
    ('CustomFeature', '<< /StreamTag /SimpleCustomFeature >>'),
]

PARAGRAPH = [
    ('Justification', '0'), ('FirstLineIndent', '0.0'), ('StartIndent', '0.0'), ('EndIndent', '0.0'),
    ('SpaceBefore', '0.0'), ('SpaceAfter', '0.0'), ('DropCaps', '1'), ('AutoLeading', '1.2'),
    ('LeadingType', '0'), ('AutoHyphenate', 'true'), ('HyphenatedWordSize', '6'), ('PreHyphen', '2'),
    ('PostHyphen', '2'), ('ConsecutiveHyphens', '0'), ('Zone', '36.0'), ('HyphenateCapitalized', 'true'),
    ('HyphenationPreference', '0.5'), ('WordSpacing', '[ 0.8 1.0 1.33 ]'), ('LetterSpacing', '[ 0.0 0.0 0.0 ]'),
    ('GlyphSpacing', '[ 1.0 1.0 1.0 ]'), ('SingleWordJustification', '6'), ('Hanging', 'false'),
    ('AutoTCY', '0'), ('KeepTogether', 'true'), ('BurasagariType', '1'), ('KinsokuOrder', '0'),
    ('KurikaeshiMojiShori', 'true'), ('EveryLineComposer', 'true'), ('TabStops', '<< /TabStops [ ] >>'),
    ('DefaultTabWidth', '36.0'), ('DefaultStyle', '<< >>'), ('ParagraphDirection', '0'),
    ('JustificationMethod', '0'), ('ComposerEngine', '0'), ('ListTier', '0'), ('ListSkip', 'false'),
    ('ListOffset', '0'),
]

HIDDEN = [(0x0020, 0x00B7), (0x0009, 0x00BB), (0x2029, 0x00B6), (0x2028, 0x00AC), (0x0003, 0x00A4),
          (0x3000, 0x25A1)]


def resource_set(key, resources, display=False):
    line('  /%s <<' % key)
    line('    /Resources [')
    for write in resources:
        line('      <<')
        line('        /Resource <<')
        write(10)
        line('        >>')
        line('      >>')
    line('    ]')
    if display:
        line('    /DisplayList [ ' + ' '.join('<< /Resource %d >>' % i for i in range(len(resources))) + ' ]')
    line('  >>')


def main(path):
    comment('''The text engine's process-wide resources and default settings, read
    once per process under "GlobalResources" (the resource sets) and
    "DefaultSettings" (the document settings). Written by
    make_global_resources.py; literal strings are UTF-16 with the FE FF mark.''')
    line('<<')
    line('/VersionInfo << /StreamVersion 6 >>')
    line('/GlobalResources <<')

    comment('''Character classes of the composite fonts, by Type: 1 ideographs,
    2 kana, 3 CJK punctuation, 4 full-width Roman, 5 Roman, 6 numerals.''')

    def cls(c):
        name, t, ranges = c

        def w(i):
            kv(i, 'Name', s(name))
            kv(i, 'Type', str(t))
            kv(i, 'EnglishName', s(name))
            kv(i, 'EnglishEncoding', '0')
            kv(i, 'NativeName', s(name))
            kv(i, 'NativeEncoding', '0')
            kv(i, 'RangeEncoding', '0')
            kv(i, 'BaseFontRanges', '[ ' + ' '.join('<< /R %s >>' % ints(r) for r in ranges) + ' ]')
        return w
    resource_set('CompositeFontClassSet', [cls(c) for c in CLASSES])

    comment('''The moji-kumi code classes: 1 opening brackets, 2 closing brackets,
    3 middle dots and colons, 4 full stops, 5 commas, 6 the ideographic space,
    7 kana, 8 ideographs, 9 full-width digits and letters, 10 Roman text.
    Ranges are tried in order; a code in none has no class.''')

    def code_map(i):
        kv(i, 'Name', s('MojiKumiClasses'))
        maps = []
        for codes, c in CODE_CLASSES:
            for code in codes:
                maps.append('<< /R [ %d %d ] /C %d >>' % (code, code, c))
        for (a, b), c in CODE_RANGES:
            maps.append('<< /R [ %d %d ] /C %d >>' % (a, b, c))
        line(' ' * i + '/Members << /ClassMappings [')
        for m in maps:
            line(' ' * (i + 2) + m)
        line(' ' * i + '] >>')
    resource_set('MojiKumiCodeToClassSet', [code_map])

    comment('''The four predefined moji-kumi tables (tags 1 to 4), each over the
    classes above with the default auto-tsume table. R is the spacing
    (minimum, desired, maximum) in em; B belongs to the end of the first
    character, A to the start of the second. Pairs are sorted by class.''')

    def mk(t):
        name, tag, pairs = t

        def w(i):
            kv(i, 'Name', s(name))
            line(' ' * i + '/Members <<')
            kv(i + 2, 'CodeToClass', '0')
            line(' ' * (i + 2) + '/AutoTsume << /TsumeMappings [')
            for code, before, after in TSUME:
                line(' ' * (i + 4) + '<< /Before %s /After %s /Code ' % (real(before), real(after)) + '')
                out[-1] += s(chr(code)) + b' >>'
            line(' ' * (i + 2) + '] >>')
            line(' ' * (i + 2) + '/Table << /DataArray << /SparseArray [')
            firsts = sorted({p[0] for p in pairs})
            for f in firsts:
                line(' ' * (i + 4) + '<< /Index %d /Elements [' % f)
                for sec in sorted(p[1] for p in pairs if p[0] == f):
                    b, a = pairs[(f, sec)]
                    data = ''
                    if b is not None:
                        data += ' /B << /R %s >>' % reals(b)
                    if a is not None:
                        data += ' /A << /R %s >>' % reals(a)
                    line(' ' * (i + 6) + '<< /P [ %d %d ] /Data <<%s >> >>' % (f, sec, data))
                line(' ' * (i + 4) + '] >>')
            line(' ' * (i + 2) + '] >> >>')
            kv(i + 2, 'PredefinedTag', str(tag))
            line(' ' * i + '>>')
        return w
    resource_set('MojiKumiTableSet', [mk(t) for t in MOJIKUMI], display=True)

    comment('''The two predefined kinsoku sets: "Hard" (tag 1) also keeps small kana
    and the prolonged sound mark off a line start, "Soft" (tag 2) does not.
    Characters are UTF-16 code units.''')

    def ks(k):
        name, tag, no_start, no_end, keep, hanging = k

        def w(i):
            kv(i, 'Name', s(name))
            line(' ' * i + '/Data <<')
            kv(i + 2, 'NoStart', ints(no_start))
            kv(i + 2, 'NoEnd', ints(no_end))
            kv(i + 2, 'Keep', ints(keep))
            kv(i + 2, 'Hanging', ints(hanging))
            kv(i + 2, 'PredefinedTag', str(tag))
            line(' ' * i + '>>')
        return w
    resource_set('KinsokuSet', [ks(k) for k in KINSOKU], display=True)

    comment('''The Normal character sheet: every feature at its default. "Font" and
    "Language" are left out: the Normal sheet takes the font engine's default
    font and the system's language when the document is used.''')

    def normal_style(i):
        kv(i, 'Name', s('Normal'))
        line(' ' * i + '/Features <<')
        for k, v in STYLE:
            kv(i + 2, k, v)
        line(' ' * i + '>>')
    resource_set('StyleSheetSet', [normal_style], display=True)

    comment('''The Normal paragraph sheet: every feature at its default; the kinsoku
    set, moji-kumi table and list style are unset (no handle).''')

    def normal_paragraph(i):
        kv(i, 'Name', s('Normal'))
        line(' ' * i + '/Features <<')
        for k, v in PARAGRAPH:
            kv(i + 2, k, v)
        line(' ' * i + '>>')
    resource_set('ParagraphSheetSet', [normal_paragraph], display=True)

    comment('''The predefined list styles (tags 1 to 6): one level each, text indented
    18 points and the label 0 points from the start, label aligned at 2.''')

    def ls(l):
        name, tag, (gen, extra) = l

        def w(i):
            kv(i, 'Name', s(name))
            line(' ' * i + '/LevelStyle [')
            line(' ' * (i + 2) + '<< /IndentUnits 1 /TextIndent 18.0 /LabelIndent 0.0 /LabelAlignment 2')
            seq = b' ' * (i + 4) + b'/SequenceGenerator << /StreamTag /' + gen.encode('ascii')
            for k, v in extra:
                seq += b' /' + k.encode('ascii') + b' ' + (v if isinstance(v, bytes) else v.encode('ascii'))
            out.append(seq + b' >> >>')
            line(' ' * i + ']')
            kv(i, 'PredefinedTag', str(tag))
        return w
    resource_set('ListStyleSet', [ls(l) for l in LISTS], display=True)
    line('>>')

    comment('''The default document settings: the Normal sheets above (entry 0 of
    their sets), superscript, subscript and small-capital sizes and positions,
    no smart quotes, hidden characters not shown, greeking at 2 points. The
    hidden-glyph table shows each whitespace character by a visible one.''')
    line('/DefaultSettings <<')
    line('  /HiddenGlyphFont << /WhitespaceCharacterMapping [')
    for w, a in HIDDEN:
        out.append(b'    << /WhitespaceCharacter ' + s(chr(w)) + b' /AlternateCharacter ' + s(chr(a)) + b' >>')
    line('  ] >>')
    for k, v in [('NormalStyleSheet', '0'), ('NormalParagraphSheet', '0'), ('SuperscriptSize', '0.583'),
                 ('SuperscriptPosition', '0.333'), ('SubscriptSize', '0.583'), ('SubscriptPosition', '0.333'),
                 ('SmallCapSize', '0.7'), ('UseSmartQuotes', 'false'), ('SmartQuoteSets', '[ ]'),
                 ('ShowHiddenCharacters', 'false'), ('GreekingSize', '2'), ('HighlightSubstituteFonts', 'false'),
                 ('HighlightAlternateGlyphs', 'false')]:
        kv(2, k, v)
    line('>>')
    line('>>')
    open(path, 'wb').write(b'\n'.join(out) + b'\n')


if __name__ == '__main__':
    main(sys.argv[1])
