// The decoder instance: frame header, frame storage, the decode driver, the
// post-processing level choice and the six operations.
#include <algorithm>
#include <cstring>
#include <new>

#include "qelcore/Clock.h"
#include "vp6/Vp6Testing.h"
#include "Vp6Internal.h"

namespace vp6 {

namespace {
// The luma border in samples on each side; the chroma planes get half of it, 24.
constexpr int kBorder = 48;
// Motion vectors may reach up to 94 luma samples beside the picture and a
// few rows past the border, plus the filter taps: this slack before and
// after the planes keeps every such read inside the allocation.
constexpr int kSlackRows = 4;

// Rounds up to a multiple of 16, so 417 becomes 432 while 416 stays. Negative sizes are not
// expected here.
int RoundUp16(int v) { return (v + 15) & ~15; }

// Returns 0 when either counter call fails. DecodeFrame then measures a difference of two equal
// values, so a missing timer yields zero durations instead of an error.
double PlatformSeconds()
{
    int64_t count = 0, frequency = 0;
    if (!zereviz::clock::QueryPerformanceCounter(count) || !zereviz::clock::QueryPerformanceFrequency(frequency) ||
        frequency <= 0)
        return 0;
    return static_cast<double>(count) / static_cast<double>(frequency);
}

// A clock installed through SetClock wins over the platform counter. Both must report seconds,
// because ChoosePostLevel compares the differences with limits in seconds.
double Now(const Context& ctx) { return ctx.clock ? ctx.clock() : PlatformSeconds(); }

// Running mean in which the new sample weighs one eighth. An average of 0 means nothing has been
// measured yet, so the first sample is taken whole. An average of 8 ms and a sample of 16 ms give
// (16 + 56) / 8 = 9 ms.
double Average(double average, double t) { return average == 0 ? t : (t + 7 * average) / 8; }
} // namespace

// Lays out Y, U and V in one zeroed allocation, each plane surrounded by its border. For 320x240
// the strides are 416 and 208, luma takes 416 * 336 = 139776 bytes and each chroma plane 208 * 168
// = 34944. On false the size fields are already set but there are no planes, so the buffer must
// not be used.
bool FrameBuffer::Make(int width, int height, bool lumaOnlyFrame)
{
    yWidth = width;
    yHeight = height;
    border = kBorder;
    yStride = RoundUp16(width + 2 * border);
    cWidth = width / 2;
    cHeight = height / 2;
    // Half the luma border on both sides adds up to one whole border, hence a single border here
    // and in chromaSize.
    cStride = RoundUp16(cWidth + border);
    lumaOnly = lumaOnlyFrame;
    const size_t lumaSize = static_cast<size_t>(yStride) * (yHeight + 2 * border);
    const size_t chromaSize = lumaOnly ? 0 : static_cast<size_t>(cStride) * (cHeight + border);
    const size_t slack = static_cast<size_t>(kSlackRows) * yStride;
    // The last 32 bytes pay for moving the base up to a 32-byte boundary, which can cost up to 31
    // of them.
    storageSize = slack + lumaSize + 2 * chromaSize + yStride + slack + 32;
    storage.reset(new (std::nothrow) uint8_t[storageSize]());
    if (!storage)
        return false;
    // Planes start after the leading slack, so reads slightly above the top border still land
    // inside the allocation.
    uint8_t* base = storage.get() + slack;
    base += (32 - reinterpret_cast<uintptr_t>(base) % 32) % 32;
    y = base + static_cast<size_t>(border) * yStride + border;
    if (lumaOnly) {
        // DecodeMacroblocks tests for these null pointers before it reconstructs a chroma block.
        u = v = nullptr;
    } else {
        uint8_t* uArea = base + lumaSize;
        uint8_t* vArea = uArea + chromaSize;
        const size_t half = border / 2;
        u = uArea + half * cStride + half;
        v = vArea + half * cStride + half;
    }
    return true;
}

namespace {
// Repeats the edge samples outwards so motion vectors may point beside the picture. Width and
// height must be at least 1, and the memory must have room for the border on all four sides.
void ExtendPlane(uint8_t* origin, int width, int height, int stride, int border)
{
    for (int row = 0; row < height; ++row) {
        uint8_t* p = origin + static_cast<ptrdiff_t>(row) * stride;
        std::memset(p - border, p[0], border);
        std::memset(p + width, p[width - 1], border);
    }
    // These rows begin in the left border and are copied at full extended width. The side borders
    // therefore have to be filled first, and the corners then receive the corner samples.
    uint8_t* first = origin - border;
    uint8_t* last = origin + static_cast<ptrdiff_t>(height - 1) * stride - border;
    for (int i = 1; i <= border; ++i) {
        std::memcpy(first - static_cast<ptrdiff_t>(i) * stride, first, width + 2 * border);
        std::memcpy(last + static_cast<ptrdiff_t>(i) * stride, last, width + 2 * border);
    }
}
} // namespace

// The argument covers a buffer that was made with chroma before its decoder was switched to luma
// only: its chroma is no longer decoded, so extending it would be wasted work.
void FrameBuffer::ExtendBorders(bool lumaOnlyNow)
{
    if (!y || yWidth == 0)
        return;
    ExtendPlane(y, yWidth, yHeight, yStride, border);
    if (!lumaOnly && !lumaOnlyNow) {
        ExtendPlane(u, cWidth, cHeight, cStride, border / 2);
        ExtendPlane(v, cWidth, cHeight, cStride, border / 2);
    }
}

// Rebuilds everything that depends on the picture size. New frames are allocated before the
// context is touched, so a failed frame allocation leaves the old state intact. A size of 0x0
// makes no frames but still creates the small side tables.
bool SetupSize(Context& ctx, int width, int height)
{
    FrameBuffer fresh[3];
    FrameBuffer post;
    if (width > 0 && height > 0) {
        for (auto& f : fresh)
            if (!f.Make(width, height, ctx.lumaOnly))
                return false;
        if (!post.Make(width, height, ctx.lumaOnly))
            return false;
    }
    // Old buffers are parked instead of freed because plane pointers handed out earlier may still
    // refer to them. Vp6GetFrame empties the list.
    for (auto& f : ctx.frames)
        if (f.storage)
            ctx.parked.push_back(std::move(f));
    if (ctx.post.storage)
        ctx.parked.push_back(std::move(ctx.post));
    for (int i = 0; i < 3; ++i)
        ctx.frames[i] = std::move(fresh[i]);
    ctx.post = std::move(post);
    // These are slot numbers, not pointers. DecodeFrame swaps the first two after each picture,
    // while golden keeps its slot and is filled by copying.
    ctx.current = 0;
    ctx.previous = 1;
    ctx.golden = 2;
    // With nothing shown, Vp6GetFrame refuses to deliver until a frame of the new size has been
    // decoded.
    ctx.shown = nullptr;

    ctx.width = width;
    ctx.height = height;
    ctx.blockCols = width / 8;
    ctx.blockRows = height / 8;
    ctx.mbCols = (width + 15) / 16;
    ctx.mbRows = (height + 15) / 16;
    // The mode and vector grids carry three spare cells on every side. Neighbour offsets reach at
    // most two cells, so the search in FindCandidates needs no edge tests.
    const int cols6 = ctx.mbCols + 6;
    for (int i = 0; i < 12; ++i) {
        // Row and column steps to earlier macroblocks, from near to far. The order decides which
        // vector counts as nearest, and Predictor relies on the first two entries being the direct
        // neighbours above and to the left.
        static constexpr int kOffsets[12][2] = {{-1, 0},  {0, -1},  {-1, -1}, {-1, 1}, {-2, 0},  {0, -2},
                                                {-1, -2}, {-2, -1}, {-2, 1},  {-1, 2}, {-2, -2}, {-2, 2}};
        // With 20 macroblock columns the grid is 26 wide, so {-1, 0} becomes -26 and {-2, 2}
        // becomes -50.
        ctx.candidateOffsets[i] = kOffsets[i][0] * cols6 + kOffsets[i][1];
    }
    ctx.aboveY.assign(ctx.blockCols + 8, BlockContext{});
    ctx.aboveU.assign(ctx.blockCols / 2 + 8, BlockContext{});
    ctx.aboveV.assign(ctx.blockCols / 2 + 8, BlockContext{});
    const size_t positions = static_cast<size_t>(ctx.mbRows + 6) * cols6;
    // Mode 1 belongs to reference class 0, which the candidate search never asks for, so the spare
    // cells can't supply a vector.
    ctx.modes.assign(positions, 1);
    ctx.vectors.assign(positions, MotionVector{});
    // One entry per 8x8 luma block and half as many again for chroma; the extra one keeps the
    // array from being empty at size 0.
    ctx.pp.activity.assign(static_cast<size_t>(ctx.blockCols) * ctx.blockRows * 3 / 2 + 1, 0);
    ctx.level = 0;
    ctx.pp.level = 0;
    return true;
}

// Reads the raw leading bytes, then continues in the bool coder from boolStart. It stores values
// in the context as it goes and may resize the frames, so calling it is never a mere look at the
// data.
bool ParseHeader(Context& ctx, const uint8_t* data, size_t size)
{
    RawReader rr(data, size);
    const bool key = rr.Read(1) == 0;
    const int q = static_cast<int>(rr.Read(6));
    const bool separated = rr.Read(1) != 0;
    if (key) {
        const int version = static_cast<int>(rr.Read(5));
        const int profile = static_cast<int>(rr.Read(2));
        if (version > 8 || rr.Read(1) != 0)
            return false;
        ctx.version = version;
        ctx.profile = profile;
        ctx.separated = separated;
        ctx.partitionOffset = 0;
        // Profile 0 carries the 16-bit offset even when the separated flag is clear. The offset
        // adds two bytes, which moves the bool coder's start from 2 to 4 here and from 1 to 3 on
        // delta frames.
        if (separated || profile == 0) {
            ctx.partitionOffset = rr.Read(16);
            ctx.boolStart = 4;
        } else {
            ctx.boolStart = 2;
        }
        ctx.main.Start(data, size, ctx.boolStart);
        const int rows = static_cast<int>(ctx.main.Literal(8));
        const int cols = static_cast<int>(ctx.main.Literal(8));
        // These 18 bits are not used, but they must be consumed so that the following fields are
        // read from the right position.
        ctx.main.Literal(8);
        ctx.main.Literal(8);
        ctx.main.Literal(2);
        // The header counts macroblocks while the context counts 8x8 blocks, so 20 columns match
        // blockCols 40. An unchanged size keeps the existing buffers.
        if (rows * 2 != ctx.blockRows || cols * 2 != ctx.blockCols || ctx.width == 0) {
            if (rows == 0 || cols == 0)
                return false;
            if (!SetupSize(ctx, 16 * cols, 16 * rows))
                return false;
        }
        if (profile != 0) {
            if (ctx.main.Decode(128)) {
                ctx.filterMode = 2;
                // Before version 8 the threshold is coded in steps of 32, so a coded 3 means 96.
                // The delta branch needs no shift because it reads this field only for versions
                // above 7.
                ctx.varianceThreshold = static_cast<int>(ctx.main.Literal(5)) << (version < 8 ? 5 : 0);
                ctx.maxVectorExp = static_cast<int>(ctx.main.Literal(3));
            } else {
                ctx.filterMode = ctx.main.Decode(128) ? 1 : 0;
            }
            ctx.filterSelection = version > 7 ? static_cast<int>(ctx.main.Literal(4)) : 16;
        }
        // Key frames need no refresh flag: DecodeFrame copies them to golden anyway.
        ctx.goldenRefresh = false;
        ctx.edgeFilter = 0;
    } else {
        // A delta frame carries no dimensions, so an earlier key frame must have set them.
        if (ctx.width == 0)
            return false;
        ctx.separated = separated;
        ctx.partitionOffset = 0;
        if (separated || ctx.profile == 0) {
            ctx.partitionOffset = rr.Read(16);
            ctx.boolStart = 3;
        } else {
            ctx.boolStart = 1;
        }
        ctx.main.Start(data, size, ctx.boolStart);
        ctx.goldenRefresh = ctx.main.Decode(128) != 0;
        if (ctx.profile != 0) {
            ctx.edgeFilter = ctx.main.Decode(128);
            if (ctx.edgeFilter)
                ctx.edgeFilter = 2 | ctx.main.Decode(128);
            // When the first flag is clear, the filter settings of the preceding frames stay in
            // force.
            if (ctx.version > 7) {
                if (ctx.main.Decode(128)) {
                    if (ctx.main.Decode(128)) {
                        ctx.filterMode = 2;
                        ctx.varianceThreshold = static_cast<int>(ctx.main.Literal(5));
                        ctx.maxVectorExp = static_cast<int>(ctx.main.Literal(3));
                    } else {
                        ctx.filterMode = ctx.main.Decode(128) ? 1 : 0;
                    }
                    ctx.filterSelection = static_cast<int>(ctx.main.Literal(4));
                }
            } else {
                ctx.filterSelection = 16;
            }
        }
    }
    ctx.keyFrame = key;
    ctx.useHuffman = ctx.main.Decode(128) != 0;
    ctx.q = q;
    // Limits in quarter samples, biased like x0 and y0 in ReadModeAndVectors. Column 0 sits at
    // 384, so a vector may go down to 8 - 384 = -376, which is 94 samples to the left; row 0 sits
    // at 192 and allows 46 samples up. The far limits mirror this, exclusively. Changing either
    // bias or limit alone would let prediction read outside the allocation.
    ctx.boundX0 = 8;
    ctx.boundX1 = 64 * (ctx.mbCols + 6) + 376;
    ctx.boundY0 = 8;
    ctx.boundY1 = 64 * (ctx.mbRows + 6) - 8;
    return true;
}

// Picks the strongest level whose expected cost fits the time budget. With budget 100 the ceiling
// is 0.030 s and the target 0.026 s. If decoding takes 0.016 s and nothing else has been measured,
// level 4 is guessed at 0.008 s, and 0.024 is below 0.026, so level 4 is chosen. A budget of 0
// leaves the level alone.
int ChoosePostLevel(int budget, double last, double& average, const double post[5], int level)
{
    double P[5];
    std::copy(post, post + 5, P);
    // Taken before the guesses below are filled in, so levels without a measurement count as zero
    // in this sum.
    const double x = last + P[1] + P[std::clamp(level, 0, 4)];
    const double p1Before = P[1];
    if (P[4] == 0)
        P[4] = average / 2;
    if (P[3] == 0)
        P[3] = average / 2;
    if (P[2] == 0)
        P[2] = average / 4;
    if (P[1] == 0)
        P[1] = average / 8;
    if (budget == 0)
        return level;
    const double ceiling = budget * 0.03 / 100;
    const double low = budget * 0.026 / 100, high = budget * 0.028 / 100;
    double base, target;
    if (x > ceiling) {
        // Over the ceiling, the running average is too slow to react, so it is replaced by the
        // latest time, also for the caller.
        average = last;
        base = last + p1Before;
        target = ceiling;
    } else if (low < x && x < high) {
        return level;
    } else {
        base = average;
        target = low;
    }
    for (int k = 4; k >= 1; --k)
        if (base + P[k] < target)
            return k;
    return 0;
}

namespace {

// Decodes one frame into the current slot and makes it the shown one. The model updates read from
// the same bool coder as the header, so their order is the order of the bitstream and can't be
// changed.
int DecodeFrame(Context& ctx, const uint8_t* data, size_t size)
{
    const double start = Now(ctx);
    if (!ParseHeader(ctx, data, size))
        return kVp6DecodeFailed;
    Models& m = ctx.models;
    if (ctx.keyFrame) {
        KeyFrameDefaults(m);
        std::fill(ctx.modes.begin(), ctx.modes.end(), 1);
    } else {
        ModeModelUpdate(m, ctx.main);
        VectorModelUpdate(m, ctx.main);
    }
    CoefficientModelUpdate(m, ctx.main, ctx.keyFrame, ctx.version);
    DeriveDcContext(m);
    if (ctx.useHuffman)
        BuildHuffmanModels(m);
    MakeQuantizer(ctx.quant, ctx.q);

    // Without a second partition, bool-coded coefficients are interleaved with modes and vectors,
    // so both must go through the same decoder object.
    const bool second = ctx.separated || ctx.profile == 0;
    if (second) {
        if (ctx.useHuffman) {
            ctx.huff.Start(data, size, ctx.partitionOffset);
        } else {
            ctx.coef.Start(data, size, ctx.partitionOffset);
            ctx.tokens = &ctx.coef;
        }
    } else {
        ctx.tokens = &ctx.main;
        if (ctx.useHuffman)
            ctx.huff.Start(data, size, 0);
    }

    DecodeMacroblocks(ctx, data, size);

    // After the swap the new picture is the previous frame, which is why it is fetched by that
    // index. Its borders must be filled before the next frame predicts from it.
    std::swap(ctx.current, ctx.previous);
    FrameBuffer& done = ctx.frames[ctx.previous];
    done.ExtendBorders(ctx.lumaOnly);
    if (ctx.keyFrame || ctx.goldenRefresh) {
        // Golden is copied, not swapped, because the same picture is also needed as the previous
        // frame.
        FrameBuffer& gold = ctx.frames[ctx.golden];
        for (int row = 0; row < done.yHeight; ++row)
            std::memcpy(gold.y + static_cast<ptrdiff_t>(row) * gold.yStride,
                        done.y + static_cast<ptrdiff_t>(row) * done.yStride, done.yWidth);
        if (!done.lumaOnly && !gold.lumaOnly && !ctx.lumaOnly)
            for (int row = 0; row < done.cHeight; ++row) {
                std::memcpy(gold.u + static_cast<ptrdiff_t>(row) * gold.cStride,
                            done.u + static_cast<ptrdiff_t>(row) * done.cStride, done.cWidth);
                std::memcpy(gold.v + static_cast<ptrdiff_t>(row) * gold.cStride,
                            done.v + static_cast<ptrdiff_t>(row) * done.cStride, done.cWidth);
            }
        gold.ExtendBorders(ctx.lumaOnly);
    }
    // Smooths the quantizer handed to post-processing, rounding to nearest: q 40 after an average
    // of 20 gives (40 + 60 + 2) >> 2 = 25. A key frame restarts the average.
    ctx.averagedQ = ctx.keyFrame ? ctx.q : (ctx.q + 3 * ctx.averagedQ + 2) >> 2;
    const double t = Now(ctx) - start;
    ctx.lastTime = t;
    ctx.averageTime = Average(ctx.averageTime, t);
    ctx.shown = &done;
    return kVp6Ok;
}

} // namespace

// The pointers are borrowed from the decoder and reflect its last accepted Vp6GetFrame call.
Planes LastPlanes(const Vp6Decoder* d)
{
    Planes p;
    p.y = d->planes[0];
    p.u = d->planes[1];
    p.v = d->planes[2];
    p.alpha = d->planes[3];
    p.yStride = d->yStride;
    p.chromaStride = d->cStride;
    p.alphaStride = d->aStride;
    p.width = d->outWidth;
    p.height = d->outHeight;
    return p;
}

void SetTimeBudget(Vp6Decoder* d, int32_t budget) { d->ctx.budget = budget; }
// The clamp matters because the level indexes postTime. With a nonzero budget, the next
// Vp6GetFrame may replace this choice.
void SetPostProcessingLevel(Vp6Decoder* d, int32_t level) { d->ctx.level = std::clamp(level, 0, 4); }
int32_t PostProcessingLevel(const Vp6Decoder* d) { return d->ctx.level; }
void SetClock(Vp6Decoder* d, std::function<double()> seconds) { d->ctx.clock = std::move(seconds); }

} // namespace vp6

