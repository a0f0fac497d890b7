// sfntwrite: lays out registered tables, reads them back for checksums and
// patches the head table's checksum adjustment.
#include "fontlibs/sfntwrite.h"

#include "fontlibs/dynarr.h"
#include "modcore.h"
#include "srcreader.h"

using namespace fontlibs;

namespace {

// Assembles an sfnt font from tables whose contents come from client callbacks, with a state
// number that records progress: 1 after registration, 2 after init, 3 after fill, 4 after a
// finished write. Registration copies each spec; the work list points into those copies, carries
// per-table flags and is sorted by fill order for one phase and by write order for the next.
// Filling settles which tables exist, so the directory size is known before output starts. Writing
// reserves the directory, emits the tables, reads them back for missing checksums and then seeks
// back to fill the directory in. Reuse returns to state 2, from where fill and write can run
// again.
const char* const kErrors[] = {"no error",
                               "out of memory",
                               "destination stream error",
                               "client aborted function",
                               "duplicate tables registered",
                               "inappropriate function call or arguments"};

// Per-table bits in WorkItem::flags. Each fill decides kOmitted anew; the write adds
// kChecksumGiven when the table's callback supplied its own sum.
enum { kOmitted = 1, kChecksumGiven = 2 };

struct WorkItem {
    SfntTableSpec* spec;
    unsigned flags;
};

// The tag settles equal fill_order values, so the sequence does not depend on the order of
// registration. CompareWrite does the same with write_order.
int CompareFill(const WorkItem& a, const WorkItem& b)
{
    if (a.spec->fill_order != b.spec->fill_order)
        return a.spec->fill_order < b.spec->fill_order ? -1 : 1;
    return a.spec->tag < b.spec->tag ? -1 : a.spec->tag > b.spec->tag ? 1 : 0;
}
int CompareWrite(const WorkItem& a, const WorkItem& b)
{
    if (a.spec->write_order != b.spec->write_order)
        return a.spec->write_order < b.spec->write_order ? -1 : 1;
    return a.spec->tag < b.spec->tag ? -1 : a.spec->tag > b.spec->tag ? 1 : 0;
}

// Insertion sort: a handful of tables, and it is stable.
template <class T, class C>
void SmallSort(T* a, int32_t n, C cmp)
{
    for (int32_t i = 1; i < n; ++i) {
        T v = a[i];
        int32_t j = i;
        // The strict "< 0" test stops at an equal element, which is what makes the sort stable.
        for (; j > 0 && cmp(v, a[j - 1]) < 0; --j)
            a[j] = a[j - 1];
        a[j] = v;
    }
}

} // namespace

struct sfntwriteCtx_ {
    // dnaMem and back are built on the addresses of mem and streams, so these two must stay where
    // they are for the life of the context; a copied context would still point into the old one.
    FontMemoryCallbacks mem;
    FontStreamCallbacks streams;
    RaisingMemory dnaMem;
    dynarrCtx dna = nullptr;
    int state = 0;
    FontStream* stream = nullptr;
    // True only while write_font holds a stream that it opened itself. It decides whether the
    // stream gets closed at the end.
    bool opened = false;
    uint32_t version = 0;
    uint16_t numTables = 0, searchRange = 0, entrySelector = 0, rangeShift = 0;
    DArray<SfntTableSpec> specs;
    DArray<WorkItem> work;
    DArray<SfntTableEntry> dir;
    SrcReader back;

    sfntwriteCtx_(FontMemoryCallbacks* m, FontStreamCallbacks* s)
        : mem(*m), streams(*s), dnaMem(&mem, sfntwriteErrNoMemory), back(&streams, sfntwriteErrDstStream)
    {
    }

