// The character-to-glyph mapping in both modes: translations against a
// table built here, the same mapping replayed into the substitution log,
// the range forms, catenation and extraction, and the stream.
#include "TXKInputOutputMapping.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "RecordingStream.h"
#include "TestFixtures.h"

namespace {

using TXK::GlyphPosition;
using TXK::InputOutputMapping;
using T = InputOutputMapping::CharacterTranslation;

InputOutputMapping Translations(std::int32_t characters, const std::vector<T>& list) {
  InputOutputMapping m;
  m.characterCount = characters;
  for (const T& t : list) m.translations.Append(t);
  return m;
}

// The same mapping, replayed into the services' log.
InputOutputMapping AsLog(const InputOutputMapping& m) {
  InputOutputMapping log(m);
  log.SetMode(1);
  log.logDirty = true;
  log.glyphCount = 0;
  return log;
}

TEST(InputOutputMapping, PartsCases) {
  // No translations: every position maps to itself.
  const InputOutputMapping plain = Translations(5, {});
  for (std::int32_t c = 0; c < 5; ++c) {
    EXPECT_EQ(plain.InputToOutput(c, 1, 0), (GlyphPosition{c, 0}));
    EXPECT_EQ(plain.OutputToInput(GlyphPosition{c, 0}, 0), (InputOutputMapping::CharacterEdge{c, 1}));
  }
  EXPECT_EQ(plain.GlyphCount(), 5);

  // A ligature of three characters at 2.
  const InputOutputMapping ligature = Translations(7, {T(InputOutputMapping::kLigature, 2, 3)});
  const GlyphPosition inside = ligature.InputToOutput(3, 1, 0);
  EXPECT_EQ(inside.index, 2);
  EXPECT_NEAR(inside.fraction, 1.0f / 3.0f, 1e-6);
  EXPECT_EQ(ligature.InputToOutput(5, 1, 0), (GlyphPosition{3, 0}));
  EXPECT_EQ(ligature.GlyphCount(), 5);

  // 70 % through a glyph of a three-character log cluster of three glyphs:
  // the percentage becomes 124, the trailing edge of its character.
  InputOutputMapping cluster;
  cluster.SetMode(1);
  cluster.characterCount = 3;
  cluster.glyphCount = 3;
  cluster.substitutions.Append(0);
  cluster.substitutions.Append(0);
  cluster.substitutions.Append(0);
  for (int i = 0; i < 3; ++i) cluster.clusters.Append(0);
  cluster.logDirty = true;
  EXPECT_EQ(cluster.OutputToInput(GlyphPosition{1, 0.7f}, 10), (InputOutputMapping::CharacterEdge{12, -1}));
  EXPECT_EQ(cluster.OutputToInput(GlyphPosition{1, 0.2f}, 10), (InputOutputMapping::CharacterEdge{11, 1}));

  // A stream with a glyph count switches to log mode.
  InputOutputMapping read;
  txktest::ReadTextInto(read, "<< /Root << /CharacterCount 3 /GlyphCount 2 >> >>");
  EXPECT_TRUE(read.UsesLog());
  EXPECT_EQ(read.GlyphCount(), 2);
  EXPECT_EQ(read.CharacterCount(), 3);
  InputOutputMapping older;
  txktest::ReadTextInto(older, "<< /Root << /CharacterCount 3 /Translations [ << /Translation 0 /Index 1 >> ] >> >>");
  EXPECT_FALSE(older.UsesLog());
  EXPECT_EQ(older.GlyphCount(), 2);
}

// A ligature over a multiple at the same index (and a multiple over a
// ligature) nets their glyph counts: equal counts cancel.
TEST(InputOutputMapping, RecordingOverTheOppositeKindNetsTheCounts) {
  struct Case {
    std::int32_t first, firstCount, second, secondCount;
    std::vector<T> want;
  };
  const auto L = InputOutputMapping::kLigature;
  const auto M = InputOutputMapping::kMultiple;
  const Case cases[] = {
      {M, 2, L, 2, {}},           {L, 3, M, 3, {}},           {M, 4, L, 2, {T(M, 1, 3)}},
      {M, 2, L, 4, {T(L, 1, 3)}}, {L, 3, M, 5, {T(M, 1, 3)}}, {L, 2, L, 3, {T(L, 1, 4)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << "/" << c.firstCount << " then " << c.second << "/" << c.secondCount);
    InputOutputMapping m = Translations(8, {});
    (c.first == L) ? m.RecordLigature(1, c.firstCount) : m.RecordMultiple(1, c.firstCount);
    const std::int32_t before = m.GlyphCount();
    (c.second == L) ? m.RecordLigature(1, c.secondCount) : m.RecordMultiple(1, c.secondCount);
    ASSERT_EQ(m.translations.Length(), static_cast<std::int32_t>(c.want.size()));
    for (std::size_t i = 0; i < c.want.size(); ++i)
      EXPECT_TRUE(m.translations[static_cast<std::int32_t>(i)] == c.want[i]);
    // The glyph count moves as the second translation alone would move it.
    const std::int32_t step = c.second == L ? 1 - c.secondCount : c.secondCount - 1;
    EXPECT_EQ(m.GlyphCount(), before + step);
  }
}

// Translations recorded out of text order stay sorted, a new one goes after
// those already at its character, and a later one of the opposite kind
// finds its partner behind another translation of the same character.
TEST(InputOutputMapping, RecordingOutOfOrderKeepsTheListSorted) {
  const auto L = InputOutputMapping::kLigature;
  const auto M = InputOutputMapping::kMultiple;
  const auto D = InputOutputMapping::kDelete;
  InputOutputMapping m = Translations(10, {});
  m.RecordDelete(5);
  m.RecordDelete(2);
  m.RecordMultiple(5, 3);
  m.RecordLigature(3, 2);
  m.RecordDelete(2);
  m.RecordMultiple(5, 2);  // joins the multiple behind the delete at 5
  const std::vector<T> grown = {T(D, 2, 1), T(D, 2, 1), T(L, 3, 2), T(D, 5, 1), T(M, 5, 4)};
  ASSERT_EQ(m.translations.Length(), static_cast<std::int32_t>(grown.size()));
  for (std::size_t i = 0; i < grown.size(); ++i)
    EXPECT_TRUE(m.translations[static_cast<std::int32_t>(i)] == grown[i]) << i;
  m.RecordLigature(5, 4);  // nets the multiple away
  const std::vector<T> netted = {T(D, 2, 1), T(D, 2, 1), T(L, 3, 2), T(D, 5, 1)};
  ASSERT_EQ(m.translations.Length(), static_cast<std::int32_t>(netted.size()));
  for (std::size_t i = 0; i < netted.size(); ++i)
    EXPECT_TRUE(m.translations[static_cast<std::int32_t>(i)] == netted[i]) << i;
  EXPECT_EQ(m.GlyphCount(), 10 - 3 - 1);
}

// A random, sorted, non-overlapping translation list over n characters and
// the glyph each character shows in (its leading edge; a deleted character
// the glyph before it, or glyph 0 at the front), with each glyph's first
// character. A delete never directly follows a multiple: the log merges a
// deleted character into the cluster before it, whose first glyph then
// differs from the multiple's last one.
struct Table {
  InputOutputMapping mapping;
  std::vector<GlyphPosition> glyphOf;
  std::vector<std::int32_t> characterOf;
  std::vector<bool> deleted;
  std::int32_t glyphs = 0;
};

Table RandomTable(std::mt19937& rng) {
  Table t;
  const std::int32_t n = 1 + static_cast<std::int32_t>(rng() % 30);
  t.mapping.characterCount = n;
  bool afterMultiple = false;
  for (std::int32_t c = 0; c < n;) {
    const std::uint32_t pick = rng() % 10;
    if (pick == 0 && !afterMultiple) {
      t.mapping.translations.Append(T(InputOutputMapping::kDelete, c, 1));
      t.glyphOf.push_back(GlyphPosition{std::max(0, t.glyphs - 1), t.glyphs > 0 ? 1.0f : 0.0f});
      t.deleted.push_back(true);
      ++c;
      afterMultiple = false;
    } else if (pick == 1 && c + 1 < n) {
      const std::int32_t len = 2 + static_cast<std::int32_t>(rng() % std::min<std::uint32_t>(3, n - c - 1));
      t.mapping.translations.Append(T(InputOutputMapping::kLigature, c, len));
      for (std::int32_t j = 0; j < len; ++j) {
        t.glyphOf.push_back(GlyphPosition{t.glyphs, static_cast<TXK::Real>(j) / len});
        t.deleted.push_back(false);
      }
      t.characterOf.push_back(c);
      ++t.glyphs;
      c += len;
      afterMultiple = false;
    } else if (pick == 2) {
      const std::int32_t count = 2 + static_cast<std::int32_t>(rng() % 3);
      t.mapping.translations.Append(T(InputOutputMapping::kMultiple, c, count));
      t.glyphOf.push_back(GlyphPosition{t.glyphs, 0});
      t.deleted.push_back(false);
      for (std::int32_t j = 0; j < count; ++j) t.characterOf.push_back(c);
      t.glyphs += count;
      ++c;
      afterMultiple = true;
    } else {
      t.glyphOf.push_back(GlyphPosition{t.glyphs, 0});
      t.deleted.push_back(false);
      t.characterOf.push_back(c);
      ++t.glyphs;
      ++c;
      afterMultiple = false;
    }
  }
  return t;
}

TEST(InputOutputMapping, TranslationsAndTheirReplayAgreeWithATable) {
  std::mt19937 rng(37104);
  for (int trial = 0; trial < 1000; ++trial) {
    Table t = RandomTable(rng);
    const std::int32_t n = t.mapping.characterCount;
    const std::int32_t base = static_cast<std::int32_t>(rng() % 5);
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    ASSERT_EQ(t.mapping.GlyphCount(), t.glyphs);
    for (std::int32_t c = 0; c < n; ++c) {
      const GlyphPosition got = t.mapping.InputToOutput(base + c, 1, base);
      EXPECT_EQ(got.index, t.glyphOf[c].index) << "character " << c;
      EXPECT_NEAR(got.fraction, t.glyphOf[c].fraction, 1e-5) << "character " << c;
      if (!t.deleted[c]) {
        const auto range = t.mapping.InputRangeToOutput(base + c, base + c + 1, base);
        EXPECT_EQ(range.first.index, t.glyphOf[c].index) << "character " << c;
      }
    }
    for (std::int32_t g = 0; g < t.glyphs; ++g) {
      const auto back = t.mapping.OutputToInput(GlyphPosition{g, 0}, base);
      EXPECT_EQ(back, (InputOutputMapping::CharacterEdge{base + t.characterOf[g], 1})) << "glyph " << g;
      const auto range = t.mapping.OutputRangeToInput(GlyphPosition{g, 0}, GlyphPosition{g, 0}, base);
      EXPECT_EQ(range.first, base + t.characterOf[g]);
    }

    const InputOutputMapping log = AsLog(t.mapping);
    ASSERT_EQ(log.GlyphCount(), t.glyphs);
    EXPECT_EQ(log.CharacterCount(), n);
    for (std::int32_t c = 0; c < n; ++c)
      EXPECT_EQ(log.InputToOutput(base + c, 1, base).index, t.glyphOf[c].index) << "log, character " << c;
  }
}

// A log left to be rebuilt from its translations is rebuilt before it
// answers: the first InputToOutput of a fresh copy, at either edge and base,
// is what the same log gives once it is up to date.
TEST(InputOutputMapping, ALogIsRebuiltBeforeItMapsAnEdge) {
  std::mt19937 rng(81277);
  for (int trial = 0; trial < 200; ++trial) {
    const Table t = RandomTable(rng);
    const InputOutputMapping synced = AsLog(t.mapping);
    ASSERT_EQ(synced.GlyphCount(), t.glyphs);  // rebuilds it
    for (const std::int32_t base : {0, 4}) {
      for (std::int32_t p = base; p <= base + t.mapping.characterCount; ++p) {
        for (const std::int32_t edge : {1, -1}) {
          const GlyphPosition expected = synced.InputToOutput(p, edge, base);
          const GlyphPosition got = AsLog(t.mapping).InputToOutput(p, edge, base);
          EXPECT_EQ(got.index, expected.index)
              << "trial " << trial << ", base " << base << ", position " << p << ", edge " << edge;
          EXPECT_EQ(got.fraction, expected.fraction)
              << "trial " << trial << ", base " << base << ", position " << p << ", edge " << edge;
        }
      }
    }
  }
}

// Either edge of a character is a glyph boundary just when the character is
// not deleted and InputToOutput puts the edge on one: random tables, then
// ligatures over one another, deletes and multiples inside them and long
// ligatures whose inside edges fall within the tolerance of their ends (a
// later ligature over such an edge moves it).
TEST(InputOutputMapping, GlyphBoundariesAtBothEdgesAgreeWithInputToOutput) {
  const auto D = InputOutputMapping::kDelete;
  const auto L = InputOutputMapping::kLigature;
  const auto M = InputOutputMapping::kMultiple;
  std::vector<InputOutputMapping> mappings;
  std::mt19937 rng(5531);
  mappings.reserve(300);
  for (int trial = 0; trial < 300; ++trial) mappings.push_back(RandomTable(rng).mapping);
  mappings.push_back(Translations(9, {T(L, 1, 4), T(L, 2, 3), T(L, 3, 2)}));
  mappings.push_back(Translations(9, {T(L, 1, 4), T(D, 2, 1), T(M, 3, 2), T(D, 5, 1), T(L, 6, 3)}));
  mappings.push_back(Translations(8, {T(D, 0, 1), T(L, 0, 3), T(D, 3, 1), T(D, 3, 1), T(M, 4, 3)}));
  mappings.push_back(Translations(250, {T(M, 1, 2), T(L, 3, 240), T(L, 200, 2)}));
  mappings.push_back(Translations(250, {T(L, 3, 240), T(L, 3, 2), T(L, 3, 245)}));
  for (std::size_t k = 0; k < mappings.size(); ++k) {
    const InputOutputMapping& m = mappings[k];
    const auto deleted = [&m](std::int32_t d) {
      for (std::int32_t i = 0; i < m.translations.Length(); ++i)
        if (m.translations[i].index == d && m.translations[i].translation == InputOutputMapping::kDelete) return true;
      return false;
    };
    for (const std::int32_t base : {0, 3}) {
      for (std::int32_t p = base; p <= base + m.characterCount; ++p) {
        for (const std::int32_t edge : {1, -1}) {
          const bool expected = !deleted(p - base) && m.InputToOutput(p, edge, base).IsOnBoundary();
          EXPECT_EQ(m.IsGlyphBoundary({p, edge}, base), expected)
              << "mapping " << k << ", base " << base << ", position " << p << ", edge " << edge;
        }
      }
    }
  }
}

// The centre of any glyph of a multiple goes back to the multiple's
// character in both modes (a trailing edge names the character before it).
TEST(InputOutputMapping, TheCentreOfAGlyphOfAMultipleGoesBackToItsCharacter) {
  const struct {
    std::int32_t characters;
    std::vector<T> translations;
    std::vector<std::int32_t> characterOf;  // per glyph
  } cases[] = {
      {3, {T(InputOutputMapping::kMultiple, 1, 3)}, {0, 1, 1, 1, 2}},
      {2, {T(InputOutputMapping::kMultiple, 0, 2)}, {0, 0, 1}},
      {3, {T(InputOutputMapping::kMultiple, 0, 2), T(InputOutputMapping::kMultiple, 2, 4)}, {0, 0, 1, 2, 2, 2, 2}},
  };
  for (const auto& c : cases) {
    const InputOutputMapping translated = Translations(c.characters, c.translations);
    const InputOutputMapping modes[] = {translated, AsLog(translated)};
    for (const InputOutputMapping& m : modes) {
      SCOPED_TRACE(testing::Message() << (m.UsesLog() ? "log " : "translations ") << c.characters);
      for (std::int32_t g = 0; g < static_cast<std::int32_t>(c.characterOf.size()); ++g) {
        const auto edge = m.OutputToInput(GlyphPosition{g, 0.5f}, 3);
        EXPECT_EQ(edge.position - (edge.edge == 1 ? 0 : 1), 3 + c.characterOf[g]) << "glyph " << g;
      }
    }
  }
}

TEST(InputOutputMapping, RangesInLogMode) {
  // "office" shaped with an "ffi" ligature: clusters 0, 1 (three), 4, 5.
  InputOutputMapping m;
  m.SetMode(1);
  const uint32_t shaped[] = {0, 1, 4, 5};
  m.Log().BuildFromClusters(shaped, 4, 6);
  EXPECT_EQ(m.GlyphCount(), 4);
  const auto range = m.InputRangeToOutput(1, 4, 0);
  EXPECT_EQ(range.first, (GlyphPosition{1, 0}));
  EXPECT_EQ(range.second.index, 1);
  EXPECT_EQ(m.OutputRangeToInput(GlyphPosition{1, 0}, GlyphPosition{2, 0.5f}, 10), std::make_pair(11, 15));
  const auto ranges = m.OutputRangeToInputRanges(GlyphPosition{0, 0}, GlyphPosition{1, 1.0f}, 0);
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0], std::make_pair(0, 4));
  EXPECT_TRUE(m.IsGlyphBoundary({1, 1}, 0));
  EXPECT_TRUE(m.IsGlyphBoundary({4, 1}, 0));
  // Translation mode: a delete's character is not a boundary.
  const InputOutputMapping t = Translations(4, {T(InputOutputMapping::kDelete, 2, 1)});
  EXPECT_FALSE(t.IsGlyphBoundary({2, 1}, 0));
  EXPECT_TRUE(t.IsGlyphBoundary({3, 1}, 0));
}

