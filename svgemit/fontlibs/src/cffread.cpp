// cffread: CFF font reader.
#include "fontlibs/cffread.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fontlibs/ctutil.h"
#include "fontlibs/dynarr.h"
#include "fontlibs/sfntread.h"
#include "fontlibs/t2cstr.h"
#include "fonttables.h"
#include "modcore.h"
#include "srcreader.h"

using namespace fontlibs;

namespace {

// Reads a CFF font, bare or inside an OpenType wrapper, and feeds its glyphs to client callbacks.
// cffread_begin_font parses the header, INDEXes and DICTs, then builds a glyph table with
// charstring positions, names or CIDs, codes and font-dictionary numbers. The glyph calls look up
// an entry in that table and pass it to Deliver, which runs the charstring parser. State lives in
// one context, so a font must be begun before glyphs are requested, and beginning another replaces
// the tables. Reading failures leave through Error and become return codes in Run.
const char* const kErrors[] = {
    "no error",
    "client quit glyph parse",
    "client failed glyph parse",
    "charstring parse error",
    "out of memory",
    "source stream error",
    "DICT stack underflow",
    "DICT stack overflow",
    "INDEX access out of bounds",
    "bad INDEX offset array",
    "bad INDEX header",
    "invalid FontMatrix",
    "invalid BCD DICT argument",
    "SID access out of bounds",
    "empty DICT",
    "invalid DICT array size",
    "invalid charstring type",
    "invalid CIDFontType",
    "Chameleon font (unsupported)",
    "invalid DICT operator",
    "Private DICT missing",
    "FDArray missing",
    "invalid FDArray",
    "multiple-font FontSet (unsupported)",
    "invalid charset format",
    "invalid Encoding format",
    "invalid supplementary encoding",
    "FDSelect missing",
    "invalid FDSelect format",
    "not CFF font type",
    "CharStrings INDEX missing",
    "requested glyph not in font",
    "sfntread library error",
    "CFF table missing",
    "invalid FSType value",
    "invalid OrigFontType value",
};
// Run indexes kErrors directly with the error code, so the texts must stay in the order of the
// codes. This check catches a missing or extra entry, but not two that were swapped.
static_assert(sizeof kErrors / sizeof kErrors[0] == cffreadErrCount);

// The internal flags sit above bit 15 because BeginFont keeps just the low 16 bits of the client's
// flags. A client value therefore cannot switch them on.
constexpr uint32_t kFlagCID = 1u << 31;
constexpr uint32_t kFlagMultiCode = 1u << 30;
constexpr int kMaxDictStack = 48;

// Location of one INDEX, in absolute stream positions. Stored offsets count from 1, so dataBase is
// the byte before the object data and a position is simply dataBase plus the stored offset. For an
// empty INDEX only count and offSize are meaningful.
struct IndexInfo {
    uint16_t count = 0;
    uint8_t offSize = 0;
    int32_t offsetArray = 0;
    int32_t dataBase = 0;
};

// Working state for one font dictionary, parallel to the entry with the same index in fdDicts. A
// font that is not CID-keyed uses record 0 alone.
struct FdRecord {
    // Bit 0 means that BlueValues was seen or that an empty DICT was read. BeginFont reports the
    // records where it is still clear.
    uint32_t flags;
    CffSection sections[2]; // private, subrs
    DArray<int32_t> subrOffsets;
    // Kept from glyph to glyph: the DICT operators put widths and matrix here once, and Deliver
    // refreshes the remaining fields before each parse.
    T2ParseArgs args;
};

// A DICT number in the form it was written. Keeping integers apart from reals preserves large
// offsets that a float could not hold exactly.
struct Operand {
    bool isInt;
    int32_t i;
    float f;
};

} // namespace

// Context behind the public handle. It holds pointers to its own members, such as the memory and
// stream callbacks, so it must stay at one address for its whole life.
struct cffreadCtx_ {
    FontMemoryCallbacks mem;
    FontStreamCallbacks streams;
    RaisingMemory dnaMem;
    dynarrCtx dna = nullptr;
    sfntreadCtx sfr = nullptr;
    uint32_t flags = 0;
    // Positions are absolute and -1 means not located. The charset and encoding entries may
    // instead hold a small predefined number in begin, in which case end stays -1.
    CffSection sections[CffSecCount];
    uint8_t major = 0, minor = 0, hdrSize = 0, offSize = 0;
    IndexInfo nameIndex, topIndex, stringIndex, fdArrayIndex;
    DArray<int32_t> gsubrOffsets;
    AbstractFontInfo info;
    DArray<FdRecord> fdRecords;
    DArray<FontDictInfo> fdDicts;
    // Selects the record that Fd, FdInfo and Priv work on. InitFd must have set it before any DICT
    // is read, because DoOp takes a reference through it even for operators that concern the whole
    // font.
    int currentFd = -1;
    // Tells FontMatrixOp whether the matrix belongs to the Top DICT or to a font dictionary.
    bool topMode = false;
    Operand stack[kMaxDictStack];
    int count = 0;
    DArray<int32_t> stringOffsets; // into stringChars; entry 0 is the font name
    DArray<char> stringChars;
    int32_t customStrings = 0;
    DArray<GlyphInfo> glyphs;
    // Glyph indices sorted by name, built on the first lookup by name. BeginFont empties it, and a
    // count that differs from the glyph count means it has to be built. byCid works the same way
    // for CIDs.
    DArray<uint16_t> byName;
    DArray<uint16_t> byCid;
    // Maps a standard encoding code to a glyph index. Zero means no glyph, which works because
    // glyph 0 is never a valid answer here.
    uint16_t stdCodeToGlyph[256];
    // Spare encoding nodes kept for reuse by later fonts. Their memory is returned to the client
    // in cffread_free.
    GlyphEncoding* freeCodeNodes = nullptr;
    FontStream* src = nullptr;
    FontStream* dbg = nullptr;
    // Base for the offsets stored in DICTs: the position the client gave, or the start of the CFF
    // table when the font is wrapped.
    long origin = 0;
    SrcReader in;
    int lastError = 0;
    DictCheckCallbacks check;

    // Both callback structures are copied, and the later members get pointers to the copies.
    // Members are initialised in declaration order, so mem and streams must stay declared ahead of
    // dnaMem and in.
    cffreadCtx_(FontMemoryCallbacks* m, FontStreamCallbacks* s)
        : mem(*m), streams(*s), dnaMem(&mem, cffreadErrNoMemory), in(&streams, cffreadErrSrcStream)
    {
        for (auto& sec : sections)
            sec.begin = sec.end = -1;
        std::memset(&info, 0, sizeof info);
        std::memset(stdCodeToGlyph, 0, sizeof stdCodeToGlyph);
    }

    void Message(const char* fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list ap;
        va_start(ap, fmt);
        WriteMessageV(&streams, dbg, fmt, ap);
        va_end(ap);
    }

    [[noreturn]] void Error(int code) { Fail(code); }

    // ---- strings ----
    char* CustomString(int32_t i) { return &stringChars[stringOffsets[i + 1]]; }
    char* FontName() { return &stringChars[stringOffsets[0]]; }
    // Resolves a string number. Numbers below kCffStdStringCount come from the built-in table and
    // the rest index the font's own strings, so the value kCffStdStringCount itself is custom
    // string 0, held in slot 1 of stringOffsets. Anything else, including a negative number,
    // raises an error.
    const char* SidText(long sid)
    {
        if (sid >= 0 && sid < kCffStdStringCount)
            return kCffStdStrings[sid];
        if (sid >= kCffStdStringCount && sid - kCffStdStringCount < customStrings)
            return CustomString((int32_t)(sid - kCffStdStringCount));
        Error(cffreadErrSIDBounds);
    }
    // Stores a pointer, not a copy. For a custom string it points into stringChars, so that array
    // must not grow once DICT reading has begun, and the text is gone when the next font is begun.
    void SetString(FontString& s, long sid) { s.text = const_cast<char*>(SidText(sid)); }

