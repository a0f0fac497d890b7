// MpegIn through IngestHost's module and guarded entry, on clips made by
// ffmpeg at test time and compared with ffmpeg's own decoding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "MpegInTestSupport.h"
#include "FrameKit/FrameKit.h"
#include "KLX/KLX.h"
#include "PixelRender/PixelRender.h"
#include "qelcore/Debug.h"
#include "IngestHost/ImporterFactory.h"
#include "QDR/ClassFactory.h"
#include "QDR/File.h"
#include "BE/Backend.h"
#include "BE/Project.h"
#include "zq/Executor.h"
#include "zq/ZqFoundation.h"

#include <sched.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

using namespace mpegintest;

const Environment sEnvironment;

std::string FourCC(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string Bytes4(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// The processors the calling thread may run on.
int32_t ProcessorsOfTheMask()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

uint32_t PixelFormatOf(ImporterFile& f)
{
    ImportPixelFormatBuffer buf{};
    buf.withPrivateData.privateData = f.access.privateData;
    if (f.Call(kImportSelGetPixelFormat, nullptr, &buf) != 0)
        return 0;
    return buf.withPrivateData.pixelFormat;
}

// What the file information and selector 27 say about each clip.
TEST_F(MpegInTest, FileInformation)
{
    struct Case {
        const char* clip;
        const char* subtype;
        int32_t width, height;
        uint32_t rate, scale;
        int fieldOrder;
        bool bit2;
        int32_t parNum, parDen;
        const char* pixelFormat;
        int32_t channels;
        float sampleRate;
        int32_t sampleType;
    } cases[] = {
        {"mpeg1.mpg", "MPG1", 352, 240, 25, 1, 0, true, 1, 1, "uyvy", 2, 44100, 12},
        {"ntsc43.mpg", "MPEG", 720, 480, 30000, 1001, 2, true, 10, 11, "uyvy", 2, 48000, 12},
        {"ntsc169.mpg", "MPEG", 720, 480, 30000, 1001, 2, true, 40, 33, "uyvy", 0, 0, 0},
        {"pal43.mpg", "MPEG", 720, 576, 25, 1, 2, true, 10666, 10000, "uyvy", 0, 0, 0},
        {"hd1080i.m2t", "MPEG", 1920, 1080, 30000, 1001, 1, false, 10000, 10000, "uyv7", 0, 0, 0},
        {"elementary.m2v", "MPEG", 720, 480, 30000, 1001, 0, true, 10, 11, "uyvy", 0, 0, 0},
        {"avchd.m2ts", "H264", 1920, 1080, 30000, 1001, 0, true, 1, 1, "yvi7", 2, 48000, 4},
        {"fullrange.m2ts", "H264", 1920, 1080, 30000, 1001, 0, true, 1, 1, "bgrx", 0, 0, 0},
        {"h264.mp4", "AVC1", 1280, 720, 30, 1, 0, true, 1, 1, "yvi7", 2, 48000, 12},
        {"mpeg4.mp4", "MPG4", 720, 480, 25, 1, 0, true, 12, 11, "uyvy", 0, 0, 0},
        {"xdcam.mxf", "X422", 1920, 1080, 25, 1, 1, false, 10000, 10000, "uyv7", 0, 0, 0},
        {"ac3-51.mpg", "MPEG", 0, 0, 0, 0, 0, false, 0, 0, "", 6, 48000, 12},
        {"ac3-50.mpg", "MPEG", 0, 0, 0, 0, 0, false, 0, 0, "", 6, 48000, 12},
        {"audio.mp2", "MPEG", 0, 0, 0, 0, 0, false, 0, 0, "", 2, 44100, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        const std::string path = MakeClip(c.clip);
        ASSERT_FALSE(path.empty());
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(path), 0);
        ASSERT_EQ(f.Info(), 0);
        const ImportFileInfoRecord& i = f.info;
        EXPECT_EQ(FourCC(+i.subType), c.subtype);
        EXPECT_EQ(+i.hasVideo != 0, c.width != 0);
        EXPECT_EQ(+i.hasAudio != 0, c.channels != 0);
        if (c.width) {
            EXPECT_EQ(+i.width, c.width);
            EXPECT_EQ(+i.height, c.height);
            EXPECT_EQ(+i.depth, 32);
            EXPECT_EQ(+i.videoScale, c.rate);
            EXPECT_EQ(+i.videoSampleSize, c.scale);
            EXPECT_GT(+i.videoDuration, 0u);
            EXPECT_EQ(+i.videoDuration % c.scale, 0u);
            EXPECT_EQ(+i.fieldType, c.fieldOrder);
            EXPECT_EQ((+i.flags & 2) != 0, c.bit2);
            EXPECT_EQ(+i.pixelAspectNum, c.parNum);
            EXPECT_EQ(+i.pixelAspectDen, c.parDen);
            EXPECT_EQ(+i.alphaType, 6);
            EXPECT_EQ(Bytes4(PixelFormatOf(f)), c.pixelFormat);
        }
        if (c.channels) {
            EXPECT_EQ(+i.audioChannels, c.channels);
            EXPECT_EQ(+i.audioSampleRate, c.sampleRate);
            EXPECT_EQ(+i.audioSampleType, c.sampleType);
            EXPECT_EQ(+i.audioAccess, 1);
            const std::vector<float> ref = FfmpegAudio(path);
            const int32_t refChannels = std::strstr(c.clip, "-50") ? 5 : c.channels;
            EXPECT_EQ(+i.audioDuration, int64_t(ref.size() / size_t(refChannels)));
        }
        // High-definition AVC reports its memory estimate.
        const bool hdAvc = std::strcmp(c.pixelFormat, "yvi7") == 0 || std::strcmp(c.pixelFormat, "bgrx") == 0;
        EXPECT_EQ(+f.access.memoryEstimate,
                  hdAvc ? int32_t(int64_t(c.width) * c.height * 48 + int64_t(ProcessorsOfTheMask()) * 1048576) : 0);
    }
}

// The memory estimate counts the processors the process may run on, not
// every processor of the machine: under a mask of one, one megabyte.
TEST_F(MpegInTest, MemoryEstimateCountsTheProcessorsOfTheMask)
{
    const std::string path = MakeClip("h264.mp4");
    ASSERT_FALSE(path.empty());
    cpu_set_t all, one;
    CPU_ZERO(&all);
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &all))
        ++first;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    ImporterFile f(mModule);
    const int32_t opened = f.Open(path);
    ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
    ASSERT_EQ(opened, 0);
    EXPECT_EQ(+f.access.memoryEstimate, 1280 * 720 * 48 + 1048576);
}

constexpr int64_t kTicksPerSecond = 254016000000;

