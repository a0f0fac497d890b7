/*
 * Does the arithmetic on a line's adjustments, first-baseline alignment and metrics.
 * MergeLineMetrics folds one set of metrics into a running one and lets the alignment's Offset
 * compete for m5, so the position follows the baseline as the content grows. Equality of reals
 * goes through RealsClose, so values a rounding step apart count as equal.
 */
#include "TXKLineAdjustments.h"

namespace TXK {

ComposerLineAdjustments::ComposerLineAdjustments(const ComposerLineAdjustments& base, std::int32_t kind, Real delta)
    : ComposerLineAdjustments(base) {
  if (kind == kLetterSpacing)
    letterSpacing += delta;
  else if (kind == kWordSpacing)
    wordSpacing += delta;
  else if (kind == kGlyphScaling)
    glyphScaling += delta;
}

void ComposerLineAdjustments::Stream(TXK::Stream& stream) {
  stream.StreamRealWithDefault(&letterSpacing, StreamKey{"LetterSpacing", 0, 2}, 0);
  stream.StreamRealWithDefault(&wordSpacing, StreamKey{"WordSpacing", 1, 2}, 1);
  stream.StreamRealWithDefault(&glyphScaling, StreamKey{"GlyphScaling", 2, 2}, 1);
}

// The neutral value is 1 for the scalings and 0 for letter spacing, the same as the members'
// defaults, so combining with a default object changes nothing.
void ComposerLineAdjustments::Combine(const ComposerLineAdjustments& other) {
  glyphScaling *= other.glyphScaling;
  wordSpacing *= other.wordSpacing;
  letterSpacing += other.letterSpacing;
}

bool ComposerLineAdjustments::operator==(const ComposerLineAdjustments& other) const {
  return RealsClose(glyphScaling, other.glyphScaling) && RealsClose(letterSpacing, other.letterSpacing) &&
         RealsClose(wordSpacing, other.wordSpacing);
}

// Reports a single component, so adding delta back through the constructor that takes a kind
// rebuilds this value from other only when no second component differs.
void ComposerLineAdjustments::DifferenceFrom(const ComposerLineAdjustments& other, std::int32_t& kind,
                                             Real& delta) const {
  if (!RealsClose(letterSpacing, other.letterSpacing)) {
    kind = kLetterSpacing;
    delta = letterSpacing - other.letterSpacing;
  } else if (!RealsClose(wordSpacing, other.wordSpacing)) {
    kind = kWordSpacing;
    delta = wordSpacing - other.wordSpacing;
  } else {
    kind = kGlyphScaling;
    delta = glyphScaling - other.glyphScaling;
  }
}

void FrameBaselineAlignment::Stream(TXK::Stream& stream) {
  if (stream.mode != 2) stream.StreamInteger(&type, StreamKey{"Flag", 0, 2});
  stream.StreamReal(&minimum, StreamKey{"Min", 1, 2});
}

bool FrameBaselineAlignment::Equals(const FrameBaselineAlignment& other) const {
  return type == other.type && RealsClose(minimum, other.minimum);
}

bool FrameBaselineAlignment::Offset(Real& current, const ComposerLineMetrics& m, bool flag) const {
  Real a = 0, b = 0;
  switch (type) {
    case 0:
      a = minimum;
      b = m[1];
      break;
    case 1:
      a = m[4];
      b = m[6];
      break;
    case 2:
      a = m[6];
      b = m[6];
      break;
    case 3:
      a = m[0];
      b = m[1];
      break;
    case 4:
      a = m[7];
      b = m[6];
      break;
    case 5:
      a = flag ? m[2] : m[1];
      b = m[1];
      break;
    case 6:
      a = m[8];
      b = m[6];
      break;
    case 7:
      a = minimum + m[4] - (flag ? m[2] : m[1]);
      b = m[1];
      break;
    case 8:
      a = m[3];
      b = m[6];
      break;
    default: break;
  }
  // A nonzero minimum replaces the type's candidate outright, even a larger one.
  if (!RealsClose(minimum, 0)) a = minimum;
  if (!flag) a -= b / 2;
  // A negative candidate wins by lying lower, another by lying higher. With type 3, minimum 0,
  // flag unset, m0 14 and m1 10 the candidate is 14 - 5 = 9, which replaces a current 8 but not a
  // current 10.
  const bool replace = a < -kRealTolerance ? a < current : a > current;
  if (replace) current = a;
  return replace;
}

bool MergeLineMetrics(Real& position, ComposerLineMetrics& into, const ComposerLineMetrics& from,
                      const FrameBaselineAlignment& alignment, bool flag, bool ownerFlag, bool force) {
  // Taken before the loop, which can raise m5 itself, so the position moves by the whole change
  // and not just by Offset's share.
  const Real startBaseline = into[5];
  bool grew = false;
  for (std::int32_t i = 0; i < 11; ++i) {
    if (from[i] > into[i]) {
      into[i] = from[i];
      // m9 and m10 are raised without counting.
      if (i != 9 && i != 10) grew = true;
    }
  }
  const bool moved = alignment.Offset(into[5], from, flag);
  // A raise of m9 or m10 alone stays in into but is answered with false.
  if (!grew && !moved) return false;
  if (!ownerFlag || force) position += into[5] - startBaseline;
  return true;
}

bool LineMetricsEqual(const ComposerLineMetrics& a, const ComposerLineMetrics& b) {
  static const std::int32_t kCompared[] = {0, 1, 2, 3, 4, 9, 10, 6, 7, 8};
  for (std::int32_t i : kCompared)
    if (!RealsClose(a[i], b[i])) return false;
  return true;
}

bool LineBand(Real position, Real limit, Real m6, Real m4, bool endAligned, Real band[2]) {
  // With m4 12 and m6 10 the height is 10, since 0.9 * 12 is 10.8; at position 50 the band is 45
  // to 55, or 40 to 50 when end aligned.
  const Real c = 0.9f * m4 < m6 ? 0.9f * m4 : m6;
  if (endAligned) {
    band[0] = position - c;
    band[1] = position;
  } else {
    band[0] = position - c / 2;
    band[1] = position + c / 2;
  }
  for (std::int32_t i = 0; i < 2; ++i)
    if (band[i] < 0.05f) band[i] = 0.05f;
  return band[1] < limit - kRealTolerance;
}

}  // namespace TXK
