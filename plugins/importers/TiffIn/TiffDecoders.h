// The TIFF strip decoders: LZW, PackBits and the one-dimensional modified
// Huffman run-length code, and undoing horizontal differencing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tiffin {

// 1 when the end code came or `wanted` bytes were written, 0 on an error
// (including input that ends first).
int32_t LzwDecode(const uint8_t* in, size_t inBytes, uint8_t* out, size_t wanted);
// Runs are cut where the output or the input ends.
void PackBitsDecode(const uint8_t* in, size_t inBytes, uint8_t* out, size_t wanted);
// Rows of (width + 7) / 8 bytes, cleared first; 1 when all rows decoded.
int32_t ModifiedHuffmanDecode(const uint8_t* in, uint8_t* out, size_t inBytes, int32_t rows, int32_t width);
// Predictor 2 for 8-bit samples; rows of width x samples bytes.
void UndoHorizontalDifferencing(uint8_t* rows, int32_t rowCount, int32_t width, int32_t samplesPerPixel);

// The decoding trees' node counts (white, black), for tests.
void ModifiedHuffmanTreeSizes(int32_t& white, int32_t& black);

} // namespace tiffin