// The clips with video and the pixel format their frames come in.
struct VideoClip {
    const char* clip;
    const char* ffmpegFormat;
    int tolerance;
};
constexpr VideoClip kVideoClips[] = {
    {"mpeg1.mpg", "uyvy422", 1},  {"ntsc43.mpg", "uyvy422", 1},  {"ntsc169.mpg", "uyvy422", 1},
    {"pal43.mpg", "uyvy422", 1},  {"hd1080i.m2t", "uyvy422", 1}, {"elementary.m2v", "uyvy422", 1},
    {"avchd.m2ts", "yuv420p", 0}, {"fullrange.m2ts", "bgr0", 1}, {"h264.mp4", "yuv420p", 0},
    {"mpeg4.mp4", "uyvy422", 1},  {"xdcam.mxf", "uyvy422", 1},
};

// One frame through selector 47: the handle (the caller disposes of it).
CwlVOviHandle RequestFrame(ImporterFile& f, int64_t n, int32_t width, int32_t height)
{
    const int64_t tpf = kTicksPerSecond * f.info.videoSampleSize / f.info.videoScale;
    const ImportFrameFormat wanted{width, height, 0};
    CwlVOviHandle handle = nullptr;
    ImportGetFrameRequest req{};
    req.privateData = f.access.privateData;
    req.time = n * tpf + tpf / 2;
    req.formats = &wanted;
    req.formatCount = 1;
    req.outFrame = &handle;
    EXPECT_EQ(f.Call(kImportSelGetFrame, f.Slot(), &req), 0);
    return handle;
}

// The frame's pixels from its last memory row up (the picture's top line
// first), packed rows or the three planes one after another.
std::vector<uint8_t> UprightBytes(CwlVOviHandle h, int32_t& width, int32_t& height, uint32_t& format)
{
    const CwlVOviSuite1* vovi = IngestHost::GetVOviSuite();
    char* pixels = nullptr;
    int32_t rowBytes = 0;
    CwlVOviRect b{};
    vovi->GetPixels(h, kCwlVOviAccess_Read, &pixels);
    vovi->GetRowBytes(h, &rowBytes);
    vovi->GetBounds(h, &b);
    vovi->GetPixelFormat(h, &format);
    width = b.right - b.left;
    height = b.bottom - b.top;
    std::vector<uint8_t> out;
    if (!pixels)
        return out;
    if (format == 0x37697679) { // 'yvi7'
        void* planes[3];
        int32_t strides[3];
        PXR_GetPlanarBuffers(pixels, rowBytes, height, kPXR_YVI7_8u, planes, strides);
        for (int p = 0; p < 3; ++p) {
            const int32_t pw = p ? (width + 1) / 2 : width, ph = p ? (height + 1) / 2 : height;
            for (int32_t y = ph - 1; y >= 0; --y) {
                const uint8_t* row = static_cast<uint8_t*>(planes[p]) + ptrdiff_t(y) * strides[p];
                out.insert(out.end(), row, row + pw);
            }
        }
        return out;
    }
    const int32_t bytes = format == 0x78726762 ? width * 4 : width * 2;
    for (int32_t y = height - 1; y >= 0; --y) {
        const uint8_t* row = reinterpret_cast<uint8_t*>(pixels) + ptrdiff_t(y) * rowBytes;
        out.insert(out.end(), row, row + bytes);
    }
    return out;
}

void ExpectClose(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int tolerance,
                 const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    size_t bad = 0, first = 0;
    for (size_t i = 0; i < got.size(); ++i)
        if (std::abs(int(got[i]) - int(want[i])) > tolerance && bad++ == 0)
            first = i;
    EXPECT_EQ(bad, 0u) << what << ": first difference at byte " << first << " (" << int(got[first]) << " vs "
                       << int(want[first]) << ")";
}

// Frames 0, 1, the middle one, the last one and one past the end equal
// ffmpeg's decoding, read upright from the host's bottom-up frames; a
// second request is served from the frame cache.
TEST_F(MpegInTest, FramesEqualFfmpeg)
{
    for (const VideoClip& c : kVideoClips) {
        SCOPED_TRACE(c.clip);
        const std::string path = MakeClip(c.clip);
        ASSERT_FALSE(path.empty());
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(path), 0);
        ASSERT_EQ(f.Info(), 0);
        const int64_t count = f.info.videoDuration / f.info.videoSampleSize;
        ASSERT_GT(count, 2);
        for (int64_t n : {int64_t(0), int64_t(1), count / 2, count - 1, count}) {
            const int64_t shown = std::min(n, count - 1);
            CwlVOviHandle h = RequestFrame(f, n, f.info.width, f.info.height);
            ASSERT_NE(h, nullptr) << n;
            int32_t w = 0, ht = 0;
            uint32_t format = 0;
            const std::vector<uint8_t> got = UprightBytes(h, w, ht, format);
            EXPECT_EQ(w, +f.info.width);
            EXPECT_EQ(ht, +f.info.height);
            ExpectClose(got, FfmpegFrame(path, shown, c.ffmpegFormat), c.tolerance, "frame " + std::to_string(n));
            IngestHost::GetVOviSuite()->DisposeFrame(h);
            // The same frame again comes from the cache.
            const uint64_t decodes = MkGetDecodeCount();
            h = RequestFrame(f, shown, f.info.width, f.info.height);
            EXPECT_EQ(MkGetDecodeCount(), decodes) << "frame " << n << " decoded twice";
            IngestHost::GetVOviSuite()->DisposeFrame(h);
        }
    }
}

// A movie turned by its display matrix (a phone's, here ffmpeg's "rotate"
// tag) is described at the turned size and pixel aspect, and its frames
// are ffmpeg's own turned decode.
TEST_F(MpegInTest, TurnedMovieComesOutUpright)
{
    const std::string plain = MakeClip("mpeg4.mp4");
    ASSERT_FALSE(plain.empty());
    const std::string path = ClipDir().File("turned.mp4");
    ASSERT_TRUE(RunTool("ffmpeg -nostdin -loglevel error -y -i '" + plain + "' -c copy -metadata:s:v:0 rotate=90 '" +
                            path + "'",
                        "ffmpeg"));
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(f.Info(), 0);
    EXPECT_EQ(+f.info.width, 480);
    EXPECT_EQ(+f.info.height, 720);
    EXPECT_EQ(+f.info.pixelAspectNum, 11);
    EXPECT_EQ(+f.info.pixelAspectDen, 12);
    for (int64_t n : {0, 7, 3}) {
        CwlVOviHandle h = RequestFrame(f, n, f.info.width, f.info.height);
        ASSERT_NE(h, nullptr) << n;
        int32_t w = 0, ht = 0;
        uint32_t format = 0;
        const std::vector<uint8_t> got = UprightBytes(h, w, ht, format);
        EXPECT_EQ(w, 480);
        EXPECT_EQ(ht, 720);
        ExpectClose(got, FfmpegFrame(path, n, "uyvy422"), 1, "frame " + std::to_string(n));
        IngestHost::GetVOviSuite()->DisposeFrame(h);
    }
}

