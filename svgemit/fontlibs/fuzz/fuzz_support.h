// Minimal client callbacks for the fuzz targets: malloc-backed memory and
// one read-only memory stream delivered in small blocks.
#ifndef FONTLIBS_FUZZ_SUPPORT_H
#define FONTLIBS_FUZZ_SUPPORT_H

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fontlibs/absfont.h"
#include "fontlibs/fontlib.h"

namespace fuzz {

// Lets a font library run on a byte buffer without files. A Source holds the borrowed input and
// the read position, and its address doubles as the stream handle, so it must outlive the library
// context using it. Seek moves the position, read hands out pointers straight into the buffer and
// advances, and Sink discards the glyph data that comes out.
struct Source {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// One function covers allocating, growing and freeing: size 0 frees and returns null, and a null
// old pointer allocates anew.
inline void* Manage(FontMemoryCallbacks*, void* old, size_t size)
{
    if (size == 0) {
        std::free(old);
        return nullptr;
    }
    return old ? std::realloc(old, size) : std::malloc(size);
}

inline FontStreamCallbacks Streams(Source* src, int sourceId)
{
    FontStreamCallbacks cb;
    // Clears the members not assigned below, leaving write null.
    std::memset(&cb, 0, sizeof cb);
    cb.direct_ctx = src;
    // The accepted stream ID is packed into the pointer itself, so nothing is allocated for it;
    // open unpacks it again.
    cb.indirect_ctx = reinterpret_cast<void*>(static_cast<intptr_t>(sourceId));
    cb.open = [](FontStreamCallbacks* c, int id, size_t) -> FontStream* {
        if (id != (int)reinterpret_cast<intptr_t>(c->indirect_ctx))
            return nullptr; // no message stream
        static_cast<Source*>(c->direct_ctx)->pos = 0;
        return reinterpret_cast<FontStream*>(c->direct_ctx);
    };
    cb.seek = [](FontStreamCallbacks*, FontStream* s, long off) {
        auto* src = reinterpret_cast<Source*>(s);
        if (off < 0)
            return -1;
        // Offsets past the end are accepted here; the next read then reports 0 bytes.
        src->pos = (size_t)off;
        return 0;
    };
    cb.tell = [](FontStreamCallbacks*, FontStream* s) { return (long)reinterpret_cast<Source*>(s)->pos; };
    cb.read = [](FontStreamCallbacks*, FontStream* s, char** ptr) -> size_t {
        auto* src = reinterpret_cast<Source*>(s);
        if (src->pos >= src->size)
            return 0;
        size_t n = src->size - src->pos;
        // An input of 150 bytes arrives as blocks of 61, 61 and 28.
        if (n > 61)
            n = 61; // blocks end inside fields
        *ptr = const_cast<char*>(reinterpret_cast<const char*>(src->data + src->pos));
        src->pos += n;
        return n;
    };
    cb.close = [](FontStreamCallbacks*, FontStream*) { return 0; };
    return cb;
}

// Glyph callbacks that accept everything.
inline GlyphCallbacks Sink()
{
    GlyphCallbacks g;
    // Callbacks not set below, addFlex among them, remain null.
    std::memset(&g, 0, sizeof g);
    g.beginGlyph = [](GlyphCallbacks*, GlyphInfo*) { return (int)GlyphContinue; };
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

} // namespace fuzz

#endif
