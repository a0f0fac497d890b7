// DShowIn through IngestHost's module and guarded entry on AVI files made
// by ffmpeg at test time: descriptions, pictures against ffmpeg's own
// decoding (read from the frame's last memory row up), audio against the
// source samples, the seeks the multimedia stream counts, the failure hook
// and damaged files; and one file through the host under a 30000/1001
// sequence.
#include <gtest/gtest.h>

#include <random>

#include "../../AudioBlockReader/tests/ImporterTestSupport.h"
#include "DirectShow/DirectShow.h"
#include "FrameKit/Vovi.h"
#include "FrameKit/VideoFrame.h"
#include "IngestHost/ImporterFactory.h"
#include "QDR/ClassFactory.h"
#include "AvUtils/AvUtils.h"

namespace {

using namespace importertest;
namespace DS = DirectShow;

const Environment sEnvironment;

class DShowInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        IngestHost::Initialize();
        DS::Testing::ClearFailures();
        ASSERT_EQ(Ingest::ImporterModule::Load(U16(DSHOWIN_PLUGIN), mModule), QDR::kSuccess);
    }
    void TearDown() override
    {
        DS::Testing::ClearFailures();
        mModule.reset();
        IngestHost::Shutdown();
    }
    // An AVI from ffmpeg's test sources: `video` and `audio` are the codec
    // options ("" leaves the stream out).
    std::string MakeAvi(const std::string& name, const std::string& video, const std::string& audio,
                        const std::string& size = "64x48", const std::string& rate = "25", double seconds = 2.0)
    {
        std::string path = mDir.File(name);
        std::string cmd = "ffmpeg -v error -y";
        if (!video.empty())
            cmd += " -f lavfi -i testsrc=size=" + size + ":rate=" + rate + ":duration=" + std::to_string(seconds);
        if (!audio.empty())
            cmd += " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds);
        cmd += " " + video + " " + audio + " '" + path + "'";
        RunTool(cmd, "ffmpeg");
        return path;
    }
    std::vector<uint8_t> FfmpegPictures(const std::string& path)
    {
        std::string out;
        RunTool("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt bgra -", "ffmpeg", &out);
        return std::vector<uint8_t>(out.begin(), out.end());
    }
    // One frame at a position of the file information's units, top line
    // first as B, G, R, A.
    int32_t Picture(ImporterFile& f, int32_t position, std::vector<uint8_t>& out, int32_t flags = 0)
    {
        const int32_t w = f.info.width, h = f.info.height;
        VOviHandle frame = voviNew(w, h);
        ImportFrameRequest req{};
        req.width = w;
        req.height = h;
        req.pixelFormat = kImportPixelFormat_BGRA;
        req.flags = flags;
        req.position = position;
        req.frame = frame;
        const int32_t r = f.Call(kImportSelFillFrame, f.Slot(), &req);
        out.clear();
        const auto* px = static_cast<const uint8_t*>(voviGetPixels(frame));
        const int32_t rb = voviGetRowbytes(frame);
        for (int32_t y = h - 1; y >= 0; --y)
            out.insert(out.end(), px + ptrdiff_t(y) * rb, px + ptrdiff_t(y) * rb + w * 4);
        voviDispose(frame);
        return r;
    }
    void ExpectNear(const std::vector<uint8_t>& got, const uint8_t* want, size_t bytes, int tolerance,
                    const std::string& what)
    {
        ASSERT_EQ(got.size(), bytes) << what;
        size_t bad = 0;
        for (size_t i = 0; i < bytes; ++i)
            if (std::abs(int(got[i]) - int(want[i])) > tolerance && bad++ < 4)
                ADD_FAILURE() << what << ": byte " << i << " " << int(got[i]) << " vs " << int(want[i]);
    }
    Ingest::ImporterModule::Ptr mModule;
    TempDir mDir;
};

