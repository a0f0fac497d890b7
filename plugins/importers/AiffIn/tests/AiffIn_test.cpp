// AiffIn through IngestHost's module and guarded entry: files made by sox
// and ffmpeg at test time and a few hand-built ones, compared with sox's
// own decoding.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "../../AudioBlockReader/tests/ImporterTestSupport.h"
#include "KLX/KLX.h"
#include "QDR/Module.h"
#include "qelcore/SafeSave.h"

namespace {

using namespace importertest;

// A namespace-scope object, so its constructor runs during static initialisation, ahead of the
// tests.
const Environment sEnvironment;

// Each test gets its own loaded module and its own temporary directory.
class AiffInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        IngestHost::Initialize();
        ASSERT_EQ(Ingest::ImporterModule::Load(U16(AIFFIN_PLUGIN), mModule), QDR::kSuccess);
        // With this feature on, the importer offers one mono stream per channel. It is switched
        // off before and after each test, so a test that turns it on cannot change the results of
        // the next.
        KLX::SetFeatureEnabled(KLX::FeatureID::MultipleSequences, false);
    }
    void TearDown() override
    {
        KLX::SetFeatureEnabled(KLX::FeatureID::MultipleSequences, false);
        // The module goes before the host is shut down, the reverse of the order in SetUp.
        mModule.reset();
        IngestHost::Shutdown();
    }
    // Makes a file whose format follows from the extension of `name` and from `options`. Each
    // channel has its own pitch (220 Hz, 440 Hz and so on), so swapped channels show up in a
    // comparison. The default 0.05 seconds at 44100 Hz are 2205 frames.
    std::string Sox(const std::string& name, const std::string& options, int channels = 2, double seconds = 0.05)
    {
        std::string tones;
        for (int c = 0; c < channels; ++c)
            tones += " sine " + std::to_string(220 * (c + 1));
        std::string path = mDir.File(name);
        RunTool("sox -n -r 44100 -c " + std::to_string(channels) + " " + options + " '" + path + "' synth " +
                    std::to_string(seconds) + tones + " gain -3",
                "sox");
        return path;
    }
    // Makes a mono tone. The container is forced to AIFF, so the codec alone decides which kind of
    // samples it holds.
    std::string Ffmpeg(const std::string& name, const std::string& codec)
    {
        std::string path = mDir.File(name);
        RunTool("ffmpeg -loglevel error -y -f lavfi -i sine=d=0.05 -c:a " + codec + " -f aiff '" + path + "'",
                "ffmpeg");
        return path;
    }
    Ingest::ImporterModule::Ptr mModule;
    TempDir mDir;
};

