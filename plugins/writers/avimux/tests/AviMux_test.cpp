// The AVI / OpenDML writer: file layout read back by a RIFF walk, and by
// ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

#include <sys/stat.h>

#include "AviMux/AviMux.h"
#include "QDR/File.h"
#include "RiffWalk.h"
#include "ToolSupport.h"

namespace {

namespace fs = std::filesystem;
using riffwalk::Chunk;
using riffwalk::Le16;
using riffwalk::Le32;
using riffwalk::Le64;

constexpr uint32_t kA = 2048;
constexpr uint32_t kUYVY = 0x59565955; // "UYVY" as stored

// A buffer aligned to the unit, released with free.
struct Aligned {
    explicit Aligned(size_t bytes) : size(bytes), data(static_cast<uint8_t*>(std::aligned_alloc(kA, bytes)), Free)
    {
        std::memset(data.get(), 0, bytes);
    }
    static void Free(uint8_t* p) { std::free(p); }
    size_t size;
    std::unique_ptr<uint8_t, void (*)(uint8_t*)> data;
    uint8_t* get() { return data.get(); }
};

// Frame n's bytes: a pattern no other frame repeats.
void FillFrame(uint8_t* p, uint32_t bytes, uint32_t n)
{
    for (uint32_t i = 0; i < bytes; ++i)
        p[i] = uint8_t((i * 7 + n * 13 + (i >> 8) * n) & 0xFF);
}

std::string Md5(const uint8_t* p, size_t n)
{
    uint8_t digest[16];
    av_md5_sum(digest, p, int(n));
    char text[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}

std::string FileMd5(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    AVMD5* md5 = av_md5_alloc();
    av_md5_init(md5);
    std::vector<char> chunk(1 << 20);
    while (in.read(chunk.data(), std::streamsize(chunk.size())) || in.gcount() > 0)
        av_md5_update(md5, reinterpret_cast<const uint8_t*>(chunk.data()), size_t(in.gcount()));
    uint8_t digest[16];
    av_md5_final(md5, digest);
    av_free(md5);
    char text[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}

class AviMuxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        mDir = fs::current_path() / (std::string("avimux_") + info->name() + "_" + std::to_string(::getpid()));
        fs::remove_all(mDir);
        fs::create_directories(mDir);
    }
    void TearDown() override
    {
        fs::remove_all(mDir);
        if (!mShmDir.empty())
            fs::remove_all(mShmDir);
    }
    fs::path ShmDir()
    {
        if (mShmDir.empty()) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            mShmDir =
                fs::path("/dev/shm") / (std::string("qvt_avimux_") + info->name() + "_" + std::to_string(::getpid()));
            fs::remove_all(mShmDir);
            fs::create_directories(mShmDir);
        }
        return mShmDir;
    }
    static zereviz::UTF16String U(const fs::path& p) { return zereviz::utility::UTF8to16(p.string()); }

    // Init of a UYVY file with 48 kHz stereo 16-bit audio at 25 fps.
    static int32_t InitUYVY(AviMux::AviMux& mux, const fs::path& path, int w, int h, bool audio = true)
    {
        return mux.Init(U(path), audio, 2, 0, 2, 0, true, kUYVY, 25, 1, {w, h}, 48000.0f, kA, 10, false);
    }

    fs::path mDir;
    fs::path mShmDir;
};

