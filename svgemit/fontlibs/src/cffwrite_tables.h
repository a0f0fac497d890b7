// The published CFF tables the writer needs: the 391 standard strings, the
// predefined Expert and ExpertSubset charsets and the standard encoding.
#ifndef FONTLIBS_SRC_CFFWRITE_TABLES_H
#define FONTLIBS_SRC_CFFWRITE_TABLES_H

#include <cstdint>

namespace fontlibs::cffw {

const char* StdStringText(int sid); // 0 .. 390
// Predefined charset 1 (Expert) or 2 (ExpertSubset): SIDs of glyphs 1 ...
const uint16_t* PredefinedCharset(int id, int* count);
// Code of a SID in the Standard encoding, -1 when it has none.
int StandardEncodingCode(int sid);

} // namespace fontlibs::cffw

#endif
