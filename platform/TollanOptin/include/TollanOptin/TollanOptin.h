// The opt-in library's six procedures, bound by name from "TollanOptin.dll".
#pragma once

#include <cstdint>

extern "C" {

// Texts are 8-bit and may be null; the folder is UTF-16.
typedef int32_t (*TollanOptinInitializeWProc)(const char* text1, const char* text2, const char* text3,
                                              const char* text4, const char* text5, int32_t mode, int32_t owner,
                                              const char16_t* folder, const char* keyName);
// `names` is the caller's array of zero-terminated UTF-16 names, ended by a
// null entry, or null when there are none.
typedef int32_t (*TollanOptinSetProductDisplayNameWProc)(int32_t kind, const char16_t* const* names);
typedef void (*TollanOptinTerminateProc)();
typedef int32_t (*TollanOptinGetLogHandleProc)();
typedef int32_t (*TollanOptinDisplayOptInOutDialogProc)(int32_t owner);
typedef void (*TollanOptinEnableCrashDetectionProc)(uint8_t enable);
}
