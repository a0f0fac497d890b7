// The MPEG import kit alone, with callbacks of the test's own: every byte
// comes through the file callbacks, every block through "malloc" and
// "free", and libav's warnings reach "wrn_printf" with their arguments.
#include <gtest/gtest.h>

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "MpegImportKit/MpegImportKit.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

struct Callbacks {
    std::mutex lock;
    std::map<void*, size_t> blocks;
    uint64_t mallocs = 0, frees = 0, opens = 0;
    std::atomic<uint64_t> reads{0}; // the group decoders read on threads of their own
    std::map<int32_t, std::FILE*> files;
    std::vector<std::string> warnings;
};
Callbacks gCb;

void* Malloc(size_t n)
{
    void* p = std::malloc(n);
    std::lock_guard<std::mutex> g(gCb.lock);
    gCb.blocks[p] = n;
    ++gCb.mallocs;
    return p;
}
void Free(void* p)
{
    {
        std::lock_guard<std::mutex> g(gCb.lock);
        if (!gCb.blocks.erase(p))
            ADD_FAILURE() << "a block the kit did not get from malloc";
        ++gCb.frees;
    }
    std::free(p);
}
void Warn(const char* format, va_list args)
{
    char text[512];
    if (std::vsnprintf(text, sizeof text, format, args) >= 0)
        gCb.warnings.push_back(text);
}
void Quiet(const char*, va_list) {}
void* Lookup(const char* name)
{
    const std::string n(name);
    if (n == "malloc")
        return reinterpret_cast<void*>(&Malloc);
    if (n == "free")
        return reinterpret_cast<void*>(&Free);
    if (n == "wrn_printf")
        return reinterpret_cast<void*>(&Warn);
    if (n == "err_printf" || n == "prg_printf" || n == "inf_printf")
        return reinterpret_cast<void*>(&Quiet);
    return nullptr;
}
int32_t OpenWide(int32_t handle, const char16_t* path)
{
    std::string narrow;
    for (; *path; ++path)
        narrow.push_back(char(*path));
    std::FILE* f = std::fopen(narrow.c_str(), "rb");
    if (!f)
        return -1;
    gCb.files[handle] = f;
    ++gCb.opens;
    return handle;
}
int32_t SeekFile(int32_t handle, int64_t offset)
{
    auto it = gCb.files.find(handle);
    return it != gCb.files.end() && std::fseek(it->second, long(offset), SEEK_SET) == 0 ? 0 : 1;
}
int32_t ReadFile(int32_t handle, void* buffer, int32_t size)
{
    auto it = gCb.files.find(handle);
    if (it == gCb.files.end())
        return 0;
    ++gCb.reads;
    return int32_t(std::fread(buffer, 1, size_t(size), it->second));
}
void CloseFile(int32_t handle)
{
    auto it = gCb.files.find(handle);
    if (it != gCb.files.end()) {
        std::fclose(it->second);
        gCb.files.erase(it);
    }
}

std::string MakeClip(const std::string& dir, const std::string& name, const std::string& args)
{
    std::string path = dir + "/" + name;
    const std::string cmd = "ffmpeg -nostdin -loglevel error -y " + args + " '" + path + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) {
        ADD_FAILURE() << "'" << cmd << "' failed; is the package ffmpeg installed?";
        return {};
    }
    return path;
}

// A clip of a moving test picture with noise over it, so every frame has
// detail of its own: `frames` frames of w x h at 24 fps, encoded by `args`.
std::string MakeNoisyClip(const std::string& dir, const std::string& name, int w, int h, int frames,
                          const std::string& args)
{
    return MakeClip(dir, name,
                    "-f lavfi -i testsrc2=size=" + std::to_string(w) + "x" + std::to_string(h) +
                        ":rate=24,noise=alls=20:allf=t -frames:v " + std::to_string(frames) + " " + args);
}

template <class F>
F Op(int32_t ordinal)
{
    return reinterpret_cast<F>(MkGetOperation(ordinal));
}

class KitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/mpegkit-XXXXXX";
        mDir = ::mkdtemp(tmpl);
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(mDir, ec);
    }
    MkInstance* CreateAndOpen(const std::string& path)
    {
        MkInstance* i = Op<MkCreateFunc>(kMkCreate)(&Lookup, 0);
        if (!i)
            return nullptr;
        i->openWide = &OpenWide;
        i->seek = &SeekFile;
        i->read = &ReadFile;
        i->close = &CloseFile;
        std::error_code ec;
        const uint64_t size = std::filesystem::file_size(path, ec);
        i->fileSizeLow = ec ? 0 : uint32_t(size);
        i->fileSizeHigh = ec ? 0 : uint32_t(size >> 32);
        mPath = std::u16string(path.begin(), path.end());
        mOpenResult = Op<MkOpenFunc>(kMkOpen)(i, mPath.c_str());
        return i;
    }
    std::string mDir;
    std::u16string mPath;
    int32_t mOpenResult = -1;
};

