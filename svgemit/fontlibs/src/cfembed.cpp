// Font embedding and subsetting: detects the source kind, drives the reader
// over the requested glyphs into the CFF writer (with the sfnt writer's
// 'CFF ', 'cmap' and 'GPOS' tables) or into the SVG-font writer.
#include "fontlibs/cfembed.h"

#include <algorithm>
#include <cstring>

#include "cffwrite_mem.h"
#include "fontlibs/cffread.h"
#include "fontlibs/cffwrite.h"
#include "fontlibs/dynarr.h"
#include "fontlibs/sfntread.h"
#include "fontlibs/sfntwrite.h"
#include "fontlibs/svgwrite.h"
#include "modcore.h"
#include "srcreader.h"

#if defined(FONTLIBS_HAVE_T1READ)
#include "fontlibs/t1read.h"
// Set to 1 or 0 on both branches, so the later #if tests read a defined value. With 0 a Type 1
// source is still detected, but BeginReader then raises cfembedErrT1readInit.
#define CFEMBED_HAVE_T1READ 1
#else
#define CFEMBED_HAVE_T1READ 0
#endif
#if defined(FONTLIBS_HAVE_TTREAD)
#include "fontlibs/ttread.h"
#define CFEMBED_HAVE_TTREAD 1
#else
#define CFEMBED_HAVE_TTREAD 0
#endif

