// The export mixer, the plug-in audio renderer and the sequence audio suite
// over a renderable that writes a known ramp.
#include <algorithm>

#include <gtest/gtest.h>

#include "AudioFakes.h"
#include "SR/AudioChannelMix.h"
#include "SoundKitInternal.h"
#include "plugloader/CallbackInstanceID.h"
#include "qelcore/Error.h"
#include "soundkit/CompilerMixer.h"
#include "soundkit/PluginSoundRender.h"

namespace soundkit_test {
namespace {

using qelmediatypes::kFrameRate_Audio44100;
using qelmediatypes::kFrameRate_Audio48000;
using Zq::CompilerMixer;

// `from` lets a test look only at the calls made since it noted the list's size. A `from` at or
// past the end gives an empty list.
std::vector<uint32_t> FramesOf(const std::vector<RenderCall>& calls, size_t from = 0)
{
    std::vector<uint32_t> out;
    for (size_t i = from; i < calls.size(); ++i)
        out.push_back(calls[i].frames);
    return out;
}

// The test sets the flag before it passes this object to Start, so the mixer sees an abort from
// its first question on.
class Aborter : public QDR::ObjectImpl<Aborter, Kvx::IAbort> {
public:
    bool IsAborted() override { return aborted; }
    bool aborted = false;
};

// The export session's side of the suite: makes renderers for its sequence
// and refuses more channels than the sequence has.
class FakeExport : public QDR::ObjectImpl<FakeExport, Zq::IAudioRenderContainer, QDR::IWeakReferenceCapable> {
public:
    // The renderable also sets the limit on channels, because CreatePluginSoundRender compares
    // each request with its channel type.
    explicit FakeExport(BE::IAudioRenderableRef r) : renderable(std::move(r)) {}
    int32_t CreatePluginSoundRender(const TickTime& start, Kvx::AudioSampleType st, Kvx::AudioChannelType ct,
                                    const FrameRate& rate, Zq::IPluginSoundRenderRef& out) override
    {
        // The comparison is of channel counts, not layouts: 5.1 on a stereo renderable is 6 > 2
        // and is refused, while an equal or smaller count passes. The return comes before `out` is
        // set or the list grows, so a refusal leaves nothing to release.
        if (Kvx::GetNumberOfChannels(ct) > Kvx::GetNumberOfChannels(renderable->GetChannelType()))
            return Zq::kResultTooManyChannels;
        out = QDR::QueryInterfaceRef<Zq::IPluginSoundRender>(Zq::detail::CreatePluginSoundRender());
        out->Setup(renderable, start, st, ct, rate);
        // The list holds its own reference next to the caller's. A renderer stays in it until
        // ReleasePluginSoundRender is called, which is how the tests see whether the suite handed
        // one back.
        list.push_back(out);
        return 0;
    }
    void ReleasePluginSoundRender(Zq::IPluginSoundRenderRef r) override
    {
        for (auto it = list.begin(); it != list.end(); ++it)
            if (*it == r) {
                // Erasing invalidates `it`, so the loop has to end here. A renderer that isn't in
                // the list leaves it unchanged.
                list.erase(it);
                break;
            }
    }
    BE::IAudioRenderableRef renderable;
    std::vector<Zq::IPluginSoundRenderRef> list;
};

// Channel arrays in the shape GetAudio takes, one pointer per channel. The pointers refer to the
// vectors in `data`, so those must not be resized, and a copy of the struct would still point at
// the source's samples. The default fill of -7 lies outside [-1, 1], so a sample that was never
// written can't pass for clipped audio.
struct Planar {
    Planar(uint32_t channels, uint32_t frames, float fill = -7.0f) : data(channels, std::vector<float>(frames, fill))
    {
        for (auto& c : data)
            ptrs.push_back(c.data());
    }
    std::vector<std::vector<float>> data;
    std::vector<float*> ptrs;
};

class ExportMixerTest : public ::testing::Test {
protected:
    const SequenceAudioSuite& Suite()
    {
        const SequenceAudioSuite* s = Zq::detail::GetSequenceAudioSuite();
        EXPECT_NE(s, nullptr);
        return *s;
    }
};

// A stereo ramp delivered through the suite comes back exactly, in render
// windows of 2048 frames, and clipped to [-1, 1] when asked.
TEST_F(ExportMixerTest, SuiteDeliversTheRampInWindows)
{
    auto renderable = QDR::MakeObject<FakeRenderable>(Kvx::kAudioChannelType_Stereo, kFrameRate_Audio48000);
    auto exporter = QDR::MakeObject<FakeExport>(renderable);
    // The suite knows the exporter only by this number. The test makes the entry in the ID map
    // itself, so it also has to remove it at the end; releasing the renderer is a separate step.
    const int pluginID = Zq::CreateUniqueCallbackInstanceID(QDR::QueryInterfaceRef<QDR::QDRUnknown>(exporter));
    int32_t renderID = 0;
    ASSERT_EQ(Suite().MakeAudioRenderer(pluginID, 0, kCwlAudioChannelType_Stereo, 6, 48000.0f, &renderID), 0);
    ASSERT_NE(renderID, 0);

    struct Case {
        uint32_t frames;
        std::vector<uint32_t> calls;
        bool clip;
    };
    // 2049 is the smallest request that needs a second window, which then holds a single frame.
    // 5000 leaves 904 after two full windows.
    const Case cases[] = {
        {2048, {2048}, false}, {2049, {2048, 1}, true}, {4096, {2048, 2048}, false}, {5000, {2048, 2048, 904}, true}};
    // Not reset between cases, since one renderer serves them all and each request continues where
    // the last ended: the cases start at frames 0, 2048, 4097 and 8193.
    int64_t next = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        Planar out(2, c.frames);
        // The fake's call list grows over the whole test, so each case compares only the calls
        // added after this point.
        const size_t before = renderable->last->calls.size();
        ASSERT_EQ(Suite().GetAudio(renderID, c.frames, out.ptrs.data(), c.clip), 0);
        EXPECT_EQ(FramesOf(renderable->last->calls, before), c.calls);
        for (uint32_t ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < c.frames; ++i) {
                float want = Ramp(next + i, ch);
                // Only the upper limit is applied to the expected value, so the comparison relies
                // on the ramp never falling below -1.
                if (c.clip)
                    want = std::min(1.0f, want);
                ASSERT_EQ(out.data[ch][i], want) << "channel " << ch << " frame " << i;
            }
        next += c.frames;
    }
    EXPECT_EQ(Suite().ReleaseAudioRenderer(pluginID, renderID), 0);
    EXPECT_TRUE(exporter->list.empty());
    EXPECT_FALSE(Zq::GetRefFromCallbackInstanceID(renderID));
    // Releasing an ID that is already gone still answers 0, so a second release does no harm.
    EXPECT_EQ(Suite().ReleaseAudioRenderer(pluginID, renderID), 0);
    Zq::RemoveIDFromInstanceIDMap(pluginID);
}

// Reset restarts at the start time, running the pre-roll first: 5000
// frames before the start in prefetched blocks of 2048, 2048 and 904.
TEST_F(ExportMixerTest, ResetRestartsAfterPreRoll)
{
    auto renderable = QDR::MakeObject<FakeRenderable>(Kvx::kAudioChannelType_Stereo, kFrameRate_Audio48000, 5000);
    auto render = QDR::MakeObject<Zq::PluginSoundRender>();
    // The start of 1.0 s is frame 48000, so a pre-roll of 5000 frames begins at frame 43000.
    render->Setup(renderable, TickTime(1.0), 6, Kvx::kAudioChannelType_Stereo, kFrameRate_Audio48000);
    ASSERT_TRUE(render->IsReady());

    const auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        // Looked up on every call of the lambda, because the reset creates another renderer. A
        // reference taken once outside would make the second check read the first renderer's
        // calls.
        FakeRenderer& r = *renderable->last;
        // These calls are there before the check asks for audio, so the pre-roll runs as part of
        // Setup or ResetToStart and not on the first GetAudio.
        ASSERT_EQ(FramesOf(r.calls), (std::vector<uint32_t>{2048, 2048, 904}));
        EXPECT_EQ(r.calls[0].time, TickTime(48000 - 5000, kFrameRate_Audio48000));
        ASSERT_EQ(r.prefetches.size(), 3u);
        // The third block ends exactly at the start time: 43000 + 2048 + 2048 + 904 = 48000.
        EXPECT_EQ(r.prefetches[2].second, TickTime(1.0));
        Planar out(2, 100);
        // The first sample delivered belongs to frame 48000, so pre-roll audio is rendered but
        // never reaches the caller.
        ASSERT_EQ(render->GetAudio(100, out.ptrs.data(), false), 0);
        EXPECT_EQ(out.data[0][0], Ramp(48000, 0));
        EXPECT_EQ(out.data[1][99], Ramp(48099, 1));
    };
    check("first pass");
    Planar skip(2, 3000);
    // Together with the 100 frames of the first check this moves the position to frame 51100, so
    // the second check can only pass if the reset really goes back.
    render->GetAudio(3000, skip.ptrs.data(), false);
    render->ResetToStart();
    // A reset makes a new renderer from the renderable instead of rewinding the old one.
    EXPECT_EQ(renderable->renderers, 2);
    check("after reset");
}

