// The macroblock layer: modes, vectors, tokens, DC prediction, reconstruction
// and the motion-compensated prediction of a block.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Vp6Internal.h"

namespace vp6 {

using namespace tables;

// Groups modes by what they predict from: 0 is intra, 1 the previous frame, 2 the golden frame.
// Both the candidate search and the DC prediction compare only blocks of the same class.
int RefClass(int mode)
{
    switch (mode) {
    case 1: return 0;
    case 5:
    case 6:
    case 8:
    case 9: return 2;
    default: return 1;
    }
}

namespace {

[[maybe_unused]] inline uint8_t Clamp255(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Maps a scan position to its probability band: 0-1, 2-4, 5-10, 11-21, 22-36 and 37 upwards, so
// position 12 falls in band 3.
int GroupOf(int i) { return i <= 1 ? 0 : i <= 4 ? 1 : i <= 10 ? 2 : i <= 21 ? 3 : i <= 36 ? 4 : 5; }

// The value found = 2 means two different nonzero vectors. nearestIndex is the position in the
// neighbour table, or -1 when there is none.
struct Candidates {
    MotionVector nearest, second;
    int nearestIndex = -1;
    int found = 0;
};

// Walks the neighbours from near to far and skips other classes, zero vectors and repeats of the
// nearest one. Neighbours (4,0), (0,0), (4,0), (8,-4) give nearest (4,0) and second (8,-4). The
// offsets point only above or to the left in decoding order, so the cells read are already filled
// for this frame.
Candidates FindCandidates(const Context& ctx, int pos, int cls)
{
    Candidates out;
    for (int i = 0; i < 12; ++i) {
        const int p = pos + ctx.candidateOffsets[i];
        if (RefClass(ctx.modes[p]) != cls)
            continue;
        const MotionVector v = ctx.vectors[p];
        if (v.x == 0 && v.y == 0)
            continue;
        if (out.found == 0) {
            out.nearest = v;
            out.nearestIndex = i;
            out.found = 1;
        } else if (v.x != out.nearest.x || v.y != out.nearest.y) {
            out.second = v;
            out.found = 2;
            break;
        }
    }
    return out;
}

// Reads one signed vector difference. The short tree covers magnitudes 0 to 7, the long form 8 to
// 255.
int ReadComponent(Context& ctx, int comp)
{
    BoolDecoder& bd = ctx.main;
    const Models& m = ctx.models;
    int mag;
    if (bd.Decode(m.vecLong[comp])) {
        mag = 0;
        for (int bit : {0, 1, 2, 7, 6, 5, 4})
            mag |= bd.Decode(m.vecBits[comp][bit]) << bit;
        // Bit 3 comes last because it can be implied: if the upper four bits are all zero, the
        // value must still be at least 8, or the short form would have been used. Low bits 101
        // with no upper bits thus give 5 | 8 = 13.
        if (mag & 0xF0)
            mag |= bd.Decode(m.vecBits[comp][3]) << 3;
        else
            mag |= 8;
    } else {
        const uint8_t* s = m.vecShort[comp];
        if (bd.Decode(s[0]))
            mag = bd.Decode(s[4]) ? 6 + bd.Decode(s[6]) : 4 + bd.Decode(s[5]);
        else
            mag = bd.Decode(s[1]) ? 2 + bd.Decode(s[3]) : bd.Decode(s[2]);
    }
    // Zero has no sign bit, so reading one would put the decoder out of step.
    if (mag && bd.Decode(m.vecSign[comp]))
        mag = -mag;
    return mag;
}

MotionVector CodedVector(Context& ctx, MotionVector predictor)
{
    const int dx = ReadComponent(ctx, 0);
    const int dy = ReadComponent(ctx, 1);
    return {static_cast<int16_t>(predictor.x + dx), static_cast<int16_t>(predictor.y + dy)};
}

// Only a vector from the macroblock directly above or directly to the left serves as a base. A
// nearest vector found farther away is ignored here and the difference counts from zero, though
// modes that reuse the nearest vector still accept it.
MotionVector Predictor(const Candidates& c) { return c.found && c.nearestIndex <= 1 ? c.nearest : MotionVector{}; }

// Positions and size are in quarter samples, 64 for a macroblock and 32 for an 8x8 block, and the
// far limits are exclusive. Passing this test is what keeps the later reference reads inside the
// frame allocation.
bool InBounds(const Context& ctx, int vx, int vy, int x0, int y0, int size)
{
    const int x = vx + x0, y = vy + y0;
    return x >= ctx.boundX0 && x + size < ctx.boundX1 && y >= ctx.boundY0 && y + size < ctx.boundY1;
}

// Reads the mode and the six block vectors; false when a vector leaves the
// bounds.
bool ReadModeAndVectors(Context& ctx, int r, int c, int pos, int& prevType, int& mode, MotionVector vec[6])
{
    BoolDecoder& bd = ctx.main;
    const Candidates prev = FindCandidates(ctx, pos, 1);
    // The context numbers do not follow the count: two vectors give 0, none gives 1 and one gives
    // 2.
    const int context = prev.found == 2 ? 0 : prev.found == 1 ? 2 : 1;
    const uint8_t* P = ctx.models.mbProb[context][prevType];
    // The first decision is whether the mode of the preceding macroblock repeats. That mode
    // carries on across row ends, and it also selects the probability row.
    if (bd.Decode(P[0])) {
        mode = prevType;
    } else if (bd.Decode(P[1])) {
        if (bd.Decode(P[3]))
            mode = bd.Decode(P[7]) ? 8 + bd.Decode(P[9]) : 5 + bd.Decode(P[8]);
        else
            mode = bd.Decode(P[6]) ? 7 : 1;
    } else {
        mode = bd.Decode(P[2]) ? 3 + bd.Decode(P[5]) : 2 * bd.Decode(P[4]);
    }
    ctx.modes[pos] = static_cast<uint8_t>(mode);
    prevType = mode;

    // The bias of 6 columns and 3 rows must match the bounds computed in ParseHeader.
    const int x0 = 64 * (c + 6), y0 = 64 * (r + 3);
    if (mode == 7) {
        // The four selectors stand together in the stream ahead of any vector difference, so they
        // can't be read inside the loop below.
        int sub[4];
        for (int b = 0; b < 4; ++b)
            sub[b] = static_cast<int>(bd.Literal(2));
        for (int b = 0; b < 4; ++b) {
            MotionVector v;
            switch (sub[b]) {
            case 1: v = CodedVector(ctx, Predictor(prev)); break;
            // All four blocks use the macroblock's neighbours as their base, not the blocks
            // decoded just before them.
            case 2: v = prev.found >= 1 ? prev.nearest : MotionVector{}; break;
            case 3: v = prev.found == 2 ? prev.second : MotionVector{}; break;
            default: break;
            }
            vec[b] = v;
            if (!InBounds(ctx, v.x, v.y, x0 + (b & 1 ? 32 : 0), y0 + (b & 2 ? 32 : 0), 32))
                return false;
        }
        vec[4] = vec[5] = ChromaVector(vec);
        // Later macroblocks see only the vector of the bottom right block.
        ctx.vectors[pos] = vec[3];
        return true;
    }
    MotionVector v;
    switch (mode) {
    case 2: v = CodedVector(ctx, Predictor(prev)); break;
    case 3: v = prev.found >= 1 ? prev.nearest : MotionVector{}; break;
    case 4: v = prev.found == 2 ? prev.second : MotionVector{}; break;
    case 6: v = CodedVector(ctx, Predictor(FindCandidates(ctx, pos, 2))); break;
    case 8:
    case 9: {
        const Candidates g = FindCandidates(ctx, pos, 2);
        if (mode == 8)
            v = g.found >= 1 ? g.nearest : MotionVector{};
        else
            v = g.found == 2 ? g.second : MotionVector{};
        break;
    }
    // Modes 0, 1 and 5 carry no vector and keep zero.
    default: break;
    }
    // Chroma reuses the luma numbers unchanged; PredictBlock reads them as eighths there, which
    // fits the half-size planes.
    for (int b = 0; b < 6; ++b)
        vec[b] = v;
    ctx.vectors[pos] = v;
    return InBounds(ctx, v.x, v.y, x0, y0, 64);
}

// ---- tokens ----

int ReadBoolCoefficient(BoolDecoder& bd, const uint8_t* P, const uint8_t* Q, int& kind)
{
    int v;
    if (!bd.Decode(P[2])) {
        v = 1;
        kind = 1;
    } else {
        kind = 2;
        if (!bd.Decode(P[3])) {
            v = !bd.Decode(P[4]) ? 2 : 3 + bd.Decode(Q[5]);
        } else {
            int token;
            if (bd.Decode(Q[6]))
                token = bd.Decode(Q[8]) ? (bd.Decode(Q[10]) ? 10 : 9) : (bd.Decode(Q[9]) ? 8 : 7);
            else
                token = bd.Decode(Q[7]) ? 6 : 5;
            // Extra bits arrive highest first, so 1, 0, 1 adds 5 to the token's base.
            int extra = 0;
            for (int i = 0; i < kTokenExtraBits[token]; ++i)
                extra = (extra << 1) | bd.Decode(kTokenExtraProb[token][i]);
            v = kTokenBase[token] + extra;
        }
    }
    return bd.Literal() ? -v : v;
}

} // namespace

// Reads one block's coefficients and returns the scan position where it ended, or 63 if it ran to
// the end. Zeros are skipped, never written, so coef must be all zero on entry.
int ReadBoolTokens(Context& ctx, int k, BlockContext& left, BlockContext& above, int16_t* coef)
{
    BoolDecoder& bd = *ctx.tokens;
    Models& m = ctx.models;
    const uint8_t* scan = m.scan;
    // Counts how many of the two neighbouring blocks had a nonzero DC, 0 to 2. Both flags are then
    // updated from this block's DC alone.
    const int context = left.nonZero + above.nonZero;
    const uint8_t* P = m.dcContext[k][context];
    const uint8_t* Q = m.dcProb[k];
    int kind = 0;
    if (!bd.Decode(P[0])) {
        left.nonZero = above.nonZero = 0;
        kind = 0;
    } else {
        left.nonZero = above.nonZero = 1;
        coef[scan[0]] = static_cast<int16_t>(ReadBoolCoefficient(bd, P, Q, kind));
    }
    int i = 1;
    while (i < 64) {
        const uint8_t* A = m.acProb[k][kind][GroupOf(i)];
        // After a zero run the next coefficient is certain to be nonzero, so the stream has no
        // zero test for it. Position 1 is the exception: there kind 0 comes from a zero DC, not
        // from a run, and the test must be read.
        if (!(kind == 0 && i > 1)) {
            if (!bd.Decode(A[0])) {
                if (!bd.Decode(A[1]))
                    return i;
                const uint8_t* R = m.runProb[i < 6 ? 0 : 1];
                int run;
                if (bd.Decode(R[0])) {
                    if (bd.Decode(R[4])) {
                        run = 0;
                        // Long runs store six bits, lowest first, giving 9 to 72. The shorter
                        // branches below cover 1 to 8.
                        for (int b = 0; b < 6; ++b)
                            run |= bd.Decode(R[8 + b]) << b;
                        run += 9;
                    } else {
                        run = bd.Decode(R[5]) ? 7 + bd.Decode(R[7]) : 5 + bd.Decode(R[6]);
                    }
                } else {
                    run = bd.Decode(R[1]) ? 3 + bd.Decode(R[3]) : 1 + bd.Decode(R[2]);
                }
                kind = 0;
                // A run may step past 63. The loop then simply ends without another write:
                // position 60 plus a run of 9 gives 69.
                i += run;
                continue;
            }
        }
        coef[scan[i]] = static_cast<int16_t>(ReadBoolCoefficient(bd, A, A, kind));
        ++i;
    }
    return 63;
}

namespace {

// Reads how many further blocks share the zero state. Values 0 and 1 are coded directly, 2 leads
// to 2 to 5, and 3 leads to 6 to 9 or 10 to 73. A first field of 2 followed by 3 gives 5.
int ZeroRunCount(HuffReader& h)
{
    const int v = static_cast<int>(h.Bits(2));
    if (v < 2)
        return v;
    if (v == 2)
        return 2 + static_cast<int>(h.Bits(2));
    return h.Bits(1) == 0 ? 6 + static_cast<int>(h.Bits(2)) : 10 + static_cast<int>(h.Bits(6));
}

// Turns a token into a signed value and reads the sign last. Tokens below 5 stand for their base
// value without extra bits.
int HuffValue(HuffReader& h, int token, int& kind)
{
    int v = kTokenBase[token];
    if (token >= 5)
        v += static_cast<int>(h.Bits(kTokenExtraBits[token]));
    kind = v == 1 ? 1 : 2;
    return h.Bits(1) ? -v : v;
}

} // namespace

// The Huffman counterpart of ReadBoolTokens, with the same zeroed coef on entry and the same kind
// of return value. Instead of neighbour contexts it keeps run counters per k that span blocks, so
// blocks must be read in stream order.
int ReadHuffTokens(Context& ctx, int k, int16_t* coef)
{
    HuffReader& h = ctx.huff;
    Models& m = ctx.models;
    int kind = 0;
    // While the counter runs, the block's DC is zero and has no symbol in the stream; reading
    // continues with the AC part.
    if (m.dcZeroRun[k] > 0) {
        --m.dcZeroRun[k];
    } else {
        const int sym = h.Symbol(m.dcTree[k]);
        // Symbol 11 ends the block, and symbol 0 stands for a zero.
        if (sym == 11)
            return 0;
        if (sym == 0)
            m.dcZeroRun[k] = ZeroRunCount(h);
        else
            coef[m.scan[0]] = static_cast<int16_t>(HuffValue(h, sym, kind));
    }
    int i = 1;
    while (i < 64) {
        // A block covered by this counter has no AC symbols at all. The counter is set when a
        // block ends at position 1, and it applies to the blocks after that one.
        if (i == 1 && m.acZeroRun[k] > 0) {
            --m.acZeroRun[k];
            return 1;
        }
        // Huffman trees exist for four bands only, so the two highest bands share the last tree.
        const int sym = h.Symbol(m.acTree[kind][k][std::min(GroupOf(i), 3)]);
        if (sym == 11) {
            if (i == 1)
                m.acZeroRun[k] = ZeroRunCount(h);
            return i;
        }
        if (sym == 0) {
            int run = 1 + h.Symbol(m.runTree[i < 6 ? 0 : 1]);
            // Symbols from 8 on mark a long run with six more bits, which gives at least 9.
            if (run >= 9)
                run += static_cast<int>(h.Bits(6));
            kind = 0;
            i += run;
            continue;
        }
        coef[m.scan[i]] = static_cast<int16_t>(HuffValue(h, sym, kind));
        ++i;
    }
    return 63;
}

namespace {

// ---- prediction ----

#if defined(__SSE2__)
// The filters eight samples at a time. Every load reads only samples the
// per-sample form reads. Bilinear sums stay below 2^15, so 16-bit lanes
// are exact; bicubic sums pair their taps into 32-bit sums.
inline __m128i Load8(const uint8_t* p)
{
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}
// Packing saturates to 0..255, and this is where the filters' final clamp takes place.
inline void Store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v)); }

