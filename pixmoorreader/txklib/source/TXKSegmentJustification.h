// The opportunities of the Roman full-justification step: what is left of a
// justified line's width goes in equal parts to each glyph of the content
// boxes (a glyph range each) and to each TCY box (one opportunity each).
// The segment strike's DistributeOverBoxes, BoxCapacity, GiveToBoxes and
// JustifyGlyphs (declared with the segment strike) use them.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKBaseUndoRun.h"
#include "TXKGlyphAdjustments.h"
#include "TXKTypes.h"

namespace TXK {

class TCYBox;

class RomanFullJustificationHelper : public TXKAlloc::Object {
public:
  virtual ~RomanFullJustificationHelper() {}
  virtual std::int32_t GetOpportunityCount() const = 0;
  // Hands amount to each opportunity.
  virtual void Apply(const Real& amount, UndoRun<GlyphAdjustments>& adjustments) = 0;
};

// The glyphs [first, end) of the line's glyph run: each gets the amount
// added to its BackFixed.
class GlyphRangeFullJustificationAdjuster : public RomanFullJustificationHelper {
public:
  GlyphRangeFullJustificationAdjuster(std::int32_t first, std::int32_t end) : first_(first), end_(end) {}
  std::int32_t GetOpportunityCount() const override { return end_ - first_; }
  void Apply(const Real& amount, UndoRun<GlyphAdjustments>& adjustments) override;

  std::int32_t First() const { return first_; }
  std::int32_t End() const { return end_; }

private:
  std::int32_t first_;
  std::int32_t end_;
};

// A TCY group takes its share as one: its JustificationExtra.
class TCYBoxFullJustificationAdjuster : public RomanFullJustificationHelper {
public:
  explicit TCYBoxFullJustificationAdjuster(const AutoPtr<TCYBox>& box) : box_(box) {}
  std::int32_t GetOpportunityCount() const override { return 1; }
  void Apply(const Real& amount, UndoRun<GlyphAdjustments>& adjustments) override;

  const AutoPtr<TCYBox>& Box() const { return box_; }

private:
  AutoPtr<TCYBox> box_;
};

// The helpers of one line, in box order.
using RomanFullJustificationHelpers = StaticArray<AutoPtr<RomanFullJustificationHelper>, 100>;

}  // namespace TXK
