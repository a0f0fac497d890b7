// DV frames: decoded by libavcodec's DV decoder (in the module of
// DvModule.h) into planar YUV, each pixel taking the chroma of its own
// sample (as the decoder's own RGB output does): at the coded size widened
// or converted line by line into the caller's rows, at another size widened
// to 'vuya' and scaled by the renderer's own paths.
#include <emmintrin.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "DvModule.h"
#include "Formats.h"
#include "LazyModule/LazyModule.h"
#include "PixelRender/PixelRender.h"
#include "Scale.h"

namespace pxr::dv {

bool OpenModule(const std::string& path, Entries& out, std::string& error)
{
    void *open = nullptr, *close = nullptr, *decode = nullptr;
    if (!lazymodule::Open(path, "the DV decoder module",
                          {{"PxrDvOpen", &open}, {"PxrDvClose", &close}, {"PxrDvDecode", &decode}}, error))
        return false;
    out.open = reinterpret_cast<PxrDvOpenFunc>(open);
    out.close = reinterpret_cast<PxrDvCloseFunc>(close);
    out.decode = reinterpret_cast<PxrDvDecodeFunc>(decode);
    return true;
}

const Entries* Module()
{
    // Opened once and kept: decoders given back to the pool at exit still
    // call into it.
    static const Entries* module = lazymodule::OpenBeside<Entries>(reinterpret_cast<void*>(&PXR_ConvertDV),
                                                                   kModuleFileName, "PixelRender", OpenModule);
    return module;
}

} // namespace pxr::dv

namespace {

struct Decoder {
    const pxr::dv::Entries* module = nullptr;
    void* codec = nullptr;         // the module's decoder
    std::vector<uint8_t> vuya;     // kept: a fresh picture every frame costs its page faults
    pxr::FloatImage coded, scaled; // the float path's pictures for 'bgra' at another size, kept alike
    std::vector<int16_t> cb16, cr16;
    ~Decoder()
    {
        if (codec)
            module->close(codec);
    }
    bool Open()
    {
        module = pxr::dv::Module();
        codec = module ? module->open() : nullptr;
        return codec != nullptr;
    }
};

// Decoders kept for reuse: each call takes one, so frames of several clips
// decode at once, and gives it back. No thread-local storage: a module
// that can be unloaded must not leave any behind in the process's threads.
class PooledDecoder {
public:
    PooledDecoder()
    {
        {
            std::lock_guard<std::mutex> g(Pool().lock);
            if (!Pool().idle.empty()) {
                mDecoder = std::move(Pool().idle.back());
                Pool().idle.pop_back();
            }
        }
        if (!mDecoder) {
            auto d = std::make_unique<Decoder>();
            if (d->Open())
                mDecoder = std::move(d);
        }
    }
    ~PooledDecoder()
    {
        if (!mDecoder)
            return;
        std::lock_guard<std::mutex> g(Pool().lock);
        Pool().idle.push_back(std::move(mDecoder));
    }
    PooledDecoder(const PooledDecoder&) = delete;
    PooledDecoder& operator=(const PooledDecoder&) = delete;
    Decoder* get() const { return mDecoder.get(); }

private:
    struct Idle {
        std::mutex lock;
        std::vector<std::unique_ptr<Decoder>> idle;
    };
    // Lives as long as the process: decoders given back at exit stay valid.
    static Idle& Pool()
    {
        static auto* pool = new Idle;
        return *pool;
    }
    std::unique_ptr<Decoder> mDecoder;
};

// One line as 'vuya', each pixel with the chroma sample of its own block
// (chroma shift cx: 0, 1 or 2).
void WidenRow(const uint8_t* py, const uint8_t* pu, const uint8_t* pv, int cx, int w, uint8_t* out)
{
    const __m128i opaque = _mm_set1_epi8(char(0xFF));
    auto spread = [cx](const uint8_t* c) {
        if (cx == 0)
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
        if (cx == 1) {
            const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c));
            return _mm_unpacklo_epi8(v, v);
        }
        int32_t four;
        std::memcpy(&four, c, 4);
        const __m128i v = _mm_cvtsi32_si128(four);
        const __m128i twice = _mm_unpacklo_epi8(v, v);
        return _mm_unpacklo_epi8(twice, twice);
    };
    int x = 0;
    for (; x + 16 <= w; x += 16) {
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(py + x));
        const __m128i v = spread(pv + (x >> cx)), u = spread(pu + (x >> cx));
        const __m128i vuLo = _mm_unpacklo_epi8(v, u), vuHi = _mm_unpackhi_epi8(v, u);
        const __m128i yaLo = _mm_unpacklo_epi8(y, opaque), yaHi = _mm_unpackhi_epi8(y, opaque);
        auto* o = reinterpret_cast<__m128i*>(out + 4 * x);
        _mm_storeu_si128(o + 0, _mm_unpacklo_epi16(vuLo, yaLo));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(vuLo, yaLo));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(vuHi, yaHi));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(vuHi, yaHi));
    }
    for (; x < w; ++x) {
        out[4 * x + 0] = pv[x >> cx];
        out[4 * x + 1] = pu[x >> cx];
        out[4 * x + 2] = py[x];
        out[4 * x + 3] = 255;
    }
}

} // namespace