// (p * a + q * b + 64) >> 7 over eight 16-bit lanes.
inline __m128i Blend(__m128i p, __m128i q, __m128i a, __m128i b)
{
    return _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(p, a), _mm_mullo_epi16(q, b)), _mm_set1_epi16(64)), 7);
}

// Clamp((t0 s0 + t1 s1 + t2 s2 + t3 s3 + 64) >> 7) over eight lanes.
inline __m128i Cubic8(__m128i s0, __m128i s1, __m128i s2, __m128i s3, __m128i t01, __m128i t23)
{
    const __m128i round = _mm_set1_epi32(64);
    const __m128i lo = _mm_add_epi32(
        _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(s0, s1), t01), _mm_madd_epi16(_mm_unpacklo_epi16(s2, s3), t23)),
        round);
    const __m128i hi = _mm_add_epi32(
        _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(s0, s1), t01), _mm_madd_epi16(_mm_unpackhi_epi16(s2, s3), t23)),
        round);
    return _mm_packs_epi32(_mm_srai_epi32(lo, 7), _mm_srai_epi32(hi, 7));
}
// Puts a in the low half and b in the high half, matching the interleaved samples in Cubic8.
// Without the unsigned cast, a negative a would spread its sign bits over b.
inline __m128i TapPair(int16_t a, int16_t b)
{
    return _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(a)) | static_cast<int32_t>(b) << 16);
}

