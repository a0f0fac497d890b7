// FlvIn loaded from disk by IngestHost, on FLV files made by the test-side
// VP6 and FLV writer (MP3 audio taken from an ffmpeg-made FLV).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "FlvInTestSupport.h"
#include "IngestHost/HostSuites.h"
#include "IngestHost/ImporterFactory.h"
#include "QDR/File.h"

namespace {

using namespace flvintest;

const Environment sEnvironment;

class FlvInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        IngestHost::Initialize();
        ASSERT_EQ(Ingest::ImporterModule::Load(U16(FLVIN_PLUGIN), mModule), QDR::kSuccess);
    }
    void TearDown() override
    {
        mModule.reset();
        IngestHost::Shutdown();
    }
    Ingest::ImporterModule::Ptr mModule;
};

CwlVOviHandle RequestAt(ImporterFile& f, int64_t time, int32_t* result = nullptr)
{
    const ImportFrameFormat wanted{f.info.width, f.info.height, 0};
    CwlVOviHandle handle = nullptr;
    ImportGetFrameRequest req{};
    req.privateData = f.access.privateData;
    req.time = time;
    req.formats = &wanted;
    req.formatCount = 1;
    req.outFrame = &handle;
    const int32_t r = f.Call(kImportSelGetFrame, f.Slot(), &req);
    if (result)
        *result = r;
    else
        EXPECT_EQ(r, 0);
    return handle;
}

// The frame's BGRA bytes, the picture's top line first.
std::vector<uint8_t> Upright(CwlVOviHandle h, int32_t width, int32_t height)
{
    const CwlVOviSuite1* vovi = IngestHost::GetVOviSuite();
    char* pixels = nullptr;
    int32_t rowBytes = 0;
    vovi->GetPixels(h, kCwlVOviAccess_Read, &pixels);
    vovi->GetRowBytes(h, &rowBytes);
    std::vector<uint8_t> out;
    for (int32_t y = height - 1; y >= 0; --y)
        out.insert(out.end(), pixels + ptrdiff_t(y) * rowBytes, pixels + ptrdiff_t(y) * rowBytes + 4 * width);
    return out;
}

