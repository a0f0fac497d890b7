// Fuzz target: sfnt directories and collections.
#include <cstddef>
#include <cstdint>

#include "fontlibs/sfntread.h"
#include "fuzz_support.h"

// Reads the directory at the start, follows the offsets of further fonts in a collection, then
// walks the tables and looks one up by tag. Reads after the first may fail without ending the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Source src{data, size, 0};
    FontMemoryCallbacks mem{nullptr, &fuzz::Manage};
    FontStreamCallbacks streams = fuzz::Streams(&src, SFNTREAD_SRC_STREAM_ID);
    sfntreadCtx r = sfntread_new(&mem, &streams, SFNTREAD_VERSION, FONTLIB_CHECK_ARGS);
    if (!r)
        return 0;
    uint32_t version;
    if (sfntread_read(r, nullptr, 0, &version) == 0) {
        // At most four further fonts are followed, which bounds work on long collections.
        for (int i = 0; i < 4; ++i) {
            long off = sfntread_next_font(r);
            if (off == 0)
                break;
            sfntread_read(r, nullptr, off, &version);
        }
        while (sfntread_next_table(r)) {
        }
        sfntread_find_table(r, SFNT_TAG('h', 'e', 'a', 'd'));
    }
    sfntread_done(r);
    sfntread_free(r);
    return 0;
}