// f is the position in eighths. With f = 2 the weights are 96 and 32, so samples 100 and 200 give
// (9600 + 6400 + 64) >> 7 = 125. A tapStep of 1 filters across, a tapStep of one stride filters
// down.
void Bilinear1D(const uint8_t* s, int stride, int tapStep, int f, uint8_t* out)
{
    const __m128i a = _mm_set1_epi16(static_cast<int16_t>(128 - 16 * f)),
                  b = _mm_set1_epi16(static_cast<int16_t>(16 * f));
    for (int y = 0; y < 8; ++y, s += stride, out += 8)
        Store8(out, Blend(Load8(s), Load8(s + tapStep), a, b));
}

void Bilinear2D(const uint8_t* s, int stride, int fx, int fy, uint8_t* out)
{
    const __m128i a = _mm_set1_epi16(static_cast<int16_t>(128 - 16 * fx)),
                  b = _mm_set1_epi16(static_cast<int16_t>(16 * fx));
    const __m128i c = _mm_set1_epi16(static_cast<int16_t>(128 - 16 * fy)),
                  d = _mm_set1_epi16(static_cast<int16_t>(16 * fy));
    // Each horizontally filtered row serves twice, as the lower row of one output line and the
    // upper row of the next, so nine rows are filtered for eight lines.
    __m128i above = Blend(Load8(s), Load8(s + 1), a, b);
    for (int y = 0; y < 8; ++y, out += 8) {
        s += stride;
        const __m128i below = Blend(Load8(s), Load8(s + 1), a, b);
        Store8(out, Blend(above, below, c, d));
        above = below;
    }
}

