// PNG files of the loader's media: 8-bit RGBA, one IDAT, over zlib.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QRI {

// Pixels as the host keeps them: blue, green, red, alpha, row 0 the top.
std::string EncodePng(int32_t width, int32_t height, const std::vector<uint8_t>& bgra);

} // namespace QRI
