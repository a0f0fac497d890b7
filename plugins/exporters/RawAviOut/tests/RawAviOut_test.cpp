// The uncompressed AVI exporter through the test host: parameters, the
// asynchronous render loop and its failures, and files read back by
// ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

#include "ExporterTestHost.h"
#include "QDR/File.h"
#include "RiffWalk.h"
#include "ToolSupport.h"

namespace {

namespace fs = std::filesystem;
using xhost::Frame;
using xhost::kTicksPerSecond;

constexpr int32_t kV210 = 0x76323130;
constexpr int32_t kUYVY = 0x55595659;

// Colour bands of frame n, top line first: band b of 6 has colour
// kColors[(b + n) % 6] (B, G, R), so both the order and the frame show.
const uint8_t kColors[6][3] = {{40, 40, 200},   {40, 200, 40}, {200, 40, 40},
                               {200, 200, 200}, {30, 30, 30},  {60, 160, 220}};

int BandOf(int32_t line, int32_t h) { return int(int64_t(line) * 6 / h); }

// Host frames lie bottom-up: memory row r is picture line h - 1 - r.
Frame BandFrame(int32_t w, int32_t h, int64_t n)
{
    Frame f;
    f.width = w;
    f.height = h;
    f.rowBytes = 4 * w;
    f.pixels.resize(size_t(4) * w * h);
    for (int32_t r = 0; r < h; ++r) {
        const uint8_t* c = kColors[(BandOf(h - 1 - r, h) + n) % 6];
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &f.pixels[(size_t(r) * w + x) * 4];
            p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
        }
    }
    return f;
}

float Tone(int channel, int64_t frame) { return float(0.5 * std::sin(double(frame) * (channel + 1) * 0.01)); }

// The calling thread kept to the first n processors it may run on, until
// destroyed; Ok() is false where it has fewer.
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

class RawAviOutTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        mDir = fs::temp_directory_path() / ("rawaviout_" + std::to_string(::getpid()) + "_" + info->name());
        fs::create_directories(mDir);
        std::string reason;
        ASSERT_TRUE(host.Load(RAWAVIOUT_PLUGIN, &reason)) << reason;
        host.outputPath = (mDir / "out.avi").string();
        host.AddVideoParams();
        host.AddAudioParams();
        host.paramsVersion = 1;
        host.audio = Tone;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(mDir, ec);
    }
    void Setup(int32_t codec, int32_t w, int32_t h, int32_t fps)
    {
        host.SetInt("KSTVVideoCodec", codec);
        host.SetInt("KSTVVideoWidth", w);
        host.SetInt("KSTVVideoHeight", h);
        host.params["KSTVVideoFPS"].rec.value.timeValue = kTicksPerSecond / fps;
        host.frameAt = [this, w, h, fps](int64_t time) { return BandFrame(w, h, time / (kTicksPerSecond / fps)); };
    }
    int32_t Export(int64_t frames, int32_t fps, bool audio = true, bool video = true)
    {
        exExportRec rec{};
        rec.exporterID = host.exporterID;
        rec.fileObject = 1;
        rec.startTime = 0;
        rec.endTime = frames * (kTicksPerSecond / fps);
        rec.exportVideo = video ? 1 : 0;
        rec.exportAudio = audio ? 1 : 0;
        return host.Call(exSelExport, &rec);
    }
    // The file's frames decoded by ffmpeg as B, G, R, A, top line first.
    std::string Decode(bool bt709)
    {
        const std::string matrix = bt709 ? "bt709" : "bt601";
        const xhost::ToolRun run =
            xhost::RunTool("ffmpeg", {"-v", "error", "-i", host.outputPath, "-map", "0:v", "-vf",
                                      "scale=in_color_matrix=" + matrix + ":in_range=tv:flags=neighbor,format=bgra",
                                      "-f", "rawvideo", "-"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.out;
    }

    xhost::TestHost host;
    fs::path mDir;
};

// Startup record, default parameters and post-processing.
TEST_F(RawAviOutTest, StartupDefaultsAndChoices)
{
    ExporterInfoRecord info{};
    ASSERT_EQ(host.Call(exSelStartup, &info), 0);
    EXPECT_EQ(info.fileType, 0x41564956u);
    EXPECT_EQ(info.classID, 0x55636D70u);
    EXPECT_EQ(info.canExportVideo, 1u);
    EXPECT_EQ(info.canExportAudio, 1u);
    EXPECT_EQ(info.interfaceVersion, 3u);
    EXPECT_EQ(info.isCacheable, 1u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.fileTypeDefaultExtension)), u"avi");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.fileTypeName)), u"Uncompressed Microsoft AVI");
    host.interfaceVersion = 2;
    ExporterInfoRecord old{};
    EXPECT_EQ(host.Call(exSelStartup, &old), 6);
    host.interfaceVersion = 3;
    EXPECT_EQ(host.Call(exSelShutdown, nullptr), -100);

    host.params.clear();
    host.paramsVersion = 0;
    exGenerateDefaultParamRec defaults{};
    defaults.head.exporterID = host.exporterID;
    ASSERT_EQ(host.Call(exSelGenerateDefaultParams, &defaults), 0);
    EXPECT_EQ(host.standardSetsAdded, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(host.IntParam("KSTVVideoCodec"), kV210);
    EXPECT_EQ(host.IntChoices("KSTVVideoCodec"), (std::vector<int32_t>{kV210, kUYVY}));
    EXPECT_EQ(host.ChoiceNames("KSTVVideoCodec"), (std::vector<std::u16string>{u"V210", u"UYVY"}));
    EXPECT_EQ(host.params["KSTVVideoWidth"].rec.rangeMin.intValue, 720);
    EXPECT_EQ(host.params["KSTVVideoWidth"].rec.rangeMax.intValue, 1920);
    EXPECT_EQ(host.params["KSTVVideoHeight"].rec.rangeMin.intValue, 480);
    EXPECT_EQ(host.params["KSTVVideoHeight"].rec.rangeMax.intValue, 1080);
    EXPECT_EQ(host.IntParam("KSTVVideoWidth"), 720) << "the values stay";
    EXPECT_EQ(host.paramsVersion, 1u);

    exPostProcessParamsRec post{};
    post.head.exporterID = host.exporterID;
    host.SetInt("KSTVVideoCodec", 0);
    ASSERT_EQ(host.Call(exSelPostProcessParams, &post), 0);
    EXPECT_EQ(host.IntParam("KSTVVideoCodec"), kV210) << "0 becomes v210";
    host.paramsVersion = 2;
    EXPECT_EQ(host.Call(exSelPostProcessParams, &post), int32_t(0x80000000));
    host.paramsVersion = 1;
    host.refusedSuites = {kExportPrivateStandardParamSuite};
    EXPECT_EQ(host.Call(exSelPostProcessParams, &post), int32_t(0x80000000));

    exQueryOutputFileExtensionRec ext{};
    ASSERT_EQ(host.Call(exSelQueryOutputFileExtension, &ext), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(ext.outFileExtension)), u"avi");
}

