#include "PixmoorReader/PixelTransfer.h"

#include "PixmoorReader/ImportDocument.h"
#include "PmrFixtures.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace PixmoorReader;
using pmrtest::Win32Path;

namespace {

class PixelTransferTest : public pmrtest::ImportTest {
protected:
    // RGB pixels over a rectangle; values per channel, row-major.
    GXLHandle Make(const GXLRect& rect, int32_t depth, bool transparency,
                   const std::vector<std::vector<uint32_t>>& channels)
    {
        GXLHandle space = CreateColorSpace(3);
        GXLHandle px = CreatePixels(space.Get(), rect, depth, transparency);
        int64_t width = rect.right - rect.left;
        int64_t rowBytes = width * (depth / 8);
        std::vector<std::vector<uint8_t>> planes;
        std::vector<const void*> pointers;
        for (const auto& values : channels) {
            std::vector<uint8_t> plane(values.size() * size_t(depth / 8));
            for (size_t i = 0; i < values.size(); ++i) {
                if (depth == 16) {
                    uint16_t v = uint16_t(values[i]);
                    std::memcpy(&plane[i * 2], &v, 2);
                } else {
                    plane[i] = uint8_t(values[i]);
                }
            }
            planes.push_back(std::move(plane));
        }
        pointers.reserve(planes.size());
        for (auto& p : planes)
            pointers.push_back(p.data());
        SetPixels(px.Get(), rect, rowBytes, pointers.data());
        return px;
    }
};

} // namespace

// 16-bit values map by (v × 255) >> 15: full scale 32,768 is 255, 16,384 is 127.
TEST_F(PixelTransferTest, SixteenBitValuesScale)
{
    GXLRect rect{0, 0, 1, 2};
    PixelTransfer t(Make(rect, 16, false, {{32768, 16384}, {0, 32768}, {16384, 0}}), false);
    QRI::Handle bitmap = 0;
    ASSERT_EQ(t.TransferToBitmap(&bitmap, 0), 0);
    EXPECT_EQ(BitmapRgba(bitmap), std::string("\xff\x00\x7f\xff\x7f\xff\x00\xff", 8));
}

// Four 8-bit channels: a pixel with alpha 0 is written 0, 0, 0, 0; the others
// keep their colour.
TEST_F(PixelTransferTest, TransparentPixelsAreZero)
{
    GXLRect rect{0, 0, 1, 3};
    PixelTransfer t(Make(rect, 8, true, {{10, 200, 30}, {20, 100, 40}, {30, 50, 50}, {255, 0, 128}}), false);
    QRI::Handle bitmap = 0;
    ASSERT_EQ(t.TransferToBitmap(&bitmap, 0), 0);
    EXPECT_EQ(BitmapRgba(bitmap), std::string("\x0a\x14\x1e\xff\x00\x00\x00\x00\x1e\x28\x32\x80", 12));
    EXPECT_EQ(host.Find(bitmap)->matte, 0xFF000000u);
}

// The transfer crops to where the transparency channel is not 0, and falls
// back to the pixel bounds when it is 0 everywhere.
TEST_F(PixelTransferTest, TransferBoundsFromTransparency)
{
    GXLRect rect{2, 3, 4, 7}; // 2 rows of 4
    PixelTransfer some(
        Make(rect, 8, true,
             {{1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 9, 9, 0}}),
        false);
    GXLRect b = some.GetTransferBounds();
    EXPECT_EQ(b.top, 3);
    EXPECT_EQ(b.left, 4);
    EXPECT_EQ(b.bottom, 4);
    EXPECT_EQ(b.right, 6);
    QRI::Bounds twips = some.GetBoundsRecord();
    EXPECT_EQ(twips.left, 80);
    EXPECT_EQ(twips.top, 60);
    EXPECT_EQ(twips.right, 120);
    EXPECT_EQ(twips.bottom, 80);
    QRI::Matrix m;
    some.GetPositionMatrix(&m);
    EXPECT_EQ(m.tx, 80);
    EXPECT_EQ(m.ty, 60);
    PixelTransfer none(
        Make(rect, 8, true,
             {{1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0}}),
        false);
    b = none.GetTransferBounds();
    EXPECT_EQ(b.top, 2);
    EXPECT_EQ(b.left, 3);
    EXPECT_EQ(b.bottom, 4);
    EXPECT_EQ(b.right, 7);
}

