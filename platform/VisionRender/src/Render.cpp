#include "Render.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "FrameKit/Vovi.h"
#include "Kvx/Keyframe.h"
#include "PixelRender/PixelRender.h"
#include "QDR/ObjectImpl.h"

namespace Zq::render {

using qelmediatypes::FrameRate;
using qelmediatypes::PixelAspectRatio;
using qelmediatypes::TickTime;

namespace {

// Nested sequences deeper than this are a cycle or a mistake.
constexpr int kMaxDepth = 16;

std::mutex sFailureLock;
std::optional<RenderFailure> sLastFailure;

// Noted where a step fails, not where its result is passed on, so the
// innermost step is the one named.
QDR::Result NoteFailure(QDR::Result r, const char* step, const zereviz::UTF16String& file = {})
{
    std::lock_guard<std::mutex> lock(sFailureLock);
    sLastFailure = RenderFailure{step, file, r};
    return r;
}

zereviz::UTF16String MediaPath(const BE::IClipRef& clip)
{
    BE::IMediaRef media = clip ? clip->GetMedia() : BE::IMediaRef();
    return media ? media->GetPath() : zereviz::UTF16String();
}

struct Target {
    int32_t width = 0, height = 0;
    PixelAspectRatio par;
    int32_t quality = 3;
    qelmediatypes::FieldType field = 0;
};

class RenderContext : public QDR::ObjectImpl<RenderContext, BE::IRenderContext> {
public:
    explicit RenderContext(const BE::RenderParams& p) : mParams(p) {}
    const BE::RenderParams& GetRenderParams() override { return mParams; }
    QDR::InterfaceRef<Kvx::IAbort> GetAbort() override { return {}; }

private:
    BE::RenderParams mParams;
};

// The pixel converter's quality for a render quality: draft renders (below
// 3) take the nearest pixel, the others filter, the better the higher.
int32_t PixelQuality(int32_t renderQuality) { return renderQuality < 3 ? 1 : renderQuality; }

// `overwrite`: the caller writes every pixel, so the frame is not cleared.
QDR::Result NewBGRA(int32_t w, int32_t h, PixelAspectRatio par, VideoFrameRef& out, bool overwrite = false)
{
    if (w <= 0 || h <= 0 || w > 32768 || h > 32768)
        return NoteFailure(kResultBadRenderRequest, "the pixel conversion");
    const int32_t made = overwrite ? FK::CreateVideoFrameToOverwrite(out, Kvx::kPixelFormat_BGRA_4444_8u, w, h, par)
                                   : FK::CreateVideoFrame(out, Kvx::kPixelFormat_BGRA_4444_8u, w, h, par, false, false);
    if (made != 0 || !out)
        return NoteFailure(kResultBadRenderRequest, "the pixel conversion");
    return QDR::kSuccess;
}

void FillOpaqueBlack(const VideoFrameRef& f)
{
    const int32_t w = f->GetBounds().Width(), h = f->GetBounds().Height();
    auto* base = static_cast<uint8_t*>(f->GetPixels());
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(base + int64_t(y) * f->GetRowBytes());
        std::fill_n(row, w, 0xFF000000u); // B, G, R = 0, A = 255 in memory order
    }
}

// 8-bit packed 4:2:2 (UYVY or YUY2, either matrix) carries no alpha.
bool IsPacked422(const VideoFrameRef& frame)
{
    const int32_t f = int32_t(FK::BEToPXRPixelFormat(frame->GetPixelFormat())) & ~0x200;
    return f == kPXR_UYVY_8u || f == kPXR_YUY2_8u;
}

// The source frame fitted into the target: unchanged when it already has
// the size; scaled to fit with its display aspect kept (scaleToFit), or
// placed at its own pixel size, centred; the rest opaque black. An
// interpreted pixel aspect (`interpreted`, not the frame's own) is the one
// the fit keeps, at the frame's size too.
QDR::Result Fit(const VideoFrameRef& src, const Target& t, bool scaleToFit, VideoFrameRef& out,
                const PixelAspectRatio* interpreted = nullptr)
{
    const Kvx::FrameRect sb = src->GetBounds();
    const int32_t sw = sb.Width(), sh = sb.Height();
    if (sw <= 0 || sh <= 0)
        return NoteFailure(kResultSourceFailed, "the pixel conversion");
    const bool reshaped = scaleToFit && interpreted != nullptr;
    // At the frame's size a BGRA frame goes on as it is, and so does an
    // 8-bit 4:2:2 one (opaque, no alpha): the last step makes the format
    // asked for from it, so a YUV writer gets it without a trip through RGB.
    if (sw == t.width && sh == t.height && !reshaped &&
        (src->GetPixelFormat() == Kvx::kPixelFormat_BGRA_4444_8u || IsPacked422(src))) {
        out = src;
        return QDR::kSuccess;
    }
    Kvx::FrameRect from = sb, to;
    if (scaleToFit) {
        const PixelAspectRatio par = reshaped ? *interpreted : src->GetPixelAspectRatio();
        const double srcPar = par.ToDouble() > 0 ? par.ToDouble() : 1.0;
        const double dstPar = t.par.ToDouble() > 0 ? t.par.ToDouble() : 1.0;
        const double displayW = sw * srcPar / dstPar; // source width in target pixels
        const double s = std::min(t.width / displayW, double(t.height) / sh);
        const int32_t w = std::max(1, int32_t(std::lround(displayW * s)));
        const int32_t h = std::max(1, int32_t(std::lround(sh * s)));
        to = Kvx::FrameRect{(t.width - w) / 2, (t.height - h) / 2, (t.width - w) / 2 + w, (t.height - h) / 2 + h};
    } else {
        // One source pixel per target pixel; what does not fit is cut off
        // evenly on both sides.
        const int32_t w = std::min(sw, t.width), h = std::min(sh, t.height);
        from = Kvx::FrameRect{sb.left + (sw - w) / 2, sb.top + (sh - h) / 2, 0, 0};
        from.right = from.left + w;
        from.bottom = from.top + h;
        to = Kvx::FrameRect{(t.width - w) / 2, (t.height - h) / 2, (t.width - w) / 2 + w, (t.height - h) / 2 + h};
    }
    // The copy replaces every pixel of its rectangle: black is needed only
    // where the picture does not cover the frame. Between them every pixel
    // is written, so the frame is not cleared first.
    VideoFrameRef dst;
    if (const QDR::Result r = NewBGRA(t.width, t.height, t.par, dst, true); r < 0)
        return r;
    if (to.left > 0 || to.top > 0 || to.right < t.width || to.bottom < t.height)
        FillOpaqueBlack(dst);
    if (FK::VideoFrameManipulators::CopyRect(src, from, dst, to, PixelQuality(t.quality), 3) < 0)
        return NoteFailure(kResultSourceFailed, "the pixel conversion");
    out = dst;
    return QDR::kSuccess;
}

QDR::Result RenderSequence(const BE::ISequenceRef& seq, TickTime time, const Target& t, VideoFrameRef& out, int depth);

// Planar 4:2:0 frames carry no alpha; converted to BGRA they are opaque.
bool HasNoAlpha(const VideoFrameRef& frame)
{
    void* planes[3] = {};
    int32_t rowBytes[3] = {};
    return PXR_GetPlanarBuffers(frame->GetPixels(), frame->GetRowBytes(), frame->GetBounds().Height(),
                                FK::BEToPXRPixelFormat(frame->GetPixelFormat()), planes, rowBytes) == 0;
}

// Whether both pixels of an 8-byte pair are opaque.
inline bool PairOpaque(uint64_t two) { return (two & 0xFF000000FF000000ull) == 0xFF000000FF000000ull; }

// One pixel over opaque black: its colours weighted by its alpha.
inline void PixelOverBlack(const uint8_t* s, uint8_t* d)
{
    const uint32_t a = s[3];
    for (int c = 0; c < 3; ++c)
        d[c] = uint8_t((s[c] * a + 127) / 255);
    d[3] = 255;
}

#if defined(__SSE2__)
// PixelOverBlack for four pixels, the same bytes: c a + 127 stays below
// 65535 in 16 bits, where (x + (x >> 8) + 1) >> 8 is x / 255 rounded down.
inline __m128i FourOverBlack(__m128i v)
{
    const __m128i zero = _mm_setzero_si128();
    auto weighed = [&](__m128i px) {
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(px, 0xFF), 0xFF);
        const __m128i x = _mm_add_epi16(_mm_mullo_epi16(px, a), _mm_set1_epi16(127));
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), _mm_set1_epi16(1)), 8);
    };
    const __m128i colour = _mm_packus_epi16(weighed(_mm_unpacklo_epi8(v, zero)), weighed(_mm_unpackhi_epi8(v, zero)));
    return _mm_or_si128(colour, _mm_set1_epi32(int32_t(0xFF000000u)));
}
#endif