namespace fontlibs::cfe {

namespace {

// Indexed by the cfembed error code, so the strings must stay in the order of the codes. The array
// has cfembedErrCount slots: one string too many does not compile, but one too few leaves a null
// pointer at the end.
const char* const kErrText[cfembedErrCount] = {
    "no error",
    "invalid call; not in SVG mode",
    "out of memory",
    "source stream error",
    "destination stream error",
    "bad Macintosh POST resource",
    "no Macintosh POST resources",
    "bad Windows PFB segment",
    "sfnt doesn't contain required table",
    "TrueType Collections not supported",
    "unrecognized font type",
    "bad subset specification",
    "can't init cffwrite lib",
    "can't init t1read lib",
    "can't init cffread lib",
    "can't init ttread lib",
    "can't init sfntread lib",
    "can't init sgwrite lib",
    "Type 1 parse failed",
    "CFF parse failed",
    "TrueType parse failed",
    "sfnt parse failed",
    "requested glyph not in font",
    "uniplemented feature",
    "can't write CFF font",
    "can't register client table",
    "can't write sfnt",
    "can't happen!",
};

// The reader switches handle kType1 in their default branch, so a kind added here would be read as
// Type 1 until it gets its own case.
enum Kind { kType1 = 0, kCff = 1, kTrueType = 2 };
enum Filter { fNone, fPfb, fPost };
// Highest source glyph the subset reads. BuildEntries drops entries above it, NewIndex hands such
// ids through unchanged, and PlanLayout gives up on a source that has more glyphs than 0 to 63999.
constexpr uint16_t kMaxSourceGlyph = 63999;

// One source glyph of the subset. The list holds one entry per src, ordered by src, except that a
// subset with glyph names is in name order until CffFill has read the glyphs. The binary searches
// below depend on that order.
struct Entry {
    // Borrowed from the spec's glyph_names; null when the subset goes by glyph id or CID.
    const char* name;
    // Glyph id or CID in the source, or the index into glyph_names when the subset has names.
    uint16_t src;
    // The code of the glyph; the smallest one when the spec gives several, and 0xFFFF for .notdef
    // and for glyphs that have no code of their own.
    uint32_t uv;
    // Means something only once mapped is set, which MapGlyph does.
    uint16_t newIndex;
    bool mapped;
    bool outline = true; // false: kept only so the layout tables' glyph ids hold
    float width = 0;
    uint8_t form = 0; // SVG mode: the glyph's Form for its code
};

// The glyph forms an SVG font tells apart: Arabic joining forms and the
// vertical form.
enum Form : uint8_t { fmNone, fmIsolated, fmInitial, fmMedial, fmTerminal, fmVertical };

using Bytes = Vec<uint8_t>;

#if !CFEMBED_HAVE_T1READ
// Gives Ctx the same members whether or not the reader is built in. The pointer then stays null.
typedef void* t1readCtx;
#endif
#if !CFEMBED_HAVE_TTREAD
typedef void* ttreadCtx;
#endif

// State of one embedding context, reused from one subset to the next. mem and client must be
// declared before the vectors and src, whose constructors take their addresses, and for the same
// reason a Ctx must stay where it was constructed.
struct Ctx {
    Ctx(FontMemoryCallbacks* m, FontStreamCallbacks* s)
        : mem(*m), client(*s), entries(CAlloc<Entry>(&mem, cfembedErrNoMemory)),
          cmap(CAlloc<uint8_t>(&mem, cfembedErrNoMemory)), gpos(CAlloc<uint8_t>(&mem, cfembedErrNoMemory)),
          src(&client, cfembedErrSrcStream)
    {
    }
    FontMemoryCallbacks mem;
    FontStreamCallbacks client;
    // The client's callbacks with open, close, read and seek replaced by the Sub functions and
    // indirect_ctx pointing back at this Ctx; cfembed_new fills it in.
    FontStreamCallbacks sub{};
    uint32_t flags = 1; // bit 0: sfnt tables not yet initialised
    long options = 0;
    int svgYear = 0;
    // Belongs to the caller and is set only while a subset is being made.
    const SubsetSpec* spec = nullptr;
    CfembedGlyphMapHook* hook = nullptr;
    int kind = kCff;
    // Where the font data starts in the source: 0 for a bare font file, further in when the font
    // sits inside a resource or an sfnt table.
    long dataOffset = 0;
    FontStream* srcStream = nullptr;
    FontStream* dstStream = nullptr;
    Vec<Entry> entries;
    Bytes cmap, gpos;
    SrcReader src; // detection over the client's source
    // Type 1 segment filter over the source
    Filter filter = fNone;
    // Points into the buffer the client's read returned, so it is good only until the next read or
    // seek on the source.
    char* blk = nullptr;
    size_t blkLen = 0, blkPos = 0;
    long blkOffset = 0; // source offset of blk
    // Bytes of the current segment not delivered yet; 0 makes SubRead look for the next segment
    // header.
    uint32_t segLeft = 0;
    // Stays set once the segments have ended, until SubSeek or BeginReader restarts the filter.
    bool segEnd = false;
    sfntreadCtx sfr = nullptr;
    sfntwriteCtx sfw = nullptr;
    cffwCtx cfw = nullptr;
    cffreadCtx cfr = nullptr;
    t1readCtx t1r = nullptr;
    ttreadCtx ttr = nullptr;
    AbstractFontInfo* info = nullptr;
    GlyphCallbacks glyphCb{};
    svwCtx svw = nullptr;
    int nextSvgIndex = 0;
    CffwGlyphMapHook cffHook{};
    int err = 0; // code recorded inside callbacks; wins over the step's own code
    // The source's own tables that the compact font copies or takes its
    // metrics from, indexed as kSourceTags.
    Bytes source[10] = {
        Bytes(CAlloc<uint8_t>(&mem, cfembedErrNoMemory)), Bytes(CAlloc<uint8_t>(&mem, cfembedErrNoMemory)),
        Bytes(CAlloc<uint8_t>(&mem, cfembedErrNoMemory)), Bytes(CAlloc<uint8_t>(&mem, cfembedErrNoMemory)),
        Bytes(CAlloc<uint8_t>(&mem, cfembedErrNoMemory)), Bytes(CAlloc<uint8_t>(&mem, cfembedErrNoMemory)),
        Bytes(CAlloc<uint8_t>(&mem, cfembedErrNoMemory)), Bytes(CAlloc<uint8_t>(&mem, cfembedErrNoMemory)),
        Bytes(CAlloc<uint8_t>(&mem, cfembedErrNoMemory)), Bytes(CAlloc<uint8_t>(&mem, cfembedErrNoMemory))};
    Bytes table{CAlloc<uint8_t>(&mem, cfembedErrNoMemory)}; // the metrics table being written
    GlyphCallbacks cffCb{};                                 // the CFF writer's own callbacks behind the outline filter
    // After the last glyph this equals entries.size(), which is why the filter functions check it
    // before they index.
    size_t current = 0;                                     // the entry whose glyph is being read
    // Set by PlanLayout, and taken back by CffFill if some glyph did not keep its id.
    bool keepLayout = false;                                // glyph ids kept, the source's layout tables carried
    // Highest new index plus one, set by MetricsFill.
    uint16_t outGlyphs = 0;
};

// The source tables of Ctx::source.
enum SourceTable { sHead, sHhea, sHmtx, sOs2, sPost, sGdef, sGsub, sGpos, sVhea, sVmtx, sCount };
// Must follow the order of SourceTable, because DetectSfnt fills Ctx::source by the same index. A
// new table also needs another element in Ctx::source.
constexpr uint32_t kSourceTags[sCount] = {SFNT_TAG('h', 'e', 'a', 'd'), SFNT_TAG('h', 'h', 'e', 'a'),
                                          SFNT_TAG('h', 'm', 't', 'x'), SFNT_TAG('O', 'S', '/', '2'),
                                          SFNT_TAG('p', 'o', 's', 't'), SFNT_TAG('G', 'D', 'E', 'F'),
                                          SFNT_TAG('G', 'S', 'U', 'B'), SFNT_TAG('G', 'P', 'O', 'S'),
                                          SFNT_TAG('v', 'h', 'e', 'a'), SFNT_TAG('v', 'm', 't', 'x')};

Ctx* C(cfembedCtx h) { return reinterpret_cast<Ctx*>(h); }
Ctx* FromStreams(FontStreamCallbacks* cb) { return static_cast<Ctx*>(cb->indirect_ctx); }

// A reader or writer reports only that it failed, so the reason a callback recorded goes first. If
// SubRead records cfembedErrSrcStream and cffread_begin_font then fails, the caller gets the
// stream error and not cfembedErrCffParse.
[[noreturn]] void Raise(Ctx& c, int code) { Fail(c.err ? c.err : code); }

// For use inside callbacks that sub-modules call: it notes the code and returns, leaving the
// callback to report failure in its own way. The first code is kept, since later ones tend to
// follow from it.
void Record(Ctx& c, int code)
{
    if (!c.err)
        c.err = code;
}

// ---- stream mapping for the sub-modules ----

FontStream* SubOpen(FontStreamCallbacks* cb, int id, size_t size)
{
    Ctx& c = *FromStreams(cb);
    // The source and destination ids open nothing: they hand out the streams MakeSubset has
    // opened. The sub-modules therefore share one stream and its position, and each has to seek
    // before it relies on where it stands.
    switch (id) {
    case FONT_SRC_STREAM_ID:
    case TT_SRC_STREAM_ID:
    case CFF_SRC_STREAM_ID: return c.srcStream;
    case CFFWRITE_DST_STREAM_ID:
    case SFNTWRITE_DST_STREAM_ID: return c.dstStream;
    case FONT_TMP_STREAM_ID: return c.client.open(&c.client, CFEMBED_TMP1_STREAM_ID, size);
    case CFFWRITE_TMP_STREAM_ID: return c.client.open(&c.client, CFEMBED_TMP12_STREAM_ID, size);
    default: return nullptr; // message streams among them: sub-module messages are dropped
    }
}

int SubClose(FontStreamCallbacks* cb, FontStream* stream)
{
    Ctx& c = *FromStreams(cb);
    // The shared streams must outlive the sub-module that closes them, so the close only pretends
    // to succeed. MakeSubset closes them itself at the end.
    if (stream == c.srcStream || stream == c.dstStream)
        return 0;
    return c.client.close(&c.client, stream);
}

// Raw block of the source for the segment filter; false at the end.
bool FilterFill(Ctx& c)
{
    // Moves past the old block before blkLen is overwritten. blkOffset + blkPos is thus the true
    // source position, which NextSegment needs to seek over a comment.
    c.blkOffset += (long)c.blkLen;
    char* p = nullptr;
    size_t n = c.client.read(&c.client, c.srcStream, &p);
    c.blk = p;
    c.blkLen = p ? n : 0;
    c.blkPos = 0;
    return c.blkLen != 0;
}

bool FilterByte(Ctx& c, uint8_t* out)
{
    if (c.blkPos == c.blkLen && !FilterFill(c))
        return false;
    *out = (uint8_t)c.blk[c.blkPos++];
    return true;
}

bool FilterBytes(Ctx& c, uint8_t* out, int n)
{
    for (int i = 0; i < n; ++i)
        if (!FilterByte(c, out + i))
            return false;
    return true;
}

// Starts the next segment; false at the end of the font data (or on an
// error, which is recorded).
bool NextSegment(Ctx& c)
{
    // Loops because empty segments and comments hold nothing to deliver. A true result therefore
    // means segLeft is above 0, and SubRead does not return 0 bytes in the middle of the font.
    for (;;) {
        uint8_t h[6];
        if (c.filter == fPfb) {
            // Only two bytes at first: the end marker 0x80 0x03 has no length field, so asking for
            // all six could run off the end of a complete file.
            if (!FilterBytes(c, h, 2)) {
                Record(c, cfembedErrSrcStream);
                return false;
            }
            if (h[0] != 0x80) {
                Record(c, cfembedErrBadPfbSegment);
                return false;
            }
            // The regular end of a PFB; nothing is recorded, so the reader sees a plain end of
            // data.
            if (h[1] == 3)
                return false;
            if (h[1] != 1 && h[1] != 2) {
                Record(c, cfembedErrBadPfbSegment);
                return false;
            }
            if (!FilterBytes(c, h + 2, 4)) {
                Record(c, cfembedErrSrcStream);
                return false;
            }
            // PFB lengths are little-endian: the bytes 00 10 00 00 give 0x1000, or 4096 bytes.
            c.segLeft = (uint32_t)h[2] | (uint32_t)h[3] << 8 | (uint32_t)h[4] << 16 | (uint32_t)h[5] << 24;
            if (c.segLeft)
                return true;
            continue;
        }
        // A POST resource starts with a big-endian 4-byte length, then the segment type and one
        // more byte. The length counts those last two, so they are taken off below: 00 00 02 02 is
        // 514 and leaves a body of 512. A length under 2 counts as an empty body.
        if (!FilterBytes(c, h, 6)) {
            Record(c, cfembedErrSrcStream);
            return false;
        }
        uint32_t len = (uint32_t)h[0] << 24 | (uint32_t)h[1] << 16 | (uint32_t)h[2] << 8 | h[3];
        uint32_t body = len >= 2 ? len - 2 : 0;
        switch (h[4]) {
        case 0: { // comment: seek past it
            // Absolute target: the block's place in the source, plus what was consumed of it, plus
            // the comment's body.
            long to = c.blkOffset + (long)c.blkPos + (long)body;
            if (c.client.seek(&c.client, c.srcStream, to) != 0) {
                Record(c, cfembedErrSrcStream);
                return false;
            }
            // The seek makes the buffered block stale. It is dropped with blkLen at 0, so that the
            // next FilterFill adds nothing to the new blkOffset.
            c.blkOffset = to;
            c.blkLen = c.blkPos = 0;
            c.blk = nullptr;
            continue;
        }
        case 1:
        case 2:
            c.segLeft = body;
            if (c.segLeft)
                return true;
            continue;
        // Both types end the font without an error.
        case 3:
        case 5: return false;
        default: Record(c, cfembedErrBadPostResource); return false;
        }
    }
}

// The sub-modules' read: on the source of a PFB or POST Type 1 font it
// delivers only the font bytes of each segment.
size_t SubRead(FontStreamCallbacks* cb, FontStream* stream, char** ptr)
{
    Ctx& c = *FromStreams(cb);
    // Temporary streams, and sources that need no unwrapping, go straight to the client.
    if (stream != c.srcStream || c.filter == fNone)
        return c.client.read(&c.client, stream, ptr);
    // Without this test a read after the end would take whatever follows the end marker for
    // another segment header.
    if (c.segEnd)
        return 0;
    if (c.segLeft == 0 && !NextSegment(c)) {
        c.segEnd = true;
        return 0;
    }
    // The source ended inside a segment. The reader gets an ordinary end of data, and the recorded
    // code makes the failure come out as a stream error.
    if (c.blkPos == c.blkLen && !FilterFill(c)) {
        Record(c, cfembedErrSrcStream);
        return 0;
    }
    // Hands out a piece of the client's block without copying, cut at whichever ends first. With
    // 1000 bytes left in the block and 300 in the segment it delivers 300, and the next call
    // parses a header from the same block.
    size_t n = std::min<size_t>(c.blkLen - c.blkPos, c.segLeft);
    *ptr = c.blk + c.blkPos;
    c.blkPos += n;
    c.segLeft -= (uint32_t)n;
    return n;
}

// A seek to the start of the filtered data restarts the filter; other
// positions have no meaning inside filtered data.
int SubSeek(FontStreamCallbacks* cb, FontStream* stream, long offset)
{
    Ctx& c = *FromStreams(cb);
    if (stream != c.srcStream || c.filter == fNone)
        return c.client.seek(&c.client, stream, offset);
    if (offset != 0)
        return -1;
    // Offset 0 of the filtered data is dataOffset in the source. The whole filter state is reset
    // with it, or the next read would go on in the middle of an old segment.
    if (c.client.seek(&c.client, stream, c.dataOffset) != 0)
        return -1;
    c.blkOffset = c.dataOffset;
    c.blk = nullptr;
    c.blkLen = c.blkPos = 0;
    c.segLeft = 0;
    c.segEnd = false;
    return 0;
}

// ---- entry list ----

int EntryIndexBySrc(Ctx& c, uint16_t src)
{
    // Needs the entries in src order. In a subset with names that holds only after CffFill has
    // sorted them back.
    auto& e = c.entries;
    auto it = std::lower_bound(e.begin(), e.end(), src, [](const Entry& a, uint16_t s) { return a.src < s; });
    return it != e.end() && it->src == src ? (int)(it - e.begin()) : -1;
}

// Needs the entries in name order, each with a name, as BuildEntries leaves them when the spec has
// glyph_names.
int EntryIndexByName(Ctx& c, const char* name)
{
    auto& e = c.entries;
    auto it = std::lower_bound(e.begin(), e.end(), name,
                               [](const Entry& a, const char* n) { return std::strcmp(a.name, n) < 0; });
    return it != e.end() && std::strcmp(it->name, name) == 0 ? (int)(it - e.begin()) : -1;
}

int LookupGlyph(Ctx& c, const GlyphInfo* g)
{
    // The key must be the one the entries are sorted by, so a spec with names decides first. A
    // glyph without a name then cannot be found.
    if (c.spec->glyph_names)
        return g->name.text ? EntryIndexByName(c, g->name.text) : -1;
    // CID fonts are requested by CID and the others by glyph index, so src is compared with the
    // same number ReadGlyphs asked for.
    return EntryIndexBySrc(c, (g->flags & GlyphFlagCID) ? g->cid : g->glyphIndex);
}

// Notes the new index for the cmap, GPOS and metrics tables, then passes it on to the client's
// hook if there is one.
void MapGlyph(Ctx& c, int index, unsigned short newIndex, GlyphInfo* info)
{
    Entry& e = c.entries[(size_t)index];
    e.newIndex = newIndex;
    e.mapped = true;
    if (c.hook && c.hook->callback)
        c.hook->callback(c.hook, newIndex, info);
}

void CffHook(CffwGlyphMapHook* hook, unsigned short newIndex, GlyphInfo* info)
{
    Ctx& c = *static_cast<Ctx*>(hook->ctx);
    int i = LookupGlyph(c, info);
    if (i < 0) {
        Record(c, cfembedErrCantHappen);
        return;
    }
    MapGlyph(c, i, newIndex, info);
}

void SetSvgForm(Ctx& c, const Entry& e);

int SvgBeginGlyph(GlyphCallbacks* cb, GlyphInfo* info)
{
    Ctx& c = *static_cast<Ctx*>(cb->clientCtx);
    int i = LookupGlyph(c, info);
    if (i < 0) {
        Record(c, cfembedErrCantHappen);
        return GlyphFail;
    }
    // Puts the code from the subset in place of whatever encoding the source gave. Forms added by
    // PlanForms carry the code of their base letter, so several glyphs may get the same one.
    info->flags |= GlyphFlagUnicode;
    info->encoding.code = (int32_t)c.entries[(size_t)i].uv;
    SetSvgForm(c, c.entries[(size_t)i]);
    // A glyph already marked as seen keeps the index it has. The others are numbered in the order
    // they are read.
    if (!(info->flags & GlyphFlagSeen))
        MapGlyph(c, i, (unsigned short)c.nextSvgIndex++, info);
    return svwrite_glyph_callbacks.beginGlyph(cb, info);
}

// New index of a source glyph; glyphs past the readable range pass through.
uint16_t NewIndex(Ctx& c, uint16_t src)
{
    // BuildEntries has removed these glyphs, so a lookup would raise; the id is returned as it
    // came.
    if (src > kMaxSourceGlyph)
        return src;
    // A code or kerning pair that names a glyph outside the subset, or one the writer gave no
    // index, makes the whole spec invalid.
    int i = EntryIndexBySrc(c, src);
    if (i < 0 || !c.entries[(size_t)i].mapped)
        Raise(c, cfembedErrBadSubset);
    return c.entries[(size_t)i].newIndex;
}

// Turns the spec into the entry list: adds .notdef, sorts, merges repeated glyphs and cuts off ids
// that cannot be read. Glyphs 5 (U+0061), 3 (U+0042) and 5 (U+0041) become entry 0 with code
// 0xFFFF, entry 3 with U+0042 and entry 5 with U+0041.
void BuildEntries(Ctx& c, const SubsetSpec& s)
{
    auto& e = c.entries;
    e.clear();
    e.reserve((size_t)s.glyph_count + 1);
    Entry notdef{nullptr, 0, 0xFFFF, 0, false};
    if (s.glyph_names) {
        // glyph_names ends with a null pointer. .notdef may stand anywhere in it, but it has to be
        // there, since its index serves as src.
        int found = -1;
        for (int i = 0; s.glyph_names[i] && found < 0; ++i)
            if (std::strcmp(s.glyph_names[i], ".notdef") == 0)
                found = i;
        if (found < 0)
            Raise(c, cfembedErrBadSubset);
        notdef.src = (uint16_t)found;
    }
    e.push_back(notdef);
    for (int32_t i = 0; i < s.glyph_count; ++i)
        e.push_back(Entry{nullptr, s.glyphs[i].glyph, s.glyphs[i].code, 0, false});
    uint16_t notdefSrc = notdef.src;
    std::stable_sort(e.begin(), e.end(), [](const Entry& a, const Entry& b) { return a.src < b.src; });
    size_t n = 0;
    for (size_t i = 0; i < e.size(); ++i) {
        // Repeats are neighbours after the sort. The entry keeps the smallest code, while
        // BuildCmap walks the spec itself and so still maps every code. .notdef keeps 0xFFFF even
        // if the spec gives it a code.
        if (n && e[n - 1].src == e[i].src) {
            if (e[i].src == notdefSrc)
                e[n - 1].uv = 0xFFFF;
            else
                e[n - 1].uv = std::min(e[n - 1].uv, e[i].uv);
            continue;
        }
        e[n++] = e[i];
        if (e[n - 1].src == notdefSrc)
            e[n - 1].uv = 0xFFFF;
    }
    e.resize(n);
    // Cutting from the end works only while the list is in src order, so this must come before the
    // sort by name.
    while (!e.empty() && e.back().src > kMaxSourceGlyph)
        e.pop_back();
    if (s.glyph_names) {
        int count = 0;
        while (s.glyph_names[count])
            ++count;
        // src indexes glyph_names here, so it is checked against the counted length before it is
        // used.
        for (Entry& x : e) {
            if (x.src >= count)
                Raise(c, cfembedErrBadSubset);
            x.name = s.glyph_names[x.src];
        }
        // LookupGlyph searches by name while the glyphs are read; CffFill restores the src order
        // later.
        std::stable_sort(e.begin(), e.end(),
                         [](const Entry& a, const Entry& b) { return std::strcmp(a.name, b.name) < 0; });
    }
}

// ---- source detection ----

void ReadSourceBytes(Ctx& c, uint32_t offset, uint32_t length, Bytes& out)
{
    // Reads exactly length bytes: blocks arrive in whatever size the client chooses, and the last
    // one is clipped. A source that ends early raises. The client's stream is left somewhere past
    // the table.
    out.clear();
    if (c.client.seek(&c.client, c.srcStream, (long)offset) != 0)
        Raise(c, cfembedErrSrcStream);
    while (out.size() < length) {
        char* p = nullptr;
        size_t n = c.client.read(&c.client, c.srcStream, &p);
        if (n == 0 || !p)
            Raise(c, cfembedErrSrcStream);
        n = std::min(n, (size_t)length - out.size());
        out.insert(out.end(), p, p + n);
    }
}

void DetectSfnt(Ctx& c, long offset)
{
    uint32_t version = 0;
    // DetectSource sends everything it does not recognise here, so a bad version means an unknown
    // font type and not a damaged sfnt.
    int r = sfntread_read(c.sfr, c.srcStream, offset, &version);
    if (r == sfntreadErrBadVersion)
        Raise(c, cfembedErrUnknownFontType);
    if (r)
        Raise(c, cfembedErrSfntParse);
    c.dataOffset = offset;
    if (version == 0x00010000 || version == SFNT_TAG('t', 'r', 'u', 'e')) {
        c.kind = kTrueType;
    } else if (version == SFNT_TAG('O', 'T', 'T', 'O')) {
        c.kind = kCff;
    } else if (version == SFNT_TAG('t', 't', 'c', 'f')) {
        // Ends the read begun above before raising, because the reader in c.sfr is kept for the
        // next subset.
        sfntread_done(c.sfr);
        Raise(c, cfembedErrTTCNotSupported);
    } else {
        // 'typ1': Type 1 data inside a CID or TYP1 table
        SfntTableEntry* t = sfntread_find_table(c.sfr, SFNT_TAG('C', 'I', 'D', ' '));
        // CID is looked for first, so a font that has both tables is read from it.
        if (t)
            c.dataOffset = (long)t->offset + 22;
        else if ((t = sfntread_find_table(c.sfr, SFNT_TAG('T', 'Y', 'P', '1'))))
            c.dataOffset = (long)t->offset + 24;
        else {
            sfntread_done(c.sfr);
            Raise(c, cfembedErrNoRequiredTable);
        }
        c.kind = kType1;
    }
    // Copied now because PlanLayout and PlanForms need the tables before any glyph is read, and
    // the metrics tables need them when the font is written. A table the source lacks stays empty,
    // and empty is what the later code tests for.
    if (c.kind != kType1)
        for (int i = 0; i < sCount; ++i)
            if (SfntTableEntry* t = sfntread_find_table(c.sfr, kSourceTags[i]))
                ReadSourceBytes(c, t->offset, t->length, c.source[i]);
    // The reads above moved the stream under the detection reader.
    c.src.Bind(c.srcStream);
    if (sfntread_done(c.sfr))
        Raise(c, cfembedErrSfntParse);
}

// Walks a Macintosh resource fork to the first POST or sfnt type in its type list: the header
// gives the map, the map gives the type list, and the type's first reference gives the data. Other
// types are passed over.
void DetectMacResource(Ctx& c)
{
    SrcReader& r = c.src;
    r.Seek(4);
    uint32_t mapOff = r.U32();
    // Offset 24 in the resource map holds the distance from the map to its type list.
    r.Seek((long)mapOff + 24);
    uint16_t typeListOff = r.U16();
    long typeList = (long)mapOff + typeListOff;
    r.Seek(typeList);
    // The list stores the number of types less one, so a stored 0 means one type.
    int types = r.U16() + 1;
    for (int i = 0; i < types; ++i) {
        r.Seek(typeList + 2 + 8L * i);
        uint32_t type = r.U32();
        // The resource count is read only to get past it to the reference offset.
        r.U16();
        uint16_t refOff = r.U16();
        bool post = type == SFNT_TAG('P', 'O', 'S', 'T');
        if (!post && type != SFNT_TAG('s', 'f', 'n', 't'))
            continue;
        // Skips the id, name offset and attribute byte of the first reference to reach its 3-byte
        // data offset. That offset counts from the data area, which starts at 256: DetectSource
        // comes here only when the fork's first four bytes are 00 00 01 00.
        r.Seek(typeList + refOff + 5);
        long data = (long)r.U24() + 256;
        if (post) {
            c.kind = kType1;
            c.filter = fPost;
            // Stays on the resource's length word, because NextSegment reads that word as the
            // first part of the segment header. The sfnt branch has no such reader and steps over
            // the 4 bytes.
            c.dataOffset = data;
        } else {
            DetectSfnt(c, data + 4);
        }
        return;
    }
    Raise(c, cfembedErrNoPostResources);
}

void DetectSource(Ctx& c)
{
    // The context may have served another font, whose tables would otherwise pass for this one's.
    for (Bytes& b : c.source)
        b.clear();
    c.filter = fNone;
    c.dataOffset = 0;
    SrcReader& r = c.src;
    // MakeSubset has already read a block from this stream, so the reader is bound afresh and sent
    // back to the start.
    r.Bind(c.srcStream);
    r.Seek(0);
    // TryByte answers a negative value at the end. A source of a single byte thus gets past the
    // check on b0 and fails in a later test.
    int b0 = r.TryByte(), b1 = r.TryByte();
    if (b0 < 0)
        Raise(c, cfembedErrSrcStream);
    if (b0 == 0x01 && b1 == 0x00) {
        c.kind = kCff;
    } else if (b0 == '%' && b1 == '!') {
        c.kind = kType1;
    } else if (b0 == 0x80 && b1 == 0x01) {
        c.kind = kType1;
        c.filter = fPfb;
    } else {
        int b2 = r.TryByte(), b3 = r.TryByte();
        // 00 00 01 00 is a resource fork whose data starts at 256; a TrueType file starts 00 01 00
        // 00 and goes on to DetectSfnt.
        if (b0 == 0 && b1 == 0 && b2 == 1 && b3 == 0)
            DetectMacResource(c);
        else
            DetectSfnt(c, 0);
    }
}

// ---- reading the glyphs ----

void BeginReader(Ctx& c)
{
    // Opens the font with the reader for c.kind and sets c.info. A reader is created when first
    // needed and kept in the context until FreeReaders, so later subsets find it there.
    int r = 0;
    switch (c.kind) {
    case kCff:
        if (!c.cfr && !(c.cfr = cffread_new(&c.mem, &c.sub, CFFREAD_VERSION, FONTLIB_CHECK_ARGS)))
            Raise(c, cfembedErrCffreadInit);
        r = cffread_begin_font(c.cfr, CffReadExpandSeac, c.dataOffset, &c.info);
        if (r)
            Raise(c, cfembedErrCffParse);
        break;
    case kTrueType:
#if CFEMBED_HAVE_TTREAD
        if (!c.ttr && !(c.ttr = ttread_new(&c.mem, &c.sub, TTREAD_VERSION, FONTLIB_CHECK_ARGS)))
            Raise(c, cfembedErrTtreadInit);
        r = ttread_begin_font(c.ttr, 0, c.dataOffset, 0, &c.info);
        if (r)
            Raise(c, cfembedErrTtParse);
#else
        Raise(c, cfembedErrTtreadInit);
#endif
        break;
    default:
#if CFEMBED_HAVE_T1READ
        if (!c.t1r && !(c.t1r = t1read_new(&c.mem, &c.sub, T1READ_VERSION, FONTLIB_CHECK_ARGS)))
            Raise(c, cfembedErrT1readInit);
        // An earlier font may have left the filter at its end, and segEnd would then make the
        // first read return nothing.
        c.segLeft = 0;
        c.segEnd = false;
        c.blk = nullptr;
        c.blkLen = c.blkPos = 0;
        if (c.filter != fNone) {
            if (c.client.seek(&c.client, c.srcStream, c.dataOffset) != 0)
                Raise(c, cfembedErrSrcStream);
            c.blkOffset = c.dataOffset;
        }
        // Under a filter the reader works in filtered positions, where the font starts at 0, and
        // SubSeek accepts no other offset. The stream itself was placed at dataOffset just above.
        r = t1read_begin_font(c.t1r, T1ReadExpandSeac, c.filter != fNone ? 0 : c.dataOffset, &c.info,
                              static_cast<float*>(c.spec->reader_arg));
        if (r)
            Raise(c, cfembedErrT1Parse);
#else
        Raise(c, cfembedErrT1readInit);
#endif
        break;
    }
}

// Run only after the writer has ended its font: the writer takes c.info from the reader that is
// closed here.
void EndReader(Ctx& c)
{
    int r = 0;
    switch (c.kind) {
    case kCff:
        r = cffread_end_font(c.cfr);
        if (r)
            Raise(c, cfembedErrCffParse);
        break;
    case kTrueType:
#if CFEMBED_HAVE_TTREAD
        r = ttread_end_font(c.ttr);
        if (r)
            Raise(c, cfembedErrTtParse);
#endif
        break;
    default:
#if CFEMBED_HAVE_T1READ
        r = t1read_end_font(c.t1r);
        if (r)
            Raise(c, cfembedErrT1Parse);
#endif
        break;
    }
}

// Puts the spec's font name into the reader's info and then reads each entry's glyph through
// c.glyphCb. The first failure ends the subset, so no glyph is left out silently.
void ReadGlyphs(Ctx& c)
{
    const SubsetSpec& s = *c.spec;
    bool cid = (c.info->flags & FontInfoFlagCID) != 0;
    char* name = const_cast<char*>(s.font_name);
    if (c.kind == kTrueType) {
        // Names can select glyphs only in CFF and Type 1 sources.
        if (s.glyph_names)
            Raise(c, cfembedErrBadSubset);
        if (name && c.info->FDArray.count > 0)
            c.info->FDArray.array[0].FontName.text = name;
    } else if (cid) {
        if (name)
            c.info->CIDFontName.text = name;
    } else {
        if (name && c.info->FDArray.count > 0)
            c.info->FDArray.array[0].FontName.text = name;
        // A Type 1 font without CIDs can be asked for its glyphs only by name.
        if (c.kind == kType1 && !s.glyph_names)
            Raise(c, cfembedErrBadSubset);
    }
    // The index is kept in the context because Drawn and FilterWidth, called back by the reader,
    // use it to find the entry.
    for (c.current = 0; c.current < c.entries.size(); ++c.current) {
        const Entry& e = c.entries[c.current];
        int r = 0;
        switch (c.kind) {
        // Must agree with LookupGlyph: CID first, then name, then glyph index.
        case kCff:
            if (cid)
                r = cffread_get_glyph_by_cid(c.cfr, e.src, &c.glyphCb);
            else if (s.glyph_names)
                r = cffread_get_glyph_by_name(c.cfr, e.name, &c.glyphCb);
            else
                r = cffread_get_glyph_by_tag(c.cfr, e.src, &c.glyphCb);
            break;
        case kTrueType:
#if CFEMBED_HAVE_TTREAD
            r = ttread_get_glyph_by_tag(c.ttr, e.src, &c.glyphCb);
#endif
            break;
        default:
#if CFEMBED_HAVE_T1READ
            r = cid ? t1read_get_glyph_by_cid(c.t1r, e.src, &c.glyphCb)
                    : t1read_get_glyph_by_name(c.t1r, e.name, &c.glyphCb);
#endif
            break;
        }
        if (r)
            Raise(c, cfembedErrNoGlyph);
        // A callback may have recorded an error although the reader returned 0.
        if (c.err)
            Raise(c, c.err);
    }
}

// ---- sfnt tables ----

Ctx& TableCtx(SfntTableSpec* t) { return *static_cast<Ctx*>(t->ctx); }

// Runs a table callback for sfntwrite: the failure's cfembed code is
// recorded (sfntwrite only learns that the table failed).
template <class F>
int TableStep(Ctx& c, F&& f)
{
    int r = Guard(cfembedErrNoMemory, [&] { f(); });
    if (r)
        Record(c, r);
    return r ? 1 : 0;
}

void InstallFilter(Ctx& c);

int CffNew(SfntTableSpec* t)
{
    Ctx& c = TableCtx(t);
    return TableStep(c, [&] {
        if (!c.cfw && !(c.cfw = cffwrite_new(&c.mem, &c.sub, CFFWRITE_VERSION, FONTLIB_CHECK_ARGS)))
            Raise(c, cfembedErrCffwriteInit);
    });
}

// Does the real work of an OpenType subset: reads the glyphs into the CFF writer and so fills in
// mapped, newIndex and width of the entries. The fill callbacks for cmap, GPOS and the metrics
// tables use these and must run after it.
int CffFill(SfntTableSpec* t, int* omit)
{
    Ctx& c = TableCtx(t);
    *omit = 0;
    return TableStep(c, [&] {
        // The writer's own callbacks are the base. Their ctx must name the writer, because the
        // filter functions hand this same struct on to them.
        c.glyphCb = cffwrite_glyph_callbacks;
        c.glyphCb.ctx = c.cfw;
        c.cffHook.ctx = &c;
        c.cffHook.callback = CffHook;
        InstallFilter(c);
        // The cmap carries every code, so the CFF's own encoding stays plain;
        // kept layout tables need the source's glyph order.
        const int order = c.keepLayout ? CFW_PRESERVE_GLYPH_ORDER : 0;
        if (cffwrite_begin_set(c.cfw, CFW_EMBED_OPT | CFW_PLAIN_ENCODING | order) ||
            cffwrite_begin_font(c.cfw, &c.cffHook))
            Raise(c, cfembedErrCffWrite);
        BeginReader(c);
        ReadGlyphs(c);
        const SubsetSpec& s = *c.spec;
        // Changed after the glyphs are read and before cffwrite_end_font, which takes the font's
        // dictionaries from c.info.
        if (s.flags & SubsetLanguageGroup1)
            for (int32_t i = 0; i < c.info->FDArray.count; ++i)
                c.info->FDArray.array[i].Private.LanguageGroup = 1;
        if (s.flags & SubsetIdentityROS) {
            // Static because c.info stores only the pointers, which must outlive this block.
            static char registry[] = "Tollan", ordering[] = "Identity";
            c.info->Registry.text = registry;
            c.info->Ordering.text = ordering;
            c.info->Supplement = 0;
        }
        if (cffwrite_end_font(c.cfw, c.info))
            Raise(c, cfembedErrCffWrite);
        // The hook can have recorded a glyph it did not find even though the writer reported
        // success.
        if (c.err)
            Raise(c, c.err);
        EndReader(c);
        // The names have done their work. NewIndex searches by src, so the order must be back
        // before BuildCmap and BuildGpos run.
        if (s.glyph_names)
            std::stable_sort(c.entries.begin(), c.entries.end(),
                             [](const Entry& a, const Entry& b) { return a.src < b.src; });
        // The layout tables hold only while every glyph kept its id.
        for (const Entry& e : c.entries)
            if (!e.mapped || e.newIndex != e.src)
                c.keepLayout = false;
    });
}

int CffWrite(SfntTableSpec* t, FontStreamCallbacks*, FontStream*, int* given, uint32_t*)
{
    Ctx& c = TableCtx(t);
    *given = 0;
    // The stream arguments are not needed: the writer gets the destination through SubOpen, which
    // returns the same shared stream.
    return TableStep(c, [&] {
        if (cffwrite_end_set(c.cfw))
            Raise(c, cfembedErrCffWrite);
    });
}

// Frees the CFF writer as well as the readers. Each handle is nulled because this can run twice,
// once through CffFree when the sfnt writer frees its tables and once from cfembed_free.
void FreeReaders(Ctx& c)
{
    cffwrite_free(c.cfw);
    c.cfw = nullptr;
    cffread_free(c.cfr);
    c.cfr = nullptr;
#if CFEMBED_HAVE_T1READ
    t1read_free(c.t1r);
#endif
    c.t1r = nullptr;
#if CFEMBED_HAVE_TTREAD
    ttread_free(c.ttr);
#endif
    c.ttr = nullptr;
}

int CffFree(SfntTableSpec* t)
{
    FreeReaders(TableCtx(t));
    return 0;
}

// Keeps the low 16 bits of v, which the modular deltas of the cmap rely on. Where a value could be
// too large to store, Set16 checks it instead.
void Put16(Bytes& b, uint32_t v)
{
    b.push_back((uint8_t)(v >> 8));
    b.push_back((uint8_t)v);
}
void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v >> 16);
    Put16(b, v & 0xFFFF);
}
// Fills in a field reserved earlier with Put16, so at and at + 1 must already exist in b.
void Set16(Bytes& b, size_t at, uint32_t v)
{
    if (v > 0xFFFF)
        Fail(cfembedErrUnimplemented); // a 16-bit offset or length cannot hold it
    b[at] = (uint8_t)(v >> 8);
    b[at + 1] = (uint8_t)v;
}

