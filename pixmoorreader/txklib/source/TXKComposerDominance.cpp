// The dominance rule of the break search. In one tall cell whose free
// stretches do not depend on depth, the states of a box differ only in how
// far down the line starts and how many lines came before, so a paragraph of
// n boxes makes states that grow with n squared. Where nothing else can tell
// two such states apart, the dearer one is left unexpanded.
//
// Why the result stays the same: every line from the dearer state S is a line
// from the cheaper keeper K with the same cost, so each way on from S has a
// way on from K that stays cheaper (the margin outlasts one rounding step per
// line) and no cheapest break sequence passes through S; states pop in one
// fixed order, so the offers left keep their order and their ties.
#include <cmath>

#include <algorithm>

#include "TXKComposer.h"

namespace TXK {

namespace {

// Everything but the depth, the line number and the header.
bool SameFuture(const SegmentStart& a, const SegmentStart& b) {
  for (std::int32_t i = 0; i < 11; ++i)
    if (a.metrics[i] != b.metrics[i]) return false;
  return a.cells == b.cells && a.cellIndex == b.cellIndex && a.cellWord == b.cellWord &&
         a.cellAlignment == b.cellAlignment && a.origin.x == b.origin.x && a.origin.y == b.origin.y &&
         a.interval == b.interval && a.hyphenatedLines == b.hyphenatedLines && a.metricsChanged == b.metricsChanged &&
         a.splitAllowed == b.splitAllowed && a.tabFirst == b.tabFirst && a.tabSecond == b.tabSecond &&
         a.tabFlag == b.tabFlag && a.kind == b.kind && a.mayEnd == b.mayEnd;
}

enum : std::int32_t { kDominanceFailed = 0, kDominanceHeld = 1, kDominanceGuessedLow = 2 };

// The gap between two neighbouring floats at the magnitude of v.
double FloatStep(double v) {
  const float f = static_cast<float>(v);
  return static_cast<double>(std::nextafter(f, kNeverBreak)) - f;
}

}  // namespace

// The rule holds only where the proof above does: the every-line search
// without line-count rules or a cost budget, one last area cell with uniform
// stretches, tall enough for a line per box, a chain of boxes with one
// position each, the same metrics, no tab, break opportunity or drop cap, and
// none wider alone than the narrowest line (so no line is skipped or split).
bool Composer::PrepareDominance() {
  dominance_.box = nullptr;
  dominance_.keeper = nullptr;
  dominance_.skipped = 0;
  dominance_.leastEstimate = kNeverBreak;
  dominance_.starts.clear();
  if (!dominanceAllowed_ || singlePath_ || maximumLineCountSet_ || !RealsClose(lineCountWeight_, 0) ||
      leadingType_ != 0 || pointText_ || !(bestCost_ >= kNeverBreak) || !(lineLimit_ > 0))
    return false;
  if (!cells_ || firstIndex_ < 0 || firstIndex_ != cells_->Length() - 1) return false;
  const ComposerCell* cell = (*cells_)[firstIndex_];
  if (!cell || cell->FrameKind() != 1 || !cell->HasUniformRanges()) return false;
  const double rowHeight = cell->RowHeight();
  if (!(startOffset_ >= 0) || !std::isfinite(rowHeight)) return false;
  std::int32_t previousEnd = INT32_MIN;
  std::int32_t count = 0;
  for (ComposerBox* box = firstBox_.object; box && box != EndBox(); box = box->FollowingBox()) {
    if (box->endOfParagraph || box->endsInTab || box->dropCapLines != 1 || box->prefix ||
        box->attachedBoxes.Length() > 0 || !(box->start < box->end) || !(previousEnd <= box->start))
      return false;
    previousEnd = box->end;
    ++count;
  }
  if (count < dominanceLeastBoxes_) return false;
  dominance_.starts.reserve(static_cast<std::size_t>(count));
  const ComposerLineMetrics* shared = nullptr;
  for (ComposerBox* box = firstBox_.object; box && box != EndBox(); box = box->FollowingBox()) {
    box->EnsureSummaries(*this);
    box->EnsureChildBoxes(*this);
    if (box->childBoxes.Length() > 0) return false;
    if (!shared) shared = &box->measures.metrics;
    for (std::int32_t i = 0; i < 11; ++i)
      if (box->measures.metrics[i] != (*shared)[i]) return false;
    dominance_.starts.push_back(box->start);
  }
  if (!shared) return false;
  // Lines start from empty metrics, so each line's metrics are the boxes'
  // raised to 0, and every line's band is the same: its one stretch must be
  // wide enough after the indents (the first line's too) for any box alone,
  // and a line advance must find room at once, or its cost would grow with
  // the depth.
  const Real leading = std::max<Real>((*shared)[0], 0);
  const Real height = std::max<Real>((*shared)[4], 0);
  const Real extent = std::max<Real>((*shared)[6], 0);
  const bool horizontal = cell->IsHorizontal();
  const Real position = horizontal ? startOffset_ + height : startOffset_ + height / 2;
  Real band[2] = {0, 0};
  if (!LineBand(position, cell->RowHeight(), extent, height, horizontal, band)) return false;
  CellRanges ranges;
  const Real scan = startOffset_ > 0.01f ? startOffset_ : 0.01f;
  cell->LineRanges(ranges, CellBand{scan, scan, true});
  bool room = false;
  for (std::int32_t i = 0; i < ranges.Length() && !room; ++i)
    room = static_cast<std::int64_t>(ranges[i].maximum) - ranges[i].minimum >= 1;
  if (!room) return false;
  cell->LineRanges(ranges, CellBand{band[0], band[1], false});
  if (ranges.Length() != 1) return false;
  const std::int64_t firstIndent = itemsFlag_ && firstLineIndent_ > 0 ? firstLineIndent_ : 0;
  const std::int64_t narrowest = static_cast<std::int64_t>(ranges[0].maximum) - ranges[0].minimum -
                                 GetEffectiveStartIndent() - GetEffectiveEndIndent() - firstIndent;
  if (narrowest <= 0) return false;
  for (ComposerBox* box = firstBox_.object; box && box != EndBox(); box = box->FollowingBox()) {
    const ComposerWidthSummary& alone = box->Summary(kVariantAlone);
    if (alone.overflow || std::max(alone.minimum, alone.natural) > narrowest) return false;
  }
  // With one line per box at most, the lowest top is bounded, rounding
  // included, and far enough above the bottom for a band.
  const double lines = static_cast<double>(dominance_.starts.size()) + 2;
  const double lowest = (startOffset_ + lines * leading) * (1 + lines / 8388608.0) + 1;
  // Distinct line numbers keep distinct tops (steps of 1 against float steps
  // of at most 1/8 below 2^20), so no two states share a place in the heap.
  return leading >= 1 && lowest < 1048576.0 && lowest + height + extent + 1 < rowHeight;
}

bool Composer::IsDominated(const SegmentStart& state) {
  const ComposerBox* box = state.box.object;
  if (!box || box->endOfParagraph) return false;
  if (box != dominance_.box) {
    // The states of a box pop one after another, after every offer into them.
    dominance_.box = box;
    dominance_.keeper = nullptr;
    for (const SegmentStart* s = box->cachedBreak; s; s = s->nextAtBox)
      if (!dominance_.keeper || s->cost < dominance_.keeper->cost) dominance_.keeper = s;
    const auto at = std::lower_bound(dominance_.starts.begin(), dominance_.starts.end(), box->start);
    const double count = static_cast<double>(dominance_.starts.size());
    const double ordinal = static_cast<double>(at - dominance_.starts.begin());
    // At most one line per box to the end. The winner's cost is guessed from
    // the keeper's and checked when the search ends.
    const double linesLeft = count - ordinal;
    if (dominance_.known > 0)
      dominance_.estimate = dominance_.known;
    else
      dominance_.estimate = 16 * (static_cast<double>(dominance_.keeper->cost) + 1) * (count + 1) / (ordinal + 1);
    // Guesses from the first boxes are too rough to use.
    const bool usable = (dominance_.known > 0 || ordinal >= 16 || 2 * ordinal >= count) && dominance_.estimate < 1e30;
    dominance_.margin = usable ? (linesLeft + 1) * 2 * FloatStep(dominance_.estimate) : -1;
  }
  const SegmentStart* keeper = dominance_.keeper;
  if (!keeper || keeper == &state || dominance_.margin < 0 || !SameFuture(*keeper, state)) return false;
  if (!(static_cast<double>(state.cost) - keeper->cost > dominance_.margin)) return false;
  if (dominance_.estimate < dominance_.leastEstimate) dominance_.leastEstimate = dominance_.estimate;
  ++dominance_.skipped;
  return true;
}

// The proof needs the winner's cost at most every guess made, and the cost
// budget wide enough that no line range depended on the cost so far.
// Paragraph ends of equal cost are decided by the order they were first
// reached in, which skipped states can change: a tie is left to the plain
// search.
std::int32_t Composer::DominanceHeld(Real& winnerCost) const {
  const SegmentStart* winner = nullptr;
  bool tied = false;
  for (const SegmentStart* s = endBox_ ? endBox_->cachedBreak : nullptr; s; s = s->nextAtBox) {
    if (!winner || s->cost < winner->cost) {
      winner = s;
      tied = false;
    } else if (s->cost == winner->cost) {
      tied = true;
    }
  }
  if (!winner || tied) return kDominanceFailed;
  winnerCost = winner->cost;
  const Real budget = bestCost_ - winner->cost;
  if (!(budget >= lineLimit_)) return kDominanceFailed;
  return static_cast<double>(winner->cost) <= dominance_.leastEstimate ? kDominanceHeld : kDominanceGuessedLow;
}

void Composer::SearchWithDominance(MContinueCallback& callback) {
  dominance_.known = 0;
  SearchFromSeed(callback);
  Real winnerCost = 0;
  if (dominance_.skipped == 0) return;
  std::int32_t held = DominanceHeld(winnerCost);
  if (held == kDominanceHeld) return;
  ++counters_.searchesRepeated;
  ClearStates();
  if (held == kDominanceGuessedLow) {
    // A guess fell below the winner's cost, so its margins may have been
    // too thin. The cost found is at least the true winner's: a guess that
    // cannot fall short.
    dominance_.known = winnerCost;
    SearchFromSeed(callback);
    if (dominance_.skipped == 0 || DominanceHeld(winnerCost) == kDominanceHeld) return;
    ++counters_.searchesRepeated;
    ClearStates();
  }
  dominance_.active = false;
  SearchFromSeed(callback);
}

void Composer::ClearStates() {
  pool_.Reset();
  heap_.Empty();
  for (ComposerBox* box = firstBox_.object; box; box = box->FollowingBox()) box->cachedBreak = nullptr;
  if (endBox_) endBox_->cachedBreak = nullptr;
  dominance_.box = nullptr;
  dominance_.keeper = nullptr;
  dominance_.skipped = 0;
  dominance_.leastEstimate = kNeverBreak;
}

}  // namespace TXK