// Frames per video frame: the integer part of rate / video rate, plus one.
TEST_F(ExportMixerTest, FramesPerVideoFrame)
{
    auto renderable = QDR::MakeObject<FakeRenderable>(Kvx::kAudioChannelType_Stereo, kFrameRate_Audio48000);
    auto exporter = QDR::MakeObject<FakeExport>(renderable);
    const int pluginID = Zq::CreateUniqueCallbackInstanceID(QDR::QueryInterfaceRef<QDR::QDRUnknown>(exporter));
    int32_t renderID = 0;
    ASSERT_EQ(Suite().MakeAudioRenderer(pluginID, 0, kCwlAudioChannelType_Stereo, 6, 48000.0f, &renderID), 0);
    struct Case {
        FrameRate video;
        int32_t frames;
    };
    // At 48000 Hz, NTSC gives 1601.6 frames, cut to 1601 and raised to 1602. PAL gives exactly
    // 1920 and film exactly 2000, and these get the extra frame as well.
    for (const Case& c :
         {Case{qelmediatypes::kFrameRate_VideoNTSC, 1602}, Case{qelmediatypes::kFrameRate_VideoPAL, 1921},
          Case{qelmediatypes::kFrameRate_Film24, 2001}}) {
        int32_t out = -1;
        EXPECT_EQ(Suite().GetMaxBlip(renderID, c.video.GetTicksPerFrame(), &out), 0);
        EXPECT_EQ(out, c.frames) << c.video.GetValue();
    }
    // A frame of no length is refused and the answer left alone.
    for (int64_t ticks : {int64_t(0), int64_t(-5)}) {
        int32_t out = 42;
        EXPECT_EQ(Suite().GetMaxBlip(renderID, ticks, &out), 0xFF);
        EXPECT_EQ(out, 42);
    }
    Suite().ReleaseAudioRenderer(pluginID, renderID);
    Zq::RemoveIDFromInstanceIDMap(pluginID);
}

