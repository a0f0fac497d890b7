// SVG-font writer. Glyph elements are written to the temporary stream as the
// glyphs arrive; end-font writes the header with the font-wide values and
// copies the glyph elements behind it.
#include "fontlibs/svgwrite.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "fontlibs/ctutil.h"
#include "fontlibs/dynarr.h"
#include "modcore.h"

namespace fontlibs::svw {

namespace {

// Turns glyph callbacks into SVG font markup in two stages. Between begin-font and end-font, each
// glyph element goes through a small buffer to the temporary stream; end-font then opens the
// destination, writes the font-wide elements and appends the saved glyphs. The selector in Ctx
// says which of the two buffers Put fills. glyphState enforces the order begin, width, path, end
// within a glyph. The first failure is kept in errCode, after which the glyph callbacks write
// nothing and end-font returns that code.
const char* const kErrText[svwErrCount] = {
    "no error",
    "out of memory",
    "destination stream error",
    "temp stream error",
    "inappropriate function call or arguments",
    "glyph Unicode value not provided",
};

// Size of each of the two output buffers; writes reach a stream in pieces of at most this many
// bytes.
constexpr size_t kBufSize = 512;

struct Ctx {
    // Must change only after the temporary buffer has been flushed, since Put and everything built
    // on it follow this value.
    int selector = 0; // 0 temporary stream current, 1 destination
    AbstractFontInfo* info = nullptr;
    long options = 0;
    const char* newline = "\n";
    char dstBuf[kBufSize];
    size_t dstFill = 0;
    char tmpBuf[kBufSize];
    size_t tmpFill = 0;
    float cx = 0, cy = 0;
    // 0 outside a glyph, 1 after the opening tag, 2 after the width, 3 once path data has begun.
    int glyphState = 0;
    FontStream* dst = nullptr;
    FontStream* tmp = nullptr;
    FontStream* dbg = nullptr;
    FontMemoryCallbacks mem;
    FontStreamCallbacks streams;
    // Sticky: the first error is stored and later ones do not replace it.
    int errCode = 0;
    int year = 0;
    // Set only while the notice is written, and makes Escaped separate double hyphens.
    bool inComment = false;
    char lastCommentChar = 0;
    // The next glyph's form and the font's vertical advance.
    const char* arabicForm = nullptr;
    bool vertical = false;
    // A negative value means not set, both here and in fontVertAdvY; zero is a real advance and is
    // written.
    float glyphVertAdvY = -1;
    float fontVertAdvY = -1;
};

Ctx* C(svwCtx h) { return reinterpret_cast<Ctx*>(h); }

void FlushBuf(Ctx& c, int which)
{
    char* buf = which ? c.dstBuf : c.tmpBuf;
    size_t& fill = which ? c.dstFill : c.tmpFill;
    FontStream* s = which ? c.dst : c.tmp;
    int err = which ? svwErrDstStream : svwErrTmpStream;
    // Tested before the stream, so flushing an empty buffer succeeds even when no stream is open.
    if (fill == 0)
        return;
    if (!s || c.streams.write(&c.streams, s, fill, buf) != fill)
        Fail(err);
    // Reached only after a complete write; Fail leaves the function with the buffer still marked
    // as filled.
    fill = 0;
}

void Put(Ctx& c, const char* p, size_t n)
{
    char* buf = c.selector ? c.dstBuf : c.tmpBuf;
    size_t& fill = c.selector ? c.dstFill : c.tmpFill;
    while (n > 0) {
        // Flushes only when more bytes are waiting, so a buffer can stay full until the next call.
        // Putting 600 bytes into an empty buffer stores 512, flushes them and leaves 88. EndFont
        // therefore has to flush explicitly at the end of each stage.
        if (fill == kBufSize)
            FlushBuf(c, c.selector);
        size_t take = kBufSize - fill < n ? kBufSize - fill : n;
        std::memcpy(buf + fill, p, take);
        fill += take;
        p += take;
        n -= take;
    }
}

void Text(Ctx& c, const char* s) { Put(c, s, std::strlen(s)); }
void Line(Ctx& c, const char* s)
{
    Text(c, s);
    Text(c, c.newline);
}

void Int(Ctx& c, long v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%ld", v);
    Text(c, b);
}

void Num(Ctx& c, double v)
{
    // Whole values inside the 32-bit range are printed without a fraction: 12.0 becomes "12" and
    // -3.0 becomes "-3". The range test comes before the cast, which would be undefined for a
    // value that does not fit. Everything else, such as 12.5, goes through ctutil_double_to_text.
    if (v - std::floor(v) < 1.1920929e-7 && v > -2147483648.0 && v < 2147483648.0) {
        Int(c, (long)v);
        return;
    }
    char b[64];
    ctutil_double_to_text(b, v, 0, 0);
    Text(c, b);
}

// Font texts are single bytes: bytes above 127 become character references,
// control bytes that XML forbids are dropped. Inside a comment "--" may not
// appear, so a hyphen that follows a hyphen gets a space before it.
void Escaped(Ctx& c, const char* s)
{
    // A null text writes nothing, which EndFont relies on when the font has no family name.
    if (!s)
        return;
    char last = 0;
    for (const unsigned char* p = (const unsigned char*)s; *p; ++p) {
        unsigned v = *p;
        char b[16];
        if (v >= 128) {
            std::snprintf(b, sizeof b, "&#x%X;", v);
            Text(c, b);
        } else if (v <= 8 || v == 11 || v == 12 || (v >= 14 && v <= 31)) {
            // Leaves "last" untouched, because nothing was written: two hyphens with a dropped
            // control byte between them would still end up adjacent, and so they still get the
            // space.
            continue;
        } else if (v == '"') {
            Text(c, "&quot;");
        } else if (v == '&') {
            Text(c, "&amp;");
        } else if (v == '<') {
            Text(c, "&lt;");
        } else if (v == '>') {
            Text(c, "&gt;");
        } else {
            // "a--b" comes out as "a- -b". The second hyphen becomes "last" in turn, so "---"
            // becomes "- - -".
            if (c.inComment && v == '-' && last == '-')
                Put(c, " ", 1);
            char ch = (char)v;
            Put(c, &ch, 1);
            last = ch;
            continue;
        }
        // Reached after a character reference, which ends in a semicolon, so a following hyphen
        // has no hyphen before it.
        last = 0;
    }
}

bool Contains(const FontString& s, const char* key) { return s.text && std::strstr(s.text, key); }

int CurrentYear()
{
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm_year counts from 1900.
    return tm.tm_year + 1900;
}

void EndFont(Ctx& c, AbstractFontInfo* info)
{
    const char* q = "\"";
    // The last glyph bytes must reach the temporary stream before its size is taken with tell
    // below, and before the selector turns output to the destination.
    FlushBuf(c, 0);
    c.selector = 1;
    c.dst = c.streams.open(&c.streams, SVWRITE_DST_STREAM_ID, 0);
    if (!c.dst)
        Fail(svwErrDstStream);
    if (c.options & SvgStandalone) {
        Line(c, "<?xml version=\"1.0\" encoding=\"utf-8\"?>");
        char gen[80];
        std::snprintf(gen, sizeof gen, "<!-- Generator: Tollan svgwrite library %1d.%1d.%1d -->",
                      (SVWRITE_VERSION >> 16) & 0xF, (SVWRITE_VERSION >> 8) & 0xF, SVWRITE_VERSION & 0xF);
        Line(c, gen);
        Line(c, "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.0//EN\" "
                "\"http://www.w3.org/TR/2001/REC-SVG-20010904/DTD/svg10.dtd\">");
        Line(c, "<svg>");
    }
    // The font-wide default advance is one em. Glyphs begun through CbBeginGlyph state their own
    // width through CbSetWidth.
    Text(c, "<font horiz-adv-x=\"");
    Int(c, info->UnitsPerEm);
    if (c.fontVertAdvY >= 0) {
        Text(c, "\" vert-adv-y=\"");
        Num(c, c.fontVertAdvY);
    }
    Line(c, "\">");
    const FontString* notice = info->Notice.text ? &info->Notice : info->Copyright.text ? &info->Copyright : nullptr;
    if (notice) {
        Text(c, "<!-- ");
        c.inComment = true;
        Escaped(c, notice->text);
        c.inComment = false;
        Line(c, " -->");
    }
    if (!Contains(info->Notice, "Tollan") && !Contains(info->Copyright, "Tollan")) {
        char b[128];
        std::snprintf(b, sizeof b, "<!-- Copyright (c) %d Tollan. All rights reserved. -->",
                      c.year ? c.year : CurrentYear());
        Line(c, b);
    }
    // CID fonts carry the name at the top level; otherwise the first FDArray entry supplies it. If
    // neither applies, family stays null and the attributes come out empty.
    const char* family = nullptr;
    if (info->flags & FontInfoFlagCID)
        family = info->CIDFontName.text;
    else if (info->FDArray.count > 0 && info->FDArray.array)
        family = info->FDArray.array[0].FontName.text;
    Text(c, "<font-face font-family=\"");
    Escaped(c, family);
    Text(c, q);
    Text(c, " units-per-em=\"");
    Int(c, info->UnitsPerEm);
    Text(c, q);
    Text(c, " underline-position=\"");
    Num(c, info->UnderlinePosition);
    Text(c, q);
    Text(c, " underline-thickness=\"");
    Num(c, info->UnderlineThickness);
    Line(c, "\">");
    // The document type wants a source in every font-face: the font's own
    // name, which this element defines.
    Text(c, "<font-face-src><font-face-name name=\"");
    Escaped(c, family);
    Line(c, "\"/></font-face-src>");
    Line(c, "</font-face>");

    // The stream has only been appended to so far, so its position is the number of glyph bytes.
    // This has to be read before the seek to 0.
    long size = c.streams.tell(&c.streams, c.tmp);
    if (size < 0 || c.streams.seek(&c.streams, c.tmp, 0) != 0)
        Fail(svwErrTmpStream);
    long copied = 0;
    while (copied < size) {
        char* p = nullptr;
        size_t n = c.streams.read(&c.streams, c.tmp, &p);
        if (n == 0 || !p)
            break;
        // Trims the last block to the measured size. With size 1000 and blocks of 600, the second
        // pass copies 400.
        if ((long)n > size - copied)
            n = (size_t)(size - copied);
        Put(c, p, n);
        copied += (long)n;
    }
    Line(c, "</font>");
    if (c.options & SvgStandalone)
        Line(c, "</svg>");
    FlushBuf(c, 1);
    FontStream* t = c.tmp;
    // Cleared before the close, so that if the close fails, svwrite_end_font does not close the
    // same stream a second time. dst is treated the same way below.
    c.tmp = nullptr;
    if (c.streams.close(&c.streams, t) == -1)
        Fail(svwErrTmpStream);
    FontStream* d = c.dst;
    c.dst = nullptr;
    if (c.streams.close(&c.streams, d) == -1)
        Fail(svwErrDstStream);
}

Ctx& Of(GlyphCallbacks* cb) { return *static_cast<Ctx*>(cb->ctx); }

// Glyph output has no error frame: a failed write records the error and
// the following callbacks do nothing.
template <class F>
void Emit(Ctx& c, F&& f)
{
    // Nothing thrown may leave a callback, since the code calling it need not expect exceptions.
    // Anything other than a FontError is recorded as out of memory.
    try {
        f();
    } catch (const FontError& e) {
        if (!c.errCode)
            c.errCode = e.code;
    } catch (...) {
        if (!c.errCode)
            c.errCode = svwErrNoMemory;
    }
}

bool SkippedCode(long code)
{
    // Control codes that XML 1.0 does not allow even as references, plus 0xFFFE. Tab (9), line
    // feed (10) and carriage return (13) pass. 0xFFFF is absent because CbBeginGlyph uses it for
    // the missing glyph.
    return (code >= 0 && code <= 8) || code == 11 || code == 12 || (code >= 14 && code <= 31) || code == 0xFFFE;
}

int CbBeginGlyph(GlyphCallbacks* cb, GlyphInfo* info)
{
    cb->info = info;
    Ctx& c = Of(cb);
    // After an error each further glyph is refused, so the caller can stop early.
    if (c.errCode)
        return GlyphFail;
    // A glyph that was begun but never ended leaves a nonzero state, and beginning another one is
    // then an error.
    if (c.glyphState != 0) {
        c.errCode = svwErrBadCall;
        return GlyphFail;
    }
    if (!(info->flags & GlyphFlagUnicode)) {
        c.errCode = svwErrNoUnicode;
        return GlyphFail;
    }
    long code = info->encoding.code;
    // The form settings belong to one glyph. They are taken and cleared before the skip test, so
    // the settings of a skipped glyph do not leak into the next one.
    const char* form = c.arabicForm;
    const bool vertical = c.vertical;
    const float vertAdvY = c.glyphVertAdvY;
    c.arabicForm = nullptr;
    c.vertical = false;
    c.glyphVertAdvY = -1;
    if ((info->flags & GlyphFlagSeen) || SkippedCode(code))
        return GlyphSkip;
    c.glyphState = 1;
    c.cx = c.cy = 0;
    Emit(c, [&] {
        // The missing glyph has an element of its own and takes no unicode attribute, name or
        // form. The tag stays open for the width.
        if (code == 0xFFFF) {
            Text(c, "<missing-glyph");
            return;
        }
        Text(c, "<glyph unicode=\"");
        char b[24];
        // Codes above 127 become references, for example 233 becomes "&#xE9;". The four markup
        // characters use named entities, and the rest is written as one byte.
        if (code > 127) {
            std::snprintf(b, sizeof b, "&#x%lX;", (unsigned long)code);
            Text(c, b);
        } else if (code == '"')
            Text(c, "&quot;");
        else if (code == '&')
            Text(c, "&amp;");
        else if (code == '<')
            Text(c, "&lt;");
        else if (code == '>')
            Text(c, "&gt;");
        else {
            char ch = (char)code;
            Put(c, &ch, 1);
        }
        Text(c, "\"");
        // The non-ASCII option names just those glyphs whose code is above 127.
        bool name = (c.options & SvgGlyphNameAlways) || ((c.options & SvgGlyphNameNonAscii) && code > 127);
        if (name && info->name.text) {
            Text(c, " glyph-name=\"");
            Escaped(c, info->name.text);
            Text(c, "\"");
        }
        if (form) {
            Text(c, " arabic-form=\"");
            Text(c, form);
            Text(c, "\"");
        }
        if (vertical)
            Text(c, " orientation=\"v\"");
        if (vertAdvY >= 0) {
            Text(c, " vert-adv-y=\"");
            Num(c, vertAdvY);
            Text(c, "\"");
        }
    });
    // The tag is still open here: CbSetWidth and CbMoveTo add attributes to it and CbEndGlyph
    // closes it. A write failure inside Emit shows up as errCode in the next callback.
    return GlyphContinue;
}

// False when an earlier call failed or when this one comes out of order,
// which fails the glyph.
bool InOrder(Ctx& c, bool ok)
{
    if (c.errCode)
        return false;
    // An earlier error is not overwritten, because it has already returned above.
    if (!ok) {
        c.errCode = svwErrBadCall;
        return false;
    }
    return true;
}

void CbSetWidth(GlyphCallbacks* cb, float w)
{
    Ctx& c = Of(cb);
    // Exactly one width is accepted per glyph, directly after the begin; a second call finds state
    // 2 and fails the glyph.
    if (!InOrder(c, c.glyphState == 1))
        return;
    Emit(c, [&] {
        Text(c, " horiz-adv-x=\"");
        Num(c, w);
        Text(c, "\"");
    });
    c.glyphState = 2;
}

void CbMoveTo(GlyphCallbacks* cb, float x, float y)
{
    Ctx& c = Of(cb);
    c.cx = x;
    c.cy = y;
    if (!InOrder(c, c.glyphState == 2 || c.glyphState == 3))
        return;
    Emit(c, [&] {
        // The first move opens the path attribute. Later moves in state 3 only add another "M" to
        // the same path.
        if (c.glyphState == 2)
            Text(c, " d=\"");
        Text(c, "M");
        Num(c, x);
        Text(c, ",");
        Num(c, y);
    });
    c.glyphState = 3;
}

void CbLineTo(GlyphCallbacks* cb, float x, float y)
{
    Ctx& c = Of(cb);
    // Line segments are written relative to the previous point: from (100,200) to (150,180) gives
    // "l50,-20". This is why every drawing callback must keep cx and cy current.
    float px = c.cx, py = c.cy;
    c.cx = x;
    c.cy = y;
    if (!InOrder(c, c.glyphState == 3))
        return;
    Emit(c, [&] {
        Text(c, "l");
        Num(c, x - px);
        Text(c, ",");
        Num(c, y - py);
    });
}

void CbCurveTo(GlyphCallbacks* cb, float x1, float y1, float x2, float y2, float x3, float y3)
{
    Ctx& c = Of(cb);
    c.cx = x3;
    c.cy = y3;
    if (!InOrder(c, c.glyphState == 3))
        return;
    Emit(c, [&] {
        // Curves use the absolute form, so no earlier point is needed; only the end point is
        // stored for a following line.
        Text(c, "C");
        Num(c, x1);
        Text(c, ",");
        Num(c, y1);
        Text(c, " ");
        Num(c, x2);
        Text(c, ",");
        Num(c, y2);
        Text(c, " ");
        Num(c, x3);
        Text(c, ",");
        Num(c, y3);
    });
}

void CbGenericOp(GlyphCallbacks* cb, int, float*, int)
{
    Ctx& c = Of(cb);
    if (c.errCode)
        return;
    // Generic operators have no SVG counterpart and are ignored, but one that arrives before the
    // width still counts as out of order.
    if (c.glyphState < 2)
        c.errCode = svwErrBadCall;
}

void CbSeac(GlyphCallbacks* cb, float, float, int, int)
{
    Ctx& c = Of(cb);
    // Composite glyphs cannot be expressed here, so the caller must have them expanded into
    // outlines first, as the Type 1 parser does under T1C_EXPAND_SEAC.
    if (!c.errCode)
        c.errCode = svwErrBadCall;
}

void CbEndGlyph(GlyphCallbacks* cb)
{
    Ctx& c = Of(cb);
    if (c.errCode)
        return;
    // With path data, the contour is closed and the d attribute ended before the tag. Without it,
    // for instance for a space, only the tag needs closing. Ending before the width is an error.
    if (c.glyphState == 3)
        Emit(c, [&] {
            Text(c, "z\"");
            Line(c, "/>");
        });
    else if (c.glyphState == 2)
        Emit(c, [&] { Line(c, "/>"); });
    else {
        c.errCode = svwErrBadCall;
        return;
    }
    c.glyphState = 0;
}

} // namespace
} // namespace fontlibs::svw