// Consecutive codes mapped to consecutive glyphs; end is inclusive and glyph belongs to start.
struct Run {
    uint32_t start, end;
    uint16_t glyph;
};

// Writes a format 4 subtable for codes up to U+FFFF and, if there are higher codes, a format 12
// one. If no code is left to map, the table is just its 4-byte header with a count of 0.
void BuildCmap(Ctx& c)
{
    const SubsetSpec& s = *c.spec;
    struct Map {
        uint32_t uv;
        uint16_t glyph;
    };
    Vec<Map> maps(CAlloc<Map>(&c.mem, cfembedErrNoMemory));
    for (int32_t i = 0; i < s.glyph_count; ++i) {
        // U+FFFF is a noncharacter and the closing segment's code.
        if (s.glyphs[i].code == 0xFFFF)
            continue;
        // Taken from the spec and not from the entries, which keep one code per glyph; a glyph
        // asked for under two codes is mapped from both.
        maps.push_back(Map{s.glyphs[i].code, NewIndex(c, s.glyphs[i].glyph)});
    }
    std::sort(maps.begin(), maps.end(), [](const Map& a, const Map& b) { return a.uv < b.uv; });
    // A code given twice is refused, even when both times it names the same glyph.
    for (size_t i = 1; i < maps.size(); ++i)
        if (maps[i].uv == maps[i - 1].uv)
            Raise(c, cfembedErrBadSubset);
    Vec<Run> runs(CAlloc<Run>(&c.mem, cfembedErrNoMemory));
    for (size_t i = 0; i < maps.size(); ++i) {
        if (!runs.empty()) {
            Run& r = runs.back();
            // A run grows only while code and glyph both advance by one. U+0041, U+0042 and U+0043
            // with glyphs 5, 6 and 9 give the run 0041-0042 from glyph 5 and a run of its own for
            // 0043.
            if (maps[i].uv == r.end + 1 && maps[i].glyph == r.glyph + (r.end - r.start) + 1) {
                r.end = maps[i].uv;
                continue;
            }
        }
        runs.push_back(Run{maps[i].uv, maps[i].uv, maps[i].glyph});
    }
    // Format 4 takes the runs up to U+FFFF, split where they cross it.
    Vec<Run> bmp(CAlloc<Run>(&c.mem, cfembedErrNoMemory));
    bool wide = false;
    for (const Run& r : runs) {
        if (r.start < 0x10000)
            bmp.push_back(Run{r.start, std::min<uint32_t>(r.end, 0xFFFF), r.glyph});
        if (r.end >= 0x10000)
            wide = true;
    }
    Bytes& b = c.cmap;
    b.clear();
    int numTables = (bmp.empty() ? 0 : 1) + (wide ? 1 : 0);
    Put16(b, 0);
    Put16(b, (uint32_t)numTables);
    // The subtables follow the 4-byte header and the 8-byte records: with two records the first
    // subtable is at 20 and the second at 20 + len4.
    uint32_t off = 4 + 8 * (uint32_t)numTables;
    // One more than the runs, for the closing 0xFFFF segment that format 4 demands. The length is
    // 14 bytes of header, 2 of padding and four 2-byte arrays: two runs make 3 segments and 40
    // bytes.
    uint32_t seg = (uint32_t)bmp.size() + 1;
    uint32_t len4 = 16 + 8 * seg;
    if (!bmp.empty()) {
        Put16(b, 0);
        Put16(b, 3);
        Put32(b, off);
        off += len4;
    }
    if (wide) {
        Put16(b, 0);
        Put16(b, 4);
        Put32(b, off);
    }
    if (!bmp.empty()) {
        // Binary search fields: p2 is the largest power of two not above seg, and k its exponent.
        // For 6 segments p2 is 4 and k is 2, so the four fields are 12, 8, 2 and 4.
        uint32_t p2 = 1, k = 0;
        while (p2 * 2 <= seg) {
            p2 *= 2;
            ++k;
        }
        Put16(b, 4);
        size_t lenAt = b.size();
        Put16(b, 0);
        // Set16 raises if the length passes 65535. 8189 segments, or 65528 bytes, are the most
        // that fit, which leaves room for 8188 runs.
        Set16(b, lenAt, len4);
        Put16(b, 0);
        Put16(b, 2 * seg);
        Put16(b, 2 * p2);
        Put16(b, k);
        Put16(b, 2 * seg - 2 * p2);
        for (const Run& r : bmp)
            Put16(b, r.end);
        Put16(b, 0xFFFF);
        Put16(b, 0);
        for (const Run& r : bmp)
            Put16(b, r.start);
        Put16(b, 0xFFFF);
        // The delta is added to the code modulo 65536. A run from U+0041 to glyph 3 stores 0xFFC2,
        // and 0xFFC2 + 0x41 is 0x10003, which wraps to 3.
        for (const Run& r : bmp)
            Put16(b, (r.glyph - r.start) & 0xFFFF);
        // The closing segment's delta sends 0xFFFF to glyph 0.
        Put16(b, 1);
        // A range offset of 0 tells a reader to use the delta. The loop runs once more than there
        // are runs, for the closing segment.
        for (size_t i = 0; i <= bmp.size(); ++i)
            Put16(b, 0);
    }
    if (wide) {
        // Lists every run, those below U+10000 too, because a reader that picks this subtable does
        // not look into the other.
        Put16(b, 12);
        Put16(b, 0);
        Put32(b, 16 + 12 * (uint32_t)runs.size());
        Put32(b, 0);
        Put32(b, (uint32_t)runs.size());
        for (const Run& r : runs) {
            Put32(b, r.start);
            Put32(b, r.end);
            Put32(b, r.glyph);
        }
    }
}

