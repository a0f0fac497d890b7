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

// Bidi classes in the services' numbering (the order of Unicode's table).
enum BidiClass : int32_t {
  kBidiL = 0, kBidiR = 1, kBidiEN = 2, kBidiES = 3, kBidiET = 4, kBidiAN = 5, kBidiCS = 6, kBidiB = 7,
  kBidiS = 8, kBidiWS = 9, kBidiON = 10, kBidiLRE = 11, kBidiLRO = 12, kBidiAL = 13, kBidiRLE = 14,
  kBidiRLO = 15, kBidiPDF = 16, kBidiNSM = 17, kBidiBN = 18, kBidiFSI = 19, kBidiLRI = 20, kBidiRLI = 21,
  kBidiPDI = 22,
};

// Character property selector of KWUDGetCharacterProperty.
constexpr int32_t kPropertyBidiClass = 2;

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
