// ttread: TrueType reader.
#include "fontlibs/ttread.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "fontlibs/ctutil.h"
#include "fontlibs/dynarr.h"
#include "fontlibs/sfntread.h"
#include "fonttables.h"
#include "modcore.h"
#include "srcreader.h"

using namespace fontlibs;

namespace {

// Indexed by the ttreadErr codes, so the order of the strings must follow the order of the codes.
// The static_assert below only checks that the counts agree; swapping two entries would still
// compile and report the wrong text.
const char* const kErrors[] = {
    "no error",
    "client quit glyph parse",
    "client failed glyph parse",
    "no memory",
    "can't read source stream",
    "call not compatible with font data",
    "unsupported version number",
    "unrecognised font type",
    "head table missing",
    "hhea table missing",
    "maxp table missing",
    "loca table missing",
    "unknown loca table format",
    "hmtx table missing",
    "requested glyph not in font",
    "component glyph not in font",
    "max component depth exceeded",
    "invalid compound points",
    "unsupported DynaLab font",
    "sfntread library error",
};
static_assert(sizeof kErrors / sizeof kErrors[0] == ttreadErrCount);

// Cap on the points of one glyph: composites that reuse components at every
// level could otherwise multiply without bound.
constexpr int32_t kMaxGlyphPoints = 1 << 20;

// Per-glyph state. BeginFont fills adv and lsb from hmtx, while xMin is written by ReadGlyph when
// the outline is parsed, so it means nothing before that. nameOff is an offset because the pool
// may move while names are still being added.
struct TTGlyph {
    uint16_t adv;
    int16_t xMin;
    int16_t lsb;
    int32_t nameOff; // into the pool, -1 none
    GlyphInfo info;
};

// One entry of the name table. length counts bytes, not characters, and offset is already absolute
// in the source stream, so NameString can seek to it directly.
struct NameRec {
    uint16_t platform, encoding, language, nameId, length;
    uint32_t offset;
};

// One cmap subtable. platform, encoding and offset come from the cmap directory, format and
// language from the subtable's own header. offset is absolute in the stream.
struct CmapRec {
    uint16_t platform, encoding, format, language;
    uint32_t offset;
};

struct CodeGlyph {
    uint32_t code;
    uint16_t glyph;
};

// Outline point in font units. While ReadGlyph decodes a simple glyph, x and then y temporarily
// hold the flag byte instead of a coordinate.
struct Point {
    int32_t x, y;
    bool on;
};

struct Pt {
    double x, y;
};

// Rounds halves upward rather than away from zero: 2.5 gives 3 and -2.5 gives -2. A shape
// therefore rounds the same way wherever it sits on the integer grid.
double Round(double v) { return std::floor(v + 0.5); }

} // namespace

// Reader state for one font at a time. BeginFont loads the tables and names every glyph, then
// Deliver replays single glyphs to the client: ReadGlyph collects points and contour ends, and
// Convert turns them into path callbacks. Reader, pool and point arrays are shared scratch, so a
// second delivery must not be started on the same context from inside a glyph callback.
struct ttreadCtx_ {
    FontMemoryCallbacks mem;
    FontStreamCallbacks streams;
    RaisingMemory dnaMem;
    dynarrCtx dna = nullptr;
    sfntreadCtx sfr = nullptr;
    long options = 0;
    FontStream* src = nullptr;
    FontStream* dbg = nullptr;
    SrcReader in;
    // table values
    uint16_t unitsPerEm = 1000, indexToLocFormat = 0, numberOfHMetrics = 0, numGlyphs = 0, maxComponentDepth = 0;
    int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    uint32_t glyfOffset = 0, glyfLength = 0;
    bool hasPost = false;
    uint32_t postVersion = 0;
    AbstractFontInfo info;
    FontDictInfo fd;
    DArray<NameRec> names;
    DArray<CmapRec> cmaps;
    // Name index of each glyph from a version 2.0 post table, in glyph order. Values below 258
    // select a standard name; value 258 + k selects postNames[k].
    DArray<uint16_t> postIndex;
    DArray<int32_t> postNames; // pool offsets of custom names
    bool postNamesOk = false;
    DArray<TTGlyph> glyphs;
    DArray<uint16_t> byName;
    DArray<CodeGlyph> codes;
    DArray<char> pool;
    // The table size is a power of two, because lookups wrap with a bit mask, and NameGlyphs makes
    // it larger than the glyph count so that a probe meets an empty slot.
    DArray<int32_t> hash; // open addressing over glyph indices, -1 empty
    DArray<int32_t> ends;
    DArray<Point> points;
    DArray<Pt> segs; // scratch for conversion
    DictCheckCallbacks check;
    GlyphCallbacks* cb = nullptr;

    // The callback structs are copied, and dnaMem and in are handed the addresses of the copies.
    // mem and streams are declared before them so that the copies are filled in first, and the
    // context must stay at one address for its whole life.
    ttreadCtx_(FontMemoryCallbacks* m, FontStreamCallbacks* s)
        : mem(*m), streams(*s), dnaMem(&mem, ttreadErrNoMemory), in(&streams, ttreadErrSrcStream)
    {
    }

    void Message(const char* fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list ap;
        va_start(ap, fmt);
        WriteMessageV(&streams, dbg, fmt, ap);
        va_end(ap);
    }
    // Logs the given text, or the standard one for the code, and then leaves through Fail, which
    // does not return. Code that can reach this has to run under Run so that the entry point can
    // hand back a result code.
    [[noreturn]] void Error(int code, const char* text = nullptr)
    {
        Message("%s", text ? text : kErrors[code]);
        Fail(code);
    }

    const SfntTableEntry* Table(const char* tag)
    {
        return sfntread_find_table(sfr, SFNT_TAG(tag[0], tag[1], tag[2], tag[3]));
    }

    // ---- string pool ----
    int32_t AddString(const char* s, size_t n)
    {
        // The offset is taken before Extend, which may move the pool; callers keep offsets, not
        // pointers, for that reason. The terminating zero is added here, so s needs none and n
        // excludes it.
        int32_t at = pool.Count();
        char* d = pool.Extend((int32_t)n + 1);
        std::memcpy(d, s, n);
        d[n] = '\0';
        return at;
    }
    // The pointer holds only until the next AddString, which may move the pool.
    const char* Str(int32_t off) { return &pool[off]; }

    void ReadTables();
    void ReadNames();
    void FontStrings();
    int32_t NameString(uint16_t id);
    void ReadCmapList(const CmapRec& rec);
    // Exact match on all three fields, first hit wins. Subtables in formats other than 0, 4 and 6
    // carry language 0xFFFF, so a search for language 0 passes over them.
    const CmapRec* FindCmap(uint16_t p, uint16_t e, uint16_t l)
    {
        for (int32_t i = 0; i < cmaps.Count(); ++i)
            if (cmaps[i].platform == p && cmaps[i].encoding == e && cmaps[i].language == l)
                return &cmaps[i];
        return nullptr;
    }
    void ReadPost();
    void NameGlyphs();
    bool NameFree(const char* name);
    void HashInsert(int32_t glyph);
    void SetName(int32_t g, const char* name);
    void NameFromCodes(bool unicode, bool macRoman);
    void Deliver(int32_t g, GlyphCallbacks* cb);
    void ReadGlyph(uint16_t gid, int depth, int32_t* metricsGlyph);
    void Convert(bool merge);
    void BeginFont(long opts, long origin, int fontIndex);
};

