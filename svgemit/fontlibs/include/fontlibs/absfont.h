/* absfont: the font-wide record a reader fills and a writer consumes, the
   identity of one glyph, and the callbacks through which a glyph travels
   from a reader or charstring parser to its consumer. */
#ifndef FONTLIBS_ABSFONT_H
#define FONTLIBS_ABSFONT_H

#include "fontlibs/fontlib.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Defines the data passed between font readers and their consumers. Font-wide values sit in
   AbstractFontInfo, which points to an array of font dictionaries, each embedding its own private
   dictionary. Glyphs travel separately, as calls through GlyphCallbacks: beginGlyph receives the
   glyph's identity and its result tells the producer how to proceed, then width, path and hint
   calls follow until endGlyph. Optional values are marked by a null text, a count of 0 or -1. */
typedef struct {
    char* text;    /* null when the key is absent */
    int32_t index; /* owner's string index (a CFF SID), -1 when none */
} FontString;

/* Storage is inline with a fixed capacity, and only the first count entries are meaningful.
   Whoever fills an array must keep count within n, as nothing here enforces it. */
#define ABF_ARRAY(type, n) \
    struct {               \
        int32_t count;     \
        type values[n];    \
    }

typedef struct {
    /* Alignment zones are stored as pairs of edges, so 14 entries hold up to seven zones and 10
       hold up to five. */
    ABF_ARRAY(float, 14) BlueValues;
    ABF_ARRAY(float, 10) OtherBlues;
    ABF_ARRAY(float, 14) FamilyBlues;
    ABF_ARRAY(float, 10) FamilyOtherBlues;
    float BlueScale;
    float BlueShift;
    float BlueFuzz;
    float StdHW; /* -1: absent */
    float StdVW;
    ABF_ARRAY(float, 12) StemSnapH;
    ABF_ARRAY(float, 12) StemSnapV;
    int32_t ForceBold;
    int32_t LanguageGroup;
    float ExpansionFactor;
    float initialRandomSeed;
} PrivateDictInfo;

/* Each use of the macro creates a distinct unnamed type; naming this one lets the font record and
   the font dictionaries share it and lets a function take it by pointer. */
typedef ABF_ARRAY(float, 6) FontMatrixArray;

/* A dictionary's matrix is separate from CIDFontMatrix in the font record, so a CID-keyed font can
   carry both. */
typedef struct {
    FontString FontName;
    int32_t PaintType;
    FontMatrixArray FontMatrix; /* count 0: 0.001 0 0 0.001 0 0 */
    PrivateDictInfo Private;
} FontDictInfo;

/* Single bits, to be combined with OR. */
enum { FontInfoFlagCID = 0x1, FontInfoFlagSynthetic = 0x2, FontInfoFlagSingGlyphlet = 0x4 };

/* OrigFontType */
enum { abfOrigType1 = 0, abfOrigCID = 1, abfOrigTrueType = 2, abfOrigOCF = 3 };
/* SourceFontType */
enum { abfSrcType1 = 0, abfSrcCIDType1 = 1, abfSrcCFF = 2, abfSrcCIDCFF = 3, abfSrcTrueType = 4 };

typedef struct {
    FontString version;
    FontString Notice;
    FontString Copyright;
    FontString FullName;
    FontString FamilyName;
    FontString Weight;
    int32_t isFixedPitch;
    float ItalicAngle;
    float UnderlinePosition;
    float UnderlineThickness;
    int32_t UniqueID;
    float FontBBox[4];
    float StrokeWidth;
    ABF_ARRAY(int32_t, 16) XUID;
    FontString PostScript;
    FontString BaseFontName;
    ABF_ARRAY(int32_t, 15) BaseFontBlend;
    int32_t FSType;
    int32_t OrigFontType;
    int32_t WasEmbedded;
    FontString SyntheticBaseFontName;
    FontMatrixArray CIDFontMatrix;
    FontString CIDFontName;
    FontString Registry;
    FontString Ordering;
    int32_t Supplement;
    float CIDFontVersion;
    int32_t CIDFontRevision;
    int32_t CIDCount;
    int32_t UIDBase;
    /* Unlike the arrays above, this one is a pointer with a separate count, so copying the record
       copies the pointer and not the dictionaries. */
    struct {
        int32_t count;
        FontDictInfo* array;
    } FDArray;
    /* Not interchangeable with GlyphInfo.flags: bit 2 means synthetic here but seen there. */
    uint32_t flags;
    /* Numbered differently from OrigFontType: TrueType is 4 here and 2 there, so the two fields
       cannot be compared or copied directly. */
    int32_t SourceFontType;
    uint32_t reserved;
    int32_t UnitsPerEm;
    int32_t GlyphCount;
} AbstractFontInfo;

enum { GlyphFlagCID = 1, GlyphFlagSeen = 2, GlyphFlagUnicode = 4, GlyphFlagLangGroup1 = 8 };

typedef struct GlyphEncoding GlyphEncoding;
/* The first code is embedded in GlyphInfo, so a glyph with a single code needs no extra node; more
   codes hang off next. */
struct GlyphEncoding {
    GlyphEncoding* next; /* further codes, newest first */
    int32_t code;        /* -1: not encoded */
};

