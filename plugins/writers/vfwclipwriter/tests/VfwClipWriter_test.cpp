// The marker-chunk AVI writer: result codes, stream headers, the RIFF
// layout read back by a test-side RIFF walk, and ffprobe.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "QDR/Directory.h"
#include "RiffWalk.h"
#include "ToolSupport.h"
#include "VfwClipWriter/VfwClipWriter.h"

namespace {

namespace fs = std::filesystem;
using namespace VfwClipWriter;
using riffwalk::Chunk;
using riffwalk::Le32;

// Same byte order as the file, so the codes compare directly with little-endian values read back.
constexpr uint32_t FourCC(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
           uint32_t(uint8_t(c[3])) << 24;
}
constexpr uint16_t kDB = 'd' | 'b' << 8;
constexpr uint16_t kWB = 'w' | 'b' << 8;

// A 40-byte bitmap header of 32 x 16 24-bit pixels, and 16-bit stereo PCM.
std::vector<uint8_t> BitmapFormat(uint32_t w = 32, uint32_t h = 16)
{
    // Size, width and height fill the first 12 bytes. AddStream reads the main header's picture
    // size from offsets 4 and 8.
    std::vector<uint8_t> f(40, 0);
    const uint32_t v[] = {40, w, h};
    std::memcpy(f.data(), v, 12);
    // One plane and 24 bits per pixel. Both are 16-bit fields whose high byte stays 0.
    f[12] = 1, f[14] = 24;
    // 32 * 16 * 3 = 1536. A row of 96 bytes is a multiple of 4, so bitmap rows need no padding.
    const uint32_t image = w * h * 3;
    std::memcpy(f.data() + 20, &image, 4);
    return f;
}
std::vector<uint8_t> PcmFormat()
{
    // The last two bytes, the size of extra format data, stay 0. 48000 blocks of 4 bytes make the
    // 192000 bytes per second.
    std::vector<uint8_t> f(18, 0);
    const uint16_t tag = 1, channels = 2, align = 4, bits = 16;
    const uint32_t rate = 48000, bytes = 192000;
    std::memcpy(f.data(), &tag, 2);
    std::memcpy(f.data() + 2, &channels, 2);
    std::memcpy(f.data() + 4, &rate, 4);
    std::memcpy(f.data() + 8, &bytes, 4);
    std::memcpy(f.data() + 12, &align, 2);
    std::memcpy(f.data() + 14, &bits, 2);
    return f;
}
AVIStreamHeader Header(const char (&type)[5], uint32_t rate, uint32_t scale)
{
    // Everything not set here is 0. Audio callers may pass 0 for rate and scale, since AddStream
    // takes both from the format.
    AVIStreamHeader h{};
    h.fccType = FourCC(type);
    h.dwRate = rate;
    h.dwScale = scale;
    return h;
}

class VfwClipWriterTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name keep parallel runs out of each other's folders.
        mDir = fs::temp_directory_path() / ("vfwclip_" + std::to_string(::getpid()) + "_" + info->name());
        fs::create_directories(mDir);
    }
    void TearDown() override
    {
        // The limit set by SmallVolumeFillsUp is not tied to a writer, so it is reset here even
        // when a test stops early.
        QDR::DiskUtils::ResetMaxFileSizeForTesting();
        std::error_code ec;
        // The error_code overload does not throw, so a folder that cannot be removed does not end
        // the test run.
        fs::remove_all(mDir, ec);
        if (!mShm.empty())
            fs::remove_all(mShm, ec);
    }
    // The writer opens UTF-16 paths, while the RIFF walk and ffprobe take the narrow form of the
    // same name.
    std::u16string Path(const std::string& name) { return zereviz::utility::UTF8to16((mDir / name).string()); }
    std::string Narrow(const std::string& name) { return (mDir / name).string(); }

    // A writer with one video stream (and audio), opened on the path.
    void OpenTwoStreams(::VfwClipWriter::VfwClipWriter& w, const std::u16string& path, uint32_t frames,
                        bool audio = true, uint32_t flags = 0)
    {
        MainAVIHeader main{};
        main.dwTotalFrames = frames;
        main.dwFlags = flags;
        // A failed ASSERT leaves just this helper; the calling test carries on with whatever was
        // set up so far.
        ASSERT_EQ(w.Open(path.c_str(), main), 0u);
        const std::vector<uint8_t> bmp = BitmapFormat(), pcm = PcmFormat();
        // A value no stream can have, so the checks below prove that AddStream stored the index.
        uint32_t index = 99;
        ASSERT_EQ(w.AddStream(&index, Header("vids", 25, 1), bmp.data(), uint32_t(bmp.size())), 0u);
        EXPECT_EQ(index, 0u);
        if (audio) {
            ASSERT_EQ(w.AddStream(&index, Header("auds", 0, 0), pcm.data(), uint32_t(pcm.size())), 0u);
            EXPECT_EQ(index, 1u);
        }
    }

    fs::path mDir, mShm;
};