void ttreadCtx_::ReadNames()
{
    // Cleared before the table lookup, so a font without a name table ends up with an empty list
    // and not with the records of the font read before.
    names.Clear();
    const SfntTableEntry* t = Table("name");
    if (!t) {
        Message("name table missing");
        return;
    }
    in.Seek(t->offset);
    uint16_t format = in.U16();
    if (format != 0)
        Message("invalid name table format");
    uint16_t count = in.U16();
    uint16_t stringOffset = in.U16();
    for (uint16_t i = 0; i < count; ++i) {
        NameRec& r = names.Next();
        r.platform = in.U16();
        r.encoding = in.U16();
        r.language = in.U16();
        r.nameId = in.U16();
        r.length = in.U16();
        // The stored offset counts from the string area, which itself is placed relative to the
        // table. With the table at 1000, a string area at 60 and a record offset of 12, the string
        // starts at 1072.
        r.offset = in.U16() + (uint32_t)stringOffset + t->offset;
    }
}

int32_t ttreadCtx_::NameString(uint16_t id)
{
    // Candidates are ranked: Windows Unicode in US English (3, 1, 0x409), then Windows symbol in
    // the same language, then Macintosh Roman English. Within a rank the first record counts. The
    // result is a pool offset, or -1 when no candidate is usable.
    const NameRec* win = nullptr;
    const NameRec* mac = nullptr;
    for (int32_t i = 0; i < names.Count(); ++i) {
        const NameRec& r = names[i];
        if (r.nameId != id)
            continue;
        if (r.platform == 3 && r.encoding == 1 && r.language == 0x409 && !win)
            win = &r;
        if (r.platform == 1 && r.encoding == 0 && r.language == 0 && !mac)
            mac = &r;
    }
    if (!win)
        for (int32_t i = 0; i < names.Count(); ++i)
            if (names[i].nameId == id && names[i].platform == 3 && names[i].encoding == 0 &&
                names[i].language == 0x409) {
                win = &names[i];
                break;
            }
    // A Windows string too short for even one 16-bit unit is dropped, which lets the Macintosh
    // record take over below.
    if (win && win->length < 2)
        win = nullptr;
    // Text is built here and not in the pool, since trimming blanks before a mark has to take
    // characters back. Longer strings are cut to fit.
    char buf[1024];
    size_t n = 0;
    auto trimTrailing = [&] {
        while (n > 0 && (buf[n - 1] == ' ' || buf[n - 1] == '\t'))
            --n;
    };
    auto append = [&](const char* s) {
        for (; *s && n + 1 < sizeof buf; ++s)
            buf[n++] = *s;
    };
    auto mark = [&](int which) {
        if (which == 0) { // copyright: one space before unless at a space
            if (n > 0 && buf[n - 1] != ' ' && buf[n - 1] != '\t' && n + 1 < sizeof buf)
                buf[n++] = ' ';
            append("(C)");
        } else {
            trimTrailing();
            append(which == 1 ? "(R)" : "(TM)");
        }
    };
    if (win) {
        in.Seek(win->offset);
        // Works through 16-bit units, so an odd last byte is ignored. The margin of five leaves
        // room for the longest mark, the four characters of "(TM)", on each pass. Units above 0xFF
        // become a question mark.
        for (uint16_t i = 0; i + 1 < win->length && n + 5 < sizeof buf; i += 2) {
            uint16_t c = in.U16();
            if (c == 0x00A9)
                mark(0);
            else if (c == 0x00AE)
                mark(1);
            else if (c == 0x2122)
                mark(2);
            else
                buf[n++] = c > 0xFF ? '?' : (char)c;
        }
    } else if (mac) {
        if (mac->length == 0)
            return -1;
        in.Seek(mac->offset);
        // Macintosh Roman has its own codes for the marks: 0xA9, 0xA8 and 0xAA. Other bytes from
        // 0x80 up do not match Latin-1, so they turn into a question mark.
        for (uint16_t i = 0; i < mac->length && n + 5 < sizeof buf; ++i) {
            uint8_t c = in.Byte();
            if (c == 0xA9)
                mark(0);
            else if (c == 0xA8)
                mark(1);
            else if (c == 0xAA)
                mark(2);
            else
                buf[n++] = c >= 0x80 ? '?' : (char)c;
        }
    } else {
        return -1;
    }
    return AddString(buf, n);
}

void ttreadCtx_::ReadCmapList(const CmapRec& rec)
{
    // Leaves codes holding the subtable's (code, glyph) pairs sorted by code, with glyph indices
    // below numGlyphs. NameFromCodes relies on both. An unsupported format returns with the list
    // empty.
    codes.Clear();
    in.Seek(rec.offset);
    uint16_t format = in.U16();
    if (format == 0) {
        in.Skip(4);
        for (uint32_t c = 0; c < 256; ++c)
            codes.Next() = CodeGlyph{c, in.Byte()};
    } else if (format == 4) {
        in.Skip(4);
        uint16_t segX2 = in.U16();
        uint16_t segs = segX2 / 2;
        in.Skip(6);
        // The four parallel arrays follow each other, with a two-byte pad after the end codes. For
        // a subtable at 100 with segX2 of 8, the ends start at 114, the starts at 124, the deltas
        // at 132 and the range offsets at 140.
        long endsAt = in.Tell();
        long startsAt = endsAt + segX2 + 2;
        long deltasAt = startsAt + segX2;
        long rangesAt = deltasAt + segX2;
        // Overlapping hostile segments could visit billions of codes.
        long budget = 2 * 65536;
        for (uint16_t s = 0; s < segs && budget > 0; ++s) {
            in.Seek(endsAt + 2 * s);
            uint16_t end = in.U16();
            in.Seek(startsAt + 2 * s);
            uint16_t start = in.U16();
            in.Seek(deltasAt + 2 * s);
            uint16_t delta = in.U16();
            long rangeAt = rangesAt + 2 * s;
            in.Seek(rangeAt);
            uint16_t range = in.U16();
            if (range == 0xFFFF) {
                Message("cmap: invalid idRangeOffset in segment[%d] (fixing)", (int)s);
                range = 0;
            }
            // c is 32 bits wide so that a segment ending at 0xFFFF cannot wrap the counter and
            // loop forever. Code 0xFFFF itself only marks the closing segment and is not recorded.
            for (uint32_t c = start; c <= end && c != 0xFFFF && budget-- > 0; ++c) {
                uint16_t g;
                if (range == 0) {
                    // The sum is meant to wrap at 16 bits, which is how negative deltas work: code
                    // 0x41 with delta 0xFFE2 gives glyph 65 - 30 = 35.
                    g = (uint16_t)(c + delta);
                } else {
                    // The range offset counts from the position of its own array entry, not from
                    // the start of the subtable. That is why rangeAt is kept.
                    in.Seek(rangeAt + range + 2 * (long)(c - start));
                    g = in.U16();
                    // Zero in the glyph array means no glyph, so the delta is added only to other
                    // values; adding it to zero would invent a mapping.
                    if (g != 0)
                        g = (uint16_t)(g + delta);
                }
                if (g != 0)
                    codes.Next() = CodeGlyph{c, g};
            }
        }
    } else if (format == 6) {
        in.Skip(4);
        uint16_t first = in.U16();
        uint16_t n = in.U16();
        for (uint32_t i = 0; i < n; ++i)
            codes.Next() = CodeGlyph{first + i, in.U16()};
    } else {
        return;
    }
    // Drop pairs naming glyphs that do not exist.
    int32_t w = 0;
    for (int32_t i = 0; i < codes.Count(); ++i) {
        if (codes[i].glyph >= numGlyphs) {
            Message("invalid encoding (ignored)");
            continue;
        }
        codes[w++] = codes[i];
    }
    codes.SetCount(w);
    ctutil_sort(
        codes.Data(), (size_t)codes.Count(), sizeof(CodeGlyph),
        [](const void* a, const void* b, void*) {
            uint32_t x = static_cast<const CodeGlyph*>(a)->code;
            uint32_t y = static_cast<const CodeGlyph*>(b)->code;
            return x < y ? -1 : x > y ? 1 : 0;
        },
        nullptr);
}

