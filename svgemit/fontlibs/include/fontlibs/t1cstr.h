/* t1cstr: interprets one decrypted Type 1 charstring (with flex, hint
   replacement, counter control and blend extensions) and delivers the glyph
   through GlyphCallbacks; also the charstring decryption routines. */
#ifndef FONTLIBS_T1CSTR_H
#define FONTLIBS_T1CSTR_H

#include "fontlibs/absfont.h"
#include "fontlibs/fontlib.h"

#ifdef __cplusplus
extern "C" {
#endif

#define T1C_WIDTH_ONLY 0x1u
#define T1C_USE_MATRIX 0x2u
#define T1C_EXPAND_SEAC 0x4u

/* Deepest subroutine nesting accepted. */
#define T1C_MAX_CALL_DEPTH 10

/* Subroutine count and their charstring offsets in the parser's stream. */
typedef struct {
    int32_t count;
    const int32_t* offsets;
} T1SubrTable;

typedef struct {
    uint32_t flags;
    FontStream* src;
    FontStreamCallbacks* streams;
    T1SubrTable subrs;
    void* lookupCtx;
    long (*getStdEncGlyphOffset)(void* ctx, int code);
    unsigned char bchar, achar; /* output */
    float matrix[6];
    int16_t nMasters;
    float UDV[4];
    float NDV[4];
    float WV[16];
} T1ParseArgs;

enum {
    t1cSuccess = 0,
    t1cErrSrcStream,
    t1cErrStackUnderflow,
    t1cErrStackOverflow,
    t1cErrInvalidOp,
    t1cErrInvalidWV,
    t1cErrLenIV,
    t1cErrCounterControl,
    t1cErrCallsubrBounds,
    t1cErrStoreBounds,
    t1cErrLoadBounds,
    t1cErrPutBounds,
    t1cErrGetBounds,
    t1cErrIndexBounds,
    t1cErrRollBounds,
    t1cErrSqrtDomain,
    t1cErrStoreWVBounds,
    t1cErrSeacComponent,
    t1cErrFlex,
    t1cErrCount
};

int t1cstr_parse(long offset, T1ParseArgs* args, GlyphCallbacks* glyph);
/* *length shrinks by lenIV; `plain` receives *length bytes. */
int t1cstr_decrypt(int lenIV, long* length, const char* cipher, char* plain);
int t1cstr_decrypt_double(int lenIV, long* length, const char* cipher, char* plain);
const char* t1cstr_error_text(int code);
void t1cstr_get_version(FontVersionCallbacks* cb);

#ifdef __cplusplus
}
#endif

#endif
