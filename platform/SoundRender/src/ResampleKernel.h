// The resampler's inner loop: one windowed-sinc dot product per output
// frame and channel. Built twice, for AVX2 with FMA and for the baseline
// instruction set, and chosen once at run time.
#pragma once

#include <cstdint>

namespace SR::detail {

// With exact phases (the rate ratio num/den has den <= the phase limit),
// the phases follow a fixed cycle of den outputs: the rows are stored in
// that order, so consecutive outputs read consecutive rows, and advInc[s]
// says how many source frames output s of the cycle moves on. Both tables
// repeat their first 8 entries past the end, so a group of up to 8 outputs
// never wraps.
struct KernelJob {
    uint32_t taps = 0;                // a multiple of 8
    const float* const* in = nullptr; // per channel: first tap of the first output
    float* const* out = nullptr;      // per channel: first output frame
    uint32_t channels = 0;
    uint32_t count = 0; // output frames to make

    bool exact = false;
    // Exact phases.
    const float* cycleRows = nullptr; // (den + 8) rows
    const uint32_t* advInc = nullptr; // den + 8 entries
    // Per place in the cycle: the offsets of the next 8 outputs from the
    // first, and (ninth entry) how far the 8 move on; 9 entries each.
    const uint32_t* groupOffs = nullptr;
    uint32_t cycle = 0; // position in the cycle (updated)
    uint32_t den = 1;
    uint64_t cycleAdv = 0; // source frames a whole cycle moves on
    // Where every 4 outputs from a place in the cycle lie within 8 source
    // frames of the first (null otherwise): per place, their 4 rows moved
    // on by each output's offset from the first, zeros around, taps + 8
    // floats apart, so that the 4 dot products read the same source
    // frames. The first groupSpan floats of each (taps + 4 where the
    // outputs lie within 4 frames, taps + 8 otherwise) hold all the rest.
    // Outputs a whole number of cycles apart meet the same rows, so a call
    // of at least two cycles makes the groups of its first and second
    // stretch together, each row load serving both.
    const float* groupRows = nullptr;
    uint32_t groupSpan = 0;

    // Interpolated phases.
    const float* rows = nullptr; // (phases + 1) rows in phase order
    uint32_t phases = 0;
    double phaseScale = 0.0;  // phases / fracDen
    float* scratch = nullptr; // 4 x taps floats, 32-byte aligned
    uint64_t frac = 0;        // position between source frames, in 1/fracDen (updated)
    uint64_t fracDen = 1;
    uint64_t stepInt = 0; // source frames per output: stepInt + stepFrac / fracDen
    uint64_t stepFrac = 0;
};

// Runs the job and answers how many source frames the position moved on.
int64_t RunKernelGeneric(KernelJob& job);
int64_t RunKernelAvx2(KernelJob& job);

} // namespace SR::detail
