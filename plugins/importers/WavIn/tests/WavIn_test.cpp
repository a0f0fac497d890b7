// WavIn through IngestHost's module and guarded entry, on files made by sox
// and ffmpeg at test time and hand-edited ones, compared with sox's own
// decoding; and its file reader on the host's suites.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "../../AudioBlockReader/tests/ImporterTestSupport.h"
#include "AudioCompression/AudioCompression.h"
#include "IngestHost/HostSuites.h"
#include "IngestHost/ImportedFileServices.h"
#include "IngestHost/ImporterFactory.h"
#include "QDR/ClassFactory.h"
#include "KLX/KLX.h"
#include "QDR/File.h"
#include "QDR/Module.h"
#include "WavFileReader.h"

namespace {

using namespace importertest;

const Environment sEnvironment;

uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
uint16_t LE16At(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
size_t FindChunk(const std::vector<uint8_t>& b, const char* id, size_t from = 12)
{
    for (size_t at = from; at + 8 <= b.size();) {
        if (std::memcmp(b.data() + at, id, 4) == 0)
            return at;
        const uint32_t size = Le32(b, at + 4);
        at += 8 + size + (size & 1);
    }
    return std::string::npos;
}

// The threads of this process, from /proc/self/task.
int TaskCount()
{
    // A sanitizer's runtime starts a thread of its own with the first thread
    // the program makes: one made and joined first keeps it out of the
    // counts the tests compare.
    static const bool settled = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)settled;
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        ::closedir(d);
    }
    return n;
}

// Waits until the process has `n` threads: a joined thread leaves the
// task list a moment after its join returns.
bool WaitForTaskCount(int n)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (TaskCount() != n) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class WavInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        IngestHost::Initialize();
        // The codec libraries behind the compression stand-in stay loaded
        // with this executable: their start-up allocations are not freed
        // when the last plug-in using them is unloaded.
        acmTestResetDrivers();
        ASSERT_EQ(Ingest::ImporterModule::Load(U16(WAVIN_PLUGIN), mModule), QDR::kSuccess);
        KLX::SetFeatureEnabled(KLX::FeatureID::MultipleSequences, false);
    }
    void TearDown() override
    {
        KLX::SetFeatureEnabled(KLX::FeatureID::MultipleSequences, false);
        mModule.reset();
        IngestHost::Shutdown();
    }
    std::string Sox(const std::string& name, const std::string& options, int channels = 2, int rate = 44100,
                    double seconds = 0.05)
    {
        std::string tones;
        for (int c = 0; c < channels; ++c)
            tones += " sine " + std::to_string(220 * (c + 1));
        std::string path = mDir.File(name);
        RunTool("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " " + options + " '" + path +
                    "' synth " + std::to_string(seconds) + tones + " gain -3",
                "sox");
        return path;
    }
    Ingest::ImporterModule::Ptr mModule;
    TempDir mDir;
};

struct Decoded {
    int32_t info = -1;
    ImportFileInfoRecord record{};
    std::vector<std::vector<float>> samples;
};

Decoded DecodeAll(Ingest::ImporterModule::Ptr module, const std::string& path, int32_t stream = 0)
{
    Decoded d;
    ImporterFile f(std::move(module));
    if (f.Open(path) != 0)
        return d;
    d.info = f.Info(stream);
    d.record = f.info;
    if (d.info == 0 || d.info == 18 || d.info == 19) {
        EXPECT_EQ(f.Read(0, uint32_t(+f.info.audioDuration), d.samples), 0);
    }
    return d;
}

TEST_F(WavInTest, ResourcesAndFormat)
{
    EXPECT_EQ(mModule->GetImporterCode(), IMPORT_FOURCC('W', 'A', 'V', 'E'));
    ImportFormatRecord rec{};
    ASSERT_EQ(mModule->CallEntry(kImportSelGetFormat, nullptr, &rec), 0);
    EXPECT_EQ(+rec.fileType, IMPORT_FOURCC('W', 'A', 'V', 'E'));
    EXPECT_EQ(+rec.flags, 0xE604u);
    EXPECT_STREQ(rec.name, "Windows WAVE audio file");
    EXPECT_STREQ(rec.shortName, "Windows Waveform");
    EXPECT_EQ(std::memcmp(rec.extensions, "wav\0\0", 5), 0);
    EXPECT_EQ(+mModule->GetInitRecord().capability[(68 - 4) / 4], 1);
    EXPECT_EQ(+mModule->GetInitRecord().capability[(72 - 4) / 4], 1);
}

// Uncompressed layouts equal sox's floats; compressed ones are within one
// 16-bit code value of sox's decoding, ADPCM of ffmpeg's (the decoders of
// the compression stand-in; sox's ADPCM decoders round differently).
TEST_F(WavInTest, DecodesLikeSox)
{
    struct Case {
        std::string name, options;
        int32_t sampleType, access;
        float tolerance;
        int channels = 2, rate = 44100;
        bool ffmpegReference = false;
    };
    const float code = 1.0f / 32768.0f + 1e-7f;
    const Case cases[] = {
        {"u8.wav", "-b 8 -e unsigned-integer", kImportSample_Unsigned8, 4, 0.0f},
        {"s16.wav", "-b 16", kImportSample_16LE, 4, 0.0f},
        {"s24.wav", "-b 24", kImportSample_24LE, 4, 0.0f}, // extensible, mask 0x3: unmapped
        {"s32.wav", "-b 32", kImportSample_32LE, 4, 1e-7f},
        {"f32.wav", "-b 32 -e floating-point", kImportSample_Float, 4, 0.0f},
        {"f64.wav", "-b 64 -e floating-point", kImportSample_Other, 4, 1e-7f},
        {"ima.wav", "-e ima-adpcm", kImportSample_Compressed, 5, code, 2, 44100, true},
        {"msadpcm.wav", "-e ms-adpcm", kImportSample_Compressed, 5, code, 2, 44100, true},
        {"alaw.wav", "-e a-law", kImportSample_Compressed, 5, code, 1, 8000},
        {"ulaw.wav", "-e u-law", kImportSample_Compressed, 5, code, 1, 8000},
    };
    for (const Case& c : cases) {
        const std::string path = Sox(c.name, c.options, c.channels, c.rate);
        const Decoded d = DecodeAll(mModule, path);
        ASSERT_EQ(d.info, 0) << c.name;
        EXPECT_EQ(+d.record.audioSampleType, c.sampleType) << c.name;
        EXPECT_EQ(+d.record.audioAccess, c.access) << c.name;
        EXPECT_EQ(+d.record.audioSampleRate, float(c.rate)) << c.name;
        EXPECT_EQ(+d.record.audioChannels, c.channels) << c.name;
        std::vector<float> want = c.ffmpegReference ? FfmpegFloats(path) : SoxFloats(path);
        ASSERT_GE(want.size(), size_t(+d.record.audioDuration) * size_t(c.channels)) << c.name;
        want.resize(size_t(d.record.audioDuration) * size_t(c.channels));
        ExpectSamplesEqual(d.samples, want, size_t(c.channels), c.tolerance, c.name);
    }
    EXPECT_EQ(DecodeAll(mModule, Sox("gsm.wav", "-e gsm-full-rate", 1, 8000)).info, 30);
}