// With A = 2048 the header area is 327680, the first chunk's header sits
// at 329720 and its data at 329728; 48 kHz stereo 16-bit holds 1921024
// bytes per chunk; a one-RIFF file with audio has idx1, one super index
// entry per stream and flags 0x810; ffprobe reads it.
TEST_F(AviMuxTest, OneRiffFileLayout)
{
    XHOST_REQUIRE_TOOL("ffprobe", "ffmpeg");
    const fs::path path = mDir / "one.avi";
    AviMux::AviMux mux;
    const int32_t sector = InitUYVY(mux, path, 64, 48);
    ASSERT_GT(sector, 0);
    EXPECT_EQ(kA % uint32_t(sector), 0u);
    EXPECT_EQ(mux.GetHeaderAreaSize(), 327680u);
    EXPECT_EQ(mux.GetAudioChunkCapacity(), 1921024u);

    const uint32_t frameBytes = 64 * 48 * 2;
    Aligned buffer(8192);
    std::vector<std::string> sums;
    for (uint32_t n = 0; n < 3; ++n) {
        FillFrame(buffer.get(), frameBytes, n);
        sums.push_back(Md5(buffer.get(), frameBytes));
        ASSERT_EQ(mux.WriteVideo(buffer.get(), frameBytes, uint32_t(buffer.size)), 0);
    }
    std::vector<uint8_t> audio(48000 * 4 / 2);
    for (size_t i = 0; i < audio.size(); ++i)
        audio[i] = uint8_t(i * 3);
    ASSERT_EQ(mux.WriteAudio(audio.data(), uint32_t(audio.size())), 0);
    ASSERT_EQ(mux.Close(), 0);

    const std::vector<uint8_t> head = riffwalk::ReadAt(path.string(), 329720, 8);
    ASSERT_EQ(head.size(), 8u);
    EXPECT_EQ(std::string(head.begin(), head.begin() + 4), "00db");
    EXPECT_EQ(Le32(head.data() + 4), frameBytes);
    FillFrame(buffer.get(), frameBytes, 0);
    EXPECT_EQ(riffwalk::ReadAt(path.string(), 329728, frameBytes),
              std::vector<uint8_t>(buffer.get(), buffer.get() + frameBytes));

    const std::vector<Chunk> chunks = riffwalk::Walk(path.string());
    EXPECT_TRUE(riffwalk::Find(chunks, "truncated").empty());
    ASSERT_EQ(riffwalk::Find(chunks, "RIFF").size(), 1u);
    EXPECT_EQ(riffwalk::Find(chunks, "RIFF")[0].type, "AVI ");
    EXPECT_EQ(riffwalk::Find(chunks, "RIFF")[0].size + 8, fs::file_size(path));
    const std::vector<Chunk> hdrl = riffwalk::Find(chunks, "LIST", "hdrl");
    ASSERT_EQ(hdrl.size(), 1u);
    EXPECT_EQ(hdrl[0].size, 327680u - 20);
    ASSERT_EQ(riffwalk::Find(chunks, "idx1").size(), 1u);
    EXPECT_EQ(riffwalk::Find(chunks, "idx1")[0].size, 16u * 4);
    EXPECT_EQ(riffwalk::Find(chunks, "00db").size(), 3u);
    EXPECT_EQ(riffwalk::Find(chunks, "01wb").size(), 1u);
    EXPECT_EQ(riffwalk::Find(chunks, "LIST", "odml").size(), 1u);

    const std::vector<uint8_t> avih = riffwalk::ReadAt(path.string(), 32, 56);
    EXPECT_EQ(Le32(avih.data()), 40000u);      // microseconds per frame
    EXPECT_EQ(Le32(avih.data() + 8), kA);      // padding granularity
    EXPECT_EQ(Le32(avih.data() + 12), 0x810u); // flags, even with audio
    EXPECT_EQ(Le32(avih.data() + 16), 3u);
    EXPECT_EQ(Le32(avih.data() + 24), 2u);
    EXPECT_EQ(Le32(avih.data() + 28), frameBytes);
    const std::vector<Chunk> indx = riffwalk::Find(chunks, "indx");
    ASSERT_EQ(indx.size(), 2u);
    for (const Chunk& c : indx) {
        const std::vector<uint8_t> x = riffwalk::ReadAt(path.string(), c.offset, 48);
        EXPECT_EQ(Le32(x.data() + 4), kA - 8);
        EXPECT_EQ(Le16(x.data() + 8), 4u);
        EXPECT_EQ(Le32(x.data() + 12), 1u) << "one entry per stream";
    }
    const std::vector<Chunk> ix = riffwalk::Find(chunks, "00ix");
    ASSERT_EQ(ix.size(), 1u);
    EXPECT_EQ(Le64(riffwalk::ReadAt(path.string(), indx[0].offset + 32, 8).data()), ix[0].offset);

    const xhost::ToolRun probe =
        xhost::RunTool("ffprobe", {"-v", "error", "-count_packets", "-show_entries",
                                   "stream=codec_name,pix_fmt,width,height,channels,sample_rate,nb_read_packets", "-of",
                                   "compact", path.string()});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    EXPECT_NE(probe.out.find("codec_name=rawvideo|width=64|height=48|pix_fmt=uyvy422|nb_read_packets=3"),
              std::string::npos)
        << probe.out;
    EXPECT_NE(probe.out.find("codec_name=pcm_s16le|sample_rate=48000|channels=2|"), std::string::npos) << probe.out;
    EXPECT_EQ(probe.err, "");
}

