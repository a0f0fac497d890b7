#include "SR/AudioResampler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

#include "QDR/ClassFactory.h"
#include "QDR/ObjectImpl.h"
#include "PixelRender/CpuCap.h"
#include "ResampleKernel.h"

namespace SR {

namespace {

using qelmediatypes::FrameRate;

// Filter shape per render quality. halfTaps is half the filter length when
// the rate goes up (down-sampling stretches it by the rate ratio); cutoff is
// the -6 dB point as a fraction of the lower rate's Nyquist frequency.
struct FilterSpec {
    uint32_t halfTaps;
    double cutoff;
    double beta;
    uint32_t maxPhases;
};

constexpr FilterSpec kSpecs[] = {
    {4, 0.80, 5.0, 256},    // draft
    {8, 0.86, 6.5, 512},    // low
    {12, 0.90, 8.0, 1024},  // medium
    {16, 0.91, 10.0, 1024}, // high
    {32, 0.95, 12.0, 1024}, // max
};

// Beyond this down-sampling factor the filter stops growing (it would need
// thousands of taps); what lies above the new Nyquist then aliases softly.
constexpr double kMinDesignFactor = 1.0 / 16.0;

// The most the shared-window rows of exact phases may take.
constexpr size_t kMaxGroupRowBytes = size_t(1) << 20;

double BesselI0(double x)
{
    double sum = 1.0, term = 1.0;
    const double q = x * x / 4.0;
    for (int k = 1; k < 200 && term > sum * 1e-21; ++k) {
        term *= q / (double(k) * double(k));
        sum += term;
    }
    return sum;
}

struct AlignedFloats {
    float* p = nullptr;
    size_t n = 0;
    void Resize(size_t count)
    {
        std::free(p);
        n = count;
        p = static_cast<float*>(std::aligned_alloc(64, std::max<size_t>(64, (count * sizeof(float) + 63) / 64 * 64)));
        if (!p)
            throw std::bad_alloc();
    }
    void Clear()
    {
        std::free(p);
        p = nullptr;
        n = 0;
    }
    ~AlignedFloats() { std::free(p); }
};

using Kernel = int64_t (*)(detail::KernelJob&);

Kernel ChooseKernel()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (qvt::CpuAllows(qvt::CpuLevel::Avx2) && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return &detail::RunKernelAvx2;
#endif
    return &detail::RunKernelGeneric;
}

class AudioResampler final : public QDR::ObjectImpl<AudioResampler, IAudioResampler> {
public:
    explicit AudioResampler(qelmediatypes::RenderQuality quality)
        : mSpec(kSpecs[std::clamp(quality, qelmediatypes::kRenderQuality_Draft, qelmediatypes::kRenderQuality_Max) -
                       qelmediatypes::kRenderQuality_Draft]),
          mKernel(ChooseKernel())
    {
    }

    QDR::Result Initialize(const FrameRate& src, const FrameRate& dst, uint32_t channels, bool compensate) override
    {
        mReady = false;
        mChannels = 0;
        if (src.IsZero() || dst.IsZero() || channels == 0)
            return QDR::kResultInvalidArgument;
        mChannels = channels;
        mCompensate = compensate;
        SetStep(src, dst);
        Design();
        mFifo.assign(channels, std::vector<float>());
        mPointers.resize(channels);
        mOutPointers.resize(channels);
        mReady = true;
        Reset();
        return QDR::kSuccess;
    }

    void Reset() override
    {
        if (!mReady)
            return;
        // Source frames before 0 are silence; with compensation output 0 is
        // centred on source frame 0, otherwise on frame -half.
        const int64_t half = mTaps / 2;
        mPos = mCompensate ? 0 : -half;
        mFrac = 0;
        mFifoBase = mPos - half + 1;
        mFifoCount = uint32_t(-mFifoBase);
        for (auto& ch : mFifo) {
            ch.assign(std::max<size_t>(mFifoCount + 4096, 2 * mTaps), 0.0f);
        }
    }

    uint32_t GetChannelCount() override { return mChannels; }