// The format record and the constant answers.
TEST_F(DShowInTest, FormatAndConstantAnswers)
{
    ImportFormatRecord rec{};
    ASSERT_EQ(mModule->CallEntry(kImportSelGetFormat, nullptr, &rec), 0);
    EXPECT_EQ(rec.fileType, IMPORT_FOURCC('A', 'V', 'I', 'V'));
    EXPECT_EQ(rec.flags, 0xE008u);
    EXPECT_EQ(std::string(rec.name), "AVI Movie");
    EXPECT_EQ(std::string(rec.shortName), "AVI Movie");
    EXPECT_EQ(std::memcmp(rec.extensions, "avi\0\0", 5), 0);
    EXPECT_EQ(mModule->CallEntry(kImportSelGetFormat, reinterpret_cast<void*>(intptr_t(1)), &rec),
              kImportResultBadIndex);
    EXPECT_EQ(mModule->GetInitRecord().capability[11], 1); // +48
    EXPECT_EQ(mModule->CallEntry(kImportSelConstant28, nullptr, nullptr), 100);
    EXPECT_EQ(mModule->CallEntry(kImportSelConstant36, nullptr, nullptr), 101);
    EXPECT_EQ(mModule->CallEntry(kImportSelCloseFile, nullptr, nullptr), 0);
    for (int32_t s : {2, 27, 47, 56})
        EXPECT_EQ(mModule->CallEntry(s, nullptr, nullptr), kImportResultUnsupported) << s;
    int64_t empty = 0;
    ImportFrameRequest req{};
    EXPECT_EQ(mModule->CallEntry(kImportSelFillFrame, &empty, &req), kImportResultMemory);
}

// Raw 24-bit video at 25 frames per second with 16-bit PCM: the pictures
// are the source's pixels exactly and the samples the source's.
TEST_F(DShowInTest, RawVideoAndPcmEqualTheSource)
{
    const std::string path = MakeAvi("raw.avi", "-c:v rawvideo -pix_fmt bgr24", "-c:a pcm_s16le");
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(f.Info(), 0);
    EXPECT_EQ(+f.info.hasVideo, 1);
    EXPECT_EQ(+f.info.hasAudio, 1);
    EXPECT_EQ(+f.info.width, 64);
    EXPECT_EQ(+f.info.height, 48);
    EXPECT_EQ(+f.info.videoScale, 2500u);
    EXPECT_EQ(+f.info.videoSampleSize, 100u);
    EXPECT_EQ(+f.info.videoDuration, 5000u);
    EXPECT_EQ(+f.info.subType, IMPORT_FOURCC('M', 'P', 'E', 'G'));
    EXPECT_EQ(+f.info.isStill, 0);
    EXPECT_EQ(+f.info.audioChannels, 1);
    EXPECT_EQ(+f.info.audioSampleRate, 44100.0f);
    EXPECT_EQ(+f.info.audioSampleType, 3);
    EXPECT_EQ(+f.info.audioDuration, 88200);
    const std::vector<uint8_t> all = FfmpegPictures(path);
    const size_t frameBytes = 64 * 48 * 4;
    ASSERT_EQ(all.size(), frameBytes * 50);
    for (int n : {0, 1, 2, 3, 17, 49}) {
        std::vector<uint8_t> px;
        ASSERT_EQ(Picture(f, n * 100, px), 0) << n;
        ExpectNear(px, all.data() + frameBytes * size_t(n), frameBytes, 0, "frame " + std::to_string(n));
    }
    // Audio: sequential reads equal the source; a read at 0 starts again.
    const std::vector<float> source = FfmpegFloats(path);
    ASSERT_EQ(source.size(), 88200u);
    std::vector<float> got;
    std::vector<std::vector<float>> block;
    for (int64_t at = 0; at < 88200; at += 10000) {
        ASSERT_EQ(f.Read(at, uint32_t(std::min<int64_t>(10000, 88200 - at)), block), 0);
        got.insert(got.end(), block[0].begin(), block[0].end());
    }
    ASSERT_EQ(got.size(), source.size());
    EXPECT_EQ(got, source);
    std::vector<std::vector<float>> again;
    ASSERT_EQ(f.Read(0, 1000, again), 0);
    EXPECT_EQ(again[0], std::vector<float>(source.begin(), source.begin() + 1000));
    // A second open with the private data answers at once.
    EXPECT_EQ(f.Call(kImportSelOpenFile, f.Slot(), &f.access), 0);
}

