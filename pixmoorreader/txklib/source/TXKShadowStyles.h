// The styles a glyph strike's glyphs were composed with where they differ
// from what the style sheets give there, plus what only the composer knows
// (the run's character offset, its embedding level, the complementary
// font). Kept in flat runs inside glyph strikes.
#pragma once

#include <cstdint>

#include "TXKDefaultDataUndoRun.h"
#include "TXKFlatRun.h"
#include "TXKResource.h"
#include "TXKStyleSheet.h"
#include "TXKUndoRunData.h"
#include "TXKValueTypes.h"
#include "TXKVirtualFont.h"

namespace TXK {

class ShadowStyles : public BaseUndoRunData {
public:
  using FontHandle = ConstAutoResource<VirtualFont>;

  ShadowStyles() = default;
  explicit ShadowStyles(std::int32_t orientation);
  ShadowStyles(const ShadowStyles& other) = default;
  ShadowStyles& operator=(const ShadowStyles& other) = default;
  // Every value stored with its flag set; with a sheet, the values the
  // sheet resolves to the same are flattened away.
  ShadowStyles(std::int32_t index, bool flagH, const FontHandle& font, const RealPair& scale, std::int32_t orientation,
               std::int32_t baselineDirection, Real baselineShift, Real alignmentShift, std::int32_t embeddingLevel,
               std::int32_t complementaryFontIndex, std::int32_t kernType, bool exportable,
               const StyleSheet* sheet = nullptr, const StyleSheet::Features* overrides = nullptr);
  ~ShadowStyles() override = default;

  void Stream(TXK::Stream& stream) override;
  bool CanMergeWith(const BaseUndoRunData&) const override { return false; }
  bool HasValue() const override { return false; }

  void SetIndex(std::int32_t value) { index = value; }
  Real GetAlignmentShift() const { return alignmentShift; }
  bool IsExportable() const { return exportable; }
  void ClearExportable() { exportable = false; }
  // Every value but the baseline direction, the index, flag H and
  // exportable.
  bool IsSameStyle(const ShadowStyles& other) const;
  bool operator==(const ShadowStyles& other) const;
  bool operator!=(const ShadowStyles& other) const { return !(*this == other); }

  std::int32_t index = 0;
  bool flagH = true;
  bool exportable = true;
  FontHandle font;
  bool fontSet = false;
  RealPair scale{1.0f, 1.0f};
  bool scaleSet = false;
  std::int32_t orientation = 0;
  bool orientationSet = false;
  std::int32_t baselineDirection = 0;
  bool baselineDirectionSet = false;
  Real baselineShift = 0;
  bool baselineShiftSet = false;
  std::int32_t kernType = 0;
  bool kernTypeSet = false;
  Real alignmentShift = 0;
  std::int32_t embeddingLevel = 0;
  std::int32_t complementaryFontIndex = 0;
};

// The run array of shadow styles, over a context with its factory and its
// default record.
template <>
class UndoRun<ShadowStyles> : public DefaultDataUndoRun<ShadowStyles> {
public:
  using DefaultDataUndoRun<ShadowStyles>::DefaultDataUndoRun;
};

}  // namespace TXK
