// The glyph-run buffer: filling it, changing the glyphs of characters,
// hidden glyphs and space widths, copying and appending, the visual order
// of its runs through the world-ready services, and random operation
// sequences that must keep every per-glyph structure in step.
#include "TXKGlyphRunBuffer.h"

#include <gtest/gtest.h>

#include <unicode/ubidi.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using TXK::AutoPtr;
using TXK::GlyphAdjustments;
using TXK::GlyphRunBuffer;
using TXK::ShadowStyles;

AutoPtr<ShadowStyles> Style(std::int32_t index, std::int32_t level = 0) {
  AutoPtr<ShadowStyles> s(new ShadowStyles());
  s->index = index;
  s->embeddingLevel = level;
  return s;
}

TXK::Array<AutoPtr<ShadowStyles>> Styles(std::initializer_list<AutoPtr<ShadowStyles>> list) {
  TXK::Array<AutoPtr<ShadowStyles>> out;
  for (const auto& s : list) out.Append(s);
  return out;
}

std::vector<unsigned short> Units(const std::u16string& text) { return {text.begin(), text.end()}; }

// One glyph per character (the character's code unless ids are given), pen
// positions 10 apart, offsets telling the glyphs apart, one style run.
void Fill(GlyphRunBuffer& b, const std::u16string& text, std::vector<std::int32_t> ids = {}) {
  const std::int32_t n = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < n; ++i)
    b.AppendGlyph(ids.empty() ? text[i] : ids[i], 10.0f * i, 1.0f * i, 0.25f * i, 0.5f * i, 0.75f * i);
  b.AppendValuePair(10.0f * n, 0);
  const std::vector<unsigned short> units = Units(text);
  b.AppendCharacters(units);
  b.AppendStyledRun(n, n, Styles({Style(0)}), true);
}

std::vector<std::int32_t> GlyphsOf(const GlyphRunBuffer& b) {
  return {b.Glyphs().Elements(), b.Glyphs().Elements() + b.GlyphCount()};
}

std::vector<std::pair<std::int32_t, unsigned short>> HiddenOf(const GlyphRunBuffer& b) {
  std::vector<std::pair<std::int32_t, unsigned short>> out;
  out.reserve(size_t(b.HiddenGlyphs()->Length()));
  for (std::int32_t h = 0; h < b.HiddenGlyphs()->Length(); ++h)
    out.emplace_back((*b.HiddenGlyphs())[h].glyphIndex, (*b.HiddenGlyphs())[h].character);
  return out;
}

// (length, exportable) per style run.
std::vector<std::pair<std::int32_t, bool>> StyleRunsOf(const GlyphRunBuffer& b) {
  std::vector<std::pair<std::int32_t, bool>> out;
  out.reserve(size_t(b.GlyphDataRun().RunCount()));
  for (std::int32_t r = 0; r < b.GlyphDataRun().RunCount(); ++r)
    out.emplace_back(b.GlyphDataRun().RunLength(r), b.GlyphDataRun().DataAt(r)->IsExportable());
  return out;
}

GlyphAdjustments AdjustmentsAt(GlyphRunBuffer& b, std::int32_t glyph) {
  TXK::UndoRun<GlyphAdjustments>& runs = b.SecondRun();
  return *runs.DataAt(runs.RunIndexAt(glyph));
}

// The invariants of a complete run; the positions only where the caller
// has placed the glyphs since their count changed.
void ExpectInvariants(const GlyphRunBuffer& b, bool placed = true) {
  const std::int32_t n = b.GlyphCount();
  EXPECT_EQ(b.Characters()->Length(), n);
  EXPECT_EQ(b.GlyphDataRun().TotalLength(), n);
  EXPECT_EQ(b.SecondRun().TotalLength(), n);
  for (const auto& [index, character] : HiddenOf(b)) {
    EXPECT_GE(index, 0);
    EXPECT_LT(index, n);
  }
  if (placed && b.XOrigins().Length() > 0) {
    EXPECT_EQ(b.XOrigins().Length(), n + 1);
    EXPECT_EQ(b.YOrigins().Length(), n + 1);
    EXPECT_EQ(b.DiacXOffsets().Length(), n);
    EXPECT_EQ(b.DiacYOffsets().Length(), n);
    EXPECT_EQ(b.LeftOffsets().Length(), n);
  }
}

// ---- construction and filling -----------------------------------------------------------

TEST(GlyphRunBuffer, StartsEmptyAndTheMappingModeSetsTheWorldReadyFlag) {
  GlyphRunBuffer b;
  EXPECT_EQ(b.GlyphCount(), 0);
  EXPECT_EQ(b.Font(), nullptr);
  EXPECT_FALSE(b.WorldReadyValid());
  EXPECT_EQ(b.ParagraphDirection(), 0);
  EXPECT_TRUE(b.Glyphs().UsesInlineStorage());
  EXPECT_TRUE(b.Characters()->UsesInlineStorage());
  EXPECT_TRUE(b.HiddenGlyphs()->UsesInlineStorage());
  b.SetParagraphDirection(1);
  EXPECT_EQ(b.ParagraphDirection(), 1);
  const struct {
    std::int32_t mode;
    bool valid;
  } modes[] = {{0, false}, {1, true}, {2, true}, {3, false}};
  for (const auto& m : modes) {
    b.SetMappingMode(m.mode);
    EXPECT_EQ(b.WorldReadyValid(), m.valid) << m.mode;
    EXPECT_EQ(b.Mapping()->UsesLog(), m.valid) << m.mode;
  }
  // Three hundred glyphs fit inline.
  Fill(b, std::u16string(300, u'x'));
  EXPECT_TRUE(b.Glyphs().UsesInlineStorage());
  EXPECT_TRUE(b.Characters()->UsesInlineStorage());
  ExpectInvariants(b);
}

// Zero positions go in front: n per offset array, n + 1 per origin array.
TEST(GlyphRunBuffer, ResetPositionsPutsZerosInFrontAndForgetsTheFont) {
  for (const std::int32_t n : {0, 3}) {
    SCOPED_TRACE(n);
    GlyphRunBuffer b;
    for (std::int32_t i = 0; i < n; ++i) b.Glyphs().Append(i);
    b.SetFont(reinterpret_cast<const TXK::VirtualFont*>(&b));
    b.SetMappingMode(1);
    b.ResetPositions();
    EXPECT_EQ(b.Font(), nullptr);
    EXPECT_FALSE(b.WorldReadyValid());
    EXPECT_EQ(b.XOrigins().Length(), n + 1);
    EXPECT_EQ(b.YOrigins().Length(), n + 1);
    EXPECT_EQ(b.DiacXOffsets().Length(), n);
    EXPECT_EQ(b.LeftOffsets().Length(), n);
    for (std::int32_t i = 0; i <= n; ++i) EXPECT_EQ(b.XOrigins()[i], 0.0f);
  }
}