// A width that is no multiple of four (the row tails) gives the source's
// pixels exactly; a host frame of another size gets the full picture
// scaled, as FrameKit scales it.
TEST_F(DShowInTest, RowTailsAndFramesOfOtherSizes)
{
    const std::string path = MakeAvi("tails.avi", "-c:v rawvideo -pix_fmt bgr24", "", "70x30");
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(f.Info(), 0);
    ASSERT_EQ(+f.info.width, 70);
    ASSERT_EQ(+f.info.height, 30);
    const std::vector<uint8_t> all = FfmpegPictures(path);
    const size_t frameBytes = 70 * 30 * 4;
    ASSERT_GE(all.size(), frameBytes * 4);
    std::vector<uint8_t> px;
    ASSERT_EQ(Picture(f, 300, px), 0);
    ExpectNear(px, all.data() + frameBytes * 3, frameBytes, 0, "frame 3");

    VOviHandle full = voviNew(70, 30);
    VOviHandle half = voviNew(35, 15);
    ImportFrameRequest req{};
    req.width = 35;
    req.height = 15;
    req.pixelFormat = kImportPixelFormat_BGRA;
    req.position = 300;
    req.frame = half;
    ASSERT_EQ(f.Call(kImportSelFillFrame, f.Slot(), &req), 0);
    // The same picture, placed into a full-size frame from ffmpeg's rows
    // (top line first, so the last memory row), then scaled by FrameKit.
    auto* fp = static_cast<uint8_t*>(voviGetPixels(full));
    for (int32_t y = 0; y < 30; ++y)
        std::memcpy(fp + ptrdiff_t(29 - y) * voviGetRowbytes(full), all.data() + frameBytes * 3 + size_t(y) * 70 * 4,
                    70 * 4);
    VOviHandle want = voviNew(35, 15);
    FK_Rect a, b;
    voviGetBounds(full, &a);
    voviGetBounds(want, &b);
    ASSERT_EQ(voviCopy(full, &a, want, &b, 0), 0);
    for (int32_t y = 0; y < 15; ++y)
        EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(voviGetPixels(half)) + ptrdiff_t(y) * voviGetRowbytes(half),
                              static_cast<uint8_t*>(voviGetPixels(want)) + ptrdiff_t(y) * voviGetRowbytes(want),
                              35 * 4),
                  0)
            << "memory row " << y;
    voviDispose(want);
    voviDispose(half);
    voviDispose(full);
}

// MJPEG at 29.97 with unsigned 8-bit audio; frames within 2 code values of
// ffmpeg's; frames 0, 1, 2 seek once, frame 10 after them again.
TEST_F(DShowInTest, MjpegAtNtscRateAndTheSeeks)
{
    const std::string path = MakeAvi("mjpeg.avi", "-c:v mjpeg -q:v 2", "-c:a pcm_u8", "64x48", "30000/1001", 1.0);
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(f.Info(), 0);
    EXPECT_EQ(+f.info.videoScale, 2997u);
    EXPECT_EQ(+f.info.videoSampleSize, 100u);
    EXPECT_EQ(+f.info.audioSampleType, 2);
    const std::vector<uint8_t> all = FfmpegPictures(path);
    const size_t frameBytes = 64 * 48 * 4;
    ASSERT_GE(all.size(), frameBytes * 11);
    DS::Testing::ResetSeekCount();
    const std::pair<int, int> steps[] = {{0, 1}, {1, 1}, {2, 1}, {10, 2}};
    for (const auto& [n, seeks] : steps) {
        std::vector<uint8_t> px;
        ASSERT_EQ(Picture(f, n * 100, px, n == 1 ? 0x8 : 0), 0);
        EXPECT_EQ(DS::Testing::SeekCount(), seeks) << n;
        ExpectNear(px, all.data() + frameBytes * size_t(n), frameBytes, 2, "frame " + std::to_string(n));
    }
    std::vector<std::vector<float>> a;
    ASSERT_EQ(f.Read(0, 100, a), 0);
    const std::vector<float> source = FfmpegFloats(path);
    ASSERT_GE(source.size(), 100u);
    for (int i = 0; i < 100; ++i)
        ASSERT_FLOAT_EQ(a[0][i], source[size_t(i)]) << i;
}