TEST(InputOutputMapping, CatenateAndExtractRoundTrip) {
  for (bool useLog : {false, true}) {
    SCOPED_TRACE(useLog ? "log" : "translations");
    InputOutputMapping a =
        Translations(5, {T(InputOutputMapping::kLigature, 1, 2), T(InputOutputMapping::kDelete, 4, 1)});
    InputOutputMapping b = Translations(3, {T(InputOutputMapping::kMultiple, 0, 3)});
    if (useLog) {
      a = AsLog(a);
      b = AsLog(b);
    }
    InputOutputMapping joined(a);
    joined.Catenate(b);
    EXPECT_EQ(joined.CharacterCount(), 8);
    EXPECT_EQ(joined.GlyphCount(), a.GlyphCount() + b.GlyphCount());
    InputOutputMapping front, back;
    joined.Extract(front, 0, 5, false);
    joined.Extract(back, 5, 8, false);
    EXPECT_EQ(front.UsesLog(), useLog);
    EXPECT_EQ(front.CharacterCount(), 5);
    EXPECT_EQ(back.CharacterCount(), 3);
    EXPECT_EQ(front.GlyphCount(), a.GlyphCount());
    EXPECT_EQ(back.GlyphCount(), b.GlyphCount());
    for (std::int32_t c = 0; c < 5; ++c) EXPECT_EQ(front.InputToOutput(c, 1, 0), a.InputToOutput(c, 1, 0)) << c;
    for (std::int32_t c = 0; c < 3; ++c) EXPECT_EQ(back.InputToOutput(c, 1, 0), b.InputToOutput(c, 1, 0)) << c;
  }
}

