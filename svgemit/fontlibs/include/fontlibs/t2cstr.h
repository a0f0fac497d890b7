/* t2cstr: interprets one Type 2 charstring and delivers the glyph through
   GlyphCallbacks. Keeps no state between glyphs. */
#ifndef FONTLIBS_T2CSTR_H
#define FONTLIBS_T2CSTR_H

#include "fontlibs/absfont.h"
#include "fontlibs/fontlib.h"

#ifdef __cplusplus
extern "C" {
#endif

/* T2ParseArgs.flags */
#define T2C_WIDTH_ONLY 0x1u
#define T2C_USE_MATRIX 0x2u
#define T2C_EXPAND_SEAC 0x4u

/* Deepest subroutine nesting accepted (the published Type 2 limit). */
#define T2C_MAX_CALL_DEPTH 10

typedef struct {
    int32_t count;
    const int32_t* offsets; /* absolute stream offsets */
} T2SubrTable;

typedef struct {
    uint32_t flags;
    FontStream* src;
    FontStreamCallbacks* streams;
    T2SubrTable subrs;
    T2SubrTable gsubrs;
    float defaultWidthX;
    float nominalWidthX;
    /* Seac component lookup: standard-encoding code to charstring offset,
       -1 when none. */
    void* lookupCtx;
    long (*getStdEncGlyphOffset)(void* ctx, int code);
    unsigned char bchar, achar; /* output */
    float matrix[6];
    float WV[4]; /* output: weight vector */
    FontStream* dbg;
} T2ParseArgs;

enum {
    t2cSuccess = 0,
    t2cErrSrcStream,
    t2cErrStackUnderflow,
    t2cErrStackOverflow,
    t2cErrInvalidOp,
    t2cErrInvalidSubr,
    t2cErrInvalidGSubr,
    t2cErrStemOverflow,
    t2cErrHintMask,
    t2cErrSeacComponent,
    t2cErrPutBounds,
    t2cErrGetBounds,
    t2cErrIndexBounds,
    t2cErrRollBounds,
    t2cErrSqrtDomain,
    t2cErrCount
};

int t2cstr_parse(long offset, T2ParseArgs* args, GlyphCallbacks* glyph);
const char* t2cstr_error_text(int code);
void t2cstr_get_version(FontVersionCallbacks* cb);

#ifdef __cplusplus
}
#endif

#endif
