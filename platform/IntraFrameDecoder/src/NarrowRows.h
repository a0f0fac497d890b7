// The decoder's 10-bit samples to 8 bits, rounded ((s + 2) >> 2, at most
// 255), in the two layouts the card's pictures come in: planar rows, and
// planar 4:2:2 lines packed as U Y V Y. Each row has a plain form and
// vector forms giving the same bytes; callers take Best() and tests
// compare them.
#pragma once

#include <cstdint>

namespace ifd {

enum class Rows { Plain, Sse2, Avx512, Avx2 };
// The widest the processor has.
Rows Best();
bool Supported(Rows rows);

// n samples to n bytes.
void Narrow10(Rows rows, const uint16_t* s, int n, uint8_t* d);

// One line of w pixels (w even) from its luma and its w / 2 Cb and Cr
// samples to 2 w bytes of U Y V Y.
void PackUyvy10(Rows rows, const uint16_t* y, const uint16_t* u, const uint16_t* v, int w, uint8_t* d);

} // namespace ifd
