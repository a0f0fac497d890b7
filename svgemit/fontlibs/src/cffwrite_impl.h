// Internal state of cffwrite shared by its sub-modules: the core
// (cffwrite.cpp), the charstring writer (t2write.cpp), the DICT writer
// (dictwrite.cpp) and the string, charset, encoding and FDSelect tables
// (cffwrite_strings.cpp, cffwrite_charset.cpp, cffwrite_encoding.cpp,
// cffwrite_fdselect.cpp).
#ifndef FONTLIBS_SRC_CFFWRITE_IMPL_H
#define FONTLIBS_SRC_CFFWRITE_IMPL_H

#include <cstdint>
#include <vector>

#include "cffwrite_mem.h"
#include "fontlibs/cffwrite.h"
#include "modcore.h"

namespace fontlibs::cffw {

struct Ctx;

constexpr int kStdStringCount = 391;
constexpr uint16_t kNoSid = 0xFFFF;

// ---- strings ----
struct CustomString {
    uint32_t textOff;
    int32_t finalSid; // -1 until a DICT or charset uses it
};
struct Strings {
    explicit Strings(FontMemoryCallbacks* m)
        : list(CAlloc<CustomString>(m, 1)), chars(CAlloc<char>(m, 1)), sorted(CAlloc<uint32_t>(m, 1))
    {
    }
    Vec<CustomString> list;
    Vec<char> chars;
    Vec<uint32_t> sorted; // indices into list, by text
    int32_t nextFinal = kStdStringCount;
    int32_t usedCount = 0;
};
void StringsReuse(Strings& s);
uint16_t StringSid(Strings& s, const char* text);
const char* StringText(const Strings& s, uint16_t sid);
uint16_t StringUse(Strings& s, uint16_t sid);
uint32_t StringIndexSize(const Strings& s);
class OutBuf;
void StringIndexWrite(const Strings& s, OutBuf& out);

// ---- charsets ----
struct Charset {
    explicit Charset(FontMemoryCallbacks* m) : ids(CAlloc<uint16_t>(m, 1)) {}
    Vec<uint16_t> ids; // glyphs 1 .. n-1
    bool cid = false;
    int format = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
};
struct Charsets {
    explicit Charsets(FontMemoryCallbacks* m) : mem(m), list(CAlloc<Charset>(m, 1)), work(m) {}
    FontMemoryCallbacks* mem;
    Vec<Charset> list; // 0..2 predefined
    Charset work;
};
void CharsetsReuse(Charsets& c);
void CharsetBegin(Charsets& c, bool cid);
void CharsetAdd(Charsets& c, uint16_t id);
int CharsetEnd(Charsets& c);
uint32_t CharsetLayout(Charsets& c, uint32_t base); // returns total size
uint32_t CharsetOffset(const Charsets& c, int id);
void CharsetWrite(const Charsets& c, OutBuf& out);
int CharsetFormatCost(const uint16_t* ids, size_t n, int* format); // size in bytes

// ---- encodings ----
struct EncSupplement {
    uint8_t code;
    uint16_t sid;
};
struct Encoding {
    explicit Encoding(FontMemoryCallbacks* m) : codes(CAlloc<uint8_t>(m, 1)), supps(CAlloc<EncSupplement>(m, 1)) {}
    Vec<uint8_t> codes; // glyphs 1 ..
    Vec<EncSupplement> supps;
    int format = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
};
struct Encodings {
    explicit Encodings(FontMemoryCallbacks* m) : mem(m), list(CAlloc<Encoding>(m, 1)), work(m) {}
    FontMemoryCallbacks* mem;
    Vec<Encoding> list; // 0 Standard, 1 Expert (empty placeholders)
    Encoding work;
};
void EncodingsReuse(Encodings& e);
void EncodingBegin(Encodings& e);
void EncodingAdd(Encodings& e, uint8_t code);
void EncodingAddSupplement(Encodings& e, uint8_t code, uint16_t sid);
int EncodingEnd(Encodings& e);
uint32_t EncodingLayout(Encodings& e, uint32_t base);
uint32_t EncodingOffset(const Encodings& e, int id);
void EncodingWrite(const Encodings& e, OutBuf& out);

// ---- FDSelects ----
struct FdSelect {
    explicit FdSelect(FontMemoryCallbacks* m) : fds(CAlloc<uint8_t>(m, 1)) {}
    Vec<uint8_t> fds; // one per glyph
    int format = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
};
struct FdSelects {
    explicit FdSelects(FontMemoryCallbacks* m) : mem(m), list(CAlloc<FdSelect>(m, 1)), work(m) {}
    FontMemoryCallbacks* mem;
    Vec<FdSelect> list;
    FdSelect work;
};
void FdSelectsReuse(FdSelects& f);
void FdSelectBegin(FdSelects& f);
void FdSelectAdd(FdSelects& f, uint8_t fd);
int FdSelectEnd(FdSelects& f);
uint32_t FdSelectLayout(FdSelects& f, uint32_t base);
uint32_t FdSelectOffset(const FdSelects& f, int id);
void FdSelectWrite(const FdSelects& f, OutBuf& out);

// Comparisons of font-dictionary values: 0 equal, 1 different.
int PrivateDiffers(const PrivateDictInfo& a, const PrivateDictInfo& b);
int FontDictDiffers(const FontDictInfo& a, const FontDictInfo& b);
int FontInfoDiffers(const AbstractFontInfo& a, const AbstractFontInfo& b);

// ---- DICT writer ----
using Bytes = Vec<uint8_t>;
struct DictState {
    explicit DictState(FontMemoryCallbacks* m) : ps(CAlloc<char>(m, 1)) {}
    Vec<char> ps; // rebuilt PostScript text
};
void DictReuse(DictState& d);
void DictCopyTop(Ctx& ctx, AbstractFontInfo& dst, const AbstractFontInfo& src);
void DictCopyFontDict(Ctx& ctx, FontDictInfo& dst, const FontDictInfo& src);
void DictTop(Ctx& ctx, Bytes& dict, const AbstractFontInfo& top, const FontDictInfo& fd0, int syntheticBase);
void DictFontDict(Ctx& ctx, Bytes& dict, const FontDictInfo& fd);
void DictPrivate(uint32_t options, Bytes& dict, const PrivateDictInfo& priv);

// Operand and operator encodings shared by the DICT and charstring writers.
void PutInt(Bytes& b, long v);
void PutDictReal(Bytes& b, double v);
void PutDictNumber(Bytes& b, double v);
void PutOp(Bytes& b, int op); // ops >= 0x0C00 escaped
int IntCost(double v);        // bytes of a width value in a charstring
int OffSizeFor(uint32_t value);

// ---- output buffer over a client stream ----
class OutBuf {
public:
    OutBuf(FontStreamCallbacks* s, FontStream* st, int err) : streams(s), stream(st), errCode(err) {}
    void Put(const void* p, size_t n);
    void Byte(uint8_t v) { Put(&v, 1); }
    void U16(uint32_t v)
    {
        uint8_t b[2] = {(uint8_t)(v >> 8), (uint8_t)v};
        Put(b, 2);
    }
    void UN(uint32_t v, int size)
    {
        uint8_t b[4];
        for (int i = 0; i < size; ++i)
            b[i] = (uint8_t)(v >> (8 * (size - 1 - i)));
        Put(b, (size_t)size);
    }
    void Flush();
    uint32_t Written() const { return total; }

private:
    FontStreamCallbacks* streams;
    FontStream* stream;
    int errCode;
    uint8_t buf[8192];
    size_t fill = 0;
    uint32_t total = 0;
};

// ---- charstring writer ----
struct Cstr;
Cstr* CstrNew(Ctx& ctx); // throws on failure
void CstrReuse(Ctx& ctx);
void CstrFree(Ctx& ctx);

// ---- core ----
struct GlyphSlot {
    GlyphInfo info; // copy; name.text re-pointed before hooks run
    bool used = false;
    float width = 0;
    uint32_t length = 0;
    uint32_t offset = 0;
    uint8_t fd = 0;
    int32_t firstCode = -1; // sort key
    int32_t codeList = -1;  // first index into FontRec::codes, -1 none
    int32_t codeCount = 0;
    uint8_t prefix[5]; // width operand, when the glyph carries one
    uint8_t prefixLen = 0;
};
struct FontDictRec {
    explicit FontDictRec(FontMemoryCallbacks* m) : dict(CAlloc<uint8_t>(m, 1)), priv(CAlloc<uint8_t>(m, 1)) {}
    FontDictInfo info{};
    Bytes dict;
    Bytes priv;
    float defaultWidthX = 0;
    float nominalWidthX = 0;
    int32_t subrCount = 0;
    uint32_t privSize = 0;
    uint32_t privOffset = 0;
    bool used = false;
};
struct FontRec {
    explicit FontRec(FontMemoryCallbacks* m)
        : glyphs(CAlloc<GlyphSlot>(m, 1)), codes(CAlloc<int32_t>(m, 1)), fds(CAlloc<FontDictRec>(m, 1)),
          top(CAlloc<uint8_t>(m, 1))
    {
    }
    uint32_t flags = 0; // bit 0 CID, bit 1 synthetic
    Vec<GlyphSlot> glyphs;
    Vec<int32_t> codes; // further encoding codes of glyphs
    uint32_t cstrTotal = 0;
    AbstractFontInfo info{};
    Vec<FontDictRec> fds;
    Bytes top;
    int charset = 0, encoding = 0, fdselect = -1;
    CffwGlyphMapHook* hook = nullptr;
    bool ended = false;
    int syntheticBase = -1;
    uint16_t nameSid = kNoSid;
    // layout
    uint32_t csSize = 0, csOffset = 0, fdArraySize = 0, fdArrayOffset = 0;
};

struct Ctx {
    Ctx(FontMemoryCallbacks* m, FontStreamCallbacks* s)
        : mem(*m), streams(*s), strings(&mem), charsets(&mem), encodings(&mem), fdselects(&mem), dict(&mem),
          fonts(CAlloc<FontRec>(&mem, cffwErrNoMemory)), setDicts(CAlloc<FontDictInfo>(&mem, 1))
    {
    }
    FontMemoryCallbacks mem;
    FontStreamCallbacks streams;
    uint32_t flags = 0;
    FontStream* out = nullptr;
    FontStream* tmp = nullptr;
    FontStream* dbg = nullptr;
    int errCode = 0; // duplicate results 9 and 10 are OR-ed in
    int errorFlag = 0;
    bool glyphTypeName = false, glyphTypeCid = false;
    Strings strings;
    Charsets charsets;
    Encodings encodings;
    FdSelects fdselects;
    DictState dict;
    Cstr* cstr = nullptr;
    Vec<FontRec> fonts;
    Vec<FontDictInfo> setDicts; // set-wide font dictionaries, by FontName
    uint32_t tmpEnd = 0;        // bytes of charstrings in the temporary stream
    // layout of the set
    uint32_t nameIndexSize = 0, topIndexSize = 0, stringIndexSize = 0, totalSize = 0;
};

// Records the error, writes its text as a message and unwinds.
[[noreturn]] void Raise(Ctx& ctx, int code);

// Called by the charstring writer.
void AddGlyph(Ctx& ctx, const GlyphInfo& info, float width, uint32_t length, uint32_t offset);
int FindDuplicate(Ctx& ctx, const GlyphInfo& info, uint32_t length, uint32_t offset);

// Reads `length` bytes at `offset` of the temporary stream, block by block;
// a failing seek or read is a temporary stream error.
using TmpSink = void (*)(void* arg, const char* bytes, size_t n);
void TmpRead(Ctx& ctx, uint32_t offset, uint32_t length, TmpSink sink, void* arg);

} // namespace fontlibs::cffw

#endif