// Builds a kerning table with a single pair-adjustment subtable from the spec's pairs. They must
// name glyphs of the subset, since NewIndex raises for others, and they are sorted by new glyph
// index as the format requires.
void BuildGpos(Ctx& c)
{
    const SubsetSpec& s = *c.spec;
    struct Pair {
        uint16_t first, second;
        int16_t value;
    };
    Vec<Pair> pairs(CAlloc<Pair>(&c.mem, cfembedErrNoMemory));
    for (int32_t i = 0; i < s.kern_count; ++i)
        pairs.push_back(
            Pair{NewIndex(c, s.kern_pairs[i].first), NewIndex(c, s.kern_pairs[i].second), s.kern_pairs[i].value});
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
        if (a.first != b.first)
            return a.first < b.first;
        if (a.second != b.second)
            return a.second < b.second;
        // Decides which value survives when a pair is given more than once: the one nearest zero,
        // and of equal ones the negative. For -20, 30 and 20 the order is -20, 20, 30, and the
        // step below keeps -20.
        int aa = std::abs(a.value), ab = std::abs(b.value);
        if (aa != ab)
            return aa < ab;
        return a.value < b.value;
    });
    size_t n = 0;
    for (size_t i = 0; i < pairs.size(); ++i)
        if (!n || pairs[n - 1].first != pairs[i].first || pairs[n - 1].second != pairs[i].second)
            pairs[n++] = pairs[i];
    pairs.resize(n);

    Vec<uint16_t> firsts(CAlloc<uint16_t>(&c.mem, cfembedErrNoMemory));
    for (const Pair& p : pairs)
        if (firsts.empty() || firsts.back() != p.first)
            firsts.push_back(p.first);
    // Counts stretches of consecutive first glyphs for the choice of coverage format: 3, 4, 5 and
    // 9 make two.
    size_t ranges = 0;
    for (size_t i = 0; i < firsts.size(); ++i)
        if (i == 0 || firsts[i] != firsts[i - 1] + 1)
            ++ranges;

    Bytes& b = c.gpos;
    b.clear();
    // The offsets in these bytes are fixed and the subtable is expected right behind them, so a
    // change to the size of one part means changing the offsets that pass over it.
    static const uint8_t head[] = {
        0x00, 0x01, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x1E, 0x00, 0x2C, // version, lists
        0x00, 0x01, 'D',  'F',  'L',  'T',  0x00, 0x08,             // ScriptList
        0x00, 0x04, 0x00, 0x00,                                     // Script
        0x00, 0x00, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x00,             // LangSys
        0x00, 0x01, 'k',  'e',  'r',  'n',  0x00, 0x08,             // FeatureList
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00,                         // Feature
        0x00, 0x01, 0x00, 0x04,                                     // LookupList
        0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08,             // Lookup
    };
    b.insert(b.end(), head, head + sizeof head);
    size_t sub = b.size();
    Put16(b, 1);
    // The coverage table comes after the pair sets, so its offset is filled in once their size is
    // known.
    size_t covAt = b.size();
    Put16(b, 0);
    // The first glyph's value record holds one number, its advance adjustment; the 0 that follows
    // says the second glyph has none.
    Put16(b, 4);
    Put16(b, 0);
    Put16(b, (uint32_t)firsts.size());
    size_t offsAt = b.size();
    for (size_t i = 0; i < firsts.size(); ++i)
        Put16(b, 0);
    size_t pi = 0;
    for (size_t f = 0; f < firsts.size(); ++f) {
        // Offsets count from the start of the subtable. If the pair sets outgrow 65535 bytes,
        // Set16 raises cfembedErrUnimplemented.
        Set16(b, offsAt + 2 * f, (uint32_t)(b.size() - sub));
        // The pairs are sorted by first glyph, so a single pass cuts them into one set for each
        // entry of firsts.
        size_t start = pi;
        while (pi < pairs.size() && pairs[pi].first == firsts[f])
            ++pi;
        Put16(b, (uint32_t)(pi - start));
        for (size_t k = start; k < pi; ++k) {
            Put16(b, pairs[k].second);
            Put16(b, (uint16_t)pairs[k].value);
        }
    }
    Set16(b, covAt, (uint32_t)(b.size() - sub));
    // Takes the smaller coverage form: 2 bytes per glyph against 6 per range. Glyphs 3, 4, 5 and 9
    // cost 8 against 12 and are listed; glyphs 3 to 8 cost 12 against 6 and are written as a
    // range.
    if (2 * firsts.size() < 6 * ranges) {
        Put16(b, 1);
        Put16(b, (uint32_t)firsts.size());
        for (uint16_t g : firsts)
            Put16(b, g);
    } else {
        Put16(b, 2);
        Put16(b, (uint32_t)ranges);
        for (size_t i = 0; i < firsts.size();) {
            size_t j = i + 1;
            while (j < firsts.size() && firsts[j] == firsts[j - 1] + 1)
                ++j;
            Put16(b, firsts[i]);
            Put16(b, firsts[j - 1]);
            // The coverage index of the range's first glyph, which is its place in firsts and so
            // also in the offset array.
            Put16(b, (uint32_t)i);
            i = j;
        }
    }
}

