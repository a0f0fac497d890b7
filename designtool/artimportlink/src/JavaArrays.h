// Java int arrays as option lists: the elements are taken once and given
// back on every path, copied back only when asked.
#pragma once

#include <jni.h>

#include <stdexcept>
#include <vector>

namespace ArtImportLink {

// A Java allocation (NewString, NewObject, NewObjectArray) that answered
// null: handled as an exception of the native's work.
class JavaAllocationFailed : public std::runtime_error {
public:
  JavaAllocationFailed() : std::runtime_error("a Java allocation failed") {}
};

class JavaIntArray {
public:
  JavaIntArray(JNIEnv* env, jintArray array) : mEnv(env), mArray(array) {
    if (!array) return;
    const jsize length = env->GetArrayLength(array);
    mElements = env->GetIntArrayElements(array, nullptr);
    if (!mElements) return;
    values.assign(mElements, mElements + (length > 0 ? length : 0));
  }
  ~JavaIntArray() { Release(false); }
  JavaIntArray(const JavaIntArray&) = delete;
  JavaIntArray& operator=(const JavaIntArray&) = delete;

  // Copies the list back into the elements (when asked) and gives them back
  // with mode 0; otherwise gives them back unchanged (JNI_ABORT).
  void Release(bool copyBack) {
    if (!mElements) return;
    if (copyBack) {
      for (size_t i = 0; i < values.size(); ++i) mElements[i] = values[i];
    }
    mEnv->ReleaseIntArrayElements(mArray, mElements, copyBack ? 0 : JNI_ABORT);
    mElements = nullptr;
  }

  std::vector<int32_t> values;

private:
  JNIEnv* mEnv;
  jintArray mArray;
  jint* mElements = nullptr;
};

}  // namespace ArtImportLink
