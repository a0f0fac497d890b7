// libFuzzer target: any bytes as UTF-8 into every output size; the reader
// must stay inside the text and the writer inside maxUnits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "transcodecore/relaytalk/SoObjects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    // An exact-size copy, so a read past the end is caught.
    std::vector<char> text(data, data + size);
    for (int32_t maxUnits : {1, 2, 3, int32_t(size), int32_t(size) + 1}) {
        if (maxUnits <= 0)
            continue;
        std::vector<char16_t> out(static_cast<size_t>(maxUnits));
        int32_t n = ZjqObjects::utf8ToUtf16(text.data(), int32_t(size), out.data(), maxUnits);
        if (n < 0 || n > maxUnits)
            std::abort();
    }
    ZjqObjects::SoString s(text.data(), int32_t(size));
    std::vector<char16_t> out(size + 1);
    s.toUtf16(out.data(), int32_t(out.size()));
    return 0;
}
