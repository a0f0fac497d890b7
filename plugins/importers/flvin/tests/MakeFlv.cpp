// Makes an FLV file at test time for the host's end-to-end tests: ten flat
// VP6 frames (64 x 48, 25 per second, a key frame every four) with the MP3
// tags of an ffmpeg-made FLV and the stream's metadata.
// Usage: flvin_makeflv OUTPUT
#include <cstdio>

#include "FlvInTestSupport.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: flvin_makeflv OUTPUT\n");
        return 2;
    }
    using namespace flvintest;
    const auto frames = FlatStream(10, 4, 3);
    auto tags = VideoTags(frames, Times(frames.size(), 25));
    const auto& mp3 = Mp3Tags();
    if (mp3.empty()) {
        std::fprintf(stderr, "flvin_makeflv: ffmpeg made no MP3 tags\n");
        return 1;
    }
    // The sound as long as the pictures, so the clip is 0.4 s.
    for (const FlvTag& t : mp3)
        if (t.timestamp < 400)
            tags.push_back(t);
    tags.push_back({18, 0, FlvMetaData({{"framerate", 25}, {"duration", 0.4}})});
    WriteBytes(argv[1], FlvFile(tags));
    return 0;
}