void ttreadCtx_::ReadPost()
{
    // Everything is reset first, because the early returns below leave the remaining values as
    // they are. Needs numGlyphs to be known and the pool to be cleared, since custom names are
    // added to it.
    hasPost = false;
    postNamesOk = false;
    postIndex.Clear();
    postNames.Clear();
    const SfntTableEntry* t = Table("post");
    if (!t)
        return;
    hasPost = true;
    in.Seek(t->offset);
    postVersion = in.U32();
    int32_t italic = in.S32();
    int16_t ulPos = in.S16();
    int16_t ulThick = in.S16();
    uint32_t fixed = in.U32();
    // The angle is stored as 16.16 fixed point: a raw value of -819200 divided by 65536 is -12.5
    // degrees.
    info.ItalicAngle = (float)italic / 65536.0f;
    info.UnderlinePosition = ulPos;
    info.UnderlineThickness = ulThick;
    info.isFixedPitch = fixed != 0;
    if (postVersion != 0x00020000)
        return;
    // The 2.0 data follows the 32-byte header common to the post versions.
    in.Seek(t->offset + 32);
    uint16_t n = in.U16();
    if (n != numGlyphs)
        Message("post 2.0: name index size doesn't match numGlyphs");
    int32_t custom = 0;
    for (uint16_t i = 0; i < n; ++i) {
        uint16_t idx = in.U16();
        if (idx > 0x7FFF) {
            Message("post 2.0: invalid name id (table ignored)");
            return;
        }
        postIndex.Next() = idx;
        // custom ends up as the number of strings that must follow, taken from the highest index
        // used. If the highest is 300, 43 strings are needed, for indices 258 to 300.
        if (idx >= 258 && idx - 257 > custom)
            custom = idx - 257;
    }
    long end = (long)t->offset + t->length;
    for (int32_t i = 0; i < custom; ++i) {
        if (in.Tell() >= end) {
            Message("post 2.0: invalid strings");
            return;
        }
        // Strings are length-prefixed without a terminator. One byte caps the length at 255, so
        // the 256-byte buffer holds it, and the check against the table end comes before the read
        // so that a bad length does not pull in bytes of the next table.
        uint8_t len = in.Byte();
        if (in.Tell() + len > end) {
            Message("post 2.0: invalid strings");
            return;
        }
        char buf[256];
        in.Read(buf, len);
        postNames.Next() = AddString(buf, len);
    }
    // Set only when the index and all the strings it needs were read. On the earlier returns
    // NameGlyphs ignores the table's names, though the italic angle and underline values read
    // above stay in use.
    postNamesOk = true;
}

namespace {
uint32_t HashName(const char* s)
{
    // 32-bit FNV-1a. The unsigned multiplication wraps on purpose, and the cast keeps bytes above
    // 0x7F from being sign-extended.
    uint32_t h = 2166136261u;
    for (; *s; ++s)
        h = (h ^ (uint8_t)*s) * 16777619u;
    return h;
}
} // namespace

bool ttreadCtx_::NameFree(const char* name)
{
    // Linear probing from the hashed slot. A free slot proves that the name is unused, which holds
    // because entries are not removed individually. Hash hits are confirmed by comparing the
    // strings.
    uint32_t mask = (uint32_t)hash.Count() - 1;
    for (uint32_t i = HashName(name) & mask;; i = (i + 1) & mask) {
        int32_t g = hash[(int32_t)i];
        if (g < 0)
            return true;
        if (std::strcmp(Str(glyphs[g].nameOff), name) == 0)
            return false;
    }
}

void ttreadCtx_::HashInsert(int32_t glyph)
{
    // Does not look for duplicates: SetName has already found the name to be free. The glyph's
    // nameOff must be set before the call, as the slot is derived from the name in the pool.
    uint32_t mask = (uint32_t)hash.Count() - 1;
    for (uint32_t i = HashName(Str(glyphs[glyph].nameOff)) & mask;; i = (i + 1) & mask)
        if (hash[(int32_t)i] < 0) {
            hash[(int32_t)i] = glyph;
            return;
        }
}

void ttreadCtx_::SetName(int32_t g, const char* name)
{
    // Keeps names unique, since the lookup by name can return only one glyph. If "A" is requested
    // four times, the glyphs receive "A", "A.", "A.1" and "A.2" in order of the requests.
    char buf[300];
    std::snprintf(buf, sizeof buf, "%s", name);
    if (!NameFree(buf)) {
        std::snprintf(buf, sizeof buf, "%s.", name);
        for (int k = 1; !NameFree(buf); ++k)
            std::snprintf(buf, sizeof buf, "%s.%d", name, k);
    }
    glyphs[g].nameOff = AddString(buf, std::strlen(buf));
    HashInsert(g);
}

void ttreadCtx_::NameFromCodes(bool unicode, bool macRoman)
{
    int32_t n = codes.Count();
    for (int32_t i = 0; i < n; ++i) {
        TTGlyph& g = glyphs[codes[i].glyph];
        // The first code to reach a glyph wins, and as codes is sorted this is the lowest one in
        // the subtable. Codes from an earlier subtable are kept. Outside Unicode only the low byte
        // is stored, so 0xF041 becomes 0x41.
        if (g.info.encoding.code == -1) {
            g.info.encoding.code = unicode ? (int32_t)codes[i].code : (int32_t)(codes[i].code & 0xFF);
            if (unicode || macRoman)
                g.info.flags |= GlyphFlagUnicode;
        }
    }
    // A symbol subtable contributes encodings only, as its codes say nothing about which
    // characters the glyphs show.
    if (!unicode && !macRoman)
        return;
    // Brings a subtable code to Unicode so that the naming below is the same for both kinds. -1
    // marks a Macintosh code with no counterpart, which is then passed over.
    auto uniOf = [&](uint32_t code) -> int32_t {
        if (!macRoman)
            return (int32_t)code;
        if (code > 255 || kMacRomanToUnicode[code] == 0)
            return -1;
        return kMacRomanToUnicode[code];
    };
    auto mapsTo = [&](uint32_t uni, uint16_t glyph) {
        for (int32_t i = 0; i < n; ++i)
            if ((uint32_t)uniOf(codes[i].code) == uni && codes[i].glyph == glyph)
                return true;
        return false;
    };
    auto named = [&](uint16_t glyph) { return glyphs[glyph].nameOff >= 0; };
    for (int32_t i = 0; i < n; ++i) {
        uint16_t gid = codes[i].glyph;
        if (named(gid))
            continue;
        int32_t uni = uniOf(codes[i].code);
        if (uni < 0)
            continue;
        const char* name = nullptr;
        size_t at;
        // The cast may cut off high bits, but the key is used only after the test that uni fits in
        // 16 bits.
        UnicodeGlyphName key{(uint16_t)uni, nullptr};
        if (uni <= 0xFFFF && ctutil_search(
                                 &key, kUnicodeGlyphNames, (size_t)kUnicodeGlyphNameCount, sizeof(UnicodeGlyphName),
                                 [](const void* a, const void* b, void*) {
                                     return (int)static_cast<const UnicodeGlyphName*>(a)->code -
                                            (int)static_cast<const UnicodeGlyphName*>(b)->code;
                                 },
                                 &at, nullptr))
            name = kUnicodeGlyphNames[at].name;
        for (const auto& s : kUnicodeGlyphSecondary)
            if (s.code == uni) {
                // Only when the primary code maps to this glyph too.
                const UnicodeGlyphName* prim = nullptr;
                for (int32_t k = 0; k < kUnicodeGlyphNameCount; ++k)
                    if (std::strcmp(kUnicodeGlyphNames[k].name, s.name) == 0) {
                        prim = &kUnicodeGlyphNames[k];
                        break;
                    }
                // The shared name is taken only when its primary code leads to the same glyph.
                // Otherwise two different glyphs would compete for it, and this one keeps the name
                // found before or gets a uniXXXX name.
                if (prim && mapsTo(prim->code, gid))
                    name = s.name;
            }
        char buf[16];
        if (!name) {
            // Surrogates, noncharacters 0xFFFE and 0xFFFF and codes beyond 16 bits have no
            // four-digit uni form. The glyph stays unnamed here and may still be named by another
            // code or by the numbered fallback.
            if (uni >= 0xD800 && uni <= 0xDFFF)
                continue;
            if (uni == 0xFFFE || uni == 0xFFFF || uni > 0xFFFF)
                continue;
            // For example 0x4E00, if the name table has no entry for it, becomes "uni4E00".
            std::snprintf(buf, sizeof buf, "uni%04hX", (unsigned short)uni);
            name = buf;
        }
        SetName(gid, name);
    }
}