    // ---- INDEX ----
    long ReadIndex(IndexInfo& idx, long start)
    {
        // Returns the position just past the INDEX, which is how BeginFont finds the structure
        // that follows. Example: start 100, count 2, offSize 1 puts the three offsets at 103 to
        // 105 and dataBase at 105. A first offset of 1 then means position 106, and a last offset
        // of 9 gives a return value of 114.
        in.Seek(start);
        idx.count = in.U16();
        // An empty INDEX is the two count bytes alone, with no offSize or offset array to read.
        if (idx.count == 0) {
            idx.offSize = 0;
            return start + 2;
        }
        idx.offSize = in.Byte();
        if (idx.offSize < 1 || idx.offSize > 4)
            Error(cffreadErrBadIndexHeader);
        idx.offsetArray = (int32_t)(start + 3);
        if (in.UN(idx.offSize) != 1)
            Error(cffreadErrBadOffsets);
        idx.dataBase = (int32_t)(idx.offsetArray - 1 + (long)(idx.count + 1) * idx.offSize);
        // There are count + 1 offsets, and the extra last one marks the end of the data. Jumping
        // straight to it avoids reading the others.
        in.Seek(idx.offsetArray + (long)idx.count * idx.offSize);
        return (long)idx.dataBase + (long)in.UN(idx.offSize);
    }
    // Gives the absolute range of object i from two neighbouring offsets. It moves the reader, so
    // a caller must seek again before reading the object. An empty object is accepted, while
    // decreasing offsets or a length above 65535 are errors.
    CffSection Element(const IndexInfo& idx, long i)
    {
        if (i < 0 || i >= idx.count)
            Error(cffreadErrIndexBounds);
        in.Seek(idx.offsetArray + i * idx.offSize);
        uint32_t a = in.UN(idx.offSize);
        uint32_t b = in.UN(idx.offSize);
        long len = (long)b - (long)a;
        if (len < 0 || len > 65535)
            Error(cffreadErrBadOffsets);
        return CffSection{(int32_t)(idx.dataBase + (long)a), (int32_t)(idx.dataBase + (long)b)};
    }
    // Records the absolute start of each subroutine and returns the position after the INDEX. Ends
    // are not stored. The loop runs one step beyond n because the final offset is needed for the
    // return value.
    long ReadSubrs(long start, DArray<int32_t>& out)
    {
        in.Seek(start);
        uint16_t n = in.U16();
        out.Clear();
        if (n == 0)
            return start + 2;
        uint8_t os = in.Byte();
        if (os < 1 || os > 4)
            os = 0; // reads as 0, consumes nothing
        long base = start + 3 - 1 + (long)(n + 1) * os;
        out.SetCount(n);
        uint32_t last = 0;
        for (int i = 0; i <= n; ++i) {
            last = in.UN(os);
            if (i < n)
                out[i] = (int32_t)(base + (long)last);
        }
        return base + (long)last;
    }

    // ---- DICT ----
    FdRecord& Fd() { return fdRecords[currentFd]; }
    FontDictInfo& FdInfo() { return fdDicts[currentFd]; }
    PrivateDictInfo& Priv() { return fdDicts[currentFd].Private; }

    // The stack is emptied after each operator, so the limit applies to the operands of one
    // operator.
    void Push(Operand o)
    {
        if (count >= kMaxDictStack)
            Error(cffreadErrStackOverflow);
        stack[count++] = o;
    }
    void Need(int n)
    {
        if (count < n)
            Error(cffreadErrStackUnderflow);
    }
    // Index 0 is the first operand written, not the top of the stack. A missing operand is an
    // underflow error, and a real is truncated so that operators wanting an integer accept either
    // form.
    int32_t Int(int i)
    {
        Need(i + 1);
        return stack[i].isInt ? stack[i].i : TruncInt(stack[i].f);
    }
    float Num(int i)
    {
        Need(i + 1);
        return stack[i].isInt ? (float)stack[i].i : stack[i].f;
    }
    // Turns stored differences into running totals: operands -15, 15, 650 become -15, 0, 650. The
    // count is checked against the caller's capacity before anything is written, and an empty list
    // is an error, so operators that tolerate one must test for it first.
    template <class A>
    void DeltaArray(A& a, int capacity)
    {
        if (count == 0 || count > capacity)
            Error(cffreadErrDictArraySize);
        float prev = 0;
        for (int i = 0; i < count; ++i) {
            prev += Num(i);
            a.values[i] = prev;
        }
        a.count = count;
    }
    // Decodes a packed decimal number, two nibbles per byte with the high one first, by spelling
    // it out as text and converting that. Bytes 0x1A 0x5F give "1.5", and 0x5C 0x3F gives "5E-3",
    // which is 0.005. Nibble 0xF ends the number; if it is the high nibble, the low one is
    // ignored.
    float ReadReal()
    {
        char buf[64];
        int n = 0;
        for (;;) {
            int b = in.Byte();
            for (int nib : {b >> 4, b & 0xF}) {
                if (nib == 0xF) {
                    buf[n] = '\0';
                    char* end;
                    double v = ctutil_text_to_double(buf, &end);
                    // Rejects a number with no digits at all, and text the converter could not
                    // consume to its end, such as one with two decimal points.
                    if (n == 0 || *end != '\0')
                        Error(cffreadErrBCD);
                    return (float)v;
                }
                // The limit of 62 characters leaves room in buf for the terminator. Nibble 0xC
                // adds two characters and so needs its own check below.
                if (nib == 0xD || n >= 62)
                    Error(cffreadErrBCD);
                if (nib <= 9)
                    buf[n++] = (char)('0' + nib);
                else if (nib == 0xA)
                    buf[n++] = '.';
                else if (nib == 0xB)
                    buf[n++] = 'E';
                else if (nib == 0xC) {
                    if (n + 2 > 62)
                        Error(cffreadErrBCD);
                    buf[n++] = 'E';
                    buf[n++] = '-';
                } else
                    buf[n++] = '-';
            }
        }
    }
    void ReadDict(CffSection sec, bool top);
    void DoOp(int op);
    void FontMatrixOp();
    void PostScriptText(long sid);

    // ---- font parts ----
    void InitFd(int i);
    void ReadPrivate(int i);
    void ReadCharset();
    void NameGlyph(int32_t g, uint16_t v);
    void ReadEncoding();
    void AddCode(GlyphInfo& g, int code);
    void ReadFDSelect();
    void BeginFont(long flags, long originArg);
    void Deliver(int32_t g, GlyphCallbacks* cb);
    void FreeExtraCodes();
    // Callback handed to the charstring parser, which uses it to find a glyph by its standard
    // code. It returns the absolute start of that glyph's charstring, or -1 when the code is out
    // of range or the font has no such glyph.
    static long StdCodeOffset(void* ctx, int code)
    {
        auto* self = static_cast<cffreadCtx_*>(ctx);
        if (code < 0 || code > 255)
            return -1;
        uint16_t g = self->stdCodeToGlyph[code];
        if (g == 0 || g >= self->glyphs.Count())
            return -1;
        return self->glyphs[g].charstringBegin;
    }
};

