// The font state of a glyph run, which sub-glyph run data, segment strikes
// and the importer's stroke recorder embed, and the font metrics record it
// holds. The fonts fill both; this layer fixes their fields, construction
// and release.
#pragma once

#include <array>
#include <cstdint>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKResource.h"
#include "TXKStreamable.h"
#include "TXKTypes.h"
#include "TXKVirtualFont.h"

namespace TXK {

// Metrics of one font as the font reports them, in member order. Fonts
// build it per unit of size and scale it with ScaleTo.
struct FontGroupInfo {
  using Box = std::array<Real, 4>;

  FontGroupInfo() = default;
  // Arguments in the fonts' order; member 8 becomes minus box A's first
  // coordinate.
  FontGroupInfo(Real size, Real horizontal, Real vertical, Real metric1, Real metric3, Real metric2, const Box& a,
                const Box& b, const Box& c, Real metric4, Real metric8, Real metric9, std::uint8_t flag1,
                std::uint8_t flag2, Real metric7, Real metric5, Real metric6)
      : horizontalScale(horizontal), verticalScale(vertical), size(size) {
    metrics1to3[0] = metric1;
    metrics1to3[1] = metric2;
    metrics1to3[2] = metric3;
    SetBox(boxA, a);
    SetBox(boxB, b);
    SetBox(boxC, c);
    negatedBoxAFirst = -a[0];
    metrics4to7[0] = metric4;
    metrics4to7[1] = metric5;
    metrics4to7[2] = metric6;
    metrics4to7[3] = metric7;
    metrics8and9[0] = metric8;
    metrics8and9[1] = metric9;
    flags[0] = flag1;
    flags[1] = flag2;
  }

  void ScaleTo(Real newSize, Real horizontal, Real vertical) {
    size = newSize;
    horizontalScale = horizontal;
    verticalScale = vertical;
    for (Real& m : metrics1to3) m *= newSize;
    for (Real* box : {boxA, boxB, boxC})
      for (int i = 0; i < 4; ++i) box[i] *= newSize;
    negatedBoxAFirst *= newSize;
    for (Real& m : metrics4to7) m *= newSize;
    for (Real& m : metrics8and9) m *= newSize;
  }

  // Scaled unless the flag says otherwise.
  Real MetricOne(bool unscaled = false) const { return unscaled ? metrics1to3[0] : metrics1to3[0] * horizontalScale; }
  Real MetricTwo(bool unscaled = false) const { return Vertical(metrics1to3[1], unscaled); }
  Real MetricThree(bool unscaled = false) const { return Vertical(metrics1to3[2], unscaled); }
  // Metrics four to seven: n from 4 to 7.
  Real MetricFourToSeven(int n, bool unscaled = false) const { return Vertical(metrics4to7[n - 4], unscaled); }
  Real BoxAEdge(bool unscaled = false) const { return Vertical(upright ? -boxA[0] : boxA[3], unscaled); }
  Real NegatedBoxAFirst(bool unscaled = false) const {
    if (unscaled) return negatedBoxAFirst;
    return negatedBoxAFirst * (upright ? verticalScale : horizontalScale);
  }
  Real MetricEight() const { return metrics8and9[0] * verticalScale; }
  Real MetricNine() const { return metrics8and9[1] * verticalScale; }
  Real CombinedHeight() const {
    const Real a = MetricNine() * 0.5f + MetricEight();
    const Real b = MetricTwo();
    return a > b ? a : b;
  }
  Box BoxA(bool unscaled = false) const { return ScaledBox(boxA, unscaled); }
  Box BoxC(bool unscaled = false) const { return ScaledBox(boxC, unscaled); }
  std::array<Real, 2> ScaledSize(bool unscaled = false) const {
    if (unscaled) return {size, size};
    return {size * horizontalScale, size * verticalScale};
  }
  std::array<Real, 2> OrientedSize() const {
    if (upright) return {size * horizontalScale, size * verticalScale};
    return {size * verticalScale, size * horizontalScale};
  }
  void SetNotUpright() { upright = 0; }

  // Turns the record for vertical text; nothing when the flag is false.
  void RotateForVertical(bool rotate) {
    if (!rotate) return;
    const Real s = metrics1to3[1] + BoxAEdge();
    for (Real* box : {boxA, boxB, boxC}) {
      const Real a = box[0], b = box[1], c = box[2], d = box[3];
      box[0] = c;
      box[1] = d;
      box[2] = -b;
      box[3] = -a;
    }
    const Real dx = -boxA[0];
    const Real dy = -boxA[2] - (boxA[3] - boxA[2]) * 0.5f;
    for (Real* box : {boxA, boxC}) {
      box[0] += dx;
      box[1] += dx;
      box[2] += dy;
      box[3] += dy;
    }
    upright = 0;
    metrics1to3[1] = -boxA[2];
    boxB[2] = -(s - boxA[3] * verticalScale);
  }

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

private:
  static void SetBox(Real* to, const Box& from) {
    for (int i = 0; i < 4; ++i) to[i] = from[i];
  }
  Real Vertical(Real v, bool unscaled) const { return unscaled ? v : v * verticalScale; }
  Box ScaledBox(const Real* box, bool unscaled) const {
    Box out{box[0], box[1], box[2], box[3]};
    if (unscaled) return out;
    const Real first = upright ? verticalScale : horizontalScale;
    const Real second = upright ? horizontalScale : verticalScale;
    out[0] *= first;
    out[1] *= first;
    out[2] *= second;
    out[3] *= second;
    return out;
  }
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
  if (this == &other) return *this;
  font = other.font;
  metrics = other.metrics;
  for (int i = 0; i < 5; ++i) values[i] = other.values[i];
  for (int i = 0; i < 3; ++i) handles[i] = other.handles[i];
  for (int i = 0; i < 7; ++i) {
    flags[i] = other.flags[i];
    moreValues[i] = other.moreValues[i];
  }
  reals = other.reals;
  return *this;
}

}  // namespace TXK
