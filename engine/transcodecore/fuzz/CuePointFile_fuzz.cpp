// libFuzzer target: any bytes as a cue-point file, through the core
// library's parser and the cue-point parse handler, as the editor reads it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "CuePointFileHandler.h"
#include "qelcore/String.h"

namespace {

// One file per process, rewritten for each input.
const std::string& InputPath()
{
    static const std::string path = [] {
        const std::string name = "cuepoint-fuzz-" + std::to_string(std::random_device()()) + ".xml";
        return (std::filesystem::temp_directory_path() / name).string();
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    FILE* file = std::fopen(InputPath().c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    using TranscodeCore::FLVCuePointXMLParser::FLVCuePointXMLHandler;
    FLVCuePointXMLHandler handler;
    const int32_t parsed = zereviz::xml::CreateXMLParser(handler)->Parse(zereviz::utility::UTF8to16(InputPath()));
    TranscodeCore::CuePoint cuePoint;
    size_t count = 0;
    while (handler.TakeLast(cuePoint)) {
        // A time read from a file is never negative.
        if (cuePoint.time.GetTicks() < 0)
            __builtin_trap();
        ++count;
    }
    (void)parsed;
    (void)count;
    std::remove(InputPath().c_str());
    return 0;
}