// Positions already there are replaced, not pushed back behind the zeros.
TEST(GlyphRunBuffer, ResetPositionsReplacesPlacedPositions) {
  GlyphRunBuffer b;
  Fill(b, u"abc");
  b.ResetPositions();
  ExpectInvariants(b);
  for (const TXK::Array<TXK::Real>* values :
       {&b.XOrigins(), &b.YOrigins(), &b.DiacXOffsets(), &b.DiacYOffsets(), &b.LeftOffsets()})
    for (std::int32_t i = 0; i < values->Length(); ++i) EXPECT_EQ((*values)[i], 0.0f) << i;
}

// Changing the glyph count of a placed run keeps the five position arrays
// in step: new glyphs share the origin of the glyph they replace, removed
// glyphs take their positions with them; the visual order then reads only
// positions that exist.
TEST(GlyphRunBuffer, GlyphCountChangesKeepThePositionsInStep) {
  const struct {
    const char* name;
    void (*change)(GlyphRunBuffer&);
    std::vector<float> xOrigins;
    std::vector<float> leftOffsets;
  } cases[] = {
      {"expand",
       [](GlyphRunBuffer& b) {
         b.ExpandCharacter(1, std::vector<std::int32_t>{5, 5, 5}, 0);
       },
       {0, 10, 10, 10, 20, 30, 40},
       {0, 0, 0, 0.75f, 1.5f, 2.25f}},
      {"ligature", [](GlyphRunBuffer& b) { b.SetLigature(9, 2, 1); }, {0, 10, 30, 40}, {0, 0.75f, 2.25f}},
      {"delete", [](GlyphRunBuffer& b) { b.DeleteGlyphOfCharacter(1); }, {0, 20, 30, 40}, {0, 1.5f, 2.25f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GlyphRunBuffer b;
    b.SetMappingMode(1);
    Fill(b, u"a\tbc");
    c.change(b);
    ExpectInvariants(b);
    ASSERT_EQ(b.XOrigins().Length(), static_cast<std::int32_t>(c.xOrigins.size()));
    for (std::int32_t i = 0; i < b.XOrigins().Length(); ++i) EXPECT_EQ(b.XOrigins()[i], c.xOrigins[i]) << i;
    ASSERT_EQ(b.LeftOffsets().Length(), static_cast<std::int32_t>(c.leftOffsets.size()));
    for (std::int32_t i = 0; i < b.LeftOffsets().Length(); ++i) EXPECT_EQ(b.LeftOffsets()[i], c.leftOffsets[i]) << i;
    b.ReorderVisually();
    ExpectInvariants(b);
    EXPECT_EQ(b.XOrigins()[b.GlyphCount()], 40.0f);
  }
}

// Style runs from the handles' first characters; an empty handle lengthens
// the last run (or makes a default one) only when characters and glyphs
// agree.
TEST(GlyphRunBuffer, AppendStyledRunLaysRunsFromTheHandles) {
  const struct {
    const char* what;
    std::int32_t characters, glyphs;
    std::vector<std::int32_t> indices;  // -1: an empty handle
    bool exportable;
    std::vector<std::pair<std::int32_t, bool>> runs;
  } cases[] = {
      {"two handles", 5, 5, {0, 2}, true, {{2, true}, {3, true}}},
      {"not exportable", 5, 5, {0, 2}, false, {{2, true}, {3, false}}},
      {"empty handle on empty runs", 4, 4, {-1}, true, {{4, true}}},
      {"empty handle after a run", 5, 5, {0, -1}, true, {{10, true}}},
      {"empty handle, counts differ", 5, 3, {-1}, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GlyphRunBuffer b;
    TXK::Array<AutoPtr<ShadowStyles>> handles;
    for (const std::int32_t i : c.indices) handles.Append(i < 0 ? AutoPtr<ShadowStyles>() : Style(i));
    b.AppendStyledRun(c.characters, c.glyphs, handles, c.exportable);
    EXPECT_EQ(StyleRunsOf(b), c.runs);
    EXPECT_EQ(b.Mapping()->CharacterCount(), c.characters);
    EXPECT_EQ(b.SecondRun().TotalLength(), c.glyphs);
  }
}

// Clearing a run's exportable flag changes that run alone, as a new datum
// would, and the run array reports a change, whether the run holds its
// datum alone or another holder shares it; a holder outside the buffer
// keeps its value.
TEST(GlyphRunBuffer, ClearingExportableChangesTheRunAsANewDatumWould) {
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared datum" : "the run's own datum");
    GlyphRunBuffer b;
    for (std::int32_t i = 0; i < 7; ++i) b.AppendGlyph(40 + i, 10.0f * i, 0, 0, 0, 0);
    b.AppendCharacters(Units(u"abcdefg"));
    b.AppendStyledRun(3, 3, Styles({Style(0)}), true);
    b.AppendStyledRun(2, 2, Styles({Style(0)}), false);
    b.AppendStyledRun(2, 2, Styles({Style(0, 1)}), true);
    ASSERT_EQ(StyleRunsOf(b), (std::vector<std::pair<std::int32_t, bool>>{{3, true}, {2, false}, {2, true}}));
    const AutoPtr<TXK::BaseUndoRunData> outside =
        shared ? b.GlyphDataRun().RunData(0) : AutoPtr<TXK::BaseUndoRunData>();
    const std::uint64_t serial = b.GlyphDataRun().Nodes().Serial();
    b.SetGlyphOfCharacter(50, 1, true);
    EXPECT_NE(b.GlyphDataRun().Nodes().Serial(), serial);
    EXPECT_EQ(StyleRunsOf(b), (std::vector<std::pair<std::int32_t, bool>>{{3, false}, {2, false}, {2, true}}));
    if (shared) {
      EXPECT_TRUE(static_cast<const ShadowStyles*>(outside.Get())->IsExportable());
    }
    b.SetGlyphOfCharacter(51, 6, true);
    EXPECT_EQ(StyleRunsOf(b), (std::vector<std::pair<std::int32_t, bool>>{{3, false}, {2, false}, {2, false}}));
    EXPECT_EQ(b.GlyphDataRun().DataAt(2)->embeddingLevel, 1);
    ExpectInvariants(b, false);
  }
}

// The widths of the typographic spaces, on the last n glyphs only.
TEST(GlyphRunBuffer, ApplySpaceWidthsSetsTheSpacesTable) {
  const struct {
    char16_t character;
    float backScale;
    float fixedAdvance;
    bool fixedSet, baseOnEm;
  } cases[] = {
      {0x2000, -0.5f, 0, false, true},
      {0x2001, 0.0f, 0, false, true},
      {0x2002, -0.5f, 0, false, true},
      {0x2003, 0.0f, 0, false, true},
      {0x2004, static_cast<float>(1.0 / 3.0) - 1, 0, false, true},
      {0x2005, -0.75f, 0, false, true},
      {0x2006, static_cast<float>(1.0 / 6.0) - 1, 0, false, true},
      {0x2007, 0, 0, false, false},
      {0x2008, 0, 0, false, false},
      {0x2009, 0.2f - 1, 0, false, true},
      {0x200A, 0, 1.0f, true, false},
      {0x200B, 0, 0.0f, true, false},
      {u'a', 0, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.character));
    GlyphRunBuffer b;
    Fill(b, std::u16string(1, c.character) + u"b");
    const GlyphAdjustments a = AdjustmentsAt(b, 0);
    EXPECT_EQ(a.backScale, c.backScale);
    EXPECT_EQ(a.fixedAdvance, c.fixedAdvance);
    EXPECT_EQ(a.fixedAdvanceSet, c.fixedSet);
    EXPECT_EQ(a.baseOnEm, c.baseOnEm);
    EXPECT_EQ(AdjustmentsAt(b, 1), GlyphAdjustments());
    ExpectInvariants(b);
  }
  // Only the last n glyphs are looked at.
  GlyphRunBuffer b;
  for (int i = 0; i < 3; ++i) b.Glyphs().Append(i);
  const std::vector<unsigned short> units = Units(u"\u2000\u2000\u2000");
  b.AppendCharacters(units);
  b.AppendDefaultAdjustments(3);
  b.ApplySpaceWidths(1);
  EXPECT_EQ(AdjustmentsAt(b, 0).backScale, 0.0f);
  EXPECT_EQ(AdjustmentsAt(b, 2).backScale, -0.5f);
}

// Every sized space of a line gets its width, wherever it stands among
// other characters; the neighbours of the range keep default records.
TEST(GlyphRunBuffer, ApplySpaceWidthsReachesEverySpaceOfTheLine) {
  GlyphRunBuffer b;
  Fill(b, u"\u1FFF\u2002a\u2009\u2007\u200C\u2003\u200B");
  const struct {
    std::int32_t glyph;
    float backScale;
    bool fixedSet;
  } expected[] = {{0, 0, false}, {1, -0.5f, false}, {2, 0, false},    {3, 0.2f - 1, false},
                  {4, 0, false}, {5, 0, false},     {6, 0.0f, false}, {7, 0, true}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.glyph);
    const GlyphAdjustments a = AdjustmentsAt(b, e.glyph);
    EXPECT_EQ(a.backScale, e.backScale);
    EXPECT_EQ(a.fixedAdvanceSet, e.fixedSet);
    EXPECT_EQ(a.baseOnEm, e.glyph == 1 || e.glyph == 3 || e.glyph == 6);
  }
  ExpectInvariants(b);
}

