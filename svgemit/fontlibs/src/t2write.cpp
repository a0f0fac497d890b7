// CFF charstring writer: the glyph callbacks of cffwrite. Each glyph becomes
// a Type 2 charstring with the shortest line and curve operators, a sorted
// stem list with hint and counter masks, and flex; finished charstrings are
// appended to the temporary stream and registered with the core.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cffwrite_impl.h"

namespace fontlibs::cffw {

namespace {

constexpr int kMaxOps = 48;
constexpr int kMaxStems = 96;

enum : uint32_t { kPathStarted = 0x1, kSubstBegun = 0x2, kCounterBegun = 0x4 };

enum Warn {
    wNoMoveto,
    wMovetoClosepath,
    wMovetoSeq,
    wNegHint,
    wDupHintsubs,
    wUnhinted,
    wStemOverflow,
    wHintOverlap,
    wHintsubsRemoved,
    wConsecHintsubs,
    wUnusedHints,
    wFlexNonPerp,
    wFlexSuspect,
    wDupGlyphSame,
    wDupGlyphDiff,
    wCount
};

const char* const kWarnText[wCount] = {
    "no initial moveto (inserted)",
    "moveto preceeds closepath (discarded)",
    "moveto sequence (collapsed)",
    "negative hint (reversed)",
    "duplicate hintsubs (discarded)",
    "unhinted",
    "stem list overflow (discarded)",
    "hint overlap",
    "all hintsubs removed (fixupmap enabled)",
    "consecutive hintsubs (discarded)",
    "unused hints",
    "non-perpendicular flex",
    "suspect flex args",
    "glyph skipped - duplicate of glyph in font",
    "glyph skipped - same name, different charstring as glyph in font",
};

enum Op {
    opNone = 0,
    opHstem = 1,
    opVstem = 3,
    opVmoveto = 4,
    opRlineto = 5,
    opHlineto = 6,
    opVlineto = 7,
    opRrcurveto = 8,
    opEndchar = 14,
    opHstemhm = 18,
    opHintmask = 19,
    opCntrmask = 20,
    opRmoveto = 21,
    opHmoveto = 22,
    opVstemhm = 23,
    opRcurveline = 24,
    opRlinecurve = 25,
    opVvcurveto = 26,
    opHhcurveto = 27,
    opVhcurveto = 30,
    opHvcurveto = 31,
    opDotsection = 0x0C00,
    opHflex = 0x0C22,
    opFlex = 0x0C23,
    opHflex1 = 0x0C24,
    opFlex1 = 0x0C25,
    opCntrGroup = 0x0C21,
    opEsc38 = 0x0C26,
};

using Mask = std::array<uint8_t, 12>;

struct Stem {
    float e0, e1;
    uint8_t id;
    bool vertical;
    bool counterOnly;
};

struct HintSet {
    uint32_t pos;
    Mask mask;
};

bool IsMoveto(int op) { return op == opVmoveto || op == opHmoveto || op == opRmoveto; }

void SetBit(Mask& m, int i) { m[(size_t)(i >> 3)] |= (uint8_t)(0x80 >> (i & 7)); }
bool GetBit(const Mask& m, int i) { return (m[(size_t)(i >> 3)] & (0x80 >> (i & 7))) != 0; }

} // namespace

struct Cstr {
    explicit Cstr(FontMemoryCallbacks* m)
        : body(CAlloc<uint8_t>(m, cffwErrNoMemory)), out(CAlloc<uint8_t>(m, cffwErrNoMemory)),
          sets(CAlloc<HintSet>(m, cffwErrNoMemory)), counters(CAlloc<Mask>(m, cffwErrNoMemory))
    {
    }
    uint32_t state = 0;
    int pending = opNone; // operator of the last segment collected
    int writeOp = opNone; // operator written for the collected run
    float ops[kMaxOps];
    int nops = 0;
    float cx = 0, cy = 0;
    float mdx = 0, mdy = 0; // offset of a pending moveto
    Bytes body;
    Bytes out;
    Stem stems[kMaxStems];
    int nstems = 0;
    bool hadStem = false;
    Mask initial{}, cur{}, counter{};
    Vec<HintSet> sets;
    Vec<Mask> counters;
    long lastSetPos = -1;
    GlyphInfo info{};
    float width = 0;
    bool hasSeac = false;
    float seacArgs[4] = {0, 0, 0, 0};
    uint16_t warn[wCount] = {};
};

namespace {

Ctx& CtxOf(GlyphCallbacks* cb) { return *static_cast<Ctx*>(cb->ctx); }

// Charstring number: integers in short forms, anything else (and integers
// beyond 16 bits, which operator 29 cannot carry here) as 16.16 fixed.
void PutCsNumber(Bytes& b, double v)
{
    if (v == std::floor(v) && v >= -32768 && v <= 32767) {
        PutInt(b, (long)v);
        return;
    }
    double f = std::round(v * 65536.0);
    f = std::clamp(f, -2147483648.0, 2147483647.0);
    int32_t x = (int32_t)f;
    b.push_back(255);
    for (int s = 24; s >= 0; s -= 8)
        b.push_back((uint8_t)((uint32_t)x >> s));
}

void Count(Cstr& c, int w)
{
    if (c.warn[w] != 0xFFFF)
        ++c.warn[w];
}

void Flush(Cstr& c)
{
    if (c.pending == opNone)
        return;
    for (int i = 0; i < c.nops; ++i)
        PutCsNumber(c.body, c.ops[i]);
    PutOp(c.body, c.writeOp);
    c.nops = 0;
    c.pending = c.writeOp = opNone;
}

void Room(Cstr& c, int n)
{
    if (c.nops + n > kMaxOps)
        Flush(c);
}

void Push(Cstr& c, std::initializer_list<float> v)
{
    for (float x : v)
        c.ops[c.nops++] = x;
}

void Start(Cstr& c, int op, std::initializer_list<float> v)
{
    Flush(c);
    c.pending = c.writeOp = op;
    Push(c, v);
}

void DoMoveTo(Cstr& c, float x, float y)
{
    if (IsMoveto(c.pending)) {
        c.cx -= c.mdx;
        c.cy -= c.mdy;
        c.nops = 0;
        c.pending = c.writeOp = opNone;
        Count(c, wMovetoSeq);
    } else if (c.pending == opDotsection) {
        c.pending = c.writeOp = opNone;
    } else {
        Flush(c);
    }
    float dx = x - c.cx, dy = y - c.cy;
    c.cx = x;
    c.cy = y;
    c.mdx = dx;
    c.mdy = dy;
    if (dx == 0)
        Start(c, opVmoveto, {dy});
    else if (dy == 0)
        Start(c, opHmoveto, {dx});
    else
        Start(c, opRmoveto, {dx, dy});
    c.state |= kPathStarted;
}

void EnsureStarted(Cstr& c)
{
    if (!(c.state & kPathStarted)) {
        Count(c, wNoMoveto);
        DoMoveTo(c, 0, 0);
    }
}

void DoLineTo(Cstr& c, float x, float y)
{
    EnsureStarted(c);
    float dx = x - c.cx, dy = y - c.cy;
    c.cx = x;
    c.cy = y;
    if (dx == 0) {
        Room(c, 1);
        if (c.pending == opHlineto) {
            Push(c, {dy});
            c.pending = opVlineto;
        } else
            Start(c, opVlineto, {dy});
    } else if (dy == 0) {
        Room(c, 1);
        if (c.pending == opVlineto) {
            Push(c, {dx});
            c.pending = opHlineto;
        } else
            Start(c, opHlineto, {dx});
    } else {
        Room(c, 2);
        if (c.pending == opRlineto)
            Push(c, {dx, dy});
        else if (c.pending == opRrcurveto) {
            Push(c, {dx, dy});
            c.writeOp = opRcurveline;
            Flush(c);
        } else
            Start(c, opRlineto, {dx, dy});
    }
}

void DoCurveTo(Cstr& c, float x1, float y1, float x2, float y2, float x3, float y3)
{
    EnsureStarted(c);
    float dx1 = x1 - c.cx, dy1 = y1 - c.cy;
    float dx2 = x2 - x1, dy2 = y2 - y1;
    float dx3 = x3 - x2, dy3 = y3 - y2;
    c.cx = x3;
    c.cy = y3;
    if (dx1 == 0 && dy3 == 0) {
        Room(c, 4);
        if (c.pending == opHvcurveto) {
            Push(c, {dy1, dx2, dy2, dx3});
            c.pending = opVhcurveto;
        } else
            Start(c, opVhcurveto, {dy1, dx2, dy2, dx3});
    } else if (dx1 == 0 && dx3 == 0) {
        Room(c, 4);
        if (c.pending == opVvcurveto)
            Push(c, {dy1, dx2, dy2, dy3});
        else
            Start(c, opVvcurveto, {dy1, dx2, dy2, dy3});
    } else if (dx1 == 0) {
        Room(c, 5);
        if (c.pending == opHvcurveto)
            Push(c, {dy1, dx2, dy2, dx3, dy3});
        else
            Start(c, opVhcurveto, {dy1, dx2, dy2, dx3, dy3});
        Flush(c);
    } else if (dy1 == 0 && dx3 == 0) {
        Room(c, 4);
        if (c.pending == opVhcurveto) {
            Push(c, {dx1, dx2, dy2, dy3});
            c.pending = opHvcurveto;
        } else
            Start(c, opHvcurveto, {dx1, dx2, dy2, dy3});
    } else if (dy1 == 0 && dy3 == 0) {
        Room(c, 4);
        if (c.pending == opHhcurveto)
            Push(c, {dx1, dx2, dy2, dx3});
        else
            Start(c, opHhcurveto, {dx1, dx2, dy2, dx3});
    } else if (dy1 == 0) {
        Room(c, 5);
        if (c.pending == opVhcurveto)
            Push(c, {dx1, dx2, dy2, dy3, dx3});
        else
            Start(c, opHvcurveto, {dx1, dx2, dy2, dy3, dx3});
        Flush(c);
    } else if (dx3 == 0) {
        Start(c, opVvcurveto, {dx1, dy1, dx2, dy2, dy3});
    } else if (dy3 == 0) {
        Start(c, opHhcurveto, {dy1, dx1, dx2, dy2, dx3});
    } else {
        Room(c, 6);
        if (c.pending == opRlineto) {
            Push(c, {dx1, dy1, dx2, dy2, dx3, dy3});
            c.writeOp = opRlinecurve;
            Flush(c);
        } else if (c.pending == opRrcurveto)
            Push(c, {dx1, dy1, dx2, dy2, dx3, dy3});
        else
            Start(c, opRrcurveto, {dx1, dy1, dx2, dy2, dx3, dy3});
    }
}

void BeginCounterGroup(Cstr& c)
{
    if (c.state & kCounterBegun)
        c.counters.push_back(c.counter);
    c.counter.fill(0);
    c.state |= kCounterBegun;
}

void NewHintSet(Cstr& c)
{
    if (c.pending == opNone && (long)c.body.size() == c.lastSetPos) {
        Count(c, wConsecHintsubs);
        c.cur.fill(0);
        return;
    }
    Flush(c);
    if (c.state & kSubstBegun) {
        c.sets.push_back(HintSet{(uint32_t)c.lastSetPos, c.cur});
        c.cur.fill(0);
    }
    c.lastSetPos = (long)c.body.size();
    c.state |= kSubstBegun;
}

bool StemLess(bool v0, float a0, float a1, const Stem& s)
{
    if (v0 != s.vertical)
        return !v0;
    if (a0 != s.e0)
        return a0 < s.e0;
    return a1 < s.e1;
}

void DoAddStem(Ctx& ctx, Cstr& c, int flags, float e0, float e1)
{
    bool started = (c.state & kPathStarted) != 0;
    if ((!started && (flags & StemNewHintSet) && c.nstems > 0) || (started && ((flags & StemNewHintSet) || !c.hadStem)))
        NewHintSet(c);
    c.hadStem = true;

    float w = e1 - e0;
    if (w < 0 && w != -20 && w != -21) {
        std::swap(e0, e1);
        Count(c, wNegHint);
    }
    bool vert = (flags & StemVertical) != 0;
    bool counterStem = (flags & StemCounter) != 0;
    int id = -1;
    int pos = 0;
    for (int i = 0; i < c.nstems; ++i) {
        const Stem& s = c.stems[i];
        if (s.vertical == vert && s.e0 == e0 && s.e1 == e1) {
            id = s.id;
            pos = i;
            break;
        }
    }
    if (id < 0 && !(ctx.flags & CFW_EXACT_HINTS) && !counterStem && (c.state & kCounterBegun)) {
        for (int i = 0; i < c.nstems; ++i) {
            const Stem& s = c.stems[i];
            if (s.vertical == vert && s.counterOnly && std::fabs(s.e0 - e0) <= 2 && std::fabs(s.e1 - e1) <= 2) {
                id = s.id;
                pos = i;
                break;
            }
        }
    }
    if (id < 0) {
        if (c.nstems >= kMaxStems) {
            Count(c, wStemOverflow);
            return;
        }
        pos = 0;
        while (pos < c.nstems && !StemLess(vert, e0, e1, c.stems[pos]))
            ++pos;
        std::memmove(&c.stems[pos + 1], &c.stems[pos], sizeof(Stem) * (size_t)(c.nstems - pos));
        id = c.nstems;
        c.stems[pos] = Stem{e0, e1, (uint8_t)id, vert, counterStem};
        ++c.nstems;
    }
    if (flags & (StemCounter | StemThree)) {
        if ((flags & StemNewCounterGroup) || !(c.state & kCounterBegun))
            BeginCounterGroup(c);
        SetBit(c.counter, id);
    }
    if (!counterStem) {
        c.stems[pos].counterOnly = false;
        SetBit((c.state & kSubstBegun) ? c.cur : c.initial, id);
    }
}

void DoFlex(Ctx& ctx, Cstr& c, float depth, const float* p)
{
    (void)ctx;
    Flush(c);
    float x0 = c.cx, y0 = c.cy;
    float d[12];
    float px = x0, py = y0;
    for (int i = 0; i < 6; ++i) {
        d[2 * i] = p[2 * i] - px;
        d[2 * i + 1] = p[2 * i + 1] - py;
        px = p[2 * i];
        py = p[2 * i + 1];
    }
    c.cx = p[10];
    c.cy = p[11];
    auto emit = [&](int op, std::initializer_list<float> v) {
        Start(c, op, v);
        Flush(c);
    };
    if (depth == 50) {
        float y6 = p[11], x6 = p[10];
        if (y6 == y0 && p[3] == p[5] && p[5] == p[7]) {
            if (p[1] == y0 && p[9] == y6)
                emit(opHflex, {d[0], d[2], d[3], d[4], d[6], d[8], d[10]});
            else
                emit(opHflex1, {d[0], d[1], d[2], d[3], d[4], d[6], d[8], d[9], d[10]});
            return;
        }
        if (y6 == y0 || x6 == x0) {
            float sx = d[0] + d[2] + d[4] + d[6] + d[8];
            float sy = d[1] + d[3] + d[5] + d[7] + d[9];
            bool level = y6 == y0;
            bool picks = level ? std::fabs(sy) < std::fabs(sx) : std::fabs(sy) >= std::fabs(sx);
            if (picks) {
                emit(opFlex1, {d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], level ? d[10] : d[11]});
                return;
            }
            Count(c, wFlexSuspect);
        } else {
            Count(c, wFlexNonPerp);
        }
    }
    emit(opFlex, {d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], depth});
}

