// t1cstr: Type 1 charstring interpreter and charstring decryption.
#include "fontlibs/t1cstr.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "modcore.h"
#include "srcreader.h"

using namespace fontlibs;

namespace {

// Interprets Type 1 charstrings and reports widths, stems and outlines through glyph callbacks.
// Run reads bytes: numbers go on an operand stack and operators consume it, with two-byte
// operators passing to Escape and from there to Arith, OtherSubr or Seac. Subroutines and the two
// halves of an expanded accented character are handled by calling Run recursively on the same
// Parser, so the stack, current point and state bits carry across those calls. kEnd is the common
// stop signal that unwinds them all. Failures are thrown through Fail and become return codes in
// t1cstr_parse. The decryption routines at the end share nothing with the parser.
const char* const kErrors[] = {
    "no error",
    "source stream error",
    "operand stack underflow",
    "operand stack overflow",
    "invalid operator",
    "invalid WV for blend operator",
    "invalid lenIV parameter",
    "invalid counter control operator",
    "bounds check (callsubr)",
    "bounds check (store)",
    "bounds check (load)",
    "bounds check (put)",
    "bounds check (get)",
    "bounds check (index)",
    "bounds check (roll)",
    "domain error (sqrt)",
    "bounds check (storeWV)",
    "invalid or missing seac component",
    "invalid flex operator",
};
// Keeps the table in step with the error codes that index it.
static_assert(sizeof kErrors / sizeof kErrors[0] == t1cErrCount);

enum {
    // While set, MoveBy collects offsets instead of moving.
    kFlex = 0x1,
    // A move is owed before the next segment; set at the start and by closepath.
    kMoveDue = 0x2,
    kNewHints = 0x4,
    // Set once hint replacement has begun, explicitly or by Stem, so that Stem starts a new set on
    // its own account at most once.
    kHintSubs = 0x8,
    kPathBegun = 0x10,
    kEnd = 0x20,
    // Set by Blend, whose results may be fractional; from then on coordinates are rounded on
    // output.
    kRound = 0x40,
    kNewCounter = 0x80
};
constexpr int kMaxStack = 24;
constexpr int kMaxCounters = 194;

// Halves go upward: 2.5 gives 3 and -2.5 gives -2.
float RoundF(float v) { return std::floor(v + 0.5f); }

struct Parser {
    T1ParseArgs* args;
    GlyphCallbacks* cb;
    SrcReader src;
    // Starting with a move due means a glyph that draws without a move first still gets a moveTo
    // at its side bearing point.
    unsigned state = kMoveDue;
    float stack[kMaxStack];
    int count = 0;
    // The current point in unrounded character space. Out works on copies, so rounding errors do
    // not add up along a path.
    float x = 0, y = 0;
    float sbx = 0, sby = 0;
    float counters[kMaxCounters];
    int nCounters = 0;
    float ax = 0, ay = 0; // accent origin
    // 0 for a plain glyph, 1 while the base runs, 2 in the accent before its first move, 3 after
    // that move.
    int seacPhase = 0;
    float bcArray[32] = {0};
    float flex[17];
    int nFlex = 0;

    Parser(T1ParseArgs* a, GlyphCallbacks* g) : args(a), cb(g), src(a->streams, t1cErrSrcStream) { src.Bind(a->src); }

    void Push(float v)
    {
        if (count >= kMaxStack)
            Fail(t1cErrStackOverflow);
        stack[count++] = v;
    }
    void Need(int n)
    {
        if (count < n)
            Fail(t1cErrStackUnderflow);
    }
    float Pop()
    {
        Need(1);
        return stack[--count];
    }
    bool Matrix() const { return (args->flags & T1C_USE_MATRIX) != 0; }