TEST_F(WavInTest, ExtensibleChannelMasks)
{
    const std::string six = mDir.File("six.wav");
    RunTool("ffmpeg -loglevel error -y -f lavfi -i "
            "\"aevalsrc=0.1*sin(600*t)|0.2*sin(900*t)|0.3*sin(1200*t)|0.4*sin(1500*t)|0.5*sin(1800*t)|0.6*sin(2100*t):"
            "c=5.1:s=48000:d=0.05\" -c:a pcm_s16le '" +
                six + "'",
            "ffmpeg");
    ASSERT_EQ(Le32(ReadBytes(six), 40), 0x3Fu);
    const std::vector<float> want = SoxFloats(six);
    Decoded d = DecodeAll(mModule, six);
    ASSERT_EQ(d.info, 0);
    ASSERT_EQ(+d.record.audioChannels, 6);
    // File order FL FR FC LFE BL BR; outputs L R BL BR C LFE.
    const int source[6] = {0, 1, 4, 5, 2, 3};
    for (int out = 0; out < 6; ++out)
        for (size_t i = 0; i < d.samples[0].size(); i += 37)
            ASSERT_EQ(d.samples[size_t(out)][i], want[i * 6 + size_t(source[out])]) << out << " " << i;

    // A stereo file with mask 0x5 (left, centre): six outputs.
    const std::string stereo = Sox("lc.wav", "-b 24");
    std::vector<uint8_t> b = ReadBytes(stereo);
    ASSERT_EQ(Le32(b, 40), 0x3u);
    PutLe32(b, 40, 0x5);
    WriteBytes(stereo, b);
    const std::vector<float> st = SoxFloats(stereo);
    d = DecodeAll(mModule, stereo);
    ASSERT_EQ(d.info, 0);
    ASSERT_EQ(+d.record.audioChannels, 6);
    for (size_t i = 0; i < d.samples[0].size(); i += 13) {
        EXPECT_EQ(d.samples[0][i], st[2 * i]);
        EXPECT_EQ(d.samples[4][i], st[2 * i + 1]);
        for (int silent : {1, 2, 3, 5})
            EXPECT_EQ(d.samples[size_t(silent)][i], 0.0f);
    }
}

TEST_F(WavInTest, HandEditedFiles)
{
    const std::string base = Sox("base.wav", "-b 16", 1, 8000, 0.1);
    const std::vector<uint8_t> orig = ReadBytes(base);
    const std::vector<float> want = SoxFloats(base);
    const size_t data = FindChunk(orig, "data");
    ASSERT_NE(data, std::string::npos);

    // "RIFF" size 0xFFFFFFFF: walked to the end of the file.
    std::vector<uint8_t> b = orig;
    PutLe32(b, 4, 0xFFFFFFFF);
    WriteBytes(mDir.File("big.wav"), b);
    Decoded d = DecodeAll(mModule, mDir.File("big.wav"));
    ASSERT_EQ(d.info, 0);
    ExpectSamplesEqual(d.samples, want, 1, 0.0f, "riff size");

    // Two "data" chunks: the second is read.
    b = orig;
    const std::vector<uint8_t> first = {'d', 'a', 't', 'a', 4, 0, 0, 0, 0x11, 0x22, 0x33, 0x44};
    b.insert(b.begin() + long(data), first.begin(), first.end());
    PutLe32(b, 4, uint32_t(b.size() - 8));
    WriteBytes(mDir.File("two.wav"), b);
    d = DecodeAll(mModule, mDir.File("two.wav"));
    ASSERT_EQ(d.info, 0);
    ExpectSamplesEqual(d.samples, want, 1, 0.0f, "two data chunks");

    // Zero channels and a block alignment of 0: 34.
    for (const auto& [offset, what] : {std::pair{22, "channels"}, std::pair{32, "block alignment"}}) {
        b = orig;
        b[size_t(offset)] = 0;
        b[size_t(offset) + 1] = 0;
        WriteBytes(mDir.File("zero.wav"), b);
        EXPECT_EQ(DecodeAll(mModule, mDir.File("zero.wav")).info, 34) << what;
    }

    // 12-bit samples in 16-bit containers read as 16-bit.
    b = orig;
    b[34] = 12;
    WriteBytes(mDir.File("twelve.wav"), b);
    d = DecodeAll(mModule, mDir.File("twelve.wav"));
    ASSERT_EQ(d.info, 0);
    EXPECT_EQ(+d.record.audioSampleType, kImportSample_16LE);
    ExpectSamplesEqual(d.samples, want, 1, 0.0f, "12-bit");

    // A "fmt " chunk of 2000 bytes: its first 1024 are kept, nothing overruns.
    b = orig;
    PutLe32(b, 16, 2000);
    b.insert(b.begin() + 36, 2000 - 16, 0xAB);
    PutLe32(b, 4, uint32_t(b.size() - 8));
    WriteBytes(mDir.File("fmt2000.wav"), b);
    d = DecodeAll(mModule, mDir.File("fmt2000.wav"));
    ASSERT_EQ(d.info, 0);
    ExpectSamplesEqual(d.samples, want, 1, 0.0f, "large fmt");

    // No "data" chunk: 29.
    b = orig;
    std::memcpy(b.data() + data, "dat_", 4);
    WriteBytes(mDir.File("nodata.wav"), b);
    EXPECT_EQ(DecodeAll(mModule, mDir.File("nodata.wav")).info, 29);
}