// 720 x 486 UYVY (BT.601, 8 renders at once) and 1920 x 1080 v210
// (BT.709, 5), each with four buffers more for the writes on their way to the
// disk: ffprobe reports the streams; ffmpeg's decoded frames are
// upright and within 2 code values of the rendered ones; the audio samples
// are the source's; at 30 fps the first second of audio follows frame 30
// and the last ends one sample frame past the last frame.
TEST_F(RawAviOutTest, OutsideToolsReadTheFiles)
{
    XHOST_REQUIRE_TOOL("ffprobe", "ffmpeg");
    XHOST_REQUIRE_TOOL("ffmpeg", "ffmpeg");
    struct Case {
        int32_t fourCC, w, h, fps, frames, sampleType;
        const char *codec, *pixFmt, *audioCodec;
        int buffers;
        bool bt709;
    };
    const Case cases[] = {
        {kUYVY, 720, 486, 30, 45, 1, "codec_name=rawvideo|", "uyvy422", "pcm_s16le", 8 + 4, false},
        {kV210, 1920, 1080, 25, 6, 4, "codec_name=v210|", "yuv422p10le", "pcm_f32le", 5 + 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixFmt);
        fs::remove(host.outputPath);
        Setup(c.fourCC, c.w, c.h, c.fps);
        host.SetInt("KSTVAudioSampleType", c.sampleType);
        host.memoryFramesMade = host.memoryFramesDisposed = 0;
        host.audioBlocks.clear();
        host.progress.clear();
        std::vector<size_t> writtenAtAudio;
        std::mutex m;
        host.audio = [&](int channel, int64_t frame) {
            if (channel == 0 && frame % 48000 == 0) {
                std::lock_guard<std::mutex> hold(m);
                writtenAtAudio.push_back(host.progress.size());
            }
            return Tone(channel, frame);
        };
        {
            // Up to five processors, the renders are the fixed 8 and 5.
            const ProcessorLimit limit(4);
            ASSERT_TRUE(limit.Ok());
            ASSERT_EQ(Export(c.frames, c.fps), 0);
        }
        // Buffers are made as the renders first need them: never more than
        // the renders and writes in flight, nor than the frames.
        EXPECT_GE(host.memoryFramesMade, 1);
        EXPECT_LE(host.memoryFramesMade, std::min(c.buffers, c.frames));
        EXPECT_EQ(host.memoryFramesDisposed, host.memoryFramesMade);
        EXPECT_EQ(host.lastMemoryAlignment % 2048, 0u);
        EXPECT_EQ(host.liveFrames, 0);
        EXPECT_EQ(host.lastRenderParams.pixelFormatCount, c.h > 576 ? 21 : 20);
        EXPECT_EQ(host.lastRenderParams.reserved44, 1);

        const xhost::ToolRun probe = xhost::RunTool(
            "ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                        "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames,channels,sample_rate",
                        "-of", "compact", host.outputPath});
        ASSERT_EQ(probe.exitCode, 0) << probe.err;
        const std::string video = c.codec + std::string("width=") + std::to_string(c.w) +
                                  "|height=" + std::to_string(c.h) + "|pix_fmt=" + c.pixFmt +
                                  "|r_frame_rate=" + std::to_string(c.fps) +
                                  "/1|nb_read_frames=" + std::to_string(c.frames);
        EXPECT_NE(probe.out.find(video), std::string::npos) << probe.out;
        EXPECT_NE(probe.out.find(std::string("codec_name=") + c.audioCodec + "|sample_rate=48000|channels=2|"),
                  std::string::npos)
            << probe.out;

        const std::string decoded = Decode(c.bt709);
        const size_t frameBytes = size_t(4) * c.w * c.h;
        ASSERT_EQ(decoded.size(), frameBytes * c.frames);
        int worst = 0;
        for (int n = 0; n < c.frames; ++n)
            for (int32_t y = 0; y < c.h; ++y) {
                // Lines next to a band edge mix colours; the rest must match.
                if (BandOf(y - 2, c.h) != BandOf(y + 2, c.h) || y < 2 || y >= c.h - 2)
                    continue;
                const uint8_t* want = kColors[(BandOf(y, c.h) + n) % 6];
                for (int32_t x = 0; x < c.w; x += 7) {
                    const uint8_t* got =
                        reinterpret_cast<const uint8_t*>(decoded.data()) + n * frameBytes + (size_t(y) * c.w + x) * 4;
                    for (int k = 0; k < 3; ++k)
                        worst = std::max(worst, std::abs(int(got[k]) - int(want[k])));
                }
            }
        EXPECT_LE(worst, 2);

        const std::string format = c.sampleType == 4 ? "f32le" : "s16le";
        const xhost::ToolRun pcm =
            xhost::RunTool("ffmpeg", {"-v", "error", "-i", host.outputPath, "-map", "0:a", "-f", format, "-"});
        ASSERT_EQ(pcm.exitCode, 0) << pcm.err;
        const int64_t expected = int64_t(c.frames) * 48000 / c.fps + 1;
        const size_t sampleBytes = c.sampleType == 4 ? 4 : 2;
        ASSERT_EQ(pcm.out.size(), size_t(expected) * 2 * sampleBytes);
        int64_t mismatches = 0;
        for (int64_t i = 0; i < expected; ++i)
            for (int ch = 0; ch < 2; ++ch) {
                const char* at = pcm.out.data() + (i * 2 + ch) * sampleBytes;
                const float want = Tone(ch, i);
                if (c.sampleType == 4) {
                    float got;
                    std::memcpy(&got, at, 4);
                    mismatches += got != want;
                } else {
                    int16_t got;
                    std::memcpy(&got, at, 2);
                    mismatches += got != int16_t(std::trunc(double(want) * 32768.0));
                }
            }
        EXPECT_EQ(mismatches, 0);
        int64_t asked = 0;
        for (uint32_t b : host.audioBlocks)
            asked += b;
        EXPECT_EQ(asked, expected);
        if (c.fps == 30) {
            EXPECT_EQ(host.audioBlocks, (std::vector<uint32_t>{48000, 24001}));
            ASSERT_FALSE(writtenAtAudio.empty());
            EXPECT_GE(writtenAtAudio[0], 30u) << "the first second follows frame 30";
        }
    }
}