using namespace fontlibs;
using namespace fontlibs::svw;

extern "C" {

// A template with a null context. The callbacks reach their state through cb->ctx, so a caller has
// to copy the table and store the handle in the copy before using it.
const GlyphCallbacks svwrite_glyph_callbacks = {
    nullptr,   nullptr, nullptr, CbBeginGlyph, CbSetWidth, CbMoveTo,   CbLineTo,
    CbCurveTo, nullptr, nullptr, CbGenericOp,  CbSeac,     CbEndGlyph,
};

svwCtx svwrite_new(FontMemoryCallbacks* memory, FontStreamCallbacks* streams, int version, int s1, int s2, int s3,
                   int s4, int s5, int s6)
{
    if (!memory || !streams || !CheckCreateArgs(version, SVWRITE_VERSION, s1, s2, s3, s4, s5, s6))
        return nullptr;
    Ctx* c = ClientNew<Ctx>(memory);
    if (!c)
        return nullptr;
    c->mem = *memory;
    c->streams = *streams;
    // The debug stream is optional; a null result is accepted and tested at each use.
    c->dbg = c->streams.open(&c->streams, SVWRITE_DBG_STREAM_ID, 0);
    return reinterpret_cast<svwCtx>(c);
}

void svwrite_free(svwCtx h)
{
    Ctx* c = C(h);
    if (!c)
        return;
    if (c->dbg)
        c->streams.close(&c->streams, c->dbg);
    // The callbacks live inside the block being released, so they are copied out before the
    // destructor runs. A manage call with size 0 frees the block.
    FontMemoryCallbacks mem = c->mem;
    c->~Ctx();
    mem.manage(&mem, c, 0);
}

int svwrite_begin_font(svwCtx h, long options)
{
    Ctx& c = *C(h);
    // The two name options contradict each other and are refused together, before anything in the
    // context has changed.
    if ((options & SvgGlyphNameAlways) && (options & SvgGlyphNameNonAscii))
        return svwErrBadCall;
    c.options = options;
    // Isolates the newline choice; when neither CR nor CRLF is selected, line feed is used.
    switch (options & 0x1C) {
    case SvgNewlineCRLF: c.newline = "\r\n"; break;
    case SvgNewlineCR: c.newline = "\r"; break;
    default: c.newline = "\n";
    }
    c.dstFill = c.tmpFill = 0;
    c.glyphState = 0;
    c.info = nullptr;
    c.selector = 0;
    c.tmp = c.streams.open(&c.streams, SVWRITE_TMP_STREAM_ID, 0);
    return c.tmp ? 0 : svwErrTmpStream;
}

int svwrite_end_font(svwCtx h, AbstractFontInfo* info)
{
    Ctx& c = *C(h);
    // Errors from glyph callbacks surface here at the latest, and no destination is opened in that
    // case.
    if (c.errCode)
        return c.errCode;
    if (!info)
        return svwErrBadCall;
    c.info = info;
    int code = Guard(svwErrNoMemory, [&] { EndFont(c, info); });
    if (code) {
        c.errCode = code;
        if (c.dbg) {
            const char* t = svwrite_error_text(code);
            c.streams.write(&c.streams, c.dbg, std::strlen(t), t);
        }
        // Whatever EndFont had not yet handed to close is closed here. Streams it had already
        // passed to close are null by now.
        if (c.tmp)
            c.streams.close(&c.streams, c.tmp);
        if (c.dst)
            c.streams.close(&c.streams, c.dst);
        c.tmp = c.dst = nullptr;
    }
    return code;
}

void svwrite_set_year(svwCtx h, int year) { C(h)->year = year; }

void svwrite_set_glyph_form(svwCtx h, const char* arabicForm, int vertical, float vertAdvY)
{
    Ctx& c = *C(h);
    // Only the pointer is kept, so the string must stay valid until the next glyph begins. A
    // negative vertAdvY leaves that attribute out.
    c.arabicForm = arabicForm;
    c.vertical = vertical != 0;
    c.glyphVertAdvY = vertAdvY;
}

void svwrite_set_vert_adv_y(svwCtx h, float vertAdvY) { C(h)->fontVertAdvY = vertAdvY; }

const char* svwrite_error_text(int code) { return ErrorText(kErrText, svwErrCount, code); }

void svwrite_get_version(FontVersionCallbacks* cb)
{
    // When the caller's record shows this library was already visited, the nested report is
    // skipped too.
    if (cb->called & SVWRITE_VERSION_BIT)
        return;
    dynarr_get_version(cb);
    ReportVersion(cb, SVWRITE_VERSION_BIT, SVWRITE_VERSION, "svwrite");
}

} // extern "C"