// The "data" size against the bytes the file holds: a size past them (a
// damaged one, or a file cut short) is held to them, so no silence is made
// up; a streamed file's 0xFFFFFFFF or 0 reads to the end of the file.
TEST_F(WavInTest, DataSizeHeldToTheFile)
{
    const std::string base = Sox("held.wav", "-b 16", 2, 8000, 0.1);
    const std::vector<uint8_t> orig = ReadBytes(base);
    const std::vector<float> want = SoxFloats(base);
    const size_t data = FindChunk(orig, "data");
    ASSERT_NE(data, std::string::npos);
    const uint32_t frames = Le32(orig, data + 4) / 4;
    ASSERT_EQ(size_t(frames) * 2, want.size());
    struct Case {
        const char* name;
        int64_t riff, size; // -1: as written
        size_t cut;         // bytes taken off the end
        uint32_t frames;
    };
    const Case cases[] = {
        {"size 0x7FFFFFFF", -1, 0x7FFFFFFF, 0, frames},
        {"size 0x80000000", -1, 0x80000000u, 0, frames},
        {"size one frame over", -1, frames * 4 + 4, 0, frames},
        {"cut short by 100 frames", -1, -1, 400, frames - 100},
        {"cut inside a frame", -1, -1, 402, frames - 101},
        {"streamed, 0xFFFFFFFF", 0xFFFFFFFF, 0xFFFFFFFF, 0, frames},
        {"streamed, 0", 0, 0, 0, frames},
        {"streamed, 0 in the data only", -1, 0, 0, frames},
        {"size under the data", -1, 40, 0, 10},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = orig;
        if (c.riff >= 0)
            PutLe32(b, 4, uint32_t(c.riff));
        if (c.size >= 0)
            PutLe32(b, data + 4, uint32_t(c.size));
        b.resize(b.size() - c.cut);
        WriteBytes(mDir.File("edited.wav"), b);
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(mDir.File("edited.wav")), 0) << c.name;
        ASSERT_EQ(f.Info(), 0) << c.name;
        EXPECT_EQ(+f.info.audioDuration, int64_t(c.frames)) << c.name;
        if (+f.info.audioDuration != int64_t(c.frames))
            continue;
        std::vector<std::vector<float>> got;
        ASSERT_EQ(f.Read(0, c.frames, got), 0) << c.name;
        ExpectSamplesEqual(got, std::vector<float>(want.begin(), want.begin() + 2 * long(c.frames)), 2, 0.0f, c.name);
    }

    // A "data" chunk of size 0 with another chunk right after it is empty.
    std::vector<uint8_t> b(orig.begin(), orig.begin() + long(data) + 8);
    PutLe32(b, data + 4, 0);
    const std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
    b.insert(b.end(), list.begin(), list.end());
    PutLe32(b, 4, uint32_t(b.size() - 8));
    WriteBytes(mDir.File("empty.wav"), b);
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(mDir.File("empty.wav")), 0);
    ASSERT_EQ(f.Info(), 0);
    EXPECT_EQ(+f.info.audioDuration, 0);
}

// Builds a compressed file with a "KzMk" count in its format chunk (after
// the format's own extra bytes) and optional chunks after the data.
std::vector<uint8_t> WithFrameCount(const std::vector<uint8_t>& src, uint32_t frames, const std::vector<uint8_t>& after)
{
    std::vector<uint8_t> b = src;
    const size_t fmt = FindChunk(b, "fmt ");
    const uint32_t size = Le32(b, fmt + 4);
    const uint16_t extra = uint16_t(b[fmt + 8 + 16] | b[fmt + 8 + 17] << 8);
    const size_t at = fmt + 8 + 18 + extra;
    std::vector<uint8_t> kz = {'K', 'z', 'M', 'k', 0, 0, 0, 0};
    PutLe32(kz, 4, frames);
    b.insert(b.begin() + long(at), kz.begin(), kz.end());
    // Anything the chunk held past the extra bytes stays after the count.
    PutLe32(b, fmt + 4, size + 8);
    b.insert(b.end(), after.begin(), after.end());
    PutLe32(b, 4, uint32_t(b.size() - 8));
    return b;
}

TEST_F(WavInTest, CompressedFrameCountsAndTheEndOfTheData)
{
    const std::string src = Sox("ima.wav", "-e ima-adpcm", 1, 8000, 0.2);
    const std::vector<float> want = FfmpegFloats(src);
    const std::vector<uint8_t> orig = ReadBytes(src);

    // A "KzMk" count of 44100 is held to what the data's blocks decode to
    // (at most the last block's rest over the decoded length); a smaller
    // count stands.
    const size_t fmt = FindChunk(orig, "fmt ");
    const uint32_t blockAlign = LE16At(orig, fmt + 8 + 12);
    const uint32_t dataBytes = Le32(orig, FindChunk(orig, "data") + 4);
    const uint32_t perBlock = (blockAlign - 4) * 2 + 1; // IMA ADPCM, mono
    const uint32_t blocks = (dataBytes + blockAlign - 1) / blockAlign;
    ASSERT_GE(blocks * perBlock, want.size());
    WriteBytes(mDir.File("kz.wav"), WithFrameCount(orig, 44100, {}));
    {
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(mDir.File("kz.wav")), 0);
        ASSERT_EQ(f.Info(), 0);
        EXPECT_EQ(+f.info.audioDuration, int64_t(blocks * perBlock));
        std::vector<std::vector<float>> got;
        ASSERT_EQ(f.Read(0, uint32_t(want.size()), got), 0);
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_NEAR(got[0][i], want[i], 1.0f / 32768.0f + 1e-7f) << i;
    }
    WriteBytes(mDir.File("kz100.wav"), WithFrameCount(orig, 100, {}));
    {
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(mDir.File("kz100.wav")), 0);
        ASSERT_EQ(f.Info(), 0);
        EXPECT_EQ(+f.info.audioDuration, 100);
    }

    // A metadata chunk after the data is never decoded as audio.
    std::vector<uint8_t> junk = {'L', 'I', 'S', 'T', 200, 0, 0, 0, 'I', 'N', 'F', 'O'};
    junk.resize(8 + 200, 0x5A);
    WriteBytes(mDir.File("kzmeta.wav"), WithFrameCount(orig, 44100, junk));
    {
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(mDir.File("kzmeta.wav")), 0);
        ASSERT_EQ(f.Info(), 0);
        std::vector<std::vector<float>> got;
        ASSERT_EQ(f.Read(0, 4000, got), 0);
        for (size_t i = want.size(); i < 4000; ++i)
            ASSERT_EQ(got[0][i], 0.0f) << i;
    }
}