extern "C" PXR_EXPORT int32_t PXR_ConvertDV(const void* coded, uint32_t codedBytes, uint32_t sourceCode, void* dst,
                                            int32_t dstRowBytes, PixelRenderPixelFormat dstFormat, int32_t width,
                                            int32_t height, int32_t quality)
{
    if (!coded || codedBytes == 0 || !dst || width <= 0 || height <= 0 ||
        (sourceCode != 0x1000021 && sourceCode != 0x2000021))
        return kPXR_ErrBadArgument;
    if (dstFormat != kPXR_BGRA_8u && dstFormat != kPXR_VUYA_8u)
        return kPXR_ErrUnsupportedFormat;
    const int64_t rowBytes = int64_t(width) * 4;
    if (dstRowBytes != rowBytes && dstRowBytes != -rowBytes)
        return kPXR_ErrBadArgument;
    const PooledDecoder held;
    Decoder* d = held.get();
    if (!d)
        return kPXR_ErrNoMemory;
    PxrDvPicture picture{};
    const int32_t decoded = d->module->decode(d->codec, coded, codedBytes, &picture);
    if (decoded != kPxrDvOk)
        return decoded == kPxrDvBadFrame ? kPXR_ErrBadArgument : kPXR_ErrUnsupportedFormat;
    const PxrDvPicture* f = &picture;
    const int sw = f->width, sh = f->height;
    const int cx = f->chromaShiftX, cy = f->chromaShiftY;
    if (cx > 2)
        return kPXR_ErrUnsupportedFormat;
    // At the coded size each line goes straight into the caller's rows; an
    // 'bgra' line in fixed point from the planes, with no 'vuya' picture
    // between them (it costs a pass over memory for nothing).
    uint8_t* const out = static_cast<uint8_t*>(dst);
    if (sw == width && sh == height) {
        if (dstFormat == kPXR_VUYA_8u) {
            for (int y = 0; y < sh; ++y)
                WidenRow(f->data[0] + ptrdiff_t(y) * f->linesize[0], f->data[1] + ptrdiff_t(y >> cy) * f->linesize[1],
                         f->data[2] + ptrdiff_t(y >> cy) * f->linesize[2], cx, sw, out + ptrdiff_t(y) * dstRowBytes);
            return kPXR_NoErr;
        }
        d->cb16.resize(size_t(sw));
        d->cr16.resize(size_t(sw));
        for (int y = 0; y < sh; ++y)
            pxr::PlanarBlockRowToBgra(f->data[0] + ptrdiff_t(y) * f->linesize[0],
                                      f->data[1] + ptrdiff_t(y >> cy) * f->linesize[1],
                                      f->data[2] + ptrdiff_t(y >> cy) * f->linesize[2], cx, sw, false, d->cb16.data(),
                                      d->cr16.data(), out + ptrdiff_t(y) * dstRowBytes);
        return kPXR_NoErr;
    }
    // Another size: the coded picture as 'vuya', top line first, then
    // converted and scaled straight into the caller's rows.
    d->vuya.resize(size_t(sw) * size_t(sh) * 4);
    for (int y = 0; y < sh; ++y)
        WidenRow(f->data[0] + ptrdiff_t(y) * f->linesize[0], f->data[1] + ptrdiff_t(y >> cy) * f->linesize[1],
                 f->data[2] + ptrdiff_t(y >> cy) * f->linesize[2], cx, sw, d->vuya.data() + size_t(y) * size_t(sw) * 4);
    if (dstFormat == kPXR_VUYA_8u)
        return PXR_ScaleConvert(d->vuya.data(), sw * 4, sw, sh, kPXR_VUYA_8u, 0, dst, dstRowBytes, width, height,
                                dstFormat, 0, quality);
    // 'bgra': the scaled conversion's float path, step for step, over the
    // decoder's own float pictures.
    pxr::Picture s{d->vuya.data(), sw * 4, sw, sh, {}}, o{out, dstRowBytes, width, height, {}};
    if (!pxr::Describe(kPXR_VUYA_8u, s.info) || !pxr::Describe(dstFormat, o.info))
        return kPXR_ErrUnsupportedFormat;
    try {
        d->coded.resize(size_t(sw) * size_t(sh) * 4);
        d->scaled.resize(size_t(width) * size_t(height) * 4);
    } catch (const std::bad_alloc&) {
        return kPXR_ErrNoMemory;
    }
    pxr::DecodePicture(s, d->coded.data(), quality);
    pxr::ScaleFloat(d->coded.data(), sw, sh, d->scaled.data(), width, height, quality);
    pxr::TransformSpace(d->scaled.data(), d->scaled.size() / 4, s.info, o.info);
    pxr::EncodePicture(o, d->scaled.data());
    return kPXR_NoErr;
}