    QDR::Result SetRates(const FrameRate& src, const FrameRate& dst) override
    {
        if (!mReady)
            return QDR::kResultInvalidArgument;
        if (src.IsZero() || dst.IsZero())
            return QDR::kResultInvalidArgument;
        if (src == mSource && dst == mDestination)
            return QDR::kSuccess;
        const uint64_t oldDen = mDen;
        const uint64_t oldFrac = mFrac;
        SetStep(src, dst);
        mFrac = uint64_t((unsigned __int128)oldFrac * mDen / oldDen);
        Design();
        return QDR::kSuccess;
    }

    FrameRate GetDestinationRate() override { return mDestination; }
    FrameRate GetSourceRate() override { return mSource; }
    uint32_t GetFilterLength() override { return mReady ? mTaps : 0; }

    uint32_t GetSourceFramesNeeded(uint32_t outFrames) override
    {
        if (!mReady || outFrames == 0)
            return 0;
        const int64_t last = LastPosition(outFrames);
        const int64_t need = last + int64_t(mTaps / 2) + 1 - (mFifoBase + int64_t(mFifoCount));
        return uint32_t(std::clamp<int64_t>(need, 0, UINT32_MAX));
    }

    uint32_t Process(const AudioBuffer& in, AudioBuffer& out, uint32_t inFrames, uint32_t outFrames) override
    {
        inFrames = std::min(inFrames, in.GetFrameCount());
        outFrames = std::min(outFrames, out.GetFrameCount());
        if (!mReady) {
            out.ClearFrames(0, outFrames);
            return 0;
        }
        Append(in, inFrames);
        EnsureHistory();
        // A group's shared window reads up to 8 frames past the last one its
        // outputs weigh (by zero): silence there, not frames left over from
        // before.
        for (auto& f : mFifo) {
            if (f.size() < size_t(mFifoCount) + 8)
                f.resize(size_t(mFifoCount) + 8);
            std::fill_n(f.data() + mFifoCount, 8, 0.0f);
        }

        const int64_t half = mTaps / 2;
        const int64_t end = mFifoBase + int64_t(mFifoCount);
        // Outputs whose last tap is already in the history.
        uint32_t ready = 0;
        if (mPos + half < end) {
            const int64_t room = end - half - 1; // the last usable position
            ready = CountOutputsUpTo(room, outFrames);
        }

        uint32_t used = 0;
        for (uint32_t c = 0; c < mChannels; ++c) {
            float* o = out.GetChannel(c);
            if (!o)
                continue;
            mPointers[used] = mFifo[c].data() + (mPos - half + 1 - mFifoBase);
            mOutPointers[used] = o;
            ++used;
        }
        detail::KernelJob job;
        job.taps = mTaps;
        job.in = mPointers.data();
        job.out = mOutPointers.data();
        job.channels = used;
        job.count = ready;
        job.exact = mExact;
        if (mExact) {
            job.cycleRows = mCoefs.p;
            job.advInc = mAdvInc.data();
            job.groupOffs = mGroupOffs.data();
            job.groupRows = mGroupRows.n ? mGroupRows.p : nullptr;
            job.groupSpan = mGroupSpan;
            job.cycle = mCycleOfFrac[mFrac];
            job.den = uint32_t(mDen);
            job.cycleAdv = mStepInt * mDen + mStepFrac;
        } else {
            job.rows = mCoefs.p;
            job.phases = mPhases;
            job.phaseScale = double(mPhases) / double(mDen);
            job.scratch = mScratch.p;
            job.frac = mFrac;
            job.fracDen = mDen;
            job.stepInt = mStepInt;
            job.stepFrac = mStepFrac;
        }
        int64_t moved;
        if (used) {
            moved = mKernel(job);
            mFrac = mExact ? uint64_t((unsigned __int128)job.cycle * mStepFrac % mDen) : job.frac;
        } else {
            // Nothing to write: only move the position.
            const unsigned __int128 f = (unsigned __int128)mFrac + (unsigned __int128)mStepFrac * ready;
            moved = int64_t(mStepInt) * ready + int64_t(f / mDen);
            mFrac = uint64_t(f % mDen);
        }
        mPos += moved;
        if (ready < outFrames)
            out.ClearFrames(ready, outFrames - ready);
        Compact();
        return ready;
    }

private:
    void SetStep(const FrameRate& src, const FrameRate& dst)
    {
        mSource = src;
        mDestination = dst;
        // Source frames per output frame = dst ticks per frame / src ticks
        // per frame, kept as an exact fraction so long streams never drift.
        const uint64_t a = uint64_t(dst.GetTicksPerFrame());
        const uint64_t b = uint64_t(src.GetTicksPerFrame());
        const uint64_t g = std::gcd(a, b);
        const uint64_t num = a / g;
        mDen = b / g;
        mStepInt = num / mDen;
        mStepFrac = num % mDen;
    }

