/* ttread: reads a TrueType font (also one font of a collection) into the
   abstract font record, names every glyph, and delivers outlines converted
   to cubic curves through GlyphCallbacks. */
#ifndef FONTLIBS_TTREAD_H
#define FONTLIBS_TTREAD_H

#include "fontlibs/absfont.h"
#include "fontlibs/fontlib.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Begin-font options. */
#define TTR_EXACT_PATH 0x1 /* always the plain curve conversion */
#define TTR_BOTH_PATHS 0x2 /* plain, then merged, for each glyph */

enum {
    ttreadSuccess = 0,
    ttreadErrClientQuit,
    ttreadErrClientFail,
    ttreadErrNoMemory,
    ttreadErrSrcStream,
    ttreadErrBadCall,
    ttreadErrBadVersion,
    ttreadErrFontType,
    ttreadErrNoHead,
    ttreadErrNoHhea,
    ttreadErrNoMaxp,
    ttreadErrNoLoca,
    ttreadErrLocaFormat,
    ttreadErrNoHmtx,
    ttreadErrNoGlyph,
    ttreadErrNoComponent,
    ttreadErrComponentDepth,
    ttreadErrCompoundPoints,
    ttreadErrDynaLab,
    ttreadErrSfnt,
    ttreadErrCount
};

typedef struct ttreadCtx_* ttreadCtx;

ttreadCtx ttread_new(FontMemoryCallbacks* memory, FontStreamCallbacks* streams, int version, int s1, int s2, int s3,
                     int s4, int s5, int s6);
void ttread_free(ttreadCtx ctx);
int ttread_begin_font(ttreadCtx ctx, long options, long origin, int font_index, AbstractFontInfo** info);
int ttread_iterate_glyphs(ttreadCtx ctx, GlyphCallbacks* glyph);
int ttread_get_glyph_by_tag(ttreadCtx ctx, unsigned short tag, GlyphCallbacks* glyph);
int ttread_get_glyph_by_name(ttreadCtx ctx, const char* name, GlyphCallbacks* glyph);
int ttread_reset_seen(ttreadCtx ctx);
int ttread_end_font(ttreadCtx ctx);
const char* ttread_error_text(int code);
void ttread_get_version(FontVersionCallbacks* cb);

#ifdef __cplusplus
}
#endif

#endif