// Runs one DICT: operands are pushed as they are met, and an operator consumes them through DoOp.
// Results go to info, to sections and to the record chosen by currentFd, which the caller must
// have set up with InitFd.
void cffreadCtx_::ReadDict(CffSection sec, bool top)
{
    topMode = top;
    count = 0;
    // Nothing will be parsed, so bit 0 is set to keep BeginFont from reporting BlueValues as
    // missing for this record.
    if (sec.begin == sec.end) {
        Fd().flags |= 1;
        return;
    }
    in.Seek(sec.begin);
    while (in.Tell() < sec.end) {
        int b0 = in.Byte();
        // One-byte integers cover -107 to 107. The two-byte forms below continue from there: 247
        // followed by 0 is 108, 250 followed by 255 is 1131, and the next group mirrors this from
        // -108 down to -1131.
        if (b0 >= 32 && b0 <= 246) {
            Push(Operand{true, b0 - 139, 0});
        } else if (b0 >= 247 && b0 <= 250) {
            Push(Operand{true, (b0 - 247) * 256 + in.Byte() + 108, 0});
        } else if (b0 >= 251 && b0 <= 254) {
            Push(Operand{true, -(b0 - 251) * 256 - in.Byte() - 108, 0});
        } else if (b0 == 28) {
            Push(Operand{true, in.S16(), 0});
        } else if (b0 == 29) {
            Push(Operand{true, in.S32(), 0});
        } else if (b0 == 30) {
            Push(Operand{false, 0, ReadReal()});
        } else if (b0 <= 21) {
            // Byte 12 is an escape that introduces a second operator byte. Both are folded into
            // one number, so 12 followed by 7 reaches DoOp as 0x0C07.
            int op = b0 == 12 ? 0x0C00 | in.Byte() : b0;
            DoOp(op);
            // Operators never see operands left over from the one before, even when it used fewer
            // than were supplied.
            count = 0;
        } else {
            // Bytes 22 to 27, 31 and 255 are neither operands nor operators. With a debug stream
            // open they are reported and skipped together with any pending operands; without one
            // they end the read.
            if (!dbg)
                Error(cffreadErrDictOp);
            Message("Invalid DICT op %hu (ignored)", (unsigned short)b0);
            count = 0;
        }
    }
}

// Handles the matrix of the Top DICT or of a font dictionary. In a CID font the Top DICT matrix is
// stored separately and goes no further. That depends on kFlagCID being set already, so the
// operator with the registry and ordering strings has to come earlier in the same DICT.
void cffreadCtx_::FontMatrixOp()
{
    Need(6);
    float m[6];
    for (int i = 0; i < 6; ++i)
        m[i] = Num(i);
    if (topMode && (flags & kFlagCID)) {
        SetCIDFontMatrix(info.CIDFontMatrix, m);
        return;
    }
    FontDictInfo& fd = FdInfo();
    float mx = SetFontMatrix(fd.FontMatrix, info.CIDFontMatrix, m);
    if (mx < 0)
        return;
    // A zero here would be divided by on the next step. Otherwise the reciprocal is rounded to the
    // nearest integer: 0.001 gives 1000 units per em.
    if (mx == 0)
        Error(cffreadErrFontMatrix);
    // The unsigned 16-bit truncation, kept defined for absurd matrices.
    info.UnitsPerEm = (uint16_t)(int32_t)std::fmod(std::floor(1.0 / mx + 0.5), 65536.0);
    // Scales the matrix by the em size so the parser applies just what differs from plain scaling.
    // An entry of 0.001 at 1000 units per em becomes 1, leaving coordinates unchanged.
    if (flags & CffReadApplyMatrix) {
        T2ParseArgs& a = Fd().args;
        for (int i = 0; i < 6; ++i)
            a.matrix[i] = fd.FontMatrix.values[i] * (float)info.UnitsPerEm;
        a.flags |= T2C_USE_MATRIX;
    }
}

