// The decoder against the command-line decoder over the same library, and
// its init answers.
#include "Mp3Decoder/Mp3Decoder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RunProgram.h"

namespace {

namespace fs = std::filesystem;

// Owns a directory for one test and removes it with its contents at the end. Pass it by reference,
// since the destructor of a copy would delete the directory while the original still needs it.
struct TempDir {
    fs::path path;
    TempDir()
    {
        std::string t = (fs::temp_directory_path() / "mp3dec.XXXXXX").string();
        // mkdtemp replaces the X characters in place, so `t` holds the real name afterwards. On
        // failure the path stays empty, which the decoding test checks before using it.
        path = mkdtemp(t.data()) ? fs::path(t) : fs::path();
    }
    ~TempDir()
    {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::vector<uint8_t> ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// An MP3 stream of a tone, written by ffmpeg with no tags.
std::vector<uint8_t> MakeTone(const TempDir& dir, int channels, const std::string& name)
{
    // At 128 kbit/s the 1.5 seconds come to about 24000 bytes, well over the 4096 the tests probe
    // with. Turning off the Xing frame makes the stream start with plain audio.
    const fs::path out = dir.path / name;
    const int rc = qvttest::RunProgram({"ffmpeg",
                                        "-nostdin",
                                        "-y",
                                        "-loglevel",
                                        "error",
                                        "-f",
                                        "lavfi",
                                        "-i",
                                        "sine=f=1000:r=44100:d=1.5",
                                        "-ac",
                                        std::to_string(channels),
                                        "-c:a",
                                        "libmp3lame",
                                        "-b:a",
                                        "128k",
                                        "-write_xing",
                                        "0",
                                        "-id3v2_version",
                                        "0",
                                        "-f",
                                        "mp3",
                                        out.string()});
    // ADD_FAILURE rather than an ASSERT, because ASSERT macros return without a value and cannot
    // be used in a function that returns one. The caller's size check then stops the test.
    if (rc != 0)
        ADD_FAILURE() << "ffmpeg (package ffmpeg) could not write " << out;
    return ReadAll(out);
}

// Decodes the named file with the mpg123 program into raw floats. The options mirror the handle's
// setup: `--no-gapless` matters because trimmed delay and padding would change the sample count
// and shift every sample.
std::vector<float> Reference(const TempDir& dir, const std::string& name)
{
    const fs::path raw = dir.path / (name + ".f32");
    const int rc = qvttest::RunProgram({"mpg123", "-q", "--no-gapless", "-e", "f32", "-s", (dir.path / name).string()},
                                       raw.string());
    if (rc != 0)
        ADD_FAILURE() << "mpg123 (package mpg123) failed on " << name;
    const std::vector<uint8_t> bytes = ReadAll(raw);
    std::vector<float> samples(bytes.size() / sizeof(float));
    // Copying the bytes reads them as floats in the machine's own order without aliasing a byte
    // buffer through a float pointer.
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// Expects bit-for-bit equality, not closeness, for mono and stereo. This holds only while both
// sides use the same library with the same output settings.
TEST(Mp3Decoder, DecodesExactlyAsTheCommandLineDecoder)
{
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    for (int channels : {1, 2}) {
        const std::string name = "tone" + std::to_string(channels) + ".mp3";
        const std::vector<uint8_t> stream = MakeTone(dir, channels, name);
        ASSERT_GT(stream.size(), 4096u);
        const std::vector<float> expected = Reference(dir, name);
        ASSERT_FALSE(expected.empty());

        mp3::Decoder* d = nullptr;
        ASSERT_EQ(mp3::OpenDecoder(&d), mp3::kDecOk);
        // These 4096 bytes go only to the probe, so the loop below starts again at offset 0. If
        // init queued them too, the beginning would be decoded twice.
        ASSERT_EQ(mp3::InitDecoder(d, stream.data(), 4096), mp3::kDecOk);
        int32_t ch = 0, rate = 0;
        ASSERT_EQ(mp3::GetStreamInfo(d, &ch, &rate), mp3::kDecOk);
        EXPECT_EQ(ch, channels);
        EXPECT_EQ(rate, 44100);

        // Odd chunk sizes and a capacity below one frame's samples, so output
        // waits between calls.
        std::vector<float> got;
        std::vector<float> out(700);
        size_t at = 0;
        for (;;) {
            // Becomes 0 once the stream is used up, and the later calls only drain. That is needed
            // because 417 bytes carry about one frame, 1152 floats in mono or 2304 in stereo,
            // while a call returns at most 700.
            const int32_t chunk = static_cast<int32_t>(std::min<size_t>(417, stream.size() - at));
            int32_t consumed = -1, produced = 0;
            const int32_t rc = mp3::Decode(d, stream.data() + at, chunk, &consumed, out.data(),
                                           static_cast<int32_t>(out.size()), &produced);
            ASSERT_TRUE(rc == mp3::kDecOk || rc == 12) << rc;
            EXPECT_EQ(consumed, chunk);
            at += static_cast<size_t>(chunk);
            got.insert(got.end(), out.begin(), out.begin() + produced);
            // Both conditions are needed: early chunks may yield no samples yet, and after the
            // last chunk there is still a backlog to collect.
            if (chunk == 0 && produced == 0)
                break;
        }
        mp3::CloseDecoder(d);
        // The sizes must match before the comparison, which reads `got.size()` floats from both
        // buffers.
        ASSERT_EQ(got.size(), expected.size()) << channels;
        EXPECT_EQ(0, std::memcmp(got.data(), expected.data(), got.size() * sizeof(float))) << channels;
    }
}

// Three bytes are fewer than the four of a frame header, so init must ask for more. Zero bytes
// contain no frame sync, so that case only has to fail, with either of the other answers.
// GetStreamInfo must succeed exactly when init did.
TEST(Mp3Decoder, InitAnswersByHowMuchItWasGiven)
{
    TempDir dir;
    const std::vector<uint8_t> stream = MakeTone(dir, 2, "init.mp3");
    ASSERT_GT(stream.size(), 4096u);
    const std::vector<uint8_t> noise(4096, 0x00);
    struct Case {
        const uint8_t* bytes;
        int32_t count;
        bool ready;
    };
    for (const Case& c :
         {Case{stream.data(), 3, false}, Case{stream.data(), 4096, true}, Case{noise.data(), 4096, false}}) {
        mp3::Decoder* d = nullptr;
        ASSERT_EQ(mp3::OpenDecoder(&d), mp3::kDecOk);
        const int32_t rc = mp3::InitDecoder(d, c.bytes, c.count);
        EXPECT_EQ(rc == mp3::kDecOk, c.ready) << c.count;
        if (c.count == 3) {
            EXPECT_EQ(rc, mp3::kDecNeedMore);
        }
        int32_t ch = 0, rate = 0;
        EXPECT_EQ(mp3::GetStreamInfo(d, &ch, &rate) == mp3::kDecOk, c.ready);
        mp3::CloseDecoder(d);
    }
}

// A null input is refused only together with a non-zero count. With 0 bytes and 0 capacity the
// call is valid, and as nothing was ever fed it answers 12, asking for input.
TEST(Mp3Decoder, BadArgumentsAreRefused)
{
    EXPECT_EQ(mp3::OpenDecoder(nullptr), mp3::kDecBadParameter);
    mp3::Decoder* d = nullptr;
    ASSERT_EQ(mp3::OpenDecoder(&d), mp3::kDecOk);
    int32_t consumed = 0, produced = 0;
    EXPECT_EQ(mp3::Decode(d, nullptr, 10, &consumed, nullptr, 0, &produced), mp3::kDecBadParameter);
    EXPECT_EQ(mp3::Decode(d, nullptr, 0, &consumed, nullptr, 0, &produced), 12);
    mp3::CloseDecoder(d);
}

} // namespace
