#include "TXKLineStrike.h"

#include <cmath>

#include "TXKStream.h"
#include "TXKValueTypes.h"

namespace TXK {

namespace {

// Baselines and extents compare within 0.1, both ends included.
constexpr Real kLineTolerance = 0.1f;

bool Within(Real a, Real b) { return std::fabs(a - b) <= kLineTolerance; }

}  // namespace

void LineStrike::Stream(TXK::Stream& stream) {
  const StreamKey baseline{"Baseline", 10, 2};
  if (IsStreamVersion3OrLater(stream)) {
    stream.StreamRealWithDefault(&baseline_, baseline, 0);
  } else {
    stream.StreamReal(&baseline_, baseline);
    stream.StreamReal(&metrics_.m[0], StreamKey{"Leading", 11, 2});
    stream.StreamReal(&metrics_.m[1], StreamKey{"EMHeight", 12, 2});
    stream.StreamReal(&metrics_.m[4], StreamKey{"DHeight", 13, 2});
  }
  stream.StreamRealWithDefault(&selectionAscent_, StreamKey{"SelectionAscent", 14, 2}, 0);
  stream.StreamRealWithDefault(&selectionDescent_, StreamKey{"SelectionDescent", 15, 2}, 0);
  GroupStrike::Stream(stream);
}

bool LineStrike::IsEquivalent(const VirtualStrike& other) const {
  if (!GroupStrike::IsEquivalent(other))
    return false;
  const auto* line = dynamic_cast<const LineStrike*>(&other);
  return line != nullptr && Within(baseline_, line->baseline_) && Within(selectionAscent_, line->selectionAscent_) &&
         Within(selectionDescent_, line->selectionDescent_);
}

AutoPtr<VirtualStrike> LineStrike::Clone() const { return AutoPtr<VirtualStrike>(new LineStrike(*this)); }

void LineStrike::Accept(VirtualStrikeOutlinePlayer& player) {
  player.VisitLine(*this, 0);
  VisitChildren(player);
  player.VisitLine(*this, 1);
}

}  // namespace TXK