void ttreadCtx_::NameGlyphs()
{
    // Names come from sources in falling order of preference: post, the Unicode cmap, the
    // Macintosh cmap, then the glyph number. Each step touches only glyphs without a name, so the
    // order decides which source wins. Must run after the glyph records, the cmap list and post
    // have been loaded.
    int32_t n = glyphs.Count();
    int32_t size = 16;
    // At least twice as many slots as glyphs keeps probe runs short and guarantees empty slots.
    // 300 glyphs need 616, so the doubling stops at 1024.
    while (size < 2 * n + 16)
        size *= 2;
    hash.SetCount(size);
    for (int32_t i = 0; i < size; ++i)
        hash[i] = -1;
    auto remaining = [&] {
        for (int32_t g = 0; g < n; ++g)
            if (glyphs[g].nameOff < 0)
                return true;
        return false;
    };
    // Standard names by index, except that three of them are replaced by their uniXXXX forms.
    auto std258 = [](int i) -> const char* {
        if (i == 1)
            return "uni0000";
        if (i == 2)
            return "uni000D";
        if (i == 172)
            return "uni00A0";
        return kMacGlyphNames[i];
    };
    // Version 1.0 carries no index and means the standard order itself, so it can only apply to a
    // font of exactly 258 glyphs.
    if (hasPost && postVersion == 0x00010000 && n == 258) {
        for (int32_t g = 0; g < n; ++g)
            SetName(g, std258(g));
    } else if (n > 0) {
        SetName(0, ".notdef");
    }
    if (hasPost && postVersion == 0x00020000 && postNamesOk) {
        for (int32_t g = 0; g < n && g < postIndex.Count(); ++g) {
            if (glyphs[g].nameOff >= 0)
                continue;
            uint16_t idx = postIndex[g];
            // Index 0 is .notdef, which belongs to glyph 0. Another glyph pointing there is left
            // for the cmap steps, which can give it a more telling name.
            if (idx == 0)
                continue;
            if (idx < 258) {
                SetName(g, std258(idx));
            } else if (idx - 258 < postNames.Count()) {
                // Copy first: SetName grows the pool the name lives in.
                char buf[256];
                std::snprintf(buf, sizeof buf, "%s", Str(postNames[idx - 258]));
                if (buf[0] == '\0')
                    Message("gid[%ld]: empty name", (long)g);
                else
                    SetName(g, buf);
            }
        }
    }
    // Unicode subtables in order of preference as platform, encoding and language; the first one
    // present is used and the others are not consulted.
    static const uint16_t kUni[][3] = {{0, 3, 0}, {3, 1, 0}, {0, 2, 0}, {0, 1, 0}, {0, 0, 0}};
    const CmapRec* uni = nullptr;
    for (auto& k : kUni)
        if (!uni)
            uni = FindCmap(k[0], k[1], k[2]);
    if (uni && remaining()) {
        ReadCmapList(*uni);
        NameFromCodes(true, false);
    }
    // A symbol subtable is read even when every glyph has a name, because it can still supply
    // encodings. Its presence also keeps the Macintosh subtable from being used.
    if (const CmapRec* sym = FindCmap(3, 0, 0)) {
        ReadCmapList(*sym);
        NameFromCodes(false, false);
    } else if (const CmapRec* mac = FindCmap(1, 0, 0)) {
        ReadCmapList(*mac);
        if (remaining())
            NameFromCodes(false, true);
    }
    bool synthetic = false;
    for (int32_t g = 0; g < n; ++g) {
        if (glyphs[g].nameOff >= 0)
            continue;
        char buf[24];
        std::snprintf(buf, sizeof buf, "g%ld", (long)g);
        // Written straight to the record, bypassing the hash, which has no further use after this
        // loop.
        glyphs[g].nameOff = AddString(buf, std::strlen(buf));
        synthetic = true;
    }
    (void)synthetic;
    // The pool no longer grows: hand out the pointers and the name index.
    byName.SetCount(n);
    for (int32_t g = 0; g < n; ++g) {
        glyphs[g].info.name.text = &pool[glyphs[g].nameOff];
        byName[g] = (uint16_t)g;
    }
    ctutil_sort(
        byName.Data(), (size_t)n, sizeof(uint16_t),
        [](const void* a, const void* b, void* c) {
            auto* r = static_cast<ttreadCtx_*>(c);
            return std::strcmp(r->glyphs[*static_cast<const uint16_t*>(a)].info.name.text,
                               r->glyphs[*static_cast<const uint16_t*>(b)].info.name.text);
        },
        this);
}

