// The media comparator: a frame of the source and of the output rendered
// at the source's geometry and compared byte by byte, and the whole audio
// of both rendered and compared sample by sample.
#include "batch/FileMediaComparator.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "IngestHost/MediaUtils.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "QDR/File.h"
#include "VisionRender/VisionRender.h"
#include "appground/LogFile.h"
#include "batch/FileMediaCreator.h"
#include "qelcore/FileSupport.h"
#include "soundkit/CompilerMixer.h"
#include "transcodecore/SaveFrameKit.h"

namespace QVTBatch {

using zereviz::UTF16String;

namespace {

// Opens a source and an output file once, in the constructor, and holds their media info and
// sequences for the comparator's lifetime. Construction also waits for pending media, so the
// registered script methods normally start from finished files. compareFrame renders one moment of
// both sequences through the shared renderer and judges the share of differing bytes against a
// limit. compareAudio runs two mixers side by side and stops at the first difference. A plain
// false can mean a difference or a comparison that could not be made, and the log helps to tell
// them apart.
constexpr uint32_t kErrorLog = 4;

// Sizes the buffers of CompareAudio. The type numbers are those ChannelTypeText puts into words,
// so type 2, "5.1", needs 6 channels. An unlisted type gives 0.
uint32_t ChannelCount(Kvx::AudioChannelType type)
{
    switch (type) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 6;
    case 3: return 16;
    default: return 0;
    }
}

// Fills info and sequence through its reference parameters and drops the XMP packet. The result of
// GetMedia is not passed on, so callers learn of a failed open from a null reference and must test
// for it.
void OpenMedia(const UTF16String& path, BE::Deprecated::IMediaInfoRef& info, BE::ISequenceRef& sequence)
{
    QDR::InterfaceRef<FileMediaCreator> creator(new FileMediaCreator);
    if (!creator)
        throw QDR::NullInterfaceException();
    creator->SetSourceFilePath(path);
    Kvx::BinaryData xmp;
    creator->GetMedia(true, info, xmp, sequence);
}

void ErrorLog(const UTF16String& line)
{
    auto* log = QVT::foundation::LogFile::GetInstance();
    log->AddNewLineSeperator(kErrorLog);
    log->WriteToLog(line, false, kErrorLog);
}

Zq::ObjectRef VideoOf(const BE::ISequenceRef& sequence)
{
    return Zq::ObjectRef(sequence->GetTrackGroup(BE::kMediaType_Video).Get_NoThrow());
}

// The audio track group answers IAudioGenerator, whose renderable it is.
BE::IAudioRenderableRef AudioOf(const BE::ISequenceRef& sequence)
{
    BE::ITrackGroupRef group = sequence->GetTrackGroup(BE::kMediaType_Audio);
    // The group is asked for the renderable directly first, and the generator is the second
    // choice. When neither interface answers, the result is a null reference, which CompareAudio
    // turns into an exception.
    if (auto renderable = QDR::QueryInterfaceRef<BE::IAudioRenderable>(group.Get_NoThrow()))
        return renderable;
    auto generator = QDR::QueryInterfaceRef<BE::IAudioGenerator>(group.Get_NoThrow());
    return generator ? generator->GetAudioRenderable() : BE::IAudioRenderableRef();
}

} // namespace

FileMediaComparator::FileMediaComparator(const UTF16String& sourcePath, const UTF16String& outputPath)
    : ScriptTier::ScriptObject(true)
{
    mFrameRenderer = QDR::QueryInterfaceRef<Zq::IFrameRenderer>(QDR::CreateClassInstanceRef(kFrameRendererClassID));
    OpenMedia(sourcePath, mSourceMediaInfo, mSourceSequence);
    OpenMedia(outputPath, mOutputMediaInfo, mOutputSequence);
    ErrorLog(u"FrameComparator: The source and output files are " + sourcePath + u" " + outputPath);
    RegisterScriptMethod(this, "compareFrame", &FileMediaComparator::CompareFrame);
    RegisterScriptMethod(this, "compareAudio", &FileMediaComparator::CompareAudio);
    RegisterScriptMethod(this, "isMediaPending", &FileMediaComparator::IsMediaPending);
    // Blocks until the source's media is ready. A null sequence is passed over here, so a file
    // that did not open surfaces only later: CompareFrame returns false for it and CompareAudio
    // throws.
    if (mSourceSequence)
        Zq::ConformUtils::WaitForPendingMedia(mSourceSequence, {});
    if (mOutputSequence)
        Zq::ConformUtils::WaitForPendingMedia(mOutputSequence, {});
}

