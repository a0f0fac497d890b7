// The working record of one segment (one line, or one piece of a line where
// an area cell leaves several intervals at that height): it adds up the
// boxes' width summaries, assigns tabs, finds the cell interval it
// occupies, tells whether it is too short or too long, works out the spacing
// adjustments, badness, cost and alignment offset of the line, and runs the
// steps of the composer's break search from its start.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKComposerBox.h"
#include "TXKComposerCell.h"
#include "TXKLineAdjustments.h"
#include "TXKSegmentStart.h"
#include "TXKTabStops.h"
#include "TXKTypes.h"

namespace TXK {

class Composer;

// Acceptable widths of a segment (16.16).
struct WidthRange {
  Fixed minimum = 0;
  Fixed maximum = 0;
  bool inclusive = true;
};

// What the single-line search keeps: the best line end found so far.
struct SegmentSearch {
  bool kept = false;
  SegmentStart ending;
  SegmentStart start;
};

// Result codes of the builder's steps.
enum SegmentCode : std::int32_t {
  kSegmentFine = 0,
  kSegmentMayNotGrow = 1,
  kSegmentNoRoom = 2,
  kSegmentRejected = 3,
  kSegmentRefit = 4,
  kSegmentOutOfCells = 5,
};

class SegmentBuilder {
public:
  SegmentBuilder(SegmentStart* start, Composer& composer);
  SegmentBuilder(const SegmentBuilder&) = default;
  SegmentBuilder& operator=(const SegmentBuilder&) = default;

  // Widths, tabs, fit and cost.
  std::int32_t AppendBox(const BoxLink& box);
  void GetSlack(Fixed& slack, bool& punctuationKept);
  Fixed GetRemainingWidth() const;
  Real GetTabTotal(bool includePending) const;
  Real GetLastTabWidth() const;
  void ApplyAlignmentToLastTab();
  bool IsTooShort(const WidthRange& range) const;
  bool IsTooLong(const WidthRange& range) const;
  Real ComputeBadness(ComposerLineAdjustments& adjustments, Real& offset);
  Real ComputeCost(ComposerLineAdjustments& adjustments, Real& offset);
  Point<Real> GetOrigin(const SegmentStart& start) const;
  ComposerTrailingSummary GetTrailingSummary() const;
  // The width range for the segment's line: the budget's range, or
  // (0, right - left) for a last line that is not justified.
  WidthRange LineRange() const;

  // Cell geometry.
  std::int32_t GetCellIntervals(Array<SegmentInterval>& intervals) const;
  bool NextInterval(SegmentInterval& interval) const;
  bool AdvanceLine(ComposerCellPosition& position, SegmentInterval& interval, ComposerLineMetrics& metrics,
                   bool& changed, Real& cost, std::int32_t step) const;
  std::int32_t FitToCell();
  std::int32_t UpdateMetrics(const ComposerBox& box, const ComposerLineMetrics& boxMetrics);
  void CopyFit(const SegmentBuilder& other);

  // The search steps.
  std::int32_t ComposeSegment(SegmentSearch& search);
  void TryLineEnd(SegmentSearch& search, Real extraCost);
  void TryBreakOpportunities(SegmentSearch& search);
  void SplitOverfullBox(Fixed overflow, SegmentSearch& search);
  void SkipSegment(std::int32_t kind, Real extraCost, bool splitFlag, std::int32_t fourth);
  void RestartLine();
  std::int32_t AppendUpTo(const BoxLink& target);

  // The line class.
  bool IsEmpty() const { return nextBox.object == firstBox.object; }
  bool IsLastLine() const { return nextBox.object && nextBox.object->endOfParagraph; }
  bool IsSingleBoxLine() const { return firstBox.object != nextBox.object && firstBox.object == lastBox.object; }
  // The alignment that applies, with the single-box replacement.
  std::int32_t Alignment() const;
  bool IsJustified() const { return Alignment() == 3; }
  // May the segment take another box.
  bool MayGrow() const;
  // The three spacing adjustments of a justified Roman line.
  void ComputeSpacingAdjustments(ComposerLineAdjustments& adjustments, Real slack) const;

  ComposerWidthSummary totals;
  BoxLink firstBox;
  BoxLink lastBox;
  BoxLink nextBox;
  Composer* composer;
  SegmentStart* start;
  ComposerLineMetrics metrics;
  Real top = 0;
  bool metricsPending = false;
  bool horizontal = true;
  FrameBaselineAlignment baselineAlignment;
  std::int32_t cellKind = 1;
  Fixed left = 0;
  Fixed right = 0;
  bool intervalFlag = true;
  WidthRange widthRange;
  bool breakTried = false;
  Array<TabAssignment> tabs{0, 8};
  bool tabAlignmentApplied = false;
  TabStop pendingTab;
  bool tabPending = false;
  bool endsInTab = false;

private:
  const ComposerCell* CurrentCell() const;
  void AddSummary(const ComposerWidthSummary& summary);
  void AddTab(ComposerBox& box);
  void ResolvePendingTab(ComposerBox& box);
  void SettleTab();
  void ComputeWidthRange();
  bool IsRightToLeft() const;
};

}  // namespace TXK
