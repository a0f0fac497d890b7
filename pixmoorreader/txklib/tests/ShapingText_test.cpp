// The text a segment is shaped from (replacement records and the repeat
// mark at line starts), the character-run edits behind it, the per-glyph
// moji-kumi records, the line's font boxes and the world-ready lists.
#include "TXKGlyphGenerator.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "KWServices/KWServices.h"
#include "TestTextModel.h"

namespace {

using TXK::AutoPtr;
using TXK::ReplacementText;
using TXK::ShapingBuffer;

// Narrows each unit to char16_t, so a surrogate pair comes back as two units and the result
// compares directly with a u"" literal.
std::u16string TextOf(const ShapingBuffer& b) {
  std::u16string s;
  for (std::int32_t i = 0; i < b.Count(); ++i) s.push_back(static_cast<char16_t>(b.At(i)));
  return s;
}

// Replaces whatever the buffer held. The text goes through a vector of unsigned short because that
// is the unit type InsertElements is given, and an empty text stops after the clear.
void Fill(ShapingBuffer& b, const std::u16string& text) {
  b.Clear(false);
  std::vector<unsigned short> units(text.begin(), text.end());
  if (!units.empty()) b.InsertElements(0, units.data(), static_cast<std::int32_t>(units.size()));
}

// The range is in model positions, end exclusive, and the text may be longer or shorter than the
// range it replaces. An inactive record still carries its range, which the repeat-mark tests
// depend on.
AutoPtr<ReplacementText> Record(int start, int end, const std::u16string& text, bool active = true) {
  return AutoPtr<ReplacementText>(new ReplacementText(TXK::TextRange{start, end, false}, text, active));
}

TXK::TextModelRange RangeOf(TXK::TextModel& m, std::int32_t start, std::int32_t end) {
  TXK::TextModelRange range;
  m.MakeRange(range, start, end);
  return range;
}

TXK::Array<std::int32_t> Starts(const std::vector<int>& list) {
  TXK::Array<std::int32_t> a;
  for (int p : list) a.Append(p);
  return a;
}

// The destination holds the characters of the range, so model position p sits at index p -
// rangeStart. For a record 0 to 3 with XYZ over a range 2 to 6, the two characters before the
// range use up X and Y, and Z replaces the c at index 0. A record 4 to 8 with WXYZ over the same
// range overlaps at 4 and 5, so W and X land at indices 2 and 3 and the rest is cut.
TEST(ReplaceRange, ClipsTheRangeToTheRecord) {
  struct Case {
    const char* name;
    int recordStart, recordEnd;
    std::u16string replacement;
    int rangeStart, rangeEnd;
    std::u16string destination, expected;
  } cases[] = {
      {"inside the range", 2, 4, u"XY", 0, 6, u"abcdef", u"abXYef"},
      {"record starts before the range", 0, 3, u"XYZ", 2, 6, u"cdef", u"Zdef"},
      {"record ends after the range", 4, 8, u"WXYZ", 2, 6, u"cdef", u"cdWX"},
      {"record ends with the range: all of it", 4, 6, u"LONGER", 2, 6, u"cdef", u"cdLONGER"},
      {"shorter replacement ending with the range", 2, 4, u"X", 0, 4, u"abcd", u"abX"},
      {"an empty record", 3, 3, u"X", 0, 6, u"abcdef", u"abcdef"},
      {"record wholly before the range", 0, 2, u"XY", 4, 6, u"ef", u"ef"},
      {"record wholly after the range", 10, 12, u"XY", 4, 6, u"ef", u"ef"},
      // The replacement was used up by earlier characters: only the
      // characters the record covers go.
      {"replacement used up", 0, 4, u"XY", 3, 6, u"def", u"ef"},
  };
  // Buffer and record are built anew for each case, because ReplaceRange edits the destination in
  // place.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShapingBuffer destination(TXK::CreateUndoContext());
    Fill(destination, c.destination);
    AutoPtr<ReplacementText> record = Record(c.recordStart, c.recordEnd, c.replacement);
    TXK::ReplaceRange(destination, *record, c.rangeStart, c.rangeEnd);
    EXPECT_EQ(TextOf(destination), c.expected);
  }
}

