// Mutated FLV files through FlvIn's open, tag scan (onMetaData included),
// file information and sound, with no host suites (frames then fail).
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "../FlvIn.h"

namespace {

const std::string& ScratchPath()
{
    // Built once per process and reused for each input; the process id keeps fuzzers running side
    // by side from overwriting one another's file.
    static const std::string path = "/tmp/flvin-scan-fuzz-" + std::to_string(::getpid()) + ".flv";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FlvIn::MetaData meta;
    // The raw input also goes straight in as a script payload, so the parser is reached without
    // valid FLV tags around it.
    FlvIn::ParseMetaData(data, size, meta);

    const std::string& path = ScratchPath();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    // Widening byte by byte is enough because the path is plain ASCII; access.path points into
    // this string, so it must outlive the calls below.
    const std::u16string wide(path.begin(), path.end());
    FlvIn::FlvIn importer;
    ImportFileAccessRecord access{};
    access.path = wide.c_str();
    int64_t fileRef = 0;
    if (importer.OpenFile(&fileRef, &access) == 0) {
        ImportFileInfoRecord info{};
        // The channel count sizes the allocation below: at most 8 x 4096 floats, 128 KiB, and a
        // negative count would turn huge as size_t.
        if (importer.GetFileInfo(&access, &info) == 0 && info.hasAudio && info.audioChannels > 0 &&
            info.audioChannels <= 8) {
            std::vector<std::vector<float>> channels(size_t(info.audioChannels), std::vector<float>(4096));
            std::vector<float*> buffers;
            buffers.reserve(channels.size());
            for (auto& c : channels)
                buffers.push_back(c.data());
            ImportAudioRequest req{};
            req.position = 0;
            req.frameCount = 4096;
            req.buffers = buffers.data();
            importer.ReadAudio(nullptr, &req);
        }
        importer.DisposeFile(&fileRef);
    }
    std::remove(path.c_str());
    return 0;
}