// A hand-built AIFF or AIFC: "COMM" of `commSize` bytes (18 or 22+) and an
// "SSND" chunk of 16-bit-container samples of value i per sample index.
std::vector<uint8_t> HandBuilt(const char* form, int16_t channels, uint32_t frames, int16_t bits, uint32_t commSize,
                               uint32_t compression, uint32_t bytesPerSample)
{
    std::vector<uint8_t> b;
    auto put32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(uint8_t(v >> s));
    };
    auto put16 = [&](uint16_t v) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    };
    b.insert(b.end(), {'F', 'O', 'R', 'M'});
    // A placeholder; the size is filled in at the end, once the length is known.
    put32(0);
    b.insert(b.end(), form, form + 4);
    b.insert(b.end(), {'C', 'O', 'M', 'M'});
    put32(commSize);
    put16(uint16_t(channels));
    put32(frames);
    put16(uint16_t(bits));
    // The sample rate in the 80-bit extended form that AIFF uses. Tests that read it back expect
    // 44100.
    const uint8_t rate[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    b.insert(b.end(), rate, rate + 10);
    // Bytes 18 to 21 of the chunk carry the compression code, highest byte first: byte 18 takes a
    // shift of 24 and byte 21 a shift of 0. Further bytes are zero, and with a commSize of 18
    // nothing is written.
    for (uint32_t i = 18; i < commSize; ++i)
        b.push_back(i < 22 ? uint8_t(compression >> (8 * (21 - i))) : 0);
    if (commSize & 1)
        b.push_back(0);
    // A negative channel count is taken as zero, so the "-1 channels" file gets an empty sound
    // chunk instead of a huge one.
    const uint32_t data = frames * uint32_t(channels > 0 ? channels : 0) * bytesPerSample;
    b.insert(b.end(), {'S', 'S', 'N', 'D'});
    put32(8 + data);
    put32(0);
    put32(0);
    // Each byte is seven times its index, modulo 256. In 16-bit mono, sample 7 is made of bytes 14
    // and 15, which are 98 and 105, and so reads as 0x6269.
    for (uint32_t i = 0; i < data; ++i)
        b.push_back(uint8_t(i * 7));
    // Leaves out the form's id and size field. 20 mono frames of 2 bytes with an 18-byte "COMM"
    // make 94 bytes and a form size of 86.
    const uint32_t formSize = uint32_t(b.size() - 8);
    for (int s = 0; s < 4; ++s)
        b[4 + s] = uint8_t(formSize >> (24 - 8 * s));
    return b;
}

TEST_F(AiffInTest, ResourcesAndFormat)
{
    EXPECT_EQ(mModule->GetImporterCode(), IMPORT_FOURCC('A', 'I', 'F', 'C'));
    ImportFormatRecord rec;
    // The fill pattern makes a field that the importer leaves unset differ from what is expected
    // below.
    std::memset(&rec, 0xEE, sizeof rec);
    ASSERT_EQ(mModule->CallEntry(kImportSelGetFormat, reinterpret_cast<void*>(0), &rec), 0);
    // The unary plus yields a temporary value, so the macro's reference parameters do not bind to
    // the record's field itself. The same is done for record fields throughout these tests.
    EXPECT_EQ(+rec.fileType, IMPORT_FOURCC('A', 'I', 'F', 'F'));
    EXPECT_EQ(+rec.flags, 0xE004u);
    EXPECT_STREQ(rec.name, "Macintosh Audio AIFF");
    EXPECT_STREQ(rec.shortName, "Audio Interchange");
    // Compared as memory, because a string comparison would stop at the NUL after "aif".
    EXPECT_EQ(std::memcmp(rec.extensions, "aif\0aiff\0\0", 10), 0);
    EXPECT_EQ(+rec.extra0, 1);
    EXPECT_EQ(+rec.extra1, IMPORT_FOURCC('A', 'I', 'F', 'C'));
    const ImportInitRecord& init = mModule->GetInitRecord();
    EXPECT_EQ(+init.capability[(52 - 4) / 4], 5);
    EXPECT_EQ(+init.capability[(68 - 4) / 4], 1);
    EXPECT_EQ(+init.capability[(72 - 4) / 4], 1);
}

