// A window of frames onto another buffer's channels that can be moved
// without allocating (the renderer's sub-buffer allocates on every move),
// for the render loops that run on a driver's thread.
#pragma once

#include <algorithm>
#include <cstdint>

#include "SR/AudioBuffer.h"

namespace Zq {

class FrameWindow : public SR::AudioBuffer {
public:
    FrameWindow() = default;
    explicit FrameWindow(uint32_t channels) { Init(channels); }

    // The most channels the window shows; the only allocation.
    void Init(uint32_t channels)
    {
        mMaxChannels = channels;
        mChannels.reserve(channels);
        mChannels.assign(channels, nullptr);
        mCapacity = mFrameCount = 0;
    }
    uint32_t GetMaxChannels() const { return mMaxChannels; }

    // Shows frames [start, start + frames) of the parent's first channels,
    // clamped to the parent's room from start.
    void Place(const SR::AudioBuffer& parent, uint32_t start, uint32_t frames)
    {
        const uint32_t channels = std::min(mMaxChannels, parent.GetChannelCount());
        const uint32_t room = start < parent.GetFrameCapacity() ? parent.GetFrameCapacity() - start : 0;
        mChannels.resize(channels);
        for (uint32_t c = 0; c < channels; ++c) {
            float* base = parent.GetChannel(c);
            mChannels[c] = room && base ? base + start : nullptr;
        }
        mCapacity = room;
        mFrameCount = std::min(frames, room);
    }

private:
    uint32_t mMaxChannels = 0;
};

} // namespace Zq
