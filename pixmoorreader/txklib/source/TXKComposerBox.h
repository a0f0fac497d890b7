// The boxes the line composer breaks a paragraph over: one unbreakable
// stretch of text each, measured as a whole, with the break opportunities
// inside it as child boxes, and the end-of-paragraph box that closes every
// chain. The concrete box kinds derive from ComposerBox.
#pragma once

#include <climits>
#include <cstdint>

#include "TXKAlloc.h"
#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKComposerCell.h"
#include "TXKLineAdjustments.h"
#include "TXKTypes.h"

namespace TXK {

class Composer;
class ComposerBox;
struct SegmentStart;

// The never-break penalty (float bits 0x7EFFFFFF); also the infinite cost.
inline constexpr Real kNeverBreak = 1.7014117e38f;

// A real to 16.16: magnitudes above 20000 are limited to 32768 first, the
// product is truncated toward zero and saturates; NaN gives 0.
Fixed ToFixed(Real value);
inline Real FixedToReal(Fixed value) { return static_cast<Real>(value) / 65536.0f; }
// a + b held at the 32-bit limits.
inline Fixed AddFixedSaturated(Fixed a, std::int64_t b) {
  const std::int64_t sum = static_cast<std::int64_t>(a) + b;
  return sum > INT32_MAX ? INT32_MAX : (sum < INT32_MIN ? INT32_MIN : static_cast<Fixed>(sum));
}

// The positions a box can take on a line; start and middle hold, after
// measuring, what the box gains when another box follows it.
enum ComposerVariant : std::int32_t {
  kVariantAlone = 0,
  kVariantEnd = 1,
  kVariantStart = 2,
  kVariantMiddle = 3,
  kVariantHungEnd = 4,
};

struct ComposerWidthSummary {
  Fixed natural = 0;
  Fixed minimum = 0;
  Fixed maximum = 0;
  bool rangeInclusive = true;
  std::int32_t overflow = 0;
  Fixed spacingNatural = 0;
  Fixed spacingMinimum = 0;
  Fixed spacingMaximum = 0;
  bool spacingFlag = true;
  std::int32_t spare = 0;
  Real letterCount = 0;
  Real letterMinimum = 0;
  Real letterMaximum = 0;
  bool letterFlag = true;

  void Clear() { *this = ComposerWidthSummary(); }
};

// The first five values of a summary: what a line reads as a box's
// trailing summary. The second value is the width that may hang.
struct ComposerTrailingSummary {
  Fixed natural = 0;
  Fixed minimum = 0;
  Fixed maximum = 0;
  bool rangeInclusive = true;
  std::int32_t overflow = 1;
};

// Six measures: glyph advance, word-space width, letter-spacing base and
// the moji-kumi natural, shrink and stretch.
struct ComposerRawWidths {
  Real m[6] = {0, 0, 0, 0, 0, 0};
  bool flag = true;
  std::int32_t subtracted = 0;

  void Clear() { *this = ComposerRawWidths(); }
  ComposerRawWidths& operator-=(const ComposerRawWidths& other) {
    for (std::int32_t i = 0; i < 6; ++i) m[i] -= other.m[i];
    subtracted = 1;
    return *this;
  }
};

struct ComposerBoxMeasures {
  ComposerLineMetrics metrics;
  ComposerWidthSummary summaries[5];
  ComposerRawWidths raw[5];

  void Clear() { *this = ComposerBoxMeasures(); }
  // Summary i from raw widths i with the composer's spacing settings.
  void ConvertMeasures(const Composer& composer);
};

using ComposerBoxList = Array<ConstAutoPtr<ComposerBox>>;
// An uncounted (counter, box) pair: the links of a box chain.
using BoxLink = LocalPtr<ComposerBox>;

class ComposerBox : public TXKAlloc::Object {
public:
  ComposerBox();
  // Member by member: the prefix handle gains a reference, both child lists
  // are copied element by element, the following link is copied uncounted.
  ComposerBox(const ComposerBox& other);
  ComposerBox& operator=(const ComposerBox&) = delete;
  virtual ~ComposerBox();

