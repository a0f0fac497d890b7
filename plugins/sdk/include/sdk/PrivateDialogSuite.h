// The host's private dialog suite ("Cutwell Private Dialog Suite",
// version 1): entry 0 runs a settings dialog, named by its 8-bit
// identifier, on the caller's data-exchange object, and answers 0 when the
// identifier was dispatched, a negative code otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QDR/QDRUnknown.h"

inline constexpr const char* kPrivateDialogSuiteName = "Cutwell Private Dialog Suite";
inline constexpr int32_t kPrivateDialogSuiteVersion = 1;

// RunDialog's answers.
inline constexpr int32_t kPrivateDialogNoError = 0;
inline constexpr int32_t kPrivateDialogUnknownID = -1;   // no dialog has that identifier
inline constexpr int32_t kPrivateDialogBadArgument = -2; // a null identifier or object
inline constexpr int32_t kPrivateDialogFailed = -3;      // an error left the dialog (reported by the host)

extern "C" {
typedef struct PrivateDialogSuite1 {
    int32_t (*RunDialog)(const char* dialogIdentifier, QDR::QDRUnknown* dataExchange);
} PrivateDialogSuite1;
}

static_assert(sizeof(PrivateDialogSuite1) == sizeof(void*) && offsetof(PrivateDialogSuite1, RunDialog) == 0,
              "PrivateDialogSuite1 layout");
