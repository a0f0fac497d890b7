// The faces between an audio output device and the mixer that feeds it:
// the device pulls each buffer through IAudioPlaybackMixer, the mixer drives
// the device through IAudioDevice, and IAsioHost manages the device's
// drivers.
#pragma once

#include <cstdint>
#include <vector>

#include "BE/Audio.h"
#include "QDR/ImmutableString.h"
#include "QDR/InterfaceRef.h"
#include "SR/AudioBuffer.h"
#include "qelmediatypes/FrameRate.h"
#include "qelmediatypes/TickTime.h"
#include "soundkit/Catalogue.h"

namespace Zq {

using zereviz::UTF16String;

// Told the play time of every buffer a device plays.
class IClockListener : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IClockListener;
    // The trailing numbers record each method's place among the virtual functions, starting at 4
    // in every interface here. Calls go by that place, so inserting or moving a method makes
    // callers built against the old order reach the wrong one.
    virtual void SetTime(qelmediatypes::TickTime time) = 0; // 4
};
using IClockListenerRef = QDR::InterfaceRef<IClockListener>;

class IAudioPlaybackMixer : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IAudioPlaybackMixer;
    // Fills every channel of `out` over its frame count; runs on the
    // device's thread.
    virtual void RenderNextBuffer(SR::AudioBuffer& out, qelmediatypes::TickTime& outPlayTime) = 0; // 4
    virtual void SampleRateChanged(const qelmediatypes::FrameRate& rate) = 0;                      // 5
    // The frame count is 64-bit because 32 signed bits would overflow after about 12.4 hours at
    // 48000 Hz (2147483647 / 48000 = 44739 s).
    virtual int32_t GetSamplePosition(int64_t& outFrames, qelmediatypes::TickTime& outTime) = 0;   // 6
};
using IAudioPlaybackMixerRef = QDR::InterfaceRef<IAudioPlaybackMixer>;

class IAudioDevice : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IAudioDevice;
    virtual UTF16String GetName() = 0;                                                           // 4
    virtual void GetInputChannelNames(std::vector<UTF16String>& out) = 0;                        // 5
    virtual void GetOutputChannelNames(std::vector<UTF16String>& out) = 0;                       // 6
    virtual int32_t GetInputChannelCount() = 0;                                                  // 7
    virtual int32_t GetOutputChannelCount() = 0;                                                 // 8
    virtual int32_t GetSamplePosition(int64_t& outFrames, qelmediatypes::TickTime& outTime) = 0; // 9
    virtual bool SetSampleRate(const qelmediatypes::FrameRate& rate) = 0;                        // 10
    virtual qelmediatypes::FrameRate GetSampleRate() = 0;                                        // 11
    // Not pure, so a device may leave it out; the default adds nothing to the vector. An empty
    // list therefore means that no rates were stated, not that none work.
    virtual void GetSupportedSampleRates(std::vector<qelmediatypes::FrameRate>&) {}              // 12
    virtual int32_t GetBufferSize() = 0;                                                         // 13
    virtual int32_t GetMaxBufferSize() = 0;                                                      // 14
    virtual int32_t GetMinBufferSize() = 0;                                                      // 15
    // This and the next empty method hold places 16 and 17, which keeps InitBuffers at 18 and
    // everything after it in position.
    virtual void Reserved16() {}                                                                 // 16
    virtual void Reserved17() {}                                                                 // 17
    // The list is only borrowed for the call, so a device that needs it later must copy it.
    virtual int32_t InitBuffers(IAudioPlaybackMixerRef client, IClockListenerRef clock,
                                const std::vector<uint32_t>& outputList) = 0;         // 18
    virtual int32_t StopPlayback() = 0;                                               // 19
    // Latencies are times while GetSamplePosition also counts frames; relating the two takes the
    // sample rate, as 480 frames at 48000 Hz last 10 ms.
    virtual qelmediatypes::TickTime GetInputLatency() = 0;                            // 20
    virtual qelmediatypes::TickTime GetOutputLatency() = 0;                           // 21
    virtual void SetDeviceFlag(bool flag) = 0;                                        // 22
    virtual bool GetDeviceFlag() = 0;                                                 // 23
    // The index is unsigned but GetInputChannelCount is signed: a count of -1 converted to
    // uint32_t would become 4294967295, so check the sign before looping.
    virtual QDR::InterfaceRef<BE::IAudioMeter> GetInputMeter(uint32_t inChannel) = 0; // 24
};
using IAudioDeviceRef = QDR::InterfaceRef<IAudioDevice>;

class IAsioHost : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IAsioHost;
    virtual void GetDriverNames(std::vector<UTF16String>& out) = 0; // 4
    virtual UTF16String GetCurrentDriverName() = 0;                 // 5
    // Announces the change and falls back to the default driver.
    virtual int32_t SetDriver(const UTF16String& name) = 0;       // 6
    // Success among the ASIO result codes in Catalogue.h is not zero: kResultAsioOK is 0x200B0000,
    // and the failures, such as 0xA00B0004, are negative as int32_t. Test such codes by sign.
    virtual int32_t UnloadDriver() = 0;                           // 7
    virtual void ShowControlPanel() = 0;                          // 8
    virtual bool IsAvailable() = 0;                               // 9
    virtual QDR::ImmutableString GetStationID() = 0;              // 10
    virtual UTF16String GetDefaultDriverName() = 0;               // 11
    virtual void AcquireDriver() = 0;                             // 12
    virtual void ReleaseDriver() = 0;                             // 13
    // The compiler cannot check what the untyped pointer refers to, so caller and host must agree
    // on its type for each selector.
    virtual int32_t Future(int32_t selector, void* argument) = 0; // 14
};
using IAsioHostRef = QDR::InterfaceRef<IAsioHost>;

} // namespace Zq