namespace {

// Finds key followed by " <word> def" or " <number> def"; returns the end
// of the entry, or null when the pattern does not match.
char* MatchDef(char* p, const char* word, long* number)
{
    // The caller passes the text just after the key. With word set, that exact word is required
    // and number is left alone; with word null, a decimal integer is parsed into number.
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    if (word) {
        size_t n = std::strlen(word);
        if (std::strncmp(p, word, n) != 0)
            return nullptr;
        p += n;
    } else {
        char* end;
        long v = std::strtol(p, &end, 10);
        if (end == p)
            return nullptr;
        *number = v;
        p = end;
    }
    // White space must follow the value. This keeps "/Type1" from matching the beginning of a
    // longer name such as "/Type1X".
    if (!(*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
        return nullptr;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    if (std::strncmp(p, "def", 3) != 0)
        return nullptr;
    return p + 3;
}

} // namespace

// Takes the FSType and OrigFontType entries out of the embedded PostScript and publishes whatever
// remains. The text is edited in place inside stringChars, so it can only shrink.
void cffreadCtx_::PostScriptText(long sid)
{
    char* text = const_cast<char*>(SidText(sid));
    if (sid < kCffStdStringCount) {
        info.PostScript.text = text; // a standard string is never edited
        return;
    }
    if (char* p = std::strstr(text, "/FSType")) {
        long v = -1;
        char* end = MatchDef(p + 7, nullptr, &v);
        if (!end || v < 0 || v > 65535)
            Error(cffreadErrFSType);
        // Closes the gap by moving the tail down over the entry, terminator included. The two
        // regions overlap, which is why memmove is needed.
        std::memmove(p, end, std::strlen(end) + 1);
        // A value that BeginFont already took from a wrapper table wins. The entry is cut from the
        // text in either case.
        if (info.FSType == -1)
            info.FSType = (int32_t)v;
        else
            Message("two FSTypes (OS/2 value retained, CFF value removed)");
    }
    if (char* p = std::strstr(text, "/OrigFontType")) {
        static const char* const kinds[] = {"/Type1", "/CID", "/TrueType", "/OCF"};
        char* end = nullptr;
        int k = 0;
        // k is stepped once more after a match before the loop condition stops it, hence the k - 1
        // below. For "/CID" the match happens at k = 1, the loop ends with k = 2, and 1 is stored.
        for (; k < 4 && !end; ++k)
            end = MatchDef(p + 13, kinds[k], nullptr);
        if (!end)
            Error(cffreadErrOrigFontType);
        info.OrigFontType = k - 1;
        std::memmove(p, end, std::strlen(end) + 1);
    }
    // Text made up solely of white space, which is what remains when the removed entries were all
    // there was, is not published.
    bool blank = true;
    for (char* q = text; *q; ++q)
        if (!(*q == ' ' || *q == '\t' || *q == '\r' || *q == '\n'))
            blank = false;
    if (!blank)
        info.PostScript.text = text;
}

// Applies one operator to the operands on the stack. Font-wide values go to info, while hinting
// values and widths go to the current record. Too few operands raise an underflow error inside
// Int, Num or Need.
void cffreadCtx_::DoOp(int op)
{
    PrivateDictInfo& P = Priv();
    switch (op) {
    case 0: SetString(info.version, Int(0)); break;
    case 1: SetString(info.Notice, Int(0)); break;
    case 2: SetString(info.FullName, Int(0)); break;
    case 3: SetString(info.FamilyName, Int(0)); break;
    case 4: SetString(info.Weight, Int(0)); break;
    case 5:
        Need(4);
        for (int i = 0; i < 4; ++i)
            info.FontBBox[i] = Num(i);
        break;
    case 6:
        // An empty BlueValues array is an error, unlike the three alignment-zone arrays that
        // follow, which may be empty. Bit 0 records that the operator was present.
        DeltaArray(P.BlueValues, 14);
        Fd().flags |= 1;
        break;
    case 7:
        if (count == 0)
            Message("OtherBlues empty array (ignored)");
        else
            DeltaArray(P.OtherBlues, 10);
        break;
    case 8:
        if (count == 0)
            Message("FamilyBlues empty array (ignored)");
        else
            DeltaArray(P.FamilyBlues, 14);
        break;
    case 9:
        if (count != 0)
            DeltaArray(P.FamilyOtherBlues, 10);
        break;
    case 10: P.StdHW = Num(0); break;
    case 11: P.StdVW = Num(0); break;
    case 13: info.UniqueID = Int(0); break;
    case 14:
        if (count == 0 || count > 16)
            Error(cffreadErrDictArraySize);
        for (int i = 0; i < count; ++i)
            info.XUID.values[i] = Int(i);
        info.XUID.count = count;
        break;
    case 15: {
        int32_t v = Int(0);
        // Values 0 to 2 name a predefined charset and are kept as they are; larger ones are
        // offsets and become absolute positions. The encoding below does the same with 0 and 1.
        sections[CffSecCharset].begin = v < 3 ? v : (int32_t)(origin + v);
        break;
    }
    case 16: {
        int32_t v = Int(0);
        sections[CffSecEncoding].begin = v < 2 ? v : (int32_t)(origin + v);
        break;
    }
    case 17: sections[CffSecCharStrings].begin = (int32_t)(origin + Int(0)); break;
    case 18: {
        // The size comes first and the offset second. The Private DICT is only located here;
        // ReadPrivate parses it once the enclosing DICT is finished.
        int32_t size = Int(0), off = Int(1);
        if (size < 0 || off < 0)
            Error(cffreadErrBadOffsets);
        Fd().sections[0].begin = (int32_t)(origin + off);
        Fd().sections[0].end = (int32_t)(origin + off + size);
        break;
    }
    // The subroutine offset counts from the start of the Private DICT and not from origin. It
    // works because ReadPrivate has that position before it parses the DICT holding this operator.
    case 19: Fd().sections[1].begin = Fd().sections[0].begin + Int(0); break;
    case 20: Fd().args.defaultWidthX = Num(0); break;
    case 21: Fd().args.nominalWidthX = Num(0); break;
    case 0x0C00: SetString(info.Copyright, Int(0)); break;
    case 0x0C01: info.isFixedPitch = Int(0); break;
    case 0x0C02: info.ItalicAngle = Num(0); break;
    case 0x0C03: info.UnderlinePosition = Num(0); break;
    case 0x0C04: info.UnderlineThickness = Num(0); break;
    case 0x0C05: FdInfo().PaintType = Int(0); break;
    case 0x0C06:
        if (Int(0) != 2)
            Error(cffreadErrCstrType);
        break;
    case 0x0C07: FontMatrixOp(); break;
    case 0x0C08: info.StrokeWidth = Num(0); break;
    case 0x0C09: P.BlueScale = Num(0); break;
    case 0x0C0A: P.BlueShift = Num(0); break;
    case 0x0C0B: P.BlueFuzz = Num(0); break;
    case 0x0C0C: DeltaArray(P.StemSnapH, 12); break;
    case 0x0C0D: DeltaArray(P.StemSnapV, 12); break;
    case 0x0C0E: P.ForceBold = Int(0); break;
    case 0x0C0F: Message("defunct /ForceBoldThreshold operator (ignored)"); break;
    case 0x0C10:
        if (count != 1 || Int(0) != -1)
            Error(cffreadErrDictOp);
        Message("defunct /lenIV operator (ignored)");
        break;
    case 0x0C11: P.LanguageGroup = Int(0); break;
    case 0x0C12: P.ExpansionFactor = Num(0); break;
    case 0x0C13: P.initialRandomSeed = Num(0); break;
    case 0x0C14:
    // Error does not return, so no break is needed here or after the /MultipleMaster case.
    case 0x0C27: Error(cffreadErrChameleon);
    case 0x0C15: PostScriptText(Int(0)); break;
    case 0x0C16: SetString(info.BaseFontName, Int(0)); break;
    case 0x0C17: {
        if (count == 0 || count > 15)
            Error(cffreadErrDictArraySize);
        int32_t prev = 0;
        for (int i = 0; i < count; ++i) {
            // These are stored as differences too, but added up as integers, so 1, 2, 3 becomes 1,
            // 3, 6.
            prev += Int(i);
            info.BaseFontBlend.values[i] = prev;
        }
        info.BaseFontBlend.count = count;
        break;
    }
    case 0x0C18: Message("defunct /MultipleMaster operator"); Error(cffreadErrDictOp);
    case 0x0C1E:
        Need(3);
        SetString(info.Registry, Int(0));
        SetString(info.Ordering, Int(1));
        info.Supplement = Int(2);
        // This operator is what makes the font CID-keyed. From here on FontMatrixOp, NameGlyph and
        // BeginFont take their CID paths.
        flags |= kFlagCID;
        break;
    case 0x0C1F: info.CIDFontVersion = Num(0); break;
    case 0x0C20: info.CIDFontRevision = Int(0); break;
    case 0x0C21:
        if (Int(0) != 0)
            Error(cffreadErrCIDFontType);
        break;
    case 0x0C22: info.CIDCount = Int(0); break;
    case 0x0C23: info.UIDBase = Int(0); break;
    case 0x0C24: sections[CffSecFDArray].begin = (int32_t)(origin + Int(0)); break;
    case 0x0C25: sections[CffSecFDSelect].begin = (int32_t)(origin + Int(0)); break;
    case 0x0C26: SetString(FdInfo().FontName, Int(0)); break;
    case 0x0C28: Message("defunct /VToHOrigin operator (ignored)"); break;
    case 0x0C29: Message("defunct /defaultWidthY operator (ignored)"); break;
    default:
        if (op < 0x0C00) {
            // 12 is the escape, so this is only reached for reserved one-byte ops.
            if (!dbg)
                Error(cffreadErrDictOp);
            Message("Invalid DICT op %hu (ignored)", (unsigned short)op);
        } else {
            if (!dbg)
                Error(cffreadErrDictOp);
            Message("invalid DICT op ESC%hu (ignored)", (unsigned short)(op & 0xFF));
        }
    }
}

// Resets record i and its dictionary and makes it current. It must run before ReadDict for that
// record, otherwise values from an earlier font, or from the Top DICT in slot 0, would show
// through.
void cffreadCtx_::InitFd(int i)
{
    FdRecord& r = fdRecords[i];
    r.flags = 0;
    r.sections[0].begin = r.sections[0].end = -1;
    r.sections[1].begin = r.sections[1].end = -1;
    r.subrOffsets.Init(dna, 200, 100, true);
    r.subrOffsets.Clear();
    std::memset(&r.args, 0, sizeof r.args);
    r.args.flags = (flags & CffReadExpandSeac) ? T2C_EXPAND_SEAC : 0;
    absfont_init_font_dict(&fdDicts[i]);
    currentFd = i;
}

// Parses the Private DICT that the enclosing DICT located, then the local subroutines if that
// Private DICT named any. A font or font dictionary without a Private DICT is rejected.
void cffreadCtx_::ReadPrivate(int i)
{
    FdRecord& r = fdRecords[i];
    if (r.sections[0].begin < 0)
        Error(cffreadErrNoPrivate);
    currentFd = i;
    ReadDict(r.sections[0], false);
    FdRecord& r2 = fdRecords[i];
    if (r2.sections[1].begin >= 0)
        r2.sections[1].end = (int32_t)ReadSubrs(r2.sections[1].begin, r2.subrOffsets);
}

// Gives glyph g its identity from the charset. The same number is a CID in a CID font and a string
// number otherwise. In the second case the standard code table is filled as well, for lookups by
// code and for StdCodeOffset.
void cffreadCtx_::NameGlyph(int32_t g, uint16_t v)
{
    GlyphInfo& gi = glyphs[g];
    if (flags & kFlagCID) {
        gi.cid = v;
        return;
    }
    gi.name.text = const_cast<char*>(SidText(v));
    gi.name.index = v;
    gi.fdIndex = 0;
    if (v < 150 && kStdEncSidToCode[v] != 0)
        stdCodeToGlyph[kStdEncSidToCode[v]] = (uint16_t)g; // full index, not its low byte
}

// Walks the charset and names each glyph. It needs the glyph table at its final size, and must run
// before ReadEncoding, which finds glyphs by the string numbers stored here.
void cffreadCtx_::ReadCharset()
{
    int32_t n = glyphs.Count();
    int32_t cs = sections[CffSecCharset].begin;
    if (cs >= 0 && cs < 3) {
        int32_t size = cs == 0 ? 229 : cs == 1 ? 166 : 87;
        // A predefined charset covers a fixed number of glyphs. A smaller font uses the leading
        // part, and glyphs beyond the charset's size are left unnamed.
        int32_t m = n < size ? n : size;
        for (int32_t g = 0; g < m; ++g) {
            uint16_t sid = cs == 0 ? (uint16_t)g : cs == 1 ? kExpertCharsetSids[g] : kExpertSubsetCharsetSids[g];
            NameGlyph(g, sid);
        }
        return;
    }
    if (n == 0)
        return;
    in.Seek(cs);
    // Glyph 0 is not stored in the charset data, so it is named here and the loops start from
    // glyph 1.
    NameGlyph(0, 0);
    int fmt = in.Byte();
    int32_t g = 1;
    if (fmt == 0) {
        for (; g < n; ++g)
            NameGlyph(g, in.U16());
    } else if (fmt == 1 || fmt == 2) {
        while (g < n) {
            uint32_t first = in.U16();
            // Formats 1 and 2 differ only in the width of this count, which excludes the first
            // glyph: first 34 with left 2 names three glyphs, 34, 35 and 36.
            uint32_t left = fmt == 1 ? in.Byte() : in.U16();
            // A range running past the last glyph is cut short.
            for (uint32_t k = 0; k <= left && g < n; ++k, ++g)
                NameGlyph(g, (uint16_t)(first + k));
        }
    } else {
        Error(cffreadErrCharsetFormat);
    }
    sections[CffSecCharset].end = (int32_t)in.Tell();
}

// Adds a code to a glyph. When AddGlyphCode reports that it used a list node, the flag is raised
// so that FreeExtraCodes knows there are lists to take apart.
void cffreadCtx_::AddCode(GlyphInfo& g, int code)
{
    bool listed = false;
    if (!AddGlyphCode(g, code, freeCodeNodes, mem, listed))
        Error(cffreadErrNoMemory);
    if (listed)
        flags |= kFlagMultiCode;
}

// Assigns character codes to glyphs, either from a predefined table indexed by string number or
// from data in the font. BeginFont skips it for CID fonts.
void cffreadCtx_::ReadEncoding()
{
    int32_t n = glyphs.Count();
    int32_t e = sections[CffSecEncoding].begin;
    if (e == 0 || e == 1) {
        const uint8_t* table = e == 0 ? kStdEncSidToCode : kExpertEncSidToCode;
        int32_t size = e == 0 ? 150 : 379;
        // Every glyph whose SID lies within the table, not only a leading run.
        for (int32_t g = 0; g < n; ++g) {
            int32_t sid = glyphs[g].name.index;
            if (sid >= 0 && sid < size && table[sid] != 0)
                AddCode(glyphs[g], table[sid]);
        }
        return;
    }
    in.Seek(e);
    int fmt = in.Byte();
    if ((fmt & 0x7F) == 0) {
        int nCodes = in.Byte();
        for (int i = 0; i < nCodes; ++i) {
            int code = in.Byte();
            // Codes apply from glyph 1 onwards. Surplus codes are still read and then dropped, so
            // the reader arrives correctly at the supplement that may follow.
            if (i + 1 < n)
                AddCode(glyphs[i + 1], code);
        }
    } else if ((fmt & 0x7F) == 1) {
        int nRanges = in.Byte();
        int32_t g = 1;
        for (int i = 0; i < nRanges; ++i) {
            int first = in.Byte();
            int left = in.Byte();
            // Example: a first range with first 65 and left 2 gives codes 65, 66 and 67 to glyphs
            // 1, 2 and 3. The glyph number carries over from range to range, and codes wrap at
            // 256.
            for (int k = 0; k <= left; ++k, ++g)
                if (g < n)
                    AddCode(glyphs[g], (first + k) & 0xFF);
        }
    } else {
        Error(cffreadErrEncodingFormat);
    }
    // The high bit of the format byte announces extra codes for glyphs named by string number.
    // Naming a glyph the font does not contain is an error.
    if (fmt & 0x80) {
        int nSups = in.Byte();
        for (int i = 0; i < nSups; ++i) {
            int code = in.Byte();
            uint16_t sid = in.U16();
            int32_t g = 0;
            for (; g < n; ++g)
                if (glyphs[g].name.index == sid)
                    break;
            if (g == n)
                Error(cffreadErrSupplement);
            AddCode(glyphs[g], code);
        }
    }
    sections[CffSecEncoding].end = (int32_t)in.Tell();
}

// Assigns a font dictionary to each glyph of a CID font. It needs the glyph table and the final
// number of records, so it runs after the FDArray has been read.
void cffreadCtx_::ReadFDSelect()
{
    int32_t n = glyphs.Count();
    int32_t nFd = fdRecords.Count();
    if (sections[CffSecFDSelect].begin < 0)
        Error(cffreadErrNoFDSelect);
    in.Seek(sections[CffSecFDSelect].begin);
    int fmt = in.Byte();
    // A font-dictionary index beyond the FDArray is taken as 0, so a glyph
    // never addresses a dictionary that does not exist.
    auto fdOf = [&](int v) { return (uint8_t)(v < nFd ? v : 0); };
    if (fmt == 0) {
        for (int32_t g = 0; g < n; ++g)
            glyphs[g].fdIndex = fdOf(in.Byte());
    } else if (fmt == 3) {
        uint16_t nRanges = in.U16();
        // Each range stores the first glyph of the next one, so the start is read once and then
        // carried along. Start 0, then pairs (0, 10) and (1, 25), puts glyphs 0 to 9 in dictionary
        // 0 and 10 to 24 in dictionary 1.
        uint32_t first = in.U16();
        for (int i = 0; i < nRanges; ++i) {
            int fd = in.Byte();
            uint32_t next = in.U16();
            for (uint32_t g = first; g < next && g < (uint32_t)n; ++g)
                glyphs[(int32_t)g].fdIndex = fdOf(fd);
            first = next;
        }
    } else {
        Error(cffreadErrFDSelectFormat);
    }
    sections[CffSecFDSelect].end = (int32_t)in.Tell();
}

// Moves the extra encoding nodes of all glyphs to the spare list without releasing memory. It has
// to run while the glyph table and kFlagMultiCode are still intact, because after either is reset
// the nodes could no longer be reached.
void cffreadCtx_::FreeExtraCodes()
{
    if (!(flags & kFlagMultiCode))
        return;
    for (int32_t g = 0; g < glyphs.Count(); ++g) {
        GlyphEncoding* e = glyphs[g].encoding.next;
        while (e) {
            GlyphEncoding* next = e->next;
            e->next = freeCodeNodes;
            freeCodeNodes = e;
            e = next;
        }
        glyphs[g].encoding.next = nullptr;
    }
    flags &= ~kFlagMultiCode;
}

// Loads a font in the order its parts depend on each other: wrapper, header and INDEXes, strings,
// Top DICT, Private or font dictionaries, glyph table, then charset and encoding or dictionary
// selection. With CffReadFontDictOnly it stops short of the glyph table.
void cffreadCtx_::BeginFont(long beginFlags, long originArg)
{
    // Comes first because the flags and the glyph table are both reset further down.
    FreeExtraCodes();
    origin = originArg;
    info.FDArray.count = 0;
    info.FDArray.array = nullptr;
    absfont_init_font_info(&info);
    // The stream stays open until cffread_end_font, so several fonts can be read from it in turn
    // by changing the origin.
    if (!src) {
        src = streams.open(&streams, CFF_SRC_STREAM_ID, 0);
        if (!src)
            Error(cffreadErrSrcStream);
    }
    uint32_t version = 0;
    // Success means a wrapped font, whose CFF table has to be found. An unrecognised version is
    // not yet a failure: the data is then taken as bare CFF at origin, and the major version check
    // below decides.
    int rc = sfntread_read(sfr, src, origin, &version);
    if (rc == 0) {
        if (version != SFNT_TAG('O', 'T', 'T', 'O'))
            Error(cffreadErrNotCFF);
        SfntTableEntry* cff = sfntread_find_table(sfr, SFNT_TAG('C', 'F', 'F', ' '));
        if (!cff)
            Error(cffreadErrNoCFFTable);
        long cffOffset = cff->offset;
        SfntTableEntry* os2 = sfntread_find_table(sfr, SFNT_TAG('O', 'S', '/', '2'));
        SfntTableEntry* name = sfntread_find_table(sfr, SFNT_TAG('n', 'a', 'm', 'e'));
        SfntTableEntry* sing = sfntread_find_table(sfr, SFNT_TAG('S', 'I', 'N', 'G'));
        // The offsets are copied out before sfntread_done, so no table entry is used after that
        // call.
        long os2Off = os2 ? (long)os2->offset : -1;
        long singOff = (!name && sing) ? (long)sing->offset : -1;
        sfntread_done(sfr);
        // The wrapper reader has used the same stream, so the buffered reader is bound again
        // before it reads.
        in.Bind(src);
        if (os2Off >= 0) {
            in.Seek(os2Off + 8);
            info.FSType = in.U16();
        }
        if (singOff >= 0) {
            in.Seek(singOff + 6);
            info.FSType = in.U16();
            info.flags |= FontInfoFlagSingGlyphlet;
        }
        // DICT offsets count from the start of the CFF data, so origin moves from the wrapper to
        // the table.
        origin = cffOffset;
    } else if (rc == sfntreadErrBadVersion) {
        sfntread_done(sfr);
        in.Bind(src);
    } else {
        sfntread_done(sfr);
        Error(cffreadErrSfnt);
    }

    flags = (uint32_t)(beginFlags & 0xFFFF);
    currentFd = -1;
    byName.Clear();
    byCid.Clear();
    std::memset(stdCodeToGlyph, 0, sizeof stdCodeToGlyph);
    // A single record is enough for the Top DICT, whose operators need a current one even in a CID
    // font. The number grows later if there is an FDArray.
    fdRecords.SetCount(1);
    fdDicts.SetCount(1);
    for (auto& s : sections)
        s.begin = s.end = -1;
    // These two have defaults: a DICT that omits the operators gets predefined charset 0 and
    // encoding 0 instead of -1.
    sections[CffSecEncoding].begin = 0;
    sections[CffSecCharset].begin = 0;
    customStrings = 0;
    glyphs.Clear();
    InitFd(0);

    // Header and the INDEXes up to the global subroutines.
    in.Seek(origin);
    major = in.Byte();
    minor = in.Byte();
    hdrSize = in.Byte();
    offSize = in.Byte();
    if (major != 1)
        Error(cffreadErrNotCFF);
    sections[CffSecHeader] = CffSection{(int32_t)origin, (int32_t)(origin + hdrSize)};
    // The stated header size is used, so a longer header is stepped over. Each INDEX position
    // after it is known only from the end of the one before.
    long pos = origin + hdrSize;
    sections[CffSecName].begin = (int32_t)pos;
    pos = ReadIndex(nameIndex, pos);
    sections[CffSecName].end = (int32_t)pos;
    sections[CffSecTopDict].begin = (int32_t)pos;
    pos = ReadIndex(topIndex, pos);
    sections[CffSecTopDict].end = (int32_t)pos;
    sections[CffSecString].begin = (int32_t)pos;
    pos = ReadIndex(stringIndex, pos);
    sections[CffSecString].end = (int32_t)pos;

    // Font name and custom strings, each NUL-terminated.
    if (nameIndex.count != 1)
        Error(cffreadErrMultipleFonts);
    CffSection nameSec = Element(nameIndex, 0);
    stringOffsets.SetCount(1 + stringIndex.count);
    stringChars.Clear();
    // Appends a string and its terminator to stringChars and notes where it starts. Offsets are
    // stored, not pointers, because the array may move as it grows. A two-character font name
    // takes 0 to 2, so the first custom string starts at 3.
    auto copy = [&](CffSection s, int slot) {
        long len = (long)s.end - s.begin;
        if (len < 0 || len > 65535)
            Error(cffreadErrBadOffsets);
        int32_t at = stringChars.Count();
        char* dst = stringChars.Extend((int32_t)len + 1);
        in.Seek(s.begin);
        in.Read(dst, (size_t)len);
        dst[len] = '\0';
        stringOffsets[slot] = at;
    };
    copy(nameSec, 0);
    for (int i = 0; i < stringIndex.count; ++i)
        copy(Element(stringIndex, i), i + 1);
    // Set only after all strings are in place; until then SidText refuses custom string numbers.
    customStrings = stringIndex.count;

    sections[CffSecGSubrs].begin = (int32_t)pos;
    sections[CffSecGSubrs].end = (int32_t)ReadSubrs(pos, gsubrOffsets);

    // Reading the Top DICT settles whether the font is CID-keyed, which decides the branch below.
    // The strings must be loaded by now because its operators resolve them at once.
    ReadDict(Element(topIndex, 0), true);

    if (!(flags & kFlagCID)) {
        ReadPrivate(0);
        fdDicts[0].FontName.text = FontName();
        info.SourceFontType = abfSrcCFF;
    } else {
        if (!(flags & CffReadFontDictOnly)) {
            if (sections[CffSecFDArray].begin < 0)
                Error(cffreadErrNoFDArray);
            long end = ReadIndex(fdArrayIndex, sections[CffSecFDArray].begin);
            sections[CffSecFDArray].end = (int32_t)end;
            // The upper limit matches fdIndex, which ReadFDSelect stores as 8 bits.
            if (fdArrayIndex.count > 256 || fdArrayIndex.count == 0)
                Error(cffreadErrFDArray);
            fdRecords.SetCount(fdArrayIndex.count);
            fdDicts.SetCount(fdArrayIndex.count);
            for (int i = 0; i < fdArrayIndex.count; ++i) {
                CffSection s = Element(fdArrayIndex, i);
                // The order within the loop matters: InitFd clears the slot and makes it current,
                // ReadDict locates the Private DICT, and ReadPrivate then follows that position.
                InitFd(i);
                ReadDict(s, false);
                ReadPrivate(i);
            }
        }
        info.flags |= FontInfoFlagCID;
        info.CIDFontName.text = FontName();
        info.SourceFontType = abfSrcCIDCFF;
    }

    if (!(flags & CffReadFontDictOnly)) {
        if (sections[CffSecCharStrings].begin < 0)
            Error(cffreadErrNoCharStrings);
        IndexInfo cs;
        long end = ReadIndex(cs, sections[CffSecCharStrings].begin);
        sections[CffSecCharStrings].end = (int32_t)end;
        glyphs.SetCount(cs.count);
        in.Seek(cs.offsetArray);
        // Each offset ends one charstring and starts the next, so the loop reads one new offset
        // per glyph and nothing else may move the reader meanwhile. Offsets 1, 5, 12 give
        // charstrings of 4 and 7 bytes. A length of zero is an error here.
        uint32_t prev = cs.count ? in.UN(cs.offSize) : 0;
        for (int32_t g = 0; g < cs.count; ++g) {
            uint32_t next = in.UN(cs.offSize);
            GlyphInfo& gi = glyphs[g];
            absfont_init_glyph_info(&gi);
            gi.flags = (flags & kFlagCID) ? GlyphFlagCID : 0;
            gi.glyphIndex = (uint16_t)g;
            long len = (long)next - (long)prev;
            if (len < 1 || len > 65535)
                Error(cffreadErrBadOffsets);
            gi.charstringBegin = (int32_t)(cs.dataBase + (long)prev);
            gi.charstringEnd = (int32_t)(cs.dataBase + (long)next);
            prev = next;
        }
    }

    // Set after the last resize of fdDicts, since growing the array could move it and leave the
    // client with a stale pointer.
    info.FDArray.count = fdDicts.Count();
    info.FDArray.array = fdDicts.Data();
    if (!(flags & CffReadFontDictOnly))
        info.GlyphCount = glyphs.Count();

    absfont_check_font_info(dbg ? &check : nullptr, &info);

    if (!(flags & CffReadFontDictOnly)) {
        ReadCharset();
        if (!(flags & kFlagCID)) {
            if (!(flags & CffReadSkipEncoding))
                ReadEncoding();
            if (fdDicts[0].Private.LanguageGroup == 1)
                for (int32_t g = 0; g < glyphs.Count(); ++g)
                    glyphs[g].flags |= GlyphFlagLangGroup1;
        } else {
            ReadFDSelect();
            for (int32_t g = 0; g < glyphs.Count(); ++g)
                if (fdDicts[glyphs[g].fdIndex].Private.LanguageGroup == 1)
                    glyphs[g].flags |= GlyphFlagLangGroup1;
            // Cleared only after the font dictionaries have been read, because FontMatrixOp passes
            // this matrix along while it works out theirs.
            info.CIDFontMatrix.count = 0;
        }
    }
    for (int i = 0; i < fdRecords.Count(); ++i)
        if (!(fdRecords[i].flags & 1))
            Message("/BlueValues missing: FD[%ld]", (long)i);
}

// Runs one glyph through the client: beginGlyph chooses what happens, the parser draws, and
// endGlyph closes. endGlyph is not called when the client skips, quits or fails, nor when the
// charstring is bad.
void cffreadCtx_::Deliver(int32_t g, GlyphCallbacks* cb)
{
    GlyphInfo& gi = glyphs[g];
    int r = cb->beginGlyph(cb, &gi);
    // Set before the client's answer is examined, so a skipped glyph counts as seen too.
    gi.flags |= GlyphFlagSeen;
    int fdi = gi.fdIndex < fdRecords.Count() ? gi.fdIndex : 0;
    FdRecord& fd = fdRecords[fdi];
    T2ParseArgs& a = fd.args;
    // The parse arguments are shared by the glyphs of a dictionary, so a width-only request from
    // an earlier glyph has to be cleared explicitly.
    if (r == GlyphContinue)
        a.flags &= ~T2C_WIDTH_ONLY;
    else if (r == GlyphWidthOnly)
        a.flags |= T2C_WIDTH_ONLY;
    else if (r == GlyphSkip)
        return;
    else if (r == GlyphQuit)
        Error(cffreadErrClientQuit);
    else if (r == GlyphFail)
        Error(cffreadErrClientFail);
    a.src = src;
    a.streams = &streams;
    // The array addresses are taken afresh for each glyph, as loading another font may have moved
    // them.
    a.subrs.count = fd.subrOffsets.Count();
    a.subrs.offsets = fd.subrOffsets.Data();
    a.gsubrs.count = gsubrOffsets.Count();
    a.gsubrs.offsets = gsubrOffsets.Data();
    a.lookupCtx = this;
    a.getStdEncGlyphOffset = &StdCodeOffset;
    a.dbg = dbg;
    cb->info = &gi;
    int rc = t2cstr_parse(gi.charstringBegin, &a, cb);
    in.Bind(src); // the parser read from the stream: our block is stale
    if (rc != 0) {
        if (gi.flags & GlyphFlagCID)
            Message("(t2c) %s <cid-%hu>", t2cstr_error_text(rc), gi.cid);
        else
            Message("(t2c) %s <%s>", t2cstr_error_text(rc), gi.name.text ? gi.name.text : "");
        Error(cffreadErrCstrParse);
    }
    cb->endGlyph(cb);
}

namespace {

// Sort order for byName. A missing name counts as an empty string, and CompareNameKey must order
// names the same way or the search would miss entries.
int CompareNames(const void* a, const void* b, void* ctx)
{
    auto* r = static_cast<cffreadCtx_*>(ctx);
    const char* na = r->glyphs[*static_cast<const uint16_t*>(a)].name.text;
    const char* nb = r->glyphs[*static_cast<const uint16_t*>(b)].name.text;
    return std::strcmp(na ? na : "", nb ? nb : "");
}
int CompareNameKey(const void* key, const void* b, void* ctx)
{
    auto* r = static_cast<cffreadCtx_*>(ctx);
    const char* nb = r->glyphs[*static_cast<const uint16_t*>(b)].name.text;
    return std::strcmp(static_cast<const char*>(key), nb ? nb : "");
}
int CompareCids(const void* a, const void* b, void* ctx)
{
    auto* r = static_cast<cffreadCtx_*>(ctx);
    int ca = r->glyphs[*static_cast<const uint16_t*>(a)].cid;
    int cb = r->glyphs[*static_cast<const uint16_t*>(b)].cid;
    // Both values are 16 bits wide, so the difference cannot overflow an int.
    return ca - cb;
}
int CompareCidKey(const void* key, const void* b, void* ctx)
{
    auto* r = static_cast<cffreadCtx_*>(ctx);
    return (int)*static_cast<const uint16_t*>(key) - (int)r->glyphs[*static_cast<const uint16_t*>(b)].cid;
}

// Runs a reading operation under the error frame; a failure writes its
// text as a message.
template <class F>
int Run(cffreadCtx_* ctx, F&& fn)
{
    int rc = Guard(cffreadErrSrcStream, fn);
    // A glyph that was not found is an ordinary answer to a lookup, so it is returned without a
    // message and without touching lastError.
    if (rc != 0 && rc != cffreadErrNoGlyph) {
        ctx->Message("%s", kErrors[rc]);
        ctx->lastError = rc;
    }
    return rc;
}

} // namespace

extern "C" {

cffreadCtx cffread_new(FontMemoryCallbacks* memory, FontStreamCallbacks* streams, int version, int s1, int s2, int s3,
                       int s4, int s5, int s6)
{
    // No context exists yet, so bad arguments can be reported only by returning null.
    if (!memory || !memory->manage || !streams || !CheckCreateArgs(version, CFFREAD_VERSION, s1, s2, s3, s4, s5, s6))
        return nullptr;
    auto* ctx = ClientNew<cffreadCtx_>(memory, memory, streams);
    if (!ctx)
        return nullptr;
    ctx->dna = NewRaisingDynarr(ctx->dnaMem);
    ctx->sfr = sfntread_new(&ctx->mem, &ctx->streams, SFNTREAD_VERSION, FONTLIB_CHECK_ARGS);
    if (!ctx->dna || !ctx->sfr) {
        sfntread_free(ctx->sfr);
        DeleteModuleCtx(ctx);
        return nullptr;
    }
    ctx->gsubrOffsets.Init(ctx->dna, 200, 100);
    ctx->fdRecords.Init(ctx->dna, 1, 13);
    // Zeroes new records before InitFd first touches their subrOffsets. cffread_free relies on it
    // too, since it visits all records up to capacity, including ones that were never used.
    ctx->fdRecords.da.init_elements = [](void*, int32_t n, void* first) {
        std::memset(first, 0, (size_t)n * sizeof(FdRecord));
    };
    ctx->fdDicts.Init(ctx->dna, 1, 13);
    ctx->stringOffsets.Init(ctx->dna, 16, 256);
    ctx->stringChars.Init(ctx->dna, 200, 2000);
    ctx->glyphs.Init(ctx->dna, 256, 768);
    ctx->byName.Init(ctx->dna, 256, 768);
    ctx->byCid.Init(ctx->dna, 256, 768);
    BindDictCheck(ctx);
    ctx->dbg = ctx->streams.open(&ctx->streams, CFF_DBG_STREAM_ID, 0);
    return ctx;
}

void cffread_free(cffreadCtx ctx)
{
    if (!ctx)
        return;
    // Returns the nodes still attached to glyphs to the spare list, so the loop below can release
    // them all. It must come before the glyph table is freed.
    ctx->FreeExtraCodes();
    for (int32_t i = 0; i < ctx->fdRecords.Count(); ++i)
        ctx->fdRecords[i].subrOffsets.Free();
    // Records beyond the count may still hold storage from a bigger font.
    for (int32_t i = ctx->fdRecords.Count(); i < ctx->fdRecords.da.capacity; ++i)
        ctx->fdRecords.da.elements[i].subrOffsets.Free();
    ctx->gsubrOffsets.Free();
    ctx->fdRecords.Free();
    ctx->fdDicts.Free();
    ctx->stringOffsets.Free();
    ctx->stringChars.Free();
    ctx->glyphs.Free();
    ctx->byName.Free();
    ctx->byCid.Free();
    while (GlyphEncoding* n = ctx->freeCodeNodes) {
        ctx->freeCodeNodes = n->next;
        ctx->mem.manage(&ctx->mem, n, 0);
    }
    if (ctx->dbg)
        ctx->streams.close(&ctx->streams, ctx->dbg);
    sfntread_free(ctx->sfr);
    DeleteModuleCtx(ctx);
}

// On success info points into the context, so its contents are replaced by the next call and
// vanish with the context. On failure the client's pointer is left untouched.
int cffread_begin_font(cffreadCtx ctx, long flags, long origin, AbstractFontInfo** info)
{
    if (!ctx)
        return cffreadErrSrcStream;
    return Run(ctx, [&] {
        ctx->BeginFont(flags, origin);
        if (info)
            *info = &ctx->info;
    });
}

// Delivers glyphs in font order. The first failure, including the client asking to quit, ends the
// loop and becomes the return value.
int cffread_iterate_glyphs(cffreadCtx ctx, GlyphCallbacks* glyph)
{
    return Run(ctx, [&] {
        for (int32_t g = 0; g < ctx->glyphs.Count(); ++g)
            ctx->Deliver(g, glyph);
    });
}

int cffread_get_glyph_by_tag(cffreadCtx ctx, unsigned short tag, GlyphCallbacks* glyph)
{
    if (tag >= ctx->glyphs.Count())
        return cffreadErrNoGlyph;
    return Run(ctx, [&] { ctx->Deliver(tag, glyph); });
}

int cffread_get_glyph_by_name(cffreadCtx ctx, const char* name, GlyphCallbacks* glyph)
{
    if (ctx->flags & kFlagCID)
        return cffreadErrNoGlyph;
    return Run(ctx, [&]() -> int {
        int32_t n = ctx->glyphs.Count();
        // The sorted index is built once per font, on first use. Later lookups are a search alone.
        if (ctx->byName.Count() != n) {
            ctx->byName.SetCount(n);
            for (int32_t g = 0; g < n; ++g)
                ctx->byName[g] = (uint16_t)g;
            ctutil_sort(ctx->byName.Data(), (size_t)n, sizeof(uint16_t), CompareNames, ctx);
        }
        size_t at;
        if (!ctutil_search(name, ctx->byName.Data(), (size_t)n, sizeof(uint16_t), CompareNameKey, &at, ctx))
            return cffreadErrNoGlyph;
        ctx->Deliver(ctx->byName[(int32_t)at], glyph);
        return 0;
    });
}

int cffread_get_glyph_by_cid(cffreadCtx ctx, unsigned short cid, GlyphCallbacks* glyph)
{
    if (!(ctx->flags & kFlagCID))
        return cffreadErrNoGlyph;
    return Run(ctx, [&]() -> int {
        int32_t n = ctx->glyphs.Count();
        if (n == 0)
            return cffreadErrNoGlyph;
        // Shortcut for fonts whose CIDs equal their glyph indices. The last glyph only hints at
        // this, so the requested one is checked as well: with 100 glyphs, a last CID of 99 and CID
        // 5 at glyph 5, no sorted index is needed.
        if (ctx->glyphs[n - 1].cid == n - 1) {
            // CIDs 0..n-1 in order only when also sorted; checked by lookup.
            if (cid < n && ctx->glyphs[cid].cid == cid) {
                ctx->Deliver(cid, glyph);
                return 0;
            }
        }
        // Searched, not assumed: a directory out of order still finds its CIDs.
        if (ctx->byCid.Count() != n) {
            ctx->byCid.SetCount(n);
            for (int32_t g = 0; g < n; ++g)
                ctx->byCid[g] = (uint16_t)g;
            ctutil_sort(ctx->byCid.Data(), (size_t)n, sizeof(uint16_t), CompareCids, ctx);
        }
        size_t at;
        if (!ctutil_search(&cid, ctx->byCid.Data(), (size_t)n, sizeof(uint16_t), CompareCidKey, &at, ctx))
            return cffreadErrNoGlyph;
        ctx->Deliver(ctx->byCid[(int32_t)at], glyph);
        return 0;
    });
}

// Uses the table that NameGlyph fills for fonts that are not CID-keyed. In a CID font it stays
// zero, so each code gives the no-glyph result.
int cffread_get_glyph_by_std_code(cffreadCtx ctx, int code, GlyphCallbacks* glyph)
{
    if (code < 0 || code >= 256 || ctx->stdCodeToGlyph[code] == 0 || ctx->stdCodeToGlyph[code] >= ctx->glyphs.Count())
        return cffreadErrNoGlyph;
    return Run(ctx, [&] { ctx->Deliver(ctx->stdCodeToGlyph[code], glyph); });
}

// Clears the mark that Deliver leaves, so a client can start a new pass over the same font.
int cffread_reset_seen(cffreadCtx ctx)
{
    for (int32_t g = 0; g < ctx->glyphs.Count(); ++g)
        ctx->glyphs[g].flags &= (uint16_t)~GlyphFlagSeen;
    return 0;
}

const CffSection* cffread_get_sections(cffreadCtx ctx) { return ctx->sections; }

// Returns two entries, Private DICT first and local subroutines second, or null for an index out
// of range. The pointer leads into fdRecords, so it should not be kept across cffread_begin_font.
const CffSection* cffread_get_fd_sections(cffreadCtx ctx, int fd)
{
    if (fd < 0 || fd >= ctx->fdRecords.Count())
        return nullptr;
    return ctx->fdRecords[fd].sections;
}

// Returns 1 and leaves both outputs unwritten when the index is out of range.
int cffread_get_fd_widths(cffreadCtx ctx, int fd, float* defaultWidthX, float* nominalWidthX)
{
    if (fd < 0 || fd >= ctx->fdRecords.Count())
        return 1;
    *defaultWidthX = ctx->fdRecords[fd].args.defaultWidthX;
    *nominalWidthX = ctx->fdRecords[fd].args.nominalWidthX;
    return 0;
}

const uint16_t* cffread_get_std_code_table(cffreadCtx ctx) { return ctx->stdCodeToGlyph; }

int cffread_end_font(cffreadCtx ctx)
{
    if (ctx->src) {
        // If closing fails, the stream pointer is kept and the cleanup below is not reached.
        if (ctx->streams.close(&ctx->streams, ctx->src) == -1)
            return cffreadErrSrcStream;
        ctx->src = nullptr;
        // Detaches the buffered reader so it does not hold on to a closed stream.
        ctx->in.Bind(nullptr);
    }
    ctx->FreeExtraCodes();
    return 0;
}

const char* cffread_error_text(int code) { return ErrorText(kErrors, cffreadErrCount, code); }

// Reports the libraries this reader is built on as well as its own version.
void cffread_get_version(FontVersionCallbacks* cb)
{
    absfont_get_version(cb);
    ctutil_get_version(cb);
    dynarr_get_version(cb);
    sfntread_get_version(cb);
    t2cstr_get_version(cb);
    ReportVersion(cb, CFFREAD_VERSION_BIT, CFFREAD_VERSION, "cffread");
}

} // extern "C"
