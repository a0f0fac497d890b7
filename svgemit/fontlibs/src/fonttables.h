// Public-format font tables, generated from the data files in data/.
#ifndef FONTLIBS_SRC_FONTTABLES_H
#define FONTLIBS_SRC_FONTTABLES_H

#include <cstdint>

namespace fontlibs {

constexpr int kCffStdStringCount = 391;
// CFF standard strings by SID.
extern const char* const kCffStdStrings[kCffStdStringCount];
// Standard encoding: code to glyph name (".notdef" where none).
extern const char* const kStdEncodingNames[256];
// SID to code of the Standard (SIDs below 150) and Expert (below 379)
// encodings; 0 means not encoded.
extern const uint8_t kStdEncSidToCode[150];
extern const uint8_t kExpertEncSidToCode[379];
// Predefined charsets (glyph order) by SID.
extern const uint16_t kExpertCharsetSids[166];
extern const uint16_t kExpertSubsetCharsetSids[87];
// The 258 standard Macintosh glyph names.
extern const char* const kMacGlyphNames[258];
// Mac OS Roman to Unicode; 0 for codes 0-31 and 127.
extern const uint16_t kMacRomanToUnicode[256];

struct UnicodeGlyphName {
    uint16_t code;
    const char* name;
};
// Sorted by code.
extern const UnicodeGlyphName kUnicodeGlyphNames[];
extern const int kUnicodeGlyphNameCount;
constexpr int kUnicodeGlyphSecondaryCount = 12;
extern const UnicodeGlyphName kUnicodeGlyphSecondary[kUnicodeGlyphSecondaryCount];

} // namespace fontlibs

#endif
