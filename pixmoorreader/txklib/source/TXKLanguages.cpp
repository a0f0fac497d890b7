/*
 * Translates between the engine's language index, OpenType tags and world-ready codes by table
 * lookup, with no state. Two parallel tables run from the index to tags and codes, and a third
 * runs back from a code's low byte. The way back is not one to one: index 6 has code 531 (0x213),
 * whose low byte 19 leads to index 5.
 */
#include "TXKLanguages.h"

namespace TXK {

namespace {

struct Tags {
  const char* script;
  const char* language;
};

// Row n here and entry n of kKWLanguages describe the same index, so a row added or moved in one
// has to be matched in the other and in the bound in Known.
constexpr Tags kTags[49] = {
    {"latn", "ENG "}, {"latn", "FIN "}, {"latn", "FRA "}, {"latn", "FRA "}, {"latn", "DEU "}, {"latn", "DEU "},
    {"latn", "DEU "}, {"latn", "ITA "}, {"latn", "NOR "}, {"latn", "NOR "}, {"latn", "PTG "}, {"latn", "PTG "},
    {"latn", "ESP "}, {"latn", "SVE "}, {"latn", "ENG "}, {"latn", "NLD "}, {"latn", "DAN "}, {"latn", "CAT "},
    {"cyrl", "RUS "}, {"cyrl", "UKR "}, {"cyrl", "BGR "}, {"cyrl", "SRB "}, {"latn", "CSY "}, {"latn", "PLK "},
    {"latn", "ROM "}, {"grek", "ELL "}, {"latn", "TRK "}, {"latn", "ISL "}, {"latn", "HUN "}, {"hani", "ZHT "},
    {"hani", "JAN "}, {"latn", "HRV "}, {"hebr", "IWR "}, {"latn", "SLV "}, {"cyrl", "BGR "}, {"latn", "SQI "},
    {"latn", "LTH "}, {"latn", "LVI "}, {"latn", "SKY "}, {"arab", "ARA "}, {"latn", "ETI "}, {"arab", "FAR "},
    {"latn", "DEU "}, {"latn", "NLD "}, {"latn", "DEU "}, {"latn", "ENG "}, {"thai", "THA "}, {"latn", "VIT "},
    {"lao ", "LAO "},
};

constexpr std::int16_t kKWLanguages[49] = {
    269, 273, 274, 786, 275, 275, 531, 281, 286, 542, 288, 544,  294, 295, 525, 268, 267,
    263, 290, 298, 261, 293, 266, 287, 289, 276, 297, 279, 278,  264, 282, 265, 277, 292,
    262, 259, 285, 284, 291, 257, 270, 272, 275, 268, 531, 1037, 296, 320, 321,
};

// The value 0 answers both for English, at low byte 13, and for low bytes without a language, such
// as 2 and 4.
constexpr std::int8_t kIndexOfLowByte[43] = {
    0,  39, 0, 35, 0,  20, 34, 17, 29, 31, 22, 16, 15, 0,  40, 0,  41, 1,  2,  5,  25, 32,
    28, 27, 0, 7,  30, 0,  37, 36, 8,  23, 10, 24, 18, 38, 33, 21, 12, 13, 46, 26, 19,
};

bool Known(std::int32_t index) { return index >= 0 && index < 49; }

}  // namespace

const char* ScriptTagFromLanguageIndex(std::int32_t index) { return Known(index) ? kTags[index].script : "dflt"; }

const char* LanguageTagFromLanguageIndex(std::int32_t index) { return Known(index) ? kTags[index].language : "DFLT"; }

std::int32_t KWLanguageFromLanguageIndex(std::int32_t index) { return Known(index) ? kKWLanguages[index] : 269; }

std::int32_t LanguageIndexFromKWLanguage(std::int32_t code) {
  // The mask turns a negative code into 0 to 255 too, so no lower bound needs testing: -1 gives
  // 255 and then index 0.
  const std::int32_t low = code & 0xFF;
  return low < 43 ? kIndexOfLowByte[low] : 0;
}

}  // namespace TXK