// The scan looks at four units a step: a sized space at every place of a
// line (each lane of a step and the units past the last whole step), inside
// and outside the window of the last n glyphs, among units none of which is
// a sized space: with its low byte or a neighbouring high byte, or with its
// high byte (U+2007, U+2010, U+2020, U+20AC).
TEST(GlyphRunBuffer, ApplySpaceWidthsFindsASpaceAtEveryPlaceOfTheScan) {
  const std::u16string fillerSets[] = {u"a\u0002\u3002\u1F02\u2102\u1FFF\u2100",
                                       u"a\u2010\u2020\u20AC\u0002\u3002\u2007"};
  for (const std::u16string& fillers : fillerSets) {
    for (std::int32_t length = 1; length <= 11; ++length) {
      for (std::int32_t at = -1; at < length; ++at) {
        for (std::int32_t window : {length, length - 1, 1, 0}) {
          SCOPED_TRACE(::testing::Message() << "length " << length << " space at " << at << " window " << window);
          std::u16string text;
          for (std::int32_t i = 0; i < length; ++i)
            text += i == at ? char16_t(0x2002) : fillers[std::size_t(i) % fillers.size()];
          GlyphRunBuffer b;
          for (std::int32_t i = 0; i < length; ++i) b.Glyphs().Append(i);
          const std::vector<unsigned short> units = Units(text);
          b.AppendCharacters(units);
          b.AppendDefaultAdjustments(length);
          b.ApplySpaceWidths(window);
          for (std::int32_t g = 0; g < length; ++g) {
            const bool widened = g == at && g >= length - window;
            EXPECT_EQ(AdjustmentsAt(b, g).backScale, widened ? -0.5f : 0.0f) << "glyph " << g;
            EXPECT_EQ(AdjustmentsAt(b, g).baseOnEm, widened) << "glyph " << g;
          }
        }
      }
    }
  }
}

// ---- the glyphs of characters ----------------------------------------------------------

