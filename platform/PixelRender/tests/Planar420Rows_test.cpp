// The planar 4:2:0 to RGB rows' vector forms against the plain form, byte
// for byte: widths that fill, split and pad the vector steps, odd heights,
// both matrices, chroma per frame and per field, three channel orders, both
// chroma modes, row bands and padded rows, over noise and the extreme codes.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "PixelRender/PixelRender.h"
#include "Planar420.h"

using namespace pxr;

namespace {

// The vector forms this processor runs.
std::vector<planar420::Rows> VectorKinds()
{
    std::vector<planar420::Rows> k;
    for (planar420::Rows r : {planar420::Rows::Sse2, planar420::Rows::Avx2, planar420::Rows::Avx512})
        if (planar420::Supported(r))
            k.push_back(r);
    return k;
}

// A picture over bytes of its own, every plane filled with noise or with
// only 0 and 255 (the clamps' edges); RGB pictures start as 0xA5.
struct Image {
    std::vector<uint8_t> bytes;
    Picture pic{};
    Image(PixelRenderPixelFormat f, int32_t w, int32_t h, int32_t rowBytes, size_t size)
        : bytes(size, 0xA5), pic{nullptr, rowBytes, w, h, {}}
    {
        EXPECT_TRUE(Describe(f, pic.info));
        pic.base = bytes.data();
    }
};

Image Planar(PixelRenderPixelFormat f, int32_t w, int32_t h, int32_t pad, bool extremes, uint32_t seed)
{
    const int32_t rb = w + pad;
    Image img(f, w, h, rb, size_t(rb) * h + 2 * size_t((rb + 1) / 2) * ((h + 1) / 2));
    std::mt19937 rng(seed);
    for (auto& b : img.bytes)
        b = extremes ? uint8_t(rng() & 1 ? 255 : 0) : uint8_t(rng());
    return img;
}

Image Rgb(PixelRenderPixelFormat f, int32_t w, int32_t h, int32_t pad)
{
    return Image(f, w, h, 4 * (w + pad), size_t(4) * (w + pad) * h);
}

// Moves the picture to a 64-byte boundary inside its bytes, grown first:
// growing may move them to another boundary.
void AlignTo64(Image& img)
{
    img.bytes.resize(img.bytes.size() + 64, 0xA5);
    const size_t skew = (64 - reinterpret_cast<uintptr_t>(img.bytes.data()) % 64) % 64;
    img.pic.base = img.bytes.data() + skew;
}

const PixelRenderPixelFormat kYuv[] = {kPXR_YV12_8u, kPXR_YV12_8u_709, kPXR_YVI2_8u, kPXR_YVI7_8u};
const PixelRenderPixelFormat kRgb[] = {kPXR_BGRA_8u, kPXR_ARGB_8u, kPXR_BGRX_8u};

} // namespace

// Whole pictures, and the same pictures in bands of four and eight rows,
// come out of every vector form as out of the plain rows, and no form
// writes past a row's pixels.
TEST(PixelRenderPlanar420Rows, VectorRowsMatchPlainRows)
{
    const int32_t widths[] = {1,  2,  3,  15, 16, 17,  31,  32,  33,  47,  63,
                              64, 65, 95, 96, 97, 127, 128, 129, 193, 257, 1921};
    const int32_t heights[] = {1, 2, 3, 4, 5, 7, 8, 9, 13};
    for (planar420::Rows rows : VectorKinds())
        for (int32_t w : widths)
            for (int32_t h : heights)
                for (PixelRenderPixelFormat yuv : kYuv)
                    for (bool extremes : {false, true}) {
                        const int32_t pad = (w + h) % 3;
                        const Image src = Planar(yuv, w, h, pad, extremes, uint32_t(w * 131 + h));
                        for (PixelRenderPixelFormat rgb : kRgb)
                            for (bool interp : {false, true}) {
                                Image plain = Rgb(rgb, w, h, pad), vec = Rgb(rgb, w, h, pad);
                                planar420::ToRgb(src.pic, plain.pic, interp, 0, h, planar420::Rows::Plain);
                                planar420::ToRgb(src.pic, vec.pic, interp, 0, h, rows);
                                const auto where = [&] {
                                    return testing::Message()
                                           << "rows " << int(rows) << ", " << w << "x" << h << " format " << yuv
                                           << " to " << rgb << " interp " << interp << " extremes " << extremes;
                                };
                                ASSERT_EQ(plain.bytes, vec.bytes) << where();
                                for (int32_t y = 0; y < h; ++y)
                                    for (int32_t x = 4 * w; x < vec.pic.rowBytes; ++x)
                                        ASSERT_EQ(0xA5, vec.pic.Row(y)[x]) << where() << " padding of line " << y;
                                for (int32_t band : {4, 8}) {
                                    Image banded = Rgb(rgb, w, h, pad);
                                    for (int32_t y0 = 0; y0 < h; y0 += band)
                                        planar420::ToRgb(src.pic, banded.pic, interp, y0, std::min(y0 + band, h), rows);
                                    ASSERT_EQ(plain.bytes, banded.bytes) << where() << " in bands of " << band;
                                }
                            }
                    }
}