// Planar output: a request of half the width and half the height is
// PixelRender's 2:1 scale of the frame, served by a cached full-size frame
// when there is one; any other size decodes full size.
TEST_F(MpegInTest, HalfSizePlanarFrames)
{
    const std::string path = MakeClip("h264.mp4");
    ASSERT_FALSE(path.empty());
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(f.Info(), 0);
    ImportFrameSizeRecord size{};
    size.privateData = f.access.privateData;
    EXPECT_EQ(f.Call(kImportSelGetFrameSize, &size, nullptr), kImportResultAnotherSize);
    EXPECT_EQ(+size.width, 640);
    EXPECT_EQ(+size.height, 360);
    size.sizeIndex = 1;
    EXPECT_EQ(f.Call(kImportSelGetFrameSize, &size, nullptr), 0);
    EXPECT_EQ(+size.width, 1280);

    CwlVOviHandle half = RequestFrame(f, 3, 640, 360);
    ASSERT_NE(half, nullptr);
    int32_t w, h;
    uint32_t format;
    const std::vector<uint8_t> halfBytes = UprightBytes(half, w, h, format);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    IngestHost::GetVOviSuite()->DisposeFrame(half);
    // The full frame, scaled here by PixelRender from its memory rows.
    CwlVOviHandle other = RequestFrame(f, 3, 640, 361); // not half: full size
    ASSERT_NE(other, nullptr);
    UprightBytes(other, w, h, format);
    EXPECT_EQ(w, 1280);
    char* pixels;
    int32_t rowBytes;
    IngestHost::GetVOviSuite()->GetPixels(other, 0, &pixels);
    IngestHost::GetVOviSuite()->GetRowBytes(other, &rowBytes);
    void* src[3];
    int32_t srcStrides[3];
    PXR_GetPlanarBuffers(pixels, rowBytes, 720, kPXR_YVI7_8u, src, srcStrides);
    std::vector<uint8_t> scaled(640 * 360 * 3 / 2);
    void* dst[3] = {scaled.data(), scaled.data() + 640 * 360, scaled.data() + 640 * 360 + 320 * 180};
    const int32_t dstStrides[3] = {640, 320, 320};
    const void* csrc[3] = {src[0], src[1], src[2]};
    ASSERT_EQ(PXR_QuarterScalePlanar420_8u(csrc, srcStrides, dst, dstStrides, 1280, 720, 1, 2), 0);
    // Scaled memory rows are bottom-up: turn them upright as UprightBytes does.
    std::vector<uint8_t> upright;
    for (int p = 0; p < 3; ++p) {
        const int32_t pw = p ? 320 : 640, ph = p ? 180 : 360;
        for (int32_t y = ph - 1; y >= 0; --y)
            upright.insert(upright.end(), static_cast<uint8_t*>(dst[p]) + y * pw,
                           static_cast<uint8_t*>(dst[p]) + y * pw + pw);
    }
    ExpectClose(halfBytes, upright, 0, "half size");
    IngestHost::GetVOviSuite()->DisposeFrame(other);
    // Frame 5 at full size first: the half-size request is then served by it.
    IngestHost::GetVOviSuite()->DisposeFrame(RequestFrame(f, 5, 1280, 720));
    const uint64_t decodes = MkGetDecodeCount();
    CwlVOviHandle served = RequestFrame(f, 5, 640, 360);
    EXPECT_EQ(MkGetDecodeCount(), decodes);
    UprightBytes(served, w, h, format);
    EXPECT_EQ(w, 1280);
    IngestHost::GetVOviSuite()->DisposeFrame(served);
}

// With the kit reporting the uncropped 1088 lines, a 1080-line clip
// decodes into a taller temporary frame and delivers the right 1080 lines.
TEST_F(MpegInTest, UncroppedHeightUsesATemporaryFrame)
{
    const std::string path = MakeClip("hd1080i.m2t");
    ASSERT_FALSE(path.empty());
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(f.Info(), 0);
    ASSERT_EQ(+f.info.height, 1080);
    // A closed clip opened again keeps its display height; the kit now
    // reports its coded lines.
    ASSERT_EQ(f.Call(kImportSelCloseFile, f.Slot(), +f.access.privateData), 0);
    MkTestSwitches sw{};
    sw.uncroppedHeight = true;
    MkSetTestSwitches(sw);
    ASSERT_EQ(f.Open(path), 0);
    for (int64_t n : {0, 7}) {
        CwlVOviHandle h = RequestFrame(f, n, 1920, 1080);
        ASSERT_NE(h, nullptr);
        int32_t w, ht;
        uint32_t format;
        const std::vector<uint8_t> got = UprightBytes(h, w, ht, format);
        EXPECT_EQ(ht, 1080);
        ExpectClose(got, FfmpegFrame(path, n, "uyvy422"), 1, "frame " + std::to_string(n));
        IngestHost::GetVOviSuite()->DisposeFrame(h);
    }
}

// The source channel each output channel carries, by clip.
std::vector<int> OutputMap(const std::string& clip, int channels)
{
    if (clip == "ac3-51.mpg")
        return {0, 1, 4, 5, 2, 3};
    if (clip == "ac3-50.mpg")
        return {0, 1, 3, 4, 2, -1};
    std::vector<int> m(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c)
        m[size_t(c)] = c;
    return m;
}

// Reads the whole clip front to back in requests of `chunk` frames.
std::vector<std::vector<float>> ReadAll(ImporterFile& f, uint32_t chunk)
{
    const int64_t total = f.info.audioDuration;
    std::vector<std::vector<float>> all(size_t(f.info.audioChannels), std::vector<float>(size_t(total)));
    for (int64_t at = 0; at < total; at += chunk) {
        const uint32_t n = uint32_t(std::min<int64_t>(chunk, total - at));
        std::vector<std::vector<float>> part;
        EXPECT_EQ(f.Read(at, n, part), 0) << at;
        for (size_t c = 0; c < all.size(); ++c)
            std::copy(part[c].begin(), part[c].end(), all[c].begin() + at);
    }
    return all;
}

