// The level of one audio input channel: the peak of the last short window,
// a peak held over the long window, and the largest held peak since the
// last reset. Fed on the driver's thread, read from any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "BE/Audio.h"
#include "QDR/ObjectImpl.h"
#include "SR/AudioBuffer.h"
#include "qelmediatypes/FrameRate.h"

namespace Zq {

class AudioInputMeter : public QDR::ObjectImpl<AudioInputMeter, BE::IAudioMeter> {
public:
    static constexpr double kMinShortTime = 0.0001;
    static constexpr double kMinLongTime = 0.1;
    static constexpr double kDefaultShortTime = 0.03;
    static constexpr double kDefaultLongTime = 3.0;

    AudioInputMeter() = default;

    int32_t Reserved4() override { return 0; }
    void SetShortTime(double seconds) override;
    double GetShortTime() override { return mShortTime; }
    void SetLongTime(double seconds) override;
    double GetLongTime() override { return mLongTime; }
    float GetPeak() override;
    float GetPeakDB() override;
    float GetHeldPeak() override;
    float GetHeldPeakDB() override;
    float GetMaxPeak() override;
    float GetMaxPeakDB() override;
    void Reset() override;
    virtual void SetEnabled(bool enabled);
    virtual QDR::InterfaceRef<AudioInputMeter> GetSelfReference() { return QDR::InterfaceRef<AudioInputMeter>(this); }

    // For the device: the rate its samples come at.
    void SetSampleRate(const qelmediatypes::FrameRate& rate);
    // Meters the first channel of the buffer over its frame count.
    void ProcessBuffer(const SR::AudioBuffer& buffer);
    // The same over n samples; allocates and locks nothing.
    void ProcessSamples(const float* samples, uint32_t n);

    uint32_t GetShortFrames() const { return mShortFrames.load(std::memory_order_relaxed); }
    uint32_t GetLongFrames() const { return mLongFrames.load(std::memory_order_relaxed); }

    void* QueryOtherInterface(const QDR::IID& iid);

    // Largest magnitude of n samples (0 for none).
    static float WindowPeak(const float* samples, uint32_t n);

private:
    static uint32_t FramesOf(double seconds, const qelmediatypes::FrameRate& rate);
    static void LowerTo(std::atomic<uint32_t>& left, uint32_t frames);

    // Window lengths and countdowns are changed by the UI thread while the
    // driver thread counts down, so every one of them is atomic.
    std::atomic<uint32_t> mShortFrames{0};
    std::atomic<uint32_t> mLongFrames{0};
    double mShortTime = kDefaultShortTime;
    double mLongTime = kDefaultLongTime;
    qelmediatypes::FrameRate mSampleRate;
    std::atomic<float> mWindowPeaks[2] = {0.0f, 0.0f};
    std::atomic<float> mHeldPeak{0.0f};
    std::atomic<float> mMaxPeak{0.0f};
    std::atomic<uint32_t> mShortLeft{0};
    std::atomic<uint32_t> mLongLeft{0};
    std::atomic<bool> mEnabled{true};
    int32_t mWriteIndex = 0;
    std::atomic<int32_t> mReadIndex{1};
};

} // namespace Zq
