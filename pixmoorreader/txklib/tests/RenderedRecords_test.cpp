// The rendered text's paragraph records: defaults and their stream, equality
// and merging, the composer's spacing ranges and alignments from a
// paragraph sheet, the test of stored adjustments, and the placeholder runs.
#include <gtest/gtest.h>

#include "RecordingStream.h"
#include "TXKComposer.h"
#include "TXKNormalParagraphSheet.h"
#include "TXKRenderedParagraphRecords.h"

namespace {

TXK::ParagraphSheet NormalSheet() {
  TXK::ParagraphSheet sheet;
  sheet.features = TXK::ParagraphSheet::Features::Normal();
  return sheet;
}

// Adjustments within 0.005 of (1, 0, 1) are the default; further are not.
TEST(RenderedParagraphRecord, DefaultAdjustmentsWithinTolerance) {
  const TXK::StreamableDefaultTemplate<TXK::ComposerLineAdjustments> defaults;
  struct Case {
    TXK::ComposerLineAdjustments adjustments;
    bool isDefault;
  } cases[] = {
      {{1.0f, 0.0f, 1.0f}, true},
      {{1.004f, 0.003f, 0.996f}, true},
      {{1.006f, 0.0f, 1.0f}, false},
      {{1.0f, 0.006f, 1.0f}, false},
  };
  for (const Case& c : cases) {
    TXK::ComposerLineAdjustments a = c.adjustments;
    EXPECT_EQ(defaults.IsDefault(a), c.isDefault) << a.glyphScaling << " " << a.letterSpacing;
    defaults.ResetToDefault(a);
    EXPECT_TRUE(defaults.IsDefault(a));
  }
}

// A record streams its adjustments against their default, then the line
// count and the incomplete flag; the pending mark is never written.
TEST(RenderedParagraphRecord, StreamsThreeKeys) {
  TXK::RenderedParagraphRunData record;
  record.needsComposition = true;
  txktest::RecordingStream stream;
  record.Stream(stream);
  EXPECT_EQ(stream.Operations(), "ObjectWithDefault:Adjustments Integer:LineCount BoolWithDefault:IncompleteRendering");
  ASSERT_EQ(stream.calls.size(), 3u);
  for (std::int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(stream.calls[i].id, i);
    EXPECT_EQ(stream.calls[i].version, 2);
  }
}

// Every field counts for equality, the pending mark included, and records
// of neighbouring paragraphs never merge; the factory copies all four.
TEST(RenderedParagraphRecord, EqualityMergingAndCopies) {
  TXK::RenderedParagraphRunData a;
  a.lineCount = 2;
  TXK::RenderedParagraphRunData b = a;
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a.CanMergeWith(b));
  b.needsComposition = true;
  EXPECT_FALSE(a == b);
  b = a;
  b.incompleteRendering = true;
  EXPECT_FALSE(a == b);

  TXK::RenderedParagraphRunDataFactory factory;
  b.needsComposition = true;
  const TXK::AutoPtr<TXK::BaseUndoRunData> copy = factory.CreateCopy(b);
  EXPECT_TRUE(*dynamic_cast<const TXK::RenderedParagraphRunData*>(copy.Get()) == b);
  const TXK::AutoPtr<TXK::BaseUndoRunData> fresh = factory.Create();
  EXPECT_TRUE(*dynamic_cast<const TXK::RenderedParagraphRunData*>(fresh.Get()) == TXK::RenderedParagraphRunData());

  // Two equal records side by side stay two runs.
  TXK::RenderedParagraphRuns runs(TXK::CreateUndoContext(),
                                  TXK::AutoPtr<TXK::RunDataFactory>(new TXK::RenderedParagraphRunDataFactory()), 0, 0);
  runs.InsertRun(runs.PositionAt(0), factory.Create(), 3);
  runs.InsertRun(runs.PositionAt(3), factory.Create(), 4);
  runs.MergeRuns(0, runs.RunCount(), false);
  EXPECT_EQ(runs.RunCount(), 2);
}