TEST_F(FlvInTest, FileInformation)
{
    const auto& mp3 = Mp3Tags();
    ASSERT_FALSE(mp3.empty());
    const auto small = FlatStream(10, 3, 2); // 48 x 32
    std::map<std::string, std::vector<FlvTag>> files;
    auto with = [](std::vector<FlvTag> tags, const std::vector<std::pair<const char*, double>>& meta) {
        tags.push_back({18, 0, FlvMetaData(meta)});
        return tags;
    };
    files["rate30over25.flv"] = with(VideoTags(small, Times(10, 25)), {{"framerate", 30}, {"duration", 0.4}});
    files["rate31over30.flv"] = with(VideoTags(small, Times(10, 30)), {{"framerate", 31}});
    files["single.flv"] = VideoTags({small[0]}, {0});
    files["equal.flv"] = VideoTags({small[0], small[1], small[2]}, {40, 40, 40});
    // Numbers no size, rate or duration can be: as if absent. A rate past
    // every integer saturates.
    files["nonsense.flv"] = with(VideoTags({small[0]}, {0}),
                                 {{"framerate", -30}, {"duration", std::nan("")}, {"width", -5}, {"height", 0.5}});
    files["huge.flv"] = with(VideoTags({small[0]}, {0}), {{"framerate", 1e300}, {"duration", 1e300}});
    {
        const auto wide = FlatStream(3, 21, 15); // 336 x 240
        files["meta320.flv"] = with(VideoTags(wide, Times(3, 25)), {{"width", 320}, {"height", 400}});
        files["coded336.flv"] = VideoTags(wide, Times(3, 25));
    }
    {
        StreamWriter cw, aw;
        std::vector<FlvTag> tags;
        tags.reserve(3);
        for (int n = 0; n < 3; ++n)
            tags.push_back(
                {9, uint32_t(40 * n),
                 FlvAlphaPayload(cw.Write(Flat(n == 0, 3, 2, 10)), aw.Write(Flat(n == 0, 3, 2, -20)), n == 0)});
        files["alpha.flv"] = tags;
    }
    files["audio.flv"] = mp3;
    {
        auto tags = VideoTags(small, Times(10, 25));
        tags.insert(tags.end(), mp3.begin(), mp3.end());
        files["av.flv"] = tags;
    }
    {
        // Two inter frames before the first key frame.
        auto tags = VideoTags(small, Times(10, 25));
        tags.insert(tags.begin(), FlvTag{9, 0, FlvVideoPayload(small[1], false)});
        tags.insert(tags.begin(), FlvTag{9, 0, FlvVideoPayload(small[2], false)});
        files["leading.flv"] = tags;
    }
    struct Case {
        const char* file;
        int32_t result;
        int32_t width, height;
        uint32_t value, scale;
        int64_t frames;
        int alpha;
        int32_t channels;
        float rate;
    } cases[] = {
        {"rate30over25.flv", 0, 48, 32, 25, 1, 10, 5, 0, 0},  {"rate31over30.flv", 0, 48, 32, 31000, 1000, 10, 5, 0, 0},
        {"single.flv", 0, 48, 32, 30000, 1001, 1, 5, 0, 0},   {"equal.flv", 0, 48, 32, 30000, 1001, 3, 5, 0, 0},
        {"nonsense.flv", 0, 48, 32, 30000, 1001, 1, 5, 0, 0}, {"huge.flv", 0, 48, 32, UINT32_MAX, 1000, 1, 5, 0, 0},
        {"meta320.flv", 0, 320, 240, 25, 1, 3, 5, 0, 0},      {"coded336.flv", 0, 336, 240, 25, 1, 3, 5, 0, 0},
        {"alpha.flv", 0, 48, 32, 25, 1, 3, 2, 0, 0},          {"audio.flv", 0, 0, 0, 0, 0, 0, 0, 1, 44100.0f},
        {"av.flv", 0, 48, 32, 25, 1, 10, 5, 1, 44100.0f},     {"leading.flv", 0, 48, 32, 25, 1, 10, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = Save(c.file, FlvFile(files.at(c.file)));
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(path), 0);
        ASSERT_EQ(f.Info(), c.result);
        EXPECT_EQ(+f.info.hasVideo, c.frames > 0 ? 1 : 0);
        EXPECT_EQ(+f.info.hasAudio, c.channels > 0 ? 1 : 0);
        if (c.frames > 0) {
            EXPECT_EQ(+f.info.width, c.width);
            EXPECT_EQ(+f.info.height, c.height);
            EXPECT_EQ(+f.info.videoScale, c.value);
            EXPECT_EQ(+f.info.videoSampleSize, c.scale);
            EXPECT_EQ(int64_t(f.info.videoDuration), c.frames * c.scale);
            EXPECT_EQ(+f.info.alphaType, c.alpha);
            EXPECT_EQ(+f.info.subType, IMPORT_FOURCC('F', 'L', 'V', ' '));
            EXPECT_EQ(+f.info.depth, 32);
        }
        if (c.channels > 0) {
            EXPECT_EQ(+f.info.audioChannels, c.channels);
            EXPECT_EQ(+f.info.audioSampleRate, c.rate);
            EXPECT_EQ(+f.info.audioSampleType, 12);
            // 5 s of sound by the last audio timestamp, within a frame.
            EXPECT_NEAR(double(f.info.audioDuration), 5.0 * c.rate, 1200.0);
        }
    }
}

