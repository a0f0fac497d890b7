// The DV decoder lives in a module of its own beside the library, opened at
// the first DV frame: libavcodec and the codec libraries it brings in cost
// every process that loads them tens of milliseconds, and most processes
// never see a DV frame.
#pragma once

#include <cstdint>
#include <string>

extern "C" {

// One decoded frame's planes, valid until the decoder's next frame.
struct PxrDvPicture {
    const uint8_t* data[3];
    int32_t linesize[3];
    int32_t width, height;
    int32_t chromaShiftX, chromaShiftY;
};

enum { kPxrDvOk = 0, kPxrDvBadFrame = -1, kPxrDvUnsupported = -2 };

using PxrDvOpenFunc = void* (*)();
using PxrDvCloseFunc = void (*)(void* decoder);
using PxrDvDecodeFunc = int32_t (*)(void* decoder, const void* coded, uint32_t codedBytes, PxrDvPicture* out);
}

namespace pxr::dv {

inline constexpr const char* kModuleFileName = "libPixelRenderDV.so";

struct Entries {
    PxrDvOpenFunc open = nullptr;
    PxrDvCloseFunc close = nullptr;
    PxrDvDecodeFunc decode = nullptr;
};

// Opens the module at 'path' and finds its entries; false with the reason,
// naming the module, in 'error'. A module opened stays for the process.
bool OpenModule(const std::string& path, Entries& out, std::string& error);

// The module beside this library, opened once; null (with the reason
// written to standard error once) when it cannot be.
const Entries* Module();

} // namespace pxr::dv
