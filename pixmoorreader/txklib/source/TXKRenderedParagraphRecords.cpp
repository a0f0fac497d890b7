/*
 * Prepares the line composer for a paragraph and keeps stored line adjustments within the limits
 * the paragraph sheet allows. The sheet's spacing ranges are first restated relative to the values
 * it asks for, and that one calculation feeds both the test of stored adjustments and the ranges
 * given to the composer. Set-up settles the direction first, because the alignments mirror on it,
 * and hands over spacing ranges only for a justified body. The placeholder run array stands apart
 * from this and is shared by its callers.
 */
#include "TXKRenderedParagraphRecords.h"

#include "TXKComposer.h"
#include "TXKNormalParagraphSheet.h"
#include "TXKStream.h"

namespace TXK {

ComposerLineAdjustments::ComposerLineAdjustments(const ParagraphSheet& sheet)
    : glyphScaling(sheet.GetGlyphSpacing().value),
      letterSpacing(sheet.GetLetterSpacing().value),
      wordSpacing(sheet.GetWordSpacing().value) {}

void RenderedParagraphRunData::Stream(TXK::Stream& stream) {
  const AutoPtr<StreamableDefault> defaults(new StreamableDefaultTemplate<ComposerLineAdjustments>());
  stream.StreamObjectWithDefault(adjustments, StreamKey{"Adjustments", 0, 2}, *defaults);
  stream.StreamInteger(&lineCount, StreamKey{"LineCount", 1, 2});
  stream.StreamBoolWithDefault(&incompleteRendering, StreamKey{"IncompleteRendering", 2, 2}, false);
}

// Glyph and word limits are divided by the asked value, while letter limits are shifted by it.
// With a word range of 0.8 to 1.5 and 1.25 asked, the result is 0.64 to 1.2; with a letter range
// of -0.05 to 0.1 and 0.05 asked, it is -0.1 to 0.05.
void ComputeComposerSpacingRanges(InclusiveRange<Real>& glyph, InclusiveRange<Real>& letter, InclusiveRange<Real>& word,
                                  const ParagraphSheet& sheet) {
  SpacingRecord g, l, w;
  sheet.GetEffectiveSpacing(g, l, w);
  glyph = g.range;
  letter = l.range;
  word = w.range;
  const ComposerLineAdjustments asked(sheet);
  // An asked value of zero, or a negative one, would make the division fail or swap the limits, so
  // the range then stays as the sheet gave it.
  if (asked.glyphScaling > kRealTolerance) {
    const Real f = 1 / asked.glyphScaling;
    glyph.minimum *= f;
    glyph.maximum *= f;
  }
  letter.minimum += -asked.letterSpacing;
  letter.maximum += -asked.letterSpacing;
  if (asked.wordSpacing > kRealTolerance) {
    const Real f = 1 / asked.wordSpacing;
    word.minimum *= f;
    word.maximum *= f;
  }
}

namespace {

// The lower limit belongs to the range in either case, but the upper one only when the range is
// closed. For 0.8 to 1.2 widened by 0.02, 1.21 passes either way, while 1.22 passes only in a
// closed range.
bool OutOfRange(Real v, const InclusiveRange<Real>& range, Real widen) {
  const Real lower = range.minimum - widen;
  const Real upper = range.maximum + widen;
  if (v - lower < -kRealTolerance) return true;
  return range.closed ? v - upper > kRealTolerance : v - upper >= -kRealTolerance;
}

}  // namespace

// Each of the three values is tested on its own, so one that falls outside goes back to the
// sheet's value without disturbing the other two. The line count and the incomplete flag are not
// touched.
void RenderedParagraphRunData::ValidateAdjustments(const ParagraphSheet& sheet) {
  InclusiveRange<Real> glyph, letter, word;
  ComputeComposerSpacingRanges(glyph, letter, word, sheet);
  if (OutOfRange(adjustments.glyphScaling, glyph, 0.02f)) adjustments.glyphScaling = sheet.GetGlyphSpacing().value;
  if (OutOfRange(adjustments.letterSpacing, letter, 0.04f)) adjustments.letterSpacing = sheet.GetLetterSpacing().value;
  if (OutOfRange(adjustments.wordSpacing, word, 0.02f)) adjustments.wordSpacing = sheet.GetWordSpacing().value;
}

ComposerAlignments AlignmentsForJustification(std::int32_t justification, std::int32_t singleWord, bool rightToLeft) {
  ComposerAlignments a;
  switch (justification) {
    case 1: a.body = a.lastLine = rightToLeft ? 0 : 2; break;
    case 2: a.body = a.lastLine = 1; break;
    case 3:
      a.body = 3;
      a.lastLine = rightToLeft ? 2 : 0;
      break;
    case 4:
      a.body = 3;
      a.lastLine = rightToLeft ? 0 : 2;
      break;
    case 5:
      a.body = 3;
      a.lastLine = 1;
      break;
    case 6:
      a.body = 3;
      a.lastLine = 3;
      break;
    // Code 0 and unknown codes share this case and align to the side where reading starts.
    default: a.body = a.lastLine = rightToLeft ? 2 : 0; break;
  }
  switch (singleWord) {
    case 0: a.singleWord = rightToLeft ? 2 : 0; break;
    case 1: a.singleWord = rightToLeft ? 0 : 2; break;
    case 2: a.singleWord = 1; break;
    default: a.singleWord = 3; break;
  }
  return a;
}

void SetComposerSpacingForSheet(Composer& composer, const ParagraphSheet& sheet) {
  InclusiveRange<Real> glyph, letter, word;
  glyph.closed = letter.closed = word.closed = true;
  ComputeComposerSpacingRanges(glyph, letter, word, sheet);
  auto range = [](const InclusiveRange<Real>& r) { return ComposerRange{r.minimum, r.maximum, r.closed}; };
  composer.SetSpacingTriples(range(glyph), range(letter), range(word));
}

void SetUpComposerForSheet(Composer& composer, const ParagraphSheet& sheet, bool firstCellHorizontal) {
  std::int32_t direction = sheet.GetParagraphDirection();
  // This has to come before the alignments are worked out: forcing 0 here also stops them from
  // being mirrored for a right-to-left sheet.
  if (!firstCellHorizontal) direction = 0;
  composer.SetParagraphDirection(direction);
  composer.SetJustificationMethod(sheet.GetJustificationMethod());
  const ComposerAlignments a =
      AlignmentsForJustification(sheet.GetJustification(), sheet.GetSingleWordJustification(), direction == 1);
  // For other body alignments no ranges are set here, so a composer used again is not given new
  // ones by this function.
  if (a.body == 3) SetComposerSpacingForSheet(composer, sheet);
  composer.SetAlignments(a.body, a.lastLine, a.singleWord);
}

RenderedParagraphRuns& PlaceholderRenderedRuns() {
  // Made on first use, released at exit; the stream asks for it only while
  // it has not been made, so it is filled once.
  struct Placeholder {
    RenderedParagraphRuns runs{CreateUndoContext(), AutoPtr<RunDataFactory>(new RenderedParagraphRunDataFactory()), 0,
                               0};
    // The runs member is complete before this body runs, so its own factory can make the record.
    // Callers get a reference to the one shared array, and a change made through it is seen by the
    // rest.
    Placeholder() { runs.InsertRun(runs.PositionAt(0), runs.Factory()->Create(), 1); }
  };
  static Placeholder placeholder;
  return placeholder.runs;
}

}  // namespace TXK