// The samples equal ffmpeg's decoding in the output channel order, the last
// sample frame is silent, and requests of any size give the same samples.
TEST_F(MpegInTest, AudioEqualsFfmpeg)
{
    struct Case {
        const char* clip;
        int sourceChannels;
        float tolerance;
    } cases[] = {{"mpeg1.mpg", 2, 0.0f},  {"ntsc43.mpg", 2, 0.0f}, {"avchd.m2ts", 2, 0.0f}, {"h264.mp4", 2, 0.0f},
                 {"ac3-51.mpg", 6, 0.0f}, {"ac3-50.mpg", 5, 0.0f}, {"audio.mp2", 2, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        const std::string path = MakeClip(c.clip);
        ASSERT_FALSE(path.empty());
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(path), 0);
        ASSERT_EQ(f.Info(), 0);
        const std::vector<float> ref = FfmpegAudio(path);
        const int64_t total = f.info.audioDuration;
        ASSERT_EQ(int64_t(ref.size()), total * c.sourceChannels);
        const std::vector<int> map = OutputMap(c.clip, f.info.audioChannels);
        std::vector<std::vector<float>> first;
        for (uint32_t chunk : {65536u, 1000u, 2048u}) {
            const auto all = ReadAll(f, chunk);
            size_t bad = 0;
            for (size_t o = 0; o < all.size(); ++o) {
                ASSERT_EQ(all[o][size_t(total - 1)], 0.0f) << "the last sample frame is silent";
                for (int64_t i = 0; i + 1 < total; ++i) {
                    const float want = map[o] < 0 ? 0.0f : ref[size_t(i * c.sourceChannels + map[o])];
                    if (std::abs(all[o][size_t(i)] - want) > c.tolerance && bad++ < 3)
                        ADD_FAILURE() << "chunk " << chunk << " output " << o << " frame " << i << ": "
                                      << all[o][size_t(i)] << " vs " << want;
                }
            }
            if (first.empty())
                first = all;
            else
                EXPECT_TRUE(all == first) << "requests of " << chunk << " frames";
        }
    }
}

// A clip's audio is read front to back: a request continues where the
// previous one stopped whatever position it names; past the end answers 1.
TEST_F(MpegInTest, AudioContinuesSequentially)
{
    const std::string path = MakeClip("audio.mp2");
    ASSERT_FALSE(path.empty());
    const std::vector<float> ref = FfmpegAudio(path);
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(f.Info(), 0);
    std::vector<std::vector<float>> a, b, c;
    ASSERT_EQ(f.Read(0, 1000, a), 0);
    ASSERT_EQ(f.Read(5000, 1000, b), 0); // continues at 1000
    ASSERT_EQ(f.Read(0, 2000, c), 0);    // 0 starts again
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(a[0][i], ref[size_t(2 * i)]) << i;
        ASSERT_EQ(b[0][i], ref[size_t(2 * (1000 + i))]) << i;
        ASSERT_EQ(b[1][i], ref[size_t(2 * (1000 + i) + 1)]) << i;
    }
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(c[1][i], ref[size_t(2 * i + 1)]) << i;
    // To the end, then past it.
    const int64_t total = f.info.audioDuration;
    std::vector<std::vector<float>> rest;
    ASSERT_EQ(f.Read(2000, uint32_t(total - 2000), rest), 0);
    EXPECT_EQ(rest[0].back(), 0.0f);
    EXPECT_EQ(f.Read(total + 10, 100, rest), 1);
}

// Four channels without a multichannel layout are offered as mono streams;
// a stream index past the channels answers 19 and reads silence.
TEST_F(MpegInTest, MonoStreams)
{
    const std::string path = MakeClip("quad.mp4");
    ASSERT_FALSE(path.empty());
    const std::vector<float> ref = FfmpegAudio(path);
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(path), 0);
    struct Case {
        int32_t index, result;
    } cases[] = {{0, 18}, {1, 18}, {2, 18}, {3, 19}, {4, 19}};
    for (const Case& c : cases) {
        EXPECT_EQ(f.Info(c.index), c.result) << c.index;
        EXPECT_EQ(+f.info.audioChannels, 1);
        EXPECT_EQ(+f.info.hasVideo, 0);
        std::vector<std::vector<float>> out;
        ASSERT_EQ(f.Read(0, 3000, out), 0);
        for (int i = 0; i < 3000; ++i)
            ASSERT_EQ(out[0][i], c.index < 4 ? ref[size_t(4 * i + c.index)] : 0.0f) << c.index << " " << i;
    }
}

// With the kit reporting 0 frames per second, a clip with video answers 29
// and one without is described at 30000/1001.
TEST_F(MpegInTest, ZeroFrameRate)
{
    MkTestSwitches sw{};
    sw.zeroFrameRate = true;
    MkSetTestSwitches(sw);
    for (const char* clip : {"ntsc43.mpg", "audio.mp2"}) {
        const std::string path = MakeClip(clip);
        ASSERT_FALSE(path.empty());
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(path), 0);
        const bool video = std::strcmp(clip, "ntsc43.mpg") == 0;
        EXPECT_EQ(f.Info(), video ? kImportResultChunkMissing : 0) << clip;
        EXPECT_EQ(+f.info.videoScale, 30000u) << clip;
        EXPECT_EQ(+f.info.videoSampleSize, 1001u) << clip;
    }
}

// A closed clip opened again uses its kit instance again; a failed kit
// creation or open leaves the slot at -1.
TEST_F(MpegInTest, OpenCloseAndFailures)
{
    const std::string path = MakeClip("ntsc43.mpg");
    ASSERT_FALSE(path.empty());
    {
        ImporterFile f(mModule);
        const uint64_t instances = MkGetInstanceCount();
        ASSERT_EQ(f.Open(path), 0);
        EXPECT_EQ(f.SlotValue(), 1);
        ASSERT_EQ(f.Info(), 0);
        ASSERT_EQ(f.Call(kImportSelCloseFile, f.Slot(), +f.access.privateData), 0);
        EXPECT_EQ(f.SlotValue(), -1);
        ASSERT_EQ(f.Open(path), 0);
        EXPECT_EQ(MkGetInstanceCount(), instances + 1);
        CwlVOviHandle h = RequestFrame(f, 4, 720, 480);
        int32_t w, ht;
        uint32_t format;
        ExpectClose(UprightBytes(h, w, ht, format), FfmpegFrame(path, 4, "uyvy422"), 1, "after reopening");
        IngestHost::GetVOviSuite()->DisposeFrame(h);
        // Information on an instance that never opened answers 31.
        ImportFileAccessRecord access{};
        ImportFileInfoRecord info{};
        EXPECT_EQ(f.Call(kImportSelGetFileInfo, &access, &info), kImportResultCannotOpen);
        ASSERT_NE(+info.privateData, nullptr);
        EXPECT_EQ(f.Call(kImportSelDispose, &access.fileRef, +info.privateData), 0);
    }
    struct Case {
        int32_t failOrdinal;
        int32_t result;
    } cases[] = {{kMkCreate, 31}, {kMkOpen, 30}};
    // A file not opened before here: the one just disposed would reopen the
    // kit instance kept for it.
    const std::string other = MakeClip("pal43.mpg");
    ASSERT_FALSE(other.empty());
    for (const Case& c : cases) {
        MkTestSwitches sw{};
        sw.failOrdinal = c.failOrdinal;
        MkSetTestSwitches(sw);
        ImporterFile f(mModule);
        EXPECT_EQ(f.Open(other), c.result);
        EXPECT_EQ(f.SlotValue(), -1);
        EXPECT_EQ(+f.access.privateData, nullptr);
    }
    MkSetTestSwitches(MkTestSwitches{});
    ImporterFile f(mModule);
    EXPECT_EQ(f.Open(ClipDir().File("missing.mpg")), 31);
    EXPECT_EQ(f.Open(ClipDir().File("movie.mov")), 31) << "movie files wait for the movie check";
    // A decode that fails is answered 0 and not cached.
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(f.Info(), 0);
    MkTestSwitches sw{};
    sw.failOrdinal = kMkDecodeFrame;
    MkSetTestSwitches(sw);
    CwlVOviHandle h = RequestFrame(f, 2, 720, 480);
    EXPECT_NE(h, nullptr);
    IngestHost::GetVOviSuite()->DisposeFrame(h);
    MkSetTestSwitches(MkTestSwitches{});
    const uint64_t decodes = MkGetDecodeCount();
    h = RequestFrame(f, 2, 720, 480);
    EXPECT_EQ(MkGetDecodeCount(), decodes + 1) << "the failed frame was not cached";
    IngestHost::GetVOviSuite()->DisposeFrame(h);
}

