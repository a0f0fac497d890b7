// The four file natives: no start-up, no catch.
#include <jni.h>

#include "FileOperations.h"
#include "JniStrings.h"
#include "TextConversion.h"

using namespace ArtImportLink;

namespace {
SharedCString Utf8Of(JNIEnv* env, jstring s) { return SharedCString(Utf16ToUtf8(FromJava(env, s))); }
}  // namespace

extern "C" {

// Before InitializeImpl and after ShutdownImpl there is no operations
// object; the natives then answer -1, as its operations do.
JNIEXPORT jint JNICALL Java_tollanware_arboide_nativelibs_ArtImportLink_copyFile(JNIEnv* env, jclass, jstring a,
                                                                                 jstring b, jstring c, jboolean flag) {
  SharedCString first = Utf8Of(env, a), second = Utf8Of(env, b), third = Utf8Of(env, c);
  NativeFileOperations* ops = FileOperations();
  // NOLINTNEXTLINE(clang-analyzer-unix.Malloc): counted buffers, whose count the analyzer cannot follow
  return ops ? ops->Copy(first, second, third, flag != 0) : -1;
}

JNIEXPORT jint JNICALL Java_tollanware_arboide_nativelibs_ArtImportLink_moveFile(JNIEnv* env, jclass, jstring a,
                                                                                 jstring b, jstring c, jboolean flag) {
  SharedCString first = Utf8Of(env, a), second = Utf8Of(env, b), third = Utf8Of(env, c);
  NativeFileOperations* ops = FileOperations();
  // NOLINTNEXTLINE(clang-analyzer-unix.Malloc): counted buffers, whose count the analyzer cannot follow
  return ops ? ops->Move(first, second, third, flag != 0) : -1;
}

JNIEXPORT jint JNICALL Java_tollanware_arboide_nativelibs_ArtImportLink_renameFile(JNIEnv* env, jclass, jstring a,
                                                                                   jstring b) {
  SharedCString first = Utf8Of(env, a), second = Utf8Of(env, b);
  NativeFileOperations* ops = FileOperations();
  return ops ? ops->Rename(first, second) : -1;
}

JNIEXPORT jint JNICALL Java_tollanware_arboide_nativelibs_ArtImportLink_deleteFile(JNIEnv* env, jclass, jstring a) {
  SharedCString path = Utf8Of(env, a);
  NativeFileOperations* ops = FileOperations();
  return ops ? ops->Delete(path) : -1;
}

}  // extern "C"
