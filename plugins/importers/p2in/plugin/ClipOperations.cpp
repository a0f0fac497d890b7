// The clip-file operations of P2In: the associated-file list, the copy of a
// clip into a card layout, the trimmed copy as new OP-Atom files, and the
// housekeeping selectors (trim check, destination path, delete, content state).
#include "P2In.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "P2In/ClipXmlWriter.h"
#include "P2In/ClipHousekeeping.h"
#include "P2In/MxfKit.h"
#include "P2In/PartialSliceSource.h"
#include "QDR/Directory.h"
#include "QDR/File.h"
#include "QDR/MixHash.h"
#include "QDR/PathUtils.h"
#include "qelcore/Guid.h"
#include "qelcore/String.h"
#include "sdk/P2AssociatedFiles.h"

namespace P2In {

namespace {

using namespace Mxf;
namespace S = Mxf::Metadata::Structural;
namespace PU = QDR::PathUtils;

// The highest number of channel files tried for a segment. Copy, trim, delete and the content
// state stop at the first missing channel, while the associated-file list goes on past a gap.
constexpr int kChannels = 16;
// A trim stopped by its progress callback answers the system's aborted
// result, never success.
constexpr int32_t kTrimCancelled = int32_t(0xA00F0007);
// The content state's answer when a modification time cannot be read.
constexpr int32_t kContentTimeUnreadable = 38;

// Clears the busy flag on every way out of a trim.
struct TrimBusy {
    // Held by reference, so the flag has to outlive the trim. It is set without looking at its
    // earlier value: it marks a running trim and does not keep a second one out.
    std::atomic<bool>& flag;
    explicit TrimBusy(std::atomic<bool>& f) : flag(f) { flag.store(true); }
    ~TrimBusy() { flag.store(false); }
};

template <class T>
T LoadField(const void* record, size_t offset)
{
    // Copying the bytes works whatever the alignment of the record, which arrives as an untyped
    // pointer. T has to match the field's exact type, because its size decides how much is read.
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof value);
    return value;
}

template <class T>
void StoreField(void* record, size_t offset, const T& value)
{
    // The size of T decides how much is written, so callers cast to the field's type first. An
    // int64_t stored into a 32-bit field would overwrite its neighbour.
    std::memcpy(static_cast<uint8_t*>(record) + offset, &value, sizeof value);
}

// The header metadata of a file; empty when it cannot be read.
MetadataRef HeaderOf(const Path& path)
{
    // Only the kit's exceptions become an empty reference; others pass through to the caller.
    try {
        SharedPtr<DataIO::DataSource> source(new DataIO::File::FileDataSource(path, -1));
        SharedPtr<MXFIO::Reader> reader(new MXFIO::Reader2(source, AcquireMxfDictionary(), 65536));
        MetadataRef metadata;
        if (ReadHeaderMetadata(reader, metadata))
            return metadata;
    } catch (const Exceptions::BaseException&) {
    }
    return {};
}

PackageRef LinkedPackageOf(const MetadataRef& metadata)
{
    // Each step may be absent in a damaged file, and a missing one gives an empty reference. Only
    // the first essence container is looked at.
    auto preface = metadata ? S::findPreface(metadata) : SharedPtr<S::Preface>();
    auto storage = preface ? preface->contentStorage() : SharedPtr<S::ContentStorage>();
    if (!storage || storage->essenceContainerData().empty())
        return {};
    return storage->essenceContainerData().front()->linkedPackage();
}

} // namespace

// ---- the associated-file list ---------------------------------------------------

void P2In::ListAssociatedFiles(const Path& path, std::vector<Path>& files)
{
    // The work is done on a temporary P2In, so the list can be made for a path that has no open
    // clip.
    P2In scratch;
    std::vector<P2ClipSegment> list;
    BuildSegmentList(path, list, scratch.mCardRoots);
    for (P2ClipSegment& c : list) {
        OpenSegment s;
        s.clip = c;
        scratch.mSegments.push_back(std::move(s));
    }
    if (scratch.mSegments.empty())
        return;
    scratch.OpenVideoFile(scratch.mSegments.front());
    // The flag is read after the first segment's video file has been opened, and that one value
    // serves the channel names of all segments.
    const int flag = scratch.mSegments.front().clip.audioFileFlag;
    for (const OpenSegment& s : scratch.mSegments) {
        const Path& clip = s.clip.path;
        files.push_back(clip);
        for (int k = 0; k < kChannels; ++k) {
            Path channel = MakeAudioChannelPath(clip, flag, k, true, false);
            if (ExistsOnDisk(channel))
                files.push_back(channel);
        }
        Path xml = MakeClipXmlPath(clip, true, false, u"XML");
        if (ExistsOnDisk(xml)) {
            files.push_back(xml);
            // The sidecar is looked for only when the clip's XML exists, and in the same folder.
            // The path listed is the one FindOnDisk returns, not the one built here.
            Path sidecar =
                FindOnDisk(PU::AddTrailingSlash(PU::GetFullDirectoryPart(xml)) + PU::GetFilePart(xml) + u".xmp");
            if (!sidecar.empty())
                files.push_back(sidecar);
        }
        Path icon = MakeIconPath(clip, true, false);
        if (ExistsOnDisk(icon))
            files.push_back(icon);
    }
}