void ttreadCtx_::BeginFont(long opts, long origin, int fontIndex)
{
    options = opts;
    pool.Clear();
    glyphs.Clear();
    codes.Clear();
    cmaps.Clear();
    info.FDArray.count = 1;
    // The record refers to the context's single font dict, so the AbstractFontInfo handed to the
    // client points into the context and is overwritten by the next font.
    info.FDArray.array = &fd;
    absfont_init_all(&info);
    // The source stream stays open across fonts until ttread_end_font closes it, so several
    // members of a collection can be read in turn.
    if (!src) {
        src = streams.open(&streams, TT_SRC_STREAM_ID, 0);
        if (!src)
            Error(ttreadErrSrcStream);
    }
    uint32_t version = 0;
    int rc = sfntread_read(sfr, src, origin, &version);
    if (rc != 0) {
        Message("(sfr) %s", sfntread_error_text(rc));
        Fail(ttreadErrSfnt);
    }
    if (version == SFNT_TAG('t', 't', 'c', 'f')) {
        long off = 0;
        for (int i = 0; i <= fontIndex; ++i) {
            // Steps through the collection directory one font at a time; index 2 takes three
            // calls. A zero offset means the index is past the last font.
            off = sfntread_next_font(sfr);
            if (off == 0)
                Error(ttreadErrBadCall);
        }
        if (fontIndex < 0)
            Error(ttreadErrBadCall);
        // Reads the directory of the chosen member and overwrites version with that member's own
        // tag, which the type check below then tests.
        rc = sfntread_read(sfr, src, off, &version);
        if (rc != 0) {
            Message("(sfr) %s", sfntread_error_text(rc));
            Fail(ttreadErrSfnt);
        }
    } else if (version == 0x00010000 || version == SFNT_TAG('t', 'r', 'u', 'e')) {
        if (fontIndex != 0)
            Error(ttreadErrBadCall);
    }
    // Applies to single fonts and collection members alike. An OpenType font with CFF outlines,
    // tagged OTTO, is turned away here.
    if (version != 0x00010000 && version != SFNT_TAG('t', 'r', 'u', 'e'))
        Error(ttreadErrFontType);
    in.Bind(src); // sfntread used the stream

    const SfntTableEntry* head = Table("head");
    if (!head)
        Error(ttreadErrNoHead);
    in.Seek(head->offset);
    if (in.U32() != 0x00010000)
        Message("invalid head table version");
    in.Seek(head->offset + 18);
    unitsPerEm = in.U16();
    in.Skip(16);
    xMin = in.S16();
    yMin = in.S16();
    xMax = in.S16();
    yMax = in.S16();
    in.Skip(4); // macStyle, lowestRecPPEM
    in.S16();   // fontDirectionHint
    indexToLocFormat = in.U16();

    const SfntTableEntry* hhea = Table("hhea");
    if (!hhea)
        Error(ttreadErrNoHhea);
    in.Seek(hhea->offset);
    if (in.U32() != 0x00010000)
        Message("invalid hhea table version");
    in.Seek(hhea->offset + 34);
    numberOfHMetrics = in.U16();

    const SfntTableEntry* maxp = Table("maxp");
    if (!maxp)
        Error(ttreadErrNoMaxp);
    in.Seek(maxp->offset);
    uint32_t mv = in.U32();
    if (mv != 0x00010000 && mv != 0x00005000)
        Message("invalid maxp table version");
    numGlyphs = in.U16();
    // Only version 1.0 of maxp has this field. With the value left at zero, ReadGlyph rejects a
    // composite whose components are composites themselves.
    maxComponentDepth = 0;
    if (mv == 0x00010000) {
        in.Seek(maxp->offset + 30);
        maxComponentDepth = in.U16();
    }

    ReadNames();
    if (const SfntTableEntry* cmap = Table("cmap")) {
        in.Seek(cmap->offset);
        if (in.U16() != 0)
            Message("invalid cmap table version");
        uint16_t n = in.U16();
        for (uint16_t i = 0; i < n; ++i) {
            CmapRec& r = cmaps.Next();
            r.platform = in.U16();
            r.encoding = in.U16();
            r.offset = in.U32() + cmap->offset;
        }
        // A second pass, because reading a subtable header moves the stream away from the
        // directory that the first loop reads in sequence.
        for (int32_t i = 0; i < cmaps.Count(); ++i) {
            in.Seek(cmaps[i].offset);
            cmaps[i].format = in.U16();
            // Formats 0, 4 and 6 keep the language at offset 4.
            if (cmaps[i].format == 0 || cmaps[i].format == 4 || cmaps[i].format == 6) {
                in.Skip(2);
                cmaps[i].language = in.U16();
            } else {
                // A value that the searches for language 0 cannot match, which keeps subtables
                // that ReadCmapList cannot parse from being chosen.
                cmaps[i].language = 0xFFFF;
            }
        }
    } else {
        Message("cmap table missing");
    }
    ReadPost();
    if (const SfntTableEntry* os2 = Table("OS/2")) {
        in.Seek(os2->offset + 8);
        info.FSType = in.U16();
    }

    glyphs.SetCount(numGlyphs);
    for (int32_t g = 0; g < numGlyphs; ++g) {
        TTGlyph& t = glyphs[g];
        t.adv = 0;
        t.xMin = 0;
        t.lsb = 0;
        t.nameOff = -1;
        // Must come before the loca loop, which sets the data range only for glyphs that have an
        // outline. The others keep the initial values, and ReadGlyph takes a negative start as no
        // data.
        absfont_init_glyph_info(&t.info);
        t.info.glyphIndex = (uint16_t)g;
    }
    const SfntTableEntry* hmtx = Table("hmtx");
    if (!hmtx)
        Error(ttreadErrNoHmtx);
    in.Seek(hmtx->offset);
    // The last advance read carries over to the remaining glyphs, which store only a side bearing.
    // With 3 metrics and 5 glyphs, glyphs 3 and 4 take the advance of glyph 2.
    uint16_t adv = 0;
    int32_t g = 0;
    for (; g < numberOfHMetrics && g < numGlyphs; ++g) {
        adv = in.U16();
        glyphs[g].adv = adv;
        glyphs[g].lsb = in.S16();
    }
    if (g < numberOfHMetrics)
        in.Skip(4u * (numberOfHMetrics - g));
    for (; g < numGlyphs; ++g) {
        glyphs[g].adv = adv;
        glyphs[g].lsb = in.S16();
    }

    const SfntTableEntry* loca = Table("loca");
    if (!loca)
        Error(ttreadErrNoLoca);
    if (indexToLocFormat > 1)
        Error(ttreadErrLocaFormat);
    in.Seek(loca->offset);
    // The short format stores half the byte offset: an entry of 291 stands for 582.
    auto readLoca = [&]() -> uint32_t { return indexToLocFormat == 0 ? 2u * in.U16() : in.U32(); };
    const SfntTableEntry* glyf = Table("glyf");
    if (!glyf)
        Error(ttreadErrNoGlyph);
    glyfOffset = glyf->offset;
    glyfLength = glyf->length;
    if (numGlyphs > 0) {
        uint32_t cur = readLoca();
        for (int32_t k = 0; k < numGlyphs; ++k) {
            uint32_t next = readLoca();
            // loca has one entry more than there are glyphs, and each glyph spans from its entry
            // to the next. Equal entries mean an empty glyph such as a space; a decreasing pair is
            // treated the same way.
            if (cur < next) {
                glyphs[k].info.charstringBegin = (int32_t)(glyfOffset + cur);
                glyphs[k].info.charstringEnd = (int32_t)(glyfOffset + next);
            }
            cur = next;
        }
    }

    // Font record.
    struct {
        FontString* field;
        uint16_t id;
    } strs[] = {{&info.version, 5},    {&info.Notice, 7}, {&info.Copyright, 0}, {&info.FullName, 4},
                {&info.FamilyName, 1}, {&info.Weight, 2}, {&fd.FontName, 6}};
    // Offsets are collected now and turned into pointers only after NameGlyphs, as naming the
    // glyphs can still move the pool. The order matches strs, so index 6 is the font name.
    int32_t offs[7];
    for (int i = 0; i < 7; ++i)
        offs[i] = NameString(strs[i].id);
    if (offs[6] < 0) {
        if (names.Count() > 0)
            Message("name: FontName missing");
        // Guarantees a font name, which the comparison further down needs; the other strings may
        // end up null.
        offs[6] = AddString("unknown", 7);
    }
    if (!hasPost) {
        // Without a post table the underline values are still the defaults from the
        // initialisation. They are scaled from a 1000-unit em to this font's, for 2048 units by
        // 2.048.
        info.UnderlinePosition *= unitsPerEm / 1000.0f;
        info.UnderlineThickness *= unitsPerEm / 1000.0f;
    }
    info.FontBBox[0] = xMin;
    info.FontBBox[1] = yMin;
    info.FontBBox[2] = xMax;
    info.FontBBox[3] = yMax;
    fd.FontMatrix.count = 6;
    // Maps font units to a one-unit em, so 2048 units give about 0.000488. A zero unitsPerEm falls
    // back to 0.001 and avoids the division.
    float s = unitsPerEm ? 1.0f / unitsPerEm : 0.001f;
    float m[6] = {s, 0, 0, s, 0, 0};
    std::memcpy(fd.FontMatrix.values, m, sizeof m);
    info.SourceFontType = abfSrcTrueType;
    info.UnitsPerEm = unitsPerEm;
    info.GlyphCount = numGlyphs;

    NameGlyphs(); // the pool stops growing here
    for (int i = 0; i < 7; ++i)
        strs[i].field->text = offs[i] >= 0 ? &pool[offs[i]] : nullptr;
    static const char* const kDynaLab[] = {"MingLiU", "MingLi", "PMingLiU", "PMingLi"};
    for (const char* d : kDynaLab)
        if (std::strcmp(fd.FontName.text, d) == 0)
            Error(ttreadErrDynaLab);
    absfont_check_font_info(dbg ? &check : nullptr, &info);
}