// The record describes the streams; frames, packed and planar, and audio
// come through the callbacks; allocations balance after destroy.
TEST_F(KitTest, OpensDecodesAndBalances)
{
    const std::string path = MakeClip(mDir, "clip.mpg",
                                      "-f lavfi -i testsrc2=size=720x480:rate=30000/1001 -f lavfi -i sine=r=48000 -t 1 "
                                      "-c:v mpeg2video -flags +ildct+ilme -aspect 16:9 -c:a ac3 -ac 2 -f vob");
    ASSERT_FALSE(path.empty());
    const uint64_t mallocs = gCb.mallocs;
    MkInstance* i = CreateAndOpen(path);
    ASSERT_NE(i, nullptr);
    ASSERT_EQ(mOpenResult, 0);
    EXPECT_EQ(i->streamType, kMkStreamMpeg2);
    EXPECT_EQ(i->hasVideo, 1);
    EXPECT_EQ(i->width, 720);
    EXPECT_EQ(i->codedHeight, 480);
    EXPECT_EQ(i->frameCount, 30);
    EXPECT_NEAR(i->framesPerSecond, 30000.0 / 1001, 1e-9);
    EXPECT_EQ(i->mpeg2AspectCode, 3);
    EXPECT_EQ(i->progressive, 0);
    EXPECT_EQ(i->hasAudio, 1);
    EXPECT_EQ(i->audioChannels, 2);
    EXPECT_EQ(i->audioSampleRate, 48000u);
    EXPECT_EQ(i->audioFormat, kMkAudioAc3);
    EXPECT_EQ(i->audioFloat, 1);
    EXPECT_EQ(i->bitsPerSample, 32);
    EXPECT_GT(gCb.reads, 0u);
    EXPECT_GT(gCb.mallocs, mallocs);

    std::vector<uint8_t> packed(720 * 2 * 480);
    MkFrameOutput out{};
    out.width = 720;
    out.height = 480;
    out.packedCode = kMkPackedUYVY;
    out.rows = packed.data();
    out.rowDistance = 720 * 2;
    i->frameOutput = &out;
    const uint64_t decodes = MkGetDecodeCount();
    EXPECT_EQ(Op<MkDecodeFrameFunc>(kMkDecodeFrame)(i, 12), 0);
    EXPECT_EQ(Op<MkDecodeFrameFunc>(kMkDecodeFrame)(i, 13), 0);
    EXPECT_EQ(Op<MkDecodeFrameFunc>(kMkDecodeFrame)(i, 30), 1) << "past the end";
    EXPECT_EQ(MkGetDecodeCount(), decodes + 3);
    MkFrameOutput planar{};
    planar.width = 720;
    planar.height = 480;
    i->frameOutput = &planar;
    EXPECT_EQ(Op<MkDecodeFrameFunc>(kMkDecodeFrame)(i, 0), 0);
    EXPECT_NE(planar.rows, nullptr);
    EXPECT_NE(planar.planeCr, nullptr);
    EXPECT_EQ(planar.rowDistance, 720);
    EXPECT_EQ(planar.strideCb, 360);
    i->frameOutput = nullptr;
    EXPECT_EQ(Op<MkSetOptionFunc>(kMkSetOption)(i, 2, 0x1008A, 0, 0), 0);
    EXPECT_EQ(i->halfSizeLevel, 2);

    std::vector<float> a(2 * 1000), b(2 * 1000);
    EXPECT_EQ(Op<MkReadAudioFunc>(kMkReadAudio)(i, a.data(), 1000), 1000);
    EXPECT_EQ(Op<MkSeekAudioFunc>(kMkSeekAudio)(i, 0, 500, 0, 0), 0);
    EXPECT_EQ(Op<MkReadAudioFunc>(kMkReadAudio)(i, b.data(), 500), 500);
    EXPECT_TRUE(std::equal(b.begin(), b.begin() + 500 * 2, a.begin() + 1000)) << "the seek lands on frame 500";
    std::vector<float> all(2 * 60000);
    EXPECT_EQ(Op<MkSeekAudioFunc>(kMkSeekAudio)(i, 0, 0, 0, 0), 0);
    EXPECT_EQ(Op<MkReadAudioFunc>(kMkReadAudio)(i, all.data(), 60000), i->audioLength);
    EXPECT_EQ(Op<MkReadAudioFunc>(kMkReadAudio)(i, all.data(), 100), 0) << "the end";

    // Closed, the source is gone; reopened, it decodes again.
    EXPECT_EQ(Op<MkInstanceFunc>(kMkClose)(i), 0);
    EXPECT_TRUE(gCb.files.empty());
    i->frameOutput = &out;
    EXPECT_NE(Op<MkDecodeFrameFunc>(kMkDecodeFrame)(i, 1), 0);
    EXPECT_EQ(Op<MkInstanceFunc>(kMkReopen)(i), 0);
    EXPECT_EQ(Op<MkDecodeFrameFunc>(kMkDecodeFrame)(i, 1), 0);
    i->frameOutput = nullptr;
    EXPECT_EQ(Op<MkInstanceFunc>(kMkStop)(i), 0);
    EXPECT_EQ(Op<MkInstanceFunc>(kMkDestroy)(i), 0);
    EXPECT_TRUE(gCb.files.empty());
    EXPECT_EQ(gCb.mallocs, gCb.frees);
    EXPECT_TRUE(gCb.blocks.empty());
}