// The composer's ranges are the sheet's ranges relative to its values; a
// glyph value of 0.005 or less leaves the glyph range as it is.
TEST(RenderedParagraphRecord, SpacingRangesFromSheet) {
  struct Case {
    TXK::SpacingRecord glyph, letter, word;
    TXK::InclusiveRange<TXK::Real> wantGlyph, wantLetter, wantWord;
  } cases[] = {
      {TXK::MakeSpacing(0.9f, 1.0f, 1.1f),
       TXK::MakeSpacing(-0.1f, 0.0f, 0.2f),
       TXK::MakeSpacing(0.8f, 1.0f, 1.33f),
       {0.9f, 1.1f},
       {-0.1f, 0.2f},
       {0.8f, 1.33f}},
      {TXK::MakeSpacing(1.0f, 2.0f, 3.0f),
       TXK::MakeSpacing(0.0f, 0.1f, 0.3f),
       TXK::MakeSpacing(1.0f, 2.0f, 4.0f),
       {0.5f, 1.5f},
       {-0.1f, 0.2f},
       {0.5f, 2.0f}},
      {TXK::MakeSpacing(0.9f, 0.005f, 1.1f),
       TXK::MakeSpacing(0, 0, 0),
       TXK::MakeSpacing(0.8f, 0.004f, 1.2f),
       {0.9f, 1.1f},
       {0.0f, 0.0f},
       {0.8f, 1.2f}},
  };
  for (const Case& c : cases) {
    TXK::ParagraphSheet sheet = NormalSheet();
    sheet.features.GlyphSpacing.Set(c.glyph);
    sheet.features.LetterSpacing.Set(c.letter);
    sheet.features.WordSpacing.Set(c.word);
    TXK::InclusiveRange<TXK::Real> g, l, w;
    TXK::ComputeComposerSpacingRanges(g, l, w, sheet);
    EXPECT_NEAR(g.minimum, c.wantGlyph.minimum, 1e-5);
    EXPECT_NEAR(g.maximum, c.wantGlyph.maximum, 1e-5);
    EXPECT_NEAR(l.minimum, c.wantLetter.minimum, 1e-5);
    EXPECT_NEAR(l.maximum, c.wantLetter.maximum, 1e-5);
    EXPECT_NEAR(w.minimum, c.wantWord.minimum, 1e-5);
    EXPECT_NEAR(w.maximum, c.wantWord.maximum, 1e-5);
  }
}