// The clip over the sequence's opaque black: colours weighted by their
// alpha. Only the pixels the picture does not cover (alpha below 255) are
// composed; an opaque frame goes on as it is. A frame of this render
// (`owned`) is composed in place; another (perhaps an importer's cached
// one) is copied first.
QDR::Result OverBlack(const VideoFrameRef& frame, bool owned, VideoFrameRef& out)
{
    out = frame;
    if (frame->GetPixelFormat() != Kvx::kPixelFormat_BGRA_4444_8u)
        return QDR::kSuccess;
    const int32_t w = frame->GetBounds().Width(), h = frame->GetBounds().Height();
    auto* base = static_cast<uint8_t*>(frame->GetPixels());
    const int32_t rb = frame->GetRowBytes();
    // A row is opaque when the AND of its pixels has 255 in the alpha byte:
    // eight bytes (two pixels) an operation, four running ANDs, no branch
    // per pixel.
    auto rowOpaque = [w](const uint8_t* row) {
        uint64_t all[4] = {~0ull, ~0ull, ~0ull, ~0ull};
        const int32_t pairs = w / 2;
        int32_t i = 0;
        for (; i + 4 <= pairs; i += 4)
            for (int k = 0; k < 4; ++k) {
                uint64_t two;
                std::memcpy(&two, row + 8 * size_t(i + k), 8);
                all[k] &= two;
            }
        for (; i < pairs; ++i) {
            uint64_t two;
            std::memcpy(&two, row + 8 * size_t(i), 8);
            all[0] &= two;
        }
        const uint64_t both = all[0] & all[1] & all[2] & all[3];
        return PairOpaque(both) && (w % 2 == 0 || row[4 * (w - 1) + 3] == 255);
    };
    int32_t first = 0;
    while (first < h && rowOpaque(base + int64_t(first) * rb))
        ++first;
    if (first == h)
        return QDR::kSuccess;
    uint8_t* dst = base;
    int64_t drb = rb;
    VideoFrameRef flat;
    if (!owned) {
        if (const QDR::Result r = NewBGRA(w, h, frame->GetPixelAspectRatio(), flat, true); r < 0)
            return r;
        dst = static_cast<uint8_t*>(flat->GetPixels());
        drb = flat->GetRowBytes();
    }
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = base + int64_t(y) * rb;
        uint8_t* d = dst + int64_t(y) * drb;
        if (!owned)
            std::memcpy(d, s, size_t(w) * 4);
        if (y < first)
            continue;
        int32_t x = 0;
        for (; x + 2 <= w; x += 2) {
            uint64_t two;
            std::memcpy(&two, s + 4 * size_t(x), 8);
            if (PairOpaque(two))
                continue;
            // Clear pixels are the black itself, whatever their colour bytes.
            if ((two & 0xFF000000FF000000ull) == 0) {
                const uint64_t black = 0xFF000000FF000000ull;
                std::memcpy(d + 4 * size_t(x), &black, 8);
                continue;
            }
            PixelOverBlack(s + 4 * size_t(x), d + 4 * size_t(x));
            PixelOverBlack(s + 4 * size_t(x + 1), d + 4 * size_t(x + 1));
        }
        if (x < w)
            PixelOverBlack(s + 4 * size_t(x), d + 4 * size_t(x));
    }
    if (flat) {
        flat->SetFieldType(frame->GetFieldType());
        flat->SetComplete(true);
        out = flat;
    }
    return QDR::kSuccess;
}