// The kit opens an MXF only when it is XDCAM HD 422 (MPEG-2 4:2:2 video);
// camera-card essence (DV, AVC), MPEG-2 4:2:0 and audio-only MXF are
// refused so the importer host can hand them to the card importer.
TEST_F(KitTest, OpensOnlyXdcamHd422Mxf)
{
    struct Case {
        const char* name;
        const char* args;
        bool opens;
    } cases[] = {
        {"xdcam422.mxf",
         "-f lavfi -i testsrc2=size=1920x1080:rate=25 -t 0.2 -c:v mpeg2video -pix_fmt yuv422p "
         "-b:v 50M -f mxf",
         true},
        {"mpeg2-420.mxf", "-f lavfi -i testsrc2=size=720x576:rate=25 -t 0.2 -c:v mpeg2video -pix_fmt yuv420p -f mxf",
         false},
        {"dvcprohd.mxf",
         "-f lavfi -i testsrc2=size=960x720:rate=60000/1001 -t 0.2 -c:v dvvideo -pix_fmt yuv422p "
         "-f mxf",
         false},
        {"audio.mxf", "-f lavfi -i sine=r=48000 -t 0.2 -c:a pcm_s16le -f mxf_opatom", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MakeClip(mDir, c.name, c.args);
        ASSERT_FALSE(path.empty());
        MkInstance* i = CreateAndOpen(path);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(mOpenResult == 0, c.opens) << mOpenResult;
        if (c.opens) {
            EXPECT_EQ(i->streamType, kMkStreamXdcam422);
            EXPECT_EQ(i->frameCount, 5);
        }
        EXPECT_EQ(Op<MkInstanceFunc>(kMkDestroy)(i), 0);
        EXPECT_TRUE(gCb.files.empty());
    }
}

// What a file cut short lacks: an MP4 whose tables (written first) count
// 2 s, cut to half, lacks about a second; a program stream cut inside a
// packet lacks that packet's rest at the stream's rate, a little; whole
// files and a stream cut on a pack boundary lack nothing.
TEST_F(KitTest, MissingSecondsOfFilesCutShort)
{
    const std::string av = "-f lavfi -i testsrc2=size=64x48:rate=25:d=2 -f lavfi -i sine=r=48000:d=2 ";
    const std::string mp4 =
        MakeClip(mDir, "whole.mp4", av + "-c:v libx264 -pix_fmt yuv420p -c:a aac -movflags +faststart");
    const std::string ps = MakeClip(mDir, "whole.mpg", av + "-c:v mpeg2video -c:a mp2 -f vob");
    ASSERT_FALSE(mp4.empty() || ps.empty());
    auto cut = [&](const std::string& from, const std::string& name, uint64_t bytes) {
        std::string to = mDir + "/" + name;
        std::filesystem::copy_file(from, to);
        std::filesystem::resize_file(to, bytes);
        return to;
    };
    const uint64_t mp4Size = std::filesystem::file_size(mp4), psSize = std::filesystem::file_size(ps);
    const struct {
        std::string path;
        double least, most;
    } cases[] = {
        {mp4, 0.0, 0.0},
        {cut(mp4, "half.mp4", mp4Size / 2), 0.5, 1.5},
        {ps, 0.0, 0.0},
        {cut(ps, "inside.mpg", psSize / 2048 / 2 * 2048 + 1000), 0.001, 0.5},
        {cut(ps, "boundary.mpg", psSize / 2048 / 2 * 2048), 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        MkInstance* i = CreateAndOpen(c.path);
        ASSERT_NE(i, nullptr);
        ASSERT_EQ(mOpenResult, 0);
        EXPECT_GE(i->missingSeconds, c.least);
        EXPECT_LE(i->missingSeconds, c.most);
        EXPECT_EQ(Op<MkInstanceFunc>(kMkDestroy)(i), 0);
    }
}

// UYVY rows carry the decoded luma and chroma scaled to full height exactly
// as libswscale's bicubic filter scales the chroma planes, at every height:
// 1080 and 480 lines, the 16-line least the kit makes its own rows for, and
// 18 lines (an odd chroma height). Noise reaches the extremes of the range.
TEST_F(KitTest, PackedRowsMatchTheScaledChroma)
{
    struct Case {
        int w, h;
    };
    for (const Case c : {Case{1920, 1080}, Case{720, 480}, Case{64, 16}, Case{96, 18}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
        const std::string path = MakeClip(mDir, "noise" + size + ".m2v",
                                          "-f lavfi -i testsrc2=size=" + size +
                                              ":rate=25,noise=alls=100:allf=t -frames:v 3 -c:v mpeg2video -q:v 1 "
                                              "-pix_fmt yuv420p");
        ASSERT_FALSE(path.empty());
        MkInstance* i = CreateAndOpen(path);
        ASSERT_NE(i, nullptr);
        ASSERT_EQ(mOpenResult, 0);
        ASSERT_EQ(i->codedHeight, c.h);
        const int cw = c.w / 2, ch = (c.h + 1) / 2;
        for (int32_t n : {0, 2}) {
            MkFrameOutput planar{};
            planar.width = c.w;
            planar.height = c.h;
            i->frameOutput = &planar;
            ASSERT_EQ(Op<MkDecodeFrameFunc>(kMkDecodeFrame)(i, n), 0);
            std::vector<uint8_t> luma(planar.rows, planar.rows + size_t(c.w) * c.h);
            std::vector<uint8_t> cb(planar.planeCb, planar.planeCb + size_t(cw) * ch);
            std::vector<uint8_t> cr(planar.planeCr, planar.planeCr + size_t(cw) * ch);

            std::vector<uint8_t> packed(size_t(c.w) * 2 * c.h);
            MkFrameOutput out{};
            out.width = c.w;
            out.height = c.h;
            out.packedCode = kMkPackedUYVY;
            // Bottom-up, as the importer asks.
            out.rows = packed.data() + size_t(c.w) * 2 * (c.h - 1);
            out.rowDistance = -c.w * 2;
            i->frameOutput = &out;
            ASSERT_EQ(Op<MkDecodeFrameFunc>(kMkDecodeFrame)(i, n), 0);
            i->frameOutput = nullptr;

            std::vector<uint8_t> fullCb(size_t(cw) * c.h), fullCr(size_t(cw) * c.h);
            SwsContext* sws = sws_getContext(cw, ch, AV_PIX_FMT_GRAY8, cw, c.h, AV_PIX_FMT_GRAY8, SWS_BICUBIC, nullptr,
                                             nullptr, nullptr);
            ASSERT_NE(sws, nullptr);
            for (int p = 0; p < 2; ++p) {
                const uint8_t* src[4] = {p ? cr.data() : cb.data()};
                const int srcStride[4] = {cw};
                uint8_t* dst[4] = {p ? fullCr.data() : fullCb.data()};
                const int dstStride[4] = {cw};
                ASSERT_EQ(sws_scale(sws, src, srcStride, 0, ch, dst, dstStride), c.h);
            }
            sws_freeContext(sws);
            size_t wrong = 0;
            for (int y = 0; y < c.h; ++y) {
                const uint8_t* row = packed.data() + size_t(c.w) * 2 * (c.h - 1 - y);
                for (int x = 0; x < cw; ++x) {
                    const uint8_t want[4] = {fullCb[size_t(y) * cw + x], luma[size_t(y) * c.w + 2 * x],
                                             fullCr[size_t(y) * cw + x], luma[size_t(y) * c.w + 2 * x + 1]};
                    if (std::memcmp(row + 4 * x, want, 4) != 0 && wrong++ < 3)
                        ADD_FAILURE() << "frame " << n << " line " << y << " pair " << x;
                }
            }
            EXPECT_EQ(wrong, 0u) << "frame " << n;
        }
        EXPECT_EQ(Op<MkInstanceFunc>(kMkDestroy)(i), 0);
    }
}

std::string Capture(const std::string& cmd)
{
    std::string out;
    if (std::FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
    }
    return out;
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        bytes.resize(size_t(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
            bytes.clear();
        std::fclose(f);
    }
    return bytes;
}

// Requests as the exporter makes them with eight frames rendering at once:
// each block of eight in a scrambled order.
std::vector<int32_t> ExporterOrder(int32_t frames)
{
    static const int32_t kBlock[8] = {3, 0, 1, 7, 2, 5, 4, 6};
    std::vector<int32_t> order;
    for (int32_t base = 0; base < frames; base += 8)
        for (int32_t k : kBlock)
            if (base + k < frames)
                order.push_back(base + k);
    return order;
}

// The calling thread (and the decoder threads it starts) kept to the
// first n processors it may run on, until destroyed; false where it has
// fewer.
class ProcessorLimit {
public:
    explicit ProcessorLimit(int n)
    {
        ::sched_getaffinity(0, sizeof mSaved, &mSaved);
        cpu_set_t set;
        CPU_ZERO(&set);
        int kept = 0;
        for (int c = 0; c < CPU_SETSIZE && kept < n; ++c)
            if (CPU_ISSET(c, &mSaved)) {
                CPU_SET(c, &set);
                ++kept;
            }
        mOk = kept == n && ::sched_setaffinity(0, sizeof set, &set) == 0;
    }
    ~ProcessorLimit() { ::sched_setaffinity(0, sizeof mSaved, &mSaved); }
    bool Ok() const { return mOk; }

private:
    cpu_set_t mSaved;
    bool mOk = false;
};

// Each source frame is decoded once on an export, in order or with the
// exporter's frames in flight, on one processor and on eight (the decoder's
// frame and slice threads): the packets sent to the decoder are the file's,
// every frame equals ffmpeg's decode of it, and a frame behind the decoder
// seeks to its key frame rather than to the start.
TEST_F(KitTest, EachFrameDecodedOnce)
{
    struct Case {
        const char* name;
        const char* args;
        int32_t gop;
    };
    const Case cases[] = {
        {"h264.mp4", "-c:v libx264 -preset veryfast -bf 3 -g 24 -keyint_min 24 -sc_threshold 0 -pix_fmt yuv420p", 24},
        // Pictures large enough that each has a time of its own. The slice
        // count follows the encoder's threads, so they are fixed: on one
        // processor the program stream's pictures came out sized so that one
        // lost its time stamp.
        {"mpeg2.mpg", "-c:v mpeg2video -threads 8 -q:v 2 -bf 2 -g 12 -sc_threshold 1000000000 -pix_fmt yuv420p -f vob",
         12},
        {"mpeg2.ts",
         "-c:v mpeg2video -threads 8 -q:v 2 -bf 2 -g 12 -sc_threshold 1000000000 -pix_fmt yuv420p -f mpegts", 12},
    };
    constexpr int w = 320, h = 240, frames = 96;
    const size_t frameBytes = size_t(w) * h * 3 / 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MakeNoisyClip(mDir, c.name, w, h, frames, c.args);
        ASSERT_FALSE(path.empty());
        const std::string reference = mDir + "/reference.yuv";
        ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -i '" + path +
                               "' -fps_mode passthrough -f rawvideo -pix_fmt yuv420p '" + reference + "'")
                                  .c_str()),
                  0);
        const std::vector<uint8_t> want = ReadAll(reference);
        ASSERT_EQ(want.size(), frameBytes * frames);
        const uint64_t packets = std::stoull(Capture("ffprobe -v error -select_streams v:0 -count_packets "
                                                     "-show_entries stream=nb_read_packets -of csv=p=0 '" +
                                                     path + "'"));

        for (const auto& [processors, scrambled] :
             {std::pair{1, false}, std::pair{1, true}, std::pair{8, false}, std::pair{8, true}}) {
            SCOPED_TRACE(scrambled ? "eight in flight" : "in order");
            SCOPED_TRACE(std::to_string(processors) + " processors");
            const ProcessorLimit limit(processors);
            if (!limit.Ok()) {
                ADD_FAILURE() << "this test needs " << processors << " processors";
                continue;
            }
            const MkCounters before = MkGetCounters();
            MkInstance* i = CreateAndOpen(path);
            ASSERT_NE(i, nullptr);
            ASSERT_EQ(mOpenResult, 0);
            ASSERT_EQ(i->frameCount, frames);
            std::vector<int32_t> order = ExporterOrder(frames);
            if (!scrambled)
                std::sort(order.begin(), order.end());
            MkFrameOutput planar{};
            planar.width = w;
            planar.height = h;
            i->frameOutput = &planar;
            auto matches = [&](int32_t n) {
                const uint8_t* ref = want.data() + frameBytes * size_t(n);
                return std::memcmp(planar.rows, ref, size_t(w) * h) == 0 &&
                       std::memcmp(planar.planeCb, ref + size_t(w) * h, frameBytes / 6) == 0 &&
                       std::memcmp(planar.planeCr, ref + size_t(w) * h * 5 / 4, frameBytes / 6) == 0;
            };
            for (int32_t n : order) {
                ASSERT_EQ(Op<MkDecodeFrameFunc>(kMkDecodeFrame)(i, n), 0) << "frame " << n;
                EXPECT_TRUE(matches(n)) << "frame " << n;
            }
            const MkCounters after = MkGetCounters();
            EXPECT_EQ(after.videoPackets - before.videoPackets, packets);
            EXPECT_EQ(after.videoFrames - before.videoFrames, uint64_t(frames));

            // Back to a frame the decoder left behind: from its key frame.
            const int32_t back = frames / 2 + 1;
            ASSERT_EQ(Op<MkDecodeFrameFunc>(kMkDecodeFrame)(i, back), 0);
            EXPECT_TRUE(matches(back));
            const MkCounters seek = MkGetCounters();
            EXPECT_LE(seek.videoPackets - after.videoPackets, uint64_t(c.gop));
            EXPECT_LE(seek.videoFrames - after.videoFrames, uint64_t(c.gop));
            i->frameOutput = nullptr;
            EXPECT_EQ(Op<MkInstanceFunc>(kMkDestroy)(i), 0);
        }
    }
    EXPECT_EQ(gCb.mallocs, gCb.frees);
}