    void Design()
    {
        const double ratio =
            double(mSource.GetTicksPerFrame()) / double(mDestination.GetTicksPerFrame()); // dst/src in Hz
        const double factor = std::max(std::min(1.0, ratio), kMinDesignFactor);
        uint32_t half = uint32_t(std::ceil(mSpec.halfTaps / factor));
        half = (half + 3) / 4 * 4; // taps in whole vectors of 8
        const uint32_t taps = 2 * half;
        mTaps = taps;
        mExact = mDen <= mSpec.maxPhases;
        mPhases = mExact ? uint32_t(mDen) : mSpec.maxPhases;
        const uint32_t rows = mExact ? mPhases + 8 : mPhases + 1;
        mCoefs.Resize(size_t(rows) * taps);
        mScratch.Resize(size_t(4) * taps);

        const double fc = mSpec.cutoff * factor;
        const double i0beta = BesselI0(mSpec.beta);
        std::vector<double> row(taps);
        // Row for a position phi (0 <= phi <= 1) past a source frame.
        auto makeRow = [&](double phi, float* to) {
            double sum = 0.0;
            for (uint32_t k = 0; k < taps; ++k) {
                const double t = double(k) - double(half - 1) - phi;
                const double x = fc * t;
                const double sinc = std::abs(x) < 1e-12 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
                const double u = t / double(half);
                const double w =
                    std::abs(u) > 1.0 ? 0.0 : BesselI0(mSpec.beta * std::sqrt(std::max(0.0, 1.0 - u * u))) / i0beta;
                row[k] = fc * sinc * w;
                sum += row[k];
            }
            // Every phase passes DC at exactly unit gain, so the gain does
            // not ripple from one output frame to the next.
            for (uint32_t k = 0; k < taps; ++k)
                to[k] = float(row[k] / sum);
        };

        if (!mExact) {
            mGroupRows.Clear();
            mAdvInc.clear();
            mCycleOfFrac.clear();
            mGroupOffs.clear();
            for (uint32_t p = 0; p <= mPhases; ++p)
                makeRow(double(p) / double(mPhases), mCoefs.p + size_t(p) * taps);
            return;
        }
        // Exact phases in the order the outputs meet them (see KernelJob).
        const uint32_t den = uint32_t(mDen);
        mAdvInc.resize(den + 8);
        mCycleOfFrac.resize(den);
        for (uint32_t c = 0; c < den + 8; ++c) {
            const uint32_t f = uint32_t(uint64_t(c % den) * mStepFrac % den);
            if (c < den)
                mCycleOfFrac[f] = c;
            mAdvInc[c] = uint32_t(mStepInt + (f + mStepFrac >= den ? 1 : 0));
            makeRow(double(f) / double(den), mCoefs.p + size_t(c) * taps);
        }
        mGroupOffs.assign(size_t(den) * 9, 0);
        for (uint32_t c = 0; c < den; ++c)
            for (uint32_t i = 1; i <= 8; ++i)
                mGroupOffs[size_t(c) * 9 + i] = mGroupOffs[size_t(c) * 9 + i - 1] + mAdvInc[c + i - 1];
        // The shared-window rows (see KernelJob), where the table stays small.
        mGroupRows.Clear();
        uint32_t reach = 0; // the furthest any 4 outputs lie apart
        for (uint32_t c = 0; c < den; ++c)
            reach = std::max(reach, mGroupOffs[size_t(c) * 9 + 3]);
        const uint32_t wide = taps + 8;
        mGroupSpan = taps + (reach <= 4 ? 4 : 8);
        if (reach <= 8 && size_t(den) * 4 * wide * sizeof(float) <= kMaxGroupRowBytes) {
            mGroupRows.Resize(size_t(den) * 4 * wide);
            std::fill_n(mGroupRows.p, size_t(den) * 4 * wide, 0.0f);
            for (uint32_t c = 0; c < den; ++c)
                for (uint32_t i = 0; i < 4; ++i)
                    std::memcpy(mGroupRows.p + (size_t(c) * 4 + i) * wide + mGroupOffs[size_t(c) * 9 + i],
                                mCoefs.p + size_t(c + i) * taps, taps * sizeof(float));
        }
    }

