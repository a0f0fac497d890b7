// Subsets 100 and 3,000 glyphs of a large font with cfembed, streams in
// memory. The font is named by FONTLIBS_BENCH_FONT (compare.py makes one).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "fontlibs/cfembed.h"

namespace {

// One callback serves allocating, growing and freeing: size 0 frees, and realloc on a null pointer
// acts as malloc. The lambda captures nothing, as it must to become a plain function pointer.
struct Mem {
    FontMemoryCallbacks cb{this, [](FontMemoryCallbacks*, void* old, size_t size) -> void* {
                               if (size == 0) {
                                   std::free(old);
                                   return nullptr;
                               }
                               return std::realloc(old, size);
                           }};
};

struct Stream {
    std::vector<char> data;
    size_t pos = 0;
};

// Keeps in-memory streams by id. A FontStream handle is really the address of a map entry, and
// std::map never moves its entries, so a handle stays valid while other ids are added. direct_ctx
// holds this object's own address, so a copy's callbacks would still reach the original.
struct Streams {
    FontStreamCallbacks cb{};
    std::map<int, Stream> s;
    Streams()
    {
        cb.direct_ctx = this;
        cb.open = [](FontStreamCallbacks* c, int id, size_t) -> FontStream* {
            auto* self = static_cast<Streams*>(c->direct_ctx);
            if (id != 19 && id != 20 && id != 21 && id != 22)
                return nullptr;
            Stream& st = self->s[id == 16 ? 20 : id];
            st.pos = 0;
            // Stream 19 is the input font, loaded once before the timing, so its bytes must
            // survive reopening. The others are emptied so that a run doesn't inherit output from
            // the one before.
            if (id != 19)
                st.data.clear();
            return reinterpret_cast<FontStream*>(&st);
        };
        cb.seek = [](FontStreamCallbacks*, FontStream* f, long off) {
            reinterpret_cast<Stream*>(f)->pos = (size_t)off;
            return 0;
        };
        cb.tell = [](FontStreamCallbacks*, FontStream* f) { return (long)reinterpret_cast<Stream*>(f)->pos; };
        // Lends a pointer into the vector instead of copying, at most 65536 bytes a call. A
        // 150000-byte stream comes out as 65536, 65536 and 18928 bytes, then 0 for the end.
        cb.read = [](FontStreamCallbacks*, FontStream* f, char** p) -> size_t {
            Stream* st = reinterpret_cast<Stream*>(f);
            if (st->pos >= st->data.size())
                return 0;
            size_t n = std::min<size_t>(st->data.size() - st->pos, 65536);
            *p = st->data.data() + st->pos;
            st->pos += n;
            return n;
        };
        cb.write = [](FontStreamCallbacks*, FontStream* f, size_t n, const char* b) -> size_t {
            Stream* st = reinterpret_cast<Stream*>(f);
            // Writes overwrite in place and grow the data only past its end, so seeking back to
            // patch earlier bytes keeps the rest. With 100 bytes held, 20 written at 90 make 110.
            if (st->pos + n > st->data.size())
                st->data.resize(st->pos + n);
            std::memcpy(st->data.data() + st->pos, b, n);
            st->pos += n;
            return n;
        };
        cb.close = [](FontStreamCallbacks*, FontStream*) { return 0; };
    }
};

void BM_Subset(benchmark::State& state)
{
    const char* path = std::getenv("FONTLIBS_BENCH_FONT");
    if (!path) {
        state.SkipWithError("set FONTLIBS_BENCH_FONT (bench/fontlibs-writers/compare.py does)");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<char> font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Mem mem;
    Streams streams;
    streams.s[19].data = font;
    std::vector<SubsetGlyph> glyphs;
    // Index 0 is left out. An argument of 100 gives 1 to 100, paired with 0xE001 to 0xE064.
    for (int i = 1; i <= state.range(0); ++i)
        glyphs.push_back(SubsetGlyph{0, (uint16_t)i, (uint32_t)(0xE000 + i)});
    SubsetSpec spec{};
    spec.glyph_count = (int32_t)glyphs.size();
    // The spec borrows the vector's storage, so glyphs must not grow after this.
    spec.glyphs = glyphs.data();
    size_t outSize = 0;
    for ([[maybe_unused]] auto _ : state) {
        cfembedCtx e = cfembed_new(&mem.cb, &streams.cb, CFEMBED_VERSION, FONTLIB_CHECK_ARGS);
        int r = cfembed_make_subset(e, &spec, nullptr);
        // Freed before the result is tested, so the error return needs no cleanup of its own.
        cfembed_free(e);
        if (r) {
            state.SkipWithError(cfembed_error_text(r));
            return;
        }
        // close leaves the data alone, so the output can still be measured after the context is
        // gone.
        outSize = streams.s[20].data.size();
    }
    state.counters["glyphs"] = (double)state.range(0);
    state.counters["bytes"] = (double)outSize;
}

BENCHMARK(BM_Subset)->Arg(100)->Arg(3000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
