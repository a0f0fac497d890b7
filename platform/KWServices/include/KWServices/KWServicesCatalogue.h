// Constants of the world-ready services: status values, error codes, bidi
// classes, script and language codes.
#pragma once

#include <cstdint>

namespace KWServices {

// Status and error codes answered by the services' functions.
enum Status : int32_t {
  kOK = 0,
  kErrNotPreInitialized = 1,
  kErrNotInitialized = 2,
  kErrBadParameter = 3,
  kErrOutOfMemory = 5,
  kErrConversion = 6,
  kErrUnknownCodePage = 7,
  kClientsRemain = 20,  // KWServicesTerminate while other clients remain
};

// Bidi classes in the services' numbering: the order of Unicode's class
// table before the isolates were added, from 1 (0 names no class), then
// the isolates. The text engine relies on these values (European digits 9
// turned into Arabic digits 12, overrides to R 4 or L 1 keeping B 16 and S 17).
enum BidiClass : int32_t {
  kBidiL = 1,
  kBidiLRE = 2,
  kBidiLRO = 3,
  kBidiR = 4,
  kBidiAL = 5,
  kBidiRLE = 6,
  kBidiRLO = 7,
  kBidiPDF = 8,
  kBidiEN = 9,
  kBidiES = 10,
  kBidiET = 11,
  kBidiAN = 12,
  kBidiCS = 13,
  kBidiNSM = 14,
  kBidiBN = 15,
  kBidiB = 16,
  kBidiS = 17,
  kBidiWS = 18,
  kBidiON = 19,
  kBidiLRI = 20,
  kBidiRLI = 21,
  kBidiFSI = 22,
  kBidiPDI = 23,
};

// Character property selectors of KWUDGetCharacterProperty.
constexpr int32_t kPropertyBidiClass = 2;
// The OpenType script tag of the character's script (four bytes, zeros for
// a character of no script of its own: common, inherited or unassigned).
constexpr int32_t kPropertyScriptTag = 3;

// World-ready language codes.
constexpr int32_t kLanguageEnglish = 269;
constexpr int32_t kLanguageJapanese = 282;

// Services script codes (1-30 as the font engine's; 0 Roman).
enum ServicesScript : int32_t {
  kServicesRoman = 0,
  kServicesJapanese = 1,
  kServicesTradChinese = 2,
  kServicesKorean = 3,
  kServicesArabic = 4,
  kServicesHebrew = 5,
  kServicesGreek = 6,
  kServicesCyrillic = 7,
  kServicesThai = 21,
  kServicesSimpChinese = 25,
  kServicesCentralEuro = 29,
  kServicesVietnamese = 30,
};

}  // namespace KWServices