// Hint value rounded to hundredths, half away from zero.
void PutHint(Bytes& b, double v)
{
    double h = std::round(v * 100.0);
    if (std::fmod(h, 100.0) == 0)
        PutCsNumber(b, h / 100.0);
    else {
        double f = std::round(h * 65536.0 / 100.0);
        int32_t x = (int32_t)std::clamp(f, -2147483648.0, 2147483647.0);
        b.push_back(255);
        for (int s = 24; s >= 0; s -= 8)
            b.push_back((uint8_t)((uint32_t)x >> s));
    }
}

double Round100(double v) { return std::round(v * 100.0) / 100.0; }

void ReportWarnings(Ctx& ctx, Cstr& c)
{
    for (int w = 0; w < wCount; ++w) {
        if (!c.warn[w])
            continue;
        if (ctx.dbg && (w != wDupHintsubs || (ctx.flags & CFW_WARN_DUP_HINTSUBS))) {
            char times[16] = "";
            if (c.warn[w] >= 2)
                std::snprintf(times, sizeof times, " (X%hu)", (unsigned short)c.warn[w]);
            if (c.info.flags & GlyphFlagCID)
                WriteMessage(&ctx.streams, ctx.dbg, "%s <cid-%hu>%s", kWarnText[w], (unsigned short)c.info.cid, times);
            else
                WriteMessage(&ctx.streams, ctx.dbg, "%s <%s>%s", kWarnText[w], c.info.name.text ? c.info.name.text : "",
                             times);
        }
        c.warn[w] = 0;
    }
}