TEST(CopyCharacters, InsertsTheModelRangeAtThePosition) {
  txktest::ModelDocument doc;
  AutoPtr<TXK::TextModel> m = doc.Model(u"abcdef");
  ShapingBuffer b(TXK::CreateUndoContext());
  Fill(b, u"XY");
  // Positions 2 to 5 are c, d and e. They go in before index 1, so X stays in front and Y moves
  // behind them.
  TXK::CopyCharacters(RangeOf(*m, 2, 5), b, 1);
  EXPECT_EQ(TextOf(b), u"XcdeY");
  // An empty model range inserts nothing, even at index 0.
  TXK::CopyCharacters(RangeOf(*m, 3, 3), b, 0);
  EXPECT_EQ(TextOf(b), u"XcdeY");
}

// Holds one styled model and the last answer of PrepareShapingText. The answer refers either to
// the model's characters or to the buffer, so a test tells the two apart by comparing the array
// pointer, and the indices count within whichever array it is.
class ShapingTextTest : public ::testing::Test {
protected:
  // One paragraph per text, the repeat switch as given for each.
  void Make(const std::u16string& text, std::vector<std::pair<int, bool>> paragraphs) {
    // Each pair gives a paragraph's exclusive end, its return character included, and the switch
    // for the sheet's KurikaeshiMojiShori. A paragraph starts where the one before it ended, so
    // the pairs must be in ascending order.
    model = doc.Model(text);
    int start = 0;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
      const bool on = paragraphs[i].second;
      const std::string name = "P" + std::to_string(i);
      TXK::ParagraphSheet::Handle sheet =
          doc.AddParagraph(name.c_str(), [&](TXK::ParagraphSheet::Features& f) { f.KurikaeshiMojiShori.Set(on); });
      txktest::SetParagraph(*model, start, paragraphs[i].first, sheet);
      start = paragraphs[i].first;
    }
  }
  bool Prepare(int begin, int end, const AutoPtr<ReplacementText>& leading, const AutoPtr<ReplacementText>& trailing,
               const std::vector<int>& lineStarts = {}, int segmentOffset = 0, int lineOffset = 0) {
    // The range is reset for each call but the buffer is not, so a buffer found empty after an
    // unmodified segment was emptied by the call itself.
    result = TXK::ShapingRange();
    return TXK::GlyphGenerator::PrepareShapingText(result, buffer, RangeOf(*model, begin, end), leading, trailing,
                                                   Starts(lineStarts), segmentOffset, lineOffset);
  }

  // Members are destroyed in reverse order, so the range goes before the buffer and model it may
  // point into, and the model before its document.
  txktest::ModelDocument doc;
  AutoPtr<TXK::TextModel> model;
  ShapingBuffer buffer{TXK::CreateUndoContext()};
  TXK::ShapingRange result;
};

// A line starting at the mark after a kanji shapes the kanji there.
TEST_F(ShapingTextTest, RepeatMarkAtTheLineStartShowsTheCharacterBefore) {
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    Make(u"漢々字\r", {{4, on}});
    // The segment is the mark and the character after it. The record from 0 to 2 starts before the
    // segment and reaches past its begin, which is enough to treat position 1 as a line start
    // although the record is inactive and has no text.
    const bool modified = Prepare(1, 3, Record(0, 2, u"", false), AutoPtr<ReplacementText>());
    EXPECT_EQ(modified, on);
    if (on) {
      EXPECT_EQ(TextOf(buffer), u"漢字");
      EXPECT_EQ(result.begin.array, &buffer);
      // The end is now an index into the two-unit buffer, not model position 3.
      EXPECT_EQ(result.end.index, 2);
    } else {
      EXPECT_EQ(buffer.Count(), 0);
      EXPECT_EQ(result.begin.array, &model->Characters());
      EXPECT_EQ(result.begin.index, 1);
      EXPECT_EQ(result.end.index, 3);
    }
  }
  // Without a leading record the first character is the model's.
  Make(u"漢々字\r", {{4, true}});
  EXPECT_FALSE(Prepare(1, 3, AutoPtr<ReplacementText>(), AutoPtr<ReplacementText>()));
}

