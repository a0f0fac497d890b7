// Holds libav's own processor paths to the features QVT_CPU leaves ours, so
// each ratio against a libav anchor compares like with like.
#pragma once

#include <utility>

#include "PixelRender/CpuCap.h"

extern "C" {
#include <libavutil/cpu.h>
}

namespace qvtbench {

// The flags kept and all the processor has.
inline std::pair<int, int> CapLibavToOurCpu()
{
    const int all = av_get_cpu_flags();
    int keep = all;
#if defined(__x86_64__)
    if (qvt::CpuCap() == qvt::CpuLevel::Baseline)
        keep = all & (AV_CPU_FLAG_MMX | AV_CPU_FLAG_MMXEXT | AV_CPU_FLAG_SSE | AV_CPU_FLAG_SSE2);
    else if (qvt::CpuCap() == qvt::CpuLevel::Avx2)
        keep = all & ~(AV_CPU_FLAG_AVX512 | AV_CPU_FLAG_AVX512ICL);
    if (keep != all)
        av_force_cpu_flags(keep);
#endif
    return {keep, all};
}

} // namespace qvtbench
