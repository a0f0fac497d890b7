// Small value types the sheets, frames and composer share: the text-on-path
// settings of a frame, glyph positions, assigned feature values,
// hyphenation parameters, kern settings, sided positions, 16.16 array
// conversions, stream-version tests, a few character tests, the engine's
// UTF-16 arrays and the geometry helpers on pairs and boxes.
#pragma once

#include <array>
#include <cstdint>

#include "TXKArray.h"
#include "TXKStream.h"
#include "TXKStreamable.h"
#include "TXKTypes.h"

namespace TXK {

// The text-on-path options of a text frame.
class PathTypeData : public TXKAlloc::Object, public MStreamable {
public:
  PathTypeData() = default;
  PathTypeData(const PathTypeData&) = default;
  PathTypeData& operator=(const PathTypeData&) = default;

  void Stream(TXK::Stream& stream) override;
  bool operator==(const PathTypeData& other) const;
  bool operator!=(const PathTypeData& other) const { return !(*this == other); }

  // The reader keeps each member's address until its value arrives, so the
  // flag is a bool of its own rather than a bool packed in a word.
  bool flip = false;
  std::int32_t effect = 0;
  std::int32_t alignment = 3;
  std::int32_t alignTo = 2;
  std::int32_t spacing = 0;
  Real stroke = 1.0f;
  bool version3Behavior = true;
  // A new record holds false; the stream's default is true.
  bool manualSpacing = false;
};

// A position inside a glyph: its index and the fraction of the way through.
struct GlyphPosition {
  std::int32_t index = 0;
  Real fraction = 0;

  bool operator<(const GlyphPosition& other) const {
    if (index != other.index) return index < other.index;
    return fraction - other.fraction < -kRealTolerance;
  }
  bool operator==(const GlyphPosition& other) const {
    return index == other.index && RealsClose(fraction, other.fraction);
  }
  bool operator>(const GlyphPosition& other) const { return !(*this < other) && !(*this == other); }
  bool IsOnBoundary() const { return RealsClose(fraction, 0) || RealsClose(fraction, 1); }
  std::int32_t Normalized() const { return RealsClose(fraction, 1) ? index + 1 : index; }
};

// A sheet feature: its value and whether the sheet sets it. An unassigned
// feature defers to the parent sheet.
template <class T>
struct Assigned {
  Assigned() = default;
  Assigned(const T& v, bool isAssigned) : value(v), assigned(isAssigned) {}

  // Takes the other's value when the other is assigned.
  bool AssignIfSet(const Assigned& other) {
    if (&other == this || !other.assigned) return false;
    value = other.value;
    assigned = true;
    return true;
  }
  // Both unassigned, or both assigned with equal values: this is cleared.
  bool ClearIfSame(const Assigned& other) {
    if (assigned != other.assigned) return false;
    if (!assigned) {
      value = T();
      return true;
    }
    if (!(value == other.value)) return false;
    value = T();
    assigned = false;
    return true;
  }
  void Set(const T& v) {
    value = v;
    assigned = true;
  }
  void Clear() {
    value = T();
    assigned = false;
  }

  T value{};
  // A bool, so the stream can record the key's presence into it.
  bool assigned = false;
};

// Hyphenation settings of a paragraph, as the composer takes them.
struct HyphenationParameters {
  std::int32_t minimumWordLength = 0;
  std::int32_t lettersBefore = 0;
  std::int32_t lettersAfter = 0;
  std::int32_t consecutiveHyphens = 0;
  Real zone = 0;
  bool hyphenateCapitalized = false;
  bool hyphenate = false;