TEST_F(ShapingTextTest, RepeatMarkStartingAParagraphIsKept) {
  Make(u"漢字\r々字", {{3, true}, {5, true}});
  // Both the record crossing position 3 and the listed start point at the mark. Position 3 is also
  // where the second paragraph starts, so the character before it is the other paragraph's return
  // and the mark stays.
  EXPECT_FALSE(Prepare(3, 5, Record(0, 4, u"", false), AutoPtr<ReplacementText>(), {3}));
  EXPECT_EQ(buffer.Count(), 0);
  EXPECT_EQ(result.begin.index, 3);
}

TEST_F(ShapingTextTest, ListedLineStartsInsideTheSegment) {
  Make(u"漢々字々\r", {{5, true}});
  // Start 3 turns the second mark into the character before it. The mark at 1 is not at a line
  // start and stays, start 0 is no mark, and start 4 lies just past the four copied units.
  EXPECT_TRUE(Prepare(0, 4, AutoPtr<ReplacementText>(), AutoPtr<ReplacementText>(), {0, 3, 4}));
  EXPECT_EQ(TextOf(buffer), u"漢々字字");
  // The offset counts from the paragraph's start through the line and the
  // segment.
  EXPECT_TRUE(Prepare(2, 4, AutoPtr<ReplacementText>(), AutoPtr<ReplacementText>(), {3}, 1, 1));
  // With the paragraph starting at 0, the copy begins at 0 + 1 + 1 = 2, so line start 3 is index 1
  // of the two copied units.
  EXPECT_EQ(TextOf(buffer), u"字字");
}

// A line start whose offset falls outside the segment's copy is passed
// over: nothing is written and the model text is shaped.
TEST_F(ShapingTextTest, LineStartOutsideTheCopyIsPassedOver) {
  Make(u"漢々字々\r", {{5, true}});
  const struct {
    const char* name;
    int segmentOffset, lineOffset;
  } cases[] = {{"before the copy", 2, 2}, {"past the copy", 0, -4}, {"far past", 0, -1000000}};
  // Less the two offsets, line start 3 gives index 3 - 2 - 2 = -1, then 3 + 4 = 7, then 1000003,
  // all outside a copy of two units.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(
        Prepare(2, 4, AutoPtr<ReplacementText>(), AutoPtr<ReplacementText>(), {3}, c.segmentOffset, c.lineOffset));
    EXPECT_EQ(buffer.Count(), 0);
    EXPECT_EQ(result.begin.index, 2);
    EXPECT_EQ(result.end.index, 4);
    // The mark in the model must survive, since substitution belongs in the copy alone.
    EXPECT_EQ(model->CharacterAt(3), 0x3005);
  }
}

