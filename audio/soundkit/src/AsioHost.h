// The process's audio device over the audio driver interface: driver
// choice with fail-over, start and stop of a driver, its double buffers and
// callbacks, input metering and the playback feed.
#pragma once

#include <atomic>
#include <memory>
#include <set>
#include <vector>

#include "BE/Audio.h"
#include "QDR/CriticalSection.h"
#include "QDR/Listener.h"
#include "SR/AudioBuffer.h"
#include "sdk/HBBasicSuite.h"
#include "sdk/IASIO.h"
#include "soundkit/AudioDevice.h"
#include "soundkit/AudioInputMeter.h"

namespace Zq {

class AsioHost final : public IAsioHost, public IAudioDevice, public QDR::Listener {
public:
    AsioHost();
    ~AsioHost() override;

    // The one host; built on first use.
    static IAsioHostRef Instance();

    uint32_t AddRef() override;
    uint32_t Release() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;

    // IAsioHost
    void GetDriverNames(std::vector<UTF16String>& out) override;
    UTF16String GetCurrentDriverName() override;
    int32_t SetDriver(const UTF16String& name) override { return SetDriver(name, true, true); }
    int32_t UnloadDriver() override;
    void ShowControlPanel() override;
    bool IsAvailable() override { return true; }
    QDR::ImmutableString GetStationID() override { return mStationID; }
    UTF16String GetDefaultDriverName() override;
    void AcquireDriver() override;
    void ReleaseDriver() override;
    int32_t Future(int32_t selector, void* argument) override;
    virtual IAsioHostRef GetSelfReference() { return IAsioHostRef(static_cast<IAsioHost*>(this)); }

    // IAudioDevice
    UTF16String GetName() override { return GetCurrentDriverName(); }
    void GetInputChannelNames(std::vector<UTF16String>& out) override { ChannelNames(true, out); }
    void GetOutputChannelNames(std::vector<UTF16String>& out) override { ChannelNames(false, out); }
    int32_t GetInputChannelCount() override { return mInputs; }
    int32_t GetOutputChannelCount() override { return mOutputs; }
    int32_t GetSamplePosition(int64_t& outFrames, qelmediatypes::TickTime& outTime) override;
    bool SetSampleRate(const qelmediatypes::FrameRate& rate) override;
    qelmediatypes::FrameRate GetSampleRate() override;
    void GetSupportedSampleRates(std::vector<qelmediatypes::FrameRate>& out) override;
    int32_t GetBufferSize() override { return mPreferredSize; }
    int32_t GetMaxBufferSize() override { return mMaxSize; }
    int32_t GetMinBufferSize() override { return mMinSize; }
    int32_t InitBuffers(IAudioPlaybackMixerRef client, IClockListenerRef clock,
                        const std::vector<uint32_t>& outputList) override;
    int32_t StopPlayback() override;
    qelmediatypes::TickTime GetInputLatency() override;
    qelmediatypes::TickTime GetOutputLatency() override;
    void SetDeviceFlag(bool flag) override { mDeviceFlag.store(flag); }
    bool GetDeviceFlag() override { return mDeviceFlag.load(); }
    QDR::InterfaceRef<BE::IAudioMeter> GetInputMeter(uint32_t inChannel) override;

    void HandleMessage(const QDR::Message& message) override;

    // The driver callbacks (through the current host).
    static void BufferSwitch(int32_t index, ASIOBool directProcess);
    static ASIOTime* BufferSwitchTimeInfo(ASIOTime* params, int32_t index, ASIOBool directProcess);
    static void SampleRateDidChange(ASIOSampleRate rate);
    static int32_t AsioMessage(int32_t selector, int32_t value, void* message, void* option);

    int32_t SetDriver(const UTF16String& name, bool announce, bool failover);
    const ASIOCallbacks& GetCallbacks() const { return mCallbacks; }
    bool IsDriverRunning() const { return mStopped.load() == 0; }
    bool IsResetRequested() const { return mResetRequest.load() != 0; }
    int32_t GetUseCount() const { return mUseCount; }
    const std::set<UTF16String>& GetFailedDrivers() const { return mFailedDrivers; }

private:
    class PlaybackFeed;

    bool InitDriver(const UTF16String& name);
    void ShutdownDriver();
    int32_t CreateDriverBuffers();
    void TeardownBuffers();
    void RunBufferSwitch(int32_t index);
    void ChannelNames(bool inputs, std::vector<UTF16String>& out);
    int32_t Message(int32_t selector, int32_t value, void* message, void* option);
    void RateChanged(double rate);
    // Both halves of every output, or only half `half` (0 or 1).
    void SilenceOutputs(int32_t half = -1);
    void ResetMeters();
    void Cleanup();

    ASIODriverInfo mDriverInfo{};
    QDR::ImmutableString mStationID;
    std::set<UTF16String> mFailedDrivers;
    int32_t mUseCount = 1;
    QDR::CriticalSection mUseCountLock;
    UTF16String mRememberedDriver;
    ASIOCallbacks mCallbacks{};

    int32_t mInputs = 0, mOutputs = 0;
    int32_t mMinSize = 0, mMaxSize = 0, mPreferredSize = 0, mGranularity = 0;
    int32_t mBufferSize = 0;
    std::atomic<double> mSampleRate{0.0};
    int32_t mInputLatency = 0, mOutputLatency = 0;
    bool mPostOutput = false;
    std::vector<ASIOBufferInfo> mBufferInfos;
    bool mHaveBufferInfos = false;
    std::vector<ASIOChannelInfo> mChannelInfos;
    bool mBuffersCreated = false;
    std::atomic<int32_t> mStopped{1};
    std::atomic<int32_t> mInCallback{0};
    std::atomic<int32_t> mResetRequest{0};
    std::atomic<int32_t> mRateChangeGuard{0};
    SR::AudioBufferRef mInputRing;
    std::vector<float*> mRingSlotChannels; // per ring slot: one pointer per input channel
    uint32_t mRingSlot = 0;
    BE::IAudioInputBufferRef mInputBufferRef;
    std::vector<QDR::InterfaceRef<AudioInputMeter>> mInputMeters;
    IAudioPlaybackMixerRef mPlaybackClient;
    std::unique_ptr<PlaybackFeed> mPlaybackFeed;
    std::unique_ptr<SR::AudioBuffer> mPlaybackBuffer;
    std::vector<uint32_t> mOutputList;
    std::atomic<uint8_t> mPlaying{0};
    std::vector<UTF16String> mInputNames, mOutputNames;
    std::atomic<bool> mDeviceFlag{false};
    QDR::CriticalSection mBufferLock;
    // Output halves a stop left to silence (bit 0, bit 1): while the driver
    // runs, the host may touch only the half a buffer switch hands it.
    uint32_t mHalvesToSilence = 0; // guarded by mBufferLock
    HBBasicSuite* mBasicSuite = nullptr;
    bool mSSE2 = false;
};

namespace detail {
// The host the driver callbacks reach (held counted); SoundKit's start-up
// sets it in an interactive host, tests set it themselves.
void SetCurrentAsioHost(IAsioHostRef host);
IAsioHostRef GetCurrentAsioHost();
} // namespace detail

} // namespace Zq
