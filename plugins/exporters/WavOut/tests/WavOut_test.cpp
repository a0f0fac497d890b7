/*
 * Loads the built plug-in into a scripted host, exports short spans and checks the resulting WAVE
 * files byte by byte and with sox, ffprobe, ffmpeg and file. A test sets the format parameters,
 * installs a signal in host.audio that stands for the rendered sound, and sends the export
 * selector; ReadWave then finds the chunks in the output file. Start-up is what builds the codec
 * table, so drivers and the exclusion list have to be in place before it is sent. The host keeps
 * its hooks and recorded values from one export to the next within a test, so several tests clear
 * or reset them between steps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AudioCompression/AudioCompression.h"
#include "ExporterTestHost.h"
#include "ToolSupport.h"

namespace {

namespace fs = std::filesystem;
constexpr int64_t kTps = xhost::kTicksPerSecond;
// The codec value that brings back the uncompressed choices in a parameter change. SetFormat
// defaults to 0 instead, which the layout tests show also exports uncompressed.
constexpr int32_t kRaw = 0x52415720;

// Reads an unsigned little-endian value of up to four bytes: the bytes 0x22 0x56 give 0x5622,
// which is 22050. The offset is not checked, so the caller must know that the bytes exist.
uint32_t LE(const std::vector<uint8_t>& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t(b[at + size_t(i)]) << (8 * i);
    return v;
}

// The chunks of a RIFF/WAVE file, checked for bounds.
struct Wave {
    std::vector<uint8_t> bytes;
    size_t fmtAt = 0, fmtSize = 0, dataAt = 0, dataSize = 0;
    // Set only when both chunks were found and the data lies inside the file. Tests assert it
    // before reading any field through Fmt, whose offsets count from the start of the format
    // block.
    bool ok = false;
    uint32_t Fmt(size_t offset, int width) const { return LE(bytes, fmtAt + offset, width); }
};
// Walks the chunks from offset 12, just after the RIFF header, and stops at the data chunk, so a
// format block placed after the data would not be found. A file that is missing or too short gives
// a result with ok false.
Wave ReadWave(const std::string& path)
{
    Wave w;
    std::ifstream in(path, std::ios::binary);
    w.bytes.assign(std::istreambuf_iterator<char>(in), {});
    const auto& b = w.bytes;
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return w;
    size_t at = 12;
    while (at + 8 <= b.size()) {
        const size_t size = LE(b, at + 4, 4);
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0)
            w.fmtAt = at + 8, w.fmtSize = size;
        if (std::memcmp(b.data() + at, "data", 4) == 0) {
            w.dataAt = at + 8, w.dataSize = size;
            break;
        }
        // Chunks are aligned to two bytes and the stored size leaves out the pad, so a chunk of
        // size 5 moves the position by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    // 16 bytes is the shortest legal format block. A data size of 0 passes, which the tests of
    // failed rendering rely on.
    w.ok = w.fmtSize >= 16 && w.dataAt > 0 && w.dataAt + w.dataSize <= b.size();
    return w;
}

// Gives each test a loaded and started plug-in, default audio parameters and a scratch directory
// of its own.
class WavOutTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name keep runs in parallel from sharing files or
        // preferences.
        mDir = fs::temp_directory_path() / ("wavout_" + std::to_string(::getpid()) + "_" + info->name());
        fs::create_directories(mDir / "prefs");
        ::setenv("QVT_PREFS_DIR", (mDir / "prefs").c_str(), 1);
        std::string reason;
        ASSERT_TRUE(host.Load(WAVOUT_PLUGIN, &reason)) << reason;
        // A first start-up with no test drivers added. Tests that add drivers or rewrite the
        // preferences call Startup again to get a new table.
        ASSERT_EQ(Startup(), 0);
        host.outputPath = (mDir / "out.wav").string();
        host.AddAudioParams();
    }
    void TearDown() override
    {
        uint8_t none[16] = {};
        host.Call(exSelShutdown, none);
        // Drivers are registered outside the fixture object, so without this they would show up in
        // the codec tables of later tests in the same process.
        acmTestResetDrivers();
        // The error code overload keeps a failed clean-up from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(mDir, ec);
    }

    int32_t Startup()
    {
        ExporterInfoRecord info{};
        return host.Call(exSelStartup, &info);
    }
    // Sample types 0 to 3 are 8, 16, 24 and 32 bit integers and 4 is 32 bit float. The values are
    // only stored; the choice lists are not rebuilt until ChangeCodec reports a change.
    void SetFormat(int32_t rate, int32_t channels, int32_t sampleType, int32_t codec = 0)
    {
        host.SetInt("KSTVAudioRatePerSecond", rate);
        host.SetInt("KSTVAudioNumChannels", channels);
        host.SetInt("KSTVAudioSampleType", sampleType);
        host.SetInt("KSTVAudioCodec", codec);
    }
    int32_t Export(int64_t startTicks, int64_t endTicks)
    {
        exExportRec rec{};
        rec.exporterID = host.exporterID;
        rec.fileObject = 1;
        rec.exportAudio = 1;
        rec.startTime = startTicks;
        rec.endTime = endTicks;
        return host.Call(exSelExport, &rec);
    }
    // Dividing first gives whole ticks per frame, so the span is exactly this many frames as long
    // as the rate divides the ticks per second evenly.
    int32_t ExportFrames(int64_t frames, int32_t rate) { return Export(0, frames * (kTps / rate)); }
    // Clears the parameters and has the plug-in generate them again, so the names reflect the
    // table of the latest start-up. It uses EXPECT because a fatal gtest assertion cannot be used
    // in a function that returns a value.
    std::vector<std::u16string> CodecNames()
    {
        host.params.clear();
        exGenerateDefaultParamRec rec{};
        rec.head.exporterID = host.exporterID;
        EXPECT_EQ(host.Call(exSelGenerateDefaultParams, &rec), 0);
        return host.ChoiceNames("KSTVAudioCodec");
    }
    void WriteProfile(const std::string& list)
    {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the next start-up reads it. Each call replaces the earlier list.
        std::ofstream((mDir / "prefs" / "QVT.ini")) << "[codec]\nWAVACMCodecExclude=" << list << "\n";
    }
    // Stores the codec first and then reports the change, the order the plug-in needs to see the
    // new value when it rebuilds the dependent choices.
    int32_t ChangeCodec(int32_t codec)
    {
        host.SetInt("KSTVAudioCodec", codec);
        exParamChangedRec rec{};
        rec.head.exporterID = host.exporterID;
        std::strcpy(rec.changedParamIdentifier, "KSTVAudioCodec");
        return host.Call(exSelParamChanged, &rec);
    }

    xhost::TestHost host;
    fs::path mDir;
};

// The start-up record; version 2 leaves it unfilled but builds the table.
TEST_F(WavOutTest, StartupRecordAndSelectors)
{
    ExporterInfoRecord info{};
    ASSERT_EQ(host.Call(exSelStartup, &info), 0);
    EXPECT_EQ(info.fileType, 0x57415645u);
    EXPECT_EQ(info.classID, 0x3F3F3F3Fu);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.fileTypeName)), u"Windows Waveform");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.fileTypeDefaultExtension)), u"wav");
    EXPECT_EQ(info.canExportVideo, 0u);
    EXPECT_EQ(info.canExportAudio, 1u);
    EXPECT_EQ(info.interfaceVersion, 3u);
    EXPECT_EQ(info.isCacheable, 1u);

    // The older interface version must succeed and leave the record all zero. The version is set
    // back to 3 before the codec names are read.
    host.interfaceVersion = 2;
    ExporterInfoRecord old{};
    EXPECT_EQ(host.Call(exSelStartup, &old), 0);
    const ExporterInfoRecord zero{};
    EXPECT_EQ(std::memcmp(&old, &zero, sizeof(old)), 0);
    host.interfaceVersion = 3;
    EXPECT_EQ(CodecNames().size(), 4u) << "the table was still built";

    for (int32_t selector :
         {exSelBeginInstance, exSelParamButton, exSelEndInstance, exSelQueryOutputFileList, exSelQueryStillSequence}) {
        // A zeroed block stands in for the different records of these selectors, which are
        // expected to answer -100, unlike the handled ones that return 0.
        uint8_t record[2048] = {};
        EXPECT_EQ(host.Call(selector, record), -100) << selector;
    }
    exQueryOutputFileExtensionRec ext{};
    EXPECT_EQ(host.Call(exSelQueryOutputFileExtension, &ext), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(ext.outFileExtension)), u"wav");
}

// The codec table: the four built-in compressors; drivers of manufacturer
// 172, with one tag, without PCM rates, or with an excluded tag give none.
TEST_F(WavOutTest, CodecTable)
{
    // Only the last driver meets every condition. It takes value 5, directly after the four
    // built-in codecs, which shows that rejected drivers leave no gaps in the numbering.
    const AcmTestDriver drivers[] = {
        {172, 1, 1, 300, "Skipped maker"},      {9, 1, 0, 0, "Single tag"}, {9, 1, 0, 301, "No rates"},
        {9, 1, 1, 0x130, "Built-in exclusion"}, {9, 1, 1, 302, "Offered"},
    };
    for (const auto& d : drivers)
        ASSERT_EQ(acmTestAddDriver(&d), kAcmNoError);
    ASSERT_EQ(Startup(), 0);
    EXPECT_EQ(CodecNames(), (std::vector<std::u16string>{u"IMA ADPCM", u"ADPCM", u"A-Law", u"u-Law", u"Offered"}));
    EXPECT_EQ(host.IntChoices("KSTVAudioCodec"), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(host.standardSetsAdded, std::vector<uint32_t>{1});
    EXPECT_EQ(host.IntChoices("KSTVAudioNumChannels"), std::vector<int32_t>{6});
}

// The configurable exclusion list, in its accepted forms.
TEST_F(WavOutTest, ExclusionListForms)
{
    // Each driver is named after its tag, so the names that remain tell which tags the list
    // excluded.
    for (uint16_t tag : {100, 200, 300}) {
        const std::string name = "T" + std::to_string(tag);
        static std::vector<std::string> names;
        names.push_back(name);
        const AcmTestDriver d = {9, 1, 1, tag, names.back().c_str()};
        ASSERT_EQ(acmTestAddDriver(&d), kAcmNoError);
    }
    // Commas separate the entries, and the digits at the start of an entry count after any blanks.
    // Thus "100junk" excludes 100, and "100 200" is one entry that excludes only 100. Empty
    // entries, words, 0 and negative numbers exclude none of these drivers and do not end the
    // list: "x,200" still drops 200.
    const struct {
        const char* list;
        std::vector<std::u16string> offered;
    } cases[] = {
        {"", {u"T100", u"T200", u"T300"}}, {"100, 200", {u"T300"}},       {"100,,,200", {u"T300"}},
        {"100,  200", {u"T300"}},          {" 100", {u"T200", u"T300"}},  {"100 200", {u"T200", u"T300"}},
        {"100junk,300", {u"T200"}},        {"x,200", {u"T100", u"T300"}}, {"0,300", {u"T100", u"T200"}},
        {"-100,200", {u"T100", u"T300"}},  {",,300", {u"T100", u"T200"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        WriteProfile(c.list);
        ASSERT_EQ(Startup(), 0);
        std::vector<std::u16string> names = CodecNames();
        // Removes the four built-in names, which come first and are not affected by any of these
        // lists.
        names.erase(names.begin(), names.begin() + 4);
        EXPECT_EQ(names, c.offered);
    }
}

// Switching codecs rebuilds the rate, channel and sample-type choices and
// keeps a value only when it is offered.
TEST_F(WavOutTest, FormatChoicesFollowTheCodec)
{
    // None of these three values is offered by codec 1, so each falls back to the first entry of
    // its new list: 8000, 1 and 1.
    SetFormat(96000, 6, 4);
    ASSERT_EQ(ChangeCodec(1), 0);
    EXPECT_EQ(host.IntChoices("KSTVAudioRatePerSecond"),
              (std::vector<int32_t>{8000, 11025, 16000, 22050, 32000, 44100, 48000}));
    EXPECT_EQ(host.IntChoices("KSTVAudioNumChannels"), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(host.IntChoices("KSTVAudioSampleType"), std::vector<int32_t>{1});
    EXPECT_EQ(host.ChoiceNames("KSTVAudioSampleType"), std::vector<std::u16string>{u"16 bit"});
    EXPECT_EQ(host.IntParam("KSTVAudioRatePerSecond"), 8000);
    EXPECT_EQ(host.IntParam("KSTVAudioNumChannels"), 1);
    EXPECT_EQ(host.IntParam("KSTVAudioSampleType"), 1);

    // These values are all in the lists of codec 3, so the switch must leave them alone rather
    // than reset them to the first entry.
    SetFormat(44100, 2, 1);
    ASSERT_EQ(ChangeCodec(3), 0);
    EXPECT_EQ(host.IntParam("KSTVAudioRatePerSecond"), 44100) << "a listed rate is kept";
    EXPECT_EQ(host.IntParam("KSTVAudioNumChannels"), 2);

    ASSERT_EQ(ChangeCodec(kRaw), 0);
    EXPECT_EQ(host.IntChoices("KSTVAudioRatePerSecond"),
              (std::vector<int32_t>{8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000}));
    EXPECT_EQ(host.ChoiceNames("KSTVAudioRatePerSecond")[8], u"96000 Hz");
    EXPECT_EQ(host.IntChoices("KSTVAudioSampleType"), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(host.ChoiceNames("KSTVAudioSampleType")[4], u"32 bit float");
    EXPECT_EQ(host.IntChoices("KSTVAudioNumChannels"), (std::vector<int32_t>{1, 2, 6}));
    EXPECT_EQ(host.ChoiceNames("KSTVAudioNumChannels")[2], u"5.1");

    // Another parameter changes nothing.
    host.changedParams.clear();
    // Reports a change of the rate, not the codec. The record of changed parameters was just
    // emptied, so any rebuild would leave an entry in it.
    exParamChangedRec rec{};
    rec.head.exporterID = host.exporterID;
    std::strcpy(rec.changedParamIdentifier, "KSTVAudioRatePerSecond");
    EXPECT_EQ(host.Call(exSelParamChanged, &rec), 0);
    EXPECT_TRUE(host.changedParams.empty());
}

// One export with the header it must produce. A format size of 18 is the 16 basic bytes plus a
// two-byte extension length of 0; 40 adds the 22 bytes of the extensible form, and only then do
// validBits, mask and subTag apply.
struct Layout {
    const char* name;
    int32_t rate, channels, sampleType;
    int64_t frames;
    uint32_t formatSize, tag, bits, validBits, mask, subTag;
    const char* ffprobeCodec;
};

// Uncompressed layouts: the format block, the data size and the samples
// (the renderer gives channel i the constant (i + 1) / 10, or a ramp).
TEST_F(WavOutTest, UncompressedLayouts)
{
    // The rows cover both header forms. 24 bit, 32 bit integer and 5.1 use the extensible one; 8
    // and 16 bit and stereo float use the plain one. The 1001 frames of mono 8 bit make odd data
    // that needs a pad byte, and 70000 frames take more than one block of 32768.
    const Layout layouts[] = {
        {"44.1k stereo 16", 44100, 2, 1, 1001, 18, 1, 16, 0, 0, 0, "pcm_s16le"},
        {"48k stereo 24", 48000, 2, 2, 1000, 40, 0xFFFE, 24, 24, 3, 1, "pcm_s24le"},
        {"48k mono 32", 48000, 1, 3, 999, 40, 0xFFFE, 32, 32, 1, 1, "pcm_s32le"},
        {"48k 5.1 float", 48000, 6, 4, 777, 40, 0xFFFE, 32, 0, 0x3F, 3, "pcm_f32le"},
        {"22k mono 8 odd", 22050, 1, 0, 1001, 18, 1, 8, 0, 0, 0, "pcm_u8"},
        {"32k stereo float", 32000, 2, 4, 70000, 18, 3, 32, 0, 0, 0, "pcm_f32le"},
    };
    host.audio = [](int channel, int64_t) { return float(channel + 1) / 10.0f; };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        SetFormat(l.rate, l.channels, l.sampleType);
        ASSERT_EQ(ExportFrames(l.frames, l.rate), 0);
        const Wave w = ReadWave(host.outputPath);
        ASSERT_TRUE(w.ok);
        const uint32_t bytes = l.bits / 8;
        EXPECT_EQ(w.fmtSize, l.formatSize);
        EXPECT_EQ(w.Fmt(0, 2), l.tag);
        EXPECT_EQ(w.Fmt(2, 2), uint32_t(l.channels));
        EXPECT_EQ(w.Fmt(4, 4), uint32_t(l.rate));
        // Bytes per second: 44100 Hz in stereo at 16 bit gives 44100 * 2 * 2 = 176400.
        EXPECT_EQ(w.Fmt(8, 4), uint32_t(l.rate) * uint32_t(l.channels) * bytes);
        EXPECT_EQ(w.Fmt(12, 2), uint32_t(l.channels) * bytes);
        EXPECT_EQ(w.Fmt(14, 2), l.bits);
        EXPECT_EQ(w.Fmt(16, 2), l.tag == 0xFFFE ? 22u : 0u);
        if (l.tag == 0xFFFE) {
            EXPECT_EQ(w.Fmt(18, 2), l.validBits);
            EXPECT_EQ(w.Fmt(20, 4), l.mask);
            EXPECT_EQ(w.Fmt(24, 2), l.subTag);
            // The constant rest of the sub-format GUID, whose first two bytes at offset 24 hold
            // the tag. It starts at 26 and its 14 bytes complete the 40-byte block.
            const uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
            EXPECT_EQ(std::memcmp(w.bytes.data() + w.fmtAt + 26, tail, 14), 0);
        }
        const size_t data = size_t(l.frames) * size_t(l.channels) * bytes;
        // The chunk size counts samples only: 1001 frames of mono 8 bit store 1001, while the file
        // goes on for 1002 bytes.
        EXPECT_EQ(w.dataSize, data);
        EXPECT_EQ(w.bytes.size(), w.dataAt + data + (data & 1)) << "a pad byte after odd data";
        EXPECT_EQ(LE(w.bytes, 4, 4), w.bytes.size() - 8) << "the RIFF size counts the pad";
        // The renderer is asked to clip for integer samples but not for float, which can hold
        // values beyond full scale.
        EXPECT_EQ(host.audioClip, l.sampleType == 4 ? 0 : 1);
        EXPECT_EQ(host.audioChannelType, l.channels == 6 ? 3 : l.channels);
        EXPECT_EQ(host.audioRate, float(l.rate));
        for (uint32_t block : host.audioBlocks)
            EXPECT_LE(block, 32768u);

        // Frame 0's samples in file order: 5.1 takes the suite's 0, 1, 4, 5, 2, 3.
        const int order51[6] = {0, 1, 4, 5, 2, 3};
        for (int j = 0; j < l.channels; ++j) {
            // In 5.1 the third file slot takes source channel 4, whose constant is 0.5, so a wrong
            // order shows up as a wrong value.
            const int source = l.channels == 6 ? order51[j] : j;
            const float x = float(source + 1) / 10.0f;
            const size_t at = w.dataAt + size_t(j) * bytes;
            if (l.sampleType == 4) {
                float got;
                std::memcpy(&got, &w.bytes[at], 4);
                EXPECT_EQ(got, x) << "channel " << j;
            } else if (l.sampleType == 0) {
                // 8 bit samples are unsigned around 128 and truncated: 0.1 * 128 = 12.8 becomes
                // 12, stored as 140.
                EXPECT_EQ(w.bytes[at], uint8_t(int(x * 128) + 128));
            } else if (l.sampleType == 1) {
                // Truncated, not rounded: 0.1 * 32768 = 3276.8 is stored as 3276. The 24 and 32
                // bit integer values are compared in OutsideToolsReadTheFiles.
                EXPECT_EQ(int16_t(LE(w.bytes, at, 2)), int16_t(x * 32768.0f));
            }
        }
        host.audioBlocks.clear();
    }
}

// Outside readers agree on codec, channels, layout, rate and bits, and sox
// decodes the rendered floats (exact for float, within truncation else).
TEST_F(WavOutTest, OutsideToolsReadTheFiles)
{
    XHOST_REQUIRE_TOOL("sox", "sox");
    XHOST_REQUIRE_TOOL("ffprobe", "ffmpeg");
    XHOST_REQUIRE_TOOL("file", "file");
    // Each channel has its own frequency, so swapped channels fail the comparison. The same
    // function later supplies the expected samples.
    host.audio = [](int channel, int64_t frame) { return float(std::sin(double(frame) * 0.01 * (channel + 1)) * 0.9); };
    // The tolerance is one step of the sample type, since truncation can lose almost that much:
    // 1/32768 for 16 bit. Float must come back unchanged.
    const struct {
        int32_t rate, channels, sampleType;
        const char* codec;
        const char* layout; // only the extensible format names one
        const char* precision;
        double tolerance;
    } cases[] = {
        {44100, 2, 1, "pcm_s16le", nullptr, "16-bit", 1.0 / 32768},
        {48000, 2, 2, "pcm_s24le", "stereo", "24-bit", 1.0 / 8388608},
        {48000, 1, 3, "pcm_s32le", "1 channels (FL)", "32-bit", 1.0 / 2147483648.0},
        {48000, 6, 4, "pcm_f32le", "5.1", "25-bit", 0.0},
        {8000, 1, 0, "pcm_u8", nullptr, "8-bit", 1.0 / 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        SetFormat(c.rate, c.channels, c.sampleType);
        const int64_t frames = 4001;
        ASSERT_EQ(ExportFrames(frames, c.rate), 0);
        // sox refuses the extensible header's valid-bits value 0 of 5.1
        // ("padded samples"); ffmpeg reads and decodes that file instead.
        const bool soxReads = c.channels != 6;
        const xhost::ToolRun info = xhost::RunTool("sox", {"--i", host.outputPath});
        if (soxReads) {
            ASSERT_EQ(info.exitCode, 0) << info.err;
            EXPECT_NE(info.out.find("Channels       : " + std::to_string(c.channels)), std::string::npos) << info.out;
            EXPECT_NE(info.out.find("Sample Rate    : " + std::to_string(c.rate)), std::string::npos) << info.out;
            EXPECT_NE(info.out.find("Precision      : " + std::string(c.precision)), std::string::npos) << info.out;
        }
        const xhost::ToolRun probe =
            xhost::RunTool("ffprobe", {"-v", "error", "-show_streams", "-of", "flat", host.outputPath});
        EXPECT_NE(probe.out.find("codec_name=\"" + std::string(c.codec) + "\""), std::string::npos) << probe.out;
        EXPECT_NE(probe.out.find("channels=" + std::to_string(c.channels)), std::string::npos) << probe.out;
        if (c.layout) {
            EXPECT_NE(probe.out.find("channel_layout=\"" + std::string(c.layout) + "\""), std::string::npos)
                << probe.out;
        }
        EXPECT_NE(probe.out.find("sample_rate=\"" + std::to_string(c.rate) + "\""), std::string::npos) << probe.out;
        const xhost::ToolRun file = xhost::RunTool("file", {host.outputPath});
        EXPECT_NE(file.out.find("WAVE audio"), std::string::npos) << file.out;

        const xhost::ToolRun raw =
            soxReads ? xhost::RunTool("sox", {host.outputPath, "-t", "f32", "-"})
                     : xhost::RunTool("ffmpeg", {"-v", "error", "-i", host.outputPath, "-f", "f32le", "-"});
        // An exact size also proves that the pad is not decoded: the 8 bit mono case has 4001 data
        // bytes, and a pad taken for a sample would give 4002.
        ASSERT_EQ(raw.out.size(), size_t(frames) * size_t(c.channels) * 4) << raw.err;
        const int order51[6] = {0, 1, 4, 5, 2, 3};
        // Every 97th frame is enough, 42 of the 4001. The added 1e-7 absorbs float rounding in the
        // tools.
        for (int64_t i = 0; i < frames; i += 97)
            for (int j = 0; j < c.channels; ++j) {
                float got;
                std::memcpy(&got, raw.out.data() + (size_t(i) * size_t(c.channels) + size_t(j)) * 4, 4);
                const int source = c.channels == 6 ? order51[j] : j;
                EXPECT_NEAR(got, host.audio(source, i), c.tolerance + 1e-7) << "frame " << i << " channel " << j;
            }
    }
}

// Refusals before any byte: data over 0xFFFF0000 bytes (23, the file left
// empty); a 16-channel or unknown channel setting (3, no file); and the
// renderer's answers.
TEST_F(WavOutTest, RefusalsAndRendererAnswers)
{
    SetFormat(8000, 1, 0);
    // At 8000 Hz, mono and 8 bit, one frame is one byte, so this span is exactly one byte over the
    // limit.
    EXPECT_EQ(ExportFrames(int64_t(0xFFFF0000ull) + 1, 8000), 23);
    ASSERT_TRUE(fs::exists(host.outputPath));
    EXPECT_EQ(fs::file_size(host.outputPath), 0u);
    EXPECT_EQ(host.audioRenderersMade, 0);
    // Removed so that the checks below show that a refused channel setting creates no file, rather
    // than finding this one.
    fs::remove(host.outputPath);

    for (int32_t channels : {16, 0, 3, 8}) {
        SCOPED_TRACE(channels);
        SetFormat(48000, channels, 1);
        EXPECT_EQ(ExportFrames(100, 48000), 3);
        EXPECT_FALSE(fs::exists(host.outputPath));
    }

    SetFormat(48000, 6, 1);
    // This one renderer result is turned into 26, while the general failure 0xFF below becomes 6.
    host.makeAudioResult = 0x6368616E;
    EXPECT_EQ(ExportFrames(100, 48000), 26);
    host.makeAudioResult = 0xFF;
    EXPECT_EQ(ExportFrames(100, 48000), 6);
    host.makeAudioResult = 0;
    // An error while fetching audio is returned unchanged, unlike one while making the renderer.
    // By then the header is written, so the file must still be a valid WAVE with no data.
    host.getAudioResult = 0xFF;
    EXPECT_EQ(ExportFrames(100, 48000), 0xFF);
    const Wave w = ReadWave(host.outputPath);
    ASSERT_TRUE(w.ok) << "sizes patched after the audio error";
    EXPECT_EQ(w.dataSize, 0u);
    EXPECT_EQ(LE(w.bytes, 4, 4), w.bytes.size() - 8);
}

// Pause waits, abort finishes the chunk in hand and patches the sizes.
TEST_F(WavOutTest, PauseAndAbort)
{
    SetFormat(48000, 2, 1);
    host.pauseAt = 1;
    ASSERT_EQ(ExportFrames(100000, 48000), 0);
    EXPECT_EQ(host.waits, 1);
    // 100000 frames are three chunks of 32768 and a last one of 1696, with one progress report
    // each. The second report comes after one finished chunk.
    EXPECT_EQ(host.progress.size(), 4u);
    EXPECT_FLOAT_EQ(host.progress[1], 32768.0f / 100000.0f);

    host.progress.clear();
    // Turns the pause off so that only the abort acts on the second export.
    host.pauseAt = -1;
    host.abortAfter = 1;
    ASSERT_EQ(ExportFrames(100000, 48000), 0);
    const Wave w = ReadWave(host.outputPath);
    ASSERT_TRUE(w.ok);
    // Two whole chunks of 32768 frames at 4 bytes each, 262144 bytes. The aborted export still
    // returns 0 and leaves a readable file.
    EXPECT_EQ(w.dataSize, 2u * 32768u * 4u);
    EXPECT_EQ(LE(w.bytes, 4, 4), w.bytes.size() - 8);
}

// A span starting past 2^31 sample frames keeps its frame numbers.
TEST_F(WavOutTest, SpanPastTwoToTheThirtyOneFrames)
{
    SetFormat(96000, 2, 1);
    // Frame 2147495993 does not fit a signed 32-bit integer, so a narrowed frame number would move
    // the start the renderer receives.
    const int64_t start = (int64_t(1) << 31) + 12345;
    const int64_t perFrame = kTps / 96000;
    ASSERT_EQ(Export(start * perFrame, (start + 5000) * perFrame), 0);
    const Wave w = ReadWave(host.outputPath);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.dataSize, 5000u * 4u);
    EXPECT_EQ(host.audioStart, start * perFrame);
}

// Every codec of the table: the header names the format and the span's
// frame count, outside tools decode it, and the tone survives the coding.
TEST_F(WavOutTest, CompressedExports)
{
    XHOST_REQUIRE_TOOL("sox", "sox");
    XHOST_REQUIRE_TOOL("ffprobe", "ffmpeg");
    // The last column is the lowest accepted signal-to-noise ratio in dB, lower for the two ADPCM
    // codecs than for A-law and u-law.
    const struct {
        int32_t codec;
        const char* ffprobeName;
        uint32_t tag;
        double minSnr;
    } codecs[] = {
        {1, "adpcm_ima_wav", 0x11, 25}, {2, "adpcm_ms", 2, 25}, {3, "pcm_alaw", 6, 35}, {4, "pcm_mulaw", 7, 35}};
    // A peak 6 dB below full scale, about 0.501, leaves the coders headroom.
    const double amplitude = std::pow(10.0, -6.0 / 20.0);
    for (const auto& c : codecs)
        for (int32_t channels : {1, 2}) {
            SCOPED_TRACE(testing::Message() << c.ffprobeName << " channels " << channels);
            const int32_t rate = 22050;
            host.audio = [&](int, int64_t i) {
                return float(amplitude * std::sin(2 * M_PI * 1000.0 * double(i) / rate));
            };
            SetFormat(rate, channels, 1, c.codec);
            const int64_t frames = 70001;
            ASSERT_EQ(ExportFrames(frames, rate), 0);
            const Wave w = ReadWave(host.outputPath);
            ASSERT_TRUE(w.ok);
            EXPECT_EQ(w.Fmt(0, 2), c.tag);
            EXPECT_EQ(w.Fmt(2, 2), uint32_t(channels));
            const uint32_t cbSize = w.Fmt(16, 2);
            // The block is 16 basic bytes, the two-byte extension length, the extension itself and
            // 8 more bytes: a four-byte mark and the frame count. With an extension of 0 bytes the
            // mark is at 18, the count at 22 and the size is 26.
            EXPECT_EQ(w.fmtSize, 26 + cbSize);
            EXPECT_EQ(std::memcmp(w.bytes.data() + w.fmtAt + 18 + cbSize, "KzMk", 4), 0);
            // The data is made of whole blocks and may decode to more frames than were exported,
            // so the true length is kept in the header.
            EXPECT_EQ(w.Fmt(22 + cbSize, 4), uint32_t(frames));
            const uint32_t blockAlign = w.Fmt(12, 2);
            EXPECT_EQ(w.dataSize % blockAlign, 0u);
            EXPECT_EQ(w.bytes.size(), w.dataAt + w.dataSize + (w.dataSize & 1));
            EXPECT_EQ(LE(w.bytes, 4, 4), w.bytes.size() - 8);

            const xhost::ToolRun probe =
                xhost::RunTool("ffprobe", {"-v", "error", "-show_streams", "-of", "flat", host.outputPath});
            EXPECT_NE(probe.out.find("codec_name=\"" + std::string(c.ffprobeName) + "\""), std::string::npos)
                << probe.out;
            EXPECT_NE(probe.out.find("channels=" + std::to_string(channels)), std::string::npos) << probe.out;
            const xhost::ToolRun info = xhost::RunTool("sox", {"--i", host.outputPath});
            EXPECT_EQ(info.exitCode, 0) << info.err;

            const xhost::ToolRun raw = xhost::RunTool("sox", {host.outputPath, "-t", "f32", "-"});
            ASSERT_EQ(raw.exitCode, 0) << raw.err;
            // At least, not exactly, because the last block may be filled up past frame 70001. The
            // extra samples are not compared.
            ASSERT_GE(raw.out.size(), size_t(frames) * size_t(channels) * 4);
            double signal = 0, noise = 0;
            for (int64_t i = 0; i < frames; ++i)
                for (int j = 0; j < channels; ++j) {
                    float got;
                    std::memcpy(&got, raw.out.data() + (size_t(i) * size_t(channels) + size_t(j)) * 4, 4);
                    const double want = host.audio(j, i);
                    signal += want * want;
                    noise += (want - got) * (want - got);
                }
            // Samples are compared at equal positions, so a delay or a lost block counts as noise
            // too. 25 dB allows noise energy of about 1/316 of the signal, 35 dB about 1/3162.
            EXPECT_GE(10 * std::log10(signal / noise), c.minSnr);
        }
}

// A compressed span whose data could pass the 32-bit size fields stops at
// once with 23, the file left empty.
TEST_F(WavOutTest, CompressedSpanTooLarge)
{
    SetFormat(48000, 2, 1, 3);
    // 108000 seconds at 48000 Hz are 5184000000 frames, so even at one byte per sample the stereo
    // data would be 10368000000 bytes, well over the 4294967295 a size field can hold.
    const int64_t thirtyHours = 30 * 3600 * kTps;
    EXPECT_EQ(Export(0, thirtyHours), 23);
    EXPECT_EQ(fs::file_size(host.outputPath), 0u);
    EXPECT_EQ(host.audioRenderersMade, 0);
}

} // namespace
