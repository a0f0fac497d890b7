// The total-fit line composer: every place where a line may end is a break
// state; states are expanded in text order, each keeps the cheapest chain of
// lines leading to it, and the cheapest chain to the end of the paragraph is
// walked back into composed lines. A composition can also sweep the line
// adjustments over squeeze ranges and keep the best result.
#pragma once

#include <cstdint>
#include <vector>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKCallbacks.h"
#include "TXKComposerBox.h"
#include "TXKComposerCellPosition.h"
#include "TXKLineAdjustments.h"
#include "TXKSegmentStart.h"
#include "TXKTabStops.h"
#include "TXKTypes.h"

namespace TXK {

// Storage of the break states: ten inside, then blocks of 100 that a reset
// keeps for the next composition.
class SegmentStartPool {
public:
  SegmentStartPool() = default;
  SegmentStartPool(const SegmentStartPool&) = delete;
  SegmentStartPool& operator=(const SegmentStartPool&) = delete;
  ~SegmentStartPool();

  SegmentStart* Allocate(const SegmentStart& value);
  void Reset();
  std::int32_t Count() const { return count_; }
  std::int32_t BlockCount() const { return static_cast<std::int32_t>(blocks_.Length()); }
  // Blocks of 100 made since the pool was built.
  std::int32_t BlocksAllocated() const { return blocksAllocated_; }

private:
  struct Block {
    SegmentStart records[100];
  };
  SegmentStart first_[10];
  Array<Block*> blocks_{0, 8};
  std::int32_t block_ = -1;  // -1 the first block, else an index into blocks_
  std::int32_t used_ = 0;
  std::int32_t count_ = 0;
  std::int32_t blocksAllocated_ = 0;
};

// A binary heap of state pointers; slot 0 holds no entry.
class Heap {
public:
  explicit Heap(bool reversed = false);

  std::int32_t Length() const { return entries_.Length(); }
  bool IsEmpty() const { return entries_.Length() <= 1; }
  void Empty();
  void Push(SegmentStart* state);
  SegmentStart* Top() const;
  SegmentStart* Pop();

private:
  bool Before(const SegmentStart* a, const SegmentStart* b) const;

  StaticArray<SegmentStart*, 100> entries_;
  bool reversed_;
};

// A (lower, upper, flag) range of the composer's settings.
struct ComposerRange {
  Real lower = 0;
  Real upper = 0;
  bool flag = true;
};

// What the composer reports of its work to tests and benchmarks.
struct ComposerCounters {
  std::int32_t compositions = 0;
  std::int32_t expansions = 0;
  // States left unexpanded because a cheaper state at their box has the
  // same future, and searches run again (with the winner's cost found, or
  // without that rule).
  std::int32_t dominated = 0;
  std::int32_t searchesRepeated = 0;
};

class SegmentBuilder;

class Composer : public TXKAlloc::Object {
public:
  Composer();
  Composer(const Composer&) = delete;
  Composer& operator=(const Composer&) = delete;
  ~Composer();

  // Set-up, in the order the rendered text calls it.
  void BeginItems(const ComposerCellList* cells, std::int32_t firstIndex, std::int32_t end, std::int32_t extra,
                  bool flag);
  // The same, the first line starting offset down the first cell; at the
  // top of a cell the cell's first-baseline alignment applies.
  void BeginItems(const ComposerCellList* cells, std::int32_t firstIndex, std::int32_t end, Real offset, bool flag,
                  bool topOfCell);
  Real StartOffset() const { return startOffset_; }
  void SetEndOfParagraphBox(const ComposerBoxList& boxes);
  void SetParagraphDirection(std::int32_t direction) { direction_ = direction; }
  void SetJustificationMethod(std::int32_t method) { justificationMethod_ = method; }
  void SetSpacingTriples(const ComposerRange& glyph, const ComposerRange& letter, const ComposerRange& word);
  void SetAlignments(std::int32_t body, std::int32_t lastLine, std::int32_t singleWord);
  void SetTabStops(const TabStops& stops) { tabStops_ = stops; }
  void SetDefaultTabWidth(Real width) { defaultTabWidth_ = width; }
  void SetIndents(Real firstLine, Real start, Real end);
  void SetHyphenationLimits(std::int32_t consecutiveHyphens, Real zone);
  void SetRomanComposition(bool roman) { roman_ = roman; }
  void SetUsesKinsoku(bool uses) { usesKinsoku_ = uses; }
  void SetKinsokuRules(std::int32_t order, std::int32_t burasagariType);
  void SetLeadingType(std::int32_t type) { leadingType_ = type; }
  void SetGlyphScalingSqueeze(Real from, Real to, std::int32_t steps) { SetSqueeze(2, from, to, steps); }
  void SetLetterSpacingSqueeze(Real from, Real to, std::int32_t steps) { SetSqueeze(0, from, to, steps); }
  void SetWordSpacingSqueeze(Real from, Real to, std::int32_t steps) { SetSqueeze(1, from, to, steps); }
  void SetMaximumLineCount(bool set, std::int32_t count);
  void SetLineCountWeight(Real weight) { lineCountWeight_ = weight; }