// Frames of odd size, the contract's 20 spare bytes, and a file closed
// without frames.
TEST_F(AviMuxTest, FrameSizesAndContracts)
{
    AviMux::AviMux mux;
    ASSERT_GT(InitUYVY(mux, mDir / "odd.avi", 64, 48, false), 0);
    Aligned buffer(kA);
    EXPECT_EQ(mux.WriteVideo(buffer.get(), kA - 21, kA), 0);
    EXPECT_THROW(mux.WriteVideo(buffer.get(), kA - 20, kA), std::exception);
    EXPECT_THROW(mux.WriteVideo(buffer.get(), 100, kA + 512), std::exception);
    Aligned wide(2 * kA);
    EXPECT_THROW(mux.WriteVideo(wide.get() + 512, 100, kA), std::exception);
    FillFrame(buffer.get(), 1001, 5);
    ASSERT_EQ(mux.WriteVideo(buffer.get(), 1001, kA), 0);
    EXPECT_EQ(mux.WriteAudio("ab", 2), -1) << "no audio stream";
    ASSERT_EQ(mux.Close(), 0);

    const std::string path = (mDir / "odd.avi").string();
    const std::vector<Chunk> chunks = riffwalk::Walk(path);
    EXPECT_TRUE(riffwalk::Find(chunks, "truncated").empty());
    const std::vector<Chunk> frames = riffwalk::Find(chunks, "00db");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].size, kA - 20);
    EXPECT_EQ(frames[1].size, 1002u) << "odd frames take the even size";
    EXPECT_EQ(frames[1].offset % kA, kA - 8);
    // The JUNK after the odd frame begins at the even size.
    const std::vector<uint8_t> after = riffwalk::ReadAt(path, frames[1].offset + 8 + 1002, 8);
    EXPECT_EQ(std::string(after.begin(), after.begin() + 4), "JUNK");
    EXPECT_EQ(Le32(after.data() + 4), kA - 1002 - 16);
    // idx1 and the standard index give the even size too.
    const Chunk idx1 = riffwalk::Find(chunks, "idx1").at(0);
    EXPECT_EQ(Le32(riffwalk::ReadAt(path, idx1.offset + 8 + 16 + 12, 4).data()), 1002u);
    EXPECT_EQ(Le32(riffwalk::ReadAt(path, idx1.offset + 8 + 16 + 8, 4).data()), uint32_t(frames[1].offset));

    AviMux::AviMux empty;
    const fs::path emptyPath = mDir / "empty.avi";
    ASSERT_GT(InitUYVY(empty, emptyPath, 64, 48), 0);
    ASSERT_EQ(empty.Close(), 0);
    const std::vector<Chunk> none = riffwalk::Walk(emptyPath.string());
    EXPECT_TRUE(riffwalk::Find(none, "truncated").empty());
    EXPECT_TRUE(riffwalk::Find(none, "00db").empty());
    EXPECT_TRUE(riffwalk::Find(none, "01wb").empty());
    const Chunk movi = riffwalk::Find(none, "LIST", "movi").at(0);
    std::vector<std::string> inMovi;
    for (const Chunk& c : none)
        if (c.offset > movi.offset && c.offset < movi.offset + 8 + movi.size && c.id != "JUNK")
            inMovi.push_back(c.id);
    EXPECT_EQ(inMovi, (std::vector<std::string>{"00ix", "01ix"}));
    EXPECT_EQ(riffwalk::Find(none, "00ix")[0].offset % kA, 0u);
    EXPECT_EQ(Le32(riffwalk::ReadAt(emptyPath.string(), 32 + 4, 4).data()), 0u) << "maximum bytes per second";
}

