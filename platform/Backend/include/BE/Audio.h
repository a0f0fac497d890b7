// Audio faces of the media model: renderables that make audio renderers for
// a render context, channel maps, the input buffer of recording, meters,
// and the automation and voice-over items the monitor mixer collects.
#pragma once

#include <map>
#include <vector>

#include "BE/Action.h"
#include "Kvx/Interfaces.h"
#include "Kvx/MediaTypes.h"
#include "qelmediatypes/FrameRate.h"

namespace SR {
// The audio renderer library's render context and renderers; callers that
// make renderers include its headers.
class IAudioRenderContext;
class IAudioRenderer;
} // namespace SR

namespace BE {

// Sources a renderable reaches, by media type and stream, for callers that
// hold them while a render is set up.
using AudioSourceMap = std::map<QDR::GUID, std::map<uint32_t, QDR::InterfaceRef<QDR::QDRUnknown>>>;

// Audio that can be rendered: a sequence's mix. The renderers it makes are
// the audio renderer library's kind.
class IAudioRenderable : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IAudioRenderable;
    virtual Kvx::AudioChannelType GetChannelType() = 0;                                                      // 4
    virtual qelmediatypes::FrameRate GetSampleRate() = 0;                                                    // 5
    virtual void FillSourceMap(int32_t kind, AudioSourceMap& map, QDR::InterfaceRef<Kvx::IAbort> abort) = 0; // 6
    // A renderer for the render context; it writes the renderable's own
    // channel type at its own rate.
    virtual QDR::Result CreateRenderer(QDR::InterfaceRef<SR::IAudioRenderContext> context,
                                       QDR::InterfaceRef<SR::IAudioRenderer>& outRenderer) = 0; // 7
    // Frames a renderer must be run for before the start time.
    virtual uint32_t GetPreRollFrames() = 0; // 8
};
using IAudioRenderableRef = QDR::InterfaceRef<IAudioRenderable>;

// Render option bits of a renderable.
class IAudioRenderableOptions : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IAudioRenderableOptions;
    virtual void SetRenderOptions(uint32_t options) = 0; // 4
    virtual uint32_t GetRenderOptions() = 0;             // 5
};

// A time offset added to every render position of a renderable.
class IAudioRenderableOffset : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IAudioRenderableOffset;
    virtual void SetRenderOffset(qelmediatypes::TickTime offset) = 0; // 4
    virtual qelmediatypes::TickTime GetRenderOffset() = 0;            // 5
};

// Which device channel each logical channel uses, per driver.
class IChannelMap : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IChannelMap;
    virtual std::vector<uint32_t> GetChannelMap(Kvx::AudioChannelType type,
                                                const zereviz::UTF16String& driver) = 0; // 4
    virtual void SetChannelMap(const std::vector<uint32_t>& map, Kvx::AudioChannelType type,
                               const zereviz::UTF16String& driver) = 0; // 5
};

// Level of one channel over a short and a long window.
class IAudioMeter : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IAudioMeter;
    virtual int32_t Reserved4() = 0;               // 4: answers 0
    virtual void SetShortTime(double seconds) = 0; // 5
    virtual double GetShortTime() = 0;             // 6
    virtual void SetLongTime(double seconds) = 0;  // 7
    virtual double GetLongTime() = 0;              // 8
    virtual float GetPeak() = 0;                   // 9
    virtual float GetPeakDB() = 0;                 // 10
    virtual float GetHeldPeak() = 0;               // 11
    virtual float GetHeldPeakDB() = 0;             // 12
    virtual float GetMaxPeak() = 0;                // 13
    virtual float GetMaxPeakDB() = 0;              // 14
    virtual void Reset() = 0;                      // 15
};

// The samples recorded from an input device: the device writes what it
// captures, the monitor mixer tells it the play position, and a recording
// renderer reads what was captured. Writing and reading never allocate
// (both run on the device's thread); Init sizes the ring.
class IAudioInputBuffer : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IAudioInputBuffer;
    virtual void Init(uint32_t channels, uint32_t capacityFrames, qelmediatypes::FrameRate rate) = 0; // 4
    virtual void Reset() = 0;                                                                         // 5
    virtual uint32_t GetFrameCount() = 0;                                                             // 6
    // Appends `frames` samples of every channel; past the capacity the
    // oldest samples are dropped.
    virtual void Write(const float* const* channels, uint32_t channelCount, uint32_t frames) = 0; // 7
    // The sequence time of the next sample written.
    virtual void SetPosition(qelmediatypes::TickTime position) = 0; // 8
    virtual qelmediatypes::TickTime GetPosition() = 0;              // 9
    // Copies out up to `frames` of the oldest samples; answers how many.
    virtual uint32_t Read(float* const* channels, uint32_t channelCount, uint32_t frames) = 0; // 10
    virtual uint32_t GetChannelCount() = 0;                                                    // 11
    virtual qelmediatypes::FrameRate GetSampleRate() = 0;                                      // 12
};
using IAudioInputBufferRef = QDR::InterfaceRef<IAudioInputBuffer>;

// The process's one input buffer: the device, the monitor mixer and the
// recording renderer all reach the same samples through it.
IAudioInputBufferRef CreateAudioInputBufferRef();

// The automation a renderer wrote while playing: the component parameters
// it changed (each answers IComponentParam, whose slots 23 and 24 commit a
// pass and begin a new one).
class IAutomationWriter : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IAutomationWriter;
    virtual void GetAutomationItems(std::vector<QDR::InterfaceRef<QDR::QDRUnknown>>& out) = 0; // 4
};

// The takes a renderer recorded over a voice-over range; each item answers
// IAudioGenerator.
class IVoiceOverRecorder : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IVoiceOverRecorder;
    virtual void GetRecordedItems(std::vector<QDR::InterfaceRef<QDR::QDRUnknown>>& out) = 0; // 4
};

} // namespace BE
