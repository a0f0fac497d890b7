// What positioning through the font engine records per glyph: whether a
// glyph range is kerned and whether it takes proportional metrics, as an
// undo run over the glyphs of a run.
#pragma once

#include "TXKAutoPtr.h"
#include "TXKBaseUndoRun.h"
#include "TXKUndoRunData.h"
#include "TXKVirtualFont.h"

#include <cstdint>

namespace TXK {

class GPOSFeaturesOnGlyph : public BaseUndoRunData {
public:
  GPOSFeaturesOnGlyph() = default;
  GPOSFeaturesOnGlyph(std::uint8_t first, std::uint8_t second) : first(first), second(second) {}
  GPOSFeaturesOnGlyph(const GPOSFeaturesOnGlyph& other)
      : BaseUndoRunData(other), first(other.first), second(other.second) {}
  GPOSFeaturesOnGlyph& operator=(const GPOSFeaturesOnGlyph& other) {
    first = other.first;
    second = other.second;
    return *this;
  }
  // Kept with the glyphs only, never in a document.
  void Stream(TXK::Stream&) override {}
  bool CanMergeWith(const BaseUndoRunData& next) const override;
  bool HasValue() const override { return false; }
  bool operator==(const GPOSFeaturesOnGlyph& o) const { return first == o.first && second == o.second; }

  std::uint8_t first = 0;   // kerning
  std::uint8_t second = 0;  // proportional metrics
};

using GPOSFeaturesRun = UndoRun<GPOSFeaturesOnGlyph>;

// One run of (0, 0) over the glyphs, on a context that keeps no history.
AutoPtr<GPOSFeaturesRun> NewGPOSFeaturesRun(std::int32_t length);
// Each piece of [start, end) takes a changed copy of its own value: the
// second flag set, or both flags set.
void SetSecondGPOSFlag(GPOSFeaturesRun& runs, std::int32_t start, std::int32_t end, std::uint8_t second);
void SetGPOSFlags(GPOSFeaturesRun& runs, std::int32_t start, std::int32_t end, std::uint8_t first, std::uint8_t second);

// The pair's "kern" adjustment (the second glyph's move) through an
// instance, in the instance's units, under the OpenType script and language
// tags (four characters each; a null or empty script is "DFLT", a null or
// empty language "dflt"); (0, 0) when the engine gives none.
Point<Real> KernPairThroughInstance(const FontEngineHandle& instance, std::int32_t left, std::int32_t right,
                                    const char* script = nullptr, const char* language = nullptr);
// A Unicode instance of a dictionary at the two sizes, with the options 15;
// empty for a null dictionary or a refused instance.
FontEngineHandle NewPairKerningInstance(Kux_T_NMT::YWObject dict, Real horizontalSize, Real verticalSize);

}  // namespace TXK