// A clip closed for good and opened again, its file unchanged (as the queue
// opens a clip again after the add let it go), reopens the kit instance of
// the first open: no kit instance made and no stream probed, the same file
// information and memory estimate, frames and audio equal to ffmpeg's. A
// file whose time of change or size differs since is opened anew and
// described as it is now.
TEST_F(MpegInTest, AnUnchangedFileOpenedAgainReopensItsKit)
{
    namespace fs = std::filesystem;
    const std::string source = MakeClip("h264.mp4");
    const std::string other = MakeClip("mpeg4.mp4");
    ASSERT_FALSE(source.empty());
    ASSERT_FALSE(other.empty());
    ASSERT_NE(fs::file_size(source), fs::file_size(other));
    enum Change { kNone, kTouched, kRewritten };
    struct Case {
        const char* name;
        Change change;
    } cases[] = {{"unchanged", kNone}, {"touched", kTouched}, {"rewritten, same time", kRewritten}};
    auto described = [](const ImportFileInfoRecord& i) {
        return std::vector<int64_t>{i.hasVideo,
                                    i.hasAudio,
                                    i.width,
                                    i.height,
                                    i.subType,
                                    i.fieldType,
                                    i.pixelAspectNum,
                                    i.pixelAspectDen,
                                    i.videoScale,
                                    i.videoSampleSize,
                                    i.videoDuration,
                                    i.audioChannels,
                                    int64_t(i.audioSampleRate),
                                    i.audioSampleType,
                                    i.audioDuration};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path clip = ClipDir().File(std::string("again-") + std::to_string(int(c.change)) + ".mp4");
        fs::copy_file(source, clip, fs::copy_options::overwrite_existing);
        ImportFileInfoRecord first{};
        int32_t firstEstimate = 0;
        {
            ImporterFile f(mModule);
            ASSERT_EQ(f.Open(clip.string()), 0);
            ASSERT_EQ(f.Info(), 0);
            first = f.info;
            firstEstimate = f.access.memoryEstimate;
        }
        const fs::file_time_type time = fs::last_write_time(clip);
        if (c.change == kTouched)
            fs::last_write_time(clip, time + std::chrono::seconds(2));
        if (c.change == kRewritten) {
            fs::copy_file(other, clip, fs::copy_options::overwrite_existing);
            fs::last_write_time(clip, time);
        }
        const uint64_t instances = MkGetInstanceCount(), probes = MkGetCounters().streamProbes;
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(clip.string()), 0);
        ASSERT_EQ(f.Info(), 0);
        const bool reused = c.change == kNone;
        EXPECT_EQ(MkGetInstanceCount() - instances, reused ? 0u : 1u);
        EXPECT_EQ(MkGetCounters().streamProbes - probes, reused ? 0u : 1u);
        if (c.change == kRewritten) {
            EXPECT_EQ(+f.info.width, 720);
            EXPECT_EQ(+f.info.hasAudio, 0);
        } else {
            EXPECT_EQ(described(f.info), described(first));
            EXPECT_EQ(+f.access.memoryEstimate, firstEstimate);
        }
        const std::string now = c.change == kRewritten ? other : source;
        CwlVOviHandle h = RequestFrame(f, 5, f.info.width, f.info.height);
        ASSERT_NE(h, nullptr);
        int32_t w, ht;
        uint32_t format;
        ExpectClose(UprightBytes(h, w, ht, format), FfmpegFrame(now, 5, c.change == kRewritten ? "uyvy422" : "yuv420p"),
                    c.change == kRewritten ? 1 : 0, "frame 5");
        IngestHost::GetVOviSuite()->DisposeFrame(h);
        if (f.info.hasAudio) {
            const std::vector<float> ref = FfmpegAudio(now);
            std::vector<std::vector<float>> audio;
            ASSERT_EQ(f.Read(0, 4800, audio), 0);
            ASSERT_EQ(audio.size(), 2u);
            ASSERT_GE(ref.size(), 2u * 4800);
            for (size_t i = 0; i < 4800; ++i)
                for (size_t ch = 0; ch < 2; ++ch)
                    ASSERT_EQ(audio[ch][i], ref[2 * i + ch]) << "sample frame " << i;
        }
    }
}

