// t2cstr: Type 2 charstring interpreter.
#include "fontlibs/t2cstr.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "modcore.h"
#include "srcreader.h"

using namespace fontlibs;

namespace {

// Indexed by error code, so the order must follow the t2cErr values. The assertion below checks
// only the number of entries.
const char* const kErrors[] = {
    "no error",
    "source stream error",
    "operand stack underflow",
    "operand stack overflow",
    "invalid operator",
    "invalid local subroutine call",
    "invalid global subroutine call",
    "stem hint overflow",
    "invalid hint/cntrmask operator",
    "invalid or missing seac component",
    "bounds check (put)",
    "bounds check (get)",
    "bounds check (index)",
    "bounds check (roll)",
    "domain error (sqrt)",
};
static_assert(sizeof kErrors / sizeof kErrors[0] == t2cErrCount);

// kPendWidth means the width has not been delivered, kPendHints that the first hint set has not,
// and kSeenEnd stops the parse at every call level.
enum { kPendWidth = 0x1, kPendHints = 0x2, kSeenEnd = 0x4 };
constexpr int kMaxStack = 48;
constexpr int kMaxStems = 96;
// One bit for each of the 96 possible stems makes 12 bytes.
constexpr int kMaxMask = 12;

// Edges are absolute coordinates, not the deltas of the charstring.
struct Stem {
    float edge0, edge1;
    int flags;
};

// State of one parse. Run reads bytes, pushes numbers and carries out operators, which take
// operands from the bottom of the stack, send results to the glyph callbacks and then empty the
// stack. Subroutines and seac components work on this same state.
struct Parser {
    T2ParseArgs* args;
    GlyphCallbacks* cb;
    SrcReader src;
    unsigned state = kPendWidth | kPendHints;
    float stack[kMaxStack];
    int count = 0;
    // Zeroed so that a get without an earlier put gives 0.
    float transient[32] = {0};
    float x = 0, y = 0;
    Stem stems[kMaxStems];
    int nStems = 0;
    unsigned char mask[kMaxMask];
    int maskLen = 0;
    unsigned char cntrMask[kMaxMask];
    int cntrState = 0; // 0 none, 1 held back, 2 resolved
    // When set, three-stem masks are delivered as counter groups instead of as StemThree flags.
    bool counterControl = false;
    // 0 for an ordinary glyph, 1 in the base of a seac, 2 in the accent before its first move, 3
    // after that move.
    int seacPhase = 0;
    bool widthDecided = false;
    // The accent's offset, kept because its stem edges must be shifted as well as its outline.
    float adx = 0, ady = 0;

    Parser(T2ParseArgs* a, GlyphCallbacks* g) : args(a), cb(g), src(a->streams, t2cErrSrcStream) { src.Bind(a->src); }

    bool UseMatrix() const { return (args->flags & T2C_USE_MATRIX) != 0; }

    void Push(float v)
    {
        if (count >= kMaxStack)
            Fail(t2cErrStackOverflow);
        stack[count++] = v;
    }
    void Need(int n)
    {
        if (count < n)
            Fail(t2cErrStackUnderflow);
    }
    float Pop()
    {
        Need(1);
        return stack[--count];
    }

    // Delivers the width if still pending; `hasArg` says whether the
    // bottom operand is the width argument. Returns the first operand
    // index that belongs to the operator.
    int Width(bool hasArg)
    {
        // Each charstring (also a seac component) decides once whether its
        // first operator carries a width operand; only the glyph's own is
        // delivered.
        if (widthDecided)
            return 0;
        widthDecided = true;
        if (!(state & kPendWidth))
            return hasArg ? 1 : 0;
        // The operand is a difference from the nominal width: nominal 500 and operand -20 give
        // 480. Without an operand the default width applies.
        float w = hasArg ? args->nominalWidthX + stack[0] : args->defaultWidthX;
        if (UseMatrix())
            w *= args->matrix[0];
        cb->setWidth(cb, w);
        state &= ~kPendWidth;
        // Setting kSeenEnd ends a width-only parse here, so callers test it right after Width and
        // return before drawing anything.
        if (args->flags & T2C_WIDTH_ONLY)
            state |= kSeenEnd;
        return hasArg ? 1 : 0;
    }