// A stated duration past the sound the MP3 tags hold (5 s), or a video
// longer than it, gives that sound, within a frame, not silence after it:
// alone, beside video, and beside more video than the first scan reads;
// the sound reads to its end.
TEST_F(FlvInTest, SoundHeldToItsTags)
{
    const auto& mp3 = Mp3Tags();
    ASSERT_FALSE(mp3.empty());
    const int64_t decoded = int64_t(Mpg123Samples(mp3).size());
    ASSERT_GT(decoded, 200000);
    auto with = [](std::vector<FlvTag> tags, double duration) {
        tags.insert(tags.begin(), FlvTag{18, 0, FlvMetaData({{"duration", duration}})});
        return tags;
    };
    auto mixed = [&](size_t frames, double fps) {
        auto tags = VideoTags(FlatStream(int(frames), 1, 1), Times(frames, fps));
        tags.insert(tags.end(), mp3.begin(), mp3.end());
        std::stable_sort(tags.begin(), tags.end(),
                         [](const FlvTag& a, const FlvTag& b) { return a.timestamp < b.timestamp; });
        return tags;
    };
    const struct {
        const char* name;
        std::vector<FlvTag> tags;
    } cases[] = {
        {"sound 50 s", with(mp3, 50.0)},
        {"sound a million s", with(mp3, 1e6)},
        {"sound and video 50 s", with(mixed(10, 25), 50.0)},
        // More frames than the first scan reads, the video 5.2 s and 7 s
        // long: the last MP3 tag is among the last tags, or the file is
        // scanned for it.
        {"sound and 520 frames 50 s", with(mixed(520, 100), 50.0)},
        {"sound and 700 frames 50 s", with(mixed(700, 100), 50.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Save("held.flv", FlvFile(c.tags));
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(path), 0);
        ASSERT_EQ(f.Info(), 0);
        ASSERT_EQ(+f.info.hasAudio, 1);
        EXPECT_GE(+f.info.audioDuration, decoded - 1152);
        EXPECT_LE(+f.info.audioDuration, decoded + 1152);
        const int64_t total = std::min<int64_t>(+f.info.audioDuration, 2 * decoded);
        std::vector<std::vector<float>> chunk;
        for (int64_t at = 0; at < total; at += 20000)
            ASSERT_EQ(f.Read(at, uint32_t(std::min<int64_t>(20000, total - at)), chunk), 0) << at;
    }
}

// Other video codecs (ffmpeg's) answer 30, with or without MP3 audio.
TEST_F(FlvInTest, OtherCodecsAreRefused)
{
    struct Case {
        const char* file;
        const char* args;
    } cases[] = {
        {"sorenson.flv", "-f lavfi -i testsrc2=size=64x48:rate=25 -t 0.4 -c:v flv1 -an -f flv"},
        {"sorenson-mp3.flv", "-f lavfi -i testsrc2=size=64x48:rate=25 -f lavfi -i sine=f=440:r=44100 -t 0.4 "
                             "-c:v flv1 -c:a libmp3lame -f flv"},
        {"h264.flv", "-f lavfi -i testsrc2=size=64x48:rate=25 -t 0.4 -c:v libx264 -preset ultrafast "
                     "-pix_fmt yuv420p -an -f flv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = Dir().File(c.file);
        ASSERT_TRUE(RunTool(std::string("ffmpeg -nostdin -loglevel error -y ") + c.args + " '" + path + "'", "ffmpeg"));
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(path), 0);
        EXPECT_EQ(f.Info(), 30);
    }
}

// Not an FLV, a bad path and a damaged tag.
TEST_F(FlvInTest, OpenFailures)
{
    const std::string text = Save("text.flv", std::vector<uint8_t>{'n', 'o', 't', ' ', 'f', 'l', 'v', 0, 0, 0, 0});
    ImporterFile f(mModule);
    EXPECT_EQ(f.Open(text), 2);
    EXPECT_EQ(f.SlotValue(), -1);
    ImporterFile g(mModule);
    EXPECT_EQ(g.Open(Dir().File("missing.flv")), 2);
}

// The selectors answered through the entry, with and without an instance.
TEST_F(FlvInTest, Selectors)
{
    ImportInitRecord init{};
    EXPECT_EQ(mModule->CallEntry(kImportSelStartup, &init, nullptr), 400);
    init = ImportInitRecord{};
    for (int32_t& word : init.capability)
        word = 7;
    EXPECT_EQ(mModule->CallEntry(kImportSelStartup, &init, nullptr), 400);
    // Words at +0x10, +0x14, +0x30, +0x34, +0x38 and +0x44; no others.
    const std::map<int, int32_t> written = {{3, 1}, {4, 0}, {11, 0}, {12, 1}, {13, 0}, {16, 0}};
    for (int i = 0; i < 23; ++i)
        EXPECT_EQ(init.capability[i], written.count(i) ? written.at(i) : 7) << i;
    ImportFormatRecord format{};
    EXPECT_EQ(mModule->CallEntry(kImportSelGetFormat, nullptr, &format), 0);
    EXPECT_EQ(format.fileType, IMPORT_FOURCC('F', 'L', 'V', ' '));
    EXPECT_EQ(format.flags, 0xE008u);
    EXPECT_STREQ(format.name, "FLV");
    EXPECT_EQ(std::memcmp(format.extensions, "flv\0\0", 5), 0);
    EXPECT_EQ(mModule->CallEntry(kImportSelGetFormat, reinterpret_cast<void*>(1), &format), 301);

    const auto frames = FlatStream(4, 3, 2);
    const std::string path = Save("selectors.flv", FlvFile(VideoTags(frames, Times(4, 25))));
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(f.Info(), 0);
    ImportPixelFormatBuffer pf{};
    pf.withPrivateData.privateData = f.access.privateData;
    EXPECT_EQ(f.Call(kImportSelGetPixelFormat, nullptr, &pf), 0);
    EXPECT_EQ(std::memcmp(&pf.withPrivateData.pixelFormat, "bgra", 4), 0);
    EXPECT_EQ(f.Call(kImportSelGetPixelFormat, reinterpret_cast<void*>(1), &pf), 301);
    ImportFrameSizeRecord size{};
    size.privateData = f.access.privateData;
    EXPECT_EQ(f.Call(kImportSelGetFrameSize, &size, nullptr), 0);
    EXPECT_EQ(size.width, 48);
    EXPECT_EQ(size.height, 32);
    for (int32_t s : {51, 54, 57})
        EXPECT_EQ(f.Call(s, &size, nullptr), 3) << s;
    EXPECT_EQ(f.Call(56, &size, nullptr), 3);
    ImportFrameSizeRecord none{};
    EXPECT_EQ(f.Call(56, &none, nullptr), 5);
    // A frame request with no wanted size.
    CwlVOviHandle handle = nullptr;
    ImportGetFrameRequest req{};
    req.privateData = f.access.privateData;
    req.outFrame = &handle;
    EXPECT_EQ(f.Call(kImportSelGetFrame, f.Slot(), &req), 3);
}

// Each request gets the frame the walk picks, in order, backwards and at
// random alike; ties go to the earlier frame when the guess lay after the
// target and to the later when it lay before.
TEST_F(FlvInTest, FramesByTime)
{
    const int count = 24;
    const auto frames = FlatStream(count, 3, 2);
    const auto levels = Levels(frames, 48, 32);
    for (int n = 1; n < count; ++n)
        ASSERT_GT(std::abs(levels[size_t(n)] - levels[size_t(n - 1)]), 2 * kNoise) << "frames must differ " << n;
    const std::string path = Save("frames.flv", FlvFile(VideoTags(frames, Times(count, 25))));
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(f.Info(), 0);
    ASSERT_EQ(+f.info.videoScale, 25u);
    const int64_t tpf = kTicksPerSecond / 25;
    auto levelAt = [&](int64_t time) {
        CwlVOviHandle h = RequestAt(f, time);
        EXPECT_NE(h, nullptr);
        if (!h)
            return -1;
        const auto px = Upright(h, 48, 32);
        IngestHost::GetVOviSuite()->DisposeFrame(h);
        return int(px[size_t(4 * (16 * 48 + 24) + 1)]);
    };
    auto expectFrame = [&](int64_t time, int n, const std::string& what) {
        EXPECT_NEAR(levelAt(time), levels[size_t(n)], kNoise) << what << " frame " << n;
    };
    std::vector<int> order;
    order.reserve(size_t(count));
    for (int n = 0; n < count; ++n)
        order.push_back(n);
    for (int n : order)
        expectFrame(n * tpf, n, "forwards");
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        expectFrame(*it * tpf, *it, "backwards");
    for (int n : {13, 2, 22, 7, 7, 8, 0, 19})
        expectFrame(n * tpf, n, "random");
    // Halfway between frames 5 and 6 (200 and 240 ms): the guess (5) lies
    // before the target, so the later frame; past the end, the last frame.
    expectFrame(5 * tpf + tpf / 2, 6, "halfway");
    expectFrame(int64_t(count + 5) * tpf, count - 1, "past the end");
}

// A time exactly between two frames: the earlier when the guess lay after
// the target (the walk went back), the later when it lay before.
TEST_F(FlvInTest, TiesFollowTheWalksDirection)
{
    const auto frames = FlatStream(7, 3, 2);
    const auto levels = Levels(frames, 48, 32);
    struct Case {
        std::vector<uint32_t> times;
        uint32_t value; // reported rate, scale 1000
        int64_t targetMs;
        int want;
    } cases[] = {
        // 20 fps; 75 ms: the guess 1 (50 ms) lies before, so frame 2.
        {{0, 50, 100, 150, 200, 250, 300}, 20000, 75, 2},
        // Wide then tight tags, 6000 / 280 = 21.428 fps; 210 ms: the guess
        // 4 (240 ms) lies after, so frame 2 (200 ms), not 3 (220 ms).
        {{0, 100, 200, 220, 240, 260, 280}, 21428, 210, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.targetMs);
        const std::string path = Save("ties.flv", FlvFile(VideoTags(frames, c.times)));
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(path), 0);
        ASSERT_EQ(f.Info(), 0);
        ASSERT_EQ(+f.info.videoScale, c.value);
        ASSERT_EQ(+f.info.videoSampleSize, 1000u);
        CwlVOviHandle h = RequestAt(f, c.targetMs * kTicksPerSecond / 1000);
        ASSERT_NE(h, nullptr);
        EXPECT_NEAR(Upright(h, 48, 32)[size_t(4 * (16 * 48 + 24) + 1)], levels[size_t(c.want)], kNoise);
        IngestHost::GetVOviSuite()->DisposeFrame(h);
    }
}