// Audio that exactly fills the chunk waits for the next call or Close; no
// empty chunk is written; a final chunk whose JUNK fill has no room takes
// one more unit and keeps its byte count.
TEST_F(AviMuxTest, AudioChunks)
{
    struct Case {
        uint32_t channels, bytesPerSample;
        std::vector<uint32_t> pieces;
        std::vector<uint32_t> chunkSizes;
        uint32_t lastUnits; // units of A the last chunk's block takes
    };
    const uint32_t cap = 1921024;
    const Case cases[] = {
        {2, 2, {cap / 2, cap / 2}, {cap}, cap / kA},
        {2, 2, {cap / 2, cap / 2, 4}, {cap, 4}, 1},
        {2, 2, {cap, 0, 8}, {cap, 8}, 1},
        {1, 1, {1001}, {1001}, 2}, // odd byte count
        {1, 1, {2036}, {2036}, 2}, // 12 bytes left: no room for JUNK fill
        {1, 1, {2040}, {2040}, 1}, // exactly 8 left: the empty JUNK chunk
        {1, 1, {2046}, {2046}, 2}, // 2 left
        {1, 1, {2048}, {2048}, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const fs::path path = mDir / ("audio" + std::to_string(n++) + ".avi");
        AviMux::AviMux mux;
        ASSERT_GT(mux.Init(U(path), true, c.channels, 0, c.bytesPerSample, 0, true, kUYVY, 25, 1, {16, 16}, 48000.0f,
                           kA, 10, false),
                  0);
        Aligned frame(kA);
        ASSERT_EQ(mux.WriteVideo(frame.get(), 512, kA), 0);
        for (uint32_t bytes : c.pieces) {
            std::vector<uint8_t> data(bytes, 0x5A);
            ASSERT_EQ(mux.WriteAudio(data.data(), bytes), 0);
        }
        ASSERT_EQ(mux.Close(), 0);
        const std::vector<Chunk> chunks = riffwalk::Walk(path.string());
        EXPECT_TRUE(riffwalk::Find(chunks, "truncated").empty());
        const std::vector<Chunk> audio = riffwalk::Find(chunks, "01wb");
        std::vector<uint32_t> sizes;
        sizes.reserve(audio.size());
        for (const Chunk& a : audio)
            sizes.push_back(a.size);
        EXPECT_EQ(sizes, c.chunkSizes);
        ASSERT_FALSE(audio.empty());
        // The next chunk after the last audio block starts on a unit.
        const Chunk& last = audio.back();
        const uint64_t data = last.offset + 8;
        EXPECT_EQ(data % kA, 0u);
        const Chunk* next = nullptr;
        for (const Chunk& x : chunks)
            if (x.offset > last.offset && x.id != "JUNK" && x.depth == last.depth) {
                next = &x;
                break;
            }
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->id, "00ix");
        // Block of the data, then the block that holds the next header slot.
        EXPECT_EQ(next->offset - data, uint64_t(c.lastUnits + 1) * kA);
    }
}

// The file system's block (statvfs f_bsize / st_blksize) that direct writes
// keep to, as the writer takes it.
uint64_t VolumeBlock(const fs::path& dir)
{
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || st.st_blksize < 512 || (st.st_blksize & (st.st_blksize - 1)) != 0)
        return 512;
    return std::min<uint64_t>(uint64_t(st.st_blksize), 65536);
}

// Whatever the frame and chunk sizes, every unbuffered request starts on
// the volume's block and all but the last end on one, each frame goes out
// in at most one request straight from its buffer, the requests cover the
// streamed part of the file once, back to back, and the file holds the
// same bytes as ever (the digests are of files the writer made before it
// kept to the block, when each request began 2048 bytes past one).
TEST_F(AviMuxTest, WriteRequestsKeepToTheVolumeBlock)
{
    struct Step {
        bool video;
        uint32_t bytes; // of audio; frames take the case's frame size
    };
    struct Case {
        const char* name;
        bool audio;
        uint32_t channels, bytesPerSample;
        uint32_t frameBytes, bufferBytes;
        std::vector<Step> steps;
        const char* md5;
    };
    const Step V{true, 0};
    const Case cases[] = {
        {"three-unit buffers, stereo chunks between",
         true,
         2,
         2,
         6000,
         3 * kA,
         {V, V, {false, 100000}, V, V, V, {false, 200000}, V, V, {false, 4004}, V},
         "d85ea7e5aa63bc7acf513a715b3967cf"},
        {"four-unit buffers, no audio", false, 0, 0, 8000, 4 * kA, {V, V, V, V, V}, "9b21b0ec164bdd1dae1ab0347b9c9662"},
        {"one-unit buffers, odd mono chunks",
         true,
         1,
         1,
         2001,
         kA,
         {V, {false, 1001}, V, {false, 60000}, V, {false, 2036}, V},
         "1d61b9eb54649ffa15cee4f21067e5f6"},
        {"audio only in the movie list", true, 2, 2, 0, 0, {{false, 500000}}, "20554dbe208ab77703b9d9fd1a2ce12f"},
    };
    const uint64_t block = VolumeBlock(mDir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = mDir / "aligned.avi";
        fs::remove(path);
        QDR::FileTestHook::Reset();
        QDR::FileTestHook::StartCounting();
        AviMux::AviMux mux;
        ASSERT_GT(mux.Init(U(path), c.audio, c.channels, 0, c.bytesPerSample, 0, true, kUYVY, 25, 1, {64, 48}, 48000.0f,
                           kA, 1, false),
                  0);
        Aligned buffer(std::max(c.bufferBytes, kA));
        uint32_t frame = 0, audioByte = 0;
        for (const Step& s : c.steps) {
            if (s.video) {
                FillFrame(buffer.get(), c.frameBytes, frame++);
                const size_t before = QDR::FileTestHook::Writes(U(path)).size();
                ASSERT_EQ(mux.WriteVideo(buffer.get(), c.frameBytes, c.bufferBytes), 0);
                EXPECT_LE(QDR::FileTestHook::Writes(U(path)).size(), before + 1) << "frame " << frame;
            } else {
                std::vector<uint8_t> audio(s.bytes);
                for (uint8_t& b : audio)
                    b = uint8_t(audioByte++ * 5 + 1);
                ASSERT_EQ(mux.WriteAudio(audio.data(), s.bytes), 0);
            }
        }
        ASSERT_EQ(mux.Close(), 0);
        std::vector<QDR::FileTestHook::WriteRecord> writes;
        for (const QDR::FileTestHook::WriteRecord& w : QDR::FileTestHook::Writes(U(path)))
            if (w.unbuffered)
                writes.push_back(w);
        QDR::FileTestHook::Reset();

        ASSERT_FALSE(writes.empty());
        uint64_t at = mux.GetHeaderAreaSize();
        for (size_t i = 0; i < writes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(writes[i].offset, at);
            EXPECT_EQ(writes[i].offset % block, 0u);
            if (i + 1 < writes.size()) {
                EXPECT_EQ((writes[i].offset + writes[i].bytes) % block, 0u);
            }
            EXPECT_EQ(writes[i].bytes % 512, 0u);
            at = writes[i].offset + writes[i].bytes;
        }
        EXPECT_EQ(at, fs::file_size(path)) << "every streamed byte reached the file";
        EXPECT_TRUE(riffwalk::Find(riffwalk::Walk(path.string()), "truncated").empty());
        EXPECT_EQ(FileMd5(path), c.md5);
    }
}