// An effect's result cut back to the layer it was given: a result grown
// past the layer (a blur's expanded output) holds the layer's picture at
// its origin, and only that rectangle goes on.
QDR::Result CutToLayer(const VideoFrameRef& result, const Kvx::FrameRect& layer, VideoFrameRef& out)
{
    const Kvx::FrameRect rb = result->GetBounds();
    if (rb.Width() == layer.Width() && rb.Height() == layer.Height()) {
        out = result;
        return QDR::kSuccess;
    }
    const Kvx::FramePoint o = result->GetOrigin();
    const int32_t ox = o.x > 0 ? o.x : 0, oy = o.y > 0 ? o.y : 0;
    const Kvx::FrameRect from{ox, oy, ox + layer.Width(), oy + layer.Height()};
    // Where the result holds the whole rectangle the copy writes every
    // pixel, so the frame is not cleared first.
    const bool whole = from.right <= rb.right && from.bottom <= rb.bottom && rb.left <= 0 && rb.top <= 0;
    VideoFrameRef cut;
    const int32_t made = whole ? FK::CreateVideoFrameToOverwrite(cut, result->GetPixelFormat(), layer.Width(),
                                                                 layer.Height(), result->GetPixelAspectRatio())
                               : FK::CreateVideoFrame(cut, result->GetPixelFormat(), layer.Width(), layer.Height(),
                                                      result->GetPixelAspectRatio(), true, false);
    if (made != 0 || !cut)
        return kResultBadRenderRequest;
    if (FK::VideoFrameManipulators::CopyRect(result, from, cut, cut->GetBounds(), 1, 3) < 0)
        return kResultSourceFailed;
    cut->SetFieldType(result->GetFieldType());
    cut->SetComplete(true);
    out = cut;
    return QDR::kSuccess;
}

// CutOverBlack's answer where the result does not hold the whole layer.
constexpr QDR::Result kResultNotCut = 1;

