#include "FileOperations.h"

#include <memory>

namespace ArtImportLink {

namespace {
std::unique_ptr<NativeFileOperations> gFileOperations;
}

NativeFileOperations* FileOperations() { return gFileOperations.get(); }
void CreateFileOperations() { gFileOperations = std::make_unique<WinNativeFileOperations>(); }
void DeleteFileOperations() { gFileOperations.reset(); }

const SharedWString& FileNameUtil::GenerateUniquePath(const SharedWString& a, const SharedWString& b) {
  jclass cls = mEnv->GetObjectClass(mProvider);
  jmethodID mid = cls ? mEnv->GetMethodID(cls, "generateUniquePath",
                                          "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;")
                      : nullptr;
  if (!mid) {
    // A provider without the method: nothing to ask (the lookup left a
    // pending error, which no later call may meet).
    mEnv->ExceptionClear();
    return mLatest;
  }
  jstring sa = mEnv->NewString(reinterpret_cast<const jchar*>(a.c_str()), jsize(a.length()));
  jstring sb = mEnv->NewString(reinterpret_cast<const jchar*>(b.c_str()), jsize(b.length()));
  auto r = static_cast<jstring>(mEnv->CallObjectMethod(mProvider, mid, sa, nullptr, sb));
  if (mEnv->ExceptionCheck()) {
    // An exception of the Java method counts as a null answer; it is
    // cleared so the import's later calls stay valid.
    mEnv->ExceptionClear();
    r = nullptr;
  }
  if (r) {
    const jsize length = mEnv->GetStringLength(r);
    if (const jchar* chars = mEnv->GetStringChars(r, nullptr)) {
      mLatest = SharedWString(reinterpret_cast<const char16_t*>(chars), size_t(length > 0 ? length : 0));
      mEnv->ReleaseStringChars(r, chars);
    }
    mEnv->DeleteLocalRef(r);
  }
  if (sa) mEnv->DeleteLocalRef(sa);
  if (sb) mEnv->DeleteLocalRef(sb);
  mEnv->DeleteLocalRef(cls);
  return mLatest;
}

}  // namespace ArtImportLink