TEST_F(ShapingTextTest, ReplacementRecords) {
  Make(u"abcdef\r", {{7, true}});
  const AutoPtr<ReplacementText> none;
  // A trailing record starting at the segment's end is dropped.
  EXPECT_FALSE(Prepare(0, 3, none, Record(3, 6, u"XYZ")));
  EXPECT_EQ(result.end.index, 3);
  // A leading record ending at the segment's begin is dropped.
  EXPECT_FALSE(Prepare(3, 6, Record(0, 3, u"Q"), none));

  EXPECT_TRUE(Prepare(0, 6, none, Record(4, 6, u"XYZ")));
  // The record ends with the segment, so all three replacement units are used for two characters
  // and the text grows to seven units.
  EXPECT_EQ(TextOf(buffer), u"abcdXYZ");
  EXPECT_TRUE(Prepare(0, 6, Record(0, 2, u"Q"), Record(4, 6, u"XYZ")));
  EXPECT_EQ(TextOf(buffer), u"QcdXYZ");
  // This 6 is the buffer's length, 1 + 2 + 3 units, and matches the model's end by coincidence.
  EXPECT_EQ(result.end.index, 6);
  // One record as both is applied once; inside the range a replacement
  // gives no more characters than it covers.
  const AutoPtr<ReplacementText> both = Record(1, 3, u"X");
  EXPECT_TRUE(Prepare(0, 6, both, both));
  // A second pass of the same record would take positions 1 and 2 of the already shortened text
  // and lose the d.
  EXPECT_EQ(TextOf(buffer), u"aXdef");
  EXPECT_TRUE(Prepare(0, 6, Record(1, 2, u"BB"), AutoPtr<ReplacementText>()));
  EXPECT_EQ(TextOf(buffer), u"aBcdef");
  // An inactive record changes nothing.
  EXPECT_FALSE(Prepare(0, 6, Record(0, 2, u"Q", false), Record(4, 6, u"XYZ", false)));
  // The text left by the previous call is gone, so an unmodified answer also empties the buffer.
  EXPECT_EQ(buffer.Count(), 0);
  // An empty segment answers at once with the result untouched.
  TXK::ShapingRange kept = result;
  EXPECT_FALSE(TXK::GlyphGenerator::PrepareShapingText(kept, buffer, RangeOf(*model, 2, 2), Record(0, 6, u"Q"), none,
                                                       Starts({}), 0, 0));
  EXPECT_EQ(kept.begin.index, result.begin.index);
  EXPECT_EQ(kept.end.index, result.end.index);
}

// The buffer made on demand gives what a given buffer gives, and is made
// only for a segment whose characters change; a later segment that keeps
// its characters finds it emptied.
TEST_F(ShapingTextTest, ABufferMadeOnDemandAnswersAsAGivenOne) {
  Make(u"abcdef\r漢々字々\r", {{7, true}, {12, true}});
  const AutoPtr<ReplacementText> none;
  const struct Case {
    const char* name;
    int begin, end;
    AutoPtr<ReplacementText> leading, trailing;
    std::vector<int> lineStarts;
    bool modified;
  } cases[] = {
      {"the model's text", 0, 6, none, none, {}, false},
      {"an inactive record", 0, 6, Record(0, 2, u"Q", false), none, {}, false},
      {"a trailing record", 0, 6, none, Record(4, 6, u"XYZ"), {}, true},
      {"a repeat mark at a line start", 7, 11, none, none, {7, 10, 11}, true},
      {"the model's text after a change", 2, 5, none, none, {}, false},
      {"an empty segment", 3, 3, Record(0, 6, u"Q"), none, {}, false},
  };
  // Lives across all the cases, so their order matters: the first two must leave it unmade, the
  // third makes it, and the later unmodified ones must find it still there but empty.
  std::optional<ShapingBuffer> made;
  bool madeYet = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The call with the fixture's buffer comes first, and its text and range stay in place as the
    // reference for the on-demand call.
    const bool given = Prepare(c.begin, c.end, c.leading, c.trailing, c.lineStarts);
    const TXK::ShapingRange expected = result;
    TXK::ShapingRange onDemand;
    EXPECT_EQ(TXK::GlyphGenerator::PrepareShapingText(onDemand, made, RangeOf(*model, c.begin, c.end), c.leading,
                                                      c.trailing, Starts(c.lineStarts), 0, 0),
              given);
    EXPECT_EQ(given, c.modified);
    madeYet = madeYet || c.modified;
    ASSERT_EQ(made.has_value(), madeYet);
    if (made) {
      EXPECT_EQ(TextOf(*made), TextOf(buffer));
    }
    // A changed segment must point into the on-demand buffer, not the fixture's. An unchanged one
    // gives the same array pointer both ways.
    EXPECT_EQ(onDemand.begin.array, given ? &*made : expected.begin.array);
    EXPECT_EQ(onDemand.begin.index, expected.begin.index);
    EXPECT_EQ(onDemand.end.index, expected.end.index);
  }
}

