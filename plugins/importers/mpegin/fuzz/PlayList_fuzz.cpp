// Walks mutated playlists with the shot finder and with a visitor that
// reads every byte of each item it is handed.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "../AVCHDUtils.h"
#include "qelcore/String.h"

namespace {

class Toucher : public AVCHDUtils::PlayItemVisitor {
public:
    bool Visit(const uint8_t* item) override
    {
        // Summing gives the 16 reads a use, so a memory checker can report an item handed over too
        // close to the end of its buffer.
        for (int i = 0; i < 16; ++i)
            sum += item[i];
        return true;
    }
    unsigned sum = 0;
};

// The process id keeps fuzzing processes that run side by side from overwriting each other's
// playlist; within one process each input reuses the same name.
const std::string& ScratchPath()
{
    static const std::string path = "/tmp/mpegin-playlist-fuzz-" + std::to_string(::getpid()) + ".mpls";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(ScratchPath().c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    // Closed before the walks, which open the playlist by path: bytes still in the stdio buffer
    // would be missing from what they read.
    std::fclose(f);
    const zereviz::UTF16String path = zereviz::utility::UTF8to16(ScratchPath());
    Toucher toucher;
    AVCHDUtils::WalkPlayList(path, toucher);
    bool found = false;
    std::vector<std::string> names;
    AVCHDUtils::PlayItemClipFinder finder("00001", &found, &names);
    AVCHDUtils::WalkPlayList(path, finder);
    std::remove(ScratchPath().c_str());
    return 0;
}
