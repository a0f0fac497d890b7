/*
 * Builds small AVI files in memory, writes them to a temporary directory and checks what
 * IsAVIType2File returns and reports for them. The helpers nest: stream headers and formats go
 * into "strl" lists, and Avi joins those with a main header and a "movi" list of frames. The tests
 * then vary the codes, lengths and frames, or damage the finished bytes. One test covers which
 * files are accepted, the other how the frame count is limited.
 */
#include "AvUtils/AvUtils.h"

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "qelcore/String.h"

using namespace avtest;

namespace {

// The type and handler have to be four characters each, or the fields after them shift.
Bytes StreamHeader(const std::string& type, const std::string& handler, uint32_t scale, uint32_t rate, uint32_t length)
{
    Bytes h;
    Append(h, type);
    Append(h, handler);
    for (int i = 0; i < 3; ++i)
        AppendLE32(h, 0); // flags, priority and language, initial frames
    AppendLE32(h, scale);
    AppendLE32(h, rate);
    AppendLE32(h, 0); // start
    AppendLE32(h, length);
    // These five words bring the header to 56 bytes: 8 for the codes, 12 of zeros, 16 for the four
    // numbers and 20 here.
    for (int i = 0; i < 5; ++i)
        AppendLE32(h, 0);
    return Chunk("strh", h);
}

// The compression code sits at offset 16, and the whole comes to 40 bytes, the size its first
// field states.
Bytes BitmapFormat(const std::string& compression)
{
    Bytes f;
    AppendLE32(f, 40);
    AppendLE32(f, 720);
    AppendLE32(f, 480);
    AppendLE16(f, 1);
    AppendLE16(f, 24);
    Append(f, compression);
    for (int i = 0; i < 5; ++i)
        AppendLE32(f, 0);
    return Chunk("strf", f);
}

// The frame total is the fifth of 14 words, at offset 16.
Bytes MainHeader(uint32_t totalFrames)
{
    Bytes h;
    for (int i = 0; i < 4; ++i)
        AppendLE32(h, 0);
    AppendLE32(h, totalFrames);
    for (int i = 0; i < 9; ++i)
        AppendLE32(h, 0);
    return Chunk("avih", h);
}

// `count` chunks of 16 bytes with the ID `id` ("00dc": stream 0's video).
Bytes Frames(uint32_t count, const std::string& id = "00dc")
{
    Bytes out;
    for (uint32_t i = 0; i < count; ++i)
        out = Concat({out, Chunk(id, Bytes(16, uint8_t(i)))});
    return out;
}

// The default of 99 frames is above each length expected in the first test, so the limit tested in
// the second one doesn't come into play there.
Bytes Avi(const Bytes& streams, uint32_t totalFrames = 99, const Bytes& movi = Frames(99))
{
    return Riff("AVI ", Concat({List("hdrl", Concat({MainHeader(totalFrames), streams})), List("movi", movi)}));
}

// The explicit count gives four real zero bytes. A literal of NULs would convert to an empty
// string.
Bytes AudioStream() { return List("strl", StreamHeader("auds", std::string(4, '\0'), 1, 48000, 480000)); }

} // namespace