// ADPCM files as ffmpeg writes them: the length is the 'fact' chunk's
// sample count, not the estimate from the average byte rate (which is far
// off for these files); without the chunk the estimate is held to what the
// blocks decode to.
TEST_F(WavInTest, CompressedLengthFromTheFactChunk)
{
    struct Case {
        const char* codec;
        int channels, rate;
        double seconds;
    };
    const Case cases[] = {
        {"adpcm_ima_wav", 1, 22050, 2.036},
        {"adpcm_ms", 1, 22050, 2.036},
        {"adpcm_ima_wav", 2, 44100, 2.0},
        {"adpcm_ms", 2, 44100, 2.0},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.codec) + " " + std::to_string(c.channels) + "ch";
        const std::string path = mDir.File(std::string(c.codec) + std::to_string(c.channels) + ".wav");
        ASSERT_TRUE(RunTool("ffmpeg -loglevel error -y -f lavfi -i 'sine=frequency=440:sample_rate=" +
                                std::to_string(c.rate) + ":duration=" + std::to_string(c.seconds) + "' -ac " +
                                std::to_string(c.channels) + " -c:a " + c.codec + " '" + path + "'",
                            "ffmpeg"));
        std::vector<uint8_t> bytes = ReadBytes(path);
        const size_t fact = FindChunk(bytes, "fact");
        ASSERT_NE(fact, std::string::npos) << label;
        // The encoder's count of whole blocks: the source's length within a block.
        const uint32_t count = Le32(bytes, fact + 8);
        EXPECT_NEAR(double(count), c.seconds * c.rate, 2048.0) << label;
        {
            ImporterFile f(mModule);
            ASSERT_EQ(f.Open(path), 0) << label;
            ASSERT_EQ(f.Info(), 0) << label;
            EXPECT_EQ(+f.info.audioDuration, int64_t(count)) << label;
        }
        // The chunk renamed: the byte-rate estimate of the format, held to
        // what the blocks decode to where it is longer (the encoder's count
        // and at most the last block's rest).
        std::memcpy(bytes.data() + fact, "junk", 4);
        const size_t fmt = FindChunk(bytes, "fmt ");
        const uint32_t avg = Le32(bytes, fmt + 8 + 8);
        const uint32_t data = Le32(bytes, FindChunk(bytes, "data") + 4);
        const int64_t estimate = int64_t(std::trunc(double(c.rate) * (double(data) / double(avg)) + 0.5));
        WriteBytes(mDir.File("nofact.wav"), bytes);
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(mDir.File("nofact.wav")), 0) << label;
        ASSERT_EQ(f.Info(), 0) << label;
        if (estimate <= int64_t(count)) {
            EXPECT_EQ(+f.info.audioDuration, estimate) << label;
        } else {
            EXPECT_GE(+f.info.audioDuration, int64_t(count)) << label;
            EXPECT_LE(+f.info.audioDuration, std::min<int64_t>(estimate, int64_t(count) + 2048)) << label;
        }
    }
}

// (The compression stand-in decodes mono and stereo only, so the
// four-channel file is PCM, extensible without a channel mask.)
TEST_F(WavInTest, MonoStreamsOfAFourChannelFile)
{
    const std::string src = Sox("four.wav", "-b 16", 4, 8000, 0.05);
    std::vector<uint8_t> b = ReadBytes(src);
    ASSERT_EQ(LE16At(b, 20), 0xFFFE);
    PutLe32(b, 40, 0);
    WriteBytes(src, b);
    KLX::SetFeatureEnabled(KLX::FeatureID::MultipleSequences, true);
    for (int32_t index = 0; index < 4; ++index) {
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(src), 0);
        EXPECT_EQ(f.Info(index), index < 3 ? 18 : 19) << index;
        EXPECT_EQ(+f.info.audioChannels, 1);
        char text[256] = "untouched";
        ImportInfoTextRecord rec{};
        rec.privateData = f.access.privateData;
        rec.text = text;
        ASSERT_EQ(f.Call(kImportSelGetInfoText, nullptr, &rec), 0);
        EXPECT_STREQ(text, index < 3 ? "Source image contains 4 channels of audio." : "untouched") << index;
    }
}