// Refusals: 5.1 of a stereo sequence is 'chan'; an ID that is no export is
// the suite's failure value; a render ID of 0 renders nothing.
TEST_F(ExportMixerTest, SuiteRefusals)
{
    auto renderable = QDR::MakeObject<FakeRenderable>(Kvx::kAudioChannelType_Stereo, kFrameRate_Audio48000);
    auto exporter = QDR::MakeObject<FakeExport>(renderable);
    const int pluginID = Zq::CreateUniqueCallbackInstanceID(QDR::QueryInterfaceRef<QDR::QDRUnknown>(exporter));
    // Starts at a value other than 0, so that the 0 found after the refusal shows the suite
    // cleared it.
    int32_t renderID = 77;
    EXPECT_EQ(Suite().MakeAudioRenderer(pluginID, 0, kCwlAudioChannelType_51, 6, 48000.0f, &renderID), 0x6368616E);
    EXPECT_EQ(renderID, 0);

    // Registered under a valid ID, but the object is a renderer and not an export. The suite
    // therefore has to check what the ID leads to, not just that it exists.
    auto other = QDR::MakeObject<Zq::PluginSoundRender>();
    const int notExport = Zq::CreateUniqueCallbackInstanceID(QDR::QueryInterfaceRef<QDR::QDRUnknown>(other));
    renderID = 77;
    EXPECT_EQ(Suite().MakeAudioRenderer(notExport, 0, kCwlAudioChannelType_Stereo, 6, 48000.0f, &renderID), 0xFF);
    EXPECT_EQ(renderID, 0);
    EXPECT_EQ(Suite().MakeAudioRenderer(0, 0, kCwlAudioChannelType_Stereo, 6, 48000.0f, &renderID), 0xFF);

    // The fill of 3.0 is outside the clip range. It survives a call with clipping on, so a render
    // ID of 0 answers success without touching the arrays.
    Planar out(2, 16, 3.0f);
    EXPECT_EQ(Suite().GetAudio(0, 16, out.ptrs.data(), true), 0);
    EXPECT_EQ(out.data[0][0], 3.0f);
    EXPECT_EQ(Suite().ResetAudioToStart(0), 0);
    EXPECT_EQ(Suite().ReleaseAudioRenderer(0, 0), 0);
    Zq::RemoveIDFromInstanceIDMap(pluginID);
    Zq::RemoveIDFromInstanceIDMap(notExport);
}