TEST(InputOutputMapping, StreamKeysAndTheLogsStreamedForm) {
  InputOutputMapping m;
  m.SetMode(1);
  const uint32_t shaped[] = {0, 0, 2};
  m.Log().BuildFromClusters(shaped, 3, 3);
  txktest::RecordingStream recording;
  m.PrepareToStream();
  m.Stream(recording);
  EXPECT_EQ(recording.Operations(),
            "Integer:CharacterCount ObjectContainer:Translations Integer:GlyphCount IntContainer:Substitutions "
            "IntContainer:Clusters Bool:KWValid");
  std::vector<std::int32_t> tiers;
  for (const auto& call : recording.calls) tiers.push_back(call.version);
  EXPECT_EQ(tiers, (std::vector<std::int32_t>{2, 2, 5, 5, 5, 5}));
  // The streamed form: the log's counts and tables.
  EXPECT_EQ(m.characterCount, 3);
  EXPECT_EQ(m.glyphCount, 3);
  ASSERT_EQ(m.substitutions.Length(), 3);
  EXPECT_EQ(m.substitutions[1], 0);
  EXPECT_EQ(m.clusters[1], 0);
  EXPECT_TRUE(m.logDirty);
  // Copies sync first and keep the mapping.
  InputOutputMapping copy(m);
  EXPECT_EQ(copy.InputToOutput(1, 1, 0), m.InputToOutput(1, 1, 0));
  EXPECT_EQ(copy.GlyphCount(), 3);

  txktest::RecordingStream walk(2);
  m.Stream(walk);
  EXPECT_EQ(walk.Operations().find("IntContainer"), std::string::npos);
}