// Knockout: plane value 128 over alpha 255 leaves 126; 255 clears; 0 keeps.
// A coverage plane (no knockout) clears where it is 0 and crops the bounds.
TEST_F(PixelTransferTest, KnockoutAndCoverage)
{
    GXLRect rect{0, 0, 1, 3};
    TransparencyMask plane;
    plane.rect = rect;
    plane.depth = 8;
    plane.plane = {128, 255, 0};
    {
        PixelTransfer t(Make(rect, 8, true, {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {255, 255, 200}}), &plane, true);
        QRI::Handle bitmap = 0;
        ASSERT_EQ(t.TransferToBitmap(&bitmap, 0), 0);
        std::string rgba = BitmapRgba(bitmap);
        EXPECT_EQ(uint8_t(rgba[3]), 126);
        EXPECT_EQ(uint8_t(rgba[7]), 0);
        EXPECT_EQ(uint8_t(rgba[11]), 200);
    }
    TransparencyMask coverage;
    coverage.rect = GXLRect{0, 1, 1, 3};
    coverage.plane = {0, 7};
    PixelTransfer t(Make(rect, 8, true, {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {255, 255, 200}}), &coverage, false);
    GXLRect b = t.GetTransferBounds();
    EXPECT_EQ(b.left, 1);
    EXPECT_EQ(b.right, 3);
    QRI::Handle bitmap = 0;
    ASSERT_EQ(t.TransferToBitmap(&bitmap, 0), 0);
    std::string rgba = BitmapRgba(bitmap);
    ASSERT_EQ(rgba.size(), 8u);
    EXPECT_EQ(uint8_t(rgba[3]), 0);
    EXPECT_EQ(uint8_t(rgba[7]), 200);
}

// A host bitmap whose form is 4 ends the 3-channel 8-bit case with 3; the
// other cases do not look at the form.
TEST_F(PixelTransferTest, BitmapFormFourRefusesOpaqueEightBit)
{
    host.SetBitmapForm(4);
    GXLRect rect{0, 0, 1, 1};
    PixelTransfer opaque(Make(rect, 8, false, {{1}, {2}, {3}}), false);
    QRI::Handle bitmap = 0;
    EXPECT_EQ(opaque.TransferToBitmap(&bitmap, 0), 3);
    PixelTransfer withAlpha(Make(rect, 8, true, {{1}, {2}, {3}, {255}}), false);
    EXPECT_EQ(withAlpha.TransferToBitmap(&bitmap, 0), 0);
}

// Plane sizes are kept within 32 bits, and a bitmap into an existing one
// is resized rather than made.
TEST_F(PixelTransferTest, SizeChecksAndIntoExisting)
{
    struct {
        uint64_t w, h, bytes;
        bool fits;
    } sizes[] = {{65536, 65535, 1, true}, {65536, 65536, 1, false},  {65536, 32768, 2, false},
                 {65536, 32767, 2, true}, {1ull << 32, 1, 1, false}, {0, 5, 2, true}};
    for (auto& s : sizes)
        EXPECT_EQ(PlaneSizeFits(s.w, s.h, s.bytes), s.fits) << s.w << "x" << s.h << "x" << s.bytes;
    QRI::Handle existing = 0;
    ASSERT_EQ(Host().bitmap->NewBitmap(&existing, 0, 0, 1, 1, 0), 0);
    host.ClearTrace();
    PixelTransfer t(Make(GXLRect{0, 0, 2, 3}, 8, false, {{1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2}, {3, 3, 3, 3, 3, 3}}),
                    true);
    QRI::Handle target = existing;
    ASSERT_EQ(t.TransferToBitmap(&target, 0), 0);
    EXPECT_EQ(target, existing);
    EXPECT_EQ(host.Find(existing)->width, 3);
    EXPECT_EQ(host.Trace().front().Text(), "Bitmap.6(#" + std::to_string(existing) + ", 0, 3, 2, 0)");
}

// A layer of a file arrives as a host bitmap whose rows equal ImageMagick's
// decode of the layer, top row first.
TEST_F(PixelTransferTest, LayerRowsEqualTheDecode)
{
    if (!gxltest::HaveTool(gxltest::kConvert, "imagemagick"))
        return;
    std::string file = pmrtest::MakeLayers(dir, "grad", 40, 30,
                                           {{40, 30, 0, 0, "white", "bg"}, {17, 11, 6, 9, "gradient:red-blue", "g"}});
    int w = 0, h = 0;
    std::string expected = pmrtest::DecodeLayerRgba(file, 1, &w, &h);
    ASSERT_EQ(w, 17);
    ImportDocument doc;
    ASSERT_TRUE(doc.Open(Win32Path(file)));
    ASSERT_TRUE(doc.ReadLayers());
    ASSERT_EQ(doc.AllLayers().size(), 2u);
    PixelTransfer t(GetLayerComposite(doc.AllLayers()[1]->Layer()), false);
    QRI::Handle bitmap = 0;
    ASSERT_EQ(t.TransferToBitmap(&bitmap, 0), 0);
    EXPECT_EQ(host.Find(bitmap)->width, 17);
    EXPECT_EQ(host.Find(bitmap)->height, 11);
    EXPECT_EQ(BitmapRgba(bitmap), expected);
    QRI::Matrix m;
    t.GetPositionMatrix(&m);
    EXPECT_EQ(m.tx, 6 * 20);
    EXPECT_EQ(m.ty, 9 * 20);
    doc.Close();
}