// The four taps lie at -1, 0, 1 and 2 steps from the sample, so one step before and two after the
// block must be readable.
void Bicubic1D(const uint8_t* s, int stride, int tapStep, const int16_t* t, uint8_t* out)
{
    const __m128i t01 = TapPair(t[0], t[1]), t23 = TapPair(t[2], t[3]);
    for (int y = 0; y < 8; ++y, s += stride, out += 8)
        Store8(out, Cubic8(Load8(s - tapStep), Load8(s), Load8(s + tapStep), Load8(s + 2 * tapStep), t01, t23));
}

void Bicubic2D(const uint8_t* s, int stride, const int16_t* tx, const int16_t* ty, uint8_t* out)
{
    const __m128i x01 = TapPair(tx[0], tx[1]), x23 = TapPair(tx[2], tx[3]);
    const __m128i y01 = TapPair(ty[0], ty[1]), y23 = TapPair(ty[2], ty[3]);
    // The horizontal pass's rows, clamped to bytes as the per-sample form
    // keeps them.
    __m128i rows[11];
    // The vertical taps need one row above and two below the block, which makes 11 rows for 8
    // output lines.
    s -= stride;
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < 11; ++y, s += stride) {
        const __m128i v = Cubic8(Load8(s - 1), Load8(s), Load8(s + 1), Load8(s + 2), x01, x23);
        rows[y] = _mm_unpacklo_epi8(_mm_packus_epi16(v, v), zero);
    }
    for (int y = 0; y < 8; ++y, out += 8)
        Store8(out, Cubic8(rows[y], rows[y + 1], rows[y + 2], rows[y + 3], y01, y23));
}
#else
// The plain forms must give the same bytes as the vector forms above, including the rounding and
// clamping after each pass, or pictures would differ between builds and the difference would carry
// on from frame to frame.
void Bilinear1D(const uint8_t* s, int stride, int tapStep, int f, uint8_t* out)
{
    const int a = 128 - 16 * f, b = 16 * f;
    for (int y = 0; y < 8; ++y, s += stride, out += 8)
        for (int x = 0; x < 8; ++x)
            out[x] = Clamp255((s[x] * a + s[x + tapStep] * b + 64) >> 7);
}