FileMediaComparator::~FileMediaComparator()
{
    // The order of release is spelled out instead of being left to member order: the renderer goes
    // before the sequences it has rendered from.
    mFrameRenderer = nullptr;
    mOutputMediaInfo = nullptr;
    mOutputSequence = nullptr;
    mSourceMediaInfo = nullptr;
    mSourceSequence = nullptr;
}

bool FileMediaComparator::IsMediaPending()
{
    BatchTrace("FileMediaComparator::IsMediaPending called");
    if (!mSourceMediaInfo)
        throw QDR::NullInterfaceException();
    // A pending source settles the answer at once, so a null output info throws only when the
    // source is no longer pending.
    if (mSourceMediaInfo->IsPending())
        return true;
    if (!mOutputMediaInfo)
        throw QDR::NullInterfaceException();
    return mOutputMediaInfo->IsPending();
}

bool FileMediaComparator::CompareFrame(double seconds, int32_t tolerance, double maxPercent,
                                       const UTF16String& sourceFramePath, const UTF16String& outputFramePath)
{
    BatchTrace("FileMediaComparator::CompareFrame called");
    // Old stills go before any early return, so after a failed call no picture from a previous
    // comparison is left under these paths.
    for (const UTF16String& path : {sourceFramePath, outputFramePath})
        if (zereviz::filesupport::File(path).Exists())
            QDR::File::Delete(path);
    if (!mSourceSequence || !mOutputSequence)
        return false;
    if (IsMediaPending())
        return false;

    // One format for both passes gives the bytes at equal offsets the same meaning: four per
    // pixel, alpha included. The tolerance therefore applies to each component, not to the pixel
    // as a whole.
    const std::vector<qelmediatypes::PixelFormat> formats{Kvx::kPixelFormat_BGRA_4444_8u};
    const auto time = qelmediatypes::TickTime::SecondsToTime(seconds);
    auto renderer = QDR::QueryInterfaceRef<Zq::IFrameRenderer>(mFrameRenderer);
    FK::VideoFrameRef frames[2];
    const BE::ISequenceRef sequences[2] = {mSourceSequence, mOutputSequence};
    // Pass 0 renders the source and pass 1 the output, both at the same time value and at the
    // source's frame rate. Only the renderable and the receiving frame change between them.
    for (int pass = 0; pass < 2; ++pass) {
        const Zq::ObjectRef renderable = VideoOf(sequences[pass]);
        if (!renderer)
            throw QDR::NullInterfaceException();
        // Both passes at the source's geometry, so an output of another
        // size is compared as rendered to the source's.
        renderer->BeginRequest();
        renderer->SetFrameRect(mSourceSequence->GetFrameRect(), mSourceSequence->GetPixelAspectRatio());
        renderer->SetRenderQuality(1);
        renderer->SetFieldType(mSourceSequence->GetFieldType());
        renderer->SetFieldProcessing(4);
        bool deferred = false;
        renderer->RequestFrame(time, mSourceSequence->GetVideoFrameRate(), renderable, formats, 1, 1000, nullptr,
                               frames[pass], deferred);
    }
    if (!frames[0] || !frames[1]) {
        BatchTrace("API FAILED!");
        return false;
    }
    auto source = QDR::QueryInterfaceRef<Kvx::IVideoFrame>(frames[0]);
    auto output = QDR::QueryInterfaceRef<Kvx::IVideoFrame>(frames[1]);
    if (!source || !output) {
        BatchTrace("API FAILED!");
        return false;
    }
    // The stills are written when an exporter for them is loaded; their
    // result does not change the comparison.
    TranscodeCore::SaveFrameKit(source, sourceFramePath);
    TranscodeCore::SaveFrameKit(output, outputFramePath);

    const uint64_t size = source->GetBufferSize();
    // Besides settling the result, this check keeps the loop below within both buffers, since it
    // is bounded by the source's size alone.
    if (size != output->GetBufferSize())
        return false;
    const auto* a = static_cast<const uint8_t*>(source->GetPixels());
    const auto* b = static_cast<const uint8_t*>(output->GetPixels());
    uint32_t count = 0;
    // A byte counts only when it is off by more than the tolerance: with tolerance 2, the pair 10
    // and 12 passes and 10 and 13 is counted. How far beyond the tolerance it lies makes no
    // difference.
    for (uint64_t i = 0; i < size; ++i)
        if (std::abs(int32_t(a[i]) - int32_t(b[i])) > tolerance)
            ++count;
    // A fraction from 0 to 1, not yet a percentage. An empty buffer counts as no difference and
    // avoids a division by zero.
    const double share = size ? double(count) / double(size) : 0.0;
    char percentage[64];
    // The longest text is "100." with 24 decimals, 28 characters, so it fits the array with its
    // terminator.
    std::snprintf(percentage, sizeof percentage, "%.*f", 24, share * 100.0);
    ErrorLog(u"FrameComparator: The source and output had difference of percentage:" +
             zereviz::utility::UTF8to16(percentage));
    // The limit is a percentage and is inclusive: 13824 differing bytes of 1382400 give 0.01,
    // which passes with maxPercent 1.
    return !(share > maxPercent / 100.0);
}

