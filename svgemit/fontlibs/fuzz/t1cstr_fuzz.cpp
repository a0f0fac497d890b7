// Fuzz target: Type 1 charstrings. The input is one charstring stream;
// every 16th offset is a subroutine, and seac components resolve to the
// start, so all operators, othersubrs and nesting are reachable.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fontlibs/t1cstr.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Source src{data, size, 0};
    FontStreamCallbacks streams = fuzz::Streams(&src, FONT_TMP_STREAM_ID);
    std::vector<int32_t> subrs;
    for (size_t off = 0; off < size && subrs.size() < 64; off += 16)
        subrs.push_back((int32_t)off);
    GlyphCallbacks g = fuzz::Sink();
    for (uint32_t flags : {0u, T1C_EXPAND_SEAC | T1C_USE_MATRIX}) {
        T1ParseArgs a{};
        a.flags = flags;
        a.src = streams.open(&streams, FONT_TMP_STREAM_ID, 0);
        a.streams = &streams;
        a.subrs.count = (int32_t)subrs.size();
        a.subrs.offsets = subrs.data();
        a.getStdEncGlyphOffset = [](void*, int code) -> long { return code % 2 ? 0 : -1; };
        a.matrix[0] = a.matrix[3] = 1;
        a.nMasters = 2;
        a.WV[0] = a.WV[1] = 0.5f;
        t1cstr_parse(0, &a, &g);
    }
    return 0;
}
