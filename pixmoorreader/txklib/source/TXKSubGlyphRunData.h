// The drawing style of a run of glyphs and the per-run value the glyph-run
// iterator keeps over glyph positions, with the factories and run arrays
// that carry it and the shadow styles.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKBaseUndoRun.h"
#include "TXKDefaultDataUndoRun.h"
#include "TXKFactory.h"
#include "TXKFeatures.h"
#include "TXKFlatRunOperations.h"
#include "TXKGlyphRunFontRecord.h"
#include "TXKResource.h"
#include "TXKShadowStyles.h"
#include "TXKTypes.h"
#include "TXKUndoRunData.h"
#include "TXKValueTypes.h"
#include "TXKVirtualFont.h"

namespace TXK {

// Everything needed to draw a run of glyphs but the glyphs: filled by the
// style-run cursor. Copies share the font and the three feature objects
// and copy the dash array; destruction releases the dash array, the
// feature handles and the font, in that order (reverse member order).
struct GlyphRunStyle {
  // Same font resource and feature objects (by identity, else by their
  // own equality), equal numbers and flags, reals within the tolerance.
  // The metrics follow from the rest and are not compared.
  bool operator==(const GlyphRunStyle& other) const;
  bool operator!=(const GlyphRunStyle& other) const { return !(*this == other); }

  ConstAutoResource<VirtualFont> font;
  FontGroupInfo metrics;
  std::int32_t antiAlias = 0;
  RealPair scale{1.0f, 1.0f};
  Real baselineShift = 0;
  std::int32_t orientation = 0;  // 0 upright; 2 turned by 90 degrees
  AutoPtr<VirtualPaint> fillPaint;
  AutoPtr<VirtualPaint> strokePaint;
  AutoPtr<VirtualBlender> blend;
  bool fillFlag = false;
  bool fillVisible = false;
  bool strokeFlag = false;
  bool strokeVisible = false;
  bool fillFirst = false;
  bool fillOverPrint = false;
  bool strokeOverPrint = false;
  std::int32_t strikethroughPosition = 0;
  std::int32_t underlinePosition = 0;
  std::int32_t lineCap = 0;
  std::int32_t lineJoin = 0;
  Real lineWidth = 0;
  Real miterLimit = 0;
  Real lineDashOffset = 0;
  Array<Real> lineDashArray{0, 8, true};
};

// The value of one run of a glyph strike's glyphs. Never stored: the
// streamable slots do nothing.
class SubGlyphRunData : public BaseUndoRunData {
public:
  SubGlyphRunData() = default;
  SubGlyphRunData(const SubGlyphRunData& other) = default;
  SubGlyphRunData& operator=(const SubGlyphRunData& other) = default;
  ~SubGlyphRunData() override = default;

  void Stream(TXK::Stream&) override {}
  // Equal styles, extra advances within the tolerance and one component,
  // and next not drawn by a centred component: a centred glyph stands
  // alone, so the run before it stops there.
  bool CanMergeWith(const BaseUndoRunData& next) const override;
  bool HasValue() const override { return false; }
  // The line composer's comparison of the runs' feature records: their
  // styles, field by field.
  bool IsEqual(const SubGlyphRunData& other) const { return style == other.style; }

  GlyphRunStyle style;
  // The composed advance minus the font's own advance of the glyph.
  Real extraAdvance = 0;
  // The composite font's component that draws the glyph; 0 for other fonts.
  std::int32_t componentIndex = 0;
  bool componentCentred = false;
};

using SubGlyphRunDataFactory = DynamicFactory<SubGlyphRunData, BaseUndoRunData>;
using ShadowStylesRunDataFactory = DynamicFactory<ShadowStyles, BaseUndoRunData>;
using ShadowStylesStreamFactory = DynamicFactory<ShadowStyles, MStreamable>;

// The run array of sub-glyph run data, over a context with its factory and
// its default datum.
template <>
class UndoRun<SubGlyphRunData> : public DefaultDataUndoRun<SubGlyphRunData> {
public:
  using DefaultDataUndoRun<SubGlyphRunData>::DefaultDataUndoRun;
};

// A handle to a run datum as a handle of the run-data base sharing its
// counter; the argument goes when the call returns.
template <class T>
AutoPtr<BaseUndoRunData> ToBaseRunDataHandle(AutoPtr<T> handle) {
  return AutoPtr<BaseUndoRunData>(handle);
}

}  // namespace TXK