int WriteBytes(Ctx& c, FontStreamCallbacks* streams, FontStream* stream, const Bytes& b)
{
    // Anything short of the full size counts as a failure. The code is recorded here because the
    // sfnt writer learns only that the table failed.
    if (streams->write(streams, stream, b.size(), (const char*)b.data()) != b.size()) {
        Record(c, cfembedErrDstStream);
        return 1;
    }
    return 0;
}

int CmapFill(SfntTableSpec* t, int* omit)
{
    Ctx& c = TableCtx(t);
    *omit = 0;
    return TableStep(c, [&] { BuildCmap(c); });
}

int CmapWrite(SfntTableSpec* t, FontStreamCallbacks* streams, FontStream* stream, int* given, uint32_t*)
{
    *given = 0;
    return WriteBytes(TableCtx(t), streams, stream, TableCtx(t).cmap);
}

int GposFill(SfntTableSpec* t, int* omit)
{
    Ctx& c = TableCtx(t);
    // A kept layout carries the source's GPOS unchanged, and the spec's kerning pairs are then not
    // used. Otherwise the table is built from the pairs, or left out if there are none. keepLayout
    // is settled only after CffFill.
    if (c.keepLayout && !c.source[sGpos].empty()) {
        *omit = 0;
        return TableStep(c, [&] { c.gpos.assign(c.source[sGpos].begin(), c.source[sGpos].end()); });
    }
    *omit = c.spec->kern_count == 0;
    if (*omit)
        return 0;
    return TableStep(c, [&] { BuildGpos(c); });
}

int GposWrite(SfntTableSpec* t, FontStreamCallbacks* streams, FontStream* stream, int* given, uint32_t*)
{
    *given = 0;
    return WriteBytes(TableCtx(t), streams, stream, TableCtx(t).gpos);
}

// ---- layout tables and the metrics tables a viewer needs ----

// Big-endian reads that answer 0 past the end, so a damaged table closes
// nothing more than it should.
struct Span {
    // Borrowed; the vector behind it must not change while the span is in use.
    const uint8_t* p;
    size_t n;
    uint32_t U16(size_t at) const { return at + 2 <= n ? (uint32_t)(p[at] << 8 | p[at + 1]) : 0; }
    uint32_t U32(size_t at) const { return U16(at) << 16 | U16(at + 2); }
};

// The set of reachable glyphs, one byte per source glyph in the caller's vector. Ids past its end
// are ignored, so a damaged table cannot enlarge it, and grew tells the caller whether another
// pass is worthwhile.
struct Closure {
    Vec<uint8_t>& have;
    bool grew = false;
    void Add(uint32_t g)
    {
        if (g < have.size() && !have[g]) {
            have[g] = 1;
            grew = true;
        }
    }
    bool Has(uint32_t g) const { return g < have.size() && have[g]; }
};

// Calls f(coverage index, glyph) for every glyph of a coverage table.
template <class F>
void ForCoverage(const Span& t, size_t at, F&& f)
{
    uint32_t format = t.U16(at), count = t.U16(at + 2);
    if (format == 1) {
        // The loop stops where the table ends, since further reads would answer 0 and report glyph
        // 0 as covered.
        for (uint32_t i = 0; i < count && at + 4 + 2 * i + 2 <= t.n; ++i)
            f(i, t.U16(at + 4 + 2 * i));
    } else if (format == 2) {
        for (uint32_t r = 0; r < count && at + 4 + 6 * r + 6 <= t.n; ++r) {
            // A range of glyphs 10 to 12 with index 4 yields (4, 10), (5, 11) and (6, 12). A range
            // whose last glyph is below its first yields nothing.
            uint32_t first = t.U16(at + 4 + 6 * r), last = t.U16(at + 6 + 6 * r), index = t.U16(at + 8 + 6 * r);
            for (uint32_t g = first; g <= last; ++g)
                f(index + g - first, g);
        }
    }
}

// One substitution subtable: what it can put in place of glyphs the set
// holds joins the set. Contexts are not looked at, so the set may hold a
// few glyphs more than the text can reach, never fewer.
void CloseSubtable(const Span& t, size_t at, uint32_t type, Closure& set, int depth = 0)
{
    if (at >= t.n)
        return;
    uint32_t format = t.U16(at);
    size_t cov = at + t.U16(at + 2);
    // These are GSUB lookup types: single, multiple, alternate, ligature and extension. The
    // contextual types 5 and 6 add nothing themselves; the lookups they call are in the same list,
    // where CloseOverGsub visits them anyway.
    switch (type) {
    case 1:
        ForCoverage(t, cov, [&](uint32_t i, uint32_t g) {
            if (!set.Has(g))
                return;
            // Format 1 adds one delta to each covered glyph, modulo 65536: glyph 10 with 0xFFFD
            // gives 7. Format 2 lists a substitute for each coverage index.
            if (format == 1)
                set.Add((g + t.U16(at + 4)) & 0xFFFF);
            else if (i < t.U16(at + 4))
                set.Add(t.U16(at + 6 + 2 * i));
        });
        break;
    case 2:
    // Multiple and alternate substitution have the same layout. All glyphs of the sequence are
    // added, for any alternate might be chosen.
    case 3:
        ForCoverage(t, cov, [&](uint32_t i, uint32_t g) {
            if (!set.Has(g) || i >= t.U16(at + 4))
                return;
            size_t seq = at + t.U16(at + 6 + 2 * i);
            for (uint32_t k = 0, n = t.U16(seq); k < n; ++k)
                set.Add(t.U16(seq + 2 + 2 * k));
        });
        break;
    case 4:
        ForCoverage(t, cov, [&](uint32_t i, uint32_t g) {
            if (!set.Has(g) || i >= t.U16(at + 4))
                return;
            size_t ligSet = at + t.U16(at + 6 + 2 * i);
            for (uint32_t k = 0, n = t.U16(ligSet); k < n; ++k) {
                size_t lig = ligSet + t.U16(ligSet + 2 + 2 * k);
                bool all = true;
                // The covered glyph is the first component and is counted but not stored, so the
                // loop starts at 1 and component 1 is at lig + 4. The ligature joins only if the
                // set has all its components.
                for (uint32_t m = 1, comps = t.U16(lig + 2); m < comps && all; ++m)
                    all = set.Has(t.U16(lig + 2 + 2 * m));
                if (all)
                    set.Add(t.U16(lig));
            }
        });
        break;
    case 7:
        // An extension only points at the real subtable with a 32-bit offset. The depth check
        // allows one such step, so a table that points back at itself cannot recurse without end.
        if (format == 1 && depth == 0)
            CloseSubtable(t, at + t.U32(at + 4), t.U16(at + 2), set, 1);
        break;
    default: break;
    }
}

// Grows `have` (one byte per source glyph) by every glyph the GSUB can
// substitute in; true when it grew.
bool CloseOverGsub(const Bytes& gsub, Vec<uint8_t>& have)
{
    Span t{gsub.data(), gsub.size()};
    size_t list = t.U16(8);
    uint32_t lookups = t.U16(list);
    bool grewAtAll = false;
    // One lookup's result can be the input of another that was visited earlier, so the list is
    // walked again until a pass adds nothing, 32 times at most. Scripts and features are not
    // consulted: every lookup counts.
    for (int pass = 0; pass < 32; ++pass) {
        Closure set{have};
        for (uint32_t l = 0; l < lookups; ++l) {
            size_t lookup = list + t.U16(list + 2 + 2 * l);
            uint32_t type = t.U16(lookup), subtables = t.U16(lookup + 4);
            for (uint32_t k = 0; k < subtables; ++k)
                CloseSubtable(t, lookup + t.U16(lookup + 6 + 2 * k), type, set);
        }
        if (!set.grew)
            break;
        grewAtAll = true;
    }
    return grewAtAll;
}