TEST(InputOutputMapping, StoredTablesOfAnyValuesStayInside) {
  InputOutputMapping m;
  txktest::ReadTextInto(m,
                        "<< /Root << /CharacterCount 4 /GlyphCount 6 /Substitutions [ 9 -3 70000 2 1 0 ] "
                        "/Clusters [ 3 3 -1 2 5 ] /KWValid true >> >>");
  ASSERT_TRUE(m.UsesLog());
  EXPECT_EQ(m.GlyphCount(), 6);
  for (std::int32_t c = -2; c < 8; ++c) {
    const GlyphPosition g = m.InputToOutput(c, 1, 0);
    EXPECT_GE(g.index, 0);
    EXPECT_LT(g.index, 6);
  }
  for (std::int32_t g = -2; g < 9; ++g) {
    const auto c = m.OutputToInput(GlyphPosition{g, 0.5f}, 0);
    EXPECT_GE(c.position, 0);
    EXPECT_LE(c.position, 4);
  }
}

TEST(HiddenGlyph, StreamsItsTwoKeys) {
  TXK::HiddenGlyph h;
  txktest::ReadTextInto(h, "<< /Root << /GlyphIndex 7 /Character <0020> >> >>");
  EXPECT_TRUE(h == TXK::HiddenGlyph(32, 7));
}

}  // namespace
