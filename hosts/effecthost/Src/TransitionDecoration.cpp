/*
 * Draws and softens borders along the edges of a frame's coverage, and saves, restores or fills
 * its alpha. Each operation locks the frame through LockedFrame, which also works out the pixel
 * layout, then picks the 8-bit, 16-bit or float loop from that layout. MakeCoverageMask turns
 * alpha into a mask of 0 and 255 with one byte per pixel. DrawBorder and SmoothEdges find edges in
 * such a mask and rewrite it as they go, so a mask they have used no longer describes the original
 * coverage.
 */
#include "effecthost/TransitionDecoration.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "FrameKit/FrameKit.h"

#if defined(__SSE2__)
#include <emmintrin.h>
// Without this macro the scalar loops start at pixel 0 and handle the whole row, so both builds
// must give the same bytes.
#define QVT_DECORATION_SSE2 1
#endif

namespace Zq {

namespace K = Kvx;

// The values are pixel size, channel size and alpha offset in bytes, then whether channels are
// floats. For 16-bit BGRA that is 8, 2 and 6: alpha is the last of four two-byte channels. A
// format without a layout makes LockedFrame report not ok, and the operations then leave the frame
// alone.
std::optional<DecorationLayout> GetDecorationLayout(const qelmediatypes::PixelFormat& f)
{
    if (f == K::kPixelFormat_BGRA_4444_8u || f == K::kPixelFormat_VUYA_4444_8u || f == K::kPixelFormat_VUYA_4444_8u_709)
        return DecorationLayout{4, 1, 3, false};
    if (f == K::kPixelFormat_ARGB_4444_16u)
        return DecorationLayout{8, 2, 0, false};
    if (f == K::kPixelFormat_BGRA_4444_16u || f == K::kPixelFormat_VUYA_4444_16u)
        return DecorationLayout{8, 2, 6, false};
    if (f == K::kPixelFormat_ARGB_4444_32f)
        return DecorationLayout{16, 4, 0, true};
    if (f == K::kPixelFormat_BGRA_4444_32f || f == K::kPixelFormat_VUYA_4444_32f ||
        f == K::kPixelFormat_VUYA_4444_32f_709)
        return DecorationLayout{16, 4, 12, true};
    return std::nullopt;
}

namespace {

// The frame's pixels, locked for the object's life (every exit unlocks).
class LockedFrame {
public:
    explicit LockedFrame(VOviHandle h) : mHandle(h)
    {
        if (!h || !*h || !voviLockPixels(h))
            return;
        // Set before the remaining checks, because each early return below leaves the pixels
        // locked and the destructor must still release them.
        mLocked = true;
        const auto layout = GetDecorationLayout(FK::GetUnderlyingFrameKitPixelFormat(h));
        if (!layout)
            return;
        FK_Rect b;
        voviGetBounds(h, &b);
        // Widened to 64 bits before subtracting, so extreme bounds can't overflow the difference.
        const int64_t w = int64_t(b.right) - b.left, ht = int64_t(b.bottom) - b.top;
        // May be negative when rows run upwards in memory, so the check below compares its
        // magnitude. A width of 100 at 4 bytes needs 400, and -512 passes.
        const int64_t stride = voviGetRowbytes(h);
        auto* pixels = static_cast<uint8_t*>(voviGetPixels(h));
        // Blocks are sized in 32 bits; a row must hold its pixels.
        if (!pixels || w <= 0 || ht <= 0 || w * ht * layout->pixelSize > 0xFFFFFFFFll ||
            (stride < 0 ? -stride : stride) < w * layout->pixelSize)
            return;
        mLayout = *layout;
        // A non-null mPixels is what ok() tests, so it is set after all checks have passed.
        mPixels = pixels;
        mStride = ptrdiff_t(stride);
        mWidth = int32_t(w);
        mHeight = int32_t(ht);
    }
    ~LockedFrame()
    {
        if (mLocked)
            voviUnlockPixels(mHandle);
    }
    // A copy would unlock the same handle a second time.
    LockedFrame(const LockedFrame&) = delete;
    LockedFrame& operator=(const LockedFrame&) = delete;