void ttreadCtx_::ReadGlyph(uint16_t gid, int depth, int32_t* metricsGlyph)
{
    // Appends the glyph's points and contour ends to the shared arrays and never clears them, so
    // the components of a composite accumulate into one outline. Recursion handles nested
    // composites. An empty glyph adds nothing. The stream position afterwards is undefined for the
    // caller, which must seek again.
    TTGlyph& t = glyphs[gid];
    if (t.info.charstringBegin < 0)
        return;
    in.Seek(t.info.charstringBegin);
    int16_t nContours = in.S16();
    // Stored for Deliver, which compares it with the left side bearing once the outline is
    // complete.
    t.xMin = in.S16();
    in.Skip(6);
    if (nContours == 0)
        return;
    if (nContours > 0) {
        int32_t base = points.Count();
        int32_t firstEnd = ends.Count();
        // End points in the file count from the glyph's own first point. Adding base makes them
        // indices into the shared array: with 10 points already there, an end of 3 becomes 13.
        for (int i = 0; i < nContours; ++i)
            ends.Next() = base + in.U16();
        uint16_t insLen = in.U16();
        in.Skip(insLen);
        int32_t nPts = ends[ends.Count() - 1] - base + 1;
        if (nPts <= 0) {
            ends.SetCount(firstEnd);
            return;
        }
        // Checked before the array grows, so the cap limits memory as well as work.
        if (points.Count() + nPts > kMaxGlyphPoints)
            Error(ttreadErrCompoundPoints);
        Point* p = points.Extend(nPts);
        for (int32_t i = 0; i < nPts;) {
            uint8_t f = in.Byte();
            // Bit 8 says that a repeat count follows: flag 0x09 with count 3 describes four
            // points. The test on i stops a count that runs past the last point.
            int rep = (f & 8) ? in.Byte() : 0;
            for (int k = 0; k <= rep && i < nPts; ++k, ++i) {
                p[i].on = (f & 1) != 0;
                p[i].x = f; // flags parked here until the coordinates are read
            }
        }
        int32_t v = 0;
        for (int32_t i = 0; i < nPts; ++i) {
            uint8_t f = (uint8_t)p[i].x;
            // Coordinates are deltas. With bit 2 set, one unsigned byte follows and bit 16 gives
            // its sign, so byte 50 means +50 or -50. Without bit 2, bit 16 means unchanged, and
            // otherwise a signed 16-bit delta follows.
            if (f & 2) {
                int d = in.Byte();
                v += (f & 16) ? d : -d;
            } else if (!(f & 16)) {
                v += in.S16();
            }
            p[i].y = f; // keep the flags for the y pass
            p[i].x = (int16_t)v;
        }
        v = 0;
        for (int32_t i = 0; i < nPts; ++i) {
            uint8_t f = (uint8_t)p[i].y;
            // Same scheme as for x, with bit 4 for the short form and bit 32 for sign or
            // unchanged.
            if (f & 4) {
                int d = in.Byte();
                v += (f & 32) ? d : -d;
            } else if (!(f & 32)) {
                v += in.S16();
            }
            p[i].y = (int16_t)v;
        }
        return;
    }
    // Composite.
    long pos = in.Tell();
    for (;;) {
        in.Seek(pos);
        uint16_t flags = in.U16();
        uint16_t comp = in.U16();
        if (comp >= numGlyphs) {
            char msg[80];
            std::snprintf(msg, sizeof msg, "gid[%hu]: component %hu not in font", gid, comp);
            Error(ttreadErrNoComponent, msg);
        }
        int32_t a1, a2;
        // Bit 1 selects 16-bit arguments and bit 2 tells what they are: signed offsets when set,
        // unsigned point numbers when clear.
        if (flags & 1) {
            a1 = (flags & 2) ? in.S16() : in.U16();
            a2 = (flags & 2) ? in.S16() : in.U16();
        } else {
            a1 = (flags & 2) ? (int8_t)in.Byte() : in.Byte();
            a2 = (flags & 2) ? (int8_t)in.Byte() : in.Byte();
        }
        // Starts as the identity matrix. Scale factors are 2.14 fixed point, so 0x2000, which is
        // 8192, means 0.5. The three flags are alternatives: one common scale, separate x and y
        // scales, or a full matrix.
        double a = 1, b = 0, c = 0, d = 1;
        bool transform = false;
        if (flags & 0x8) {
            a = d = in.S16() / 16384.0;
            transform = true;
        } else if (flags & 0x40) {
            a = in.S16() / 16384.0;
            d = in.S16() / 16384.0;
            transform = true;
        } else if (flags & 0x80) {
            a = in.S16() / 16384.0;
            b = in.S16() / 16384.0;
            c = in.S16() / 16384.0;
            d = in.S16() / 16384.0;
            transform = true;
        }
        pos = in.Tell();
        if (glyphs[comp].info.charstringBegin < 0)
            break; // a component without data ends the composite
        // The flagged component supplies the side bearing for the whole glyph; if several are
        // flagged, the last one counts.
        if (flags & 0x200)
            *metricsGlyph = comp;
        int32_t before = points.Count();
        in.Seek(glyphs[comp].info.charstringBegin);
        int16_t cc = in.S16();
        if (cc < 0) {
            // The component's contour count is read ahead to see whether it is a composite too. A
            // font with a maximum of 1 may nest one composite below the top one. The fixed limit
            // of 32 bounds the recursion when the font declares a huge depth or a component refers
            // back to itself.
            if (depth >= maxComponentDepth || depth >= 32) {
                char msg[80];
                std::snprintf(msg, sizeof msg, "gid[%hu]: max component depth exceeded", gid);
                Error(ttreadErrComponentDepth, msg);
            }
        }
        // Metrics flags inside nested components must not affect the outer glyph, so they are
        // written to a throwaway variable.
        int32_t dummy = -1;
        ReadGlyph(comp, depth + 1, &dummy);
        int32_t after = points.Count();
        double dx = a1, dy = a2;
        if (!(flags & 2)) {
            // Point matching: parent point before the component, child in it.
            if (a1 < 0 || a1 >= before || a2 < 0 || before + a2 >= after) {
                char msg[80];
                std::snprintf(msg, sizeof msg, "gid[%hu]: invalid compound points", gid);
                Error(ttreadErrCompoundPoints, msg);
            }
            Point child = points[before + a2];
            // The offset is chosen so that the child point lands on the parent point after the
            // transform. With the parent at x 300, the child at 100 and a scale of 0.5, dx is 300
            // - 50 = 250, and the loop below gives 250 + 50 = 300.
            if (transform) {
                double cx = a * child.x + c * child.y, cy = b * child.x + d * child.y;
                dx = points[a1].x - Round(cx);
                dy = points[a1].y - Round(cy);
            } else {
                dx = points[a1].x - child.x;
                dy = points[a1].y - child.y;
            }
        }
        // Only the points this component added are moved. The offset is added after the matrix and
        // is not scaled by it.
        for (int32_t i = before; i < after; ++i) {
            Point& p = points[i];
            if (transform) {
                double x = dx + a * p.x + c * p.y, y = dy + b * p.x + d * p.y;
                p.x = (int32_t)Round(x);
                p.y = (int32_t)Round(y);
            } else {
                p.x += (int32_t)dx;
                p.y += (int32_t)dy;
            }
        }
        if (!(flags & 0x20))
            break;
    }
}

