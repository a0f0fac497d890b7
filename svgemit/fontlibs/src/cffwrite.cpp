// cffwrite core: font set and font lifecycle, glyph collection and order,
// the width choice, layout with offset iteration and the writing of the
// header, Name, Top DICT, CharStrings and FDArray structures.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "cffwrite_impl.h"
#include "cffwrite_tables.h"
#include "fontlibs/ctutil.h"
#include "fontlibs/dynarr.h"

namespace fontlibs::cffw {

// Indexed by the cffwErr codes, so the texts must stay in the order of those codes. Entry uses the
// code directly as the subscript.
const char* const kErrText[cffwErrCount] = {
    "no error",
    "out of memory",
    "destination stream error",
    "temporary stream error",
    "bad dictionary specification",
    "unimplemented feature",
    "missing .notdef glyph",
    "missing CID 0 glyph",
    "glyph type doesn't match font type",
    "identical charstring already present",
    "different charstring already present",
    "invalid FDArray",
    "charstring too long",
};

// Does not return: Fail leaves the running operation, and the Guard around each public entry turns
// it into a return code. The context argument is not used.
[[noreturn]] void Raise(Ctx&, int code) { Fail(code); }

// Copies in pieces of at most the free buffer space and flushes only when more data meets a full
// buffer. A buffer that has just been filled therefore stays pending, and the last bytes reach the
// stream only through a final Flush. total counts bytes when they are accepted, not when they are
// written.
void OutBuf::Put(const void* p, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    total += (uint32_t)n;
    while (n > 0) {
        if (fill == sizeof buf)
            Flush();
        size_t take = std::min(n, sizeof buf - fill);
        std::memcpy(buf + fill, b, take);
        fill += take;
        b += take;
        n -= take;
    }
}

void OutBuf::Flush()
{
    // A short write counts as failure and raises the code this buffer was given. An empty buffer
    // makes no call to the stream.
    if (fill && streams->write(streams, stream, fill, (const char*)buf) != fill)
        Fail(errCode);
    fill = 0;
}

// Feeds length bytes of the temporary stream, from offset on, to the sink in as many pieces as the
// read callback delivers. A zero length returns before the seek, so an empty charstring touches no
// stream.
void TmpRead(Ctx& ctx, uint32_t offset, uint32_t length, TmpSink sink, void* arg)
{
    if (length == 0)
        return;
    if (ctx.streams.seek(&ctx.streams, ctx.tmp, (long)offset) != 0)
        Fail(cffwErrTmpStream);
    while (length > 0) {
        char* p = nullptr;
        size_t n = ctx.streams.read(&ctx.streams, ctx.tmp, &p);
        // No data while bytes are still owed is an error; without this test the loop would never
        // end.
        if (n == 0 || !p)
            Fail(cffwErrTmpStream);
        // The callback chooses its own block size and may return more than was asked for, so the
        // surplus is cut off here.
        size_t take = std::min<size_t>(n, length);
        sink(arg, p, take);
        length -= (uint32_t)take;
    }
}

namespace {

Ctx* C(cffwCtx h) { return reinterpret_cast<Ctx*>(h); }

// Runs a public operation: an error is recorded, its text written as a
// message, and its code returned.
template <class F>
int Entry(Ctx& ctx, F&& f)
{
    int code = Guard(cffwErrNoMemory, [&]() -> int {
        f();
        return 0;
    });
    if (code) {
        // The error stays recorded until the next cffwrite_begin_set. EndFont looks at it, so one
        // failed call also makes a later attempt to end a font fail.
        ctx.errCode = code;
        if (ctx.dbg)
            WriteMessage(&ctx.streams, ctx.dbg, "%s", kErrText[code < cffwErrCount ? code : 0]);
    }
    return code;
}

// Decides which glyph belongs in slot 0: CID 0 for a CID glyph, the name .notdef for a named one.
// A null name is not .notdef.
bool IsNotdef(const GlyphInfo& g)
{
    return (g.flags & GlyphFlagCID) ? g.cid == 0 : (g.name.text && std::strcmp(g.name.text, ".notdef") == 0);
}

void CallHook(Ctx& ctx, FontRec& f, size_t index)
{
    if (!f.hook || !f.hook->callback)
        return;
    GlyphSlot& s = f.glyphs[index];
    // AddGlyph drops the caller's name pointer and keeps only the string index, so the text is
    // looked up again before the hook sees the glyph.
    if (!(s.info.flags & GlyphFlagCID))
        s.info.name.text = const_cast<char*>(StringText(ctx.strings, (uint16_t)s.info.name.index));
    f.hook->callback(f.hook, (unsigned short)index, &s.info);
}

// Maps a negative code, meaning unencoded, to the largest int so that such glyphs sort after all
// encoded ones.
int UnsignedCode(int32_t code) { return code < 0 ? 0x7FFFFFFF : code; }

// defaultWidthX and nominalWidthX with the fewest bytes over the font
// dictionary's glyphs (quadratic in the number of distinct widths).
void ChooseWidths(FontRec& f, FontDictRec& fd, uint8_t fdIndex, FontMemoryCallbacks* mem)
{
    struct Bin {
        float w;
        uint32_t n;
    };
    Vec<float> ws(CAlloc<float>(mem, cffwErrNoMemory));
    for (size_t i = 0; i < f.glyphs.size(); ++i)
        if (f.glyphs[i].fd == fdIndex)
            ws.push_back(f.glyphs[i].width);
    fd.defaultWidthX = fd.nominalWidthX = 0;
    if (ws.empty())
        return;
    // Sorting puts equal widths side by side, so one pass can merge them into bins of width and
    // count.
    std::sort(ws.begin(), ws.end());
    Vec<Bin> h(CAlloc<Bin>(mem, cffwErrNoMemory));
    for (float w : ws) {
        if (!h.empty() && h.back().w == w)
            ++h.back().n;
        else
            h.push_back(Bin{w, 1});
    }
    // With a single width, making it the default leaves every glyph of this dictionary without a
    // width prefix, so no search is needed.
    if (h.size() == 1) {
        fd.defaultWidthX = h[0].w;
        return;
    }
    // base is the cost of leaving both values at zero: glyphs of width 0 need nothing, all others
    // store their full width.
    long base = 0;
    for (const Bin& b : h)
        if (b.w != 0)
            base += (long)IntCost(b.w) * b.n;
    long best = -1;
    size_t bi = 0, bj = 0;
    for (size_t i = 0; i < h.size(); ++i) {
        // Type 2 charstrings hold integers from -107 to 107 in one byte. With nominal set to a
        // width plus 107, that width becomes -107 and the 214 units above it also fit in one byte:
        // width 500 gives nominal 607 and covers 500 to 714.
        double nominal = (double)h[i].w + 107;
        long sum = 0;
        for (const Bin& b : h)
            sum += (long)IntCost(b.w - nominal) * b.n;
        for (size_t j = 0; j < h.size(); ++j) {
            // Glyphs of the default width store nothing, so their share is taken off the sum. The
            // sum is computed once per nominal, and the strict comparison keeps the first of equal
            // candidates.
            long cost = sum - (long)IntCost(h[j].w - nominal) * h[j].n;
            if (best < 0 || cost < best) {
                best = cost;
                bi = i;
                bj = j;
            }
        }
    }
    double nominal = (double)h[bi].w + 107;
    double def = h[bj].w;
    long total = best;
    if (def != 0)
        total += IntCost(def) + 1;
    if (nominal != 0)
        total += IntCost(nominal) + 1;
    // The two Private DICT entries cost their operand plus one operator byte each, so they must
    // pay for themselves. Three glyphs of 500 and one of 600 cost 8 bytes plain; default 500 and
    // nominal 607 cost 1 + 3 + 3 = 7 and win. With one glyph of each width, 7 loses to 4 and both
    // values stay 0.
    if (total < base) {
        fd.defaultWidthX = (float)def;
        fd.nominalWidthX = (float)nominal;
    }
}

// Encodes the width that goes in front of the charstring, as the difference from nominalWidthX. A
// glyph of the default width gets no prefix, which is how a reader knows to use the default. The
// dictionary's widths must already be chosen.
void SetWidthPrefix(GlyphSlot& s, const FontDictRec& fd, FontMemoryCallbacks* mem)
{
    s.prefixLen = 0;
    if (s.width == fd.defaultWidthX)
        return;
    Bytes b(CAlloc<uint8_t>(mem, cffwErrNoMemory));
    double v = (double)s.width - (double)fd.nominalWidthX;
    // Charstrings have integer forms only up to 16 bits, so larger or fractional differences take
    // the fixed-point form below.
    if (v == std::floor(v) && v >= -32768 && v <= 32767) {
        PutInt(b, (long)v);
    } else {
        // Marker byte 255 introduces a 16.16 number, high byte first. A difference of 0.5 becomes
        // 32768 and is stored as 255, 0, 0, 128, 0. The clamp keeps the cast within int32 range,
        // so extreme values saturate.
        double x = std::round(v * 65536.0);
        int32_t fx = (int32_t)std::clamp(x, -2147483648.0, 2147483647.0);
        b.push_back(255);
        for (int sh = 24; sh >= 0; sh -= 8)
            b.push_back((uint8_t)((uint32_t)fx >> sh));
    }
    std::memcpy(s.prefix, b.data(), b.size());
    s.prefixLen = (uint8_t)b.size();
}

// Codes of a glyph that the Standard encoding would give it. A plain
// encoding looks only at each glyph's first code.
bool MatchesStandard(Ctx& ctx, FontRec& f)
{
    bool plain = (ctx.flags & CFW_PLAIN_ENCODING) != 0;
    for (size_t i = 1; i < f.glyphs.size(); ++i) {
        const GlyphSlot& s = f.glyphs[i];
        uint16_t sid = StringUse(ctx.strings, (uint16_t)s.info.name.index);
        int expect = StandardEncodingCode(sid);
        // A glyph that the Standard encoding does not contain must have no code here either, or
        // the two encodings differ.
        if (expect < 0) {
            if (s.firstCode >= 0)
                return false;
            continue;
        }
        // A glyph the Standard encoding does contain must have exactly that code. Further codes
        // also rule out a match, except in a plain encoding, which ignores them.
        if (s.firstCode != expect || (s.codeCount != 0 && !plain))
            return false;
    }
    return true;
}

// Writes the font's custom encoding, or leaves it at 0 when no glyph past slot 0 has a code or the
// Standard encoding already fits. Glyphs must be in their final order, because the table assigns
// codes by glyph position.
void BuildEncoding(Ctx& ctx, FontRec& f)
{
    bool any = false;
    for (size_t i = 1; i < f.glyphs.size() && !any; ++i)
        any = f.glyphs[i].firstCode >= 0;
    if (!any || MatchesStandard(ctx, f)) {
        f.encoding = 0;
        return;
    }
    EncodingBegin(ctx.encodings);
    size_t i = 1;
    // The table gives codes to consecutive glyphs from 1 on and cannot skip one, so it ends at the
    // first glyph without a usable code. The default sort places encoded glyphs first, which makes
    // this run as long as possible.
    for (; i < f.glyphs.size() && i <= 255; ++i) {
        int32_t code = f.glyphs[i].firstCode;
        if (code < 0 || code > 255)
            break;
        EncodingAdd(ctx.encodings, (uint8_t)code);
    }
    // First glyph the table does not cover; from here on even the first code needs a supplement.
    // If glyphs 1 to 3 have codes 65, none and 66, the table holds only 65, prefixEnd is 2, and 66
    // becomes a supplement for glyph 3.
    size_t prefixEnd = i;
    int supps = 0;
    // Supplements are refused by the sanitizers of web fonts and unread by
    // common font tools; a plain encoding keeps each glyph's first code only.
    bool plain = (ctx.flags & CFW_PLAIN_ENCODING) != 0;
    auto supp = [&](int32_t code, const GlyphSlot& s) {
        // The format counts supplements in one byte, so codes beyond 255 supplements are left out,
        // as are codes that do not fit a byte.
        if (plain || code < 0 || code > 255 || supps >= 255)
            return;
        EncodingAddSupplement(ctx.encodings, (uint8_t)code, StringUse(ctx.strings, (uint16_t)s.info.name.index));
        ++supps;
    };
    for (size_t g = 1; g < f.glyphs.size(); ++g) {
        const GlyphSlot& s = f.glyphs[g];
        if (g >= prefixEnd)
            supp(s.firstCode, s);
        for (int32_t k = 0; k < s.codeCount; ++k)
            supp(f.codes[(size_t)s.codeList + (size_t)k], s);
    }
    f.encoding = EncodingEnd(ctx.encodings);
}

// Completes the font begun last: checks the info, copies its dictionaries, fixes the glyph order,
// then derives charset, encoding or FDSelect, widths and Private data from that order. A null info
// abandons the font instead.
void EndFont(Ctx& ctx, AbstractFontInfo* info)
{
    if (ctx.fonts.empty() || ctx.fonts.back().ended)
        Raise(ctx, cffwErrBadDict);
    if (!info) {
        // This comes before the error checks, so a font can still be abandoned after an earlier
        // call has failed.
        ctx.fonts.pop_back();
        return;
    }
    if (ctx.errCode)
        Raise(ctx, ctx.errCode);
    if (ctx.errorFlag)
        Raise(ctx, cffwErrNoMemory);
    FontRec& f = ctx.fonts.back();
    bool cid = (info->flags & FontInfoFlagCID) != 0;
    if (!cid) {
        // AddGlyph notes which kinds of glyph it received; named and CID glyphs cannot share a
        // font.
        if (ctx.glyphTypeCid)
            Raise(ctx, cffwErrMixedGlyphs);
        if (info->FDArray.count != 1 || !info->FDArray.array)
            Raise(ctx, cffwErrBadFDArray);
        // Bit 2 of f.flags asks for the search for a base font further down; bit 1, set in the
        // other branch, selects the CID structures in BuildTop, Layout and EndSet.
        if (info->flags & FontInfoFlagSynthetic)
            f.flags |= 2;
    } else {
        if (!info->Registry.text || !info->Ordering.text || info->Supplement == -1)
            Raise(ctx, cffwErrBadDict);
        if (ctx.glyphTypeName)
            Raise(ctx, cffwErrMixedGlyphs);
        // Glyphs hold their font dictionary index in one byte, hence at most 256 dictionaries.
        if (info->FDArray.count < 1 || info->FDArray.count > 256 || !info->FDArray.array)
            Raise(ctx, cffwErrBadFDArray);
        f.flags |= 1;
    }
    DictCopyTop(ctx, f.info, *info);
    f.fds.clear();
    for (int32_t i = 0; i < info->FDArray.count; ++i) {
        f.fds.emplace_back(&ctx.mem);
        DictCopyFontDict(ctx, f.fds.back().info, info->FDArray.array[i]);
    }
    bool keepOrder = (ctx.flags & CFW_PRESERVE_GLYPH_ORDER) != 0;
    auto& g = f.glyphs;
    if (!cid) {
        // Slot 0 is created empty by cffwrite_begin_font and becomes used only when AddGlyph
        // receives the .notdef glyph.
        if (!g[0].used)
            Raise(ctx, cffwErrNoNotdef);
        // A font that is not CID has a single dictionary, so the index supplied with each glyph is
        // overridden.
        for (GlyphSlot& s : g)
            s.fd = 0;
        // Slot 0 stays out of the sort. The rest go by code, then unencoded glyphs by name index.
        // The sort is stable, so glyphs sharing a code keep the order in which they were added.
        if (!keepOrder)
            std::stable_sort(g.begin() + 1, g.end(), [](const GlyphSlot& a, const GlyphSlot& b) {
                int ca = UnsignedCode(a.firstCode), cb = UnsignedCode(b.firstCode);
                if (ca != cb)
                    return ca < cb;
                if (a.firstCode < 0)
                    return (uint16_t)a.info.name.index < (uint16_t)b.info.name.index;
                return false;
            });
        CharsetBegin(ctx.charsets, false);
        // A CFF charset leaves out glyph 0, whose identity is implied.
        for (size_t i = 1; i < g.size(); ++i)
            CharsetAdd(ctx.charsets, StringUse(ctx.strings, (uint16_t)g[i].info.name.index));
        f.charset = CharsetEnd(ctx.charsets);
        BuildEncoding(ctx, f);
        f.nameSid = (uint16_t)f.fds[0].info.FontName.index;
    } else {
        if (!g[0].used)
            Raise(ctx, cffwErrNoCID0);
        for (GlyphSlot& s : g)
            if (s.fd >= f.fds.size())
                s.fd = 0; // an index past the FDArray has no dictionary to use
        if (!keepOrder)
            std::stable_sort(g.begin() + 1, g.end(),
                             [](const GlyphSlot& a, const GlyphSlot& b) { return a.info.cid < b.info.cid; });
        // Drop font dictionaries no glyph uses, keeping their order.
        uint8_t remap[256];
        for (GlyphSlot& s : g)
            f.fds[s.fd].used = true;
        // remap gives each used dictionary its new position. With three dictionaries of which 0
        // and 2 are used, 2 maps to 1 and moves down one place. Slot 0 always counts as a user, so
        // at least one dictionary remains.
        size_t n = 0;
        for (size_t i = 0; i < f.fds.size(); ++i) {
            remap[i] = (uint8_t)n;
            if (f.fds[i].used) {
                if (n != i)
                    f.fds[n] = std::move(f.fds[i]);
                ++n;
            }
        }
        while (f.fds.size() > n)
            f.fds.pop_back();
        // The new numbers must be in place before FDSelect is built and before widths are gathered
        // per dictionary.
        for (GlyphSlot& s : g)
            s.fd = remap[s.fd];
        CharsetBegin(ctx.charsets, true);
        for (size_t i = 1; i < g.size(); ++i)
            CharsetAdd(ctx.charsets, g[i].info.cid);
        f.charset = CharsetEnd(ctx.charsets);
        FdSelectBegin(ctx.fdselects);
        for (GlyphSlot& s : g)
            FdSelectAdd(ctx.fdselects, s.fd);
        f.fdselect = FdSelectEnd(ctx.fdselects);
        f.info.CIDCount = g.back().info.cid + 1;
        f.nameSid = (uint16_t)f.info.CIDFontName.index;
    }
    for (size_t i = 0; i < f.fds.size(); ++i) {
        FontDictRec& fd = f.fds[i];
        ChooseWidths(f, fd, (uint8_t)i, &ctx.mem);
        fd.subrCount = 0;
        DictPrivate(ctx.flags, fd.priv, fd.info.Private);
        // Zero is the value a reader assumes for both widths, so the operators are written only
        // when they differ from it.
        if (fd.defaultWidthX != 0) {
            PutDictNumber(fd.priv, fd.defaultWidthX);
            PutOp(fd.priv, 20);
        }
        if (fd.nominalWidthX != 0) {
            PutDictNumber(fd.priv, fd.nominalWidthX);
            PutOp(fd.priv, 21);
        }
        // The Private data is final here; Layout moves it but never changes its size.
        fd.privSize = (uint32_t)fd.priv.size();
    }
    for (GlyphSlot& s : g) {
        SetWidthPrefix(s, f.fds[s.fd], &ctx.mem);
        // The width prefix is part of the charstring, so it counts towards the length limit.
        if ((uint32_t)s.prefixLen + s.length > 65535)
            Raise(ctx, cffwErrCstrTooLong);
    }
    f.syntheticBase = -1;
    if (f.flags & 2) {
        const char* base = StringText(ctx.strings, (uint16_t)f.info.SyntheticBaseFontName.index);
        // Searches only fonts ended before this one, so a base font must precede its synthetic
        // font in the set. If several have the name, the last one wins. Without a match,
        // syntheticBase stays -1.
        for (size_t i = 0; base && i + 1 < ctx.fonts.size(); ++i) {
            const char* name = StringText(ctx.strings, ctx.fonts[i].nameSid);
            if (name && std::strcmp(name, base) == 0)
                f.syntheticBase = (int)i;
        }
    }
    // Glyph positions are final only now. When the given order is preserved, AddGlyph has already
    // called the hook.
    if (!keepOrder)
        for (size_t i = 0; i < g.size(); ++i)
            CallHook(ctx, f, i);
    f.ended = true;
}

// Size of a CFF INDEX: two bytes of count, one of offset size, count + 1 offsets, then the data.
// Two objects with 10 bytes in total take 3 + 3 * 1 + 10 = 16 bytes. An empty INDEX is the count
// alone.
uint32_t IndexSize(uint32_t count, uint32_t data)
{
    if (count == 0)
        return 2;
    return 3 + (count + 1) * (uint32_t)OffSizeFor(data + 1) + data;
}

void BuildTop(Ctx& ctx, FontRec& f)
{
    DictTop(ctx, f.top, f.info, f.fds[0].info, f.syntheticBase);
    // A synthetic font takes its glyphs from the base font, so its dictionary ends without
    // charset, encoding, CharStrings or Private entries.
    if (f.syntheticBase >= 0)
        return;
    uint32_t cs = CharsetOffset(ctx.charsets, f.charset);
    // An offset of 0 is what a reader assumes when the operator is absent, so it is omitted.
    if (cs != 0) {
        PutInt(f.top, cs);
        PutOp(f.top, 15);
    }
    if (!(f.flags & 1)) {
        uint32_t enc = EncodingOffset(ctx.encodings, f.encoding);
        if (enc != 0) {
            PutInt(f.top, enc);
            PutOp(f.top, 16);
        }
    }
    PutInt(f.top, f.csOffset);
    PutOp(f.top, 17);
    if (f.flags & 1) {
        PutInt(f.top, FdSelectOffset(ctx.fdselects, f.fdselect));
        // Two-byte operators carry the escape byte 12 in the high half: 12 37 is FDSelect and 12
        // 36 below is FDArray.
        PutOp(f.top, 0x0C25);
        PutInt(f.top, f.fdArrayOffset);
        PutOp(f.top, 0x0C24);
    } else {
        // The Private operator takes two operands, size first and offset second.
        PutInt(f.top, f.fds[0].privSize);
        PutInt(f.top, f.fds[0].privOffset);
        PutOp(f.top, 18);
    }
}

// Sets all sizes and offsets before anything is written. DICT numbers vary in length, so a larger
// offset can lengthen a dictionary and push everything behind it further, which changes the
// offsets again. Dictionaries and offsets are therefore recomputed until the total size repeats.
void Layout(Ctx& ctx)
{
    uint32_t names = 0;
    for (FontRec& f : ctx.fonts) {
        const char* n = StringText(ctx.strings, f.nameSid);
        names += n ? (uint32_t)std::strlen(n) : 0;
    }
    ctx.nameIndexSize = IndexSize((uint32_t)ctx.fonts.size(), names);
    // Names and charstrings hold no offsets, so their sizes are computed once, outside the passes.
    for (FontRec& f : ctx.fonts) {
        uint32_t data = 0;
        for (GlyphSlot& s : f.glyphs)
            data += s.prefixLen + s.length;
        f.csSize = IndexSize((uint32_t)f.glyphs.size(), data);
    }
    uint32_t prevTotal = 0;
    for (int pass = 0; pass < 64; ++pass) {
        uint32_t tops = 0;
        for (FontRec& f : ctx.fonts) {
            BuildTop(ctx, f);
            tops += (uint32_t)f.top.size();
            if (f.flags & 1) {
                uint32_t fdData = 0;
                for (FontDictRec& fd : f.fds) {
                    // Font dictionaries contain the offset of their Private data and so must be
                    // rebuilt in each pass too.
                    DictFontDict(ctx, fd.dict, fd.info);
                    PutInt(fd.dict, fd.privSize);
                    PutInt(fd.dict, fd.privOffset);
                    PutOp(fd.dict, 18);
                    fdData += (uint32_t)fd.dict.size();
                }
                f.fdArraySize = IndexSize((uint32_t)f.fds.size(), fdData);
            }
        }
        ctx.topIndexSize = IndexSize((uint32_t)ctx.fonts.size(), tops);
        ctx.stringIndexSize = StringIndexSize(ctx.strings);
        // 4 is the header and the final 2 the empty Global Subr INDEX. The sequence from here on
        // must match the order in which EndSet writes, or the stored offsets point to the wrong
        // data.
        uint32_t off = 4 + ctx.nameIndexSize + ctx.topIndexSize + ctx.stringIndexSize + 2;
        off += CharsetLayout(ctx.charsets, off);
        off += EncodingLayout(ctx.encodings, off);
        off += FdSelectLayout(ctx.fdselects, off);
        for (FontRec& f : ctx.fonts) {
            f.csOffset = off;
            off += f.csSize;
            if (f.flags & 1) {
                f.fdArrayOffset = off;
                off += f.fdArraySize;
            }
            for (FontDictRec& fd : f.fds) {
                fd.privOffset = off;
                off += fd.privSize;
            }
        }
        ctx.totalSize = off;
        // The first pass worked with offsets not yet computed, so there is nothing meaningful to
        // compare it with.
        if (pass > 0 && off == prevTotal)
            return;
        prevTotal = off;
    }
}

// Writes an INDEX up to its data, which the caller must put right after it in the same order.
// Offsets count from the byte before the data, so they start at 1: lengths 3 and 5 give 1, 4, 9.
void WriteIndexHeader(OutBuf& out, uint32_t count, const uint32_t* lengths)
{
    out.U16(count);
    if (count == 0)
        return;
    uint32_t data = 0;
    for (uint32_t i = 0; i < count; ++i)
        data += lengths[i];
    int offSize = OffSizeFor(data + 1);
    out.Byte((uint8_t)offSize);
    uint32_t off = 1;
    out.UN(off, offSize);
    for (uint32_t i = 0; i < count; ++i) {
        off += lengths[i];
        out.UN(off, offSize);
    }
}

void EndSet(Ctx& ctx)
{
    // A font begun but not ended is not part of the set.
    if (!ctx.fonts.empty() && !ctx.fonts.back().ended)
        ctx.fonts.pop_back();
    if (ctx.fonts.empty())
        return;
    // Layout runs before the destination is opened, so a failure in it leaves no partial output.
    // An empty set returns even earlier and opens nothing.
    Layout(ctx);
    ctx.out = ctx.streams.open(&ctx.streams, CFFWRITE_DST_STREAM_ID, 0);
    if (!ctx.out)
        Raise(ctx, cffwErrDstStream);
    OutBuf out(&ctx.streams, ctx.out, cffwErrDstStream);
    Vec<uint32_t> lens(CAlloc<uint32_t>(&ctx.mem, cffwErrNoMemory));

    // The CFF header: major version 1, minor version 0, header size 4 and an offset size wide
    // enough for the whole file.
    out.Byte(1);
    out.Byte(0);
    out.Byte(4);
    out.Byte((uint8_t)OffSizeFor(ctx.totalSize));

    lens.clear();
    for (FontRec& f : ctx.fonts) {
        const char* n = StringText(ctx.strings, f.nameSid);
        lens.push_back(n ? (uint32_t)std::strlen(n) : 0);
    }
    WriteIndexHeader(out, (uint32_t)lens.size(), lens.data());
    for (FontRec& f : ctx.fonts) {
        const char* n = StringText(ctx.strings, f.nameSid);
        if (n)
            out.Put(n, std::strlen(n));
    }

    lens.clear();
    for (FontRec& f : ctx.fonts)
        lens.push_back((uint32_t)f.top.size());
    WriteIndexHeader(out, (uint32_t)lens.size(), lens.data());
    for (FontRec& f : ctx.fonts)
        out.Put(f.top.data(), f.top.size());

    StringIndexWrite(ctx.strings, out);
    out.U16(0); // empty Global Subr INDEX
    CharsetWrite(ctx.charsets, out);
    EncodingWrite(ctx.encodings, out);
    FdSelectWrite(ctx.fdselects, out);

    // Per font, the order is CharStrings, FDArray for CID fonts, then the Private dictionaries, as
    // Layout assigned them.
    for (FontRec& f : ctx.fonts) {
        lens.clear();
        for (GlyphSlot& s : f.glyphs)
            lens.push_back(s.prefixLen + s.length);
        WriteIndexHeader(out, (uint32_t)lens.size(), lens.data());
        for (GlyphSlot& s : f.glyphs) {
            // The stored charstring has no width; the prefix computed in EndFont goes first and
            // the two together form one INDEX object.
            out.Put(s.prefix, s.prefixLen);
            TmpRead(
                ctx, s.offset, s.length,
                [](void* arg, const char* p, size_t n) { static_cast<OutBuf*>(arg)->Put(p, n); }, &out);
        }
        if (f.flags & 1) {
            lens.clear();
            for (FontDictRec& fd : f.fds)
                lens.push_back((uint32_t)fd.dict.size());
            WriteIndexHeader(out, (uint32_t)lens.size(), lens.data());
            for (FontDictRec& fd : f.fds)
                out.Put(fd.dict.data(), fd.dict.size());
        }
        for (FontDictRec& fd : f.fds)
            out.Put(fd.priv.data(), fd.priv.size());
    }
    out.Flush();
    if (out.Written() != ctx.totalSize)
        Raise(ctx, cffwErrUnimplemented); // layout and output disagree: never write a broken font
    FontStream* s = ctx.out;
    // Cleared before closing, so that a failing close does not leave the context pointing to a
    // stream already handed back.
    ctx.out = nullptr;
    if (ctx.streams.close(&ctx.streams, s) != 0)
        Raise(ctx, cffwErrDstStream);
}

void CloseDbg(Ctx& ctx)
{
    if (ctx.dbg) {
        ctx.streams.close(&ctx.streams, ctx.dbg);
        ctx.dbg = nullptr;
    }
}

} // namespace

// Records a glyph whose charstring already lies in the temporary stream at the given offset. Needs
// a font that was begun and not yet ended.
void AddGlyph(Ctx& ctx, const GlyphInfo& info, float width, uint32_t length, uint32_t offset)
{
    if (ctx.fonts.empty() || ctx.fonts.back().ended)
        Fail(cffwErrBadDict);
    FontRec& f = ctx.fonts.back();
    bool cid = (info.flags & GlyphFlagCID) != 0;
    (cid ? ctx.glyphTypeCid : ctx.glyphTypeName) = true;
    size_t index = 0;
    // .notdef goes into the reserved slot 0 whenever it arrives; other glyphs are appended. A
    // second .notdef would replace the first.
    if (!IsNotdef(info)) {
        f.glyphs.emplace_back();
        index = f.glyphs.size() - 1;
    }
    GlyphSlot& s = f.glyphs[index];
    s.info = info;
    // The encoding chain and the name text belong to the caller, so the slot drops both pointers
    // and keeps its own codes and string index.
    s.info.encoding.next = nullptr;
    s.info.name.text = nullptr;
    if (!cid)
        s.info.name.index = StringSid(ctx.strings, info.name.text);
    s.used = true;
    s.width = width;
    s.length = length;
    s.offset = offset;
    s.fd = info.fdIndex;
    s.firstCode = -1;
    s.codeList = -1;
    s.codeCount = 0;
    // Unicode values never become CFF encodings.
    if (!(info.flags & GlyphFlagUnicode)) {
        s.firstCode = info.encoding.code;
        if (s.firstCode >= 0) {
            // Codes after the first go into one list shared by the font. For codes 65, 97 and 98
            // with 4 entries already in the list, firstCode is 65, codeList 4 and codeCount 2.
            s.codeList = (int32_t)f.codes.size();
            for (const GlyphEncoding* e = info.encoding.next; e; e = e->next) {
                f.codes.push_back(e->code);
                ++s.codeCount;
            }
        }
    }
    s.info.encoding.code = s.firstCode;
    s.info.flags &= (uint16_t)~GlyphFlagUnicode;
    f.cstrTotal += length;
    if ((ctx.flags & CFW_PRESERVE_GLYPH_ORDER) && f.hook)
        CallHook(ctx, f, index);
}

// Looks for a glyph of the same name or CID in the latest font. Returns 0 if there is none,
// otherwise an error code that tells whether the charstrings are identical. The comparison covers
// the bytes in the temporary stream, without width prefixes.
int FindDuplicate(Ctx& ctx, const GlyphInfo& info, uint32_t length, uint32_t offset)
{
    if (ctx.fonts.empty())
        return 0;
    FontRec& f = ctx.fonts.back();
    bool cid = (info.flags & GlyphFlagCID) != 0;
    for (GlyphSlot& s : f.glyphs) {
        // Slot 0 exists before any .notdef has been added and must not count as a glyph until
        // then.
        if (!s.used)
            continue;
        bool same;
        if (cid)
            same = (s.info.flags & GlyphFlagCID) && s.info.cid == info.cid;
        else {
            const char* n = StringText(ctx.strings, (uint16_t)s.info.name.index);
            same = !(s.info.flags & GlyphFlagCID) && n && info.name.text && std::strcmp(n, info.name.text) == 0;
        }
        if (!same)
            continue;
        // Different lengths settle the matter without reading the stream.
        if (s.length != length)
            return cffwErrDupDifferent;
        Bytes a(CAlloc<uint8_t>(&ctx.mem, cffwErrNoMemory)), b(CAlloc<uint8_t>(&ctx.mem, cffwErrNoMemory));
        auto sink = [](void* arg, const char* p, size_t n) {
            static_cast<Bytes*>(arg)->insert(static_cast<Bytes*>(arg)->end(), p, p + n);
        };
        TmpRead(ctx, s.offset, s.length, sink, &a);
        TmpRead(ctx, offset, length, sink, &b);
        return a == b ? cffwErrDupSame : cffwErrDupDifferent;
    }
    return 0;
}

} // namespace fontlibs::cffw