// On eight processors closed groups of pictures decode at once, each from
// its key frame by a decoder of its own, once the requests come back
// quicker than the sequential decoder gives them; requests that come
// slower never start them. Either way every frame, asked in order or with
// the exporter's frames in flight, has the bytes the one sequential decoder
// gives on one processor, and the decoders together get exactly the file's
// packets (the sequential decoder stops where the groups take over). An
// open group (pictures shown before its key frame refer to the group
// before) and a stream without an index are the sequential decoder's, with
// the same frames; so is a frame asked again behind the groups.
TEST_F(KitTest, GroupsDecodedAtOnceGiveTheSequentialFrames)
{
    struct Case {
        const char* name;
        const char* args;
        bool apart; // every group decodes alone
    };
    constexpr int32_t gop = 10;
    const std::string closed = " -g 10 -keyint_min 10 -sc_threshold 0 -pix_fmt yuv420p";
    const Case cases[] = {
        {"p-only.mp4", "-c:v libx264 -preset veryfast -bf 0", true},
        {"b-frames.mp4", "-c:v libx264 -preset veryfast -bf 3", true},
        {"open.mp4", "-c:v libx264 -preset veryfast -bf 3 -x264-params open-gop=1", false},
        {"no-index.h264", "-c:v libx264 -preset veryfast -bf 3 -f h264", false},
    };
    constexpr int w = 352, h = 288, frames = 60;
    const size_t frameBytes = size_t(w) * h * 3 / 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MakeNoisyClip(mDir, c.name, w, h, frames, c.args + closed);
        ASSERT_FALSE(path.empty());
        const uint64_t packets = std::stoull(Capture("ffprobe -v error -select_streams v:0 -count_packets "
                                                     "-show_entries stream=nb_read_packets -of csv=p=0 '" +
                                                     path + "'"));
        auto decode = [&](const std::vector<int32_t>& order, std::vector<std::vector<uint8_t>>& out) {
            MkInstance* i = CreateAndOpen(path);
            ASSERT_NE(i, nullptr);
            ASSERT_EQ(mOpenResult, 0);
            ASSERT_EQ(i->frameCount, frames);
            MkFrameOutput planar{};
            planar.width = w;
            planar.height = h;
            i->frameOutput = &planar;
            out.assign(frames, {});
            for (int32_t n : order) {
                ASSERT_EQ(Op<MkDecodeFrameFunc>(kMkDecodeFrame)(i, n), 0) << "frame " << n;
                std::vector<uint8_t>& f = out[size_t(n)];
                f.assign(planar.rows, planar.rows + size_t(w) * h);
                f.insert(f.end(), planar.planeCb, planar.planeCb + frameBytes / 6);
                f.insert(f.end(), planar.planeCr, planar.planeCr + frameBytes / 6);
            }
            i->frameOutput = nullptr;
            EXPECT_EQ(Op<MkInstanceFunc>(kMkDestroy)(i), 0);
        };
        std::vector<int32_t> inOrder(frames);
        for (int32_t n = 0; n < frames; ++n)
            inOrder[size_t(n)] = n;
        std::vector<std::vector<uint8_t>> want;
        {
            const ProcessorLimit one(1);
            ASSERT_TRUE(one.Ok());
            MkTestSwitches sw{};
            sw.sequentialVideo = true;
            MkSetTestSwitches(sw);
            decode(inOrder, want);
            MkSetTestSwitches(MkTestSwitches{});
        }
        // Frames that differ from each other, so one out of place shows.
        ASSERT_NE(want.front(), want.back());
        const ProcessorLimit eight(8);
        if (!eight.Ok()) {
            ADD_FAILURE() << "this test needs 8 processors";
            continue;
        }
        // In order, with eight in flight, and from the middle on (then back
        // to the start, behind the groups).
        std::vector<int32_t> fromMiddle;
        for (int32_t n = frames / 2 + 3; n < frames; ++n)
            fromMiddle.push_back(n);
        for (int32_t n = 0; n < frames / 2 + 3; ++n)
            fromMiddle.push_back(n);
        const std::pair<const char*, std::vector<int32_t>> orders[] = {
            {"in order", inOrder}, {"eight in flight", ExporterOrder(frames)}, {"from the middle", fromMiddle}};
        for (const int32_t pace : {kMkAskPaceQuick, kMkAskPaceSlow}) {
            SCOPED_TRACE(pace == kMkAskPaceQuick ? "quick requests" : "slow requests");
            MkTestSwitches sw{};
            sw.askPace = pace;
            MkSetTestSwitches(sw);
            for (const auto& [label, order] : orders) {
                SCOPED_TRACE(label);
                const MkCounters before = MkGetCounters();
                std::vector<std::vector<uint8_t>> got;
                decode(order, got);
                for (int32_t n = 0; n < frames; ++n)
                    EXPECT_TRUE(got[size_t(n)] == want[size_t(n)]) << "frame " << n;
                const MkCounters after = MkGetCounters();
                const uint64_t groups = after.groupsDecoded - before.groupsDecoded;
                if (c.apart && std::string(label) != "from the middle") {
                    // The first requests are the sequential decoder's.
                    if (pace == kMkAskPaceQuick) {
                        EXPECT_GE(groups, 1u);
                        EXPECT_LT(groups, uint64_t(frames / gop));
                    }
                    EXPECT_EQ(after.videoPackets - before.videoPackets, packets);
                    EXPECT_EQ(after.videoFrames - before.videoFrames, uint64_t(frames));
                }
                if (!c.apart || pace == kMkAskPaceSlow) {
                    EXPECT_EQ(groups, 0u);
                }
            }
        }
        MkSetTestSwitches(MkTestSwitches{});
    }
}

