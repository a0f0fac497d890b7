// Messages the audio library posts to the UI thread.
#pragma once

#include <vector>

#include "BE/Action.h"
#include "BE/Audio.h"
#include "QDR/Message.h"
#include "qelmediatypes/TickTime.h"

namespace Zq {

// On the ASIO host's station: the driver (or its settings) changed.
class AudioDriverChangedMessage : public QDR::MessageImpl<AudioDriverChangedMessage> {
public:
    AudioDriverChangedMessage() = default;
};

// On the ASIO host's station: the asked driver failed and the default
// driver runs instead.
class AsioDriverFailoverMessage : public QDR::MessageImpl<AsioDriverFailoverMessage> {
public:
    AsioDriverFailoverMessage() = default;
};

// On "Zq.Player.Error": playback must stop (driver reset, rate or buffer
// size changed under it).
class PlayerEmergencyStopMessage : public QDR::MessageImpl<PlayerEmergencyStopMessage> {
public:
    PlayerEmergencyStopMessage() = default;
};

// On the ASIO host's station: the driver runs at another rate.
class AudioDriverSampleRateChanged : public QDR::MessageImpl<AudioDriverSampleRateChanged> {
public:
    AudioDriverSampleRateChanged() = default;
};

// On the monitor mixer's station at the end of a playback that wrote
// automation: everything written, as one compound action.
class AutomationCompletedMessage : public QDR::MessageImpl<AutomationCompletedMessage> {
public:
    AutomationCompletedMessage(BE::IAudioRenderableRef renderable, BE::IActionRef action)
        : mRenderable(std::move(renderable)), mAction(std::move(action))
    {
    }

    BE::IAudioRenderableRef mRenderable;
    BE::IActionRef mAction;
};

// On the monitor mixer's station at the end of a voice-over recording.
class VoiceoverCompletedMessage : public QDR::MessageImpl<VoiceoverCompletedMessage> {
public:
    struct Record {
        QDR::InterfaceRef<QDR::QDRUnknown> mItem;
        qelmediatypes::TickTime mStart;
        qelmediatypes::TickTime mEnd;
    };
    VoiceoverCompletedMessage(BE::IAudioRenderableRef renderable, std::vector<Record> records,
                              qelmediatypes::TickTime latency, qelmediatypes::TickTime length)
        : mRenderable(std::move(renderable)), mRecords(std::move(records)), mLatency(latency), mLength(length)
    {
    }

    BE::IAudioRenderableRef mRenderable;
    std::vector<Record> mRecords;
    // Input plus output latency of the device.
    qelmediatypes::TickTime mLatency;
    // Voice-over end minus start.
    qelmediatypes::TickTime mLength;
};

} // namespace Zq