void ttreadCtx_::Convert(bool merge)
{
    // Each contour runs from the point after the previous valid end to its own end: ends 3 and 7
    // give points 0 to 3 and 4 to 7. An end that does not increase or lies beyond the points is
    // skipped without moving prevEnd, so the next contour starts after the last good one.
    int32_t prevEnd = -1;
    for (int32_t ci = 0; ci < ends.Count(); ++ci) {
        int32_t end = ends[ci];
        if (end <= prevEnd || end >= points.Count()) {
            Message("gid[%hu]: invalid glyf data (ignored)", (unsigned short)(cb->info ? cb->info->glyphIndex : 0));
            continue;
        }
        int32_t first = prevEnd + 1;
        int32_t n = end - first + 1;
        prevEnd = end;
        // Indices wrap around the contour in both directions. The double modulo handles negative
        // ones: for four points, -1 becomes 3.
        auto P = [&](int32_t i) {
            const Point& p = points[first + ((i % n) + n) % n];
            return Pt{(double)p.x, (double)p.y};
        };
        auto On = [&](int32_t i) { return points[first + ((i % n) + n) % n].on; };
        // Quadratic segments as (start, control or none, end), starting at
        // the first on-curve point (or an implied midpoint).
        segs.Clear();
        int32_t start = -1;
        for (int32_t i = 0; i < n; ++i)
            if (On(i)) {
                start = i;
                break;
            }
        Pt cur;
        int32_t from;
        if (start >= 0) {
            cur = P(start);
            from = start;
        } else {
            Pt l = P(n - 1), f = P(0);
            // When no point is on the curve, the contour still passes through the midpoint of each
            // neighbouring pair, so the one between last and first serves as the start.
            cur = Pt{Round((l.x + f.x) / 2), Round((l.y + f.y) / 2)};
            from = -1; // walk starts at point 0, which is off-curve
        }
        cb->moveTo(cb, (float)cur.x, (float)cur.y);
        Pt startPt = cur;
        // Collect arcs: kind line (control NaN) or quad.
        struct Arc {
            Pt p0, q, p1;
            bool quad;
        };
        Arc pendingArc{};
        bool havePending = false;
        // Raises a quadratic to the equal cubic, with each control point two thirds of the way
        // from an end to q, rounded to integers. From (0,0) through (30,60) to (60,0) the controls
        // become (20,40) and (40,40).
        auto emitCubic = [&](Pt p0, Pt q, Pt p1) {
            Pt c1{Round((p0.x + 2 * q.x) / 3), Round((p0.y + 2 * q.y) / 3)};
            Pt c2{Round((p1.x + 2 * q.x) / 3), Round((p1.y + 2 * q.y) / 3)};
            cb->curveTo(cb, (float)c1.x, (float)c1.y, (float)c2.x, (float)c2.y, (float)Round(p1.x), (float)Round(p1.y));
        };
        auto flush = [&] {
            if (havePending)
                emitCubic(pendingArc.p0, pendingArc.q, pendingArc.p1);
            havePending = false;
        };
        // Decides whether two adjoining quadratics can be drawn as one cubic. The join must lie
        // less than one unit from the line between the two control points, both outer ends
        // strictly on the same side of it, and the squared chord lengths within a factor of three
        // of each other.
        auto canMerge = [](const Arc& A, const Arc& B) {
            Pt q1 = A.q, q2 = B.q, p0 = A.p0, p1 = A.p1, p2 = B.p1;
            // Coincident control points leave no line to measure against, and len would be zero in
            // the divisions below.
            if (q1.x == q2.x && q1.y == q2.y)
                return false;
            // A horizontal tangent at the join, like the vertical one tested next, marks an
            // extreme of the outline. Not merging there keeps the extreme as a real on-curve
            // point.
            if (q1.y == p1.y && p1.y == q2.y)
                return false;
            if (q1.x == p1.x && p1.x == q2.x)
                return false;
            double lx = q2.x - q1.x, ly = q2.y - q1.y;
            double len = std::sqrt(lx * lx + ly * ly);
            auto side = [&](Pt p) { return (lx * (p.y - q1.y) - ly * (p.x - q1.x)) / len; };
            if (std::fabs(side(p1)) >= 1)
                return false;
            double s0 = side(p0), s2 = side(p2);
            if ((s0 > 0) != (s2 > 0) || s0 == 0 || s2 == 0)
                return false;
            double d1 = (p2.x - p1.x) * (p2.x - p1.x) + (p2.y - p1.y) * (p2.y - p1.y);
            double d0 = (p1.x - p0.x) * (p1.x - p0.x) + (p1.y - p0.y) * (p1.y - p0.y);
            return d1 <= 3 * d0 && d0 <= 3 * d1;
        };
        // With merging on, an arc is held back until the next one shows whether the two fit
        // together. A merged pair is emitted at once and not extended further, so the arc after it
        // starts a new pair.
        auto addQuad = [&](Pt p0, Pt q, Pt p1) {
            Arc arc{p0, q, p1, true};
            if (!merge) {
                emitCubic(p0, q, p1);
                return;
            }
            if (havePending && canMerge(pendingArc, arc)) {
                // Each control point is pushed a third of its tangent's length outwards, since one
                // cubic now covers both arcs. With a start at x 10 and a control at 40 the result
                // is (160 - 10) / 3 = 50.
                Pt c1{Round((4 * pendingArc.q.x - pendingArc.p0.x) / 3),
                      Round((4 * pendingArc.q.y - pendingArc.p0.y) / 3)};
                Pt c2{Round((4 * q.x - p1.x) / 3), Round((4 * q.y - p1.y) / 3)};
                cb->curveTo(cb, (float)c1.x, (float)c1.y, (float)c2.x, (float)c2.y, (float)Round(p1.x),
                            (float)Round(p1.y));
                havePending = false;
                return;
            }
            flush();
            pendingArc = arc;
            havePending = true;
        };
        // Walk: from the start to the start again.
        int32_t i0 = from >= 0 ? from : -1;
        Pt ctrl{};
        bool haveCtrl = false;
        for (int32_t k = 1; k <= n; ++k) {
            int32_t idx = i0 + k;
            Pt N = P(idx);
            bool nOn = On(idx);
            bool closing = (from >= 0 && k == n) || (from < 0 && k == n + 1);
            if (nOn) {
                if (haveCtrl) {
                    addQuad(cur, ctrl, N);
                    haveCtrl = false;
                } else if (!closing) {
                    // A held-back arc precedes this line in the path and has to go out first. A
                    // straight segment back to the starting point is not emitted and is left to
                    // the implied closing of the path.
                    flush();
                    cb->lineTo(cb, (float)N.x, (float)N.y);
                }
                cur = N;
            } else {
                if (haveCtrl) {
                    // Two off-curve points in a row imply an on-curve point halfway between them.
                    // It stays unrounded here so that the rounding happens once, when the curve is
                    // emitted.
                    Pt M{(ctrl.x + N.x) / 2, (ctrl.y + N.y) / 2};
                    addQuad(cur, ctrl, M);
                    cur = M;
                }
                ctrl = N;
                haveCtrl = true;
            }
        }
        if (haveCtrl)
            addQuad(cur, ctrl, startPt); // all off-curve: close onto the midpoint
        // Without this the last arc held back for merging would be lost, or would be joined to
        // nothing in the next contour.
        flush();
    }
}