// Whether GDEF's glyph classes make one of the glyphs `have` names a mark
// (class 3).
bool NamesAMark(const Bytes& gdef, const Vec<uint8_t>& have)
{
    Span t{gdef.data(), gdef.size()};
    // Offset of the glyph class definition; 0 means that the GDEF has none.
    size_t at = t.U16(4);
    if (at == 0)
        return false;
    uint32_t format = t.U16(at);
    if (format == 1) {
        uint32_t start = t.U16(at + 2), count = t.U16(at + 4);
        for (uint32_t i = 0; i < count; ++i)
            if (t.U16(at + 6 + 2 * i) == 3 && start + i < have.size() && have[start + i])
                return true;
    } else if (format == 2) {
        uint32_t ranges = t.U16(at + 2);
        for (uint32_t r = 0; r < ranges; ++r) {
            size_t range = at + 4 + 6 * (size_t)r;
            if (t.U16(range + 4) != 3)
                continue;
            // Bounded by the size of have too, so a range that reaches past the source's glyphs
            // ends there.
            for (uint32_t g = t.U16(range); g <= t.U16(range + 2) && g < have.size(); ++g)
                if (have[g])
                    return true;
        }
    }
    return false;
}

// A TrueType or unnamed sfnt source whose substitutions reach glyphs the
// text did not name, or whose positioning places a mark the text names,
// keeps every glyph id, so that its GDEF, GSUB, GPOS and vertical metrics
// stay true as they are; the glyphs no substitution can reach keep their
// widths and lose their outlines.
void PlanLayout(Ctx& c)
{
    c.keepLayout = false;
    const SubsetSpec& s = *c.spec;
    // The compact form stays for SVG fonts, for subsets by name, for Type 1 sources and for fonts
    // without GSUB and GPOS. Past this point the entries are in src order, which the merge below
    // needs.
    if (!(s.flags & SubsetCarryLayout) || (s.flags & SubsetSvgMode) || s.glyph_names || c.kind == kType1 ||
        (c.source[sGsub].empty() && c.source[sGpos].empty()))
        return;
    // Every glyph the source has: the horizontal metrics count them.
    Span hhea{c.source[sHhea].data(), c.source[sHhea].size()};
    size_t metrics = hhea.U16(34);
    // hmtx has a 4-byte record for each of the metrics glyphs and then 2 bytes for each glyph
    // after them. With 10 metrics and 60 bytes that is 10 + 20 / 2 = 20 glyphs. A table too short
    // for its records counts only the metrics.
    size_t total = metrics + (c.source[sHmtx].size() >= 4 * metrics ? (c.source[sHmtx].size() - 4 * metrics) / 2 : 0);
    if (total == 0 || total > (size_t)kMaxSourceGlyph + 1)
        return;
    Vec<uint8_t> have(total, 0, CAlloc<uint8_t>(&c.mem, cfembedErrNoMemory));
    for (const Entry& e : c.entries)
        if (e.src < total)
            have[e.src] = 1;
    // Adds to have, so the test for marks also sees the glyphs that substitution brings in.
    const bool reached = !c.source[sGsub].empty() && CloseOverGsub(c.source[sGsub], have);
    const bool marks = !c.source[sGpos].empty() && !c.source[sGdef].empty() && NamesAMark(c.source[sGdef], have);
    if (!reached && !marks)
        return;
    Vec<Entry> all(CAlloc<Entry>(&c.mem, cfembedErrNoMemory));
    all.reserve(total);
    size_t next = 0;
    // Merges the sorted entries into a list with one entry for every source glyph. With 5 glyphs,
    // entries 0 and 3, and 4 reached by substitution, the list is 0 to 4, and 1 and 2 have no
    // outline. ReadGlyphs still reads those two, which gives their widths.
    for (size_t g = 0; g < total; ++g) {
        while (next < c.entries.size() && c.entries[next].src < g)
            ++next;
        if (next < c.entries.size() && c.entries[next].src == g)
            all.push_back(c.entries[next]);
        else
            all.push_back(Entry{nullptr, (uint16_t)g, 0xFFFF, 0, false});
        all.back().outline = have[g] != 0;
    }
    c.entries.swap(all);
    c.keepLayout = true;
}

// The outline filter between the reader and the CFF writer.
Ctx& FilterCtx(GlyphCallbacks* cb) { return *static_cast<Ctx*>(cb->clientCtx); }
bool Drawn(GlyphCallbacks* cb)
{
    Ctx& c = FilterCtx(cb);
    return c.current >= c.entries.size() || c.entries[c.current].outline;
}
void FilterWidth(GlyphCallbacks* cb, float w)
{
    Ctx& c = FilterCtx(cb);
    // Remembers the width for hmtx. It is passed on even for a glyph without outline, which keeps
    // its advance in the CFF as well.
    if (c.current < c.entries.size())
        c.entries[c.current].width = w;
    c.cffCb.setWidth(cb, w);
}
void FilterMove(GlyphCallbacks* cb, float x, float y)
{
    if (Drawn(cb))
        FilterCtx(cb).cffCb.moveTo(cb, x, y);
}
void FilterLine(GlyphCallbacks* cb, float x, float y)
{
    if (Drawn(cb))
        FilterCtx(cb).cffCb.lineTo(cb, x, y);
}
void FilterCurve(GlyphCallbacks* cb, float x1, float y1, float x2, float y2, float x3, float y3)
{
    if (Drawn(cb))
        FilterCtx(cb).cffCb.curveTo(cb, x1, y1, x2, y2, x3, y3);
}
void FilterStem(GlyphCallbacks* cb, int flags, float e0, float e1)
{
    if (Drawn(cb) && FilterCtx(cb).cffCb.addStem)
        FilterCtx(cb).cffCb.addStem(cb, flags, e0, e1);
}
void FilterFlex(GlyphCallbacks* cb, float depth, const float* pts)
{
    if (Drawn(cb) && FilterCtx(cb).cffCb.addFlex)
        FilterCtx(cb).cffCb.addFlex(cb, depth, pts);
}
void FilterGeneric(GlyphCallbacks* cb, int count, float* args, int op)
{
    if (Drawn(cb) && FilterCtx(cb).cffCb.genericOp)
        FilterCtx(cb).cffCb.genericOp(cb, count, args, op);
}

void InstallFilter(Ctx& c)
{
    // The writer's functions must be saved before they are replaced. ctx is left alone and still
    // names the writer, while clientCtx leads the filter functions back to the Ctx.
    c.cffCb = c.glyphCb;
    c.glyphCb.clientCtx = &c;
    c.glyphCb.setWidth = FilterWidth;
    c.glyphCb.moveTo = FilterMove;
    c.glyphCb.lineTo = FilterLine;
    c.glyphCb.curveTo = FilterCurve;
    // An optional callback the writer lacks stays null, so the reader sees the same choice of
    // callbacks as without the filter.
    c.glyphCb.addStem = c.cffCb.addStem ? FilterStem : nullptr;
    c.glyphCb.addFlex = c.cffCb.addFlex ? FilterFlex : nullptr;
    c.glyphCb.genericOp = c.cffCb.genericOp ? FilterGeneric : nullptr;
}

int16_t Round16(float v)
{
    // Rounds halves away from zero and clamps to 16 bits: 2.5 gives 3, -2.5 gives -3 and 40000
    // gives 32767.
    float r = v < 0 ? v - 0.5f : v + 0.5f;
    return (int16_t)std::max(-32768.f, std::min(32767.f, r));
}

void PutUtf16(Bytes& b, const char* text)
{
    // Each byte becomes one 16-bit unit, which is why BuildName counts a text as twice its strlen.
    for (const char* p = text; *p; ++p)
        Put16(b, (uint8_t)*p);
}

// The name table: family, style, full and PostScript names of the subset.
void BuildName(Ctx& c, Bytes& b)
{
    // Prefers the name in the spec, then the source's CID font name or the first font dictionary's
    // name, and at last a fixed word, so that the records are not empty.
    const char* name = c.spec->font_name;
    if (!name || !*name)
        name = (c.info->flags & FontInfoFlagCID) ? c.info->CIDFontName.text
               : c.info->FDArray.count > 0       ? c.info->FDArray.array[0].FontName.text
                                                 : nullptr;
    if (!name || !*name)
        name = "Subset";
    const char* texts[4] = {name, "Regular", name, name};
    const uint16_t ids[4] = {1, 2, 4, 6};
    Put16(b, 0);
    Put16(b, 4);
    // The texts start behind the 6-byte header and four 12-byte records, at 54.
    Put16(b, 6 + 12 * 4);
    uint32_t at = 0;
    for (int i = 0; i < 4; ++i) {
        uint32_t len = 2 * (uint32_t)std::strlen(texts[i]);
        Put16(b, 3);
        Put16(b, 1);
        Put16(b, 0x409);
        Put16(b, ids[i]);
        Put16(b, len);
        // Counted from the start of the texts. For a font named Ab the lengths are 4, 14, 4 and 4
        // and the offsets 0, 4, 18 and 22.
        Put16(b, at);
        at += len;
    }
    if (at > 0xFFFF)
        Fail(cfembedErrBadSubset);
    for (const char* t : texts)
        PutUtf16(b, t);
}