// Deleting a placeholder glyph keeps the hidden glyph standing there; any
// other deletion drops it; later hidden glyphs move back.
TEST(GlyphRunBuffer, DeleteGlyphOfCharacterKeepsAPlaceholdersHiddenGlyph) {
  const struct {
    std::int32_t deletedId;
    std::vector<std::pair<std::int32_t, unsigned short>> hidden;
  } cases[] = {
      {-1, {{1, 0xB7}, {2, 0xB6}}},
      {7, {{2, 0xB6}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deletedId);
    GlyphRunBuffer b;
    Fill(b, u"a b\r", {1, c.deletedId, 2, 3});
    b.AddHiddenGlyph(0xB7, 1);
    b.AddHiddenGlyph(0xB6, 3);
    b.DeleteGlyphOfCharacter(1);
    EXPECT_EQ(GlyphsOf(b), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(HiddenOf(b), c.hidden);
    EXPECT_EQ(b.Characters()->Length(), 3);
    EXPECT_EQ((*b.Characters())[1], u'b');
    EXPECT_EQ(b.Mapping()->GlyphCount(), 3);
    EXPECT_EQ(b.Mapping()->InputToOutput(2, 1, 0).index, 1);
  }
}

// A ligature takes the glyphs of its characters; characters inside it no
// longer start on a glyph, so nothing happens for them.
TEST(GlyphRunBuffer, SetLigatureJoinsGlyphsAndOperationsInsideItDoNothing) {
  GlyphRunBuffer b;
  Fill(b, u"office");
  b.AddHiddenGlyph(0xB7, 2);
  b.AddHiddenGlyph(0xB7, 4);
  b.SetLigature(900, 3, 1);  // "ffi"
  EXPECT_EQ(GlyphsOf(b), (std::vector<std::int32_t>{u'o', 900, u'c', u'e'}));
  EXPECT_EQ(HiddenOf(b), (std::vector<std::pair<std::int32_t, unsigned short>>{{2, 0xB7}}));
  EXPECT_EQ(StyleRunsOf(b), (std::vector<std::pair<std::int32_t, bool>>{{4, false}}));
  EXPECT_EQ(b.Mapping()->GlyphCount(), 4);
  ExpectInvariants(b, false);
  const std::vector<std::int32_t> before = GlyphsOf(b);
  b.SetGlyphOfCharacter(5, 2, false);
  b.DeleteGlyphOfCharacter(3);
  const std::int32_t more[] = {1, 2};
  b.ExpandCharacter(2, more, 0);
  EXPECT_EQ(GlyphsOf(b), before);

  // One component only sets the glyph.
  GlyphRunBuffer single;
  Fill(single, u"ab");
  single.SetLigature(77, 1, 1);
  EXPECT_EQ(GlyphsOf(single), (std::vector<std::int32_t>{u'a', 77}));
  EXPECT_EQ(StyleRunsOf(single), (std::vector<std::pair<std::int32_t, bool>>{{2, true}}));
  single.SetGlyphOfCharacter(78, 0, true);
  EXPECT_EQ(GlyphsOf(single), (std::vector<std::int32_t>{78, 77}));
  EXPECT_EQ(StyleRunsOf(single), (std::vector<std::pair<std::int32_t, bool>>{{2, false}}));
}

// A character drawn by a repeated sequence: its hidden glyph moves to the
// middle, and an extra advance above the tolerance lands on the last glyph.
TEST(GlyphRunBuffer, ExpandCharacterCentresTheHiddenGlyphAndWidensTheLastGlyph) {
  const struct {
    std::vector<std::int32_t> ids;
    float extra;
    std::int32_t hiddenAt;
    float lastBackFixed;
  } cases[] = {
      {{5, 5, 5}, 0, 2, 0},         {{5, 6}, 0, 2, 0},    {{5, 5, 5}, 0.004f, 2, 0},
      {{5, 5, 5}, 0.01f, 2, 0.01f}, {{5}, 0.5f, 1, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.ids.size()) + " " + std::to_string(c.extra));
    GlyphRunBuffer b;
    Fill(b, u"a\tb");
    b.AddHiddenGlyph(0x2192, 1);
    b.AddHiddenGlyph(0xB6, 2);
    b.ExpandCharacter(1, c.ids, c.extra);
    const std::int32_t w = static_cast<std::int32_t>(c.ids.size());
    std::vector<std::int32_t> expected{u'a'};
    expected.insert(expected.end(), c.ids.begin(), c.ids.end());
    expected.push_back(u'b');
    EXPECT_EQ(GlyphsOf(b), expected);
    EXPECT_EQ(HiddenOf(b), (std::vector<std::pair<std::int32_t, unsigned short>>{{c.hiddenAt, 0x2192}, {w + 1, 0xB6}}));
    for (std::int32_t g = 0; g < b.GlyphCount(); ++g) {
      EXPECT_EQ(AdjustmentsAt(b, g).backFixed, g == w ? c.lastBackFixed : 0.0f) << g;
      EXPECT_EQ((*b.Characters())[g], g == 0 ? u'a' : g <= w ? u'\t' : u'b') << g;
    }
    EXPECT_EQ(b.Mapping()->GlyphCount(), w + 2);
    ExpectInvariants(b, false);
  }
}

// The mapping learns of several glyphs for one character without the
// glyphs changing.
// Ligatures and expansions move the glyph ids and characters behind them
// the same way whether the arrays have room for the change or must grow
// (their inline room is 300): at the first, a middle and the last glyph of
// lines around that size, placed or not yet placed.
TEST(GlyphRunBuffer, LigaturesAndExpansionsInAndBeyondTheArraysRoomMoveEveryGlyph) {
  for (const std::int32_t length : {2, 5, 298, 299, 300, 301, 599, 600}) {
    for (const bool placed : {true, false}) {
      for (const std::int32_t at : {0, (length - 2) / 2, length - 2}) {
        for (const bool ligature : {true, false}) {
          SCOPED_TRACE(::testing::Message() << "length " << length << (placed ? " placed" : " unplaced") << " at " << at
                                            << (ligature ? " ligature" : " expansion"));
          std::u16string text;
          std::vector<std::int32_t> ids;
          for (std::int32_t i = 0; i < length; ++i) {
            text += char16_t(u'a' + i % 26);
            ids.push_back(1000 + i);
          }
          GlyphRunBuffer b;
          if (placed) {
            Fill(b, text, ids);
          } else {
            for (const std::int32_t id : ids) b.Glyphs().Append(id);
            const std::vector<unsigned short> units = Units(text);
            b.AppendCharacters(units);
            b.Mapping()->AddCharacters(length);
            b.Mapping()->AddGlyphs(length);
            b.AppendDefaultAdjustments(length);
            b.GlyphDataRun().InsertRun(b.GlyphDataRun().PositionAt(0), AutoPtr<TXK::BaseUndoRunData>(Style(0)), length);
          }
          std::vector<std::int32_t> glyphs = ids;
          std::vector<unsigned short> characters = Units(text);
          if (ligature) {
            b.SetLigature(7, 2, at);
            glyphs[std::size_t(at)] = 7;
            glyphs.erase(glyphs.begin() + at + 1);
            characters.erase(characters.begin() + at + 1);
          } else {
            const std::int32_t more[] = {7, 8, 9};
            b.ExpandCharacter(at, more, 0);
            glyphs[std::size_t(at)] = 7;
            glyphs.insert(glyphs.begin() + at + 1, {8, 9});
            characters.insert(characters.begin() + at + 1, 2, characters[std::size_t(at)]);
          }
          EXPECT_EQ(GlyphsOf(b), glyphs);
          EXPECT_EQ(std::vector<unsigned short>(b.Characters()->Elements(),
                                                b.Characters()->Elements() + b.Characters()->Length()),
                    characters);
          ExpectInvariants(b, placed);
          if (!placed) {
            EXPECT_EQ(b.XOrigins().Length() + b.DiacXOffsets().Length() + b.LeftOffsets().Length(), 0);
          }
        }
      }
    }
  }
}

TEST(GlyphRunBuffer, RecordMultipleAtTellsOnlyTheMapping) {
  GlyphRunBuffer b;
  Fill(b, u"abc");
  b.RecordMultipleAt(3, 1);
  EXPECT_EQ(b.Mapping()->CharacterCount(), 1);
  EXPECT_EQ(b.Mapping()->InputToOutput(2, 1, 0).index, 4);
  EXPECT_EQ(b.GlyphCount(), 3);
}

// Hidden glyphs and the per-glyph arrays follow inserted and removed glyphs.
TEST(GlyphRunBuffer, AdjustGlyphCountMovesHiddenGlyphsAndRuns) {
  const struct {
    std::int32_t at, count;
    bool keep;
    std::vector<std::pair<std::int32_t, unsigned short>> hidden;
    std::u16string characters;
  } cases[] = {
      {1, 2, false, {{0, 'a'}, {3, 'b'}, {5, 'd'}}, u"abbbcd"},
      {1, 0, false, {{0, 'a'}, {1, 'b'}, {3, 'd'}}, u"abcd"},
      {1, -2, false, {{0, 'a'}, {1, 'd'}}, u"ad"},
      {1, -1, true, {{0, 'a'}, {1, 'b'}, {2, 'd'}}, u"acd"},
      {3, -1, false, {{0, 'a'}, {1, 'b'}}, u"abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.at) + " " + std::to_string(c.count));
    GlyphRunBuffer b;
    Fill(b, u"abcd");
    for (const auto& [at, ch] : std::vector<std::pair<int, char>>{{0, 'a'}, {1, 'b'}, {3, 'd'}})
      b.AddHiddenGlyph(ch, at);
    if (c.count < 0) b.Glyphs().RemoveRange(c.at, c.at - c.count);
    for (std::int32_t k = 0; k < c.count; ++k) b.Glyphs().Insert(c.at, 9);
    b.AdjustGlyphCount(c.at, c.count, c.keep);
    EXPECT_EQ(HiddenOf(b), c.hidden);
    EXPECT_EQ(std::u16string(b.Characters()->Elements(), b.Characters()->Elements() + b.Characters()->Length()),
              c.characters);
    EXPECT_EQ(b.GlyphDataRun().TotalLength(), b.GlyphCount());
    EXPECT_EQ(b.SecondRun().TotalLength(), b.GlyphCount());
  }
}

// ---- hidden glyphs ------------------------------------------------------------------

TEST(GlyphRunBuffer, AddHiddenGlyphsShowsMappedWhitespaceAndATabOncePerCharacter) {
  TXK::HiddenGlyphFont table;
  table.mappings.Append(TXK::WhitespaceCharacterMapping(u' ', 0xB7));
  table.mappings.Append(TXK::WhitespaceCharacterMapping(u'\t', 0x2192));
  table.mappings.Append(TXK::WhitespaceCharacterMapping(u' ', 0x2423));  // the first entry wins

  GlyphRunBuffer plain;
  Fill(plain, u"a b\tc");
  plain.AddHiddenGlyphs(table);
  EXPECT_EQ(HiddenOf(plain), (std::vector<std::pair<std::int32_t, unsigned short>>{{1, 0xB7}, {3, 0x2192}}));

  // A tab drawn by three glyphs gets one hidden glyph, in their middle,
  // whether the shaper's log or the translations map them.
  for (const std::int32_t mode : {1, 0}) {
    SCOPED_TRACE(mode);
    GlyphRunBuffer expanded;
    expanded.SetMappingMode(mode);
    Fill(expanded, u"a\tb");
    const std::int32_t dots[] = {4, 4, 4};
    expanded.ExpandCharacter(1, dots, 0);
    expanded.AddHiddenGlyphs(table);
    EXPECT_EQ(HiddenOf(expanded), (std::vector<std::pair<std::int32_t, unsigned short>>{{2, 0x2192}}));
  }

  // A tab whose glyph the shaper deleted gets no hidden glyph.
  GlyphRunBuffer deleted;
  deleted.SetMappingMode(1);
  Fill(deleted, u"a\tb");
  deleted.DeleteGlyphOfCharacter(1);
  deleted.AddHiddenGlyphs(table);
  EXPECT_TRUE(HiddenOf(deleted).empty());

  // An empty table shows nothing.
  GlyphRunBuffer none;
  Fill(none, u"a b\t");
  none.AddHiddenGlyphs(TXK::HiddenGlyphFont());
  EXPECT_TRUE(HiddenOf(none).empty());
}

// ---- copying and appending ---------------------------------------------------------------

TEST(GlyphRunBuffer, CopyRangeCopiesTheGlyphsOfACharacterRange) {
  GlyphRunBuffer b;
  b.SetMappingMode(0);
  for (std::int32_t i = 0; i < 6; ++i) b.AppendGlyph(100 + i, 10.0f * i, 0, 0, 0, 0);
  b.AppendValuePair(60, 0);
  const std::vector<unsigned short> units = Units(u"abcdef");
  b.AppendCharacters(units);
  b.AppendStyledRun(3, 3, Styles({Style(0, 0)}), true);
  b.AppendStyledRun(3, 3, Styles({Style(3, 1)}), false);
  b.AddHiddenGlyph(0xB7, 1);
  b.AddHiddenGlyph(0xB6, 4);
  b.SetLigature(200, 2, 1);  // "bc"

  GlyphRunBuffer copy;
  b.CopyRange(1, 3, false, copy);  // "bcd": the ligature and d
  EXPECT_EQ(GlyphsOf(copy), (std::vector<std::int32_t>{200, 103}));
  EXPECT_EQ(HiddenOf(copy), (std::vector<std::pair<std::int32_t, unsigned short>>{{0, 0xB7}}));
  EXPECT_EQ(std::u16string(copy.Characters()->Elements(), copy.Characters()->Elements() + 2), u"bd");
  EXPECT_EQ(StyleRunsOf(copy), (std::vector<std::pair<std::int32_t, bool>>{{1, false}, {1, false}}));
  EXPECT_EQ(copy.SecondRun().TotalLength(), 2);
  EXPECT_EQ(copy.Mapping()->CharacterCount(), 3);
  EXPECT_EQ(copy.Mapping()->GlyphCount(), 2);
  EXPECT_EQ(copy.XOrigins().Length(), 0);
  EXPECT_EQ(copy.Font(), nullptr);

  // An empty range copies nothing but the sub-mapping.
  GlyphRunBuffer log;
  log.SetMappingMode(1);
  Fill(log, u"abc");
  GlyphRunBuffer empty;
  empty.Mapping()->AddCharacters(5);
  log.CopyRange(1, 0, false, empty);
  EXPECT_EQ(empty.GlyphCount(), 0);
  EXPECT_EQ(empty.GlyphDataRun().RunCount(), 0);
  EXPECT_EQ(empty.SecondRun().RunCount(), 0);
  EXPECT_TRUE(empty.Mapping()->UsesLog());
  EXPECT_EQ(empty.Mapping()->CharacterCount(), 0);
}

TEST(GlyphRunBuffer, AppendJoinsBuffersAndAnEmptyOneChangesOnlyTheMapping) {
  GlyphRunBuffer b;
  Fill(b, u"ab");
  b.AddHiddenGlyph(0xB7, 1);
  GlyphRunBuffer other;
  Fill(other, u"c d");
  other.AddHiddenGlyph(0xB7, 1);
  b.Append(other);
  EXPECT_EQ(GlyphsOf(b), (std::vector<std::int32_t>{u'a', u'b', u'c', u' ', u'd'}));
  EXPECT_EQ(HiddenOf(b), (std::vector<std::pair<std::int32_t, unsigned short>>{{1, 0xB7}, {3, 0xB7}}));
  EXPECT_EQ(b.Mapping()->CharacterCount(), 5);
  EXPECT_EQ(b.GlyphDataRun().TotalLength(), 5);
  EXPECT_EQ(b.SecondRun().TotalLength(), 5);
  EXPECT_EQ(b.XOrigins().Length(), 3);  // positions are not appended

  GlyphRunBuffer empty;
  empty.Mapping()->AddCharacters(2);
  b.Append(empty);
  EXPECT_EQ(b.GlyphCount(), 5);
  EXPECT_EQ(b.Characters()->Length(), 5);
  EXPECT_EQ(b.GlyphDataRun().TotalLength(), 5);
  EXPECT_EQ(HiddenOf(b).size(), 2u);
  EXPECT_EQ(b.Mapping()->CharacterCount(), 7);
}

// ---- visual order ---------------------------------------------------------------------

TEST(GlyphRunBuffer, ReorderVisuallyLeavesOneGlyphAlone) {
  GlyphRunBuffer b;
  b.SetMappingMode(1);
  Fill(b, u"a");
  b.GlyphDataRun().DeleteRange(b.GlyphDataRun().PositionAt(0), b.GlyphDataRun().PositionAt(1), false);
  b.GlyphDataRun().InsertRun(b.GlyphDataRun().PositionAt(0), AutoPtr<TXK::BaseUndoRunData>(Style(0, 1)), 1);
  b.ReorderVisually();
  EXPECT_EQ(GlyphsOf(b), (std::vector<std::int32_t>{u'a'}));
  EXPECT_EQ(b.XOrigins()[0], 0.0f);
  EXPECT_EQ(b.XOrigins()[1], 10.0f);
}

// Levels the world-ready services refuse (above 126) keep the logical
// order instead of an unfilled one.
TEST(GlyphRunBuffer, ReorderVisuallyKeepsTheOrderOfLevelsTheServicesRefuse) {
  GlyphRunBuffer b;
  b.SetMappingMode(1);
  for (std::int32_t g = 0; g < 3; ++g) b.AppendGlyph(g, 10.0f * g, 0, 0, 0, 0);
  b.AppendValuePair(30, 0);
  b.AppendStyledRun(1, 1, Styles({Style(0, 200)}), true);
  b.AppendStyledRun(2, 2, Styles({Style(1, 1)}), true);
  b.ReorderVisually();
  EXPECT_EQ(GlyphsOf(b), (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ(b.XOrigins()[3], 30.0f);
}

// Runs of random embedding levels land in the order ICU gives for the same
// levels; the pen is summed again in the new order, and the mapping and the
// offsets follow the glyphs.
TEST(GlyphRunBuffer, ReorderVisuallyFollowsTheBidiOrderOfTheRuns) {
  std::mt19937 random(73);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const bool log = round % 2 == 0;
    const int runCount = 1 + static_cast<int>(random() % 6);
    std::vector<std::uint8_t> levels;
    std::vector<int> starts, lengths;
    std::vector<float> advances;
    GlyphRunBuffer b;
    b.SetMappingMode(log ? 1 : 0);
    float pen = 5;
    int glyphs = 0;
    for (int r = 0; r < runCount; ++r) {
      const int length = 1 + static_cast<int>(random() % 4);
      levels.push_back(static_cast<std::uint8_t>(random() % 5));
      starts.push_back(glyphs);
      lengths.push_back(length);
      for (int g = 0; g < length; ++g, ++glyphs) {
        const float advance = 1.0f + static_cast<float>(random() % 16);
        b.AppendGlyph(glyphs, pen, 0.5f * glyphs, 100.0f + glyphs, 200.0f + glyphs, 300.0f + glyphs);
        advances.push_back(advance);
        pen += advance;
      }
      b.AppendStyledRun(length, length, Styles({Style(starts.back(), levels.back())}), true);
    }
    if (glyphs < 2) continue;
    b.AppendValuePair(pen, 0);
    const std::vector<unsigned short> units(static_cast<std::size_t>(glyphs), u'x');
    b.AppendCharacters(units);
    b.ReorderVisually();

    std::vector<std::int32_t> order(static_cast<std::size_t>(runCount));
    ubidi_reorderVisual(levels.data(), runCount, order.data());
    std::vector<std::int32_t> expected;
    for (const std::int32_t k : order)
      for (int g = 0; g < lengths[k]; ++g) expected.push_back(starts[k] + g);
    ASSERT_EQ(GlyphsOf(b), expected);
    float x = 5;
    for (std::size_t p = 0; p < expected.size(); ++p) {
      const std::int32_t g = expected[p];
      EXPECT_FLOAT_EQ(b.XOrigins()[static_cast<std::int32_t>(p)], x) << p;
      EXPECT_FLOAT_EQ(b.YOrigins()[static_cast<std::int32_t>(p)], 0.5f * g) << p;
      EXPECT_FLOAT_EQ(b.DiacXOffsets()[static_cast<std::int32_t>(p)], 100.0f + g) << p;
      EXPECT_FLOAT_EQ(b.LeftOffsets()[static_cast<std::int32_t>(p)], 300.0f + g) << p;
      x += advances[static_cast<std::size_t>(g)];
      if (log) {
        EXPECT_EQ(b.Mapping()->OutputToInput(TXK::GlyphPosition{static_cast<std::int32_t>(p), 0}, 0).position, g) << p;
      }
    }
    EXPECT_FLOAT_EQ(b.XOrigins()[glyphs], x);
    EXPECT_EQ(b.YOrigins()[glyphs], 0.0f);
    for (std::int32_t v = 0; v < runCount; ++v) {
      EXPECT_EQ(b.GlyphDataRun().DataAt(v)->embeddingLevel, levels[order[v]]);
      EXPECT_EQ(b.GlyphDataRun().RunLength(v), lengths[order[v]]);
    }
    ExpectInvariants(b);
  }
}

// ---- random operation sequences ---------------------------------------------------------

// Ten thousand random operations in runs of 500; after each the buffer
// keeps its invariants. After operations that change the glyph count the
// caller places the glyphs again.
// A run-length edit defers only the two runs' lengths: ligatures,
// expansions and substitutions inside one style run (and a change after it,
// which ends the edit) leave the buffer as the same changes made at once.
TEST(GlyphRunBuffer, ChangesInARunLengthEditEqualTheImmediateOnes) {
  std::mt19937 random(2024);
  auto pick = [&](int n) { return n <= 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::u16string text = u"abcdefghij klmnopqrst uvwxyz";
  const std::int32_t n = static_cast<std::int32_t>(text.size());
  auto make = [&](GlyphRunBuffer& b) {
    for (std::int32_t i = 0; i < n; ++i) b.AppendGlyph(text[i], 10.0f * i, 0, 0, 0, 0);
    b.AppendValuePair(10.0f * n, 0);
    const std::vector<unsigned short> units = Units(text);
    b.AppendCharacters(units);
    b.AppendStyledRun(n, n, Styles({Style(0), Style(10), Style(21)}), true);
    b.AddHiddenGlyph(0xB7, 10);
    b.AddHiddenGlyph(0xB7, 14);
  };
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    GlyphRunBuffer now, deferred;
    make(now);
    make(deferred);
    const std::int32_t run = pick(3);
    const std::int32_t starts[] = {0, 10, 21, n};
    ASSERT_TRUE(deferred.BeginRunLengthEdit(starts[run], starts[run + 1]));
    for (int step = 0; step < 8; ++step) {
      // A character of the run that starts a glyph, and the run's glyphs as
      // the immediate buffer has them now.
      const std::int32_t c = starts[run] + pick(starts[run + 1] - starts[run]);
      const std::int32_t i = now.Mapping()->InputToOutput(c, 1, 0).index;
      auto& runs = now.GlyphDataRun();
      const std::int32_t r = runs.RunIndexAt(std::min(i, runs.TotalLength() - 1));
      const std::int32_t runEnd = runs.RunStart(r) + runs.RunLength(r);
      const int op = pick(8);
      // Mostly inside the run; now and then across its end.
      const std::int32_t components =
          std::min(2 + (pick(4) == 0 ? pick(4) : pick(std::max(runEnd - i - 1, 1))), now.GlyphCount() - i);
      for (GlyphRunBuffer* b : {&now, &deferred}) {
        if (op <= 2)
          b->SetLigature(60 + op, components, c);
        else if (op <= 5)
          b->ExpandCharacter(c, std::vector<std::int32_t>(static_cast<std::size_t>(1 + op % 3), 70 + op), 0);
        else if (op == 6)
          b->SetGlyphOfCharacter(80, c, true);
        else if (run < 2)
          b->DeleteGlyphOfCharacter(n - 1);  // after the run: ends the edit
      }
    }
    deferred.EndRunLengthEdit();
    EXPECT_EQ(GlyphsOf(deferred), GlyphsOf(now));
    EXPECT_EQ(HiddenOf(deferred), HiddenOf(now));
    EXPECT_EQ(StyleRunsOf(deferred), StyleRunsOf(now));
    EXPECT_EQ(std::vector<unsigned short>(deferred.Characters()->Elements(),
                                          deferred.Characters()->Elements() + deferred.Characters()->Length()),
              std::vector<unsigned short>(now.Characters()->Elements(),
                                          now.Characters()->Elements() + now.Characters()->Length()));
    ASSERT_EQ(deferred.SecondRun().RunCount(), now.SecondRun().RunCount());
    for (std::int32_t a = 0; a < now.SecondRun().RunCount(); ++a)
      EXPECT_EQ(deferred.SecondRun().RunLength(a), now.SecondRun().RunLength(a));
    for (std::int32_t k = 0; k <= n; ++k) {
      EXPECT_EQ(deferred.Mapping()->InputToOutput(k, 1, 0).index, now.Mapping()->InputToOutput(k, 1, 0).index);
      EXPECT_EQ(deferred.Mapping()->InputToOutput(k, 1, 0).fraction, now.Mapping()->InputToOutput(k, 1, 0).fraction);
    }
    EXPECT_EQ(deferred.XOrigins().Length(), now.XOrigins().Length());
    ExpectInvariants(deferred);
    if (testing::Test::HasFailure()) return;
  }
}

// An edit needs the glyphs inside one style run.
TEST(GlyphRunBuffer, RunLengthEditRefusesGlyphsOfTwoStyleRuns) {
  GlyphRunBuffer b;
  Fill(b, u"abcdef");
  b.GlyphDataRun().InsertRun(b.GlyphDataRun().PositionAt(3), AutoPtr<TXK::BaseUndoRunData>(Style(3)), 3);
  b.GlyphDataRun().DeleteRange(b.GlyphDataRun().PositionAt(6), b.GlyphDataRun().PositionAt(9), false);
  ASSERT_EQ(b.GlyphDataRun().RunCount(), 2);
  EXPECT_FALSE(b.BeginRunLengthEdit(2, 4));
  EXPECT_FALSE(b.BeginRunLengthEdit(0, 7));
  EXPECT_TRUE(b.BeginRunLengthEdit(3, 6));
  b.EndRunLengthEdit();
  ExpectInvariants(b);
}

TEST(GlyphRunBuffer, RandomOperationsKeepEveryStructureInStep) {
  std::mt19937 random(7341);
  auto pick = [&](int n) { return n <= 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int sequence = 0; sequence < 20; ++sequence) {
    GlyphRunBuffer b;
    b.SetMappingMode(sequence % 2 == 0 ? 0 : 1);
    Fill(b, u"a b\tc\u2003d");
    auto reposition = [&]() {
      b.XOrigins().RemoveAll();
      b.YOrigins().RemoveAll();
      b.DiacXOffsets().RemoveAll();
      b.DiacYOffsets().RemoveAll();
      b.LeftOffsets().RemoveAll();
      b.ResetPositions();
    };
    for (int step = 0; step < 500; ++step) {
      SCOPED_TRACE(std::to_string(sequence) + ":" + std::to_string(step));
      const std::int32_t characters = b.Mapping()->CharacterCount();
      const std::int32_t c = pick(characters);
      const int op = pick(10);
      switch (op) {
        case 0: b.SetGlyphOfCharacter(pick(50) - 1, c, pick(2) == 0); break;
        case 1: {
          const std::int32_t i = b.Mapping()->InputToOutput(c, 1, 0).index;
          b.SetLigature(pick(50), 2 + pick(std::max(b.GlyphCount() - i - 1, 1)), c);
          reposition();
          break;
        }
        case 2:
          b.DeleteGlyphOfCharacter(c);
          reposition();
          break;
        case 3: {
          const std::vector<std::int32_t> ids(static_cast<std::size_t>(1 + pick(3)), 8);
          b.ExpandCharacter(c, ids, pick(2) ? 0.01f : 0.0f);
          reposition();
          break;
        }
        case 4:
          if (b.GlyphCount() > 0) b.AddHiddenGlyph(0xB7, pick(b.GlyphCount()));
          break;
        case 5: {
          GlyphRunBuffer other;
          other.SetMappingMode(b.Mapping()->UsesLog() ? 1 : 0);
          Fill(other, std::u16string(static_cast<std::size_t>(1 + pick(4)), u' '));
          if (b.GlyphCount() < 300) b.Append(other);
          reposition();
          break;
        }
        case 6: {
          GlyphRunBuffer part;
          part.SetMappingMode(b.Mapping()->UsesLog() ? 1 : 0);
          b.CopyRange(c, pick(characters - c + 1), false, part);
          ExpectInvariants(part);
          break;
        }
        case 7: {
          // New style runs of random levels over the glyphs, then the
          // visual order.
          TXK::UndoRun<ShadowStyles>& runs = b.GlyphDataRun();
          runs.DeleteRange(runs.PositionAt(0), runs.PositionAt(runs.TotalLength()), false);
          for (std::int32_t at = 0; at < b.GlyphCount();) {
            const std::int32_t length = std::min(1 + pick(3), b.GlyphCount() - at);
            runs.InsertRun(runs.PositionAt(at), AutoPtr<TXK::BaseUndoRunData>(Style(at, pick(4))), length);
            at += length;
          }
          b.ReorderVisually();
          break;
        }
        case 8: {
          TXK::HiddenGlyphFont table;
          table.mappings.Append(TXK::WhitespaceCharacterMapping(u'\t', 0x2192));
          table.mappings.Append(TXK::WhitespaceCharacterMapping(u' ', 0xB7));
          b.AddHiddenGlyphs(table);
          break;
        }
        default: b.ApplySpaceWidths(pick(b.GlyphCount() + 1)); break;
      }
      ExpectInvariants(b);
      if (testing::Test::HasFailure()) return;
    }
  }
}

// Everything a buffer answers, as text: glyphs, characters, hidden glyphs,
// the mapping of every character, both run arrays with their data, the
// five position arrays and the flags.
std::string StateOf(GlyphRunBuffer& b) {
  std::string out;
  auto add = [&](double v) { out += std::to_string(v) + ' '; };
  out += "g ";
  for (std::int32_t g : GlyphsOf(b)) add(g);
  out += "c ";
  for (std::int32_t i = 0; i < b.Characters()->Length(); ++i) add((*b.Characters())[i]);
  out += "h ";
  for (const auto& [index, character] : HiddenOf(b)) add(index), add(character);
  const TXK::InputOutputMapping& m = *b.Mapping();
  out += "m ";
  add(m.CharacterCount()), add(m.GlyphCount()), add(m.UsesLog());
  for (std::int32_t c = 0; c <= m.CharacterCount(); ++c)
    add(m.InputToOutput(c, 1, 0).index), add(m.InputToOutput(c, 1, 0).fraction);
  out += "s ";
  for (std::int32_t r = 0; r < b.GlyphDataRun().RunCount(); ++r) {
    const ShadowStyles* data = b.GlyphDataRun().DataAt(r);
    add(b.GlyphDataRun().RunLength(r)), add(data ? data->index : -1), add(data ? data->IsExportable() : -1);
  }
  out += "a ";
  for (std::int32_t r = 0; r < b.SecondRun().RunCount(); ++r)
    add(b.SecondRun().RunLength(r)), add(b.SecondRun().DataAt(r) ? *b.SecondRun().DataAt(r) == GlyphAdjustments() : -1);
  for (const TXK::Array<TXK::Real>* a :
       {&b.XOrigins(), &b.YOrigins(), &b.DiacXOffsets(), &b.DiacYOffsets(), &b.LeftOffsets()}) {
    out += "p ";
    for (std::int32_t i = 0; i < a->Length(); ++i) add((*a)[i]);
  }
  out += "f ";
  add(b.Font() != nullptr), add(b.WorldReadyValid()), add(b.ParagraphDirection());
  add(b.GlyphDataRun().TotalLength()), add(b.SecondRun().TotalLength());
  return out;
}

// A buffer reset after any filling answers as a new one, and the same
// operations afterwards leave both alike.
TEST(GlyphRunBuffer, ResetLeavesTheBufferAsANewOne) {
  std::mt19937 random(2207);
  // The operations of a filling, drawn from the seed: each buffer gets the
  // same ones.
  auto operate = [&](GlyphRunBuffer& b, std::uint32_t seed) {
    std::mt19937 ops(seed);
    auto draw = [&](int n) { return n <= 0 ? 0 : static_cast<int>(ops() % static_cast<unsigned>(n)); };
    b.SetMappingMode(draw(2) == 0 ? 0 : 1);
    b.SetParagraphDirection(draw(2));
    Fill(b, u"fi a\tb\u2003c offi");
    for (int step = 0; step < 40; ++step) {
      const std::int32_t c = draw(b.Mapping()->CharacterCount());
      switch (draw(5)) {
        case 0: b.SetLigature(draw(50), 2, c); break;
        case 1: {
          const std::vector<std::int32_t> ids(static_cast<std::size_t>(1 + draw(2)), 8);
          b.ExpandCharacter(c, ids, 0.01f);
          break;
        }
        case 2:
          if (b.GlyphCount() > 0) b.AddHiddenGlyph(0xB7, draw(b.GlyphCount()));
          break;
        case 3: {
          TXK::UndoRun<ShadowStyles>& runs = b.GlyphDataRun();
          runs.DeleteRange(runs.PositionAt(0), runs.PositionAt(runs.TotalLength()), false);
          for (std::int32_t at = 0; at < b.GlyphCount();) {
            const std::int32_t length = std::min(1 + draw(3), b.GlyphCount() - at);
            runs.InsertRun(runs.PositionAt(at), AutoPtr<TXK::BaseUndoRunData>(Style(at, draw(2))), length);
            at += length;
          }
          break;
        }
        default: b.ReplaceGlyphAtCharacter(c, std::vector<std::int32_t>{5, 6}, 0.5f); break;
      }
    }
    if (draw(2) == 0)
      b.ResetPositions();
    else
      b.FinishJustified();
  };
  const std::string fresh = StateOf(*std::make_unique<GlyphRunBuffer>());
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    GlyphRunBuffer reused;
    operate(reused, random());
    reused.Reset();
    EXPECT_EQ(StateOf(reused), fresh);
    EXPECT_TRUE(reused.Glyphs().UsesInlineStorage());
    const std::uint32_t seed = random();
    GlyphRunBuffer made;
    operate(made, seed);
    operate(reused, seed);
    ASSERT_EQ(StateOf(reused), StateOf(made));
  }
}

// A reset empties the mapping member by member as a new one has them, its
// log included, whatever the mapping held: translations of ligatures and
// multiples, a log of them, and a log prepared for streaming (its tables
// copied out and left to be rebuilt).
TEST(GlyphRunBuffer, ResetEmptiesTheMappingAndItsLog) {
  const struct {
    const char* name;
    std::int32_t mode;
    bool preparedToStream;
  } cases[] = {
      {"translations", 0, false},
      {"a log", 1, false},
      {"a log prepared to stream", 1, true},
      {"translations prepared to stream", 0, true},
  };
  auto membersOf = [](GlyphRunBuffer& b) {
    TXK::InputOutputMapping& m = *b.Mapping();
    const bool dirty = m.logDirty;
    std::string out;
    for (const std::int32_t v : {m.translations.Length(), m.characterCount, m.glyphCount, m.substitutions.Length(),
                                 m.clusters.Length(), std::int32_t(m.usesLog), std::int32_t(dirty)})
      out += std::to_string(v) + ' ';
    const SubstitutionLog& log = m.Log();
    for (const std::int32_t v : {log.GetInputCount(), log.GetOutputCount(), log.SubsLength(), log.ClustersLength()})
      out += std::to_string(v) + ' ';
    return out;
  };
  GlyphRunBuffer fresh;
  const std::string expected = membersOf(fresh);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GlyphRunBuffer b;
    b.SetMappingMode(c.mode);
    Fill(b, u"offi fia");
    b.SetLigature(20, 2, 1);
    b.ExpandCharacter(5, std::vector<std::int32_t>{8, 9}, 0);
    b.DeleteGlyphOfCharacter(4);
    ASSERT_EQ(b.Mapping()->CharacterCount(), 8);
    if (c.preparedToStream) b.Mapping()->PrepareToStream();
    b.Reset();
    EXPECT_EQ(membersOf(b), expected);
    EXPECT_EQ(StateOf(b), StateOf(fresh));
  }
}

}  // namespace