// Checks one written hint set for stems of one direction that overlap.
void CheckOverlap(Cstr& c, const Mask& sorted)
{
    for (int i = 0; i + 1 < c.nstems; ++i) {
        if (!GetBit(sorted, i))
            continue;
        for (int j = i + 1; j < c.nstems; ++j) {
            if (!GetBit(sorted, j))
                continue;
            if (c.stems[j].vertical == c.stems[i].vertical && c.stems[j].e0 <= c.stems[i].e1) {
                Count(c, wHintOverlap);
                return;
            }
            break;
        }
    }
}

void DoEndGlyph(Ctx& ctx, Cstr& c)
{
    if (IsMoveto(c.pending)) {
        c.nops = 0;
        c.pending = c.writeOp = opNone;
        Count(c, wMovetoClosepath);
    } else if (c.pending == opDotsection) {
        c.pending = c.writeOp = opNone;
    } else {
        Flush(c);
    }
    if (c.hasSeac)
        for (float v : c.seacArgs)
            PutCsNumber(c.body, v);
    PutOp(c.body, opEndchar);
    if (c.state & kSubstBegun) {
        c.sets.push_back(HintSet{(uint32_t)c.lastSetPos, c.cur});
        c.state &= ~kSubstBegun;
    }
    if (c.state & kCounterBegun) {
        c.counters.push_back(c.counter);
        c.state &= ~kCounterBegun;
    }

    Bytes& out = c.out;
    out.clear();
    int maskLen = (c.nstems + 7) / 8;
    // Sorted position of every arrival id.
    int posOf[kMaxStems] = {};
    for (int i = 0; i < c.nstems; ++i)
        posOf[c.stems[i].id] = i;
    auto remap = [&](const Mask& m) {
        Mask r{};
        for (int id = 0; id < c.nstems; ++id)
            if (GetBit(m, id))
                SetBit(r, posOf[id]);
        return r;
    };
    auto putMask = [&](int op, const Mask& m) {
        PutOp(out, op);
        out.insert(out.end(), m.begin(), m.begin() + maskLen);
    };

    Mask full{};
    for (int i = 0; i < c.nstems; ++i)
        SetBit(full, i);
    Mask initial = remap(c.initial);
    bool substUsed = false;
    size_t firstDiff = 0;
    if (c.nstems == 0) {
        if (c.state & kPathStarted)
            Count(c, wUnhinted);
    } else {
        Mask prev = initial;
        for (size_t i = 0; i < c.sets.size(); ++i) {
            Mask m = remap(c.sets[i].mask);
            if (m != prev && !substUsed) {
                substUsed = true;
                firstDiff = i;
            }
            prev = m;
        }
        if (!substUsed) {
            if (initial != full)
                Count(c, wUnusedHints);
            else if (!c.sets.empty())
                Count(c, wHintsubsRemoved);
        }
        bool diffAtStart = substUsed && c.sets[firstDiff].pos == 0;
        bool initialIsFull = initial == full || (diffAtStart && (ctx.flags & CFW_NO_DEP_OPS));
        bool hm = substUsed || !initialIsFull;
        bool implicitLast = !initialIsFull || !c.counters.empty() || diffAtStart;
        int lastV = -1;
        for (int i = 0; i < c.nstems; ++i)
            if (c.stems[i].vertical)
                lastV = i;
        bool exact = (ctx.flags & CFW_EXACT_HINTS) != 0;
        for (int dir = 0; dir < 2; ++dir) {
            int first = 0;
            while (first < c.nstems && (int)c.stems[first].vertical != dir)
                ++first;
            int i = first;
            while (i < c.nstems && (int)c.stems[i].vertical == dir) {
                double prev1 = 0;
                int n = 0;
                for (; n < 23 && i < c.nstems && (int)c.stems[i].vertical == dir; ++n, ++i) {
                    const Stem& s = c.stems[i];
                    if (exact) {
                        double a = Round100(s.e0), b = Round100(s.e1);
                        PutHint(out, a - prev1);
                        PutHint(out, b - a);
                        prev1 = b;
                    } else {
                        PutHint(out, (double)s.e0 - prev1);
                        PutHint(out, (double)s.e1 - (double)s.e0);
                        prev1 = s.e1;
                    }
                }
                bool last = dir == 1 && i - 1 == lastV;
                if (!(last && implicitLast))
                    PutOp(out, dir == 0 ? (hm ? opHstemhm : opHstem) : (hm ? opVstemhm : opVstem));
            }
        }
        for (const Mask& m : c.counters)
            putMask(opCntrmask, remap(m));
        if (!initialIsFull)
            putMask(opHintmask, initial);

        prev = initialIsFull ? full : initial;
        size_t from = 0;
        for (const HintSet& hs : c.sets) {
            size_t to = std::min<size_t>(hs.pos, c.body.size());
            out.insert(out.end(), c.body.begin() + (long)from, c.body.begin() + (long)to);
            from = to;
            Mask m = remap(hs.mask);
            if (m == prev && !exact) {
                Count(c, wDupHintsubs);
                continue;
            }
            if (ctx.dbg)
                CheckOverlap(c, m);
            putMask(opHintmask, m);
            prev = m;
        }
        out.insert(out.end(), c.body.begin() + (long)from, c.body.end());
        c.body.clear();
    }
    if (!c.body.empty())
        out.insert(out.end(), c.body.begin(), c.body.end());

    uint32_t start = ctx.tmpEnd;
    if (!ctx.tmp || ctx.streams.write(&ctx.streams, ctx.tmp, out.size(), (const char*)out.data()) != out.size()) {
        ctx.errCode = cffwErrTmpStream;
        return;
    }
    long pos = ctx.streams.tell(&ctx.streams, ctx.tmp);
    if (pos < 0) {
        ctx.errCode = cffwErrTmpStream;
        return;
    }
    uint32_t length = (uint32_t)pos - start;
    if (ctx.flags & CFW_CHECK_DUPLICATES) {
        int dup = FindDuplicate(ctx, c.info, length, start);
        if (dup) {
            ctx.errCode |= dup;
            Count(c, dup == cffwErrDupSame ? wDupGlyphSame : wDupGlyphDiff);
            if (ctx.streams.seek(&ctx.streams, ctx.tmp, (long)start) != 0)
                ctx.errCode = cffwErrTmpStream;
            ReportWarnings(ctx, c);
            return;
        }
        // The comparison read the stream; new charstrings go after this one.
        if (ctx.streams.seek(&ctx.streams, ctx.tmp, pos) != 0) {
            ctx.errCode = cffwErrTmpStream;
            return;
        }
    }
    ctx.tmpEnd = (uint32_t)pos;
    AddGlyph(ctx, c.info, c.width, length, start);
    ReportWarnings(ctx, c);
}