// Requests in any order, as the host's render threads make them, each give
// the picture asked for: the first one as well, and a repeat of the last.
TEST_F(DShowInTest, FramesAskedOutOfOrder)
{
    const std::string path = MakeAvi("order.avi", "-c:v rawvideo -pix_fmt bgr24", "", "320x240", "25", 0.4);
    const std::vector<uint8_t> all = FfmpegPictures(path);
    const size_t frameBytes = 320 * 240 * 4;
    ASSERT_EQ(all.size(), frameBytes * 10);
    const std::vector<int> orders[] = {
        {0, 7, 3, 1, 4, 2, 6, 5, 8, 9},
        {1, 2, 0, 1, 1, 3, 9, 8, 8, 0},
        {5, 6, 4, 5, 9, 2, 3},
    };
    for (const auto& order : orders) {
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(path), 0);
        ASSERT_EQ(f.Info(), 0);
        std::string asked;
        for (int n : order) {
            asked += " " + std::to_string(n);
            std::vector<uint8_t> px;
            ASSERT_EQ(Picture(f, n * 100, px), 0) << asked;
            ExpectNear(px, all.data() + frameBytes * size_t(n), frameBytes, 0, "after" + asked);
        }
    }
}

// DV files that the AVI type-2 check recognises: 30000/1001 reports 2997
// and 100; 25/1 reports 25 and 1, and frames 0 to 9 are each their own
// picture (the index is the position over the reported frame duration).
TEST_F(DShowInTest, DvFilesOfTypeTwo)
{
    const std::string ntsc = MakeAvi("ntsc.avi", "-c:v dvvideo -pix_fmt yuv411p", "", "720x480", "30000/1001", 0.5);
    {
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(ntsc), 0);
        ASSERT_EQ(f.Info(), 0);
        EXPECT_EQ(+f.info.videoScale, 2997u);
        EXPECT_EQ(+f.info.videoSampleSize, 100u);
        EXPECT_EQ(+f.info.videoDuration, 1500u);
        EXPECT_EQ(+f.info.hasAudio, 0);
    }
    const std::string pal = MakeAvi("pal.avi", "-c:v dvvideo -pix_fmt yuv420p", "", "720x576", "25", 0.5);
    AVIType2Info type2{};
    ASSERT_EQ(IsAVIType2File(U16(pal).c_str(), &type2), 1);
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(pal), 0);
    ASSERT_EQ(f.Info(), 0);
    EXPECT_EQ(+f.info.videoScale, 25u);
    EXPECT_EQ(+f.info.videoSampleSize, 1u);
    EXPECT_EQ(+f.info.videoDuration, type2.frameCount);
    EXPECT_GE(type2.frameCount, 12u);
    const std::vector<uint8_t> all = FfmpegPictures(pal);
    const size_t frameBytes = 720 * 576 * 4;
    ASSERT_GE(all.size(), frameBytes * 10);
    for (int n = 0; n < 10; ++n) {
        std::vector<uint8_t> px;
        ASSERT_EQ(Picture(f, n, px), 0) << n;
        ExpectNear(px, all.data() + frameBytes * size_t(n), frameBytes, 2, "PAL frame " + std::to_string(n));
    }
}

