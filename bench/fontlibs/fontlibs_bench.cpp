// Reads every glyph of a large CFF font and a large TrueType font and
// reports glyphs per second. Fonts: $FONTLIBS_BENCH_CFF and
// $FONTLIBS_BENCH_TT, else Debian's URW and DejaVu fonts when present.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fontlibs/cffread.h"
#include "fontlibs/ttread.h"

namespace {

// The bytes and the read position together; a pointer to this is what the callbacks pass off as a
// FontStream.
struct Mem {
    std::vector<char> data;
    size_t pos = 0;
};

// The environment variable wins over the fallback path. A file that can't be opened yields an
// empty vector, which the callers test for.
std::vector<char> Load(const char* env, const char* fallback)
{
    const char* p = std::getenv(env);
    std::ifstream in(p ? p : fallback, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void* Manage(FontMemoryCallbacks*, void* old, size_t size)
{
    if (size == 0) {
        std::free(old);
        return nullptr;
    }
    return old ? std::realloc(old, size) : std::malloc(size);
}

// Returned by value, which works because the lambdas capture nothing and reach their state through
// the two context pointers. The Mem must outlive every use of the result.
FontStreamCallbacks Streams(Mem* m, int id)
{
    FontStreamCallbacks cb;
    // Callbacks not set below, such as write, stay null.
    std::memset(&cb, 0, sizeof cb);
    cb.direct_ctx = m;
    // The id itself is packed into the pointer, which is never dereferenced; open unpacks it to
    // compare.
    cb.indirect_ctx = reinterpret_cast<void*>(static_cast<intptr_t>(id));
    cb.open = [](FontStreamCallbacks* c, int i, size_t) -> FontStream* {
        if (i != (int)reinterpret_cast<intptr_t>(c->indirect_ctx))
            return nullptr;
        return reinterpret_cast<FontStream*>(c->direct_ctx);
    };
    cb.seek = [](FontStreamCallbacks*, FontStream* s, long off) {
        reinterpret_cast<Mem*>(s)->pos = (size_t)off;
        return 0;
    };
    cb.tell = [](FontStreamCallbacks*, FontStream* s) { return (long)reinterpret_cast<Mem*>(s)->pos; };
    // Hands over everything from the current position in one piece, without copying. The next read
    // returns 0 unless a seek moves back first.
    cb.read = [](FontStreamCallbacks*, FontStream* s, char** p) -> size_t {
        Mem* m = reinterpret_cast<Mem*>(s);
        if (m->pos >= m->data.size())
            return 0;
        *p = m->data.data() + m->pos;
        size_t n = m->data.size() - m->pos;
        m->pos = m->data.size();
        return n;
    };
    cb.close = [](FontStreamCallbacks*, FontStream*) { return 0; };
    return cb;
}

// Counts glyphs in beginGlyph and drops the outlines, so the time measured is nearly all the
// reader's. The caller's counter is used through ctx and must outlive the callbacks.
GlyphCallbacks Sink(long* count)
{
    GlyphCallbacks g;
    std::memset(&g, 0, sizeof g);
    g.ctx = count;
    g.beginGlyph = [](GlyphCallbacks* c, GlyphInfo*) {
        ++*static_cast<long*>(c->ctx);
        // The cast gives the lambda an int return type, matching the callback.
        return (int)GlyphContinue;
    };
    g.setWidth = [](GlyphCallbacks*, float) {};
    g.moveTo = [](GlyphCallbacks*, float, float) {};
    g.lineTo = [](GlyphCallbacks*, float, float) {};
    g.curveTo = [](GlyphCallbacks*, float, float, float, float, float, float) {};
    g.addStem = [](GlyphCallbacks*, int, float, float) {};
    g.genericOp = [](GlyphCallbacks*, int, float*, int) {};
    g.seac = [](GlyphCallbacks*, float, float, int, int) {};
    g.endGlyph = [](GlyphCallbacks*) {};
    return g;
}

void BM_CffAllGlyphs(benchmark::State& state)
{
    Mem m;
    m.data = Load("FONTLIBS_BENCH_CFF", "/usr/share/fonts/opentype/urw-base35/P052-Roman.otf");
    if (m.data.empty()) {
        state.SkipWithError("no CFF font");
        return;
    }
    FontMemoryCallbacks mem{nullptr, &Manage};
    FontStreamCallbacks st = Streams(&m, CFF_SRC_STREAM_ID);
    cffreadCtx r = cffread_new(&mem, &st, CFFREAD_VERSION, FONTLIB_CHECK_ARGS);
    AbstractFontInfo* info;
    // When begin fails only the context is freed; end_font is paired with a successful begin.
    if (cffread_begin_font(r, CffReadExpandSeac, 0, &info) != 0) {
        state.SkipWithError("CFF font not read");
        cffread_free(r);
        return;
    }
    // Set up outside the loop, so it adds up over all iterations.
    long glyphs = 0;
    GlyphCallbacks g = Sink(&glyphs);
    for ([[maybe_unused]] auto _ : state)
        if (cffread_iterate_glyphs(r, &g) != 0)
            state.SkipWithError("glyph failed");
    // kIsRate divides the total by the measured time: 1000 glyphs over 50 iterations in 2 seconds
    // report 25000 per second.
    state.counters["glyphs/s"] = benchmark::Counter((double)glyphs, benchmark::Counter::kIsRate);
    cffread_end_font(r);
    cffread_free(r);
}
BENCHMARK(BM_CffAllGlyphs)->Unit(benchmark::kMillisecond);

void BM_TrueTypeAllGlyphs(benchmark::State& state)
{
    Mem m;
    m.data = Load("FONTLIBS_BENCH_TT", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (m.data.empty()) {
        state.SkipWithError("no TrueType font");
        return;
    }
    // Same sequence as the CFF benchmark: the memory, stream and font setup stay outside the timed
    // loop, which covers only the glyph iteration.
    FontMemoryCallbacks mem{nullptr, &Manage};
    FontStreamCallbacks st = Streams(&m, TT_SRC_STREAM_ID);
    ttreadCtx r = ttread_new(&mem, &st, TTREAD_VERSION, FONTLIB_CHECK_ARGS);
    AbstractFontInfo* info;
    if (ttread_begin_font(r, 0, 0, 0, &info) != 0) {
        state.SkipWithError("TrueType font not read");
        ttread_free(r);
        return;
    }
    long glyphs = 0;
    GlyphCallbacks g = Sink(&glyphs);
    for ([[maybe_unused]] auto _ : state)
        if (ttread_iterate_glyphs(r, &g) != 0)
            state.SkipWithError("glyph failed");
    state.counters["glyphs/s"] = benchmark::Counter((double)glyphs, benchmark::Counter::kIsRate);
    // The font is ended before the context that holds it is freed.
    ttread_end_font(r);
    ttread_free(r);
}
BENCHMARK(BM_TrueTypeAllGlyphs)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
