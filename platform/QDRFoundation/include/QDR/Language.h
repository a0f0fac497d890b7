// The user-interface language: a text such as "en_US", and the 16-bit
// language identifier (sub-language << 10 | primary language).
#pragma once

#include <cstdint>

#include "qelcore/String.h"

namespace QDR {

inline constexpr uint16_t kLanguage_Neutral = 0x00;
inline constexpr uint16_t kLanguage_Czech = 0x05;
inline constexpr uint16_t kLanguage_German = 0x07;
inline constexpr uint16_t kLanguage_English = 0x09;
inline constexpr uint16_t kLanguage_Spanish = 0x0A;
inline constexpr uint16_t kLanguage_French = 0x0C;
inline constexpr uint16_t kLanguage_Italian = 0x10;
inline constexpr uint16_t kLanguage_Japanese = 0x11;
inline constexpr uint16_t kLanguage_Korean = 0x12;
inline constexpr uint16_t kLanguage_Dutch = 0x13;
inline constexpr uint16_t kLanguage_Polish = 0x15;
inline constexpr uint16_t kLanguage_Portuguese = 0x16;
inline constexpr uint16_t kLanguage_Russian = 0x19;
inline constexpr uint16_t kLanguage_Swedish = 0x1D;
inline constexpr uint16_t kLanguage_Turkish = 0x1F;
inline constexpr uint16_t kLanguage_Chinese = 0x04;

inline constexpr uint16_t kSubLanguage_Neutral = 0x00;
inline constexpr uint16_t kSubLanguage_Default = 0x01;
inline constexpr uint16_t kSubLanguage_English_US = 0x01;
inline constexpr uint16_t kSubLanguage_English_UK = 0x02;
inline constexpr uint16_t kSubLanguage_German = 0x01;
inline constexpr uint16_t kSubLanguage_Spanish = 0x01;
inline constexpr uint16_t kSubLanguage_French = 0x01;
inline constexpr uint16_t kSubLanguage_Italian = 0x01;
inline constexpr uint16_t kSubLanguage_Japanese = 0x01;
inline constexpr uint16_t kSubLanguage_Korean = 0x01;
inline constexpr uint16_t kSubLanguage_Dutch = 0x01;
inline constexpr uint16_t kSubLanguage_Portuguese_Brazil = 0x01;
inline constexpr uint16_t kSubLanguage_Portuguese = 0x02; // Portugal
inline constexpr uint16_t kSubLanguage_Swedish = 0x01;
inline constexpr uint16_t kSubLanguage_Chinese_Traditional = 0x01;
inline constexpr uint16_t kSubLanguage_Chinese_Simplified = 0x02;

constexpr uint16_t MakeLanguageID(uint16_t primary, uint16_t sub) { return uint16_t((sub << 10) | primary); }

// "en_US": from $QVT_LANGUAGE, else the locale of $LC_ALL, $LC_MESSAGES or
// $LANG ("fr_FR.UTF-8" gives "fr_FR"), else "en_US".
zereviz::UTF16String GetLanguageString();
uint16_t GetLanguageID();
uint16_t GetPrimaryLanguageID();
// For the host and tests: a fixed language text; empty returns to the
// environment.
void SetLanguageString(const zereviz::UTF16String& language);

} // namespace QDR