// CutToLayer and then OverBlack in one pass: each line of the layer read
// from the result once and written once, opaque pixels copied, the others
// weighted by their alpha. The same bytes as the two steps.
QDR::Result CutOverBlack(const VideoFrameRef& result, const Kvx::FrameRect& layer, VideoFrameRef& out)
{
    const Kvx::FrameRect rb = result->GetBounds();
    const Kvx::FramePoint o = result->GetOrigin();
    const int32_t ox = o.x > 0 ? o.x : 0, oy = o.y > 0 ? o.y : 0;
    const int32_t w = layer.Width(), h = layer.Height();
    if (rb.left != 0 || rb.top != 0 || ox + w > rb.right || oy + h > rb.bottom || w <= 0 || h <= 0)
        return kResultNotCut;
    VideoFrameRef flat;
    if (const QDR::Result r = NewBGRA(w, h, result->GetPixelAspectRatio(), flat, true); r < 0)
        return r;
    const auto* base = static_cast<const uint8_t*>(result->GetPixels());
    auto* dst = static_cast<uint8_t*>(flat->GetPixels());
    const int64_t srb = result->GetRowBytes(), drb = flat->GetRowBytes();
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = base + int64_t(oy + y) * srb + 4 * int64_t(ox);
        uint8_t* d = dst + int64_t(y) * drb;
        int32_t x = 0;
#if defined(__SSE2__)
        // Four pixels a step: opaque ones as they are, clear ones black.
        const __m128i alphas = _mm_set1_epi32(int32_t(0xFF000000u));
        for (; x + 4 <= w; x += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * size_t(x)));
            const __m128i a = _mm_and_si128(v, alphas);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, alphas)) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * size_t(x)), v);
            } else if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128())) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * size_t(x)), alphas);
            } else {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * size_t(x)), FourOverBlack(v));
            }
        }
#endif
        // Clear pixels are the black itself, whatever their colour bytes;
        // opaque ones stay as they are (PixelOverBlack keeps them).
        for (; x < w; ++x) {
            if (s[4 * x + 3] == 0) {
                const uint32_t black = 0xFF000000u;
                std::memcpy(d + 4 * size_t(x), &black, 4);
            } else {
                PixelOverBlack(s + 4 * size_t(x), d + 4 * size_t(x));
            }
        }
    }
    flat->SetFieldType(result->GetFieldType());
    flat->SetComplete(true);
    out = flat;
    return QDR::kSuccess;
}

// The motion component's values as the effect host reads them: position
// (frame-relative) and anchor point (layer-relative) as fractions, scale
// height and width in percent (Uniform Scale takes the height for both),
// rotation in degrees.
struct MotionValues {
    double positionX = 0.5, positionY = 0.5;
    double anchorX = 0.5, anchorY = 0.5;
    double scaleX = 1.0, scaleY = 1.0;
    double rotation = 0.0;

    bool IsIdentity() const
    {
        return positionX == 0.5 && positionY == 0.5 && anchorX == 0.5 && anchorY == 0.5 && scaleX == 1.0 &&
               scaleY == 1.0 && std::fmod(rotation, 360.0) == 0.0;
    }
};

bool ReadMotionValues(const std::vector<BE::IComponentParamRef>& params, TickTime time, MotionValues& out)
{
    if (params.size() < 6)
        return false;
    BE::ValueHolder v[6];
    for (size_t i = 0; i < 6; ++i) {
        if (!params[i])
            return false;
        v[i] = params[i]->GetValueAtTime(time);
    }
    auto point = [](const BE::ValueHolder& h, double& x, double& y) {
        auto* k = dynamic_cast<const Kvx::PointKeyframe*>(h.get());
        if (k) {
            x = k->GetValue().x;
            y = k->GetValue().y;
        }
        return k != nullptr;
    };
    auto number = [](const BE::ValueHolder& h, double& out) {
        if (auto* d = dynamic_cast<const Kvx::Keyframe<double>*>(h.get()))
            out = d->GetValue();
        else if (auto* f = dynamic_cast<const Kvx::Keyframe<float>*>(h.get()))
            out = f->GetValue();
        else if (auto* b = dynamic_cast<const Kvx::Keyframe<bool>*>(h.get()))
            out = b->GetValue() ? 1.0 : 0.0;
        else
            return false;
        return true;
    };
    double height = 100, width = 100, uniform = 1;
    if (!point(v[0], out.positionX, out.positionY) || !point(v[5], out.anchorX, out.anchorY) || !number(v[1], height) ||
        !number(v[2], width) || !number(v[3], uniform) || !number(v[4], out.rotation))
        return false;
    out.scaleY = height / 100.0;
    out.scaleX = uniform != 0.0 ? out.scaleY : width / 100.0;
    return true;
}