// Every supported layout decodes to sox's floats.
TEST_F(AiffInTest, DecodesLikeSox)
{
    struct Case {
        std::string name, options;
        int32_t sampleType;
        float tolerance; // sox keeps 32-bit integers to float precision
    };
    const Case cases[] = {
        {"s8.aif", "-b 8", kImportSample_Signed8, 0.0f},
        {"s16.aif", "-b 16", kImportSample_16BE, 0.0f},
        {"s24.aif", "-b 24", kImportSample_24BE, 0.0f},
        {"s32.aif", "-b 32", kImportSample_32BE, 1e-7f},
        {"none.aifc", "-b 16 -e signed-integer", kImportSample_16BE, 0.0f},
        {"fl32.aifc", "-b 32 -e floating-point", kImportSample_FloatBE, 0.0f},
    };
    // Each round goes the host's way: open, ask for the info, then read. The info call must come
    // before the read because it builds the reader.
    for (const Case& c : cases) {
        const std::string path = Sox(c.name, c.options);
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(path), 0) << c.name;
        EXPECT_EQ(f.SlotValue(), 1);
        ASSERT_EQ(f.Info(), 0) << c.name;
        EXPECT_EQ(+f.info.audioSampleType, c.sampleType) << c.name;
        EXPECT_EQ(+f.info.audioChannels, 2);
        EXPECT_EQ(+f.info.audioSampleRate, 44100.0f);
        EXPECT_EQ(+f.info.hasAudio, 1);
        EXPECT_EQ(+f.info.reserved736, 1);
        const std::vector<float> want = SoxFloats(path);
        // sox's floats are interleaved, so a stereo file has half as many frames as values.
        ASSERT_EQ(+f.info.audioDuration, int64_t(want.size() / 2)) << c.name;
        std::vector<std::vector<float>> got;
        ASSERT_EQ(f.Read(0, uint32_t(+f.info.audioDuration), got), 0);
        ExpectSamplesEqual(got, want, 2, c.tolerance, c.name);
    }
}

TEST_F(AiffInTest, EightChannelsGiveTheFirstSix)
{
    const std::string path = Sox("eight.aif", "-b 16", 8);
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(f.Info(), 0);
    ASSERT_EQ(+f.info.audioChannels, 6);
    const std::vector<float> want = SoxFloats(path);
    const size_t frames = want.size() / 8;
    std::vector<std::vector<float>> got;
    ASSERT_EQ(f.Read(0, uint32_t(frames), got), 0);
    // The importer gives six planar channels while sox's output still interleaves all eight, hence
    // the stride of 8. Every 97th frame is compared.
    for (size_t c = 0; c < 6; ++c)
        for (size_t i = 0; i < frames; i += 97)
            EXPECT_EQ(got[c][i], want[i * 8 + c]) << c << " " << i;
}

TEST_F(AiffInTest, MonoStreamsOfAFourChannelFile)
{
    const std::string path = Sox("four.aif", "-b 16", 4);
    const std::vector<float> want = SoxFloats(path);
    KLX::SetFeatureEnabled(KLX::FeatureID::MultipleSequences, true);
    // Channel 1 is a stream with more to come (18) and channel 3 is the last of the four (19).
    for (const auto& [index, result] : {std::pair{1, 18}, std::pair{3, 19}}) {
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(path), 0);
        EXPECT_EQ(f.Info(index), result) << index;
        ASSERT_EQ(+f.info.audioChannels, 1);
        std::vector<std::vector<float>> got;
        ASSERT_EQ(f.Read(100, 10, got), 0);
        // Frame 100 of four interleaved channels starts at value 400, so the two streams must give
        // values 401 and 403.
        EXPECT_EQ(got[0][0], want[100 * 4 + size_t(index)]) << index;
    }
}

