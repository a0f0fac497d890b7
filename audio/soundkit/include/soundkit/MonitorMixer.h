// The monitor mixer: plays one sequence's audio through the audio device
// while the timeline plays, loops, scrubs or runs at another speed, and
// collects the automation and voice-over recorded meanwhile. One per
// process.
#pragma once

#include <cstdint>
#include <string>

#include "BE/Audio.h"
#include "QDR/Exceptions.h"
#include "QDR/ImmutableString.h"
#include "qelmediatypes/MediaTypes.h"
#include "soundkit/AudioDevice.h"

namespace Zq {

// The GUID is the interface's identity for QueryInterface, so it must stay the same once anything
// is built against it: a caller asking with an old value would be told the interface is not
// supported.
inline constexpr QDR::IID kIID_IPlaybackRefusal = MakeGuid("95A86AEC-2884-4DDA-8B60-777C1551CECB");

// A renderable that may refuse to be played by the monitor mixer.
class IPlaybackRefusal : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IPlaybackRefusal;
    virtual bool RefusesPlayback() = 0;
};

// The number after each method counts up in declaration order, 4 to 27. Virtual functions take
// their table slots in that order, so a method inserted or moved shifts those after it, and
// callers built against the earlier header would reach the wrong one. New methods belong at the
// end.
class IMonitorMixer : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IMonitorMixer;
    // GetPlayState hands these out as a plain int32_t, so the values are part of the interface.
    // They are not a progression: kReady is 2, so a test for more than kIdle takes in kReady as
    // well as kPlaying.
    enum PlayState : int32_t { kIdle = 0, kPlaying = 1, kReady = 2 };

    virtual void SetAudioRenderable(BE::IAudioRenderableRef renderable) = 0; // 4
    virtual void InitPlay(IAudioDeviceRef device, IClockListenerRef clock, qelmediatypes::RenderQuality quality,
                          qelmediatypes::TickTime inPoint, qelmediatypes::TickTime outPoint,
                          bool directChannels) = 0; // 5
    virtual void InitVoiceoverRecord(IAudioDeviceRef device, IClockListenerRef clock,
                                     qelmediatypes::RenderQuality quality, qelmediatypes::TickTime recStart,
                                     qelmediatypes::TickTime recEnd, bool directChannels) = 0; // 6
    virtual void StartPlay(qelmediatypes::TickTime delay) = 0;                                 // 7
    virtual void StopPlay() = 0;                                                               // 8
    virtual void EndPlay() = 0;                                                                // 9
    virtual int32_t GetPlayState() = 0;                                                        // 10
    virtual bool SetPosition(qelmediatypes::TickTime t) = 0;                                   // 11
    virtual qelmediatypes::TickTime GetPosition() = 0;                                         // 12
    virtual qelmediatypes::TickTime GetRenderPosition() = 0;                                   // 13
    virtual bool SetInPoint(qelmediatypes::TickTime t) = 0;                                    // 14
    virtual qelmediatypes::TickTime GetInPoint() = 0;                                          // 15
    virtual bool SetOutPoint(qelmediatypes::TickTime t) = 0;                                   // 16
    virtual qelmediatypes::TickTime GetOutPoint() = 0;                                         // 17
    virtual void SetLoop(bool loop) = 0;                                                       // 18
    virtual void SetScrubbing() = 0;                                                           // 19
    virtual bool GetLoop() = 0;                                                                // 20
    virtual void SetSpeedRatio(double ratio) = 0;                                              // 21
    virtual double GetSpeedRatio() = 0;                                                        // 22
    // Listeners for AutomationCompletedMessage and VoiceoverCompletedMessage register on this
    // station. Demands to stop playback arrive elsewhere: the ASIO host posts
    // PlayerEmergencyStopMessage on kPlayerErrorStation.
    virtual QDR::ImmutableString GetStationID() = 0;                                           // 23
    virtual void SetDeviceFlag(bool flag) = 0;                                                 // 24
    virtual void SetPrefetchTime(qelmediatypes::TickTime t) = 0;                               // 25
    virtual qelmediatypes::TickTime GetLatency() = 0;                                          // 26
    virtual QDR::InterfaceRef<IMonitorMixer> GetSelfReference() = 0;                           // 27
};
using IMonitorMixerRef = QDR::InterfaceRef<IMonitorMixer>;

class MonitorMixerFailure : public QDR::Exception {
public:
    explicit MonitorMixerFailure(const zereviz::UTF16String& text);
    const char* what() const noexcept override;

private:
    // what() returns a bare pointer, so its text needs storage that lives as long as the
    // exception; a temporary made inside what() would dangle.
    std::string mNarrow;
};

// The process-wide monitor mixer, built on first use.
IMonitorMixerRef GetMonitorMixer();

} // namespace Zq