    bool ok() const { return mPixels != nullptr; }
    // Multiplied as a signed type so that a negative stride steps backwards.
    uint8_t* Row(int32_t y) const { return mPixels + ptrdiff_t(y) * mStride; }
    size_t Count() const { return size_t(mWidth) * size_t(mHeight); }

    VOviHandle mHandle;
    bool mLocked = false;
    DecorationLayout mLayout{};
    uint8_t* mPixels = nullptr;
    ptrdiff_t mStride = 0;
    int32_t mWidth = 0, mHeight = 0;
};

// A 3 x 3 window over an image: copies of the rows above, at and below the
// current one, each with the first and last element repeated outside, so
// a pass reads the image as it was before the pass wrote it.
class NeighbourhoodWindow {
public:
    // Row 0 has nothing above it, so it is loaded as both the upper and the centre row. An image
    // of one row fills all three. Five elements of 4 bytes give rows of 28 bytes, counting the two
    // repeated ends.
    NeighbourhoodWindow(const uint8_t* base, ptrdiff_t stride, int32_t width, int32_t height, size_t elem)
        : mBase(base), mStride(stride), mWidth(width), mHeight(height), mElem(elem),
          mRowSize((size_t(width) + 2) * elem), mBuffer(mRowSize * 3)
    {
        Load(0, 0);
        Load(1, 0);
        Load(2, height > 1 ? 1 : 0);
    }
    // Element 0 of each copy; index -1 and width are the repeated edges.
    const uint8_t* Above() const { return Copy(0); }
    const uint8_t* Centre() const { return Copy(1); }
    const uint8_t* Below() const { return Copy(2); }
    // Moves from row y to row y + 1.
    void Advance(int32_t y)
    {
        // Turns the three row buffers as a ring: the old centre becomes the upper row, the old
        // lower row becomes the centre, and the freed buffer takes the new lower row. With height
        // 3, leaving row 0 loads row 2, and leaving row 1 loads row 2 again as the repeated
        // bottom.
        mFirst = (mFirst + 1) % 3;
        const int32_t next = y + 2 < mHeight ? y + 2 : mHeight - 1;
        Load(2, next);
    }

private:
    // Skips the repeated left element, which is why index -1 stays inside the buffer.
    const uint8_t* Copy(int slot) const { return mBuffer.data() + size_t((mFirst + slot) % 3) * mRowSize + mElem; }
    void Load(int slot, int32_t row)
    {
        uint8_t* dst = mBuffer.data() + size_t((mFirst + slot) % 3) * mRowSize;
        const uint8_t* src = mBase + ptrdiff_t(row) * mStride;
        if (mWidth <= 0)
            return;
        const size_t line = size_t(mWidth) * mElem;
        // A row a b c is stored as a a b c c.
        std::memcpy(dst + mElem, src, line);
        std::memcpy(dst, src, mElem);
        std::memcpy(dst + mElem + line, src + line - mElem, mElem);
    }

