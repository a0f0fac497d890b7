/*
 * Keeps each box's measured widths, its break opportunities and its links to neighbouring boxes up
 * to date for the line composer. Work is lazy in two stages: measuresStale makes RefreshMeasures
 * fill the raw widths, and summariesStale makes EnsureSummaries turn them into fixed-point
 * summaries, so a change of spacing settings alone needs only the second. AttachChildBox splices a
 * head and tail into the chain in place of the whole box and marks both for measuring again.
 * Following links hold no reference; the prefix handles and box lists keep the boxes alive.
 */
#include "TXKComposerBox.h"

#include <cmath>

#include "TXKComposer.h"

namespace TXK {

Fixed ToFixed(Real value) {
  if (std::isnan(value)) return 0;
  double v = value;
  // 25000 passes unchanged, while 40000 becomes 32768, whose scaled value 2147483648 is then held
  // at 2147483647 below. Converting an out-of-range double to an integer is undefined, so both
  // limits are tested before the cast. 1.5 gives 98304.
  if (v > 20000.0 || v < -20000.0) v = v > 32768.0 ? 32768.0 : (v < -32768.0 ? -32768.0 : v);
  const double scaled = std::trunc(v * 65536.0);
  if (scaled >= 2147483647.0) return 2147483647;
  if (scaled <= -2147483648.0) return -2147483647 - 1;
  return static_cast<Fixed>(scaled);
}

void ComposerBoxMeasures::ConvertMeasures(const Composer& composer) {
  for (std::int32_t i = 0; i < 5; ++i) composer.ComputeLineSpacing(raw[i], summaries[i]);
}

ComposerBox::ComposerBox() = default;

// The copy holds handles to the same prefix and child boxes, not clones, so shifting or
// invalidating through one copy also changes what the other sees.
ComposerBox::ComposerBox(const ComposerBox& other)
    : TXKAlloc::Object(other),
      start(other.start),
      end(other.end),
      inclusive(other.inclusive),
      endsInTab(other.endsInTab),
      flagC(other.flagC),
      flagD(other.flagD),
      tcy(other.tcy),
      endOfParagraph(other.endOfParagraph),
      layoutFlag(other.layoutFlag),
      childListSet(other.childListSet),
      dropCapLines(other.dropCapLines),
      breakPenalty(other.breakPenalty),
      prefix(other.prefix),
      childBoxes(other.childBoxes),
      attachedBoxes(other.attachedBoxes),
      cachedBreak(other.cachedBreak),
      following_(other.following_),
      boxKind(other.boxKind),
      measures(other.measures),
      childrenAttached(other.childrenAttached),
      measuresStale(other.measuresStale),
      summariesStale(other.summariesStale) {}

ComposerBox::~ComposerBox() {
  attachedBoxes.RemoveAll();
  childBoxes.RemoveAll();
  prefix = AutoPtr<ComposerBox>();
}

void ComposerBox::GetDropCapOffset(Point<Real>& offset) const { offset = Point<Real>{0, 0}; }
void ComposerBox::WidthBeforeCharacter(Real& width, char16_t) const { width = 0; }
void ComposerBox::WidthFromCharacter(Real& width, char16_t) const { width = 0; }
bool ComposerBox::ContainsCharacter(char16_t) const { return false; }
bool ComposerBox::AllowsOverfullLine() const { return false; }

// Recurses through all three groups of ChildOrder, so a box reachable by two routes would be moved
// twice.
void ComposerBox::ShiftPositions(std::int32_t delta) {
  start += delta;
  end += delta;
  ChildOrder order(*this);
  while (ComposerBox* box = order.Next()) box->ShiftPositions(delta);
}

void ComposerBox::Invalidate(const Composer& composer) {
  measuresStale = true;
  if (composer.IsPointText()) return;
  ChildOrder order(*this);
  while (ComposerBox* box = order.Next()) box->Invalidate(composer);
}

// Drops what one composition left behind but keeps the child list and its links. cachedBreak is a
// plain pointer, so clearing it frees nothing.
void ComposerBox::ResetComposition(const Composer& composer, bool stale) {
  cachedBreak = nullptr;
  for (std::int32_t i = 0; i < childBoxes.Length(); ++i) {
    ComposerBox* child = Mutable(childBoxes[i]);
    child->ResetComposition(composer, stale);
    if (child->prefix) child->prefix->ResetComposition(composer, stale);
  }
  attachedBoxes.RemoveAll();
  if (prefix) prefix->ResetComposition(composer, stale);
  summariesStale = stale;
}

// Point text measures only the variants a box can take from its place in the chain, so the
// following link must be right before this runs. A first box followed directly by the end box
// needs alone only (1), a first box with more text after it alone and start (2), a later box with
// more text after it middle and end (3), and the last box end only (4). Other text measures all
// five (0).
void ComposerBox::RefreshMeasures(const Composer& composer) {
  if (!endOfParagraph) {
    std::int32_t set = 0;
    if (composer.IsPointText()) {
      const ComposerBox* next = FollowingBox();
      const bool beforeEnd = next && next->endOfParagraph;
      if (composer.FirstBox() == this)
        set = beforeEnd ? 1 : 2;
      else
        set = beforeEnd ? 4 : 3;
    }
    // Starting from cleared measures leaves the variants not asked for at zero instead of holding
    // values from an earlier pass.
    ComposerBoxMeasures fresh;
    fresh.Clear();
    ComposerRawWidths* raw = fresh.raw;
    switch (set) {
      case 0:
        ComputeMeasures(fresh.metrics, &raw[kVariantAlone], &raw[kVariantStart], &raw[kVariantMiddle],
                        &raw[kVariantEnd], &raw[kVariantHungEnd]);
        // Turns the start width into a gain over standing alone: alone 10 and start 12 leave 2.
        raw[kVariantStart] -= raw[kVariantAlone];
        raw[kVariantMiddle] -= raw[kVariantEnd];
        break;
      case 1: ComputeMeasures(fresh.metrics, &raw[kVariantAlone], nullptr, nullptr, nullptr, nullptr); break;
      case 2:
        ComputeMeasures(fresh.metrics, &raw[kVariantAlone], &raw[kVariantStart], nullptr, nullptr, nullptr);
        raw[kVariantStart] -= raw[kVariantAlone];
        break;
      case 3:
        ComputeMeasures(fresh.metrics, nullptr, nullptr, &raw[kVariantMiddle], &raw[kVariantEnd], nullptr);
        raw[kVariantMiddle] -= raw[kVariantEnd];
        break;
      default: ComputeMeasures(fresh.metrics, nullptr, nullptr, nullptr, &raw[kVariantEnd], nullptr); break;
    }
    measures = fresh;
    summariesStale = true;
  }
  measuresStale = false;
}

void ComposerBox::EnsureSummaries(const Composer& composer) {
  if (measuresStale) RefreshMeasures(composer);
  if (summariesStale) {
    measures.ConvertMeasures(composer);
    summariesStale = false;
  }
}

ComposerTrailingSummary ComposerBox::GetTrailingSummary(const Composer& composer) {
  EnsureSummaries(composer);
  const ComposerWidthSummary& s = measures.summaries[kVariantHungEnd];
  return ComposerTrailingSummary{s.natural, s.minimum, s.maximum, s.rangeInclusive, s.overflow};
}

void ComposerBox::SetChildBoxes(const ComposerBoxList& children) {
  // Set for an empty list too, so a box without break opportunities is not collected again.
  childListSet = true;
  childBoxes = children;
}

bool ComposerBox::GetCachedChildBoxes(ComposerBoxList& children) const {
  if (childListSet) children = childBoxes;
  return childListSet;
}

void ComposerBox::EnsureChildBoxes(const Composer& composer) {
  if (!childListSet) {
    StaticArray<ConstAutoPtr<ComposerBox>, 4> collected;
    CollectChildBoxes(collected);
    SetChildBoxes(collected);
  }
  if (childrenAttached) return;
  // Set before the loop, so a nested call returns at once and children are attached a single time.
  childrenAttached = true;
  for (std::int32_t i = 0; i < childBoxes.Length(); ++i) {
    // A copy: attaching may not reach this list, but the handle must live
    // through the call whatever happens to it.
    const ConstAutoPtr<ComposerBox> child = childBoxes[i];
    BoxLink head;
    // Mode 1 because the child is already in childBoxes; listing it among the attached boxes as
    // well would make ChildOrder visit it twice.
    AttachChildBox(child, 1, composer, head);
  }
}

void ComposerBox::AttachChildBox(const ConstAutoPtr<ComposerBox>& tailHandle, std::int32_t mode,
                                 const Composer& composer, BoxLink& head) {
  ComposerBox* tail = Mutable(tailHandle);
  for (std::int32_t i = 0; i < attachedBoxes.Length(); ++i) {
    const ComposerBox* attached = attachedBoxes[i].Get();
    if (attached->end == tail->start) {
      head = BoxLink(attached->prefix);
      return;
    }
  }
  head = BoxLink(tail->prefix);
  // The chain becomes head, tail, then whatever followed this box. A tail without a prefix leaves
  // head null and only the tail is linked.
  if (head.object) head.object->SetFollowingBox(LinkOf(tailHandle));
  tail->SetFollowingBox(following_);
  if (head.object) {
    // In point text Invalidate stops at the box it is called on, so the head needs its own call
    // besides the tail's.
    head.object->Invalidate(composer);
    head.object->ResetComposition(composer, true);
  }
  tail->Invalidate(composer);
  tail->ResetComposition(composer, true);
  if (mode != 1) attachedBoxes.Append(tailHandle);
}

void ComposerBox::SetFollowingBox(const BoxLink& following) {
  following_ = following;
  // Tails end where this box ends and share its follower. The prefix is left out because its
  // follower is the tail it was split from.
  for (std::int32_t i = 0; i < childBoxes.Length(); ++i) Mutable(childBoxes[i])->SetFollowingBox(following);
  for (std::int32_t i = 0; i < attachedBoxes.Length(); ++i) Mutable(attachedBoxes[i])->SetFollowingBox(following);
}

// Copying the prefix handle keeps that box alive during the walk, while the two lists are read
// live from the box, which must outlive this object.
ComposerBox::ChildOrder::ChildOrder(const ComposerBox& box) : box_(box), prefix_(box.prefix) {}

ComposerBox* ComposerBox::ChildOrder::Next() {
  if (!prefixDone_) {
    prefixDone_ = true;
    if (prefix_) return prefix_.Get();
  }
  if (child_ < box_.childBoxes.Length()) return Mutable(box_.childBoxes[child_++]);
  if (attached_ < box_.attachedBoxes.Length()) return Mutable(box_.attachedBoxes[attached_++]);
  return nullptr;
}

// Covers no text, so start equals end. RefreshMeasures skips measuring such a box, and its
// summaries are converted from the cleared raw widths.
EndOfParagraphBox::EndOfParagraphBox(std::int32_t position, bool layout) {
  start = end = position;
  endOfParagraph = true;
  dropCapLines = 1;
  breakPenalty = 0;
  boxKind = 0;
  layoutFlag = layout;
  measures.Clear();
  measuresStale = true;
  summariesStale = true;
}

}  // namespace TXK