// Callbacks have no error frame of their own: a failure is recorded in the
// core (memory in its error flag, streams as error 3) and the next
// beginGlyph turns it into GlyphFail so the reader stops.
template <class F>
void Guarded(GlyphCallbacks* cb, F&& f)
{
    Ctx& ctx = CtxOf(cb);
    try {
        f(ctx, *ctx.cstr);
    } catch (const FontError& e) {
        if (e.code == cffwErrNoMemory)
            ctx.errorFlag = 1;
        if (!ctx.errCode)
            ctx.errCode = e.code;
    } catch (...) {
        ctx.errorFlag = 1;
        if (!ctx.errCode)
            ctx.errCode = cffwErrNoMemory;
    }
}

int CbBeginGlyph(GlyphCallbacks* cb, GlyphInfo* info)
{
    cb->info = info;
    Ctx& ctx = CtxOf(cb);
    if (ctx.errCode) {
        if (ctx.flags & CFW_TOLERATE_DUPLICATES) {
            if (ctx.errCode & 0x9)
                ctx.errCode &= ~0x9;
            if (ctx.errCode & 0xA)
                ctx.errCode &= ~0xA;
        }
        if (ctx.errCode)
            return GlyphFail;
    }
    if ((info->flags & GlyphFlagSeen) && !(ctx.flags & CFW_TOLERATE_DUPLICATES))
        return GlyphSkip;
    if (!(info->flags & GlyphFlagCID) && (!info->name.text || !*info->name.text))
        return GlyphFail;
    Cstr& c = *ctx.cstr;
    c.state = 0;
    c.pending = c.writeOp = opNone;
    c.nops = 0;
    c.cx = c.cy = 0;
    c.body.clear();
    c.nstems = 0;
    c.hadStem = false;
    c.initial.fill(0);
    c.cur.fill(0);
    c.counter.fill(0);
    c.sets.clear();
    c.counters.clear();
    c.lastSetPos = -1;
    c.info = *info;
    c.width = 0;
    c.hasSeac = false;
    return GlyphContinue;
}

