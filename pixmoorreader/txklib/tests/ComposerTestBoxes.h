// Test box kinds and cells for the line composer: boxes whose measures,
// break opportunities and splits a test sets, a recording kind that logs
// what the composer asks of it, and a rectangular cell with settable ranges.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TXKComposer.h"
#include "TXKComposerBox.h"
#include "TXKComposerCell.h"

namespace composertest {

using TXK::AutoPtr;
using TXK::ComposerBox;
using TXK::ComposerLineMetrics;
using TXK::ComposerRawWidths;
using TXK::Real;

// A word of width w followed by a space sp: alone and at a line end it
// measures w, at a line start or in the middle w + sp (so it gains sp when
// a box follows). The space's width is its word-space measure.
class WordBox : public ComposerBox {
public:
  WordBox(std::int32_t from, std::int32_t to, Real width, Real space = 0, Real penalty = 0)
      : word(width), space(space) {
    start = from;
    end = to;
    breakPenalty = penalty;
    metrics[0] = 12;  // leading
    metrics[4] = 10;  // height
    metrics[6] = 10;  // em extent
  }

  void ComputeMeasures(ComposerLineMetrics& out, ComposerRawWidths* alone, ComposerRawWidths* startWidths,
                       ComposerRawWidths* middle, ComposerRawWidths* endWidths, ComposerRawWidths* hungEnd) override {
    ++measured;
    aloneSlot_ = alone;
    if (log) log->push_back(id);
    out = metrics;
    Fill(alone, false);
    Fill(startWidths, true);
    Fill(middle, true);
    Fill(endWidths, false);
    Fill(hungEnd, false);
    if (hungEnd) hungEnd->m[0] = hang;
  }
  void CollectChildBoxes(TXK::ComposerBoxList& children) override {
    for (const auto& child : opportunities) children.Append(child);
  }
  void SplitAtWidth(Real width, Real, Real, Real, AutoPtr<ComposerBox>& tail) override {
    splitWidth = width;
    if (!splittable || width <= 0 || width >= word) return;
    // Characters of equal width: the head takes as many as fit.
    const std::int32_t count = end - start;
    const Real each = word / static_cast<Real>(count);
    std::int32_t fit = static_cast<std::int32_t>(width / each);
    if (fit < 1) fit = 1;
    if (fit >= count) return;
    auto* head = new WordBox(start, start + fit, each * static_cast<Real>(fit), 0, headPenalty);
    head->boxKind = 2;
    head->metrics = metrics;
    auto* rest = new WordBox(start + fit, end, word - each * static_cast<Real>(fit), space, breakPenalty);
    rest->metrics = metrics;
    rest->splittable = true;
    rest->prefix = AutoPtr<ComposerBox>(head);
    tail = AutoPtr<ComposerBox>(rest);
  }
  bool CanSplit() const override { return splittable; }
  bool IsWariChu() const override { return false; }
  void GetNaturalWidth(Real& width, bool, bool) override { width = word; }
  void WidthBeforeCharacter(Real& width, char16_t unit) const override {
    const auto at = text.find(unit);
    width = at == std::u16string::npos ? word : word * static_cast<Real>(at) / static_cast<Real>(text.size());
  }
  void WidthFromCharacter(Real& width, char16_t unit) const override {
    const auto at = text.find(unit);
    width = at == std::u16string::npos ? 0 : word - word * static_cast<Real>(at) / static_cast<Real>(text.size());
  }
  bool ContainsCharacter(char16_t unit) const override { return text.find(unit) != std::u16string::npos; }
  bool AllowsOverfullLine() const override { return overfullAllowed; }

