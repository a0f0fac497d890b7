#include "PixmoorReader/PixelTransfer.h"

#include "PixmoorReader/HostModules.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace PixmoorReader {

namespace {

constexpr uint64_t kMax32 = 0xFFFFFFFFull;

uint16_t Value16(const std::vector<uint8_t>& plane, size_t index)
{
    uint16_t v;
    std::memcpy(&v, plane.data() + index * 2, 2);
    return v;
}

inline uint8_t Scale16(uint32_t v) { return static_cast<uint8_t>(((v * 255u) >> 15) & 0xFF); }

} // namespace

int32_t ToTwips(double pixels)
{
    double v = pixels * 20.0;
    v = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

bool PlaneSizeFits(uint64_t width, uint64_t height, uint64_t bytesPerValue)
{
    if (width > kMax32 || height > kMax32 || bytesPerValue > 8)
        return false;
    uint64_t row = width * bytesPerValue;
    return row <= kMax32 && (height == 0 || row <= kMax32 / height);
}

bool IsEmptyRect(const GXLRect& r) { return r.right <= r.left || r.bottom <= r.top; }

GXLRect Intersect(const GXLRect& a, const GXLRect& b)
{
    GXLRect r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
              std::min(a.right, b.right)};
    if (IsEmptyRect(r))
        return GXLRect{0, 0, 0, 0};
    return r;
}

int32_t EnsureRgb8(GXLPixels pixels)
{
    int32_t depth = 0;
    GXLColorSpace space = nullptr;
    int32_t mode = 0;
    if (GXLGetPixelsDepth(pixels, &depth) != 0 || GXLGetPixelsColorSpace(pixels, &space) != 0)
        return 2;
    int32_t err = GXLGetColorSpaceImageMode(space, &mode);
    GXLRelease(space);
    if (err != 0)
        return 2;
    if (depth > 16 || mode != 3) {
        GXLColorSpace rgb = nullptr;
        if (GXLCreateColorSpace(&rgb, 3, 0, 0, 0) != 0)
            return 2;
        err = GXLConvertPixels(pixels, rgb, 8);
        GXLRelease(rgb);
        if (err != 0)
            return 2;
    }
    return 0;
}

// ------------------------------------------------------------ mask plane

void TransparencyMask::Clear()
{
    rect = GXLRect{0, 0, 0, 0};
    depth = 8;
    plane.clear();
    plane.shrink_to_fit();
    opaque = false;
}

int32_t TransparencyMask::Read(GXLPixels pixels)
{
    Clear();
    int32_t r = EnsureRgb8(pixels);
    if (r != 0)
        return r;
    int32_t index = GetPixelsTransparencyIndex(pixels);
    GXLRect bounds{0, 0, 0, 0};
    GXLGetPixelsBounds(pixels, &bounds);
    if (index < 0) {
        // No plane: what the pixels cover is opaque.
        opaque = true;
        rect = bounds;
        return 0;
    }
    rect = GetPixelsMinimalBounds(pixels, index);
    if (IsEmptyRect(rect))
        rect = bounds;
    depth = GetPixelsDepth(pixels);
    if (depth != 8 && depth != 16)
        return 2;
    uint64_t width = static_cast<uint64_t>(std::max<int64_t>(0, rect.right - rect.left));
    uint64_t height = static_cast<uint64_t>(std::max<int64_t>(0, rect.bottom - rect.top));
    uint64_t rowBytes = width * static_cast<uint64_t>(depth / 8);
    if (!PlaneSizeFits(width, height, static_cast<uint64_t>(depth / 8)))
        return 2;
    plane.assign(static_cast<size_t>(rowBytes * height), 0);
    if (plane.empty())
        return 0;
    if (GXLGetPixelsByChannel(pixels, index, &rect, static_cast<int64_t>(rowBytes), plane.data()) != 0) {
        Clear();
        return 2;
    }
    return 0;
}

bool TransparencyMask::IsZeroAt(int64_t x, int64_t y) const
{
    if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom)
        return true;
    size_t i = static_cast<size_t>((y - rect.top) * (rect.right - rect.left) + (x - rect.left));
    return depth == 16 ? Value16(plane, i) == 0 : plane[i] == 0;
}