    void Write(const void* data, size_t n)
    {
        // A short write counts as a failure; there is no retry for the remainder.
        if (streams.write(&streams, stream, n, static_cast<const char*>(data)) != n)
            Fail(sfntwriteErrDstStream);
    }
    void Write16(uint32_t v)
    {
        unsigned char b[2] = {(unsigned char)(v >> 8), (unsigned char)v};
        Write(b, 2);
    }
    void Write32(uint32_t v)
    {
        unsigned char b[4] = {(unsigned char)(v >> 24), (unsigned char)(v >> 16), (unsigned char)(v >> 8),
                              (unsigned char)v};
        Write(b, 4);
    }
    long Tell()
    {
        long p = streams.tell(&streams, stream);
        if (p < 0)
            Fail(sfntwriteErrDstStream);
        return p;
    }
    void Seek(long p)
    {
        if (streams.seek(&streams, stream, p) != 0)
            Fail(sfntwriteErrDstStream);
    }
    // Sum of big-endian words over n bytes read back from position p; the
    // last partial word is zero-padded.
    uint32_t SumBack(long p, uint32_t n)
    {
        // Binding again drops the block the reader still holds. Without it, a Seek landing inside
        // that block would only move the cursor, and the sum could cover bytes from before the
        // stream was last written.
        back.Bind(stream);
        back.Seek(p);
        uint32_t sum = 0;
        // Rounds up to whole words: n = 10 gives 3 words, so 12 bytes are read. The two extra
        // bytes are the zero padding that write_font put behind the table, so they must already be
        // in the stream.
        uint32_t words = (n + 3) / 4;
        for (uint32_t i = 0; i < words; ++i)
            sum += back.U32();
        return sum;
    }
    void BuildWorkList()
    {
        // Built once and then kept, because init and fill both call this. A spec registered after
        // the list exists would not appear in it. Each item holds a pointer into specs, not a
        // copy.
        if (work.Count() != 0)
            return;
        for (int32_t i = 0; i < specs.Count(); ++i)
            work.Next() = WorkItem{&specs[i], 0};
    }
};

