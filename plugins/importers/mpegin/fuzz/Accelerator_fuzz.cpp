// Reads mutated accelerator files through a stand-in accelerator suite
// that finds the mutated file for every source. The input's first byte,
// when odd, has the right version and key written over the file's header,
// so the payload read is reached too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "../ImportAccelerator.h"
#include "qelcore/String.h"

namespace {

std::string Scratch(const char* what) { return "/tmp/mpegin-accel-fuzz-" + std::to_string(::getpid()) + what; }
void RemoveMedia();
const std::string& MediaPath()
{
    static const std::string path = [] {
        std::string p = Scratch(".mov");
        if (FILE* f = std::fopen(p.c_str(), "wb")) {
            std::fputs("movie", f);
            std::fclose(f);
        }
        return p;
    }();
    // Registered once the path is made, so it runs before the path goes.
    static const bool registered = std::atexit(&RemoveMedia) == 0;
    (void)registered;
    return path;
}
void RemoveMedia() { std::remove(MediaPath().c_str()); }
const std::string& AcceleratorPath()
{
    static const std::string path = Scratch(".qtindex");
    return path;
}

HostSuiteErr Folder(const char16_t*, uint32_t, char16_t*) { return -1; }
HostSuiteErr Identifier(const char16_t*, int32_t, char* id, char* stamp)
{
    std::memcpy(id, "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", 37);
    if (stamp)
        stamp[0] = '\0';
    return 0;
}
HostSuiteErr Register(const char*, const char*, const char16_t*, const char16_t*, const char16_t*) { return -1; }
HostSuiteErr Find(uint32_t chars, char16_t* out, const char*, const char*, const char16_t*)
{
    const zereviz::UTF16String p = zereviz::utility::UTF8to16(AcceleratorPath());
    if (p.size() + 1 > chars)
        return -1;
    std::memcpy(out, p.c_str(), (p.size() + 1) * sizeof(char16_t));
    return 0;
}
const CwlMediaAcceleratorSuite3 kSuite = {&Folder, &Identifier, &Register, &Find};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const MpegIn::ImportAccelerator<4> accelerator(&kSuite, "qtindex", zereviz::utility::UTF8to16(MediaPath()));
    std::vector<uint8_t> bytes(data, data + size);
    if (size > 0 && (data[0] & 1) && size >= 41) {
        zereviz::utility::Guid id =
            *zereviz::utility::Guid::Parse(std::string_view("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"));
        zereviz::utility::Guid key;
        if (accelerator.ComputeKeys(id, key) == 0) {
            const uint32_t version = 4;
            std::memcpy(bytes.data(), &version, 4);
            std::memcpy(bytes.data() + 4, key.AsStdString().c_str(), 37);
        }
    }
    if (FILE* f = std::fopen(AcceleratorPath().c_str(), "wb")) {
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::vector<uint8_t> out;
    accelerator.Read(out);
    std::remove(AcceleratorPath().c_str());
    return 0;
}