// A width that is not a multiple of 16 decodes into the frame's own rows,
// upright.
TEST_F(FlvInTest, NarrowerMetadataWidth)
{
    const auto frames = FlatStream(2, 13, 2); // 208 x 32
    auto tags = VideoTags(frames, Times(2, 25));
    tags.push_back({18, 0, FlvMetaData({{"width", 200}, {"framerate", 25}})});
    const std::string path = Save("narrow.flv", FlvFile(tags));
    const auto levels = Levels(frames, 200, 32);
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(f.Info(), 0);
    ASSERT_EQ(+f.info.width, 200);
    CwlVOviHandle h = RequestAt(f, kTicksPerSecond / 25);
    ASSERT_NE(h, nullptr);
    const auto px = Upright(h, 200, 32);
    int bad = 0;
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 200; ++x)
            if (std::abs(px[4 * (size_t(y) * 200 + size_t(x)) + 1] - levels[1]) > kNoise && bad++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(px[4 * (size_t(y) * 200 + size_t(x)) + 1]);
    IngestHost::GetVOviSuite()->DisposeFrame(h);
}

// VP6 with alpha: the alpha decoder's picture becomes the frames' alpha.
TEST_F(FlvInTest, AlphaFrames)
{
    StreamWriter cw, aw, ref;
    std::vector<FlvTag> tags;
    std::vector<uint8_t> firstAlpha;
    for (int n = 0; n < 3; ++n) {
        const auto alpha = aw.Write(Flat(n == 0, 3, 2, n == 0 ? -5 : 0));
        if (n == 0)
            firstAlpha = alpha;
        tags.push_back({9, uint32_t(40 * n), FlvAlphaPayload(cw.Write(Flat(n == 0, 3, 2, 10)), alpha, n == 0)});
    }
    int alphaLevel = 0;
    {
        Vp6Decoder* d = Vp6Create();
        vp6::SetTimeBudget(d, 0);
        ASSERT_EQ(Vp6Decode(d, firstAlpha.data(), int32_t(firstAlpha.size())), 0);
        ASSERT_EQ(Vp6GetFrame(d, nullptr, 48, 32, nullptr, nullptr), 0);
        const vp6::Planes planes = vp6::LastPlanes(d);
        alphaLevel = planes.y[16 * planes.yStride + 24];
        Vp6Destroy(d);
    }
    ASSERT_GT(alphaLevel, 20);
    ASSERT_LT(alphaLevel, 240);
    const std::string path = Save("alpha-frames.flv", FlvFile(tags));
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(f.Info(), 0);
    ASSERT_EQ(+f.info.alphaType, 2);
    CwlVOviHandle h = RequestAt(f, 0);
    ASSERT_NE(h, nullptr);
    const auto px = Upright(h, 48, 32);
    // The alpha plane's luma is the alpha byte.
    EXPECT_NEAR(px[size_t(4 * (16 * 48 + 24) + 3)], alphaLevel, kNoise);
    IngestHost::GetVOviSuite()->DisposeFrame(h);
}

