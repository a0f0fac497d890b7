// Test doubles for what other libraries supply to the media model: an
// importer with one video and one audio stream, its media information, and
// an effect with a float and a point parameter.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "BE/Project.h"
#include "BE/Sequence.h"
#include "FrameKit/VideoFrame.h"
#include "QDR/ObjectImpl.h"

namespace betest {

using qelmediatypes::TickTime;

// The audio of a fake source: a rate, a layout and, with a frequency, a
// sine of that frequency on every channel at the channel's gain.
struct FakeAudio {
    qelmediatypes::FrameRate rate = qelmediatypes::kFrameRate_Audio48000;
    Kvx::AudioChannelType type = Kvx::kAudioChannelType_Stereo;
    double toneHz = 0;
    std::vector<float> gains;
};

// Video 720 x 480 NTSC of `seconds`; audio 48 kHz stereo whose sample n is
// n / 48000 on the left and minus half of that on the right (a ramp), or
// the tone of `audio`.
class FakeImporter : public QDR::ObjectImpl<FakeImporter, BE::IImporterInstance> {
public:
    explicit FakeImporter(double seconds, FakeAudio audio = {}) : mDuration(seconds), mAudio(std::move(audio)) {}
    uint32_t GetStreamCount() override { return 2; }
    BE::MediaType GetStreamMediaType(uint32_t stream) override
    {
        return stream == 0 ? BE::kMediaType_Video : BE::kMediaType_Audio;
    }
    QDR::Result GetVideoInfo(uint32_t stream, BE::VideoStreamInfo& out) override
    {
        if (stream != 0)
            return -1;
        out.frameRate = qelmediatypes::kFrameRate_VideoNTSC;
        out.bounds = BE::FrameRect(0, 0, 720, 480);
        out.pixelAspectRatio = qelmediatypes::kPixelAspectRatio_DVNTSC;
        out.fieldType = qelmediatypes::kFieldType_LowerFirst;
        out.duration = TickTime(mDuration);
        out.startTime = mStartTime;
        return 0;
    }
    // The video's start time from then on (zero by default).
    void SetStartTime(TickTime start) { mStartTime = start; }
    QDR::Result GetAudioInfo(uint32_t stream, BE::AudioStreamInfo& out) override
    {
        if (stream != 1)
            return -1;
        out.sampleRate = mAudio.rate;
        out.channelType = mAudio.type;
        out.duration = TickTime(mDuration);
        return 0;
    }
    QDR::Result GetVideoFrame(uint32_t, TickTime, BE::VideoFrameRef&) override { return 0; }
    QDR::Result GetAudioSamples(uint32_t, TickTime start, uint32_t frames, float* const* channels) override
    {
        const int64_t first = start.GetTicks() / mAudio.rate.GetTicksPerFrame();
        ++reads;
        if (first < 0 || first + frames > int64_t(mDuration * mAudio.rate.GetValue()) + 1)
            ++readsOutside;
        if (mAudio.toneHz > 0) {
            const double w = 2 * 3.14159265358979323846 * mAudio.toneHz / mAudio.rate.GetValue();
            for (uint32_t c = 0; c < mAudio.gains.size(); ++c)
                for (uint32_t i = 0; i < frames; ++i)
                    channels[c][i] = mAudio.gains[c] * float(std::sin(w * double(first + i)));
            return 0;
        }
        for (uint32_t i = 0; i < frames; ++i) {
            const float v = float(double(first + i) / 48000.0);
            channels[0][i] = v;
            channels[1][i] = -v / 2;
        }
        return 0;
    }

