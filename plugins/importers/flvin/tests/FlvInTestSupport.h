// What FlvIn's tests share: flat VP6 streams from the test-side writer,
// FLV files of them, the MP3 tags of an ffmpeg-made FLV and mpg123's decode.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../../AudioBlockReader/tests/ImporterTestSupport.h"
#include "Vp6Writer.h"
#include "vp6/Vp6.h"
#include "vp6/Vp6Testing.h"

namespace flvintest {

using namespace importertest;
using namespace vp6writer;

inline constexpr int64_t kTicksPerSecond = 254016000000;

inline TempDir& Dir()
{
    static TempDir dir;
    return dir;
}

// A flat frame: DC prediction carries the first block's DC over the whole
// picture. Key frames set neutral chroma (its prediction starts at 128);
// inter frames (mode 0, the previous frame) add `dc` to the luma.
inline Frame Flat(bool key, int cols, int rows, int dc)
{
    Frame f;
    f.key = key;
    f.q = 20;
    f.mbCols = cols;
    f.mbRows = rows;
    for (int i = 0; i < cols * rows; ++i) {
        Macroblock mb;
        mb.mode = key ? 1 : 0;
        if (i == 0) {
            mb.coefficients[0].push_back({0, dc});
            if (key) {
                mb.coefficients[4].push_back({0, -128});
                mb.coefficients[5].push_back({0, -128});
            }
        }
        f.macroblocks.push_back(mb);
    }
    return f;
}

// A VP6 stream of `count` flat frames, a key frame every `keyEvery`; inter
// frames step the level down; each key frame starts higher than the last.
inline std::vector<std::vector<uint8_t>> FlatStream(int count, int cols, int rows, int keyEvery = 4)
{
    StreamWriter w;
    std::vector<std::vector<uint8_t>> frames;
    for (int n = 0; n < count; ++n) {
        const bool key = n % keyEvery == 0;
        // Key frames start at a level of their own; inter frames step it.
        const int dc = key ? -10 + 4 * ((n / keyEvery) % 6) : -3;
        frames.push_back(w.Write(Flat(key, cols, rows, dc)));
    }
    return frames;
}

inline std::vector<FlvTag> VideoTags(const std::vector<std::vector<uint8_t>>& frames,
                                     const std::vector<uint32_t>& times, int keyEvery = 4)
{
    std::vector<FlvTag> tags;
    for (size_t n = 0; n < frames.size(); ++n)
        tags.push_back({9, times[n], FlvVideoPayload(frames[n], n % size_t(keyEvery) == 0)});
    return tags;
}

inline std::vector<uint32_t> Times(size_t count, double fps)
{
    std::vector<uint32_t> t;
    for (size_t n = 0; n < count; ++n)
        t.push_back(uint32_t(std::lround(double(n) * 1000.0 / fps)));
    return t;
}

inline std::string Save(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::string path = Dir().File(name);
    WriteBytes(path, bytes);
    return path;
}

// The MP3 tags of an ffmpeg-made FLV (5 s of a 1 kHz tone, mono 44.1 kHz).
// Post-processing follows the decoding time, so its level (and its noise of
// a few levels) varies from run to run: pictures are told apart by flat
// levels more than this apart.
inline constexpr int kNoise = 5;

inline const std::vector<FlvTag>& Mp3Tags()
{
    static std::vector<FlvTag> tags = [] {
        const std::string path = Dir().File("tone.flv");
        if (!RunTool("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=f=1000:r=44100 -t 5 -c:a libmp3lame "
                     "-b:a 128k -f flv '" +
                         path + "'",
                     "ffmpeg"))
            return std::vector<FlvTag>{};
        return FlvTags(ReadBytes(path), 8);
    }();
    return tags;
}

// mpg123's decode of the tags' MP3 data, concatenated.
inline std::vector<float> Mpg123Samples(const std::vector<FlvTag>& tags)
{
    std::vector<uint8_t> mp3;
    for (const FlvTag& t : tags)
        mp3.insert(mp3.end(), t.payload.begin() + 1, t.payload.end());
    const std::string path = Save("tone.mp3", mp3);
    std::string out;
    RunTool("mpg123 -q --no-gapless -e f32 -s '" + path + "'", "mpg123", &out);
    std::vector<float> samples(out.size() / 4);
    std::memcpy(samples.data(), out.data(), samples.size() * 4);
    return samples;
}

// The green level at the picture's centre of each frame, decoded in order
// at post-processing level 0.
inline std::vector<int> Levels(const std::vector<std::vector<uint8_t>>& frames, int width, int height)
{
    Vp6Decoder* d = Vp6Create();
    vp6::SetTimeBudget(d, 0);
    std::vector<uint8_t> bgra(size_t(4 * width * height));
    Vp6OutputTarget t{3, width, height, 0, 4 * width, bgra.data()};
    std::vector<int> levels;
    for (const auto& f : frames) {
        EXPECT_EQ(Vp6Decode(d, f.data(), int32_t(f.size())), 0);
        EXPECT_EQ(Vp6GetFrame(d, &t, width, height, nullptr, nullptr), 0);
        levels.push_back(bgra[4 * (size_t(height / 2) * size_t(width) + size_t(width / 2)) + 1]);
    }
    Vp6Destroy(d);
    return levels;
}

} // namespace flvintest