// The frame mapped through the motion values onto a transparent black frame
// of the target's size. Everything is in picture coordinates, top line
// first: the bitmaps address host frames from their last memory row.
QDR::Result ApplyMotion(const VideoFrameRef& frame, const MotionValues& m, const Target& t, VideoFrameRef& out)
{
    const Kvx::FrameRect fb = frame->GetBounds();
    const int32_t lw = fb.Width(), lh = fb.Height();
    if (m.IsIdentity() && lw == t.width && lh == t.height) {
        out = frame;
        return QDR::kSuccess;
    }
    VideoFrameRef src = frame;
    if (frame->GetPixelFormat() != Kvx::kPixelFormat_BGRA_4444_8u) {
        if (const QDR::Result r = ConvertToFormats(frame, {Kvx::kPixelFormat_BGRA_4444_8u}, t.quality, src); r < 0)
            return r;
    }
    VideoFrameRef dst;
    if (const QDR::Result r = NewBGRA(t.width, t.height, t.par, dst); r < 0)
        return r;
    for (int32_t y = 0; y < t.height; ++y)
        std::memset(static_cast<uint8_t*>(dst->GetPixels()) + int64_t(y) * dst->GetRowBytes(), 0, size_t(t.width) * 4);
    // The map is taken in display space, so rotation keeps shapes on
    // non-square pixels.
    const double par = t.par.ToDouble() > 0 ? t.par.ToDouble() : 1.0;
    const double a = m.rotation * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
    auto map = [&](double x, double y, FK_Point& q) {
        const double dx = (x - m.anchorX * lw) * par * m.scaleX, dy = (y - m.anchorY * lh) * m.scaleY;
        const double rx = dx * c - dy * s, ry = dx * s + dy * c;
        const double qx = rx / par + m.positionX * t.width, qy = ry + m.positionY * t.height;
        // Within what 16.16 holds.
        q.x = int32_t(std::lround(std::clamp(qx, -32000.0, 32000.0) * 65536.0));
        q.y = int32_t(std::lround(std::clamp(qy, -32000.0, 32000.0) * 65536.0));
    };
    FK_Point quad[4];
    map(0, 0, quad[0]);
    map(lw, 0, quad[1]);
    map(lw, lh, quad[2]);
    map(0, lh, quad[3]);
    auto lastRow = [](const VideoFrameRef& f, int32_t h) {
        return static_cast<uint8_t*>(f->GetPixels()) + int64_t(h - 1) * f->GetRowBytes();
    };
    const FK_Bitmap from{lastRow(src, lh), -src->GetRowBytes(), FK_Rect{0, 0, lw, lh}};
    FK_Bitmap to{lastRow(dst, t.height), -dst->GetRowBytes(), FK_Rect{0, 0, t.width, t.height}};
    // A degenerate map (a scale of 0) draws nothing.
    bn_DistortFixed(&from, &from.bounds, &to, quad);
    out = dst;
    return QDR::kSuccess;
}

// The clip's own frame at a time of the clip: from its media, or its
// nested sequence at that sequence's size. `interpreted` (when asked for)
// tells whether the media's pixel aspect was interpreted away from the
// frame's own, and which it is: the importer's frames keep the file's.
QDR::Result ClipSourceFrame(const BE::IClipRef& clip, TickTime clipTime, VideoFrameRef& out, int depth,
                            std::optional<PixelAspectRatio>* interpreted = nullptr)
{
    if (BE::ISequenceRef nested = BE::MasterClipUtils::GetSequence(clip->GetMasterClip())) {
        const BE::FrameRect r = nested->GetFrameRect();
        Target t;
        t.width = r.Width();
        t.height = r.Height();
        t.par = nested->GetPixelAspectRatio();
        return RenderSequence(nested, clipTime, t, out, depth + 1);
    }
    BE::IMediaRef media = clip->GetMedia();
    BE::IVideoSourceRef vs = media ? media->GetVideoSource() : BE::IVideoSourceRef();
    if (!vs)
        return NoteFailure(kResultSourceFailed, "importing the frame",
                           media ? media->GetPath() : zereviz::UTF16String());
    // An interpreted rate keeps the frames and changes their times.
    const FrameRate played = vs->GetFrameRate(), original = vs->GetOriginalFrameRate();
    TickTime mediaTime = clipTime;
    if (played.GetTicksPerFrame() > 0 && original.GetTicksPerFrame() > 0 && !(played == original))
        mediaTime = TickTime(clipTime.ToFrame64(played), original);
    const QDR::Result r = vs->GetFrame(mediaTime, out);
    if (r < 0 || !out)
        return NoteFailure(r < 0 ? r : kResultSourceFailed, "importing the frame", media->GetPath());
    auto reading = QDR::QueryInterfaceRef<BE::IVideoStreamInterpretation>(vs);
    if (interpreted != nullptr && reading && reading->IsPixelAspectRatioOverridden()) {
        const PixelAspectRatio par = reading->GetOverridingPixelAspectRatio();
        if (par.ToDouble() > 0 && !(par == out->GetPixelAspectRatio()))
            *interpreted = par;
    }
    return QDR::kSuccess;
}

// Renders through effects hold several layer-sized frames each (the
// converted layer, each effect's output and its grown frame, a blur's
// copies and lines), so the frames rendering side by side through effects
// are bounded by their memory, not only by the frames in flight: past the
// budget a render waits for others to finish; two always run. The
// effects' own threads use the processors the waiting renders leave.
class EffectBudget {
public:
    static constexpr int64_t kBytes = int64_t(192) << 20;
    // Renders let in whatever their size: large frames still share the processors.
    static constexpr int32_t kAlwaysRunning = 2;
    // What one render through effects holds at its peak, in layers.
    static constexpr int64_t kLayersHeld = 6;

