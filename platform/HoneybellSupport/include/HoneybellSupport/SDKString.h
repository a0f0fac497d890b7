// The pool behind CwlSDKString: texts that the host hands plug-ins as
// 16-byte tokens. A token names at most one live text; a freed or forged
// token is refused, never read.
#pragma once

#include "qelcore/String.h"
#include "sdk/SDKString.h"

namespace Zq::SDKString {

// A new token holding a copy of the text.
CwlSDKString Allocate(const zereviz::UTF16String& text);
// Frees the text and clears the token; false when it names no live text.
bool Deallocate(CwlSDKString& string);
// Copies the text into outText; false (outText unchanged) when the token
// names no live text. The token is taken by value, so one that sits
// unaligned in a packed record is read as a copy.
bool Find(CwlSDKString string, zereviz::UTF16String& outText);

} // namespace Zq::SDKString