// The formats, their extension lists by application kind, the subtype
// blocks and the start-up record.
TEST_F(MpegInTest, FormatsAndSubtypes)
{
    const ImportInitRecord& init = mModule->GetInitRecord();
    const int32_t words[][2] = {{0x10, 1}, {0x14, 0}, {0x30, 0}, {0x34, 1}, {0x38, 1}, {0x44, 0}, {0x50, 1}};
    for (const auto& w : words)
        EXPECT_EQ(+init.capability[(w[0] - 4) / 4], w[1]) << std::hex << w[0];
    const std::string tail = "mpe mpg m2v mpa mp2 m2a mpv m2p m2t m2ts mts m1v mp4 m4v mov";
    struct Case {
        int kind;
        std::string list;
    } cases[] = {
        {3, "mpeg vob mod ac3 " + tail + " m4a aac 3gp avc 264 f4v"},
        {4, "mpeg vob mod ac3 " + tail + " aac 3gp avc 264 tod f4v"},
        {5, "mpeg ac3 vob " + tail + " m4a aac 3gp avc 264 f4v"},
        {7, "mpeg vob " + tail + " m4a aac 3gp avc 264 f4v"},
        {9, "mpeg " + tail + " m4a aac 3gp avc 264 f4v"},
    };
    const int kind = KLX::GetApplicationType();
    for (const Case& c : cases) {
        KLX::SetApplicationType(c.kind);
        ImportFormatRecord rec{};
        ASSERT_EQ(mModule->CallEntry(kImportSelGetFormat, nullptr, &rec), 0);
        EXPECT_EQ(+rec.fileType, 0x4D504547u);
        EXPECT_EQ(+rec.flags, 0xE008u);
        EXPECT_STREQ(+rec.name, "MPEG Movie");
        EXPECT_STREQ(+rec.shortName, "MPEG");
        std::string list;
        for (const char* e = rec.extensions; *e; e += std::strlen(e) + 1)
            list += (list.empty() ? "" : " ") + std::string(e);
        EXPECT_EQ(list, c.list) << "kind " << c.kind;
    }
    KLX::SetApplicationType(kind);
    ImportFormatRecord mxf{};
    ASSERT_EQ(mModule->CallEntry(kImportSelGetFormat, reinterpret_cast<void*>(1), &mxf), 0);
    EXPECT_EQ(+mxf.fileType, 0x4D584620u);
    EXPECT_STREQ(+mxf.name, "XDCAM-HD 422 Movie");
    EXPECT_STREQ(+mxf.shortName, "XDCAM-HD 422");
    EXPECT_EQ(std::memcmp(+mxf.extensions, "mxf\0\0", 5), 0);
    EXPECT_EQ(mModule->CallEntry(kImportSelGetFormat, reinterpret_cast<void*>(2), &mxf), 301);

    struct Subtypes {
        uint32_t fileType;
        std::vector<std::pair<uint32_t, std::u16string>> entries;
    } lists[] = {
        {0x4D504547,
         {{0x4D504547, u"MPEG 2"},
          {0x48323634, u"AVC HD"},
          {0x4D504731, u"MPEG 1"},
          {0x4D504734, u"MPEG 4"},
          {0x41564331, u"H.264"}}},
        {0x4D584620, {{0x58343232, u"XDCAM-HD 422"}}},
    };
    for (const Subtypes& l : lists) {
        std::vector<uint8_t> expected(l.entries.size() * 516, 0);
        for (size_t i = 0; i < l.entries.size(); ++i) {
            std::memcpy(expected.data() + i * 516, &l.entries[i].first, 4);
            std::memcpy(expected.data() + i * 516 + 4, l.entries[i].second.data(), l.entries[i].second.size() * 2);
        }
        void* block = nullptr;
        ASSERT_EQ(mModule->CallEntry(kImportSelGetSubtypes, reinterpret_cast<void*>(uintptr_t(l.fileType)), &block), 0);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(mModule->GetStdParms()->suites->memFuncs->getPtrSize(static_cast<piPtr>(block)), expected.size());
        EXPECT_EQ(std::memcmp(block, expected.data(), expected.size()), 0) << std::hex << l.fileType;
        mModule->GetStdParms()->suites->memFuncs->disposePtr(static_cast<piPtr>(block));
    }
    void* untouched = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(mModule->CallEntry(kImportSelGetSubtypes, reinterpret_cast<void*>(uintptr_t(0x41424344)), &untouched), 0);
    EXPECT_EQ(untouched, reinterpret_cast<void*>(0x1234));
    // The glue's answers without an instance; a content identifier without
    // a path writes nothing.
    std::vector<uint8_t> rec(64, 0);
    EXPECT_EQ(mModule->CallEntry(kImportSelCopyFile, +rec.data(), nullptr), 3);
    EXPECT_EQ(mModule->CallEntry(kImportSelGetDestinationPath, +rec.data(), nullptr), 5);
    EXPECT_EQ(mModule->CallEntry(kImportSelGetContentState, +rec.data(), nullptr), 0);
    EXPECT_EQ(std::count(rec.begin(), rec.end(), 0), 64);
}

std::string DamagedCopy(const std::string& path, const std::string& name, bool truncate)
{
    std::vector<uint8_t> bytes = ReadBytes(path);
    if (truncate)
        bytes.resize(bytes.size() / 3);
    else
        for (size_t k = 2000; k < bytes.size(); k += 997)
            bytes[k] ^= 0x5A;
    std::string out = ClipDir().File(name);
    WriteBytes(out, bytes);
    return out;
}

// A libav warning of a damaged stream reaches the trace as the kit's
// format expanded with its own arguments (a 64-bit "%s" among them).
TEST_F(MpegInTest, KitWarningsAreTraced)
{
    const std::string path = MakeClip("hd1080i.m2t");
    ASSERT_FALSE(path.empty());
    const std::string damaged = DamagedCopy(path, "traced.m2t", false);
    std::vector<std::string> lines;
    zereviz::debug::SetTraceSink([&](std::string_view text) { lines.emplace_back(text); });
    zereviz::debug::SetTraceLevel("MpegIn", 1);
    {
        ImporterFile f(mModule);
        f.Open(damaged);
    }
    zereviz::debug::SetTraceLevel("MpegIn", 0);
    zereviz::debug::SetTraceSink({});
    const std::string head = zereviz::debug::FormatTraceLine("MpegIn", 1, "Warn_printf: Packet corrupt (stream = ");
    bool found = false;
    for (const auto& l : lines)
        if (l.rfind(head.substr(0, head.size() - 2), 0) == 0 && l.size() > 2 &&
            l.compare(l.size() - 2, 2, "\r\n") == 0 && l.find("dts = ") != std::string::npos)
            found = true;
    EXPECT_TRUE(found) << lines.size() << " trace lines";
}

// Truncated and byte-flipped copies of every clip open with 30 or 31 (2
// for a movie of the MPEG-4 family whose atoms no longer parse), or open
// and deliver what they can, and never crash.
TEST_F(MpegInTest, DamagedClips)
{
    for (const auto& [name, recipe] : ClipRecipes()) {
        if (name == "audio.mp2")
            continue; // twelve seconds: the others cover MPEG audio
        const std::string path = MakeClip(name);
        ASSERT_FALSE(path.empty());
        for (bool truncate : {true, false}) {
            SCOPED_TRACE(name + (truncate ? " truncated" : " flipped"));
            const std::string dot = name.substr(name.rfind('.'));
            const std::string damaged = DamagedCopy(path, std::string(truncate ? "cut" : "flip") + dot, truncate);
            ImporterFile f(mModule);
            const int32_t r = f.Open(damaged);
            EXPECT_TRUE(r == 0 || r == 30 || r == 31 || (r == 2 && dot == ".mp4")) << r;
            if (r != 0)
                continue;
            const int32_t info = f.Info();
            if (info != 0 && info != 18 && info != 19)
                continue;
            if (f.info.hasVideo && f.info.videoScale && f.info.videoSampleSize) {
                const int64_t count = f.info.videoDuration / f.info.videoSampleSize;
                for (int64_t n : {int64_t(0), count / 2, count + 3})
                    if (CwlVOviHandle h = RequestFrame(f, n, f.info.width, f.info.height))
                        IngestHost::GetVOviSuite()->DisposeFrame(h);
            }
            if (f.info.hasAudio) {
                std::vector<std::vector<float>> out;
                f.Read(0, 20000, out);
                f.Read(20000, 20000, out);
            }
        }
    }
}

