// Fuzz target: CFF and OpenType-CFF input through begin-font and every glyph.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "fontlibs/cffread.h"
#include "fuzz_support.h"

// Feeds each input to one reader context twice, with seac expansion and matrix application
// switched on and then with no flags, so the second pass also covers reuse of the context. Results
// are ignored because only surviving the input matters.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Source src{data, size, 0};
    FontMemoryCallbacks mem{nullptr, &fuzz::Manage};
    FontStreamCallbacks streams = fuzz::Streams(&src, CFF_SRC_STREAM_ID);
    cffreadCtx r = cffread_new(&mem, &streams, CFFREAD_VERSION, FONTLIB_CHECK_ARGS);
    if (!r)
        return 0;
    for (long flags : {(long)(CffReadExpandSeac | CffReadApplyMatrix), 0L}) {
        AbstractFontInfo* info = nullptr;
        if (cffread_begin_font(r, flags, 0, &info) == 0) {
            GlyphCallbacks g = fuzz::Sink();
            cffread_iterate_glyphs(r, &g);
            cffread_get_glyph_by_name(r, "A", &g);
            cffread_get_glyph_by_cid(r, 1, &g);
            cffread_get_glyph_by_std_code(r, 65, &g);
        }
        // Called even after a failed begin, so cleanup of a half-opened font is covered too.
        cffread_end_font(r);
    }
    cffread_free(r);
    return 0;
}