    void Out(float px, float py, float& ox, float& oy)
    {
        // A matrix replaces the kRound logic and rounds its results in any case.
        if (Matrix()) {
            const float* m = args->matrix;
            ox = RoundF(m[0] * px + m[2] * py + m[4]);
            oy = RoundF(m[1] * px + m[3] * py + m[5]);
        } else if (state & kRound) {
            ox = RoundF(px);
            oy = RoundF(py);
        } else {
            ox = px;
            oy = py;
        }
    }
    float Scale(float v, bool vertical)
    {
        // The edges of a vertical stem are x values and so take the x scale, matrix[0]; horizontal
        // stems take matrix[3]. The translation is not applied. With matrix[0] = 0.5, a vertical
        // edge at 50 becomes 25.
        if (Matrix())
            return RoundF(v * (vertical ? args->matrix[0] : args->matrix[3]));
        return (state & kRound) ? RoundF(v) : v;
    }

    void DueMove()
    {
        // Closepath leaves the current point where it was, so a segment that follows it directly
        // starts a new contour there.
        if (!(state & kMoveDue))
            return;
        float ox, oy;
        Out(x, y, ox, oy);
        cb->moveTo(cb, ox, oy);
        state &= ~kMoveDue;
        state |= kPathBegun;
    }
    void MoveBy(float dx, float dy)
    {
        if (state & kFlex) {
            // Up to eight pairs fit; FlexEnd then accepts exactly seven.
            if (nFlex + 2 > 16)
                Fail(t1cErrFlex);
            flex[nFlex++] = dx;
            flex[nFlex++] = dy;
            return;
        }
        // The first move of an accent starts from the accent origin instead of the point where the
        // base glyph ended.
        if (seacPhase == 2) {
            x = ax;
            y = ay;
            seacPhase = 3;
        }
        x += dx;
        y += dy;
        float ox, oy;
        Out(x, y, ox, oy);
        cb->moveTo(cb, ox, oy);
        state &= ~kMoveDue;
        state |= kPathBegun;
    }
    void LineBy(float dx, float dy)
    {
        // Must run before x and y change, because the owed moveTo goes to the start of the
        // segment. CurveBy follows the same order.
        DueMove();
        x += dx;
        y += dy;
        float ox, oy;
        Out(x, y, ox, oy);
        cb->lineTo(cb, ox, oy);
    }
    void CurveBy(float dx1, float dy1, float dx2, float dy2, float dx3, float dy3)
    {
        DueMove();
        float p[6];
        x += dx1;
        y += dy1;
        Out(x, y, p[0], p[1]);
        x += dx2;
        y += dy2;
        Out(x, y, p[2], p[3]);
        x += dx3;
        y += dy3;
        Out(x, y, p[4], p[5]);
        cb->curveTo(cb, p[0], p[1], p[2], p[3], p[4], p[5]);
    }

    void Stem(float e, float w, int flags)
    {
        if (!cb->addStem)
            return;
        bool vertical = flags & StemVertical;
        // Stem edges are relative to the side bearing point; inside an accent that is the accent
        // origin.
        float base = seacPhase >= 2 ? (vertical ? ax : ay) : (vertical ? sbx : sby);
        // Stems that turn up after drawing has begun, with no hint replacement requested, start a
        // new hint set once. Later stems then add to it.
        if ((state & kPathBegun) && !(state & kHintSubs))
            state |= kNewHints | kHintSubs;
        // The flag goes to the first stem only and is cleared at once, so the rest of the set
        // arrives unmarked.
        if (state & kNewHints) {
            flags |= StemNewHintSet;
            state &= ~kNewHints;
        }
        if (state & kNewCounter) {
            flags |= StemNewCounterGroup;
            state &= ~kNewCounter;
        }
        float e0 = base + e, e1 = e0 + w;
        cb->addStem(cb, flags, Scale(e0, vertical), Scale(e1, vertical));
    }

    void Width(float wx)
    {
        // Values outside this range are taken as 16.16 fixed point: 32768000 / 65536 = 500.
        if (wx < -32000 || wx > 32000)
            wx /= 65536.0f;
        cb->setWidth(cb, Scale(wx, true));
        // Run checks kEnd after each operator, so in width-only mode parsing stops right after the
        // side bearing operator.
        if (args->flags & T1C_WIDTH_ONLY)
            state |= kEnd;
    }

