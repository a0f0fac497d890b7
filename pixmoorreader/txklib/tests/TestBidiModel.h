// A text model for the bidi resolver's tests and benchmark: the members
// the text-model iterator reads, with real style and paragraph sheets in
// its runs.
#pragma once

#include <string>
#include <vector>

#include "TXKNormalParagraphSheet.h"
#include "TXKRunData.h"
#include "TXKStyleSheet.h"
#include "TXKTextModelIterator.h"
#include "TestRunData.h"

namespace txktest {

// Fill lays out the text, its style runs and one paragraph.
struct BidiModel {
  // The character array and the four runs are independent containers, and nothing here ties their
  // lengths together; Fill has to keep them equal.
  BidiModel()
      : chars(TXK::CreateUndoContext()),
        style(TXK::CreateUndoContext(), txktest::Factory(), 0, 0),
        paragraph(TXK::CreateUndoContext(), txktest::Factory(), 1, 0),
        kern(TXK::CreateUndoContext(), txktest::Factory(), 1, 1),
        glyph(TXK::CreateUndoContext(), txktest::Factory(), 0, 0) {}

  struct Run {
    TXK::StyleSheet::Handle sheet;
    int length;
  };
  // Meant for one call on a new model, since the text goes in at position 0. Lengths count UTF-16
  // code units, so a surrogate pair takes two. The style lengths must add up to the text's size,
  // which is not checked. Without a paragraph sheet, the paragraph run holds an empty resource.
  void Fill(const std::u16string& text, const std::vector<Run>& styles,
            const TXK::ConstAutoResource<TXK::ParagraphSheet>& paragraphSheet = {}) {
    const int n = static_cast<int>(text.size());
    chars.InsertElements(0, reinterpret_cast<const unsigned short*>(text.data()), n);
    // Each run goes in at the current end: lengths 2 and 3 start at 0 and 2 and cover a text of 5.
    for (const Run& r : styles)
      style.InsertRun(
          style.PositionAt(style.TotalLength()),
          TXK::AutoPtr<TXK::BaseUndoRunData>(TXK::AutoPtr<TXK::StyleRunData>(new TXK::StyleRunData(r.sheet))),
          r.length);
    paragraph.InsertRun(paragraph.PositionAt(0),
                        TXK::AutoPtr<TXK::BaseUndoRunData>(
                            TXK::AutoPtr<TXK::ParagraphRunData>(new TXK::ParagraphRunData(paragraphSheet))),
                        n);
    kern.InsertRun(kern.PositionAt(0), txktest::Data(0), n);
    glyph.InsertRun(glyph.PositionAt(0), txktest::Data(0), n);
  }
  // The iterators are given this model's address, so keep the model in place while the range is in
  // use.
  TXK::BasicTextModelRange<BidiModel> Range(int from, int to) {
    return {TXK::BasicTextModelIterator<BidiModel>(this, from), TXK::BasicTextModelIterator<BidiModel>(this, to)};
  }

  TXK::UndoChunkArray<unsigned short, 128>& Characters() { return chars; }
  TXK::BaseUndoRun& StyleRuns() { return style; }
  TXK::BaseUndoRun& ParagraphRuns() { return paragraph; }
  TXK::BaseUndoRun& KernRuns() { return kern; }
  TXK::BaseUndoRun& GlyphRuns() { return glyph; }
  TXK::KernRecord DefaultKern() const { return {}; }
  // The run data is ignored, so the kern run serves only to cover the text.
  static TXK::KernRecord KernOf(const TXK::BaseUndoRunData*) { return {}; }
  // Compares identity, not content: two paragraph runs with equal sheets still count as different.
  static bool SameParagraphData(const TXK::BaseUndoRunData* a, const TXK::BaseUndoRunData* b) { return a == b; }

  TXK::UndoChunkArray<unsigned short, 128> chars;
  TXK::BaseUndoRun style, paragraph, kern, glyph;
};

}  // namespace txktest
