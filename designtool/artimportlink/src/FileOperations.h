// The file operations the Java host asks for, and the unique-path callback
// the importer loader calls during a layered-image import.
#pragma once

#include <jni.h>

#include "QRILoaderLibrary_v3/QRILoader.h"
#include "lwfxgimporter/SharedWString.h"

namespace ArtImportLink {

// The 8-bit counterpart of SharedWString, holding UTF-8.
using SharedCString = SharedBasicString<char>;

class NativeFileOperations {
public:
  virtual ~NativeFileOperations() = default;
  virtual int Copy(SharedCString first, SharedCString second, SharedCString third, bool flag) = 0;
  virtual int Move(SharedCString first, SharedCString second, SharedCString third, bool flag) = 0;
  virtual int Rename(SharedCString first, SharedCString second) = 0;
  virtual int Delete(SharedCString path) = 0;
};

// Every operation touches no file and answers -1.
class WinNativeFileOperations final : public NativeFileOperations {
public:
  int Copy(SharedCString, SharedCString, SharedCString, bool) override { return Refuse(); }
  int Move(SharedCString, SharedCString, SharedCString, bool) override { return Refuse(); }
  int Rename(SharedCString, SharedCString) override { return -1; }
  int Delete(SharedCString) override { return -1; }

private:
  static int Refuse() { return -1; }
};

// The process's file-operations object: made by InitializeImpl, deleted by
// ShutdownImpl; null outside that span.
NativeFileOperations* FileOperations();
void CreateFileOperations();
void DeleteFileOperations();

// Asks the Java provider's generateUniquePath (a, null, b); a null answer
// keeps the previous one.
class FileNameUtil final : public QRI::FileNameUtilInterface {
public:
  FileNameUtil(JNIEnv* env, jobject provider) : mEnv(env), mProvider(provider) {}
  const SharedWString& GenerateUniquePath(const SharedWString& a, const SharedWString& b) override;

private:
  JNIEnv* mEnv;
  jobject mProvider;
  SharedWString mLatest;
};

}  // namespace ArtImportLink