TEST_F(WavInTest, RangeCopies)
{
    const std::string src = Sox("u8.wav", "-b 8 -e unsigned-integer", 1, 8000, 0.1);
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(src), 0);
    ASSERT_EQ(f.Info(), 0);
    ImportCopyQueryRecord q{};
    q.privateData = f.access.privateData;
    EXPECT_EQ(f.Call(kImportSelCanCopyRange, &q, nullptr), 0);
    struct Case {
        int32_t first, count;
        uint32_t data, riff;
        size_t size;
    };
    for (const Case& c : {Case{10, 3, 3, 40, 48}, Case{0, 0, 0, 36, 44}}) {
        const std::string dst = mDir.File("copy.wav");
        const std::u16string dst16 = U16(dst);
        ImportCopyRecord rec{};
        rec.privateData = f.access.privateData;
        rec.firstFrame = c.first;
        rec.frameCount = c.count;
        rec.destinationPath = dst16.c_str();
        ASSERT_EQ(f.Call(kImportSelCopyRange, &f.access, &rec), 0);
        const std::vector<uint8_t> b = ReadBytes(dst);
        ASSERT_EQ(b.size(), c.size);
        EXPECT_EQ(Le32(b, 4), c.riff);
        EXPECT_EQ(Le32(b, 40), c.data);
        std::string out;
        EXPECT_TRUE(RunTool("sox --i -s '" + dst + "'", "sox", &out));
        EXPECT_EQ(std::stoi(out), c.count);
    }

    // A progress function that stops at once leaves a valid file of the
    // first block.
    const std::string longSrc = Sox("long.wav", "-b 16", 1, 8000, 300.0);
    ImporterFile g(mModule);
    ASSERT_EQ(g.Open(longSrc), 0);
    ASSERT_EQ(g.Info(), 0);
    const std::string dst = mDir.File("stopped.wav");
    const std::u16string dst16 = U16(dst);
    ImportCopyRecord rec{};
    rec.privateData = g.access.privateData;
    rec.frameCount = int32_t(g.info.audioDuration);
    rec.destinationPath = dst16.c_str();
    int calls = 0;
    rec.progress = [](int32_t, int32_t, void* user) -> int32_t {
        ++*static_cast<int*>(user);
        return 0;
    };
    rec.progressData = &calls;
    ASSERT_EQ(g.Call(kImportSelCopyRange, &g.access, &rec), 0);
    EXPECT_EQ(calls, 1);
    std::string out;
    ASSERT_TRUE(RunTool("sox --i -s '" + dst + "'", "sox", &out));
    EXPECT_EQ(std::stoi(out), 1 << 20);

    // An extensible 24-bit source gives a file sox and ffprobe accept.
    const std::string ext = Sox("ext24.wav", "-b 24");
    ImporterFile h(mModule);
    ASSERT_EQ(h.Open(ext), 0);
    ASSERT_EQ(h.Info(), 0);
    const std::string extCopy = mDir.File("ext24copy.wav");
    const std::u16string extCopy16 = U16(extCopy);
    ImportCopyRecord er{};
    er.privateData = h.access.privateData;
    er.firstFrame = 5;
    er.frameCount = 101;
    er.destinationPath = extCopy16.c_str();
    ASSERT_EQ(h.Call(kImportSelCopyRange, &h.access, &er), 0);
    ASSERT_TRUE(RunTool("sox --i -s '" + extCopy + "'", "sox", &out));
    EXPECT_EQ(std::stoi(out), 101);
    EXPECT_TRUE(RunTool("ffprobe -v error '" + extCopy + "'", "ffmpeg"));
    const std::vector<float> a = SoxFloats(ext), b = SoxFloats(extCopy);
    ASSERT_EQ(b.size(), 202u);
    for (size_t i = 0; i < b.size(); ++i)
        ASSERT_EQ(b[i], a[10 + i]) << i;
    const std::vector<uint8_t> bytes = ReadBytes(extCopy);
    EXPECT_EQ(Le32(bytes, 4), 101u * 6 + 60); // whole 40-byte format chunk

    // Null private data writes nothing.
    const std::u16string none = U16(mDir.File("none.wav"));
    er.privateData = nullptr;
    er.destinationPath = none.c_str();
    EXPECT_EQ(h.Call(kImportSelCopyRange, &h.access, &er), 0);
    EXPECT_FALSE(std::filesystem::exists(mDir.File("none.wav")));
}

TEST_F(WavInTest, MetadataAndTimecodeRoundTrip)
{
    const std::string src = Sox("meta.wav", "-b 16", 1, 8000, 0.05);
    ImporterFile f(mModule);
    f.access.openMode = 1;
    ASSERT_EQ(f.Open(src), 0);
    ASSERT_EQ(f.Info(), 0);

    std::vector<uint8_t> bext(602, 0);
    std::memcpy(bext.data(), "A test description", 18);
    ImportMetadataRecord set{};
    set.privateData = f.access.privateData;
    set.chunkCode = IMPORT_FOURCC('b', 'e', 'x', 't');
    set.byteCount = uint32_t(bext.size());
    set.buffer = bext.data();
    ASSERT_EQ(f.Call(kImportSelSetMetadata, f.Slot(), &set), 0);

    std::string exif;
    ASSERT_TRUE(RunTool("exiftool -s -Description '" + src + "'", "libimage-exiftool-perl", &exif));
    EXPECT_NE(exif.find("A test description"), std::string::npos) << exif;

    ImportMetadataRecord get{};
    get.privateData = f.access.privateData;
    get.chunkCode = IMPORT_FOURCC('b', 'e', 'x', 't');
    ASSERT_EQ(f.Call(kImportSelGetMetadata, f.Slot(), &get), 0); // null buffer: the size
    EXPECT_EQ(+get.byteCount, 602u);
    std::vector<uint8_t> small(10);
    get.buffer = small.data();
    get.byteCount = 10;
    EXPECT_NE(f.Call(kImportSelGetMetadata, f.Slot(), &get), 0);
    EXPECT_EQ(+get.byteCount, 602u);
    std::vector<uint8_t> back(602);
    get.buffer = back.data();
    get.byteCount = 602;
    ASSERT_EQ(f.Call(kImportSelGetMetadata, f.Slot(), &get), 0);
    EXPECT_EQ(back, bext);
    get.privateData = nullptr;
    EXPECT_EQ(f.Call(kImportSelGetMetadata, f.Slot(), &get), 5);

    ImportTimecodeRecord tc{};
    tc.privateData = f.access.privateData;
    std::strcpy(tc.reelName, "REEL-NAME-LONGER-THAN-17");
    std::strcpy(tc.timecode, "01:02:03:04");
    std::strcpy(tc.scale, "25");
    std::strcpy(tc.description, "desc");
    std::memset(tc.comment, 'c', sizeof tc.comment); // no NUL in the field
    ASSERT_EQ(f.Call(kImportSelSetTimecode, f.Slot(), &tc), 0);
    ImportTimecodeRecord out{};
    out.privateData = f.access.privateData;
    ASSERT_EQ(f.Call(kImportSelGetTimecode, f.Slot(), &out), 0);
    EXPECT_STREQ(out.reelName, "REEL-NAME-LONGER-");
    EXPECT_STREQ(out.timecode, "01:02:03:04");
    EXPECT_STREQ(out.scale, "25");
    EXPECT_STREQ(out.description, "desc");
    EXPECT_EQ(std::string(out.comment), std::string(255, 'c'));

    int64_t closed = -1;
    EXPECT_EQ(f.Call(kImportSelGetTimecode, &closed, &out), 33);
}

// The file reader on the host's suites: blocks shared through the frame
// cache, zeros past the end, the shared worker's lifetime.
class WavFileReaderTest : public WavInTest, public ::testing::WithParamInterface<bool> {};

