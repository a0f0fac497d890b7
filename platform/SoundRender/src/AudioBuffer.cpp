/*
 * Float audio with one array per channel, either owned or borrowed. An owning buffer places its
 * channels in one aligned block; windows and shells fill the same pointer table with someone
 * else's memory, which must outlive them. Sample code goes through that table, the capacity and
 * the frame count, so it treats both kinds alike and skips null channels.
 */
#include "SR/AudioBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace SR {

namespace {
// Zero, values below a float's alignment or above 4096, and anything not a power of two become 16:
// 24 & 23 is 16, not zero, so 24 is refused.
uint32_t SaneAlignment(uint32_t a)
{
    if (a < alignof(float) || (a & (a - 1)) != 0 || a > 4096)
        return 16;
    return a;
}
} // namespace

AudioBuffer::AudioBuffer(uint32_t inAlignment, bool inClear) : mAlignment(SaneAlignment(inAlignment)), mClear(inClear)
{
}

AudioBuffer::~AudioBuffer() { ReleaseStorage(); }

void AudioBuffer::ReleaseStorage()
{
    std::free(mStorage);
    mStorage = nullptr;
}

void AudioBuffer::Init(uint32_t inChannels, uint32_t inFrameCapacity)
{
    // Each channel starts on the alignment, so vector code can use aligned
    // loads from the first sample of every channel.
    const size_t perAlign = mAlignment / sizeof(float);
    // Rounded up to whole alignment units: at alignment 16 a unit is 4 floats, so 10 frames take a
    // stride of 12 and channel 1 starts 48 bytes in.
    const size_t stride = (size_t(inFrameCapacity) + perAlign - 1) / perAlign * perAlign;
    // Dividing keeps the test itself from wrapping. It comes before the old storage is released,
    // so a refused size leaves the buffer as it was.
    if (inChannels != 0 && stride > std::numeric_limits<size_t>::max() / sizeof(float) / inChannels)
        throw std::length_error("audio buffer too large");
    const size_t bytes = stride * inChannels * sizeof(float);

    ReleaseStorage();
    mChannels.clear();
    mCapacity = mFrameCount = 0;
    if (bytes != 0) {
        const size_t rounded = (bytes + mAlignment - 1) / mAlignment * mAlignment;
        mStorage = std::aligned_alloc(mAlignment < sizeof(void*) ? sizeof(void*) : mAlignment, rounded);
        if (!mStorage)
            throw std::bad_alloc();
        if (mClear)
            std::memset(mStorage, 0, rounded);
    }
    // With zero frames the channel count is still kept, but the pointers are null and the capacity
    // is 0.
    mChannels.resize(inChannels);
    for (uint32_t c = 0; c < inChannels; ++c)
        mChannels[c] = bytes ? static_cast<float*>(mStorage) + stride * c : nullptr;
    mCapacity = mFrameCount = bytes ? inFrameCapacity : 0;
}

void AudioBuffer::SetView(std::vector<float*> inChannels, uint32_t inCapacity, uint32_t inFrames)
{
    ReleaseStorage();
    mChannels = std::move(inChannels);
    mCapacity = inCapacity;
    mFrameCount = std::min(inFrames, inCapacity);
}

void AudioBuffer::Clear() { ClearFrames(0, mFrameCount); }

void AudioBuffer::ClearFrames(uint32_t inStart, uint32_t inCount)
{
    if (inStart >= mCapacity)
        return;
    // The check above keeps the subtraction from wrapping. Capacity is the limit, so frames past
    // the current frame count can be cleared too.
    const uint32_t n = std::min(inCount, mCapacity - inStart);
    for (float* ch : mChannels)
        if (ch)
            std::fill_n(ch + inStart, n, 0.0f);
}

void AudioBuffer::Reverse()
{
    for (float* ch : mChannels)
        if (ch)
            std::reverse(ch, ch + mFrameCount);
}

