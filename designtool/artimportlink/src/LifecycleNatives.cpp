// Start-up and shut-down of the Java host's native services.
#include <jni.h>

#include "FileOperations.h"
#include "Importers.h"
#include "JniStrings.h"
#include "LibrarySet.h"
#include "OutsideLibraries.h"
#include "State.h"
#include "Win32/WindowClass.h"

namespace ArtImportLink {

std::u16string& LocaleText() {
  static std::u16string locale = u"en_US";
  return locale;
}

namespace {

// The layered-image importer's dialog templates hold controls of this
// class; a class that is there already is left as it is.
void RegisterGridControlClass() {
  static const int anchor = 0;
  Win32::WindowClass c;
  c.name = u"gridcontrol";
  c.style = Win32::kClassStyleGlobal;
  c.procedure = &Win32::DefaultWindowProcedure;
  c.instance = Win32::ModuleHandleOf(&anchor);
  c.cursor = Win32::kArrowCursor;
  c.background = Win32::kColorButtonFace + 1;
  Win32::RegisterWindowClass(c);
}

}  // namespace

}  // namespace ArtImportLink

using namespace ArtImportLink;

extern "C" {

JNIEXPORT jint JNICALL Java_tollanware_arboide_nativelibs_ArtImportLink_InitializeImpl(JNIEnv* env, jclass,
                                                                                       jstring libraryFolder,
                                                                                       jstring locale) {
  try {
    std::u16string folder = FromJava(env, libraryFolder);
    std::u16string localeText = FromJava(env, locale);
    // Outside libraries are opened from this folder at their first call.
    SetLibraryFolder(folder);
    RegisterGridControlClass();
    Registry().SetFolder(SharedWString(folder));
    LocaleText() = localeText;
    // A pointer's low word may be 0: the answer only says whether it is set.
    const jint r = LibrarySet::Start() ? 1 : 0;
    CreateFileOperations();
    return r;
  } catch (...) {
    return 0;
  }
}

JNIEXPORT void JNICALL Java_tollanware_arboide_nativelibs_ArtImportLink_ShutdownImpl(JNIEnv*, jclass) {
  try {
    DeleteRegistry();
  } catch (...) {
  }
  try {
    LibrarySet::Stop();
  } catch (...) {
  }
  DeleteFileOperations();
  ClearLibraryFolder();
}

}  // extern "C"
