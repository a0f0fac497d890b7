// Icons and cursors: the largest image of the directory, then the deepest;
// a bitmap image with its AND mask, or a PNG image.
#include <png.h>

#include <cstring>

#include "Decoders.h"

namespace Gdiplus::detail {

// Uses libpng's simplified API in two steps: the header gives the size for the allocation, then
// the pixels are converted to BGRA straight into out.
Status DecodePng(const uint8_t* data, size_t size, Picture& out)
{
    png_image image;
    // libpng requires the structure to be zeroed, with the version set, before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
        return InvalidParameter;
    image.format = PNG_FORMAT_BGRA;
    if (const Status s = AllocatePicture(out, image.width, image.height); s != Ok) {
        // The read has begun but will not be finished, so libpng's state must be released here.
        png_image_free(&image);
        return s;
    }
    // A row stride of 0 means rows packed without gaps, top row first.
    if (!png_image_finish_read(&image, nullptr, out.bgra.data(), 0, nullptr)) {
        png_image_free(&image);
        return InvalidParameter;
    }
    return Ok;
}

Status DecodeIco(const uint8_t* data, size_t size, Decoded& out)
{
    if (size < 6 || Le16(data) != 0 || (Le16(data + 2) != 1 && Le16(data + 2) != 2))
        return InvalidParameter;
    const uint32_t count = Le16(data + 4);
    // Proves the whole directory is present, so the loop reads entries unchecked; two entries need
    // 6 + 32 = 38 bytes.
    if (count == 0 || 6 + size_t(count) * 16 > size)
        return InvalidParameter;
    int best = -1;
    uint32_t bestArea = 0, bestDepth = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = data + 6 + i * 16;
        // A size byte cannot hold 256, so 0 stands for it. The area is at most 65536.
        const uint32_t w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
        const uint32_t depth = Le16(e + 6);
        const uint32_t area = w * h;
        // Strict comparisons keep the earlier entry on a full tie.
        if (best < 0 || area > bestArea || (area == bestArea && depth > bestDepth)) {
            best = int(i);
            bestArea = area;
            bestDepth = depth;
        }
    }
    const uint8_t* e = data + 6 + best * 16;
    const uint32_t bytes = Le32(e + 8), offset = Le32(e + 12);
    // Keeps the subtraction below from wrapping; a length running past the end is then cut to the
    // bytes present.
    if (offset >= size)
        return InvalidParameter;
    const size_t have = std::min<size_t>(bytes, size - offset);
    const uint8_t* img = data + offset;
    Picture p;
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Status s;
    // The directory does not tell the two formats apart, so the image's first bytes decide.
    if (have >= 8 && std::memcmp(img, kPngSignature, 8) == 0)
        s = DecodePng(img, have, p);
    else
        s = DecodeDib(img, have, nullptr, 0, true, p);
    if (s != Ok)
        return s;
    out.width = p.width;
    out.height = p.height;
    out.frames.push_back(std::move(p));
    return Ok;
}

} // namespace Gdiplus::detail