  // Any raw-widths pointer may be null; the order is alone, start, middle,
  // end and hung end (variants 0, 2, 3, 1, 4).
  virtual void ComputeMeasures(ComposerLineMetrics& metrics, ComposerRawWidths* alone, ComposerRawWidths* start,
                               ComposerRawWidths* middle, ComposerRawWidths* end, ComposerRawWidths* hungEnd) = 0;
  // The break opportunities: tail boxes, each holding its head as prefix.
  virtual void CollectChildBoxes(ComposerBoxList& children) = 0;
  virtual void SplitAtWidth(Real width, Real tabExtra, Real scale, Real letterSpacing, AutoPtr<ComposerBox>& tail) = 0;
  virtual bool CanSplit() const = 0;
  virtual bool IsWariChu() const = 0;
  virtual void GetNaturalWidth(Real& width, bool lineStart, bool lineEnd) = 0;
  virtual void GetDropCapOffset(Point<Real>& offset) const;
  virtual void WidthBeforeCharacter(Real& width, char16_t unit) const;
  virtual void WidthFromCharacter(Real& width, char16_t unit) const;
  virtual bool ContainsCharacter(char16_t unit) const;
  virtual bool AllowsOverfullLine() const;
  virtual void ShiftPositions(std::int32_t delta);

  void Invalidate(const Composer& composer);
  void ResetComposition(const Composer& composer, bool summariesStale);
  void RefreshMeasures(const Composer& composer);
  // Refreshes and converts as needed.
  void EnsureSummaries(const Composer& composer);
  const ComposerWidthSummary& Summary(std::int32_t variant) const { return measures.summaries[variant]; }
  ComposerTrailingSummary GetTrailingSummary(const Composer& composer);
  void SetChildBoxes(const ComposerBoxList& children);
  bool GetCachedChildBoxes(ComposerBoxList& children) const;
  void EnsureChildBoxes(const Composer& composer);
  // Links the tail's head in before the tail and answers the head; mode 1
  // does not list the tail among the attached boxes.
  void AttachChildBox(const ConstAutoPtr<ComposerBox>& tail, std::int32_t mode, const Composer& composer,
                      BoxLink& head);
  void SetFollowingBox(const BoxLink& following);
  ComposerBox* FollowingBox() const { return following_.object; }
  const BoxLink& FollowingLink() const { return following_; }

  // Prefix box, child boxes, then attached boxes.
  class ChildOrder {
  public:
    explicit ChildOrder(const ComposerBox& box);
    ComposerBox* Next();

  private:
    const ComposerBox& box_;
    AutoPtr<ComposerBox> prefix_;
    bool prefixDone_ = false;
    std::int32_t child_ = 0;
    std::int32_t attached_ = 0;
  };

  // A paragraph has a box for every word, so the members are laid out
  // without holes; the last three bytes leave the derived kinds room for
  // a flag and a 32-bit value in the base's tail.
  std::int32_t start = 0;
  std::int32_t end = 0;
  bool inclusive = false;
  bool endsInTab = false;
  bool flagC = false;
  bool flagD = false;
  bool tcy = false;
  bool endOfParagraph = false;
  bool layoutFlag = false;
  bool childListSet = false;
  std::int32_t dropCapLines = 1;
  Real breakPenalty = 0;
  AutoPtr<ComposerBox> prefix;
  ComposerBoxList childBoxes{0, 8};
  ComposerBoxList attachedBoxes{0, 8};
  SegmentStart* cachedBreak = nullptr;

private:
  BoxLink following_;

public:
  std::int32_t boxKind = 0;
  ComposerBoxMeasures measures;
  bool childrenAttached = false;
  bool measuresStale = true;
  bool summariesStale = true;
};

// The box without text that closes every paragraph's chain.
class EndOfParagraphBox : public ComposerBox {
public:
  EndOfParagraphBox(std::int32_t position, bool layout);

  void ComputeMeasures(ComposerLineMetrics&, ComposerRawWidths*, ComposerRawWidths*, ComposerRawWidths*,
                       ComposerRawWidths*, ComposerRawWidths*) override {}
  void CollectChildBoxes(ComposerBoxList&) override {}
  void SplitAtWidth(Real, Real, Real, Real, AutoPtr<ComposerBox>&) override {}
  bool CanSplit() const override { return false; }
  bool IsWariChu() const override { return false; }
  void GetNaturalWidth(Real& width, bool, bool) override { width = 0; }
};

// A box's mutable side: the boxes are shared read-only through the box
// lists, and the composer keeps their composition state in them.
inline ComposerBox* Mutable(const ConstAutoPtr<ComposerBox>& handle) { return const_cast<ComposerBox*>(handle.Get()); }
inline BoxLink LinkOf(const ConstAutoPtr<ComposerBox>& handle) {
  BoxLink link;
  link.counter = handle.OwnCounter();
  link.object = Mutable(handle);
  return link;
}
inline BoxLink LinkOf(const AutoPtr<ComposerBox>& handle) { return BoxLink(handle); }
// A counted handle to a linked box.
inline ConstAutoPtr<ComposerBox> HandleOf(const BoxLink& link) {
  return ConstAutoPtr<ComposerBox>(AutoPtr<ComposerBox>::FromBorrowed(link.counter, link.object));
}

}  // namespace TXK
