// BMP files and device-independent bitmaps: core, info, V4 and V5
// headers; 1, 4, 8, 16, 24 and 32 bits; RLE4, RLE8 and bit fields; rows
// bottom-up or top-down.
#include <algorithm>
#include <bit>
#include <cstring>

#include "Decoders.h"

namespace Gdiplus::detail {

namespace {

enum : uint32_t { kRGB = 0, kRLE8 = 1, kRLE4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// A channel of `bits` bits widened to 8 by repeating its bits.
uint8_t Widen(uint32_t value, int bits)
{
    if (bits <= 0)
        return 0;
    if (bits >= 8)
        return uint8_t(value >> (bits - 8));
    uint32_t out = 0;
    int filled = 0;
    // Two rounds turn a 5-bit 22 (10110) into 1011010110, and dropping the 2 surplus bits gives
    // 181. Repeating the bits maps 0 to 0 and the largest value to 255, which a plain left shift
    // would not do.
    while (filled < 8) {
        out = (out << bits) | value;
        filled += bits;
    }
    return uint8_t(out >> (filled - 8));
}

// Locates one colour channel inside a 16- or 32-bit pixel: `shift` counts the zero bits below it
// and `bits` is its width. The mask 0x03E0 gives shift 5 and width 5, so pixel 0x02C0 yields 22
// and `Of` widens it to 181. A zero mask means the channel is absent, and `Of` then returns 0.
struct Mask {
    uint32_t mask = 0;
    int shift = 0, bits = 0;
    explicit Mask(uint32_t m = 0) : mask(m)
    {
        if (m) {
            shift = std::countr_zero(m);
            // For 0x0F0F the count is 8 although the set bits span 12 positions, so the test below
            // cuts the channel to its lowest 4 bits.
            bits = std::popcount(m >> shift);
            // Only contiguous masks make sense; others keep their lowest run.
            if (bits != 32 - std::countl_zero(m) - shift)
                bits = std::countr_one(m >> shift);
        }
    }
    uint8_t Of(uint32_t px) const
    {
        // Shifting a 32-bit 1 by 32 is undefined, so a mask that covers the whole pixel gets its
        // own constant.
        return mask ? Widen((px >> shift) & ((bits >= 32) ? 0xFFFFFFFFu : ((1u << bits) - 1)), bits) : 0;
    }
};

} // namespace

// The pixels start as zeros, that is transparent black, so whatever a decoder leaves unwritten
// stays clear. A side of 0 is accepted and gives an empty buffer. 8192 x 8192 needs exactly 256
// MiB and still passes; one more column is refused.
Status AllocatePicture(Picture& p, int64_t width, int64_t height)
{
    if (width < 0 || height < 0)
        return InvalidParameter;
    // The product can wrap for huge sides, but the side limits in the next test refuse those
    // whatever the product says.
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    if (width > 65535 || height > 65535 || bytes > kMaxPictureBytes)
        return OutOfMemory;
    try {
        p.bgra.assign(size_t(bytes), 0);
    } catch (...) {
        return OutOfMemory;
    }
    // The size is stored only once the buffer exists, so a failure does not leave new dimensions
    // beside old pixels.
    p.width = int32_t(width);
    p.height = int32_t(height);
    return Ok;
}

// Works in a fixed order: header, masks, checks of depth against compression, palette, pixel
// start, allocation, then the RLE or the plain row path, and last the icon mask. `afterHeader`
// moves past the masks and the palette on the way, so it marks the pixels only after both steps.
// `out` receives rows top first, whichever way the file stores them.
Status DecodeDib(const uint8_t* dib, size_t size, const uint8_t* bits, size_t bitsSize, bool icon, Picture& out)
{
    if (size < 12)
        return InvalidParameter;
    const uint32_t headerSize = Le32(dib);
    if (headerSize < 12 || headerSize > size)
        return InvalidParameter;
    int64_t width, height;
    uint32_t bpp, compression = kRGB, colourCount = 0;
    size_t paletteEntry = 4;
    Mask red, green, blue, alpha;
    bool haveMasks = false;
    size_t afterHeader = headerSize;
    // The 12-byte core header has 16-bit sizes, no compression field and palette entries of 3
    // bytes instead of 4.
    if (headerSize == 12) {
        width = Le16(dib + 4);
        height = int16_t(Le16(dib + 6));
        bpp = Le16(dib + 10);
        paletteEntry = 3;
    } else {
        if (headerSize < 40)
            return InvalidParameter;
        width = int32_t(Le32(dib + 4));
        height = int32_t(Le32(dib + 8));
        bpp = Le16(dib + 14);
        compression = Le32(dib + 16);
        colourCount = Le32(dib + 32);
        if (compression == kBitFields || compression == kAlphaBitFields) {
            const size_t maskCount = compression == kAlphaBitFields ? 4 : 3;
            // The masks lie at offset 40 in both layouts: after a 40-byte header, where they push
            // the palette back, or inside a longer header, which already counts them.
            const uint8_t* m = dib + 40;
            if (headerSize == 40) {
                if (size < 40 + 4 * maskCount)
                    return InvalidParameter;
                afterHeader += 4 * maskCount;
            } else if (headerSize < 40 + 4 * maskCount) {
                return InvalidParameter;
            }
            red = Mask(Le32(m));
            green = Mask(Le32(m + 4));
            blue = Mask(Le32(m + 8));
            if (maskCount == 4 || headerSize >= 56)
                alpha = Mask(Le32(m + 12));
            haveMasks = true;
        }
    }
    // The stored height covers the colour rows and the AND mask: 64 stands for an icon of 32 rows.
    if (icon)
        height /= 2;
    const bool topDown = height < 0;
    if (topDown) {
        if (compression == kRLE4 || compression == kRLE8 || icon)
            return InvalidParameter;
        height = -height;
    }
    if (width < 0)
        return InvalidParameter;
    // RLE8 goes only with 8 bits and RLE4 only with 4, while bit fields need 16 or 32. Any other
    // compression code is refused here, so the pixel loops need not test for it.
    switch (bpp) {
    case 1:
    case 4:
    case 8:
        if (compression != kRGB && !(compression == kRLE8 && bpp == 8) && !(compression == kRLE4 && bpp == 4))
            return InvalidParameter;
        break;
    case 16:
    case 32:
        if (compression != kRGB && !haveMasks)
            return InvalidParameter;
        break;
    case 24:
        if (compression != kRGB)
            return InvalidParameter;
        break;
    default: return InvalidParameter;
    }
    if (!haveMasks) {
        if (bpp == 16)
            red = Mask(0x7C00), green = Mask(0x03E0), blue = Mask(0x001F);
        else
            red = Mask(0xFF0000), green = Mask(0xFF00), blue = Mask(0xFF);
    }

    // Palette.
    uint8_t palette[256][4] = {};
    uint32_t paletteSize = 0;
    if (bpp <= 8) {
        paletteSize = 1u << bpp;
        if (colourCount && colourCount < paletteSize)
            paletteSize = colourCount;
        const size_t available = size > afterHeader ? (size - afterHeader) / paletteEntry : 0;
        // A truncated palette is read as far as it goes. The remaining entries become opaque
        // black, so every index a pixel can hold finds an entry.
        const uint32_t have = uint32_t(std::min<size_t>(paletteSize, available));
        for (uint32_t i = 0; i < have; ++i) {
            const uint8_t* q = dib + afterHeader + i * paletteEntry;
            palette[i][0] = q[0], palette[i][1] = q[1], palette[i][2] = q[2], palette[i][3] = 255;
        }
        for (uint32_t i = have; i < 256; ++i)
            palette[i][3] = 255;
        // Skips the size the header declares, not the entries found; if that passes the end,
        // pixels that should follow the palette are refused below.
        afterHeader += size_t(paletteSize) * paletteEntry;
    }
    if (!bits) {
        if (afterHeader > size)
            return InvalidParameter;
        bits = dib + afterHeader;
        bitsSize = size - afterHeader;
    }
    if (const Status s = AllocatePicture(out, width, height); s != Ok)
        return s;
    if (width == 0 || height == 0)
        return Ok;
    const int32_t w = int32_t(width), h = int32_t(height);
    auto row = [&](int32_t fileRow) { return topDown ? fileRow : h - 1 - fileRow; };
    auto put = [&](int32_t x, int32_t y, const uint8_t* bgra) {
        std::memcpy(&out.bgra[(size_t(y) * w + x) * 4], bgra, 4);
    };

    if (compression == kRLE8 || compression == kRLE4) {
        // Unfilled pixels show palette entry 0.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                put(x, y, palette[0]);
        size_t i = 0;
        int32_t x = 0, y = 0; // y counts file rows, from the bottom
        // Data comes in pairs. A first byte above 0 is a run; with 0, the second byte means end of
        // line (0), end of picture (1), a move (2) or that many literal pixels. The loop condition
        // keeps y inside the picture after each line end or move, and the tests on x drop pixels
        // past the right edge.
        while (i + 1 < bitsSize && y < h) {
            const uint8_t n = bits[i], v = bits[i + 1];
            i += 2;
            if (n > 0) {
                for (int k = 0; k < n && x < w; ++k, ++x) {
                    // RLE4 alternates the two halves of the byte, high half first: a run of 5 with
                    // 0x12 gives 1, 2, 1, 2, 1.
                    const uint8_t idx = compression == kRLE8 ? v : ((k & 1) ? v & 0x0F : v >> 4);
                    put(x, row(y), palette[idx]);
                }
            } else if (v == 0) {
                x = 0, ++y;
            } else if (v == 1) {
                break;
            } else if (v == 2) {
                if (i + 1 >= bitsSize)
                    break;
                x += bits[i], y += bits[i + 1];
                i += 2;
            } else {
                const size_t bytes = compression == kRLE8 ? v : (size_t(v) + 1) / 2;
                for (int k = 0; k < v && x < w; ++k, ++x) {
                    const size_t at = i + (compression == kRLE8 ? size_t(k) : size_t(k) / 2);
                    if (at >= bitsSize)
                        break;
                    const uint8_t idx = compression == kRLE8 ? bits[at] : ((k & 1) ? bits[at] & 0x0F : bits[at] >> 4);
                    put(x, row(y), palette[idx]);
                }
                // Literal data is padded to an even length, so 5 RLE4 pixels take 3 bytes and
                // advance by 4. The whole block is skipped even when its pixels were cut at the
                // right edge.
                i += (bytes + 1) & ~size_t(1);
            }
        }
        return Ok;
    }

    // Rows are padded to 4 bytes: 5 pixels of 24 bits need 15 bytes and occupy 16.
    const size_t stride = ((uint64_t(w) * bpp + 31) / 32) * 4;
    const bool useAlpha = alpha.mask != 0;
    bool anyAlpha = false;
    for (int32_t fy = 0; fy < h; ++fy) {
        const size_t at = size_t(fy) * stride;
        if (at >= bitsSize)
            break; // a short file keeps the rows it has
        const uint8_t* r = bits + at;
        const size_t have = std::min(stride, bitsSize - at);
        const int32_t y = row(fy);
        for (int32_t x = 0; x < w; ++x) {
            uint8_t px[4] = {0, 0, 0, 255};
            const size_t bitAt = size_t(x) * bpp;
            // Stops at the first pixel that is not wholly present; the rest of that row stays
            // clear unless the icon step sets its alpha.
            if ((bitAt + bpp + 7) / 8 > have)
                break;
            if (bpp <= 8) {
                const uint8_t byte = r[bitAt / 8];
                // The leftmost pixel sits in the highest bits. With 4 bits, x = 2 starts at bit 8
                // and shifts byte 1 by 4, while x = 3 shifts it by 0.
                const uint32_t idx = (byte >> (8 - bpp - bitAt % 8)) & ((1u << bpp) - 1);
                std::memcpy(px, palette[idx], 4);
            } else if (bpp == 24) {
                px[0] = r[x * 3], px[1] = r[x * 3 + 1], px[2] = r[x * 3 + 2];
            } else {
                const uint32_t v = bpp == 16 ? Le16(r + x * 2) : Le32(r + x * 4);
                px[0] = blue.Of(v), px[1] = green.Of(v), px[2] = red.Of(v);
                if (useAlpha)
                    px[3] = alpha.Of(v);
                else if (icon && bpp == 32)
                    px[3] = uint8_t(v >> 24);
            }
            anyAlpha = anyAlpha || px[3] != 0;
            put(x, y, px);
        }
    }
    if (icon) {
        // 32-bit icons carry their alpha; the others (and 32-bit ones whose
        // alpha is all 0) take it from the AND mask.
        const bool pixelAlpha = bpp == 32 && anyAlpha;
        const size_t maskStride = ((size_t(w) + 31) / 32) * 4;
        // The AND mask starts after all colour rows and has its own padded rows of one bit per
        // pixel. At 32 x 32 with 4 bits the colour stride is 16, so the mask begins at byte 512.
        // Mask bits beyond the data count as opaque.
        const size_t maskAt = stride * size_t(h);
        for (int32_t fy = 0; fy < h; ++fy) {
            const int32_t y = row(fy);
            for (int32_t x = 0; x < w; ++x) {
                const size_t at = maskAt + size_t(fy) * maskStride + size_t(x) / 8;
                const bool transparent = at < bitsSize && (bits[at] >> (7 - x % 8)) & 1;
                uint8_t* p = &out.bgra[(size_t(y) * w + x) * 4];
                if (!pixelAlpha)
                    p[3] = transparent ? 0 : 255;
            }
        }
    }
    return Ok;
}

Status DecodeBmpFile(const uint8_t* data, size_t size, Decoded& out)
{
    if (size < 14 + 12 || data[0] != 'B' || data[1] != 'M')
        return InvalidParameter;
    const uint32_t offBits = Le32(data + 10);
    const uint8_t* dib = data + 14;
    const size_t dibSize = size - 14;
    const uint8_t* bits = nullptr;
    size_t bitsSize = 0;
    // An offset outside the file, or one pointing into the headers, leaves `bits` null, and
    // DecodeDib then takes the pixels from behind the palette.
    if (offBits >= 14 + 12 && offBits <= size) {
        bits = data + offBits;
        bitsSize = size - offBits;
    }
    Picture p;
    if (const Status s = DecodeDib(dib, dibSize, bits, bitsSize, false, p); s != Ok)
        return s;
    out.width = p.width;
    out.height = p.height;
    out.frames.push_back(std::move(p));
    return Ok;
}

} // namespace Gdiplus::detail