    void Acquire(int64_t bytes)
    {
        std::unique_lock<std::mutex> lock(mLock);
        mFree.wait(lock, [&] { return mRunning < kAlwaysRunning || mUsed + bytes <= kBytes; });
        mUsed += bytes;
        ++mRunning;
    }
    void Release(int64_t bytes)
    {
        {
            std::lock_guard<std::mutex> lock(mLock);
            mUsed -= bytes;
            --mRunning;
        }
        mFree.notify_all();
    }

private:
    std::mutex mLock;
    std::condition_variable mFree;
    int64_t mUsed = 0;
    int32_t mRunning = 0;
};

EffectBudget& Effects()
{
    static auto* budget = new EffectBudget; // lives as long as the process
    return *budget;
}

// Whether this thread's render holds a share: a render an effect asks for
// inside its own (a frame of another time) runs on that share.
thread_local bool tHoldsShare = false;

// A share of the budget, held until the render is done.
class EffectShare {
public:
    EffectShare() = default;
    EffectShare(const EffectShare&) = delete;
    EffectShare& operator=(const EffectShare&) = delete;
    ~EffectShare()
    {
        if (mBytes > 0) {
            tHoldsShare = false;
            Effects().Release(mBytes);
        }
    }
    void Take(const Kvx::FrameRect& layer)
    {
        if (mBytes > 0 || tHoldsShare)
            return;
        mBytes = std::max<int64_t>(1, int64_t(layer.Width()) * layer.Height() * 4 * EffectBudget::kLayersHeld);
        Effects().Acquire(mBytes);
        tHoldsShare = true;
    }

private:
    int64_t mBytes = 0;
};