// A stream header's length past the chunks the file holds (one byte
// changed, 50 frames to 9.4 million) gives the frames and the sound that
// are there, not an endless clip; for raw video with PCM and for DV of
// type 2 (whose length the AVI probe reads), and without an index.
TEST_F(DShowInTest, StreamLengthsHeldToTheChunks)
{
    struct Case {
        const char* name;
        std::string path;
        uint32_t duration; // in the file information's units
        int64_t samples;
    };
    const Case cases[] = {
        {"raw", MakeAvi("rawlen.avi", "-c:v rawvideo -pix_fmt bgr24", "-c:a pcm_s16le"), 5000, 88200},
        {"dv", MakeAvi("dvlen.avi", "-c:v dvvideo -pix_fmt yuv420p", "", "720x576", "25", 2.0), 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> b = ReadBytes(c.path);
        // Every "strh" length (the video's and the sound's), and the main
        // header's frame count.
        for (size_t at = 0; at + 44 <= b.size(); ++at) {
            const bool strh = std::memcmp(b.data() + at, "strh", 4) == 0;
            const bool avih = std::memcmp(b.data() + at, "avih", 4) == 0;
            if (!strh && !avih)
                continue;
            const size_t field = at + 8 + (strh ? 32 : 16);
            const uint32_t v = 9400000;
            for (int k = 0; k < 4; ++k)
                b[field + size_t(k)] = uint8_t(v >> (8 * k));
        }
        const std::string damaged = mDir.File(std::string(c.name) + "-long.avi");
        WriteBytes(damaged, b);
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(damaged), 0);
        ASSERT_EQ(f.Info(), 0);
        EXPECT_EQ(+f.info.videoDuration, c.duration);
        if (c.samples) {
            EXPECT_EQ(+f.info.audioDuration, c.samples);
        }
    }

    // Without an index (its "idx1" renamed) the demuxer has only the
    // packets it has read: the chunks in the file hold the lengths, whole
    // or damaged.
    const std::string path = MakeAvi("noindex.avi", "-c:v mjpeg", "-c:a pcm_s16le");
    std::vector<uint8_t> b = ReadBytes(path);
    for (size_t at = b.size() - 4; at > 12; --at)
        if (std::memcmp(b.data() + at, "idx1", 4) == 0) {
            std::memcpy(b.data() + at, "JUNK", 4);
            break;
        }
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "no index, lengths of 9.4 million" : "no index");
        if (damaged)
            for (size_t at = 0; at + 44 <= b.size(); ++at)
                if (std::memcmp(b.data() + at, "strh", 4) == 0)
                    for (int k = 0; k < 4; ++k)
                        b[at + 8 + 32 + size_t(k)] = uint8_t(9400000u >> (8 * k));
        WriteBytes(path, b);
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(path), 0);
        ASSERT_EQ(f.Info(), 0);
        EXPECT_EQ(+f.info.videoDuration, 5000u);
        EXPECT_EQ(+f.info.audioDuration, 88200);
    }
}