// A movie names its streams in its header: the open probes them once and
// a reopen not at all. Program and transport streams, whose streams appear
// as they are read, are probed at each demultiplexer's open. Either way a
// frame and the audio decoded after the reopen are those decoded before it.
TEST_F(KitTest, ProbesOnlyStreamsTheHeaderDoesNotDescribe)
{
    struct Case {
        const char* name;
        const char* args;
        uint64_t atOpen, atReopen;
    };
    const Case cases[] = {
        {"h264.mp4", "-c:v libx264 -preset ultrafast -bf 2 -pix_fmt yuv420p -c:a aac -ac 2", 1, 0},
        {"h264.mov", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a pcm_s16le -ac 2", 1, 0},
        {"mpeg2.mpg", "-c:v mpeg2video -bf 2 -c:a ac3 -ac 2 -f vob", 3, 2},
        {"mpeg2.ts", "-c:v mpeg2video -bf 2 -c:a mp2 -ac 2 -f mpegts", 3, 2},
    };
    constexpr int w = 320, h = 240;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MakeClip(mDir, c.name,
                                          std::string("-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
                                                      "sine=f=440:r=48000 -t 1 ") +
                                              c.args);
        ASSERT_FALSE(path.empty());
        const uint64_t before = MkGetCounters().streamProbes;
        MkInstance* i = CreateAndOpen(path);
        ASSERT_NE(i, nullptr);
        ASSERT_EQ(mOpenResult, 0);
        EXPECT_EQ(MkGetCounters().streamProbes - before, c.atOpen);
        ASSERT_EQ(i->hasAudio, 1);
        const size_t frameBytes = size_t(i->bitsPerSample / 8) * 2;
        auto decoded = [&] {
            std::vector<uint8_t> bytes;
            MkFrameOutput planar{};
            planar.width = w;
            planar.height = h;
            i->frameOutput = &planar;
            EXPECT_EQ(Op<MkDecodeFrameFunc>(kMkDecodeFrame)(i, 7), 0);
            i->frameOutput = nullptr;
            if (planar.rows && planar.planeCb && planar.planeCr)
                for (const auto& [plane, stride, pw, ph] : {std::tuple{planar.rows, planar.rowDistance, w, h},
                                                            std::tuple{planar.planeCb, planar.strideCb, w / 2, h / 2},
                                                            std::tuple{planar.planeCr, planar.strideCr, w / 2, h / 2}})
                    for (int y = 0; y < ph; ++y)
                        bytes.insert(bytes.end(), plane + ptrdiff_t(y) * stride, plane + ptrdiff_t(y) * stride + pw);
            std::vector<uint8_t> audio(20000 * frameBytes);
            EXPECT_EQ(Op<MkSeekAudioFunc>(kMkSeekAudio)(i, 0, 0, 0, 0), 0);
            EXPECT_EQ(Op<MkReadAudioFunc>(kMkReadAudio)(i, audio.data(), 20000), 20000);
            bytes.insert(bytes.end(), audio.begin(), audio.end());
            return bytes;
        };
        const std::vector<uint8_t> first = decoded();
        ASSERT_EQ(first.size(), size_t(w) * h * 3 / 2 + 20000 * frameBytes);
        EXPECT_EQ(Op<MkInstanceFunc>(kMkClose)(i), 0);
        const uint64_t closed = MkGetCounters().streamProbes;
        EXPECT_EQ(Op<MkInstanceFunc>(kMkReopen)(i), 0);
        EXPECT_EQ(MkGetCounters().streamProbes - closed, c.atReopen);
        EXPECT_TRUE(decoded() == first);
        EXPECT_EQ(Op<MkInstanceFunc>(kMkDestroy)(i), 0);
    }
    EXPECT_EQ(gCb.mallocs, gCb.frees);
}