// ---- the clip's frames --------------------------------------------------------------

int64_t P2In::SegmentFrames(const OpenSegment& s) const
{
    // A length from the segment list wins, and zero is a valid one; a negative length means not
    // known. Then the picture descriptor is asked, then the sequence of the essence track. Zero is
    // the answer when none of them knows.
    if (s.clip.length >= 0)
        return s.clip.length;
    MetadataRef metadata = s.videoMetadata ? s.videoMetadata : HeaderOf(s.clip.path);
    if (auto cdci = FindCdciDescriptor(metadata))
        if (auto d = cdci->containerDuration())
            return *d;
    if (TrackRef track = FindEssenceTrack(LinkedPackageOf(metadata)))
        if (track->sequence())
            if (auto d = track->sequence()->duration())
                return *d;
    return 0;
}

int64_t P2In::SegmentAudioFrames(const OpenSegment& s) const
{
    // Unlike the picture length, a zero here also counts as not known. Channel 0 speaks for all
    // the channels of the segment.
    if (s.clip.audioLength > 0)
        return s.clip.audioLength;
    const Path channel = MakeAudioChannelPath(s.clip.path, mAudioOnly ? 1 : 0, 0, true, false);
    if (auto aes3 = FindAes3Descriptor(HeaderOf(channel)))
        return aes3->containerDuration().value_or(0);
    return 0;
}

// ---- copy -------------------------------------------------------------------------

namespace {

// Travels through ReportCopyProgress as an untyped pointer, because this type is known only in
// this source file.
struct CopyRequest {
    ImportCopyProgressFunc progress = nullptr;
    void* user = nullptr;
};

bool CreateCardFolders(const Path& destination)
{
    const Path contents = ContentsFolder(destination);
    for (const char16_t* folder : {u"./AUDIO/", u"./CLIP/", u"./ICON/", u"./PROXY/", u"./VIDEO/", u"./VOICE/"}) {
        const Path dir = PU::CombinePaths(contents, folder);
        // A card folder that already exists is left alone, so a clip can be added to a card that
        // holds others.
        if (!PU::ExistsOnDisk(dir))
            QDR::Directory::CreateOnDisk(dir, true);
    }
    return true;
}

} // namespace

bool P2In::ReportCopyProgress(float fraction, const void* requestPointer)
{
    const auto* request = static_cast<const CopyRequest*>(requestPointer);
    if (!request->progress)
        return true;
    // The progress runs from 0 to 1000 over all segments, weighted by their frames. With 300
    // frames in total, 100 done and a current segment of 200 half copied, it is (100 + 100) / 300
    // * 1000 = 666. A total of zero is replaced by 1 to avoid a division by zero.
    const float total = float(mTotalLength > 0 ? mTotalLength : 1);
    const int32_t value =
        int32_t((float(int32_t(float(mCurrentFrames) * fraction)) + float(mFramesDone)) / total * 1000.0f);
    // The host answers 0 to stop the copy, which is passed on here as false.
    return request->progress(value, 1000, request->user) != 0;
}