using AdjustmentRuns = TXK::GlyphAdjustmentsRun;

// Builds the runs by appending each piece at the current total length, so {0, 3}, {5, 3} gives six
// glyphs with backFixed 0, 0, 0, 5, 5, 5.
TXK::AutoPtr<AdjustmentRuns> AdjustmentsOf(const std::vector<std::pair<float, int>>& pieces) {
  TXK::AutoPtr<AdjustmentRuns> runs(new AdjustmentRuns(
      TXK::CreateUndoContext(),
      TXK::AutoPtr<TXK::RunDataFactory>(TXK::AutoPtr<TXK::GlyphAdjustmentsFactory>(new TXK::GlyphAdjustmentsFactory())),
      0, 0));
  for (const auto& [value, length] : pieces) {
    TXK::GlyphAdjustments g;
    g.backFixed = value;
    runs->InsertRun(
        runs->PositionAt(runs->TotalLength()),
        TXK::AutoPtr<TXK::BaseUndoRunData>(TXK::AutoPtr<TXK::GlyphAdjustments>(new TXK::GlyphAdjustments(g))), length);
  }
  return runs;
}

// Reads the value glyph by glyph, so the comparison does not depend on how many runs the edits
// leave behind.
std::vector<float> BackFixedPerGlyph(AdjustmentRuns& runs) {
  std::vector<float> out;
  out.reserve(size_t(runs.TotalLength()));
  for (std::int32_t p = 0; p < runs.TotalLength(); ++p) out.push_back(runs.DataAt(runs.RunIndexAt(p, -1))->backFixed);
  return out;
}

