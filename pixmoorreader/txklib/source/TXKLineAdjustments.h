// The small values the composer, the line composer and the frame settings
// share: a line's spacing and scaling adjustments, a frame's first-baseline
// alignment and the line-metrics record with its merge and comparison.
#pragma once

#include <cstdint>

#include "TXKAlloc.h"
#include "TXKStream.h"
#include "TXKStreamable.h"
#include "TXKTypes.h"

namespace TXK {

class ParagraphSheet;

// Eleven values m0 to m10, cleared to 0. m5 is the first-baseline
// position; boxes never change it, the baseline merge moves it by real
// offsets, so it is kept as a float like the others.
struct ComposerLineMetrics {
  Real m[11] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  void Clear() { *this = ComposerLineMetrics(); }
  Real& operator[](std::int32_t i) { return m[i]; }
  Real operator[](std::int32_t i) const { return m[i]; }
};

class ComposerLineAdjustments : public TXKAlloc::Object, public MStreamable {
public:
  // Adjustment kinds.
  static constexpr std::int32_t kLetterSpacing = 0;
  static constexpr std::int32_t kWordSpacing = 1;
  static constexpr std::int32_t kGlyphScaling = 2;

  ComposerLineAdjustments() = default;
  ComposerLineAdjustments(Real glyphScaling, Real letterSpacing, Real wordSpacing)
      : glyphScaling(glyphScaling), letterSpacing(letterSpacing), wordSpacing(wordSpacing) {}
  // The base with delta added to the component of the kind.
  ComposerLineAdjustments(const ComposerLineAdjustments& base, std::int32_t kind, Real delta);
  // The spacing values the sheet asks for (glyph, letter and word).
  explicit ComposerLineAdjustments(const ParagraphSheet& sheet);
  ComposerLineAdjustments(const ComposerLineAdjustments&) = default;
  ComposerLineAdjustments& operator=(const ComposerLineAdjustments&) = default;

  // "LetterSpacing" 0, "WordSpacing" 1, "GlyphScaling" 2, each against its
  // default.
  void Stream(TXK::Stream& stream) override;
  // Scalings multiplied, letter spacing added.
  void Combine(const ComposerLineAdjustments& other);
  bool operator==(const ComposerLineAdjustments& other) const;
  bool operator!=(const ComposerLineAdjustments& other) const { return !(*this == other); }
  bool Differs(const ComposerLineAdjustments& other) const { return !(*this == other); }
  // The first differing component in the order letter, word, glyph (glyph
  // when none differs) and this minus other.
  void DifferenceFrom(const ComposerLineAdjustments& other, std::int32_t& kind, Real& delta) const;

  Real glyphScaling = 1;
  Real letterSpacing = 0;
  Real wordSpacing = 1;
};

class FrameBaselineAlignment : public TXKAlloc::Object, public MStreamable {
public:
  FrameBaselineAlignment() = default;
  FrameBaselineAlignment(std::int32_t kind, Real value) : type(kind), minimum(value) {}
  FrameBaselineAlignment(const FrameBaselineAlignment&) = default;
  FrameBaselineAlignment& operator=(const FrameBaselineAlignment&) = default;

  // "Flag" 0 (not in the resource walk), "Min" 1.
  void Stream(TXK::Stream& stream) override;
  bool Equals(const FrameBaselineAlignment& other) const;
  bool operator==(const FrameBaselineAlignment& other) const { return Equals(other); }
  // Offers the type's candidate offset for the metrics; true when it
  // replaced the current one.
  bool Offset(Real& current, const ComposerLineMetrics& metrics, bool flag) const;

  std::int32_t type = 0;
  Real minimum = 0;
};

// Raises into to from member by member and offers from's baseline offset
// to into's m5; when anything changed, moves the position by the change of
// m5 (unless the owner's flag is set and force is not).
bool MergeLineMetrics(Real& position, ComposerLineMetrics& into, const ComposerLineMetrics& from,
                      const FrameBaselineAlignment& alignment, bool flag, bool ownerFlag, bool force);
// Every value but m5 within 0.005.
bool LineMetricsEqual(const ComposerLineMetrics& a, const ComposerLineMetrics& b);
// The band of height min(0.9 m4, m6) at the position (ending there when end
// aligned, else centred), each end at least 0.05; true when its second end
// lies more than 0.005 below the limit.
bool LineBand(Real position, Real limit, Real m6, Real m4, bool endAligned, Real band[2]);

}  // namespace TXK