TEST_F(AiffInTest, ReadsAtTheEnd)
{
    const std::string path = Sox("end.aif", "-b 16");
    const std::vector<float> want = SoxFloats(path);
    const int64_t total = int64_t(want.size() / 2);
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(f.Info(), 0);
    std::vector<std::vector<float>> got;
    // The read starts 10 frames before the end and asks for 100. It still succeeds: the first 10
    // frames are sound and the other 90 must be silence.
    ASSERT_EQ(f.Read(total - 10, 100, got), 0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(got[c][i], i < 10 ? want[size_t(total - 10 + i) * 2 + c] : 0.0f) << c << " " << i;
    // A start beyond the end is not padded but answered with result 1.
    EXPECT_EQ(f.Read(total + 1, 10, got), 1);

    // Sequential reads: 29 resets to frame 0, 30 continues.
    ASSERT_EQ(f.Read(500, 10, got, kImportSelReadNextAudio), 0);
    ASSERT_EQ(f.Read(0, 10, got, kImportSelResetAudio), 0);
    // The 999 has no effect, because a sequential read puts its own position into the request.
    // After the reset this one starts at frame 0.
    ASSERT_EQ(f.Read(999, 10, got, kImportSelReadNextAudio), 0);
    EXPECT_EQ(got[0][0], want[0]);
    ASSERT_EQ(f.Read(999, 10, got, kImportSelReadNextAudio), 0);
    // The previous read took 10 frames, so this one starts at frame 10, which is value 20 in
    // interleaved stereo.
    EXPECT_EQ(got[0][0], want[20]);
}

// Little-endian PCM ('sowt', ffmpeg's AIFF-C for 16-bit samples) is an
// audio format the importer does not take; IMA ADPCM a compression.
TEST_F(AiffInTest, CompressedAifcIsRefused)
{
    const std::tuple<const char*, const char*, int32_t> cases[] = {
        {"sowt.aifc", "pcm_s16le", kImportResultUnsupportedLayout},
        {"ima4.aifc", "adpcm_ima_qt", kImportResultUnsupportedCompression},
    };
    for (const auto& [name, codec, result] : cases) {
        const std::string path = Ffmpeg(name, codec);
        ImporterFile f(mModule);
        // Opening succeeds even for types that are not taken, since the headers are first read
        // when the info is asked for.
        ASSERT_EQ(f.Open(path), 0);
        EXPECT_EQ(f.Info(), result) << name;
    }
    // ffmpeg's big-endian AIFF reads like sox's.
    const std::string path = Ffmpeg("be.aif", "pcm_s16be");
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(f.Info(), 0);
    const std::vector<float> want = SoxFloats(path);
    std::vector<std::vector<float>> got;
    // The file is mono, so the number of values is also the number of frames.
    ASSERT_EQ(f.Read(0, uint32_t(want.size()), got), 0);
    ExpectSamplesEqual(got, want, 1, 0.0f, "ffmpeg");
}

TEST_F(AiffInTest, HandBuiltFiles)
{
    struct Case {
        const char* what;
        const char* form;
        int16_t channels;
        int16_t bits;
        uint32_t commSize;
        uint32_t compression;
        int32_t result;
        int32_t sampleType;
    };
    // In the first case "COMM" ends before any compression code and the "SSND" id follows at once.
    // Taken for a code, that id would have the file refused. The 12-bit case expects 16-bit
    // samples because (12 + 7) / 8 gives 2 bytes. Result 2 is the bad-file result.
    const Case cases[] = {
        {"AIFC with an 18-byte COMM", "AIFC", 1, 16, 18, 0, 0, kImportSample_16BE},
        {"12-bit AIFF", "AIFF", 1, 12, 18, 0, 0, kImportSample_16BE},
        {"zero channels", "AIFF", 0, 16, 18, 0, 2, 0},
        {"-1 channels", "AIFF", -1, 16, 18, 0, 2, 0},
        {"zero bits", "AIFF", 1, 0, 18, 0, 2, 0},
        {"another form", "WAVE", 1, 16, 18, 0, 2, 0},
    };
    for (const Case& c : cases) {
        const std::string path = mDir.File("hand.aif");
        // The container stays at 2 bytes whatever depth the case states.
        WriteBytes(path, HandBuilt(c.form, c.channels, 20, c.bits, c.commSize, c.compression, 2));
        ImporterFile f(mModule);
        // Broken files open as well; the fault is reported by the info call that follows.
        ASSERT_EQ(f.Open(path), 0) << c.what;
        ASSERT_EQ(f.Info(), c.result) << c.what;
        if (c.result != 0)
            continue;
        EXPECT_EQ(+f.info.audioSampleType, c.sampleType) << c.what;
        EXPECT_EQ(+f.info.audioSampleRate, 44100.0f);
        std::vector<std::vector<float>> got;
        ASSERT_EQ(f.Read(0, 20, got), 0);
        // Bytes 14 and 21 of the data (sample 7): 0x62, 0x69.
        EXPECT_EQ(got[0][7], float(int16_t(0x6269)) / 32768.0f) << c.what;
    }
}

// The "COMM" frame count against the sound the "SSND" chunk holds: a count
// past it is a damaged file (whatever the file's length), one within it
// opens.
TEST_F(AiffInTest, FrameCountBeyondTheSoundDataIsABadFile)
{
    // The sound chunk holds 20 stereo frames of 4 bytes, 80 in all. 21 frames would need 84. The
    // large counts need more than 32 bits once multiplied by 4, and 0x80000000 would come out as 0
    // if the product were cut to 32.
    const struct {
        uint32_t frames;
        int32_t result;
    } cases[] = {{20, 0}, {19, 0}, {21, 2}, {0x7FFFFFFF, 2}, {0x80000000, 2}, {0xFFFFFFFF, 2}};
    for (const auto& c : cases) {
        std::vector<uint8_t> b = HandBuilt("AIFF", 2, 20, 16, 18, 0, 2);
        // Byte 22 is the 12-byte form header, the 8-byte chunk header and the 2-byte channel
        // count.
        for (int s = 0; s < 4; ++s)
            b[22 + s] = uint8_t(c.frames >> (24 - 8 * s)); // COMM's frame count
        const std::string path = mDir.File("count.aif");
        WriteBytes(path, b);
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(path), 0);
        EXPECT_EQ(f.Info(), c.result) << c.frames;
    }
}

