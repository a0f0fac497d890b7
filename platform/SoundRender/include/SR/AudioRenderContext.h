// The render context that mixers hand to an audio renderable when they ask
// it for a renderer, the prefetch record they share with it, and the
// interface of the renderers that renderables make.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "QDR/ImmutableString.h"
#include "QDR/InterfaceRef.h"
#include "QDR/QDRUnknown.h"
#include "SR/AudioBuffer.h"
#include "SR/Catalogue.h"
#include "qelmediatypes/TickTime.h"

namespace SR {

// A span of media time: (start, end).
using TimeRange = std::pair<qelmediatypes::TickTime, qelmediatypes::TickTime>;

// The prefetch record a mixer owns and hands to its render context. The
// mixer appends the ranges it will soon render and sets mPending; the
// renderer reads them during its next render calls and queues them with
// AudioPrefetch; the mixer then clears the flag and the list. mQueuedStart,
// mQueuedEnd and mQueued are the renderer's: the span it has queued and
// whether requests of it are still outstanding.
struct Prefetcher {
    bool mPending = false;
    std::vector<TimeRange> mRanges;
    qelmediatypes::TickTime mQueuedStart = qelmediatypes::kTime_Invalid;
    qelmediatypes::TickTime mQueuedEnd = qelmediatypes::kTime_Invalid;
    bool mQueued = false;

    // Both flags off and the list emptied.
    void Reset()
    {
        mPending = false;
        mQueued = false;
        mRanges.clear();
    }
};

// What one playback or export asks of the renderer it is about to get.
class IAudioRenderContext : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IAudioRenderContext;

    // Largest frame count one render call covers.
    virtual uint32_t GetMaxFramesPerRender() = 0;
    // Playback to a device (true) or rendering as fast as possible.
    virtual bool IsRealTime() = 0;
    // How far ahead of what is heard the renderer is asked for audio.
    virtual qelmediatypes::TickTime GetLatency() = 0;
    // The mixer's prefetch record, or null.
    virtual Prefetcher* GetPrefetcher() = 0;
    // Ends the set-up once the renderer is made; the context's values are
    // fixed from then on.
    virtual void CompleteSetup() = 0;
    virtual bool IsSetupComplete() = 0;
    // Recording armed, and the span of time it covers.
    virtual bool IsRecording() = 0;
    virtual TimeRange GetRecordRange() = 0;
    // How many prefetch requests the renderer may keep outstanding.
    virtual uint32_t GetMaxPendingPrefetches() = 0;
    virtual QDR::ImmutableString GetOperationName() = 0;
    // The four render option flags as bits 0 to 3, passed on to the
    // renderer as the mixer gave them.
    virtual uint32_t GetRenderOptions() = 0;
};

// A renderer made by an audio renderable for one render context.
class IAudioRenderer : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IAudioRenderer;

    virtual QDR::InterfaceRef<IAudioRenderContext> GetRenderContext() = 0;
    // Channels each render call writes.
    virtual uint32_t GetChannelCount() = 0;
    // Called once before the first prefetch or render call.
    virtual void Start() = 0;
    // Asks for the media of a range to be read ahead; with inWait the call
    // returns once it is there.
    virtual QDR::Result Prefetch(const TimeRange& inRange, bool inWait) = 0;
    // Fills the buffer's current frame count from inTime on. inBackward
    // tells the renderer that playback runs backward (the monitor mixer
    // reverses each block itself).
    virtual QDR::Result Render(qelmediatypes::TickTime inTime, AudioBuffer& ioBuffer, bool inBackward) = 0;
};

class SoundRenderFactory {
public:
    // Makes a render context. Negative (QDR::kResultInvalidArgument) when
    // inMaxFramesPerRender is 0 or a recording span ends before it starts;
    // outContext is then empty. The prefetch record stays the caller's and
    // must outlive the context.
    static QDR::Result CreateAudioRenderContext(uint32_t inMaxFramesPerRender, bool inRealTime, bool inRecording,
                                                qelmediatypes::TickTime inRecordStart,
                                                qelmediatypes::TickTime inRecordEnd, uint32_t inMaxPendingPrefetches,
                                                qelmediatypes::TickTime inLatency, Prefetcher* inPrefetcher,
                                                const QDR::ImmutableString& inOperationName, bool inOption0,
                                                bool inOption1, bool inOption2, bool inOption3,
                                                QDR::InterfaceRef<IAudioRenderContext>& outContext);
};

} // namespace SR
