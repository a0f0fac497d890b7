// A test box kind over the paragraph box: every character measures 10, its
// contents end where the box-end search says, and it logs the contexts it
// is given. Beside it, models with kinsoku sets and sheets, the box chain
// the box cache would build over a paragraph, and the root of a segment
// strike built by hand for the boxes that measure through one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TXKGlyphRunBuffer.h"
#include "TXKParagraphBox.h"
#include "TXKShadowStyles.h"
#include "TestTextModel.h"

namespace boxtest {

using TXK::AutoPtr;
using TXK::BoxEndRange;
using TXK::ParagraphBox;
using TXK::Real;
using TXK::TextRange;

// One edit of a character-to-glyph mapping at its glyph index.
struct MappingEdit {
  int kind;  // 0 a deletion, 1 a ligature, 2 a multiple
  std::int32_t index, count;
};

// Records the edits in order, as shaping would.
inline void RecordEdits(TXK::InputOutputMapping& mapping, const std::vector<MappingEdit>& edits) {
  for (const MappingEdit& e : edits) {
    if (e.kind == 0)
      mapping.RecordDelete(e.index);
    else if (e.kind == 1)
      mapping.RecordLigature(e.index, e.count);
    else
      mapping.RecordMultiple(e.index, e.count);
  }
}

// A segment strike built by hand as the one root of a strike list, with
// the story context that names it and a log for its leaves. Place gives it
// its mapping, measures a caret after its last character on its last glyph
// (break type 1) and sets its cursors, as the line would.
struct HandSegmentRoot {
  explicit HandSegmentRoot(TXK::SegmentStrike* root) : segment(root) {
    roots.Append(AutoPtr<TXK::VirtualStrike>(segment));
  }
  void Place(const TXK::InputOutputMapping& mapping) {
    segment->Mapping() = mapping;
    segment->SetBreakType(1);
    TXK::StrikeList::Value(roots.First())->SetCursors({}, TXK::StrikeCursor{&roots, roots.First(), 0});
    story.strike = TXK::StrikeList::Value(roots.First());
  }

  TXK::StrikeList roots;
  TXK::SegmentStrike* segment = nullptr;
  TXK::StoryContext story;
  std::vector<std::string> log;
};

class TestBox : public ParagraphBox {
public:
  explicit TestBox(std::string name = "", std::vector<std::string>* log = nullptr)
      : ParagraphBox(false, nullptr, nullptr, AutoPtr<TXK::HyphenationParameters>()), id(std::move(name)), log(log) {}
  // As the box cache makes it, for a story.
  TestBox(TXK::DocumentContext* document, TXK::StoryContext* story)
      : ParagraphBox(false, document, story, AutoPtr<TXK::HyphenationParameters>()) {}
  TestBox(const TestBox& source, const TextRange& range, const AutoPtr<TXK::ComposerBox>& prefixBox, std::int32_t kind)
      : ParagraphBox(source, range, prefixBox, kind) {}

  void ComputeMeasures(TXK::ComposerLineMetrics& metrics, TXK::ComposerRawWidths*, TXK::ComposerRawWidths*,
                       TXK::ComposerRawWidths*, TXK::ComposerRawWidths*, TXK::ComposerRawWidths*) override {
    metrics = measures.metrics;
  }
  void CollectChildBoxes(TXK::ComposerBoxList&) override {}
  void SplitAtWidth(Real, Real, Real, Real, AutoPtr<TXK::ComposerBox>&) override {}
  void GetNaturalWidth(Real& width, bool, bool) override { width = MeasureRange(GetRange(), 0, false, false); }
  Real MeasureRange(const TextRange& range, std::int32_t, bool, bool) const override {
    return range.end > range.start ? 10.0f * static_cast<Real>(range.end - range.start) : 0.0f;
  }
  std::int32_t BuildContents(std::int32_t boxStart, const BoxEndRange& range, TXK::TextModelIterator& iterator,
                             const TXK::InputOutputMapping* mapping, TXK::ComposerBox* previousBox, bool untilTab,
                             std::int32_t mappingArg) override {
    return FindBoxEnd(boxStart, range, iterator, mapping, mappingArg, previousBox, untilTab);
  }
  void SetContext(TXK::DocumentContext* document, TXK::StoryContext* story, ParagraphBox* parent) override {
    if (log) log->push_back(id);
    ParagraphBox::SetContext(document, story, parent);
  }

  std::string id;
  std::vector<std::string>* log = nullptr;
};

// One box as the box cache leaves it.
struct BoxRecord {
  std::int32_t start, end, trailing;
  Real startHang, endHang;
  bool endsInTab, joined, neverBreakAfter;

