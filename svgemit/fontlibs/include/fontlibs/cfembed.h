/* cfembed: subsets a source font (Type 1, bare CFF, OpenType with CFF
   outlines or TrueType) on client stream 19 to a list of glyphs with their
   Unicode values and kerning pairs, and writes it to client stream 20 as an
   OpenType font holding only 'CFF ', 'cmap' and (with kerning) 'GPOS', or
   as an SVG font. Client streams 21 and 22 serve as scratch space. */
#ifndef FONTLIBS_CFEMBED_H
#define FONTLIBS_CFEMBED_H

#include "fontlibs/absfont.h"
#include "fontlibs/fontlib.h"
#include "fontlibs/sfntwrite.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct cfembedCtx_* cfembedCtx;

typedef struct {
    uint16_t unused;
    uint16_t glyph; /* glyph index, CID, or index into glyph_names */
    uint32_t code;  /* Unicode value */
} SubsetGlyph;

typedef struct {
    uint16_t first;
    uint16_t second;
    int16_t value; /* horizontal adjustment in font units */
} SubsetKernPair;

/* SubsetSpec flags */
enum {
    SubsetLanguageGroup1 = 0x1,
    SubsetSvgMode = 0x2,
    SubsetIdentityROS = 0x4,
    /* sfnt mode: when the source's substitutions reach glyphs the subset
       did not name, every glyph id is kept and the GDEF, GSUB, GPOS and
       vertical metrics of the source are carried */
    SubsetCarryLayout = 0x8,
    /* SVG mode: the font is drawn in vertical lines; its glyphs get their
       vertical forms and advances */
    SubsetVertical = 0x10
};

typedef struct {
    uint16_t flags;
    const char* font_name; /* null: keep the font's name */
    void* reader_arg;      /* handed to the Type 1 reader */
    int32_t reserved;      /* must be 0 */
    int32_t glyph_count;
    const SubsetGlyph* glyphs;
    const char* const* glyph_names; /* null-terminated list, or null */
    int32_t kern_count;
    const SubsetKernPair* kern_pairs;
} SubsetSpec;

typedef struct CfembedGlyphMapHook CfembedGlyphMapHook;
struct CfembedGlyphMapHook {
    void* ctx;
    void (*callback)(CfembedGlyphMapHook* hook, unsigned short new_index, GlyphInfo* info);
};

enum {
    cfembedSuccess = 0,
    cfembedErrNotSvgMode,
    cfembedErrNoMemory,
    cfembedErrSrcStream,
    cfembedErrDstStream,
    cfembedErrBadPostResource,
    cfembedErrNoPostResources,
    cfembedErrBadPfbSegment,
    cfembedErrNoRequiredTable,
    cfembedErrTTCNotSupported,
    cfembedErrUnknownFontType,
    cfembedErrBadSubset,
    cfembedErrCffwriteInit,
    cfembedErrT1readInit,
    cfembedErrCffreadInit,
    cfembedErrTtreadInit,
    cfembedErrSfntreadInit,
    cfembedErrSvwriteInit,
    cfembedErrT1Parse,
    cfembedErrCffParse,
    cfembedErrTtParse,
    cfembedErrSfntParse,
    cfembedErrNoGlyph,
    cfembedErrUnimplemented,
    cfembedErrCffWrite,
    cfembedErrRegisterTable,
    cfembedErrSfntWrite,
    cfembedErrCantHappen,
    cfembedErrCount
};

cfembedCtx cfembed_new(FontMemoryCallbacks* memory, FontStreamCallbacks* streams, int version, int s1, int s2, int s3,
                       int s4, int s5, int s6);
void cfembed_free(cfembedCtx ctx);
/* Option word handed to the SVG-font writer (see svgwrite.h). */
int cfembed_set_option(cfembedCtx ctx, long value);
/* Year of the SVG-font writer's copyright comment; 0 takes the current year. */
void cfembed_set_svg_year(cfembedCtx ctx, int year);
int cfembed_make_subset(cfembedCtx ctx, const SubsetSpec* spec, CfembedGlyphMapHook* hook);
int cfembed_register_table(cfembedCtx ctx, const SfntTableSpec* table);
const char* cfembed_error_text(int code);
void cfembed_get_version(FontVersionCallbacks* cb);

#ifdef __cplusplus
}
#endif

#endif
