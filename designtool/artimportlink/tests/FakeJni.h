// A stand-in JNIEnv for driving the exported natives from C++: strings and
// integer arrays are plain objects of this environment, and it counts what
// the natives take and give back.
#pragma once

#include <jni.h>

#include <deque>
#include <string>
#include <vector>

namespace ArtImportLinkTest {

class FakeJni {
public:
  FakeJni();
  FakeJni(const FakeJni&) = delete;
  FakeJni& operator=(const FakeJni&) = delete;

  JNIEnv* env() { return &mEnv; }

  jstring String(const std::u16string& text);
  // The text of a string made here or by NewString; empty for null.
  static std::u16string Text(jstring s);

  // Chars handed out by GetStringChars and not yet released.
  int outstandingChars = 0;

private:
  struct StringObject {
    std::u16string text;
  };
  static FakeJni& Of(JNIEnv* env);
  static jsize JNICALL GetStringLength(JNIEnv* env, jstring s);
  static const jchar* JNICALL GetStringChars(JNIEnv* env, jstring s, jboolean* isCopy);
  static void JNICALL ReleaseStringChars(JNIEnv* env, jstring s, const jchar* chars);
  static jstring JNICALL NewString(JNIEnv* env, const jchar* units, jsize length);
  static jclass JNICALL GetObjectClass(JNIEnv* env, jobject object);
  static void JNICALL ExceptionClear(JNIEnv* env);

  JNINativeInterface_ mTable{};
  JNIEnv mEnv{};
  std::deque<StringObject> mStrings;
};

}  // namespace ArtImportLinkTest
