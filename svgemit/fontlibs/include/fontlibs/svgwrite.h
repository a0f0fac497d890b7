/* svwrite: writes one font as an SVG font element (optionally a complete
   SVG document): a font-face from the font-wide values and one glyph element
   per glyph delivered through the writer's glyph callbacks. Glyph elements
   wait in the temporary stream (id 17) until end-font writes the document
   to the destination (id 16). */
#ifndef FONTLIBS_SVGWRITE_H
#define FONTLIBS_SVGWRITE_H

#include "fontlibs/absfont.h"
#include "fontlibs/fontlib.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct svwCtx_* svwCtx;

/* begin-font options */
enum {
    SvgGlyphNameAlways = 0x1,
    SvgGlyphNameNonAscii = 0x2,
    SvgNewlineCRLF = 0x08,
    SvgNewlineCR = 0x10,
    SvgStandalone = 0x20
};

enum { svwErrNone = 0, svwErrNoMemory, svwErrDstStream, svwErrTmpStream, svwErrBadCall, svwErrNoUnicode, svwErrCount };

svwCtx svwrite_new(FontMemoryCallbacks* memory, FontStreamCallbacks* streams, int version, int s1, int s2, int s3,
                   int s4, int s5, int s6);
void svwrite_free(svwCtx ctx);
int svwrite_begin_font(svwCtx ctx, long options);
int svwrite_end_font(svwCtx ctx, AbstractFontInfo* info);
/* Year of the generated copyright comment; 0 (the default) takes the
   current local year. A fixed year makes the output reproducible. */
void svwrite_set_year(svwCtx ctx, int year);
/* The next glyph's form, written into its element: `arabicForm`
   ("isolated", "initial", "medial", "terminal") or none; `vertical` gives
   orientation "v"; `vertAdvY` not negative gives its vert-adv-y. Applies to
   the next beginGlyph alone. */
void svwrite_set_glyph_form(svwCtx ctx, const char* arabicForm, int vertical, float vertAdvY);
/* The font element's vert-adv-y for a vertical font (negative: none, the
   default). Kept until changed. */
void svwrite_set_vert_adv_y(svwCtx ctx, float vertAdvY);
const char* svwrite_error_text(int code);
void svwrite_get_version(FontVersionCallbacks* cb);

/* Template: copy it and set ctx to the svwrite context. */
extern const GlyphCallbacks svwrite_glyph_callbacks;

#ifdef __cplusplus
}
#endif

#endif
