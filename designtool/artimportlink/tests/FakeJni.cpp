/*
 * Builds a small JNI environment in plain C++: a jstring is a pointer to a string stored in the
 * FakeJni, and table functions that need the object recover it from the env pointer. Strings live
 * as long as that object. Table entries the constructor leaves unset stay null, so a native must
 * not call them.
 */
#include "FakeJni.h"

#include <cstddef>

namespace ArtImportLinkTest {

FakeJni::FakeJni() {
  // The environment's reserved first word points back at this object.
  mTable.reserved0 = this;
  mTable.GetStringLength = &GetStringLength;
  mTable.GetStringChars = &GetStringChars;
  mTable.ReleaseStringChars = &ReleaseStringChars;
  mTable.NewString = &NewString;
  // Objects of this environment have no class: a callback finds no method.
  mTable.GetObjectClass = &GetObjectClass;
  mTable.ExceptionClear = &ExceptionClear;
  mEnv.functions = &mTable;
}

FakeJni& FakeJni::Of(JNIEnv* env) { return *static_cast<FakeJni*>(env->functions->reserved0); }

jstring FakeJni::String(const std::u16string& text) {
  mStrings.push_back({text});
  // A deque leaves its elements in place on push_back, so handles given out earlier stay valid.
  return reinterpret_cast<jstring>(&mStrings.back());
}

std::u16string FakeJni::Text(jstring s) { return s ? reinterpret_cast<StringObject*>(s)->text : std::u16string(); }

jsize JNICALL FakeJni::GetStringLength(JNIEnv*, jstring s) {
  return jsize(reinterpret_cast<StringObject*>(s)->text.size());
}

const jchar* JNICALL FakeJni::GetStringChars(JNIEnv* env, jstring s, jboolean* isCopy) {
  if (isCopy) *isCopy = JNI_TRUE;
  const std::u16string& text = reinterpret_cast<StringObject*>(s)->text;
  // One extra unit holds the closing 0: "en_US" takes six.
  auto* copy = new jchar[text.size() + 1];
  for (size_t i = 0; i < text.size(); ++i) copy[i] = text[i];
  copy[text.size()] = 0;
  ++Of(env).outstandingChars;
  return copy;
}

void JNICALL FakeJni::ReleaseStringChars(JNIEnv* env, jstring, const jchar* chars) {
  // Must be the pointer GetStringChars allocated with new[].
  delete[] chars;
  --Of(env).outstandingChars;
}

jstring JNICALL FakeJni::NewString(JNIEnv* env, const jchar* units, jsize length) {
  // The length decides where the text ends, so NUL units inside it are kept.
  return Of(env).String(std::u16string(reinterpret_cast<const char16_t*>(units), size_t(length)));
}

jclass JNICALL FakeJni::GetObjectClass(JNIEnv*, jobject) { return nullptr; }
void JNICALL FakeJni::ExceptionClear(JNIEnv*) {}

}  // namespace ArtImportLinkTest