// After an abort nothing is delivered and a reset cannot start again.
TEST_F(ExportMixerTest, AbortIsFinal)
{
    auto renderable = QDR::MakeObject<FakeRenderable>(Kvx::kAudioChannelType_Stereo, kFrameRate_Audio48000);
    auto render = QDR::MakeObject<Zq::PluginSoundRender>();
    render->Setup(renderable, TickTime(), 6, Kvx::kAudioChannelType_Stereo, kFrameRate_Audio48000);
    render->Abort();
    Planar out(2, 8, 5.0f);
    // The 1 tells the caller that nothing came, and the arrays keep their old content; the
    // renderer itself doesn't write silence after an abort.
    EXPECT_EQ(render->GetAudio(8, out.ptrs.data(), false), 1);
    EXPECT_EQ(out.data[1][7], 5.0f);
    render->ResetToStart();
    EXPECT_FALSE(render->IsReady());
    EXPECT_EQ(render->GetAudio(8, out.ptrs.data(), false), 1);
}

// A renderer whose mixer cannot start is no renderer: make-renderer answers
// failure and hands it back; one that fails later (a reset that cannot
// start again) zeroes the plug-in's arrays and answers failure.
TEST_F(ExportMixerTest, FailedMixerAnswersFailure)
{
    auto renderable = QDR::MakeObject<FakeRenderable>(Kvx::kAudioChannelType_Stereo, kFrameRate_Audio48000);
    auto exporter = QDR::MakeObject<FakeExport>(renderable);
    const int32_t pluginID = Zq::CreateUniqueCallbackInstanceID(QDR::QueryInterfaceRef<QDR::QDRUnknown>(exporter));
    // Set before the renderer is made, so the failure comes while it is being set up. FakeExport
    // has listed the renderer and answered 0 by then, so the suite must release it again for the
    // list to end up empty.
    renderable->failRenderer = true;
    int32_t renderID = 7;
    EXPECT_EQ(Suite().MakeAudioRenderer(pluginID, 0, kCwlAudioChannelType_Stereo, 6, 48000.0f, &renderID), 0xFF);
    EXPECT_EQ(renderID, 0);
    EXPECT_TRUE(exporter->list.empty());

    renderable->failRenderer = false;
    ASSERT_EQ(Suite().MakeAudioRenderer(pluginID, 0, kCwlAudioChannelType_Stereo, 6, 48000.0f, &renderID), 0);
    Planar out(2, 64, 5.0f);
    ASSERT_EQ(Suite().GetAudio(renderID, 64, out.ptrs.data(), false), 0);
    renderable->failRenderer = true;
    // The reset answers 0 even though the restart fails. The plug-in learns of the failure from
    // its next GetAudio.
    EXPECT_EQ(Suite().ResetAudioToStart(renderID), 0);
    // New arrays filled with 5.0, so the zeros checked below must have been written by the failing
    // call.
    Planar after(2, 64, 5.0f);
    EXPECT_EQ(Suite().GetAudio(renderID, 64, after.ptrs.data(), false), 0xFF);
    for (const auto& channel : after.data)
        for (float v : channel)
            ASSERT_EQ(v, 0.0f);
    // A failed renderer keeps its ID and still has to be released.
    EXPECT_EQ(Suite().ReleaseAudioRenderer(pluginID, renderID), 0);
    Zq::RemoveIDFromInstanceIDMap(pluginID);
}

