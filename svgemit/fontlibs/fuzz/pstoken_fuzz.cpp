// Fuzz target: the tokenizer over arbitrary text, switching into eexec at
// the first "eexec" and out again at "closefile".
#include <cstddef>
#include <cstdint>

#include "fontlibs/pstoken.h"
#include "fuzz_support.h"

// Pulls tokens one after another and runs every value conversion on each, whatever its type, so
// the converters also meet tokens they do not fit. Keywords found in the input then steer the
// tokenizer between plain and encrypted text or into binary data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Source src{data, size, 0};
    FontMemoryCallbacks mem{nullptr, &fuzz::Manage};
    FontStreamCallbacks streams = fuzz::Streams(&src, FONT_SRC_STREAM_ID);
    pstokenCtx t = pstoken_new(&mem, &streams, FONT_SRC_STREAM_ID, PSTOKEN_VERSION, FONTLIB_CHECK_ARGS);
    if (!t)
        return 0;
    if (pstoken_begin(t, 0) == 0) {
        PSToken tok;
        // The cap bounds the time spent on one input.
        for (int i = 0; i < 10000 && pstoken_next(t, &tok) == 0; ++i) {
            long len;
            pstoken_int_value(t, &tok);
            pstoken_real_value(t, &tok);
            pstoken_hex_value(t, &tok);
            pstoken_string_text(t, &tok, &len);
            if (pstoken_equals(t, &tok, "eexec"))
                pstoken_begin_eexec(t);
            else if (pstoken_equals(t, &tok, "closefile"))
                pstoken_end_eexec(t);
            else if (pstoken_equals(t, &tok, "RD")) {
                char* bin;
                // Always asks for five bytes, regardless of any length in the text before the
                // token.
                pstoken_get_binary(t, 5, &bin);
            }
        }
        pstoken_end(t);
    }
    pstoken_free(t);
    return 0;
}