// On /tmp (tmpfs: the buffered fallback) and in the build folder (a disk
// file system: direct I/O).
TEST_P(WavFileReaderTest, BlocksAndWorker)
{
    TempDir local;
    const std::string folder =
        GetParam() ? std::filesystem::current_path().string() + "/wavreader-" + std::to_string(::getpid())
                   : local.Path();
    std::filesystem::create_directories(folder);
    struct Cleanup {
        std::string folder;
        bool remove;
        ~Cleanup()
        {
            std::error_code ec;
            if (remove)
                std::filesystem::remove_all(folder, ec);
        }
    } cleanup{folder, GetParam()};
    const std::string path = folder + "/blocks.bin";
    std::vector<uint8_t> bytes(3 * 1024 * 1024 + 1000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 31 + (i >> 16));
    WriteBytes(path, bytes);
    // The worker of an earlier test goes first.
    wavin::WavFileReader::StopWorker();
    const uint32_t startedBefore = wavin::WavFileReader::WorkersStarted();
    EXPECT_FALSE(wavin::WavFileReader::WorkerRunning());

    const int32_t key = 4242 + (GetParam() ? 1000 : 0);
    for (int32_t k = key; k < key + 3; ++k)
        IngestHost::FrameCache::Purge(k);
    auto make = [&](wavin::WavFileReader& r, int32_t fileKey) {
        r.Init(U16(path), fileKey, IngestHost::GetVOviCacheSuite(), IngestHost::GetVOviCreatorSuite(),
               IngestHost::GetVOviSuite(), IngestHost::GetVOvi2Suite(), 1 << 20);
        return r.Open(QDR::File::kAccessRead, QDR::File::kShareRead);
    };
    auto a = std::make_unique<wavin::WavFileReader>();
    ASSERT_EQ(make(*a, key), 0);
    EXPECT_EQ(a->Open(1, 1), 99);
    // Opening starts no thread; the first block read from the disk asks
    // for the next ones ahead, which starts the worker.
    EXPECT_FALSE(wavin::WavFileReader::WorkerRunning());
    std::vector<uint8_t> got(4000);
    EXPECT_EQ(a->ReadBytes(0, 0, got.data()), 99);
    // Spanning blocks 0 and 1.
    const int64_t at = (1 << 20) - 2000;
    ASSERT_EQ(a->ReadBytes(at, 4000, got.data()), 0);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + at));
    EXPECT_TRUE(wavin::WavFileReader::WorkerRunning());
    EXPECT_EQ(wavin::WavFileReader::WorkersStarted(), startedBefore + 1);
    // The end of the file: zeros past it.
    const int64_t tail = int64_t(bytes.size()) - 1000;
    ASSERT_EQ(a->ReadBytes(tail, 4000, got.data()), 0);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 1000, bytes.begin() + tail));
    EXPECT_TRUE(std::all_of(got.begin() + 1000, got.end(), [](uint8_t v) { return v == 0; }));

    // A second reader of the file reads the cached blocks, starts no worker.
    QDR::FileTestHook::StartCounting();
    auto b = std::make_unique<wavin::WavFileReader>();
    ASSERT_EQ(make(*b, key), 0);
    ASSERT_EQ(b->ReadBytes(at, 4000, got.data()), 0);
    ASSERT_EQ(a->ReadBytes(at + 10, 100, got.data()), 0);
    EXPECT_EQ(QDR::FileTestHook::ReadCount(U16(path)), 0u);
    QDR::FileTestHook::Reset();
    a.reset();
    b.reset();

    // The worker outlives the last close: readers opened, read and closed
    // after it start none of their own.
    for (uint32_t round = 0; round < 3; ++round) {
        auto c = std::make_unique<wavin::WavFileReader>();
        ASSERT_EQ(make(*c, key), 0);
        ASSERT_EQ(c->ReadBytes(at, 4000, got.data()), 0);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + at));
    }
    EXPECT_TRUE(wavin::WavFileReader::WorkerRunning());
    EXPECT_EQ(wavin::WavFileReader::WorkersStarted(), startedBefore + 1);

    // Stopped (the shut-down), it is joined; the next read-ahead starts one
    // again, with a reader still open across the stop reading on.
    auto d = std::make_unique<wavin::WavFileReader>();
    ASSERT_EQ(make(*d, key + 1), 0);
    ASSERT_EQ(d->ReadBytes(0, 4000, got.data()), 0);
    wavin::WavFileReader::StopWorker();
    EXPECT_FALSE(wavin::WavFileReader::WorkerRunning());
    for (int64_t block = 1; block <= 3; ++block) {
        SCOPED_TRACE(block);
        ASSERT_EQ(d->ReadBytes(block << 20, 1000, got.data()), 0);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + 1000, bytes.begin() + (block << 20)));
    }
    ASSERT_EQ(d->ReadBytes(0, 4000, got.data()), 0);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin()));
    d.reset();
    IngestHost::FrameCache::Purge(key);
    IngestHost::FrameCache::Purge(key + 1);
    auto e = std::make_unique<wavin::WavFileReader>();
    ASSERT_EQ(make(*e, key + 2), 0);
    ASSERT_EQ(e->ReadBytes(0, 4000, got.data()), 0);
    EXPECT_TRUE(wavin::WavFileReader::WorkerRunning());
    EXPECT_EQ(wavin::WavFileReader::WorkersStarted(), startedBefore + 2);
    e.reset();
    IngestHost::FrameCache::Purge(key + 2);
    wavin::WavFileReader::StopWorker();
    EXPECT_FALSE(wavin::WavFileReader::WorkerRunning());
}

