// Internal context of the Type 1 reader, shared by its three source files
// (t1read.cpp: PostScript keys and name-keyed fonts; t1read_cid.cpp:
// CID-keyed data; t1read_mm.cpp: multiple-master instances).
#ifndef FONTLIBS_SRC_T1READ_IMPL_H
#define FONTLIBS_SRC_T1READ_IMPL_H

#include <cstdarg>
#include <cstdint>

#include "fontlibs/dynarr.h"
#include "fontlibs/pstoken.h"
#include "fontlibs/t1cstr.h"
#include "fontlibs/t1read.h"
#include "modcore.h"
#include "srcreader.h"

namespace fontlibs {
namespace t1 {

// State bits above the client's 16 flag bits.
constexpr uint32_t kMMSetup = 1u << 31;
constexpr uint32_t kCID = 1u << 30;
constexpr uint32_t kSynthetic = 1u << 29;
constexpr uint32_t kGlyphsDone = 1u << 28;
constexpr uint32_t kStdEnc = 1u << 27;
constexpr uint32_t kMultiCode = 1u << 26;
constexpr uint32_t kHex = 1u << 25; // CID GlyphDirectory: charstrings are in tmp
constexpr uint32_t kHexCRLF = 1u << 24;
constexpr uint32_t kNotdef = 1u << 23;

// Keys in byte order; the enum indexes kKeyNames and keySeen.
enum Key {
    kDashBar,
    kBaseFontBlend,
    kBaseFontName,
    kBlend,
    kBlendDesignMap,
    kBlendDesignPositions,
    kBlueFuzz,
    kBlueScale,
    kBlueShift,
    kBlueValues,
    kCIDCount,
    kCIDFontName,
    kCIDFontRevision,
    kCIDFontType,
    kCIDFontVersion,
    kCIDInit,
    kCIDMapOffset,
    kChameleon,
    kCharStrings,
    kCopyright,
    kEncoding,
    kErode,
    kExpansionFactor,
    kFDArray,
    kFDBytes,
    kFSType,
    kFamilyBlues,
    kFamilyName,
    kFamilyOtherBlues,
    kFontBBox,
    kFontMatrix,
    kFontName,
    kFontType,
    kForceBold,
    kForceBoldThreshold,
    kFullName,
    kGDBytes,
    kGlyphDirectory,
    kItalicAngle,
    kLanguageGroup,
    kNotice,
    kOrdering,
    kOrigFontType,
    kOtherBlues,
    kPaintType,
    kPostScript,
    kPrivate,
    kRegistry,
    kRndStemUp,
    kRunInt,
    kSDBytes,
    kStdHW,
    kStdVW,
    kStemSnapH,
    kStemSnapV,
    kStrokeWidth,
    kSubrCount,
    kSubrMapOffset,
    kSubrs,
    kSupplement,
    kUIDBase,
    kUnderlinePosition,
    kUnderlineThickness,
    kUniqueID,
    kWasEmbedded,
    kWeight,
    kWeightVector,
    kXUID,
    khires,
    kinitialRandomSeed,
    kisFixedPitch,
    klenIV,
    kversion,
    kKeyCount
};
extern const char* const kKeyNames[kKeyCount];

using DecryptFn = int (*)(int, long*, const char*, char*);

struct FdRecord {
    T1ReadRange subrs;
    DArray<int32_t> subrOffsets;
    T1ParseArgs args;
    int32_t lenIV;
    DecryptFn decrypt;
    int32_t subrMapOffset;
    uint16_t subrCount;
    uint16_t sdBytes;
    uint16_t blueValuesSeen;
};

template <int N>
struct FloatList {
    int32_t count;
    float v[N];
};

} // namespace t1
} // namespace fontlibs

struct t1readCtx_ {
    using FdRecord = fontlibs::t1::FdRecord;

    FontMemoryCallbacks mem;
    FontStreamCallbacks streams;
    fontlibs::RaisingMemory dnaMem;
    dynarrCtx dna = nullptr;
    pstokenCtx pst = nullptr;
    FontStream* tmp = nullptr;
    FontStream* dbg = nullptr;
    long tmpEnd = 0;     // where the next stored charstring goes
    bool tmpSeek = true; // the tmp stream's position may differ from tmpEnd
    uint32_t flags = 0;
    AbstractFontInfo info;
    fontlibs::DArray<FdRecord> fdRecords;
    fontlibs::DArray<FontDictInfo> fdDicts;
    int currentFd = 0;
    uint16_t encoding[256];
    uint16_t stdCodeToGlyph[256];
    fontlibs::DArray<GlyphInfo> glyphs;
    fontlibs::DArray<int32_t> byName;
    fontlibs::DArray<int32_t> stringOffsets;
    fontlibs::DArray<char> stringChars;
    bool keySeen[fontlibs::t1::kKeyCount];
    fontlibs::DArray<char> scratch; // charstring data as read (and text copies)
    fontlibs::DArray<char> plain;   // decrypted charstring
    PSToken tok{};
    bool pending = false; // tok was handed back to the main loop
    struct {
        int32_t fontName;
        int32_t fullName;
        float italicAngle;
        int32_t uniqueID;
        FontMatrixArray matrix;
    } synthetic{};
    float forceBoldThreshold = 0.5f;
    fontlibs::t1::FloatList<16> weightVector{};
    fontlibs::t1::FloatList<64> designPositions{};
    fontlibs::t1::FloatList<48> designMap{};
    const float* designVector = nullptr;
    int32_t cidMapOffset = -1, fdBytes = -1, gdBytes = -1;
    FontStream* src = nullptr;
    fontlibs::SrcReader in;
    long dataStart = 0;
    GlyphEncoding* freeCodeNodes = nullptr;
    int lastError = 0;
    bool messaged = false;    // the failure wrote its own message
    bool fdArrayRead = false; // CID: past the top level
    bool familyBluesSeen = false;
    bool cidFromSource = false;          // CID glyphs are read from the source at delivery
    fontlibs::DArray<uint8_t> cidStored; // with T1ReadKeepCidCharstrings: glyph now in tmp
    DictCheckCallbacks check{};