// The horizontal pass makes a ninth row because the last output line blends with the row below it.
void Bilinear2D(const uint8_t* s, int stride, int fx, int fy, uint8_t* out)
{
    uint8_t tmp[9][8];
    const int a = 128 - 16 * fx, b = 16 * fx;
    for (int y = 0; y < 9; ++y, s += stride)
        for (int x = 0; x < 8; ++x)
            tmp[y][x] = Clamp255((s[x] * a + s[x + 1] * b + 64) >> 7);
    const int c = 128 - 16 * fy, d = 16 * fy;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            out[8 * y + x] = Clamp255((tmp[y][x] * c + tmp[y + 1][x] * d + 64) >> 7);
}

inline uint8_t Cubic(const uint8_t* s, int step, const int16_t* t)
{
    return Clamp255((t[0] * s[-step] + t[1] * s[0] + t[2] * s[step] + t[3] * s[2 * step] + 64) >> 7);
}

void Bicubic1D(const uint8_t* s, int stride, int tapStep, const int16_t* t, uint8_t* out)
{
    for (int y = 0; y < 8; ++y, s += stride, out += 8)
        for (int x = 0; x < 8; ++x)
            out[x] = Cubic(s + x, tapStep, t);
}

void Bicubic2D(const uint8_t* s, int stride, const int16_t* tx, const int16_t* ty, uint8_t* out)
{
    uint8_t tmp[11][8];
    s -= stride;
    for (int y = 0; y < 11; ++y, s += stride)
        for (int x = 0; x < 8; ++x)
            tmp[y][x] = Cubic(s + x, 1, tx);
    // Row 0 of the temporary block is the one above the picture block, so output line y is centred
    // on row y + 1.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            out[8 * y + x] = Cubic(&tmp[y + 1][x], 8, ty);
}

