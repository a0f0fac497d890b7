// Where the underline and strike-through lines of a run of glyphs go and how
// they look, as a group glyph strike carries it and the annotation runs of
// a segment read it back.
#pragma once

#include <cstdint>
#include <new>

#include "TXKAlloc.h"
#include "TXKStreamable.h"
#include "TXKTypes.h"

namespace TXK {

class GlyphStrikeAnnotation : public TXKAlloc::Object, public MStreamable {
public:
  // The default annotation: every value 0, only the averaging flag set.
  GlyphStrikeAnnotation() = default;
  GlyphStrikeAnnotation(Real topUnderline, Real bottomUnderline, Real xHeightStrikethrough, Real strikethrough,
                        Real width, bool averagable, bool isTCY, bool isWariChu, bool isDashed, Real gapLength,
                        Real dashLength);
  GlyphStrikeAnnotation(const GlyphStrikeAnnotation&) = default;
  GlyphStrikeAnnotation& operator=(const GlyphStrikeAnnotation&) = default;

  // The eleven fields in order, each against its stream default (which is
  // not the default annotation's value for the width and the dash pattern).
  void Stream(TXK::Stream& stream) override;
  // Reals within 0.005, flags identical.
  bool IsEqual(const GlyphStrikeAnnotation& other) const;
  bool operator==(const GlyphStrikeAnnotation& other) const { return IsEqual(other); }

  Real topUnderline = 0;
  Real bottomUnderline = 0;
  Real xHeightStrikethrough = 0;
  Real strikethrough = 0;
  Real width = 0;
  // Bools of their own: the reader keeps each member's address.
  bool averagableUnderline = true;
  bool isTCYUnderline = false;
  bool isWariChuUnderline = false;
  bool isDashed = false;
  Real gapLength = 0;
  Real dashLength = 0;
};

template <>
class StreamableDefaultTemplate<GlyphStrikeAnnotation> : public StreamableDefault {
public:
  bool IsDefault(const MStreamable& value) const override {
    return dynamic_cast<const GlyphStrikeAnnotation&>(value).IsEqual(GlyphStrikeAnnotation());
  }
  void ResetToDefault(MStreamable& value) const override {
    GlyphStrikeAnnotation& typed = dynamic_cast<GlyphStrikeAnnotation&>(value);
    typed.~GlyphStrikeAnnotation();
    ::new (static_cast<void*>(&typed)) GlyphStrikeAnnotation();
  }
};

}  // namespace TXK