// Pictures of 16 MiB and more are streamed past the caches when their rows
// lie on vector boundaries: the same bytes as the plain rows.
TEST(PixelRenderPlanar420Rows, StreamedPicturesMatchPlainRows)
{
    const int32_t w = 2048, h = 2048;
    for (planar420::Rows rows : VectorKinds())
        for (PixelRenderPixelFormat yuv : {kPXR_YV12_8u, kPXR_YVI7_8u}) {
            const Image src = Planar(yuv, w, h, 0, false, 7);
            Image plain = Rgb(kPXR_ARGB_8u, w, h, 0), vec = Rgb(kPXR_ARGB_8u, w, h, 0);
            // Frames start on 64-byte boundaries; these bytes may not.
            AlignTo64(vec);
            planar420::ToRgb(src.pic, plain.pic, true, 0, h, planar420::Rows::Plain);
            planar420::ToRgb(src.pic, vec.pic, true, 0, h, rows);
            ASSERT_TRUE(std::equal(plain.bytes.begin(), plain.bytes.end(), vec.pic.base)) << "format " << yuv;
        }
}

// The AVX-512 rows stream smaller pictures than the AVX2 rows: a 4 MiB
// frame, on 64-byte rows, in every channel order and chroma mode, whole
// and in bands of 68 rows, comes out as from the plain rows.
TEST(PixelRenderPlanar420Rows, FourMiBFramesMatchPlainRowsInEveryOrder)
{
    const int32_t w = 1024, h = 1024;
    for (planar420::Rows rows : VectorKinds())
        for (PixelRenderPixelFormat yuv : {kPXR_YV12_8u, kPXR_YVI2_8u}) {
            const Image src = Planar(yuv, w, h, 0, false, 11);
            for (PixelRenderPixelFormat rgb : kRgb)
                for (bool interp : {false, true}) {
                    Image plain = Rgb(rgb, w, h, 0), vec = Rgb(rgb, w, h, 0), banded = Rgb(rgb, w, h, 0);
                    AlignTo64(vec);
                    AlignTo64(banded);
                    planar420::ToRgb(src.pic, plain.pic, interp, 0, h, planar420::Rows::Plain);
                    planar420::ToRgb(src.pic, vec.pic, interp, 0, h, rows);
                    for (int32_t y0 = 0; y0 < h; y0 += 68)
                        planar420::ToRgb(src.pic, banded.pic, interp, y0, std::min(y0 + 68, h), rows);
                    const auto where = [&] {
                        return testing::Message()
                               << "rows " << int(rows) << " format " << yuv << " to " << rgb << " interp " << interp;
                    };
                    ASSERT_TRUE(std::equal(plain.bytes.begin(), plain.bytes.end(), vec.pic.base)) << where();
                    ASSERT_TRUE(std::equal(plain.bytes.begin(), plain.bytes.end(), banded.pic.base))
                        << where() << " in bands";
                }
        }
}