// Compressed sound in an AVI without its index (its "idx1" renamed), the
// stream's length kept, grown ten times and to 9.4 million: the sound is
// as long as its chunks hold, within a frame of the codec, and reads to
// its end; so is the undamaged file.
TEST_F(DShowInTest, CompressedSoundWithoutAnIndexHeldToItsChunks)
{
    struct Case {
        const char* codec;
        int64_t frame; // samples a frame of the codec
        double seconds;
    };
    // Two seconds, and a fifth of a second: a file of a few kilobytes,
    // whose packets the demuxer indexes all while it looks at the first.
    const Case cases[] = {{"libmp3lame", 1152, 2.0}, {"mp2", 1152, 2.0}, {"ac3", 1536, 2.0},
                          {"libmp3lame", 1152, 0.2}, {"mp2", 1152, 0.2}, {"ac3", 1536, 0.2}};
    for (const Case& c : cases) {
        const std::string name = std::string(c.codec) + (c.seconds < 1 ? "-short" : "");
        SCOPED_TRACE(name);
        const std::string path = MakeAvi(name + ".avi", "", std::string("-c:a ") + c.codec, "", "", c.seconds);
        const int64_t decoded = int64_t(FfmpegFloats(path).size());
        ASSERT_GT(decoded, int64_t(c.seconds * 44100 * 0.9));
        const std::vector<uint8_t> whole = ReadBytes(path);
        for (const uint32_t grown : {0u, 1u, 10u, 9400000u}) {
            SCOPED_TRACE(grown);
            std::vector<uint8_t> b = whole;
            if (grown) {
                for (size_t at = b.size() - 4; at > 12; --at)
                    if (std::memcmp(b.data() + at, "idx1", 4) == 0) {
                        std::memcpy(b.data() + at, "JUNK", 4);
                        break;
                    }
                for (size_t at = 0; at + 44 <= b.size(); ++at)
                    if (std::memcmp(b.data() + at, "strh", 4) == 0) {
                        uint8_t* length = b.data() + at + 8 + 32;
                        uint32_t v = uint32_t(length[0] | length[1] << 8 | length[2] << 16 | length[3] << 24);
                        v = grown == 1 ? v : grown == 10 ? v * 10 : grown;
                        for (int k = 0; k < 4; ++k)
                            length[k] = uint8_t(v >> (8 * k));
                    }
            }
            const std::string damaged = mDir.File(name + "-" + std::to_string(grown) + ".avi");
            WriteBytes(damaged, b);
            ImporterFile f(mModule);
            ASSERT_EQ(f.Open(damaged), 0);
            ASSERT_EQ(f.Info(), 0);
            ASSERT_EQ(+f.info.hasVideo, 0);
            EXPECT_GE(+f.info.audioDuration, decoded - c.frame);
            EXPECT_LE(+f.info.audioDuration, decoded + c.frame);
            const int64_t total = std::min<int64_t>(+f.info.audioDuration, 4 * decoded);
            std::vector<std::vector<float>> block;
            for (int64_t at = 0; at < total; at += 20000)
                ASSERT_EQ(f.Read(at, uint32_t(std::min<int64_t>(20000, total - at)), block), 0) << at;
        }
    }
}

// A movie without audio, and audio the importer cannot offer (24-bit,
// three channels): 34.
TEST_F(DShowInTest, AudioLayouts)
{
    {
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(MakeAvi("silent.avi", "-c:v mjpeg", "")), 0);
        EXPECT_EQ(f.Info(), 0);
        EXPECT_EQ(+f.info.hasAudio, 0);
        EXPECT_EQ(+f.info.hasVideo, 1);
    }
    {
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(MakeAvi("s24.avi", "-c:v mjpeg", "-c:a pcm_s24le")), 0);
        EXPECT_EQ(f.Info(), kImportResultUnsupportedLayout);
    }
    {
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(MakeAvi("three.avi", "-c:v mjpeg", "-c:a pcm_s16le -ac 3")), 0);
        EXPECT_EQ(f.Info(), kImportResultUnsupportedLayout);
    }
    {
        // Audio alone: described from the audio stream.
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(MakeAvi("audio.avi", "", "-c:a pcm_s16le")), 0);
        EXPECT_EQ(f.Info(), 0);
        EXPECT_EQ(+f.info.hasVideo, 0);
        // The audio stream's own duration, as the container states it.
        EXPECT_NEAR(double(+f.info.audioDuration), 88200.0, 2000.0);
    }
}