// The mixer's own paths: down-mix, no up-mix, resampling, render chunking.
TEST_F(ExportMixerTest, MixerLayoutsAndChunks)
{
    {
        SCOPED_TRACE("5.1 into stereo folds through the mix function");
        auto renderable = QDR::MakeObject<FakeRenderable>(Kvx::kAudioChannelType_51, kFrameRate_Audio48000);
        CompilerMixer mixer(renderable, kFrameRate_Audio48000, Kvx::kAudioChannelType_Stereo, TickTime());
        ASSERT_EQ(mixer.Start(4096, nullptr, QDR::ImmutableString()), 0);
        EXPECT_TRUE(mixer.IsMixing());
        EXPECT_FALSE(mixer.IsResampling());
        SR::AudioBuffer out, six, want;
        // One frame more than two windows of 2048, so the fold also has to handle a last piece of
        // a single frame.
        out.Init(2, 4097);
        mixer.GetNextBuffer(out);
        EXPECT_EQ(FramesOf(renderable->last->calls), (std::vector<uint32_t>{2048, 2048, 1}));
        six.Init(6, 4097);
        // A separate renderer makes the six channels in one call, and the mix function then runs
        // once over all of them. Equality with the mixer's output shows that working in pieces
        // changes no sample.
        FakeRenderer(6, kFrameRate_Audio48000).Render(TickTime(), six, false);
        want.Init(2, 4097);
        SR::AudioChannelMix::GetMixFunctionByChannels(6, 2)(six, want);
        for (uint32_t c = 0; c < 2; ++c)
            EXPECT_TRUE(std::equal(out.GetChannel(c), out.GetChannel(c) + 4097, want.GetChannel(c))) << c;
        EXPECT_EQ(mixer.mCurrentTime, TickTime(4097, kFrameRate_Audio48000));
    }
    {
        SCOPED_TRACE("stereo into 5.1 fills two channels and leaves the rest");
        auto renderable = QDR::MakeObject<FakeRenderable>(Kvx::kAudioChannelType_Stereo, kFrameRate_Audio48000);
        CompilerMixer mixer(renderable, kFrameRate_Audio48000, Kvx::kAudioChannelType_51, TickTime());
        ASSERT_EQ(mixer.Start(2048, nullptr, QDR::ImmutableString()), 0);
        EXPECT_FALSE(mixer.IsMixing());
        SR::AudioBuffer out;
        out.Init(6, 64);
        // The mixer writes only as many channels as the source has. The 9.0 still found in channel
        // 2 shows that the others aren't silenced, so clearing them is up to the caller.
        for (uint32_t c = 0; c < 6; ++c)
            std::fill_n(out.GetChannel(c), 64, 9.0f);
        mixer.GetNextBuffer(out);
        EXPECT_EQ(out.GetChannel(1)[10], Ramp(10, 1));
        EXPECT_EQ(out.GetChannel(2)[10], 9.0f);
        // An empty buffer returns before the renderer is asked, and the time stays at the 64
        // frames already delivered.
        out.SetFrameCount(0);
        const size_t calls = renderable->last->calls.size();
        mixer.GetNextBuffer(out);
        EXPECT_EQ(renderable->last->calls.size(), calls);
        EXPECT_EQ(mixer.mCurrentTime, TickTime(64, kFrameRate_Audio48000));
    }
    {
        SCOPED_TRACE("48 kHz into 44.1 kHz resamples");
        auto renderable = QDR::MakeObject<FakeRenderable>(Kvx::kAudioChannelType_Stereo, kFrameRate_Audio48000);
        CompilerMixer mixer(renderable, kFrameRate_Audio44100, Kvx::kAudioChannelType_Stereo, TickTime());
        ASSERT_EQ(mixer.Start(48001, nullptr, QDR::ImmutableString()), 0);
        EXPECT_TRUE(mixer.IsResampling());
        // The capacity is 512 frames more than the 48001 passed to Start.
        EXPECT_EQ(mixer.GetResampleBufferCapacity(), 48513u);
        SR::AudioBuffer out;
        // 4410 frames at 44.1 kHz last 0.1 s, for which the mixer must read about 4800 frames at
        // 48 kHz. Its time follows what it read from the source, not what it wrote.
        out.Init(2, 4410);
        mixer.GetNextBuffer(out);
        for (const RenderCall& c : renderable->last->calls)
            EXPECT_LE(c.frames, 2048u);
        // A tenth of a second at the source rate, give or take the filter.
        EXPECT_NEAR(double(mixer.mCurrentTime.ToFrame64(kFrameRate_Audio48000)), 4800.0, 64.0);
    }
}