extern "C" {

sfntwriteCtx sfntwrite_new(FontMemoryCallbacks* memory, FontStreamCallbacks* streams, int version, int s1, int s2,
                           int s3, int s4, int s5, int s6)
{
    if (!memory || !memory->manage || !streams || !CheckCreateArgs(version, SFNTWRITE_VERSION, s1, s2, s3, s4, s5, s6))
        return nullptr;
    auto* ctx = NewModuleCtx<sfntwriteCtx_>(memory, memory, streams);
    if (!ctx)
        return nullptr;
    ctx->specs.Init(ctx->dna, 15, 10);
    ctx->work.Init(ctx->dna, 15, 10);
    ctx->dir.Init(ctx->dna, 15, 10);
    return ctx;
}

void sfntwrite_free(sfntwriteCtx ctx)
{
    if (!ctx)
        return;
    // The arrays were initialised on ctx->dna, so they are released while the context still
    // exists.
    ctx->specs.Free();
    ctx->work.Free();
    ctx->dir.Free();
    DeleteModuleCtx(ctx);
}

const char* sfntwrite_error_text(int code) { return ErrorText(kErrors, 6, code); }

void sfntwrite_get_version(FontVersionCallbacks* cb)
{
    dynarr_get_version(cb);
    ReportVersion(cb, SFNTWRITE_VERSION_BIT, SFNTWRITE_VERSION, "sfntwrite");
}

int sfntwrite_register_table(sfntwriteCtx ctx, const SfntTableSpec* spec)
{
    // Registration closes once init or fill has succeeded (state 2 or more). The fill and write
    // callbacks are mandatory; new_, free and reuse may be null and are tested before use.
    if (!ctx || !spec || ctx->state > 1 || !spec->fill || !spec->write)
        return sfntwriteErrBadCall;
    for (int32_t i = 0; i < ctx->specs.Count(); ++i)
        if (ctx->specs[i].tag == spec->tag)
            return sfntwriteErrDuplicateTable;
    return Guard(sfntwriteErrNoMemory, [&] {
        ctx->specs.Next() = *spec;
        ctx->state = 1;
    });
}

int sfntwrite_init_tables(sfntwriteCtx ctx)
{
    if (!ctx || ctx->state > 1)
        return sfntwriteErrBadCall;
    return Guard(sfntwriteErrNoMemory, [&]() -> int {
        ctx->BuildWorkList();
        for (int32_t i = 0; i < ctx->work.Count(); ++i) {
            SfntTableSpec* s = ctx->work[i].spec;
            // A failing new_ stops the loop and leaves the state unchanged; tables earlier in the
            // list have already been initialised by then.
            if (s->new_ && s->new_(s) != 0)
                return sfntwriteErrClientAbort;
        }
        ctx->state = 2;
        return 0;
    });
}

int sfntwrite_fill_tables(sfntwriteCtx ctx)
{
    // Only registration is demanded here, so fill also runs without a preceding init, and again
    // after a finished write.
    if (!ctx || ctx->state == 0)
        return sfntwriteErrBadCall;
    return Guard(sfntwriteErrNoMemory, [&]() -> int {
        ctx->BuildWorkList();
        SmallSort(ctx->work.Data(), ctx->work.Count(), CompareFill);
        uint32_t n = 0;
        for (int32_t i = 0; i < ctx->work.Count(); ++i) {
            WorkItem& w = ctx->work[i];
            int omit = 0;
            if (w.spec->fill(w.spec, &omit) != 0)
                return sfntwriteErrClientAbort;
            // Assigned, not or-ed, so bits left from an earlier write are cleared as well.
            w.flags = omit ? kOmitted : 0;
            if (!omit)
                ++n;
        }
        // Finds the largest k with 2^k <= n. For n = 10 the loop ends at k = 3, giving searchRange
        // 16 * 8 = 128, entrySelector 3 and rangeShift 160 - 128 = 32.
        uint32_t k = 0;
        while ((2u << k) <= n)
            ++k;
        ctx->numTables = (uint16_t)n;
        ctx->entrySelector = (uint16_t)k;
        ctx->searchRange = (uint16_t)(16u << k);
        ctx->rangeShift = (uint16_t)(16u * n - (16u << k));
        // With no tables k stays 0, and the formulas would give 16 and a wrapped -16, so both
        // fields are set to zero.
        if (n == 0)
            ctx->searchRange = ctx->rangeShift = 0;
        ctx->state = 3;
        return 0;
    });
}

int sfntwrite_write_font(sfntwriteCtx ctx, FontStream* stream, uint32_t version)
{
    // Exactly state 3 is required, since the table count and the omit flags must come from a
    // completed fill. A second write therefore needs another fill first.
    if (!ctx || ctx->state != 3)
        return sfntwriteErrBadCall;
    if (!ctx->stream) {
        if (stream) {
            ctx->stream = stream;
            ctx->opened = false;
        } else {
            ctx->stream = ctx->streams.open(&ctx->streams, SFNTWRITE_DST_STREAM_ID, 0);
            if (!ctx->stream)
                return sfntwriteErrDstStream;
            ctx->opened = true;
        }
    }
    ctx->version = version;
    int rc = Guard(sfntwriteErrDstStream, [&]() -> int {
        // The font may begin in the middle of a stream. Directory offsets are relative to this
        // position, while each seek adds it back.
        long start = ctx->Tell();
        static const char zeros[16] = {0};
        // Reserves 12 header bytes and 16 per directory entry, so the tables land at their final
        // positions. The real values are known only later and overwrite these zeros.
        ctx->Write(zeros, 12);
        for (uint32_t i = 0; i < ctx->numTables; ++i)
            ctx->Write(zeros, 16);

        SmallSort(ctx->work.Data(), ctx->work.Count(), CompareWrite);
        ctx->dir.Clear();
        for (int32_t i = 0; i < ctx->work.Count(); ++i) {
            WorkItem& w = ctx->work[i];
            if (w.flags & kOmitted)
                continue;
            long pos = ctx->Tell();
            int given = 0;
            uint32_t checksum = 0;
            if (w.spec->write(w.spec, &ctx->streams, ctx->stream, &given, &checksum) != 0)
                return sfntwriteErrClientAbort;
            long end = ctx->Tell();
            if (end < pos)
                return sfntwriteErrDstStream;
            uint32_t length = (uint32_t)(end - pos);
            // Pads to a four-byte boundary: length 10 gets 2 zeros, length 8 gets none because of
            // the outer % 4. The recorded length excludes the padding.
            ctx->Write(zeros, (4 - length % 4) % 4);
            if (given)
                w.flags |= kChecksumGiven;
            SfntTableEntry& e = ctx->dir.Next();
            e.tag = w.spec->tag;
            e.checksum = checksum;
            e.offset = (uint32_t)(pos - start);
            e.length = length;
        }

        long headPos = -1;
        // Runs after the last table is written, because reading back moves the stream position.
        // dir still has the order of the unomitted work items here, so d pairs the two lists;
        // sorting dir earlier would break that pairing.
        for (int32_t i = 0, d = 0; i < ctx->work.Count(); ++i) {
            WorkItem& w = ctx->work[i];
            if (w.flags & kOmitted)
                continue;
            SfntTableEntry& e = ctx->dir[d++];
            if (!(w.flags & kChecksumGiven))
                e.checksum = ctx->SumBack(start + (long)e.offset, e.length);
            // Remembers where the adjustment field lies, 8 bytes into the head table, for the
            // patch at the end.
            if (e.tag == SFNT_TAG('h', 'e', 'a', 'd'))
                headPos = start + (long)e.offset + 8;
        }

        // The directory is stored by ascending tag, whatever order the table data was written in.
        SmallSort(ctx->dir.Data(), ctx->dir.Count(), [](const SfntTableEntry& a, const SfntTableEntry& b) {
            return a.tag < b.tag ? -1 : a.tag > b.tag ? 1 : 0;
        });
        ctx->Seek(start);
        ctx->Write32(version);
        ctx->Write16(ctx->numTables);
        ctx->Write16(ctx->searchRange);
        ctx->Write16(ctx->entrySelector);
        ctx->Write16(ctx->rangeShift);
        uint32_t dirSum = 0;
        for (int32_t i = 0; i < ctx->dir.Count(); ++i) {
            const SfntTableEntry& e = ctx->dir[i];
            ctx->Write32(e.tag);
            ctx->Write32(e.checksum);
            ctx->Write32(e.offset);
            ctx->Write32(e.length);
            dirSum += e.checksum;
        }
        if (headPos >= 0) {
            // The header and directory are summed from the stream, and the tables enter through
            // their checksums, so the table data need not be read again. The directory must be
            // complete before this line. Sums wrap modulo 2^32.
            uint32_t sum = ctx->SumBack(start, 12 + 16u * ctx->numTables) + dirSum;
            ctx->Seek(headPos);
            ctx->Write32(0xB1B0AFBAu - sum);
        }
        // A stream passed in by the caller stays open and remains the caller's to close.
        if (ctx->opened) {
            if (ctx->streams.close(&ctx->streams, ctx->stream) != 0)
                return sfntwriteErrDstStream;
        }
        ctx->stream = nullptr;
        ctx->opened = false;
        ctx->state = 4;
        return 0;
    });
    if (rc != 0 && !ctx->opened)
        ctx->stream = nullptr; // the caller's stream is not kept after a failure
    return rc;
}

int sfntwrite_reuse_tables(sfntwriteCtx ctx)
{
    if (!ctx)
        return sfntwriteErrBadCall;
    for (int32_t i = 0; i < ctx->specs.Count(); ++i) {
        SfntTableSpec* s = &ctx->specs[i];
        if (s->reuse && s->reuse(s) != 0)
            return sfntwriteErrClientAbort;
    }
    // Goes back behind fill: write_font is refused until fill has run again, and registration
    // stays closed.
    ctx->state = 2;
    return 0;
}

int sfntwrite_free_tables(sfntwriteCtx ctx)
{
    if (!ctx)
        return sfntwriteErrBadCall;
    // Calls only the clients' own free callbacks. The specs stay registered and the state does not
    // change.
    for (int32_t i = 0; i < ctx->specs.Count(); ++i) {
        SfntTableSpec* s = &ctx->specs[i];
        if (s->free && s->free(s) != 0)
            return sfntwriteErrClientAbort;
    }
    return 0;
}

} // extern "C"