// The failure hook: open failures answer 2 or 4; stream failures 300, the
// failed second lock among them.
TEST_F(DShowInTest, FailuresOfTheStreamObjects)
{
    const std::string path = MakeAvi("f.avi", "-c:v mjpeg", "-c:a pcm_s16le", "32x24", "25", 0.5);
    struct OpenCase {
        DS::Testing::Call call;
        int skip;
        DS::HRESULT result;
        int32_t want;
    };
    const OpenCase opens[] = {
        {DS::Testing::Call::DirectDrawCreate, 0, DS::E_FAIL, kImportResultBadFile},
        {DS::Testing::Call::CreateMultiMediaStream, 0, DS::E_FAIL, kImportResultBadFile},
        {DS::Testing::Call::OpenFile, 0, DS::E_OUTOFMEMORY, kImportResultMemory},
        {DS::Testing::Call::OpenFile, 1, DS::HResultFromSystemError(DS::kErrorNotEnoughMemory), kImportResultMemory},
        {DS::Testing::Call::OpenFile, 2, DS::HResultFromSystemError(DS::kErrorSharingViolation),
         kImportResultSharingViolation},
        {DS::Testing::Call::OpenFile, 0, DS::VFW_E_INVALID_FILE_FORMAT, kImportResultBadFile},
        {DS::Testing::Call::SetState, 0, DS::E_FAIL, kImportResultStreamFailed},
    };
    for (const OpenCase& c : opens) {
        DS::Testing::FailCall(c.call, c.skip, c.result);
        ImporterFile f(mModule);
        EXPECT_EQ(f.Open(path), c.want) << int(c.call) << " " << c.skip;
        EXPECT_EQ(+f.access.privateData, nullptr);
        DS::Testing::ClearFailures();
    }
    ImporterFile missing(mModule);
    EXPECT_EQ(missing.Open(mDir.File("none.avi")), kImportResultBadFile);

    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(f.Info(), 0);
    std::vector<uint8_t> px;
    const DS::Testing::Call calls[] = {DS::Testing::Call::Seek, DS::Testing::Call::CreateSample,
                                       DS::Testing::Call::Update};
    for (DS::Testing::Call c : calls) {
        DS::Testing::FailCall(c, 0);
        EXPECT_EQ(Picture(f, 500, px), kImportResultStreamFailed) << int(c);
        DS::Testing::ClearFailures();
    }
    // The first lock goes, the second (after the update) fails.
    DS::Testing::FailCall(DS::Testing::Call::SurfaceLock, 1);
    EXPECT_EQ(Picture(f, 200, px), kImportResultStreamFailed);
    DS::Testing::ClearFailures();
    EXPECT_EQ(Picture(f, 300, px), 0);
    std::vector<std::vector<float>> a;
    DS::Testing::FailCall(DS::Testing::Call::Update, 0);
    EXPECT_EQ(f.Read(0, 100, a), kImportResultStreamFailed);
    DS::Testing::ClearFailures();
    EXPECT_EQ(f.Read(0, 100, a), 0);
    // A handle without the signature is refused.
    uint32_t fake[16] = {0x12345678};
    uint32_t* inner = fake;
    void* handle = &inner;
    int64_t slot;
    std::memcpy(&slot, &handle, sizeof handle);
    ImportFrameRequest req{};
    EXPECT_EQ(f.Call(kImportSelFillFrame, &slot, &req), kImportResultMemory);
}