// Every byte MpegIn reads comes through its file callbacks over the
// platform's files.
TEST_F(MpegInTest, ReadsGoThroughTheFileCallbacks)
{
    const std::string path = MakeClip("ntsc43.mpg");
    ASSERT_FALSE(path.empty());
    QDR::FileTestHook::StartCounting();
    {
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(path), 0);
        ASSERT_EQ(f.Info(), 0);
        IngestHost::GetVOviSuite()->DisposeFrame(RequestFrame(f, 3, 720, 480));
    }
    EXPECT_GT(QDR::FileTestHook::ReadCount(U16(path)), 3u);
    QDR::FileTestHook::Reset();
}

// Through IngestHost's media: a sequential clip's samples from 10 s on are
// those of 10 s on, and an earlier position afterwards starts again.
TEST_F(MpegInTest, SequentialAudioThroughTheHost)
{
    const std::string path = MakeClip("audio.mp2");
    ASSERT_FALSE(path.empty());
    const std::vector<float> ref = FfmpegAudio(path);
    ASSERT_EQ(IngestHost::LoadImporter(U16(MPEGIN_PLUGIN)), QDR::kSuccess);
    auto factory = QDR::CreateClassInstanceRef<Zq::IImporterFactory>(Zq::kMediaInfoFactoryClassID);
    ASSERT_TRUE(factory);
    BE::Deprecated::IMediaInfoRef info;
    bool pending = true;
    Kvx::BinaryData xmp;
    Zq::PropertyTextMap props;
    ASSERT_EQ(factory->OpenFile(U16(path), qelmediatypes::kFrameRate_VideoNTSC, qelmediatypes::kFrameRate_Audio48000,
                                BE::FrameRect(0, 0, 720, 480), qelmediatypes::kPixelAspectRatio_Square, false, pending,
                                info, xmp, props, true),
              0);
    BE::IImporterInstanceRef inst = info->GetImporterInstance();
    ASSERT_EQ(inst->GetStreamCount(), 1u);
    const int64_t tpf = kTicksPerSecond / 44100;
    for (int64_t start : {int64_t(441000), int64_t(44100), int64_t(500000)}) {
        std::vector<float> l(4800), r(4800);
        float* ch[] = {l.data(), r.data()};
        ASSERT_EQ(inst->GetAudioSamples(0, qelmediatypes::TickTime::TicksToTime(start * tpf), 4800, ch), 0);
        for (size_t i = 0; i < 4800; ++i) {
            ASSERT_EQ(l[i], ref[size_t(2 * (start + int64_t(i)))]) << start << " + " << i;
            ASSERT_EQ(r[i], ref[size_t(2 * (start + int64_t(i)) + 1)]) << start << " + " << i;
        }
    }
}

// The host's second open of a clip whose first media went away (the
// queue's add, then its export) reopens the kit instance of the first: no
// kit instance made and no stream probed, the same streams, and frames.
TEST_F(MpegInTest, TheHostsSecondOpenOfAClipReopensItsKit)
{
    const std::string path = MakeClip("h264.mp4");
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(IngestHost::LoadImporter(U16(MPEGIN_PLUGIN)), QDR::kSuccess);
    auto factory = QDR::CreateClassInstanceRef<Zq::IImporterFactory>(Zq::kMediaInfoFactoryClassID);
    ASSERT_TRUE(factory);
    auto open = [&](BE::Deprecated::IMediaInfoRef& info) {
        bool pending = true;
        Kvx::BinaryData xmp;
        Zq::PropertyTextMap props;
        return factory->OpenFile(U16(path), qelmediatypes::kFrameRate_VideoNTSC, qelmediatypes::kFrameRate_Audio48000,
                                 BE::FrameRect(0, 0, 720, 480), qelmediatypes::kPixelAspectRatio_Square, false, pending,
                                 info, xmp, props, true);
    };
    BE::Deprecated::IMediaInfoRef first;
    ASSERT_EQ(open(first), 0);
    BE::VideoStreamInfo firstVideo;
    ASSERT_EQ(first->GetImporterInstance()->GetVideoInfo(0, firstVideo), 0);
    first.Reset();
    const uint64_t instances = MkGetInstanceCount(), probes = MkGetCounters().streamProbes;
    BE::Deprecated::IMediaInfoRef second;
    ASSERT_EQ(open(second), 0);
    EXPECT_EQ(MkGetInstanceCount(), instances);
    EXPECT_EQ(MkGetCounters().streamProbes, probes);
    BE::IImporterInstanceRef inst = second->GetImporterInstance();
    ASSERT_EQ(inst->GetStreamCount(), 2u);
    BE::VideoStreamInfo video;
    ASSERT_EQ(inst->GetVideoInfo(0, video), 0);
    EXPECT_EQ(video.duration, firstVideo.duration);
    EXPECT_EQ(video.bounds, firstVideo.bounds);
    EXPECT_EQ(video.frameRate, firstVideo.frameRate);
    const uint64_t decodes = MkGetDecodeCount();
    for (int64_t n : {0, 1, 5}) {
        BE::VideoFrameRef frame;
        EXPECT_EQ(inst->GetVideoFrame(0, qelmediatypes::TickTime::TicksToTime(n * kTicksPerSecond / 30), frame), 0);
        EXPECT_TRUE(frame) << n;
    }
    EXPECT_EQ(MkGetDecodeCount(), decodes + 3);
}

