// The media model on the export road: mixing a sequence's audio in blocks
// of 2048 frames (20 clips of 1 s back to back, 48 kHz stereo), and reading
// a parameter with 1,000 keyframes at every frame of a pass.
#include <benchmark/benchmark.h>

#include "BE/Sequence.h"
#include "SR/AudioRenderContext.h"
#include "QDR/ObjectImpl.h"

namespace {

using qelmediatypes::TickTime;

// Measures two hot paths of the media model without touching real media. ToneImporter stands in
// for a decoder and delivers a constant stereo signal, and ToneInfo hands such importers to the
// media factory. The mixing benchmark builds a sequence from them through editing actions, then
// pulls blocks from its audio renderer in a loop over the timeline. The keyframe benchmark needs
// no media: it fills one parameter of a component and reads it at successive frames. In both, all
// construction happens before the timed loop.
class ToneImporter : public QDR::ObjectImpl<ToneImporter, BE::IImporterInstance> {
public:
    uint32_t GetStreamCount() override { return 1; }
    BE::MediaType GetStreamMediaType(uint32_t) override { return BE::kMediaType_Audio; }
    QDR::Result GetVideoInfo(uint32_t, BE::VideoStreamInfo&) override { return -1; }
    QDR::Result GetAudioInfo(uint32_t, BE::AudioStreamInfo& out) override
    {
        out.sampleRate = qelmediatypes::kFrameRate_Audio48000;
        out.channelType = Kvx::kAudioChannelType_Stereo;
        out.duration = TickTime(1.0);
        return 0;
    }
    QDR::Result GetVideoFrame(uint32_t, TickTime, BE::VideoFrameRef&) override { return -1; }
    // Ignores the position and fills as many frames as asked, so the source costs almost nothing
    // and the time goes to the mixing. The caller must pass two channel buffers, matching the
    // stereo type reported by GetAudioInfo.
    QDR::Result GetAudioSamples(uint32_t, TickTime, uint32_t frames, float* const* channels) override
    {
        for (uint32_t i = 0; i < frames; ++i)
            channels[0][i] = channels[1][i] = 0.25f;
        return 0;
    }
};

class ToneInfo : public QDR::ObjectImpl<ToneInfo, BE::Deprecated::IMediaInfo> {
public:
    zereviz::UTF16String GetPath() override { return u"/tone.wav"; }
    uint32_t GetStreamCount() override { return 1; }
    BE::MediaType GetStreamMediaType(uint32_t) override { return BE::kMediaType_Audio; }
    // Each call makes a new importer; it holds no state, so instances are interchangeable.
    BE::IImporterInstanceRef GetImporterInstance() override { return BE::IImporterInstanceRef(new ToneImporter); }
    bool IsPending() override { return false; }
};

void BM_MixSequenceAudio(benchmark::State& state)
{
    BE::ISequenceRef seq = BE::SequenceFactory::CreateSequence(
        u"Bench", qelmediatypes::kFrameRate_VideoNTSC, BE::FrameRect(0, 0, 720, 480),
        qelmediatypes::kPixelAspectRatio_Square, 0, qelmediatypes::kFrameRate_Audio48000, 1, {}, {}, true);
    auto editing = QDR::QueryInterfaceRef<BE::ISequenceEditing>(seq);
    auto exec = QDR::QueryInterfaceRef<BE::IActionExecutor>(seq);
    for (int i = 0; i < 20; ++i) {
        BE::IMediaRef media;
        BE::Deprecated::MediaFactory::CreateFileMedia(BE::Deprecated::IMediaInfoRef(new ToneInfo), {}, {}, {}, false,
                                                      false, -1, 0, media);
        auto clip = BE::MasterClipFactory::CreateMasterClip({media}, 0);
        auto selection = BE::TrackItemSelectionFactory::CreateSelection(clip, {}, {}, false);
        // Clip i goes in at second i, where the one before it ends, so the sequence grows to 20 s
        // without gaps.
        exec->ExecuteAction(editing->CreateInsertSelectionAction(selection, TickTime(double(i)), {}, {}, false, false,
                                                                 false, BE::kMediaType_Audio));
    }
    auto renderable =
        QDR::QueryInterfaceRef<BE::IAudioGenerator>(seq->GetTrackGroup(BE::kMediaType_Audio))->GetAudioRenderable();
    // Declared before the context and the renderer, so it is destroyed after them; the context is
    // given its address.
    SR::Prefetcher prefetcher;
    QDR::InterfaceRef<SR::IAudioRenderContext> context;
    SR::SoundRenderFactory::CreateAudioRenderContext(2048, false, false, qelmediatypes::kTime_Min,
                                                     qelmediatypes::kTime_Min, 4, qelmediatypes::kTime_Zero,
                                                     &prefetcher, "bench", false, false, false, false, context);
    QDR::InterfaceRef<SR::IAudioRenderer> renderer;
    renderable->CreateRenderer(context, renderer);
    renderer->Start();
    SR::AudioBuffer buffer(16, true);
    // Two channels of 2048 frames: the size must agree with the frame count given to the context
    // and with the step below.
    buffer.Init(2, 2048);
    // The step is in ticks, the unit of the position. A cut comes every 48,000 frames, which is no
    // multiple of 2048, so some blocks span two clips: block 23 covers frames 47,104 to 49,152.
    const int64_t block = 2048 * qelmediatypes::kFrameRate_Audio48000.GetTicksPerFrame();
    int64_t at = 0;
    for ([[maybe_unused]] auto _ : state) {
        renderer->Render(TickTime::TicksToTime(at), buffer, false);
        benchmark::DoNotOptimize(buffer.GetChannel(0)[0]);
        // Wraps at 20 s, or 960,000 frames. Block 468 starts at frame 958,464 and runs 512 frames
        // past the end; the next position is then frame 512, not 0, so the following pass meets
        // the cuts at other offsets.
        at = (at + block) % (20 * qelmediatypes::kTicksPerSecond);
    }
    // Items are sample frames, so 48,000,000 items/s means 1,000 times real time.
    state.SetItemsProcessed(state.iterations() * 2048);
}
BENCHMARK(BM_MixSequenceAudio);

void BM_KeyframedValueAtEveryFrame(benchmark::State& state)
{
    BE::IComponentRef component = BE::ComponentFactory::CreateOfflineVideoFilterComponent("Bench", 2, {{10, false}});
    BE::IComponentParamRef param = component->GetParam(0);
    // The parameter is made time-varying before the keyframes are added.
    param->CreateSetTimeVaryingAction(true)->Do();
    // Keyframe i has value i and lies at i / 10 s, so the last is at 99.9 s.
    for (int i = 0; i < 1000; ++i)
        param->CreateSetKeyframeAction(Kvx::Keyframe<double>(TickTime(i * 0.1), double(i)))->Do();
    const auto rate = qelmediatypes::kFrameRate_VideoNTSC;
    int64_t frame = 0;
    for ([[maybe_unused]] auto _ : state) {
        auto v = param->GetValueAtTime(TickTime(frame, rate));
        benchmark::DoNotOptimize(v);
        // 3,000 NTSC frames last 100.1 s, so a pass covers all the keyframes, with about three
        // reads between neighbours; frames 2995 to 2999 lie after the last one.
        frame = (frame + 1) % 3000;
    }
}
BENCHMARK(BM_KeyframedValueAtEveryFrame);

} // namespace

BENCHMARK_MAIN();