TEST(TransformGlyphAdjustments, RewritesThePiecesInsideTheRange) {
  const auto addOne = [](const TXK::GlyphAdjustments& g) {
    TXK::GlyphAdjustments out = g;
    out.backFixed += 1;
    return out;
  };
  // The pieces meet at glyph 3. The range 2 to 4 takes the last glyph of the first piece and the
  // first of the second, giving 0 + 1 and 5 + 1, while the rest of both pieces keeps its value.
  const struct {
    const char* name;
    int start, end;
    std::vector<float> expected;
  } cases[] = {
      {"inside one piece", 1, 2, {0, 1, 0, 5, 5, 5}},
      {"across pieces, split at the end", 2, 4, {0, 0, 1, 6, 5, 5}},
      {"everything", 0, 6, {1, 1, 1, 6, 6, 6}},
      {"empty", 3, 3, {0, 0, 0, 5, 5, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TXK::AutoPtr<AdjustmentRuns> runs = AdjustmentsOf({{0, 3}, {5, 3}});
    TXK::TransformGlyphAdjustments(runs->PositionAt(c.start), runs->PositionAt(c.end), addOne);
    EXPECT_EQ(BackFixedPerGlyph(*runs), c.expected);
    EXPECT_EQ(runs->TotalLength(), 6);
  }
}

TEST(TransformGlyphAdjustments, RangeOverTwoArraysRaises) {
  TXK::AutoPtr<AdjustmentRuns> a = AdjustmentsOf({{0, 3}});
  TXK::AutoPtr<AdjustmentRuns> b = AdjustmentsOf({{0, 3}});
  const auto same = [](const TXK::GlyphAdjustments& g) { return g; };
  // Caught by hand, not with EXPECT_THROW, because the line number stored in the exception is
  // checked too.
  try {
    TXK::TransformGlyphAdjustments(a->PositionAt(0), b->PositionAt(2), same);
    FAIL() << "no exception";
  } catch (const TXK::ApplesAndOrangesException& e) {
    EXPECT_EQ(e.Line(), 438);
  }
  // Position 9 lies beyond the three glyphs of its own array, and that raises the same exception
  // as a second array does.
  TXK::RunPosition past{a.Get(), 9, -1};
  EXPECT_THROW(TXK::TransformGlyphAdjustments(a->PositionAt(1), past, same), TXK::ApplesAndOrangesException);
  EXPECT_EQ(BackFixedPerGlyph(*a), (std::vector<float>{0, 0, 0}));
}

// Glyph g lies between gaps g and g + 1, so its b comes from the a side of gap g and its a from
// the b side of gap g + 1. Glyph 1, for example, gets b = 21 and a = 12. Four gaps therefore give
// three glyphs, and none or one give no glyph.
TEST(MojiKumiGapsToGlyphs, EachGlyphTakesTheSidesOfItsTwoGaps) {
  TXK::Array<TXK::MojiKumiData> gaps;
  for (int i = 0; i < 4; ++i) {
    TXK::MojiKumiData d;
    d.b.desired = 10.0f + i;  // after the glyph on the left
    d.a.desired = 20.0f + i;  // before the glyph on the right
    gaps.Append(d);
  }
  TXK::Array<TXK::MojiKumiData> glyphs;
  TXK::MojiKumiGapsToGlyphs(gaps, glyphs);
  ASSERT_EQ(glyphs.Length(), 3);
  for (int g = 0; g < 3; ++g) {
    EXPECT_FLOAT_EQ(glyphs[g].b.desired, 20.0f + g) << g;
    EXPECT_FLOAT_EQ(glyphs[g].a.desired, 11.0f + g) << g;
  }
  for (int n : {0, 1}) {
    TXK::Array<TXK::MojiKumiData> few, out;
    for (int i = 0; i < n; ++i) few.Append(TXK::MojiKumiData());
    TXK::MojiKumiGapsToGlyphs(few, out);
    EXPECT_EQ(out.Length(), 0);
  }
}

TEST(LineFontBoxes, ClearZeroesAllTen) {
  TXK::LineFontBoxes boxes;
  boxes.em[2] = 3;
  boxes.icf[3] = 4;
  boxes.emHeight = 5;
  boxes.secondExtent = 6;
  boxes.Clear();
  EXPECT_EQ(boxes, TXK::LineFontBoxes());
  // Checked apart from the comparison above, which would also hold if a default object were not
  // zero.
  EXPECT_EQ(boxes.em[2], 0);
}

// Works on an empty list and takes it through first growth, a full list, a failed growth, a
// successful one and release. Each step relies on the count and capacity the one before it left.
template <class List>
void CheckList() {
  List list;
  EXPECT_EQ(list.Push(7), 0);
  // Growth makes room for the new element plus 128 more, hence 1 + 128 for the first push.
  EXPECT_EQ(list.capacity, 129);
  // Fills the list to exactly 129 elements, so the next push has to allocate. Adding 0 in the
  // decltype yields a plain value type, where the element expression alone would yield a
  // reference.
  for (int i = 1; i < 129; ++i) ASSERT_EQ(list.Push(static_cast<decltype(list.values[0] + 0)>(i)), 0);
  auto* before = list.values;
  // Must be armed while the list is full, otherwise the push would not allocate and the failure
  // would stay pending.
  KWServices::testing::FailNextAllocation();
  EXPECT_EQ(list.Push(9), 5);
  EXPECT_EQ(list.count, 129);
  EXPECT_EQ(list.capacity, 129);
  EXPECT_EQ(list.values, before);
  EXPECT_EQ(list.Reserve(10), 0);  // already room
  EXPECT_EQ(list.Push(9), 0);
  // The element being added is number 130, and 128 more are reserved after it.
  EXPECT_EQ(list.capacity, 130 + 128);
  EXPECT_EQ(list.values[0], 7);
  EXPECT_EQ(list.values[129], 9);
  list.Clear();
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.capacity, 0);
  // Clear gives up the storage as well as the elements, so the next push would start from no
  // capacity.
  EXPECT_EQ(list.values, nullptr);
}

TEST(WorldReadyList, GrowsByAHundredAndTwentyEightAndKeepsItsStorageOnFailure) {
  CheckList<TXK::WorldReadyList16>();
  CheckList<TXK::WorldReadyList32>();
}

}  // namespace
