// The input buffer of recording: a bounded buffer that keeps the newest
// samples.
#include <algorithm>
#include <deque>
#include <mutex>

#include "BE/Audio.h"
#include "QDR/ObjectImpl.h"

namespace BE {
namespace {

using qelmediatypes::FrameRate;
using qelmediatypes::TickTime;

class AudioInputBuffer : public QDR::ObjectImpl<AudioInputBuffer, IAudioInputBuffer> {
public:
    void Init(uint32_t channels, uint32_t capacityFrames, FrameRate rate) override
    {
        std::lock_guard lock(mMutex);
        mChannels.assign(channels, {});
        mCapacity = capacityFrames;
        mRate = rate;
    }
    void Reset() override
    {
        std::lock_guard lock(mMutex);
        for (auto& c : mChannels)
            c.clear();
    }
    uint32_t GetFrameCount() override
    {
        std::lock_guard lock(mMutex);
        return mChannels.empty() ? 0 : uint32_t(mChannels[0].size());
    }
    void Write(const float* const* channels, uint32_t channelCount, uint32_t frames) override
    {
        std::lock_guard lock(mMutex);
        if (!channels)
            return;
        for (uint32_t c = 0; c < mChannels.size(); ++c) {
            auto& ring = mChannels[c];
            const float* from = c < channelCount ? channels[c] : nullptr;
            for (uint32_t i = 0; i < frames; ++i)
                ring.push_back(from ? from[i] : 0.0f);
            while (ring.size() > mCapacity)
                ring.pop_front();
        }
        if (mRate.GetTicksPerFrame() > 0)
            mPosition += TickTime::TicksToTime(mRate.GetTicksPerFrame() * int64_t(frames));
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
        if (!channels || mChannels.empty())
            return 0;
        const uint32_t n = std::min<uint32_t>(frames, uint32_t(mChannels[0].size()));
        for (uint32_t c = 0; c < mChannels.size(); ++c) {
            auto& ring = mChannels[c];
            for (uint32_t i = 0; i < n; ++i) {
                if (c < channelCount && channels[c])
                    channels[c][i] = ring.front();
                ring.pop_front();
            }
        }
        return n;
    }

private:
    std::mutex mMutex;
    std::vector<std::deque<float>> mChannels;
    uint32_t mCapacity = 0;
    FrameRate mRate;
    TickTime mPosition;
};

} // namespace

IAudioInputBufferRef CreateAudioInputBufferRef() { return IAudioInputBufferRef(new AudioInputBuffer); }

} // namespace BE