// A file shorter than a block is held in one block of its own size (in
// whole disk blocks), not the full block: every byte as in the file, zeros
// past its end.
TEST_P(WavFileReaderTest, ShortFileHoldsABlockOfItsSize)
{
    TempDir local;
    const std::string folder =
        GetParam() ? std::filesystem::current_path().string() + "/wavshort-" + std::to_string(::getpid())
                   : local.Path();
    std::filesystem::create_directories(folder);
    struct Cleanup {
        std::string folder;
        bool remove;
        ~Cleanup()
        {
            std::error_code ec;
            if (remove)
                std::filesystem::remove_all(folder, ec);
        }
    } cleanup{folder, GetParam()};
    const std::string path = folder + "/short.bin";
    std::vector<uint8_t> bytes(176444); // a second of 44.1 kHz 16-bit stereo with its header
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + (i >> 10));
    WriteBytes(path, bytes);
    IngestHost::FrameCache::Purge(0);
    {
        wavin::WavFileReader r;
        r.Init(U16(path), 4343 + (GetParam() ? 1000 : 0), IngestHost::GetVOviCacheSuite(),
               IngestHost::GetVOviCreatorSuite(), IngestHost::GetVOviSuite(), IngestHost::GetVOvi2Suite(), 1 << 20);
        ASSERT_EQ(r.Open(QDR::File::kAccessRead, QDR::File::kShareRead), 0);
        std::vector<uint8_t> got(bytes.size(), 0xEE);
        constexpr uint32_t kChunk = 32768;
        for (size_t at = 0; at < got.size(); at += kChunk)
            ASSERT_EQ(r.ReadBytes(int64_t(at), uint32_t(std::min<size_t>(kChunk, got.size() - at)), &got[at]), 0);
        EXPECT_EQ(got, bytes);
        EXPECT_GE(IngestHost::FrameCache::GetCachedBytes(), bytes.size());
        EXPECT_LT(IngestHost::FrameCache::GetCachedBytes(), bytes.size() + 65536);
        std::vector<uint8_t> tail(4000, 0xEE);
        ASSERT_EQ(r.ReadBytes(int64_t(bytes.size()) - 1000, 4000, tail.data()), 0);
        EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 1000, bytes.end() - 1000));
        EXPECT_TRUE(std::all_of(tail.begin() + 1000, tail.end(), [](uint8_t v) { return v == 0; }));
    }
    IngestHost::FrameCache::Purge(4343);
}

// A sequential pass reads ahead on the worker: every byte as in the file,
// each block read from the file once, and a block read ahead before a seek
// away is served from the cache afterwards.
TEST_P(WavFileReaderTest, ReadAheadReadsEachBlockOnce)
{
    TempDir local;
    const std::string folder =
        GetParam() ? std::filesystem::current_path().string() + "/wavahead-" + std::to_string(::getpid())
                   : local.Path();
    std::filesystem::create_directories(folder);
    struct Cleanup {
        std::string folder;
        bool remove;
        ~Cleanup()
        {
            std::error_code ec;
            if (remove)
                std::filesystem::remove_all(folder, ec);
        }
    } cleanup{folder, GetParam()};
    const std::string path = folder + "/ahead.bin";
    constexpr uint32_t kBlock = 1 << 20;
    std::vector<uint8_t> bytes(5 * kBlock + 777);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 13 + (i >> 12));
    WriteBytes(path, bytes);
    // The frame cache is the process's: each folder's run takes keys of its
    // own, or the second run is served what the first left cached.
    auto make = [&](wavin::WavFileReader& r, int32_t key) {
        r.Init(U16(path), key + (GetParam() ? 1000 : 0), IngestHost::GetVOviCacheSuite(),
               IngestHost::GetVOviCreatorSuite(), IngestHost::GetVOviSuite(), IngestHost::GetVOvi2Suite(), kBlock);
        return r.Open(QDR::File::kAccessRead, QDR::File::kShareRead);
    };

    QDR::FileTestHook::StartCounting();
    {
        wavin::WavFileReader r;
        ASSERT_EQ(make(r, 5151), 0);
        std::vector<uint8_t> got(bytes.size() + 100, 0xEE);
        constexpr uint32_t kChunk = 32768;
        for (size_t at = 0; at < got.size(); at += kChunk)
            ASSERT_EQ(r.ReadBytes(int64_t(at), uint32_t(std::min<size_t>(kChunk, got.size() - at)), &got[at]), 0);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), got.begin()));
        EXPECT_TRUE(std::all_of(got.begin() + bytes.size(), got.end(), [](uint8_t v) { return v == 0; }));
    }
    EXPECT_EQ(QDR::FileTestHook::ReadCount(U16(path)), 6u);

    // Block 0 from the file starts blocks 1 to 4 ahead, all in flight at
    // once; the jump to the last block (which starts nothing ahead) lands
    // them in the cache, so reading them afterwards touches no file.
    QDR::FileTestHook::Reset();
    QDR::FileTestHook::StartCounting();
    {
        wavin::WavFileReader r;
        ASSERT_EQ(make(r, 5152), 0);
        std::vector<uint8_t> got(4000);
        ASSERT_EQ(r.ReadBytes(10, 4000, got.data()), 0);
        ASSERT_EQ(r.ReadBytes(5 * int64_t(kBlock) + 5, 700, got.data()), 0);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + 700, bytes.begin() + 5 * kBlock + 5));
        const uint64_t before = QDR::FileTestHook::ReadCount(U16(path));
        EXPECT_EQ(before, 6u);
        for (int64_t block = 1; block <= 4; ++block) {
            SCOPED_TRACE(block);
            ASSERT_EQ(r.ReadBytes(block * kBlock + 99, 4000, got.data()), 0);
            EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + block * kBlock + 99));
            EXPECT_EQ(QDR::FileTestHook::ReadCount(U16(path)), before);
        }
    }
    QDR::FileTestHook::Reset();
}
INSTANTIATE_TEST_SUITE_P(Folders, WavFileReaderTest, ::testing::Values(false, true));

// Adding many short sources opens and closes each: neither starts a thread
// (a short file reads no block ahead), through the plug-in and the reader.
TEST_F(WavInTest, OpensAndClosesStartNoThread)
{
    const std::string path = Sox("short.wav", "-b 16", 2, 44100, 0.1);
    const int threads = TaskCount();
    for (int round = 0; round < 200; ++round) {
        ImporterFile f(mModule);
        // One file, one key: the other tests' keys stay theirs.
        f.access.fileKey = 7000001;
        ASSERT_EQ(f.Open(path), 0);
        ASSERT_EQ(f.Info(), 0);
        std::vector<std::vector<float>> got;
        ASSERT_EQ(f.Read(0, 1000, got), 0);
        ASSERT_EQ(TaskCount(), threads) << round;
    }
    EXPECT_EQ(TaskCount(), threads);

    wavin::WavFileReader::StopWorker();
    const uint32_t started = wavin::WavFileReader::WorkersStarted();
    std::vector<uint8_t> header(44);
    // Keys of their own, far from those the host's files were given.
    constexpr int32_t kKey = 7000000;
    for (int round = 0; round < 1000; ++round) {
        wavin::WavFileReader r;
        r.Init(U16(path), kKey, IngestHost::GetVOviCacheSuite(), IngestHost::GetVOviCreatorSuite(),
               IngestHost::GetVOviSuite(), IngestHost::GetVOvi2Suite(), 1 << 20);
        ASSERT_EQ(r.Open(QDR::File::kAccessRead, QDR::File::kShareRead), 0);
        ASSERT_EQ(r.ReadBytes(0, uint32_t(header.size()), header.data()), 0);
        ASSERT_EQ(std::memcmp(header.data(), "RIFF", 4), 0);
        // Each round reads from the disk, as a new source would.
        IngestHost::FrameCache::Purge(kKey);
    }
    EXPECT_EQ(wavin::WavFileReader::WorkersStarted(), started);
    EXPECT_FALSE(wavin::WavFileReader::WorkerRunning());
}