int32_t P2In::CopyMediaFile(void* record)
{
    if (!record)
        return kImportResultUnsupported;
    const auto* destinationText = LoadField<const char16_t*>(record, offsetof(ImportCopyFileRecord, destinationPath));
    if (!destinationText || mSegments.empty())
        return kImportResultCopyFailed;
    CopyRequest request;
    request.progress = LoadField<ImportCopyProgressFunc>(record, offsetof(ImportCopyFileRecord, progress));
    request.user = LoadField<void*>(record, offsetof(ImportCopyFileRecord, progressData));
    const Path destination(destinationText);

    // 1.
    CreateCardFolders(destination);
    // The total has to be complete before the first file is copied, or the reported fraction would
    // jump back with each new segment.
    mFramesDone = 0;
    mTotalLength = 0;
    for (const OpenSegment& s : mSegments)
        mTotalLength += SegmentFrames(s);
    const int audioOnly = mAudioOnly ? 1 : 0;
    std::vector<NewClipRecord> records;
    // Holds the names given out during this copy, so that two segments do not receive the same
    // destination.
    std::set<Path> taken;
    QDR::Result result = 0;
    // The media themselves (the video and channel files) failed or were
    // skipped: the clip is not safe at the destination.
    bool mediaMissing = false;
    // 2.
    for (const OpenSegment& s : mSegments) {
        const Path target = UniqueDestination(destination, taken);
        NewClipRecord added;
        added.sourcePath = s.clip.path;
        added.destinationPath = target;
        added.fileName = PU::GetFilePart(target);
        records.push_back(added);

        const int64_t frames = SegmentFrames(s);
        mCurrentFrames = int32_t(frames);
        if (!mAudioOnly) {
            // An empty file has a total of 0 and is reported as fully copied, which avoids a
            // division by zero.
            result = QDR::File::CopyWithProgress(s.clip.path, target, [&](uint64_t done, uint64_t total) {
                return ReportCopyProgress(total ? float(double(done) / double(total)) : 1.0f, &request);
            });
            mediaMissing |= result < 0;
        }
        // The count advances for sound-only clips as well, although no picture was copied, so
        // later segments start from the right place.
        mFramesDone += int32_t(frames);
        for (int k = 0; k < kChannels; ++k) {
            const Path from = MakeAudioChannelPath(s.clip.path, audioOnly, k, true, true);
            // Channels are numbered without gaps here: the first missing one ends the segment.
            if (!ExistsOnDisk(from))
                break;
            // After a failed picture copy the channels are not attempted. With sound only, no
            // picture copy sets the result anew, so it still holds the outcome of the previous
            // segment.
            if (result < 0) {
                mediaMissing = true; // a failure carried over from the segment before
                break;
            }
            result = QDR::File::Copy(from, MakeAudioChannelPath(target, audioOnly, k, false, true));
            mediaMissing |= result < 0;
        }
        if (result >= 0) {
            // The outcome of the XML copy is not looked at, and that of the XMP copy only decides
            // whether the icon follows. None of the three sets mediaMissing, so a clip without
            // these files still counts as copied.
            QDR::File::Copy(MakeClipXmlPath(s.clip.path, true, false, u"XML"),
                            MakeClipXmlPath(target, false, true, u"XML"));
            result = QDR::File::Copy(MakeClipXmlPath(s.clip.path, true, false, u"XMP"),
                                     MakeClipXmlPath(target, false, true, u"XMP"));
        }
        if (result >= 0)
            result = QDR::File::Copy(MakeIconPath(s.clip.path, true, true), MakeIconPath(target, false, true));
    }
    // 3.
    if (mSegments.size() > 1)
        FixSpannedCopyXml(records);
    // Only lost media make the copy fail. The descriptive files may be absent from a valid clip.
    return mediaMissing ? kImportResultCopyFailed : 0;
}

// ---- trim -------------------------------------------------------------------------

// The trim request as the preparations read it.
struct P2In::TrimPlan {
    // The in point and duration are in the host's time units and the divisor says how many make
    // one frame. TrimClip doubles the first two for a fields-doubled clip, so dividing then gives
    // edit units, the measure of firstFrame.
    int64_t inPoint = 0;
    int64_t duration = 0;
    int64_t divisor = 1;
};

// The new files in creation order: builder, sink and creator of each, and the new clips.
struct P2In::TrimFiles {
    // The builders, sinks and creators run in parallel: one index means the same new file in all
    // three. The records count clips, not files, so a picture with four sound channels has five
    // creators and one record.
    std::vector<OpAtomBuilderRef> builders;
    std::vector<SharedPtr<DataIO::File::FileDataSink>> sinks;
    std::vector<SharedPtr<MXFIO::Creator>> creators;
    std::vector<NewClipRecord> records;
    // Each sink's file, and whether it was there before the trim.
    std::vector<std::pair<Path, bool>> paths;
};

