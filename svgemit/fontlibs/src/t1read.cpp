// t1read: Type 1 font reader (PostScript keys, name-keyed and synthetic
// fonts, charstring storage, delivery). CID-keyed data is in
// t1read_cid.cpp, multiple-master instances in t1read_mm.cpp.
#include "fontlibs/t1read.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fontlibs/ctutil.h"
#include "fonttables.h"
#include "t1read_impl.h"

using namespace fontlibs;
using namespace fontlibs::t1;

namespace fontlibs {
namespace t1 {

// Reads a Type 1 font token by token, stores its charstrings decrypted in a temporary stream and
// hands glyphs to client callbacks. BeginFont resets the context and runs MainLoop, which sends
// each known key through DispatchKey to HandleKey until the glyphs are read; EndProcessing then
// resolves strings, parser arguments and encodings. Deliver later parses one stored charstring per
// call. The context holds the state they share: the current token, the scratch buffers, the per-FD
// records and the glyph list. A font must be begun before glyphs are asked for, and errors leave
// through the frame in Run.
const char* const kKeyNames[kKeyCount] = {
    "-|",
    "BaseFontBlend",
    "BaseFontName",
    "Blend",
    "BlendDesignMap",
    "BlendDesignPositions",
    "BlueFuzz",
    "BlueScale",
    "BlueShift",
    "BlueValues",
    "CIDCount",
    "CIDFontName",
    "CIDFontRevision",
    "CIDFontType",
    "CIDFontVersion",
    "CIDInit",
    "CIDMapOffset",
    "Chameleon",
    "CharStrings",
    "Copyright",
    "Encoding",
    "Erode",
    "ExpansionFactor",
    "FDArray",
    "FDBytes",
    "FSType",
    "FamilyBlues",
    "FamilyName",
    "FamilyOtherBlues",
    "FontBBox",
    "FontMatrix",
    "FontName",
    "FontType",
    "ForceBold",
    "ForceBoldThreshold",
    "FullName",
    "GDBytes",
    "GlyphDirectory",
    "ItalicAngle",
    "LanguageGroup",
    "Notice",
    "Ordering",
    "OrigFontType",
    "OtherBlues",
    "PaintType",
    "PostScript",
    "Private",
    "Registry",
    "RndStemUp",
    "RunInt",
    "SDBytes",
    "StdHW",
    "StdVW",
    "StemSnapH",
    "StemSnapV",
    "StrokeWidth",
    "SubrCount",
    "SubrMapOffset",
    "Subrs",
    "Supplement",
    "UIDBase",
    "UnderlinePosition",
    "UnderlineThickness",
    "UniqueID",
    "WasEmbedded",
    "Weight",
    "WeightVector",
    "XUID",
    "hires",
    "initialRandomSeed",
    "isFixedPitch",
    "lenIV",
    "version",
};

} // namespace t1
} // namespace fontlibs

