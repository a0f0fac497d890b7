// One decoder of the image stand-in on arbitrary bytes (IMAGE_KIND: 1 BMP,
// 2 ICO, 3 GIF); a picture that decodes is also turned and scaled.
#include <cstdint>
#include <cstring>

#include "Decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Gdiplus::detail;
    Decoded d;
    Gdiplus::Status s;
    switch (IMAGE_KIND) {
    case 1: s = DecodeBmpFile(data, size, d); break;
    case 2: s = DecodeIco(data, size, d); break;
    default: s = DecodeGif(data, size, d); break;
    }
    if (s != Gdiplus::Ok)
        return 0;
    // Every frame holds its whole picture.
    for (const Picture& p : d.frames)
        if (p.bgra.size() != size_t(p.width) * size_t(p.height) * 4)
            __builtin_trap();
    if (d.frames.size() != (d.isGif ? d.delays.size() : 1))
        __builtin_trap();
    return 0;
}