#endif

} // namespace

// Averages the four luma vectors, rounding to nearest with halves going away from zero so both
// directions behave alike: a sum of 6 gives 2 and a sum of -6 gives -2. Adding 2 for negative sums
// as well would turn -6 into -1.
MotionVector ChromaVector(const MotionVector luma[4])
{
    auto average = [](int sum) { return sum >= 0 ? (sum + 2) >> 2 : (sum + 1) >> 2; };
    const int sx = luma[0].x + luma[1].x + luma[2].x + luma[3].x;
    const int sy = luma[0].y + luma[1].y + luma[2].y + luma[3].y;
    return {static_cast<int16_t>(average(sx)), static_cast<int16_t>(average(sy))};
}

// Variance estimated from 16 samples, every second one in each direction. Eight samples of 100 and
// eight of 110 have sum 1680 and squares 176800, so (2828800 - 2822400) >> 8 = 25.
int BlockVariance(const uint8_t* src, int stride)
{
    int sum = 0, squares = 0;
    for (int y = 0; y < 8; y += 2)
        for (int x = 0; x < 8; x += 2) {
            const int v = src[y * stride + x];
            sum += v;
            squares += v * v;
        }
    return (16 * squares - sum * sum) >> 8;
}

// Builds the 8x8 prediction for one vector, in quarter samples for luma and eighths for chroma.
// The whole part selects the source, the rest selects the filter. window is scratch space for the
// edge-filtered copy of the reference.
void PredictBlock(const PredictParams& p, uint8_t* out, uint8_t* window)
{
    const int shift = p.chroma ? 3 : 2;
    const int mask = p.chroma ? 7 : 3;
    // Division truncates towards zero while the mask yields a positive fraction. For luma -5 this
    // gives -1 and 3, but the true place is -2 + 3/4, so the start is moved back by one sample
    // further down.
    const int xi = p.vx / (1 << shift), yi = p.vy / (1 << shift);
    const int fx = p.vx & mask, fy = p.vy & mask;
    const uint8_t* src = p.reference + yi * p.stride + xi;
    int stride = p.stride;
    if (p.profile != 0 && p.edgeFilter) {
        // Filtering works on a copy, which leaves the reference frame unchanged for other blocks.
        // The margin of two samples above and to the left covers the step back for negative
        // vectors or the filter's leading tap.
        Vp6CopyPredictionWindow(src - 2 * p.stride - 2, window, p.stride);
        // Distance from the block start to the next 8-sample boundary of the reference. A shift of
        // 3 gives 5 and a shift of -3 gives 3. Zero means the block already lines up and no edge
        // crosses it.
        const int mx = ((-xi) % 8 + 8) % 8;
        const int my = ((-yi) % 8 + 8) % 8;
        if (mx)
            Vp6PredictionEdgeFilterVertical(p.q, window + 2 + mx, 16);
        if (my)
            Vp6PredictionEdgeFilterHorizontal(p.q, window + (2 + my) * 16, 16);
        src = window + 2 * 16 + 2;
        stride = 16;
    }
    if (!fx && !fy) {
        Vp6CopyBlockToPacked(src, out, stride);
        return;
    }
    // Both planes now use eighths, as the bilinear weights and the bicubic table index expect.
    const int ex = p.chroma ? fx : 2 * fx, ey = p.chroma ? fy : 2 * fy;
    bool bicubic = false;
    // Chroma and profile 0 always use the bilinear filter.
    if (!p.chroma && p.profile != 0) {
        if (p.filterMode == 1) {
            bicubic = true;
        } else if (p.filterMode == 2) {
            // Mode 2 decides for each block: bicubic only for short vectors over detailed content.
            // An exponent of 3 gives a limit of 16, or four luma samples. A zero exponent or
            // threshold switches off its own test.
            const int limit = 1 << (p.maxVectorExp + 1);
            const bool lengthOk = p.maxVectorExp == 0 || (std::abs(p.vx) <= limit && std::abs(p.vy) <= limit);
            bicubic = lengthOk && (p.varianceThreshold == 0 || BlockVariance(src, stride) >= p.varianceThreshold);
        }
    }
    const uint8_t* start = src;
    // Needed only with a fraction, because without one the truncated division was already exact.
    if (fx && p.vx < 0)
        start -= 1;
    if (fy && p.vy < 0)
        start -= stride;
    const int sel = std::clamp(p.filterSelection, 0, 16);
    if (fx && fy) {
        if (bicubic)
            Bicubic2D(start, stride, kBicubic[sel][ex], kBicubic[sel][ey], out);
        else
            Bilinear2D(start, stride, ex, ey, out);
    } else if (fx) {
        if (bicubic)
            Bicubic1D(start, stride, 1, kBicubic[sel][ex], out);
        else
            Bilinear1D(start, stride, 1, ex, out);
    } else {
        if (bicubic)
            Bicubic1D(start, stride, stride, kBicubic[sel][ey], out);
        else
            Bilinear1D(start, stride, stride, ey, out);
    }
}

