/*
 * Measures audio levels: the peak of the last finished short window, a held peak that falls away
 * after a long window, and the maximum since Reset. ProcessBuffer hands channel 0 to
 * ProcessSamples, which cuts the samples at window borders, measures the pieces with WindowPeak
 * and publishes finished windows. Atomics carry the values between the caller that feeds samples
 * and those that read or configure. Two peak slots swap roles, so GetPeak reads a finished window
 * while the other one fills.
 */
#include "soundkit/AudioInputMeter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "qelcore/Error.h"
#include "soundkit/Catalogue.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace Zq {

namespace {
constexpr const char* kSource = "Src/Audio/AudioInputMeter";
// Full scale 1.0 gives 0 dB and 0.5 about -6 dB; silence gives minus infinity, which callers of
// the dB getters must cope with.
float ToDB(float v) { return 20.0f * std::log10(v); }
} // namespace

void* AudioInputMeter::QueryOtherInterface(const QDR::IID& iid)
{
    if (iid == kIID_IAudioMeterPrimary || iid == kIID_IAudioMeterSecondary)
        return static_cast<BE::IAudioMeter*>(this);
    return nullptr;
}

uint32_t AudioInputMeter::FramesOf(double seconds, const qelmediatypes::FrameRate& rate)
{
    const int32_t f = qelmediatypes::TickTime(seconds).ToFrame32(rate);
    return f > 0 ? uint32_t(f) : 0;
}

// Atomic minimum: a failed exchange reloads cur, and the loop ends once the stored value is no
// larger than frames. A shorter window thus takes hold in the current countdown, while a longer
// one waits for the next restart.
void AudioInputMeter::LowerTo(std::atomic<uint32_t>& left, uint32_t frames)
{
    uint32_t cur = left.load(std::memory_order_relaxed);
    while (cur > frames && !left.compare_exchange_weak(cur, frames, std::memory_order_relaxed)) {
    }
}

void AudioInputMeter::SetShortTime(double seconds)
{
    // The short window must stay below the long one, so when both grow, set the long time first:
    // going from 0.1 and 1 s to 2 and 5 s, a short time of 2 would fail against 1.
    zereviz::config::CheckInputContract(seconds >= kMinShortTime && seconds < mLongTime,
                                        "inSec >= kMinShortTime && inSec < mLongTime", kSource, __LINE__);
    mShortTime = seconds;
    mShortFrames.store(FramesOf(seconds, mSampleRate), std::memory_order_relaxed);
    LowerTo(mShortLeft, GetShortFrames());
}

void AudioInputMeter::SetLongTime(double seconds)
{
    zereviz::config::CheckInputContract(seconds >= kMinLongTime && seconds > mShortTime,
                                        "inSec >= kMinLongTime && inSec > mShortTime", kSource, __LINE__);
    mLongTime = seconds;
    mLongFrames.store(FramesOf(seconds, mSampleRate), std::memory_order_relaxed);
    LowerTo(mLongLeft, GetLongFrames());
}

void AudioInputMeter::SetSampleRate(const qelmediatypes::FrameRate& rate)
{
    mSampleRate = rate;
    mShortFrames.store(FramesOf(mShortTime, rate), std::memory_order_relaxed);
    mLongFrames.store(FramesOf(mLongTime, rate), std::memory_order_relaxed);
    LowerTo(mShortLeft, GetShortFrames());
    LowerTo(mLongLeft, GetLongFrames());
}

float AudioInputMeter::GetPeak()
{
    return mWindowPeaks[mReadIndex.load(std::memory_order_acquire)].load(std::memory_order_relaxed);
}
float AudioInputMeter::GetPeakDB() { return ToDB(GetPeak()); }
float AudioInputMeter::GetHeldPeak() { return mHeldPeak.load(std::memory_order_relaxed); }
float AudioInputMeter::GetHeldPeakDB() { return ToDB(GetHeldPeak()); }
float AudioInputMeter::GetMaxPeak() { return mMaxPeak.load(std::memory_order_relaxed); }
float AudioInputMeter::GetMaxPeakDB() { return ToDB(GetMaxPeak()); }
void AudioInputMeter::SetEnabled(bool enabled) { mEnabled.store(enabled, std::memory_order_relaxed); }

void AudioInputMeter::Reset()
{
    // Both slots are zeroed because either may be the one readers see; the indexes stay as they
    // are.
    mShortLeft.store(GetShortFrames(), std::memory_order_relaxed);
    mLongLeft.store(GetLongFrames(), std::memory_order_relaxed);
    mWindowPeaks[0].store(0.0f, std::memory_order_relaxed);
    mWindowPeaks[1].store(0.0f, std::memory_order_relaxed);
    mHeldPeak.store(0.0f, std::memory_order_relaxed);
    mMaxPeak.store(0.0f, std::memory_order_relaxed);
}

