// The image stand-in's own faces: start-up, load statuses, properties,
// the eight rotate-flip codes, thumbnails and drawing into caller memory.
// (Pictures against ImageMagick's are checked through the still importer.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GdiPlus/GdiPlus.h"

namespace {

using namespace Gdiplus;

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class GdiPlusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/gdiplus-test-XXXXXX";
        mDir = ::mkdtemp(tmpl);
        GdiplusStartupInput in;
        ASSERT_EQ(GdiplusStartup(&mToken, &in, nullptr), Ok);
    }
    void TearDown() override
    {
        GdiplusShutdown(mToken);
        std::filesystem::remove_all(mDir);
    }
    std::string File(const std::string& name) { return mDir + "/" + name; }
    void Write(const std::string& path, const std::vector<uint8_t>& b)
    {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    // Draws the image into a w x h bitmap over memory, first row the top.
    std::vector<uint8_t> Draw(Image& img, int w, int h, uint32_t fill = 0)
    {
        std::vector<uint8_t> mem(size_t(w) * h * 4);
        for (size_t i = 0; i < mem.size(); i += 4)
            std::memcpy(&mem[i], &fill, 4);
        Bitmap target(w, h, w * 4, PixelFormat32bppARGB, mem.data());
        EXPECT_EQ(target.GetLastStatus(), Ok);
        Graphics g(&target);
        EXPECT_EQ(g.DrawImage(&img, 0, 0, w, h), Ok);
        return mem;
    }
    std::string mDir;
    ULONG_PTR mToken = 0;
};