    const uint8_t* mBase;
    ptrdiff_t mStride;
    int32_t mWidth, mHeight;
    // mRowSize must stay declared before mBuffer, whose size is computed from it during
    // construction.
    size_t mElem, mRowSize;
    std::vector<uint8_t> mBuffer;
    int mFirst = 0;
};

// True when the pixel and its four direct neighbours include both a 0 and a 255. Values in between
// count as neither. Since outside elements repeat the border, the frame's own rim is no edge by
// itself: a mask full of 255 has none.
inline bool IsEdge(const NeighbourhoodWindow& w, int32_t x)
{
    const uint8_t v[5] = {w.Centre()[x], w.Centre()[x - 1], w.Centre()[x + 1], w.Above()[x], w.Below()[x]};
    bool zero = false, full = false;
    for (uint8_t m : v) {
        zero |= m == 0;
        full |= m == 255;
    }
    return zero && full;
}

// Masks are packed at one byte per pixel without row padding, whatever the frame's stride. A
// larger block is accepted.
bool MaskFits(CwlPtr mask, const LockedFrame& f) { return mask && CwlGetPtrSize(mask) >= f.Count(); }

template <typename T>
void SmoothPixel(uint8_t* out, const uint8_t* c, const uint8_t* l, const uint8_t* r, const uint8_t* u, const uint8_t* d)
{
    // Weights are 4 for the centre and 1 for each neighbour, 8 in total, and alpha is smoothed
    // like the other channels. With a centre of 200 and neighbours 100, 100, 100 and 0, the sum is
    // 1100 and the 8-bit result 137, as the fraction is cut off. Even 8 times 65535 fits the
    // 32-bit sum.
    for (int ch = 0; ch < 4; ++ch) {
        T cv, lv, rv, uv, dv;
        std::memcpy(&cv, c + ch * sizeof(T), sizeof(T));
        std::memcpy(&lv, l + ch * sizeof(T), sizeof(T));
        std::memcpy(&rv, r + ch * sizeof(T), sizeof(T));
        std::memcpy(&uv, u + ch * sizeof(T), sizeof(T));
        std::memcpy(&dv, d + ch * sizeof(T), sizeof(T));
        T result;
        if constexpr (std::is_floating_point_v<T>)
            result = (4.0f * cv + lv + rv + uv + dv) * 0.125f;
        else
            result = T((4u * uint32_t(cv) + lv + rv + uv + dv) / 8u);
        std::memcpy(out + ch * sizeof(T), &result, sizeof(T));
    }
}

} // namespace

namespace {

// The alpha loops. Integer pixels are read as one little-endian word (4
// or 8 bytes) whose alpha sits at a shift, so a row is a run of word
// operations; float pixels move their alpha word by word.
template <typename Word, typename T>
struct PackedAlpha {
    static void Fill(const LockedFrame& f, T value)
    {
        const unsigned shift = f.mLayout.alphaOffset * 8;
        // The inner cast back to T matters, because ~ promotes to int. Without it the ones would
        // extend above the alpha field, and with alpha at offset 0 the whole pixel would be
        // cleared. At offset 6 the shift is 48, and the lower 48 bits are kept.
        const Word keep = ~(Word(T(~T(0))) << shift), add = Word(value) << shift;
        for (int32_t y = 0; y < f.mHeight; ++y) {
            uint8_t* p = f.Row(y);
            for (int32_t x = 0; x < f.mWidth; ++x) {
                Word w;
                std::memcpy(&w, p + size_t(x) * sizeof(Word), sizeof(Word));
                w = (w & keep) | add;
                std::memcpy(p + size_t(x) * sizeof(Word), &w, sizeof(Word));
            }
        }
    }
    static void Save(const LockedFrame& f, T* out)
    {
        const unsigned shift = f.mLayout.alphaOffset * 8;
        // The output advances by the width and not by the stride, so saved values are packed.
        // Restore reads them back in this same order.
        for (int32_t y = 0; y < f.mHeight; ++y, out += f.mWidth) {
            const uint8_t* p = f.Row(y);
            for (int32_t x = 0; x < f.mWidth; ++x) {
                Word w;
                std::memcpy(&w, p + size_t(x) * sizeof(Word), sizeof(Word));
                // The cast drops the channels that lie above alpha, as happens when the shift is
                // 0.
                out[x] = T(w >> shift);
            }
        }
    }
    static void Restore(const LockedFrame& f, const T* in)
    {
        const unsigned shift = f.mLayout.alphaOffset * 8;
        const Word keep = ~(Word(T(~T(0))) << shift);
        for (int32_t y = 0; y < f.mHeight; ++y, in += f.mWidth) {
            uint8_t* p = f.Row(y);
            for (int32_t x = 0; x < f.mWidth; ++x) {
                Word w;
                std::memcpy(&w, p + size_t(x) * sizeof(Word), sizeof(Word));
                w = (w & keep) | (Word(in[x]) << shift);
                std::memcpy(p + size_t(x) * sizeof(Word), &w, sizeof(Word));
            }
        }
    }
    static void Coverage(const LockedFrame& f, uint8_t* out)
    {
        const unsigned shift = f.mLayout.alphaOffset * 8;
        for (int32_t y = 0; y < f.mHeight; ++y, out += f.mWidth) {
            const uint8_t* p = f.Row(y);
            for (int32_t x = 0; x < f.mWidth; ++x) {
                Word w;
                std::memcpy(&w, p + size_t(x) * sizeof(Word), sizeof(Word));
                // Not a threshold: an alpha of 1 already counts as full coverage.
                out[x] = T(w >> shift) != 0 ? 255 : 0;
            }
        }
    }
};
using Alpha16 = PackedAlpha<uint64_t, uint16_t>;

// 8-bit pixels keep their alpha in the top byte of the word (every 8-bit
// format of the table); sixteen pixels at a time where the vector unit is
// there, the word loop for the rest of the row.
struct Alpha8 {
    using Words = PackedAlpha<uint32_t, uint8_t>;
#if QVT_DECORATION_SSE2
    static __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    // The alpha bytes of sixteen pixels.
    static __m128i Alphas(const uint8_t* p)
    {
        // After the shift each 32-bit lane holds 0 to 255, so neither of the saturating packs
        // below can clip a value, and the pixels stay in order.
        const __m128i a = _mm_srli_epi32(Load(p), 24), b = _mm_srli_epi32(Load(p + 16), 24);
        const __m128i c = _mm_srli_epi32(Load(p + 32), 24), d = _mm_srli_epi32(Load(p + 48), 24);
        return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
    }
#endif
    static void Fill(const LockedFrame& f, uint8_t value)
    {
        for (int32_t y = 0; y < f.mHeight; ++y) {
            uint8_t* p = f.Row(y);
            int32_t x = 0;
#if QVT_DECORATION_SSE2
            const __m128i keep = _mm_set1_epi32(0x00FFFFFF), add = _mm_set1_epi32(int32_t(uint32_t(value) << 24));
            // Four pixels fit one vector here. At width 10 this loop covers 0 to 7 and the scalar
            // loop 8 and 9.
            for (; x + 4 <= f.mWidth; x += 4)
                Store(p + size_t(x) * 4, _mm_or_si128(_mm_and_si128(Load(p + size_t(x) * 4), keep), add));
#endif
            for (; x < f.mWidth; ++x)
                p[size_t(x) * 4 + 3] = value;
        }
    }
    static void Save(const LockedFrame& f, uint8_t* out)
    {
        for (int32_t y = 0; y < f.mHeight; ++y, out += f.mWidth) {
            const uint8_t* p = f.Row(y);
            int32_t x = 0;
#if QVT_DECORATION_SSE2
            // A block starts only if all sixteen pixels lie in the row, so nothing is read past
            // it. Width 35 takes blocks at 0 and 16, then single pixels 32 to 34.
            for (; x + 16 <= f.mWidth; x += 16)
                Store(out + x, Alphas(p + size_t(x) * 4));
#endif
            for (; x < f.mWidth; ++x)
                out[x] = p[size_t(x) * 4 + 3];
        }
    }
    static void Restore(const LockedFrame& f, const uint8_t* in)
    {
        for (int32_t y = 0; y < f.mHeight; ++y, in += f.mWidth) {
            uint8_t* p = f.Row(y);
            int32_t x = 0;
#if QVT_DECORATION_SSE2
            const __m128i keep = _mm_set1_epi32(0x00FFFFFF), zero = _mm_setzero_si128();
            for (; x + 16 <= f.mWidth; x += 16) {
                const __m128i a = Load(in + x);
                // With zero as the first operand each alpha byte becomes the high byte of a 16-bit
                // value, and the second unpack moves it up again: 0x80 becomes 0x8000, then
                // 0x80000000.
                const __m128i lo = _mm_unpacklo_epi8(zero, a), hi = _mm_unpackhi_epi8(zero, a);
                // Each alpha byte lands in the top byte of its pixel's word.
                const __m128i w[4] = {_mm_unpacklo_epi16(zero, lo), _mm_unpackhi_epi16(zero, lo),
                                      _mm_unpacklo_epi16(zero, hi), _mm_unpackhi_epi16(zero, hi)};
                for (int i = 0; i < 4; ++i) {
                    uint8_t* q = p + size_t(x + 4 * i) * 4;
                    Store(q, _mm_or_si128(_mm_and_si128(Load(q), keep), w[i]));
                }
            }
#endif
            for (; x < f.mWidth; ++x)
                p[size_t(x) * 4 + 3] = in[x];
        }
    }
    static void Coverage(const LockedFrame& f, uint8_t* out)
    {
        for (int32_t y = 0; y < f.mHeight; ++y, out += f.mWidth) {
            const uint8_t* p = f.Row(y);
            int32_t x = 0;
#if QVT_DECORATION_SSE2
            const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi8(-1);
            // The compare marks zero alpha with 255, so the result is inverted to mark the covered
            // pixels.
            for (; x + 16 <= f.mWidth; x += 16)
                Store(out + x, _mm_xor_si128(_mm_cmpeq_epi8(Alphas(p + size_t(x) * 4), zero), ones));
#endif
            for (; x < f.mWidth; ++x)
                out[x] = p[size_t(x) * 4 + 3] != 0 ? 255 : 0;
        }
    }
};
// Float pixels: the alpha float's bits, or its value for the coverage.
void FillAlphaFloat(const LockedFrame& f, uint32_t bits)
{
    for (int32_t y = 0; y < f.mHeight; ++y) {
        uint8_t* p = f.Row(y) + f.mLayout.alphaOffset;
        for (int32_t x = 0; x < f.mWidth; ++x)
            std::memcpy(p + size_t(x) * 16, &bits, 4);
    }
}
// Alpha is copied as raw bytes, so restoring gives back the identical bit pattern, including
// negative zero and NaN.
void SaveAlphaFloat(const LockedFrame& f, uint8_t* out)
{
    for (int32_t y = 0; y < f.mHeight; ++y) {
        const uint8_t* p = f.Row(y) + f.mLayout.alphaOffset;
        for (int32_t x = 0; x < f.mWidth; ++x, out += 4)
            std::memcpy(out, p + size_t(x) * 16, 4);
    }
}
void RestoreAlphaFloat(const LockedFrame& f, const uint8_t* in)
{
    for (int32_t y = 0; y < f.mHeight; ++y) {
        uint8_t* p = f.Row(y) + f.mLayout.alphaOffset;
        for (int32_t x = 0; x < f.mWidth; ++x, in += 4)
            std::memcpy(p + size_t(x) * 16, in, 4);
    }
}
void CoverageFloat(const LockedFrame& f, uint8_t* out)
{
    // -0.0 compares equal to 0.0: not coverage.
    for (int32_t y = 0; y < f.mHeight; ++y) {
        const uint8_t* p = f.Row(y) + f.mLayout.alphaOffset;
        for (int32_t x = 0; x < f.mWidth; ++x) {
            // A NaN alpha compares unequal to zero and so counts as covered.
            float a;
            std::memcpy(&a, p + size_t(x) * 16, 4);
            *out++ = a != 0.0f ? 255 : 0;
        }
    }
}

} // namespace

void FillAlpha(VOviHandle frame, bool opaque)
{
    LockedFrame f(frame);
    if (!f.ok())
        return;
    if (f.mLayout.isFloat) {
        const float one = 1.0f;
        uint32_t bits;
        // The fill loop writes raw bits, so 1.0 is passed as its bit pattern. All zero bits are
        // 0.0.
        std::memcpy(&bits, &one, 4);
        FillAlphaFloat(f, opaque ? bits : 0u);
    } else if (f.mLayout.channelSize == 2) {
        Alpha16::Fill(f, opaque ? 255 : 0);
    } else {
        Alpha8::Fill(f, opaque ? 255 : 0);
    }
}

namespace {

// A block of at least `bytes`: `block` when it is large enough, else a new
// one in its place; false without memory (`block` is left as it was).
bool FitBlock(CwlPtr& block, size_t bytes)
{
    // A larger block is reused as it is, so its size can exceed what the current frame needs.
    if (block && CwlGetPtrSize(block) >= bytes)
        return true;
    if (bytes > UINT32_MAX)
        return false;
    // Allocated before the old block is released, so a failure leaves the caller's block intact.
    // On success the old contents are gone and older copies of the pointer are stale.
    CwlPtr made = CwlNewPtr(uint32_t(bytes));
    if (!made)
        return false;
    if (block)
        CwlDisposePtr(block);
    block = made;
    return true;
}

} // namespace

// Owns its three blocks, so a block taken out of it must be replaced by null if it is to outlive
// the object.
DecorationScratch::~DecorationScratch()
{
    for (CwlPtr p : {alpha1, alpha2, mask})
        if (p)
            CwlDisposePtr(p);
}

bool SaveAlphaInto(VOviHandle frame, CwlPtr& block)
{
    LockedFrame f(frame);
    // One channel per pixel is stored: a 1920 x 1080 frame takes 2,073,600 bytes at 8 bits and
    // four times that as float. The frame is tested first, so an unusable one never causes an
    // allocation.
    if (!f.ok() || !FitBlock(block, f.Count() * f.mLayout.channelSize))
        return false;
    auto* out = reinterpret_cast<uint8_t*>(block);
    if (f.mLayout.isFloat)
        SaveAlphaFloat(f, out);
    else if (f.mLayout.channelSize == 2)
        Alpha16::Save(f, reinterpret_cast<uint16_t*>(out));
    else
        Alpha8::Save(f, out);
    return true;
}

CwlPtr SaveAlpha(VOviHandle frame)
{
    CwlPtr block = nullptr;
    // Nothing can fail after the block is allocated, so a false result means there is none to
    // free. Otherwise the caller owns the returned block.
    return SaveAlphaInto(frame, block) ? block : nullptr;
}

void RestoreAlpha(CwlPtr saved, VOviHandle frame)
{
    LockedFrame f(frame);
    // The block carries no record of its format or dimensions and only its size is tested. It must
    // come from a frame of the same layout, width and height, or the values land on the wrong
    // pixels.
    if (!f.ok() || !saved || CwlGetPtrSize(saved) < f.Count() * f.mLayout.channelSize)
        return;
    const auto* in = reinterpret_cast<const uint8_t*>(saved);
    if (f.mLayout.isFloat)
        RestoreAlphaFloat(f, in);
    else if (f.mLayout.channelSize == 2)
        Alpha16::Restore(f, reinterpret_cast<const uint16_t*>(in));
    else
        Alpha8::Restore(f, in);
}

bool MakeCoverageMaskInto(VOviHandle frame, CwlPtr& block)
{
    LockedFrame f(frame);
    // One byte per pixel for every format, unlike saved alpha, which grows with the channel size.
    if (!f.ok() || !FitBlock(block, f.Count()))
        return false;
    auto* out = reinterpret_cast<uint8_t*>(block);
    if (f.mLayout.isFloat)
        CoverageFloat(f, out);
    else if (f.mLayout.channelSize == 2)
        Alpha16::Coverage(f, out);
    else
        Alpha8::Coverage(f, out);
    return true;
}

CwlPtr MakeCoverageMask(VOviHandle frame)
{
    CwlPtr block = nullptr;
    return MakeCoverageMaskInto(frame, block) ? block : nullptr;
}

// Each pass widens the border by one pixel on both sides of the edge. A mask row 0 0 0 255 255 255
// becomes 0 0 255 255 0 0 after the first pass and 0 255 255 255 255 0 after the second.
void DrawBorder(VOviHandle frame, CwlPtr mask, float red, float green, float blue, uint8_t passes)
{
    if (passes == 0)
        return;
    LockedFrame f(frame);
    if (!f.ok() || !MaskFits(mask, f))
        return;
    // Sixteen bytes hold the largest pixel in the layout table. The colour is converted once and
    // then copied to each border pixel.
    uint8_t value[16];
    if (FK::ConvertColorToPixelFormattedData(FK::GetUnderlyingFrameKitPixelFormat(frame), 1.0f, red, green, blue,
                                             value) < 0)
        return;
    const uint32_t ps = f.mLayout.pixelSize;
    auto* m = reinterpret_cast<uint8_t*>(mask);
    for (uint32_t pass = 0; pass < passes; ++pass) {
        // Rebuilt for each pass so that it starts from the mask the previous pass left.
        NeighbourhoodWindow window(m, f.mWidth, f.mWidth, f.mHeight, 1);
        for (int32_t y = 0; y < f.mHeight; ++y) {
            uint8_t* mrow = m + size_t(y) * size_t(f.mWidth);
            uint8_t* prow = f.Row(y);
            for (int32_t x = 0; x < f.mWidth; ++x) {
                if (IsEdge(window, x)) {
                    std::memcpy(prow + size_t(x) * ps, value, ps);
                    mrow[x] = 255;
                } else if (pass == 0) {
                    // The first pass clears everything off the edge, turning the mask from
                    // coverage into the border line. Later passes must keep what is already
                    // marked, or the border would not grow.
                    mrow[x] = 0;
                }
            }
            // Comes after row y is finished. The row loaded here has not been written in this
            // pass, except after the last row, when the window is no longer read.
            window.Advance(y);
        }
    }
}

void SmoothEdges(VOviHandle frame, CwlPtr mask, uint8_t passes)
{
    if (passes == 0)
        return;
    LockedFrame f(frame);
    if (!f.ok() || !MaskFits(mask, f))
        return;
    const DecorationLayout& L = f.mLayout;
    const size_t ps = L.pixelSize;
    auto* m = reinterpret_cast<uint8_t*>(mask);
    for (uint32_t pass = 0; pass < passes; ++pass) {
        NeighbourhoodWindow mw(m, f.mWidth, f.mWidth, f.mHeight, 1);
        // Pixels are read from these copies, so a neighbour already smoothed in this pass does not
        // feed into the next one.
        NeighbourhoodWindow pw(f.mPixels, f.mStride, f.mWidth, f.mHeight, ps);
        for (int32_t y = 0; y < f.mHeight; ++y) {
            uint8_t* mrow = m + size_t(y) * size_t(f.mWidth);
            uint8_t* prow = f.Row(y);
            for (int32_t x = 0; x < f.mWidth; ++x) {
                if (!IsEdge(mw, x)) {
                    // Cleared on every pass, unlike in DrawBorder, so the mask holds just the
                    // latest edges. From 0 255 255 255 255 0 the next pass gives 255 255 0 0 255
                    // 255, and the smoothing moves outwards.
                    mrow[x] = 0;
                    continue;
                }
                mrow[x] = 255;
                // At the first and last column the left and right neighbours are the window's
                // repeated elements, so no special case is needed.
                const uint8_t* c = pw.Centre() + size_t(x) * ps;
                uint8_t* out = prow + size_t(x) * ps;
                const uint8_t* u = pw.Above() + size_t(x) * ps;
                const uint8_t* d = pw.Below() + size_t(x) * ps;
                if (L.isFloat)
                    SmoothPixel<float>(out, c, c - ps, c + ps, u, d);
                else if (L.channelSize == 2)
                    SmoothPixel<uint16_t>(out, c, c - ps, c + ps, u, d);
                else
                    SmoothPixel<uint8_t>(out, c, c - ps, c + ps, u, d);
            }
            // Both windows must advance together, or the edge test and the pixels would refer to
            // different rows.
            mw.Advance(y);
            pw.Advance(y);
        }
    }
}

} // namespace Zq
