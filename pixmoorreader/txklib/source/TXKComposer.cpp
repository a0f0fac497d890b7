/*
 * Searches for the cheapest way to break a paragraph's boxes into lines across a list of cells.
 * BeginItems and the setters come before the search; SetEndOfParagraphBox links the boxes and
 * creates the end box where paths finish. ComposeWithSqueeze calls TakeBestBreaks for the
 * adjustments it tries, which resets the pool, the boxes and the heap, runs the search and follows
 * the previous links back from the best end state to rebuild its lines. States live in the pool,
 * wait in the heap and hang on their box in a chain, so the three are reset together.
 */
#include "TXKComposer.h"

#include <cmath>

#include "TXKException.h"
#include "TXKSegmentBuilder.h"

namespace TXK {

namespace {

const char* const kComposerSource = "txklib/source/TXKComposer";
const char* const kHeapSource = "txklib/source/TXKHeap";
const char* const kMathSource = "txklib/source/TXKMath";

}  // namespace

// The state pool.

SegmentStartPool::~SegmentStartPool() {
  for (std::int32_t i = 0; i < blocks_.Length(); ++i) delete blocks_[i];
}

// block_ is -1 while the 10 built-in records are in use, then it indexes blocks of 100: the 11th
// state opens block 0 and the 111th block 1.
SegmentStart* SegmentStartPool::Allocate(const SegmentStart& value) {
  SegmentStart* record = nullptr;
  while (!record) {
    if (block_ < 0) {
      if (used_ < 10) {
        record = &first_[used_++];
        break;
      }
      block_ = 0;
      used_ = 0;
    } else if (used_ < 100) {
      record = &blocks_[block_]->records[used_++];
      break;
    } else {
      ++block_;
      used_ = 0;
    }
    if (block_ >= blocks_.Length()) {
      blocks_.Append(new Block);
      ++blocksAllocated_;
    }
  }
  *record = value;
  ++count_;
  return record;
}

// No memory is freed, but records handed out earlier will be overwritten, so nothing may still
// rely on them.
void SegmentStartPool::Reset() {
  block_ = -1;
  used_ = 0;
  count_ = 0;
}

// The heap.

Heap::Heap(bool reversed) : reversed_(reversed) { Empty(); }

// Slot 0 holds a null that is never compared, so the children of n sit at 2n and 2n + 1 and a
// length of 1 means empty.
void Heap::Empty() {
  entries_.RemoveAll();
  entries_.Append(nullptr);
}

bool Heap::Before(const SegmentStart* a, const SegmentStart* b) const {
  return reversed_ ? b->IsBeforeInHeap(*a) : a->IsBeforeInHeap(*b);
}

void Heap::Push(SegmentStart* state) {
  entries_.Append(state);
  std::int32_t n = entries_.Length() - 1;
  while (n > 1 && Before(entries_[n], entries_[n / 2])) {
    SegmentStart* t = entries_[n];
    entries_[n] = entries_[n / 2];
    entries_[n / 2] = t;
    n /= 2;
  }
}

SegmentStart* Heap::Top() const {
  if (entries_.Length() <= 1) throw BoundaryException(kHeapSource, 63);
  return entries_[1];
}

SegmentStart* Heap::Pop() {
  const std::int32_t length = entries_.Length();
  if (length <= 1) throw BoundaryException(kHeapSource, 94);
  SegmentStart* top = entries_[1];
  // The last entry fills the root and sinks below the child that comes first, until neither child
  // comes before it. With a single entry this copies it onto itself and the removal leaves the
  // heap empty.
  entries_[1] = entries_[length - 1];
  entries_.RemoveRange(length - 1, length);
  const std::int32_t count = entries_.Length() - 1;
  std::int32_t n = 1;
  for (;;) {
    std::int32_t best = n;
    const std::int32_t l = 2 * n;
    const std::int32_t r = l + 1;
    if (l <= count && Before(entries_[l], entries_[best])) best = l;
    if (r <= count && Before(entries_[r], entries_[best])) best = r;
    if (best == n) break;
    SegmentStart* t = entries_[n];
    entries_[n] = entries_[best];
    entries_[best] = t;
    n = best;
  }
  return top;
}

// The composer.

Composer::Composer() {
  heap_.Empty();
  SetIndents(0, 0, 0);
}

Composer::~Composer() = default;

void Composer::BeginItems(const ComposerCellList* cells, std::int32_t firstIndex, std::int32_t end, std::int32_t extra,
                          bool flag) {
  cells_ = cells;
  firstIndex_ = firstIndex;
  end_ = end;
  extra_ = extra;
  itemsFlag_ = flag;
  startOffset_ = 0;
  startAtCellTop_ = false;
  horizontal_ = true;
  pointText_ = false;
  // A null list, an index outside it or a null cell leaves the defaults above: horizontal and not
  // point text.
  if (cells && firstIndex >= 0 && firstIndex < cells->Length() && (*cells)[firstIndex]) {
    const ComposerCell* cell = (*cells)[firstIndex];
    horizontal_ = cell->IsHorizontal();
    pointText_ = cell->FrameKind() == 0;
  }
}

void Composer::BeginItems(const ComposerCellList* cells, std::int32_t firstIndex, std::int32_t end, Real offset,
                          bool flag, bool topOfCell) {
  BeginItems(cells, firstIndex, end, 0, flag);
  // These come after the call, which sets both back to 0 and false.
  startOffset_ = offset;
  startAtCellTop_ = topOfCell;
}

void Composer::SetEndOfParagraphBox(const ComposerBoxList& boxes) {
  const std::int32_t n = boxes.Length();
  const std::int32_t position = n > 0 ? boxes[n - 1]->end : 0;
  endBox_ = AutoPtr<ComposerBox>(new EndOfParagraphBox(position, true));
  anyBoxBreaks_ = false;
  // The next ApplyAdjustments then invalidates and remeasures the boxes whatever the adjustment
  // is.
  firstComposition_ = true;
  firstBox_ = BoxLink();
  if (position > 0) LinkBoxes(boxes);
}

void Composer::LinkBoxes(const ComposerBoxList& boxes) {
  const std::int32_t n = boxes.Length();
  firstBox_ = LinkOf(boxes[0]);
  for (std::int32_t i = 0; i < n; ++i) {
    ComposerBox* box = Mutable(boxes[i]);
    box->SetFollowingBox(i + 1 < n ? LinkOf(boxes[i + 1]) : EndBoxLink());
    if (box->boxKind != 0) anyBoxBreaks_ = true;
  }
}

void Composer::SetSpacingTriples(const ComposerRange& glyph, const ComposerRange& letter, const ComposerRange& word) {
  glyphRange_ = glyph;
  letterRange_ = letter;
  wordRange_ = word;
  // The negated tests also catch NaN. A range of 0 to 0.05 becomes 0.1 to 0.1.
  if (!(glyphRange_.lower >= 0.1f)) glyphRange_.lower = 0.1f;
  if (!(glyphRange_.upper >= glyphRange_.lower)) glyphRange_.upper = glyphRange_.lower;
}

void Composer::SetAlignments(std::int32_t body, std::int32_t lastLine, std::int32_t singleWord) {
  bodyAlignment_ = body;
  lastLineAlignment_ = lastLine;
  singleWordAlignment_ = singleWord;
}

void Composer::SetIndents(Real firstLine, Real start, Real end) {
  firstLineIndent_ = ToFixed(firstLine);
  startIndent_ = ToFixed(start);
  endIndent_ = ToFixed(end);
}

void Composer::SetHyphenationLimits(std::int32_t consecutiveHyphens, Real zone) {
  if (consecutiveHyphens < 0) throw ProgrammerException(kMathSource, 95);
  hyphenLimit_ = consecutiveHyphens;
  // n doublings in unsigned arithmetic: 32 or more give 0, and 0 - 1 = -1.
  std::uint32_t bit = 1;
  // A limit of 3 gives the bit 8 and the mask 7; a limit of 0 gives 1 and 0.
  for (std::int32_t i = 0; i < consecutiveHyphens && bit != 0; ++i) bit <<= 1;
  hyphenHistoryBit_ = static_cast<std::int32_t>(bit);
  hyphenMask_ = static_cast<std::int32_t>(bit - 1u);
  Real z = zone;
  if (z > 720) z = 720;
  if (z < 0) z = 0;
  hyphenationZone_ = ToFixed(z);
}

void Composer::SetKinsokuRules(std::int32_t order, std::int32_t burasagariType) {
  kinsokuOrder_ = order;
  burasagariType_ = burasagariType;
}

void Composer::SetSqueeze(std::int32_t kind, Real from, Real to, std::int32_t steps) {
  squeeze_[kind] = ComposerRange{from, to, true};
  squeezeSteps_[kind] = steps;
}

void Composer::SetMaximumLineCount(bool set, std::int32_t count) {
  maximumLineCountSet_ = set;
  maximumLineCount_ = count;
}

bool Composer::FirstCellIsPointText() const { return pointText_; }

// For point text the indent counts only with body alignment 0, or with 2 when direction_ is 1.
// GetEffectiveEndIndent swaps the two alignments, and other alignments give 0 in both.
Fixed Composer::GetEffectiveStartIndent() const {
  if (!FirstCellIsPointText()) return startIndent_;
  const bool counts = (direction_ != 1 && bodyAlignment_ == 0) || (direction_ == 1 && bodyAlignment_ == 2);
  return counts ? startIndent_ : 0;
}

Fixed Composer::GetEffectiveEndIndent() const {
  if (!FirstCellIsPointText()) return endIndent_;
  const bool counts = (direction_ != 1 && bodyAlignment_ == 2) || (direction_ == 1 && bodyAlignment_ == 0);
  return counts ? endIndent_ : 0;
}

// Turns the six raw widths into natural, minimum and maximum line widths. With m[0] 100, m[1] 20,
// word spacing 1.5, glyph scaling 1 and letter spacing 0, N is 110 and S is 30.
void Composer::ComputeLineSpacing(const ComposerRawWidths& measure, ComposerWidthSummary& summary) const {
  const Real* m = measure.m;
  const Real G = applied_.glyphScaling;
  const Real L = applied_.letterSpacing;
  const Real W = applied_.wordSpacing;
  const Real S = W * m[1] * G;
  const Real B = m[2] * G;
  const Real N = L * B + (W - 1) * m[1] + m[0] * G;
  summary.Clear();
  summary.letterCount = B;
  if (bodyAlignment_ == 3 && roman_) {
    const Real letterShrink = B * letterRange_.lower;
    const Real letterStretch = B * letterRange_.upper;
    Real spaceShrink = S * wordRange_.lower;
    Real spaceStretch = S * wordRange_.upper;
    // A negative S times the larger factor is the smaller number: -10 with 0.8 and 1.2 gives -8
    // and -12, so the two change places.
    if (S < -0.0025f) {
      const Real t = spaceShrink;
      spaceShrink = spaceStretch;
      spaceStretch = t;
    }
    // A negative base takes the other glyph bound.
    auto low = [&](Real base) { return base * (base < -0.0025f ? glyphRange_.upper : glyphRange_.lower); };
    auto high = [&](Real base) { return base * (base < -0.0025f ? glyphRange_.lower : glyphRange_.upper); };
    const Real minimum = low(N + letterShrink);
    const Real maximum = high(N + letterStretch);
    spaceShrink = low(spaceShrink);
    spaceStretch = high(spaceStretch);
    const Fixed fixedS = ToFixed(S);
    const Fixed fixedShrink = ToFixed(spaceShrink);
    const Fixed fixedStretch = ToFixed(spaceStretch);
    summary.natural = ToFixed(N);
    summary.minimum = ToFixed(minimum);
    summary.maximum = ToFixed(maximum);
    summary.spacingNatural = fixedS;
    summary.spacingMinimum = fixedShrink;
    summary.spacingMaximum = fixedStretch;
    // The limits so far hold S at its natural size, so its own change is added: a shrink from 30
    // to 24 lowers the minimum by 6. The difference is taken in 64 bits to keep it from
    // overflowing.
    summary.minimum = AddFixedSaturated(summary.minimum, static_cast<std::int64_t>(fixedShrink) - fixedS);
    summary.maximum = AddFixedSaturated(summary.maximum, static_cast<std::int64_t>(fixedStretch) - fixedS);
    summary.letterMinimum = letterShrink;
    summary.letterMaximum = letterStretch;
  } else {
    summary.natural = summary.minimum = summary.maximum = ToFixed(N);
    summary.spacingNatural = summary.spacingMinimum = summary.spacingMaximum = ToFixed(S);
    summary.letterMinimum = summary.letterMaximum = 0;
  }
  Fixed mojiNatural = ToFixed(m[3]);
  Fixed mojiShrink = ToFixed(m[4]);
  Fixed mojiStretch = ToFixed(m[5]);
  if (!roman_) {
    // Without alignment 3 this part may not stretch beyond its natural size; kinsoku order 2, when
    // kinsoku is in use, stops it from shrinking.
    if (bodyAlignment_ != 3) mojiStretch = mojiNatural;
    if (usesKinsoku_ && kinsokuOrder_ == 2) mojiShrink = mojiNatural;
  }
  summary.natural = AddFixedSaturated(summary.natural, mojiNatural);
  summary.minimum = AddFixedSaturated(summary.minimum, mojiShrink);
  summary.maximum = AddFixedSaturated(summary.maximum, mojiStretch);
}

// Several states can lie on one line when they share a cell and top, and only the first of them
// counts: tops 0, 0 and 14 in one cell make 2 lines.
std::int32_t Composer::CountLines(const SegmentStart* state) const {
  std::int32_t n = 0;
  for (const SegmentStart* s = state; s; s = s->previous) {
    const SegmentStart* p = s->previous;
    if (p && p->cellIndex == s->cellIndex && RealsClose(p->top, s->top)) continue;
    ++n;
  }
  return n;
}

std::int32_t Composer::BoxesToEnd(const ComposerBox* box, std::int32_t limit) const {
  if (!box || box == EndBox()) return 0;
  std::int32_t n = 0;
  for (const ComposerBox* b = box; b && n < limit;) {
    b = b->FollowingBox();
    ++n;
    if (!b || b == EndBox()) break;
  }
  return n;
}

void Composer::ApplyAdjustments(Real delta, std::int32_t kind) {
  stateWord_ = kind;
  // Resetting the pool leaves the boxes' chains and the heap pointing at records that will be
  // reused, so both must be reset before any state is allocated.
  pool_.Reset();
  const ComposerLineAdjustments next(neutral_, kind, delta);
  // Compared before applied_ is overwritten; afterwards there would be no difference left to find.
  const bool mustRemeasure = firstComposition_ || next.Differs(applied_);
  applied_ = next;
  PrepareBoxes(mustRemeasure);
  firstComposition_ = false;
  heap_.Empty();
}

void Composer::PrepareBoxes(bool mustRemeasure) {
  for (ComposerBox* box = firstBox_.object; box; box = box->FollowingBox()) {
    if (firstComposition_) box->Invalidate(*this);
    box->ResetComposition(*this, mustRemeasure);
  }
  if (endBox_) endBox_->ResetComposition(*this, mustRemeasure);
}

// Records the path described by from at the break given by position. A cost equal to bestCost_ is
// refused too, so a tie never replaces an earlier result. A break already in the box's chain keeps
// the better of the two paths, so the chain holds one state per break.
SegmentStart* Composer::AddState(Real advance, const SegmentStart& from, const SegmentStart& position, bool& added) {
  if (!(from.cost < bestCost_)) return nullptr;
  ComposerBox* box = from.box.object;
  if (!box) return nullptr;
  SegmentStart* state = nullptr;
  SegmentStart* last = nullptr;
  for (SegmentStart* s = box->cachedBreak; s; s = s->nextAtBox) {
    if (s->IsSameBreak(position)) {
      state = s;
      break;
    }
    last = s;
  }
  bool better = true;
  if (state) {
    better = from.IsBetterThan(*state);
  } else {
    state = pool_.Allocate(position);
    // The record is a copy of position, so its chain link and heap mark must be cleared.
    state->nextAtBox = nullptr;
    state->inHeap = false;
    if (last)
      last->nextAtBox = state;
    else
      box->cachedBreak = state;
  }
  if (!better) return state;
  // The interval stays: a start at the same break lies on the same line,
  // and clearing it by how far down the cell the line is would lose the
  // later pieces of every line below the interval's own width.
  (void)advance;
  state->CopyHeader(from);
  // A state already waiting is updated in place. End states have nothing to expand and stay on the
  // end box for TakeBestBreaks.
  if (!state->inHeap && !box->endOfParagraph) {
    heap_.Push(state);
    state->inHeap = true;
    added = true;
  }
  return state;
}

void Composer::AddCandidate(Real advance, const SegmentStart& from, const SegmentStart& position, bool& added) {
  SegmentStart* state = AddState(advance, from, position, added);
  if (from.box.object == EndBox()) return;
  if (!position.CellPosition().IsAtEnd()) return;
  if (!state || !position.mayEnd) return;
  // The cells are full: the path closes at the end box here.
  const SegmentStart header(EndBoxLink(), state, from.cost, neutral_, 0, 0);
  SegmentStart final(EndBox()->start, position.cells, position.cellIndex, position.top, position.cellAlignment,
                     Point<Real>{0, 0}, SegmentInterval{0, 0, true}, ComposerLineMetrics(), false, 0, false);
  final.cellWord = position.cellWord;
  final.lineNumber = position.lineNumber;
  bool finalAdded = false;
  AddState(0, header, final, finalAdded);
}

void Composer::RunSearch(MContinueCallback& callback) {
  if (!firstBox_.object) return;
  dominance_.active = PrepareDominance();
  if (dominance_.active)
    SearchWithDominance(callback);
  else
    SearchFromSeed(callback);
  dominance_.active = false;
}

void Composer::SearchFromSeed(MContinueCallback& callback) {
  SegmentStart seed(firstBox_.object->start, cells_, firstIndex_, startOffset_, startAtCellTop_, Point<Real>{0, 0},
                    SegmentInterval{0, 0, true}, ComposerLineMetrics(), true, 0, false);
  seed.CopyHeader(SegmentStart(firstBox_, nullptr, 0, neutral_, 0, 0));
  bool added = false;
  AddCandidate(0, seed, seed, added);
  std::int32_t expansions = 0;
  std::int32_t asked = 0;
  while (!heap_.IsEmpty()) {
    // Dominated states do not raise expansions, so asked keeps the callback from being called
    // again at the same count.
    if (expansions > 0 && expansions % 100 == 0 && expansions != asked) {
      asked = expansions;
      if (!callback.Continue(0)) throw UserCancelledException(kComposerSource, 788);
    }
    SegmentStart* state = heap_.Top();
    heap_.Pop();
    if (dominance_.active && IsDominated(*state)) {
      state->inHeap = false;
      ++counters_.dominated;
      continue;
    }
    ExpandState(*state);
    // The mark stays set during the expansion, so a path back to this same break is not pushed
    // then; once cleared, a later, better path can push it again.
    state->inHeap = false;
    ++expansions;
  }
}

void Composer::ExpandState(SegmentStart& state) {
  ++counters_.expansions;
  SegmentSearch search;
  search.ending.adjustments = neutral_;
  search.start.hyphenatedLines = hyphenLimit_;
  SegmentBuilder builder(&state, *this);
  const std::int32_t code = builder.ComposeSegment(search);
  // If no break was tried, the code picks one way on: split the first box, skip the segment or
  // restart the line. Otherwise the code is not looked at.
  if (!builder.breakTried) {
    if (code == kSegmentNoRoom) {
      // The first box does not fit: split it at the room the line has.
      SegmentBuilder copy(&state, *this);
      copy.CopyFit(builder);
      copy.SplitOverfullBox(static_cast<Fixed>(static_cast<std::int64_t>(copy.right) - copy.left), search);
    } else if (code == kSegmentRejected) {
      SegmentBuilder copy(builder);
      copy.SkipSegment(3, 0, state.splitAllowed, 0);
    } else if (code == kSegmentRefit) {
      builder.RestartLine();
    }
  }
  // The single-line search registers the one line end it kept.
  if (singlePath_ && search.kept) {
    bool added = false;
    AddCandidate(builder.metrics[4], search.ending, search.start, added);
  }
}

// For a line not set to alignment 3, or a single box whose own alignment differs, hanging can use
// up the slack: slack 4 with hanging 6 gives -2, and the line is marked unless the punctuation was
// kept. Slack 8 leaves mark as it was.
bool Composer::CheckHangingOverflow(bool mark, const SegmentBuilder& builder, Fixed slack, Fixed hanging,
                                    bool punctuationKept) const {
  const std::int32_t a = builder.IsLastLine() ? lastLineAlignment_ : bodyAlignment_;
  if (a != 3 || (builder.IsSingleBoxLine() && singleWordAlignment_ != a)) {
    const Real s = FixedToReal(slack);
    const Real h = FixedToReal(hanging);
    if (s > kRealTolerance && s - h < -kRealTolerance) return !punctuationKept;
  }
  return mark;
}

void Composer::BeginSearch(Real bestCost, Real lineLimit, bool singlePath) {
  bestCost_ = bestCost;
  lineLimit_ = lineLimit;
  singlePath_ = singlePath ? 1 : 0;
}

// bestCost is both bound and result: only a strictly cheaper path changes it, lines and lineLimit,
// so repeated calls keep the best so far.
bool Composer::TakeBestBreaks(bool singlePath, const ComposerLineAdjustments& adjustments,
                              Array<ComposedSegment>& lines, Real& bestCost, Real& lineLimit,
                              MContinueCallback& callback) {
  if (!cells_ || end_ == firstIndex_) return false;
  ++counters_.compositions;
  BeginSearch(bestCost, lineLimit, singlePath);
  if (pointText_ && bodyAlignment_ == 3) {
    const std::int32_t a = direction_ == 1 ? 2 : 0;
    // The members themselves change, so later calls see this too until SetAlignments runs again.
    // The value chosen is the one for which GetEffectiveStartIndent counts the indent.
    bodyAlignment_ = lastLineAlignment_ = singleWordAlignment_ = a;
  }
  std::int32_t kind = 0;
  Real delta = 0;
  adjustments.DifferenceFrom(neutral_, kind, delta);
  ApplyAdjustments(delta, kind);
  RunSearch(callback);

  if (!endBox_) return false;
  SegmentStart* winner = nullptr;
  for (SegmentStart* s = endBox_->cachedBreak; s; s = s->nextAtBox)
    if (!winner || s->cost < winner->cost) winner = s;
  if (!winner || !(winner->cost < bestCost) || !winner->previous) return false;

  Array<ComposedSegment> built(0, 8);
  Real largest = 0;
  for (SegmentStart* q = winner; q->previous; q = q->previous) {
    SegmentStart* s = q->previous;
    // This skips the step that closes a path in full cells, as it has no line of its own.
    if (s->CellPosition().IsAtEnd()) continue;
    SegmentBuilder builder(s, *this);
    builder.AppendUpTo(q->box);
    builder.ApplyAlignmentToLastTab();
    Fixed slack = 0;
    bool kept = false;
    builder.GetSlack(slack, kept);
    ComposerLineAdjustments lineAdjustments = q->adjustments;
    lineAdjustments.Combine(adjustments);
    // When the cells fill up before the text ends, the last line stops at an ordinary box and
    // keeps the body alignment.
    const std::int32_t a = q->box.object && q->box.object->endOfParagraph ? lastLineAlignment_ : bodyAlignment_;
    const bool single = builder.IsSingleBoxLine();
    bool justify =
        !roman_ && (FixedToReal(slack) < -kRealTolerance || (a == 3 && (!single || singleWordAlignment_ == 3)));
    if (burasagariType_ == 2)
      justify = CheckHangingOverflow(justify, builder, slack, builder.GetTrailingSummary().minimum, kept);
    // Costs add up along the path: 12 after a state at 7 makes a line cost of 5.
    const Real lineCost = q->cost - s->cost;
    const std::int32_t starts[3] = {AddFixedSaturated(builder.left, ToFixed(q->offset)), builder.right, slack};
    ComposedSegment line(lineCost, s->cellIndex, justify ? 1 : 0, starts, builder, lineAdjustments, builder.tabs,
                         kept ? 1 : 0, s->lineNumber, 0);
    line.cellOffset = builder.top;
    // Built from the last line back; put in order once at the end, since
    // inserting each at the front moved every line built before it.
    built.Append(line);
    if (lineCost > largest) largest = lineCost;
  }
  Array<ComposedSegment> ordered(built.Length(), 8);
  for (std::int32_t i = built.Length() - 1; i >= 0; --i) ordered.Append(built[i]);
  lines = ordered;
  bestCost = winner->cost;
  lineLimit = largest;
  return true;
}

bool Composer::ComposeWithSqueeze(bool singlePath, ComposerLineAdjustments& adjustments, Array<ComposedSegment>& lines,
                                  Real& bestCost, Real& lineLimit, MContinueCallback& callback) {
  bool area = false;
  for (std::int32_t i = firstIndex_; cells_ && i >= 0 && i < end_ && i < cells_->Length() && !area; ++i)
    area = (*cells_)[i] && (*cells_)[i]->FrameKind() != 0;
  // With no cell of a non-zero frame kind, the given adjustments are composed once. False is
  // returned even if lines were found, because adjustments did not change.
  if (!area) {
    TakeBestBreaks(singlePath, adjustments, lines, bestCost, lineLimit, callback);
    return false;
  }
  bool improved = false;
  bool neutralComposed = false;
  for (std::int32_t j = 0; j < 3; ++j) {
    const Real from = squeeze_[j].lower;
    const Real to = squeeze_[j].upper;
    // A range of 0.9 to 1.1 in 2 steps tries 0.9, 1.0 and 1.1; equal ends try one value.
    std::int32_t n = squeezeSteps_[j] < 1 ? 1 : squeezeSteps_[j];
    Real step = 0;
    if (std::fabs(to - from) <= kRealTolerance)
      n = 0;
    else
      step = (to - from) / static_cast<Real>(n);
    for (std::int32_t k = 0; k <= n; ++k) {
      const ComposerLineAdjustments candidate(neutral_, j, from + static_cast<Real>(k) * step);
      if (candidate == neutral_) {
        // The neutral adjustment can come up under each kind, and composing it again could not
        // beat its own cost.
        if (neutralComposed) continue;
        neutralComposed = true;
      }
      // bestCost falls with each success, so later candidates face a tighter bound and a tie stays
      // with the earlier one.
      if (TakeBestBreaks(singlePath, candidate, lines, bestCost, lineLimit, callback)) {
        adjustments = candidate;
        improved = true;
      }
    }
  }
  return improved;
}

}  // namespace TXK