// The clip of a track item at a sequence time, fitted and through its effects.
QDR::Result RenderClipItem(const BE::ITrackItemRef& item, const BE::IClipTrackItemRef& clipItem, const FrameRate& rate,
                           TickTime time, const Target& t, VideoFrameRef& out, int depth)
{
    BE::IChildClipRef child = clipItem->GetChildClip();
    BE::IClipRef clip = child ? child->GetClip() : BE::IClipRef();
    if (!clip)
        return kResultSourceFailed;
    const TickTime itemTime = time - item->GetStart();
    VideoFrameRef source;
    std::optional<PixelAspectRatio> interpreted;
    if (const QDR::Result r = ClipSourceFrame(clip, child->GetInPoint() + itemTime, source, depth, &interpreted); r < 0)
        return r;
    auto options = QDR::QueryInterfaceRef<BE::IVideoClipOptions>(clip);
    const bool scaleToFrame = options && options->GetScaleToFrameSize();
    // The effects work on the layer (the source frame at its own size);
    // the intrinsic motion, with the fit into the frame, comes after them.
    VideoFrameRef frame = source;
    VideoFrameRef uncut; // the last effect's result, before its cut to the layer
    EffectShare share;   // taken at the first effect of the outermost clip
    bool moved = false;
    MotionValues motion;

    auto owner = QDR::QueryInterfaceRef<BE::IComponentChainOwner>(clipItem);
    BE::IComponentChainRef chain = owner ? owner->GetComponentChain() : BE::IComponentChainRef();
    if (chain) {
        std::vector<BE::IComponentRef> components;
        chain->GetComponents(components);
        const Kvx::FrameRect layer = source->GetBounds();
        BE::RenderParams params;
        params.right = layer.Width();
        params.bottom = layer.Height();
        params.fieldType = t.field;
        params.quality = t.quality;
        params.pixelAspectRatio = t.par;
        params.frameTime = time;
        params.clipStartTime = item->GetStart();
        const int64_t frameNumber = itemTime.ToFrame64(rate);
        const int64_t durationFrames = item->GetDuration().ToFrame64(rate);
        const QDR::ImmutableString motionName(kMatchnameMotion);
        for (const auto& component : components) {
            if (!component || component->ShouldSkip())
                continue;
            // The motion effect renders nothing: its geometry is applied
            // after the chain.
            if (component->GetMatchName() == motionName) {
                std::vector<BE::IComponentParamRef> values;
                component->GetParams(values);
                MotionValues m;
                if (ReadMotionValues(values, itemTime, m)) {
                    motion = m;
                    moved = true;
                }
                continue;
            }
            auto vfc = QDR::QueryInterfaceRef<BE::IVideoFilterComponent>(component);
            BE::IVideoFilterRef filter = vfc ? vfc->GetVideoFilter() : BE::IVideoFilterRef();
            if (!filter)
                continue;
            // A nested sequence's clip renders inside its parent's share.
            if (depth == 0)
                share.Take(source->GetBounds());
            if (uncut) {
                if (const QDR::Result c = CutToLayer(uncut, frame->GetBounds(), frame); c < 0)
                    return c;
                uncut = VideoFrameRef();
            }
            // The filter reads each parameter's value at the item time.
            std::vector<BE::IComponentParamRef> values;
            component->GetParams(values);
            BE::IVideoFilter::Items items(values.begin(), values.end());
            QDR::InterfaceRef<RenderContext> context(new RenderContext(params));
            // No background frame: nothing lies below the clip here, and
            // the source frame (perhaps an importer's cached one) must not
            // be drawn on in place.
            if (frame->GetPixelFormat() != Kvx::kPixelFormat_BGRA_4444_8u) {
                VideoFrameRef converted;
                if (const QDR::Result c =
                        ConvertToFormats(frame, {Kvx::kPixelFormat_BGRA_4444_8u}, t.quality, converted);
                    c < 0)
                    return c;
                frame = converted;
            }
            VideoFrameRef result;
            const QDR::Result r =
                filter->RenderFrame(itemTime, time, rate, frameNumber, durationFrames, frame, VideoFrameRef(),
                                    ObjectRef(context->PrimaryUnknown()), &params, items, result);
            if (r < 0)
                return NoteFailure(r, ("the effect " + std::string(component->GetMatchName().c_str())).c_str(),
                                   MediaPath(clip));
            // Cut back when the next step needs it: the last result may
            // be cut and laid over black in one pass below.
            uncut = result;
        }
    }
    if (uncut) {
        const Kvx::FrameRect layer = frame->GetBounds();
        // Fitted unchanged and not moved, a grown result is cut and laid
        // over black at once (one that is not grown is composed in place).
        const Kvx::FrameRect rb = uncut->GetBounds();
        const bool grown = rb.Width() != layer.Width() || rb.Height() != layer.Height();
        const bool fitsAsIs = grown && layer.Width() == t.width && layer.Height() == t.height &&
                              !(scaleToFrame && interpreted) && (!moved || motion.IsIdentity()) &&
                              uncut->GetPixelFormat() == Kvx::kPixelFormat_BGRA_4444_8u;
        if (fitsAsIs) {
            if (const QDR::Result c = CutOverBlack(uncut, layer, out); c != kResultNotCut)
                return c;
        }
        if (const QDR::Result c = CutToLayer(uncut, layer, frame); c < 0)
            return c;
    }
    // A planar 4:2:0 picture has no alpha: fitted as it came from the
    // importer, it is opaque and needs no flattening over black.
    const bool opaque = frame == source && !moved && HasNoAlpha(source);
    if (scaleToFrame || !moved || motion.IsIdentity()) {
        VideoFrameRef fitted;
        if (const QDR::Result r = Fit(frame, t, scaleToFrame, fitted, interpreted ? &*interpreted : nullptr); r < 0)
            return r;
        frame = fitted;
    }
    if (moved) {
        VideoFrameRef placed;
        if (const QDR::Result r = ApplyMotion(frame, motion, t, placed); r < 0)
            return r;
        frame = placed;
    }
    if (opaque && frame->GetPixelFormat() == Kvx::kPixelFormat_BGRA_4444_8u) {
        out = frame;
        return QDR::kSuccess;
    }
    return OverBlack(frame, frame.Get_NoThrow() != source.Get_NoThrow(), out);
}

// The topmost track with a clip at the time gives the picture; where no
// track has one the frame is opaque black.
QDR::Result RenderTracks(const BE::ITrackGroupRef& group, const FrameRate& rate, TickTime time, const Target& t,
                         VideoFrameRef& out, int depth)
{
    if (depth > kMaxDepth)
        return kResultBadRenderRequest;
    std::vector<BE::ITrackRef> tracks;
    group->GetTracks(tracks);
    for (auto it = tracks.rbegin(); it != tracks.rend(); ++it) {
        if (!*it)
            continue;
        std::vector<BE::ITrackItemRef> items;
        (*it)->GetTrackItems(BE::kTrackItemList_Clips, items);
        for (const auto& item : items) {
            if (!item || time < item->GetStart() || time >= item->GetEnd())
                continue;
            auto clipItem = QDR::QueryInterfaceRef<BE::IClipTrackItem>(item);
            if (clipItem)
                return RenderClipItem(item, clipItem, rate, time, t, out, depth);
        }
    }
    if (const QDR::Result r = NewBGRA(t.width, t.height, t.par, out, true); r < 0)
        return r;
    FillOpaqueBlack(out);
    return QDR::kSuccess;
}

QDR::Result RenderSequence(const BE::ISequenceRef& seq, TickTime time, const Target& t, VideoFrameRef& out, int depth)
{
    BE::ITrackGroupRef group = seq->GetTrackGroup(BE::kMediaType_Video);
    if (!group)
        return kResultNothingToRender;
    return RenderTracks(group, seq->GetVideoFrameRate(), time, t, out, depth);
}