// Damaged files: an alpha offset past the payload fails that tag's peek
// (the scan fails with 2); a truncated file decodes to its last whole tag.
TEST_F(FlvInTest, DamagedFiles)
{
    const auto frames = FlatStream(6, 3, 2);
    {
        StreamWriter cw, aw;
        auto payload = FlvAlphaPayload(cw.Write(Flat(true, 3, 2, 10)), aw.Write(Flat(true, 3, 2, 10)), true);
        payload[2] = 0x7F; // an alpha offset far beyond the payload
        const std::string path = Save("bad-alpha.flv", FlvFile({{9, 0, payload}}));
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(path), 0);
        EXPECT_EQ(f.Info(), 2);
    }
    {
        std::vector<uint8_t> bytes = FlvFile(VideoTags(frames, Times(6, 25)));
        bytes.resize(bytes.size() - 10); // into the last tag's payload
        const std::string path = Save("truncated.flv", bytes);
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(path), 0);
        ASSERT_EQ(f.Info(), 0);
        EXPECT_EQ(+f.info.videoDuration, 5u);
        const auto levels = Levels(frames, 48, 32);
        CwlVOviHandle h = RequestAt(f, 4 * (kTicksPerSecond / 25));
        ASSERT_NE(h, nullptr);
        EXPECT_NEAR(Upright(h, 48, 32)[size_t(4 * (16 * 48 + 24) + 1)], levels[4], kNoise);
        IngestHost::GetVOviSuite()->DisposeFrame(h);
    }
    {
        // A height, then a string whose length runs past the payload, and a
        // count that promises a third property.
        std::vector<uint8_t> meta = FlvMetaData({{"height", 16}});
        meta.resize(meta.size() - 3); // no object end
        meta[17] = 3;
        meta.insert(meta.end(), {0, 1, 'x', 2, 0xFF, 0xFF, 'a', 'b'});
        auto tags = VideoTags(frames, Times(6, 25));
        tags.push_back({18, 0, meta});
        const std::string path = Save("bad-meta.flv", FlvFile(tags));
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(path), 0);
        ASSERT_EQ(f.Info(), 0);
        EXPECT_EQ(+f.info.width, 48);
        EXPECT_EQ(+f.info.height, 16);
    }
}