void CbSetWidth(GlyphCallbacks* cb, float w) { CtxOf(cb).cstr->width = w; }

void CbMoveTo(GlyphCallbacks* cb, float x, float y)
{
    Guarded(cb, [&](Ctx&, Cstr& c) { DoMoveTo(c, x, y); });
}

void CbLineTo(GlyphCallbacks* cb, float x, float y)
{
    Guarded(cb, [&](Ctx&, Cstr& c) { DoLineTo(c, x, y); });
}

void CbCurveTo(GlyphCallbacks* cb, float x1, float y1, float x2, float y2, float x3, float y3)
{
    Guarded(cb, [&](Ctx&, Cstr& c) { DoCurveTo(c, x1, y1, x2, y2, x3, y3); });
}

void CbAddStem(GlyphCallbacks* cb, int flags, float e0, float e1)
{
    Guarded(cb, [&](Ctx& ctx, Cstr& c) { DoAddStem(ctx, c, flags, e0, e1); });
}

void CbAddFlex(GlyphCallbacks* cb, float depth, const float* pts)
{
    Guarded(cb, [&](Ctx& ctx, Cstr& c) {
        EnsureStarted(c);
        DoFlex(ctx, c, depth, pts);
    });
}

void CbGenericOp(GlyphCallbacks* cb, int count, float* args, int op)
{
    Guarded(cb, [&](Ctx&, Cstr& c) {
        Flush(c);
        if (op == opCntrGroup) {
            if (c.state & kCounterBegun) {
                c.counters.push_back(c.counter);
                c.counter.fill(0);
                c.state &= ~kCounterBegun;
            }
            return;
        }
        if (op == opEsc38 || op == opDotsection) {
            c.pending = c.writeOp = op;
            return;
        }
        int n = std::clamp(count, 0, kMaxOps);
        for (int i = 0; i < n; ++i)
            c.ops[i] = args[i];
        c.nops = n;
        c.pending = c.writeOp = op;
        Flush(c);
    });
}

