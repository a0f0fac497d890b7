// Fuzz target: Type 1 input (name-keyed, synthetic, CID-keyed, multiple
// master) through begin-font and every glyph, with a growing in-memory
// temporary stream beside the read-only source.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fontlibs/t1read.h"
#include "fuzz_support.h"

namespace {

// Backs both streams of the Type 1 reader with one object: the fuzz input and a byte vector for
// temporary data, each with its own position. The callbacks find the object through direct_ctx and
// use the addresses of its members as stream handles, so it must neither move nor die before the
// reader is freed. The entry point then runs two configurations through a single reader context.
struct Streams {
    fuzz::Source src;
    std::vector<char> tmp;
    size_t tmpPos = 0;
    bool tmpRead = false;
};

Streams* Self(FontStreamCallbacks* cb) { return static_cast<Streams*>(cb->direct_ctx); }
// A handle is recognised by address alone; whatever is not the temporary stream is treated as the
// source.
bool IsTmp(FontStreamCallbacks* cb, FontStream* s) { return s == reinterpret_cast<FontStream*>(&Self(cb)->tmp); }

FontStreamCallbacks Callbacks(Streams* s)
{
    FontStreamCallbacks cb;
    std::memset(&cb, 0, sizeof cb);
    cb.direct_ctx = s;
    cb.open = [](FontStreamCallbacks* c, int id, size_t) -> FontStream* {
        Streams* st = Self(c);
        if (id == FONT_SRC_STREAM_ID) {
            // Opening the source rewinds it, whereas opening the temporary stream keeps its
            // contents and position.
            st->src.pos = 0;
            return reinterpret_cast<FontStream*>(&st->src);
        }
        if (id == FONT_TMP_STREAM_ID)
            return reinterpret_cast<FontStream*>(&st->tmp);
        return nullptr;
    };
    cb.seek = [](FontStreamCallbacks* c, FontStream* s, long off) {
        if (off < 0)
            return -1;
        if (IsTmp(c, s)) {
            Self(c)->tmpPos = (size_t)off;
            Self(c)->tmpRead = false;
        } else {
            Self(c)->src.pos = (size_t)off;
        }
        return 0;
    };
    cb.tell = [](FontStreamCallbacks* c, FontStream* s) {
        return IsTmp(c, s) ? (long)Self(c)->tmpPos : (long)Self(c)->src.pos;
    };
    cb.read = [](FontStreamCallbacks* c, FontStream* s, char** ptr) -> size_t {
        Streams* st = Self(c);
        if (IsTmp(c, s)) {
            if (st->tmpPos >= st->tmp.size())
                return 0;
            *ptr = st->tmp.data() + st->tmpPos;
            // Temporary data is delivered as one block up to the end, unlike the source, which is
            // cut into pieces.
            size_t n = st->tmp.size() - st->tmpPos;
            st->tmpPos += n;
            return n;
        }
        if (st->src.pos >= st->src.size)
            return 0;
        // With 200 bytes left, successive reads return 97, 97 and 6.
        size_t n = st->src.size - st->src.pos;
        if (n > 97) // odd blocks: tokens and data span them
            n = 97;
        *ptr = const_cast<char*>(reinterpret_cast<const char*>(st->src.data + st->src.pos));
        st->src.pos += n;
        return n;
    };
    cb.write = [](FontStreamCallbacks* c, FontStream* s, size_t n, const char* bytes) -> size_t {
        Streams* st = Self(c);
        if (!IsTmp(c, s) || st->tmp.size() + n > (64u << 20))
            return 0;
        // Writing inside the stream overwrites, and only the part past the end extends it: with
        // 100 bytes stored, 20 bytes written at 90 give a size of 110. Growing may move the
        // storage, so a block obtained from an earlier read must not be used afterwards.
        if (st->tmpPos + n > st->tmp.size())
            st->tmp.resize(st->tmpPos + n);
        std::memcpy(st->tmp.data() + st->tmpPos, bytes, n);
        st->tmpPos += n;
        return n;
    };
    cb.close = [](FontStreamCallbacks*, FontStream*) { return 0; };
    return cb;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Streams st;
    st.src = fuzz::Source{data, size, 0};
    FontMemoryCallbacks mem{nullptr, &fuzz::Manage};
    FontStreamCallbacks streams = Callbacks(&st);
    t1readCtx r = t1read_new(&mem, &streams, T1READ_VERSION, FONTLIB_CHECK_ARGS);
    if (!r)
        return 0;
    // Design coordinates for multiple-master input; only the second run passes them, the first
    // passes null.
    float design[4] = {550, 500, 10, 10};
    struct {
        long flags;
        float* dv;
    } runs[] = {{T1ReadExpandSeac | T1ReadApplyMatrix, nullptr}, {T1ReadKeepCidCharstrings, design}};
    // Both runs share the reader and the temporary stream, so state left by the first is present
    // in the second.
    for (auto& run : runs) {
        AbstractFontInfo* info = nullptr;
        if (t1read_begin_font(r, run.flags, 0, &info, run.dv) == 0) {
            GlyphCallbacks g = fuzz::Sink();
            t1read_iterate_glyphs(r, &g);
            t1read_get_glyph_by_name(r, "A", &g);
            t1read_get_glyph_by_cid(r, 1, &g);
            t1read_get_glyph_by_std_code(r, 65, &g);
            int n = 0;
            t1read_get_weight_vector(r, &n);
        }
        // Runs whether or not begin succeeded, so the next pass starts after an end call in either
        // case.
        t1read_end_font(r);
    }
    t1read_free(r);
    return 0;
}