// A 17th stream is refused and the count stays 16; an empty "wb" chunk
// writes nothing; a video stream's rate or scale of 0 becomes 15 / 1;
// audio takes its rate and scale from the format.
TEST_F(VfwClipWriterTest, StreamsAndEmptyChunks)
{
    ::VfwClipWriter::VfwClipWriter w;
    MainAVIHeader main{};
    ASSERT_EQ(w.Open(Path("streams.avi").c_str(), main), 0u);
    const std::vector<uint8_t> bmp = BitmapFormat(64, 8), pcm = PcmFormat();
    // A rate of 0 alone replaces both values with 15 / 1; the "txts" streams below get there
    // through a scale of 0. The 7 / 7 of the audio stream must disappear in favour of its format.
    ASSERT_EQ(w.AddStream(nullptr, Header("vids", 0, 1), bmp.data(), 40), 0u);
    ASSERT_EQ(w.AddStream(nullptr, Header("auds", 7, 7), pcm.data(), 18), 0u);
    // A null format is accepted as long as its size is 0.
    for (int i = 2; i < 16; ++i)
        ASSERT_EQ(w.AddStream(nullptr, Header("txts", 30, 0), nullptr, 0), 0u) << i;
    // Still 77 after the call, which shows that a refused stream does not touch the output.
    uint32_t index = 77;
    EXPECT_EQ(w.AddStream(&index, Header("txts", 1, 1), nullptr, 0), kAviErrBadParameter);
    EXPECT_EQ(index, 77u);
    EXPECT_EQ(w.GetStreamCount(), 16u);
    // Stream 16 is the first index past the end.
    EXPECT_EQ(w.Write(16, "x", 1, kDB, 0x10), kAviErrBadParameter);
    std::vector<uint8_t> frame(64 * 8 * 3, 9);
    ASSERT_EQ(w.Write(0, frame.data(), uint32_t(frame.size()), kDB, 0x10), 0u);
    EXPECT_EQ(w.Write(1, nullptr, 0, kWB, 0), 0u);
    // A frame count of 1 is enough for the headers to be written; with both counts 0 there would
    // be no "strh" to look at.
    ASSERT_EQ(w.Close(1, 0), 0u);

    const std::string path = Narrow("streams.avi");
    const std::vector<Chunk> chunks = riffwalk::Walk(path);
    EXPECT_TRUE(riffwalk::Find(chunks, "truncated").empty());
    EXPECT_TRUE(riffwalk::Find(chunks, "01wb").empty());
    EXPECT_EQ(riffwalk::Find(chunks, "00db").size(), 1u);
    const std::vector<Chunk> strh = riffwalk::Find(chunks, "strh");
    ASSERT_EQ(strh.size(), 16u);
    // Skips the 8-byte chunk header. Within the stream header, scale lies at 20, rate at 24 and
    // sample size at 44.
    auto field = [&](const Chunk& c, int at) { return Le32(riffwalk::ReadAt(path, c.offset + 8 + at, 4).data()); };
    EXPECT_EQ(field(strh[0], 24), 15u) << "video rate";
    EXPECT_EQ(field(strh[0], 20), 1u) << "video scale";
    EXPECT_EQ(field(strh[1], 24), 192000u) << "audio rate: bytes per second";
    EXPECT_EQ(field(strh[1], 20), 4u) << "audio scale: block align";
    EXPECT_EQ(field(strh[1], 44), 4u) << "audio sample size";
    EXPECT_EQ(field(strh[2], 24), 15u);
    EXPECT_EQ(field(strh[2], 20), 1u);
    // The main header's size comes from the video format.
    EXPECT_EQ(Le32(riffwalk::ReadAt(path, 32 + 32, 4).data()), 64u);
}