namespace {

// Run and t1read_end_font index this table directly with an error code, so the order of the
// strings must follow the codes. The assertion below catches a wrong number of entries but not a
// swapped pair.
const char* const kErrors[] = {
    "no error",
    "client quit glyph parse",
    "client failed glyph parse",
    "charstring parse error",
    "out of memory",
    "can't read source stream",
    "tmp stream error",
    "PostScript parse error",
    "invalid encoding",
    "can't decrypt charstring",
    "unterminated charstring",
    "invalid /Subrs count",
    "invalid subr entry",
    "invalid char name",
    "invalid char entry",
    "invalid key value",
    "unsupported /FontType",
    "too many FDArray elements or key redefined",
    "unsupported /CIDFontType",
    "unsupported font type: Chameleon",
    "unsupported font type: hybrid",
    "CIDMapOffset missing",
    "SubrMapOffset missing",
    "CID 0 (notdef) missing",
    "unsupported StartData type",
    "requested glyph not in font",
    "invalid FontMatrix",
    "BlendDesignPositions missing",
    "BlendDesignMap missing",
    "WeightVector missing",
    "inconsitent MM geometry",
    "/GlyphDirectory CID out of range",
    "FD index out of range",
    "bad subr length",
    "bad charstring length",
};
static_assert(sizeof kErrors / sizeof kErrors[0] == t1readErrCount);

bool IsSep(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The 149 names of the standard encoding, sorted, with their codes.
struct StdName {
    const char* name;
    uint8_t code;
};
struct StdNames {
    StdName list[256];
    int count = 0;
    StdNames()
    {
        // Codes without a glyph name are left out, so a lookup of .notdef finds nothing and
        // StdCode returns -1 for it.
        for (int c = 0; c < 256; ++c)
            if (std::strcmp(kStdEncodingNames[c], ".notdef") != 0)
                list[count++] = StdName{kStdEncodingNames[c], (uint8_t)c};
        // StdCode searches with strcmp, so the list has to be sorted with the same comparison.
        std::sort(list, list + count,
                  [](const StdName& a, const StdName& b) { return std::strcmp(a.name, b.name) < 0; });
    }
};

// Maps a glyph name to its standard encoding code, or -1 when the name has none. The table is
// built on the first call and kept; the lower bound can land on the next larger name or on the
// end, which is why the hit is compared again.
int StdCode(const char* name)
{
    static const StdNames names;
    const StdName* end = names.list + names.count;
    const StdName* it = std::lower_bound(names.list, end, name,
                                         [](const StdName& a, const char* n) { return std::strcmp(a.name, n) < 0; });
    return it != end && std::strcmp(it->name, name) == 0 ? it->code : -1;
}

// Tells whether a decrypted charstring ends in a way the reader accepts. A last byte of 11 passes
// only with allowReturn, which StoreSubr sets and StoreGlyph does not. A last byte of 6 counts
// only directly after a 12, so a single byte 6 fails.
bool Terminated(const char* p, long n, bool allowReturn)
{
    if (n < 1)
        return false;
    uint8_t last = (uint8_t)p[n - 1];
    if (last == 10 || last == 14 || (allowReturn && last == 11))
        return true;
    return n >= 2 && (uint8_t)p[n - 2] == 12 && last == 6;
}

struct NameKey {
    t1readCtx_* r;
    const char* name;
};
// Compares a plain name with the name of the glyph that a byName element refers to. It goes
// through the string index rather than the text pointer of the glyph, because the pointers are not
// filled in until EndProcessing while CharStringsKey searches during parsing.
int CompareNameKey(const void* key, const void* elem, void*)
{
    auto* k = static_cast<const NameKey*>(key);
    int32_t g = *static_cast<const int32_t*>(elem);
    return std::strcmp(k->name, k->r->Str(k->r->glyphs[g].name.index));
}

} // namespace

// ---------------------------------------------------------------- basics

t1readCtx_::t1readCtx_(FontMemoryCallbacks* m, FontStreamCallbacks* s)
    : mem(*m), streams(*s), dnaMem(&mem, t1readErrNoMemory), in(&streams, t1readErrSrcStream)
{
    std::memset(&info, 0, sizeof info);
    std::memset(keySeen, 0, sizeof keySeen);
    // Filling with 0xFF makes every 16-bit entry 0xFFFF, the value tested later for "no name" in
    // encoding and "no glyph" in stdCodeToGlyph.
    std::memset(encoding, 0xFF, sizeof encoding);
    std::memset(stdCodeToGlyph, 0xFF, sizeof stdCodeToGlyph);
}

void t1readCtx_::Message(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    WriteMessageV(&streams, dbg, fmt, ap);
    va_end(ap);
}

// Writes a specific message and then leaves with the code. Setting messaged first keeps Run from
// adding the general text for the same failure.
void t1readCtx_::ErrorMsg(int code, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    WriteMessageV(&streams, dbg, fmt, ap);
    va_end(ap);
    messaged = true;
    Fail(code);
}

void t1readCtx_::PstFail(int rc)
{
    Message("(pst) %s", pstoken_error_text(rc));
    messaged = true;
    Fail(t1readErrPostScript);
}

// Loads the next token into tok, unless pending says that the current one was only looked at.
// Pushing back is just setting pending, so it reaches back one token and works only while tok is
// still untouched.
void t1readCtx_::Next()
{
    if (pending) {
        pending = false;
        return;
    }
    if (int rc = pstoken_next(pst, &tok))
        PstFail(rc);
}

// Appends a copy of the text to the string pool and returns its index, not a pointer, since the
// pool can move as it grows. Str turns the index into text when needed, and EndProcessing fills in
// the final pointers once no more strings are added. An empty text is replaced by a substitute
// name, so a stored string has at least one character.
int32_t t1readCtx_::AddString(const char* text, long length)
{
    static const char kSubstitute[] = "_null_name_substitute_";
    if (length <= 0) {
        Message("null charstring name");
        text = kSubstitute;
        length = (long)sizeof kSubstitute - 1;
    }
    int32_t index = stringOffsets.Count();
    // The offset is taken before Extend adds the characters, so it marks where this string starts.
    stringOffsets.Next() = stringChars.Count();
    char* d = stringChars.Extend((int32_t)length + 1);
    std::memcpy(d, text, (size_t)length);
    d[length] = '\0';
    return index;
}

// ---------------------------------------------------------------- values

void t1readCtx_::BadValue(int key)
{
    // This does not return: ErrorMsg leaves through the error frame, and ReadName, ReadInteger and
    // others end with a call to it instead of a return value. With several FDs the message also
    // names the current one.
    if (MultiFd())
        ErrorMsg(t1readErrKeyValue, "/%s bad value: FD[%d]", kKeyNames[key], currentFd);
    ErrorMsg(t1readErrKeyValue, "/%s bad value", kKeyNames[key]);
}

int32_t t1readCtx_::ReadString(int key)
{
    Next();
    if (tok.type != PSTokenString)
        BadValue(key);
    // Drops the two delimiters: a 9-character token (001.000) is stored as the 7 characters
    // 001.000.
    return AddString(tok.value + 1, tok.length - 2);
}

// Accepts a literal or a string. A literal loses only its leading slash, a string loses both
// delimiters.
int32_t t1readCtx_::ReadName(int key)
{
    Next();
    if (tok.type == PSTokenLiteral)
        return AddString(tok.value + 1, tok.length - 1);
    if (tok.type == PSTokenString)
        return AddString(tok.value + 1, tok.length - 2);
    BadValue(key);
}

long t1readCtx_::ReadInteger(int key)
{
    Next();
    if (tok.type == PSTokenInteger)
        return pstoken_int_value(pst, &tok);
    // An array in place of a number holds one value per master and is legal only after the blend
    // setup. BlendNumber must consume the whole token; anything left over makes the value bad.
    if ((tok.type == PSTokenArray || tok.type == PSTokenProcedure) && (flags & kMMSetup)) {
        double v;
        if (BlendNumber(key, tok.value, tok.length, &v) != tok.length)
            BadValue(key);
        // Adding 0.5 before floor rounds halves upward: 2.5 gives 3 and -2.5 gives -2.
        return TruncInt(std::floor(v + 0.5));
    }
    BadValue(key);
}

// Reads an integer, a real or a blended array. roundBlend affects only the blended case, so a
// plain real such as -12.5 comes back unrounded whatever the caller passes.
double t1readCtx_::ReadNumber(int key, bool roundBlend)
{
    Next();
    if (tok.type == PSTokenInteger)
        return (double)pstoken_int_value(pst, &tok);
    if (tok.type == PSTokenReal)
        return pstoken_real_value(pst, &tok);
    if ((tok.type == PSTokenArray || tok.type == PSTokenProcedure) && (flags & kMMSetup)) {
        double v;
        if (BlendNumber(key, tok.value, tok.length, &v) != tok.length)
            BadValue(key);
        return roundBlend ? std::floor(v + 0.5) : v;
    }
    BadValue(key);
}

// Reads true or false, or in a multiple-master font an array that BlendBoolean reduces against the
// threshold. HandleKey passes the current forceBoldThreshold for /ForceBold, so a
// /ForceBoldThreshold has to come earlier in the font to count.
bool t1readCtx_::ReadBoolean(int key, float threshold)
{
    Next();
    if (tok.type == PSTokenOperator && Is("true"))
        return true;
    if (tok.type == PSTokenOperator && Is("false"))
        return false;
    if (tok.type == PSTokenArray && (flags & kMMSetup))
        return BlendBoolean(key, threshold);
    BadValue(key);
}

// Parses the numbers of one array or procedure token into out and returns how many it stored.
// Fewer than min is an error, while values beyond max are dropped with a message. With blends set,
// an inner array is one blended value; otherwise inner brackets are skipped, so [[0 0][1000 1]]
// gives the four numbers 0 0 1000 1.
int t1readCtx_::ReadNumArray(int key, float* out, int min, int max, bool blends, bool warnEmpty, bool bboxRounding)
{
    Next();
    if (tok.type != PSTokenArray && tok.type != PSTokenProcedure)
        BadValue(key);
    const char* t = tok.value;
    long n = tok.length;
    int count = 0;
    char word[64];
    for (long i = 1; i < n;) {
        char c = t[i];
        if (IsSep(c) || c == ']' || c == '}') {
            ++i;
            continue;
        }
        double v;
        if (c == '[' || c == '{') {
            if (!blends) { // geometry arrays: the brackets only group
                ++i;
                continue;
            }
            if (!(flags & kMMSetup))
                BadValue(key);
            i += BlendNumber(key, t + i, n - i, &v);
            // Blended box corners are rounded outward so that the box does not shrink: 12.3
            // becomes 12 as one of the first two values and 13 as one of the last two. Plain
            // numbers keep their fraction.
            if (bboxRounding)
                v = count < 2 ? std::floor(v) : std::ceil(v);
        } else {
            long j = i;
            while (j < n && !IsSep(t[j]) && t[j] != ']' && t[j] != '}' && t[j] != '[' && t[j] != '{')
                ++j;
            long len = j - i;
            // Division is carried out on the values already stored. In [0.001 0 0 1 1000 div 0 0]
            // the count is 5 when div is met; out[3] becomes 1/1000 and the count drops to 4, so
            // the next number overwrites the divisor. Too few operands or a zero divisor is a bad
            // value.
            if (len == 3 && std::memcmp(t + i, "div", 3) == 0) {
                if (count < 2 || out[count - 1] == 0)
                    BadValue(key);
                out[count - 2] /= out[count - 1];
                --count;
                i = j;
                continue;
            }
            // The word needs room for its terminator, so 63 characters is the longest number
            // accepted.
            if (len >= (long)sizeof word)
                BadValue(key);
            std::memcpy(word, t + i, (size_t)len);
            word[len] = '\0';
            char* end = nullptr;
            v = ctutil_text_to_double(word, &end);
            // The conversion must stop exactly at the end of the word; otherwise something like
            // 12abc would be read as 12.
            if (end != word + len)
                BadValue(key);
            i = j;
        }
        if (count == max) {
            Message("/%s array too big (truncated)", kKeyNames[key]);
            break;
        }
        out[count++] = (float)v;
    }
    if (count < min)
        BadValue(key);
    if (count == 0 && warnEmpty)
        Message("/%s array empty (discarded)", kKeyNames[key]);
    return count;
}

// Integer counterpart of ReadNumArray, without nested arrays, div or blending. It copies the token
// into scratch and so destroys any charstring data held there.
int t1readCtx_::ReadIntArray(int key, int32_t* out, int min, int max)
{
    Next();
    if (tok.type != PSTokenArray && tok.type != PSTokenProcedure)
        BadValue(key);
    // A NUL-terminated copy for strtol.
    scratch.SetCount((int32_t)tok.length + 1);
    char* t = scratch.Data();
    std::memcpy(t, tok.value, (size_t)tok.length);
    t[tok.length] = '\0';
    int count = 0;
    // Starts past the opening bracket; the closing one is skipped like a separator.
    char* p = t + 1;
    for (;;) {
        while (IsSep(*p) || *p == ']' || *p == '}')
            ++p;
        if (*p == '\0')
            break;
        char* end = nullptr;
        long v = std::strtol(p, &end, 0);
        // No progress means that the text is not a number. Without this test the loop would stay
        // on the same character for good.
        if (end == p)
            BadValue(key);
        if (count == max) {
            Message("/%s array too big (truncated)", kKeyNames[key]);
            break;
        }
        out[count++] = (int32_t)v;
        p = end;
    }
    if (count < min)
        BadValue(key);
    return count;
}

// ---------------------------------------------------------------- keys

void t1readCtx_::DispatchKey(const char* name, long length)
{
    // A binary search, so kKeyNames must stay sorted by byte value: upper case before lower case,
    // and a prefix before the longer name. The position found is the key value that HandleKey
    // switches on, so a new name must be added to the table and to the key constants at the same
    // place.
    int lo = 0, hi = kKeyCount - 1, key = -1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        const char* k = kKeyNames[mid];
        size_t kl = std::strlen(k);
        int c = std::memcmp(name, k, std::min((size_t)length, kl));
        // When one name is a prefix of the other, the shorter sorts first. Blend against
        // BlendDesignMap agrees in 5 characters, then 5 < 14 gives -1 and the search goes on in
        // the lower half.
        if (c == 0)
            c = (size_t)length < kl ? -1 : (size_t)length > kl ? 1 : 0;
        if (c == 0) {
            key = mid;
            break;
        }
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    // Unknown keys are ignored; their value tokens are then read and passed over by MainLoop.
    if (key < 0)
        return;
    // In a CID font a key seen before may belong to the next font dictionary. NextFdOnRepeat has
    // to run before HandleKey, which takes its target record from the current FD on entry.
    if ((flags & kCID) && keySeen[key])
        NextFdOnRepeat(key);
    keySeen[key] = true;
    HandleKey(key);
}

// Reads the value of one key and stores it in the font, FD or Private record it belongs to. Values
// are checked by the Read methods, which leave with an error on a wrong type, so a field is
// assigned only after a good read.
void t1readCtx_::HandleKey(int key)
{
    PrivateDictInfo& priv = FdInfo().Private;
    switch (key) {
    case kversion: info.version.index = ReadString(key); break;
    case kNotice: info.Notice.index = ReadString(key); break;
    case kCopyright: info.Copyright.index = ReadString(key); break;
    case kFullName: info.FullName.index = ReadString(key); break;
    case kFamilyName: info.FamilyName.index = ReadString(key); break;
    case kWeight: info.Weight.index = ReadString(key); break;
    case kPostScript: info.PostScript.index = ReadString(key); break;
    case kBaseFontName: info.BaseFontName.index = ReadString(key); break;
    case kRegistry: info.Registry.index = ReadString(key); break;
    case kOrdering: info.Ordering.index = ReadString(key); break;
    case kFontName: FdInfo().FontName.index = ReadName(key); break;
    case kCIDFontName: info.CIDFontName.index = ReadName(key); break;
    case kisFixedPitch: info.isFixedPitch = ReadBoolean(key, 0.5f); break;
    case kWasEmbedded: info.WasEmbedded = ReadBoolean(key, 0.5f); break;
    case kForceBold: priv.ForceBold = ReadBoolean(key, forceBoldThreshold); break;
    case kItalicAngle: info.ItalicAngle = (float)ReadNumber(key, false); break;
    case kCIDFontVersion: info.CIDFontVersion = (float)ReadNumber(key, false); break;
    case kBlueScale: priv.BlueScale = (float)ReadNumber(key, false); break;
    case kBlueShift: priv.BlueShift = (float)ReadNumber(key, false); break;
    case kinitialRandomSeed: priv.initialRandomSeed = (float)ReadNumber(key, false); break;
    case kUnderlinePosition: info.UnderlinePosition = (float)ReadNumber(key, true); break;
    case kUnderlineThickness: info.UnderlineThickness = (float)ReadNumber(key, true); break;
    case kStrokeWidth: info.StrokeWidth = (float)ReadNumber(key, true); break;
    case kBlueFuzz: priv.BlueFuzz = (float)ReadNumber(key, true); break;
    case kExpansionFactor: priv.ExpansionFactor = (float)ReadNumber(key, true); break;
    case kForceBoldThreshold: forceBoldThreshold = (float)ReadNumber(key, true); break;
    case kUniqueID: info.UniqueID = (int32_t)ReadInteger(key); break;
    case kSupplement: info.Supplement = (int32_t)ReadInteger(key); break;
    case kCIDFontRevision: info.CIDFontRevision = (int32_t)ReadInteger(key); break;
    case kUIDBase: info.UIDBase = (int32_t)ReadInteger(key); break;
    case kFSType:
    case kCIDCount: {
        long v = ReadInteger(key);
        if (v < 0 || v > 65535)
            BadValue(key);
        (key == kFSType ? info.FSType : info.CIDCount) = (int32_t)v;
        break;
    }
    case kPaintType: FdInfo().PaintType = (int32_t)ReadInteger(key); break;
    case kLanguageGroup: priv.LanguageGroup = (int32_t)ReadInteger(key); break;
    case kRndStemUp: priv.LanguageGroup = 1; break;
    case klenIV: {
        long v = ReadInteger(key);
        // -1 stands for charstrings that are not encrypted: Decrypt then copies them unchanged,
        // and ReadCharData leaves lenIV out of its line count.
        if (v < -1 || v > 65535)
            BadValue(key);
        Fd().lenIV = (int32_t)v;
        break;
    }
    case kFontType:
        if (ReadInteger(key) != 1)
            Error(t1readErrFontType);
        break;
    case kFontBBox: ReadNumArray(key, info.FontBBox, 4, 4, true, false, true); break;
    case kBlueValues:
        priv.BlueValues.count = ReadNumArray(key, priv.BlueValues.values, 0, 14, true, false);
        Fd().blueValuesSeen = 1;
        break;
    case kOtherBlues: priv.OtherBlues.count = ReadNumArray(key, priv.OtherBlues.values, 0, 10, true, true); break;
    case kFamilyOtherBlues:
        priv.FamilyOtherBlues.count = ReadNumArray(key, priv.FamilyOtherBlues.values, 0, 10, true, true);
        break;
    case kFamilyBlues:
        // Without a weight vector only the first /FamilyBlues counts. The array of a repeated one
        // is not read here; MainLoop passes over it as a token of no interest.
        if (familyBluesSeen && weightVector.count == 0) {
            Message("duplicate /FamilyBlues (ignored)");
            break;
        }
        familyBluesSeen = true;
        priv.FamilyBlues.count = ReadNumArray(key, priv.FamilyBlues.values, 0, 14, true, true);
        break;
    case kStdHW:
    case kStdVW: {
        float v;
        // The array holds at most one value. An empty one leaves the field at the value it had.
        if (ReadNumArray(key, &v, 0, 1, true, true) == 1)
            (key == kStdHW ? priv.StdHW : priv.StdVW) = v;
        break;
    }
    case kStemSnapH: priv.StemSnapH.count = ReadNumArray(key, priv.StemSnapH.values, 0, 12, true, true); break;
    case kStemSnapV: priv.StemSnapV.count = ReadNumArray(key, priv.StemSnapV.values, 0, 12, true, true); break;
    case kXUID: info.XUID.count = ReadIntArray(key, info.XUID.values, 1, 16); break;
    case kBaseFontBlend: info.BaseFontBlend.count = ReadIntArray(key, info.BaseFontBlend.values, 1, 15); break;
    case kFontMatrix: FontMatrixKey(); break;
    case kOrigFontType: {
        Next();
        static const char* const kinds[] = {"/Type1", "/CID", "/TrueType", "/OCF"};
        int found = -1;
        // The position in kinds is the stored value, so /Type1 gives 0 and /OCF gives 3;
        // reordering the list would change the result that clients see.
        for (int i = 0; i < 4 && tok.type == PSTokenLiteral; ++i)
            if (Is(kinds[i]))
                found = i;
        if (found < 0)
            BadValue(key);
        info.OrigFontType = found;
        break;
    }
    case kEncoding: EncodingKey(); break;
    // Nothing to read, but DispatchKey has already marked the key as seen, and MainLoop needs that
    // mark to recognize a synthetic font.
    case kPrivate: break;
    case kSubrs: SubrsKey(); break;
    case kCharStrings: CharStringsKey(); break;
    case kDashBar:
        Next();
        // When the value is not a procedure the token goes back, so that MainLoop can handle it,
        // for instance as a key of its own.
        if (tok.type != PSTokenProcedure) {
            pending = true;
            break;
        }
        // The font's own read procedure shows how binary entries are written. If it calls
        // readhexstring, kHex makes ReadCharData expect hex digits instead of raw bytes. The bound
        // keeps the 13-byte comparison inside the token.
        for (long i = 0; i + 13 <= tok.length; ++i)
            if (std::memcmp(tok.value + i, "readhexstring", 13) == 0) {
                flags |= kHex;
                break;
            }
        break;
    case kErode: ErodeKey(); break;
    case kRunInt:
        Next();
        // /CCRun keeps the decryption that InitFdRecord set, /eCCRun switches this FD to the
        // double one, and other values are rejected. Decrypt uses the choice as each charstring is
        // stored, so it must be known before /Subrs and /CharStrings.
        if (tok.type == PSTokenLiteral && Is("/CCRun"))
            break;
        if (tok.type == PSTokenLiteral && Is("/eCCRun")) {
            Fd().decrypt = t1cstr_decrypt_double;
            break;
        }
        BadValue(key);
    case kWeightVector: weightVector.count = ReadNumArray(key, weightVector.v, 2, 16, false, false); break;
    case kBlendDesignPositions:
        designPositions.count = ReadNumArray(key, designPositions.v, 2, 64, false, false);
        break;
    case kBlendDesignMap: designMap.count = ReadNumArray(key, designMap.v, 4, 48, false, false); break;
    case kBlend: BlendSetup(); break;
    case kCIDInit: flags |= kCID; break;
    case kCIDFontType:
        if (ReadInteger(key) != 0)
            Error(t1readErrCIDFontType);
        break;
    case kCIDMapOffset: cidMapOffset = (int32_t)ReadInteger(key); break;
    case kFDBytes: fdBytes = (int32_t)ReadInteger(key); break;
    case kGDBytes: gdBytes = (int32_t)ReadInteger(key); break;
    case kFDArray: FDArrayKey(); break;
    case kSubrMapOffset: Fd().subrMapOffset = (int32_t)ReadInteger(key); break;
    case kSDBytes: Fd().sdBytes = (uint16_t)ReadInteger(key); break;
    case kSubrCount: Fd().subrCount = (uint16_t)ReadInteger(key); break;
    case kGlyphDirectory: GlyphDirectoryKey(); break;
    case kChameleon: Error(t1readErrChameleon);
    case khires: Error(t1readErrHybrid);
    default: break;
    }
}

void t1readCtx_::FontMatrixKey()
{
    float m[6];
    ReadNumArray(kFontMatrix, m, 6, 6, false, false);
    // In a CID font the matrix read before the FDArray belongs to the whole font, and later ones
    // belong to the current FD, where SetFontMatrix also takes the font-level matrix into account.
    if ((flags & kCID) && !fdArrayRead) {
        keySeen[kFontMatrix] = false; // the top-level matrix does not start a dictionary
        SetCIDFontMatrix(info.CIDFontMatrix, m);
        return;
    }
    FontDictInfo& fd = FdInfo();
    float mx = SetFontMatrix(fd.FontMatrix, info.CIDFontMatrix, m);
    // A negative result ends the work here and leaves UnitsPerEm as it was.
    if (mx < 0)
        return;
    // Written as a negated comparison so that a NaN is rejected along with zero; either would make
    // the division below useless.
    if (!(mx > 0))
        Error(t1readErrFontMatrix);
    // The unsigned 16-bit truncation, kept defined for absurd matrices.
    double upm = std::floor(1.0 / mx + 0.5);
    // UnitsPerEm is the rounded reciprocal: 0.001 gives 1000, and 1/2048 gives 2048.
    info.UnitsPerEm = upm >= 4294967296.0 ? 0 : (uint16_t)(uint32_t)upm;
}

// Reads either the name StandardEncoding or a vector of "dup code /name put" entries. The vector
// keeps string indexes, not glyphs, because the charstrings may not have been read yet;
// EndProcessing matches the names to glyphs. A malformed entry is reported and skipped, it does
// not end the font.
void t1readCtx_::EncodingKey()
{
    Next();
    if (tok.type == PSTokenOperator && Is("StandardEncoding")) {
        flags |= kStdEnc;
        return;
    }
    std::memset(encoding, 0xFF, sizeof encoding);
    // The token already read may itself be a dup or def, so the loop has to see it again.
    pending = true;
    for (;;) {
        Next();
        if (IsOp("def") || IsOp("readonly"))
            return;
        if (!IsOp("dup"))
            continue;
        Next();
        if (tok.type != PSTokenInteger) {
            Message("Invalid token in encoding vector (integer expected)");
            // The unexpected token goes back because it may be the dup of the next entry or the
            // closing def; swallowing it could lose an entry or miss the end.
            pending = true;
            continue;
        }
        long code = pstoken_int_value(pst, &tok);
        if (code < 0 || code >= 256) {
            Message("Invalid codepoint in encoding vector %ld", code);
            continue;
        }
        Next();
        if (tok.type != PSTokenLiteral) {
            Message("Invalid token in encoding vector (literal expected)");
            pending = true;
            continue;
        }
        int32_t name = AddString(tok.value + 1, tok.length - 1);
        Next();
        if (!IsOp("put")) {
            Message("put operator expected in encoding vector");
            pending = true;
            continue;
        }
        // 0xFFFF marks an unset code, so a string index that large cannot be stored. When a code
        // is listed twice the later name wins.
        if (name < 0xFFFF)
            encoding[code] = (uint16_t)name;
    }
}

// Reads the subroutine array into the current FD. Each entry is "dup index data" followed by an
// operator, or by noaccess and an operator; the first token other than dup ends the list and is
// pushed back. Any malformed entry is fatal, unlike in EncodingKey, since the position in the
// binary data would be in doubt.
void t1readCtx_::SubrsKey()
{
    Next();
    long count = tok.type == PSTokenInteger ? pstoken_int_value(pst, &tok) : -1;
    if (count < 0 || count >= 65536)
        ErrorMsg(t1readErrSubrsCount, "invalid /Subrs count");
    FdRecord& r = Fd();
    r.subrOffsets.SetCount((int32_t)count);
    // Offset 0 is the mark for an unset subroutine, so entries that the font leaves out stay
    // invalid instead of pointing at stale data.
    std::fill(r.subrOffsets.begin(), r.subrOffsets.end(), 0);
    // The range from begin to end covers the subroutines in the temporary stream;
    // t1read_get_fd_subrs hands it to clients.
    r.subrs.begin = r.subrs.end = (int32_t)tmpEnd;
    if (int rc = pstoken_find(pst, &tok, "array"))
        PstFail(rc);
    long entries = 0, index = -1;
    for (;;) {
        Next();
        if (!IsOp("dup")) {
            pending = true;
            break;
        }
        Next();
        bool ok = tok.type == PSTokenInteger;
        if (ok) {
            index = pstoken_int_value(pst, &tok);
            ok = index >= 0 && index < count;
        }
        long n = 0;
        // The chain stops at the first failure, so no data is read for an index outside the array.
        ok = ok && ReadCharData(&n);
        if (ok) {
            Next();
            ok = tok.type == PSTokenOperator;
            if (ok && Is("noaccess")) {
                Next();
                ok = tok.type == PSTokenOperator;
            }
        }
        if (!ok)
            ErrorMsg(t1readErrSubrEntry, "invalid subr entry [%ld]", index);
        // A repeated index simply gets a new offset: the last entry wins, and the bytes of the
        // earlier one stay unused in the stream.
        StoreSubr(currentFd, index, scratch.Data(), n);
        ++entries;
    }
    Fd().subrs.end = (int32_t)tmpEnd;
    if (entries > count)
        Message("duplicate subrs");
    else if (entries < count)
        Message("sparse /Subr array (invalidating unset entries)");
}

// Reads the glyph dictionary up to its end operator, keeping byName sorted by name as glyphs
// arrive. For a repeated name the first charstring is kept, the opposite of SubrsKey. It sets
// kGlyphsDone, which ends MainLoop, so keys after /CharStrings are not read.
void t1readCtx_::CharStringsKey()
{
    // Taken once from the first FD, so /LanguageGroup affects the glyph flags only if it came
    // before the charstrings.
    bool langGroup1 = fdDicts[0].Private.LanguageGroup == 1;
    if (int rc = pstoken_find(pst, &tok, "begin"))
        PstFail(rc);
    for (;;) {
        Next();
        if (IsOp("end"))
            break;
        if (tok.type != PSTokenLiteral)
            Error(t1readErrCharName);
        if (tok.length == 8 && std::memcmp(tok.value + 1, ".notdef", 7) == 0)
            flags |= kNotdef;
        int32_t name = AddString(tok.value + 1, tok.length - 1);
        NameKey key{this, Str(name)};
        size_t at = 0;
        // On a miss, at receives the place where the name belongs, and NewNamedGlyph inserts
        // there. Nothing may change byName between the two calls.
        bool dup = ctutil_search(&key, byName.Data(), (size_t)byName.Count(), sizeof(int32_t), CompareNameKey, &at,
                                 nullptr) != 0;
        if (dup)
            Message("duplicate charstring <%s> (discarded)", Str(name));
        long n = 0;
        // The data of a duplicate is read as well, because the tokenizer has to get past the
        // bytes. The glyph limit keeps real indexes below 0xFFFF, the mark for "no glyph".
        if (!ReadCharData(&n) || (!dup && glyphs.Count() >= 65535))
            ErrorMsg(t1readErrCharEntry, "invalid character entry <%s>", Str(name));
        if (!dup) {
            int32_t gi = NewNamedGlyph(name, at, langGroup1);
            int code = StdCode(Str(name));
            if (code >= 0)
                stdCodeToGlyph[code] = (uint16_t)gi;
            // The glyph is looked up by index again because adding it may have moved the array.
            // The data is still in scratch, which nothing since ReadCharData has written to.
            StoreGlyph(glyphs[gi], scratch.Data(), n);
        }
        Next();
        if (tok.type != PSTokenOperator)
            ErrorMsg(t1readErrCharEntry, "invalid character entry <%s>", Str(name));
    }
    // A font without .notdef gets one, placed after the glyphs that were read and not at index 0.
    // Its bytes are already plain, so StoreGlyph is told to skip decryption.
    if (!(flags & kNotdef)) {
        static const char kNotdefCs[] = {(char)139, (char)247, (char)142, 13, 14};
        int32_t name = AddString(".notdef", 7);
        NameKey key{this, Str(name)};
        size_t at = 0;
        ctutil_search(&key, byName.Data(), (size_t)byName.Count(), sizeof(int32_t), CompareNameKey, &at, nullptr);
        int32_t gi = NewNamedGlyph(name, at, langGroup1);
        StoreGlyph(glyphs[gi], kNotdefCs, 5, true, true);
        Message("missing .notdef glyph (inserted)");
    }
    flags |= kGlyphsDone;
}

// Takes two hints from the Erode procedure: the line ending of hex data, and a stem width to use
// when the font gives no /StdVW.
void t1readCtx_::ErodeKey()
{
    Next();
    if (tok.type != PSTokenProcedure) {
        pending = true;
        return;
    }
    // A carriage return inside the procedure is taken as the sign of two-character line ends,
    // which ReadCharData must count. The test needs kHex, so it works only when the -| key came
    // first.
    if ((flags & kHex) && std::memchr(tok.value, '\r', (size_t)tok.length))
        flags |= kHexCRLF;
    // An explicit /StdVW takes precedence. One that comes later also wins, as HandleKey overwrites
    // the value set here.
    if (keySeen[kStdVW])
        return;
    // The 16th white-space separated word of the procedure.
    const char* t = tok.value + 1;
    const char* end = tok.value + tok.length - 1;
    int word = 0;
    while (t < end) {
        while (t < end && IsSep(*t))
            ++t;
        if (t >= end)
            return;
        const char* w = t;
        while (t < end && !IsSep(*t))
            ++t;
        if (++word == 16) {
            char buf[32];
            size_t len = std::min((size_t)(t - w), sizeof buf - 1);
            std::memcpy(buf, w, len);
            buf[len] = '\0';
            long v = std::strtol(buf, nullptr, 10);
            if (v >= 0)
                FdInfo().Private.StdVW = (float)v;
            return;
        }
    }
}

// ---------------------------------------------------------------- charstrings

bool t1readCtx_::DecodeHex(const char* text, long n, long* length)
{
    // One byte per digit pair plus one for a lone last digit: 5 digits need 3 bytes, and 5 / 2 + 1
    // is 3. The result stays in scratch until the next user of that buffer.
    scratch.SetCount((int32_t)(n / 2 + 1));
    char* out = scratch.Data();
    long len = 0;
    int high = -1;
    for (long i = 0; i < n; ++i) {
        char c = text[i];
        if (IsSep(c) || c == '\0')
            continue;
        int v = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
        if (v < 0)
            return false;
        if (high < 0) {
            high = v;
        } else {
            out[len++] = (char)(high << 4 | v);
            high = -1;
        }
    }
    // A missing last digit counts as zero, as in PostScript hex strings: ABC gives the bytes AB
    // C0.
    if (high >= 0)
        out[len++] = (char)(high << 4);
    *length = len;
    return true;
}

bool t1readCtx_::DecodeA85(const char* text, long n, long* length)
{
    // Every 5 characters give 4 bytes, and the extra 4 cover a partial last group.
    scratch.SetCount((int32_t)(n / 5 * 4 + 4));
    char* out = scratch.Data();
    long len = 0;
    uint64_t group = 0;
    int k = 0;
    for (long i = 0; i < n; ++i) {
        char c = text[i];
        if (IsSep(c) || c == '\0')
            continue;
        if (c < '!' || c > 'u')
            return false; // "z" among them
        group = group * 85 + (uint64_t)(c - '!');
        if (++k == 5) {
            // Five characters can encode up to 85^5 - 1 = 4437053124, more than 32 bits hold. That
            // is why group has 64 bits and larger values are refused.
            if (group > 0xFFFFFFFFu)
                return false;
            for (int s = 24; s >= 0; s -= 8)
                out[len++] = (char)(group >> s);
            group = 0;
            k = 0;
        }
    }
    // A partial group of k characters carries k - 1 bytes, so a single character carries none and
    // is an error.
    if (k == 1)
        return false;
    if (k > 1) {
        // The missing characters count as the highest digit, 84, so that the kept bytes come out
        // right. For "5l" the digits are 20 and 75, giving 1775; three paddings make 1090685999,
        // whose top byte is 65, the single byte encoded.
        for (int pad = k; pad < 5; ++pad)
            group = group * 85 + 84;
        if (group > 0xFFFFFFFFu)
            return false;
        for (int b = 0; b < k - 1; ++b)
            out[len++] = (char)(group >> (24 - 8 * b));
    }
    *length = len;
    return true;
}

// Reads one charstring, still encrypted, into scratch. It can be a hex string, an ASCII85 string,
// or a length followed by a read operator and the data. It returns false on malformed input so
// that the caller can name the entry, while tokenizer failures leave at once.
bool t1readCtx_::ReadCharData(long* length)
{
    Next();
    if (tok.type == PSTokenHexString)
        return DecodeHex(tok.value + 1, tok.length - 2, length);
    if (tok.type == PSTokenASCII85)
        return DecodeA85(tok.value + 2, tok.length - 4, length);
    if (tok.type != PSTokenInteger)
        return false;
    long n = pstoken_int_value(pst, &tok);
    if (n < 1 || n > 65535)
        return false;
    Next();
    if (tok.type != PSTokenOperator)
        return false;
    char* data = nullptr;
    // Exactly one byte separates the operator from the data. It has to be taken as binary, since
    // the data may itself start with a byte that looks like white space.
    if (int rc = pstoken_get_binary(pst, 1, &data)) // the separator
        PstFail(rc);
    if (!(flags & kHex)) {
        if (int rc = pstoken_get_binary(pst, n, &data))
            PstFail(rc);
        scratch.SetCount((int32_t)n);
        std::memcpy(scratch.Data(), data, (size_t)n);
        *length = n;
        return true;
    }
    long lenIV = Fd().lenIV;
    // Hex data is broken into lines, and the line ends count among the characters to fetch. With n
    // = 68, lenIV = 4 and one-character line ends, q is 63 / 32 = 1 and 2 * 68 + 1 = 137
    // characters are read; with two-character line ends it is 138. A negative q, from data shorter
    // than lenIV, counts as 0.
    long q = lenIV == -1 ? (n - 1) / 32 : (n - lenIV - 1) / 32;
    long k = (flags & kHexCRLF) ? 2 : 1;
    long chars = 2 * n + k * std::max(q, 0L);
    if (int rc = pstoken_get_binary(pst, chars, &data))
        PstFail(rc);
    long got = 0;
    // The decoded length must equal the announced one; a difference shows that the line ends were
    // counted wrongly or the data is damaged.
    if (!DecodeHex(data, chars, &got) || got != n)
        return false;
    *length = n;
    return true;
}

// Leaves the plain charstring in the plain buffer, where it stays until the next call. The data is
// only copied when the FD has no encryption or forceClear says that the bytes are already plain.
bool t1readCtx_::Decrypt(int fd, const char* data, long n, long* length, bool forceClear)
{
    FdRecord& r = fdRecords[fd];
    plain.SetCount((int32_t)n + 1);
    if (r.lenIV == -1 || forceClear) {
        std::memmove(plain.Data(), data, (size_t)n);
        *length = n;
        return true;
    }
    long len = n;
    if (r.decrypt(r.lenIV, &len, data, plain.Data()) != 0)
        return false;
    *length = len;
    return true;
}

// Appends to the temporary stream and returns the offset where the data starts. tmpEnd is the
// logical end, and the stream is repositioned only when tmpSeek says that something has moved it.
long t1readCtx_::WriteTmp(const char* data, long n)
{
    if (tmpSeek) {
        if (streams.seek(&streams, tmp, tmpEnd) != 0)
            Error(t1readErrTmpStream);
        tmpSeek = false;
    }
    if (n > 0 && streams.write(&streams, tmp, (size_t)n, data) != (size_t)n)
        Error(t1readErrTmpStream);
    long at = tmpEnd;
    tmpEnd += n;
    // Offsets are stored in 32-bit fields of glyphs and subroutines, so a longer stream could not
    // be addressed.
    if (tmpEnd > INT32_MAX)
        Error(t1readErrTmpStream);
    return at;
}

// Decrypts one subroutine, appends it to the temporary stream and records its offset. An
// unterminated one only gets the mark 1, so the font stays usable as long as no glyph calls it; in
// StoreGlyph the same defect is fatal.
void t1readCtx_::StoreSubr(int fd, long index, const char* data, long n, bool clear)
{
    long len = 0;
    if (!Decrypt(fd, data, n, &len, clear)) {
        if (fd == 0)
            ErrorMsg(t1readErrDecrypt, "can't decrypt subr[%ld]", index);
        ErrorMsg(t1readErrDecrypt, "can't decrypt FD[%d].subr[%ld]", fd, index);
    }
    FdRecord& r = fdRecords[fd];
    if (!Terminated(plain.Data(), len, true)) {
        if (fd == 0)
            Message("unterminated charstring subr[%ld] (invalidating)", index);
        else
            Message("unterminated charstring FD[%d].subr[%ld] (invalidating)", fd, index);
        r.subrOffsets[(int32_t)index] = 1;
        return;
    }
    r.subrOffsets[(int32_t)index] = (int32_t)WriteTmp(plain.Data(), len);
}

// Decrypts a glyph's charstring, writes it to the temporary stream and sets the glyph's range,
// whose end is exclusive. A failure names the glyph by CID or by name, so the flags, FD and name
// must be set before the call.
void t1readCtx_::StoreGlyph(GlyphInfo& g, const char* data, long n, bool advance, bool clear)
{
    long len = 0;
    bool cid = (g.flags & GlyphFlagCID) != 0;
    if (!Decrypt(g.fdIndex, data, n, &len, clear)) {
        if (cid)
            ErrorMsg(t1readErrDecrypt, "can't decrypt CID-%d", g.cid);
        ErrorMsg(t1readErrDecrypt, "can't decrypt <%s>", Str(g.name.index));
    }
    if (!Terminated(plain.Data(), len, false)) {
        if (cid)
            ErrorMsg(t1readErrUnterminated, "unterminated charstring CID-%d", g.cid);
        ErrorMsg(t1readErrUnterminated, "unterminated charstring <%s>", Str(g.name.index));
    }
    long at = WriteTmp(plain.Data(), len);
    // Without advance the logical end goes back to the start of this charstring. The bytes stay
    // readable until the next write, and that write has to seek first.
    if (!advance) {
        tmpEnd = at; // a scratch area that the next delivery reuses
        tmpSeek = true;
    }
    g.charstringBegin = (int32_t)at;
    g.charstringEnd = (int32_t)(at + len);
}

// Appends a glyph with default values and its own index. The reference holds only until the next
// glyph is added, because the array may move.
GlyphInfo& t1readCtx_::NewGlyph()
{
    int32_t index = glyphs.Count();
    GlyphInfo& g = glyphs.Next();
    absfont_init_glyph_info(&g);
    g.glyphIndex = (uint16_t)index;
    return g;
}

int32_t t1readCtx_::NewNamedGlyph(int32_t name, size_t at, bool langGroup1)
{
    GlyphInfo& g = NewGlyph();
    g.name.index = name;
    if (langGroup1)
        g.flags |= GlyphFlagLangGroup1;
    int32_t gi = g.glyphIndex;
    byName.Next();
    int32_t* b = byName.Data();
    // Opens a gap at the insertion point. With byName holding 2, 0 and glyph 3 belonging at
    // position 1, one element moves up and the result is 2, 3, 0, so the order by name holds for
    // the next search.
    std::memmove(b + at + 1, b + at, (byName.Count() - 1 - at) * sizeof(int32_t));
    b[at] = gi;
    return gi;
}

// Adds a CID glyph without a byName entry; EndProcessing builds that index once all glyphs are
// known. The FD must already exist, as its language group is read here.
GlyphInfo& t1readCtx_::NewCidGlyph(long cid, uint32_t fd)
{
    GlyphInfo& g = NewGlyph();
    g.flags = GlyphFlagCID;
    g.cid = (uint16_t)cid;
    g.fdIndex = (uint8_t)fd;
    if (fdDicts[(int32_t)fd].Private.LanguageGroup == 1)
        g.flags |= GlyphFlagLangGroup1;
    return g;
}

// ---------------------------------------------------------------- font

void t1readCtx_::ResetTmp()
{
    // Offsets 0 and 1 hold zeros: they mark unset and invalidated
    // subroutines, and a call to one fails as an invalid operator.
    static const char kZeros[2] = {0, 0};
    // Real charstrings thus start at offset 2 and cannot be confused with the two marks. Whatever
    // the stream held before is overwritten from here on.
    if (streams.seek(&streams, tmp, 0) != 0 || streams.write(&streams, tmp, 2, kZeros) != 2)
        Error(t1readErrTmpStream);
    tmpEnd = 2;
    tmpSeek = false;
}

// Gives an FD the state it has before any key is read: no subroutines, a lenIV of 4, the normal
// decryption and default dictionary values. It is needed for reused records too, which still hold
// values of an earlier font.
void t1readCtx_::InitFdRecord(int i)
{
    FdRecord& r = fdRecords[i];
    r.subrOffsets.Init(dna, 300, 300, true);
    r.subrOffsets.Clear();
    r.subrs.begin = r.subrs.end = 0;
    std::memset(&r.args, 0, sizeof r.args);
    r.lenIV = 4;
    r.decrypt = t1cstr_decrypt;
    r.subrMapOffset = -1;
    r.subrCount = 0;
    r.sdBytes = 0;
    r.blueValuesSeen = 0;
    absfont_init_font_dict(&fdDicts[i]);
}

// Called when the font turns out to wrap a second one. The outer font's names, angle, ID and
// matrix are set aside and the dictionaries are cleared, so that the keys of the inner font fill
// them; EndProcessing puts the saved values back.
void t1readCtx_::StartSynthetic()
{
    synthetic.fontName = fdDicts[0].FontName.index;
    synthetic.fullName = info.FullName.index;
    synthetic.italicAngle = info.ItalicAngle;
    synthetic.uniqueID = info.UniqueID;
    synthetic.matrix = fdDicts[0].FontMatrix;
    absfont_init_font_info(&info);
    absfont_init_font_dict(&fdDicts[0]);
    // The inner font repeats the same keys, so the marks of the outer one are cleared.
    // familyBluesSeen must go with them, or the inner /FamilyBlues would be dropped as a
    // duplicate.
    std::memset(keySeen, 0, sizeof keySeen);
    familyBluesSeen = false;
    ResetTmp();
    fdRecords[0].subrOffsets.Clear();
    flags |= kSynthetic;
}

// Reads tokens until CharStringsKey or the CID data sets kGlyphsDone. Literals are offered as
// keys, currentfile switches the tokenizer into and out of the encrypted section, and other tokens
// are passed over.
void t1readCtx_::MainLoop()
{
    while (!(flags & kGlyphsDone)) {
        Next();
        switch (tok.type) {
        case PSTokenLiteral: DispatchKey(tok.value + 1, tok.length - 1); break;
        case PSTokenString:
            if (Is("(Hex)") || Is("(Binary)"))
                StartData();
            break;
        case PSTokenOperator:
            if (Is("currentfile")) {
                Next();
                int rc = 0;
                if (IsOp("eexec"))
                    rc = pstoken_begin_eexec(pst);
                else if (IsOp("closefile"))
                    rc = pstoken_end_eexec(pst);
                if (rc)
                    PstFail(rc);
            } else if (Is("FontDirectory") && keySeen[kPrivate] && !(flags & kSynthetic)) {
                StartSynthetic();
            }
            break;
        default: break;
        }
    }
}

// Gives a glyph one more code. kMultiCode records that some glyph has a chained list, which lets
// FreeExtraCodes return early for fonts without any.
void t1readCtx_::AddCode(GlyphInfo& g, int code)
{
    bool listed = false;
    if (!AddGlyphCode(g, code, freeCodeNodes, mem, listed))
        Error(t1readErrNoMemory);
    if (listed)
        flags |= kMultiCode;
}

// Moves the chained code nodes to the free list, from which AddCode takes them again; the memory
// itself is released in t1read_free. It reads the glyph array, so it must run before that array is
// cleared or freed.
void t1readCtx_::FreeExtraCodes()
{
    if (!(flags & kMultiCode))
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
    flags &= ~kMultiCode;
}

// Turns what was parsed into what clients and the charstring parser use. Synthetic values and
// instance names come first, then the string pointers, the parser arguments of each FD, and last
// either the CID index or the character codes.
void t1readCtx_::EndProcessing()
{
    if (flags & kSynthetic) {
        info.SyntheticBaseFontName.index = fdDicts[0].FontName.index;
        fdDicts[0].FontName.index = synthetic.fontName;
        fdDicts[0].FontMatrix = synthetic.matrix;
        info.FullName.index = synthetic.fullName;
        info.ItalicAngle = synthetic.italicAngle;
        info.UniqueID = synthetic.uniqueID;
        info.flags |= FontInfoFlagSynthetic;
    }
    // Runs before the pointers below are filled in, so that they pick up the names set for the
    // instance.
    if (flags & kMMSetup)
        NameInstance();
    FontString* texts[] = {&info.version,     &info.Notice,       &info.Copyright,
                           &info.FullName,    &info.FamilyName,   &info.Weight,
                           &info.PostScript,  &info.BaseFontName, &info.SyntheticBaseFontName,
                           &info.CIDFontName, &info.Registry,     &info.Ordering};
    for (FontString* s : texts)
        FillText(*s);
    for (int32_t i = 0; i < fdDicts.Count(); ++i)
        FillText(fdDicts[i].FontName);
    for (int32_t i = 0; i < fdRecords.Count(); ++i) {
        FdRecord& r = fdRecords[i];
        T1ParseArgs& a = r.args;
        a.flags = (flags & T1ReadExpandSeac) ? T1C_EXPAND_SEAC : 0;
        a.src = tmp;
        a.streams = &streams;
        a.subrs.count = r.subrOffsets.Count();
        a.subrs.offsets = r.subrOffsets.Data();
        a.lookupCtx = this;
        a.getStdEncGlyphOffset = &StdCodeOffset;
        const FontMatrixArray& fm = fdDicts[i].FontMatrix;
        if ((flags & T1ReadApplyMatrix) && fm.count != 0) {
            // The matrix is scaled to font units, so the usual 0.001 with 1000 units per em
            // becomes 1 and leaves the coordinates as they are.
            for (int k = 0; k < 6; ++k)
                a.matrix[k] = fm.values[k] * (float)info.UnitsPerEm;
            a.flags |= T1C_USE_MATRIX;
        }
        if (!(flags & kMMSetup))
            a.nMasters = 1;
        if (!r.blueValuesSeen)
            Message("/BlueValues missing: FD[%ld]", (long)i);
    }
    info.FDArray.count = fdDicts.Count();
    info.FDArray.array = fdDicts.Data();
    info.GlyphCount = glyphs.Count();
    absfont_check_font_info(dbg ? &check : nullptr, &info);
    if (flags & kCID) {
        info.CIDFontMatrix.count = 0;
        info.flags |= FontInfoFlagCID;
        info.SourceFontType = abfSrcCIDType1;
        // Glyphs by CID for the lookup, whatever order they came in.
        int32_t n = glyphs.Count();
        // byName is empty in a CID font and is reused here as the index by CID. Name searches must
        // therefore be refused for such fonts, as t1read_get_glyph_by_name does.
        byName.SetCount(n);
        for (int32_t g = 0; g < n; ++g)
            byName[g] = g;
        ctutil_sort(
            byName.Data(), (size_t)n, sizeof(int32_t),
            [](const void* a, const void* b, void* ctx) {
                auto* r = static_cast<t1readCtx_*>(ctx);
                int ca = r->glyphs[*static_cast<const int32_t*>(a)].cid;
                int cb = r->glyphs[*static_cast<const int32_t*>(b)].cid;
                if (ca != cb)
                    return ca - cb;
                // Equal CIDs are ordered by glyph index, so the result does not depend on how the
                // sort treats ties.
                return *static_cast<const int32_t*>(a) - *static_cast<const int32_t*>(b);
            },
            this);
        return;
    }
    info.SourceFontType = abfSrcType1;
    for (int32_t g = 0; g < glyphs.Count(); ++g)
        FillText(glyphs[g].name);
    // Reads the text pointers, so it may be used only after the loop above has filled them.
    auto notdef = [](const GlyphInfo& g) { return std::strcmp(g.name.text, ".notdef") == 0; };
    if (flags & kStdEnc) {
        for (int32_t g = 0; g < glyphs.Count(); ++g) {
            int code = StdCode(glyphs[g].name.text);
            if (code >= 0 && !notdef(glyphs[g]))
                AddCode(glyphs[g], code);
        }
        return;
    }
    // Goes by code, so a glyph listed twice collects both: /space at 32 and at 160 ends up as one
    // glyph with two codes. Names without a glyph are skipped, and .notdef gets no code.
    for (int code = 0; code < 256; ++code) {
        if (encoding[code] == 0xFFFF)
            continue;
        NameKey key{this, Str(encoding[code])};
        size_t at;
        if (!ctutil_search(&key, byName.Data(), (size_t)byName.Count(), sizeof(int32_t), CompareNameKey, &at, nullptr))
            continue;
        GlyphInfo& g = glyphs[byName[(int32_t)at]];
        if (!notdef(g))
            AddCode(g, code);
    }
}

// Resets the state left by the last font, opens the source at origin and reads the font to the end
// of its glyphs. It can follow a font that failed halfway, so it does not rely on t1read_end_font
// having been called.
void t1readCtx_::BeginFont(long beginFlags, long origin, const float* dv)
{
    // Must come first: the assignment to flags drops kMultiCode and glyphs.Clear drops the list
    // heads, after which the nodes could no longer be found.
    FreeExtraCodes();
    if (pstoken_stream(pst))
        pstoken_end(pst); // a failed earlier font left its source open
    // Keeps only the low 16 bits of the caller's value and clears the flags set while reading the
    // previous font.
    flags = (uint32_t)beginFlags & 0xFFFFu;
    absfont_init_font_info(&info);
    fdRecords.SetCount(1);
    fdDicts.SetCount(1);
    InitFdRecord(0);
    currentFd = 0;
    fdArrayRead = false;
    familyBluesSeen = false;
    cidFromSource = false;
    glyphs.Clear();
    byName.Clear();
    cidStored.Clear();
    stringOffsets.Clear();
    stringChars.Clear();
    std::memset(keySeen, 0, sizeof keySeen);
    cidMapOffset = fdBytes = gdBytes = -1;
    std::memset(stdCodeToGlyph, 0xFF, sizeof stdCodeToGlyph);
    std::memset(encoding, 0xFF, sizeof encoding);
    forceBoldThreshold = 0.5f;
    designVector = dv;
    weightVector.count = designPositions.count = designMap.count = 0;
    synthetic = {};
    pending = false;
    src = nullptr;
    in.Bind(nullptr);
    // Has to precede MainLoop, because the first subroutine or glyph is written at tmpEnd.
    ResetTmp();
    if (int rc = pstoken_begin(pst, origin))
        PstFail(rc);
    pstoken_set_debug(pst, (flags & T1ReadTraceTokens) ? 1 : 0);
    MainLoop();
    EndProcessing();
}

// ---------------------------------------------------------------- delivery

long t1readCtx_::StdCodeOffset(void* ctx, int code)
{
    // Called by the charstring parser to find the parts of an accented character. It returns the
    // offset in the temporary stream, or -1 when the font has no such glyph or is CID-keyed.
    auto* r = static_cast<t1readCtx_*>(ctx);
    if (code < 0 || code > 255 || (r->flags & kCID))
        return -1;
    uint16_t g = r->stdCodeToGlyph[code];
    if (g == 0xFFFF || g >= r->glyphs.Count())
        return -1;
    return r->glyphs[g].charstringBegin;
}

// Announces one glyph, parses its charstring if the client wants it and closes it with endGlyph.
// The client's answer may also skip the glyph or stop the whole operation. endGlyph is not called
// for a skipped glyph or after a parse error.
void t1readCtx_::Deliver(int32_t gi, GlyphCallbacks* cb)
{
    GlyphInfo& g = glyphs[gi];
    int result = cb->beginGlyph(cb, &g);
    // Set before the answer is examined, so a skipped glyph counts as seen too.
    g.flags |= GlyphFlagSeen;
    FdRecord& fd = fdRecords[g.fdIndex < fdRecords.Count() ? g.fdIndex : 0];
    T1ParseArgs& a = fd.args;
    // The arguments are shared by the glyphs of an FD. The width-only flag must be cleared
    // explicitly, or it would carry over from an earlier glyph.
    if (result == GlyphContinue)
        a.flags &= ~T1C_WIDTH_ONLY;
    else if (result == GlyphWidthOnly)
        a.flags |= T1C_WIDTH_ONLY;
    else if (result == GlyphSkip)
        return;
    else if (result == GlyphQuit)
        Error(t1readErrClientQuit);
    else if (result == GlyphFail)
        Error(t1readErrClientFail);
    bool fromSource = (g.flags & GlyphFlagCID) && cidFromSource && !cidStored[gi];
    // Saved before BringCidGlyph replaces the range. Unless the client asked to keep CID
    // charstrings, the source range is restored below and the next delivery fetches the data
    // again.
    int32_t srcBegin = g.charstringBegin, srcEnd = g.charstringEnd;
    if (fromSource)
        BringCidGlyph(g);
    // Set again after BringCidGlyph, so that the parser gets the current subroutine offsets and
    // not an address from before the array changed.
    a.src = tmp;
    a.streams = &streams;
    a.subrs.count = fd.subrOffsets.Count();
    a.subrs.offsets = fd.subrOffsets.Data();
    cb->info = &g;
    int rc = t1cstr_parse(g.charstringBegin, &a, cb);
    tmpSeek = true; // the parser moved the stream
    if (fromSource && !(flags & T1ReadKeepCidCharstrings)) {
        g.charstringBegin = srcBegin;
        g.charstringEnd = srcEnd;
    } else if (fromSource) {
        cidStored[gi] = 1;
    }
    if (rc != 0) {
        if (g.flags & GlyphFlagCID)
            Message("(t1c) %s <cid-%hu>", t1cstr_error_text(rc), g.cid);
        else
            Message("(t1c) %s <%s>", t1cstr_error_text(rc), g.name.text ? g.name.text : "");
        messaged = true;
        Error(t1readErrCstrParse);
    }
    cb->endGlyph(cb);
}

// ---------------------------------------------------------------- interface

namespace {

// Runs a reading operation under the error frame; a failure without its
// own message writes the code's text.
template <class F>
int Run(t1readCtx_* ctx, F&& fn)
{
    ctx->messaged = false;
    int rc = Guard(t1readErrNoMemory, fn);
    if (rc != 0 && rc != t1readErrNoGlyph) {
        if (!ctx->messaged)
            ctx->Message("%s", kErrors[rc]);
        ctx->lastError = rc;
    }
    return rc;
}

void FreeArrays(t1readCtx_* ctx)
{
    // Goes by capacity, not count: BeginFont shrinks the count to 1, and records beyond it may
    // still own offset arrays from an earlier font.
    for (int32_t i = 0; i < ctx->fdRecords.da.capacity; ++i)
        ctx->fdRecords.da.elements[i].subrOffsets.Free();
    ctx->fdRecords.Free();
    ctx->fdDicts.Free();
    ctx->glyphs.Free();
    ctx->byName.Free();
    ctx->cidStored.Free();
    ctx->stringOffsets.Free();
    ctx->stringChars.Free();
    ctx->scratch.Free();
    ctx->plain.Free();
}

} // namespace

extern "C" {

t1readCtx t1read_new(FontMemoryCallbacks* memory, FontStreamCallbacks* streams, int version, int s1, int s2, int s3,
                     int s4, int s5, int s6)
{
    if (!memory || !memory->manage || !streams || !CheckCreateArgs(version, T1READ_VERSION, s1, s2, s3, s4, s5, s6))
        return nullptr;
    auto* ctx = ClientNew<t1readCtx_>(memory, memory, streams);
    if (!ctx)
        return nullptr;
    ctx->dna = NewRaisingDynarr(ctx->dnaMem);
    ctx->pst = pstoken_new(&ctx->mem, &ctx->streams, FONT_SRC_STREAM_ID, PSTOKEN_VERSION, FONTLIB_CHECK_ARGS);
    // The temporary stream is opened only when both helpers exist, so the failure path below has
    // no stream to close.
    if (ctx->dna && ctx->pst)
        ctx->tmp = ctx->streams.open(&ctx->streams, FONT_TMP_STREAM_ID, 0);
    if (!ctx->dna || !ctx->pst || !ctx->tmp) {
        pstoken_free(ctx->pst);
        DeleteModuleCtx(ctx);
        return nullptr;
    }
    ctx->fdRecords.Init(ctx->dna, 1, 20);
    // New records are zeroed, so FreeArrays finds an empty offset array in those that InitFdRecord
    // never set up.
    ctx->fdRecords.da.init_elements = [](void*, int32_t n, void* first) {
        std::memset(first, 0, (size_t)n * sizeof(t1readCtx_::FdRecord));
    };
    ctx->fdDicts.Init(ctx->dna, 1, 20);
    ctx->glyphs.Init(ctx->dna, 256, 1000);
    ctx->byName.Init(ctx->dna, 256, 1000);
    ctx->cidStored.Init(ctx->dna, 256, 1000);
    ctx->stringOffsets.Init(ctx->dna, 50, 200);
    ctx->stringChars.Init(ctx->dna, 1500, 6000);
    ctx->scratch.Init(ctx->dna, 250, 750);
    ctx->plain.Init(ctx->dna, 250, 750);
    BindDictCheck(ctx);
    // The debug stream is optional. When it does not open, creation still succeeds and
    // EndProcessing runs the dictionary check without a reporter.
    ctx->dbg = ctx->streams.open(&ctx->streams, FONT_DBG_STREAM_ID, 0);
    return ctx;
}

// Accepts null. The order matters: code nodes are collected while the glyphs still exist, the free
// list is then released, the token source is closed before its tokenizer, and the context goes
// last because the memory and stream callbacks live in it.
void t1read_free(t1readCtx ctx)
{
    if (!ctx)
        return;
    ctx->FreeExtraCodes();
    FreeArrays(ctx);
    while (GlyphEncoding* n = ctx->freeCodeNodes) {
        ctx->freeCodeNodes = n->next;
        ctx->mem.manage(&ctx->mem, n, 0);
    }
    if (pstoken_stream(ctx->pst))
        pstoken_end(ctx->pst);
    pstoken_free(ctx->pst);
    if (ctx->tmp)
        ctx->streams.close(&ctx->streams, ctx->tmp);
    if (ctx->dbg)
        ctx->streams.close(&ctx->streams, ctx->dbg);
    DeleteModuleCtx(ctx);
}

// Reads the font and, on success, points info at the record inside the context. That record
// belongs to the context and is overwritten by the next call; on failure *info is left alone.
int t1read_begin_font(t1readCtx ctx, long flags, long origin, AbstractFontInfo** info, float* design_vector)
{
    if (!ctx)
        return t1readErrSrcStream;
    return Run(ctx, [&] {
        ctx->BeginFont(flags, origin, design_vector);
        if (info)
            *info = &ctx->info;
    });
}

int t1read_iterate_glyphs(t1readCtx ctx, GlyphCallbacks* glyph)
{
    // Delivers in the order the glyphs were stored. The first error, including a quit by the
    // client, ends the loop, and the glyphs after it keep their seen flags unchanged.
    return Run(ctx, [&] {
        for (int32_t g = 0; g < ctx->glyphs.Count(); ++g)
            ctx->Deliver(g, glyph);
    });
}

int t1read_get_glyph_by_tag(t1readCtx ctx, unsigned short tag, GlyphCallbacks* glyph)
{
    // The tag is the glyph index, so valid tags run from 0 to the count minus 1.
    if (tag >= ctx->glyphs.Count())
        return t1readErrNoGlyph;
    return Run(ctx, [&] { ctx->Deliver(tag, glyph); });
}

int t1read_get_glyph_by_name(t1readCtx ctx, const char* name, GlyphCallbacks* glyph)
{
    // In a CID font byName is sorted by CID and its glyphs have no names, so a search by name
    // would make no sense there.
    if ((ctx->flags & kCID) || !name)
        return t1readErrNoGlyph;
    NameKey key{ctx, name};
    size_t at;
    if (!ctutil_search(&key, ctx->byName.Data(), (size_t)ctx->byName.Count(), sizeof(int32_t), CompareNameKey, &at,
                       nullptr))
        return t1readErrNoGlyph;
    return Run(ctx, [&] { ctx->Deliver(ctx->byName[(int32_t)at], glyph); });
}

int t1read_get_glyph_by_cid(t1readCtx ctx, unsigned short cid, GlyphCallbacks* glyph)
{
    if (!(ctx->flags & kCID))
        return t1readErrNoGlyph;
    int32_t g = ctx->FindCid(cid);
    if (g < 0)
        return t1readErrNoGlyph;
    return Run(ctx, [&] { ctx->Deliver(g, glyph); });
}

// Looks up the glyph whose name has this code in the standard encoding, whatever the font's own
// encoding says. The same two tests as in StdCodeOffset keep the unset mark from being used as an
// index.
int t1read_get_glyph_by_std_code(t1readCtx ctx, int code, GlyphCallbacks* glyph)
{
    if (code < 0 || code >= 256 || (ctx->flags & kCID) || ctx->stdCodeToGlyph[code] == 0xFFFF ||
        ctx->stdCodeToGlyph[code] >= ctx->glyphs.Count())
        return t1readErrNoGlyph;
    return Run(ctx, [&] { ctx->Deliver(ctx->stdCodeToGlyph[code], glyph); });
}

int t1read_reset_seen(t1readCtx ctx)
{
    for (int32_t g = 0; g < ctx->glyphs.Count(); ++g)
        ctx->glyphs[g].flags &= (uint16_t)~GlyphFlagSeen;
    return 0;
}

// Returns the weights of the current instance, owned by the context. For a font with a single
// master, or before any font has been read, the result is null and the count 0.
float* t1read_get_weight_vector(t1readCtx ctx, int* count)
{
    if (ctx->currentFd >= ctx->fdRecords.Count()) { // no font read yet
        *count = 0;
        return nullptr;
    }
    T1ParseArgs& a = ctx->Fd().args;
    if (a.nMasters <= 1) {
        *count = 0;
        return nullptr;
    }
    *count = a.nMasters;
    return a.WV;
}

// Gives the subroutine offsets of one FD and the stretch of the temporary stream they lie in, both
// owned by the context. Offsets 0 and 1 in the table mark unset and invalidated entries and do not
// point at charstrings.
const T1SubrTable* t1read_get_fd_subrs(t1readCtx ctx, int fd, const T1ReadRange** range)
{
    if (fd < 0 || fd >= ctx->fdRecords.Count()) {
        *range = nullptr;
        return nullptr;
    }
    t1readCtx_::FdRecord& r = ctx->fdRecords[fd];
    *range = &r.subrs;
    return &r.args.subrs;
}

// Closes the source and releases the code lists, so the extra codes of the glyphs are gone
// afterwards. It runs outside Run and writes its own messages. If closing fails it returns early,
// and the remaining cleanup is left to the next BeginFont or to t1read_free.
int t1read_end_font(t1readCtx ctx)
{
    if (int rc = pstoken_end(ctx->pst)) {
        ctx->Message("(pst) %s", pstoken_error_text(rc));
        ctx->Message("%s", kErrors[t1readErrPostScript]);
        return t1readErrPostScript;
    }
    ctx->src = nullptr;
    ctx->in.Bind(nullptr);
    ctx->FreeExtraCodes();
    return 0;
}

const char* t1read_error_text(int code) { return ErrorText(kErrors, t1readErrCount, code); }

void t1read_get_version(FontVersionCallbacks* cb)
{
    absfont_get_version(cb);
    ctutil_get_version(cb);
    dynarr_get_version(cb);
    pstoken_get_version(cb);
    t1cstr_get_version(cb);
    ReportVersion(cb, T1READ_VERSION_BIT, T1READ_VERSION, "t1read");
}

} // extern "C"
