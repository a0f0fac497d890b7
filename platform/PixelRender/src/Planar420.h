// Planar 4:2:0 to 8-bit RGB with a chosen form of the rows: a plain form
// and, on x86 processors (SSE2 everywhere, AVX2, AVX-512 BW and VBMI),
// vector forms giving the same bytes. Planar420ToRgb takes the widest the processor has;
// tests compare the forms.
#pragma once

#include <cstdint>

#include "Formats.h"

namespace pxr::planar420 {

// Sse2: the plain rows' arithmetic sixteen pixels a step, on every x86-64.
enum class Rows { Plain, Avx2, Avx512, Sse2 };
bool Supported(Rows rows);

// Planar420ToRgb with the given rows, which the processor must support.
// stream: a picture too large for the caches is written past them; a
// caller that reads the rows straight back passes false.
void ToRgb(const Picture& src, const Picture& dst, bool interpolate, int32_t begin, int32_t end, Rows rows,
           bool stream = true);

} // namespace pxr::planar420