// Cut and damaged files answer with a failure or deliver what they hold;
// nothing crashes.
TEST_F(DShowInTest, DamagedFiles)
{
    const std::string path = MakeAvi("d.avi", "-c:v mjpeg", "-c:a pcm_s16le", "32x24", "25", 1.0);
    const std::vector<uint8_t> good = ReadBytes(path);
    std::mt19937 rng(42);
    for (int round = 0; round < 24; ++round) {
        std::vector<uint8_t> bytes = good;
        if (round % 2 == 0) {
            bytes.resize(size_t(rng() % good.size()));
        } else {
            for (int k = 0; k < 40; ++k)
                bytes[rng() % bytes.size()] ^= uint8_t(1 + rng() % 255);
        }
        const std::string bad = mDir.File("bad" + std::to_string(round) + ".avi");
        WriteBytes(bad, bytes);
        ImporterFile f(mModule);
        const int32_t open = f.Open(bad);
        EXPECT_TRUE(open == 0 || open == kImportResultBadFile || open == kImportResultNoDuration ||
                    open == kImportResultStreamFailed)
            << round << ": " << open;
        if (open != 0)
            continue;
        const int32_t info = f.Info();
        EXPECT_TRUE(info == 0 || info == kImportResultBadFile || info == kImportResultNoDuration ||
                    info == kImportResultUnsupportedLayout)
            << round << ": " << info;
        if (info != 0)
            continue;
        std::vector<uint8_t> px;
        if (f.info.hasVideo) {
            for (int n : {0, 5, 1}) {
                const int32_t r = Picture(f, n * int32_t(f.info.videoSampleSize), px);
                EXPECT_TRUE(r == 0 || r == kImportResultStreamFailed) << r;
            }
        }
        std::vector<std::vector<float>> a;
        if (f.info.hasAudio)
            for (int64_t at : {0, 4000, 8000}) {
                const int32_t r = f.Read(at, 4000, a);
                EXPECT_TRUE(r == 0 || r == 1 || r == 38 || r == kImportResultStreamFailed) << r;
            }
    }
}

// Through the host under a 30000/1001 sequence: a 29.97 clip (2997 / 100)
// gives frame n at n x 1001/30000 s, with one seek for 0, 1, 2 and one more
// for 10.
TEST_F(DShowInTest, ThroughTheHostAtTheNtscRate)
{
    mModule.reset();
    ASSERT_EQ(IngestHost::LoadImporter(U16(DSHOWIN_PLUGIN)), QDR::kSuccess);
    const std::string path = MakeAvi("host.avi", "-c:v mjpeg -q:v 2", "-c:a pcm_s16le", "64x48", "30000/1001", 1.0);
    auto factory = QDR::CreateClassInstanceRef<Zq::IImporterFactory>(Zq::kMediaInfoFactoryClassID);
    ASSERT_TRUE(factory);
    bool pending = false;
    BE::Deprecated::IMediaInfoRef info;
    Kvx::BinaryData xmp;
    Zq::PropertyTextMap props;
    ASSERT_EQ(factory->OpenFile(U16(path), qelmediatypes::kFrameRate_VideoNTSC, {}, {}, {}, false, pending, info, xmp,
                                props, false),
              0);
    BE::IImporterInstanceRef inst = info->GetImporterInstance();
    const std::vector<uint8_t> all = FfmpegPictures(path);
    const size_t frameBytes = 64 * 48 * 4;
    DS::Testing::ResetSeekCount();
    const std::pair<int, int> steps[] = {{0, 1}, {1, 1}, {2, 1}, {10, 2}};
    for (const auto& [n, seeks] : steps) {
        BE::VideoFrameRef fr;
        const qelmediatypes::TickTime t =
            qelmediatypes::TickTime::TicksToTime(qelmediatypes::kFrameRate_VideoNTSC.GetTicksPerFrame() * n);
        ASSERT_EQ(inst->GetVideoFrame(0, t, fr), 0) << n;
        EXPECT_EQ(DS::Testing::SeekCount(), seeks) << n;
        std::vector<uint8_t> px;
        const auto* p = static_cast<const uint8_t*>(fr->GetPixels());
        for (int32_t y = 47; y >= 0; --y)
            px.insert(px.end(), p + ptrdiff_t(y) * fr->GetRowBytes(), p + ptrdiff_t(y) * fr->GetRowBytes() + 64 * 4);
        ExpectNear(px, all.data() + frameBytes * size_t(n), frameBytes, 2, "host frame " + std::to_string(n));
    }
    std::vector<float> left(1000);
    float* chans[1] = {left.data()};
    ASSERT_EQ(inst->GetAudioSamples(1, qelmediatypes::kTime_Zero, 1000, chans), 0);
    const std::vector<float> source = FfmpegFloats(path);
    EXPECT_EQ(left, std::vector<float>(source.begin(), source.begin() + 1000));
}

} // namespace