// The frames given against the bytes the file holds after the sound's
// offset: a file cut short ends where its samples end (no silence is made
// up); sound placed past the end of the file is a damaged file.
TEST_F(AiffInTest, FramesHeldToTheFile)
{
    const std::string path = Sox("held.aif", "-b 16");
    const std::vector<uint8_t> orig = ReadBytes(path);
    const std::vector<float> want = SoxFloats(path);
    const uint32_t frames = uint32_t(want.size() / 2);
    size_t ssnd = 12;
    // Walks sox's file chunk by chunk to the sound. Sizes are rounded up to even, so a 19-byte
    // chunk moves on by 8 + 20.
    while (ssnd + 8 <= orig.size() && std::memcmp(orig.data() + ssnd, "SSND", 4) != 0)
        ssnd += 8 + ((size_t(orig[ssnd + 4]) << 24 | size_t(orig[ssnd + 5]) << 16 | size_t(orig[ssnd + 6]) << 8 |
                      orig[ssnd + 7]) +
                     1) /
                        2 * 2;
    ASSERT_LT(ssnd + 16, orig.size());
    // Gives a copy of the file with the sound chunk's offset field, 8 bytes into the chunk,
    // replaced by `v`.
    const auto offsetField = [&](uint32_t v) {
        std::vector<uint8_t> b = orig;
        for (int i = 0; i < 4; ++i)
            b[ssnd + 8 + size_t(i)] = uint8_t(v >> (24 - 8 * i));
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t result;
        uint32_t frames, first; // frames reported, the source frame they start at
    };
    // A frame is 4 bytes, so losing 400 bytes costs 100 frames, and losing 402 costs 101 because
    // the one cut in half is dropped too. This needs the sound to be the last chunk in sox's file.
    // Both offsets point far past the end; the second also shows that the field is read as
    // unsigned.
    const Case cases[] = {
        {"whole", orig, 0, frames, 0},
        {"cut short by 100 frames", std::vector<uint8_t>(orig.begin(), orig.end() - 400), 0, frames - 100, 0},
        {"cut inside a frame", std::vector<uint8_t>(orig.begin(), orig.end() - 402), 0, frames - 101, 0},
        {"sound offset 0x7FFFFFFF", offsetField(0x7FFFFFFF), 2, 0, 0},
        {"sound offset 0x80000000", offsetField(0x80000000u), 2, 0, 0},
    };
    for (const Case& c : cases) {
        WriteBytes(mDir.File("edited.aif"), c.bytes);
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(mDir.File("edited.aif")), 0) << c.name;
        ASSERT_EQ(f.Info(), c.result) << c.name;
        if (c.result != 0)
            continue;
        EXPECT_EQ(+f.info.audioDuration, int64_t(c.frames)) << c.name;
        std::vector<std::vector<float>> got;
        ASSERT_EQ(f.Read(0, c.frames, got), 0) << c.name;
        // `want` is interleaved stereo, so frame numbers are doubled to index it.
        ExpectSamplesEqual(
            got, std::vector<float>(want.begin() + 2 * long(c.first), want.begin() + 2 * long(c.first + c.frames)), 2,
            0.0f, c.name);
    }
}

