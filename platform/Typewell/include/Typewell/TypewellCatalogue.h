// Constants of the font-engine stand-in: technology codes, engine script
// codes, status values, option words and error IDs.
#pragma once

#include <cstdint>

namespace Typewell {

// Technology filter and GetFontTechnology answers.
enum Technology : int32_t {
  kTechType1 = 0,
  kTechTrueType = 1,
  kTechOpenTypeCFF = 2,
  kTechCID = 3,
  kTechBitmap = 4,
};
// "Any" for the technology and script filters of a search.
constexpr int32_t kAny = 0x40000000;

// Search variants of FindFont.
enum SearchVariant : int32_t {
  kSearchPostScriptName = 0,
  kSearchFullName = 1,
  kSearchScriptDefault = 2,
  kSearchAnyFont = 3,
  // The family name, compared without case, spaces and hyphens; a font of
  // the style "Regular" first, else the family's first.
  kSearchFamilyName = 4,
};

// Engine script codes (the engine's own numbering).
enum EngineScript : int32_t {
  kScriptRoman = 0,
  kScriptJapanese = 1,
  kScriptTradChinese = 2,
  kScriptKorean = 3,
  kScriptArabic = 4,
  kScriptHebrew = 5,
  kScriptGreek = 6,
  kScriptCyrillic = 7,
  kScriptDevanagari = 9,
  kScriptThai = 21,
  kScriptSimpChinese = 25,
  kScriptCentralEuro = 29,
  kScriptVietnamese = 30,
};

// GetFontStatus answers.
enum FontStatus : int32_t {
  kStatusNormal = 0,
  kStatusSubstitute = 1,
  kStatusSynthetic = 2,
};

// NewSyntheticFont styles and GetSyntheticStyle bits.
enum SyntheticStyle : int32_t {
  kSyntheticItalic = 1,
  kSyntheticBold = 2,
  kSyntheticBoldItalic = 3,
};
constexpr int32_t kSyntheticBitItalic = 1;
constexpr int32_t kSyntheticBitBold = 2;

// Synthetic italic shear (x += y * tan(12 degrees)) and bold strength
// (outline grown by 1/50 em; advances widen by the same amount).
constexpr double kItalicShear = 0.21255656167002213;
constexpr double kBoldStrengthEm = 0.02;

// Predefined encodings.
enum PredefinedEncoding : int32_t {
  kEncodingSingleByte = 3,  // bytes as Latin-1 code points
  kEncodingUTF16 = 13,      // native-order UTF-16 units
};

// Glyph-name flag of the name getters: 0 8-bit, 1 UTF-16 units.
constexpr int32_t kNameUTF16 = 1;
constexpr int32_t kNameBufferUnits = 1000;

// Outline operations and limits.
enum OutlineOp : int32_t { kOpMove = 0, kOpLine = 1, kOpCurve = 2, kOpClose = 3 };
constexpr int32_t kMaxOutlineEntries = 1024;

// Error IDs of component "Typewell".
enum ErrorID : int32_t {
  kErrBadParameter = 1,
  kErrNotSupported = 2,
  kErrFileError = 3,
  kErrUnknownEncoding = 4,
  kErrOutOfMemory = 5,
  kErrBadObject = 6,
  kErrRange = 7,
};

}  // namespace Typewell