    int reads = 0, readsOutside = 0;

private:
    double mDuration;
    TickTime mStartTime = qelmediatypes::kTime_Zero;
    FakeAudio mAudio;
};

class FakeMediaInfo : public QDR::ObjectImpl<FakeMediaInfo, BE::Deprecated::IMediaInfo> {
public:
    FakeMediaInfo(zereviz::UTF16String path, double seconds, FakeAudio audio = {})
        : mPath(std::move(path)), mImporter(QDR::MakeObject<FakeImporter>(seconds, std::move(audio)))
    {
    }
    zereviz::UTF16String GetPath() override { return mPath; }
    uint32_t GetStreamCount() override { return mImporter->GetStreamCount(); }
    BE::MediaType GetStreamMediaType(uint32_t stream) override { return mImporter->GetStreamMediaType(stream); }
    BE::IImporterInstanceRef GetImporterInstance() override { return BE::IImporterInstanceRef(mImporter.Get()); }
    bool IsPending() override { return false; }
    FakeImporter& Importer() { return *mImporter; }

private:
    zereviz::UTF16String mPath;
    QDR::InterfaceRef<FakeImporter> mImporter;
};

// An effect whose parameter 0 is a float (default 100), 1 a point
// (default the centre). It remembers the owner and clip item it is given.
class FakeFilter : public QDR::ObjectImpl<FakeFilter, BE::IVideoFilter> {
public:
    explicit FakeFilter(const char* matchName = "Test.Filter") : mMatchName(matchName) {}
    QDR::ImmutableString GetMatchName() override { return mMatchName; }
    zereviz::UTF16String GetTitle() override { return u"Test Filter"; }
    int32_t GetInstanceNumber() override { return 1; }
    int32_t GetFilterKind() override { return 2; }
    QDR::Result ShowOptionsDialog(const TickTime&, const TickTime&, BE::VideoFrameRef, BE::ObjectRef, int64_t,
                                  BE::ObjectRef, BE::IActionRef&) override
    {
        return 0;
    }
    QDR::Result RenderFrame(const TickTime&, const TickTime&, const qelmediatypes::FrameRate&, int64_t, int64_t,
                            BE::VideoFrameRef, BE::VideoFrameRef, BE::ObjectRef, const BE::RenderParams*, const Items&,
                            BE::VideoFrameRef&) override
    {
        return 0;
    }
    bool IsIdentityAtTime(TickTime, const Items&) override { return false; }
    bool MayChangeOpaquePixels() override { return true; }
    bool SupportsTransferMode(int32_t, int32_t) override { return false; }
    bool VariesOverTime() override { return false; }
    bool WantsSquarePixels() override { return false; }
    bool IsVelmarFilter() override { return false; }
    int32_t GetParameterCount() override { return 2; }
    void GetParameterDataTypes(std::vector<int32_t>&) override {}
    int32_t GetParameterValueType(int32_t index) override
    {
        return index == 0 ? Kvx::kValueType_Float : Kvx::kValueType_Point;
    }
    void GetParameterValidRange(int32_t, BE::ValueHolder&, BE::ValueHolder&) override {}
    void GetParameterSliderRange(int32_t, BE::ValueHolder&, BE::ValueHolder&) override {}
    void GetParameterDefault(int32_t index, BE::ValueHolder& out) override
    {
        if (index == 0)
            out = std::make_unique<Kvx::Keyframe<float>>(qelmediatypes::kTime_Zero, 100.0f);
        else
            out = std::make_unique<Kvx::PointKeyframe>(qelmediatypes::kTime_Zero, Kvx::KeyframePoint{0.5, 0.5});
    }
    zereviz::UTF16String GetParameterName(int32_t index) override { return index == 0 ? u"Scale" : u"Position"; }
    zereviz::UTF16String GetParameterLabel(int32_t) override { return {}; }
    uint8_t GetParameterControlKind(int32_t) override { return 0; }
    int32_t GetParameterDisplayStyle(int32_t) override { return 0; }
    int32_t GetParameterPrecision(int32_t) override { return 0; }
    bool UsesParameterExponent(int32_t) override { return false; }
    double GetParameterExponent(int32_t) override { return 0; }
    bool GetParameterFrameRate(int32_t, qelmediatypes::FrameRate&, int32_t) override { return false; }
    bool CanParameterVaryOverTime(int32_t) override { return true; }
    int32_t GetParameterDisplayUnit(int32_t) override { return 0; }
    bool CannotParameterInterpolate(int32_t) override { return false; }
    int32_t GetParameterID(int32_t) override { return BE::kInvalidParameterID; }
    void SetLinkedItems(const Items&) override {}
    void GetPixelFormats(std::vector<qelmediatypes::PixelFormat>&) override {}
    BE::ObjectRef GetParameterObject(int32_t) override { return {}; }
    bool HasNoDialogRequest() override { return true; }
    void ClearDialogRequest() override {}
    void Reserved39() override {}
    bool HasOptionsDialog() override { return false; }
    bool Reserved41() override { return true; }
    BE::IVideoFilterRef Clone() override { return BE::IVideoFilterRef(new FakeFilter(mMatchName.c_str())); }
    // Held weakly, as the sequence owns the filter through its items.
    QDR::InterfaceRef<BE::ISequence> GetOwnerItem() override { return mOwner.Upgrade<BE::ISequence>(); }
    void SetOwnerItem(BE::ObjectRef owner) override
    {
        mOwner = owner ? QDR::MakeWeakReference(owner.Get()) : QDR::WeakReference();
    }
    BE::ObjectRef GetClipTrackItem() override { return mClipItem.Upgrade(); }
    void SetClipTrackItem(BE::ObjectRef item) override
    {
        mClipItem = item ? QDR::MakeWeakReference(item.Get()) : QDR::WeakReference();
    }
    QDR::Result GetSequenceData(std::vector<uint8_t>&) override { return -1; }
    QDR::Result SetSequenceData(const std::vector<uint8_t>&) override { return -1; }
    bool ForbidsRenderClones() override { return false; }

    QDR::ImmutableString mMatchName;
    QDR::WeakReference mOwner, mClipItem;
};

// A master clip of both streams of a fake source of `seconds`.
BE::IMasterClipRef MakeSourceClip(double seconds, const zereviz::UTF16String& path = u"/media/source.mov");
// The same over a media information made by the caller.
BE::IMasterClipRef MakeSourceClip(const QDR::InterfaceRef<FakeMediaInfo>& info);

// A 720 x 480 NTSC sequence, 48 kHz stereo, without tracks.
BE::ISequenceRef MakeSequence(const zereviz::UTF16String& name = u"Sequence");

// Inserts the whole clip at `time` through the sequence's executor.
QDR::Result InsertClip(const BE::ISequenceRef& sequence, const BE::IMasterClipRef& clip, TickTime time);

} // namespace betest