namespace {

void SetOperationalPattern(const OpAtomBuilderRef& builder, bool multiFile)
{
    // Without a preface the pattern is left as it is.
    if (auto preface = S::findPreface(builder->metadata()))
        preface->operationalPattern(OpAtomLabel(multiFile));
}

// The start timecode of a new file: the segment's timecode component with
// `offset` frames added; 00:00:00:00 non-drop at the picture rate without one.
Utils::TimeCode StartTimecode(const MetadataRef& metadata, int64_t offset, const Types::Rational& pictureRate,
                              Types::Rational& packageRate)
{
    // The lookup takes packageRate by reference, and this value is the starting point. The
    // component's start is a frame count, so at 25 frames a second a start of 90000 with an offset
    // of 30 gives 90030, or 01:00:01:05.
    packageRate = Types::Rational(30000, 1001);
    if (auto component = FindTimecodeComponent(metadata, packageRate))
        return Utils::TimeCode(component->roundedTimecodeBase(), component->startTimecode() + offset,
                               component->dropFrame());
    packageRate = pictureRate;
    // Rounds the rate to the nearest whole number: 30000/1001 becomes (30000 + 500) / 1001 = 30,
    // and 24000/1001 becomes 24. A zero denominator or a result that is not positive falls back to
    // 30.
    const int64_t base =
        pictureRate.denominator ? (pictureRate.numerator + pictureRate.denominator / 2) / pictureRate.denominator : 30;
    return Utils::TimeCode(uint32_t(base > 0 ? base : 30), 0, false);
}

// Steps common to the video and audio files: the wrapper, the material
// package, the builder's update, the sink and the creator.
void AddAtom(const OpAtomBuilderRef& builder, const SharedPtr<GenericContainer::EssenceAnalyzer>& analyzer,
             const Utils::TimeCode& start, const Types::Rational& packageRate, const Path& destination, bool wide,
             bool picture, std::vector<OpAtomBuilderRef>& builders,
             std::vector<SharedPtr<DataIO::File::FileDataSink>>& sinks,
             std::vector<SharedPtr<MXFIO::Creator>>& creators)
{
    // The essence comes from the analyzer added next; the wrapper itself starts with an empty
    // source. The commit has to precede the material package, because the package refers to the
    // essence that the commit returns.
    GenericContainer::ClipWrapper::Wrapper wrapper(builder->metadata(), analyzer->label(), analyzer->editRate(),
                                                   SharedPtr<DataIO::SliceSource>(new DataIO::EmptySliceSource), 0);
    wrapper.addAnalyzer(analyzer);
    auto essence = wrapper.commit();
    auto package = builder->createMaterialPackage(start, packageRate.normalised());
    package->addEssenceSource(essence, 0, essence->length());
    // The shape of the picture is taken from the clip's wide flag and replaces what the analyzer
    // found. It has to be set before the update.
    if (picture)
        if (auto cdci = FindCdciDescriptor(builder->metadata()))
            cdci->aspectRatio(wide ? Types::Rational(16, 9) : Types::Rational(4, 3));
    builder->update();
    SharedPtr<DataIO::File::FileDataSink> sink(new DataIO::File::FileDataSink(destination, false, -1));
    SharedPtr<MXFIO::Creator> creator(new MXFIO::Creator(builder->metadata(), sink, 0x7E00, 0x7E00));
    creator->addEssenceContainer(essence, 1, 1, false, 5);
    // The header partition holds metadata only, the footer repeats none of it, and no random index
    // pack is written. The header is thus the one place for the final durations, so TrimClip has
    // to rewrite it at the end.
    creator->headerPartitionHasEssence(false);
    creator->footerHasMetadata(false);
    creator->writeRIP(false);
    // The three lists grow together, and only after everything for this file has been built. A
    // throw further up therefore leaves their indices in step.
    creators.push_back(creator);
    builders.push_back(builder);
    sinks.push_back(sink);
}

} // namespace

void P2In::PrepareVideoAtom(OpenSegment& s, const Path& destination, const TrimPlan& plan, TrimFiles& files)
{
    // 1, 2.
    const int64_t inFrame = plan.inPoint / plan.divisor;
    const int64_t outFrame = inFrame + plan.duration / plan.divisor;
    const int64_t first = s.clip.firstFrame;
    const int64_t length = SegmentFrames(s);
    const bool inside = inFrame >= first && inFrame < first + length;
    if (!inside && !(inFrame < first && outFrame >= first))
        return;
    // 3, 4.
    NewClipRecord record;
    record.sourcePath = s.clip.path;
    record.destinationPath = destination;
    // One record for each clip written. The records drive the choice of operational pattern and
    // the clip XML made at the end.
    files.records.push_back(record);
    MxfDictionaryRef dictionary = AcquireMxfDictionary();
    OpAtomBuilderRef builder = CreateOpAtomBuilder(dictionary);
    // 5.
    const int64_t segmentIn = inFrame < first ? 0 : inFrame - first;
    const int64_t segmentOut = outFrame < first + length ? outFrame - first : length;
    SharedPtr<DataIO::SliceSource> source(new PartialP2SliceSource(s.clip.path, segmentIn, segmentOut, dictionary));
    // 6.
    SharedPtr<GenericContainer::DV::DVEssenceAnalyzer> dv(new GenericContainer::DV::DVEssenceAnalyzer(source, nullptr));
    dv->wrappingScheme(2);
    dv->ignoreAudio(true);
    dv->preload();
    // The rate is known only after preload. A rate of 1/1 is treated as not known and replaced by
    // the clip's own.
    if (dv->editRate().normalised() == Types::Rational(1, 1))
        dv->editRate(mEditRate);
    // 8.
    if (!s.videoMetadata)
        s.videoMetadata = HeaderOf(s.clip.path);
    Types::Rational packageRate;
    // The offset is relative to this segment because the timecode comes from the segment's own
    // file.
    const Utils::TimeCode start = StartTimecode(s.videoMetadata, segmentIn, mEditRate, packageRate);
    // 7, 9 to 13.
    files.paths.emplace_back(destination, ExistsOnDisk(destination));
    AddAtom(builder, dv, start, packageRate, destination, mWide, true, files.builders, files.sinks, files.creators);
}

