// Audio buffers of 32-bit float samples, one array per channel (planar).
// AudioBuffer owns its samples; AudioSubBuffer is a window onto frames of
// another buffer or channel; AudioBufferShell presents arrays that somebody
// else owns (a plug-in's channel arrays) as a buffer. All three are
// AudioBuffers, so every render and mix call takes any of them.
#pragma once

#include <cstdint>
#include <vector>

#include "qelcore/RefCountedObject.h"

namespace SR {

class AudioBuffer : public zereviz::utility::RefCountedObject {
public:
    // inAlignment: byte alignment of each channel's first sample (a power
    // of two; anything else counts as 16). inClear: Init zeroes the samples.
    explicit AudioBuffer(uint32_t inAlignment = 16, bool inClear = true);
    ~AudioBuffer() override;
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    // Allocates inChannels arrays of inFrameCapacity frames, dropping what
    // the buffer held; the frame count becomes the capacity. Throws
    // std::length_error when the sizes do not fit in memory.
    void Init(uint32_t inChannels, uint32_t inFrameCapacity);

    uint32_t GetChannelCount() const { return uint32_t(mChannels.size()); }
    // Frames the buffer holds now: what a render or mix call fills.
    uint32_t GetFrameCount() const { return mFrameCount; }
    // Sets the frame count, clamped to the capacity.
    void SetFrameCount(uint32_t inFrames) { mFrameCount = inFrames < mCapacity ? inFrames : mCapacity; }
    uint32_t GetFrameCapacity() const { return mCapacity; }

    // The samples of one channel; null for a channel the buffer has not.
    float* GetChannel(uint32_t inChannel) const
    {
        return inChannel < mChannels.size() ? mChannels[inChannel] : nullptr;
    }
    float* const* GetChannels() const { return mChannels.data(); }

    // Zeroes the current frames of every channel.
    void Clear();
    // Zeroes inCount frames from inStart (clamped to the capacity).
    void ClearFrames(uint32_t inStart, uint32_t inCount);
    // Reverses the order of the current frames of every channel in place.
    void Reverse();
    // Copies min(frame counts) frames of min(channel counts) channels.
    void CopyFrom(const AudioBuffer& inSource);

protected:
    // For the views: channel pointers without storage of their own.
    void SetView(std::vector<float*> inChannels, uint32_t inCapacity, uint32_t inFrames);
    void ReleaseStorage();

    std::vector<float*> mChannels;
    uint32_t mFrameCount = 0;
    uint32_t mCapacity = 0;

private:
    uint32_t mAlignment;
    bool mClear;
    void* mStorage = nullptr;
};

// A counted reference to a buffer (for buffers shared between objects).
using AudioBufferRef = zereviz::utility::RefPtr<AudioBuffer>;

// One channel of a buffer: its samples and how many frames it holds.
class AudioBufferChannel {
public:
    AudioBufferChannel() = default;
    AudioBufferChannel(const AudioBuffer& inBuffer, uint32_t inChannel) { Set(inBuffer, inChannel); }
    AudioBufferChannel(float* inData, uint32_t inFrames) : mData(inData), mFrames(inData ? inFrames : 0) {}

    // Points at channel inChannel of inBuffer (its capacity); a missing
    // channel gives an empty view.
    void Set(const AudioBuffer& inBuffer, uint32_t inChannel);
    float* GetData() const { return mData; }
    uint32_t GetFrameCount() const { return mFrames; }

private:
    float* mData = nullptr;
    uint32_t mFrames = 0;
};

// A window of frames onto another buffer's channels; writing through it
// writes the other buffer. The window never reaches past the frames the
// other buffer has room for.
class AudioSubBuffer : public AudioBuffer {
public:
    AudioSubBuffer() = default;
    explicit AudioSubBuffer(uint32_t inChannels) { Init(inChannels); }

    // Sets how many channels the window shows and empties it.
    void Init(uint32_t inChannels);
    // Places the window at inStart of inParent with inFrames frames (clamped
    // to the parent's room from inStart). The window shows the parent's
    // first channels, at most as many as Init asked for.
    void SetBuffer(const AudioBuffer& inParent, uint32_t inStart, uint32_t inFrames);
    // Places channel inChannel of the window at inStart of a single channel
    // view; the window's room becomes the smallest room of its channels.
    void SetChannel(uint32_t inChannel, const AudioBufferChannel& inSource, uint32_t inStart, uint32_t inFrames);
    // Moves the window on by inFrames frames (at most its room); the frame
    // count is kept where the room allows.
    void Advance(uint32_t inFrames);

private:
    uint32_t mRequestedChannels = 0;
    std::vector<uint32_t> mRoom;
};

// Presents externally owned channel arrays as a buffer.
class AudioBufferShell : public AudioBuffer {
public:
    AudioBufferShell() = default;
    explicit AudioBufferShell(uint32_t inChannels) { Init(inChannels); }

    void Init(uint32_t inChannels);
    // Points the shell at inArrays (one per channel) of inFrames frames each.
    // A null array table or a null array leaves the shell empty (0 frames)
    // and answers false, so nothing is ever written through a null pointer.
    bool SetChannels(float* const* inArrays, uint32_t inFrames);

private:
    uint32_t mShellChannels = 0;
};

} // namespace SR
