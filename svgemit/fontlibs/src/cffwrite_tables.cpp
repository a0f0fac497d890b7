// The writer's view of the published CFF tables (generated into
// fonttables.h from the data files).
#include "cffwrite_tables.h"

#include "fonttables.h"

namespace fontlibs::cffw {

static_assert(kCffStdStringCount == 391);

const char* StdStringText(int sid) { return kCffStdStrings[sid]; }

const uint16_t* PredefinedCharset(int id, int* count)
{
    // The tables start with .notdef; a charset lists glyphs 1 ...
    if (id == 1) {
        *count = 165;
        return kExpertCharsetSids + 1;
    }
    *count = 86;
    return kExpertSubsetCharsetSids + 1;
}

int StandardEncodingCode(int sid)
{
    if (sid <= 0 || sid >= 150 || kStdEncSidToCode[sid] == 0)
        return -1;
    return kStdEncSidToCode[sid];
}

} // namespace fontlibs::cffw