// A pass over a source of several blocks reads ahead on the worker; it
// lives on after the last close and the plug-in's shut-down joins it, so
// the process is back to its threads before it.
TEST_F(WavInTest, ShutDownJoinsTheReadAheadWorker)
{
    const std::string path = Sox("long.wav", "-b 16", 2, 44100, 8.0); // 1.4 MB: two blocks
    const std::vector<float> want = SoxFloats(path);
    const int threads = TaskCount();
    {
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(path), 0);
        ASSERT_EQ(f.Info(), 0);
        EXPECT_EQ(TaskCount(), threads);
        std::vector<std::vector<float>> got;
        ASSERT_EQ(f.Read(0, uint32_t(+f.info.audioDuration), got), 0);
        ExpectSamplesEqual(got, want, 2, 1e-6f, "long.wav");
        EXPECT_EQ(TaskCount(), threads + 1);
    }
    EXPECT_EQ(TaskCount(), threads + 1);
    mModule->Shutdown();
    EXPECT_TRUE(WaitForTaskCount(threads)) << TaskCount() << " threads, " << threads << " before";
}

TEST_F(WavInTest, CommonSelectors)
{
    for (int32_t s : {2, 6, 56})
        EXPECT_EQ(mModule->CallEntry(s, nullptr, nullptr), 3) << s;
    EXPECT_EQ(mModule->CallEntry(28, nullptr, nullptr), 100);
    EXPECT_EQ(mModule->CallEntry(36, nullptr, nullptr), 101);
    ImportFormatRecord rec;
    std::memset(&rec, 0xEE, sizeof rec);
    EXPECT_EQ(mModule->CallEntry(kImportSelGetFormat, reinterpret_cast<void*>(1), &rec), 301);
    for (size_t i = 0; i < sizeof rec; ++i)
        ASSERT_EQ(reinterpret_cast<uint8_t*>(&rec)[i], 0xEE);

    const std::string path = Sox("c.wav", "-b 16");
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(path), 0);
    EXPECT_NE(f.SlotValue(), 0);
    ASSERT_EQ(f.Info(), 0);
    std::vector<std::vector<float>> got;
    ASSERT_EQ(f.Read(0, 10, got, kImportSelResetAudio), 0);
    ASSERT_EQ(f.Read(7, 10, got, kImportSelReadNextAudio), 0);
    const std::vector<float> want = SoxFloats(path);
    EXPECT_EQ(got[0][0], want[0]);
    EXPECT_EQ(f.Call(kImportSelCloseFile, f.Slot(), +f.access.privateData), 0);
    EXPECT_EQ(f.SlotValue(), -1);
    EXPECT_EQ(f.Call(kImportSelCloseFile, f.Slot(), +f.access.privateData), 0);
    EXPECT_EQ(f.Open(mDir.File("missing.wav")), 31);
}

// The seam: a WAV file opened through IngestHost's factory offers copy,
// metadata, timecode and info text through the host's own interface.
TEST_F(WavInTest, ServicesThroughTheHost)
{
    ASSERT_EQ(IngestHost::LoadImporter(U16(WAVIN_PLUGIN)), QDR::kSuccess);
    const std::string src = Sox("host.wav", "-b 16", 1, 8000, 0.5);
    auto factory = QDR::CreateClassInstanceRef<Zq::IImporterFactory>(Zq::kMediaInfoFactoryClassID);
    ASSERT_TRUE(factory);
    BE::Deprecated::IMediaInfoRef info;
    bool pending = true;
    Kvx::BinaryData xmp;
    Zq::PropertyTextMap props;
    ASSERT_EQ(factory->OpenFile(U16(src), qelmediatypes::kFrameRate_VideoNTSC, qelmediatypes::kFrameRate_Audio32000,
                                BE::FrameRect(0, 0, 720, 480), qelmediatypes::kPixelAspectRatio_Square, false, pending,
                                info, xmp, props, true),
              0);
    BE::IImporterInstanceRef inst = info->GetImporterInstance();
    QDR::InterfaceRef<Zq::IImportedFileServices> services;
    ASSERT_EQ(inst->QueryInterface(Zq::IImportedFileServices::kIID, reinterpret_cast<void**>(services.Receive())), 0);
    ASSERT_TRUE(services);
    Zq::IImportedFileServices::CopySpan adjusted;
    EXPECT_EQ(services->CanCopyRange({100, 1000, 1}, adjusted), 0);
    const std::string dst = mDir.File("hostcopy.wav");
    int calls = 0;
    EXPECT_EQ(services->CopyRange({100, 1000, 1}, {}, U16(dst),
                                  [&](int32_t done, int32_t total) {
                                      ++calls;
                                      EXPECT_EQ(total, 1000);
                                      return done > 0;
                                  }),
              0);
    EXPECT_EQ(calls, 1);
    std::string frames;
    ASSERT_TRUE(RunTool("sox --i -s '" + dst + "'", "sox", &frames));
    EXPECT_EQ(std::stoi(frames), 1000);
    std::vector<uint8_t> bytes;
    EXPECT_NE(services->GetMetadata(IMPORT_FOURCC('b', 'e', 'x', 't'), bytes), 0); // none yet, read-only file
    ImportTimecodeRecord tc{};
    EXPECT_EQ(services->GetTimecodeRecord(tc), 0);
    std::string text = "x";
    EXPECT_EQ(services->GetInfoText(text), 0);
    EXPECT_EQ(text, ""); // not a mono stream
}

} // namespace
