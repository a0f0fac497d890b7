// The processor features the vector paths may use: what the processor has,
// capped by the environment variable QVT_CPU ("baseline", "avx2" or
// "avx512") so one machine can run and measure every path. Read once, at
// the first dispatch. Header-only: each library that dispatches includes it.
#pragma once

#include <cstdlib>
#include <cstring>

namespace qvt {

enum class CpuLevel : int { Baseline = 0, Avx2 = 1, Avx512 = 2 };

// The cap QVT_CPU names; unset or another value caps nothing.
inline CpuLevel CpuCapOf(const char* value)
{
    if (value && std::strcmp(value, "baseline") == 0)
        return CpuLevel::Baseline;
    if (value && std::strcmp(value, "avx2") == 0)
        return CpuLevel::Avx2;
    return CpuLevel::Avx512;
}

inline CpuLevel CpuCap()
{
    static const CpuLevel cap = CpuCapOf(std::getenv("QVT_CPU"));
    return cap;
}

// Whether paths of this level may run (the processor must still have it).
inline bool CpuAllows(CpuLevel level) { return int(CpuCap()) >= int(level); }

} // namespace qvt
