/* cffwrite: writes a CFF font set (name-keyed or CID-keyed fonts) from the
   font-wide record a reader fills and the glyphs it delivers through the
   writer's glyph callbacks. Charstrings wait in the temporary stream (id 12)
   until end-set copies them into the output (id 11). */
#ifndef FONTLIBS_CFFWRITE_H
#define FONTLIBS_CFFWRITE_H

#include "fontlibs/absfont.h"
#include "fontlibs/fontlib.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct cffwCtx_* cffwCtx;

/* begin-set flags */
enum {
    CFW_EMBED_OPT = 0x2,          /* embedding: reduced Top DICT, FSType/OrigFontType */
    CFW_NO_DEP_OPS = 0x4,         /* reduced Top DICT; initial hint set may replace hintmask */
    CFW_KEEP_FAMILY_BLUES = 0x10, /* keep FamilyBlues that repeat the regular zones */
    CFW_WARN_DUP_HINTSUBS = 0x20, /* also report discarded duplicate hintmasks */
    CFW_PRESERVE_GLYPH_ORDER = 0x40,
    CFW_CHECK_DUPLICATES = 0x80,
    CFW_EXACT_HINTS = 0x100,    /* no stem merging, keep equal hintmasks, round edges first */
    CFW_PLAIN_ENCODING = 0x200, /* one code per glyph: no encoding supplements */
    CFW_TOLERATE_DUPLICATES = (int)0x80000000
};

enum {
    cffwErrNone = 0,
    cffwErrNoMemory,
    cffwErrDstStream,
    cffwErrTmpStream,
    cffwErrBadDict,
    cffwErrUnimplemented,
    cffwErrNoNotdef,
    cffwErrNoCID0,
    cffwErrMixedGlyphs,
    cffwErrDupSame,
    cffwErrDupDifferent,
    cffwErrBadFDArray,
    cffwErrCstrTooLong,
    cffwErrCount
};

/* Called with each glyph's index in the output (see begin-set flag 0x40). */
typedef struct CffwGlyphMapHook CffwGlyphMapHook;
struct CffwGlyphMapHook {
    void* ctx;
    void (*callback)(CffwGlyphMapHook* hook, unsigned short glyph_index, GlyphInfo* info);
};

cffwCtx cffwrite_new(FontMemoryCallbacks* memory, FontStreamCallbacks* streams, int version, int s1, int s2, int s3,
                     int s4, int s5, int s6);
void cffwrite_free(cffwCtx ctx);
int cffwrite_begin_set(cffwCtx ctx, long flags);
int cffwrite_begin_font(cffwCtx ctx, CffwGlyphMapHook* hook);
/* info null drops the current font. */
int cffwrite_end_font(cffwCtx ctx, AbstractFontInfo* info);
int cffwrite_end_set(cffwCtx ctx);
int cffwrite_error_flag(cffwCtx ctx);
int cffwrite_map_font_dicts(cffwCtx ctx, AbstractFontInfo* info, int* indices);
int cffwrite_font_dicts_conflict(cffwCtx ctx, AbstractFontInfo* info);
const char* cffwrite_error_text(int code);
void cffwrite_get_version(FontVersionCallbacks* cb);

/* Template: copy it and set ctx to the cffwrite context. */
extern const GlyphCallbacks cffwrite_glyph_callbacks;

#ifdef __cplusplus
}
#endif

#endif
