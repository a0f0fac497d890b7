// Feeds arbitrary bytes to the PiPL parser and every lookup and dump.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugloader/PiPL.h"
#include "sdk/PiPL.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The copy is exactly as long as the input, so under AddressSanitizer a read past its end is
    // reported.
    std::vector<char> bytes(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    QDR::InterfaceRef<Zq::IPiPL> pipl = Zq::PiPL::Create(bytes);
    std::vector<char> out;
    for (uint32_t key :
         {PiPLKey::kKind, PiPLKey::kName, PiPLKey::kCategory, PiPLKey::kEntryPoint, PiPLKey::kAnimFilterInfo})
        pipl->GetProperty(int32_t(key), out);
    // The answers are ignored: an input fails only by crashing or tripping a sanitizer.
    ANIM_FilterInfo info;
    pipl->GetAnimFilterInfo(&info);
    ANIM_ParamAtom atom;
    // The indexes are fixed, whatever number of parameters the input describes.
    for (int32_t i = 0; i < 4; ++i)
        pipl->GetAnimParamProperty(i, &atom);
    zereviz::oUTF16StringStream dump;
    pipl->DumpInfo(dump);
    return 0;
}