void ttreadCtx_::Deliver(int32_t g, GlyphCallbacks* callbacks)
{
    // Runs one glyph through the client callbacks: beginGlyph decides how far to go, and a full
    // delivery continues with setWidth, the path and endGlyph. Skipped and width-only glyphs get
    // no endGlyph.
    cb = callbacks;
    TTGlyph& t = glyphs[g];
    int r = cb->beginGlyph(cb, &t.info);
    // Set after beginGlyph so that the callback can still see whether the glyph was delivered
    // before. It is set whatever the client answers, including skip and failure.
    t.info.flags |= GlyphFlagSeen;
    if (r == GlyphWidthOnly) {
        cb->setWidth(cb, t.adv);
        return;
    }
    if (r == GlyphSkip)
        return;
    if (r == GlyphQuit)
        Error(ttreadErrClientQuit);
    if (r == GlyphFail)
        Error(ttreadErrClientFail);
    cb->info = &t.info;
    cb->setWidth(cb, glyphs[g].adv);
    points.Clear();
    ends.Clear();
    int32_t metrics = g;
    ReadGlyph((uint16_t)g, 0, &metrics);
    const TTGlyph& m = glyphs[metrics];
    // Shifts the outline so that its left edge sits at the side bearing given by hmtx. With lsb 50
    // and xMin 40 every x moves by 10. xMin is valid here because ReadGlyph has just parsed the
    // glyph that supplies the metrics.
    if (points.Count() > 0 && m.lsb != m.xMin) {
        int32_t shift = m.lsb - m.xMin;
        for (int32_t i = 0; i < points.Count(); ++i)
            points[i].x += shift;
    }
    // Merging tolerates an error of up to one unit, which is a larger share of the em on a coarse
    // grid, so it is used only from 1000 units per em and when exact paths were not requested.
    bool merged = !(options & TTR_EXACT_PATH) && unitsPerEm >= 1000;
    if (options & TTR_BOTH_PATHS) {
        // The client receives the outline twice within one glyph, first with every arc separate
        // and then merged. Convert leaves points and ends unchanged, which makes the second pass
        // possible.
        Convert(false);
        Convert(true);
    } else {
        Convert(merged);
    }
    cb->endGlyph(cb);
}

namespace {
template <class F>
int Run(ttreadCtx_*, F&& fn)
{
    // Entry points that read the font go through here, so that a failure deep inside the parser
    // comes back to the client as a result code.
    return Guard(ttreadErrSrcStream, fn);
}
} // namespace

extern "C" {

ttreadCtx ttread_new(FontMemoryCallbacks* memory, FontStreamCallbacks* streams, int version, int s1, int s2, int s3,
                     int s4, int s5, int s6)
{
    if (!memory || !memory->manage || !streams || !CheckCreateArgs(version, TTREAD_VERSION, s1, s2, s3, s4, s5, s6))
        return nullptr;
    auto* ctx = ClientNew<ttreadCtx_>(memory, memory, streams);
    if (!ctx)
        return nullptr;
    ctx->dna = NewRaisingDynarr(ctx->dnaMem);
    ctx->sfr = sfntread_new(&ctx->mem, &ctx->streams, SFNTREAD_VERSION, FONTLIB_CHECK_ARGS);
    // Both helpers are checked together, before any array is set up, so this path has no arrays to
    // release.
    if (!ctx->dna || !ctx->sfr) {
        sfntread_free(ctx->sfr);
        DeleteModuleCtx(ctx);
        return nullptr;
    }
    ctx->names.Init(ctx->dna, 50, 50);
    ctx->cmaps.Init(ctx->dna, 10, 10);
    ctx->postIndex.Init(ctx->dna, 256, 768);
    ctx->postNames.Init(ctx->dna, 50, 200);
    ctx->glyphs.Init(ctx->dna, 256, 768);
    ctx->byName.Init(ctx->dna, 256, 768);
    ctx->codes.Init(ctx->dna, 256, 768);
    ctx->pool.Init(ctx->dna, 1000, 2000);
    ctx->hash.Init(ctx->dna, 512, 512);
    ctx->ends.Init(ctx->dna, 10, 20);
    ctx->points.Init(ctx->dna, 500, 1000);
    ctx->segs.Init(ctx->dna, 16, 16);
    BindDictCheck(ctx);
    ctx->dbg = ctx->streams.open(&ctx->streams, TT_DBG_STREAM_ID, 0);
    return ctx;
}

void ttread_free(ttreadCtx ctx)
{
    if (!ctx)
        return;
    // The arrays were allocated through ctx->dna and have to be released before the context that
    // owns it is deleted.
    ctx->names.Free();
    ctx->cmaps.Free();
    ctx->postIndex.Free();
    ctx->postNames.Free();
    ctx->glyphs.Free();
    ctx->byName.Free();
    ctx->codes.Free();
    ctx->pool.Free();
    ctx->hash.Free();
    ctx->ends.Free();
    ctx->points.Free();
    ctx->segs.Free();
    if (ctx->dbg)
        ctx->streams.close(&ctx->streams, ctx->dbg);
    sfntread_free(ctx->sfr);
    DeleteModuleCtx(ctx);
}

int ttread_begin_font(ttreadCtx ctx, long options, long origin, int font_index, AbstractFontInfo** info)
{
    // info is written only if loading succeeds. It points into the context and holds until the
    // next font is begun or the context is freed.
    return Run(ctx, [&] {
        ctx->BeginFont(options, origin, font_index);
        if (info)
            *info = &ctx->info;
    });
}

int ttread_iterate_glyphs(ttreadCtx ctx, GlyphCallbacks* glyph)
{
    // Glyphs are delivered in index order. A client that quits or fails ends the loop through
    // Error, and the remaining glyphs are not visited.
    return Run(ctx, [&] {
        for (int32_t g = 0; g < ctx->glyphs.Count(); ++g)
            ctx->Deliver(g, glyph);
    });
}

int ttread_get_glyph_by_tag(ttreadCtx ctx, unsigned short tag, GlyphCallbacks* glyph)
{
    if (tag >= ctx->glyphs.Count())
        return ttreadErrNoGlyph;
    return Run(ctx, [&] { ctx->Deliver(tag, glyph); });
}

int ttread_get_glyph_by_name(ttreadCtx ctx, const char* name, GlyphCallbacks* glyph)
{
    size_t at;
    // byName gets its size late in NameGlyphs, so differing counts show that no name index was
    // built for the current glyphs, and the search is not attempted.
    if (ctx->byName.Count() != ctx->glyphs.Count() ||
        !ctutil_search(
            name, ctx->byName.Data(), (size_t)ctx->byName.Count(), sizeof(uint16_t),
            [](const void* key, const void* b, void* c) {
                // The key is a C string while the elements are glyph indices, so the two sides are
                // read differently. The byte order must stay the same as in the sort in
                // NameGlyphs.
                auto* r = static_cast<ttreadCtx_*>(c);
                return std::strcmp(static_cast<const char*>(key),
                                   r->glyphs[*static_cast<const uint16_t*>(b)].info.name.text);
            },
            &at, ctx))
        return ttreadErrNoGlyph;
    return Run(ctx, [&] { ctx->Deliver(ctx->byName[(int32_t)at], glyph); });
}

int ttread_reset_seen(ttreadCtx ctx)
{
    // Clears only the seen bit and leaves the other flags, such as the Unicode one, in place.
    for (int32_t g = 0; g < ctx->glyphs.Count(); ++g)
        ctx->glyphs[g].info.flags &= (uint16_t)~GlyphFlagSeen;
    return 0;
}

int ttread_end_font(ttreadCtx ctx)
{
    // The table reader finishes first, while the stream is still open. If it fails, or the close
    // does, src stays set and the stream still counts as open.
    int rc = sfntread_done(ctx->sfr);
    if (rc != 0) {
        ctx->Message("(sfr) %s", sfntread_error_text(rc));
        return ttreadErrSfnt;
    }
    if (ctx->src) {
        if (ctx->streams.close(&ctx->streams, ctx->src) == -1)
            return ttreadErrSrcStream;
        ctx->src = nullptr;
        // Detaches the reader from the closed stream. With src null, the next ttread_begin_font
        // opens a new one.
        ctx->in.Bind(nullptr);
    }
    return 0;
}

const char* ttread_error_text(int code) { return ErrorText(kErrors, ttreadErrCount, code); }

void ttread_get_version(FontVersionCallbacks* cb)
{
    absfont_get_version(cb);
    ctutil_get_version(cb);
    dynarr_get_version(cb);
    sfntread_get_version(cb);
    ReportVersion(cb, TTREAD_VERSION_BIT, TTREAD_VERSION, "ttread");
}

} // extern "C"
