/*
 * Gives out a token's value after checking its kind, and raises a parsing exception with a
 * separate code for each accessor when the kind is wrong. The two number kinds convert through
 * 16.16 fixed point, so an integer of 98304 reads as the real 1.5 and the real 1.5 reads as 98304.
 */
#include "TXKStreamToken.h"

#include <cmath>
#include <cstring>

#include "TXKException.h"

namespace TXK {

namespace {
constexpr const char* kSourceFile = "txklib/source/TXKStreamToken";
}

std::int32_t RealToFixed(double value) {
  const double scaled = std::trunc(value * 65536.0);
  // NaN fails both limit tests below, so it has to be caught here; casting it, or a value outside
  // the 32-bit range, to an integer is undefined.
  if (std::isnan(scaled)) return 0;
  if (scaled >= 2147483647.0) return 2147483647;
  if (scaled <= -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(scaled);
}

std::int32_t StreamToken::GetInteger() const {
  if (kind == kInteger) return integer;
  if (kind == kReal) return RealToFixed(real);
  throw ParsingException(kSourceFile, 120);
}

Real StreamToken::GetReal() const {
  if (kind == kReal) return real;
  if (kind == kInteger) return static_cast<Real>(integer / 65536.0);
  throw ParsingException(kSourceFile, 145);
}

bool StreamToken::GetBoolean() const {
  if (kind != kBoolean) throw ParsingException(kSourceFile, 158);
  return boolean;
}

Array<unsigned short> StreamToken::GetUnicodeString() const {
  if (kind != kUnicodeString) throw ParsingException(kSourceFile, 169);
  return unicode;
}

Array<char> StreamToken::GetByteString() const {
  if (kind != kByteString) throw ParsingException(kSourceFile, 180);
  return bytes;
}

void StreamToken::WriteByteStringTo(const AutoPtr<VirtualContainer<char>>& target) const {
  if (kind != kByteString) throw ParsingException(kSourceFile, 191);
  target->Clear(1);
  AutoPtr<VirtualIterator<char>> writer = target->NewIterator();
  if (bytes.Length() > 1) writer->InsertElements(bytes.Elements(), bytes.Length() - 1);
}

void StreamToken::WriteUnicodeStringTo(const AutoPtr<VirtualContainer<unsigned short>>& target) const {
  if (kind != kUnicodeString) throw ParsingException(kSourceFile, 211);
  target->Clear(1);
  AutoPtr<VirtualIterator<unsigned short>> writer = target->NewIterator();
  if (unicode.Length() > 0) writer->InsertElements(unicode.Elements(), unicode.Length());
}

bool StreamToken::IsName(const char* name) const {
  // strcmp stops at the first NUL, so the length test is what rejects a name that holds a NUL
  // after a matching start.
  return kind == kName && std::strcmp(Text(), name) == 0 &&
         static_cast<std::size_t>(bytes.Length()) == std::strlen(name) + 1;
}

}  // namespace TXK