uint8_t TransparencyMask::ValueAt(int64_t x, int64_t y) const
{
    if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom)
        return 0;
    size_t i = static_cast<size_t>((y - rect.top) * (rect.right - rect.left) + (x - rect.left));
    if (depth == 16)
        return Scale16(Value16(plane, i));
    return plane[i];
}

// ------------------------------------------------------------ transfer

PixelTransfer::PixelTransfer(GXLHandle source, bool intoExisting)
    : source_(std::move(source)), intoExisting_(intoExisting)
{
}

PixelTransfer::PixelTransfer(GXLHandle composite, GXLHandle maskSource)
    : source_(std::move(composite)), maskSource_(std::move(maskSource))
{
}

PixelTransfer::PixelTransfer(GXLHandle source, TransparencyMask* maskPlane, bool knockout)
    : source_(std::move(source)), maskPlane_(maskPlane), knockout_(knockout)
{
}

GXLRect PixelTransfer::GetTransferBounds()
{
    if (!haveBounds_) {
        bounds_ = ComputeTransferBounds();
        haveBounds_ = true;
    }
    return bounds_;
}

GXLRect PixelTransfer::ComputeTransferBounds()
{
    GXLRect first{0, 0, 0, 0};
    GXLPixels src = source_.Get();
    int32_t index = GetPixelsTransparencyIndex(src);
    if (index >= 0)
        first = GetPixelsMinimalBounds(src, index);
    if (index < 0 || IsEmptyRect(first)) {
        first = GXLRect{0, 0, 0, 0};
        if (src)
            GXLGetPixelsBounds(src, &first);
    }
    GXLRect mask;
    if (maskSource_) {
        int32_t mi = GetPixelsTransparencyIndex(maskSource_.Get());
        if (mi >= 0) {
            mask = GetPixelsMinimalBounds(maskSource_.Get(), mi);
        } else {
            mask = GXLRect{0, 0, 0, 0};
            GXLGetPixelsBounds(maskSource_.Get(), &mask);
        }
    } else if (maskPlane_ && !knockout_ && !maskPlane_->opaque) {
        mask = maskPlane_->rect;
    } else {
        return first;
    }
    return Intersect(first, mask);
}

void PixelTransfer::GetPositionMatrix(QRI::Matrix* out)
{
    GXLRect r = GetTransferBounds();
    Host().math->SetIdentity(out);
    Host().math->SetTranslation(out, QRI::Point{ToTwips(double(r.left)), ToTwips(double(r.top))});
}

QRI::Bounds PixelTransfer::GetBoundsRecord()
{
    GXLRect r = GetTransferBounds();
    return QRI::Bounds{ToTwips(double(r.left)), ToTwips(double(r.top)), ToTwips(double(r.right)),
                       ToTwips(double(r.bottom))};
}