// DV video in a stream of its own is type 2 and reports its rate, scale and
// frame count; interleaved DV, other codecs and damaged files are not.
TEST(IsAVIType2File, Cases)
{
    TempDir dir;
    // A rate of 30000 over a scale of 1001 is about 29.97 frames per second.
    const Bytes ntsc = Avi(Concat(
        {List("strl", Concat({StreamHeader("vids", "dvsd", 1001, 30000, 10), BitmapFormat("dvsd")})), AudioStream()}));
    Bytes cut = ntsc;
    // The main header's data runs from byte 32 to 88, so the file ends in the middle of it.
    cut.resize(60);
    Bytes lying = ntsc;
    // Bytes 16 and 17 are the low half of the list's size. Setting both makes it at least 65535,
    // while the file is under 3000 bytes.
    lying[16] = 0xFF; // the header list claims more bytes than the file has
    lying[17] = 0xFF;
    struct Case {
        const char* name;
        Bytes content;
        int32_t expected;
        AVIType2Info info;
    } cases[] = {
        {"ntsc", ntsc, 1, {30000, 1001, 10}},
        {"handler only, upper case",
         Avi(List("strl", Concat({StreamHeader("vids", "DVSD", 1, 25, 7), BitmapFormat("xxxx")}))),
         1,
         {25, 1, 7}},
        {"compression only, length from main header",
         Avi(List("strl", Concat({StreamHeader("vids", std::string(4, '\0'), 1, 25, 0), BitmapFormat("dv25")})), 42),
         1,
         {25, 1, 42}},
        {"interleaved DV",
         Avi(Concat({List("strl", StreamHeader("iavs", "dvsd", 1, 25, 5)),
                     List("strl", StreamHeader("vids", "dvsd", 1, 25, 5))})),
         0,
         {}},
        {"other codec",
         Avi(List("strl", Concat({StreamHeader("vids", "MJPG", 1, 25, 5), BitmapFormat("MJPG")}))),
         0,
         {}},
        {"audio only", Avi(AudioStream()), 0, {}},
        {"wave file", Riff("WAVE", Chunk("data", Bytes{1, 2})), 0, {}},
        {"cut off", cut, 0, {}},
        {"lying size", lying, 0, {}},
        {"empty", Bytes{}, 0, {}},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("probe.avi");
        WriteFile(path, c.content);
        // Starts with nonzero values, so a refused file passes only if the call clears the
        // structure.
        AVIType2Info info{1, 2, 3};
        EXPECT_EQ(IsAVIType2File(zereviz::utility::UTF8to16(path).c_str(), &info), c.expected) << c.name;
        EXPECT_EQ(info.rate, c.info.rate) << c.name;
        EXPECT_EQ(info.scale, c.info.scale) << c.name;
        EXPECT_EQ(info.frameCount, c.info.frameCount) << c.name;
    }
    AVIType2Info info{};
    EXPECT_EQ(IsAVIType2File(u"/no/such/file.avi", &info), 0);
    EXPECT_EQ(IsAVIType2File(nullptr, &info), 0);
}

// The frame count is never more than the video chunks the file holds,
// whatever length the headers give.
TEST(IsAVIType2File, LengthHeldToTheFramesInTheFile)
{
    TempDir dir;
    const auto dv = [](uint32_t length) {
        return List("strl", Concat({StreamHeader("vids", "dvsd", 1, 25, length), BitmapFormat("dvsd")}));
    };
    // The audio list comes first, which makes the video stream 1 and its chunks "01dc".
    const Bytes audioFirst = Concat({AudioStream(), dv(30)});
    // The last of 30 frames cut in half.
    Bytes cut = Avi(dv(30), 30, Frames(30));
    // A frame takes 24 bytes, 8 of header and 16 of data. Losing 12 leaves the last one its header
    // and 4 bytes, so 29 are whole.
    cut.resize(cut.size() - 12);
    // Frames in the 'movi' list of an "AVIX" RIFF after the first.
    const Bytes extended = Concat({Avi(dv(30), 20, Frames(20)), Riff("AVIX", List("movi", Frames(10)))});
    // The cases set the headers against the chunks. With length 0 the main header's 0x7FFFFFFF is
    // used and then held to the 12 frames present; with 5 video and 40 audio chunks the answer is
    // 5, not 30. A length below the frames held stands as it is.
    struct Case {
        const char* name;
        Bytes content;
        uint32_t frames;
    } cases[] = {
        {"length of 9.4 million, 30 frames", Avi(dv(9400000), 30, Frames(30)), 30},
        {"main header's count past the frames", Avi(dv(0), 0x7FFFFFFF, Frames(12)), 12},
        {"last frame cut short", cut, 29},
        {"other streams' chunks are not frames", Avi(dv(30), 30, Concat({Frames(5), Frames(40, "01wb")})), 5},
        {"video as the second stream", Avi(audioFirst, 30, Concat({Frames(6, "00wb"), Frames(30, "01dc")})), 30},
        {"frames in 'rec ' lists", Avi(dv(30), 30, Concat({List("rec ", Frames(4)), List("rec ", Frames(4))})), 8},
        {"an AVIX continuation", extended, 30},
        {"no frames", Avi(dv(30), 30, Bytes{}), 0},
        {"a length under the frames held", Avi(dv(10), 10, Frames(30)), 10},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("probe.avi");
        WriteFile(path, c.content);
        AVIType2Info info{};
        // The limit doesn't affect acceptance: a file with an empty 'movi' list is still type 2,
        // with a count of 0.
        EXPECT_EQ(IsAVIType2File(zereviz::utility::UTF8to16(path).c_str(), &info), 1) << c.name;
        EXPECT_EQ(info.frameCount, c.frames) << c.name;
    }
}