// A failed request ends the file's streaming: later frames, audio and
// Close fail without writing anything more, the reason stays the disk's.
TEST_F(AviMuxTest, FailedWriteFailsEverythingAfterIt)
{
    const fs::path path = mDir / "fails.avi";
    QDR::FileTestHook::StartCounting();
    QDR::FileTestHook::FailNth(QDR::FileTestHook::Operation::Write, 3, QDR::kResultFileDiskFull, U(path));
    AviMux::AviMux mux;
    ASSERT_GT(InitUYVY(mux, path, 64, 48), 0);
    Aligned buffer(4 * kA);
    int failedAt = -1;
    for (int n = 0; n < 8 && failedAt < 0; ++n)
        if (mux.WriteVideo(buffer.get(), 6000, 4 * kA) < 0)
            failedAt = n;
    ASSERT_GE(failedAt, 0) << "the armed failure was never reached";
    const uint64_t requests = QDR::FileTestHook::WriteCount(U(path));
    EXPECT_EQ(mux.WriteVideo(buffer.get(), 6000, 4 * kA), -1);
    std::vector<uint8_t> audio(1000000);
    EXPECT_EQ(mux.WriteAudio(audio.data(), uint32_t(audio.size())), 0) << "held in the chunk buffer";
    EXPECT_EQ(mux.WriteAudio(audio.data(), uint32_t(audio.size())), -1);
    EXPECT_LT(mux.Close(), 0);
    EXPECT_EQ(QDR::FileTestHook::WriteCount(U(path)), requests);
    EXPECT_EQ(QDR::File::LastWriteFailure(U(path)), QDR::kResultFileDiskFull);
    QDR::FileTestHook::Reset();
}