  Real word;
  Real space;
  Real hang = 0;
  Real headPenalty = 0;
  Real letterBase = 0;
  // Added to the width of the box alone on a line.
  Real aloneExtra = 0;
  Real mojiShrink = 0;
  ComposerLineMetrics metrics;
  bool splittable = false;
  bool overfullAllowed = false;
  std::u16string text;
  std::vector<TXK::ConstAutoPtr<ComposerBox>> opportunities;
  std::int32_t measured = 0;
  Real splitWidth = -1;
  // Measuring appends id to log when one is set.
  std::vector<std::int32_t>* log = nullptr;
  std::int32_t id = 0;

private:
  ComposerRawWidths* aloneSlot_ = nullptr;
  void Fill(ComposerRawWidths* raw, bool followed) const {
    if (!raw) return;
    raw->m[0] = followed ? word + space : word;
    if (raw == aloneSlot_) raw->m[0] += aloneExtra;
    raw->m[1] = followed ? space : 0;
    raw->m[2] = letterBase;
    raw->m[4] = -mojiShrink;
  }
};

// A break opportunity inside a box: the tail from 'at' with its head.
inline TXK::ConstAutoPtr<ComposerBox> Opportunity(const WordBox& box, std::int32_t at, Real headWidth,
                                                  std::int32_t headKind = 1) {
  auto* head = new WordBox(box.start, at, headWidth);
  head->boxKind = headKind;
  head->metrics = box.metrics;
  auto* tail = new WordBox(at, box.end, box.word - headWidth, box.space, box.breakPenalty);
  tail->metrics = box.metrics;
  tail->prefix = AutoPtr<ComposerBox>(head);
  return TXK::ConstAutoPtr<ComposerBox>(AutoPtr<ComposerBox>(tail));
}

// A rectangular cell of the given kind: one range (0, width) for any band
// inside its height, or the ranges a test sets.
class RectCell : public TXK::ComposerCell {
public:
  RectCell(Real width, Real height, std::int32_t kind = 1) : width_(width), height_(height), kind_(kind) {}

  void LineRanges(TXK::CellRanges& ranges, const TXK::CellBand& band) const override {
    ranges.RemoveAll();
    ++asked;
    if (!band.full && TXK::RealsClose(band.top, band.bottom)) return;
    if (band.top < -TXK::kRealTolerance || band.bottom - height_ > TXK::kRealTolerance) return;
    if (!custom.empty()) {
      for (const auto& r : custom)
        if (band.top >= r.from && band.top < r.to)
          for (const auto& range : r.ranges) ranges.Append(range);
      return;
    }
    ranges.Append(TXK::CellRange{0, TXK::ToFixed(width_), true});
  }
  TXK::Fixed Width() const override { return TXK::ToFixed(width_); }
  Real RowHeight() const override { return height_; }
  bool IsHorizontal() const override { return true; }
  std::int32_t FrameKind() const override { return kind_; }
  TXK::FrameBaselineAlignment FirstBaselineAlignment() const override { return TXK::FrameBaselineAlignment(); }
  void AutoPathSpacing(Real, Real) const override {}
  bool HasUniformRanges() const override { return custom.empty(); }

  // Ranges for bands whose top lies in [from, to).
  struct Rows {
    Real from;
    Real to;
    std::vector<TXK::CellRange> ranges;
  };
  std::vector<Rows> custom;
  mutable std::int32_t asked = 0;

private:
  Real width_;
  Real height_;
  std::int32_t kind_;
};

inline TXK::CellRange Range(Real from, Real to) { return TXK::CellRange{TXK::ToFixed(from), TXK::ToFixed(to), true}; }

// A paragraph of word boxes with the lists the composer and its caller keep.
struct Paragraph {
  std::vector<WordBox*> boxes;
  TXK::ComposerBoxList list{0, 8};

  WordBox& Add(Real width, Real space = 0, Real penalty = 0, std::int32_t characters = 4) {
    const std::int32_t from = boxes.empty() ? 0 : boxes.back()->end;
    auto* box = new WordBox(from, from + characters, width, space, penalty);
    list.Append(TXK::ConstAutoPtr<ComposerBox>(AutoPtr<ComposerBox>(box)));
    boxes.push_back(box);
    return *box;
  }
};

// One cell list and a composer over it.
struct CellFrame {
  explicit CellFrame(Real width = 100, Real height = 1000, std::int32_t kind = 1) : cell(width, height, kind) {
    cells.Append(&cell);
  }
  void Begin(TXK::Composer& composer, const Paragraph& paragraph) {
    composer.BeginItems(&cells, 0, cells.Length(), 0, true);
    composer.SetEndOfParagraphBox(paragraph.list);
  }
  RectCell cell;
  TXK::ComposerCellList cells{0, 8};
};

}  // namespace composertest
