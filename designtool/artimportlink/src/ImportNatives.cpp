// The five import natives over the importer registry.
#include <jni.h>

#include "Importers.h"
#include "JavaArrays.h"
#include "JniStrings.h"
#include "LibrarySet.h"
#include "TextConversion.h"

#include "qelcore/SafeSave.h"
#include "qelcore/String.h"

#include <sstream>

using namespace ArtImportLink;

namespace {

// The same value answers for an exception caught in these natives, so the host cannot tell the two
// apart by the number.
constexpr jint kNotStarted = 7;

SharedWString Shared(JNIEnv* env, jstring s) { return SharedWString(FromJava(env, s)); }

// The loader's summary of the last layered-image import; nothing reads it.
std::string gImportText;

}  // namespace

extern "C" {

// Answers 0 when the file can be imported, 6 when no importer serves the extension and 8 when the
// importer turns the file down. The catch-all is needed because a C++ exception must not cross
// into the Java VM.
JNIEXPORT jint JNICALL Java_tollanware_arboide_nativelibs_ArtImportLink_CanImportImpl(JNIEnv* env, jclass, jstring path,
                                                                                      jstring extension) {
  try {
    if (!LibrarySet::Start()) return kNotStarted;
    SharedWString p = Shared(env, path), e = Shared(env, extension);
    ArtworkImporter* importer = Registry().ImporterForExtension(e);
    if (!importer) return 6;
    return importer->CanImport(p) ? 0 : 8;
  } catch (...) {
    return 7;
  }
}

JNIEXPORT jint JNICALL Java_tollanware_arboide_nativelibs_ArtImportLink_GetDocumentInfoImpl(JNIEnv* env, jclass,
                                                                                            jstring path,
                                                                                            jstring extension,
                                                                                            jintArray info) {
  try {
    if (!LibrarySet::Start()) return kNotStarted;
    SharedWString p = Shared(env, path), e = Shared(env, extension);
    JavaIntArray list(env, info);
    ArtworkImporter* importer = Registry().ImporterForExtension(e);
    if (!importer) return 6;
    const jint r = importer->GetDocumentInfo(p, list.values);
    // The flag is true only for result 0, which is also the only case in which the importers write
    // the size and count slots.
    list.Release(r == 0);
    return r;
  } catch (...) {
    return 7;
  }
}

// A result of 1 means the importer has already closed its session. After other results from
// PrepareImport the session stays open, and ImportArtworkFileImpl picks it up because the registry
// hands out the same importer again.
JNIEXPORT jint JNICALL Java_tollanware_arboide_nativelibs_ArtImportLink_DisplayDialogImpl(
    JNIEnv* env, jclass, jstring path, jstring extension, jint parameter, jintArray options) {
  try {
    // Not started is no reason to stop the host: it goes on without a dialog.
    if (!LibrarySet::Start()) return 0;
    SharedWString p = Shared(env, path), e = Shared(env, extension);
    JavaIntArray list(env, options);
    ArtworkImporter* importer = Registry().ImporterForExtension(e);
    if (!importer) return 6;
    return importer->DisplayDialog(p, list.values, parameter);
  } catch (...) {
    return 7;
  }
}

JNIEXPORT jint JNICALL Java_tollanware_arboide_nativelibs_ArtImportLink_ImportArtworkFileImpl(
    JNIEnv* env, jclass, jstring path, jstring extension, jstring outputPath, jobject provider, jint parameter,
    jintArray options) {
  try {
    // Returns before the output path is read, so a library set that did not start leaves an
    // existing output file untouched.
    if (!LibrarySet::Start()) return kNotStarted;
    SharedWString p = Shared(env, path), e = Shared(env, extension);
    JavaIntArray list(env, options);
    const std::string target = Utf16ToUtf8(FromJava(env, outputPath));
    // The output is created or emptied whatever the answer; it is written
    // through the atomic-save helper once the import is over.
    std::ostringstream output;
    // Stands as the answer when the registry has no importer for the extension; the save below
    // then writes an empty file.
    jint r = 6;
    // This inner try keeps a failed import from skipping the save: the answer becomes 7, and
    // whatever reached the stream by then is still written.
    try {
      if (ArtworkImporter* importer = Registry().ImporterForExtension(e))
        r = importer->ImportArtworkFile(env, p, provider, output, gImportText, list.values, parameter);
    } catch (...) {
      r = 7;
    }
    // An empty output path means that nothing is saved, while the import itself has run all the
    // same.
    if (!target.empty()) {
      try {
        zereviz::filesupport::SafeSaveBytes(zereviz::utility::UTF8to16(target), output.str());
      } catch (...) {
        // An output that cannot be written leaves the answer as it is, as a
        // stream that failed to open would.
      }
    }
    return r;
  } catch (...) {
    return 7;
  }
}

JNIEXPORT jobject JNICALL Java_tollanware_arboide_nativelibs_ArtImportLink_ImportLWFileImpl(JNIEnv* env, jclass,
                                                                                            jstring path,
                                                                                            jstring outputPath,
                                                                                            jintArray options) {
  // Both are declared outside the try so that the handler can still report through the object if a
  // later step throws.
  jobject result = nullptr;
  jfieldID resultField = nullptr;
  try {
    jclass cls = env->FindClass("tollanware/arboide/nativelibs/NativeImportResult");
    if (!cls) return nullptr;
    jmethodID init = env->GetMethodID(cls, "<init>", "()V");
    resultField = env->GetFieldID(cls, "result", "I");
    jfieldID warningsField = env->GetFieldID(cls, "warnings", "[Ljava/lang/String;");
    // A failed lookup has already raised a Java error, which the caller meets on return along with
    // the null.
    if (!init || !resultField || !warningsField) return nullptr;
    result = env->NewObject(cls, init);
    if (!result) return nullptr;
    if (!LibrarySet::Start()) {
      // The return value is an object here, so the code travels in its result field instead.
      env->SetIntField(result, resultField, kNotStarted);
      return result;
    }
    SharedWString p = Shared(env, path), out = Shared(env, outputPath);
    JavaIntArray list(env, options);
    std::list<SharedWString> warnings;
    jint r = 6;
    // The extension is fixed, as this native serves one format and takes none from the host.
    if (ArtworkImporter* importer = Registry().ImporterForExtension(SharedWString(u"lw")))
      r = importer->ImportLWFile(p, out, list.values, warnings);
    // Set before the warnings are built, so the import's own code is in place first; if building
    // them fails, the handler replaces it with 7.
    env->SetIntField(result, resultField, r);
    // With no warnings the field keeps what the constructor gave it, and no empty array is made.
    if (!warnings.empty()) {
      jclass stringClass = env->FindClass("java/lang/String");
      if (!stringClass) throw JavaAllocationFailed();
      jobjectArray array = env->NewObjectArray(jsize(warnings.size()), stringClass, nullptr);
      if (!array) throw JavaAllocationFailed();
      jsize index = 0;
      for (const SharedWString& w : warnings) {
        jstring s = env->NewString(reinterpret_cast<const jchar*>(w.c_str()), jsize(w.length()));
        // The throw leads to the handler below, so a list that was only partly filled is never
        // attached to the result.
        if (!s) throw JavaAllocationFailed();
        env->SetObjectArrayElement(array, index++, s);
        // Local references otherwise last until the native returns, so a long list would pile up
        // one for each warning.
        env->DeleteLocalRef(s);
      }
      env->SetObjectField(result, warningsField, array);
    }
    return result;
  } catch (...) {
    if (result && resultField) {
      // A failed allocation leaves a pending Java error, which would stop
      // the field from being set.
      env->ExceptionClear();
      env->SetIntField(result, resultField, 7);
    }
    return result;
  }
}

}  // extern "C"