    // x and y stay in charstring units, and the matrix touches only the values handed out.
    // Transforming the running point itself would apply the matrix again to every later delta.
    void Point(float dx, float dy, float& ox, float& oy)
    {
        x += dx;
        y += dy;
        if (UseMatrix()) {
            const float* m = args->matrix;
            ox = m[0] * x + m[2] * y + m[4];
            oy = m[1] * x + m[3] * y + m[5];
        } else {
            ox = x;
            oy = y;
        }
    }
    void MoveTo(float dx, float dy)
    {
        float ox, oy;
        Point(dx, dy, ox, oy);
        cb->moveTo(cb, ox, oy);
    }
    void LineTo(float dx, float dy)
    {
        float ox, oy;
        Point(dx, dy, ox, oy);
        cb->lineTo(cb, ox, oy);
    }
    void CurveTo(float dx1, float dy1, float dx2, float dy2, float dx3, float dy3)
    {
        // The three points must be computed in this order, since each delta starts from the point
        // before it.
        float p[6];
        Point(dx1, dy1, p[0], p[1]);
        Point(dx2, dy2, p[2], p[3]);
        Point(dx3, dy3, p[4], p[5]);
        cb->curveTo(cb, p[0], p[1], p[2], p[3], p[4], p[5]);
    }

    // Operands are pairs of gap and width, counted from the previous stem's far edge. The values
    // 10 20 30 40 give the stems 10 to 30 and 60 to 100. The sum starts again at 0 for each
    // operator.
    void AddStems(int first, bool vertical)
    {
        float edge = 0;
        int start = nStems;
        for (int i = first; i + 1 < count; i += 2) {
            if (nStems >= kMaxStems)
                Fail(t2cErrStemOverflow);
            Stem& s = stems[nStems++];
            s.edge0 = edge + stack[i];
            s.edge1 = s.edge0 + stack[i + 1];
            edge = s.edge1;
            s.flags = vertical ? StemVertical : 0;
        }
        // Only the stems added by this call are shifted, as earlier ones already carry the offset.
        if (seacPhase >= 2) {
            for (int i = start; i < nStems; ++i) {
                float d = (stems[i].flags & StemVertical) ? adx : ady;
                stems[i].edge0 += d;
                stems[i].edge1 += d;
            }
        }
    }

    void DeliverStem(const Stem& s, int extra)
    {
        float e0 = s.edge0, e1 = s.edge1;
        if (UseMatrix()) {
            // Edges take only the scale of their own direction; skew and translation are not
            // applied to them.
            float k = (s.flags & StemVertical) ? args->matrix[0] : args->matrix[3];
            e0 *= k;
            e1 *= k;
        }
        cb->addStem(cb, s.flags | extra, e0, e1);
    }

    // Delivers all stems as the first hint set, unless a hintmask has already delivered a
    // selection. Running it from the first move puts hints ahead of the outline.
    void InitialHints()
    {
        if (!(state & kPendHints))
            return;
        if (cb->addStem) {
            for (int i = 0; i < nStems; ++i) {
                int extra = 0;
                // The base glyph came before, so the accent's first stem must open a new hint set.
                if (i == 0 && seacPhase == 2)
                    extra = StemNewHintSet;
                DeliverStem(stems[i], extra);
            }
        }
        state &= ~kPendHints;
    }

    // Bits count from the high end: stem 0 is 0x80 of byte 0, and stem 9 is 0x40 of byte 1.
    bool Bit(const unsigned char* m, int i) const { return (m[i / 8] >> (7 - i % 8)) & 1; }

    void DeliverCounters(const unsigned char* m)
    {
        bool first = true;
        for (int i = 0; i < nStems; ++i) {
            if (!Bit(m, i))
                continue;
            DeliverStem(stems[i], StemCounter | (first ? StemNewCounterGroup : 0));
            first = false;
        }
        // A mask that selects no stem would otherwise vanish, so it is passed on as a bare
        // operator.
        if (first && cb->genericOp)
            cb->genericOp(cb, count, stack, GLYPH_ESC_OP(33));
    }

