/* cffread: reads a CFF font (bare, or the 'CFF ' table of an OpenType font)
   into the abstract font record and delivers its glyphs through
   GlyphCallbacks, parsing the Type 2 charstrings on request. */
#ifndef FONTLIBS_CFFREAD_H
#define FONTLIBS_CFFREAD_H

#include "fontlibs/absfont.h"
#include "fontlibs/fontlib.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    int32_t begin; /* absolute; -1 when absent */
    int32_t end;
} CffSection;

/* Order of the section table. */
enum {
    CffSecHeader,
    CffSecName,
    CffSecTopDict,
    CffSecString,
    CffSecGSubrs,
    CffSecEncoding,
    CffSecCharset,
    CffSecFDSelect,
    CffSecCharStrings,
    CffSecFDArray,
    CffSecCount
};

/* Begin-font flags. */
#define CffReadExpandSeac 0x1
#define CffReadApplyMatrix 0x2
#define CffReadSkipEncoding 0x4
#define CffReadFontDictOnly 0x8

enum {
    cffreadSuccess = 0,
    cffreadErrClientQuit,
    cffreadErrClientFail,
    cffreadErrCstrParse,
    cffreadErrNoMemory,
    cffreadErrSrcStream,
    cffreadErrStackUnderflow,
    cffreadErrStackOverflow,
    cffreadErrIndexBounds,
    cffreadErrBadOffsets,
    cffreadErrBadIndexHeader,
    cffreadErrFontMatrix,
    cffreadErrBCD,
    cffreadErrSIDBounds,
    cffreadErrEmptyDict,
    cffreadErrDictArraySize,
    cffreadErrCstrType,
    cffreadErrCIDFontType,
    cffreadErrChameleon,
    cffreadErrDictOp,
    cffreadErrNoPrivate,
    cffreadErrNoFDArray,
    cffreadErrFDArray,
    cffreadErrMultipleFonts,
    cffreadErrCharsetFormat,
    cffreadErrEncodingFormat,
    cffreadErrSupplement,
    cffreadErrNoFDSelect,
    cffreadErrFDSelectFormat,
    cffreadErrNotCFF,
    cffreadErrNoCharStrings,
    cffreadErrNoGlyph,
    cffreadErrSfnt,
    cffreadErrNoCFFTable,
    cffreadErrFSType,
    cffreadErrOrigFontType,
    cffreadErrCount
};

typedef struct cffreadCtx_* cffreadCtx;

cffreadCtx cffread_new(FontMemoryCallbacks* memory, FontStreamCallbacks* streams, int version, int s1, int s2, int s3,
                       int s4, int s5, int s6);
void cffread_free(cffreadCtx ctx);
int cffread_begin_font(cffreadCtx ctx, long flags, long origin, AbstractFontInfo** info);
int cffread_iterate_glyphs(cffreadCtx ctx, GlyphCallbacks* glyph);
int cffread_get_glyph_by_tag(cffreadCtx ctx, unsigned short tag, GlyphCallbacks* glyph);
int cffread_get_glyph_by_name(cffreadCtx ctx, const char* name, GlyphCallbacks* glyph);
int cffread_get_glyph_by_cid(cffreadCtx ctx, unsigned short cid, GlyphCallbacks* glyph);
int cffread_get_glyph_by_std_code(cffreadCtx ctx, int code, GlyphCallbacks* glyph);
int cffread_reset_seen(cffreadCtx ctx);
const CffSection* cffread_get_sections(cffreadCtx ctx);
/* The private DICT section followed by the local Subrs section. */
const CffSection* cffread_get_fd_sections(cffreadCtx ctx, int fd);
int cffread_get_fd_widths(cffreadCtx ctx, int fd, float* defaultWidthX, float* nominalWidthX);
/* Standard-encoding code to glyph index, 0 for none (256 entries). */
const uint16_t* cffread_get_std_code_table(cffreadCtx ctx);
int cffread_end_font(cffreadCtx ctx);
const char* cffread_error_text(int code);
void cffread_get_version(FontVersionCallbacks* cb);

#ifdef __cplusplus
}
#endif

#endif