  // From a sheet's resolved values ("HyphenatedWordSize" counts one less
  // than the minimum word length).
  template <class Sheet>
  static HyphenationParameters FromSheet(const Sheet& sheet) {
    HyphenationParameters p;
    p.minimumWordLength = sheet.GetHyphenatedWordSize() + 1;
    p.lettersBefore = sheet.GetPreHyphen();
    p.lettersAfter = sheet.GetPostHyphen();
    p.consecutiveHyphens = sheet.GetConsecutiveHyphens();
    p.zone = sheet.GetZone();
    p.hyphenateCapitalized = sheet.GetHyphenateCapitalized();
    p.hyphenate = sheet.GetAutoHyphenate();
    return p;
  }
  void Clear() { *this = HyphenationParameters(); }
  bool operator!=(const HyphenationParameters& o) const {
    return minimumWordLength != o.minimumWordLength || lettersBefore != o.lettersBefore ||
           lettersAfter != o.lettersAfter || consecutiveHyphens != o.consecutiveHyphens ||
           hyphenateCapitalized != o.hyphenateCapitalized || hyphenate != o.hyphenate || !RealsClose(zone, o.zone);
  }
  bool operator==(const HyphenationParameters& o) const { return !(*this != o); }
};

// A manual kern: its kind and, for kind 0, an amount in thousandths of an em.
struct KernSetting {
  std::int32_t kind = 0;
  std::int32_t amount = 0;

  // Lenient: the amount counts only for kind 0.
  bool operator==(const KernSetting& o) const { return kind == o.kind && (kind != 0 || amount == o.amount); }
  bool operator!=(const KernSetting& o) const { return !(*this == o); }
  bool StrictlyEquals(const KernSetting& o) const { return kind == o.kind && amount == o.amount; }
  Real AmountAt(Real fontSize) const { return static_cast<Real>(amount / 1000.0) * fontSize; }
};

// A caret position leaning to the character before (-1) or after (1).
struct SidedPosition {
  std::int32_t position = 0;
  std::int32_t side = 1;
  std::int32_t CharacterIndex() const { return side == -1 ? position - 1 : position; }
};

// 16.16 fixed-point arrays.
Array<Real> FixedToRealArray(const Array<std::int32_t>& fixed);
Array<std::int32_t> RealToFixedArray(const Array<Real>& reals);

// The version the stream was made with is above 2; the version its
// "StreamVersion" entry gave (3 when absent) is above 4.
inline bool IsStreamVersion3OrLater(std::int32_t version) { return version > 2; }
inline bool IsStreamVersion5OrLater(std::int32_t version) { return version > 4; }
inline bool IsStreamVersion3OrLater(const Stream& stream) { return IsStreamVersion3OrLater(stream.version); }
inline bool IsStreamVersion5OrLater(const Stream& stream) {
  return IsStreamVersion5OrLater(stream.versionInfo.version);
}

inline bool IsSpace(unsigned short c) { return c == 0x20; }
bool IsRomanCharacter(unsigned short c);
inline bool IsQuarterTurnKind(std::int32_t kind) { return kind >= 1 && kind <= 4; }

// The engine's UTF-16 strings: 32 units inline.
using UTF16Array = StaticArray<unsigned short, 32>;
UTF16Array UTF16FromBytes(const char* text);
UTF16Array UTF16FromUnits(const unsigned short* text);
// Each unit's low byte, then its high byte when above 255; then one 0.
void AppendUTF16AsBytes(const Array<unsigned short>& text, Array<char>& out);
// As above, cut to size - 1 bytes, then a 0 (nothing for a size below 1).
void CopyUTF16AsBytes(const Array<unsigned short>& text, char* buffer, std::int32_t size);

// Geometry on pairs and four-float boxes.
using RealPair = std::array<Real, 2>;
using RealBox = std::array<Real, 4>;
inline RealPair ScalePair(const RealPair& p, const RealPair& s) { return {p[0] * s[0], p[1] * s[1]}; }
// (a, b, c, d) -> (c, d, -b, -a)
inline RealBox RotateBoxQuarterTurn(const RealBox& b) { return {b[2], b[3], -b[1], -b[0]}; }
// (a, b, c, d) -> (b, d, a, c)
inline RealBox ReorderBox(const RealBox& b) { return {b[1], b[3], b[0], b[2]}; }

}  // namespace TXK
