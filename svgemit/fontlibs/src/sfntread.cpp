// sfntread: the sfnt offset table and directory, and collection headers.
#include "fontlibs/sfntread.h"

#include "fontlibs/dynarr.h"
#include "modcore.h"
#include "srcreader.h"

using namespace fontlibs;

namespace {

// Reads the header of an sfnt font or a font collection and keeps its table directory in memory.
// sfntread_read binds a stream on its first call and fills either the table list or, for a
// collection, the list of member fonts. For a collection the caller takes offsets from
// sfntread_next_font and passes each to sfntread_read again to load that member's tables.
// sfntread_done lets go of the stream and must come before work on another one.
const char* const kErrors[] = {"no error", "out of memory", "can't read source stream", "unrecognized sfnt version"};

// Bits that can be combined. The first two record who supplied the stream, which decides whether
// sfntread_done closes it.
enum { kOpenedStream = 1, kCallerStream = 2, kCollection = 4 };

} // namespace

struct sfntreadCtx_ {
    FontMemoryCallbacks mem;
    FontStreamCallbacks streams;
    RaisingMemory dnaMem;
    dynarrCtx dna = nullptr;
    unsigned flags = 0;
    FontStream* stream = nullptr;
    DArray<SfntTableEntry> tables;
    int32_t tableIter = 0;
    DArray<uint32_t> fonts;
    int32_t fontIter = 0;
    // Start of the collection. Table offsets in its member fonts count from here, not from the
    // member's own header.
    uint32_t base = 0;
    SrcReader src;

    sfntreadCtx_(FontMemoryCallbacks* m, FontStreamCallbacks* s)
        : mem(*m), streams(*s), dnaMem(&mem, sfntreadErrNoMemory), src(&streams, sfntreadErrSrcStream)
    {
    }
};

extern "C" {

sfntreadCtx sfntread_new(FontMemoryCallbacks* memory, FontStreamCallbacks* streams, int version, int s1, int s2, int s3,
                         int s4, int s5, int s6)
{
    if (!memory || !memory->manage || !streams || !CheckCreateArgs(version, SFNTREAD_VERSION, s1, s2, s3, s4, s5, s6))
        return nullptr;
    auto* ctx = NewModuleCtx<sfntreadCtx_>(memory, memory, streams);
    if (!ctx)
        return nullptr;
    ctx->tables.Init(ctx->dna, 20, 10);
    ctx->fonts.Init(ctx->dna, 4, 10);
    return ctx;
}

void sfntread_free(sfntreadCtx ctx)
{
    if (!ctx)
        return;
    ctx->tables.Free();
    ctx->fonts.Free();
    DeleteModuleCtx(ctx);
}

const char* sfntread_error_text(int code) { return ErrorText(kErrors, 4, code); }

void sfntread_get_version(FontVersionCallbacks* cb)
{
    ReportVersion(cb, SFNTREAD_VERSION_BIT, SFNTREAD_VERSION, "sfntread");
}

int sfntread_read(sfntreadCtx ctx, FontStream* stream, long offset, uint32_t* version)
{
    if (!ctx)
        return sfntreadErrSrcStream;
    // Only the first call picks the stream. Until sfntread_done, later calls keep it and ignore
    // the argument, which lets members be read from the same source.
    if (!ctx->stream) {
        if (stream) {
            ctx->stream = stream;
            ctx->flags |= kCallerStream;
        } else {
            ctx->stream = ctx->streams.open(&ctx->streams, SFNTREAD_SRC_STREAM_ID, 0);
            if (!ctx->stream)
                return sfntreadErrSrcStream;
            ctx->flags |= kOpenedStream;
        }
        ctx->src.Bind(ctx->stream);
    }
    return Guard(sfntreadErrSrcStream, [&]() -> int {
        SrcReader& r = ctx->src;
        r.Seek(offset);
        uint32_t v = r.U32();
        // Handed out before the check below, so the caller also sees a tag that is then rejected.
        if (version)
            *version = v;
        if (v == SFNT_TAG('t', 't', 'c', 'f')) {
            r.U32(); // collection version
            uint32_t n = r.U32();
            ctx->fonts.Clear();
            // One at a time, so a wild count ends at the data's end.
            for (uint32_t i = 0; i < n; ++i)
                ctx->fonts.Next() = r.U32() + (uint32_t)offset;
            ctx->base = (uint32_t)offset;
            ctx->flags |= kCollection;
            ctx->fontIter = 0;
            // A collection header has no tables of its own, so lookups find nothing until a member
            // font is read.
            ctx->tables.Clear();
            ctx->tableIter = 0;
            return 0;
        }
        if (v != 0x00010000 && v != SFNT_TAG('t', 'r', 'u', 'e') && v != SFNT_TAG('t', 'y', 'p', '1') &&
            v != SFNT_TAG('O', 'T', 'T', 'O'))
            return sfntreadErrBadVersion;
        // A lone font at offset 5000 with a table at 300 gives 5300. In a collection starting at
        // 0, a member at 5000 adds 0 to its table offsets instead.
        uint32_t base = (ctx->flags & kCollection) ? ctx->base : (uint32_t)offset;
        uint16_t numTables = r.U16();
        // Passes over three 16-bit binary search hints; lookups here scan the list and don't need
        // them.
        r.Skip(6);
        // The old entries go away, so pointers from earlier lookups must not be used after a new
        // read.
        ctx->tables.Clear();
        for (uint16_t i = 0; i < numTables; ++i) {
            SfntTableEntry e;
            e.tag = r.U32();
            e.checksum = r.U32();
            e.offset = r.U32() + base;
            e.length = r.U32();
            ctx->tables.Next() = e;
        }
        ctx->tableIter = 0;
        return 0;
    });
}

long sfntread_next_font(sfntreadCtx ctx)
{
    if (!ctx || !(ctx->flags & kCollection))
        return 0;
    // Zero marks the end and rewinds, so the next call starts over with the first font.
    if (ctx->fontIter >= ctx->fonts.Count()) {
        ctx->fontIter = 0;
        return 0;
    }
    return (long)ctx->fonts[ctx->fontIter++];
}

SfntTableEntry* sfntread_next_table(sfntreadCtx ctx)
{
    if (!ctx)
        return nullptr;
    // As with the fonts, the null at the end rewinds the iteration. Reading a new directory
    // restarts it too.
    if (ctx->tableIter >= ctx->tables.Count()) {
        ctx->tableIter = 0;
        return nullptr;
    }
    return &ctx->tables[ctx->tableIter++];
}

SfntTableEntry* sfntread_find_table(sfntreadCtx ctx, uint32_t tag)
{
    if (!ctx)
        return nullptr;
    // Scans from the front, so the first of several equal tags wins. tableIter is not touched, so
    // this may be called during an iteration.
    for (int32_t i = 0; i < ctx->tables.Count(); ++i)
        if (ctx->tables[i].tag == tag)
            return &ctx->tables[i];
    return nullptr;
}

int sfntread_done(sfntreadCtx ctx)
{
    if (!ctx)
        return 0;
    // A stream supplied by the caller stays open and remains the caller's to close.
    if (ctx->stream && (ctx->flags & kOpenedStream)) {
        if (ctx->streams.close(&ctx->streams, ctx->stream) == -1)
            return sfntreadErrSrcStream;
    }
    ctx->stream = nullptr;
    // This also forgets the collection, so the next read takes its own offset as the base. The
    // table list is kept, and lookups still work afterwards.
    ctx->flags = 0;
    ctx->src.Bind(nullptr);
    return 0;
}

} // extern "C"