// A closed two-stream file: one RIFF with idx1 and no "indx", "odml" or
// standard indexes; ffprobe reads raw video and PCM with the right lengths.
TEST_F(VfwClipWriterTest, OneRiffFileReadsBack)
{
    XHOST_REQUIRE_TOOL("ffprobe", "ffmpeg");
    ::VfwClipWriter::VfwClipWriter w;
    OpenTwoStreams(w, Path("two.avi"), 10);
    std::vector<uint8_t> frame(32 * 16 * 3);
    // 1920 blocks of 4 bytes are 1/25 second at 48000 Hz, as long as one video frame. Ten of them
    // make the 19200 passed to Close.
    std::vector<uint8_t> audio(1920 * 4, 1);
    for (int n = 0; n < 10; ++n) {
        std::fill(frame.begin(), frame.end(), uint8_t(n * 20));
        ASSERT_EQ(w.Write(0, frame.data(), uint32_t(frame.size()), kDB, 0x10), 0u);
        ASSERT_EQ(w.Write(1, audio.data(), uint32_t(audio.size()), kWB, 0x10), 0u);
    }
    ASSERT_EQ(w.Close(10, 19200), 0u);
    const std::string path = Narrow("two.avi");
    const std::vector<Chunk> chunks = riffwalk::Walk(path);
    EXPECT_TRUE(riffwalk::Find(chunks, "truncated").empty());
    ASSERT_EQ(riffwalk::Find(chunks, "RIFF").size(), 1u);
    EXPECT_EQ(riffwalk::Find(chunks, "RIFF")[0].type, "AVI ");
    EXPECT_EQ(riffwalk::Find(chunks, "idx1").size(), 1u);
    // Ten video and ten audio chunks, 16 bytes per entry.
    EXPECT_EQ(riffwalk::Find(chunks, "idx1")[0].size, 20u * 16);
    EXPECT_TRUE(riffwalk::Find(chunks, "indx").empty());
    EXPECT_TRUE(riffwalk::Find(chunks, "LIST", "odml").empty());
    EXPECT_TRUE(riffwalk::Find(chunks, "00ix").empty());
    EXPECT_TRUE(riffwalk::Find(chunks, "01ix").empty());
    EXPECT_EQ(riffwalk::Find(chunks, "JUNQ").size(), 1u) << "the header area's filler";
    // idx1 offsets count from the "movi" code.
    const Chunk movi = riffwalk::Find(chunks, "LIST", "movi").at(0);
    const Chunk idx1 = riffwalk::Find(chunks, "idx1").at(0);
    // The first entry's offset field lies behind the chunk header, the code and the flags, 8 + 4 +
    // 4 bytes in. The first video chunk was also the first one written, so the two values must
    // agree.
    EXPECT_EQ(Le32(riffwalk::ReadAt(path, idx1.offset + 16, 4).data()),
              uint32_t(riffwalk::Find(chunks, "00db")[0].offset - (movi.offset + 8)));

    // nb_frames comes from the stream header, whereas nb_read_packets is counted by reading the
    // file, so the two together check the lengths against the stored chunks.
    const xhost::ToolRun probe = xhost::RunTool(
        "ffprobe",
        {"-v", "error", "-count_packets", "-show_entries",
         "stream=codec_type,codec_name,width,height,sample_rate,channels,nb_frames,nb_read_packets,duration_ts", "-of",
         "compact", path});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    EXPECT_NE(probe.out.find("codec_name=rawvideo|codec_type=video|width=32|height=16|"), std::string::npos)
        << probe.out;
    EXPECT_NE(probe.out.find("nb_frames=10|nb_read_packets=10"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("codec_name=pcm_s16le|codec_type=audio|sample_rate=48000|channels=2"), std::string::npos)
        << probe.out;
    EXPECT_NE(probe.out.find("nb_frames=19200"), std::string::npos) << probe.out;
}

// Interleaved files keep their chunks in "rec " lists.
TEST_F(VfwClipWriterTest, InterleavedChunksInRecLists)
{
    ::VfwClipWriter::VfwClipWriter w;
    // With this flag the first write opens a "rec " list, which stays open for the second and is
    // closed by FinishRiff.
    OpenTwoStreams(w, Path("rec.avi"), 2, true, kAviFlagInterleaved);
    std::vector<uint8_t> frame(32 * 16 * 3, 5), audio(100, 1);
    ASSERT_EQ(w.Write(0, frame.data(), uint32_t(frame.size()), kDB, 0x10), 0u);
    ASSERT_EQ(w.Write(1, audio.data(), uint32_t(audio.size()), kWB, 0x10), 0u);
    // 100 bytes of audio at 4 per block are 25.
    ASSERT_EQ(w.Close(1, 25), 0u);
    const std::vector<Chunk> chunks = riffwalk::Walk(Narrow("rec.avi"));
    EXPECT_TRUE(riffwalk::Find(chunks, "truncated").empty());
    const std::vector<Chunk> rec = riffwalk::Find(chunks, "LIST", "rec ");
    ASSERT_EQ(rec.size(), 1u);
    for (const char* id : {"00db", "01wb"}) {
        const Chunk c = riffwalk::Find(chunks, id).at(0);
        EXPECT_GT(c.offset, rec[0].offset);
        // The list's end is its offset plus 8 header bytes plus its size, so this also checks the
        // size patched in on closing.
        EXPECT_LT(c.offset, rec[0].offset + 8 + rec[0].size);
    }
    EXPECT_EQ(riffwalk::Find(chunks, "idx1")[0].size, 3u * 16) << "the list has an entry of its own";
}

// A volume whose largest file is below 2 GiB: the file never continues
// into "AVIX", and a full file answers 0x8004406E; closed, it is one RIFF.
TEST_F(VfwClipWriterTest, SmallVolumeFillsUp)
{
    // 1 MiB is far below 2 GiB, which gives the writer a single RIFF and no super index space.
    QDR::DiskUtils::SetMaxFileSizeForTesting(1u << 20);
    ::VfwClipWriter::VfwClipWriter w;
    OpenTwoStreams(w, Path("small.avi"), 100, false);
    // 12288 bytes, each write being charged 12320. The header area takes 6992 + 40 + 116 = 7148
    // bytes, which leaves a budget of 1048576 - 40 - 7148 - 20 = 1041368. That is enough for 84
    // chunks, and the 85th is refused.
    std::vector<uint8_t> frame(32 * 16 * 3 * 8, 3);
    uint32_t result = 0;
    int written = 0;
    for (; written < 1000; ++written)
        if ((result = w.Write(0, frame.data(), uint32_t(frame.size()), kDB, 0x10)) != 0)
            break;
    EXPECT_EQ(result, kAviErrWrite);
    EXPECT_GT(written, 50);
    EXPECT_EQ(w.GetRiffIndex(), 0u);
    // The refused write has already finished the RIFF with its idx1, so closing has just the
    // headers left to write.
    EXPECT_EQ(w.Close(uint32_t(written), 0), 0u);
    const std::vector<Chunk> chunks = riffwalk::Walk(Narrow("small.avi"));
    EXPECT_TRUE(riffwalk::Find(chunks, "truncated").empty());
    EXPECT_EQ(riffwalk::Find(chunks, "RIFF").size(), 1u);
    EXPECT_EQ(riffwalk::Find(chunks, "00db").size(), size_t(written));
    // The limit applies to the finished file, index and headers included, not just to the frames.
    EXPECT_LE(fs::file_size(mDir / "small.avi"), 1u << 20);
}

// Marker lists: 40 bytes, 56 with a duration, plus each text padded to
// even with its terminating zero; a RIFF dump lists them in order.
TEST_F(VfwClipWriterTest, MarkerLists)
{
    ::VfwClipWriter::VfwClipWriter w;
    OpenTwoStreams(w, Path("marks.avi"), 1, false);
    w.AddMarker(100, 0, nullptr, nullptr, nullptr, nullptr);
    // An empty text counts as none, so only the duration adds to the size.
    w.AddMarker(200, 50, "", nullptr, nullptr, nullptr);
    w.AddMarker(300, 0, "Chapter 1", "a comment", "http://x", "t");
    // These bytes are not valid UTF-8 and change on the way through UTF-16. The text is dropped
    // but the marker is kept, at the bare 40 bytes.
    w.AddMarker(400, 0, "\xff\xfe bad", nullptr, nullptr, nullptr);
    std::vector<uint8_t> frame(32 * 16 * 3, 1);
    ASSERT_EQ(w.Write(0, frame.data(), uint32_t(frame.size()), kDB, 0x10), 0u);
    ASSERT_EQ(w.Close(1, 0), 0u);
    const std::string path = Narrow("marks.avi");
    const std::vector<Chunk> chunks = riffwalk::Walk(path);
    EXPECT_TRUE(riffwalk::Find(chunks, "truncated").empty());
    ASSERT_EQ(riffwalk::Find(chunks, "LIST", "mrks").size(), 1u);
    const std::vector<Chunk> marks = riffwalk::Find(chunks, "LIST", "mark");
    ASSERT_EQ(marks.size(), 4u);
    // "a comment" 10 bytes, "Chapter 1" 10, "http://x" 9 -> 10, "t" 2.
    const uint32_t sizes[] = {40, 56, 40 + 18 + 18 + 18 + 10, 40};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(marks[i].size + 8, sizes[i]) << i;
        // The time value follows 8 bytes of list header, 4 of "mark", 12 of "strm" and 8 of "time"
        // header.
        const std::vector<uint8_t> time = riffwalk::ReadAt(path, marks[i].offset + 32, 8);
        EXPECT_EQ(riffwalk::Le64(time.data()), uint64_t(100 * (i + 1)));
    }
    std::vector<std::string> order;
    // Keeps the chunks inside the third marker, the one with all four texts.
    for (const Chunk& c : chunks)
        if (c.offset > marks[2].offset && c.offset < marks[2].offset + 8 + marks[2].size)
            order.push_back(c.id);
    // The comment precedes the chapter in the file although AddMarker takes the chapter first.
    EXPECT_EQ(order, (std::vector<std::string>{"strm", "time", "cmnt", "chap", "href", "trgt"}));
    const Chunk chap = riffwalk::Find(chunks, "chap").at(0);
    EXPECT_EQ(chap.size, 10u);
    const std::vector<uint8_t> text = riffwalk::ReadAt(path, chap.offset + 8, 10);
    // The explicit length of 10 keeps the terminating zero in the expected string; without it the
    // comparison would be against 9 characters.
    EXPECT_EQ(std::string(text.begin(), text.end()), std::string("Chapter 1\0", 10));
}

