// The jpeg reader over arbitrary bytes: a damaged file must give XMP_Error,
// never a crash, a read past the end or an allocation of a declared size.
#include <cstddef>
#include <cstdint>

#include "TollanXMPFiles/XMPFilesCore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (XMP_FileFormat format : {kXMP_JPEGFile}) {
        try {
            TollanXMPFiles::testing::ReadFromBuffer(format, data, size);
        } catch (const XMP_Error&) {
        }
    }
    return 0;
}