float AudioInputMeter::WindowPeak(const float* s, uint32_t n)
{
    if (n == 0)
        return 0.0f;
    // Tracking both extremes saves taking an absolute value per sample: for {-0.8, 0.3} hi is 0.3
    // and lo is -0.8, so the result is 0.8.
    float hi = s[0], lo = s[0];
    uint32_t i = 0;
#if defined(__SSE__)
    // One by one up to the 16-byte boundary, four at a time, then the rest.
    while (i < n && (reinterpret_cast<uintptr_t>(s + i) & 15) != 0) {
        hi = std::max(hi, s[i]);
        lo = std::min(lo, s[i]);
        ++i;
    }
    if (n - i >= 4) {
        __m128 vhi = _mm_set1_ps(hi), vlo = _mm_set1_ps(lo);
        for (; i + 4 <= n; i += 4) {
            // The aligned load needs the 16-byte address that the first loop reached.
            const __m128 v = _mm_load_ps(s + i);
            vhi = _mm_max_ps(vhi, v);
            vlo = _mm_min_ps(vlo, v);
        }
        alignas(16) float h[4], l[4];
        _mm_store_ps(h, vhi);
        _mm_store_ps(l, vlo);
        for (int k = 0; k < 4; ++k) {
            hi = std::max(hi, h[k]);
            lo = std::min(lo, l[k]);
        }
    }
#endif
    for (; i < n; ++i) {
        hi = std::max(hi, s[i]);
        lo = std::min(lo, s[i]);
    }
    return std::max(hi, -lo);
}

void AudioInputMeter::ProcessBuffer(const SR::AudioBuffer& buffer)
{
    const float* samples = buffer.GetChannel(0);
    if (!samples)
        return;
    ProcessSamples(samples, buffer.GetFrameCount());
}

void AudioInputMeter::ProcessSamples(const float* samples, uint32_t n)
{
    if (!mEnabled.load(std::memory_order_relaxed))
        return;
    // A window shorter than one frame (no rate yet, or a tiny time) counts
    // as one frame, so the loop always moves on.
    const uint32_t shortFrames = std::max<uint32_t>(GetShortFrames(), 1);
    const uint32_t longFrames = GetLongFrames();
    uint32_t shortLeft = mShortLeft.load(std::memory_order_relaxed);
    float held = mHeldPeak.load(std::memory_order_relaxed);
    uint32_t longLeft = mLongLeft.load(std::memory_order_relaxed);

    uint32_t pos = 0;
    // With 100 frames left of a 100-frame window, 250 samples split into 100, 100 and 50, leaving
    // 50 for the next buffer. A countdown of 0 gives one empty chunk, which closes the window and
    // reloads it.
    uint32_t chunk = std::min(shortLeft, n);
    while (pos < n) {
        const float p = WindowPeak(samples + pos, chunk);
        if (p > mWindowPeaks[mWriteIndex].load(std::memory_order_relaxed))
            mWindowPeaks[mWriteIndex].store(p, std::memory_order_relaxed);
        pos += chunk;
        shortLeft -= chunk;
        if (shortLeft == 0) {
            const float finished = mWindowPeaks[mWriteIndex].load(std::memory_order_relaxed);
            if (finished >= held) {
                held = finished;
                longLeft = longFrames;
            }
            const int32_t finishedIndex = mWriteIndex;
            // Publishes the filled slot and takes over the one readers had; the release side makes
            // the peak visible to GetPeak's acquire load. The taken slot is cleared before new
            // samples are compared with it.
            mWriteIndex = mReadIndex.exchange(finishedIndex, std::memory_order_acq_rel);
            mWindowPeaks[mWriteIndex].store(0.0f, std::memory_order_relaxed);
            shortLeft = shortFrames;
        }
        chunk = std::min(shortLeft, n - pos);
    }

    // The held peak expires after the long window; the countdown restarts
    // with what is left of this buffer (never below 0).
    if (longLeft < n) {
        held = 0.0f;
        // Signed 64-bit arithmetic keeps the difference from wrapping: 48000 long frames, 100 left
        // and 512 samples give 47588.
        const int64_t rest = int64_t(longFrames) - int64_t(n) + int64_t(longLeft);
        longLeft = rest > 0 ? uint32_t(rest) : 0;
    } else {
        longLeft -= n;
    }
    // The unfinished window counts too, so a loud sample raises the held peak without waiting for
    // its window to close.
    const float current = mWindowPeaks[mWriteIndex].load(std::memory_order_relaxed);
    if (current >= held) {
        held = current;
        longLeft = longFrames;
    }
    mHeldPeak.store(held, std::memory_order_relaxed);
    if (held > mMaxPeak.load(std::memory_order_relaxed))
        mMaxPeak.store(held, std::memory_order_relaxed);
    mShortLeft.store(shortLeft, std::memory_order_relaxed);
    mLongLeft.store(longLeft, std::memory_order_relaxed);
}

} // namespace Zq