// Decodes the macroblocks in raster order: mode and vectors first, then tokens, DC prediction,
// inverse transform and reconstruction for each of the six blocks. The coders, models and
// quantizer must already be set up, and the result goes to the current frame without borders.
void DecodeMacroblocks(Context& ctx, const uint8_t*, size_t)
{
    const Dispatch& dispatch = GetDispatch();
    for (auto* row : {&ctx.aboveY, &ctx.aboveU, &ctx.aboveV})
        std::fill(row->begin(), row->end(), BlockContext{});
    // For these versions the cell above the first chroma block counts as intra, so an intra block
    // there predicts from that cell instead of from lastDc.
    if (ctx.version < 6) {
        ctx.aboveU[1].ref = 0;
        ctx.aboveV[1].ref = 0;
    }
    std::memset(ctx.lastDc, 0, sizeof ctx.lastDc);
    // The starting value for intra chroma when neither neighbour can be used; luma starts from 0.
    ctx.lastDc[1][0] = ctx.lastDc[2][0] = 128;
    int prevType = 0;

    FrameBuffer& cur = ctx.frames[ctx.current];
    const FrameBuffer& prev = ctx.frames[ctx.previous];
    const FrameBuffer& gold = ctx.frames[ctx.golden];
    const int cols6 = ctx.mbCols + 6;

    alignas(32) int16_t coef[64] = {};
    alignas(32) int16_t residual[64];
    alignas(32) uint8_t prediction[64];
    alignas(32) uint8_t window[12 * 16];

    for (int r = 0; r < ctx.mbRows; ++r) {
        // The left context restarts with each row, whereas the above context runs on from row to
        // row.
        for (auto& l : ctx.left)
            l = BlockContext{};
        for (int c = 0; c < ctx.mbCols; ++c) {
            const int pos = (r + 3) * cols6 + c + 3;
            int mode = 1;
            MotionVector vec[6];
            if (!ctx.keyFrame) {
                if (!ReadModeAndVectors(ctx, r, c, pos, prevType, mode, vec))
                    return;
            } else {
                ctx.modes[pos] = 1;
                ctx.vectors[pos] = MotionVector{};
            }
            const int cls = RefClass(mode);
            for (int b = 0; b < 6; ++b) {
                // The four luma blocks share one set of models and dequantizer values, and the two
                // chroma blocks share the other.
                const int k = b < 4 ? 0 : 1;
                const int plane = b < 4 ? 0 : b - 3;
                BlockContext& above =
                    plane == 0 ? ctx.aboveY[1 + 2 * c + (b & 1)] : (plane == 1 ? ctx.aboveU[1 + c] : ctx.aboveV[1 + c]);
                // Slots 0 and 1 hold the upper and lower luma blocks, slots 2 and 3 hold U and V.
                BlockContext& left = ctx.left[b < 2 ? 0 : b < 4 ? 1 : b - 2];
                const int end =
                    ctx.useHuffman ? ReadHuffTokens(ctx, k, coef) : ReadBoolTokens(ctx, k, left, above, coef);
                // Translates the end position into the index that picks a transform; the limit
                // keeps the lookup within 64 entries.
                const int count = ctx.models.selector[std::min(end, 63)];

                // A neighbour helps only if it predicts from the same kind of reference. When
                // neither does, the last DC of the same plane and class is used.
                const bool useLeft = left.ref == cls, useAbove = above.ref == cls;
                int predicted;
                if (useLeft && useAbove)
                    predicted = (left.dc + above.dc) / 2;
                else if (useLeft)
                    predicted = left.dc;
                else if (useAbove)
                    predicted = above.dc;
                else
                    predicted = ctx.lastDc[plane][cls];
                const int16_t dc = static_cast<int16_t>(coef[0] + predicted);
                // Prediction works on quantized values, so it has to be added before the transform
                // applies the dequantizer.
                coef[0] = dc;
                ctx.lastDc[plane][cls] = dc;
                left.dc = above.dc = dc;
                left.ref = above.ref = static_cast<uint8_t>(cls);

                dispatch.idct[std::min(count, 64)](coef, ctx.quant.dequant[k], residual);

                // Skipping happens only here because tokens and DC state must be consumed even for
                // chroma nobody wants; otherwise the following blocks would be read out of step.
                if (plane != 0 && (ctx.lumaOnly || cur.lumaOnly))
                    continue;
                int stride, offset;
                uint8_t* dstPlane;
                const uint8_t *prevPlane, *goldPlane;
                if (plane == 0) {
                    stride = cur.yStride;
                    // Block 3 of macroblock row 1, column 2 starts at sample row 24, column 40.
                    offset = (16 * r + (b & 2 ? 8 : 0)) * stride + 16 * c + (b & 1 ? 8 : 0);
                    dstPlane = cur.y;
                    prevPlane = prev.y;
                    goldPlane = gold.y;
                } else {
                    stride = cur.cStride;
                    offset = 8 * r * stride + 8 * c;
                    dstPlane = plane == 1 ? cur.u : cur.v;
                    prevPlane = plane == 1 ? prev.u : prev.v;
                    goldPlane = plane == 1 ? gold.u : gold.v;
                }
                if (!dstPlane || !prevPlane || !goldPlane)
                    continue;
                uint8_t* dst = dstPlane + offset;
                // Modes 0 and 5 have a zero vector, so they add the residual straight to the
                // co-located reference block and need no filter.
                switch (mode) {
                case 1: Vp6ReconIntra(dst, residual, stride); break;
                case 0: Vp6ReconFromReference(dst, prevPlane + offset, residual, stride); break;
                case 5: Vp6ReconFromReference(dst, goldPlane + offset, residual, stride); break;
                default: {
                    PredictParams p;
                    p.reference = (cls == 2 ? goldPlane : prevPlane) + offset;
                    p.stride = stride;
                    p.vx = vec[b].x;
                    p.vy = vec[b].y;
                    p.chroma = plane != 0;
                    p.profile = ctx.profile;
                    p.filterMode = ctx.filterMode;
                    p.varianceThreshold = ctx.varianceThreshold;
                    p.maxVectorExp = ctx.maxVectorExp;
                    p.filterSelection = ctx.filterSelection;
                    p.edgeFilter = ctx.edgeFilter;
                    p.q = ctx.q;
                    PredictBlock(p, prediction, window);
                    Vp6ReconFromPrediction(prediction, residual, dst, stride);
                    break;
                }
                }
            }
        }
    }
    Vp6EndBlockOps();
}

} // namespace vp6
