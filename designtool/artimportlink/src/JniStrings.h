// Java strings in and out of the library's UTF-16 texts.
#pragma once

#include <jni.h>

#include <string>

namespace ArtImportLink {

// Every unit of the Java string, embedded NUL units included; the chars are
// released before this returns. A null string gives an empty text.
std::u16string FromJava(JNIEnv* env, jstring text);
// A new Java string, or null for an empty text (and when the allocation
// fails).
jstring ToJava(JNIEnv* env, const std::u16string& text);

}  // namespace ArtImportLink