  bool operator==(const BoxRecord& o) const {
    return start == o.start && end == o.end && trailing == o.trailing && startHang == o.startHang &&
           endHang == o.endHang && endsInTab == o.endsInTab && joined == o.joined &&
           neverBreakAfter == o.neverBreakAfter;
  }
};

inline std::ostream& operator<<(std::ostream& os, const BoxRecord& b) {
  return os << "(" << b.start << ", " << b.end << ", t" << b.trailing << ", h" << b.startHang << "/" << b.endHang
            << (b.endsInTab ? ", tab" : "") << (b.joined ? ", joined" : "") << (b.neverBreakAfter ? ", keep" : "")
            << ")";
}

// The boxes of [from, limit), each proposed one character long.
inline std::vector<BoxRecord> BuildBoxes(TXK::TextModel& model, std::int32_t from, std::int32_t limit,
                                         bool untilTab = false, const TXK::InputOutputMapping* mapping = nullptr) {
  std::vector<AutoPtr<TestBox>> boxes;
  std::int32_t p = from;
  while (p < limit) {
    AutoPtr<TestBox> box(new TestBox());
    TXK::TextModelIterator it(&model, p);
    const std::int32_t end = box->Build(p, BoxEndRange{p + 1, limit}, it, mapping,
                                        boxes.empty() ? nullptr : boxes.back().Get(), untilTab, 0);
    boxes.push_back(box);
    if (end <= p) break;
    p = end;
  }
  std::vector<BoxRecord> out;
  out.reserve(boxes.size());
  for (const auto& b : boxes)
    out.push_back(BoxRecord{b->start, b->end, b->GetTrailingLength(), b->GetStartHang(), b->GetEndHang(), b->endsInTab,
                            b->KinsokuJoined, b->breakPenalty >= TXK::kNeverBreak});
  return out;
}

inline TXK::Array<unsigned short> List(const std::u16string& s) { return txktest::Units16(s); }

// A document whose paragraph sheet "Rules" carries a kinsoku set of the
// given lists (no set when all are empty) and the given options.
struct KinsokuLists {
  std::u16string noStart, noEnd, keep, hanging;
};

class BoxDocument : public txktest::ModelDocument {
public:
  TXK::ParagraphSheet::Handle Rules(const KinsokuLists& lists, bool keepTogether = true, bool hanging = false,
                                    std::int32_t burasagari = 1) {
    TXK::ConstAutoResource<TXK::JapaneseWordBreaks> set;
    if (!lists.noStart.empty() || !lists.noEnd.empty() || !lists.keep.empty() || !lists.hanging.empty()) {
      AutoPtr<TXK::JapaneseWordBreaks> kinsoku = Resources().KinsokuSet().Factory()->Create();
      TXK::JapaneseWordBreaks::KinsokuData& data = kinsoku->History().Writable();
      data.noStart = List(lists.noStart);
      data.noEnd = List(lists.noEnd);
      data.keep = List(lists.keep);
      data.hanging = List(lists.hanging);
      set = Resources().KinsokuSet().Add(kinsoku, false);
    }
    const std::string name = "Rules" + std::to_string(++count_);
    return AddParagraph(name.c_str(), [&](TXK::ParagraphSheet::Features& f) {
      if (set.IsSet()) f.Kinsoku.Set(set);
      f.KeepTogether.Set(keepTogether);
      f.Hanging.Set(hanging);
      f.BurasagariType.Set(burasagari);
    });
  }
  // A model of the text under the sheet.
  AutoPtr<TXK::TextModel> Text(const std::u16string& text, const TXK::ParagraphSheet::Handle& sheet) {
    AutoPtr<TXK::TextModel> m = Model(text);
    if (sheet.IsSet() && !text.empty()) txktest::SetParagraph(*m, 0, static_cast<std::int32_t>(text.size()), sheet);
    return m;
  }

private:
  int count_ = 0;
};

// A box of a horizontal line (the layout flag picks the x carets) that
// measures through the paragraph box's own operations.
class LineBox : public TXK::ParagraphBox {
public:
  explicit LineBox(TXK::StoryContext* story)
      : ParagraphBox(true, nullptr, story, AutoPtr<TXK::HyphenationParameters>()) {}
  void CollectChildBoxes(TXK::ComposerBoxList&) override {}
  void SplitAtWidth(Real, Real, Real, Real, AutoPtr<TXK::ComposerBox>&) override {}
};

// The characters [start, end) of the model appended to the buffer with one
// glyph each (the code unit as its ID) and one shadow-style record each, of
// default values: every record ends its glyph strike.
inline void AppendGlyphPerCharacter(TXK::GlyphRunBuffer& buffer, TXK::TextModel& model, std::int32_t start,
                                    std::int32_t end) {
  const std::int32_t n = end - start;
  std::vector<unsigned short> units;
  TXK::Array<AutoPtr<TXK::ShadowStyles>> styles;
  for (std::int32_t p = start; p < end; ++p) {
    units.push_back(model.CharacterAt(p));
    buffer.AppendGlyph(model.CharacterAt(p), 0, 0, 0, 0, 0);
    styles.Append(AutoPtr<TXK::ShadowStyles>(new TXK::ShadowStyles()));
  }
  buffer.AppendCharacters(units);
  buffer.AppendStyledRun(n, n, styles, true);
  buffer.Mapping()->AddCharacters(n);
}

// Every glyph-data run of the buffer made to end its glyph strike, so each
// style run is struck on its own.
inline void EndStrikeAtEveryRun(TXK::GlyphRunBuffer& buffer) {
  auto& runs = buffer.GlyphDataRun();
  for (std::int32_t r = 0; r < runs.RunCount(); ++r) {
    TXK::ShadowStyles changed = *runs.DataAt(r);
    changed.flagH = true;
    runs.SetRunDataAt(runs.CursorAtRunIndex(r),
                      AutoPtr<TXK::BaseUndoRunData>(AutoPtr<TXK::ShadowStyles>(new TXK::ShadowStyles(changed))));
  }
}

}  // namespace boxtest
