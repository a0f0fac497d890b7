// The input buffer of recording: one ring per process that keeps the
// newest samples.
#include <algorithm>
#include <mutex>
#include <vector>

#include "BE/Audio.h"
#include "QDR/ObjectImpl.h"

namespace BE {
namespace {

using qelmediatypes::FrameRate;
using qelmediatypes::TickTime;

// Passes samples from a writer to a reader through a ring with one float array per channel,
// dropping the oldest frames when full. Init sizes the ring, Write adds behind the newest frame
// and Read takes from the oldest, with mFirst and mCount marking the span held. The time position
// is separate from the samples: Write moves it on, while Read, Init and Reset leave it alone. One
// mutex guards all this state.
class AudioInputBuffer : public QDR::ObjectImpl<AudioInputBuffer, IAudioInputBuffer> {
public:
    void Init(uint32_t channels, uint32_t capacityFrames, FrameRate rate) override
    {
        std::lock_guard lock(mMutex);
        mRing.assign(size_t(channels), std::vector<float>(capacityFrames));
        mCapacity = capacityFrames;
        mRate = rate;
        mFirst = mCount = 0;
    }
    void Reset() override
    {
        std::lock_guard lock(mMutex);
        mFirst = mCount = 0;
    }
    uint32_t GetFrameCount() override
    {
        std::lock_guard lock(mMutex);
        return mCount;
    }
    void Write(const float* const* channels, uint32_t channelCount, uint32_t frames) override
    {
        std::lock_guard lock(mMutex);
        if (!channels)
            return;
        // Time runs on for every frame offered, even those the ring has no room for, once a rate
        // is set.
        if (mRate.GetTicksPerFrame() > 0)
            mPosition += TickTime::TicksToTime(mRate.GetTicksPerFrame() * int64_t(frames));
        if (mCapacity == 0)
            return;
        // Only the newest capacity's worth can stay.
        const uint32_t skip = frames > mCapacity ? frames - mCapacity : 0;
        for (uint32_t i = skip; i < frames; ++i) {
            // With a capacity of 4, mFirst 3 and mCount 2, the next frame goes to slot 1. When
            // mCount is 4 the slot is mFirst itself: the oldest frame is overwritten and mFirst
            // moves on by one.
            const uint32_t at = (mFirst + mCount) % mCapacity;
            // A channel the caller lacks or passes as null is stored as silence, which keeps the
            // channels aligned.
            for (uint32_t c = 0; c < mRing.size(); ++c)
                mRing[c][at] = c < channelCount && channels[c] ? channels[c][i] : 0.0f;
            if (mCount < mCapacity)
                ++mCount;
            else
                mFirst = (mFirst + 1) % mCapacity;
        }
    }
    void SetPosition(TickTime position) override
    {
        std::lock_guard lock(mMutex);
        mPosition = position;
    }
    TickTime GetPosition() override
    {
        std::lock_guard lock(mMutex);
        return mPosition;
    }
    uint32_t Read(float* const* channels, uint32_t channelCount, uint32_t frames) override
    {
        std::lock_guard lock(mMutex);
        if (!channels || mRing.empty())
            return 0;
        // When less is held than asked for, the rest of the caller's arrays is left untouched.
        const uint32_t n = std::min(frames, mCount);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t at = (mFirst + i) % mCapacity;
            for (uint32_t c = 0; c < mRing.size() && c < channelCount; ++c)
                if (channels[c])
                    channels[c][i] = mRing[c][at];
        }
        mFirst = (mFirst + n) % mCapacity;
        mCount -= n;
        return n;
    }
    uint32_t GetChannelCount() override
    {
        std::lock_guard lock(mMutex);
        return uint32_t(mRing.size());
    }
    FrameRate GetSampleRate() override
    {
        std::lock_guard lock(mMutex);
        return mRate;
    }

private:
    std::mutex mMutex;
    std::vector<std::vector<float>> mRing; // per channel, mCapacity frames
    uint32_t mCapacity = 0;
    uint32_t mFirst = 0, mCount = 0; // the oldest frame held and how many
    FrameRate mRate;
    TickTime mPosition;
};

} // namespace

IAudioInputBufferRef CreateAudioInputBufferRef()
{
    // Held for the life of the process: the device may start before or
    // after the playback that records from it.
    static AudioInputBuffer* const sBuffer = [] {
        auto* b = new AudioInputBuffer;
        // This reference is never released, so callers dropping theirs cannot bring the count to
        // zero.
        b->AddRef();
        return b;
    }();
    return IAudioInputBufferRef(sBuffer);
}

} // namespace BE
