/*
 * Decides when two glyph runs count as drawn alike, so that neighbouring runs can be held as one.
 * The merge test rests on the style comparison, which compares flags and codes exactly, reals
 * through RealsClose and the paint and blend handles through SameFeatureObject.
 */
#include "TXKSubGlyphRunData.h"

#include <typeinfo>

#include "TXKFeatureValues.h"

namespace TXK {

namespace {

// The same object, equal as one class, or accepted across classes by
// either side.
template <class F>
bool SameFeatureObject(const AutoPtr<F>& a, const AutoPtr<F>& b) {
  const F* x = a.Get();
  const F* y = b.Get();
  if (x == y) return true;
  if (!x || !y) return false;
  // Both pointers are non-null here, so typeid can read the dynamic classes, and EqualsSameKind is
  // only handed an object of its own class. Two null handles have already matched above, and one
  // null handle has failed.
  if (typeid(*x) == typeid(*y)) return x->EqualsSameKind(*y);
  return x->IsEquivalent(*y) || y->IsEquivalent(*x);
}

}  // namespace

bool GlyphRunStyle::operator==(const GlyphRunStyle& o) const {
  return font == o.font && antiAlias == o.antiAlias && RealsClose(scale[0], o.scale[0]) &&
         RealsClose(scale[1], o.scale[1]) && RealsClose(baselineShift, o.baselineShift) &&
         orientation == o.orientation && SameFeatureObject(fillPaint, o.fillPaint) &&
         SameFeatureObject(strokePaint, o.strokePaint) && SameFeatureObject(blend, o.blend) && fillFlag == o.fillFlag &&
         fillVisible == o.fillVisible && strokeFlag == o.strokeFlag && strokeVisible == o.strokeVisible &&
         fillFirst == o.fillFirst && fillOverPrint == o.fillOverPrint && strokeOverPrint == o.strokeOverPrint &&
         strikethroughPosition == o.strikethroughPosition && underlinePosition == o.underlinePosition &&
         lineCap == o.lineCap && lineJoin == o.lineJoin && RealsClose(lineWidth, o.lineWidth) &&
         RealsClose(miterLimit, o.miterLimit) && RealsClose(lineDashOffset, o.lineDashOffset) &&
         RealArraysEqual(lineDashArray, o.lineDashArray);
}

bool SubGlyphRunData::CanMergeWith(const BaseUndoRunData& next) const {
  const auto* other = dynamic_cast<const SubGlyphRunData*>(&next);
  // A datum of another class makes the cast null, which ends the test before other is read.
  return other && IsEqual(*other) && RealsClose(extraAdvance, other->extraAdvance) &&
         componentIndex == other->componentIndex && !other->componentCentred;
}

}  // namespace TXK
