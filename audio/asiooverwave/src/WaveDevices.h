// One object per wave device the driver uses: the format it opens, its
// header queues, the copies between the host's buffer halves and the
// interleaved wave buffers, start and stop, and the completed buffers it
// reports to the engine.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "WinMM/WinMM.h"
#include "qelcore/String.h"

namespace asiooverwave {

using zereviz::UTF16String;

// How devices tell the engine that a buffer is done; it outlives the
// engine, so a device that outlives the engine reports to nobody.
class EngineLink {
public:
    void Attach(class WaveEngine* engine)
    {
        std::lock_guard l(mMutex);
        mEngine = engine;
    }
    void NotifyBufferDone(int32_t deviceIndex, bool isInput);

private:
    std::mutex mMutex;
    class WaveEngine* mEngine = nullptr;
};

// One host buffer half for a device, with the device channel it serves.
struct Half {
    void* data = nullptr;
    int32_t channel = 0;
};

// The copies between the host's halves and an interleaved block of
// `channels` samples of 2 or 4 bytes per frame. A channel without a half
// is written as zeros and not read.
void InterleaveHalves(const std::vector<Half>& halves, char* data, int32_t channels, int32_t frames, int32_t bytes);
void DeinterleaveHalves(const std::vector<Half>& halves, const char* data, int32_t channels, int32_t frames,
                        int32_t bytes);

// The wave format built for (rate, sample type, channels).
WAVEFORMATEXTENSIBLE BuildFormat(int32_t rate, int32_t sampleType, int32_t channels);
int32_t BytesPerSample(int32_t sampleType);

class WaveDevice {
public:
    explicit WaveDevice(std::shared_ptr<EngineLink> link) : mLink(std::move(link)) {}
    virtual ~WaveDevice() = default;

    virtual bool Init(int32_t identifier) = 0;
    virtual bool Open(int32_t rate, int32_t sampleType, int32_t channels, int32_t frames) = 0;
    virtual bool Activate() = 0;
    virtual bool Deactivate(bool wait) = 0;
    virtual bool Fill(const std::vector<Half>& halves) = 0;
    virtual bool SupportsFormat(int32_t rate, int32_t sampleType, int32_t channels) = 0;
    // The buffers this device moved: received (input) or given back (output).
    virtual int32_t MovedBuffers() const = 0;

    int32_t ChannelCount() const;
    UTF16String Name() const { return mName; }
    bool IsFailed() const { return mFailed.load(); }
    void SetFailed() { mFailed.store(true); }
    void SetDeviceIndex(int32_t index) { mDeviceIndex = index; }
    int32_t DeviceIndex() const { return mDeviceIndex; }

protected:
    std::shared_ptr<EngineLink> mLink;
    int32_t mDeviceIndex = 0;
    int32_t mIdentifier = -1;
    int32_t mCapsChannels = 0;
    UTF16String mName;
    std::atomic<bool> mFailed{false};
    std::atomic<bool> mStarted{false};
    WAVEFORMATEXTENSIBLE mFormat{};
    int32_t mFrames = 0;
};

class InputWaveDevice final : public WaveDevice {
public:
    using WaveDevice::WaveDevice;
    ~InputWaveDevice() override;

    bool Init(int32_t identifier) override;
    bool Open(int32_t rate, int32_t sampleType, int32_t channels, int32_t frames) override;
    bool Activate() override;
    bool Deactivate(bool wait) override;
    bool Fill(const std::vector<Half>& halves) override;
    bool SupportsFormat(int32_t rate, int32_t sampleType, int32_t channels) override;
    int32_t MovedBuffers() const override { return mReceived.load(); }

private:
    static void Callback(HWAVEIN handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
    void OnData(WAVEHDR* header);
    bool MoveFreeHeadersIntoDriver();
    void FreeHeader(WAVEHDR* header);
    void ForceClose();

    WAVEINCAPS2W mCaps{};
    std::atomic<HWAVEIN> mHandle{nullptr};
    std::deque<WAVEHDR*> mFree, mInDriver, mFilled;
    std::recursive_mutex mFreeLock, mDriverLock, mFilledLock, mWinmmLock;
    std::atomic<int32_t> mReceived{0};
    int32_t mThreshold = 0;
    size_t mBlockBytes = 0;
};

class OutputWaveDevice final : public WaveDevice {
public:
    using WaveDevice::WaveDevice;
    ~OutputWaveDevice() override;

    bool Init(int32_t identifier) override;
    bool Open(int32_t rate, int32_t sampleType, int32_t channels, int32_t frames) override;
    bool Activate() override;
    bool Deactivate(bool wait) override;
    bool Fill(const std::vector<Half>& halves) override;
    bool SupportsFormat(int32_t rate, int32_t sampleType, int32_t channels) override;
    int32_t MovedBuffers() const override { return mCompleted.load(); }
    int32_t QueuedCount();

private:
    static void Callback(HWAVEOUT handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
    void OnDone(WAVEHDR* header);
    WAVEHDR* TakeFreeHeader();
    WAVEHDR* NewHeader();
    bool WritePending();
    void FreeHeader(WAVEHDR* header);
    void ForceClose();

    WAVEOUTCAPS2W mCaps{};
    std::atomic<HWAVEOUT> mHandle{nullptr};
    std::deque<WAVEHDR*> mFree, mPending, mInDriver;
    std::recursive_mutex mListLock, mWriteLock;
    std::atomic<int32_t> mCompleted{0};
};

// Long names of the wave devices through DirectSound (empty when none is
// found); they may correct the capability record's channel count.
UTF16String GetOutputDeviceLongName(int32_t identifier, WAVEOUTCAPS2W& caps);
UTF16String GetInputDeviceLongName(int32_t identifier, WAVEINCAPS2W& caps);

} // namespace asiooverwave
