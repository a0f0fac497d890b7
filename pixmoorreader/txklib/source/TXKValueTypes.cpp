/*
 * Streams and compares the text-on-path record, converts number arrays to and from 16.16 fixed
 * point, classifies characters and moves text between bytes and UTF-16. The functions share no
 * state. Byte export is built in one place: CopyUTF16AsBytes lets AppendUTF16AsBytes produce the
 * bytes and then cuts them to the caller's buffer. Import widens each byte to one unit, so a unit
 * exported as two bytes does not come back as one.
 */
#include "TXKValueTypes.h"

#include "TXKCharacters.h"
#include "TXKStreamToken.h"

namespace TXK {

void PathTypeData::Stream(TXK::Stream& stream) {
  stream.StreamBoolWithDefault(&flip, StreamKey{"Flip", 0, 2}, false);
  // Resource walks pass the three layout numbers by.
  if (stream.mode != 2) {
    stream.StreamIntegerWithDefault(&effect, StreamKey{"Effect", 1, 2}, 0);
    stream.StreamIntegerWithDefault(&alignment, StreamKey{"Alignment", 2, 2}, 3);
    stream.StreamIntegerWithDefault(&alignTo, StreamKey{"AlignTo", 3, 2}, 2);
  }
  stream.StreamIntegerWithDefault(&spacing, StreamKey{"Spacing", 4, 2}, 0);
  stream.StreamRealWithDefault(&stroke, StreamKey{"Stroke", 5, 2}, 1.0f);
  stream.StreamBoolWithDefault(&version3Behavior, StreamKey{"Tyr3Behavior", 6, 5}, true);
  stream.StreamBoolWithDefault(&manualSpacing, StreamKey{"ManualSpacing", 7, 5}, true);
}

// Stroke is compared within a tolerance, the other fields exactly.
bool PathTypeData::operator==(const PathTypeData& o) const {
  return flip == o.flip && effect == o.effect && alignment == o.alignment && alignTo == o.alignTo &&
         spacing == o.spacing && RealsClose(stroke, o.stroke) && version3Behavior == o.version3Behavior &&
         manualSpacing == o.manualSpacing;
}

Array<Real> FixedToRealArray(const Array<std::int32_t>& fixed) {
  Array<Real> out(0, 8, true);
  // Dividing by a double keeps the fraction: 98304 becomes 1.5.
  for (std::int32_t i = 0; i < fixed.Length(); ++i) out.Append(static_cast<Real>(fixed[i] / 65536.0));
  return out;
}

Array<std::int32_t> RealToFixedArray(const Array<Real>& reals) {
  Array<std::int32_t> out(0, 8, true);
  for (std::int32_t i = 0; i < reals.Length(); ++i) out.Append(RealToFixed(reals[i]));
  return out;
}

bool IsRomanCharacter(unsigned short c) {
  // These two characters are decided before the block lookup, whatever block they belong to.
  if (c == 0xFFFD) return true;
  if (c == 0x001A) return false;
  switch (UnicodeBlockOf(c)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 5:
    case 37:
    case 39:
    case 56:
    case 57:
    case 59:
    case 60:
    case 61: return true;
    default: break;
  }
  // Halfwidth Katakana and the Latin ligatures count even when their block is not listed above.
  return (c >= 0xFF61 && c <= 0xFF9F) || (c >= 0xFB00 && c <= 0xFB06);
}

UTF16Array UTF16FromBytes(const char* text) {
  UTF16Array out;
  // A null pointer gives an empty array. The unsigned cast keeps byte 0xE9 as 0x00E9 where char is
  // signed, instead of 0xFFE9.
  for (const char* p = text; p && *p; ++p) out.Append(static_cast<unsigned char>(*p));
  return out;
}

UTF16Array UTF16FromUnits(const unsigned short* text) {
  UTF16Array out;
  for (const unsigned short* p = text; p && *p; ++p) out.Append(*p);
  return out;
}

void AppendUTF16AsBytes(const Array<unsigned short>& text, Array<char>& out) {
  for (std::int32_t i = 0; i < text.Length(); ++i) {
    const unsigned short unit = text[i];
    out.Append(static_cast<char>(unit & 0xFF));
    // 0x3042 gives 0x42 and then 0x30, while 0x0041 gives one byte.
    if (unit > 255) out.Append(static_cast<char>(unit >> 8));
  }
  out.Append('\0');
}

void CopyUTF16AsBytes(const Array<unsigned short>& text, char* buffer, std::int32_t size) {
  if (!buffer || size < 1) return;
  Array<char> bytes;
  AppendUTF16AsBytes(text, bytes);
  // Leaves out the closing 0, which is written again after the cut.
  std::int32_t n = bytes.Length() - 1;
  if (n > size - 1) n = size - 1;
  for (std::int32_t i = 0; i < n; ++i) buffer[i] = bytes[i];
  buffer[n] = '\0';
}

}  // namespace TXK