using namespace fontlibs;
using namespace fontlibs::cffw;

extern "C" {

cffwCtx cffwrite_new(FontMemoryCallbacks* memory, FontStreamCallbacks* streams, int version, int s1, int s2, int s3,
                     int s4, int s5, int s6)
{
    if (!memory || !streams || !CheckCreateArgs(version, CFFWRITE_VERSION, s1, s2, s3, s4, s5, s6))
        return nullptr;
    Ctx* ctx = nullptr;
    int code = Guard(cffwErrNoMemory, [&]() -> int {
        ctx = ClientNew<Ctx>(memory, memory, streams);
        if (!ctx)
            return cffwErrNoMemory;
        CstrNew(*ctx);
        StringsReuse(ctx->strings);
        CharsetsReuse(ctx->charsets);
        EncodingsReuse(ctx->encodings);
        FdSelectsReuse(ctx->fdselects);
        return 0;
    });
    if (code) {
        // ctx is set as soon as the object exists, so a failure in a later step still releases it
        // here. If the allocation itself failed, the pointer is null and cffwrite_free ignores it.
        cffwrite_free(reinterpret_cast<cffwCtx>(ctx));
        return nullptr;
    }
    return reinterpret_cast<cffwCtx>(ctx);
}

void cffwrite_free(cffwCtx h)
{
    Ctx* ctx = C(h);
    if (!ctx)
        return;
    CstrFree(*ctx);
    CloseDbg(*ctx);
    // The callbacks live inside the context, so a copy is needed to release the memory after the
    // destructor has run.
    FontMemoryCallbacks mem = ctx->mem;
    ctx->~Ctx();
    mem.manage(&mem, ctx, 0);
}

// Starts a new set on the same context, dropping fonts, dictionaries and errors of the previous
// one. This is where a recorded errCode is cleared, so the context can be used again after a
// failure.
int cffwrite_begin_set(cffwCtx h, long flags)
{
    Ctx& ctx = *C(h);
    return Entry(ctx, [&] {
        ctx.flags = (uint32_t)flags;
        ctx.fonts.clear();
        ctx.setDicts.clear();
        ctx.errCode = 0;
        ctx.errorFlag = 0;
        StringsReuse(ctx.strings);
        CharsetsReuse(ctx.charsets);
        EncodingsReuse(ctx.encodings);
        FdSelectsReuse(ctx.fdselects);
        DictReuse(ctx.dict);
        CstrReuse(ctx);
        // The previous set may not have been ended, so its message stream is closed before a new
        // one replaces the pointer.
        CloseDbg(ctx);
        ctx.dbg = ctx.streams.open(&ctx.streams, CFFWRITE_DBG_STREAM_ID, 0);
    });
}

int cffwrite_begin_font(cffwCtx h, CffwGlyphMapHook* hook)
{
    Ctx& ctx = *C(h);
    return Entry(ctx, [&] {
        ctx.fonts.emplace_back(&ctx.mem);
        FontRec& f = ctx.fonts.back();
        // Reserves slot 0 for .notdef or CID 0, which CFF requires to be the first glyph. AddGlyph
        // and the sorts in EndFont rely on this slot being there.
        f.glyphs.emplace_back();
        f.hook = hook;
        ctx.glyphTypeName = ctx.glyphTypeCid = false;
        ctx.errorFlag = 0;
    });
}

int cffwrite_end_font(cffwCtx h, AbstractFontInfo* info)
{
    Ctx& ctx = *C(h);
    return Entry(ctx, [&] { EndFont(ctx, info); });
}

int cffwrite_end_set(cffwCtx h)
{
    Ctx& ctx = *C(h);
    int code = Entry(ctx, [&] { EndSet(ctx); });
    // Closed only after Entry has returned, because Entry may still write the error text to this
    // stream.
    CloseDbg(ctx);
    return code;
}

int cffwrite_error_flag(cffwCtx h) { return C(h)->errorFlag; }

// Gives each font dictionary of the info an index in the list shared by the whole set, matching by
// FontName and appending unknown names. If the set holds A and B and the font brings B and C, the
// indices are 1 and 2. A dictionary without a name matches nothing and gets a new entry.
int cffwrite_map_font_dicts(cffwCtx h, AbstractFontInfo* info, int* indices)
{
    Ctx& ctx = *C(h);
    int code = Guard(cffwErrNoMemory, [&] {
        for (int32_t i = 0; i < info->FDArray.count; ++i) {
            const FontDictInfo& fd = info->FDArray.array[i];
            int found = -1;
            for (size_t k = 0; k < ctx.setDicts.size() && found < 0; ++k) {
                const char* n = StringText(ctx.strings, (uint16_t)ctx.setDicts[k].FontName.index);
                if (n && fd.FontName.text && std::strcmp(n, fd.FontName.text) == 0)
                    found = (int)k;
            }
            if (found < 0) {
                ctx.setDicts.emplace_back();
                DictCopyFontDict(ctx, ctx.setDicts.back(), fd);
                found = (int)ctx.setDicts.size() - 1;
            }
            // Once the error flag is set, -1 is stored so that the caller does not use an index
            // from a failed copy.
            indices[i] = ctx.errorFlag ? -1 : found;
        }
    });
    // Failures go to errorFlag instead of errCode; cffwrite_end_font then reports them as out of
    // memory. cffwrite_begin_font resets the flag.
    if (code)
        ctx.errorFlag = 1;
    return ctx.errorFlag;
}

// Returns 1 if the set already has a dictionary of the same FontName with different content. It
// only reads the shared list and adds nothing to it.
int cffwrite_font_dicts_conflict(cffwCtx h, AbstractFontInfo* info)
{
    Ctx& ctx = *C(h);
    for (int32_t i = 0; i < info->FDArray.count; ++i) {
        const FontDictInfo& fd = info->FDArray.array[i];
        for (const FontDictInfo& s : ctx.setDicts) {
            const char* n = StringText(ctx.strings, (uint16_t)s.FontName.index);
            if (n && fd.FontName.text && std::strcmp(n, fd.FontName.text) == 0 && FontDictDiffers(s, fd))
                return 1;
        }
    }
    return 0;
}

const char* cffwrite_error_text(int code) { return ErrorText(kErrText, cffwErrCount, code); }

void cffwrite_get_version(FontVersionCallbacks* cb)
{
    // A bit already set means this library has been reported through these callbacks, so it and
    // the libraries it uses are not reported again.
    if (cb->called & CFFWRITE_VERSION_BIT)
        return;
    dynarr_get_version(cb);
    ctutil_get_version(cb);
    ReportVersion(cb, CFFWRITE_VERSION_BIT, CFFWRITE_VERSION, "cffwrite");
}

} // extern "C"