    int64_t LastPosition(uint32_t outFrames) const
    {
        const unsigned __int128 n = outFrames - 1;
        const unsigned __int128 f = (unsigned __int128)mFrac + n * mStepFrac;
        return mPos + int64_t(n * mStepInt + f / mDen);
    }

    // How many of the next `limit` outputs sit at or before source frame `last`.
    uint32_t CountOutputsUpTo(int64_t last, uint32_t limit) const
    {
        if (limit == 0 || mPos > last)
            return 0;
        if (LastPosition(limit) <= last)
            return limit;
        uint32_t lo = 1, hi = limit; // LastPosition(lo) <= last < LastPosition(hi)
        while (hi - lo > 1) {
            const uint32_t mid = lo + (hi - lo) / 2;
            if (LastPosition(mid) <= last)
                lo = mid;
            else
                hi = mid;
        }
        return lo;
    }

    void Append(const AudioBuffer& in, uint32_t frames)
    {
        if (frames == 0)
            return;
        for (uint32_t c = 0; c < mChannels; ++c) {
            auto& f = mFifo[c];
            if (f.size() < size_t(mFifoCount) + frames)
                f.resize(size_t(mFifoCount) + frames + 1024);
            const float* s = in.GetChannel(c);
            if (s)
                std::memcpy(f.data() + mFifoCount, s, frames * sizeof(float));
            else
                std::fill_n(f.data() + mFifoCount, frames, 0.0f);
        }
        mFifoCount += frames;
    }

    // After a rate change the filter may reach further back than the kept
    // history; the missing frames count as silence.
    void EnsureHistory()
    {
        const int64_t first = mPos - int64_t(mTaps / 2) + 1;
        if (first >= mFifoBase)
            return;
        const uint32_t extra = uint32_t(mFifoBase - first);
        for (auto& f : mFifo) {
            if (f.size() < size_t(mFifoCount) + extra)
                f.resize(size_t(mFifoCount) + extra + 1024);
            std::memmove(f.data() + extra, f.data(), mFifoCount * sizeof(float));
            std::fill_n(f.data(), extra, 0.0f);
        }
        mFifoBase = first;
        mFifoCount += extra;
    }

    // Drops the frames that no later output can reach.
    void Compact()
    {
        const int64_t first = mPos - int64_t(mTaps / 2) + 1;
        if (first <= mFifoBase)
            return;
        const uint32_t drop = uint32_t(std::min<int64_t>(first - mFifoBase, mFifoCount));
        for (auto& f : mFifo)
            std::memmove(f.data(), f.data() + drop, (mFifoCount - drop) * sizeof(float));
        mFifoCount -= drop;
        mFifoBase += drop;
    }

    const FilterSpec mSpec;
    const Kernel mKernel;
    bool mReady = false;
    bool mCompensate = true;
    bool mExact = false;
    uint32_t mChannels = 0;
    FrameRate mSource, mDestination;
    uint64_t mDen = 1, mStepInt = 0, mStepFrac = 0;
    uint32_t mTaps = 0, mPhases = 0, mGroupSpan = 0;
    AlignedFloats mCoefs, mScratch, mGroupRows;
    std::vector<uint32_t> mAdvInc;      // exact phases: source frames each output of the cycle moves on
    std::vector<uint32_t> mCycleOfFrac; // exact phases: place in the cycle of each fraction
    std::vector<uint32_t> mGroupOffs;   // exact phases: see KernelJob::groupOffs
    int64_t mPos = 0;                   // source frame of the next output
    uint64_t mFrac = 0;                 // and its fraction, in 1/mDen
    std::vector<std::vector<float>> mFifo;
    int64_t mFifoBase = 0; // source frame held at mFifo[c][0]
    uint32_t mFifoCount = 0;
    std::vector<const float*> mPointers;
    std::vector<float*> mOutPointers;
};

} // namespace

QDR::InterfaceRef<IAudioResampler> AudioResamplerFactory::CreateAudioResampler(qelmediatypes::RenderQuality inQuality)
{
    return QDR::InterfaceRef<IAudioResampler>(new AudioResampler(inQuality));
}

} // namespace SR