// Progressive or not, and full range or not, as the first picture says,
// which the open decodes unless the stream has said it: H.264 in a movie
// that the probe found progressive leaves its first picture to the first
// frame asked.
TEST_F(KitTest, FirstPictureDecodedAtOpenOnlyWhenTheStreamDidNotSay)
{
    struct Case {
        const char* name;
        const char* args;
        int32_t progressive;
        uint8_t fullRange;
        bool decodedAtOpen;
    };
    const Case cases[] = {
        {"progressive.mp4", "-c:v libx264 -preset ultrafast -bf 2 -pix_fmt yuv420p", 1, 0, false},
        {"fullrange.mov", "-c:v libx264 -preset ultrafast -pix_fmt yuvj420p -color_range pc", 1, 1, false},
        {"tff.mp4", "-c:v libx264 -preset ultrafast -flags +ildct+ilme -x264-params tff=1 -pix_fmt yuv420p", 0, 0,
         true},
        {"tff.mpg", "-c:v mpeg2video -flags +ildct+ilme -top 1 -f vob", 0, 0, true},
        {"progressive.ts", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -f mpegts", 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            MakeClip(mDir, c.name, std::string("-f lavfi -i testsrc2=size=320x240:rate=25 -t 1 ") + c.args);
        ASSERT_FALSE(path.empty());
        const uint64_t before = MkGetCounters().videoFrames;
        MkInstance* i = CreateAndOpen(path);
        ASSERT_NE(i, nullptr);
        ASSERT_EQ(mOpenResult, 0);
        EXPECT_EQ(MkGetCounters().videoFrames > before, c.decodedAtOpen);
        EXPECT_EQ(i->progressive, c.progressive);
        EXPECT_EQ(i->fullRange, c.fullRange);
        EXPECT_EQ(Op<MkInstanceFunc>(kMkDestroy)(i), 0);
    }
    EXPECT_EQ(gCb.mallocs, gCb.frees);
}

// Audio seeks land on the samples a straight read gives there. A little
// behind (an importer's refills) comes from the samples read last, without
// decoding again; farther behind decodes from the start, ahead decodes on.
// Chirps, so a sample frame off shows.
TEST_F(KitTest, AudioSeeksDecodeLittle)
{
    struct Case {
        const char* name;
        const char* args;
        int32_t format;
    };
    const Case cases[] = {
        {"aac.mp4", "-c:a aac -b:a 128k", kMkAudioAac},
        {"ac3.mpg", "-c:a ac3 -f vob", kMkAudioAc3},
        {"mp2.mpg", "-c:a mp2 -f mpeg", kMkAudioMpeg},
        {"mp3.ts", "-c:a libmp3lame -b:a 128k -f mpegts", kMkAudioMpeg},
        {"lpcm.mpg", "-c:a pcm_dvd -f vob", kMkAudioPcmDvd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            MakeClip(mDir, c.name,
                     std::string("-f lavfi -i aevalsrc='0.4*sin(2*PI*(200+50*t)*t)|0.4*sin(2*PI*(300+30*t)*t)':s=48000 "
                                 "-t 10 ") +
                         c.args);
        ASSERT_FALSE(path.empty());
        MkInstance* i = CreateAndOpen(path);
        ASSERT_NE(i, nullptr);
        ASSERT_EQ(mOpenResult, 0);
        ASSERT_EQ(i->hasAudio, 1);
        EXPECT_EQ(i->audioFormat, c.format);
        const int32_t length = i->audioLength;
        ASSERT_GT(length, 9 * 48000);
        const size_t frameBytes = size_t(i->bitsPerSample / 8) * 2;
        std::vector<uint8_t> all(size_t(length) * frameBytes);
        ASSERT_EQ(Op<MkReadAudioFunc>(kMkReadAudio)(i, all.data(), length), length);

        auto seekAndRead = [&](int32_t t, int32_t n) {
            std::vector<uint8_t> got(size_t(n) * frameBytes);
            EXPECT_EQ(Op<MkSeekAudioFunc>(kMkSeekAudio)(i, 0, uint32_t(t), 0, 0), 0);
            EXPECT_EQ(Op<MkReadAudioFunc>(kMkReadAudio)(i, got.data(), n), n);
            EXPECT_EQ(std::memcmp(got.data(), all.data() + size_t(t) * frameBytes, got.size()), 0) << "at " << t;
        };
        // Refills behind the position, then on past it.
        Op<MkSeekAudioFunc>(kMkSeekAudio)(i, 0, 5 * 48000, 0, 0);
        std::vector<uint8_t> block(16384 * frameBytes);
        ASSERT_EQ(Op<MkReadAudioFunc>(kMkReadAudio)(i, block.data(), 16384), 16384);
        const MkCounters before = MkGetCounters();
        seekAndRead(5 * 48000 + 12000, 4384);
        seekAndRead(5 * 48000 + 1000, 2000);
        EXPECT_EQ(MkGetCounters().audioPackets, before.audioPackets) << "from the samples read last";
        seekAndRead(5 * 48000 + 3000, 20000);

        for (const int32_t t : {length - 48000, 3 * 48000 + 17, 8 * 48000 + 4095, 100})
            seekAndRead(t, 4000);
        EXPECT_EQ(Op<MkInstanceFunc>(kMkDestroy)(i), 0);
    }
    EXPECT_EQ(gCb.mallocs, gCb.frees);
}

// An MP3 stream with its encoder's tag: the length leaves out the priming
// and the end padding the decoder drops, and reading it gives ffmpeg's
// samples to the last one.
TEST_F(KitTest, Mp3LengthIsTheSamplesDecoded)
{
    const std::string path = MakeClip(mDir, "tagged.mpa",
                                      "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1.5 -ac 2 "
                                      "-c:a libmp3lame -b:a 320k -f mp3");
    ASSERT_FALSE(path.empty());
    std::string want;
    {
        const std::string cmd = "ffmpeg -nostdin -loglevel error -i '" + path + "' -f f32le -";
        std::FILE* pipe = ::popen(cmd.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            want.append(buffer, n);
        ::pclose(pipe);
    }
    ASSERT_EQ(want.size(), 72000u * 8);
    MkInstance* i = CreateAndOpen(path);
    ASSERT_NE(i, nullptr);
    ASSERT_EQ(mOpenResult, 0);
    ASSERT_EQ(i->hasAudio, 1);
    EXPECT_EQ(i->audioLength, 72000);
    EXPECT_EQ(i->bitsPerSample, 32);
    EXPECT_EQ(i->audioFloat, 1);
    std::vector<uint8_t> got(size_t(73728) * 8);
    const int32_t read = Op<MkReadAudioFunc>(kMkReadAudio)(i, got.data(), 73728);
    EXPECT_EQ(read, 72000);
    EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size()), 0);
    EXPECT_EQ(Op<MkInstanceFunc>(kMkDestroy)(i), 0);
}

// A movie's PCM sound is never longer than the samples its bytes hold,
// whatever its sample table's times say (a delta of 0 or 2 a sample).
TEST_F(KitTest, PcmLengthIsTheSamplesItsBytesHold)
{
    const std::string path = MakeClip(mDir, "pcm.mov",
                                      "-f lavfi -i testsrc=size=64x48:rate=25:d=0.12 -f lavfi "
                                      "-i sine=f=440:r=48000:d=0.12 -c:v mpeg2video -c:a pcm_s16le -shortest");
    ASSERT_FALSE(path.empty());
    std::vector<uint8_t> whole;
    {
        std::ifstream in(path, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The sound track's "stts": one entry of 5760 samples a tick each.
    const uint8_t entry[] = {'s', 't', 't', 's', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0x16, 0x80, 0, 0, 0, 1};
    const auto at = std::search(whole.begin(), whole.end(), std::begin(entry), std::end(entry));
    ASSERT_NE(at, whole.end());
    for (const uint8_t delta : {uint8_t(1), uint8_t(0), uint8_t(2)}) {
        SCOPED_TRACE(int(delta));
        std::vector<uint8_t> b = whole;
        b[size_t(at - whole.begin()) + sizeof entry - 1] = delta;
        const std::string edited = mDir + "/edited" + std::to_string(delta) + ".mov";
        std::ofstream(edited, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        MkInstance* i = CreateAndOpen(edited);
        ASSERT_NE(i, nullptr);
        ASSERT_EQ(mOpenResult, 0);
        ASSERT_EQ(i->hasAudio, 1);
        // (With ticks of 2, the demuxer reads the table's half.)
        if (delta < 2)
            EXPECT_EQ(i->audioLength, 5760);
        else
            EXPECT_LE(i->audioLength, 5760);
        EXPECT_EQ(Op<MkInstanceFunc>(kMkDestroy)(i), 0);
    }
}

// An MPEG-2 video stream whose two extensions were damaged (the sequence
// one's kind and the first picture's turned into a second sequence one):
// the demuxer's packets last 0.14 s between them, its estimated rate would
// make the three pictures 0.24 s; the pictures last what their packets do.
// The undamaged stream keeps its 25 frames a second.
TEST_F(KitTest, PicturesLastNoLongerThanTheirPackets)
{
    const std::string path =
        MakeClip(mDir, "clip.m2v", "-f lavfi -i testsrc=size=64x48:rate=25:d=0.12 -c:v mpeg2video -f mpeg2video");
    ASSERT_FALSE(path.empty());
    std::vector<uint8_t> whole;
    {
        std::ifstream in(path, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    const uint8_t extension[] = {0, 0, 1, 0xB5};
    const auto first = std::search(whole.begin(), whole.end(), std::begin(extension), std::end(extension));
    ASSERT_NE(first, whole.end());
    const auto second = std::search(first + 4, whole.end(), std::begin(extension), std::end(extension));
    ASSERT_NE(second, whole.end());
    std::vector<uint8_t> b = whole;
    const uint8_t sequence[] = {0xFF, 0xFF, 0xF9}, picture[] = {0x10, 0xB4, 0x3E};
    std::copy(std::begin(sequence), std::end(sequence), b.begin() + (first - whole.begin()) + 4);
    std::copy(std::begin(picture), std::end(picture), b.begin() + (second - whole.begin()) + 4);
    const std::string damaged = mDir + "/damaged.m2v";
    std::ofstream(damaged, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    for (const bool isDamaged : {false, true}) {
        SCOPED_TRACE(isDamaged ? "damaged" : "whole");
        MkInstance* i = CreateAndOpen(isDamaged ? damaged : path);
        ASSERT_NE(i, nullptr);
        ASSERT_EQ(mOpenResult, 0);
        ASSERT_EQ(i->frameCount, 3);
        ASSERT_GT(i->framesPerSecond, 0.0);
        if (isDamaged) {
            EXPECT_LE(double(i->frameCount) / i->framesPerSecond, 0.14 + 1e-6);
        } else {
            EXPECT_DOUBLE_EQ(i->framesPerSecond, 25.0);
        }
        EXPECT_EQ(Op<MkInstanceFunc>(kMkDestroy)(i), 0);
    }
}

// A damaged stream's warnings reach wrn_printf with their arguments.
TEST_F(KitTest, WarningsReachWrnPrintf)
{
    const std::string path =
        MakeClip(mDir, "clip.ts", "-f lavfi -i testsrc2=size=720x480:rate=30000/1001 -t 1 -c:v mpeg2video -f mpegts");
    ASSERT_FALSE(path.empty());
    std::vector<uint8_t> bytes(std::filesystem::file_size(path));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    for (size_t k = 2000; k < bytes.size(); k += 997)
        bytes[k] ^= 0x5A;
    const std::string damaged = mDir + "/damaged.ts";
    f = std::fopen(damaged.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    gCb.warnings.clear();
    MkInstance* i = CreateAndOpen(damaged);
    ASSERT_NE(i, nullptr);
    bool found = false;
    for (const auto& w : gCb.warnings)
        found = found || w.rfind("Packet corrupt (stream = 0, dts = ", 0) == 0;
    EXPECT_TRUE(found) << gCb.warnings.size() << " warnings";
    Op<MkInstanceFunc>(kMkDestroy)(i);
    EXPECT_EQ(gCb.mallocs, gCb.frees);
}

// The test switches fail a chosen operation.
// Writes a track header's display matrix into a movie: the first "tkhd"
// box (the video's in the tests' movies), nine 32-bit values.
bool SetTrackMatrix(const std::string& path, const int32_t (&matrix)[9])
{
    std::vector<uint8_t> bytes = ReadAll(path);
    static const uint8_t kTkhd[] = {'t', 'k', 'h', 'd'};
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(kTkhd), std::end(kTkhd));
    if (at == bytes.end() || at[4] != 0) // version 0 only
        return false;
    uint8_t* m = &*at + 4 + 40;
    for (int k = 0; k < 9; ++k)
        for (int b = 0; b < 4; ++b)
            m[4 * k + b] = uint8_t(uint32_t(matrix[k]) >> (24 - 8 * b));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f)
        std::fclose(f);
    return ok;
}

// One 4:2:0 picture of w x h turned: the source pixel of output (x, y) is
// (y, x) when transposed, then mirrored as the flips say.
std::vector<uint8_t> Turn420(const uint8_t* src, int w, int h, bool transpose, bool flipX, bool flipY)
{
    std::vector<uint8_t> out(size_t(w) * h * 3 / 2);
    const uint8_t* in = src;
    uint8_t* to = out.data();
    for (int p = 0; p < 3; ++p) {
        const int pw = p ? w / 2 : w, ph = p ? h / 2 : h;
        const int ow = transpose ? ph : pw, oh = transpose ? pw : ph;
        for (int y = 0; y < oh; ++y)
            for (int x = 0; x < ow; ++x) {
                int sx = transpose ? y : x, sy = transpose ? x : y;
                if (flipX)
                    sx = pw - 1 - sx;
                if (flipY)
                    sy = ph - 1 - sy;
                to[size_t(y) * ow + x] = in[size_t(sy) * pw + sx];
            }
        in += size_t(pw) * ph;
        to += size_t(pw) * ph;
    }
    return out;
}

// A movie's display matrix turns its pictures as the players show them, at
// the turned size: ffmpeg's own decode with its rotation for 90, 180 and
// 270 degrees, and the mirrored matrices turned as the matrix maps them.
TEST_F(KitTest, PicturesTurnedAsTheDisplayMatrixSays)
{
    constexpr int w = 160, h = 96, frames = 6;
    const size_t frameBytes = size_t(w) * h * 3 / 2;
    const std::string plain = MakeClip(mDir, "plain.mp4",
                                       "-f lavfi -i testsrc2=size=160x96:rate=25 -frames:v 6 -c:v mpeg4 -q:v 3 "
                                       "-pix_fmt yuv420p");
    ASSERT_FALSE(plain.empty());
    const std::string upright = mDir + "/upright.yuv";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -i '" + plain + "' -f rawvideo -pix_fmt yuv420p '" +
                           upright + "'")
                              .c_str()),
              0);
    const std::vector<uint8_t> source = ReadAll(upright);
    ASSERT_EQ(source.size(), frameBytes * frames);

    constexpr int32_t one = 1 << 16, w16 = w << 16, h16 = h << 16, unit = 1 << 30;
    struct Case {
        const char* name;
        int rotate; // written by ffmpeg; else the matrix below
        int32_t matrix[9];
        bool transpose, flipX, flipY; // what the picture should undergo
    };
    const Case cases[] = {
        // ffmpeg's "rotate" tag of 90 writes a matrix that ffprobe reads
        // as 90 degrees, which the players undo with a quarter turn
        // counter-clockwise; 270 the other way.
        {"90", 90, {}, true, true, false},
        {"180", 180, {}, false, true, true},
        {"270", 270, {}, true, false, true},
        {"mirrored", 0, {-one, 0, 0, 0, one, 0, w16, 0, unit}, false, true, false},
        {"upside down", 0, {one, 0, 0, 0, -one, 0, 0, h16, unit}, false, false, true},
        {"transposed", 0, {0, one, 0, one, 0, 0, 0, 0, unit}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = mDir + "/turned.mp4";
        if (c.rotate) {
            ASSERT_FALSE(MakeClip(mDir, "turned.mp4",
                                  "-i '" + plain + "' -c copy -metadata:s:v:0 rotate=" + std::to_string(c.rotate))
                             .empty());
            // ffmpeg's own decode turns the pictures the same way.
            const std::string reference = mDir + "/reference.yuv";
            const std::string decode =
                "ffmpeg -nostdin -loglevel error -y -i '" + path + "' -f rawvideo -pix_fmt yuv420p '" + reference + "'";
            ASSERT_EQ(std::system(decode.c_str()), 0);
            std::vector<uint8_t> ffmpeg = ReadAll(reference), ours;
            for (int n = 0; n < frames; ++n) {
                const std::vector<uint8_t> t =
                    Turn420(source.data() + frameBytes * n, w, h, c.transpose, c.flipX, c.flipY);
                ours.insert(ours.end(), t.begin(), t.end());
            }
            ASSERT_TRUE(ffmpeg == ours) << "the case's turn is not ffmpeg's";
        } else {
            std::filesystem::copy_file(plain, path, std::filesystem::copy_options::overwrite_existing);
            ASSERT_TRUE(SetTrackMatrix(path, c.matrix));
        }
        MkInstance* i = CreateAndOpen(path);
        ASSERT_NE(i, nullptr);
        ASSERT_EQ(mOpenResult, 0);
        const int ow = c.transpose ? h : w, oh = c.transpose ? w : h;
        EXPECT_EQ(i->width, ow);
        EXPECT_EQ(i->codedHeight, oh);
        ASSERT_EQ(i->frameCount, frames);
        MkFrameOutput planar{};
        planar.width = ow;
        planar.height = oh;
        i->frameOutput = &planar;
        for (int32_t n : {0, 3, 1, 5}) {
            ASSERT_EQ(Op<MkDecodeFrameFunc>(kMkDecodeFrame)(i, n), 0) << "frame " << n;
            const std::vector<uint8_t> want =
                Turn420(source.data() + frameBytes * size_t(n), w, h, c.transpose, c.flipX, c.flipY);
            ASSERT_EQ(planar.rowDistance, ow);
            EXPECT_EQ(std::memcmp(planar.rows, want.data(), size_t(ow) * oh), 0) << "luma of frame " << n;
            EXPECT_EQ(std::memcmp(planar.planeCb, want.data() + size_t(ow) * oh, frameBytes / 6), 0) << "frame " << n;
            EXPECT_EQ(std::memcmp(planar.planeCr, want.data() + size_t(ow) * oh * 5 / 4, frameBytes / 6), 0)
                << "frame " << n;
        }
        // Packed rows at the turned size.
        std::vector<uint8_t> packed(size_t(ow) * 4 * oh);
        MkFrameOutput bgr{};
        bgr.width = ow;
        bgr.height = oh;
        bgr.packedCode = kMkPackedBGR4;
        bgr.rows = packed.data();
        bgr.rowDistance = ow * 4;
        i->frameOutput = &bgr;
        EXPECT_EQ(Op<MkDecodeFrameFunc>(kMkDecodeFrame)(i, 2), 0);
        i->frameOutput = nullptr;
        EXPECT_EQ(Op<MkInstanceFunc>(kMkDestroy)(i), 0);
    }
    EXPECT_EQ(gCb.mallocs, gCb.frees);
}

// 4:2:2 pictures turned on their side go through 4:4:4 first: the luma of
// the planes handed out is ffmpeg's turned decode exactly, and the packed
// rows are within the chroma filters' differences of ffmpeg's.
TEST_F(KitTest, FourTwoTwoPicturesTurnOnTheirSide)
{
    constexpr int w = 160, h = 96;
    const std::string plain = MakeClip(mDir, "plain422.mp4",
                                       "-f lavfi -i testsrc2=size=160x96:rate=25 -frames:v 3 -c:v libx264 -qp 0 "
                                       "-pix_fmt yuv422p");
    ASSERT_FALSE(plain.empty());
    const std::string path = MakeClip(mDir, "turned422.mp4", "-i '" + plain + "' -c copy -metadata:s:v:0 rotate=90");
    ASSERT_FALSE(path.empty());
    auto decode = [&](const char* format) {
        const std::string reference = mDir + "/reference.raw";
        EXPECT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -i '" + path + "' -f rawvideo -pix_fmt " + format +
                               " '" + reference + "'")
                                  .c_str()),
                  0);
        return ReadAll(reference);
    };
    const std::vector<uint8_t> yuv = decode("yuv420p"), bgr0 = decode("bgr0");
    const size_t pixels = size_t(w) * h;
    ASSERT_EQ(yuv.size(), pixels * 3 / 2 * 3);
    ASSERT_EQ(bgr0.size(), pixels * 4 * 3);

    MkInstance* i = CreateAndOpen(path);
    ASSERT_NE(i, nullptr);
    ASSERT_EQ(mOpenResult, 0);
    EXPECT_EQ(i->width, h);
    EXPECT_EQ(i->codedHeight, w);
    MkFrameOutput planar{};
    planar.width = h;
    planar.height = w;
    i->frameOutput = &planar;
    ASSERT_EQ(Op<MkDecodeFrameFunc>(kMkDecodeFrame)(i, 1), 0);
    ASSERT_EQ(planar.rowDistance, h);
    EXPECT_EQ(std::memcmp(planar.rows, yuv.data() + pixels * 3 / 2, pixels), 0) << "the turned luma";

    std::vector<uint8_t> packed(pixels * 4);
    MkFrameOutput bgr{};
    bgr.width = h;
    bgr.height = w;
    bgr.packedCode = kMkPackedBGR4;
    bgr.rows = packed.data();
    bgr.rowDistance = h * 4;
    i->frameOutput = &bgr;
    ASSERT_EQ(Op<MkDecodeFrameFunc>(kMkDecodeFrame)(i, 1), 0);
    i->frameOutput = nullptr;
    uint64_t sum = 0;
    for (size_t k = 0; k < packed.size(); k += 4)
        for (size_t c = 0; c < 3; ++c)
            sum += uint64_t(std::abs(int(packed[k + c]) - int(bgr0[packed.size() + k + c])));
    EXPECT_LE(double(sum) / double(pixels * 3), 6.0) << "mean difference per sample";
    EXPECT_EQ(Op<MkInstanceFunc>(kMkDestroy)(i), 0);
    EXPECT_EQ(gCb.mallocs, gCb.frees);
}

TEST_F(KitTest, FailSwitch)
{
    MkTestSwitches sw{};
    sw.failOrdinal = kMkCreate;
    MkSetTestSwitches(sw);
    EXPECT_EQ(Op<MkCreateFunc>(kMkCreate)(&Lookup, 0), nullptr);
    MkSetTestSwitches(MkTestSwitches{});
    EXPECT_EQ(MkGetOperation(5), nullptr);
    MkInstance* i = CreateAndOpen(mDir + "/missing.mpg");
    ASSERT_NE(i, nullptr);
    EXPECT_NE(mOpenResult, 0);
    Op<MkInstanceFunc>(kMkDestroy)(i);
    EXPECT_EQ(gCb.mallocs, gCb.frees);
}

} // namespace