// The frame after the last one decoded costs one tag's read and decode;
// any other frame decodes again from its key frame (a key every 4 frames).
// Each tag is read once for its decode, so the file's read count is the
// number of frames decoded.
TEST_F(FlvInTest, TheNextFrameDecodesOnlyItself)
{
    const auto frames = FlatStream(12, 3, 2);
    const auto levels = Levels(frames, 48, 32);
    const std::string path = Save("next.flv", FlvFile(VideoTags(frames, Times(12, 25))));
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(f.Info(), 0); // scans the whole (short) file
    const int64_t tpf = kTicksPerSecond / 25;
    struct ReadCounter {
        ReadCounter() { QDR::FileTestHook::StartCounting(); }
        ~ReadCounter() { QDR::FileTestHook::Reset(); }
    } counting;
    const struct {
        int frame;
        uint64_t decoded;
    } steps[] = {
        {5, 2},          // key frame 4, then 5
        {6, 1},          // the next frame only
        {7, 1},  {8, 1}, // a key frame of its own
        {9, 1},  {6, 3}, // back: 4, 5, 6 again
        {10, 3},         // forward past a key frame: 8, 9, 10
        {10, 3},         // the same frame again: from its key frame
        {11, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.frame);
        const uint64_t before = QDR::FileTestHook::ReadCount(U16(path));
        CwlVOviHandle h = RequestAt(f, step.frame * tpf);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(QDR::FileTestHook::ReadCount(U16(path)) - before, step.decoded);
        EXPECT_NEAR(Upright(h, 48, 32)[size_t(4 * (16 * 48 + 24) + 1)], levels[size_t(step.frame)], kNoise);
        IngestHost::GetVOviSuite()->DisposeFrame(h);
    }
}

