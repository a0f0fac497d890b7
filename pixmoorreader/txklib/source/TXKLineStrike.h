// The strike of one composed line: its baseline, the composer's line
// metrics and its selection extents, over the segment strikes (a list label
// among them) that hold its glyphs.
//
// For now the line carries its members, its stream form, its tag, copy,
// equivalence and visit: what the strike factory and the frame strike need.
// Building a line from composed segments and its own character slots come
// with the line's composition.
#pragma once

#include <cstdint>

#include "TXKGroupCharacterStrike.h"
#include "TXKLineAdjustments.h"

namespace TXK {

class FrameStrike;

class LineStrike : public BoxSelectGroupCharacterStrike {
public:
  // Everything 0 and the default baseline alignment (the factory's object
  // before streaming).
  LineStrike() = default;
  LineStrike(const LineStrike& other) = default;
  ~LineStrike() override {}

  // From version 3 "Baseline" with its default; before, "Baseline",
  // "Leading", "EMHeight" and "DHeight". Then "SelectionAscent" and
  // "SelectionDescent" with their defaults, then the group.
  void Stream(TXK::Stream& stream) override;
  const char* Tag(std::int32_t version) const override { return kLineStrikeTag.For(version); }
  // The group's test, then baseline and selection extents within 0.1.
  bool IsEquivalent(const VirtualStrike& other) const override;
  AutoPtr<VirtualStrike> Clone() const override;
  void Accept(VirtualStrikeOutlinePlayer& player) override;

private:
  // The rendered text reads these through the frame strike's accessors.
  friend class FrameStrike;

  Real baseline_ = 0;
  Real selectionAscent_ = 0;
  Real selectionDescent_ = 0;
  ComposerLineMetrics metrics_;
  FrameBaselineAlignment baselineAlignment_;
  bool lastBoxKind2_ = false;
  bool lastBoxKind1_ = false;
};

}  // namespace TXK