    void FlexEnd()
    {
        Need(3);
        // Seven moves of two values each: the reference point and six curve points.
        if (nFlex != 14)
            Fail(t1cErrFlex);
        float depth = stack[count - 3];
        float endX = stack[count - 2], endY = stack[count - 1];
        float pts[12];
        // The reference offset is carried into the first control point.
        float cx = x + flex[0] + flex[2];
        // Both pairs are added because the first control point is given relative to the reference
        // point. With y = 100, flex[1] = 50 and flex[3] = -40 it lies at 110. x and y are still at
        // the start of the flex, since MoveBy did not change them.
        float cy = y + flex[1] + flex[3];
        float raw[12];
        raw[0] = cx;
        raw[1] = cy;
        for (int i = 1; i < 6; ++i) {
            cx += flex[2 + 2 * i];
            cy += flex[3 + 2 * i];
            raw[2 * i] = cx;
            raw[2 * i + 1] = cy;
        }
        for (int i = 0; i < 6; ++i)
            Out(raw[2 * i], raw[2 * i + 1], pts[2 * i], pts[2 * i + 1]);
        // Comes before x and y are updated, so an owed moveTo goes to the start of the flex.
        DueMove();
        // Without a flex callback, the same six points are delivered as two ordinary curves and
        // the depth is dropped.
        if (cb->addFlex) {
            cb->addFlex(cb, depth, pts);
        } else {
            cb->curveTo(cb, pts[0], pts[1], pts[2], pts[3], pts[4], pts[5]);
            cb->curveTo(cb, pts[6], pts[7], pts[8], pts[9], pts[10], pts[11]);
        }
        x = raw[10];
        y = raw[11];
        // The operands hold the absolute end point, which replaces the running sum. In an accent
        // those values do not include the accent offset, so the sum is kept there.
        if (seacPhase < 2) {
            x = endX;
            y = endY;
        }
        nFlex = 0;
    }

    void CounterControl(int n, bool last)
    {
        // The stack must hold exactly the announced arguments. The second test keeps the list
        // inside its array across several calls.
        if (n != count || nCounters + n > kMaxCounters)
            Fail(t1cErrCounterControl);
        // Stored top first so that reading from the end of the list restores the order: 1 2 3 is
        // stored as 3 2 1 and read back as 1 2 3. The latest call is therefore read first.
        for (int i = count - 1; i >= 0; --i)
            counters[nCounters++] = stack[i];
        count = 0;
        // Partial lists only accumulate; decoding waits for the call marked as last.
        if (!last)
            return;
        // Two group counts plus pairs of values always make an even total.
        if (nCounters < 2 || nCounters % 2)
            Fail(t1cErrCounterControl);
        int at = nCounters - 1;
        auto take = [&]() {
            if (at < 0)
                Fail(t1cErrCounterControl);
            return counters[at--];
        };
        // Group boundaries: [start, end) index ranges into the list, read backwards.
        int hGroups = TruncInt(take());
        int hStart = at;
        // Walks over the groups to find where the vertical part starts. Each group is a run of
        // (distance, width) pairs ended by a negative width. The bounds test in take also covers
        // the second reading below, which is why group can index without checks.
        auto skipGroups = [&](int groups) {
            if (groups < 0)
                Fail(t1cErrCounterControl);
            for (int g = 0; g < groups; ++g)
                for (;;) {
                    take();
                    float w = take();
                    if (w < 0)
                        break;
                }
        };
        skipGroups(hGroups);
        int vGroups = TruncInt(take());
        int vStart = at;
        skipGroups(vGroups);
        // An empty list is still reported, as a generic operator with no operands.
        if (hGroups == 0 && vGroups == 0) {
            if (cb->genericOp)
                cb->genericOp(cb, 0, stack, GLYPH_ESC_OP(33));
            nCounters = 0;
            return;
        }
        int hAt = hStart, vAt = vStart, hLeft = hGroups, vLeft = vGroups;
        auto group = [&](int& pos, bool vertical) {
            float edge = 0;
            for (;;) {
                float e = counters[pos--];
                float w = counters[pos--];
                // In the closing pair the distance leads to the far edge. Pairs (100,20) and
                // (80,-20) give 100 to 120, then 120 + 80 = 200 as the upper edge and 180 as the
                // lower one.
                if (w < 0) {
                    float a = edge + e + w, b = edge + e;
                    DeliverCounter(a, b, vertical);
                    break;
                }
                float a = edge + e;
                DeliverCounter(a, a + w, vertical);
                edge = a + w;
            }
        };
        // Each round pairs one horizontal group with one vertical group. kNewCounter is set once
        // per round, so only the first stem delivered in it is marked as opening a new group.
        while (hLeft > 0 || vLeft > 0) {
            state |= kNewCounter;
            if (hLeft > 0) {
                group(hAt, false);
                --hLeft;
            }
            if (vLeft > 0) {
                group(vAt, true);
                --vLeft;
            }
        }
        nCounters = 0;
    }
    void DeliverCounter(float e0, float e1, bool vertical)
    {
        if (!cb->addStem)
            return;
        int flags = StemCounter | (vertical ? StemVertical : 0);
        if (state & kNewCounter) {
            flags |= StemNewCounterGroup;
            state &= ~kNewCounter;
        }
        cb->addStem(cb, flags, Scale(e0, vertical), Scale(e1, vertical));
    }

