/*
 * Brings the KWServices text library up and down for this engine and records in file-level flags
 * how far the start got. The start pre-initialises, lets the first client set the shared options,
 * then initialises and sets up the font database, platform, keyboard and font context. The
 * shut-down reads the same flags to choose what to undo, then clears them so that a new start can
 * follow.
 */
#include "TXKWorldReady.h"

#include "TXKFontAccess.h"
#include "TXKRecords.h"

#include "KWServices/KWServices.h"
#include "Win32/ShellFolders.h"

namespace TXK {

namespace {
bool gPreInitialized = false;
bool gInitialized = false;
// What the start-up handed to the pre-initialisation and the count it got.
void* gMemory = nullptr;
int32_t gPreInitializeCount = 0;

constexpr int32_t kLastClientTerminated = 0;
constexpr int32_t kOtherClientsRemain = 20;
}  // namespace

std::string UserFontDatabasePath() {
  return Win32::GetShellFolderPath(Win32::CSIDL_PROGRAM_FILES_COMMON) + "/Tollan/Fonts/Reqrd/IntlFontDBUser.txt";
}

bool StartTextServices() { return StartTextServicesWith(nullptr); }

bool StartTextServicesWith(void* memory) {
  // A repeated call starts nothing and answers the first outcome: after a failed initialise it
  // keeps answering false until ShutDownWorldReady clears the flags.
  if (gPreInitialized) return gInitialized;
  KWServicesPreInitialize(memory);
  gPreInitialized = true;
  gMemory = memory;
  gPreInitializeCount = KWServicesGetPreInitializeCount();
  if (gPreInitializeCount == 1) {
    KWServicesSetMultiProcessing(nullptr);
    KWServicesSetFontAccess(new Typewell5aBasedFontAccess);
  }
  const std::string database = UserFontDatabasePath();
  if (KWServicesInitialize(KWPath{}, database.c_str(), 0, 0) != 0) return false;
  gInitialized = true;
  IKWFontDatabase::GetKWFontDatabase(0);
  KWPlatformUtils::Init(nullptr);
  KWKeyboardMgr::Init(nullptr);
  KWServicesSetFontContext(IKWFontContext::Create(0, 0, 0, 0, 0));
  return true;
}

bool ShutDownWorldReady() {
  if (!gPreInitialized) return false;
  bool expected = true;
  if (gInitialized) {
    // The count is read before terminate, because the keyboard, platform and font context must be
    // ended while the services still run.
    if (KWServicesGetClientCount() == 1) {
      KWKeyboardMgr::Term();
      KWPlatformUtils::Term();
      IKWFontContext::Dispose(KWServicesFontContext());
      expected = KWServicesTerminate() == kLastClientTerminated;
    } else {
      expected = KWServicesTerminate() == kOtherClientsRemain;
    }
  }
  // A start that brought its own memory and pre-initialised first must not
  // post-terminate while other pre-initialisations remain.
  const bool keepServices = gMemory && gPreInitializeCount == 1 && KWServicesGetPreInitializeCount() != 1;
  if (!keepServices) KWServicesPostTerminate();
  gPreInitialized = gInitialized = false;
  gMemory = nullptr;
  gPreInitializeCount = 0;
  ClearTextServicesStarted();
  return expected && !keepServices;
}

}  // namespace TXK
