// What the rendered text keeps per paragraph and how it prepares the line
// composer for a paragraph: the spacing ranges a paragraph sheet allows,
// the test of stored line adjustments against them, the composer's
// direction and alignments, and the placeholder records the stream writes
// in place of the real ones.
#pragma once

#include <cstdint>

#include "TXKBaseUndoRun.h"
#include "TXKFactory.h"
#include "TXKRange.h"
#include "TXKRecords.h"

namespace TXK {

class Composer;
class ParagraphSheet;

using RenderedParagraphRunDataFactory = DynamicFactory<RenderedParagraphRunData, BaseUndoRunData>;
using RenderedParagraphRuns = UndoRun<RenderedParagraphRunData>;

// The composer's glyph, letter and word ranges for the sheet: its spacing
// ranges taken relative to the spacing values it asks for.
void ComputeComposerSpacingRanges(InclusiveRange<Real>& glyph, InclusiveRange<Real>& letter, InclusiveRange<Real>& word,
                                  const ParagraphSheet& sheet);

// The composer's alignment codes (0 left, 1 centre, 2 right, 3 justify) for
// the sheet's justification and single-word justification; right-to-left
// paragraphs mirror the sides.
struct ComposerAlignments {
  std::int32_t body = 0;
  std::int32_t lastLine = 0;
  std::int32_t singleWord = 3;
};
ComposerAlignments AlignmentsForJustification(std::int32_t justification, std::int32_t singleWord, bool rightToLeft);

// Direction, justification method, alignments and, for justified text, the
// spacing ranges; a first cell with vertical lines forces direction 0.
void SetUpComposerForSheet(Composer& composer, const ParagraphSheet& sheet, bool firstCellHorizontal);
// The sheet's three ranges, given to the composer glyph, letter, word.
void SetComposerSpacingForSheet(Composer& composer, const ParagraphSheet& sheet);

// The process-wide run array of one default record over one character,
// made once on first use.
RenderedParagraphRuns& PlaceholderRenderedRuns();

}  // namespace TXK
