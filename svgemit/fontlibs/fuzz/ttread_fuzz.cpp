// Fuzz target: TrueType fonts and collections through begin-font and every
// glyph, with both curve conversions.
#include <cstddef>
#include <cstdint>

#include "fontlibs/ttread.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Source src{data, size, 0};
    FontMemoryCallbacks mem{nullptr, &fuzz::Manage};
    FontStreamCallbacks streams = fuzz::Streams(&src, TT_SRC_STREAM_ID);
    ttreadCtx r = ttread_new(&mem, &streams, TTREAD_VERSION, FONTLIB_CHECK_ARGS);
    if (!r)
        return 0;
    AbstractFontInfo* info = nullptr;
    if (ttread_begin_font(r, TTR_BOTH_PATHS, 0, 0, &info) == 0) {
        GlyphCallbacks g = fuzz::Sink();
        ttread_iterate_glyphs(r, &g);
        ttread_get_glyph_by_name(r, "A", &g);
    }
    ttread_end_font(r);
    ttread_free(r);
    return 0;
}
