// Per-glyph widening and narrowing: front and back amounts, scaled by the
// advance or fixed, or a fixed advance; a chain of steps that builds such a
// record; the flat runs of them kept by glyph strikes and the transfers
// between flat runs and undoable run arrays. Also the default-value objects
// of the frame's alignment and path data and the value iterators over a
// matrix and a range.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKBaseUndoRun.h"
#include "TXKFlatRun.h"
#include "TXKLineAdjustments.h"
#include "TXKMatrix.h"
#include "TXKRange.h"
#include "TXKStreamable.h"
#include "TXKUndoChunkArray.h"
#include "TXKUndoRunData.h"
#include "TXKValueTypes.h"
#include "TXKVirtualContainer.h"

namespace TXK {

class GlyphAdjustments : public BaseUndoRunData {
public:
  GlyphAdjustments() = default;
  GlyphAdjustments(const GlyphAdjustments&) = default;
  GlyphAdjustments& operator=(const GlyphAdjustments&) = default;

  void Stream(TXK::Stream& stream) override;
  // Slot 6: equal records merge.
  bool CanMergeWith(const BaseUndoRunData& next) const override;
  bool HasValue() const override { return false; }
  // Amounts within 0.005, the same fixed-advance flag (and advance within
  // 0.005 when set), the same two flags.
  bool operator==(const GlyphAdjustments& other) const;
  bool operator!=(const GlyphAdjustments& other) const { return !(*this == other); }
  void Apply(Real* advance, Real* origin, Real em) const;

  Real frontScale = 0;
  Real backScale = 0;
  Real frontFixed = 0;
  Real backFixed = 0;
  Real fixedAdvance = 0;
  bool fixedAdvanceSet = false;
  bool baseOnEm = false;
  bool containsAutoTsume = false;
};

// Kinds 2 FrontFixed, 3 FrontScale, 4 BackFixed, 5 BackScale; others add
// nothing.
class GlyphAdjustmentStep : public TXKAlloc::Object {
public:
  GlyphAdjustmentStep(std::int32_t kind, Real amount, const AutoPtr<GlyphAdjustmentStep>& next)
      : kind(kind), amount(amount), next(next) {}
  AutoPtr<GlyphAdjustments> Evaluate(const GlyphAdjustments& base) const;

  // Adds a step's amount to its kind's field of r, unless r fixes its
  // advance.
  static void Add(GlyphAdjustments& r, std::int32_t kind, Real amount) {
    if (r.fixedAdvanceSet) return;
    switch (kind) {
      case 2: r.frontFixed += amount; break;
      case 3: r.frontScale += amount; break;
      case 4: r.backFixed += amount; break;
      case 5: r.backScale += amount; break;
      default: break;
    }
  }
  // What a lone step (no next step) evaluates to over base, by value: a
  // pass writing one record a run piece needs no heap copy of it first.
  static GlyphAdjustments AddedAlone(std::int32_t kind, Real amount, const GlyphAdjustments& base) {
    GlyphAdjustments r(base);
    Add(r, kind, amount);
    return r;
  }

  std::int32_t kind;
  Real amount;
  AutoPtr<GlyphAdjustmentStep> next;
};

// The first-baseline alignment's kinds, for its default-value object.
enum FrameBaselineAlignmentFlags : std::int32_t {};
using FrameBaselineAlignmentDefault =
    StreamableDefaultTemplate2<FrameBaselineAlignment, FrameBaselineAlignmentFlags, double>;

// The six values of a matrix (end 6) and the two ends of a range (end 2);
// a step from the end starts again at the first value.
class MatrixIterator {
public:
  using value_type = Real;
  explicit MatrixIterator(Matrix* m, std::int32_t index = 0) : m_(m), index_(index) {}
  bool More() const { return index_ < 6; }
  void Next() { index_ = (index_ + 1) % 7; }
  void Advance(std::int32_t n) {
    for (; n > 0 && More(); --n) Next();
  }
  void ToEnd() { index_ = 6; }
  Real& Current() const;
  void InsertCopy(const Real& value) { Current() = value; }
  std::int32_t Index() const { return index_; }

private:
  Matrix* m_;
  std::int32_t index_;
};

class PairIterator {
public:
  using value_type = Real;
  explicit PairIterator(InclusiveRange<Real>* r, std::int32_t index = 0) : r_(r), index_(index) {}
  bool More() const { return index_ < 2; }
  void Next() { index_ = (index_ + 1) % 3; }
  void Advance(std::int32_t n) {
    for (; n > 0 && More(); --n) Next();
  }
  void ToEnd() { index_ = 2; }
  Real& Current() const { return index_ == 0 ? r_->minimum : r_->maximum; }
  void InsertCopy(const Real& value) { Current() = value; }
  std::int32_t Index() const { return index_; }

private:
  InclusiveRange<Real>* r_;
  std::int32_t index_;
};

template <class V, class I>
class ValueContainer : public VirtualContainer<Real> {
public:
  explicit ValueContainer(V* value) : value_(value) {}
  AutoPtr<VirtualIterator<Real>> NewIterator() override {
    return AutoPtr<VirtualIterator<Real>>(AutoPtr<SimpleVirtualIterator<I>>(new SimpleVirtualIterator<I>(I(value_))));
  }
  void Clear(std::int32_t) override {}

private:
  V* value_;
};
using MatrixContainer = ValueContainer<Matrix, MatrixIterator>;
using PairContainer = ValueContainer<InclusiveRange<Real>, PairIterator>;

// ---- flat runs of glyph adjustments and their undo runs ------------------------

using GlyphAdjustmentsRun = UndoRun<GlyphAdjustments>;
using GlyphAdjustmentsFlatRun = FlatRun<GlyphAdjustments>;
inline constexpr const char* kBaseUndoRunSource = "txklib/source/TXKBaseUndoRun";

// The runs covering one range given by two positions of the run array
// (ApplesAndOrangesException 438 for positions of different arrays).
void FlatCopyRange(GlyphAdjustmentsFlatRun& flat, GlyphAdjustmentsRun& runs, const RunPosition& start,
                   const RunPosition& end);
void FlatCopyRanges(GlyphAdjustmentsFlatRun& flat, GlyphAdjustmentsRun& runs,
                    const Array<ExclusiveRange<std::int32_t>>& ranges);
// A flat copy of the runs a range covers (ApplesAndOrangesException 494
// for positions of different arrays).
GlyphAdjustmentsFlatRun MakeFlatRun(const RunRange<RunPosition>& range);
void ApplyFlatRun(GlyphAdjustmentsRun& runs, std::int32_t position, const GlyphAdjustmentsFlatRun& flat);
void OverwriteFromFlatRun(GlyphAdjustmentsRun& runs, std::int32_t position, const GlyphAdjustmentsFlatRun& flat);
void ReplaceAllFromFlatRun(GlyphAdjustmentsRun& runs, const GlyphAdjustmentsFlatRun& flat);

// The factory of glyph adjustments for undo runs.
using GlyphAdjustmentsFactory = DynamicFactory<GlyphAdjustments, BaseUndoRunData>;

}  // namespace TXK
