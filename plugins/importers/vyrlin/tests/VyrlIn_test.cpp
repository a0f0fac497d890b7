/*
 * Drives the importer plug-in through its entry and compares its answers with what sox decodes
 * from the same audio. Each test makes WAV files with sox, may alter their chunks with a Python
 * script or by patching bytes, and wraps them with zip into a document. An `ImporterFile` on the
 * fixture's module then opens the document, asks for its information and reads samples, in that
 * order. The expected samples come from sox as interleaved floats, while the importer fills one
 * buffer per channel. The tools sox, zip and python3 have to be installed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "../../AudioBlockReader/tests/ImporterTestSupport.h"

namespace {

using namespace importertest;

// A namespace-scope object, so it is constructed before the first test's `SetUp` runs.
const Environment sEnvironment;

// Reworks a WAV file's chunks (Python): fmt_extra bytes added to "fmt ",
// an odd "LIST" chunk before "data", fields overridden, chunks dropped.
const char* kRework = R"(
import struct, sys
def rework(src, dst, fmt_extra=0, odd_list=False, channels=None, drop=None, riff=b'RIFF'):
    data = open(src, 'rb').read()
    chunks, pos = [], 12
    while pos + 8 <= len(data):
        cid, size = data[pos:pos+4], struct.unpack('<I', data[pos+4:pos+8])[0]
        chunks.append([cid, bytearray(data[pos+8:pos+8+size])])
        pos += 8 + size + (size & 1)
    out = b''
    for cid, body in chunks:
        if cid == drop: continue
        if cid == b'fmt ':
            if channels is not None: body[2:4] = struct.pack('<H', channels)
            if fmt_extra:
                if len(body) == 16: body += struct.pack('<H', fmt_extra - 2) + bytes(fmt_extra - 2)
                else: body += bytes(fmt_extra)
        if cid == b'data' and odd_list:
            out += b'LIST' + struct.pack('<I', 3) + b'abc\0'
        out += cid + struct.pack('<I', len(body)) + bytes(body) + (b'\0' if len(body) & 1 else b'')
    open(dst, 'wb').write(riff + struct.pack('<I', 4 + len(out)) + b'WAVE' + out)
)";

// googletest builds a new fixture for each test, so neither the folder nor the loaded module
// carries over from one test to the next.
class VyrlInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The host is initialized before the module is loaded. If the load assertion fails,
        // googletest skips the test body but still calls `TearDown`.
        IngestHost::Initialize();
        ASSERT_EQ(Ingest::ImporterModule::Load(U16(VYRLIN_PLUGIN), mModule), QDR::kSuccess);
    }
    void TearDown() override
    {
        // The reverse of `SetUp`: the fixture lets go of its module reference while the host is
        // still up.
        mModule.reset();
        IngestHost::Shutdown();
    }
    // A mix-down made by sox: `format` are sox's output options.
    std::string MakeWav(const std::string& name, const std::string& format, int frames = 1000, int channels = 2)
    {
        std::string path = mDir.File(name);
        // The suffix `s` makes sox count samples instead of seconds: `synth 1000s` gives 1000
        // frames.
        std::string synth = "synth " + std::to_string(frames) + "s";
        // Neighbouring channels get different waveforms, so swapped neighbours show up in a
        // comparison. Channel 0 is a 300 Hz sine, 1 a square, 2 a sawtooth, and channel 3 starts
        // over with a 450 Hz sine.
        for (int c = 0; c < channels; ++c)
            synth += c % 3 == 0 ? " sine " + std::to_string(300 + 50 * c) : c % 3 == 1 ? " square 220" : " sawtooth 97";
        RunTool("sox -n -r 48000 -c " + std::to_string(channels) + " " + format + " '" + path + "' " + synth +
                    " vol 0.7",
                "sox");
        return path;
    }
    // `args` is pasted into the Python call as keyword arguments, for example `fmt_extra=2`; when
    // empty, the file is rebuilt with its chunks unchanged.
    void Rework(const std::string& src, const std::string& dst, const std::string& args)
    {
        const std::string script = mDir.File("rework.py");
        // The temporary stream closes at the end of this statement, so the script is completely
        // written before python3 starts.
        std::ofstream(script) << kRework << "\nrework('" << src << "', '" << dst << "'" << (args.empty() ? "" : ", ")
                              << args << ")\n";
        RunTool("python3 '" + script + "'", "python3");
    }
    // A document around a mix-down file (stored with -0).
    std::string MakeDocument(const std::string& name, const std::string& wav, bool stored = false,
                             const std::string& entry = "Mixdown.wav")
    {
        std::string doc = mDir.File(name);
        const std::string folder = mDir.File(name + ".d");
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(wav, folder + "/" + entry, std::filesystem::copy_options::overwrite_existing);
        // Two zip calls on one archive: the first creates it with an uncompressed `mimetype` as
        // first entry, the second adds the mix-down, whose compression `stored` decides. One call
        // could not treat the two entries differently.
        RunTool("cd '" + folder + "' && printf 'application/x-vyrl' > mimetype && zip -q -X -0 '" + doc +
                    "' mimetype && zip -q -X " + (stored ? "-0 " : "") + "'" + doc + "' '" + entry + "'",
                "zip");
        return doc;
    }

    TempDir mDir;
    Ingest::ImporterModule::Ptr mModule;
};

// The file information of each kind of mix-down.
TEST_F(VyrlInTest, FileInformationOfMixdowns)
{
    const std::string s16 = MakeWav("s16.wav", "-b 16 -e signed");
    // A plain 16-byte "fmt " body gains a two-byte length field and that many zeros: 2 extra bytes
    // make 18 with a length of 0, and 24 make 40 with a length of 22.
    Rework(s16, mDir.File("fmt18.wav"), "fmt_extra=2");
    Rework(s16, mDir.File("fmt40.wav"), "fmt_extra=24");
    // The added chunk has 3 bytes of content and one pad byte. A reader that skips only the stated
    // size lands one byte before the "data" header.
    Rework(s16, mDir.File("list.wav"), "odd_list=True");
    const struct {
        std::string wav;
        int32_t channels;
        int32_t code;
    } cases[] = {
        {s16, 2, 3},
        {MakeWav("u8.wav", "-b 8 -e unsigned"), 2, 2},
        {MakeWav("s24.wav", "-b 24 -e signed"), 2, 4},
        {MakeWav("f32.wav", "-b 32 -e floating-point"), 2, 6},
        {MakeWav("s32.wav", "-b 32 -e signed"), 2, 6}, // taken as float: its samples are not sox's
        {MakeWav("f64.wav", "-b 64 -e floating-point"), 2, 14},
        {MakeWav("ch8.wav", "-b 16 -e signed", 1000, 8), 8, 3},
        {mDir.File("fmt18.wav"), 2, 3},
        {mDir.File("fmt40.wav"), 2, 3},
        {mDir.File("list.wav"), 2, 3},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string doc = MakeDocument("doc" + std::to_string(++n) + ".vyrl", c.wav);
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(doc), 0) << c.wav;
        EXPECT_EQ(f.SlotValue(), 1);
        ASSERT_EQ(f.Info(), 0) << c.wav;
        EXPECT_EQ(+f.info.hasVideo, 0);
        EXPECT_EQ(+f.info.hasAudio, 1);
        EXPECT_EQ(+f.info.audioChannels, c.channels) << c.wav;
        EXPECT_EQ(+f.info.audioSampleType, c.code) << c.wav;
        EXPECT_EQ(+f.info.audioDuration, 1000) << c.wav;
        EXPECT_EQ(+f.info.audioSampleRate, 48000.0f);
        EXPECT_EQ(+f.info.audioAccess, 0);
        std::vector<std::vector<float>> out;
        ASSERT_EQ(f.Read(0, 1000, out), 0) << c.wav;
        // The read still succeeds for this sample type, but there is nothing to compare with sox:
        // all 1000 frames of each buffer must be zero.
        if (c.code == 14) {
            for (const auto& ch : out)
                EXPECT_EQ(ch, std::vector<float>(1000, 0.0f)) << "silence for what cannot be converted";
            continue;
        }
        if (c.wav.find("s32") != std::string::npos)
            continue;
        // Six buffers at most are filled; the host's others stay as they were.
        for (size_t ch = 6; ch < out.size(); ++ch)
            EXPECT_EQ(out[ch], std::vector<float>(1000, 123.0f)) << ch;
        // In the eight-channel case this keeps the six filled buffers. The channel count passed on
        // stays 8, because sox's samples are interleaved across all eight channels.
        out.resize(std::min<size_t>(out.size(), 6));
        ExpectSamplesEqual(out, SoxFloats(c.wav), size_t(c.channels), 0.0f, c.wav);
    }
}

// The mix-down's "data" size against the bytes it holds: a size past them
// is held to them (no silence is made up), a streamed one (0xFFFFFFFF or 0)
// runs to the end; stored and compressed entries alike.
TEST_F(VyrlInTest, DataSizeHeldToTheMixdown)
{
    const std::string wav = MakeWav("held.wav", "-b 16 -e signed");
    const std::vector<float> want = SoxFloats(wav);
    const std::vector<uint8_t> orig = ReadBytes(wav);
    // Walks the chunks from offset 12, just after the RIFF header, adding 8 header bytes and the
    // little-endian size each time until `data` is the offset of the "data" header.
    size_t data = 12;
    while (data + 8 <= orig.size() && std::memcmp(orig.data() + data, "data", 4) != 0)
        data += 8 + (size_t(orig[data + 4]) | size_t(orig[data + 5]) << 8 | size_t(orig[data + 6]) << 16 |
                     size_t(orig[data + 7]) << 24);
    ASSERT_LT(data + 8, orig.size());
    int n = 0;
    // The audio really takes 4000 bytes: 1000 frames of two 16-bit samples. So 8000 claims twice
    // as much, and the first two values lie on either side of the signed 32-bit limit.
    for (const uint32_t size : {0x7FFFFFFFu, 0x80000000u, 8000u, 0xFFFFFFFFu, 0u}) {
        for (const bool stored : {true, false}) {
            std::vector<uint8_t> b = orig;
            // Overwrites only the size field, low byte first: 8000, or 0x1F40, is written as 40 1F
            // 00 00. The samples and the file's length stay as they were.
            for (int i = 0; i < 4; ++i)
                b[data + 4 + size_t(i)] = uint8_t(size >> (8 * i));
            const std::string edited = mDir.File("edited" + std::to_string(++n) + ".wav");
            WriteBytes(edited, b);
            const std::string doc = MakeDocument("held" + std::to_string(n) + ".vyrl", edited, stored);
            ImporterFile f(mModule);
            ASSERT_EQ(f.Open(doc), 0) << size;
            ASSERT_EQ(f.Info(), 0) << size;
            EXPECT_EQ(+f.info.audioDuration, 1000) << size << (stored ? " stored" : " compressed");
            std::vector<std::vector<float>> out;
            ASSERT_EQ(f.Read(0, 1000, out), 0) << size;
            ExpectSamplesEqual(out, want, 2, 0.0f, "held");
        }
    }
}

// Documents that cannot be imported open with 31.
TEST_F(VyrlInTest, DocumentsThatDoNotOpen)
{
    const std::string wav = MakeWav("s16.wav", "-b 16 -e signed");
    Rework(wav, mDir.File("nodata.wav"), "drop=b'data'");
    Rework(wav, mDir.File("nochan.wav"), "channels=0");
    Rework(wav, mDir.File("rifx.wav"), "riff=b'RIFX'");
    // The first document holds a good WAV under another entry name, the next three a broken one
    // under the right name. The last two are no document at all: a bare WAV file and a path where
    // nothing exists.
    const std::string cases[] = {
        MakeDocument("absent.vyrl", wav, false, "Other.wav"),
        MakeDocument("nodata.vyrl", mDir.File("nodata.wav")),
        MakeDocument("nochan.vyrl", mDir.File("nochan.wav")),
        MakeDocument("rifx.vyrl", mDir.File("rifx.wav")),
        wav,
        mDir.File("missing.vyrl"),
    };
    for (const auto& doc : cases) {
        ImporterFile f(mModule);
        EXPECT_EQ(f.Open(doc), kImportResultCannotOpen) << doc;
        // A failed open leaves no instance in the record, unlike get-info without a document,
        // which does leave one.
        EXPECT_EQ(+f.access.privateData, nullptr) << doc;
    }
}

// Reads: the end padded with zeros, past the end 1, a negative position
// continuing, and the samples of stored and deflated documents in order
// and at random.
TEST_F(VyrlInTest, ReadingSamples)
{
    const std::string wav = MakeWav("s16.wav", "-b 16 -e signed", 20000, 2);
    const std::vector<float> ref = SoxFloats(wav);
    ASSERT_EQ(ref.size(), 40000u);
    for (bool stored : {true, false}) {
        const std::string doc = MakeDocument(stored ? "stored.vyrl" : "deflated.vyrl", wav, stored);
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(doc), 0);
        ASSERT_EQ(f.Info(), 0);
        std::vector<std::vector<float>> out;
        // Frames 0 to 99 are delivered here and the next call goes on at frame 100. In the
        // interleaved reference, frame 5 of the left channel is `ref[10]` and frame 100 of the
        // right one is `ref[201]`.
        EXPECT_EQ(f.Read(-1, 100, out), 0) << "nothing read yet: from frame 0";
        EXPECT_EQ(out[0][5], ref[10]);
        EXPECT_EQ(f.Read(-1, 100, out), 0);
        EXPECT_EQ(out[1][0], ref[2 * 100 + 1]) << "continues after the previous request";
        // Frames 19800 to 20399 are requested but the last one is 19999, so 200 are real and 400
        // are padding. `out[0][199]` is thus the final left sample.
        ASSERT_EQ(f.Read(19800, 600, out), 0);
        EXPECT_EQ(out[0][199], ref[2 * 19999]);
        EXPECT_EQ(std::vector<float>(out[0].begin() + 200, out[0].end()), std::vector<float>(400, 0.0f));
        EXPECT_EQ(std::vector<float>(out[1].begin() + 200, out[1].end()), std::vector<float>(400, 0.0f));
        // A start exactly at the length is already past the end and is refused, whereas a request
        // that starts earlier and runs over is padded.
        EXPECT_EQ(f.Read(20000, 10, out), kImportResultGeneric);
        // In order, then at random.
        std::vector<float> whole(ref.size());
        // Six blocks of 3000 frames, then the remaining 2000 from frame 18000, so no block reaches
        // the padding.
        for (int64_t at = 0; at < 20000; at += 3000) {
            const uint32_t n = uint32_t(std::min<int64_t>(3000, 20000 - at));
            ASSERT_EQ(f.Read(at, n, out), 0);
            for (uint32_t i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                    whole[size_t(2 * (at + i) + c)] = out[size_t(c)][i];
        }
        EXPECT_EQ(whole, ref) << (stored ? "stored" : "deflated");
        // The fixed seed repeats the same requests on each run. The highest start is 18999 and the
        // longest length 900, so each request ends before frame 20000.
        std::mt19937 rng(7);
        for (int k = 0; k < 20; ++k) {
            const int64_t at = int64_t(rng() % 19000);
            const uint32_t n = 1 + rng() % 900;
            ASSERT_EQ(f.Read(at, n, out), 0);
            for (uint32_t i = 0; i < n; ++i)
                ASSERT_EQ(out[1][i], ref[size_t(2 * (at + i) + 1)]) << at << " + " << i;
        }
    }
}

// What the entry answers without a document: formats, pixel formats,
// destination paths and the start-up record.
TEST_F(VyrlInTest, EntryAnswers)
{
    // The format's index travels in the pointer argument itself. Index 0 is answered, and index 1
    // gives 301 with the record left untouched.
    ImportFormatRecord format{};
    ASSERT_EQ(mModule->CallEntry(kImportSelGetFormat, reinterpret_cast<void*>(intptr_t(0)), &format), 0);
    EXPECT_EQ(format.fileType, 0x5659524Cu);
    EXPECT_EQ(format.flags, 0xE004u);
    EXPECT_STREQ(format.name, "Tollan Sound Document");
    EXPECT_STREQ(format.shortName, "VYRL");
    // Compared as six bytes because the list ends with two zeros; a string comparison would stop
    // at the first.
    EXPECT_EQ(std::memcmp(format.extensions, "vyrl\0\0", 6), 0);
    ImportFormatRecord untouched;
    std::memset(&untouched, 0x5A, sizeof untouched);
    ImportFormatRecord copy = untouched;
    EXPECT_EQ(mModule->CallEntry(kImportSelGetFormat, reinterpret_cast<void*>(intptr_t(1)), &copy), 301);
    EXPECT_EQ(std::memcmp(&copy, &untouched, sizeof copy), 0);

    // An instance, as get-info makes one without a document.
    ImporterFile f(mModule);
    // The result is ignored because only the instance that the call leaves in the record matters
    // here.
    f.Info();
    void* instance = f.access.privateData;
    ASSERT_NE(instance, nullptr);
    // With the leading bytes zero the entry finds no instance and answers 5. Once the instance
    // pointer is copied there, the answer changes to 99; the destination path record below works
    // alike, with 3.
    uint8_t pixel[16] = {};
    EXPECT_EQ(mModule->CallEntry(kImportSelGetPixelFormat, nullptr, pixel), 5);
    std::memcpy(pixel, &instance, sizeof instance);
    EXPECT_EQ(mModule->CallEntry(kImportSelGetPixelFormat, nullptr, pixel), 99);
    uint8_t dest[64] = {};
    EXPECT_EQ(mModule->CallEntry(kImportSelGetDestinationPath, dest, nullptr), 5);
    std::memcpy(dest, &instance, sizeof instance);
    EXPECT_EQ(mModule->CallEntry(kImportSelGetDestinationPath, dest, nullptr), 3);

    ImportInitRecord init;
    // A fill other than zero shows which words the entry writes: those at 48, 52 and 72 change,
    // while the one at 56 still reads as the fill.
    std::memset(&init, 0x7F, sizeof init);
    EXPECT_EQ(mModule->CallEntry(kImportSelStartup, &init, nullptr), 400);
    auto word = [&](size_t offset) {
        int32_t v;
        std::memcpy(&v, reinterpret_cast<uint8_t*>(&init) + offset, 4);
        return v;
    };
    EXPECT_EQ(word(48), 0);
    EXPECT_EQ(word(52), 1);
    EXPECT_EQ(word(72), 1);
    EXPECT_EQ(word(56), 0x7F7F7F7F);
    EXPECT_EQ(mModule->CallEntry(kImportSelShutdown, nullptr, nullptr), 0);
}

// Without an open document: information answers 31 and audio 1.
TEST_F(VyrlInTest, InformationWithoutDocument)
{
    ImporterFile f(mModule);
    EXPECT_EQ(f.Info(), kImportResultCannotOpen);
    EXPECT_NE(+f.access.privateData, nullptr) << "the instance stays in the record";
    EXPECT_EQ(+f.info.audioChannels, 0);
    std::vector<std::vector<float>> out;
    // The read follows a failed get-info on the same record, so having an instance is not enough
    // to get audio.
    EXPECT_EQ(f.Read(0, 10, out), kImportResultGeneric);
}

} // namespace