    t1readCtx_(FontMemoryCallbacks* m, FontStreamCallbacks* s);

    void Message(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    [[noreturn]] void Error(int code) { fontlibs::Fail(code); }
    // Writes the message and fails.
    [[noreturn]] void ErrorMsg(int code, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

    FdRecord& Fd() { return fdRecords[currentFd]; }
    FontDictInfo& FdInfo() { return fdDicts[currentFd]; }
    bool MultiFd() const { return fdRecords.Count() > 1; }

    // ---- tokens ----
    void Next();          // the next token (or the handed-back one)
    void PstFail(int rc); // tokenizer failure: message and code 7
    bool Is(const char* text) { return pstoken_equals(pst, &tok, text) != 0; }
    bool IsOp(const char* text) { return tok.type == PSTokenOperator && Is(text); }

    // ---- strings ----
    int32_t AddString(const char* text, long length);
    const char* Str(int32_t index) { return &stringChars[stringOffsets[index]]; }
    void FillText(FontString& s) { s.text = s.index >= 0 ? const_cast<char*>(Str(s.index)) : nullptr; }

    // ---- value readers ----
    [[noreturn]] void BadValue(int key);
    int32_t ReadString(int key);
    int32_t ReadName(int key);
    long ReadInteger(int key);
    double ReadNumber(int key, bool roundBlend);
    bool ReadBoolean(int key, float threshold);
    // Returns the count; values beyond max are dropped with a warning.
    int ReadNumArray(int key, float* out, int min, int max, bool blends, bool warnEmpty, bool bboxRounding = false);
    int ReadIntArray(int key, int32_t* out, int min, int max);

    // ---- font ----
    void BeginFont(long beginFlags, long origin, const float* dv);
    void ResetTmp();
    void InitFdRecord(int i);
    void MainLoop();
    void DispatchKey(const char* name, long length);
    void HandleKey(int key);
    void FontMatrixKey();
    void EncodingKey();
    void SubrsKey();
    void CharStringsKey();
    void ErodeKey();
    void StartSynthetic();
    void EndProcessing();
    void AddCode(GlyphInfo& g, int code);
    void FreeExtraCodes();

    // ---- charstring data ----
    // Reads the data after a subroutine index or glyph name into scratch;
    // false when the next tokens hold none.
    bool ReadCharData(long* length);
    bool DecodeHex(const char* text, long n, long* length);
    bool DecodeA85(const char* text, long n, long* length);
    // Decrypts scratch (n bytes) with dictionary fd into plain; false when
    // shorter than lenIV. An lenIV of -1 copies.
    bool Decrypt(int fd, const char* data, long n, long* length, bool forceClear = false);
    long WriteTmp(const char* data, long n); // at tmpEnd; returns the offset
    void StoreSubr(int fd, long index, const char* data, long n, bool clear = false);
    void StoreGlyph(GlyphInfo& g, const char* data, long n, bool advance = true, bool clear = false);
    GlyphInfo& NewGlyph();
    // A name-keyed glyph, entered at `at` of the sorted name index; its index.
    int32_t NewNamedGlyph(int32_t name, size_t at, bool langGroup1);
    GlyphInfo& NewCidGlyph(long cid, uint32_t fd);

    // ---- delivery ----
    void Deliver(int32_t g, GlyphCallbacks* cb);
    static long StdCodeOffset(void* ctx, int code);

    // ---- CID-keyed fonts (t1read_cid.cpp) ----
    void NextFdOnRepeat(int key);
    void FDArrayKey();
    void StartData(); // tok holds "(Binary)" or "(Hex)"
    void ReadCIDMap(uint32_t* used);
    void ReadSubrMaps(uint32_t* used);
    void GlyphDirectoryKey();
    void BringCidGlyph(GlyphInfo& g);
    int32_t FindCid(unsigned cid);

    // ---- multiple-master fonts (t1read_mm.cpp) ----
    void BlendSetup();
    // A blend of one number per master inside text[0..n) starting at an
    // opening bracket; returns the characters used.
    long BlendNumber(int key, const char* text, long n, double* value);
    bool BlendBoolean(int key, float threshold);
    void NameInstance();
};

#endif