    void Blend(int n)
    {
        int m = args->nMasters;
        if (m < 2 || m > 16) // the weight vector has 16 entries
            Fail(t1cErrInvalidWV);
        if (count < n * m)
            Fail(t1cErrStackUnderflow);
        // The stack holds n base values followed by m - 1 deltas for each of them. For n = 2, m =
        // 2, values 100 200 20 40 and WV[1] = 0.25, the results are 105 and 210. WV[0] is not
        // needed, because the other masters are stored as differences from the first.
        int base = count - n * m;
        for (int i = 0; i < n; ++i) {
            float v = stack[base + i];
            for (int k = 1; k < m; ++k)
                v += args->WV[k] * stack[base + n + i * (m - 1) + (k - 1)];
            stack[base + i] = v;
        }
        count = base + n;
        state |= kRound;
    }

    void Arith(int op);
    void OtherSubr();
    void Escape(int op, int depth);
    void Run(long offset, int depth);
    void Seac(int depth);
};

// Arithmetic and stack operators, numbered by their escape codes. OtherSubr maps its own numbers
// onto the same cases. The second operand is on top, so b is popped before a.
void Parser::Arith(int op)
{
    switch (op) {
    case 3: {
        float b = Pop(), a = Pop();
        Push(a != 0 && b != 0);
        break;
    }
    case 4: {
        float b = Pop(), a = Pop();
        Push(a != 0 || b != 0);
        break;
    }
    case 5: Push(Pop() == 0); break;
    case 9: Push(std::fabs(Pop())); break;
    case 10: {
        float b = Pop(), a = Pop();
        Push(a + b);
        break;
    }
    case 11: {
        float b = Pop(), a = Pop();
        Push(a - b);
        break;
    }
    case 12:
    case 25: {
        float b = Pop(), a = Pop();
        Push(a / b);
        break;
    }
    case 14: Push(-Pop()); break;
    case 15: {
        float b = Pop(), a = Pop();
        Push(a == b);
        break;
    }
    case 20: {
        Need(2);
        int i = TruncInt(Pop());
        float v = Pop();
        // The limit is the size of bcArray, which lasts for one parse and starts out as zeros.
        if (i < 0 || i >= 32)
            Fail(t1cErrPutBounds);
        bcArray[i] = v;
        break;
    }
    case 21: {
        int i = TruncInt(Pop());
        if (i < 0 || i >= 32)
            Fail(t1cErrGetBounds);
        Push(bcArray[i]);
        break;
    }
    case 22: {
        Need(4);
        float v2 = Pop(), v1 = Pop(), s2 = Pop(), s1 = Pop();
        // Operands 10 20 1 2 leave 10, because 1 <= 2 selects the first value.
        Push(v1 <= v2 ? s1 : s2);
        break;
    }
    // Yields a value above 0 and at most 1.
    case 23: Push((float)((std::rand() % 32768) + 1) / 32768.0f); break;
    case 24: {
        float b = Pop(), a = Pop();
        Push(a * b);
        break;
    }
    case 26: {
        float a = Pop();
        if (a < 0)
            Fail(t1cErrSqrtDomain);
        Push(std::sqrt(a));
        break;
    }
    case 27:
        Need(1);
        Push(stack[count - 1]);
        break;
    case 28: {
        Need(2);
        float t = stack[count - 1];
        stack[count - 1] = stack[count - 2];
        stack[count - 2] = t;
        break;
    }
    case 29: {
        int i = TruncInt(Pop());
        // A negative index copies the top element.
        if (i < 0)
            i = 0;
        if (i >= count)
            Fail(t1cErrIndexBounds);
        Push(stack[count - 1 - i]);
        break;
    }
    case 30: {
        Need(2);
        int j = TruncInt(Pop());
        int n = TruncInt(Pop());
        if (n < 0 || n > count)
            Fail(t1cErrRollBounds);
        // Must precede the modulo, which would divide by zero.
        if (n == 0)
            break;
        j %= n; // before negating: -INT_MIN would overflow
        if (j < 0)
            j += n;
        float* b = stack + count - n;
        auto rev = [](float* a, int len) {
            for (int i = 0; i < len / 2; ++i) {
                float t = a[i];
                a[i] = a[len - 1 - i];
                a[len - 1 - i] = t;
            }
        };
        // Rotates by three reversals. For 1 2 3 with j = 1: 3 2 1 after the first, unchanged by
        // the second, and 3 1 2 after the third. A j of -1 was turned into 2 above and gives 2 3
        // 1.
        rev(b, n);
        rev(b, j);
        rev(b + j, n - j);
        break;
    }
    default: Fail(t1cErrInvalidOp);
    }
}

void Parser::OtherSubr()
{
    // The subroutine number is on top with its argument count below; the arguments themselves stay
    // on the stack for the case that handles them.
    Need(2);
    int num = TruncInt(Pop());
    int n = TruncInt(Pop());
    if (n < 0 || n > count)
        Fail(t1cErrStackUnderflow);
    switch (num) {
    case 0: FlexEnd(); break;
    case 1:
        state |= kFlex;
        nFlex = 0;
        break;
    // Nothing to do per flex point, since MoveBy has already stored it.
    case 2: break;
    // The argument stays on the stack, and because "pop" does nothing either, a following callsubr
    // finds it as its subroutine number.
    case 3: state |= kNewHints | kHintSubs; break;
    case 6:
        if (cb->genericOp)
            cb->genericOp(cb, count, stack, GLYPH_ESC_OP(38));
        count = 0;
        break;
    case 12:
    case 13: CounterControl(n, num == 13); break;
    // Cases 14 to 18 differ only in how many results they produce; Blend takes the number of
    // masters from args.
    case 14: Blend(1); break;
    case 15: Blend(2); break;
    case 16: Blend(3); break;
    case 17: Blend(4); break;
    case 18: Blend(6); break;
    case 19: {
        int i = TruncInt(Pop());
        if (args->nMasters < 0 || args->nMasters > 16)
            Fail(t1cErrInvalidWV);
        // The sum is formed in 64 bits so that a huge index cannot wrap past the test.
        if (i < 0 || (int64_t)i + args->nMasters > 32)
            Fail(t1cErrStoreWVBounds);
        for (int k = 0; k < args->nMasters; ++k)
            bcArray[i + k] = args->WV[k];
        break;
    }
    case 20: Arith(10); break;
    case 21: Arith(11); break;
    case 22: Arith(24); break;
    case 23: Arith(12); break;
    case 24: Arith(20); break;
    case 25: Arith(21); break;
    case 27: Arith(22); break;
    case 28: Arith(23); break;
    case 29: Arith(27); break;
    case 30: Arith(28); break;
    default: Fail(t1cErrInvalidOp);
    }
}

void Parser::Seac(int depth)
{
    (void)depth;
    // The operands from the bottom are accent side bearing, x and y offset, base code and accent
    // code.
    Need(5);
    float asb = stack[count - 5], adx = stack[count - 4], ady = stack[count - 3];
    int b = TruncInt(stack[count - 2]), a = TruncInt(stack[count - 1]);
    // Recorded before the mode is chosen, so the caller learns the components even when they are
    // not expanded.
    args->bchar = (unsigned char)b;
    args->achar = (unsigned char)a;
    if (!(args->flags & T1C_EXPAND_SEAC)) {
        if (cb->seac) {
            float ox, oy;
            // Shift of the accent relative to the base: with sbx 50, asb 30 and adx 120 it is 140.
            // It is a displacement, not a point, so the matrix translation is left out below.
            float px = sbx - asb + adx, py = ady;
            if (Matrix()) {
                const float* m = args->matrix;
                ox = RoundF(m[0] * px + m[2] * py);
                oy = RoundF(m[1] * px + m[3] * py);
            } else {
                ox = (state & kRound) ? RoundF(px) : px;
                oy = (state & kRound) ? RoundF(py) : py;
            }
            cb->seac(cb, ox, oy, b, a);
        }
        state |= kEnd;
        return;
    }
    // seacPhase is nonzero inside a component, so a composite made of composites is refused.
    if (seacPhase != 0 || b < 0 || b > 255 || a < 0 || a > 255 || !args->getStdEncGlyphOffset)
        Fail(t1cErrSeacComponent);
    // Both components are looked up before either runs, so a missing accent fails before any part
    // of the base is drawn.
    long base = args->getStdEncGlyphOffset(args->lookupCtx, b);
    long accent = args->getStdEncGlyphOffset(args->lookupCtx, a);
    if (base < 0 || accent < 0)
        Fail(t1cErrSeacComponent);
    // The accent's side bearing point. Its own side bearing operator is ignored, because those
    // operators act only in phase 0, and for the same reason the composite's width is reported
    // just once.
    ax = sbx + adx;
    ay = sby + ady;
    seacPhase = 1;
    count = 0;
    Run(base, 0);
    // The base ended with kEnd set, which would stop the accent after its first operator.
    // kNewHints then gives the accent a hint set of its own.
    state &= ~kEnd;
    state |= kNewHints;
    seacPhase = 2;
    count = 0;
    Run(accent, 0);
    // The reader now stands in the accent's charstring, so the composite's Run must not continue;
    // kEnd makes it return.
    state |= kEnd;
}

void Parser::Escape(int op, int depth)
{
    switch (op) {
    case 0:
        // Reported only inside an open contour, to a client that takes stems, and not when
        // composites are being expanded.
        if (!(args->flags & T1C_EXPAND_SEAC) && !(state & kMoveDue) && cb->addStem && cb->genericOp)
            cb->genericOp(cb, count, stack, GLYPH_ESC_OP(0));
        count = 0;
        break;
    case 1:
    case 2: {
        Need(6);
        int f = StemThree | (op == 1 ? StemVertical : 0);
        // Three pairs from the bottom of the stack, each marked as belonging to a three-stem hint.
        for (int i = 0; i < 3; ++i)
            Stem(stack[2 * i], stack[2 * i + 1], f);
        count = 0;
        break;
    }
    case 6: Seac(depth); break;
    case 7: // sbw
        Need(4);
        if (seacPhase == 0) {
            sbx = x = stack[0];
            sby = y = stack[1];
            // Only the x component of the width is reported.
            Width(stack[2]);
        }
        count = 0;
        break;
    case 8: { // store
        Need(4);
        int n = TruncInt(Pop()), j = TruncInt(Pop()), i = TruncInt(Pop()), item = TruncInt(Pop());
        static const int sizes[3] = {16, 4, 4};
        if (item < 0 || item > 2 || j < 0 || i < 0 || n < 0 || (int64_t)j + n + 1 >= 32 ||
            (int64_t)i + n + 1 >= sizes[item])
            Fail(t1cErrStoreBounds);
        float* dst = item == 0 ? args->WV : item == 1 ? args->NDV : args->UDV;
        for (int k = 0; k < n; ++k)
            dst[i + k] = bcArray[j + k];
        break;
    }
    case 13: { // load
        Need(3);
        int n = TruncInt(Pop()), j = TruncInt(Pop()), item = TruncInt(Pop());
        static const int sizes[3] = {16, 4, 4};
        if (item < 0 || item > 2 || j < 0 || n < 0 || (int64_t)j + n - 1 >= 32 || n > sizes[item])
            Fail(t1cErrLoadBounds);
        // Copies the first n entries of the chosen vector: item 0, j = 4 and n = 2 puts WV[0] and
        // WV[1] into bcArray[4] and bcArray[5].
        const float* s = item == 0 ? args->WV : item == 1 ? args->NDV : args->UDV;
        for (int k = 0; k < n; ++k)
            bcArray[j + k] = s[k];
        break;
    }
    case 16: OtherSubr(); break;
    case 17: break; // pop: the othersubr's value stays for the next operator
    case 18: Pop(); break;
    case 33:
        // The setcurrentpoint after a flex only ends the flex, since FlexEnd has already placed
        // the current point. Its operands are dropped, as they would be wrong inside an accent.
        if (state & kFlex) {
            state &= ~kFlex;
            count = 0;
        } else {
            Need(2);
            x = stack[count - 2];
            y = stack[count - 1];
            count = 0;
        }
        break;
    case 3:
    case 4:
    case 5:
    case 9:
    case 10:
    case 11:
    case 12:
    case 14:
    case 15:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30: Arith(op); break;
    default: Fail(t1cErrInvalidOp);
    }
}

void Parser::Run(long offset, int depth)
{
    src.Seek(offset);
    for (;;) {
        int b0 = src.Byte();
        if (b0 >= 32) {
            // One-byte numbers cover -107 to 107, with 139 standing for 0. In the two-byte forms,
            // 248 followed by 10 gives 256 + 10 + 108 = 374, and 252 followed by 10 gives -374.
            // Byte 255 introduces a four-byte signed integer.
            if (b0 <= 246)
                Push((float)(b0 - 139));
            else if (b0 <= 250)
                Push((float)((b0 - 247) * 256 + src.Byte() + 108));
            else if (b0 <= 254)
                Push((float)(-(b0 - 251) * 256 - src.Byte() - 108));
            else
                Push((float)src.S32());
            // Numbers cannot set kEnd, so the test at the bottom of the loop is skipped.
            continue;
        }
        switch (b0) {
        case 1:
        case 3:
            Need(2);
            Stem(stack[0], stack[1], b0 == 3 ? StemVertical : 0);
            count = 0;
            break;
        case 4:
            Need(1);
            MoveBy(0, stack[0]);
            count = 0;
            break;
        case 5:
            Need(2);
            LineBy(stack[0], stack[1]);
            count = 0;
            break;
        case 6:
            Need(1);
            LineBy(stack[0], 0);
            count = 0;
            break;
        case 7:
            Need(1);
            LineBy(0, stack[0]);
            count = 0;
            break;
        case 8:
            Need(6);
            CurveBy(stack[0], stack[1], stack[2], stack[3], stack[4], stack[5]);
            count = 0;
            break;
        case 9:
            // Closing is not passed on to the callbacks; the next moveTo or the end of the glyph
            // implies it.
            state |= kMoveDue;
            count = 0;
            break;
        case 10: {
            int idx = TruncInt(Pop());
            if (idx < 0 || idx >= args->subrs.count || !args->subrs.offsets || depth + 1 > T1C_MAX_CALL_DEPTH)
                Fail(t1cErrCallsubrBounds);
            // All levels share one reader, so the position is saved here and restored after the
            // call. When the subroutine ended the glyph, restoring it is pointless and the return
            // comes first.
            long back = src.Tell();
            Run(args->subrs.offsets[idx], depth + 1);
            if (state & kEnd)
                return;
            src.Seek(back);
            break;
        }
        case 11:
            // At the top level there is no caller, and the operator is ignored.
            if (depth > 0)
                return;
            break;
        case 12: Escape(src.Byte(), depth); break;
        case 13:
            Need(2);
            if (seacPhase == 0) {
                // In a component of a composite, the operands are discarded and the current point
                // stays as Seac left it.
                sbx = x = stack[0];
                sby = y = 0;
                Width(stack[1]);
            }
            count = 0;
            break;
        case 14: state |= kEnd; return;
        case 15: {
            Need(2);
            // The absolute target is turned into an offset so that MoveBy handles every kind of
            // move.
            float dx = stack[0] - x, dy = stack[1] - y;
            MoveBy(dx, dy);
            count = 0;
            break;
        }
        case 21:
            Need(2);
            MoveBy(stack[0], stack[1]);
            count = 0;
            break;
        case 22:
            Need(1);
            MoveBy(stack[0], 0);
            count = 0;
            break;
        case 30:
            Need(4);
            CurveBy(0, stack[0], stack[1], stack[2], stack[3], 0);
            count = 0;
            break;
        case 31:
            Need(4);
            CurveBy(stack[0], 0, stack[1], stack[2], 0, stack[3]);
            count = 0;
            break;
        default: Fail(t1cErrInvalidOp);
        }
        // Catches an end raised inside an operator, such as a width-only stop or a finished
        // composite.
        if (state & kEnd)
            return;
    }
}

int Decrypt(int lenIV, long* length, const char* cipher, char* plain, bool twice)
{
    // Refused before anything is written or *length is changed.
    if (lenIV < 0 || lenIV > *length)
        return t1cErrLenIV;
    uint16_t r = 4330;
    uint16_t r2 = 4330; // second key of the double scheme: same constants
    long out = 0;
    for (long i = 0; i < *length; ++i) {
        uint8_t c = (uint8_t)cipher[i];
        if (twice) {
            // The outer layer is removed first. r2 advances with the byte as read, whereas r below
            // advances with the byte after this step, so the two keys drift apart.
            uint8_t once = (uint8_t)(c ^ (r2 >> 8));
            r2 = (uint16_t)((uint32_t)(c + r2) * 52845u + 22719u);
            c = once;
        }
        uint8_t p = (uint8_t)(c ^ (r >> 8));
        // Unsigned arithmetic is needed: (255 + 65535) * 52845 is 3476672550, more than a signed
        // 32-bit int can hold.
        r = (uint16_t)((uint32_t)(c + r) * 52845u + 22719u);
        // The leading lenIV bytes are decrypted to advance the key, but not stored. With length 10
        // and lenIV 4, six bytes are written and *length becomes 6. The output index never passes
        // the input index, so plain may be the same buffer as cipher.
        if (i >= lenIV)
            plain[out++] = (char)p;
    }
    *length -= lenIV;
    return 0;
}

} // namespace

extern "C" {

int t1cstr_parse(long offset, T1ParseArgs* args, GlyphCallbacks* glyph)
{
    // Cleared first, so nonzero codes afterwards come from a composite met in this parse.
    args->bchar = args->achar = 0;
    return Guard(t1cErrSrcStream, [&] {
        Parser p(args, glyph);
        p.Run(offset, 0);
    });
}

int t1cstr_decrypt(int lenIV, long* length, const char* cipher, char* plain)
{
    return Decrypt(lenIV, length, cipher, plain, false);
}

int t1cstr_decrypt_double(int lenIV, long* length, const char* cipher, char* plain)
{
    return Decrypt(lenIV, length, cipher, plain, true);
}

const char* t1cstr_error_text(int code) { return ErrorText(kErrors, t1cErrCount, code); }

void t1cstr_get_version(FontVersionCallbacks* cb) { ReportVersion(cb, T1CSTR_VERSION_BIT, T1CSTR_VERSION, "t1cstr"); }

} // extern "C"