bool FileMediaComparator::CompareAudio()
{
    BatchTrace("FileMediaComparator::CompareAudio called");
    if (!mSourceSequence || !mOutputSequence)
        throw QDR::NullInterfaceException();
    BE::IAudioRenderableRef source = AudioOf(mSourceSequence);
    BE::IAudioRenderableRef output = AudioOf(mOutputSequence);
    // The lengths must match exactly. As this comes before the null check, files of different
    // length give false even when one has no audio to render, while equal lengths without audio
    // throw.
    if (mSourceSequence->GetEndTime() != mOutputSequence->GetEndTime())
        return false;
    if (!source || !output)
        throw QDR::NullInterfaceException();
    // Equal channel types and sample rates give both buffers the same layout, which lets the loop
    // below index the second buffer with the counts of the first.
    if (source->GetChannelType() != output->GetChannelType())
        return false;
    if (source->GetSampleRate() != output->GetSampleRate())
        return false;

    // The rate is cut to a whole number and one is added, so a buffer holds slightly more than a
    // second: 48000 gives 48001 frames. Both mixers must start with the same count to stay in
    // step.
    const uint32_t frames = uint32_t(mSourceSequence->GetAudioFrameRate().GetValue()) + 1;
    Zq::CompilerMixer sourceMixer(source, source->GetSampleRate(), source->GetChannelType(), {});
    sourceMixer.Start(frames, {}, QDR::ImmutableString());
    Zq::CompilerMixer outputMixer(output, output->GetSampleRate(), output->GetChannelType(), {});
    outputMixer.Start(frames, {}, QDR::ImmutableString());
    SR::AudioBuffer first(16, true), second(16, true);
    first.Init(ChannelCount(source->GetChannelType()), frames);
    second.Init(ChannelCount(output->GetChannelType()), frames);

    const qelmediatypes::TickTime end = mSourceSequence->GetEndTime();
    // Only the source mixer's clock drives the loop. The output mixer is asked for exactly one
    // buffer per pass and so follows it.
    while (sourceMixer.mCurrentTime < end) {
        const qelmediatypes::TickTime before = sourceMixer.mCurrentTime;
        sourceMixer.GetNextBuffer(first);
        outputMixer.GetNextBuffer(second);
        for (uint32_t c = 0; c < first.GetChannelCount(); ++c) {
            const float* x = first.GetChannel(c);
            const float* y = second.GetChannel(c);
            // Channel data missing on either side is treated as a difference.
            if (!x || !y)
                return false;
            // The threshold is fixed, unlike the tolerance of CompareFrame, and one sample beyond
            // it ends the comparison: 0.5 against 0.50001 already fails.
            for (uint32_t f = 0; f < first.GetFrameCount(); ++f)
                if (double(std::fabs(x[f] - y[f])) > 0.000001)
                    return false;
        }
        // A mixer that stopped moving has nothing more to give.
        if (!(before < sourceMixer.mCurrentTime))
            break;
    }
    return true;
}

} // namespace QVTBatch