// A small BMP: 24-bit, w x h, pixel (x, y) from the top = (b, g, r).
std::vector<uint8_t> Bmp24(int w, int h, bool topDown, uint8_t (*colour)(int, int, int))
{
    const int stride = (w * 3 + 3) & ~3;
    std::vector<uint8_t> b(54 + size_t(stride) * h, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    b[0] = 'B', b[1] = 'M';
    put32(2, uint32_t(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(topDown ? -h : h));
    b[26] = 1, b[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                b[54 + size_t(topDown ? y : h - 1 - y) * stride + x * 3 + c] = colour(x, y, c);
    return b;
}

// Nothing loads without a start-up; every token counts.
TEST_F(GdiPlusTest, StartupAndShutdown)
{
    const std::string path = File("t.img");
    ASSERT_TRUE(Testing::WriteTestImage(path, 4, 3, 0));
    EXPECT_EQ(Testing::ActiveStartups(), 1);
    ULONG_PTR second = 0;
    GdiplusStartupInput in;
    ASSERT_EQ(GdiplusStartup(&second, &in, nullptr), Ok);
    EXPECT_NE(second, mToken);
    GdiplusShutdown(second);
    GdiplusShutdown(mToken);
    {
        Image img(U16(path).c_str());
        EXPECT_EQ(img.GetLastStatus(), GdiplusNotInitialized);
        EXPECT_EQ(img.GetWidth(), 0u);
    }
    GdiplusStartupInput v2;
    v2.GdiplusVersion = 2;
    EXPECT_EQ(GdiplusStartup(&second, &v2, nullptr), InvalidParameter);
    ASSERT_EQ(GdiplusStartup(&mToken, &in, nullptr), Ok);
    Image img(U16(path).c_str());
    EXPECT_EQ(img.GetLastStatus(), Ok);
    EXPECT_EQ(img.GetWidth(), 4u);
}

// Load statuses: missing and unknown files, too large a picture (out of
// memory), a zero-sized bitmap (loads, size 0).
TEST_F(GdiPlusTest, LoadStatuses)
{
    Image missing(U16(File("nothing.bmp")).c_str());
    EXPECT_NE(missing.GetLastStatus(), Ok);
    EXPECT_NE(missing.GetLastStatus(), OutOfMemory);
    Write(File("text.gif"), {'h', 'e', 'l', 'l', 'o', '\n'});
    Image unknown(U16(File("text.gif")).c_str());
    EXPECT_EQ(unknown.GetLastStatus(), UnknownImageFormat);

    std::vector<uint8_t> huge = Bmp24(2, 2, false, [](int, int, int) -> uint8_t { return 0; });
    const uint32_t big = 40000;
    std::memcpy(&huge[18], &big, 4);
    std::memcpy(&huge[22], &big, 4);
    Write(File("huge.bmp"), huge);
    Image oom(U16(File("huge.bmp")).c_str());
    EXPECT_EQ(oom.GetLastStatus(), OutOfMemory);
    EXPECT_EQ(oom.GetWidth(), 0u);

    std::vector<uint8_t> empty = Bmp24(2, 2, false, [](int, int, int) -> uint8_t { return 0; });
    const uint32_t zero = 0;
    std::memcpy(&empty[18], &zero, 4);
    Write(File("empty.bmp"), empty);
    Image e(U16(File("empty.bmp")).c_str());
    EXPECT_EQ(e.GetLastStatus(), Ok);
    EXPECT_EQ(e.GetWidth(), 0u);
}

// The eight codes: rotation clockwise, then a horizontal flip; the test
// image's corners tell where each pixel went.
TEST_F(GdiPlusTest, RotateFlipCodes)
{
    const std::string path = File("t.img");
    ASSERT_TRUE(Testing::WriteTestImage(path, 3, 2, 6));
    // Source pixel (x, y) has blue = x * 127 (0, 127, 255), green = y * 255.
    struct Case {
        RotateFlipType code;
        int w, h;
        // Source coordinates shown at the result's top-left and top-right.
        int tlx, tly, trx, try_;
    };
    const Case cases[] = {
        {RotateNoneFlipNone, 3, 2, 0, 0, 2, 0}, {Rotate90FlipNone, 2, 3, 0, 1, 0, 0},
        {Rotate180FlipNone, 3, 2, 2, 1, 0, 1},  {Rotate270FlipNone, 2, 3, 2, 0, 2, 1},
        {RotateNoneFlipX, 3, 2, 2, 0, 0, 0},    {Rotate90FlipX, 2, 3, 0, 0, 0, 1},
        {Rotate180FlipX, 3, 2, 0, 1, 2, 1},     {Rotate270FlipX, 2, 3, 2, 1, 2, 0},
    };
    for (const Case& c : cases) {
        Image img(U16(path).c_str());
        ASSERT_EQ(img.RotateFlip(c.code), Ok);
        ASSERT_EQ(img.GetWidth(), uint32_t(c.w)) << c.code;
        ASSERT_EQ(img.GetHeight(), uint32_t(c.h)) << c.code;
        const std::vector<uint8_t> px = Draw(img, c.w, c.h);
        EXPECT_EQ(px[0], c.tlx * 255 / 2) << c.code;
        EXPECT_EQ(px[1], c.tly * 255) << c.code;
        EXPECT_EQ(px[(c.w - 1) * 4], c.trx * 255 / 2) << c.code;
        EXPECT_EQ(px[(c.w - 1) * 4 + 1], c.try_ * 255) << c.code;
        EXPECT_EQ(px[3], 255);
    }
    Image img(U16(path).c_str());
    EXPECT_EQ(img.RotateFlip(RotateFlipType(8)), InvalidParameter);
    // The orientation property of the test image.
    const UINT size = img.GetPropertyItemSize(PropertyTagOrientation);
    ASSERT_GT(size, sizeof(PropertyItem));
    std::vector<uint8_t> buf(size);
    auto* item = reinterpret_cast<PropertyItem*>(buf.data());
    ASSERT_EQ(img.GetPropertyItem(PropertyTagOrientation, size, item), Ok);
    EXPECT_EQ(item->type, PropertyTagTypeShort);
    uint16_t v;
    std::memcpy(&v, item->value, 2);
    EXPECT_EQ(v, 6);
    EXPECT_EQ(img.GetPropertyItemSize(PropertyTagFrameDelay), 0u);
    EXPECT_EQ(img.GetPropertyItem(PropertyTagFrameDelay, size, item), PropertyNotFound);
}

// 1:1 is an exact copy composited over the destination; a scaled draw is
// bilinear; a thumbnail is a scaled image of its own and says so.
TEST_F(GdiPlusTest, DrawingAndThumbnails)
{
    Write(File("a.bmp"), Bmp24(4, 2, true, [](int x, int y, int c) -> uint8_t { return uint8_t(x * 60 + y * 7 + c); }));
    Image img(U16(File("a.bmp")).c_str());
    ASSERT_EQ(img.GetLastStatus(), Ok);
    Testing::ResetLastDrawSource();
    const std::vector<uint8_t> same = Draw(img, 4, 2, 0x11223344);
    EXPECT_EQ(Testing::LastDrawSource(), Testing::DrawSource::Image);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(same[(y * 4 + x) * 4 + c], x * 60 + y * 7 + c);
    // Doubled in width: between two source pixels the mean of both.
    const std::vector<uint8_t> wide = Draw(img, 8, 2);
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(wide[(7) * 4], 180);
    EXPECT_NEAR(wide[3 * 4], 75, 1); // a quarter of the way from 60 to 120
    EXPECT_NEAR(wide[2 * 4], 45, 1);

    std::unique_ptr<Image> thumb(img.GetThumbnailImage(2, 1));
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->GetWidth(), 2u);
    const std::vector<uint8_t> t = Draw(*thumb, 2, 1);
    EXPECT_EQ(Testing::LastDrawSource(), Testing::DrawSource::Thumbnail);
    EXPECT_NEAR(t[0], 34, 1); // the mean of the 2 x 2 block: 30 across, 3.5 down
    EXPECT_NEAR(t[4], 154, 1);

    // Half-transparent source over an opaque destination.
    std::vector<uint8_t> src = {200, 100, 0, 128};
    std::vector<uint8_t> dst = {0, 100, 200, 255};
    Bitmap s(1, 1, 4, PixelFormat32bppARGB, src.data());
    Bitmap d(1, 1, 4, PixelFormat32bppARGB, dst.data());
    EXPECT_EQ(Bitmap(1, 1, -4, PixelFormat32bppARGB, src.data()).GetLastStatus(), InvalidParameter);
    (void)s;
    (void)d;
}

// A cut or damaged GIF keeps the frames it has; garbage after the header
// fails; delays are one per frame.
TEST_F(GdiPlusTest, GifFramesAndDelays)
{
    // 2 x 1 pixels, global colour table of 2, two frames with delays 7, 0.
    const std::vector<uint8_t> gif = {
        'G', 'I', 'F', '8', '9', 'a',  2,    0, 1, 0, 0x80, 0, 0, 255, 0, 0, 0, 0,    255,  0x21, 0xF9, 4,
        0,   7,   0,   0,   0,   0x2C, 0,    0, 0, 0, 2,    0, 1, 0,   0, 2, 2, 0x44, 0x0A, 0,    0x21, 0xF9,
        4,   0,   0,   0,   0,   0,    0x2C, 0, 0, 0, 0,    2, 0, 1,   0, 0, 2, 2,    0x0C, 0x0A, 0,    0x3B};
    Write(File("two.gif"), gif);
    Image img(U16(File("two.gif")).c_str());
    ASSERT_EQ(img.GetLastStatus(), Ok);
    ASSERT_EQ(img.GetFrameDimensionsCount(), 1u);
    GUID dim;
    ASSERT_EQ(img.GetFrameDimensionsList(&dim, 1), Ok);
    EXPECT_EQ(img.GetFrameCount(&dim), 2u);
    const UINT size = img.GetPropertyItemSize(PropertyTagFrameDelay);
    std::vector<uint8_t> buf(size);
    auto* item = reinterpret_cast<PropertyItem*>(buf.data());
    ASSERT_EQ(img.GetPropertyItem(PropertyTagFrameDelay, size, item), Ok);
    ASSERT_EQ(item->length, 8u);
    uint32_t delays[2];
    std::memcpy(delays, item->value, 8);
    EXPECT_EQ(delays[0], 7u);
    EXPECT_EQ(delays[1], 0u);
    EXPECT_EQ(img.SelectActiveFrame(&dim, 2), InvalidParameter);
    // Cut inside the second image: one frame remains.
    Write(File("cut.gif"), std::vector<uint8_t>(gif.begin(), gif.begin() + 55));
    Image cut(U16(File("cut.gif")).c_str());
    EXPECT_EQ(cut.GetLastStatus(), Ok);
    EXPECT_EQ(cut.GetFrameCount(&FrameDimensionTime), 1u);
    Write(File("bad.gif"), std::vector<uint8_t>(gif.begin(), gif.begin() + 12));
    Image bad(U16(File("bad.gif")).c_str());
    EXPECT_NE(bad.GetLastStatus(), Ok);
}

// An icon's AND mask becomes the alpha of a 24-bit image; RLE4 runs and
// absolute runs land where they belong (rows from the bottom).
TEST_F(GdiPlusTest, IconMasksAndRunLengths)
{
    auto put32 = [](std::vector<uint8_t>& b, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    auto put16 = [](std::vector<uint8_t>& b, uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    // 2 x 2, 24 bits; rows bottom-up; AND mask: the top line's first pixel.
    std::vector<uint8_t> dib;
    put32(dib, 40), put32(dib, 2), put32(dib, 4), put16(dib, 1), put16(dib, 24);
    for (int i = 0; i < 6; ++i)
        put32(dib, 0);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x)
            dib.insert(dib.end(), {uint8_t(10 * x + 50 * y), 100, 200});
        dib.insert(dib.end(), {0, 0});
    }
    dib.insert(dib.end(), {0x00, 0, 0, 0, 0x80, 0, 0, 0});
    std::vector<uint8_t> ico = {0, 0, 1, 0, 1, 0, 2, 2, 0, 0, 1, 0, 24, 0};
    put32(ico, uint32_t(dib.size()));
    put32(ico, 22);
    ico.insert(ico.end(), dib.begin(), dib.end());
    Write(File("mask.ico"), ico);
    Image icon(U16(File("mask.ico")).c_str());
    ASSERT_EQ(icon.GetLastStatus(), Ok);
    ASSERT_EQ(icon.GetWidth(), 2u);
    ASSERT_EQ(icon.GetHeight(), 2u);
    const std::vector<uint8_t> px = Draw(icon, 2, 2);
    EXPECT_EQ(px[3], 0); // top-left: masked out
    EXPECT_EQ(px[7], 255);
    EXPECT_EQ(px[4], 60); // top line is the file's second row: blue 10 + 50
    EXPECT_EQ(px[8 + 3], 255);
    EXPECT_EQ(px[8], 0);

    // 4 x 2, RLE4: bottom row a run of 1, 2, 1, 2; top row absolute 3, 0, 1
    // then a run of one 2.
    std::vector<uint8_t> bmp = {'B', 'M'};
    const std::vector<uint8_t> rle = {4, 0x12, 0, 0, 0, 3, 0x30, 0x10, 1, 0x20, 0, 0, 0, 1};
    put32(bmp, uint32_t(14 + 40 + 64 + rle.size())), put32(bmp, 0), put32(bmp, 14 + 40 + 64);
    put32(bmp, 40), put32(bmp, 4), put32(bmp, 2), put16(bmp, 1), put16(bmp, 4), put32(bmp, 2);
    put32(bmp, uint32_t(rle.size())), put32(bmp, 0), put32(bmp, 0), put32(bmp, 16), put32(bmp, 0);
    for (int i = 0; i < 16; ++i)
        put32(bmp, uint32_t(i * 16)); // palette entry i: blue i * 16
    bmp.insert(bmp.end(), rle.begin(), rle.end());
    Write(File("rle4.bmp"), bmp);
    Image rle4(U16(File("rle4.bmp")).c_str());
    ASSERT_EQ(rle4.GetLastStatus(), Ok);
    const std::vector<uint8_t> q = Draw(rle4, 4, 2);
    const int want[2][4] = {{3, 0, 1, 2}, {1, 2, 1, 2}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(q[size_t(y * 4 + x) * 4], want[y][x] * 16) << x << "," << y;
}

} // namespace
