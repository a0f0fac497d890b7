// The three TIFF strip decoders and the predictor on arbitrary strips; the
// first bytes choose the decoder and the output size.
#include <cstdint>
#include <vector>

#include "TiffDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const uint8_t kind = data[0] % 4;
    const int32_t width = 1 + ((data[1] << 8 | data[2]) % 3000);
    const int32_t rows = 1 + data[3] % 32;
    data += 4;
    size -= 4;
    const size_t rowBytes = size_t(width) * 3;
    std::vector<uint8_t> out(rowBytes * size_t(rows));
    switch (kind) {
    case 0: tiffin::LzwDecode(data, size, out.data(), out.size()); break;
    case 1: tiffin::PackBitsDecode(data, size, out.data(), out.size()); break;
    case 2: tiffin::ModifiedHuffmanDecode(data, out.data(), size, rows, width); break;
    default: tiffin::UndoHorizontalDifferencing(out.data(), rows, width, 3); break;
    }
    return 0;
}