int32_t P2In::PrepareAudioAtom(OpenSegment& s, int64_t sampleStart, const Path& destination, const TrimPlan& plan,
                               TrimFiles& files, int channel, bool positionsInSamples)
{
    // 1.
    const int audioOnly = mAudioOnly ? 1 : 0;
    const Path from = MakeAudioChannelPath(s.clip.path, audioOnly, channel, true, false);
    const Path to = MakeAudioChannelPath(destination, audioOnly, channel, false, false);
    // Any result other than 0 ends the channel loop in TrimClip, so the first missing channel
    // marks the end of the segment's sound.
    if (!ExistsOnDisk(from))
        return 6;
    // 2.
    const int64_t inFrame = plan.inPoint / plan.divisor;
    const int64_t frames = plan.duration / plan.divisor;
    int64_t inSample, outSample;
    // A sound-only clip gives its points in samples already. Otherwise frames become seconds and
    // then samples: at 25 frames a second and 48000 Hz, frame 50 is sample 96000.
    if (positionsInSamples) {
        inSample = plan.inPoint;
        outSample = plan.inPoint + plan.duration;
    } else {
        // A fields-doubled clip counts two edit units a frame.
        const int64_t ticksPerUnit = mFieldsDoubled ? mTicksPerFrame / 2 : mTicksPerFrame;
        const float perSecond = float(mTicksPerSecond);
        inSample = int64_t(float(inFrame * ticksPerUnit) / perSecond * mSampleRate);
        outSample = int64_t(float((inFrame + frames) * ticksPerUnit) / perSecond * mSampleRate);
    }
    // 3.
    const int64_t a = sampleStart;
    const int64_t n = SegmentAudioFrames(s);
    const bool inside = inSample >= a && inSample < a + n;
    // A segment outside the range answers 0, not an error, so the loop goes on to the next
    // channel.
    if (!inside && !(inSample < a && outSample >= a))
        return 0;
    // 4.
    if (channel == 0 && mAudioOnly) {
        NewClipRecord record;
        record.sourcePath = from;
        record.destinationPath = to;
        files.records.push_back(record);
    }
    // 5, 6.
    const int64_t segmentIn = inSample < a ? 0 : inSample - a;
    const int64_t segmentOut = outSample < a + n ? outSample - a : n;
    MxfDictionaryRef dictionary = AcquireMxfDictionary();
    OpAtomBuilderRef builder = CreateOpAtomBuilder(dictionary);
    SharedPtr<DataIO::SliceSource> source(new PartialP2SliceSource(from, segmentIn, segmentOut, dictionary));
    // 7.
    if (!s.audioMetadata)
        s.audioMetadata = HeaderOf(from);
    auto aes3 = FindAes3Descriptor(s.audioMetadata);
    if (!aes3)
        aes3 = FindAes3Descriptor(HeaderOf(from));
    if (!aes3)
        throw Exceptions::BaseException("no sound descriptor");
    // Values missing from the descriptor default to 48000 Hz, one channel and 16 bits.
    const Types::Rational rate = aes3->audioSamplingRate().value_or(Types::Rational(48000, 1));
    const uint32_t channels = aes3->channelCount().value_or(1);
    const uint32_t bits = aes3->quantizationBits().value_or(16);
    // The wave analyzer needs a wave header, so the raw samples are wrapped in one described here;
    // format tag 1 is PCM. For 24-bit mono at 48000 Hz the block is 1 * (24 / 8) = 3 bytes, which
    // makes 144000 bytes a second.
    Essence::Converters::WaveFormat format;
    format.formatTag = 1;
    format.channels = uint16_t(channels);
    format.samplesPerSecond = uint32_t(rate.numerator);
    format.blockAlign = uint16_t(channels * (bits / 8));
    format.bytesPerSecond = format.samplesPerSecond * format.blockAlign;
    format.bitsPerSample = uint16_t(bits);
    format.extraSize = 0;
    SharedPtr<DataIO::SliceSource> converter(new Essence::Converters::PCMToWave(source, format));
    // 8.
    SharedPtr<GenericContainer::Wave::WaveEssenceAnalyzer> wave(
        new GenericContainer::Wave::WaveEssenceAnalyzer(converter));
    wave->wrappingScheme(2);
    wave->wrapInAES3(true);
    // One edit unit is one sample, so durations in the new file count samples. The units are
    // grouped by a second's worth, 48000 at that rate.
    wave->editRate(Types::Rational(rate.numerator, 1).normalised());
    wave->groupEditUnits(uint32_t(rate.numerator));
    wave->preload();
    // 9: the timecode of the clip's video (or first audio) file, plus the in frame of the clip.
    MetadataRef timecodeSource = mAudioOnly ? s.audioMetadata : s.videoMetadata;
    // The segment has no picture header yet when the trim keeps sound only, so it is read here.
    if (!timecodeSource)
        timecodeSource = HeaderOf(s.clip.path);
    Types::Rational packageRate;
    const Utils::TimeCode start = StartTimecode(timecodeSource, inFrame, mEditRate, packageRate);
    files.paths.emplace_back(to, ExistsOnDisk(to));
    AddAtom(builder, wave, start, packageRate, to, false, false, files.builders, files.sinks, files.creators);
    // 10.
    return 0;
}

