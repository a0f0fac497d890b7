// Conversions between a driver channel's sample format and 32-bit float.
// Neither allocates; unknown formats leave the destination as it was.
#pragma once

#include <cstdint>

#include "sdk/IASIO.h"

namespace Zq {

// Bytes of one sample of the type (4 for every type not listed).
uint32_t SampleTypeByteWidth(ASIOSampleType type);

// Driver samples to float. False (nothing written) for an unknown type.
bool ConvertToFloat(ASIOSampleType type, const void* in, float* out, uint32_t n);
// Float to driver samples. `scratch` may be clamped and scaled in place.
// False (nothing written) for an unknown type.
bool ConvertFromFloat(ASIOSampleType type, float* scratch, void* out, uint32_t n);

} // namespace Zq
