// The decoder on its own: one AVC-Intra frame written by ffmpeg, decoded at
// full and half size into both native layouts and checked against ffmpeg's
// own decode, and the refusals of bad calls.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "IntraFrameDecoder/IntraFrameDecoder.h"
#include "PixelRender/PixelRender.h"
#include "RunProgram.h"

namespace {

// The decoder keeps its own constants in an unnamed namespace, so the two codes used here are
// repeated.
constexpr uint32_t kUYV7 = 0x37767975, kYV17 = 0x37317679;

// A file that can't be opened gives an empty vector, which the tests catch with their checks for
// empty data or for size.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Scratch {
    std::string dir;
    Scratch()
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/ifd-test-XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    ~Scratch()
    {
        // With an error code remove_all reports failure without throwing a filesystem error, which
        // must not leave a destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// One coded frame of the class and ffmpeg's 8-bit decode of it.
struct Fixture {
    std::vector<uint8_t> coded, decoded;
};
// Encodes one generated 1080-line frame, then has ffmpeg decode that same file to 8 bits. If
// either run fails both vectors stay empty, which the callers report as a missing ffmpeg or
// libx264.
Fixture Make(const Scratch& s, int avcClass, int width, const char* tenBit, const char* eightBit)
{
    const std::string h264 = s.dir + "/f.h264", raw = s.dir + "/f.raw";
    Fixture f;
    if (qvttest::RunProgram({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i",
                             "testsrc2=size=" + std::to_string(width) + "x1080:rate=30000/1001", "-frames:v", "1",
                             "-c:v", "libx264", "-avcintra-class", std::to_string(avcClass), "-pix_fmt", tenBit, "-f",
                             "h264", h264}) != 0 ||
        qvttest::RunProgram({"ffmpeg", "-nostdin", "-y", "-i", h264, "-f", "rawvideo", "-pix_fmt", eightBit, raw}) != 0)
        return f;
    f.coded = ReadAll(h264);
    f.decoded = ReadAll(raw);
    return f;
}

// Counts the bytes that differ by more than 1, which leaves room for ffmpeg rounding to 8 bits in
// its own way. A difference in size adds one, so a short or empty result can't pass as equal.
size_t FarApart(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    size_t n = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        n += std::abs(int(a[i]) - int(b[i])) > 1;
    return n + (a.size() != b.size() ? 1 : 0);
}

// Opens first and fills in the picture fields afterwards, which works because AVCIFileOpen doesn't
// read them; AVCIDecodeFrame takes them from the record on each call.
struct Decoder {
    AVCIDecoder* d = AVCINewCwlDecoder();
    Decoder(uint8_t class100, int32_t width, uint32_t format)
    {
        AVCIFileOpen(d);
        d->class100 = class100;
        d->width = width;
        d->height = 1080;
        d->pixelFormat = format;
    }
    ~Decoder() { AVCIntraDispose(d); }
};

TEST(IntraFrameDecoder, Class100DecodesAsPackedPicturesAtBothSizes)
{
    const Scratch s;
    const Fixture f = Make(s, 100, 1920, "yuv422p10le", "uyvy422");
    ASSERT_FALSE(f.coded.empty()) << "ffmpeg (package ffmpeg) with libx264 is needed";
    // Format 0 leaves the choice to the class, so this also covers the fallback to 'uyv7' for
    // class 100.
    Decoder dec(1, 1920, 0);
    ASSERT_NE(dec.d->open, 0);

    // A packed line of 1920 pixels takes 3840 bytes, two per pixel.
    std::vector<uint8_t> full(size_t(3840) * 1080);
    ASSERT_EQ(AVCIDecodeFrame(0, dec.d, f.coded.data(), uint32_t(f.coded.size()), full.data(), 1), 0);
    std::vector<uint8_t> upright;
    for (int y = 1079; y >= 0; --y) // stored bottom-up
        upright.insert(upright.end(), full.begin() + ptrdiff_t(y) * 3840, full.begin() + ptrdiff_t(y + 1) * 3840);
    EXPECT_EQ(FarApart(upright, f.decoded), 0u);

    // Half size is the 2 x 2 average of the full decode.
    std::vector<uint8_t> half(size_t(1920) * 540);
    ASSERT_EQ(AVCIDecodeFrame(0, dec.d, f.coded.data(), uint32_t(f.coded.size()), half.data(), 0), 0);
    // Output row 10 comes from input rows 20 and 21, and output pair 7 from input pairs 14 and 15,
    // which start at byte 56.
    const uint8_t* p = upright.data() + 2 * 3840 * 10 + 8 * 7; // output row 10, pair 7
    const uint8_t* q = p + 3840;
    // The half picture is bottom-up as well, so row 10 of 540 is stored as row 529.
    const uint8_t* got = half.data() + ptrdiff_t(539 - 10) * 1920 + 4 * 7;
    // The expected value comes from the full-size decode and not from ffmpeg's bytes, so the
    // average must match exactly, with no tolerance of 1.
    EXPECT_EQ(got[1], uint8_t((p[1] + p[3] + q[1] + q[3] + 2) / 4));
    EXPECT_EQ(got[0], uint8_t((p[0] + p[4] + q[0] + q[4] + 2) / 4));
}

TEST(IntraFrameDecoder, Class50DecodesAsPlanarPictures)
{
    const Scratch s;
    const Fixture f = Make(s, 50, 1440, "yuv420p10le", "yuv420p");
    ASSERT_FALSE(f.coded.empty()) << "ffmpeg (package ffmpeg) with libx264 is needed";
    Decoder dec(0, 1440, kYV17);
    const int32_t rowBytes = PXR_GetRowBytes(kPXR_YV12_8u_709, 1440);
    // Twice the luma size is more than the one and a half times that tightly stored 4:2:0 planes
    // need.
    std::vector<uint8_t> frame(size_t(rowBytes) * 1080 * 2);
    ASSERT_EQ(AVCIDecodeFrame(0, dec.d, f.coded.data(), uint32_t(f.coded.size()), frame.data(), 1), 0);
    void* planes[3] = {};
    int32_t strides[3] = {};
    // Finds the planes with the same call as the decoder, so the test doesn't depend on the order
    // in which they lie in memory.
    ASSERT_EQ(PXR_GetPlanarBuffers(frame.data(), rowBytes, 1080, kPXR_YV12_8u_709, planes, strides), 0);
    std::vector<uint8_t> upright;
    // Joins the planes as luma, Cb, Cr without row padding, as in ffmpeg's yuv420p output. Each
    // plane is turned over by itself, since each is stored bottom-up.
    for (int pl = 0; pl < 3; ++pl) {
        const int w = pl ? 720 : 1440, h = pl ? 540 : 1080;
        for (int y = h - 1; y >= 0; --y) {
            const uint8_t* row = static_cast<const uint8_t*>(planes[pl]) + ptrdiff_t(y) * strides[pl];
            upright.insert(upright.end(), row, row + w);
        }
    }
    EXPECT_EQ(FarApart(upright, f.decoded), 0u);
}

TEST(IntraFrameDecoder, BadCallsAreRefused)
{
    const Scratch s;
    const Fixture f = Make(s, 100, 1920, "yuv422p10le", "uyvy422");
    ASSERT_FALSE(f.coded.empty()) << "ffmpeg (package ffmpeg) with libx264 is needed";
    // Has room for 1088 lines, the largest height asked for below, so a wrong acceptance would not
    // write past the end.
    std::vector<uint8_t> out(size_t(3840) * 1088 * 2);
    const uint8_t noise[64] = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21};
    // The expected codes follow the order of the decoder's checks: -1 comes before any decoding,
    // -2 from the decode itself, and -3 from comparing the decoded size with the one asked for.
    const struct {
        const char* what;
        int32_t width, height;
        bool open;
        const uint8_t* bytes;
        uint32_t size;
        int32_t want;
    } cases[] = {
        {"not opened", 1920, 1080, false, f.coded.data(), uint32_t(f.coded.size()), -1},
        {"no size", 0, 1080, true, f.coded.data(), uint32_t(f.coded.size()), -1},
        {"no bytes", 1920, 1080, true, f.coded.data(), 0, -2},
        {"not a frame", 1920, 1080, true, noise, sizeof noise, -2},
        {"larger than coded", 1920, 1088, true, f.coded.data(), uint32_t(f.coded.size()), -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new record for each case keeps one refusal from affecting the next. Without
        // AVCIFileOpen it still has its Impl but no codec context, which is what the first case
        // tests.
        AVCIDecoder* d = AVCINewCwlDecoder();
        if (c.open)
            AVCIFileOpen(d);
        d->class100 = 1;
        d->width = c.width;
        d->height = c.height;
        d->pixelFormat = kUYV7;
        EXPECT_EQ(AVCIDecodeFrame(0, d, c.bytes, c.size, out.data(), 1), c.want);
        AVCIntraDispose(d);
    }
    // A null record is refused before its width or height is read.
    EXPECT_EQ(AVCIDecodeFrame(0, nullptr, f.coded.data(), uint32_t(f.coded.size()), out.data(), 1), -1);
}

TEST(IntraFrameDecoder, AspectIsReadFromTheSequence)
{
    const Scratch s;
    const Fixture f = Make(s, 100, 1920, "yuv422p10le", "uyvy422");
    ASSERT_FALSE(f.coded.empty()) << "ffmpeg (package ffmpeg) with libx264 is needed";
    Decoder dec(1, 1920, 0);
    // No picture size or output buffer is needed for this call beyond what the helper sets: it
    // decodes the frame into the decoder's own memory.
    ASSERT_EQ(AVCIReadAspectRatio(dec.d, f.coded.data(), uint32_t(f.coded.size())), 0);
    EXPECT_EQ(dec.d->aspectKnown, 1);
    // The generated source has square pixels. A stream without an aspect would give 1:1 too, so
    // this can't tell the two apart.
    EXPECT_EQ(dec.d->aspectNum, 1);
    EXPECT_EQ(dec.d->aspectDen, 1);
}

// Full-size pictures are exactly ffmpeg's 10-bit decode of the same bytes
// rounded to 8 bits, whether the lines were narrowed band by band as the
// decoder finished them or, for a damaged frame whose missing part the
// decoder makes up afterwards, from the finished picture.
TEST(IntraFrameDecoder, FullSizeIsTheRoundedTenBitDecode)
{
    const Scratch s;
    // Class 100 exercises the packed 4:2:2 path and class 50 the planar 4:2:0 path, each whole,
    // interlaced and cut to a quarter of its bytes.
    const struct {
        const char* what;
        int avcClass, width;
        bool interlaced;
        size_t keepPercent; // of the coded bytes
    } cases[] = {
        {"class 100", 100, 1920, false, 100},          {"class 100 interlaced", 100, 1920, true, 100},
        {"class 100 cut short", 100, 1920, false, 25}, {"class 50", 50, 1440, false, 100},
        {"class 50 interlaced", 50, 1440, true, 100},  {"class 50 cut short", 50, 1440, false, 25},
    };
    // Repeats the rounding rule here without calling the decoder's own row code, so a mistake
    // there can't cancel out: 1023 must come out as 255 and 514 as 129.
    auto one = [](uint16_t v) { return uint8_t(std::min(255, (v + 2) >> 2)); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool packed = c.avcClass == 100;
        const std::string h264 = s.dir + "/c.h264", cut = s.dir + "/cut.h264", raw = s.dir + "/c.raw";
        std::vector<std::string> encode = {"ffmpeg",
                                           "-nostdin",
                                           "-y",
                                           "-f",
                                           "lavfi",
                                           "-i",
                                           "testsrc2=size=" + std::to_string(c.width) + "x1080:rate=30000/1001",
                                           "-frames:v",
                                           "1",
                                           "-c:v",
                                           "libx264",
                                           "-avcintra-class",
                                           std::to_string(c.avcClass),
                                           "-pix_fmt",
                                           packed ? "yuv422p10le" : "yuv420p10le"};
        // These have to be added before the output name, because ffmpeg applies options to the
        // file that follows them.
        if (c.interlaced)
            encode.insert(encode.end(), {"-flags", "+ildct+ilme", "-x264opts", "tff=1"});
        encode.insert(encode.end(), {"-f", "h264", h264});
        ASSERT_EQ(qvttest::RunProgram(encode), 0) << "ffmpeg (package ffmpeg) with libx264 is needed";
        std::vector<uint8_t> coded = ReadAll(h264);
        // Cutting the end off removes part of the coded picture but leaves the start of the
        // stream, so both decoders still have something to work from.
        coded.resize(coded.size() * c.keepPercent / 100);
        std::ofstream(cut, std::ios::binary)
            .write(reinterpret_cast<const char*>(coded.data()), std::streamsize(coded.size()));
        // ffmpeg decodes the same cut bytes on one thread, as the decoder under test does, and
        // keeps 10 bits so that the rounding is left to this test.
        ASSERT_EQ(qvttest::RunProgram({"ffmpeg", "-nostdin", "-y", "-threads", "1", "-i", cut, "-frames:v", "1", "-f",
                                       "rawvideo", "-pix_fmt", packed ? "yuv422p10le" : "yuv420p10le", raw}),
                  0);
        const std::vector<uint8_t> tenBit = ReadAll(raw);
        const size_t w = size_t(c.width), h = 1080, cw = w / 2, ch = packed ? h : h / 2;
        // Two bytes per sample: class 100 gives 2 x (1920 x 1080 + 2 x 960 x 1080) = 8294400
        // bytes, and class 50 gives 4665600.
        ASSERT_EQ(tenBit.size(), 2 * (w * h + 2 * cw * ch));
        // Looks up a sample in ffmpeg's tight planes, laid one after the other, low byte first.
        // For class 50, Cr starts after 1440 x 1080 luma and 720 x 540 Cb samples.
        auto sample = [&](int plane, size_t x, size_t y) {
            const size_t base = plane == 0 ? 0 : w * h + (plane - 1) * cw * ch;
            const size_t at = 2 * (base + y * (plane ? cw : w) + x);
            return uint16_t(tenBit[at] | tenBit[at + 1] << 8);
        };

        Decoder dec(packed ? 1 : 0, c.width, packed ? kUYV7 : kYV17);
        const PixelRenderPixelFormat pxr = packed ? kPXR_UYVY_8u_709 : kPXR_YV12_8u_709;
        const int32_t rowBytes = PXR_GetRowBytes(pxr, c.width);
        // The filler makes lines the decoder failed to write show up as wrong wherever the
        // expected bytes differ from 0xAB.
        std::vector<uint8_t> frame(size_t(PXR_GetBufferSize(pxr, c.width, 1080)), 0xAB);
        ASSERT_EQ(AVCIDecodeFrame(0, dec.d, coded.data(), uint32_t(coded.size()), frame.data(), 1), 0);
        // Counts pixel pairs for packed pictures and single samples for planar ones; either way a
        // single mismatch fails the case.
        size_t wrong = 0;
        if (packed) {
            for (size_t y = 0; y < h; ++y) {
                const uint8_t* row = frame.data() + (h - 1 - y) * size_t(rowBytes); // bottom-up
                for (size_t x = 0; x < w; x += 2)
                    wrong += row[2 * x] != one(sample(1, x / 2, y)) || row[2 * x + 1] != one(sample(0, x, y)) ||
                             row[2 * x + 2] != one(sample(2, x / 2, y)) || row[2 * x + 3] != one(sample(0, x + 1, y));
            }
        } else {
            void* planes[3] = {};
            int32_t strides[3] = {};
            ASSERT_EQ(PXR_GetPlanarBuffers(frame.data(), rowBytes, 1080, pxr, planes, strides), 0);
            for (int pl = 0; pl < 3; ++pl) {
                const size_t pw = pl ? cw : w, ph = pl ? ch : h;
                for (size_t y = 0; y < ph; ++y) {
                    const uint8_t* row = static_cast<const uint8_t*>(planes[pl]) + ptrdiff_t(ph - 1 - y) * strides[pl];
                    for (size_t x = 0; x < pw; ++x)
                        wrong += row[x] != one(sample(pl, x, y));
                }
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

} // namespace