void AudioBuffer::CopyFrom(const AudioBuffer& inSource)
{
    const uint32_t n = std::min(mFrameCount, inSource.GetFrameCount());
    const uint32_t channels = std::min(GetChannelCount(), inSource.GetChannelCount());
    for (uint32_t c = 0; c < channels; ++c) {
        const float* from = inSource.GetChannel(c);
        // Two views may overlap in memory, hence memmove. Destination channels and frames beyond
        // the source's keep what they held.
        if (from && mChannels[c] && from != mChannels[c])
            std::memmove(mChannels[c], from, n * sizeof(float));
    }
}

void AudioBufferChannel::Set(const AudioBuffer& inBuffer, uint32_t inChannel)
{
    mData = inBuffer.GetChannel(inChannel);
    mFrames = mData ? inBuffer.GetFrameCapacity() : 0;
}

void AudioSubBuffer::Init(uint32_t inChannels)
{
    mRequestedChannels = inChannels;
    mRoom.assign(inChannels, 0);
    SetView(std::vector<float*>(inChannels, nullptr), 0, 0);
}

void AudioSubBuffer::SetBuffer(const AudioBuffer& inParent, uint32_t inStart, uint32_t inFrames)
{
    const uint32_t channels = std::min(mRequestedChannels, inParent.GetChannelCount());
    const uint32_t room = inStart < inParent.GetFrameCapacity() ? inParent.GetFrameCapacity() - inStart : 0;
    std::vector<float*> views(channels, nullptr);
    for (uint32_t c = 0; c < channels; ++c)
        views[c] = room ? inParent.GetChannel(c) + inStart : nullptr;
    mRoom.assign(channels, room);
    SetView(std::move(views), room, inFrames);
}

void AudioSubBuffer::SetChannel(uint32_t inChannel, const AudioBufferChannel& inSource, uint32_t inStart,
                                uint32_t inFrames)
{
    if (inChannel >= mRequestedChannels)
        return;
    // A window set channel by channel always shows every channel Init asked
    // for; unset channels have no room, so the window stays empty until
    // each of them is placed.
    std::vector<float*> views = mChannels;
    views.resize(mRequestedChannels, nullptr);
    mRoom.resize(mRequestedChannels, 0);
    const uint32_t room = inStart < inSource.GetFrameCount() ? inSource.GetFrameCount() - inStart : 0;
    views[inChannel] = room ? inSource.GetData() + inStart : nullptr;
    mRoom[inChannel] = room;
    // The channel with the least room limits the window: with two channels, 500 frames placed in
    // the first leave capacity 0, and 300 in the second then make it 300.
    const uint32_t capacity = *std::min_element(mRoom.begin(), mRoom.end());
    SetView(std::move(views), capacity, inFrames);
}

// The frame count holds until the remaining room drops below it: with 1000 frames of room and
// blocks of 256, three steps leave 232, and the count shrinks to that.
void AudioSubBuffer::Advance(uint32_t inFrames)
{
    const uint32_t step = std::min(inFrames, mCapacity);
    for (uint32_t c = 0; c < mChannels.size(); ++c) {
        if (mChannels[c])
            mChannels[c] += step;
        mRoom[c] -= std::min(step, mRoom[c]);
        if (mRoom[c] == 0)
            mChannels[c] = nullptr;
    }
    mCapacity -= step;
    mFrameCount = std::min(mFrameCount, mCapacity);
}

void AudioBufferShell::Init(uint32_t inChannels)
{
    mShellChannels = inChannels;
    SetView(std::vector<float*>(inChannels, nullptr), 0, 0);
}

// One null array empties the whole shell and answers false, so no half-set table remains. A shell
// of zero channels accepts even a null inArrays.
bool AudioBufferShell::SetChannels(float* const* inArrays, uint32_t inFrames)
{
    // Re-pointed for every request on render threads, so it reuses the
    // pointer table Init made.
    ReleaseStorage();
    mChannels.assign(mShellChannels, nullptr);
    bool ok = inArrays != nullptr || mShellChannels == 0;
    for (uint32_t c = 0; ok && c < mShellChannels; ++c) {
        mChannels[c] = inArrays[c];
        ok = mChannels[c] != nullptr;
    }
    if (!ok) {
        std::fill(mChannels.begin(), mChannels.end(), nullptr);
        mCapacity = mFrameCount = 0;
        return false;
    }
    mCapacity = mFrameCount = inFrames;
    return true;
}

} // namespace SR
