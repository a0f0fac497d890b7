/*
 * Runs the PixelRender frame operations on pictures small enough for the expected bytes to be
 * worked out by hand, or to be taken from the source picture or a second route through the
 * library. Pictures live in Buffer objects, whose data pointer and rowBytes go to each call and
 * whose rows are then read back directly. A return of 0 is success, and refusals are tested beside
 * the working calls. The planar tests must first call PXR_GetPlanarBuffers, since its plane
 * pointers and strides are what the copy and quarter-scale calls take. No test depends on another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TestImages.h"

using namespace pxrtest;

// A BGRA colour is converted to each format; a native colour is stored as is.
TEST(PixelRenderOps, FillKinds)
{
    const uint8_t white[4] = {255, 255, 255, 255};
    Buffer u(kPXR_UYVY_8u, 4, 2), v(kPXR_VUYA_8u, 3, 2), b(kPXR_BGRA_8u, 3, 2);
    // White becomes video-range luma 235 with neutral chroma 128, stored chroma first. Reading the
    // second line also shows that the fill steps by rowBytes.
    ASSERT_EQ(0, PXR_FillWithColor(u.data(), u.rowBytes, 4, 2, kPXR_UYVY_8u, white, kPXR_FillFromBGRA));
    EXPECT_EQ((std::vector<uint8_t>{128, 235, 128, 235}), std::vector<uint8_t>(u.Row(1), u.Row(1) + 4));
    // Transparent black in this format is not four zero bytes: chroma rests at 128 and luma at 16,
    // and only alpha is 0. Offset 8 is the last of the three pixels.
    ASSERT_EQ(0, PXR_FillWithTransparentBlack(v.data(), v.rowBytes, 3, 2, kPXR_VUYA_8u));
    EXPECT_EQ((std::vector<uint8_t>{128, 128, 16, 0}), std::vector<uint8_t>(v.Row(1) + 8, v.Row(1) + 12));
    // A native colour is a packed word, stored low byte first, so 0x04030201 lands in memory as 1,
    // 2, 3, 4.
    ASSERT_EQ(0, PX_FillWithColor(b.data(), b.rowBytes, 3, 2, kPXR_BGRA_8u, 0x04030201u, kPXR_FillNative));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}), std::vector<uint8_t>(b.Row(1) + 4, b.Row(1) + 8));
    Buffer f(kPXR_BGRA_32f, 2, 1);
    const uint8_t grey[4] = {51, 102, 204, 255};
    ASSERT_EQ(0, PXR_FillWithColor(f.data(), f.rowBytes, 2, 1, kPXR_BGRA_32f, grey, kPXR_FillFromBGRA));
    // 8-bit channels are divided by 255: 51 gives 0.2 and 204 gives 0.8.
    EXPECT_FLOAT_EQ(0.2f, PixelF(f, 1, 0, 0));
    EXPECT_FLOAT_EQ(0.8f, PixelF(f, 1, 0, 2));
    // 9 is not a fill kind, so the call is refused.
    EXPECT_EQ(kPXR_ErrBadArgument, PXR_FillWithColor(b.data(), b.rowBytes, 3, 2, kPXR_BGRA_8u, white, 9));
}

// The first pixel of a rectangle, or a refusal for one before the origin.
TEST(PixelRenderOps, ClipBufferToRect)
{
    Buffer b(kPXR_BGRA_16u, 10, 10);
    void* first = nullptr;
    ASSERT_EQ(0, PXR_ClipBufferToRect(b.data(), b.rowBytes, 0, 0, kPXR_BGRA_16u, 3, 2, &first));
    // Two whole rows down, then three pixels of 8 bytes each.
    EXPECT_EQ(b.data() + 2 * b.rowBytes + 3 * 8, first);
    // The buffer's origin is at x 4, so a rectangle starting at x 3 lies one pixel before it. The
    // output must become null and not keep the address from the successful call above.
    EXPECT_NE(0, PXR_ClipBufferToRect(b.data(), b.rowBytes, 4, 0, kPXR_BGRA_16u, 3, 2, &first));
    EXPECT_EQ(nullptr, first);
    // V210 packs six pixels into 16 bytes, so pixel 3 has no byte address of its own.
    EXPECT_NE(0, PXR_ClipBufferToRect(b.data(), b.rowBytes, 0, 0, kPXR_V210, 3, 2, &first));
}

// The rebuilt field repeats or averages the kept lines.
TEST(PixelRenderOps, DeinterlaceKeepsOneField)
{
    // keep is the parity of the lines that stay; mode 0 repeats a neighbouring line and mode 1
    // averages the two around it.
    for (int keep : {0, 1})
        for (int mode : {0, 1}) {
            Buffer b(kPXR_BGRA_8u, 1, 5);
            for (int y = 0; y < 5; ++y)
                std::fill(b.Row(y), b.Row(y) + 4, uint8_t(10 * y));
            ASSERT_EQ(0, PXR_Deinterlace(b.data(), b.rowBytes, kPXR_BGRA_8u, 1, 5, keep, mode));
            for (int y = 0; y < 5; ++y) {
                int expected = 10 * y;
                if ((y & 1) != keep) {
                    const bool both = y > 0 && y < 4;
                    expected = y == 0 ? 10 : (mode && both ? 10 * y : 10 * (y - 1));
                }
                EXPECT_EQ(expected, b.Row(y)[0]) << "keep " << keep << " mode " << mode << " line " << y;
            }
        }
}

// The motion transform maps the given region onto the destination.
TEST(PixelRenderOps, MotionMapsRegion)
{
    const Buffer src = RandomBGRA(8, 8, 5);
    Buffer same(kPXR_BGRA_8u, 8, 8), half(kPXR_BGRA_8u, 4, 4);
    // Whole picture 1:1, both addressed from the last line.
    ASSERT_EQ(0, PXR_Motion(src.bytes.data() + 7 * src.rowBytes, -src.rowBytes, 8, 8, kPXR_BGRA_8u, same.Row(7),
                            -same.rowBytes, 8, 8, kPXR_BGRA_8u, 0, 0.0, 1.0, 1.0, 1.0));
    EXPECT_EQ(0, std::memcmp(src.bytes.data(), same.data(), 8 * 8 * 4));
    // The top-right quarter, at scale 1: offset x 0.5, y 1 - 0 from the bottom.
    ASSERT_EQ(0, PXR_Motion(src.data(), src.rowBytes, 8, 8, kPXR_BGRA_8u, half.data(), half.rowBytes, 4, 4,
                            kPXR_BGRA_8u, 0, 0.5, 1.0, 1.0, 1.0));
    // Byte 16 of a source line is pixel 4, the start of its right half.
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(0, std::memcmp(half.Row(y), src.bytes.data() + y * src.rowBytes + 16, 16)) << y;
    // Field mode writes one field only.
    Buffer field(kPXR_BGRA_8u, 8, 8);
    ASSERT_EQ(0, PXR_Motion(src.data(), src.rowBytes, 8, 8, kPXR_BGRA_8u, field.data(), field.rowBytes, 8, 8,
                            kPXR_BGRA_8u, 2, 0.0, 1.0, 1.0, 1.0));
    EXPECT_EQ(0, field.Row(0)[0] | field.Row(2)[1]);
    EXPECT_EQ(0, std::memcmp(field.Row(3), src.bytes.data() + 3 * src.rowBytes, 32));
    EXPECT_EQ(kPXR_ErrUnsupportedFormat, PXR_Motion(src.data(), src.rowBytes, 8, 8, kPXR_BGRA_8u, field.data(),
                                                    field.rowBytes, 8, 8, kPXR_VUYA_8u, 0, 0, 1, 1, 1));
}

// Planes are found, copied and halved with fields kept apart.
TEST(PixelRenderOps, PlanarHelpers)
{
    Buffer p(kPXR_YVI7_8u, 8, 8), q(kPXR_YVI7_8u, 4, 4);
    void* planes[3];
    int32_t rb[3];
    ASSERT_EQ(0, PXR_GetPlanarBuffers(p.data(), p.rowBytes, 8, kPXR_YVI7_8u, planes, rb));
    // Luma takes 8 x 8 = 64 bytes, and each chroma plane 4 x 4 = 16 with a stride of 4, half that
    // of luma.
    EXPECT_EQ(p.data() + 64, planes[1]);
    EXPECT_EQ(p.data() + 64 + 16, planes[2]);
    EXPECT_EQ(4, rb[2]);
    for (int y = 0; y < 8; ++y)
        std::fill(static_cast<uint8_t*>(planes[0]) + y * 8, static_cast<uint8_t*>(planes[0]) + y * 8 + 8,
                  uint8_t(y * 10));
    // Chroma lines hold 100 to 103, so every pairing of lines that could be averaged by mistake
    // can be told from the right one by its mean or its position.
    for (int y = 0; y < 4; ++y)
        for (int pl = 1; pl < 3; ++pl)
            std::fill(static_cast<uint8_t*>(planes[pl]) + y * 4, static_cast<uint8_t*>(planes[pl]) + y * 4 + 4,
                      uint8_t(100 + y));
    void* qp[3];
    int32_t qrb[3];
    ASSERT_EQ(0, PXR_GetPlanarBuffers(q.data(), q.rowBytes, 4, kPXR_YVI7_8u, qp, qrb));
    const void* const sp[3] = {planes[0], planes[1], planes[2]};
    // Luma averages neighbouring lines, (0 + 10) / 2 = 5, but chroma averages lines two apart to
    // stay within a field: (100 + 102) / 2 = 101, then (101 + 103) / 2 = 102. Index 4 in luma and
    // index 2 in chroma are each the start of the second output line.
    ASSERT_EQ(0, PXR_QuarterScalePlanar420_8u(sp, rb, qp, qrb, 8, 8, 1, 2));
    EXPECT_EQ(5, static_cast<uint8_t*>(qp[0])[0]);   // lines 0 and 1
    EXPECT_EQ(25, static_cast<uint8_t*>(qp[0])[4]);  // lines 2 and 3
    EXPECT_EQ(101, static_cast<uint8_t*>(qp[1])[0]); // chroma lines 0 and 2 of one field
    EXPECT_EQ(102, static_cast<uint8_t*>(qp[1])[2]); // lines 1 and 3
    Buffer c(kPXR_YVI7_8u, 8, 8);
    void* cp[3];
    int32_t crb[3];
    ASSERT_EQ(0, PXR_GetPlanarBuffers(c.data(), c.rowBytes, 8, kPXR_YVI7_8u, cp, crb));
    ASSERT_EQ(0, PXR_CopyPlanar_8u(sp, rb, cp, crb, 8, 8));
    EXPECT_EQ(p.bytes, c.bytes);
    // UYVY is packed, with no separate planes to find.
    EXPECT_NE(0, PXR_GetPlanarBuffers(p.data(), p.rowBytes, 8, kPXR_UYVY_8u, planes, rb));
}

// Host frames are stored bottom-up; planes read from their last line up
// (negative strides) come out flipped, copied or halved.
TEST(PixelRenderOps, BottomUpOriginAndNegativeStrides)
{
    for (PixelRenderPixelFormat f : {kPXR_BGRA_8u, kPXR_UYVY_8u, kPXR_UYVY_8u_709, kPXR_BGRX_8u, kPXR_YVI7_8u})
        EXPECT_EQ(1, PXR_IsOriginBottomLeft(f)) << f;
    Buffer p(kPXR_YVI7_8u, 8, 8), c(kPXR_YVI7_8u, 8, 8), q(kPXR_YVI7_8u, 4, 4);
    void* planes[3];
    void* cp[3];
    void* qp[3];
    int32_t rb[3], crb[3], qrb[3];
    ASSERT_EQ(0, PXR_GetPlanarBuffers(p.data(), p.rowBytes, 8, kPXR_YVI7_8u, planes, rb));
    ASSERT_EQ(0, PXR_GetPlanarBuffers(c.data(), c.rowBytes, 8, kPXR_YVI7_8u, cp, crb));
    ASSERT_EQ(0, PXR_GetPlanarBuffers(q.data(), q.rowBytes, 4, kPXR_YVI7_8u, qp, qrb));
    for (int y = 0; y < 8; ++y)
        std::fill_n(static_cast<uint8_t*>(planes[0]) + y * rb[0], 8, uint8_t(y * 10));
    // The two chroma planes get different values, 100 to 103 and 200 to 203, so a swap of planes
    // would show.
    for (int pl = 1; pl < 3; ++pl)
        for (int y = 0; y < 4; ++y)
            std::fill_n(static_cast<uint8_t*>(planes[pl]) + y * rb[pl], 4, uint8_t(100 * pl + y));
    // Each pointer must be at its own plane's last line, 7 for luma and 3 for the half-height
    // chroma, because the negative strides walk up from there to the plane's start.
    const void* const last[3] = {static_cast<uint8_t*>(planes[0]) + 7 * rb[0],
                                 static_cast<uint8_t*>(planes[1]) + 3 * rb[1],
                                 static_cast<uint8_t*>(planes[2]) + 3 * rb[2]};
    const int32_t up[3] = {-rb[0], -rb[1], -rb[2]};
    ASSERT_EQ(0, PXR_CopyPlanar_8u(last, up, cp, crb, 8, 8));
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(static_cast<uint8_t*>(cp[0])[y * crb[0]], uint8_t((7 - y) * 10)) << y;
    EXPECT_EQ(static_cast<uint8_t*>(cp[2])[0], 203);
    ASSERT_EQ(0, PXR_QuarterScalePlanar420_8u(last, up, qp, qrb, 8, 8, 1, 2));
    // (70 + 60) / 2 = 65 for luma, and (103 + 101) / 2 = 102 for chroma.
    EXPECT_EQ(static_cast<uint8_t*>(qp[0])[0], 65);  // lines 7 and 6
    EXPECT_EQ(static_cast<uint8_t*>(qp[1])[0], 102); // chroma lines 3 and 1 of one field
}

// A colour fill of a frame (4:2:2, 4:2:0, or pixels of 4, 8 and 16 bytes,
// transparent black among the colours) equals the conversion of a BGRA
// frame of that colour.
TEST(PixelRenderOps, UniformFillsEqualConversions)
{
    // The second colour has unequal channels, which exposes a wrong channel order; the first and
    // last differ only in alpha.
    const uint8_t colours[][4] = {{0, 0, 0, 0}, {30, 200, 10, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}};
    for (PixelRenderPixelFormat f : {kPXR_UYVY_8u, kPXR_UYVY_8u_709, kPXR_YUY2_8u, kPXR_YVI7_8u, kPXR_YV12_8u_709,
                                     kPXR_BGRA_8u, kPXR_ARGB_8u, kPXR_VUYA_8u, kPXR_BGRA_16u, kPXR_BGRA_32f})
        for (const auto& c : colours) {
            Buffer bgra(kPXR_BGRA_8u, 10, 6), filled(f, 10, 6), converted(f, 10, 6);
            for (size_t i = 0; i < bgra.bytes.size(); i += 4)
                std::memcpy(bgra.data() + i, c, 4);
            ASSERT_EQ(0, PXR_FillWithColor(filled.data(), filled.rowBytes, 10, 6, f, c, kPXR_FillFromBGRA));
            ASSERT_EQ(0, PXR_Convert(bgra.data(), bgra.rowBytes, kPXR_BGRA_8u, converted.data(), converted.rowBytes, f,
                                     10, 6, 0));
            EXPECT_EQ(filled.bytes, converted.bytes) << f << " colour " << int(c[0]) << "," << int(c[1]);
        }
}

// Float samples become integers, rounded half away from zero and saturated.
TEST(PixelRenderOps, FloatToIntegerSaturates)
{
    const float in[] = {0.f, 0.5f, -0.5f, 1.f, -1.f, 2.f, 1.0f / 65536, -3.f / 65536};
    int16_t s[8];
    // The exponent -15 scales by 32768. Thus 1.0 would be 32768 and saturates to 32767, while -1.0
    // fits exactly; 1/65536 is half a step and rounds to 1, and -3/65536 is -1.5 and rounds to -2.
    ASSERT_EQ(0, PXR_ConvertFloatToInt16(in, s, 8, 0, -15));
    const int16_t es[] = {0, 16384, -16384, 32767, -32768, 32767, 1, -2};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(es[i], s[i]) << i;
    int32_t l[8];
    ASSERT_EQ(0, PXR_ConvertFloatToInt32(in, l, 8, 0, -31));
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), l[3]);
    EXPECT_EQ(std::numeric_limits<int32_t>::min(), l[4]);
    // With -17 the scale is 131072, so 0.5 gives 65536 and 1.0 gives 131072, with no saturation.
    ASSERT_EQ(0, PXR_ConvertFloatToInt32(in, l, 8, 0, -17));
    EXPECT_EQ(65536, l[1]);
    EXPECT_EQ(131072, l[3]);
    // With the flag set to 1 the fraction is dropped instead of rounded: 0.5 becomes 0 and -1.5
    // becomes -1.
    ASSERT_EQ(0, PXR_ConvertFloatToInt16(in, s, 8, 1, -15));
    EXPECT_EQ(0, s[6]);
    EXPECT_EQ(-1, s[7]);
    uint8_t a[4] = {1, 2, 3, 4};
    // Source and destination overlap by two bytes, and the source values must arrive as they were
    // before the copy.
    PX_CopyMemory(a + 1, a, 3);
    EXPECT_EQ((std::vector<uint8_t>{1, 1, 2, 3}), std::vector<uint8_t>(a, a + 4));
}