// Builds one metrics table. A source table long enough for its fixed part is copied and corrected;
// otherwise plain values are taken from c.info and the widths read. outGlyphs must be set first,
// which MetricsFill does.
void BuildMetricsTable(Ctx& c, uint32_t tag, Bytes& b)
{
    b.clear();
    const AbstractFontInfo& info = *c.info;
    const float* box = info.FontBBox;
    const uint32_t upm = info.UnitsPerEm > 0 ? (uint32_t)info.UnitsPerEm : 1000;
    const uint16_t n = c.outGlyphs;
    float maxWidth = 0;
    // Indexed by new glyph id, since the subset's order can differ from the source's. An index
    // that no entry maps to keeps width 0.
    Vec<float> widths(n, 0.f, CAlloc<float>(&c.mem, cfembedErrNoMemory));
    for (const Entry& e : c.entries)
        if (e.mapped && e.newIndex < n) {
            widths[e.newIndex] = e.width;
            maxWidth = std::max(maxWidth, e.width);
        }
    // hmtx, maxp and name also end up at sPost here, but their cases do not look at src.
    const Bytes& src = c.source[tag == SFNT_TAG('h', 'e', 'a', 'd')   ? sHead
                                : tag == SFNT_TAG('h', 'h', 'e', 'a') ? sHhea
                                : tag == SFNT_TAG('O', 'S', '/', '2') ? sOs2
                                                                      : sPost];
    switch (tag) {
    case SFNT_TAG('h', 'e', 'a', 'd'):
        if (src.size() >= 54) {
            b.insert(b.end(), src.begin(), src.begin() + 54);
            std::memset(b.data() + 8, 0, 4); // the writer sets the adjustment
        } else {
            Put32(b, 0x00010000);
            Put32(b, 0x00010000);
            Put32(b, 0);
            Put32(b, 0x5F0F3CF5);
            Put16(b, 0x000B);
            Put16(b, upm);
            for (int i = 0; i < 4; ++i)
                Put32(b, 0);
            for (int i = 0; i < 4; ++i)
                Put16(b, (uint16_t)Round16(box[i]));
            Put16(b, 0);
            Put16(b, 8);
            Put16(b, 2);
            Put16(b, 0);
            Put16(b, 0);
        }
        break;
    case SFNT_TAG('h', 'h', 'e', 'a'):
        if (src.size() >= 36) {
            b.insert(b.end(), src.begin(), src.begin() + 36);
        } else {
            Put32(b, 0x00010000);
            Put16(b, (uint16_t)Round16(box[3]));
            Put16(b, (uint16_t)Round16(box[1]));
            Put16(b, 0);
            Put16(b, (uint16_t)Round16(maxWidth));
            Put16(b, (uint16_t)Round16(box[0]));
            Put16(b, 0);
            Put16(b, (uint16_t)Round16(box[2]));
            Put16(b, 1);
            for (int i = 0; i < 6; ++i)
                Put16(b, 0);
            Put16(b, 0);
            Put16(b, 0);
        }
        // Corrected in a copied table too. hmtx gets a full record for every glyph written, so the
        // count must be n and not the source's, or a viewer would misread hmtx.
        Set16(b, 10, (uint16_t)Round16(maxWidth));
        Set16(b, 34, n);
        break;
    case SFNT_TAG('h', 'm', 't', 'x'):
        for (uint16_t g = 0; g < n; ++g) {
            Put16(b, (uint16_t)Round16(widths[g]));
            Put16(b, 0);
        }
        break;
    case SFNT_TAG('m', 'a', 'x', 'p'):
        // Version 0.5, the form for CFF outlines, which holds nothing but the glyph count.
        Put32(b, 0x00005000);
        Put16(b, n);
        break;
    case SFNT_TAG('O', 'S', '/', '2'):
        // 78 bytes is the length of the oldest version; a longer table is copied whole with its
        // later fields.
        if (src.size() >= 78) {
            b.insert(b.end(), src.begin(), src.end());
        } else {
            // Version 1 with plain values: regular weight, normal width.
            Put16(b, 1);
            Put16(b, (uint16_t)Round16(maxWidth / 2));
            Put16(b, 400);
            Put16(b, 5);
            Put16(b, 0);
            for (int i = 0; i < 8; ++i)
                Put16(b, 0);
            Put16(b, (uint16_t)Round16(info.UnderlineThickness));
            Put16(b, (uint16_t)Round16(-info.UnderlinePosition));
            Put16(b, 0);
            for (int i = 0; i < 10; ++i)
                b.push_back(0);
            for (int i = 0; i < 4; ++i)
                Put32(b, 0);
            Put32(b, 0);
            Put16(b, 0x40);
            Put16(b, 0x20);
            Put16(b, 0xFFFF);
            Put16(b, (uint16_t)Round16(box[3]));
            Put16(b, (uint16_t)Round16(box[1]));
            Put16(b, 0);
            Put16(b, (uint16_t)std::max<int>(0, Round16(box[3])));
            // The Windows descent is a positive distance downwards: a box bottom of -200 gives
            // 200, and a bottom above the baseline gives 0.
            Put16(b, (uint16_t)std::max<int>(0, -Round16(box[1])));
            Put32(b, 1);
            Put32(b, 0);
        }
        break;
    case SFNT_TAG('p', 'o', 's', 't'):
        // Version 3: the CFF carries the glyph names.
        if (src.size() >= 32) {
            // Only the 32-byte header is kept, and its version becomes 3.0, so the glyph name list
            // that a version 2 table has after it is not expected.
            b.insert(b.end(), src.begin(), src.begin() + 32);
            b[0] = 0;
            b[1] = 3;
            b[2] = b[3] = 0;
        } else {
            Put32(b, 0x00030000);
            // Written as 16.16 fixed point: an angle of -12 becomes 0xFFF40000.
            Put32(b, (uint32_t)(int32_t)std::lround(info.ItalicAngle * 65536.0));
            Put16(b, (uint16_t)Round16(info.UnderlinePosition));
            Put16(b, (uint16_t)Round16(info.UnderlineThickness));
            Put32(b, info.isFixedPitch ? 1 : 0);
            for (int i = 0; i < 4; ++i)
                Put32(b, 0);
        }
        break;
    case SFNT_TAG('n', 'a', 'm', 'e'): BuildName(c, b); break;
    default: break;
    }
}

// The source table a kept layout copies, or none.
const Bytes* CarriedTable(Ctx& c, uint32_t tag)
{
    // GPOS is missing here because GposFill chooses between the source's table and a built one.
    // Both carried callbacks ask this function, so the choice to omit a table and the bytes
    // written for it agree.
    for (int i : {sGdef, sGsub, sVhea, sVmtx})
        if (kSourceTags[i] == tag)
            return c.keepLayout && !c.source[i].empty() ? &c.source[i] : nullptr;
    return nullptr;
}

int MetricsFill(SfntTableSpec* t, int* omit)
{
    Ctx& c = TableCtx(t);
    *omit = 0;
    return TableStep(c, [&] {
        c.outGlyphs = 0;
        // Each metrics table counts again for itself, so none depends on another having been
        // filled first. All of them depend on CffFill having set mapped.
        for (const Entry& e : c.entries)
            if (e.mapped)
                c.outGlyphs = (uint16_t)std::max<uint32_t>(c.outGlyphs, e.newIndex + 1u);
    });
}

int MetricsWrite(SfntTableSpec* t, FontStreamCallbacks* streams, FontStream* stream, int* given, uint32_t*)
{
    Ctx& c = TableCtx(t);
    *given = 0;
    // Built just before it is written, so a single buffer serves all seven tables.
    int r = TableStep(c, [&] { BuildMetricsTable(c, t->tag, c.table); });
    return r ? r : WriteBytes(c, streams, stream, c.table);
}

int CarriedFill(SfntTableSpec* t, int* omit)
{
    *omit = CarriedTable(TableCtx(t), t->tag) == nullptr;
    return 0;
}

int CarriedWrite(SfntTableSpec* t, FontStreamCallbacks* streams, FontStream* stream, int* given, uint32_t*)
{
    *given = 0;
    const Bytes* b = CarriedTable(TableCtx(t), t->tag);
    return b ? WriteBytes(TableCtx(t), streams, stream, *b) : 0;
}

// ---- glyph forms of SVG fonts ----

// The coverage index of a glyph, or -1.
long CoverageIndex(const Span& t, size_t at, uint32_t glyph)
{
    long found = -1;
    // ForCoverage cannot be stopped early, so the scan goes on to the end and the first match is
    // kept.
    ForCoverage(t, at, [&](uint32_t i, uint32_t g) {
        if (g == glyph && found < 0)
            found = (long)i;
    });
    return found;
}

// What the single substitutions of the lookup put for the glyph, or -1.
long SingleSubstitute(const Span& t, uint32_t lookupIndex, uint32_t glyph)
{
    size_t list = t.U16(8);
    if (lookupIndex >= t.U16(list))
        return -1;
    size_t lookup = list + t.U16(list + 2 + 2 * lookupIndex);
    uint32_t type = t.U16(lookup);
    for (uint32_t k = 0, n = t.U16(lookup + 4); k < n; ++k) {
        size_t at = lookup + t.U16(lookup + 6 + 2 * k);
        uint32_t kind = type;
        // An extension names the real type and the distance to the real subtable; both replace the
        // outer ones before the type is tested.
        if (type == 7 && t.U16(at) == 1) {
            kind = t.U16(at + 2);
            at += t.U32(at + 4);
        }
        if (kind != 1)
            continue;
        // The first subtable that covers the glyph and has an entry for it decides.
        long i = CoverageIndex(t, at + t.U16(at + 2), glyph);
        if (i < 0)
            continue;
        if (t.U16(at) == 1)
            return (long)((glyph + t.U16(at + 4)) & 0xFFFF);
        if (t.U16(at) == 2 && (uint32_t)i < t.U16(at + 4))
            return (long)t.U16(at + 6 + 2 * (uint32_t)i);
    }
    return -1;
}

// The glyph the first lookup of a feature with the tag puts for the glyph
// (any script), or -1.
long FeatureSubstitute(const Span& t, uint32_t tag, uint32_t glyph)
{
    size_t features = t.U16(6);
    for (uint32_t f = 0, n = t.U16(features); f < n; ++f) {
        // Feature records are 6 bytes, a tag and an offset counted from the feature list. The same
        // tag can occur several times, once for each script or language, and all of them are tried
        // in turn.
        size_t record = features + 2 + 6 * f;
        if (t.U32(record) != tag)
            continue;
        size_t feature = features + t.U16(record + 4);
        for (uint32_t k = 0, m = t.U16(feature + 2); k < m; ++k) {
            long g = SingleSubstitute(t, t.U16(feature + 4 + 2 * k), glyph);
            // A lookup that leaves the glyph as it is has no form to offer, so the search goes on.
            if (g >= 0 && (uint32_t)g != glyph)
                return g;
        }
    }
    return -1;
}

bool ArabicCode(uint32_t uv)
{
    // The Arabic block, its supplement and Extended-A. Presentation forms such as U+FE8F lie
    // outside and get no joining forms.
    return (uv >= 0x0600 && uv <= 0x06FF) || (uv >= 0x0750 && uv <= 0x077F) || (uv >= 0x08A0 && uv <= 0x08FF);
}

// An SVG font names a glyph by its code alone: the joining forms of Arabic
// letters and, in a vertical font, the vertical forms are added as glyphs
// of the same code with their form.
void PlanForms(Ctx& c)
{
    const SubsetSpec& s = *c.spec;
    if (!(s.flags & SubsetSvgMode) || s.glyph_names || c.source[sGsub].empty())
        return;
    Span t{c.source[sGsub].data(), c.source[sGsub].size()};
    struct Tagged {
        uint32_t tag;
        uint8_t form;
    };
    static const Tagged kArabic[] = {{SFNT_TAG('i', 's', 'o', 'l'), fmIsolated},
                                     {SFNT_TAG('i', 'n', 'i', 't'), fmInitial},
                                     {SFNT_TAG('m', 'e', 'd', 'i'), fmMedial},
                                     {SFNT_TAG('f', 'i', 'n', 'a'), fmTerminal}};
    static const Tagged kVertical[] = {{SFNT_TAG('v', 'e', 'r', 't'), fmVertical},
                                       {SFNT_TAG('v', 'r', 't', '2'), fmVertical}};
    // Collected apart because the loop runs over the entries and EntryIndexBySrc needs them
    // sorted; they are merged in after the loop.
    Vec<Entry> forms(CAlloc<Entry>(&c.mem, cfembedErrNoMemory));
    for (const Entry& e : c.entries) {
        if (e.uv == 0xFFFF)
            continue;
        auto add = [&](const Tagged* tags, size_t count) {
            for (size_t k = 0; k < count; ++k) {
                long g = FeatureSubstitute(t, tags[k].tag, e.src);
                // A glyph can have only one entry, as LookupGlyph finds it by src alone. A form
                // that is already in the subset, or was added for another code, is therefore not
                // added again.
                if (g < 0 || g > kMaxSourceGlyph || EntryIndexBySrc(c, (uint16_t)g) >= 0 ||
                    std::any_of(forms.begin(), forms.end(), [&](const Entry& f) { return f.src == g; }))
                    continue;
                // Takes the letter's code. If U+0628 has the forms 210, 211 and 212 for init, medi
                // and fina, three entries with code 0x0628 are added beside the letter's own.
                Entry form{nullptr, (uint16_t)g, e.uv, 0, false};
                form.form = tags[k].form;
                forms.push_back(form);
                if (tags[k].form == fmVertical)
                    return; // one vertical form per code
            }
        };
        if (ArabicCode(e.uv))
            add(kArabic, 4);
        if (s.flags & SubsetVertical)
            add(kVertical, 2);
    }
    c.entries.insert(c.entries.end(), forms.begin(), forms.end());
    // Back to src order before the glyphs are read, for the search in LookupGlyph.
    std::stable_sort(c.entries.begin(), c.entries.end(), [](const Entry& a, const Entry& b) { return a.src < b.src; });
}