// With writes in flight the file is byte for byte the one written a
// request at a time, with no reserved block left past its end; each frame
// comes back once, in order, and only when the writer is done with it: a
// buffer spoiled as soon as it is back spoils no byte of the file. A failed
// request still gives every frame back and fails the file.
TEST_F(AviMuxTest, WritesInFlightMakeTheSameFile)
{
    struct Case {
        const char* name;
        uint32_t frames, frameBytes, bufferBytes;
        uint32_t audioEvery; // audio bytes after every frame; 0 none
        int failAt;          // the write request that fails; 0 none
    };
    const Case cases[] = {
        {"small frames, odd audio between", 40, 2001, kA, 1001, 0},
        {"one-MiB frames past two reserve steps", 140, 1u << 20, (1u << 20) + 4 * kA, 7000, 0},
        {"four-unit frames, no audio", 30, 8000, 4 * kA, 0, 0},
        {"a request fails", 60, 100000, 50 * kA, 3000, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string digest[2];
        for (const uint32_t inFlight : {1u, 2u}) {
            SCOPED_TRACE(inFlight);
            const fs::path path = mDir / ("inflight" + std::to_string(inFlight) + ".avi");
            if (c.failAt)
                QDR::FileTestHook::FailNth(QDR::FileTestHook::Operation::Write, c.failAt, QDR::kResultFileDiskFull,
                                           U(path));
            std::vector<std::unique_ptr<Aligned>> buffers;
            for (uint32_t n = 0; n < c.frames; ++n)
                buffers.push_back(std::make_unique<Aligned>(c.bufferBytes));
            std::mutex lock;
            std::vector<uint64_t> reports;
            uint64_t given = 0;
            bool early = false;
            {
                AviMux::AviMux mux;
                ASSERT_GT(mux.Init(U(path), c.audioEvery != 0, 1, 0, 1, 0, true, kUYVY, 25, 1, {64, 48}, 48000.0f, kA,
                                   1, false),
                          0);
                const bool async = mux.SetWritesInFlight(inFlight, [&](uint64_t count) {
                    std::lock_guard<std::mutex> hold(lock);
                    early = early || count > given;
                    for (uint64_t k = reports.empty() ? 0 : reports.back(); k < count && k < c.frames; ++k)
                        std::memset(buffers[k]->get(), 0xEE, c.bufferBytes);
                    reports.push_back(count);
                });
                EXPECT_EQ(async, inFlight > 1) << "direct writes on the build folder's file system";
                bool failed = false;
                std::vector<uint8_t> audio(c.audioEvery);
                for (uint32_t n = 0; n < c.frames; ++n) {
                    FillFrame(buffers[n]->get(), c.frameBytes, n);
                    {
                        std::lock_guard<std::mutex> hold(lock);
                        given = n + 1;
                    }
                    failed = mux.WriteVideo(buffers[n]->get(), c.frameBytes, c.bufferBytes) < 0 || failed;
                    for (uint32_t i = 0; i < c.audioEvery; ++i)
                        audio[i] = uint8_t(n * 3 + i);
                    if (c.audioEvery)
                        failed = mux.WriteAudio(audio.data(), c.audioEvery) < 0 || failed;
                }
                const int32_t closed = mux.Close();
                EXPECT_EQ(closed < 0 || failed, c.failAt != 0);
            }
            QDR::FileTestHook::Reset();
            EXPECT_FALSE(early) << "a frame came back before it was given";
            if (inFlight > 1) {
                ASSERT_FALSE(reports.empty());
                EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
                EXPECT_EQ(std::adjacent_find(reports.begin(), reports.end()), reports.end()) << "each frame once";
                EXPECT_EQ(reports.back(), c.frames) << "every frame back";
            }
            if (c.failAt)
                continue;
            EXPECT_TRUE(riffwalk::Find(riffwalk::Walk(path.string()), "truncated").empty());
            digest[inFlight - 1] = FileMd5(path);
        }
        if (!c.failAt) {
            EXPECT_EQ(digest[1], digest[0]);
        }
        fs::remove(mDir / "inflight1.avi");
        fs::remove(mDir / "inflight2.avi");
    }
}

// Init refuses a unit below 512 and an existing file; a unit of 2048
// works on the build folder's file system and on tmpfs.
TEST_F(AviMuxTest, InitOnBothFileSystems)
{
    for (const fs::path& dir : {mDir, ShmDir()}) {
        SCOPED_TRACE(dir.string());
        AviMux::AviMux mux;
        const int32_t sector = InitUYVY(mux, dir / "init.avi", 64, 48);
        ASSERT_GT(sector, 0);
        EXPECT_EQ(kA % uint32_t(sector), 0u);
        ASSERT_EQ(mux.Close(), 0);
        AviMux::AviMux again;
        EXPECT_EQ(InitUYVY(again, dir / "init.avi", 64, 48), -1) << "the file exists";
    }
    AviMux::AviMux small;
    EXPECT_EQ(small.Init(U(mDir / "small.avi"), false, 0, 0, 0, 0, true, kUYVY, 25, 1, {16, 16}, 0.0f, 256, 10, false),
              -1);
    EXPECT_FALSE(fs::exists(mDir / "small.avi"));
}

// Without video: a WAV file with the 68-byte extensible header that sox
// reads, whatever the channel count.
TEST_F(AviMuxTest, WavMode)
{
    XHOST_REQUIRE_TOOL("sox", "sox");
    struct Case {
        uint32_t channels, bytesPerSample, mask;
        int32_t type;
        const char* precision;
    };
    const Case cases[] = {{2, 2, 0, 0, "16-bit"}, {6, 3, 63, 0, "24-bit"}, {1, 4, 0, 1, "25-bit"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const fs::path path = mDir / ("wav" + std::to_string(n++) + ".wav");
        AviMux::AviMux mux;
        ASSERT_EQ(mux.Init(U(path), true, c.channels, c.mask, c.bytesPerSample, c.type, false, 0, 0, 0, {}, 44100.0f,
                           kA, 10, false),
                  0);
        const uint32_t bytes = 1000 * c.channels * c.bytesPerSample;
        std::vector<uint8_t> data(bytes, 0);
        ASSERT_EQ(mux.WriteAudio(data.data(), bytes / 2), 0);
        ASSERT_EQ(mux.WriteAudio(data.data(), bytes - bytes / 2), 0);
        Aligned frame(kA);
        EXPECT_EQ(mux.WriteVideo(frame.get(), 16, kA), -1) << "no video stream";
        ASSERT_EQ(mux.Close(), 0);
        EXPECT_EQ(fs::file_size(path), 68u + bytes);
        const std::vector<uint8_t> h = riffwalk::ReadAt(path.string(), 0, 68);
        EXPECT_EQ(Le32(h.data() + 4), bytes + 60);
        EXPECT_EQ(Le32(h.data() + 16), 40u);
        EXPECT_EQ(Le16(h.data() + 20), 0xFFFEu);
        EXPECT_EQ(Le32(h.data() + 40), c.mask);
        EXPECT_EQ(Le32(h.data() + 44), c.type == 1 ? 3u : 1u);
        EXPECT_EQ(Le32(h.data() + 64), bytes);
        const xhost::ToolRun info = xhost::RunTool("sox", {"--i", path.string()});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        EXPECT_NE(info.out.find("Channels       : " + std::to_string(c.channels) + "\n"), std::string::npos)
            << info.out;
        EXPECT_NE(info.out.find("Sample Rate    : 44100\n"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find(std::string("Precision      : ") + c.precision), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("= 1000 samples"), std::string::npos) << info.out;
    }
    AviMux::AviMux silent;
    EXPECT_THROW(silent.Init(U(mDir / "none.wav"), true, 0, 0, 2, 0, false, 0, 0, 0, {}, 44100.0f, kA, 10, false),
                 std::exception);
}

// Past the first RIFF's limit (on tmpfs): "AVIX" RIFFs with their own
// "00ix" and "01ix" and no further idx1, flags 0x910, counts over all
// RIFFs; ffprobe counts every packet and ffmpeg's framemd5 of every chunk
// equals what was written.
TEST_F(AviMuxTest, OpenDmlFileReadsBack)
{
    XHOST_REQUIRE_TOOL("ffprobe", "ffmpeg");
    XHOST_REQUIRE_TOOL("ffmpeg", "ffmpeg");
    // The file is about 1.1 GB; a small tmpfs cannot hold it.
    if (fs::space("/dev/shm").available < (uint64_t(3) << 29))
        GTEST_SKIP() << "/dev/shm has less than 1.5 GB free";
    const fs::path path = ShmDir() / "big.avi";
    AviMux::AviMux mux;
    ASSERT_GT(InitUYVY(mux, path, 64, 48), 0);
    // Small frames in 1 MiB buffers cross the limit after about 1000 frames.
    const uint32_t frameBytes = 64 * 48 * 2;
    const uint32_t frames = 1100;
    Aligned buffer(1 << 20);
    std::vector<std::string> videoSums;
    std::vector<uint8_t> audio(3840);
    std::vector<uint8_t> allAudio;
    for (uint32_t n = 0; n < frames; ++n) {
        FillFrame(buffer.get(), frameBytes, n);
        videoSums.push_back(Md5(buffer.get(), frameBytes));
        ASSERT_EQ(mux.WriteVideo(buffer.get(), frameBytes, uint32_t(buffer.size)), 0) << n;
        FillFrame(audio.data(), uint32_t(audio.size()), n + 7);
        ASSERT_EQ(mux.WriteAudio(audio.data(), uint32_t(audio.size())), 0);
        allAudio.insert(allAudio.end(), audio.begin(), audio.end());
    }
    ASSERT_EQ(mux.Close(), 0);
    EXPECT_GE(mux.GetRiffNumber(), 3u);
    EXPECT_EQ(FileMd5(path), "076ae117a69d788c3b8fe901650b2ea6") << "the bytes the writer has always made";

    const std::vector<Chunk> chunks = riffwalk::Walk(path.string());
    EXPECT_TRUE(riffwalk::Find(chunks, "truncated").empty());
    const std::vector<Chunk> riffs = riffwalk::Find(chunks, "RIFF");
    ASSERT_EQ(riffs.size(), 2u);
    EXPECT_EQ(riffs[0].type, "AVI ");
    EXPECT_EQ(riffs[1].type, "AVIX");
    EXPECT_LE(riffs[0].size, 0x3F000000u);
    EXPECT_EQ(riffwalk::Find(chunks, "idx1").size(), 1u);
    EXPECT_LT(riffwalk::Find(chunks, "idx1")[0].offset, riffs[1].offset);
    const std::vector<Chunk> vix = riffwalk::Find(chunks, "00ix"), aix = riffwalk::Find(chunks, "01ix");
    ASSERT_EQ(vix.size(), 2u);
    ASSERT_EQ(aix.size(), 2u);
    EXPECT_GT(vix[1].offset, riffs[1].offset);
    EXPECT_GT(aix[1].offset, riffs[1].offset);
    EXPECT_EQ(riffwalk::Find(chunks, "00db").size(), frames);

    const std::vector<uint8_t> avih = riffwalk::ReadAt(path.string(), 32, 56);
    EXPECT_EQ(Le32(avih.data() + 12), 0x910u);
    EXPECT_EQ(Le32(avih.data() + 16), frames);
    const std::vector<uint8_t> strh = riffwalk::ReadAt(path.string(), 108, 56);
    EXPECT_EQ(Le32(strh.data() + 32), frames) << "video stream length";
    const Chunk dmlh = riffwalk::Find(chunks, "dmlh").at(0);
    EXPECT_EQ(Le32(riffwalk::ReadAt(path.string(), dmlh.offset + 8, 4).data()), frames);
    // Super index entries: two per stream, durations over all frames.
    const Chunk vindx = riffwalk::Find(chunks, "indx").at(0);
    const std::vector<uint8_t> sx = riffwalk::ReadAt(path.string(), vindx.offset, 64);
    ASSERT_EQ(Le32(sx.data() + 12), 2u);
    EXPECT_EQ(Le64(sx.data() + 32), vix[0].offset);
    EXPECT_EQ(Le64(sx.data() + 48), vix[1].offset);
    EXPECT_EQ(Le32(sx.data() + 44) + Le32(sx.data() + 60), frames);
    // The second RIFF's standard index counts from that RIFF's start.
    const std::vector<uint8_t> ix = riffwalk::ReadAt(path.string(), vix[1].offset, 40);
    EXPECT_EQ(Le64(ix.data() + 20), riffs[1].offset);
    const Chunk firstInSecond = *std::find_if(
        chunks.begin(), chunks.end(), [&](const Chunk& c) { return c.id == "00db" && c.offset > riffs[1].offset; });
    EXPECT_EQ(Le32(ix.data() + 32), uint32_t(firstInSecond.offset + 8 - riffs[1].offset));

    const xhost::ToolRun probe =
        xhost::RunTool("ffprobe", {"-v", "error", "-count_packets", "-show_entries",
                                   "stream=codec_type,nb_read_packets", "-of", "compact", path.string()});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    EXPECT_NE(probe.out.find("codec_type=video|nb_read_packets=" + std::to_string(frames)), std::string::npos)
        << probe.out;
    EXPECT_NE(probe.out.find("codec_type=audio|nb_read_packets="), std::string::npos) << probe.out;

    const xhost::ToolRun md5 = xhost::RunTool(
        "ffmpeg", {"-v", "error", "-i", path.string(), "-map", "0:v", "-c", "copy", "-f", "framemd5", "-"});
    ASSERT_EQ(md5.exitCode, 0) << md5.err;
    std::istringstream lines(md5.out);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#')
            got.push_back(line.substr(line.rfind(',') + 2));
    EXPECT_EQ(got, videoSums);
    // The demuxer cuts PCM into packets of its own: the whole stream is compared.
    const xhost::ToolRun audioMd5 =
        xhost::RunTool("ffmpeg", {"-v", "error", "-i", path.string(), "-map", "0:a", "-c", "copy", "-f", "md5", "-"});
    ASSERT_EQ(audioMd5.exitCode, 0) << audioMd5.err;
    EXPECT_EQ(audioMd5.out, "MD5=" + Md5(allAudio.data(), allAudio.size()) + "\n");
}

} // namespace
