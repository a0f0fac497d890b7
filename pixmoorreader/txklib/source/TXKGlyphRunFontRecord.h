// The font state of a glyph run, which sub-glyph run data, segment strikes
// and the importer's stroke recorder embed, and the font metrics record it
// holds. The fonts fill both; this layer fixes their fields, construction
// and release.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKResource.h"
#include "TXKStreamable.h"
#include "TXKTypes.h"
#include "TXKVirtualFont.h"

namespace TXK {

// Metrics of one font as the font reports them, in member order.
struct FontGroupInfo {
  Real horizontalScale = 1;
  Real verticalScale = 1;
  Real size = 0;
  Real metrics1to3[3] = {0, 0, 0};
  Real boxA[4] = {0, 0, 0, 0};
  Real negatedBoxAFirst = 0;
  Real boxB[4] = {0, 0, 0, 0};
  Real boxC[4] = {0, 0, 0, 0};
  Real metrics4to7[4] = {0, 0, 0, 0};
  Real metrics8and9[2] = {0, 0};
  std::uint8_t flags[2] = {0, 0};
  std::uint8_t upright = 1;
};

class GlyphRunFontRecord {
public:
  GlyphRunFontRecord() = default;
  GlyphRunFontRecord(const GlyphRunFontRecord& other) = default;
  // Every handle assignment tests for the same handle first, so a record
  // assigned to itself keeps every count.
  GlyphRunFontRecord& operator=(const GlyphRunFontRecord& other);
  // Members go in reverse order: the reals, the three handles from last to
  // first, then the font handle.
  ~GlyphRunFontRecord() = default;

  ConstAutoResource<VirtualFont> font;
  FontGroupInfo metrics;
  std::int32_t values[5];
  AutoPtr<MStreamable> handles[3];
  std::uint8_t flags[7];
  std::int32_t moreValues[7];
  Array<Real> reals{0, 8, true};
};

inline GlyphRunFontRecord& GlyphRunFontRecord::operator=(const GlyphRunFontRecord& other) {
  font = other.font;
  metrics = other.metrics;
  for (int i = 0; i < 5; ++i)
    values[i] = other.values[i];
  for (int i = 0; i < 3; ++i)
    handles[i] = other.handles[i];
  for (int i = 0; i < 7; ++i) {
    flags[i] = other.flags[i];
    moreValues[i] = other.moreValues[i];
  }
  reals = other.reals;
  return *this;
}

}  // namespace TXK