int32_t PixelTransfer::TransferToBitmap(QRI::Handle* bitmap, QRI::Handle folder)
{
    folder_ = folder;
    GXLPixels src = source_.Get();
    if (!src || !bitmap)
        return 2;
    int32_t r = EnsureRgb8(src);
    if (r != 0)
        return r;
    int32_t channels = GetPixelsChannelCount(src);
    int32_t depth = GetPixelsDepth(src);
    bool transparency = HasTransparency(src);
    if (!((channels == 3 && !transparency) || (channels == 4 && transparency)) || (depth != 8 && depth != 16))
        return 2;
    GXLRect rect = GetTransferBounds();
    uint64_t width = static_cast<uint64_t>(std::max<int64_t>(0, rect.right - rect.left));
    uint64_t height = static_cast<uint64_t>(std::max<int64_t>(0, rect.bottom - rect.top));
    uint64_t bytesPerValue = static_cast<uint64_t>(depth / 8);
    if (!PlaneSizeFits(width, height, bytesPerValue) || width > uint64_t(std::numeric_limits<int32_t>::max()) ||
        height > uint64_t(std::numeric_limits<int32_t>::max()))
        return 2;
    int64_t rowBytes = static_cast<int64_t>(width * bytesPerValue);
    std::vector<std::vector<uint8_t>> planes(static_cast<size_t>(channels));
    std::vector<void*> pointers(static_cast<size_t>(channels));
    for (int32_t c = 0; c < channels; ++c) {
        planes[size_t(c)].assign(static_cast<size_t>(width * height * bytesPerValue), 0);
        pointers[size_t(c)] = planes[size_t(c)].data();
    }
    if (width * height > 0)
        GetPixels(src, rect, rowBytes, pointers.data());

    QRI::QRIBitmapModule* bm = Host().bitmap;
    int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    if (intoExisting_) {
        if (bm->Resize(*bitmap, 0, w, h, 0) != 0)
            return 2;
    } else {
        if (bm->NewBitmap(bitmap, folder, 0, w, h, 0) != 0)
            return 2;
    }
    int32_t form = bm->GetForm(*bitmap);
    bool rgb8 = channels == 3 && depth == 8;
    if (rgb8 && form == 4)
        return 3;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = nullptr;
        if (bm->GetRow(*bitmap, y, &row) != 0 || !row) {
            if (rgb8)
                break;
            continue;
        }
        size_t base = static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int32_t x = 0; x < w; ++x) {
            size_t i = base + static_cast<size_t>(x);
            uint8_t* px = row + static_cast<size_t>(x) * 4;
            if (depth == 8) {
                uint8_t alpha = channels == 4 ? planes[3][i] : 255;
                if (alpha) {
                    px[0] = planes[2][i];
                    px[1] = planes[1][i];
                    px[2] = planes[0][i];
                } else {
                    px[0] = px[1] = px[2] = 0;
                }
                px[3] = alpha;
            } else {
                uint8_t alpha = channels == 4 ? Scale16(Value16(planes[3], i)) : 255;
                if (alpha) {
                    px[0] = Scale16(Value16(planes[2], i));
                    px[1] = Scale16(Value16(planes[1], i));
                    px[2] = Scale16(Value16(planes[0], i));
                } else {
                    px[0] = px[1] = px[2] = 0;
                }
                px[3] = alpha;
            }
        }
    }
    if (maskSource_ || maskPlane_) {
        r = ApplyMask(*bitmap, rect, rgb8 ? 1 : 0);
        if (r != 0)
            return r;
    }
    bm->Fill(*bitmap, -1, 0xFF000000u);
    return 0;
}

int32_t PixelTransfer::ApplyMask(QRI::Handle bitmap, const GXLRect& rect, int flag)
{
    TransparencyMask own;
    TransparencyMask* plane = maskPlane_;
    if (!plane) {
        int32_t r = own.Read(maskSource_.Get());
        if (r != 0)
            return r;
        plane = &own;
    }
    QRI::QRIBitmapModule* bm = Host().bitmap;
    auto forEach = [&](const GXLRect& area, auto&& fn) {
        for (int64_t y = area.top; y < area.bottom; ++y) {
            uint8_t* row = nullptr;
            if (bm->GetRow(bitmap, static_cast<int32_t>(y - rect.top), &row) != 0 || !row)
                continue;
            for (int64_t x = area.left; x < area.right; ++x)
                fn(row + static_cast<size_t>(x - rect.left) * 4, x, y);
        }
    };
    if (knockout_) {
        GXLRect overlap = Intersect(plane->rect, rect);
        if (plane->opaque) {
            forEach(overlap, [](uint8_t* px, int64_t, int64_t) { px[3] = 0; });
            return 0;
        }
        if (plane->depth != 8 && plane->depth != 16)
            return 2;
        forEach(overlap, [&](uint8_t* px, int64_t x, int64_t y) {
            uint32_t m = plane->ValueAt(x, y);
            if (m == 255) {
                px[3] = 0;
            } else if (m != 0) {
                uint32_t l = (255u - m) * px[3];
                px[3] = static_cast<uint8_t>((l + (l >> 8)) >> 8);
            }
        });
        return 0;
    }
    if (!plane->opaque) {
        if (IsEmptyRect(rect))
            return 0;
        if (rect.left < plane->rect.left || rect.top < plane->rect.top || rect.right > plane->rect.right ||
            rect.bottom > plane->rect.bottom)
            return 2;
        forEach(rect, [&](uint8_t* px, int64_t x, int64_t y) {
            if (plane->IsZeroAt(x, y))
                px[3] = 0;
        });
        return 0;
    }
    if (flag == 0)
        forEach(rect, [](uint8_t* px, int64_t, int64_t) { px[3] = 255; });
    return 0;
}

} // namespace PixmoorReader
