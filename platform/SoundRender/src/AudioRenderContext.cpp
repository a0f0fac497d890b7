/*
 * Builds the description of one audio render operation. The factory checks the arguments, packs
 * four option switches into one word and returns an object whose getters give back what it was
 * built with. Apart from the setup flag, which CompleteSetup raises and nothing here lowers, its
 * state is fixed at construction.
 */
#include "SR/AudioRenderContext.h"

#include "QDR/ClassFactory.h"
#include "QDR/ObjectImpl.h"

namespace SR {

namespace {

using qelmediatypes::TickTime;

class AudioRenderContext final : public QDR::ObjectImpl<AudioRenderContext, IAudioRenderContext> {
public:
    AudioRenderContext(uint32_t maxFrames, bool realTime, bool recording, TimeRange record, uint32_t maxPending,
                       TickTime latency, Prefetcher* prefetcher, QDR::ImmutableString name, uint32_t options)
        : mMaxFrames(maxFrames), mRealTime(realTime), mRecording(recording), mRecord(record), mMaxPending(maxPending),
          mLatency(latency), mPrefetcher(prefetcher), mName(std::move(name)), mOptions(options)
    {
    }

    uint32_t GetMaxFramesPerRender() override { return mMaxFrames; }
    bool IsRealTime() override { return mRealTime; }
    TickTime GetLatency() override { return mLatency; }
    Prefetcher* GetPrefetcher() override { return mPrefetcher; }
    void CompleteSetup() override { mSetupComplete = true; }
    bool IsSetupComplete() override { return mSetupComplete; }
    bool IsRecording() override { return mRecording; }
    TimeRange GetRecordRange() override { return mRecord; }
    uint32_t GetMaxPendingPrefetches() override { return mMaxPending; }
    QDR::ImmutableString GetOperationName() override { return mName; }
    uint32_t GetRenderOptions() override { return mOptions; }

private:
    const uint32_t mMaxFrames;
    const bool mRealTime;
    const bool mRecording;
    const TimeRange mRecord;
    const uint32_t mMaxPending;
    const TickTime mLatency;
    // Held as a plain pointer: this class neither deletes it nor takes a reference, so the
    // prefetcher has to outlive the use made of it through the context.
    Prefetcher* const mPrefetcher;
    const QDR::ImmutableString mName;
    const uint32_t mOptions;
    bool mSetupComplete = false;
};

} // namespace

QDR::Result SoundRenderFactory::CreateAudioRenderContext(uint32_t inMaxFramesPerRender, bool inRealTime,
                                                         bool inRecording, TickTime inRecordStart, TickTime inRecordEnd,
                                                         uint32_t inMaxPendingPrefetches, TickTime inLatency,
                                                         Prefetcher* inPrefetcher,
                                                         const QDR::ImmutableString& inOperationName, bool inOption0,
                                                         bool inOption1, bool inOption2, bool inOption3,
                                                         QDR::InterfaceRef<IAudioRenderContext>& outContext)
{
    // Cleared before the checks, so a refused call leaves null rather than the object the caller
    // passed in.
    outContext = nullptr;
    // The range counts only while recording: start 100 with end 100 passes, end 99 is refused.
    // Without recording, a reversed range is stored as it came.
    if (inMaxFramesPerRender == 0 || (inRecording && inRecordEnd < inRecordStart))
        return QDR::kResultInvalidArgument;
    // One bit per switch, inOption0 lowest: options 0 and 2 alone give 1 | 4 = 5.
    const uint32_t options =
        (inOption0 ? 1u : 0u) | (inOption1 ? 2u : 0u) | (inOption2 ? 4u : 0u) | (inOption3 ? 8u : 0u);
    outContext = new AudioRenderContext(inMaxFramesPerRender, inRealTime, inRecording, {inRecordStart, inRecordEnd},
                                        inMaxPendingPrefetches, inLatency, inPrefetcher, inOperationName, options);
    return QDR::kSuccess;
}

} // namespace SR
