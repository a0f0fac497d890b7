// UTF-16 text helpers and the byte-to-text form of the property API.
#pragma once

#include <string>
#include <vector>

#include "qvtfoundation/Types.h"

namespace Pelorin {

using VWString = std::u16string;
using VByteVector = std::vector<std::uint8_t>;

namespace StringUtils {

// Code units before the terminating zero; 0 for null.
VUInt32 VWLen(const VUnicode* text);
// Copies `source` with its terminating zero into `target` (sized by the
// caller); answers `target`. A null source writes an empty text.
VUnicode* VWCopy(VUnicode* target, const VUnicode* source);
// Flag 0: equal code unit by code unit (letter case counts). Other flags are
// not defined and compare the same way. Two nulls are equal; a null and a
// text are not.
bool VWIsEqual(const VUnicode* a, const VUnicode* b, VUInt32 flags);

// Strict conversions: malformed input (a bad UTF-8 sequence, an overlong or
// surrogate encoding, a lone UTF-16 surrogate) answers kVErrInvalidArgument
// and leaves `out` empty; a null text answers kVErrNullPointer.
VResult VUTF8ToUTF16(const char* text, VWString& out);
VResult VUTF16ToUTF8(const VUnicode* text, std::string& out);
// Each byte becomes one code unit (bytes above 127 read as Latin-1).
VResult VAsciiToUTF16(const char* text, VWString& out);

} // namespace StringUtils

// Bytes to upper-case hexadecimal text, two characters per byte.
VWString Encode(const VByteVector& bytes);
// The inverse of Encode; either letter case is read. A text that is not
// whole hexadecimal pairs gives no bytes.
VByteVector Decode(const VWString& text);

// A fresh random identifier.
VResult VGenerateGUID(_VGUID* out);

} // namespace Pelorin