// Close(0, 0) only closes: the form type stays "JUNQ".
TEST_F(VfwClipWriterTest, CloseWithoutCountsLeavesJunq)
{
    ::VfwClipWriter::VfwClipWriter w;
    OpenTwoStreams(w, Path("junq.avi"), 1);
    std::vector<uint8_t> frame(32 * 16 * 3, 1);
    ASSERT_EQ(w.Write(0, frame.data(), uint32_t(frame.size()), kDB, 0x10), 0u);
    ASSERT_EQ(w.Close(0, 0), 0u);
    // The form type follows the RIFF code and the size, in bytes 8 to 11.
    const std::vector<uint8_t> head = riffwalk::ReadAt(Narrow("junq.avi"), 0, 12);
    EXPECT_EQ(std::string(head.begin() + 8, head.end()), "JUNQ");
    // Creating a file does not create its folder, so opening must fail.
    EXPECT_EQ(::VfwClipWriter::VfwClipWriter().Open(u"/nonexistent-folder/x.avi", MainAVIHeader{}), kAviErrOpen);
}

// Past 2 GiB (on tmpfs): "AVIX" RIFFs with standard indexes, super
// indexes and "odml"; ffprobe counts every frame.
TEST_F(VfwClipWriterTest, OpenDmlPastTheFirstRiff)
{
    XHOST_REQUIRE_TOOL("ffprobe", "ffmpeg");
    // The file is about 2.2 GB; a small tmpfs cannot hold it.
    if (fs::space("/dev/shm").available < (uint64_t(3) << 30))
        GTEST_SKIP() << "/dev/shm has less than 3 GB free";
    mShm = fs::path("/dev/shm") / ("qvt_vfwclip_" + std::to_string(::getpid()));
    fs::create_directories(mShm);
    const std::string path = (mShm / "big.avi").string();
    ::VfwClipWriter::VfwClipWriter w;
    const uint32_t frames = 2200;
    OpenTwoStreams(w, zereviz::utility::UTF8to16(path), frames, false);
    // 2200 frames of 1 MiB exceed the 2048 MiB of one RIFF but not of two, so exactly one "AVIX"
    // is expected. The data does not match the 32 x 16 format, which does no harm as just packets
    // are counted.
    std::vector<uint8_t> frame(1 << 20, 7);
    for (uint32_t n = 0; n < frames; ++n)
        ASSERT_EQ(w.Write(0, frame.data(), uint32_t(frame.size()), kDB, 0x10), 0u) << n;
    EXPECT_EQ(w.GetRiffIndex(), 1u);
    ASSERT_EQ(w.Close(frames, 0), 0u);
    const std::vector<Chunk> chunks = riffwalk::Walk(path);
    EXPECT_TRUE(riffwalk::Find(chunks, "truncated").empty());
    const std::vector<Chunk> riffs = riffwalk::Find(chunks, "RIFF");
    ASSERT_EQ(riffs.size(), 2u);
    EXPECT_EQ(riffs[1].type, "AVIX");
    // One index per RIFF: the first is written when the second RIFF begins, the other on closing.
    // idx1 belongs to the first RIFF alone.
    EXPECT_EQ(riffwalk::Find(chunks, "00ix").size(), 2u);
    EXPECT_EQ(riffwalk::Find(chunks, "idx1").size(), 1u);
    EXPECT_EQ(riffwalk::Find(chunks, "LIST", "odml").size(), 1u);
    const Chunk dmlh = riffwalk::Find(chunks, "dmlh").at(0);
    // The first field of "dmlh" holds the frames of the whole file, while the main header counts
    // those of the first RIFF.
    EXPECT_EQ(Le32(riffwalk::ReadAt(path, dmlh.offset + 8, 4).data()), frames);
    const xhost::ToolRun probe = xhost::RunTool("ffprobe", {"-v", "error", "-count_packets", "-show_entries",
                                                            "stream=nb_read_packets", "-of", "compact", path});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    EXPECT_NE(probe.out.find("nb_read_packets=" + std::to_string(frames)), std::string::npos) << probe.out;
}

} // namespace