// A chunk walk that cannot advance (size 0xFFFFFFF8 wraps in 32 bits) ends
// at the end of the file; a file without "SSND" takes data offset 0.
TEST_F(AiffInTest, ChunkSearchEndsAtTheEndOfTheFile)
{
    std::vector<uint8_t> b = {'F', 'O', 'R', 'M', 0,    0,    0,    20,   'A', 'I', 'F', 'F',
                              'J', 'U', 'N', 'K', 0xFF, 0xFF, 0xFF, 0xF8, 0,   0,   0,   0};
    const std::string path = mDir.File("loop.aif");
    WriteBytes(path, b);
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(path), 0);
    // The file is 24 bytes long, so 12 remain at the first chunk, fewer than the 32 the "COMM"
    // search asks for. It ends there as not found, and 29 is the missing-chunk result.
    EXPECT_EQ(f.Info(), 29);

    std::vector<uint8_t> noSsnd = HandBuilt("AIFF", 1, 4, 16, 18, 0, 2);
    // Cuts the file right after "COMM": 12 bytes of form header, 8 of chunk header and 18 of
    // fields.
    noSsnd.resize(12 + 8 + 18);
    noSsnd.insert(noSsnd.end(), {'A', 'P', 'P', 'L', 0, 0, 0, 0}); // "COMM" is read 32 bytes at a time
    WriteBytes(path, noSsnd);
    ImporterFile g(mModule);
    ASSERT_EQ(g.Open(path), 0);
    // With no sound chunk there is no size to check the frame count against. The data offset is 0,
    // and the 46 bytes of the file are more than the 8 that 4 frames need.
    ASSERT_EQ(g.Info(), 0);
    std::vector<std::vector<float>> got;
    ASSERT_EQ(g.Read(0, 1, got), 0);
    EXPECT_EQ(got[0][0], float(int16_t(0x464F)) / 32768.0f); // "FO" of the header
}