    // Decides what the held-back counter mask means. It must run before the stems go out, because
    // it may set StemThree on them.
    void ResolveCounters()
    {
        if (cntrState != 1)
            return;
        int h = 0, v = 0;
        for (int i = 0; i < nStems; ++i)
            if (Bit(cntrMask, i))
                ++((stems[i].flags & StemVertical) ? v : h);
        // Stem3 patterns are three horizontal stems with no or three vertical ones, or three
        // vertical stems alone. Two horizontal and three vertical stems, for instance, stay a
        // counter group.
        if (!counterControl && ((h == 3 && (v == 0 || v == 3)) || (v == 3 && h == 0))) {
            for (int i = 0; i < nStems; ++i)
                if (Bit(cntrMask, i))
                    stems[i].flags |= StemThree;
        } else {
            DeliverCounters(cntrMask);
        }
        cntrState = 2;
    }

    // Handles hintmask and cntrmask, whose mask bytes follow the operator in the charstring. The
    // stem count must be final first, since it sets how many bytes to read.
    void Mask(bool hint)
    {
        int first = Width(count % 2 == 1);
        if (state & kSeenEnd)
            return;
        if (hint)
            ResolveCounters();
        // Operands still on the stack are vertical stems whose operator was left out.
        if (count - first >= 2)
            AddStems(first, true);
        maskLen = (nStems + 7) / 8;
        if (maskLen == 0 || maskLen > kMaxMask)
            Fail(t2cErrHintMask);
        if (!hint && cntrState == 1 && cb->addStem) {
            // A held-back mask meets another: it is a counter group after all.
            DeliverCounters(cntrMask);
            cntrState = 2;
        }
        unsigned char* m = hint ? mask : cntrMask;
        // The bytes are read even if the client takes no stems, or they would be run as operators.
        for (int i = 0; i < maskLen; ++i)
            m[i] = src.Byte();
        // With 11 stems the mask takes 2 bytes and has 5 unused bits, so low is 0x1F. Set bits
        // there are reported and cleared.
        int unused = maskLen * 8 - nStems;
        unsigned char low = (unsigned char)((1u << unused) - 1);
        if (m[maskLen - 1] & low) {
            WriteMessage(args->streams, args->dbg, "invalid hint/cntr mask. Correcting...");
            m[maskLen - 1] &= (unsigned char)~low;
        }
        if (!cb->addStem)
            return;
        if (hint) {
            bool firstStem = true;
            for (int i = 0; i < nStems; ++i) {
                if (!Bit(m, i))
                    continue;
                // Until the first set has gone out, the stems belong to it. Later masks mark their
                // first selected stem as the start of a new set.
                int extra = (firstStem && !(state & kPendHints)) ? StemNewHintSet : 0;
                DeliverStem(stems[i], extra);
                firstStem = false;
            }
            state &= ~kPendHints;
        } else if (cntrState != 0) {
            DeliverCounters(m);
        } else {
            // The first counter mask is only kept, as it may turn out to be a stem3 pattern. This
            // state is reached only with an addStem callback, so ResolveCounters can deliver stems
            // without testing for one.
            cntrState = 1;
        }
    }

    void Move(int first, float dx, float dy)
    {
        (void)first;
        // Resolving comes first so that InitialHints sends the stems with their StemThree flags.
        ResolveCounters();
        InitialHints();
        if (seacPhase == 2)
            seacPhase = 3;
        MoveTo(dx, dy);
    }

    // Takes six deltas as one flex, or as two plain curves if the client has no addFlex.
    void Flex(float depth, const float* d)
    {
        float p[12];
        for (int i = 0; i < 6; ++i)
            Point(d[2 * i], d[2 * i + 1], p[2 * i], p[2 * i + 1]);
        if (cb->addFlex) {
            cb->addFlex(cb, depth, p);
        } else {
            cb->curveTo(cb, p[0], p[1], p[2], p[3], p[4], p[5]);
            cb->curveTo(cb, p[6], p[7], p[8], p[9], p[10], p[11]);
        }
    }

    // Subroutine operands are stored minus this bias to keep them short. With 500 subroutines,
    // operand -107 calls number 0.
    static int Bias(int n) { return n < 1240 ? 107 : n < 33900 ? 1131 : 32768; }