// Sizes whose frame bytes leave exactly 20 spare bytes with the plain
// padding still export (UYVY at 1014 x 513: 1040364 bytes, 2028 past a
// 2048 multiple).
TEST_F(RawAviOutTest, PaddingLeavesTheWriterItsHeaders)
{
    XHOST_REQUIRE_TOOL("ffprobe", "ffmpeg");
    Setup(kUYVY, 1014, 513, 25);
    ASSERT_EQ(Export(3, 25, false), 0);
    const uint32_t frameBytes = 1014 * 2 * 513;
    ASSERT_EQ(frameBytes % 2048, 2028u);
    // Page-aligned buffers on a volume of larger blocks carry the room to
    // place a frame at any 2048-byte unit of a page.
    ASSERT_GE(host.lastMemoryAlignment, 2048u);
    EXPECT_EQ(host.lastMemoryBytes, (frameBytes + 2068) / 2048 * 2048 + (host.lastMemoryAlignment - 2048));
    EXPECT_GT(host.lastMemoryBytes - frameBytes - (host.lastMemoryAlignment - 2048), 20u);
    const xhost::ToolRun probe =
        xhost::RunTool("ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                                   "stream=width,height,nb_read_frames", "-of", "compact", host.outputPath});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    EXPECT_NE(probe.out.find("width=1014|height=513|nb_read_frames=3"), std::string::npos) << probe.out;
}

// Frame-rate values: 0 frames per second gives the NTSC duration, a tick
// count out of range ticks per second / 29.97; the AVI time base follows.
TEST_F(RawAviOutTest, FrameRates)
{
    const int64_t ntsc = kTicksPerSecond * 1001 / 30000;
    host.ticksPerFrame[4] = ntsc;
    struct Case {
        uint32_t type;
        double floatValue;
        int64_t ticks;
        int64_t duration;
    };
    const Case cases[] = {
        {exParamType_float, 0.0, 0, ntsc},
        {exParamType_float, 25.0, 0, kTicksPerSecond / 25},
        {exParamType_ticksFrameRate, 0, 0, int64_t(double(kTicksPerSecond) / 29.97)},
        {exParamType_ticksFrameRate, 0, kTicksPerSecond / 50, kTicksPerSecond / 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        fs::remove(host.outputPath);
        Setup(kUYVY, 720, 480, 25);
        xhost::Param& fps = host.params["KSTVVideoFPS"];
        fps.type = c.type;
        if (c.type == exParamType_float)
            fps.rec.value.floatValue = c.floatValue;
        else
            fps.rec.value.timeValue = c.ticks;
        host.renderTimes.clear();
        exExportRec rec{};
        rec.exporterID = host.exporterID;
        rec.fileObject = 1;
        rec.endTime = 3 * c.duration;
        rec.exportVideo = 1;
        ASSERT_EQ(host.Call(exSelExport, &rec), 0);
        std::vector<int64_t> times(host.renderTimes.begin(), host.renderTimes.end());
        std::sort(times.begin(), times.end());
        EXPECT_EQ(times, (std::vector<int64_t>{0, c.duration, 2 * c.duration}));
        if (c.duration == ntsc) {
            const std::vector<uint8_t> strh = riffwalk::ReadAt(host.outputPath, 108, 56);
            EXPECT_EQ(riffwalk::Le32(strh.data() + 20), 1001u);
            EXPECT_EQ(riffwalk::Le32(strh.data() + 24), 30000u);
        }
    }
}

// 64-bit FNV-1a of a file's bytes.
uint64_t FileDigest(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    uint64_t h = 1469598103934665603ull;
    for (std::istreambuf_iterator<char> it(in), end; it != end; ++it)
        h = (h ^ uint8_t(*it)) * 1099511628211ull;
    return h;
}

// 1080p v210 buffers are an odd number of 2048-byte units, so every other
// frame's data begins half-way through a file block: each frame still goes
// out in one request whose pieces lie in memory at the page offset they
// take in the file, and the file is byte for byte the one made when every
// frame lay at the start of its buffer.
TEST_F(RawAviOutTest, FramesLieAtTheirFilePageOffsets)
{
    Setup(kV210, 1920, 1080, 25);
    QDR::FileTestHook::StartCounting();
    ASSERT_EQ(Export(12, 25), 0);
    const std::vector<QDR::FileTestHook::WriteRecord> writes =
        QDR::FileTestHook::Writes(zereviz::utility::UTF8to16(host.outputPath));
    QDR::FileTestHook::Reset();
    int frames = 0;
    for (const QDR::FileTestHook::WriteRecord& w : writes) {
        if (!w.unbuffered || w.bytes < (4u << 20))
            continue;
        ++frames;
        EXPECT_TRUE(w.pagesMatchFile) << "request at " << w.offset;
    }
    EXPECT_EQ(frames, 12);
    EXPECT_EQ(FileDigest(host.outputPath), 12440921579341397872u) << "the bytes the exporter has always made";
}

// With a frame in flight per processor (five at 1080p on one, eight on
// eight), renders that come back out of order still reach the writer in
// order and each once, and the file is byte for byte the one-processor one.
TEST_F(RawAviOutTest, FramesReachTheWriterInOrderOnAnyProcessorCount)
{
    XHOST_REQUIRE_TOOL("ffmpeg", "ffmpeg");
    constexpr int32_t w = 1920, h = 1080, fps = 25, frames = 24;
    Setup(kV210, w, h, fps);
    // Frame n is grey 20 + 8n; every third one renders late, so the
    // callbacks come back scrambled.
    host.frameAt = [](int64_t time) {
        const int64_t n = time / (kTicksPerSecond / fps);
        if (n % 3 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Frame f;
        f.width = w;
        f.height = h;
        f.rowBytes = 4 * w;
        f.pixels.assign(size_t(4) * w * h, uint8_t(20 + 8 * n));
        for (size_t p = 3; p < f.pixels.size(); p += 4)
            f.pixels[p] = 255;
        return f;
    };
    uint64_t oneProcessor = 0;
    for (const auto& [processors, inFlight] : {std::pair{1, 5}, std::pair{8, 8}}) {
        SCOPED_TRACE(std::to_string(processors) + " processors");
        {
            const ProcessorLimit limit(processors);
            ASSERT_TRUE(limit.Ok()) << "this test needs " << processors << " processors";
            host.maxInFlight = 0;
            host.renderTimes.clear();
            host.memoryFramesMade = host.memoryFramesDisposed = 0;
            ASSERT_EQ(Export(frames, fps, false), 0);
        }
        EXPECT_EQ(host.maxInFlight, inFlight);
        // The render threads make the buffers as they first need them, no
        // more than one per render and write in flight, and all go back.
        EXPECT_GE(host.memoryFramesMade, 1);
        EXPECT_LE(host.memoryFramesMade, inFlight + 4);
        EXPECT_EQ(host.memoryFramesDisposed, host.memoryFramesMade);
        EXPECT_EQ(host.renderTimes.size(), size_t(frames)) << "each frame rendered once";
        const xhost::ToolRun grey =
            xhost::RunTool("ffmpeg", {"-v", "error", "-i", host.outputPath, "-map", "0:v", "-vf",
                                      "scale=in_range=tv:flags=neighbor,format=gray", "-f", "rawvideo", "-"});
        ASSERT_EQ(grey.exitCode, 0) << grey.err;
        ASSERT_EQ(grey.out.size(), size_t(w) * h * frames) << "every frame once";
        for (int n = 0; n < frames; ++n)
            EXPECT_NEAR(int(uint8_t(grey.out[size_t(n) * w * h + size_t(h / 2) * w + w / 2])), 20 + 8 * n, 2)
                << "frame " << n;
        const uint64_t digest = FileDigest(host.outputPath);
        if (processors == 1)
            oneProcessor = digest;
        else
            EXPECT_EQ(digest, oneProcessor) << "the file the one-processor export made";
        fs::remove(host.outputPath);
    }
}

// Failures: each answer, no file where none may be made, and every
// outstanding render back before the export returns.
TEST_F(RawAviOutTest, Failures)
{
    struct Case {
        const char* name;
        std::function<void(xhost::TestHost&)> arrange;
        int32_t result;
        bool fileLeft;
        bool video = true;
        bool wellFormed = true; // of a file left behind
    };
    const Case cases[] = {
        {"no video", [](xhost::TestHost&) {}, 0, false, false},
        {"render fails", [](xhost::TestHost& h) { h.failRenderAt = 3, h.renderFailResult = 77; }, 77, true},
        {"render fails without status", [](xhost::TestHost& h) { h.failRenderAt = 0, h.renderFailResult = 0; },
         exResultFailed, true},
        {"queue fails", [](xhost::TestHost& h) { h.failQueueAt = 4, h.queueResult = 55; }, 55, true},
        {"no legacy suite", [](xhost::TestHost& h) { h.offerLegacySuite = false; }, 3, false},
        {"legacy conversion fails", [](xhost::TestHost& h) { h.legacyResult = -2; }, 3, false},
        {"16 channels", [](xhost::TestHost& h) { h.SetInt("KSTVAudioNumChannels", 16); }, 3, false},
        {"7 channels", [](xhost::TestHost& h) { h.SetInt("KSTVAudioNumChannels", 7); }, 3, false},
        {"channel type refused", [](xhost::TestHost& h) { h.makeAudioResult = 0x6368616E; }, 26, false},
        {"audio renderer fails", [](xhost::TestHost& h) { h.makeAudioResult = -1; }, 6, false},
        {"get audio fails", [](xhost::TestHost& h) { h.getAudioResult = 9; }, 9, true},
        {"bad codec", [](xhost::TestHost& h) { h.SetInt("KSTVVideoCodec", 0x61626364); }, 19, false},
        {"aborted", [](xhost::TestHost& h) { h.abortAfter = 5; }, 1, true},
        // Buffers are made by the renders that first need one: a refused
        // one fails the export, and every render and buffer comes back.
        {"no memory for a frame buffer", [](xhost::TestHost& h) { h.failMemoryFrameAt = 0; }, exResultFailed, true},
        {"file cannot be made", [](xhost::TestHost& h) { h.outputPath = "/nonexistent-folder/x.avi"; }, 14, false},
        // Past the first second, with frames rendering and others waiting to be written.
        {"write fails",
         [](xhost::TestHost&) {
             QDR::FileTestHook::FailNth(QDR::FileTestHook::Operation::Write, 25, QDR::kResultFileDiskFull);
         },
         exResultIOError, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xhost::TestHost fresh;
        std::string reason;
        ASSERT_TRUE(fresh.Load(RAWAVIOUT_PLUGIN, &reason)) << reason;
        fresh.outputPath = (mDir / (std::string(c.name) + ".avi")).string();
        fresh.AddVideoParams();
        fresh.AddAudioParams();
        fresh.SetInt("KSTVVideoCodec", kUYVY);
        fresh.frameAt = [](int64_t time) { return BandFrame(720, 480, time / (kTicksPerSecond / 25)); };
        c.arrange(fresh);
        exExportRec rec{};
        rec.exporterID = fresh.exporterID;
        rec.fileObject = 1;
        rec.endTime = 60 * (kTicksPerSecond / 25);
        rec.exportVideo = c.video ? 1 : 0;
        rec.exportAudio = 1;
        EXPECT_EQ(fresh.Call(exSelExport, &rec), c.result);
        QDR::FileTestHook::Reset();
        EXPECT_EQ(fs::exists(fresh.outputPath), c.fileLeft);
        EXPECT_EQ(fresh.liveFrames, 0);
        EXPECT_EQ(fresh.memoryFramesMade, fresh.memoryFramesDisposed);
        if (c.fileLeft && c.wellFormed) {
            // Whatever was written is a closed, well-formed file.
            const std::vector<riffwalk::Chunk> chunks = riffwalk::Walk(fresh.outputPath);
            EXPECT_TRUE(riffwalk::Find(chunks, "truncated").empty());
            EXPECT_EQ(riffwalk::Find(chunks, "idx1").size(), 1u);
        }
        if (c.result == 77) {
            EXPECT_LE(fresh.renderTimes.size(), 60u);
            EXPECT_EQ(fresh.framesDisposed + 1, int(fresh.renderTimes.size())) << "all came back";
        }
    }
}

// At 2 fps eight buffers complete four seconds in one pass while one
// second of audio is written per pass: the remainder then exceeds the
// one-second buffer and goes out in pieces that fit it, every frame of
// the span delivered once.
TEST_F(RawAviOutTest, LongRemainderGoesOutInPieces)
{
    Setup(kUYVY, 720, 480, 2);
    ASSERT_EQ(Export(12, 2), 0);
    int64_t total = 0;
    for (uint32_t b : host.audioBlocks) {
        EXPECT_LE(b, 48001u);
        total += b;
    }
    EXPECT_EQ(total, 6 * 48000 + 1);
    const std::vector<riffwalk::Chunk> chunks = riffwalk::Walk(host.outputPath);
    uint64_t bytes = 0;
    for (const riffwalk::Chunk& c : riffwalk::Find(chunks, "01wb"))
        bytes += c.size;
    EXPECT_EQ(bytes, uint64_t(6 * 48000 + 1) * 4);
}

// A range that ends inside a frame (half a second at 25 fps is 12.5
// frames): the video has the whole frames, the audio every sample of the
// range, not only those of the whole frames.
TEST_F(RawAviOutTest, AudioCoversARangeThatEndsInsideAFrame)
{
    Setup(kUYVY, 720, 480, 25);
    exExportRec rec{};
    rec.exporterID = host.exporterID;
    rec.fileObject = 1;
    rec.endTime = kTicksPerSecond / 2;
    rec.exportVideo = 1;
    rec.exportAudio = 1;
    ASSERT_EQ(host.Call(exSelExport, &rec), 0);
    int64_t total = 0;
    for (uint32_t b : host.audioBlocks)
        total += b;
    EXPECT_EQ(total, 24000 + 1);
    EXPECT_EQ(host.renderTimes.size(), 12u);
}

// A paused export waits and then goes on with every frame.
TEST_F(RawAviOutTest, PauseResumes)
{
    Setup(kUYVY, 720, 480, 25);
    host.pauseAt = 2;
    ASSERT_EQ(Export(12, 25), 0);
    EXPECT_EQ(host.waits, 1);
    EXPECT_EQ(host.progress.size(), 12u);
    EXPECT_EQ(riffwalk::Find(riffwalk::Walk(host.outputPath), "00db").size(), 12u);
}

} // namespace
