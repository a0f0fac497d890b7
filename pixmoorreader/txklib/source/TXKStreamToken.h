// One token of engine data, as the readers deliver it, with the value
// accessors the document stream uses. An Integer and a Real stand for each
// other through the 16.16 fixed-point scale.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKTypes.h"
#include "TXKVirtualContainer.h"

namespace TXK {

class StreamToken {
public:
  enum Kind : std::int32_t {
    kNone = 0,
    kBoolean = 1,
    kInteger = 2,
    kReal = 3,
    kUnicodeString = 4,
    kByteString = 5,
    kName = 6,
    kArrayBegin = 7,
    kArrayEnd = 8,
    kDictionaryBegin = 9,
    kDictionaryEnd = 10,
  };

  StreamToken() { bytes.Append('\0'); }

  // Each raises TXK::ParsingException ("txklib/source/TXKStreamToken" and
  // its own line) on a token of another kind.
  std::int32_t GetInteger() const;
  Real GetReal() const;
  bool GetBoolean() const;
  Array<unsigned short> GetUnicodeString() const;
  Array<char> GetByteString() const;
  // Reset the target with 1, then hand it the whole text in one write
  // (no write for an empty text). The byte form leaves out the NUL.
  void WriteByteStringTo(const AutoPtr<VirtualContainer<char>>& target) const;
  void WriteUnicodeStringTo(const AutoPtr<VirtualContainer<unsigned short>>& target) const;

  // The byte text without its NUL, as a C string (for names).
  const char* Text() const { return bytes.Elements(); }
  bool IsName(const char* name) const;

  std::int32_t kind = kNone;
  bool boolean = false;
  std::int32_t integer = 0;
  Real real = 0;
  Array<unsigned short> unicode;
  // Always ends in one NUL, which counts in the length.
  Array<char> bytes;
};

// Real to 16.16 fixed point, truncated toward zero and saturated at the
// 32-bit limits.
std::int32_t RealToFixed(double value);

}  // namespace TXK
