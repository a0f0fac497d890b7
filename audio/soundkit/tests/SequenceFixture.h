// A sequence of the media model with one clip of a known source, for the
// tests that play the model's own renderer through the monitor mixer: the
// source's audio is 48 kHz stereo at a constant 0.5 on the left and -0.25
// on the right.
#pragma once

#include <gtest/gtest.h>

#include "BE/Project.h"
#include "BE/Sequence.h"
#include "QDR/ObjectImpl.h"

namespace soundkit_test {

// Builds a sequence whose sound is known in advance, without opening a media file. The importer
// makes up its samples, the media info hands that importer out, and MakeLevelSequence turns the
// pair into one media per stream, then a master clip, then an inserted track item. The classes and
// the function share one stream order, video at 0 and audio at 1. The remaining functions fetch
// from the finished sequence what a test needs: the renderable to give to the mixer, and the track
// whose volume it changes.
class LevelImporter : public QDR::ObjectImpl<LevelImporter, BE::IImporterInstance> {
public:
    explicit LevelImporter(double seconds) : mDuration(seconds) {}
    uint32_t GetStreamCount() override { return 2; }
    BE::MediaType GetStreamMediaType(uint32_t stream) override
    {
        // Any index but 0 counts as audio here, so stream 5 is reported as audio although
        // GetAudioInfo refuses it with -1.
        return stream == 0 ? BE::kMediaType_Video : BE::kMediaType_Audio;
    }
    QDR::Result GetVideoInfo(uint32_t stream, BE::VideoStreamInfo& out) override
    {
        if (stream != 0)
            return -1;
        out.frameRate = qelmediatypes::kFrameRate_VideoPAL;
        out.bounds = BE::FrameRect(0, 0, 64, 48);
        out.pixelAspectRatio = qelmediatypes::kPixelAspectRatio_Square;
        out.duration = qelmediatypes::TickTime(mDuration);
        return 0;
    }
    QDR::Result GetAudioInfo(uint32_t stream, BE::AudioStreamInfo& out) override
    {
        if (stream != 1)
            return -1;
        out.sampleRate = qelmediatypes::kFrameRate_Audio48000;
        out.channelType = Kvx::kAudioChannelType_Stereo;
        out.duration = qelmediatypes::TickTime(mDuration);
        return 0;
    }
    QDR::Result GetVideoFrame(uint32_t, qelmediatypes::TickTime, BE::VideoFrameRef&) override { return 0; }
    // Ignores the stream and the time and fills all requested frames, even past mDuration, so the
    // end of the sound has to come from the clip's length. The caller must pass two channel
    // buffers with room for `frames` floats each.
    QDR::Result GetAudioSamples(uint32_t, qelmediatypes::TickTime, uint32_t frames, float* const* channels) override
    {
        for (uint32_t i = 0; i < frames; ++i) {
            channels[0][i] = 0.5f;
            channels[1][i] = -0.25f;
        }
        return 0;
    }

private:
    // Length in seconds, given for both streams so that picture and sound end together.
    double mDuration;
};

class LevelMediaInfo : public QDR::ObjectImpl<LevelMediaInfo, BE::Deprecated::IMediaInfo> {
public:
    explicit LevelMediaInfo(double seconds) : mImporter(QDR::MakeObject<LevelImporter>(seconds)) {}
    zereviz::UTF16String GetPath() override { return u"/media/level.wav"; }
    uint32_t GetStreamCount() override { return 2; }
    BE::MediaType GetStreamMediaType(uint32_t stream) override { return mImporter->GetStreamMediaType(stream); }
    BE::IImporterInstanceRef GetImporterInstance() override { return BE::IImporterInstanceRef(mImporter.Get()); }
    bool IsPending() override { return false; }

private:
    QDR::InterfaceRef<LevelImporter> mImporter;
};

// A 48 kHz stereo sequence holding `seconds` of the level source from 0.
inline BE::ISequenceRef MakeLevelSequence(double seconds)
{
    auto level = QDR::MakeObject<LevelMediaInfo>(seconds);
    BE::Deprecated::IMediaInfoRef info(level.Get());
    std::vector<BE::IMediaRef> media;
    for (int32_t stream = 0; stream < 2; ++stream) {
        BE::IMediaRef m;
        // EXPECT and not ASSERT, because a fatal assertion needs a function returning void. After
        // a failure the loop goes on and still adds `m`.
        EXPECT_EQ(BE::Deprecated::MediaFactory::CreateFileMedia(info, {}, {}, qelmediatypes::kFrameRate_VideoPAL, false,
                                                                false, -1, stream, m),
                  0);
        media.push_back(m);
    }
    BE::IMasterClipRef clip = BE::MasterClipFactory::CreateMasterClip(media, 109);
    // Repeats the rate, frame size, pixel shape and audio format that LevelImporter reports;
    // change them in both places to keep source and sequence matched.
    BE::ISequenceRef seq = BE::SequenceFactory::CreateSequence(
        u"Level", qelmediatypes::kFrameRate_VideoPAL, BE::FrameRect(0, 0, 64, 48),
        qelmediatypes::kPixelAspectRatio_Square, 0, qelmediatypes::kFrameRate_Audio48000, Kvx::kAudioChannelType_Stereo,
        {}, {}, true);
    auto editing = QDR::QueryInterfaceRef<BE::ISequenceEditing>(seq);
    auto selection = BE::TrackItemSelectionFactory::CreateSelection(clip, seq->GetVideoFrameRate(), {}, false);
    EXPECT_EQ(QDR::QueryInterfaceRef<BE::IActionExecutor>(seq)->ExecuteAction(editing->CreateInsertSelectionAction(
                  selection, qelmediatypes::kTime_Zero, {}, {}, false, false, false, BE::kMediaType_Video)),
              0);
    return seq;
}

inline BE::IAudioRenderableRef RenderableOf(const BE::ISequenceRef& seq)
{
    // The generator is queried from the audio track group, not from the sequence itself.
    return QDR::QueryInterfaceRef<BE::IAudioGenerator>(seq->GetTrackGroup(BE::kMediaType_Audio))->GetAudioRenderable();
}

// The first audio track's audio face.
inline QDR::InterfaceRef<BE::IAudioTrack> AudioTrackOf(const BE::ISequenceRef& seq)
{
    return QDR::QueryInterfaceRef<BE::IAudioTrack>(seq->GetTrackGroup(BE::kMediaType_Audio)->GetTrack(0));
}

} // namespace soundkit_test
