// The audio of the media model through the audio renderer library.
#include "MediaDoubles.h"
#include "TestSupport.h"

#include <cmath>

#include "SR/AudioRenderContext.h"

using namespace betest;
using qelmediatypes::kTime_Zero;

namespace {

using Media = BackendTest;

BE::IActionExecutorRef ExecutorOf(const QDR::InterfaceRef<QDR::QDRUnknown>& object)
{
    return QDR::QueryInterfaceRef<BE::IActionExecutor>(object);
}

// Renders `frames` frames of a sequence's audio from `at` through a render
// context of the renderer library.
SR::AudioBuffer* RenderAudio(const BE::ISequenceRef& seq, TickTime at, uint32_t frames, SR::Prefetcher& prefetcher,
                             QDR::InterfaceRef<SR::IAudioRenderContext>& context, SR::AudioBuffer& out,
                             TickTime offset = kTime_Zero)
{
    auto generator = QDR::QueryInterfaceRef<BE::IAudioGenerator>(seq->GetTrackGroup(BE::kMediaType_Audio));
    BE::IAudioRenderableRef renderable = generator->GetAudioRenderable();
    // Set on every call, zero included, so an offset from an earlier render of the same sequence
    // cannot carry over.
    QDR::QueryInterfaceRef<BE::IAudioRenderableOffset>(renderable)->SetRenderOffset(offset);
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions need a function that
    // returns void.
    EXPECT_EQ(SR::SoundRenderFactory::CreateAudioRenderContext(2048, false, false, qelmediatypes::kTime_Min,
                                                               qelmediatypes::kTime_Min, 4, kTime_Zero, &prefetcher,
                                                               "test", false, false, false, false, context),
              0);
    QDR::InterfaceRef<SR::IAudioRenderer> renderer;
    EXPECT_EQ(renderable->CreateRenderer(context, renderer), 0);
    context->CompleteSetup();
    renderer->Start();
    // The channel count comes from the renderer and not from the caller, so a test can check the
    // layout through the buffer. A single Render call then fills all the frames.
    out.Init(renderer->GetChannelCount(), frames);
    EXPECT_EQ(renderer->Render(at, out, false), 0);
    return &out;
}

// A sequence's audio renders the source's ramp in the sequence's layout:
// stereo as it is, mono as the mean of the pair, 5.1 with the pair in front.
TEST_F(Media, AudioRenderableRendersRamp)
{
    // The source's right channel is -0.5 times its left one, so the mono mean is (1 - 0.5) / 2 =
    // 0.25. In 5.1 the four channels after the front pair must stay silent.
    const struct {
        Kvx::AudioChannelType type;
        std::vector<float> gains; // per output channel, times the left ramp
    } layouts[] = {{Kvx::kAudioChannelType_Stereo, {1.0f, -0.5f}},
                   {Kvx::kAudioChannelType_Mono, {0.25f}},
                   {Kvx::kAudioChannelType_51, {1.0f, -0.5f, 0, 0, 0, 0}}};
    for (const auto& layout : layouts) {
        BE::ISequenceRef seq =
            BE::SequenceFactory::CreateSequence(u"Audio", qelmediatypes::kFrameRate_VideoNTSC,
                                                BE::FrameRect(0, 0, 720, 480), qelmediatypes::kPixelAspectRatio_Square,
                                                0, qelmediatypes::kFrameRate_Audio48000, layout.type, {}, {}, true);
        // The clip starts at 1.0 s and rendering at 0.5 s, so its first sample lands on frame 0.5
        // * 48000 = 24000.
        ASSERT_EQ(InsertClip(seq, MakeSourceClip(2.0), TickTime(1.0)), 0);
        // From 0.5 s: half a second of silence, then the ramp from its start.
        SR::Prefetcher prefetcher;
        // Declared after the prefetcher, whose address the context is created with, so the context
        // reference is released first.
        QDR::InterfaceRef<SR::IAudioRenderContext> context;
        SR::AudioBuffer out(16, true);
        RenderAudio(seq, TickTime(0.5), 48000, prefetcher, context, out);
        ASSERT_EQ(out.GetChannelCount(), layout.gains.size());
        for (uint32_t c = 0; c < out.GetChannelCount(); ++c) {
            const float* s = out.GetChannel(c);
            EXPECT_EQ(s[0], 0.0f);
            EXPECT_EQ(s[23999], 0.0f);
            // Frame 30000 is 6000 frames into the clip: the ramp is at 6000 / 48000 = 0.125, which
            // mono scales to 0.03125. Frames 24000 and 24001 would show a start that is off by one
            // sample.
            for (uint32_t i : {24000u, 24001u, 30000u, 47999u})
                EXPECT_FLOAT_EQ(s[i], layout.gains[c] * float(double(i - 24000) / 48000.0))
                    << "channel " << c << " frame " << i << " type " << layout.type;
        }
    }
}

// The offset face moves every render position; past the clip there is
// silence.
TEST_F(Media, AudioRenderableOffsetAndEnd)
{
    BE::ISequenceRef seq = MakeSequence();
    ASSERT_EQ(InsertClip(seq, MakeSourceClip(1.0), kTime_Zero), 0);
    SR::Prefetcher prefetcher;
    QDR::InterfaceRef<SR::IAudioRenderContext> context;
    SR::AudioBuffer out(16, true);
    // Position 0 with an offset of 0.5 s reads from source frame 24000, so output frame 10 holds
    // the ramp's value for frame 24010.
    RenderAudio(seq, kTime_Zero, 100, prefetcher, context, out, TickTime(0.5));
    EXPECT_FLOAT_EQ(out.GetChannel(0)[10], float(24010.0 / 48000.0));
    // 0.999 s is frame 47952, and the clip ends at frame 48000. The first 48 of the 96 frames
    // therefore carry sound and the rest are silent, which puts the clip's end inside a single
    // buffer.
    RenderAudio(seq, TickTime(0.999), 96, prefetcher, context, out);
    EXPECT_NE(out.GetChannel(0)[0], 0.0f);
    EXPECT_EQ(out.GetChannel(0)[95], 0.0f);
}

// A nested sequence's audio plays through the outer sequence.
TEST_F(Media, AudioOfNestedSequence)
{
    BE::ISequenceRef inner = MakeSequence(u"Inner");
    ASSERT_EQ(InsertClip(inner, MakeSourceClip(1.0), kTime_Zero), 0);
    BE::ISequenceRef outer = MakeSequence(u"Outer");
    // The inner sequence is wrapped in a master clip and placed at 2.0 s. Rendering at 2.5 s thus
    // reaches 0.5 s of the inner sequence, where the left ramp is 0.5 and the right channel -0.25.
    ASSERT_EQ(InsertClip(outer, BE::MasterClipFactory::CreateMasterClip(inner, {}), TickTime(2.0)), 0);
    SR::Prefetcher prefetcher;
    QDR::InterfaceRef<SR::IAudioRenderContext> context;
    SR::AudioBuffer out(16, true);
    RenderAudio(outer, TickTime(2.5), 10, prefetcher, context, out);
    EXPECT_FLOAT_EQ(out.GetChannel(0)[0], 0.5f);
    EXPECT_FLOAT_EQ(out.GetChannel(1)[0], -0.25f);
}

// What a tone looks like after conversion: its frequency from the first
// to the last rising zero crossing, its amplitude from the RMS, and the
// largest step between neighbouring samples.
struct ToneMeasure {
    double hz = 0, amplitude = 0, maxStep = 0;
};

// Leaves the first samples out of the measurement: s[skip] serves only as the left neighbour of
// the first one counted. The input must hold more than skip + 1 samples, or the mean below has
// nothing to divide by.
ToneMeasure Measure(const std::vector<float>& s, double rate, size_t skip)
{
    ToneMeasure m;
    double firstCross = -1, lastCross = -1, sumSquares = 0;
    int crossings = 0;
    for (size_t i = skip + 1; i < s.size(); ++i) {
        // A gap or a jump where two buffers meet shows up here as a step steeper than the tone
        // itself makes.
        m.maxStep = std::max(m.maxStep, double(std::fabs(s[i] - s[i - 1])));
        sumSquares += double(s[i]) * s[i];
        // Strictly below zero on the left and zero or above on the right counts a sample of
        // exactly zero once: in -0.1, 0, 0.1 only the first pair matches.
        if (s[i - 1] < 0 && s[i] >= 0) {
            // Places the crossing between the two samples by linear interpolation. With -0.1 at
            // index 9 and 0.3 at index 10 it lies at 9 + 0.1 / 0.4 = 9.25.
            const double at = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
            if (firstCross < 0)
                firstCross = at;
            lastCross = at;
            ++crossings;
        }
    }
    // A run of n crossings spans n - 1 periods: crossings at 0, 48 and 96 at 48000 Hz give 2 *
    // 48000 / 96 = 1000 Hz. With fewer than two, hz stays 0 and the frequency check fails.
    if (crossings > 1)
        m.hz = double(crossings - 1) * rate / (lastCross - firstCross);
    // A sine's mean square is half its squared amplitude, hence the factor 2: a mean square of
    // 0.125 gives sqrt(0.25) = 0.5. The divisor is the number of samples summed above.
    m.amplitude = std::sqrt(2.0 * sumSquares / double(s.size() - skip - 1));
    return m;
}

// A source of another rate or layout is converted to the sequence's: a
// 1 kHz tone keeps its pitch and level, and the buffers join without a step
// larger than the clean tone's own.
TEST_F(Media, SourcesOfOtherRatesAndLayouts)
{
    // About 1 / sqrt(2), the gain expected for the channels that are folded into the stereo pair.
    const float k = 0.7071f;
    // In the 5.1 case the left sum is 0.3 + 0.7071 * 0.3, about 0.512, and the right one 0.2 +
    // 0.7071 * 0.25, about 0.377. The source's last channel, at 0.9, is in neither sum, so if it
    // leaked into the mix the level check would fail.
    const struct Case {
        const char* what;
        FakeAudio source;
        qelmediatypes::FrameRate sequenceRate;
        Kvx::AudioChannelType sequenceType;
        std::vector<double> amplitudes; // per sequence channel
    } cases[] = {
        {"44.1 kHz mono in 48 kHz stereo",
         {qelmediatypes::kFrameRate_Audio44100, Kvx::kAudioChannelType_Mono, 1000.0, {0.5f}},
         qelmediatypes::kFrameRate_Audio48000,
         Kvx::kAudioChannelType_Stereo,
         {0.5, 0.5}},
        {"48 kHz stereo in 44.1 kHz stereo",
         {qelmediatypes::kFrameRate_Audio48000, Kvx::kAudioChannelType_Stereo, 1000.0, {0.5f, 0.25f}},
         qelmediatypes::kFrameRate_Audio44100,
         Kvx::kAudioChannelType_Stereo,
         {0.5, 0.25}},
        {"44.1 kHz 5.1 in 48 kHz stereo",
         {qelmediatypes::kFrameRate_Audio44100,
          Kvx::kAudioChannelType_51,
          1000.0,
          {0.3f, 0.2f, 0.1f, 0.05f, 0.2f, 0.9f}},
         qelmediatypes::kFrameRate_Audio48000,
         Kvx::kAudioChannelType_Stereo,
         {0.3 + k * 0.2 + k * 0.1, 0.2 + k * 0.2 + k * 0.05}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BE::ISequenceRef seq = BE::SequenceFactory::CreateSequence(
            u"Tone", qelmediatypes::kFrameRate_VideoNTSC, BE::FrameRect(0, 0, 720, 480),
            qelmediatypes::kPixelAspectRatio_Square, 0, c.sequenceRate, c.sequenceType, {}, {}, true);
        // Kept in a variable because the importer's counter is read after rendering.
        auto info = QDR::MakeObject<FakeMediaInfo>(u"/media/tone.wav", 2.0, c.source);
        ASSERT_EQ(InsertClip(seq, MakeSourceClip(info), kTime_Zero), 0);

        auto generator = QDR::QueryInterfaceRef<BE::IAudioGenerator>(seq->GetTrackGroup(BE::kMediaType_Audio));
        BE::IAudioRenderableRef renderable = generator->GetAudioRenderable();
        SR::Prefetcher prefetcher;
        QDR::InterfaceRef<SR::IAudioRenderContext> context;
        ASSERT_EQ(SR::SoundRenderFactory::CreateAudioRenderContext(1024, false, false, qelmediatypes::kTime_Min,
                                                                   qelmediatypes::kTime_Min, 4, kTime_Zero, &prefetcher,
                                                                   "test", false, false, false, false, context),
                  0);
        QDR::InterfaceRef<SR::IAudioRenderer> renderer;
        ASSERT_EQ(renderable->CreateRenderer(context, renderer), 0);
        context->CompleteSetup();
        renderer->Start();
        // Fatal on a mismatch, since the loops below index c.amplitudes by channel.
        ASSERT_EQ(renderer->GetChannelCount(), c.amplitudes.size());

        // The whole clip in 1024-frame buffers, and a little beyond its end.
        const double rate = c.sequenceRate.GetValue();
        // At 48 kHz this is 98048 frames, which the loop rounds up to 96 blocks or 98304 frames.
        // The run therefore ends well past the clip, as the silence check on the last sample
        // needs.
        const uint32_t total = uint32_t(2.0 * rate) + 2048;
        std::vector<std::vector<float>> got(c.amplitudes.size());
        SR::AudioBuffer block(16, true);
        block.Init(uint32_t(c.amplitudes.size()), 1024);
        TickTime at = kTime_Zero;
        for (uint32_t done = 0; done < total; done += 1024) {
            ASSERT_EQ(renderer->Render(at, block, false), 0);
            // The same block is rendered into each time, so its samples are appended to the
            // channel's own list before the next call overwrites them.
            for (size_t ch = 0; ch < got.size(); ++ch)
                got[ch].insert(got[ch].end(), block.GetChannel(uint32_t(ch)), block.GetChannel(uint32_t(ch)) + 1024);
            // Advances by frames at the sequence's rate, so each buffer starts where the last one
            // ended; a gap or overlap here would look like a converter fault.
            at.AddFrames(1024, c.sequenceRate);
        }
        const size_t clipEnd = size_t(2.0 * rate);
        for (size_t ch = 0; ch < got.size(); ++ch) {
            SCOPED_TRACE(ch);
            // Cuts the clip's last 200 frames, and Measure skips the first 200, so the tone's
            // start and end do not affect the figures. At 48 kHz that leaves the first 95800
            // samples, of which 95599 are summed.
            std::vector<float> tone(got[ch].begin(), got[ch].begin() + std::ptrdiff_t(clipEnd - 200));
            const ToneMeasure m = Measure(tone, rate, 200);
            EXPECT_NEAR(m.hz, 1000.0, 1.0);
            EXPECT_NEAR(m.amplitude, c.amplitudes[ch], c.amplitudes[ch] * 0.01);
            // The largest difference between neighbouring samples of a sine is 2 * A * sin(pi * f
            // / rate). For amplitude 0.5 at 48 kHz that is about 0.0654, and the 2 percent margin
            // below allows about 0.0667.
            const double cleanStep = c.amplitudes[ch] * 2.0 * std::sin(3.14159265358979323846 * 1000.0 / rate);
            EXPECT_LE(m.maxStep, cleanStep * 1.02);
            EXPECT_EQ(got[ch].back(), 0.0f); // past the clip
        }
        // Rendering ran on past the clip's end, yet the fake importer must have counted no reads
        // outside its media.
        EXPECT_EQ(info->Importer().readsOutside, 0);
    }
}

// An audio track's volume scales what its clips play, keyframes included,
// and a clone of the sequence keeps it; video tracks have no volume.
TEST_F(Media, TrackVolume)
{
    BE::ISequenceRef seq = MakeSequence();
    ASSERT_EQ(InsertClip(seq, MakeSourceClip(2.0), kTime_Zero), 0);
    // The video track must not answer the audio track interface, which is how it shows that it has
    // no volume.
    EXPECT_FALSE(QDR::QueryInterfaceRef<BE::IAudioTrack>(seq->GetTrackGroup(BE::kMediaType_Video)->GetTrack(0)));
    auto track = QDR::QueryInterfaceRef<BE::IAudioTrack>(seq->GetTrackGroup(BE::kMediaType_Audio)->GetTrack(0));
    ASSERT_TRUE(track);
    BE::IComponentParamRef volume = track->GetVolume();
    // The keyframes below are built as Keyframe<float>, so the parameter has to be of the float
    // type.
    ASSERT_EQ(volume->GetValueType(), Kvx::kValueType_Float);
    ASSERT_EQ(volume->CreateSetTimeVaryingAction(true)->Do(), 0);
    ASSERT_EQ(volume->CreateSetKeyframeAction(Kvx::Keyframe<float>(kTime_Zero, 0.5f))->Do(), 0);
    ASSERT_EQ(volume->CreateSetKeyframeAction(Kvx::Keyframe<float>(TickTime(1.0), 0.0f))->Do(), 0);
    // Cloned only after the keyframes are in place, so the copy has to carry them; the loop then
    // expects identical output from both sequences.
    BE::ISequenceRef clone = seq->Clone();
    for (const BE::ISequenceRef& s : {seq, clone}) {
        SR::Prefetcher prefetcher;
        QDR::InterfaceRef<SR::IAudioRenderContext> context;
        SR::AudioBuffer out(16, true);
        // The ramp at 0.5 s is 0.5; the volume there is halfway to 0.
        RenderAudio(s, TickTime(0.5), 4, prefetcher, context, out);
        // The volume falls from 0.5 at 0 s to 0 at 1 s, so it is 0.25 here. The left sample is 0.5
        // * 0.25 = 0.125 and the right one -0.0625.
        EXPECT_FLOAT_EQ(out.GetChannel(0)[0], 0.5f * 0.25f);
        EXPECT_FLOAT_EQ(out.GetChannel(1)[0], -0.25f * 0.25f);
    }
}

// An export of a file reads the media's own sources: the video segments
// (with a data lock) and the audio generator, which renders the source.
TEST_F(Media, MediaSourcesForExport)
{
    BE::IMasterClipRef clip = MakeSourceClip(1.0);
    // Index 0 gives the clip's video medium and index 1 its audio medium. The video medium must
    // answer an audio request with nothing, as checked below.
    BE::IMediaRef video = BE::MasterClipUtils::GetDeprecatedMedia(clip, 0);
    BE::IMediaRef audio = BE::MasterClipUtils::GetDeprecatedMedia(clip, 1);
    auto segments = QDR::QueryInterfaceRef<BE::IVideoSegmentProvider>(video->GetSource(BE::kMediaType_Video));
    ASSERT_TRUE(segments);
    EXPECT_EQ(segments->GetFrameRect(), BE::FrameRect(0, 0, 720, 480));
    EXPECT_TRUE(ExecutorOf(video->GetSource(BE::kMediaType_Video))->GetDataLock());
    EXPECT_FALSE(video->GetSource(BE::kMediaType_Audio));
    EXPECT_TRUE(video->GetImporterInstance());
    EXPECT_EQ(video->GetPath(), u"/media/source.mov");

    auto generator = QDR::QueryInterfaceRef<BE::IAudioGenerator>(audio->GetSource(BE::kMediaType_Audio));
    ASSERT_TRUE(generator);
    BE::IAudioRenderableRef renderable = generator->GetAudioRenderable();
    ASSERT_TRUE(renderable);
    EXPECT_EQ(renderable->GetSampleRate(), qelmediatypes::kFrameRate_Audio48000);
    SR::Prefetcher prefetcher;
    QDR::InterfaceRef<SR::IAudioRenderContext> context;
    ASSERT_EQ(SR::SoundRenderFactory::CreateAudioRenderContext(2048, false, false, qelmediatypes::kTime_Min,
                                                               qelmediatypes::kTime_Min, 4, kTime_Zero, &prefetcher,
                                                               "test", false, false, false, false, context),
              0);
    QDR::InterfaceRef<SR::IAudioRenderer> renderer;
    ASSERT_EQ(renderable->CreateRenderer(context, renderer), 0);
    renderer->Start();
    SR::AudioBuffer out(16, true);
    out.Init(2, 8);
    // No sequence is involved, so the position is the source's own time: 0.25 s is frame 12000,
    // and sample 4 of the buffer holds the ramp at 12004.
    ASSERT_EQ(renderer->Render(TickTime(0.25), out, false), 0);
    EXPECT_FLOAT_EQ(out.GetChannel(0)[4], float(12004.0 / 48000.0));
    BE::AudioSourceMap map;
    // The renderable reads one source, so the map must list exactly one under audio.
    renderable->FillSourceMap(2, map, {});
    EXPECT_EQ(map[BE::kMediaType_Audio].size(), 1u);
}

} // namespace