  // The limits and mode of a run: the total cost budget, the per-line cost
  // limit and the single-line search (TakeBestBreaks sets them).
  void BeginSearch(Real bestCost, Real lineLimit, bool singlePath);
  bool TakeBestBreaks(bool singlePath, const ComposerLineAdjustments& adjustments, Array<ComposedSegment>& lines,
                      Real& bestCost, Real& lineLimit, MContinueCallback& callback);
  bool ComposeWithSqueeze(bool singlePath, ComposerLineAdjustments& adjustments, Array<ComposedSegment>& lines,
                          Real& bestCost, Real& lineLimit, MContinueCallback& callback);

  // Fills a box's width summary from one of its raw-widths records.
  void ComputeLineSpacing(const ComposerRawWidths& measure, ComposerWidthSummary& summary) const;

  // Queries of the segment builder and the boxes.
  Fixed GetEffectiveStartIndent() const;
  Fixed GetEffectiveEndIndent() const;
  Fixed FirstLineIndent() const { return firstLineIndent_; }
  bool FirstLineFlag() const { return itemsFlag_; }
  const TabStops& GetTabStops() const { return tabStops_; }
  Real GetDefaultTabWidth() const { return defaultTabWidth_; }
  std::int32_t CountLines(const SegmentStart* state) const;
  std::int32_t BoxesToEnd(const ComposerBox* box, std::int32_t limit) const;
  // Registers a proposed state; true in added when it went on the heap.
  void AddCandidate(Real advance, const SegmentStart& from, const SegmentStart& position, bool& added);

  bool IsPointText() const { return pointText_; }
  bool IsHorizontal() const { return horizontal_; }
  bool IsRoman() const { return roman_; }
  bool UsesKinsoku() const { return usesKinsoku_; }
  bool IsSinglePath() const { return singlePath_ != 0; }
  std::int32_t KinsokuOrder() const { return kinsokuOrder_; }
  std::int32_t BurasagariType() const { return burasagariType_; }
  std::int32_t LeadingType() const { return leadingType_; }
  std::int32_t BodyAlignment() const { return bodyAlignment_; }
  std::int32_t LastLineAlignment() const { return lastLineAlignment_; }
  std::int32_t SingleWordAlignment() const { return singleWordAlignment_; }
  std::int32_t ParagraphDirection() const { return direction_; }
  std::int32_t JustificationMethod() const { return justificationMethod_; }
  const ComposerRange& GlyphRange() const { return glyphRange_; }
  const ComposerRange& LetterRange() const { return letterRange_; }
  const ComposerRange& WordRange() const { return wordRange_; }
  const ComposerLineAdjustments& NeutralAdjustments() const { return neutral_; }
  // The adjustments in force for the running composition (the desired values).
  const ComposerLineAdjustments& AppliedAdjustments() const { return applied_; }
  Real LineLimit() const { return lineLimit_; }
  Real BestCost() const { return bestCost_; }
  std::int32_t ConsecutiveHyphenLimit() const { return hyphenLimit_; }
  std::int32_t HyphenMask() const { return hyphenMask_; }
  std::int32_t HyphenHistoryBit() const { return hyphenHistoryBit_; }
  Fixed HyphenationZone() const { return hyphenationZone_; }
  bool HasMaximumLineCount() const { return maximumLineCountSet_; }
  std::int32_t MaximumLineCount() const { return maximumLineCount_; }
  Real LineCountWeight() const { return lineCountWeight_; }
  ComposerBox* FirstBox() const { return firstBox_.object; }
  const BoxLink& FirstBoxLink() const { return firstBox_; }
  ComposerBox* EndBox() const { return endBox_.Get(); }
  BoxLink EndBoxLink() const { return LinkOf(endBox_); }
  bool AnyBoxBreaks() const { return anyBoxBreaks_; }
  std::int32_t StateWord() const { return stateWord_; }
  const SegmentStartPool& Pool() const { return pool_; }
  const ComposerCounters& Counters() const { return counters_; }
  std::int32_t FirstCellIndex() const { return firstIndex_; }
  const ComposerCellList* Cells() const { return cells_; }
  // Tests compare the search with and without the dominance rule, and try
  // it on paragraphs shorter than it waits for.
  void SetDominanceRule(bool allowed, std::int32_t leastBoxes) {
    dominanceAllowed_ = allowed;
    dominanceLeastBoxes_ = leastBoxes;
  }

private:
  void SetSqueeze(std::int32_t kind, Real from, Real to, std::int32_t steps);
  void LinkBoxes(const ComposerBoxList& boxes);
  void ApplyAdjustments(Real delta, std::int32_t kind);
  void PrepareBoxes(bool mustRemeasure);
  void RunSearch(MContinueCallback& callback);
  void ExpandState(SegmentStart& state);
  SegmentStart* AddState(Real advance, const SegmentStart& from, const SegmentStart& position, bool& added);
  bool CheckHangingOverflow(bool mark, const SegmentBuilder& builder, Fixed slack, Fixed hanging,
                            bool punctuationKept) const;
  bool FirstCellIsPointText() const;
  // The dominance rule (TXKComposerDominance.cpp).
  void SearchFromSeed(MContinueCallback& callback);
  bool PrepareDominance();
  bool IsDominated(const SegmentStart& state);
  std::int32_t DominanceHeld(Real& winnerCost) const;
  void SearchWithDominance(MContinueCallback& callback);
  void ClearStates();