// Start refuses an aborted export and out-of-order calls.
TEST_F(ExportMixerTest, StartFailures)
{
    auto renderable = QDR::MakeObject<FakeRenderable>(Kvx::kAudioChannelType_Stereo, kFrameRate_Audio48000);
    auto abort = QDR::MakeObject<Aborter>();
    abort->aborted = true;
    CompilerMixer mixer(renderable, kFrameRate_Audio48000, Kvx::kAudioChannelType_Stereo, TickTime());
    EXPECT_EQ(mixer.Start(1024, abort, QDR::ImmutableString()), Zq::kResultAborted);
    EXPECT_EQ(renderable->mapKind, 2);
    EXPECT_FALSE(mixer.IsStarted());
    SR::AudioBuffer out;
    out.Init(2, 16);
    // A refused Start leaves the mixer unusable: asking it for audio throws instead of giving
    // silence.
    EXPECT_THROW(mixer.GetNextBuffer(out), zereviz::config::Exception);

    renderable->failRenderer = true;
    // Construction succeeds although the renderable can't make a renderer; the failure shows only
    // in Start, as a negative result.
    CompilerMixer failing(renderable, kFrameRate_Audio48000, Kvx::kAudioChannelType_Stereo, TickTime());
    EXPECT_LT(failing.Start(1024, nullptr, QDR::ImmutableString()), 0);
    EXPECT_FALSE(failing.IsStarted());

    // Bad arguments throw from the constructor, whereas Start reports trouble by its result.
    // Refused here are a null renderable, a frame rate of zero and a channel type of 7.
    EXPECT_THROW(CompilerMixer(nullptr, kFrameRate_Audio48000, Kvx::kAudioChannelType_Stereo, TickTime()),
                 zereviz::config::Exception);
    EXPECT_THROW(CompilerMixer(renderable, qelmediatypes::kFrameRate_Zero, Kvx::kAudioChannelType_Stereo, TickTime()),
                 zereviz::config::Exception);
    EXPECT_THROW(CompilerMixer(renderable, kFrameRate_Audio48000, 7, TickTime()), zereviz::config::Exception);
}

} // namespace
} // namespace soundkit_test
