// Every host bitmap of the import is made here: a library pixel buffer,
// brought to 8-bit RGB, cropped to what holds something, copied row by row
// into a host bitmap, then masked or knocked out.
#pragma once

#include "PixmoorReader/GXLUtils.h"
#include "QRILoaderLibrary_v3/QRIModules.h"

#include <cstdint>
#include <vector>

namespace PixmoorReader {

// One channel plane over a rectangle: the coverage that masks a transfer.
class TransparencyMask {
public:
    int32_t Read(GXLPixels pixels);
    void Clear();

    GXLRect rect{0, 0, 0, 0};
    int32_t depth = 8;
    std::vector<uint8_t> plane; // one value per pixel, rows of (right - left) values
    bool opaque = false;        // the pixels had no transparency channel

    // The plane's value at a canvas pixel as 8 bits (16-bit values scaled).
    uint8_t ValueAt(int64_t x, int64_t y) const;
    bool IsZeroAt(int64_t x, int64_t y) const; // the stored value, unscaled
};

// Brings pixels to RGB at 8 bits in place when they are not RGB or deeper
// than 16 bits; 0, or 2 when a call failed.
int32_t EnsureRgb8(GXLPixels pixels);

class PixelTransfer {
public:
    // The source alone, into a new bitmap or into the caller's.
    PixelTransfer(GXLHandle source, bool intoExisting);
    // The image composite masked by a layer's own coverage.
    PixelTransfer(GXLHandle composite, GXLHandle maskSource);
    // The source masked (knockout 0) or knocked out (knockout 1) by a plane.
    PixelTransfer(GXLHandle source, TransparencyMask* maskPlane, bool knockout);

    // 0, 2 (unsupported or failed), 3 (a bitmap form the transfer does not
    // fill) or the mask step's result. Into existing: *bitmap is the target.
    int32_t TransferToBitmap(QRI::Handle* bitmap, QRI::Handle folder);
    GXLRect GetTransferBounds();
    void GetPositionMatrix(QRI::Matrix* out);
    QRI::Bounds GetBoundsRecord();

    GXLPixels Source() const { return source_.Get(); }

private:
    GXLRect ComputeTransferBounds();
    int32_t ApplyMask(QRI::Handle bitmap, const GXLRect& rect, int flag);

    GXLHandle source_;
    GXLHandle maskSource_;
    TransparencyMask* maskPlane_ = nullptr;
    QRI::Handle folder_ = 0;
    bool intoExisting_ = false;
    bool knockout_ = false;
    // The source and mask do not change, so the bounds are worked out once.
    bool haveBounds_ = false;
    GXLRect bounds_{0, 0, 0, 0};
};

// Twips from pixels: × 20, rounded half away from zero.
int32_t ToTwips(double pixels);
bool IsEmptyRect(const GXLRect& r);
// Width, height and width × height × bytes per value all fit in 32 bits.
bool PlaneSizeFits(uint64_t width, uint64_t height, uint64_t bytesPerValue);
GXLRect Intersect(const GXLRect& a, const GXLRect& b);

} // namespace PixmoorReader