  const ComposerCellList* cells_ = nullptr;
  std::int32_t firstIndex_ = -1;
  std::int32_t end_ = -1;
  std::int32_t extra_ = -1;
  bool itemsFlag_ = false;
  bool horizontal_ = true;
  bool pointText_ = false;
  bool firstComposition_ = false;
  bool anyBoxBreaks_ = false;
  Fixed firstLineIndent_ = 0;
  Fixed startIndent_ = 0;
  Fixed endIndent_ = 0;
  ComposerRange squeeze_[3];
  std::int32_t squeezeSteps_[3] = {1, 1, 1};
  std::int32_t stateWord_ = 0;
  Real bestCost_ = kNeverBreak;
  Real lineLimit_ = kNeverBreak;
  std::int32_t singlePath_ = 0;
  bool roman_ = true;
  bool usesKinsoku_ = false;
  std::int32_t kinsokuOrder_ = 0;
  std::int32_t burasagariType_ = 1;
  std::int32_t leadingType_ = 0;
  BoxLink firstBox_;
  AutoPtr<ComposerBox> endBox_;
  Heap heap_;
  std::int32_t bodyAlignment_ = 0;
  std::int32_t lastLineAlignment_ = 0;
  std::int32_t singleWordAlignment_ = 3;
  ComposerLineAdjustments neutral_;
  ComposerLineAdjustments applied_;
  ComposerRange glyphRange_{1, 1, true};
  ComposerRange letterRange_{0, 0, true};
  ComposerRange wordRange_{1, 1, true};
  SegmentStartPool pool_;
  TabStops tabStops_;
  Real defaultTabWidth_ = 36.0f;
  std::int32_t direction_ = 0;
  std::int32_t justificationMethod_ = 0;
  std::int32_t hyphenLimit_ = 0;
  std::int32_t hyphenMask_ = 1;
  std::int32_t hyphenHistoryBit_ = 0;
  Fixed hyphenationZone_ = 0;
  bool maximumLineCountSet_ = false;
  std::int32_t maximumLineCount_ = 0;
  Real lineCountWeight_ = 0;
  ComposerCounters counters_;
  Real startOffset_ = 0;
  bool startAtCellTop_ = false;
  // What the dominance rule keeps while a search runs.
  struct Dominance {
    bool active = false;
    std::vector<std::int32_t> starts;  // the chain's box starts, in order
    const ComposerBox* box = nullptr;  // the box whose states are popping
    const SegmentStart* keeper = nullptr;
    double margin = 0;
    double estimate = 0;
    double leastEstimate = 0;
    double known = 0;  // a winner's cost found before, else 0
    std::int32_t skipped = 0;
  };
  Dominance dominance_;
  bool dominanceAllowed_ = true;
  // Short paragraphs make few states; they keep the plain search and are
  // not measured ahead of it.
  std::int32_t dominanceLeastBoxes_ = 128;
};

}  // namespace TXK
