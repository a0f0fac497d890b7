/* pstoken: splits PostScript font programs into tokens, skipping composite
   objects whole, and decrypts eexec sections (binary or hex) on the fly. */
#ifndef FONTLIBS_PSTOKEN_H
#define FONTLIBS_PSTOKEN_H

#include "fontlibs/fontlib.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PSTokenInteger,
    PSTokenReal,
    PSTokenLiteral,
    PSTokenImmediate,
    PSTokenString,
    PSTokenHexString,
    PSTokenASCII85,
    PSTokenDictionary,
    PSTokenArray,
    PSTokenProcedure,
    PSTokenOperator,
    PSTokenDocType
};

typedef struct {
    int32_t type;
    long length;
    char* value; /* not NUL-terminated; valid until the next scan */
} PSToken;

enum {
    pstokenSuccess = 0,
    pstokenErrNoMemory,
    pstokenErrSrcStream,
    pstokenErrASCII85,
    pstokenErrHexString,
    pstokenErrBadCall,
    pstokenErrCount
};

typedef struct pstokenCtx_* pstokenCtx;

pstokenCtx pstoken_new(FontMemoryCallbacks* memory, FontStreamCallbacks* streams, int stream_id, int version, int s1,
                       int s2, int s3, int s4, int s5, int s6);
void pstoken_free(pstokenCtx ctx);
int pstoken_begin(pstokenCtx ctx, long offset);
int pstoken_end(pstokenCtx ctx);
int pstoken_next(pstokenCtx ctx, PSToken* token);
int pstoken_find(pstokenCtx ctx, PSToken* token, const char* text);
int pstoken_equals(pstokenCtx ctx, const PSToken* token, const char* text);
long pstoken_int_value(pstokenCtx ctx, const PSToken* token);
double pstoken_real_value(pstokenCtx ctx, const PSToken* token);
char* pstoken_string_text(pstokenCtx ctx, const PSToken* token, long* length);
char* pstoken_name_text(pstokenCtx ctx, const PSToken* token, long* length);
unsigned long pstoken_hex_value(pstokenCtx ctx, const PSToken* token);
long pstoken_hex_length(pstokenCtx ctx, const PSToken* token);
int pstoken_get_binary(pstokenCtx ctx, long count, char** data);
int pstoken_position(pstokenCtx ctx, long* offset);
/* The open source stream, or null; lets a reader continue on it after the
   PostScript part (CID-keyed binary data). */
FontStream* pstoken_stream(pstokenCtx ctx);
int pstoken_begin_eexec(pstokenCtx ctx);
int pstoken_end_eexec(pstokenCtx ctx);
void pstoken_set_debug(pstokenCtx ctx, int flag);
const char* pstoken_error_text(int code);
void pstoken_get_version(FontVersionCallbacks* cb);

#ifdef __cplusplus
}
#endif

#endif