using namespace vp6;

extern "C" {

Vp6Decoder* Vp6Create(void)
{
    GetDispatch();
    auto* d = new (std::nothrow) Vp6Decoder();
    if (!d)
        return nullptr;
    d->converter.Make(0, false);
    // Width 0 marks the decoder as having no size yet, which makes ParseHeader reject delta frames
    // until a key frame arrives.
    if (!SetupSize(d->ctx, 0, 0)) {
        delete d;
        return nullptr;
    }
    return d;
}

int32_t Vp6Destroy(Vp6Decoder* d)
{
    delete d;
    return 0;
}

int32_t Vp6Decode(Vp6Decoder* d, const uint8_t* data, int32_t length)
{
    if (!d)
        return kVp6DecodeFailed;
    // A null pointer or a length of zero or less becomes an empty input, backed by a one-byte
    // dummy so the readers get a valid pointer.
    const size_t size = data && length > 0 ? static_cast<size_t>(length) : 0;
    static const uint8_t kNothing[1] = {0};
    const int rc = DecodeFrame(d->ctx, size ? data : kNothing, size);
    d->ctx.lastFailed = rc != kVp6Ok;
    return rc;
}

// Delivers the last decoded picture, post-processed if the level asks for it. Rows go to the
// callback, and the converter runs only when a target is given. A width and height below the frame
// size crop the picture.
int32_t Vp6GetFrame(Vp6Decoder* d, const Vp6OutputTarget* target, int32_t width, int32_t height, void* arg,
                    Vp6RowCallback rows)
{
    if (!d)
        return kVp6DecodeFailed;
    Context& ctx = d->ctx;
    if (ctx.lastFailed || !ctx.shown)
        return kVp6DecodeFailed;
    // From here on, pointers into buffers from before a size change are no longer valid.
    ctx.parked.clear();
    ctx.level = ChoosePostLevel(ctx.budget, ctx.lastTime, ctx.averageTime, ctx.postTime, ctx.level);
    const double start = Now(ctx);
    const FrameBuffer* result = ctx.shown;
    const uint8_t* alpha = d->planes[3];
    // Level 0 passes the decoded frame on as one band without copying it.
    if (ctx.level == 0) {
        if (rows)
            rows(arg, 0, result->yHeight, result->y, result->u, result->v, alpha, result->yStride, result->cStride);
    } else {
        ctx.pp.level = ctx.level;
        ctx.pp.q = ctx.averagedQ;
        PostProcessFrame(ctx, *ctx.shown, arg, rows, alpha);
        result = &ctx.post;
    }
    const double t = Now(ctx) - start;
    // Kept separately for each level, and 0 stands for not measured; ChoosePostLevel reads these
    // on the next call. The time includes the row callback.
    ctx.postTime[ctx.level] = (ctx.postTime[ctx.level] == 0) ? t : (t + 7 * ctx.postTime[ctx.level]) / 8;
    if (width < 0 || height < 0 || width > result->yWidth || height > result->yHeight)
        return kVp6DecodeFailed;
    // An alpha plane smaller than the picture would be read past its end.
    if (d->planes[3] && (width > d->alphaWidth || height > d->alphaHeight))
        return kVp6DecodeFailed;
    d->planes[0] = result->y;
    d->planes[1] = result->u;
    d->planes[2] = result->v;
    d->yStride = result->yStride;
    d->cStride = result->cStride;
    d->outWidth = width;
    d->outHeight = height;
    if (target) {
        if (Convert(d->converter, result->y, result->u, result->v, d->planes[3], result->yStride, result->cStride,
                    d->aStride, width, height, *target) != 0)
            return kVp6ConversionFailed;
    }
    return kVp6Ok;
}

// Runs the real header parser on the live context: peeking at a key frame of another size
// reallocates the frames and leaves nothing to show until the next decode. The size reported is in
// whole macroblocks.
int32_t Vp6PeekSize(Vp6Decoder* d, const uint8_t* data, int32_t length, int32_t* width, int32_t* height)
{
    if (!d)
        return kVp6BadHeader;
    const size_t size = data && length > 0 ? static_cast<size_t>(length) : 0;
    static const uint8_t kNothing[1] = {0};
    if (!ParseHeader(d->ctx, size ? data : kNothing, size))
        return kVp6BadHeader;
    if (width)
        *width = 16 * d->ctx.mbCols;
    if (height)
        *height = 16 * d->ctx.mbRows;
    return kVp6Ok;
}

// Lends the alpha decoder's last delivered luma plane to the colour decoder. Only the pointer is
// kept, so the alpha decoder must outlive its use, and the call has to be repeated after each
// alpha Vp6GetFrame because the delivered buffer changes.
int32_t Vp6AttachAlpha(Vp6Decoder* colour, Vp6Decoder* alpha)
{
    if (!colour || !alpha)
        return 0;
    alpha->ctx.lumaOnly = true;
    colour->planes[3] = alpha->planes[0];
    colour->aStride = alpha->yStride;
    colour->alphaWidth = alpha->outWidth;
    colour->alphaHeight = alpha->outHeight;
    return 0;
}

} // extern "C"