Target MakeTarget(const RenderRequest& req, int32_t ownW, int32_t ownH, PixelAspectRatio ownPar)
{
    Target t;
    t.width = req.width > 0 ? req.width : ownW;
    t.height = req.height > 0 ? req.height : ownH;
    t.par = req.width > 0 ? req.pixelAspectRatio : ownPar;
    t.quality = req.quality;
    t.field = req.fieldType;
    return t;
}

} // namespace

QDR::Result ConvertToFormats(const VideoFrameRef& frame, const std::vector<qelmediatypes::PixelFormat>& formats,
                             int32_t quality, VideoFrameRef& out)
{
    if (!frame)
        return kResultSourceFailed;
    if (formats.empty() || std::find(formats.begin(), formats.end(), frame->GetPixelFormat()) != formats.end()) {
        if (formats.empty() && frame->GetPixelFormat() != Kvx::kPixelFormat_BGRA_4444_8u)
            return ConvertToFormats(frame, {Kvx::kPixelFormat_BGRA_4444_8u}, quality, out);
        out = frame;
        return QDR::kSuccess;
    }
    const Kvx::FrameRect b = frame->GetBounds();
    for (const auto& format : formats) {
        VideoFrameRef dst;
        // The conversion writes every pixel of an RGB frame, whose lines
        // have no padding: such a frame is not cleared first.
        const bool whole = format == Kvx::kPixelFormat_BGRA_4444_8u || format == Kvx::kPixelFormat_ARGB_4444_8u;
        const int32_t made =
            whole
                ? FK::CreateVideoFrameToOverwrite(dst, format, b.Width(), b.Height(), frame->GetPixelAspectRatio())
                : FK::CreateVideoFrame(dst, format, b.Width(), b.Height(), frame->GetPixelAspectRatio(), false, false);
        if (made != 0 || !dst)
            continue;
        if (FK::FrameKitManipulators::CopyFrame(frame, dst, PixelQuality(quality)) < 0)
            continue;
        dst->SetComplete(true);
        out = dst;
        return QDR::kSuccess;
    }
    return NoteFailure(kResultBadRenderRequest, "the pixel conversion");
}

QDR::Result RenderSource(const ObjectRef& source, TickTime time, const FrameRate& rate, const RenderRequest& request,
                         VideoFrameRef& out)
{
    if (!source)
        return kResultNothingToRender;
    VideoFrameRef frame;
    QDR::Result r = kResultNothingToRender;
    if (auto seq = QDR::QueryInterfaceRef<BE::ISequence>(source)) {
        const BE::FrameRect fr = seq->GetFrameRect();
        r = RenderSequence(seq, time, MakeTarget(request, fr.Width(), fr.Height(), seq->GetPixelAspectRatio()), frame,
                           0);
    } else if (auto group = QDR::QueryInterfaceRef<BE::ITrackGroup>(source)) {
        auto segments = QDR::QueryInterfaceRef<BE::IVideoSegmentProvider>(source);
        const BE::FrameRect fr =
            segments ? segments->GetFrameRect() : BE::FrameRect(0, 0, request.width, request.height);
        const FrameRate groupRate =
            segments && segments->GetFrameRate().GetTicksPerFrame() > 0 ? segments->GetFrameRate() : rate;
        r = RenderTracks(
            group, groupRate, time,
            MakeTarget(request, fr.Width(), fr.Height(),
                       segments ? segments->GetPixelAspectRatio() : qelmediatypes::kPixelAspectRatio_Square),
            frame, 0);
    } else if (auto clip = QDR::QueryInterfaceRef<BE::IClip>(source)) {
        VideoFrameRef own;
        r = ClipSourceFrame(clip, time, own, 0);
        if (r >= 0) {
            const Kvx::FrameRect b = own->GetBounds();
            r = Fit(own, MakeTarget(request, b.Width(), b.Height(), own->GetPixelAspectRatio()), true, frame);
        }
    } else if (auto vs = QDR::QueryInterfaceRef<BE::IVideoSource>(source)) {
        VideoFrameRef own;
        r = vs->GetFrame(time, own);
        if (r >= 0 && own) {
            const Kvx::FrameRect b = own->GetBounds();
            r = Fit(own, MakeTarget(request, b.Width(), b.Height(), own->GetPixelAspectRatio()), true, frame);
        } else if (r >= 0) {
            r = kResultSourceFailed;
        }
        if (r < 0 && !own)
            NoteFailure(r, "importing the frame");
    }
    if (r < 0)
        return r;
    return ConvertToFormats(frame, request.pixelFormats, request.quality, out);
}

} // namespace Zq::render

namespace Zq {

void ClearLastRenderFailure()
{
    std::lock_guard<std::mutex> lock(render::sFailureLock);
    render::sLastFailure.reset();
}

bool GetLastRenderFailure(RenderFailure& out)
{
    std::lock_guard<std::mutex> lock(render::sFailureLock);
    if (!render::sLastFailure)
        return false;
    out = *render::sLastFailure;
    return true;
}

} // namespace Zq