// The full-range switch is read at every open; frame requests are traced
// at level 7.
TEST_F(MpegInTest, FullRangeSwitchAndFrameTrace)
{
    const std::string path = MakeClip("fullrange.m2ts");
    ASSERT_FALSE(path.empty());
    zereviz::debug::SetDisableFileWrites(true);
    auto& db = zereviz::debug::DebugDatabase::Instance();
    db.SetBool("MpegInImportFullRangeBGRA", false);
    {
        ImporterFile f(mModule);
        EXPECT_EQ(f.Open(path), kImportResultCannotOpen);
    }
    db.SetBool("MpegInImportFullRangeBGRA", true);
    std::vector<std::string> lines;
    zereviz::debug::SetTraceSink([&](std::string_view text) { lines.emplace_back(text); });
    zereviz::debug::SetTraceLevel("MpegIn", 7);
    {
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(path), 0);
        ASSERT_EQ(f.Info(), 0);
        IngestHost::GetVOviSuite()->DisposeFrame(RequestFrame(f, 3, 1920, 1080));
    }
    zereviz::debug::SetTraceLevel("MpegIn", 0);
    zereviz::debug::SetTraceSink({});
    db.Remove("MpegInImportFullRangeBGRA");
    EXPECT_NE(std::find(lines.begin(), lines.end(), zereviz::debug::FormatTraceLine("MpegIn", 7, "Frame 3 requested")),
              lines.end());
}

// A shot the camera split over three stream files opens as one clip
// through its clip list.
class SpannedShotTest : public MpegInTest {
protected:
    void SetUp() override
    {
        MpegInTest::SetUp();
        ASSERT_EQ(Zq::ZqFoundation::Initialize(), 0);
        Zq::ZqFoundation::RegisterGetDocumentIDAndContentStateFromPathFunction(nullptr);
        namespace fs = std::filesystem;
        mWhole = MakeClip("shot.m2ts");
        ASSERT_FALSE(mWhole.empty());
        mStream = fs::path(mDir.Path()) / "PRIVATE/AVCHD/BDMV/STREAM";
        for (const char* f : {"STREAM", "CLIPINF", "PLAYLIST"})
            fs::create_directories(mStream.parent_path() / f);
        // Split at 192-byte packet boundaries, at about a third and two thirds.
        const std::vector<uint8_t> bytes = ReadBytes(mWhole);
        ASSERT_EQ(bytes.size() % 192, 0u);
        const size_t packets = bytes.size() / 192;
        const size_t cuts[] = {0, packets / 3 * 192, packets * 2 / 3 * 192, bytes.size()};
        for (int i = 0; i < 3; ++i) {
            const fs::path part = mStream / ("0000" + std::to_string(i) + ".MTS");
            std::ofstream(part, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data() + cuts[i]), std::streamsize(cuts[i + 1] - cuts[i]));
            mParts.push_back(part.string());
        }
        std::ofstream(mStream.parent_path() / "PLAYLIST/00000.MPL", std::ios::binary)
            << PlayList({{"00000", 1}, {"00001", 6}, {"00002", 6}});
    }
    void TearDown() override
    {
        IngestHost::SetAcceleratorSuiteFails(false);
        Zq::ZqFoundation::Shutdown();
        MpegInTest::TearDown();
    }
    // The clip lists of the shot in the media cache.
    std::vector<std::string> ClipLists() const
    {
        std::vector<std::string> out;
        const std::filesystem::path cache(
            zereviz::utility::UTF16to8(BE::GetBackend()->GetMediaCacheSettings()->GetMediaCacheFolder()));
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(cache, ec))
            if (e.path().extension() == ".MZL")
                out.push_back(e.path().string());
        return out;
    }
    TempDir mDir;
    std::filesystem::path mStream;
    std::string mWhole;
    std::vector<std::string> mParts;
};

TEST_F(SpannedShotTest, OpensAsOneClip)
{
    ImporterFile whole(mModule);
    ASSERT_EQ(whole.Open(mWhole), 0);
    ASSERT_EQ(whole.Info(), 0);
    const int64_t frames = whole.info.videoDuration / whole.info.videoSampleSize;

    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(mParts[1]), 0);
    ASSERT_EQ(f.Info(), 0);
    EXPECT_EQ(f.info.videoDuration / f.info.videoSampleSize, frames);
    const auto lists = ClipLists();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(std::filesystem::path(lists[0]).filename(), "PRIVATE-00000.MZL");
    std::ifstream in(lists[0], std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(text, "DZMP\n" + mParts[0] + ";\n" + mParts[1] + ";\n" + mParts[2] + ";\n");

    // Every frame, those at both joins too, is ffmpeg's decode of the whole shot.
    for (int64_t n = 0; n < frames; ++n) {
        CwlVOviHandle h = RequestFrame(f, n, f.info.width, f.info.height);
        ASSERT_NE(h, nullptr) << n;
        int32_t w = 0, ht = 0;
        uint32_t format = 0;
        const std::vector<uint8_t> got = UprightBytes(h, w, ht, format);
        ExpectClose(got, FfmpegFrame(mWhole, n, "uyvy422"), 1, "frame " + std::to_string(n));
        IngestHost::GetVOviSuite()->DisposeFrame(h);
    }

    // The audio runs on across the joins as in the whole shot.
    ASSERT_EQ(+f.info.audioDuration, +whole.info.audioDuration);
    const auto all = ReadAll(f, 32768);
    const auto ref = ReadAll(whole, 32768);
    EXPECT_TRUE(all == ref);

    // The second open uses the registered list.
    ImporterFile again(mModule);
    ASSERT_EQ(again.Open(mParts[0]), 0);
    EXPECT_EQ(ClipLists().size(), 1u);
}

TEST_F(SpannedShotTest, SingleFilesAndFailures)
{
    // A shot of one file opens without a clip list.
    std::ofstream(mStream.parent_path() / "PLAYLIST/00000.MPL", std::ios::binary)
        << PlayList({{"00000", 1}, {"00001", 1}, {"00002", 1}});
    {
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(mParts[0]), 0);
        EXPECT_TRUE(ClipLists().empty());
    }
    std::ofstream(mStream.parent_path() / "PLAYLIST/00000.MPL", std::ios::binary)
        << PlayList({{"00000", 1}, {"00001", 6}, {"00002", 6}});
    // The accelerator suite failing answers 2.
    IngestHost::SetAcceleratorSuiteFails(true);
    {
        ImporterFile f(mModule);
        EXPECT_EQ(f.Open(mParts[0]), kImportResultBadFile);
    }
    IngestHost::SetAcceleratorSuiteFails(false);
    // A listed file that cannot be opened fails the open (the registered
    // list keeps its time, or the registry would drop it).
    {
        ImporterFile listed(mModule);
        ASSERT_EQ(listed.Open(mParts[0]), 0);
    }
    const auto lists = ClipLists();
    ASSERT_EQ(lists.size(), 1u);
    const auto time = std::filesystem::last_write_time(lists[0]);
    std::ofstream(lists[0], std::ios::binary)
        << "DZMP\n" + mParts[0] + ";\n" + mParts[1] + ";\n" + mParts[2] + ".gone;\n";
    std::filesystem::last_write_time(lists[0], time);
    ImporterFile f(mModule);
    EXPECT_EQ(f.Open(mParts[1]), kImportResultUnsupportedCompression);
}

} // namespace