void CbSeac(GlyphCallbacks* cb, float adx, float ady, int bchar, int achar)
{
    Cstr& c = *CtxOf(cb).cstr;
    c.hasSeac = true;
    c.seacArgs[0] = adx;
    c.seacArgs[1] = ady;
    c.seacArgs[2] = (float)bchar;
    c.seacArgs[3] = (float)achar;
}

void CbEndGlyph(GlyphCallbacks* cb)
{
    Guarded(cb, [&](Ctx& ctx, Cstr& c) { DoEndGlyph(ctx, c); });
}

} // namespace

Cstr* CstrNew(Ctx& ctx)
{
    Cstr* c = ClientNew<Cstr>(&ctx.mem, &ctx.mem);
    if (!c)
        Fail(cffwErrNoMemory);
    ctx.cstr = c;
    ctx.tmp = ctx.streams.open(&ctx.streams, CFFWRITE_TMP_STREAM_ID, 0);
    if (!ctx.tmp)
        Fail(cffwErrTmpStream);
    return c;
}

void CstrReuse(Ctx& ctx)
{
    if (ctx.streams.seek(&ctx.streams, ctx.tmp, 0) != 0)
        Raise(ctx, cffwErrTmpStream);
    ctx.tmpEnd = 0;
}

void CstrFree(Ctx& ctx)
{
    if (ctx.tmp) {
        ctx.streams.close(&ctx.streams, ctx.tmp);
        ctx.tmp = nullptr;
    }
    ClientDelete(&ctx.mem, ctx.cstr);
    ctx.cstr = nullptr;
}

} // namespace fontlibs::cffw

extern "C" const GlyphCallbacks cffwrite_glyph_callbacks = {
    nullptr,
    nullptr,
    nullptr,
    fontlibs::cffw::CbBeginGlyph,
    fontlibs::cffw::CbSetWidth,
    fontlibs::cffw::CbMoveTo,
    fontlibs::cffw::CbLineTo,
    fontlibs::cffw::CbCurveTo,
    fontlibs::cffw::CbAddStem,
    fontlibs::cffw::CbAddFlex,
    fontlibs::cffw::CbGenericOp,
    fontlibs::cffw::CbSeac,
    fontlibs::cffw::CbEndGlyph,
};