int32_t P2In::TrimClip(void* record)
{
    // 1.
    TrimPlan plan;
    // The record holds 32-bit values. Widening them first keeps the doubling below from
    // overflowing.
    plan.inPoint = LoadField<int32_t>(record, offsetof(ImportCopyRecord, firstFrame));
    plan.duration = LoadField<int32_t>(record, offsetof(ImportCopyRecord, frameCount));
    // A divisor below one would divide by zero: one time unit per frame.
    plan.divisor = std::max<int32_t>(1, LoadField<int32_t>(record, offsetof(ImportCopyRecord, timeUnitsPerFrame)));
    // Edit units of such a clip are counted two to a frame. An in point of 50 frames becomes unit
    // 100, on the same scale as firstFrame in the segments.
    if (mFieldsDoubled) {
        plan.inPoint *= 2;
        plan.duration *= 2;
    }
    const auto* destinationText = LoadField<const char16_t*>(record, offsetof(ImportCopyRecord, destinationPath));
    if (!destinationText || mSegments.empty())
        return kImportResultCopyFailed;
    const Path destination(destinationText);
    const auto progress = LoadField<ImportCopyProgressFunc>(record, offsetof(ImportCopyRecord, progress));
    void* user = LoadField<void*>(record, offsetof(ImportCopyRecord, progressData));
    // Set only after the request has been checked, so a refused request never marks the clip as
    // busy.
    TrimBusy busy(mBusy);

    // 2. A clip without picture has no file to take picture from.
    const bool video = LoadField<int32_t>(record, offsetof(ImportCopyRecord, keepVideo)) != 0 && !mAudioOnly;
    // The first channel of the first segment decides whether sound is kept for the whole clip.
    const bool audio =
        LoadField<int32_t>(record, offsetof(ImportCopyRecord, keepAudio)) != 0 &&
        ExistsOnDisk(MakeAudioChannelPath(mSegments.front().clip.path, mAudioOnly ? 1 : 0, 0, true, false));
    TrimFiles files;
    TrimRequest written;
    // The XML writer receives the doubled values, together with the divisor they belong to.
    written.inPoint = int32_t(plan.inPoint);
    written.duration = int32_t(plan.duration);
    written.keepAudio = audio;
    written.keepVideo = video;
    written.destinationPath = destination;
    written.divisor = int32_t(plan.divisor);
    written.audioOnly = mAudioOnly ? 1 : 0;
    bool cancelled = false;

    // A cancelled or failed trim leaves no unfinished file that could pass
    // for a clip: the sinks are closed and the files they made removed.
    auto removeWritten = [&] {
        // The creators refer to the sinks, so both have to be dropped before the files are closed
        // and can be deleted. A file that was there before the trim is not deleted.
        files.creators.clear();
        files.builders.clear();
        files.sinks.clear();
        for (const auto& [path, existed] : files.paths)
            if (!existed && ExistsOnDisk(path))
                QDR::File::Delete(path);
    };
    try {
        // 3.
        std::set<Path> taken;
        int64_t sampleStart = 0;
        for (OpenSegment& s : mSegments) {
            const Path target = UniqueDestination(destination, taken);
            // Remembering the count shows afterwards whether this segment produced any file.
            const size_t before = files.creators.size();
            if (video)
                PrepareVideoAtom(s, target, plan, files);
            // Counted anew for each segment, so the last one's value remains. It includes the call
            // that found no channel: four channels give 5 calls, and all sixteen give 16.
            written.audioCallsOfLastSegment = 0;
            if (audio) {
                for (int k = 0; k < kChannels; ++k) {
                    ++written.audioCallsOfLastSegment;
                    if (PrepareAudioAtom(s, sampleStart, target, plan, files, k, mAudioOnly) != 0)
                        break;
                }
                // Added even when the segment lies outside the range, since the positions of later
                // segments depend on it.
                sampleStart += SegmentAudioFrames(s);
            }
            if (files.creators.size() == before)
                taken.erase(target); // a segment outside the range leaves its name free
        }
        // 4.
        const bool several = files.records.size() > 1;
        for (size_t i = 0; i < files.builders.size(); ++i)
            SetOperationalPattern(files.builders[i], several && i > 0);
        // 5.
        if (!files.creators.empty()) {
            const int32_t total = int32_t(plan.duration / plan.divisor);
            int32_t passes = 0;
            for (;;) {
                // The first file sets the pace, and the others advance by one unit in each pass so
                // that all grow together. A file that has finished early is passed over.
                if (files.creators.front()->status() == MXFIO::Creator::kEssenceWritten)
                    break;
                files.creators.front()->writeUnit(false);
                ++passes;
                for (size_t i = 1; i < files.creators.size(); ++i)
                    if (files.creators[i]->status() != MXFIO::Creator::kEssenceWritten)
                        files.creators[i]->writeUnit(false);
                // The callback is used only when its user data is set as well. The pass count is
                // capped at the total in frames, because the number of units written may be
                // larger. An answer of 0 cancels the trim.
                if (progress && user && progress(std::min(passes, total), total, user) == 0) {
                    cancelled = true;
                    break;
                }
            }
        }
        if (!cancelled) {
            // 6.
            for (size_t i = 1; i < files.creators.size(); ++i)
                while (files.creators[i]->status() != MXFIO::Creator::kEssenceWritten)
                    files.creators[i]->writeUnit(false);
            // 7.
            for (size_t i = 0; i < files.creators.size(); ++i) {
                // The metadata is brought up to date once all the essence is written, because the
                // lengths are final only then. The order matters: the update and the pattern come
                // before the last unit, and the sink goes back to offset 0 for the header
                // partition to be rewritten with the final values.
                files.builders[i]->update();
                SetOperationalPattern(files.builders[i], several && i > 0);
                files.creators[i]->writeUnit(true);
                files.sinks[i]->seek(0);
                files.creators[i]->updatePartition(0, true);
                files.creators[i]->finishWork(files.sinks[i]);
            }
        } else {
            removeWritten();
        }
    } catch (...) {
        // The partial files are removed here and the exception goes on to the caller, so a failure
        // is not mistaken for a finished trim.
        removeWritten();
        throw;
    }
    // 8.
    files.creators.clear();
    files.sinks.clear();
    files.builders.clear();
    // 9.
    if (cancelled)
        return kTrimCancelled;
    // Reached only after a complete trim. It stands outside the try block, so an exception from
    // here leaves the finished media in place.
    WriteTrimmedClipXml(files.records, written);
    // 10.
    return 0;
}

