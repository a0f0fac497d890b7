// One break state of the composer's search: where a segment may begin (a
// box, a cell position, a height and an interval) and what the chain of
// segments ending there has cost; and the composed segment the search hands
// out for each line.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKComposerBox.h"
#include "TXKComposerCellPosition.h"
#include "TXKLineAdjustments.h"
#include "TXKRange.h"
#include "TXKTypes.h"

namespace TXK {

class SegmentBuilder;

// The horizontal interval of a segment in 16.16; empty while its start is
// not before its end.
struct SegmentInterval {
  Fixed start = 0;
  Fixed end = 0;
  bool inclusive = true;

  bool IsEmpty() const { return !(start < end); }
  bool operator==(const SegmentInterval& other) const {
    return start == other.start && end == other.end && inclusive == other.inclusive;
  }
};

struct SegmentStart {
  SegmentStart() = default;
  // A start at a cell position; the header is that of a paragraph's start.
  SegmentStart(std::int32_t position, const ComposerCellList* cells, std::int32_t cellIndex, Real top,
               bool cellAlignment, Point<Real> origin, SegmentInterval interval, const ComposerLineMetrics& metrics,
               bool splitAllowed, std::int32_t hyphenatedLines, bool metricsChanged);
  // The record of a segment that ends here: the header only.
  SegmentStart(const BoxLink& box, SegmentStart* previous, Real cost, const ComposerLineAdjustments& adjustments,
               Real offset, Fixed slack);

  ComposerCellPosition CellPosition() const { return ComposerCellPosition{cells, cellIndex, top, cellWord}; }
  void SetCellPosition(const ComposerCellPosition& p) {
    cells = p.cells;
    cellIndex = p.index;
    top = p.offset;
    cellWord = p.extra;
  }
  // The header: box, cost, previous, adjustments, offset and slack.
  void CopyHeader(const SegmentStart& from);
  // Better: a start with a box before one without; then the lower cost;
  // exactly equal costs by the smaller slack.
  bool IsBetterThan(const SegmentStart& other) const;
  // The same break: cell, offset within 0.005, tab state, metrics, line
  // number and may-end flag.
  bool IsSameBreak(const SegmentStart& other) const;
  // The heap order: text position, then cell position.
  bool IsBeforeInHeap(const SegmentStart& other) const;

  BoxLink box;
  Real cost = 0;
  SegmentStart* previous = nullptr;
  ComposerLineAdjustments adjustments;
  Real offset = 0;
  Fixed slack = 0;
  std::int32_t position = 0;
  const ComposerCellList* cells = nullptr;
  std::int32_t cellIndex = 0;
  Real top = 0;
  bool cellAlignment = false;
  Point<Real> origin;
  SegmentInterval interval;
  ComposerLineMetrics metrics;
  std::int32_t hyphenatedLines = 0;
  SegmentStart* nextAtBox = nullptr;
  bool metricsChanged = false;
  bool splitAllowed = false;
  // Kept beside them for the composer's search.
  std::int32_t cellWord = 0;
  std::int32_t tabFirst = 0;
  std::int32_t tabSecond = 0;
  bool tabFlag = true;
  std::int32_t lineNumber = 0;
  std::int32_t kind = 0;
  bool mayEnd = true;
  bool inHeap = false;
};

// A tab of a segment: where it is, how wide it became and where it starts.
struct TabAssignment {
  std::int32_t position = 0;
  Real width = 0;
  Real tabStart = 0;
  StaticArray<unsigned short, 32> leader;
  bool hasLeader = false;
};

// One composed line: its boxes, then what the composer and the builder
// give it.
class ComposedSegment : public Array<ConstAutoPtr<ComposerBox>> {
public:
  ComposedSegment() : Array<ConstAutoPtr<ComposerBox>>(0, 8) {}
  ComposedSegment(Real firstValue, std::int32_t valueA, std::int32_t valueB, const std::int32_t startValues[3],
                  const SegmentBuilder& builder, const ComposerLineAdjustments& adjustments,
                  const Array<TabAssignment>& tabs, std::int32_t valueC, std::int32_t valueD, std::int32_t valueE);

  bool FirstBoxLayoutFlag() const { return Length() > 0 && (*this)[0]->layoutFlag; }

  Real firstValue = 0;
  std::int32_t valueA = 0;
  std::int32_t valueB = 0;
  ComposerLineMetrics metrics;
  FrameBaselineAlignment baselineAlignment;
  std::int32_t startValues[3] = {0, 0, 0};
  std::int32_t leadingType = 0;
  ComposerLineAdjustments adjustments;
  Array<TabAssignment> tabs{0, 8};
  std::int32_t valueC = 0;
  std::int32_t valueD = 0;
  std::int32_t valueE = 0;
  // Where the line placement puts the line's baseline (the composer leaves
  // it 0).
  Real baseline = 0;
  // Where in its cell the composer began the line (the line's top along
  // the block direction); the line placement takes the baseline from it.
  Real cellOffset = 0;
};

}  // namespace TXK