// A frame that fails to decode answers 5; the decoder then holds a later
// picture than the last one decoded, so the next request starts again from
// the key frame and gets the right picture.
TEST_F(FlvInTest, FailedDecodeStartsAgainFromTheKeyFrame)
{
    const auto frames = FlatStream(4, 3, 2);
    const auto levels = Levels(frames, 48, 32);
    auto tags = VideoTags(frames, Times(4, 25));
    tags[2].payload.resize(2); // frame 2 has no data
    const std::string path = Save("failing.flv", FlvFile(tags));
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(f.Info(), 0);
    const int64_t tpf = kTicksPerSecond / 25;
    auto level = [&](CwlVOviHandle h) {
        const int v = Upright(h, 48, 32)[size_t(4 * (16 * 48 + 24) + 1)];
        IngestHost::GetVOviSuite()->DisposeFrame(h);
        return v;
    };
    CwlVOviHandle h = RequestAt(f, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_NEAR(level(h), levels[0], kNoise);
    int32_t result = 0;
    EXPECT_EQ(RequestAt(f, 3 * tpf, &result), nullptr);
    EXPECT_EQ(result, 5);
    h = RequestAt(f, tpf);
    ASSERT_NE(h, nullptr);
    EXPECT_NEAR(level(h), levels[1], kNoise);
}

// Asking past the part scanned for the information scans on.
TEST_F(FlvInTest, LongFileScansOn)
{
    const int count = 2000;
    StreamWriter w;
    const auto key = w.Write(Flat(true, 1, 1, -8));
    const auto inter = w.Write(Flat(false, 1, 1, 1));
    std::vector<FlvTag> tags;
    tags.reserve(size_t(count));
    for (int n = 0; n < count; ++n)
        tags.push_back({9, uint32_t(n * 40), FlvVideoPayload(n % 100 == 0 ? key : inter, n % 100 == 0)});
    const std::string path = Save("long.flv", FlvFile(tags));
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(f.Info(), 0);
    EXPECT_EQ(+f.info.videoDuration, uint32_t(count));
    // Frame 1900 follows key frame 1900: the key frame's own picture.
    std::vector<std::vector<uint8_t>> one{key};
    const int level = Levels(one, 16, 16)[0];
    const ImportFrameFormat wanted{16, 16, 0};
    CwlVOviHandle h = nullptr;
    ImportGetFrameRequest req{};
    req.privateData = f.access.privateData;
    req.time = 1900 * (kTicksPerSecond / 25);
    req.formats = &wanted;
    req.formatCount = 1;
    req.outFrame = &h;
    ASSERT_EQ(f.Call(kImportSelGetFrame, f.Slot(), &req), 0);
    ASSERT_NE(h, nullptr);
    EXPECT_NEAR(Upright(h, 16, 16)[size_t(4 * (8 * 16 + 8) + 1)], level, kNoise);
    IngestHost::GetVOviSuite()->DisposeFrame(h);
}

// The MP3 data regrouped into tags of other sizes: a first tag of one byte
// (the input buffer starts at twice that) and then tags of 4000 bytes.
std::vector<FlvTag> Regrouped(const std::vector<FlvTag>& tags)
{
    std::vector<uint8_t> data;
    for (const FlvTag& t : tags)
        data.insert(data.end(), t.payload.begin() + 1, t.payload.end());
    std::vector<FlvTag> out;
    const uint8_t flags = tags.front().payload[0];
    for (size_t at = 0, n = 1; at < data.size(); at += n, n = 4000) {
        n = std::min(n, data.size() - at);
        FlvTag t{8, uint32_t(tags.front().timestamp + out.size() * 100), {flags}};
        t.payload.insert(t.payload.end(), data.begin() + long(at), data.begin() + long(at + n));
        out.push_back(std::move(t));
    }
    // The last tag keeps the sound's last timestamp, so the length agrees.
    out.back().timestamp = tags.back().timestamp;
    return out;
}

// The samples equal mpg123's decode of the MP3 data, also when the tags
// outgrow the first input buffer; past the end is silence; a request at 0
// starts the sound again.
TEST_F(FlvInTest, AudioEqualsMpg123)
{
    const auto& mp3 = Mp3Tags();
    ASSERT_FALSE(mp3.empty());
    const std::vector<float> ref = Mpg123Samples(mp3);
    ASSERT_FALSE(ref.empty());
    for (const bool regroup : {false, true}) {
        SCOPED_TRACE(regroup ? "regrouped" : "as ffmpeg wrote it");
        auto tags = VideoTags(FlatStream(4, 3, 2), Times(4, 25));
        const auto audio = regroup ? Regrouped(mp3) : mp3;
        tags.insert(tags.end(), audio.begin(), audio.end());
        const std::string path = Save(regroup ? "regrouped.flv" : "audio-video.flv", FlvFile(tags));
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(path), 0);
        ASSERT_EQ(f.Info(), 0);
        ASSERT_EQ(+f.info.audioChannels, 1);
        const int64_t total = f.info.audioDuration;
        ASSERT_GT(total, 0);
        std::vector<float> got;
        std::vector<std::vector<float>> chunk;
        for (int64_t at = 0; at < total; at += 3000) {
            ASSERT_EQ(f.Read(at, uint32_t(std::min<int64_t>(3000, total - at)), chunk), 0) << at;
            got.insert(got.end(), chunk[0].begin(), chunk[0].end());
        }
        const size_t same = std::min(got.size(), ref.size());
        ASSERT_GT(same, size_t(total / 2));
        size_t bad = 0;
        for (size_t i = 0; i < same; ++i)
            if (got[i] != ref[i] && bad++ < 5)
                ADD_FAILURE() << "sample " << i << ": " << got[i] << " vs " << ref[i];
        for (size_t i = same; i < got.size(); ++i)
            ASSERT_EQ(got[i], 0.0f) << "past the MP3 data " << i;
        // A restart at 0 gives the first samples again.
        ASSERT_EQ(f.Read(0, 2000, chunk), 0);
        for (size_t i = 0; i < 2000; ++i)
            ASSERT_EQ(chunk[0][i], ref[i]) << i;
        // Past the length answers 1.
        EXPECT_EQ(f.Read(total + 10, 100, chunk), 1);
    }
}

// What was learnt about a file survives closing and reopening it, and is
// forgotten when the file changed.
TEST_F(FlvInTest, ReopenKeepsOrForgetsTheIndex)
{
    const std::string path = Save("reopen.flv", FlvFile(VideoTags(FlatStream(4, 3, 2), Times(4, 25))));
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(f.Info(), 0);
    EXPECT_EQ(+f.info.videoDuration, 4u);
    ASSERT_EQ(f.Call(kImportSelCloseFile, f.Slot(), f.access.privateData), 0);
    EXPECT_EQ(f.SlotValue(), -1);
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(f.Info(), 0);
    EXPECT_EQ(+f.info.videoDuration, 4u);
    ASSERT_EQ(f.Call(kImportSelCloseFile, f.Slot(), f.access.privateData), 0);
    // Rewritten with six frames and a later modification time.
    const auto before = std::filesystem::last_write_time(path);
    Save("reopen.flv", FlvFile(VideoTags(FlatStream(6, 3, 2), Times(6, 25))));
    std::filesystem::last_write_time(path, before + std::chrono::seconds(10));
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(f.Info(), 0);
    EXPECT_EQ(+f.info.videoDuration, 6u);
}

} // namespace
