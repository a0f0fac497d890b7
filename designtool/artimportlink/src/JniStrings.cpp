#include "JniStrings.h"

namespace ArtImportLink {

std::u16string FromJava(JNIEnv* env, jstring text) {
  if (!text) return {};
  const jsize length = env->GetStringLength(text);
  const jchar* chars = env->GetStringChars(text, nullptr);
  if (!chars) return {};
  std::u16string out(reinterpret_cast<const char16_t*>(chars), size_t(length > 0 ? length : 0));
  env->ReleaseStringChars(text, chars);
  return out;
}

jstring ToJava(JNIEnv* env, const std::u16string& text) {
  if (text.empty()) return nullptr;
  return env->NewString(reinterpret_cast<const jchar*>(text.data()), jsize(text.size()));
}

}  // namespace ArtImportLink
