// A paragraph's boxes composed into lines in one frame cell, and a cell of
// fixed width for it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ComposerTestBoxes.h"

#include "TXKArray.h"
#include "TXKCallbacks.h"
#include "TXKComposer.h"
#include "TXKComposerCell.h"
#include "TXKGlyphGenerator.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKNormalBox.h"
#include "TXKTextModel.h"

namespace composertest {

// A frame column of fixed width: every band from the top down to its height
// is free over the whole width, whatever the band's height.
class FixedWidthCell : public RectCell {
public:
  FixedWidthCell(Real width, Real height) : RectCell(width, height), width_(width), height_(height) {}
  void LineRanges(TXK::CellRanges& ranges, const TXK::CellBand& band) const override {
    ranges.RemoveAll();
    if (band.top < -TXK::kRealTolerance || band.top - height_ > TXK::kRealTolerance) return;
    ranges.Append(Range(0, width_));
  }

private:
  Real width_, height_;
};

// The composer's best breaks of the boxes in the one cell, with no line
// adjustments and no limit; false when the composer finds none.
inline bool ComposeInCell(const TXK::ComposerBoxList& boxes, const TXK::ComposerCell& cell,
                          TXK::Array<TXK::ComposedSegment>& lines) {
  TXK::ComposerCellList cells{0, 8};
  cells.Append(&cell);
  TXK::Composer composer;
  composer.BeginItems(&cells, 0, cells.Length(), 0, true);
  composer.SetEndOfParagraphBox(boxes);
  float best = TXK::kNeverBreak, limit = TXK::kNeverBreak;
  TXK::AlwaysContinueCallback callback;
  return composer.TakeBestBreaks(false, TXK::ComposerLineAdjustments(), lines, best, limit, callback);
}

// The whole paragraph shaped as one horizontal line, with no adjustments:
// what its boxes measure from.
inline void ShapeParagraph(TXK::TextModel& model, TXK::GlyphRunBuffer& buffer) {
  TXK::TextModelRange range;
  model.MakeRange(range, 0, model.GetLength());
  TXK::Array<TXK::TabAssignment> tabs;
  TXK::GenerateGlyphs(false, buffer, range, TXK::ComposerLineAdjustments(), TXK::Array<std::int32_t>(), tabs, 1, {}, {},
                      0, false);
}

// The paragraph's normal boxes from its start, each built after the one
// before; made, when given, keeps each box. Call under
// ASSERT_NO_FATAL_FAILURE: a box that takes no character fails.
inline void BuildNormalBoxes(TXK::TextModel& model, TXK::StoryContext* story, TXK::ComposerBoxList& list,
                             std::vector<AutoPtr<TXK::NormalBox>>* made = nullptr) {
  AutoPtr<TXK::NormalBox> previous;
  for (std::int32_t p = 0; p < model.GetLength();) {
    AutoPtr<TXK::NormalBox> box(new TXK::NormalBox(true, nullptr, story, AutoPtr<TXK::HyphenationParameters>()));
    TXK::TextModelIterator it(&model, p);
    box->Build(p, TXK::BoxEndRange{p + 1, model.GetLength()}, it, nullptr, previous.Get(), false, 0);
    ASSERT_GT(box->end, p);
    list.Append(TXK::ConstAutoPtr<TXK::ComposerBox>(AutoPtr<TXK::ComposerBox>(box)));
    if (made) made->push_back(box);
    p = box->end;
    previous = box;
  }
}

}  // namespace composertest
