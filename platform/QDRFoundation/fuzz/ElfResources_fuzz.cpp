// One input is a library file read for its resources without loading it,
// and checked for segments cut off by the end of the file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "../src/ElfFile.h"
#include "QDR/Module.h"

namespace {

// The input goes through a real file; it is removed when the process ends.
struct ScratchFile {
    std::string path = "/tmp/elf-fuzz-" + std::to_string(::getpid()) + ".so";
    ~ScratchFile() { std::remove(path.c_str()); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ScratchFile file;
    if (std::FILE* f = std::fopen(file.path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const zereviz::UTF16String path(file.path.begin(), file.path.end());
    std::vector<QDR::ResourceCollection::Resource> resources;
    std::string reason;
    QDR::ResourceCollection::ReadFromFile(path, resources, &reason);
    QDR::ElfSegmentsLieInFile(path, &reason);
    return 0;
}