// ---- housekeeping -------------------------------------------------------------------

int32_t P2In::CheckTrim(void* record)
{
    // 1.
    if (mAvcIntra)
        return kImportResultCannotCopy;
    // 2.
    if (mPixelFormat != 0x376E7664 && mPixelFormat != 0x37707664)
        return 0;
    // 3.
    const int32_t divisor = LoadField<int32_t>(record, offsetof(ImportCopyQueryRecord, timeUnitsPerFrame));
    if (divisor <= 0)
        return 0; // no frame to align to
    const int32_t inPoint = LoadField<int32_t>(record, offsetof(ImportCopyQueryRecord, inPoint));
    const int32_t duration = LoadField<int32_t>(record, offsetof(ImportCopyQueryRecord, duration));
    // An odd in frame is moved back by one and the duration grows by one frame, which keeps the
    // out point. With a divisor of 10, an in point of 50 is frame 5 and becomes 40, while a
    // duration of 100 becomes 110: the end stays at 150. For an even frame the adjusted fields are
    // left as they were.
    const int64_t inFrame = inPoint / divisor;
    if (inFrame % 2 != 0) {
        StoreField(record, offsetof(ImportCopyQueryRecord, adjustedInPoint), int32_t(int64_t(divisor) * (inFrame - 1)));
        StoreField(record, offsetof(ImportCopyQueryRecord, adjustedDuration),
                   int32_t(int64_t(divisor) * (duration / divisor + 1)));
    }
    return 0;
}

int32_t P2In::GetDestinationPath(void* record)
{
    const auto* source = LoadField<const char16_t*>(record, offsetof(ImportDestinationPathRecord, sourcePath));
    const auto* proposed = LoadField<const char16_t*>(record, offsetof(ImportDestinationPathRecord, proposedPath));
    if (!source || !proposed)
        return kImportResultNoSuite;
    // 1, 2.
    const Path sep(1, PU::kPathSeparator);
    // No separator is added after the directory part or the card folder name, so each has to bring
    // its own.
    const Path path = PU::GetDirectoryPart(proposed) + CardFolderName(source) + u"CONTENTS" + sep + u"VIDEO" + sep +
                      PU::GetFullFilePart(proposed);
    // 3.
    char16_t* block = nullptr;
    // The block comes from the host's allocator and passes to the host, so nothing frees it here.
    // It needs two bytes a character plus the terminator: 22 bytes for ten characters.
    importStdParms* std = GetStdParms();
    if (std && std->suites && std->suites->memFuncs && std->suites->memFuncs->newPtr)
        block = reinterpret_cast<char16_t*>(std->suites->memFuncs->newPtr(uint32_t((path.size() + 1) * 2)));
    // A failed allocation is stored as null and the result is still 0, so the caller has to test
    // outPath.
    StoreField(record, offsetof(ImportDestinationPathRecord, outPath), block);
    if (block) {
        std::memcpy(block, path.data(), path.size() * 2);
        block[path.size()] = u'\0';
    }
    // 4.
    return 0;
}