// The vertical advance of a source glyph from its vmtx, or -1.
float VerticalAdvance(Ctx& c, uint16_t glyph)
{
    Span vhea{c.source[sVhea].data(), c.source[sVhea].size()};
    Span vmtx{c.source[sVmtx].data(), c.source[sVmtx].size()};
    uint32_t metrics = vhea.U16(34);
    if (metrics == 0 || vmtx.n < 4 * (size_t)metrics)
        return -1;
    // Glyphs past the last record share its advance: with 5 metrics glyph 9 uses record 4, at
    // offset 16.
    return (float)vmtx.U16(4 * (size_t)std::min<uint32_t>(glyph, metrics - 1));
}

void SetSvgForm(Ctx& c, const Entry& e)
{
    // Indexed by Form, so the order must follow that enum. The vertical form has no name here and
    // is passed on as a flag of its own.
    static const char* const kNames[] = {nullptr, "isolated", "initial", "medial", "terminal", nullptr};
    const bool vertical = (c.spec->flags & SubsetVertical) != 0;
    svwrite_set_glyph_form(c.svw, kNames[e.form < 6 ? e.form : 0], e.form == fmVertical,
                           vertical ? VerticalAdvance(c, e.src) : -1);
}

// ---- the subset ----

void SvgSubset(Ctx& c)
{
    // Created for each subset and freed at the end. If something raises in between, c.svw is still
    // set and cfembed_make_subset frees it.
    c.svw = svwrite_new(&c.mem, &c.client, SVWRITE_VERSION, FONTLIB_CHECK_ARGS);
    if (!c.svw)
        Raise(c, cfembedErrSvwriteInit);
    if (c.svgYear)
        svwrite_set_year(c.svw, c.svgYear);
    c.glyphCb = svwrite_glyph_callbacks;
    c.glyphCb.ctx = c.svw;
    c.glyphCb.clientCtx = &c;
    // Only the start of a glyph is intercepted, to set its code, form and index; SvgBeginGlyph
    // then calls the writer's own function.
    c.glyphCb.beginGlyph = SvgBeginGlyph;
    c.nextSvgIndex = 0;
    if (svwrite_begin_font(c.svw, c.options))
        Raise(c, cfembedErrCffWrite);
    BeginReader(c);
    ReadGlyphs(c);
    // The font's default vertical advance is one em, taken as 1000 units when the source gives no
    // size.
    if (c.spec->flags & SubsetVertical)
        svwrite_set_vert_adv_y(c.svw, (float)(c.info->UnitsPerEm > 0 ? c.info->UnitsPerEm : 1000));
    if (svwrite_end_font(c.svw, c.info))
        Raise(c, cfembedErrCffWrite);
    EndReader(c);
    svwrite_free(c.svw);
    c.svw = nullptr;
}

void SfntSubset(Ctx& c)
{
    // The tables are initialised once per context. The bit is cleared only on success, so a failed
    // attempt is repeated with the next subset.
    if (c.flags & 1) {
        if (sfntwrite_init_tables(c.sfw))
            Raise(c, cfembedErrSfntWrite);
        c.flags &= ~1u;
    }
    // Filling runs CffFill and the other fill callbacks, so the source is read here. The code
    // given to Raise counts only if no callback has recorded a more exact one.
    if (sfntwrite_fill_tables(c.sfw))
        Raise(c, cfembedErrSfntWrite);
    if (sfntwrite_write_font(c.sfw, c.dstStream, SFNT_TAG('O', 'T', 'T', 'O')))
        Raise(c, cfembedErrSfntWrite);
}

void MakeSubset(Ctx& c, const SubsetSpec& s, CfembedGlyphMapHook* hook)
{
    // Comes before the streams are opened, so a bad spec is reported without touching the client's
    // source or destination.
    BuildEntries(c, s);
    c.spec = &s;
    c.hook = hook;
    c.srcStream = c.client.open(&c.client, CFEMBED_SRC_STREAM_ID, 0);
    if (!c.srcStream)
        Raise(c, cfembedErrSrcStream);
    char* first = nullptr;
    // Only tests that the source is not empty, before the destination is opened. DetectSource goes
    // back to the start.
    if (c.client.read(&c.client, c.srcStream, &first) == 0)
        Raise(c, cfembedErrSrcStream);
    c.dstStream = c.client.open(&c.client, CFEMBED_DST_STREAM_ID, 0);
    if (!c.dstStream)
        Raise(c, cfembedErrDstStream);
    // The order matters: detection sets the kind and copies the source tables, and the two
    // planning steps use them to change the entry list before a glyph is read.
    DetectSource(c);
    PlanLayout(c);
    PlanForms(c);
    if (s.flags & SubsetSvgMode)
        SvgSubset(c);
    else
        SfntSubset(c);
    FontStream* src = c.srcStream;
    FontStream* dst = c.dstStream;
    // Cleared first, so that the context does not keep a closed stream if one of the closes fails.
    c.srcStream = c.dstStream = nullptr;
    if (c.client.close(&c.client, src) != 0)
        Raise(c, cfembedErrSrcStream);
    if (c.client.close(&c.client, dst) != 0)
        Raise(c, cfembedErrDstStream);
}

} // namespace
} // namespace fontlibs::cfe

using namespace fontlibs;
using namespace fontlibs::cfe;

extern "C" {

cfembedCtx cfembed_new(FontMemoryCallbacks* memory, FontStreamCallbacks* streams, int version, int s1, int s2, int s3,
                       int s4, int s5, int s6)
{
    if (!memory || !streams || !CheckCreateArgs(version, CFEMBED_VERSION, s1, s2, s3, s4, s5, s6))
        return nullptr;
    Ctx* c = ClientNew<Ctx>(memory, memory, streams);
    if (!c)
        return nullptr;
    // The client's callbacks are the base for sub, so those not replaced below, such as write,
    // still go straight to the client.
    c->sub = c->client;
    c->sub.indirect_ctx = c;
    c->sub.open = SubOpen;
    c->sub.close = SubClose;
    c->sub.read = SubRead;
    c->sub.seek = SubSeek;
    // The sfnt reader works for the detection and gets the client's own callbacks, with no segment
    // filter between. The writer goes through sub, where the destination id leads to the stream
    // already open.
    bool ok = (c->sfr = sfntread_new(&c->mem, &c->client, SFNTREAD_VERSION, FONTLIB_CHECK_ARGS)) &&
              (c->sfw = sfntwrite_new(&c->mem, &c->sub, SFNTWRITE_VERSION, FONTLIB_CHECK_ARGS));
    if (ok) {
        SfntTableSpec cff{c, SFNT_TAG('C', 'F', 'F', ' '), CffNew, CffFill, CffWrite, nullptr, CffFree, 10, 20};
        SfntTableSpec cmap{c, SFNT_TAG('c', 'm', 'a', 'p'), nullptr, CmapFill, CmapWrite, nullptr, nullptr, 20, 10};
        SfntTableSpec gpos{c, SFNT_TAG('G', 'P', 'O', 'S'), nullptr, GposFill, GposWrite, nullptr, nullptr, 30, 30};
        ok = !sfntwrite_register_table(c->sfw, &cff) && !sfntwrite_register_table(c->sfw, &cmap) &&
             !sfntwrite_register_table(c->sfw, &gpos);
        // The tables a viewer requires beside the outlines, filled once the
        // CFF has given every glyph's width; then the source's layout and
        // vertical tables a kept layout carries.
        int32_t order = 40;
        for (uint32_t tag : {SFNT_TAG('h', 'e', 'a', 'd'), SFNT_TAG('h', 'h', 'e', 'a'), SFNT_TAG('h', 'm', 't', 'x'),
                             SFNT_TAG('m', 'a', 'x', 'p'), SFNT_TAG('O', 'S', '/', '2'), SFNT_TAG('p', 'o', 's', 't'),
                             SFNT_TAG('n', 'a', 'm', 'e')}) {
            SfntTableSpec t{c, tag, nullptr, MetricsFill, MetricsWrite, nullptr, nullptr, order, order};
            ++order;
            // After one failure the remaining tables are no longer registered, and the context is
            // freed below.
            ok = ok && !sfntwrite_register_table(c->sfw, &t);
        }
        for (int i : {sGdef, sGsub, sVhea, sVmtx}) {
            SfntTableSpec t{c, kSourceTags[i], nullptr, CarriedFill, CarriedWrite, nullptr, nullptr, order, order};
            ++order;
            ok = ok && !sfntwrite_register_table(c->sfw, &t);
        }
    }
    if (!ok) {
        // Works on a half-built context too, as handles not yet created are null.
        cfembed_free(reinterpret_cast<cfembedCtx>(c));
        return nullptr;
    }
    return reinterpret_cast<cfembedCtx>(c);
}

void cfembed_free(cfembedCtx h)
{
    Ctx* c = C(h);
    if (!c)
        return;
    // Comes first because the CFF table's free callback uses the Ctx and its readers.
    if (c->sfw)
        sfntwrite_free_tables(c->sfw);
    FreeReaders(*c);
    svwrite_free(c->svw);
    sfntread_free(c->sfr);
    sfntwrite_free(c->sfw);
    // The callbacks lie inside the block about to be freed, so a copy is needed for the last call.
    // The destructor runs before it, while the vectors can still reach c->mem.
    FontMemoryCallbacks mem = c->mem;
    c->~Ctx();
    mem.manage(&mem, c, 0);
}

int cfembed_set_option(cfembedCtx h, long value)
{
    // Reaches only the SVG writer, through svwrite_begin_font.
    C(h)->options = value;
    return 0;
}

void cfembed_set_svg_year(cfembedCtx h, int year) { C(h)->svgYear = year; }

int cfembed_make_subset(cfembedCtx h, const SubsetSpec* spec, CfembedGlyphMapHook* hook)
{
    Ctx& c = *C(h);
    if (!spec)
        return cfembedErrBadSubset;
    if (spec->reserved != 0)
        return cfembedErrUnimplemented;
    // The language group is a CFF setting, so it cannot go with SVG mode. At least one glyph is
    // required, and kern_pairs may be null only when the count is 0.
    if ((spec->flags & (SubsetLanguageGroup1 | SubsetSvgMode)) == (SubsetLanguageGroup1 | SubsetSvgMode) ||
        spec->glyph_count < 1 || spec->kern_count < 0 || !spec->glyphs || (spec->kern_count && !spec->kern_pairs))
        return cfembedErrBadSubset;
    // Raise prefers a recorded code, so one left over from an earlier subset would hide this one's
    // result.
    c.err = 0;
    int code = Guard(cfembedErrNoMemory, [&] { MakeSubset(c, *spec, hook); });
    // Still set only if SvgSubset was left by a raise.
    if (c.svw) {
        svwrite_free(c.svw);
        c.svw = nullptr;
    }
    // The spec is the caller's and may be gone after the return.
    c.spec = nullptr;
    return code;
}

int cfembed_register_table(cfembedCtx h, const SfntTableSpec* table)
{
    return sfntwrite_register_table(C(h)->sfw, table) ? cfembedErrRegisterTable : 0;
}

const char* cfembed_error_text(int code) { return ErrorText(kErrText, cfembedErrCount, code); }

void cfembed_get_version(FontVersionCallbacks* cb)
{
    // The bit marks this module as reported, so a client that asks several libraries with the same
    // cb gets it once.
    if (cb->called & CFEMBED_VERSION_BIT)
        return;
    cffread_get_version(cb);
    cffwrite_get_version(cb);
    dynarr_get_version(cb);
    sfntread_get_version(cb);
    sfntwrite_get_version(cb);
#if CFEMBED_HAVE_T1READ
    t1read_get_version(cb);
#endif
#if CFEMBED_HAVE_TTREAD
    ttread_get_version(cb);
#endif
    ReportVersion(cb, CFEMBED_VERSION_BIT, CFEMBED_VERSION, "cfembed");
}

} // extern "C"
