// The 32-bit result codes of the settings model and the library's
// controls, widgets and dialogs.
#pragma once

#include <cstdint>

namespace QVT {

inline constexpr uint32_t kResultIndexOutOfRange = 0xA01501F4; // index not below the count
inline constexpr uint32_t kResultNoSuchEntry = 0xA01501F5;     // no entry with that identifier; argument refused
inline constexpr uint32_t kResultNullArgument = 0xA01501F6;    // a required pointer is null
inline constexpr uint32_t kResultNotSupported = 0xA0150228;    // interface not offered
inline constexpr uint32_t kResultNoCustomEntry = 0xA0150190;   // no custom entry
inline constexpr uint32_t kResultNoOwner = 0xA0150229;         // no owner to notify
inline constexpr uint32_t kResultApplicationError =
    0xA0150226;                                          // an application exception; a parameter that must be a group
inline constexpr uint32_t kResultNoEncoder = 0xA01500C9; // no encoder for the chosen format
inline constexpr uint32_t kResultOutputSettingsRefused = 0xA015022B; // the exporter refuses its output settings
inline constexpr uint32_t kResultCustomNotAllowed = 0xA01501C5;      // custom preset current, mode forbids it at OK
inline constexpr uint32_t kResultPresetRefused = 0xA01501C4;         // import refused; no initial preset to match
inline constexpr uint32_t kResultNoPresetSelected = 0xA01501C3;      // no preset is selected
inline constexpr uint32_t kResultMediumNotWritten = 0xA015022A;      // the exporter cannot write that medium
inline constexpr uint32_t kResultNoTranscoder = 0xA00F0001;          // the dialog holds no model

// Answers of the engine that the model reacts to.
inline constexpr uint32_t kResultUserPresetExists = 0xA01401C2;
inline constexpr uint32_t kResultLegacyFileNotTaken = 0xA0070218;
inline constexpr uint32_t kResultLegacyFileSkipped = 0x20070214;

} // namespace QVT