    void Run(long offset, int depth);
    void Escape(int op);
    void EndChar();
};

// Finishes the glyph. Besides an optional width, endchar may carry four operands: the accent's
// offset, then the standard codes of base and accent. An odd count means a width is present, as
// with 1 or 5 operands.
void Parser::EndChar()
{
    int first = Width(count % 2 == 1);
    if (state & kSeenEnd)
        return;
    if (count - first > 1) {
        if (count - first < 4)
            Fail(t2cErrStackUnderflow);
        float ax = stack[first], ay = stack[first + 1];
        int b = TruncInt(stack[first + 2]);
        int a = TruncInt(stack[first + 3]);
        args->bchar = (unsigned char)b;
        args->achar = (unsigned char)a;
        if (args->flags & T2C_EXPAND_SEAC) {
            // A component that is itself a seac finds seacPhase set and fails, so expansion goes
            // only one level deep.
            if (seacPhase != 0 || b < 0 || b > 255 || a < 0 || a > 255 || !args->getStdEncGlyphOffset)
                Fail(t2cErrSeacComponent);
            long base = args->getStdEncGlyphOffset(args->lookupCtx, b);
            long accent = args->getStdEncGlyphOffset(args->lookupCtx, a);
            if (base < 0 || accent < 0)
                Fail(t2cErrSeacComponent);
            seacPhase = 1;
            count = 0;
            // Each component may start with its own width operand, which must be recognized and
            // skipped. It is not delivered, because kPendWidth is already clear.
            widthDecided = false;
            Run(base, 0);
            // The base's endchar set the flag, and the accent would stop after its first operator
            // if it stayed.
            state &= ~kSeenEnd;
            // The accent's deltas start from its offset rather than from where the base ended.
            x = adx = ax;
            y = ady = ay;
            // The base's stems are dropped so that the accent's masks count only its own.
            nStems = 0;
            maskLen = 0;
            cntrState = 0;
            state |= kPendHints;
            seacPhase = 2;
            count = 0;
            widthDecided = false;
            Run(accent, 0);
        } else if (cb->seac) {
            // The offset is a displacement, so the matrix's translation is left out.
            if (UseMatrix()) {
                const float* m = args->matrix;
                float tx = m[0] * ax + m[2] * ay, ty = m[1] * ax + m[3] * ay;
                ax = tx;
                ay = ty;
            }
            cb->seac(cb, ax, ay, b, a);
        }
    }
    state |= kSeenEnd;
}

// Carries out the two-byte operators. Arithmetic ones leave their result on the stack, while the
// flex operators draw and empty it.
void Parser::Escape(int op)
{
    switch (op) {
    case 0: // dotsection
        if (!(args->flags & T2C_EXPAND_SEAC) && cb->addStem && cb->genericOp)
            cb->genericOp(cb, count, stack, GLYPH_ESC_OP(0));
        count = 0;
        break;
    case 3: { // and
        Need(2);
        // The declarators run left to right, so b is the top operand and a the one below it.
        float b = Pop(), a = Pop();
        Push(a != 0 && b != 0);
        break;
    }
    case 4: {
        Need(2);
        float b = Pop(), a = Pop();
        Push(a != 0 || b != 0);
        break;
    }
    case 5: Push(Pop() == 0); break;
    case 9: Push(std::fabs(Pop())); break;
    case 10: {
        Need(2);
        float b = Pop(), a = Pop();
        Push(a + b);
        break;
    }
    case 11: {
        Need(2);
        float b = Pop(), a = Pop();
        Push(a - b);
        break;
    }
    case 12: {
        Need(2);
        float b = Pop(), a = Pop();
        Push(a / b);
        break;
    }
    case 14: Push(-Pop()); break;
    case 15: {
        Need(2);
        float b = Pop(), a = Pop();
        Push(a == b);
        break;
    }
    case 18: Pop(); break;
    case 20: { // put
        Need(2);
        int i = TruncInt(Pop());
        float v = Pop();
        if (i < 0 || i >= 32)
            Fail(t2cErrPutBounds);
        transient[i] = v;
        break;
    }
    case 21: {
        int i = TruncInt(Pop());
        if (i < 0 || i >= 32)
            Fail(t2cErrGetBounds);
        Push(transient[i]);
        break;
    }
    case 22: { // ifelse
        Need(4);
        // Operands are s1 s2 v1 v2: the values 10 20 3 4 leave 10, because 3 <= 4.
        float v2 = Pop(), v1 = Pop(), s2 = Pop(), s1 = Pop();
        Push(v1 <= v2 ? s1 : s2);
        break;
    }
    // Adding 1 before dividing keeps the result above 0 and at most 1.
    case 23: Push((float)((std::rand() % 32768) + 1) / 32768.0f); break;
    case 24: {
        Need(2);
        float b = Pop(), a = Pop();
        Push(a * b);
        break;
    }
    case 26: {
        float a = Pop();
        if (a < 0)
            Fail(t2cErrSqrtDomain);
        Push(std::sqrt(a));
        break;
    }
    case 27: {
        Need(1);
        Push(stack[count - 1]);
        break;
    }
    case 28: {
        Need(2);
        float t = stack[count - 1];
        stack[count - 1] = stack[count - 2];
        stack[count - 2] = t;
        break;
    }
    case 29: { // index
        // 0 copies the top operand, and a negative index counts as 0. The index itself is popped
        // first, so count covers only the values below it.
        int i = TruncInt(Pop());
        if (i < 0)
            i = 0;
        if (i >= count)
            Fail(t2cErrIndexBounds);
        Push(stack[count - 1 - i]);
        break;
    }
    case 30: { // roll
        Need(2);
        int j = TruncInt(Pop());
        int n = TruncInt(Pop());
        if (n < 0 || n > count)
            Fail(t2cErrRollBounds);
        if (n == 0)
            break;
        j %= n; // before negating: -INT_MIN would overflow
        // A negative roll becomes the equal positive one: -1 on three values is the same as 2.
        if (j < 0)
            j += n;
        if (j == 0)
            break;
        float* base = stack + count - n;
        auto reverse = [](float* a, int len) {
            for (int i = 0; i < len / 2; ++i) {
                float t = a[i];
                a[i] = a[len - 1 - i];
                a[len - 1 - i] = t;
            }
        };
        // Three reversals rotate in place. Rolling a b c by 1 gives c b a, then c stays, then b a
        // turns into a b: the result is c a b.
        reverse(base, n);
        reverse(base, j);
        reverse(base + j, n - j);
        break;
    }
    case 34: { // hflex
        Need(7);
        const float* s = stack;
        // The seven operands leave out the zero deltas. The -s[2] undoes the only vertical step,
        // so the flex ends at its starting height.
        float d[12] = {s[0], 0, s[1], s[2], s[3], 0, s[4], 0, s[5], -s[2], s[6], 0};
        Flex(50, d);
        count = 0;
        break;
    }
    case 35: { // flex
        Need(13);
        Flex(stack[12], stack);
        count = 0;
        break;
    }
    case 36: { // hflex1
        Need(9);
        const float* s = stack;
        // The last dy cancels the sum of the others, which returns the curve to its starting y.
        float d[12] = {s[0], s[1], s[2], s[3], s[4], 0, s[5], 0, s[6], s[7], s[8], -(s[1] + s[3] + s[7])};
        Flex(50, d);
        count = 0;
        break;
    }
    case 37: { // flex1
        Need(11);
        const float* s = stack;
        float d[12];
        std::memcpy(d, s, 10 * sizeof(float));
        float dx = 0, dy = 0;
        for (int i = 0; i < 5; ++i) {
            dx += s[2 * i];
            dy += s[2 * i + 1];
        }
        // The eleventh operand belongs to the direction in which the first five points moved
        // further, and the other coordinate returns to its start. Sums of 100 and 8 give a last
        // delta of s[10] and -8.
        if (std::fabs(dx) > std::fabs(dy)) {
            d[10] = s[10];
            d[11] = -dy;
        } else {
            d[10] = -dx;
            d[11] = s[10];
        }
        Flex(50, d);
        count = 0;
        break;
    }
    case 38:
        counterControl = true;
        if (cb->genericOp)
            cb->genericOp(cb, count, stack, GLYPH_ESC_OP(38));
        break;
    default: Fail(t2cErrInvalidOp);
    }
}

// Interprets bytes from offset until a return, an endchar or an error. It calls itself for
// subroutines, so whatever a subroutine does to the stack, point or hints stays in force for its
// caller.
void Parser::Run(long offset, int depth)
{
    src.Seek(offset);
    for (;;) {
        int b0 = src.Byte();
        if (b0 >= 32) {
            // Byte 139 is 0, 247 followed by 0 is 108, and 251 followed by 0 is -108. Byte 255
            // starts a 16.16 fixed number, where 0x00018000 is 1.5.
            if (b0 <= 246)
                Push((float)(b0 - 139));
            else if (b0 <= 250)
                Push((float)((b0 - 247) * 256 + src.Byte() + 108));
            else if (b0 <= 254)
                Push((float)(-(b0 - 251) * 256 - src.Byte() - 108));
            else
                Push((float)src.S32() / 65536.0f);
            continue;
        }
        switch (b0) {
        case 28: Push((float)src.S16()); break;
        case 1:
        case 18:
        case 3:
        case 23: {
            // Stem operands come in pairs, so an odd count shows a width in front.
            int first = Width(count % 2 == 1);
            if (state & kSeenEnd)
                return;
            AddStems(first, b0 == 3 || b0 == 23);
            count = 0;
            break;
        }
        case 19:
        case 20:
            Mask(b0 == 19);
            if (state & kSeenEnd)
                return;
            count = 0;
            break;
        case 21: {
            int first = Width(count % 2 == 1);
            if (state & kSeenEnd)
                return;
            if (count - first < 2)
                Fail(t2cErrStackUnderflow);
            Move(first, stack[first], stack[first + 1]);
            count = 0;
            break;
        }
        case 22:
        case 4: {
            // This move takes one operand, so here an even count means a width comes first.
            int first = Width(count % 2 == 0);
            if (state & kSeenEnd)
                return;
            if (count - first < 1)
                Fail(t2cErrStackUnderflow);
            if (b0 == 22)
                Move(first, stack[first], 0);
            else
                Move(first, 0, stack[first]);
            count = 0;
            break;
        }
        case 5:
            Need(2);
            for (int i = 0; i + 1 < count; i += 2)
                LineTo(stack[i], stack[i + 1]);
            count = 0;
            break;
        case 6:
        case 7: {
            Need(1);
            bool horiz = b0 == 6;
            // The direction flips after each operand, so one operator can draw a whole staircase
            // of lines.
            for (int i = 0; i < count; ++i, horiz = !horiz)
                horiz ? LineTo(stack[i], 0) : LineTo(0, stack[i]);
            count = 0;
            break;
        }
        case 8:
            Need(6);
            for (int i = 0; i + 5 < count; i += 6)
                CurveTo(stack[i], stack[i + 1], stack[i + 2], stack[i + 3], stack[i + 4], stack[i + 5]);
            count = 0;
            break;
        case 24: {
            Need(8);
            int i = 0;
            // Curves take six operands as long as they last, and the final two make a line: 14
            // operands are two curves and a line.
            for (; count - i >= 6; i += 6)
                CurveTo(stack[i], stack[i + 1], stack[i + 2], stack[i + 3], stack[i + 4], stack[i + 5]);
            if (count - i >= 2)
                LineTo(stack[i], stack[i + 1]);
            count = 0;
            break;
        }
        case 25: {
            Need(8);
            int i = 0;
            // Lines stop when six operands are left for the closing curve, so 10 operands are two
            // lines and a curve.
            for (; count - i > 6; i += 2)
                LineTo(stack[i], stack[i + 1]);
            CurveTo(stack[i], stack[i + 1], stack[i + 2], stack[i + 3], stack[i + 4], stack[i + 5]);
            count = 0;
            break;
        }
        case 26:
        case 27: {
            Need(count % 2 ? 5 : 4);
            int i = 0;
            float extra = 0;
            // An odd count puts a cross-direction delta first. It bends the start of the first
            // curve only and is 0 for the rest.
            if (count % 2)
                extra = stack[i++];
            for (; i + 3 < count; i += 4) {
                if (b0 == 26)
                    CurveTo(extra, stack[i], stack[i + 1], stack[i + 2], 0, stack[i + 3]);
                else
                    CurveTo(stack[i], extra, stack[i + 1], stack[i + 2], stack[i + 3], 0);
                extra = 0;
            }
            count = 0;
            break;
        }
        case 30:
        case 31: {
            Need(4);
            bool vert = b0 == 30;
            int i = 0;
            for (; i + 3 < count; i += 4, vert = !vert) {
                // Curves start alternately vertical and horizontal and end in the other direction.
                // Only the last may have a fifth operand for its off-axis end delta: with 9
                // operands the second curve takes stack[8].
                bool last = count - i < 8;
                float fin = (last && count - i == 5) ? stack[i + 4] : 0;
                if (vert)
                    CurveTo(0, stack[i], stack[i + 1], stack[i + 2], stack[i + 3], fin);
                else
                    CurveTo(stack[i], 0, stack[i + 1], stack[i + 2], fin, stack[i + 3]);
            }
            count = 0;
            break;
        }
        case 10:
        case 29: {
            bool local = b0 == 10;
            const T2SubrTable& t = local ? args->subrs : args->gsubrs;
            int err = local ? t2cErrInvalidSubr : t2cErrInvalidGSubr;
            if (count < 1)
                Fail(t2cErrStackUnderflow);
            long idx = (long)TruncInt(stack[--count]) + Bias(t.count);
            if (idx < 0 || idx >= t.count || !t.offsets)
                Fail(err);
            // Nesting is bounded so hostile data cannot exhaust the stack.
            if (depth + 1 > T2C_MAX_CALL_DEPTH)
                Fail(err);
            // The reader is shared with the subroutine, so the return position is kept here and
            // restored after the call.
            long back = src.Tell();
            Run(t.offsets[idx], depth + 1);
            if (state & kSeenEnd)
                return;
            src.Seek(back);
            break;
        }
        case 11:
            if (depth > 0)
                return;
            break; // a return at the top level has nothing to end
        case 14: EndChar(); return;
        // Reduces n blended values for four masters. The stack holds n values of the first master,
        // then three differences for each value, so WV[0] is not needed. With all weights at 0.25,
        // the operands 100 10 20 30 1 leave 100 + 2.5 + 5 + 7.5 = 115.
        case 16: { // blend
            int n = TruncInt(Pop());
            if (n <= 0)
                Fail(t2cErrStackOverflow);
            // Widened to 64 bits because 4 * n could overflow an int for a large operand.
            if (count < 4 * (int64_t)n)
                Fail(t2cErrStackUnderflow);
            int base = count - 4 * n;
            for (int i = 0; i < n; ++i) {
                const float* d = stack + base + n + 3 * i;
                stack[base + i] += d[0] * args->WV[1] + d[1] * args->WV[2] + d[2] * args->WV[3];
            }
            count = base + n;
            break;
        }
        case 12: Escape(src.Byte()); break;
        default: Fail(t2cErrInvalidOp);
        }
        if (state & kSeenEnd)
            return;
    }
}

} // namespace

extern "C" {

// Parses the charstring at offset and reports it through the callbacks. bchar and achar stay 0
// unless endchar names seac components, and the weights in args are overwritten with equal ones
// for four masters.
int t2cstr_parse(long offset, T2ParseArgs* args, GlyphCallbacks* glyph)
{
    args->bchar = args->achar = 0;
    for (float& w : args->WV)
        w = 0.25f;
    return Guard(t2cErrSrcStream, [&] {
        Parser p(args, glyph);
        // Glyphs flagged for language group 1 start with counter control on; others turn it on
        // only through the escape operator 38.
        p.counterControl = glyph->info && (glyph->info->flags & GlyphFlagLangGroup1);
        p.Run(offset, 0);
    });
}

const char* t2cstr_error_text(int code) { return ErrorText(kErrors, t2cErrCount, code); }

void t2cstr_get_version(FontVersionCallbacks* cb) { ReportVersion(cb, T2CSTR_VERSION_BIT, T2CSTR_VERSION, "t2cstr"); }

} // extern "C"