TEST_F(AiffInTest, RangeCopyIsAValidAiff)
{
    const std::string src = Sox("src.aif", "-b 24");
    const std::vector<float> want = SoxFloats(src);
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(src), 0);
    ASSERT_EQ(f.Info(), 0);
    ImportCopyQueryRecord q{};
    q.privateData = f.access.privateData;
    // The answer is yes only because the info call above has built the reader.
    EXPECT_EQ(f.Call(kImportSelCanCopyRange, &q, nullptr), 0);

    const std::string dst = mDir.File("copy.aif");
    const std::u16string dst16 = U16(dst);
    ImportCopyRecord rec{};
    rec.privateData = f.access.privateData;
    rec.firstFrame = 100;
    rec.frameCount = 333;
    rec.destinationPath = dst16.c_str();
    ASSERT_EQ(f.Call(kImportSelCopyRange, &f.access, &rec), 0);
    std::string frames;
    ASSERT_TRUE(RunTool("sox --i -s '" + dst + "'", "sox", &frames));
    EXPECT_EQ(std::stoi(frames), 333);
    const std::vector<float> copied = SoxFloats(dst);
    ASSERT_EQ(copied.size(), 666u);
    // The copy starts at frame 100, which is value 200 of the interleaved stereo source.
    for (size_t i = 0; i < copied.size(); ++i)
        ASSERT_EQ(copied[i], want[200 + i]) << i;
    const std::vector<uint8_t> bytes = ReadBytes(dst);
    const uint32_t formSize = uint32_t(bytes[4]) << 24 | bytes[5] << 16 | bytes[6] << 8 | bytes[7];
    // The form size counts all but the first 8 bytes, so this fails if any chunk length or pad
    // byte was counted wrongly.
    EXPECT_EQ(formSize + 8, bytes.size());

    // A copy whose save fails leaves the file already there whole.
    const std::vector<uint8_t> before = ReadBytes(dst);
    rec.frameCount = 10;
    zereviz::filesupport::testing::SetSafeSaveFailure(zereviz::filesupport::testing::SafeSaveStep::Rename);
    // 22 is the copy-failed result. This check must not end the test, or the injected failure
    // below would stay switched on for later copies.
    EXPECT_EQ(f.Call(kImportSelCopyRange, &f.access, &rec), 22);
    zereviz::filesupport::testing::SetSafeSaveFailure(zereviz::filesupport::testing::SafeSaveStep::None);
    EXPECT_EQ(ReadBytes(dst), before);

    // Null private data: nothing happens.
    const std::string none = mDir.File("none.aif");
    const std::u16string none16 = U16(none);
    // The call still reports success, so the check that no file appeared is what shows that
    // nothing was done.
    rec.privateData = nullptr;
    rec.destinationPath = none16.c_str();
    EXPECT_EQ(f.Call(kImportSelCopyRange, &f.access, &rec), 0);
    EXPECT_FALSE(std::filesystem::exists(none));
}

TEST_F(AiffInTest, CommonSelectors)
{
    // Selectors the importer has no case for give result 3, the unsupported one.
    for (int32_t s : {1, 2, 6, 56})
        EXPECT_EQ(mModule->CallEntry(s, nullptr, nullptr), 3) << s;
    EXPECT_EQ(mModule->CallEntry(28, nullptr, nullptr), 100);
    EXPECT_EQ(mModule->CallEntry(36, nullptr, nullptr), 101);
    ImportFormatRecord rec;
    std::memset(&rec, 0xEE, sizeof rec);
    EXPECT_EQ(mModule->CallEntry(kImportSelGetFormat, reinterpret_cast<void*>(1), &rec), 301);
    // The record must still hold its fill pattern, since an index past the only format may not
    // write to it.
    for (size_t i = 0; i < sizeof rec; ++i)
        ASSERT_EQ(reinterpret_cast<uint8_t*>(&rec)[i], 0xEE);

    // Close on a closed slot does nothing; open again keeps the private data.
    const std::string path = Sox("c.aif", "-b 16");
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(f.Info(), 0);
    void* priv = f.access.privateData;
    EXPECT_EQ(f.Call(kImportSelCloseFile, f.Slot(), priv), 0);
    EXPECT_EQ(f.SlotValue(), -1);
    EXPECT_EQ(f.Call(kImportSelCloseFile, f.Slot(), priv), 0);
    EXPECT_EQ(f.SlotValue(), -1);
    // The same access record is opened again, so the private data from the first open is found and
    // reused.
    ASSERT_EQ(f.Open(path), 0);
    EXPECT_EQ(+f.access.privateData, priv);
    std::vector<std::vector<float>> got;
    // No new info call is needed, because the reader was kept through the close and reads from the
    // newly opened file.
    EXPECT_EQ(f.Read(0, 10, got), 0);
    EXPECT_EQ(f.Open(mDir.File("missing.aif")), 2);
    // A failed open still marks the slot as open, so that a later close releases what the attempt
    // left behind.
    EXPECT_EQ(f.SlotValue(), 1);
}

} // namespace
