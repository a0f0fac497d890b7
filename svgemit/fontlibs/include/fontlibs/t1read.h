/* t1read: reads a Type 1 font program (name-keyed, synthetic, CID-keyed of
   CIDFontType 0, or one instance of a multiple-master font) from the
   PostScript tokens of source stream 0, keeps its decrypted subroutines and
   charstrings in temporary stream 1 and delivers glyphs through
   GlyphCallbacks. PFB and Macintosh wrappers are the caller's to remove. */
#ifndef FONTLIBS_T1READ_H
#define FONTLIBS_T1READ_H

#include "fontlibs/absfont.h"
#include "fontlibs/fontlib.h"
#include "fontlibs/t1cstr.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Begin-font flags. */
#define T1ReadExpandSeac 0x1
#define T1ReadApplyMatrix 0x2
#define T1ReadTraceTokens 0x4
#define T1ReadKeepCidCharstrings 0x8

enum {
    t1readSuccess = 0,
    t1readErrClientQuit,
    t1readErrClientFail,
    t1readErrCstrParse,
    t1readErrNoMemory,
    t1readErrSrcStream,
    t1readErrTmpStream,
    t1readErrPostScript,
    t1readErrEncoding,
    t1readErrDecrypt,
    t1readErrUnterminated, /* 10 */
    t1readErrSubrsCount,
    t1readErrSubrEntry,
    t1readErrCharName,
    t1readErrCharEntry,
    t1readErrKeyValue,
    t1readErrFontType,
    t1readErrFDArray,
    t1readErrCIDFontType,
    t1readErrChameleon,
    t1readErrHybrid, /* 20 */
    t1readErrNoCIDMapOffset,
    t1readErrNoSubrMapOffset,
    t1readErrNoCID0,
    t1readErrStartDataType,
    t1readErrNoGlyph,
    t1readErrFontMatrix,
    t1readErrNoBlendPositions,
    t1readErrNoBlendMap,
    t1readErrNoWeightVector,
    t1readErrMMGeometry, /* 30 */
    t1readErrGlyphDirCID,
    t1readErrFDIndex,
    t1readErrSubrLength,
    t1readErrCstrLength,
    t1readErrCount
};

/* A range of the temporary stream. */
typedef struct {
    int32_t begin;
    int32_t end;
} T1ReadRange;

typedef struct t1readCtx_* t1readCtx;

t1readCtx t1read_new(FontMemoryCallbacks* memory, FontStreamCallbacks* streams, int version, int s1, int s2, int s3,
                     int s4, int s5, int s6);
void t1read_free(t1readCtx ctx);
/* design_vector: one value per design axis of a multiple-master font, or
   null for the font's own instance. */
int t1read_begin_font(t1readCtx ctx, long flags, long origin, AbstractFontInfo** info, float* design_vector);
int t1read_iterate_glyphs(t1readCtx ctx, GlyphCallbacks* glyph);
int t1read_get_glyph_by_tag(t1readCtx ctx, unsigned short tag, GlyphCallbacks* glyph);
int t1read_get_glyph_by_name(t1readCtx ctx, const char* name, GlyphCallbacks* glyph);
int t1read_get_glyph_by_cid(t1readCtx ctx, unsigned short cid, GlyphCallbacks* glyph);
int t1read_get_glyph_by_std_code(t1readCtx ctx, int code, GlyphCallbacks* glyph);
int t1read_reset_seen(t1readCtx ctx);
/* Null with *count 0 unless the font is a multiple-master font. */
float* t1read_get_weight_vector(t1readCtx ctx, int* count);
/* Null (and *range null) when fd is out of range. */
const T1SubrTable* t1read_get_fd_subrs(t1readCtx ctx, int fd, const T1ReadRange** range);
int t1read_end_font(t1readCtx ctx);
const char* t1read_error_text(int code);
void t1read_get_version(FontVersionCallbacks* cb);

#ifdef __cplusplus
}
#endif

#endif