typedef struct {
    uint16_t flags;
    uint16_t glyphIndex;
    FontString name;
    GlyphEncoding encoding;
    uint16_t cid;
    /* Eight bits wide, so a glyph can select only font dictionaries 0 to 255. */
    uint8_t fdIndex;
    int32_t charstringBegin;
    int32_t charstringEnd;
} GlyphInfo;

/* beginGlyph results */
enum { GlyphContinue = 0, GlyphWidthOnly = 1, GlyphSkip = 2, GlyphQuit = 3, GlyphFail = 4 };

/* addStem flags */
enum { StemVertical = 0x01, StemCounter = 0x02, StemThree = 0x04, StemNewHintSet = 0x08, StemNewCounterGroup = 0x10 };

/* genericOp codes of escaped operators: 0x0C00 + second byte. */
#define GLYPH_ESC_OP(b) (0x0C00 + (b))

typedef struct GlyphCallbacks GlyphCallbacks;
/* Every callback receives this structure as its first argument, which is how an implementation
   reaches its own state through the context pointers. */
struct GlyphCallbacks {
    void* ctx;
    void* clientCtx;
    GlyphInfo* info;
    /* Returns one of the Glyph result codes above; the other callbacks return nothing and so
       cannot stop the glyph themselves. */
    int (*beginGlyph)(GlyphCallbacks* cb, GlyphInfo* info);
    void (*setWidth)(GlyphCallbacks* cb, float hAdv);
    void (*moveTo)(GlyphCallbacks* cb, float x, float y);
    void (*lineTo)(GlyphCallbacks* cb, float x, float y);
    void (*curveTo)(GlyphCallbacks* cb, float x1, float y1, float x2, float y2, float x3, float y3);
    /* The flags are bits and may be combined, for example StemVertical with StemNewHintSet gives
       0x09. */
    void (*addStem)(GlyphCallbacks* cb, int flags, float edge0, float edge1);
    /* pts: x1 y1 ... x6 y6 */
    void (*addFlex)(GlyphCallbacks* cb, float depth, const float* pts);
    /* Here count precedes the arguments and op comes last; as both are ints, swapping them would
       compile unnoticed. */
    void (*genericOp)(GlyphCallbacks* cb, int count, float* args, int op);
    /* bchar and achar are standard-encoding character codes, not glyph indices. */
    void (*seac)(GlyphCallbacks* cb, float adx, float ady, int bchar, int achar);
    void (*endGlyph)(GlyphCallbacks* cb);
};

typedef struct DictCheckCallbacks DictCheckCallbacks;
struct DictCheckCallbacks {
    void* ctx;
    /* Returns nothing, so a report cannot halt the check. */
    void (*report)(DictCheckCallbacks* cb, int code, int fd);
};

/* absfont error codes */
enum {
    /* Values follow from position, so inserting a code in the middle renumbers all later ones; the
       notes giving 8 and 35 serve as checkpoints. */
    absfontErrNone = 0,
    absfontErrNoMemory,
    absfontErrSeacOp,
    absfontErrGenericOp,
    absfontErrPathSequence,
    absfontErrClientQuit,
    absfontErrClientFail,
    absfontErrInconsistent,
    absfontErrFSTypeReserved, /* 8 */
    absfontErrStdHWMissing,
    absfontErrStdVWMissing,
    absfontErrStdHWInvalid,
    absfontErrStdVWInvalid,
    absfontErrStemSnapHInvalid,
    absfontErrStemSnapVInvalid,
    absfontErrBlueValuesInvalid,
    absfontErrOtherBluesInvalid,
    absfontErrFamilyBluesInvalid,
    absfontErrFamilyOtherBluesInvalid,
    absfontErrBlueScaleRange,
    absfontErrRegularZoneOverlap,
    absfontErrFamilyZoneOverlap,
    absfontErrBlueScaleUseless,
    absfontErrBlueShiftUseless,
    absfontErrBlueFuzzUseless,
    absfontErrUniqueIDRange,
    absfontErrUIDBaseRange,
    absfontErrBlueValuesLarge,
    absfontErrOtherBluesLarge,
    absfontErrFamilyBluesLarge,
    absfontErrFamilyOtherBluesLarge,
    absfontErrUnderlinePosition,
    absfontErrUnderlineThickness,
    absfontErrIsFixedPitch,
    absfontErrForceBold,
    absfontErrLanguageGroup, /* 35 */
    /* Evaluates to 36, one more than the last code, and must stay at the end to remain the number
       of codes. */
    absfontErrCount
};

void absfont_init_font_info(AbstractFontInfo* info);
void absfont_init_private(PrivateDictInfo* priv);
void absfont_init_font_dict(FontDictInfo* fd);
void absfont_init_all(AbstractFontInfo* info);
void absfont_init_glyph_info(GlyphInfo* glyph);
void absfont_check_font_info(DictCheckCallbacks* cb, AbstractFontInfo* info);
int absfont_is_default_matrix(const FontMatrixArray* matrix);
const char* absfont_error_text(int code);
void absfont_get_version(FontVersionCallbacks* cb);

#ifdef __cplusplus
}
#endif

#endif
