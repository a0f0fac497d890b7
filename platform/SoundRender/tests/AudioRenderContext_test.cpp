/*
 * Checks the render context factory and the prefetch record that callers hand to it. The factory
 * returns a result code and delivers the context through its last argument, so the tests look at
 * both: success is kSuccess with a filled reference, refusal is a negative code with an empty one.
 * The getters are then compared with the arguments, and the last test works on a bare Prefetcher.
 */
#include "SR/AudioRenderContext.h"

#include <gtest/gtest.h>

using namespace SR;
using namespace qelmediatypes;

// The export mixer's and the monitor mixer's contexts keep what they were
// made with; the prefetch record is the caller's own.
TEST(AudioRenderContext, KeepsTheSetUpOfBothMixers)
{
    // Declared before the contexts so that it is destroyed after them: they keep its address, not
    // a copy.
    Prefetcher record;
    QDR::InterfaceRef<IAudioRenderContext> exportContext;
    ASSERT_EQ(SoundRenderFactory::CreateAudioRenderContext(2048, false, false, kTime_Min, kTime_Min, 4, kTime_Zero,
                                                           &record, QDR::ImmutableString("Export"), false, false, false,
                                                           false, exportContext),
              QDR::kSuccess);
    // Stops the test here on an empty reference, since the lines below dereference it.
    ASSERT_TRUE(exportContext);
    EXPECT_EQ(exportContext->GetMaxFramesPerRender(), 2048u);
    EXPECT_FALSE(exportContext->IsRealTime());
    EXPECT_FALSE(exportContext->IsRecording());
    EXPECT_EQ(exportContext->GetMaxPendingPrefetches(), 4u);
    EXPECT_EQ(exportContext->GetPrefetcher(), &record);
    EXPECT_EQ(exportContext->GetOperationName(), QDR::ImmutableString("Export"));
    EXPECT_EQ(exportContext->GetRenderOptions(), 0u);
    EXPECT_FALSE(exportContext->IsSetupComplete());
    exportContext->CompleteSetup();
    EXPECT_TRUE(exportContext->IsSetupComplete());

    const TickTime start(1.0), end(3.5), latency(0.01);
    QDR::InterfaceRef<IAudioRenderContext> playContext;
    ASSERT_EQ(SoundRenderFactory::CreateAudioRenderContext(256, true, true, start, end, 16, latency, &record,
                                                           QDR::ImmutableString(), true, false, true, true,
                                                           playContext),
              QDR::kSuccess);
    EXPECT_TRUE(playContext->IsRealTime());
    EXPECT_TRUE(playContext->IsRecording());
    EXPECT_EQ(playContext->GetRecordRange(), (TimeRange{start, end}));
    EXPECT_EQ(playContext->GetLatency(), latency);
    // The four flags fill the bits from the lowest up: true, false, true, true gives 1 + 4 + 8 =
    // 13.
    EXPECT_EQ(playContext->GetRenderOptions(), 0b1101u);
    EXPECT_TRUE(QDR::QueryInterfaceRef<QDR::QDRUnknown>(playContext.Get()));
}

// A context that could not work is refused and the out reference is emptied.
TEST(AudioRenderContext, RefusesImpossibleSetUps)
{
    Prefetcher record;
    QDR::InterfaceRef<IAudioRenderContext> context;
    // Fills the reference first, so that finding it empty after the refused call proves the
    // factory cleared it.
    ASSERT_EQ(SoundRenderFactory::CreateAudioRenderContext(256, true, false, kTime_Min, kTime_Min, 16, kTime_Zero,
                                                           &record, {}, false, false, false, false, context),
              QDR::kSuccess);
    // Differs from the accepted call only in the zero frame count, which must therefore cause the
    // refusal.
    EXPECT_LT(SoundRenderFactory::CreateAudioRenderContext(0, true, false, kTime_Min, kTime_Min, 16, kTime_Zero,
                                                           &record, {}, false, false, false, false, context),
              0);
    EXPECT_FALSE(context);
    // Recording is on and the range ends at 1.0, before its start at 2.0.
    EXPECT_LT(SoundRenderFactory::CreateAudioRenderContext(256, true, true, TickTime(2.0), TickTime(1.0), 16,
                                                           kTime_Zero, &record, {}, false, false, false, false,
                                                           context),
              0);
    EXPECT_FALSE(context);
}

// Reset clears both flags and the ranges, as the mixers expect.
TEST(Prefetcher, ResetClearsFlagsAndRanges)
{
    Prefetcher p;
    // Every member is moved off its cleared value first, otherwise the checks would pass even if
    // Reset did nothing.
    p.mPending = true;
    p.mQueued = true;
    p.mRanges.push_back({kTime_Zero, TickTime(2.0)});
    p.Reset();
    EXPECT_FALSE(p.mPending);
    EXPECT_FALSE(p.mQueued);
    EXPECT_TRUE(p.mRanges.empty());
}
