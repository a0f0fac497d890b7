// Glyph-based model runs over small text models: the pieces a rebuild cuts,
// the translations applied through the mapping applicator, the world-ready
// replay against hb-shape's clusters, the merge rule and the style
// questions.
#include "TXKGlyphBasedModelRuns.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "HbShape.h"
#include "KWServices/KWServices.h"
#include "TestTextModel.h"

namespace {

using Runs = std::vector<std::pair<int, int>>;  // (source position, glyph count)

// Each pair joins a run's position in the text with its glyph count, so the two can drift apart:
// after edits {3, 2} means two glyphs left from the piece that starts at character 3.
Runs RunsOf(const TXK::GlyphBasedModelRuns& runs) {
  Runs out;
  for (std::int32_t r = 0; r < runs.RunCount(); ++r)
    out.emplace_back(runs.RunAt(r)->GetSourcePosition(), runs.RunLength(r));
  return out;
}

TXK::TextModelRange RangeOf(TXK::TextModel& m, std::int32_t start, std::int32_t end) {
  TXK::TextModelRange range;
  m.MakeRange(range, start, end);
  return range;
}

// A model whose style runs change at every cut, each with a sheet of its
// own, in a paragraph of the given composer engine.
struct PieceModel {
  // The cuts are ascending offsets inside the text, and the text's end is added as the last one,
  // so k cuts give k + 1 pieces. For "abcd" with {2} the pieces are [0, 2) and [2, 4); an empty
  // list gives one piece.
  PieceModel(const std::u16string& text, const std::vector<int>& cuts, std::int32_t engine) {
    model = doc.Model(text);
    int start = 0;
    std::vector<int> ends = cuts;
    ends.push_back(static_cast<int>(text.size()));
    for (size_t i = 0; i < ends.size(); ++i) {
      const std::string name = "S" + std::to_string(i);
      // The sheets must differ in a value and not just in name, since runs of equal style count as
      // mergeable.
      const int tracking = static_cast<int>(i) * 10;
      TXK::StyleSheet::Handle sheet =
          doc.AddStyle(name.c_str(), [&](TXK::StyleSheet::Features& f) { f.Tracking.Set(tracking); });
      txktest::SetStyle(*model, start, ends[i], sheet);
      start = ends[i];
    }
    TXK::ParagraphSheet::Handle paragraph =
        doc.AddParagraph("P", [&](TXK::ParagraphSheet::Features& f) { f.ComposerEngine.Set(engine); });
    // One paragraph sheet spans the whole text, so every piece sees the same composer engine.
    txktest::SetParagraph(*model, 0, static_cast<int>(text.size()), paragraph);
  }
  // Declared before the model so that it is destroyed after it: members go in reverse order.
  txktest::ModelDocument doc;
  TXK::AutoPtr<TXK::TextModel> model;
};

TEST(GlyphBasedModelRuns, AnEmptyRangeGivesNoRunsForBothEngines) {
  for (std::int32_t engine : {0, 1}) {
    SCOPED_TRACE(engine);
    PieceModel m(u"abcdef", {3}, engine);
    TXK::InputOutputMapping mapping;
    mapping.SetMode(engine == 1 ? 1 : 0);
    const std::uint32_t clusters[6] = {0, 1, 2, 3, 4, 5};
    // Only the world-ready mode replays a log. This one is one to one: six glyphs, each starting
    // its own cluster, over six characters.
    if (engine == 1) mapping.Log().BuildFromClusters(clusters, 6, 6);
    TXK::GlyphBasedModelRuns runs;
    runs.Rebuild(mapping, RangeOf(*m.model, 0, 6), -1, 0);
    // Checked first because the empty result below would prove nothing if the array had never been
    // filled.
    ASSERT_EQ(runs.TotalLength(), 6);
    // A second rebuild starts from an empty array.
    runs.Rebuild(mapping, RangeOf(*m.model, 2, 2), -1, 0);
    EXPECT_EQ(runs.RunCount(), 0);
    EXPECT_EQ(runs.TotalLength(), 0);
  }
}

// The engine's own composer: one run per piece, then the translations.
TEST(GlyphBasedModelRuns, TranslationsEditThePieces) {
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<int> cuts;
    void (*record)(TXK::InputOutputMapping&);
    Runs expected;
  } cases[] = {
      {"no translations", u"abcd", {2}, [](TXK::InputOutputMapping&) {}, {{0, 2}, {2, 2}}},
      {"fi ligature is one glyph",
       u"fiox",
       {2},
       [](TXK::InputOutputMapping& m) { m.RecordLigature(0, 2); },
       {{0, 1}, {2, 2}}},
      {"a character of three glyphs",
       u"aib",
       {1, 2},
       [](TXK::InputOutputMapping& m) { m.RecordMultiple(1, 3); },
       {{0, 1}, {1, 3}, {2, 1}}},
      {"a deleted character", u"abcd", {2}, [](TXK::InputOutputMapping& m) { m.RecordDelete(3); }, {{0, 2}, {2, 1}}},
      {"a ligature across two pieces",
       u"abcd",
       {2},
       [](TXK::InputOutputMapping& m) { m.RecordLigature(1, 2); },
       {{0, 2}, {2, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PieceModel m(c.text, c.cuts, 0);
    const std::int32_t n = static_cast<std::int32_t>(c.text.size());
    TXK::InputOutputMapping mapping;
    // Characters and glyphs start one to one; each recorded change then edits that state. In the
    // last case glyphs 1 and 2 of "abcd" join, the joined glyph stays with the first piece, and
    // the second drops from 2 to 1.
    mapping.AddCharacters(n);
    mapping.AddGlyphs(n);
    c.record(mapping);
    TXK::GlyphBasedModelRuns runs;
    // A window start of -1 means no output window: positions are used unshifted and the limit of 0
    // cuts nothing off.
    runs.Rebuild(mapping, RangeOf(*m.model, 0, n), -1, 0);
    EXPECT_EQ(RunsOf(runs), c.expected);
  }
}

// With an output window the positions are shifted by its start and the walk
// stops at its limit.
TEST(GlyphBasedModelRuns, OutputWindowShiftsAndLimitsTheTranslations) {
  PieceModel m(u"abcdef", {2, 4}, 0);
  TXK::InputOutputMapping mapping;
  mapping.AddCharacters(10);
  mapping.AddGlyphs(10);
  mapping.RecordMultiple(5, 3);  // glyph 5, 3 after the shift: the second piece grows
  mapping.RecordDelete(11);      // past the limit: not applied
  TXK::GlyphBasedModelRuns runs;
  // The window starts at 2 and its limit is 9. Glyph 5 becomes 3, which lies in the piece [2, 4),
  // and three glyphs for one add two, so that piece goes from 2 to 4.
  runs.Rebuild(mapping, RangeOf(*m.model, 0, 6), 2, 9);
  EXPECT_EQ(RunsOf(runs), (Runs{{0, 2}, {2, 4}, {4, 2}}));

  TXK::InputOutputMapping before;
  before.AddCharacters(10);
  before.AddGlyphs(10);
  before.RecordDelete(1);  // below the window's start: skipped
  before.RecordDelete(8);  // inside the third piece after the shift
  // The same object is rebuilt on purpose: the second piece is back at 2 glyphs, so nothing of the
  // earlier expansion is carried over.
  runs.Rebuild(before, RangeOf(*m.model, 0, 6), 2, 9);
  EXPECT_EQ(RunsOf(runs), (Runs{{0, 2}, {2, 2}, {4, 1}}));
}

TEST(GlyphBasedModelRuns, ApplicatorClampsPositionsToTheArray) {
  PieceModel m(u"abcdef", {3}, 0);
  TXK::InputOutputMapping none;
  TXK::GlyphBasedModelRuns runs;
  runs.Rebuild(none, RangeOf(*m.model, 0, 6), -1, 0);
  // The applicator edits the runs in place, so the steps below build on each other. The total goes
  // 6, 6, 5, 5, 4, 6.
  TXK::UndoRunCharacterToGlyphMappingApplicator<TXK::GlyphBasedModelRuns> applicator(&runs);
  applicator.Merge(5, 4);  // only position 5 remains to merge into: nothing goes
  EXPECT_EQ(RunsOf(runs), (Runs{{0, 3}, {3, 3}}));
  applicator.Merge(4, 9);  // cut at the end
  EXPECT_EQ(RunsOf(runs), (Runs{{0, 3}, {3, 2}}));
  applicator.Delete(40);  // past the end: nothing
  applicator.Delete(-3);  // clamped to 0
  EXPECT_EQ(RunsOf(runs), (Runs{{0, 2}, {3, 2}}));
  applicator.Expand(99, 3);  // at the end the last run grows
  EXPECT_EQ(RunsOf(runs), (Runs{{0, 2}, {3, 4}}));
  // Merging one glyph or expanding one into one changes the count by zero, so the total stays at
  // 6.
  applicator.Merge(1, 1);
  applicator.Expand(1, 1);
  EXPECT_EQ(runs.TotalLength(), 6);
}

std::string Fonts(const char* file) { return std::string(TXKLIB_FONTS) + "/" + file; }

// The world-ready composer: the pieces replayed through a log made from
// hb-shape's clusters give, piece by piece, the glyphs whose cluster starts
// inside the piece.
TEST(GlyphBasedModelRuns, WorldReadyReplayGivesHarfBuzzClusterCounts) {
  // The cuts give the pieces "fi", "x", "ia" and "fi". With "fi" as one glyph and "i" as two, they
  // hold 1, 1, 3 and 1 glyphs.
  const std::string text = "fixiafi";
  const std::vector<int> cuts = {2, 3, 5};
  const auto glyphs = txktest::HbShape(Fonts("FixtureSans-Regular.ttf"), "ccmp,liga", text);
  ASSERT_FALSE(glyphs.empty());
  std::vector<std::uint32_t> clusters;
  clusters.reserve(glyphs.size());
  for (const auto& g : glyphs) clusters.push_back(static_cast<std::uint32_t>(g.cluster));
  // The fixture makes "fi" one glyph and "i" two.
  ASSERT_LT(glyphs.size(), text.size() + 2);

  std::vector<int> bounds = {0};
  bounds.insert(bounds.end(), cuts.begin(), cuts.end());
  bounds.push_back(static_cast<int>(text.size()));
  Runs expected;
  for (size_t i = 0; i + 1 < bounds.size(); ++i) {
    int count = 0;
    // Each comparison adds 0 or 1. A cluster is the index of its first character, so a ligature
    // counts where it begins, and both glyphs of a split "i" share one cluster and land in the
    // same piece.
    for (std::uint32_t c : clusters) count += static_cast<int>(c) >= bounds[i] && static_cast<int>(c) < bounds[i + 1];
    expected.emplace_back(bounds[i], count);
  }

  // Widening byte by byte works only because the text is ASCII; it also keeps hb-shape's cluster
  // numbers valid as model positions.
  PieceModel m(std::u16string(text.begin(), text.end()), cuts, 1);
  TXK::InputOutputMapping mapping;
  mapping.SetMode(1);
  // The glyph count comes before the character count. The two can differ here, so swapping them
  // would describe another text.
  mapping.Log().BuildFromClusters(clusters.data(), static_cast<std::int32_t>(clusters.size()),
                                  static_cast<std::int32_t>(text.size()));
  TXK::GlyphBasedModelRuns runs;
  runs.Rebuild(mapping, RangeOf(*m.model, 0, static_cast<std::int32_t>(text.size())), -1, 0);
  EXPECT_EQ(RunsOf(runs), expected);
  EXPECT_EQ(runs.TotalLength(), static_cast<std::int32_t>(glyphs.size()));

  // A failed growth of the run list loses that piece only; the others keep
  // their own glyph counts.
  KWServices::testing::FailNextAllocation();
  runs.Rebuild(mapping, RangeOf(*m.model, 0, static_cast<std::int32_t>(text.size())), -1, 0);
  // The rebuild starts from an empty list, so the first piece is the one that needs the failing
  // allocation. The failure happens once, and the pieces from position 2 on remain.
  EXPECT_EQ(RunsOf(runs), Runs(expected.begin() + 1, expected.end()));
}

TEST(GlyphBasedModelRuns, RangeOverTwoModelsRaises) {
  PieceModel a(u"abc", {}, 0);
  PieceModel b(u"abc", {}, 0);
  // The range is built from two iterators because MakeRange works on a single model. The texts and
  // engines are equal, so only the models' identity can cause the exception.
  TXK::TextModelRange range(TXK::TextModelIterator(a.model.Get(), 0), TXK::TextModelIterator(b.model.Get(), 3));
  TXK::InputOutputMapping mapping;
  TXK::GlyphBasedModelRuns runs;
  EXPECT_THROW(runs.Rebuild(mapping, range, -1, 0), TXK::ApplesAndOrangesException);
}

TEST(GlyphBasedModelRun, MergesOnlyWithEqualStyleKernAndParagraph) {
  txktest::ModelDocument doc;
  TXK::AutoPtr<TXK::TextModel> m = doc.Model(u"abcdefghij");
  TXK::StyleSheet::Handle bold = doc.AddStyle("Bold", [](TXK::StyleSheet::Features& f) { f.FauxBold.Set(true); });
  TXK::ParagraphSheet::Handle right =
      doc.AddParagraph("Right", [](TXK::ParagraphSheet::Features& f) { f.Justification.Set(2); });
  txktest::SetStyle(*m, 4, 6, bold);
  // This gives a third stretch whose style equals that of the first, so positions 2 and 7 have
  // equal styles with the bold run between them.
  txktest::SetStyle(*m, 6, 10, doc.normalStyle);
  // The return at 10 ends the first paragraph, so the other sheet can be set on 11 to 14 alone.
  txktest::InsertText(*m, 10, u"\rklm");
  txktest::SetParagraph(*m, 11, 14, right);
  m->SetKernBefore(8, 40);
  auto run = [&](std::int32_t p) { return TXK::GlyphBasedModelRun(TXK::TextModelIterator(m.Get(), p)); };
  const struct {
    const char* name;
    std::int32_t a, b;
    bool mergeable;
  } cases[] = {
      {"same style, kern and paragraph", 1, 3, true},
      {"equal styles of two runs", 2, 7, true},
      {"another style", 1, 4, false},
      {"a manual kern before one", 7, 8, false},
      {"another paragraph sheet", 2, 12, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c.a).CanMergeWith(run(c.b)), c.mergeable);
    // The rule must be symmetric, so each pair is asked in both directions.
    EXPECT_EQ(run(c.b).CanMergeWith(run(c.a)), c.mergeable);
  }
}

TEST(GlyphBasedModelRun, StyleQuestionsReadTheSheetAtTheSource) {
  txktest::ModelDocument doc;
  TXK::AutoPtr<TXK::TextModel> m = doc.Model(u"abcdef");
  TXK::StyleSheet::Handle tcy = doc.AddStyle("TCY", [](TXK::StyleSheet::Features& f) {
    f.BaselineDirection.Set(3);
    f.StrikethroughPosition.Set(1);
    // Underline position and underline style get different values, 2 and 1, so a getter that read
    // the wrong one would fail.
    f.UnderlinePosition.Set(2);
    f.UnderlineStyle.Set(1);
  });
  txktest::SetStyle(*m, 3, 5, tcy);
  const TXK::GlyphBasedModelRun plain{TXK::TextModelIterator(m.Get(), 1)};
  const TXK::GlyphBasedModelRun styled{TXK::TextModelIterator(m.Get(), 3)};
  EXPECT_FALSE(plain.IsTCY());
  EXPECT_TRUE(styled.IsTCY());
  EXPECT_EQ(plain.GetStrikethroughPosition(), 0);
  EXPECT_EQ(styled.GetStrikethroughPosition(), 1);
  EXPECT_EQ(plain.GetUnderlinePosition(), 0);
  EXPECT_EQ(styled.GetUnderlinePosition(), 2);
  EXPECT_EQ(plain.GetUnderlineStyle(), 0);
  EXPECT_EQ(styled.GetUnderlineStyle(), 1);

  // A default run has no source: its position is -1, and the questions answer false instead of
  // reading a model.
  const TXK::GlyphBasedModelRun none;
  EXPECT_EQ(none.GetSourcePosition(), -1);
  EXPECT_FALSE(none.IsTCY());
  EXPECT_FALSE(none.CanMergeWith(styled));
}

TEST(SLRunList, GrowsByAHundredAndTwentyEightAndKeepsItsStorageOnFailure) {
  TXK::SLRunList list;
  EXPECT_EQ(list.Append(3, 0), 0);
  // Growth reserves the entries needed plus 128 spare: 1 + 128 = 129.
  EXPECT_EQ(list.capacity, 129);
  // These 128 appends fill the list exactly, so the next one has to allocate.
  for (int i = 1; i < 129; ++i) ASSERT_EQ(list.Append(1, i), 0);
  TXK::SLRunList::Entry* before = list.entries;
  // Armed right before the append, since it hits whichever allocation comes next.
  KWServices::testing::FailNextAllocation();
  EXPECT_EQ(list.Append(7, 200), 5);
  EXPECT_EQ(list.count, 129);
  EXPECT_EQ(list.capacity, 129);
  EXPECT_EQ(list.entries, before);
  // The same append succeeds when tried again, because the failed one left the list intact.
  EXPECT_EQ(list.Append(7, 200), 0);
  EXPECT_EQ(list.capacity, 130 + 128);
  // The first entry must survive the move to larger storage, and the new one sits at index 129.
  EXPECT_EQ(list.entries[0].length, 3);
  EXPECT_EQ(list.entries[129].start, 200);
  list.Clear();
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.capacity, 0);
  EXPECT_EQ(list.entries, nullptr);
}

}  // namespace