// Stored adjustments outside the widened ranges go back to the sheet's
// values, component by component; those inside stay.
TEST(RenderedParagraphRecord, ValidateAdjustmentsAgainstWidenedRanges) {
  TXK::ParagraphSheet sheet = NormalSheet();
  sheet.features.GlyphSpacing.Set(TXK::MakeSpacing(1.0f, 1.0f, 1.0f));
  sheet.features.LetterSpacing.Set(TXK::MakeSpacing(0.0f, 0.0f, 0.0f));
  sheet.features.WordSpacing.Set(TXK::MakeSpacing(0.8f, 1.0f, 1.2f));
  struct Case {
    TXK::ComposerLineAdjustments stored, want;
  } cases[] = {
      {{1.0f, -0.05f, 1.0f}, {1.0f, 0.0f, 1.0f}},    // letter below -0.04
      {{1.0f, -0.04f, 1.0f}, {1.0f, -0.04f, 1.0f}},  // on the widened bound
      {{1.03f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.0f}},     // glyph above 1.02
      {{1.02f, 0.05f, 1.23f}, {1.02f, 0.0f, 1.0f}}, {{1.0f, 0.0f, 0.77f}, {1.0f, 0.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    TXK::RenderedParagraphRunData record;
    record.adjustments = c.stored;
    record.ValidateAdjustments(sheet);
    EXPECT_TRUE(record.adjustments == c.want)
        << c.stored.glyphScaling << " " << c.stored.letterSpacing << " " << c.stored.wordSpacing;
  }
  // An open range keeps its maximum out.
  TXK::SpacingRecord open = TXK::MakeSpacing(0.8f, 1.0f, 1.2f);
  open.range.closed = false;
  sheet.features.WordSpacing.Set(open);
  TXK::RenderedParagraphRunData record;
  record.adjustments = {1.0f, 0.0f, 1.218f};
  record.ValidateAdjustments(sheet);
  EXPECT_FLOAT_EQ(record.adjustments.wordSpacing, 1.0f);
}

// Justification and single-word justification to the composer's codes,
// left to right and mirrored.
TEST(RenderedParagraphRecord, AlignmentTable) {
  struct Case {
    std::int32_t justification, body, last, bodyR, lastR;
  } cases[] = {{0, 0, 0, 2, 2}, {1, 2, 2, 0, 0}, {2, 1, 1, 1, 1}, {3, 3, 0, 3, 2},
               {4, 3, 2, 3, 0}, {5, 3, 1, 3, 1}, {6, 3, 3, 3, 3}, {9, 0, 0, 2, 2}};
  for (const Case& c : cases) {
    const TXK::ComposerAlignments l = TXK::AlignmentsForJustification(c.justification, 6, false);
    const TXK::ComposerAlignments r = TXK::AlignmentsForJustification(c.justification, 6, true);
    EXPECT_EQ(l.body, c.body) << c.justification;
    EXPECT_EQ(l.lastLine, c.last) << c.justification;
    EXPECT_EQ(r.body, c.bodyR) << c.justification;
    EXPECT_EQ(r.lastLine, c.lastR) << c.justification;
  }
  struct Word {
    std::int32_t w, left, right;
  } words[] = {{0, 0, 2}, {1, 2, 0}, {2, 1, 1}, {3, 3, 3}, {6, 3, 3}};
  for (const Word& w : words) {
    EXPECT_EQ(TXK::AlignmentsForJustification(0, w.w, false).singleWord, w.left) << w.w;
    EXPECT_EQ(TXK::AlignmentsForJustification(0, w.w, true).singleWord, w.right) << w.w;
  }
}

// The set-up reaches the composer: right-to-left justified text, and the
// direction forced to 0 by a first cell with vertical lines.
TEST(RenderedParagraphRecord, SetUpComposer) {
  TXK::ParagraphSheet sheet = NormalSheet();
  sheet.features.Justification.Set(3);
  sheet.features.ParagraphDirection.Set(1);
  sheet.features.JustificationMethod.Set(2);
  sheet.features.GlyphSpacing.Set(TXK::MakeSpacing(0.9f, 1.0f, 1.1f));
  {
    TXK::Composer composer;
    TXK::SetUpComposerForSheet(composer, sheet, true);
    EXPECT_EQ(composer.ParagraphDirection(), 1);
    EXPECT_EQ(composer.JustificationMethod(), 2);
    EXPECT_EQ(composer.BodyAlignment(), 3);
    EXPECT_EQ(composer.LastLineAlignment(), 2);
    EXPECT_NEAR(composer.GlyphRange().lower, 0.9f, 1e-5);
    EXPECT_NEAR(composer.GlyphRange().upper, 1.1f, 1e-5);
  }
  {
    TXK::Composer composer;
    TXK::SetUpComposerForSheet(composer, sheet, false);
    EXPECT_EQ(composer.ParagraphDirection(), 0);
    EXPECT_EQ(composer.LastLineAlignment(), 0);
  }
}

// The placeholder runs hold one default record over one character and are
// made once.
TEST(RenderedParagraphRecord, PlaceholderRuns) {
  TXK::RenderedParagraphRuns& runs = TXK::PlaceholderRenderedRuns();
  EXPECT_EQ(&runs, &TXK::PlaceholderRenderedRuns());
  ASSERT_EQ(runs.RunCount(), 1);
  EXPECT_EQ(runs.TotalLength(), 1);
  EXPECT_TRUE(*runs.DataAt(0) == TXK::RenderedParagraphRunData());
}

}  // namespace