int32_t P2In::DeleteClipFiles(void* record)
{
    const auto* text = LoadField<const char16_t*>(record, offsetof(ImportDeleteFileRecord, path));
    if (!text)
        return kImportResultUnsupported;
    const Path path(text);
    // 1.
    bool sound = false;
    try {
        // The source and its readers live inside this block, so they have let go of the file
        // before anything is deleted.
        SharedPtr<DataIO::DataSource> source(new DataIO::File::FileDataSource(path, -1));
        SharedPtr<MXFIO::Reader> reader(new MXFIO::Reader2(source, AcquireMxfDictionary(), 65536));
        MetadataRef metadata;
        if (ReadHeaderMetadata(reader, metadata)) {
            SharedPtr<MXFIO::Reader> second(new MXFIO::Reader2(source, AcquireMxfDictionary(), 65536));
            auto preface = S::findPreface(metadata);
            auto storage = preface ? preface->contentStorage() : SharedPtr<S::ContentStorage>();
            if (storage && !storage->essenceContainerData().empty()) {
                auto data = storage->essenceContainerData().front();
                // Building this reader also serves as a test: if it throws a kit exception, the
                // file is not treated as sound.
                MXFIO::ContentStorageReader contents(second, data, true, true, {});
                sound = HasSoundTrack(data->linkedPackage(), 3);
            }
        }
    } catch (const Exceptions::BaseException&) {
        sound = false;
    }
    // 2.
    QDR::Result result = sound ? 1 : QDR::File::Delete(path);
    // 3.
    for (int k = 0; k < kChannels && result >= 0; ++k) {
        // For a sound file nothing has been deleted yet. The result of 1 lets this loop start, and
        // the channel files are found from the path with the sound-only flag.
        const Path channel = MakeAudioChannelPath(path, sound ? 1 : 0, k, true, false);
        if (!ExistsOnDisk(channel))
            break;
        result = QDR::File::Delete(channel);
    }
    // 4.
    if (result >= 0) {
        // The XML and the icon go last, so a failed delete of the media leaves the files that
        // describe them in place. Files that do not exist are passed over without an error.
        const Path xml = MakeClipXmlPath(path, true, false, u"XML");
        if (ExistsOnDisk(xml))
            result = QDR::File::Delete(xml);
    }
    // 5.
    if (result >= 0) {
        const Path icon = MakeIconPath(path, true, false);
        if (ExistsOnDisk(icon))
            result = QDR::File::Delete(icon);
    }
    // 6.
    return result < 0 ? kImportResultDeleteFailed : 0;
}

int32_t P2In::GetContentId(importStdParms*, void* record)
{
    if (!record)
        return kImportResultUnsupported;
    const auto* text = LoadField<const char16_t*>(record, offsetof(ImportContentStateRecord, path));
    QDR::HashValue hash;
    // Each time adds its eight bytes to the count in the last word and is then mixed in. The files
    // must be visited in a fixed order for the same clip to give the same identifier.
    auto mix = [&](int64_t time) {
        hash.words[3] += 8;
        QDR::MixHash::MixInData(hash, &time, 8);
    };
    int32_t result = 0;
    if (text) {
        const Path path(text);
        // 1.
        const Path sidecar = MakeClipXmlPath(path, true, false, u"XMP");
        int64_t time = 0;
        // The sidecar is optional: a time that cannot be read is left out of the hash and is no
        // error, unlike the times of the media below.
        if (ExistsOnDisk(sidecar) && QDR::File::GetLastModificationTime(sidecar, time) >= 0)
            mix(time);
        // 2.
        std::vector<P2ClipSegment> segments;
        std::vector<Path> roots;
        BuildSegmentList(path, segments, roots);
        // 3.
        for (const P2ClipSegment& s : segments) {
            if (result != 0)
                break;
            // Here an unreadable time ends the walk with an error result, because leaving it out
            // would hide a change of the media.
            if (QDR::File::GetLastModificationTime(s.path, time) < 0) {
                result = kContentTimeUnreadable;
                break;
            }
            mix(time);
            for (int k = 0; k < kChannels && result == 0; ++k) {
                const Path channel = MakeAudioChannelPath(s.path, 0, k, true, false);
                if (!ExistsOnDisk(channel))
                    break;
                if (QDR::File::GetLastModificationTime(channel, time) < 0)
                    result = kContentTimeUnreadable;
                else
                    mix(time);
            }
        }
    }
    // 4, 5.
    const std::string guid = zereviz::utility::UTF16to8(HashToGuid(hash).AsString());
    char* out = static_cast<char*>(record) + offsetof(ImportContentStateRecord, text);
    // The field is cleared first so that no earlier text remains behind a shorter one. The copy
    // takes the terminator along and stops at the 37 bytes. This also runs after an error, with
    // the hash of the times read so far.
    std::memset(out, 0, 37);
    std::memcpy(out, guid.c_str(), std::min<size_t>(37, guid.size() + 1));
    // 6.
    return result;
}

} // namespace P2In

// The associated-file list, looked up by name by callers outside the
// importer entry. No exception leaves it.
extern "C" __attribute__((visibility("default"))) int32_t GetP2AssociatedFileList(P2AssociatedFileListRecord* record)
{
    if (!record || !record->clipPath)
        return 0;
    try {
        // The list is filled in place, so files found before an exception stay in the record. The
        // result is 0 either way, and callers can judge only by the list.
        P2In::P2In::ListAssociatedFiles(P2In::Path(record->clipPath), record->files);
    } catch (...) {
    }
    return 0;
}
