// A deterministic 128-bit mixing function: the same bytes mixed into the
// same state always give the same state, in every run and process.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QDR {

// Four 32-bit words, all zero at the start. Callers keep a byte count in
// the fourth word; MixInData reads it but changes only the first three.
struct HashValue {
    uint32_t words[4] = {0, 0, 0, 0};
};
static_assert(sizeof(HashValue) == 16);

namespace MixHash {
void MixInData(HashValue& state, const void* data, size_t size);
} // namespace MixHash

} // namespace QDR
