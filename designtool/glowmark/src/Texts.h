// Java strings as UTF-8 texts and UTF-8 texts as UTF-16.
#pragma once

#include <jni.h>

#include <optional>
#include <string>

namespace Glowmark {

// The string's UTF-8 text (a surrogate without its partner is written as
// its own three bytes, which no conversion below accepts); nullopt for a
// null string. The string's units are released before this returns.
std::optional<std::string> Utf8Of(JNIEnv* env, jstring text);

// Strict UTF-8 to UTF-16: false for a malformed, overlong or surrogate
// sequence.
bool Utf16FromUtf8(const std::string& text, std::u16string* out);

} // namespace Glowmark
