/*
 * Serves card clips held as MXF to the host: it lists a clip's segments, reports picture and sound
 * facts, then delivers frames, samples, timecode and clip XML text. OpenFile or GetFileInfo fills
 * mSegments, whichever comes first, and VideoInfo and AudioInfo then set the kind, sizes, tick
 * lengths and sample totals that ReadFrame and ReadAudioAt count with, so file information has to
 * be asked for before reading. A frame's stored bytes come from ReadNativeFrame and go on to
 * DeliverDvFrame for DV or DecodeIntraFrame for AVC-Intra. Those three take a FrameFacts and a
 * segment instead of the object. Sound passes through one block buffer that LoadBlock refills. The
 * clip XML is parsed afresh by each call that needs it.
 */
#include "P2In.h"

#include "AsyncP2In.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "FrameKit/FrameKit.h"
#include "KLX/KLX.h"
#include "P2In/AudioSamples.h"
#include "P2In/ClipXml.h"
#include "P2In/ClipXmlWriter.h"
#include "P2In/DVFrame.h"
#include "P2In/MxfKit.h"
#include "P2In/Timer.h"
#include "P2In/VideoKinds.h"
#include "PixelRender/PixelRender.h"
#include "QDR/CriticalSection.h"
#include "qelcore/Debug.h"
#include "qelcore/Localizer.h"
#include "qelcore/String.h"
#include "qelmediatypes/PixelAspectRatio.h"
#include "qelmediatypes/Timecode.h"

namespace P2In {

namespace {

// What the importer takes, for a refusal of what it does not.
constexpr char16_t kTaken[] = u"card clips: video MXF files with their AES3 sound in channel files beside them";

using namespace Mxf;
namespace S = Mxf::Metadata::Structural;

constexpr uint32_t kFileTypeMxf = IMPORT_FOURCC('M', 'X', 'F', ' ');
constexpr uint32_t kFormatFlags = 0xE608;
// Size in bytes of the sound buffer, divided by mBytesPerSample wherever samples are counted:
// 16384 samples of 2 bytes, or 10922 samples of 3 bytes with two bytes left unused.
constexpr uint32_t kBlockBytes = 32768;
constexpr char kTrace[] = "P2In";

// The edit rates card video is recorded at.
bool IsCardEditRate(const Types::Rational& rate)
{
    // Normalised first, so that an equal rate written in other terms, such as 50/2, can match 25/1
    // in the list.
    const Types::Rational r = rate.normalised();
    const Types::Rational known[] = {{24000, 1001}, {24, 1}, {25, 1},       {30000, 1001},
                                     {30, 1},       {50, 1}, {60000, 1001}, {60, 1}};
    for (const Types::Rational& k : known)
        if (r == k)
            return true;
    return false;
}

// The first-frame probes of every clip, one at a time.
QDR::CriticalSection& ProbeLock()
{
    // A function-local static is built once, on first use, even if two threads arrive together.
    // All importer objects share it, so a probe of one clip also waits for a probe of another.
    static QDR::CriticalSection lock;
    return lock;
}

// Keeps the last answer and asks TraceEnabled again only when the trace change count has moved,
// which keeps the check cheap enough for each frame. The start value ~0u makes the first call ask
// unless the count happens to equal it.
bool TraceOn()
{
    static uint32_t seen = ~0u;
    static bool enabled = false;
    const uint32_t now = zereviz::debug::TraceChangeCount();
    if (now != seen) {
        seen = now;
        enabled = zereviz::debug::TraceEnabled(kTrace, 7, true);
    }
    return enabled;
}

void TraceLine(const std::string& text) { zereviz::debug::Trace(zereviz::debug::FormatTraceLine(kTrace, 7, text)); }

// The codes that DeliverDvFrame copies through without conversion. Any other code must be one of
// its two converted formats, or the request is refused.
bool IsDvFormat(uint32_t code)
{
    switch (code) {
    case 0x316E7664:
    case 0x31707664:
    case 0x326E7664:
    case 0x32707664:
    case 0x356E7664:
    case 0x35707664:
    case 0x376E7664:
    case 0x37707664: return true;
    default: return false;
    }
}

// Walks preface, content storage and container data, and gives an empty pointer as soon as one
// step is missing. Only the first container data is used, so callers must test the result before
// following it.
SharedPtr<S::EssenceContainerData> FirstContainerData(const MetadataRef& metadata)
{
    auto preface = metadata ? S::findPreface(metadata) : SharedPtr<S::Preface>();
    auto storage = preface ? preface->contentStorage() : SharedPtr<S::ContentStorage>();
    if (!storage || storage->essenceContainerData().empty())
        return {};
    return storage->essenceContainerData().front();
}

PackageRef LinkedPackage(const MetadataRef& metadata)
{
    auto data = FirstContainerData(metadata);
    return data ? data->linkedPackage() : PackageRef();
}

// Cuts at units - 1 and ends the field with a NUL, so a field of 256 keeps at most 255 units of
// text. units must be at least 1, because units - 1 would wrap at 0.
void CopyPath(char16_t* field, size_t units, const Path& path)
{
    const size_t n = std::min(path.size(), units - 1);
    std::memcpy(field, path.data(), n * sizeof(char16_t));
    field[n] = u'\0';
}

// Clears the busy flag on every way out of a read.
struct BusyScope {
    // Set for the whole of ReadFrame and ReadAudioAt. CloseFile looks at it and leaves the files
    // and the decoder alone while it is true.
    std::atomic<bool>& flag;
    explicit BusyScope(std::atomic<bool>& f) : flag(f) { flag.store(true); }
    ~BusyScope() { flag.store(false); }
};

// A parsed clip XML and its "ClipContent".
struct ClipDocument {
    ClipXmlParser parser;
    DOMDocument* document = nullptr;
    DOMElement* root = nullptr;
    explicit ClipDocument(const Path& clipPath)
    {
        InitializeXml();
        document = LoadClipXml(parser, MakeClipXmlPath(clipPath, true, false, u"XML"));
        // Null when no document could be loaded. The users of this struct test root, not document,
        // before they read or change anything.
        root = document ? document->getDocumentElement() : nullptr;
    }
};

} // namespace

// Stored picture size by DV kind: kind 4 gives 720 by 576, kind 6 gives 960 by 720, kind 7 gives
// 1280 by 1080. A kind outside the listed ones falls to 720 by 480, so the outputs are set for any
// input.
void DvSize(int kind, int32_t& width, int32_t& height)
{
    width = kind == 5 || kind == 6 ? 960 : kind == 7 ? 1280 : kind == 8 ? 1440 : 720;
    height = kind == 2 || kind == 4 ? 576 : kind == 5 || kind == 6 ? 720 : kind == 7 || kind == 8 ? 1080 : 480;
}

P2In::P2In() = default;

// Close nulls the decoder and the suites it lets go of, so running it here after an earlier
// CloseFile frees nothing twice.
P2In::~P2In() { Close(); }

// ---- selectors outside the glue's table ----------------------------------

bool P2In::OwnSelector(int32_t selector, importStdParms*, void* p1, void* p2, int32_t& result, const void*& instance)
{
    // The stored instance is the address of the Glue base, so the cast goes through Glue before it
    // goes down to P2In. A direct cast from void* would give a wrong address if that base did not
    // lie at offset zero.
    auto from = [](void* p) { return static_cast<P2In*>(static_cast<Glue*>(p)); };
    // True means the selector was dealt with here and result holds the answer, even when that
    // answer is a refusal. False leaves the selector to the caller. Which of p1 and p2 carries the
    // record differs from case to case.
    switch (selector) {
    case kImportSelGetInfoText: {
        instance = importers::CwlLoadInstance(p2, 0);
        P2In* t = instance ? from(const_cast<void*>(instance)) : nullptr;
        result = t ? t->GetInfoText(p2) : kImportResultUnsupported;
        return true;
    }
    case 13:
    // Answered as a success without touching the record.
    case kImportSelGetMetadata: result = 0; return true;
    case kImportSelSetMetadata:
        (void)KLX::GetApplicationType();
        result = 0;
        return true;
    case kImportSelResetAudio:
    case kImportSelReadNextAudio: {
        // The audio request keeps its instance at an offset of its own, where the records of the
        // other selectors here that load an instance keep it at 0.
        instance = importers::CwlLoadInstance(p2, importers::kCwlAudioInstanceOffset);
        P2In* t = instance ? from(const_cast<void*>(instance)) : nullptr;
        if (!t)
            result = kImportResultUnsupported;
        else
            result = selector == kImportSelResetAudio ? t->ResetAudio() : t->ReadNextAudio(p2);
        return true;
    }
    case kImportSelCreateAsyncImporter: {
        instance = importers::CwlLoadInstance(p1, 0);
        P2In* t = instance ? from(const_cast<void*>(instance)) : nullptr;
        result = t ? t->CreateAsyncImporter(p1) : kImportResultUnsupported;
        return true;
    }
    case kImportSelGetTimecode:
    case kImportSelSetTimecode: {
        instance = importers::CwlLoadInstance(p2, 0);
        P2In* t = instance ? from(const_cast<void*>(instance)) : nullptr;
        if (!t)
            result = kImportResultUnsupported;
        else
            result = selector == kImportSelGetTimecode ? t->GetTimecode(p2) : t->SetTimecode(p2);
        return true;
    }
    case kImportSelCanCopyRange: {
        instance = importers::CwlLoadInstance(p1, 0);
        P2In* t = instance ? from(const_cast<void*>(instance)) : nullptr;
        // The two trim selectors answer a missing instance with kImportResultNoSuite, where the
        // other cases use kImportResultUnsupported.
        result = t ? t->CheckTrim(p1) : kImportResultNoSuite;
        return true;
    }
    case kImportSelCopyRange: {
        instance = importers::CwlLoadInstance(p2, 0);
        P2In* t = instance ? from(const_cast<void*>(instance)) : nullptr;
        result = t ? t->TrimClip(p2) : kImportResultNoSuite;
        return true;
    }
    // Needs no open instance: the record in p1 is all that DeleteClipFiles gets.
    case kImportSelDeleteFile: result = p1 ? DeleteClipFiles(p1) : kImportResultUnsupported; return true;
    case kImportSelGetCreationTime: {
        // Here p2 is the instance itself, not a record that holds one, so nothing is loaded from
        // it.
        instance = p2;
        result = p2 ? from(p2)->GetCreationTime(p1) : kImportResultUnsupported;
        return true;
    }
    default: return false;
    }
}

int32_t P2In::Initialize(void* info)
{
    if (auto* rec = static_cast<ImportInitRecord*>(info)) {
        // The words at +12, +36, +48, +52, +56, +68, +72, +84 and +88.
        rec->capability[2] = 1;
        rec->capability[8] = 0;
        rec->capability[11] = 1;
        rec->capability[12] = 15;
        rec->capability[13] = 1;
        rec->capability[16] = 1;
        rec->capability[17] = 1;
        rec->capability[20] = 1;
        rec->capability[21] = 1;
    }
    // Whatever the kit throws while starting becomes a result code, so no exception crosses the
    // call back into the host.
    try {
        StartMxfKit();
    } catch (...) {
        return kImportResultNoFramePrivate;
    }
    // Success is kImportResultStartup, not 0.
    return kImportResultStartup;
}

int32_t P2In::Shutdown()
{
    // The counterpart of StartMxfKit in Initialize. Open clips read through that kit, so they have
    // to be closed before this.
    StopMxfKit();
    return 0;
}

int32_t P2In::DescribeFormat(QDR::Module*, importStdParms*, void* index, void* record)
{
    // The index arrives as a pointer-sized integer, not as an address. There is one format, at
    // index 0, and other indices are refused before the record is written.
    auto* rec = static_cast<ImportFormatRecord*>(record);
    if (!rec || reinterpret_cast<intptr_t>(index) != 0)
        return kImportResultBadIndex;
    rec->fileType = kFileTypeMxf;
    rec->flags = kFormatFlags;
    importers::CopyNarrowText(rec->name, sizeof rec->name,
                              importers::LocalizedNarrow("$$$/Framewell/Importers/P2In/Name=P2 Movie"));
    importers::CopyNarrowText(rec->shortName, sizeof rec->shortName,
                              importers::LocalizedNarrow("$$$/Framewell/Importers/P2In/ShortName=P2"));
    // Five bytes: the three letters, the NUL that ends them and a second NUL after it, so the
    // field ends in a double NUL.
    std::memcpy(rec->extensions, "mxf\0\0", 5);
    return 0;
}

// Allocates the table with the host's own newPtr and leaves its address in the record, so the
// block passes to the host and is not freed here. The result is 0 even when nothing could be
// allocated.
int32_t P2In::GetSubtypeList(importStdParms* stdParms, void*, void* record)
{
    if (!record || !stdParms || !stdParms->suites || !stdParms->suites->memFuncs || !stdParms->suites->memFuncs->newPtr)
        return 0;
    constexpr uint32_t bytes = 8 * sizeof(ImportSubtypeEntry);
    // Guards the layout the host reads: a 4-byte code and 256 UTF-16 units make 516 bytes, and
    // eight entries make 4128. Padding or a changed field would stop the build here.
    static_assert(bytes == 4128);
    auto* block = reinterpret_cast<ImportSubtypeEntry*>(stdParms->suites->memFuncs->newPtr(bytes));
    if (block) {
        // Zeroed first, because CopyPath writes a name only up to its NUL and the rest of the
        // field would otherwise hold whatever the memory had before.
        std::memset(static_cast<void*>(block), 0, bytes);
        for (size_t i = 0; i < 8; ++i) {
            block[i].subtype = kSubtypes[i].code;
            const zereviz::UTF16String name = zereviz::config::Localize(kSubtypes[i].key);
            CopyPath(block[i].name, 256, name);
        }
    }
    // Stored even when the allocation failed, so that the record then says null and does not keep
    // an old address.
    importers::StoreSlot(record, int64_t(reinterpret_cast<intptr_t>(block)));
    return 0;
}

// ---- open and close ------------------------------------------------------

int32_t P2In::OpenFile(void* fileRef, void* accessRecord)
{
    // Can run before or after GetFileInfo and more than once on one object, so its steps look at
    // what is already there: suites, decoder and segment list are made only when missing.
    auto* access = static_cast<ImportFileAccessRecord*>(accessRecord);
    if (!access || !access->path)
        return kImportResultCannotOpen;
    // 1.
    if (HBBasicSuite* basic = importers::GetBasicSuite(GetStdParms())) {
        auto get = [&](const char* name, int32_t version) {
            const void* suite = nullptr;
            basic->AcquireSuite(name, version, &suite);
            return suite;
        };
        // Asked for only while the member is null. A second open without a close between would
        // otherwise add an acquire that the single release in Close does not balance.
        if (!mCreatorSuite)
            mCreatorSuite = static_cast<const CwlVOviCreator2Suite3*>(get(kCwlVOviCreator2Suite, 3));
        if (!mVOviSuite)
            mVOviSuite = static_cast<const CwlVOviSuite1*>(get(kCwlVOviSuite, 1));
        if (!mCacheSuite)
            mCacheSuite = static_cast<const CwlVOviCacheSuite3*>(get(kCwlVOviCacheSuite, 3));
        if (!mTimeSuite)
            mTimeSuite = static_cast<const CwlTimeSuite1*>(get(kCwlTimeSuite, 1));
        if (!mLegacySuite)
            mLegacySuite = static_cast<const CwlLegacySuite1*>(get(kCwlLegacySuite, 1));
        if (!mFileManagerSuite)
            mFileManagerSuite = static_cast<const ImporterFileManagerSuite2*>(get(kImporterFileManagerSuite, 2));
    }
    // Together with mStreamIndex this key names the clip in the frame cache and in the open-file
    // counts told to the host.
    mFileKey = access->fileKey;
    if (mTimeSuite && mTimeSuite->GetTicksPerSecond)
        mTimeSuite->GetTicksPerSecond(&mTicksPerSecond);
    // 2, 3.
    if (!mDecoder)
        mDecoder = AVCINewCwlDecoder();
    // The slot gets the constant 1 and not a file handle: the files are held by the data sources
    // in each segment.
    importers::StoreSlot(fileRef, 1);
    auto tellFiles = [&](int32_t n) {
        if (mFileManagerSuite && mFileManagerSuite->SetOpenFileCount)
            mFileManagerSuite->SetOpenFileCount(mFileKey, mStreamIndex, n);
    };
    // 4.
    if (mStreamIndex > 0 && !mSegments.empty() && !mSegments.front().audioSource) {
        // An object for a sound stream above 0 whose segments are already listed needs its channel
        // files only. It returns here, before the video files are opened and before the decoder is
        // opened.
        for (OpenSegment& s : mSegments)
            OpenAudioStream(s, mStreamIndex);
        tellFiles(int32_t(mSegments.size()));
        return 0;
    }
    // 5.
    if (!mSegments.empty() && mSegments.front().videoSource && mSegments.front().audioSource)
        return 0;
    // 6.
    try {
        // GetFileInfo may have built the list already. It is filled only when empty, so segments
        // are not entered twice.
        if (mSegments.empty()) {
            std::vector<P2ClipSegment> list;
            BuildSegmentList(Path(access->path), list, mCardRoots);
            for (P2ClipSegment& c : list) {
                OpenSegment s;
                s.clip = c;
                mSegments.push_back(std::move(s));
            }
        }
        // Counted from zero on each pass, since a reopened clip comes through here again with the
        // same segments.
        mTotalLength = 0;
        for (size_t i = 0; i < mSegments.size(); ++i) {
            mTotalLength += mSegments[i].clip.length;
            // A sound-only MXF that is no card's channel file (ffmpeg's
            // OP-Atom audio among them) is audio the importer does not take.
            if (!OpenVideoFile(mSegments[i])) {
                if (!mSegments[i].soundOnly)
                    return kImportResultCannotOpen;
                importers::NoteNotTaken(u"sound only, in an MXF that is no card clip's video file", kTaken);
                return kImportResultUnsupportedLayout;
            }
            mSegments[i].clip.index = int32_t(i);
        }
    } catch (const QDR::Exception&) {
        return kImportResultBadFile;
    }
    if (mSegments.empty())
        return kImportResultCannotOpen;
    // 7, 8.
    const OpenSegment& first = mSegments.front();
    // Counts the files held open: three segments with picture and sound are told as 6, three with
    // only one of the two as 3. The first segment is taken to speak for the rest.
    tellFiles((first.videoSource && first.audioSource ? 2 : 1) * int32_t(mSegments.size()));
    mAudioOnly = !first.videoSource;
    // 9.
    if (mDecoder)
        AVCIFileOpen(mDecoder);
    // The decoder has to open for DV clips too, so a failure here fails the whole open. It is
    // disposed of and nulled at once, which keeps Close from disposing of it again.
    if (!mDecoder || mDecoder->open == 0) {
        if (mDecoder)
            AVCIntraDispose(mDecoder);
        mDecoder = nullptr;
        return kImportResultCannotOpen;
    }
    // VideoInfo writes the same fields when it finds an AVC-Intra clip and a decoder. When it ran
    // first there was no decoder to write to, and then these lines are what sets it up.
    mDecoder->class100 = mClass100 ? 1 : 0;
    mDecoder->height = mHeight;
    mDecoder->width = mWidth;
    mDecoder->pixelFormat = mAvcIntra ? mPixelFormat : 0;
    // 10.
    if (mAvcIntra && mDecoder->aspectKnown == 0)
        ProbeAspect();
    return 0;
}

// Closes files, decoder and suites but keeps the segment list and the metadata, so a later
// OpenFile reopens the same files without listing the clip again.
void P2In::Close()
{
    for (OpenSegment& s : mSegments) {
        // Readers go before the sources they were built over.
        s.videoReader.reset();
        s.videoSource.reset();
        s.audioReader.reset();
        s.audioSource.reset();
    }
    if (mDecoder) {
        // An open decoder is closed first and then disposed of. One that never opened is only
        // disposed of.
        if (mDecoder->open)
            AVCIFileClose(mDecoder);
        AVCIntraDispose(mDecoder);
        mDecoder = nullptr;
    }
    if (HBBasicSuite* basic = importers::GetBasicSuite(GetStdParms())) {
        // Five of the six: the file manager suite stays acquired.
        if (mCreatorSuite)
            basic->ReleaseSuite(kCwlVOviCreator2Suite, 3);
        if (mVOviSuite)
            basic->ReleaseSuite(kCwlVOviSuite, 1);
        if (mCacheSuite)
            basic->ReleaseSuite(kCwlVOviCacheSuite, 3);
        if (mTimeSuite)
            basic->ReleaseSuite(kCwlTimeSuite, 1);
        if (mLegacySuite)
            basic->ReleaseSuite(kCwlLegacySuite, 1);
    }
    // Nulled even when the basic suite could not be had, so that no later call uses a suite
    // already released and the next OpenFile acquires afresh.
    mCreatorSuite = nullptr;
    mVOviSuite = nullptr;
    mCacheSuite = nullptr;
    mTimeSuite = nullptr;
    mLegacySuite = nullptr;
}

int32_t P2In::CloseFile(void*)
{
    // A running read still uses the sources and the decoder, so nothing is closed, yet the host
    // gets 0. The files then stay open until a later CloseFile or the destructor.
    if (mBusy.load())
        return 0;
    Close();
    return 0;
}

int32_t P2In::DisposeFile(void* fileRef) { return CloseFile(fileRef); }

// Opens the segment's file and sorts it by its tracks. A picture track keeps it as video, a sound
// track alone turns it into a sound-only segment, and no linked package leads to an attempt at the
// sound instead. Exceptions are not passed on: the answer is judged from the sources and readers
// present at the end.
bool P2In::OpenVideoFile(OpenSegment& s)
{
    try {
        s.videoSource = SharedPtr<DataIO::DataSource>(new DataIO::File::FileDataSource(s.clip.path, -1, true));
        if (!s.videoReader) {
            s.videoReader = SharedPtr<MXFIO::Reader>(new MXFIO::Reader2(s.videoSource, AcquireMxfDictionary(), 65536));
            s.videoReader->loadRIP();
        }
        // Metadata kept from an earlier open is used again, so reopening after Close skips this
        // parsing.
        if (!s.videoMetadata)
            s.videoMetadata = BuildPartitionMetadata(s.videoReader, s.videoSource);
        if (!s.videoMetadata) {
            s.videoSource.reset();
        } else {
            // 0 means that the sound lies in channel files beside a video file, 1 that the
            // segment's own path is the sound file. The flag steers StreamChannel and
            // MakeAudioChannelPath.
            s.clip.audioFileFlag = 0;
            PackageRef package = LinkedPackage(s.videoMetadata);
            if (!package) {
                s.videoSource.reset();
                s.clip.audioFileFlag = 1;
                OpenAudioStream(s, 0);
            } else if (HasPictureTrack(package, 3)) {
            } else if (HasSoundTrack(package, 3)) {
                s.soundOnly = true;
                s.clip.audioFileFlag = 1;
                OpenAudioStream(s, 0);
                // Dropping the video source is what marks the segment as having no picture:
                // OpenFile and GetFileInfo derive mAudioOnly from its absence in the first
                // segment. The path is replaced last, after OpenAudioStream has used the listed
                // one.
                s.videoSource.reset();
                s.videoMetadata.reset();
                s.clip.path = MakeAudioChannelPath(s.clip.path, 1, 0, true, false);
            }
        }
    } catch (...) {
    }
    return (s.videoSource || s.audioSource) && (s.videoReader || s.audioReader);
}

// Opens the channel file that belongs to the given stream and notes its length. False means that
// the stream has no channel, the file is not on disk or it could not be read.
bool P2In::OpenAudioStream(OpenSegment& s, int stream)
{
    const int channel = StreamChannel(stream, s.clip.audioFileFlag);
    if (channel < 0)
        return false;
    const Path path = MakeAudioChannelPath(s.clip.path, s.clip.audioFileFlag, channel, true, false);
    if (path.empty() || !ExistsOnDisk(path))
        return false;
    try {
        // Remembers whose channel files are open. AudioInfo compares it with mStreamIndex and
        // reopens when the host has moved to another stream.
        mAudioStream = stream;
        s.audioSource = SharedPtr<DataIO::DataSource>(new DataIO::File::FileDataSource(path, -1, true));
        s.audioReader = SharedPtr<MXFIO::Reader>(new MXFIO::Reader2(s.audioSource, AcquireMxfDictionary(), 65536));
        s.audioReader->loadRIP();
        s.audioMetadata = BuildPartitionMetadata(s.audioReader, s.audioSource);
        PackageRef package = LinkedPackage(s.audioMetadata);
        if (package && HasSoundTrack(package, 3)) {
            auto aes3 = FindAes3Descriptor(s.audioMetadata);
            // The length comes from the sound descriptor first and from the sound track's sequence
            // next. If neither states one it becomes 0.
            std::optional<int64_t> duration = aes3 ? aes3->containerDuration() : std::nullopt;
            if (!duration) {
                TrackRef track = FindNthSoundTrack(package, 0, 3);
                if (track && track->sequence())
                    duration = track->sequence()->duration();
            }
            s.clip.audioLength = duration.value_or(0);
        }
    } catch (...) {
        // Cleared so that later tests of audioSource see the segment as not open and can try
        // again.
        s.audioSource.reset();
        s.audioMetadata.reset();
        return false;
    }
    return bool(s.audioSource);
}

// The bytes of sound a channel file's essence holds: its element's length
// within the file, or -1 when no essence element is found.
static int64_t HeldSoundBytes(const OpenSegment& s)
{
    if (!s.audioSource || !s.audioMetadata)
        return -1;
    try {
        SharedPtr<MXFIO::Reader> reader(new MXFIO::Reader2(s.audioSource, AcquireMxfDictionary(), 65536));
        reader->loadRIP();
        auto data = FirstContainerData(s.audioMetadata);
        PackageRef package = data ? data->linkedPackage() : PackageRef();
        TrackRef track = package ? FindNthSoundTrack(package, 0, 3) : TrackRef();
        if (!data || !track)
            return -1;
        MXFIO::ContentStorageReader csr(reader, data, true, true, {});
        const int64_t duration = track->sequence() ? track->sequence()->duration().value_or(0) : 0;
        auto er = csr.elementReader(track->trackID(), 0, duration, track->editRate());
        KLV::Packet packet;
        if (!er || !er->nextElement(packet, 0) || !KLV::isEssence(packet.key()))
            return -1;
        // The element's stated length is cut to what the file really has after its start. An
        // element of 1000000 bytes that starts at 40000 in a file of 540000 bytes holds 500000,
        // and one that starts past the end holds 0.
        const uint64_t size = s.audioSource->size(), start = packet.value().absoluteOffset();
        const uint64_t held = start < size ? std::min<uint64_t>(packet.length(), size - start) : 0;
        // Capped before the cast, because a larger value would turn negative and AudioInfo would
        // read it as no element found.
        return int64_t(std::min<uint64_t>(held, INT64_MAX));
    } catch (const Exceptions::BaseException&) {
        return -1;
    }
}

// ---- file information -----------------------------------------------------

int32_t P2In::GetFileInfo(void* accessRecord, void* infoRecord)
{
    // Chooses between VideoInfo and AudioInfo: a stream above 0 is sound, and stream 0 is picture
    // unless the clip has no video file. It also finds the display name in the clip XML, and a
    // missing XML leaves the name alone without failing the call.
    auto* info = static_cast<ImportFileInfoRecord*>(infoRecord);
    auto* access = static_cast<ImportFileAccessRecord*>(accessRecord);
    if (!info)
        return kImportResultUnsupported;
    // Kept for the object's other calls: OpenFile, the frame cache and the choice of channel file
    // all go by this index.
    mStreamIndex = info->audioStreamIndex;
    int32_t result = 0;
    try {
        // The host may ask for information before it opens the file, so the list is built here
        // when it is still empty.
        if (mSegments.empty() && access && access->path) {
            std::vector<P2ClipSegment> list;
            BuildSegmentList(Path(access->path), list, mCardRoots);
            for (P2ClipSegment& c : list) {
                OpenSegment s;
                s.clip = c;
                mSegments.push_back(std::move(s));
            }
            // Only stream 0 needs the video files. A higher stream has its channel files opened in
            // AudioInfo.
            if (mStreamIndex == 0) {
                for (OpenSegment& s : mSegments)
                    OpenVideoFile(s);
                mAudioOnly = !mSegments.empty() && !mSegments.front().videoSource;
            }
        }
        if (mSegments.empty())
            return kImportResultBadFile;
        if (mStreamIndex > 0) {
            result = AudioInfo(info);
        } else if (mAudioOnly) {
            result = AudioInfo(info);
            if (result == kImportResultUnsupportedLayout)
                return result;
            if (result != kImportResultMonoStream)
                result = 0;
        } else {
            // VideoInfo answers kImportResultMonoStream for a clip whose coding it knows. The test
            // below turns that into 0 when the first channel file is not on disk.
            result = VideoInfo(info);
            if (result == kImportResultMonoStream &&
                !ExistsOnDisk(MakeAudioChannelPath(mSegments.front().clip.path, 0, 0, true, false)))
                result = 0;
        }
        if (!info->hasVideo && !info->hasAudio)
            return kImportResultNoContent;
        ClipDocument clip(mSegments.front().clip.path);
        if (clip.root) {
            DOMElement* content = FindChildElement(clip.root, u"ClipContent");
            // A user clip name that only repeats the global clip ID gives way to ClipName.
            std::u16string name = ReadChildText(FindChildElement(content, u"ClipMetadata"), u"UserClipName");
            if (name == ReadChildText(content, u"GlobalClipID"))
                name = ReadChildText(content, u"ClipName");
            // A name of 255 units or more is not cut: displayName then keeps what it held.
            if (name.size() < 255)
                CopyPath(info->displayName, 256, name);
        }
    } catch (const QDR::Exception&) {
        return kImportResultBadFile;
    }
    return result;
}

// Reads the first segment's descriptors into the host's record and into the members that frame
// reading uses. The order matters: the kind decides whether a DV probe runs, the probe may halve
// the frame rate, and the ticks per frame are worked out from the halved rate at the end.
int32_t P2In::VideoInfo(ImportFileInfoRecord* info)
{
    OpenSegment& first = mSegments.front();
    if (!first.videoSource && !OpenVideoFile(first))
        return kImportResultBadFile;
    // 1.
    CopyPath(info->filePath, 1024, first.clip.path);
    // 2.
    if (!first.videoMetadata)
        first.videoMetadata = BuildPartitionMetadata(first.videoReader, first.videoSource);
    auto preface = first.videoMetadata ? S::findPreface(first.videoMetadata) : SharedPtr<S::Preface>();
    if (!preface || preface->essenceContainers().empty() ||
        GenericContainer::RP224UniversalLabels::essenceContainerInfo(preface->essenceContainers().front()).status != 1)
        return kImportResultBadFile;
    // 3.
    auto source = Templates::dynamicCast<S::SourcePackage>(LinkedPackage(first.videoMetadata));
    if (!source)
        return kImportResultChunkMissing;
    if (!HasPictureTrack(source, 3))
        return kImportResultMonoStream;
    auto cdci = Templates::dynamicCast<S::CDCIEssenceDescriptor>(source->descriptor());
    if (!cdci)
        return kImportResultChunkMissing;
    auto coding = cdci->pictureEssenceCoding();
    if (!coding)
        return 9;
    // 4.
    const VideoKind kind = VideoKindOfLabel(coding->toString());
    int32_t result = kImportResultMonoStream;
    // Only a known coding label sets hasVideo and the size, kind and byte count used for reading
    // frames. An unknown one is given the DV25 subtype and result 9, and still goes on through the
    // rate and duration steps.
    if (kind.kind != 0) {
        info->hasVideo = 1;
        info->width = kind.width;
        info->height = kind.height;
        info->subType = kind.subtype;
        info->fieldType = kind.fieldOrder;
        mPixelFormat = kind.nativePixelFormat;
        mKind = kind.kind;
        mFrameBytes = kind.frameBytes;
        mAvcIntra = kind.avcIntraClass != 0;
        mClass100 = kind.avcIntraClass == 2;
        mWidth = kind.width;
        mHeight = kind.height;
        if (mAvcIntra && mDecoder) {
            mDecoder->class100 = mClass100 ? 1 : 0;
            mDecoder->height = mHeight;
            mDecoder->width = mWidth;
            mDecoder->pixelFormat = mPixelFormat;
        }
    } else {
        info->subType = kSubtypeDV25;
        result = 9;
    }
    mSubtype = info->subType;
    // 5.
    const Types::Rational aspect = cdci->aspectRatio().value_or(Types::Rational(4, 3));
    // Chooses between the wide and the normal pixel aspect in PixelAspect. Without an aspect ratio
    // in the descriptor the clip counts as 4:3.
    mWide = aspect.normalised() == Types::Rational(16, 9);
    info->depth = 32;
    info->reserved214 = 1;
    const Types::Rational rate = cdci->sampleRate().value_or(Types::Rational(30000, 1001));
    // A damaged descriptor's edit rate would give a clip of hours at a
    // fraction of a frame a second: card video is recorded at the film,
    // PAL and NTSC rates and their doubles only.
    if (rate.numerator <= 0 || rate.denominator <= 0 || !IsCardEditRate(rate))
        return kImportResultBadFile;
    // Rate and duration share one unit: at 30000/1001 the scale is 30000 and one frame lasts 1001,
    // so 300 frames give a duration of 300300.
    info->videoScale = uint32_t(rate.numerator);
    info->videoSampleSize = uint32_t(rate.denominator);
    // AudioInfo needs this rate to hold a segment's sound to the length of its frames.
    mEditRate = rate;
    // 6.
    int64_t frames = 0;
    // One segment takes its length from the descriptor, then from the picture track's sequence,
    // then 0. Several segments add up their listed lengths, with a negative one counted as 0.
    if (mSegments.size() < 2) {
        std::optional<int64_t> d = cdci->containerDuration();
        if (!d) {
            TrackRef track = FindFirstTrack(source, 3);
            if (track && track->sequence())
                d = track->sequence()->duration();
        }
        frames = d.value_or(0);
    } else {
        for (const OpenSegment& s : mSegments)
            frames += std::max<int64_t>(s.clip.length, 0);
    }
    // Checked by division, so that the product below fits in 32 bits: with a denominator of 1001
    // the limit is 4290676 frames.
    if (frames < 0 || frames > int64_t(UINT32_MAX) / rate.denominator)
        return kImportResultBadFile;
    info->videoDuration = uint32_t(frames * rate.denominator);
    // 7.
    if (!mAvcIntra &&
        (mKind == 1 || mKind == 2 || mKind == 7 || mKind == 8 || rate.numerator == 30000 || rate.numerator == 60000)) {
        // The probe reads and examines a whole frame, so mDvProbed lets it run once per object.
        // Later calls reuse the pack and code byte it found.
        if (!mDvProbed)
            ProbeDv();
        if (mPackFound) {
            info->reserved58 = 1;
            info->pulldownCadence = CadenceCode(mPackWide, mCodeByte);
        }
    }
    // 8.
    if (mPixelFormat == 0x376E7664 || mPixelFormat == 0x37707664 || mPixelFormat == 0x316E7664 ||
        mPixelFormat == 0x31707664) {
        // The rate written inside the DV data is compared with the file's edit rate. When the edit
        // rate is twice as high, two edit units make one host frame, which mFieldsDoubled records.
        DVFrameRate probed = DVFrameRate::Zero;
        {
            // Held for this block only. ProbeDv and ProbeAspect take the same lock themselves and
            // are called outside it.
            QDR::CriticalSectionLock g(ProbeLock());
            CwlVOviHandle raw = nullptr;
            if (ReadNativeFrame(Facts(), first, 0, &raw) == 0 && raw) {
                char* bytes = nullptr;
                mVOviSuite->GetPixels(raw, kCwlVOviAccess_Read, &bytes);
                if (bytes)
                    probed = CDVFrame(reinterpret_cast<const uint8_t*>(bytes), mFrameBytes).FrameRate();
                // bytes points into this frame, so the rate is read out before the frame is
                // disposed of.
                mVOviSuite->DisposeFrame(raw);
            }
        }
        if (mPixelFormat == 0x376E7664 || mPixelFormat == 0x37707664) {
            if (((probed == DVFrameRate::Rate23976 || probed == DVFrameRate::Rate2997) && rate.numerator == 60000) ||
                (probed == DVFrameRate::Rate25 && rate.numerator == 50))
                mFieldsDoubled = true;
        } else if (!mPackFound && probed != DVFrameRate::Zero) {
            info->fieldType = 0;
        }
    }
    // 9.
    if (mLegacySuite && mLegacySuite->RateToTicksPerFrame)
        mLegacySuite->RateToTicksPerFrame(uint32_t(rate.numerator), uint32_t(rate.denominator), &mTicksPerEditUnit);
    // Halves rate and duration together. 600 edit units at 60000/1001 had a duration of 600600;
    // they become scale 30000 and duration 300300, which is 300 frames over the same time.
    if (mFieldsDoubled) {
        info->videoScale = uint32_t(rate.numerator) / 2;
        info->videoDuration /= 2;
    }
    // 10.
    info->alphaType = 6;
    info->reserved50 = 1;
    info->reserved54 = 1;
    // 11.
    if (!mAvcIntra) {
        // Pixel aspect is display width over stored width. A 480-line picture is reckoned with 486
        // lines: at 4:3 that is 648 over 720, or 0.9. A 576-line one gives 768 over 720.
        const int32_t h = mHeight == 480 ? 486 : mHeight;
        info->pixelAspectNum =
            int32_t(double(h) * (double(aspect.numerator) / double(aspect.denominator ? aspect.denominator : 1)));
        info->pixelAspectDen = mWidth;
    } else {
        // Starting values, used until the decoder knows better. At 4 to 3, 1440 stored columns
        // show as 1920.
        if (mAspectNum == 0 || mAspectDen == 0) {
            mAspectNum = mClass100 ? 1 : 4;
            mAspectDen = mClass100 ? 1 : 3;
        }
        // The stream's own aspect is looked for only while the decoder has none, and it replaces
        // the starting values when found.
        if (mDecoder && mDecoder->aspectKnown == 0)
            ProbeAspect();
        if (mDecoder && mDecoder->aspectKnown) {
            mAspectNum = mDecoder->aspectNum;
            mAspectDen = mDecoder->aspectDen;
        }
        info->pixelAspectNum = mAspectNum;
        info->pixelAspectDen = mAspectDen;
    }
    // 12.
    mTicksPerFrame = mTicksPerEditUnit;
    // Works from videoScale, which may have been halved above, while mTicksPerEditUnit was worked
    // out from the file's full rate. The two differ exactly when two edit units make one frame.
    if (mLegacySuite && mLegacySuite->RateToTicksPerFrame)
        mLegacySuite->RateToTicksPerFrame(info->videoScale, uint32_t(rate.denominator), &mTicksPerFrame);
    // Reached when no suite supplied a tick length. At a doubled 50/1 a frame then lasts
    // mTicksPerSecond / 25. ReadFrame divides by this value.
    if (mTicksPerFrame <= 0 && rate.numerator > 0)
        mTicksPerFrame = mTicksPerSecond * rate.denominator / (mFieldsDoubled ? rate.numerator / 2 : rate.numerator);
    // 13.
    return result;
}

// Opens the stream's channel files if needed, fills the sound fields and sizes the buffers for
// LoadBlock. It also trims each segment's audioLength in place, and the segment walk in LoadBlock
// relies on those trimmed lengths.
int32_t P2In::AudioInfo(ImportFileInfoRecord* info)
{
    try {
        // 1.
        if (mStreamIndex > 0 && mSegments.front().videoSource) {
            // A stream above 0 needs no picture files, so video and sound are both closed and the
            // channel files are opened again below.
            for (OpenSegment& s : mSegments) {
                s.videoSource.reset();
                s.videoReader.reset();
                s.audioSource.reset();
                s.audioReader.reset();
                s.audioMetadata.reset();
            }
        }
        // The host switches streams on one object: channel files opened for
        // another stream give way to this stream's.
        if (mSegments.front().audioSource && mAudioStream != mStreamIndex) {
            for (OpenSegment& s : mSegments) {
                s.audioSource.reset();
                s.audioReader.reset();
                s.audioMetadata.reset();
                // Cleared so that a segment whose new channel file cannot be opened does not keep
                // the length of the former stream.
                s.clip.audioLength = 0;
            }
        }
        if (!mSegments.front().audioSource) {
            for (OpenSegment& s : mSegments)
                OpenAudioStream(s, mStreamIndex);
            if (mFileManagerSuite && mFileManagerSuite->SetOpenFileCount)
                mFileManagerSuite->SetOpenFileCount(mFileKey, mStreamIndex, int32_t(mSegments.size()));
        }
        // 2.
        OpenSegment& first = mSegments.front();
        if (!first.audioSource)
            return kImportResultBadFile;
        // 3.
        // Card audio is AES3; sound described otherwise (the WAVE
        // descriptor ffmpeg writes) is a format the importer does not take.
        auto aes3 = FindAes3Descriptor(first.audioMetadata);
        if (!aes3) {
            importers::NoteNotTaken(u"sound described by a WAVE descriptor", kTaken);
            return kImportResultUnsupportedLayout;
        }
        const Types::Rational sampleRate = aes3->audioSamplingRate().value_or(Types::Rational(48000, 1));
        info->hasAudio = 1;
        // A zero denominator is taken as 1, so the rate stays finite.
        mSampleRate = float(sampleRate.numerator) / float(sampleRate.denominator ? sampleRate.denominator : 1);
        info->audioSampleRate = mSampleRate;
        info->audioChannels = int32_t(aes3->channelCount().value_or(1));
        info->reserved219 = 0;
        const uint32_t bits = aes3->quantizationBits().value_or(16);
        info->audioSampleType = bits == 24 ? 4 : 3;
        info->audioAccess = 0;
        // 4. A video segment's audio lasts as long as its frames. A channel
        // file whose length is more samples than the file has bytes for is
        // damaged (the sound is uncompressed).
        // The record is packed: its fields are read by value, never bound to a reference.
        const int32_t channels = info->audioChannels;
        // Bytes of one sample across all channels, at least 1 because it is used as a divisor: 16
        // bits in one channel make 2, 24 bits make 3.
        const uint64_t frameBytes =
            uint64_t(std::max<uint32_t>(bits / 8, 1)) * uint64_t(std::max<int32_t>(channels, 1));
        int64_t total = 0;
        for (OpenSegment& s : mSegments) {
            int64_t length = s.clip.audioLength;
            // The file size is divided instead of the length multiplied, so a huge stated length
            // cannot overflow and slip through the test.
            if (s.audioSource && (length < 0 || uint64_t(length) > s.audioSource->size() / frameBytes))
                return kImportResultBadFile;
            // Nor is it longer than the samples its essence holds: no
            // silence is made up past them.
            if (const int64_t held = HeldSoundBytes(s); held >= 0)
                length = std::min<int64_t>(length, held / int64_t(frameBytes));
            // Applies only to sound beside a video file and once the edit rate is known. 300
            // frames at 30000/1001 last 10.01 seconds, which is 480480 samples at 48000.
            if (s.clip.audioFileFlag == 0 && s.clip.length >= 0 && mEditRate.numerator > 0)
                length = std::min<int64_t>(
                    length, int64_t(SegmentAudioLimit(uint32_t(mEditRate.numerator), uint32_t(mEditRate.denominator),
                                                      uint64_t(s.clip.length), uint32_t(mSampleRate))));
            // Stored back because LoadBlock finds a segment by adding these lengths up. They have
            // to sum to mAudioTotal.
            s.clip.audioLength = length;
            total += length;
        }
        info->audioDuration = total;
        // 5.
        mAudioTotal = total;
        mBytesPerSample = std::max<uint32_t>(bits / 8, 1);
        // The code ConvertSamples reads the bytes by. It follows the byte width, so 24-bit sound
        // is 3 bytes and code 4.
        mSampleCode = mBytesPerSample == 1 ? 2 : mBytesPerSample == 2 ? 3 : mBytesPerSample == 3 ? 4 : 5;
        mBlock.assign(kBlockBytes, 0);
        // One float for each stored sample that fits in the block, so converting a full block
        // cannot run past the end.
        mFloats.assign(kBlockBytes / mBytesPerSample, 0.0f);
        // -1 marks the buffer as empty. It has to be emptied here, since samples from another
        // stream or width would otherwise be handed out for this one.
        mBufferStart = -1;
        mBuffered = 0;
        mAudioPosition = 0;
        // 6.
        const int channel = StreamChannel(mStreamIndex, mAudioOnly ? 1 : 0);
        CopyPath(info->filePath, 1024, MakeAudioChannelPath(first.clip.path, mAudioOnly ? 1 : 0, channel, true, false));
        return AudioChannelFileExists(first.clip.path, mStreamIndex, mAudioOnly ? 1 : 0) ? kImportResultMonoStream : 0;
    } catch (const QDR::Exception&) {
        // May have been set to 1 before the exception, so it is taken back.
        info->hasAudio = 0;
        return kImportResultBadFile;
    }
}

int32_t P2In::DescribePixelFormat(void* index, uint32_t* code)
{
    // A clip offers its own stored format and no other, at index 0. The code is known once
    // VideoInfo has run.
    if (reinterpret_cast<intptr_t>(index) != 0)
        return kImportResultBadIndex;
    std::memcpy(code, &mPixelFormat, 4);
    return 0;
}

int32_t P2In::GetPreferredSize(void* record)
{
    auto* rec = static_cast<ImportFrameSizeRecord*>(record);
    // AVC-Intra offers two sizes. Index 0 is half size with kImportResultAnotherSize, as 720 by
    // 540 for a 1440 by 1080 picture, and index 1 fills in the full size. DV offers the one size
    // that goes with its kind.
    if (mAvcIntra) {
        if (rec->sizeIndex == 0) {
            rec->width = mWidth / 2;
            rec->height = mHeight / 2;
            return kImportResultAnotherSize;
        }
        if (rec->sizeIndex == 1) {
            rec->width = mWidth;
            rec->height = mHeight;
        }
        return kImportResultUnsupported;
    }
    DvSize(mKind, rec->width, rec->height);
    return 0;
}

// ---- frames -----------------------------------------------------------------

size_t P2In::SegmentOfFrame(int64_t editUnit) const
{
    if (mSegments.size() <= 1)
        return 0;
    // Ranges are half open and counted in edit units. With segments of 100 and 50 units, unit 99
    // gives index 0 and unit 100 gives index 1. A unit outside all of them falls back to the first
    // segment.
    for (size_t i = 0; i < mSegments.size(); ++i) {
        const P2ClipSegment& c = mSegments[i].clip;
        if (editUnit >= c.firstFrame && editUnit < c.firstFrame + c.length)
            return i;
    }
    return 0;
}

// Reads one edit unit's stored bytes into a new memory frame. With result 0 the caller owns *raw
// and must dispose of it; with an error code *raw is null. A missing creator or VOvi suite is
// thrown as std::logic_error, not returned, and library exceptions become a code.
int32_t ReadNativeFrame(const FrameFacts& c, OpenSegment& s, int64_t frame, CwlVOviHandle* raw)
{
    if (!c.creator || !c.vovi)
        throw std::logic_error(!c.creator ? "inVOviCreatorSuitePtr != NULL" : "inVOviSuitePtr != NULL");
    *raw = nullptr;
    if (!s.videoSource || !s.videoMetadata)
        return kImportResultNoSuite;
    if (c.creator->CreateMemoryFrame(raw, kCwlVOviAccess_ReadWrite, c.frameBytes, 512) != 0 || !*raw)
        return kImportResultMemory;
    int32_t result = kImportResultChunkMissing;
    try {
        SharedPtr<MXFIO::Reader> reader(new MXFIO::Reader2(s.videoSource, AcquireMxfDictionary(), 65536));
        reader->loadRIP();
        auto data = FirstContainerData(s.videoMetadata);
        PackageRef package = data ? data->linkedPackage() : PackageRef();
        TrackRef track = package ? FindFirstTrack(package, 3) : TrackRef();
        if (data && track && track->sequence()) {
            MXFIO::ContentStorageReader csr(reader, data, true, true, {});
            const int64_t duration = track->sequence()->duration().value_or(0);
            auto er = csr.elementReader(track->trackID(), 0, duration, track->editRate());
            KLV::Packet packet;
            // The first element is taken as one long packet with the edit units lying end to end,
            // so a unit is reached by seeking inside its value and not by stepping through
            // packets.
            if (er && er->nextElement(packet, 0)) {
                // A frame past the end gives the last one and a negative frame gives the first, so
                // a request slightly out of range still shows a picture.
                if (duration > 0 && frame > duration - 1)
                    frame = duration - 1;
                if (frame < 0)
                    frame = 0;
                // The reader's fixed unit size is preferred, and the kind's frame size serves when
                // it reports none. With a unit of 120000 bytes, frame 3 starts at 360000.
                const uint64_t unit = er->editUnitByteCount() ? er->editUnitByteCount() : c.frameBytes;
                packet.value().seek(uint64_t(frame) * unit);
                if (KLV::isEssence(packet.key()) && !packet.value().atEnd()) {
                    char* pixels = nullptr;
                    c.vovi->GetPixels(*raw, kCwlVOviAccess_ReadWrite, &pixels);
                    // A short read counts as a failure, so a half-filled frame is not passed on.
                    if (pixels && packet.value().read(pixels, c.frameBytes) == c.frameBytes)
                        result = 0;
                }
            }
        }
    } catch (const Exceptions::BaseException&) {
        result = kImportResultChunkMissing;
    }
    if (result != 0) {
        // The frame was created before the read, so each failure after that point has to give it
        // back here.
        c.vovi->DisposeFrame(*raw);
        *raw = nullptr;
    }
    return result;
}

// Gathers what the free frame functions need, so that they work without the object. The suites and
// the decoder are plain pointers that the object goes on owning, so the facts must not outlive
// them.
FrameFacts P2In::Facts() const
{
    FrameFacts c;
    c.creator = mCreatorSuite;
    c.vovi = mVOviSuite;
    c.frameBytes = mFrameBytes;
    c.kind = mKind;
    c.pixelFormat = mPixelFormat;
    c.fieldsDoubled = mFieldsDoubled;
    // Null for a DV clip even though a decoder exists, which makes DecodeIntraFrame refuse such
    // facts.
    c.decoder = mAvcIntra ? mDecoder : nullptr;
    PixelAspect(c.aspectNum, c.aspectDen);
    return c;
}

void P2In::PixelAspect(int32_t& num, int32_t& den) const
{
    using namespace qelmediatypes;
    // AVC-Intra uses the aspect settled in VideoInfo. DV takes a fixed one by pixel format, with
    // the wide or normal form by mWide, or else by kind, and a format and kind that match nothing
    // keep the default-built ratio.
    if (mAvcIntra) {
        num = mAspectNum, den = mAspectDen;
        return;
    }
    PixelAspectRatio par;
    if (mPixelFormat == 0x326E7664 || mPixelFormat == 0x356E7664)
        par = mWide ? kPixelAspectRatio_DVNTSCWide : kPixelAspectRatio_DVNTSC;
    else if (mPixelFormat == 0x32707664 || mPixelFormat == 0x35707664)
        par = mWide ? kPixelAspectRatio_DVPALWide : kPixelAspectRatio_DVPAL;
    else if (mKind == 5 || mKind == 6 || mKind == 8)
        par = kPixelAspectRatio_HDAnamorphic1080;
    else if (mKind == 7)
        par = kPixelAspectRatio_DVCProHD;
    num = int32_t(par.GetNumerator());
    den = int32_t(par.GetDenominator());
}

int32_t DeliverDvFrame(const FrameFacts& c, OpenSegment& s, int64_t frame, void** out, int32_t width, int32_t height,
                       uint32_t pixelFormat)
{
    if (!c.creator || !c.vovi)
        throw std::logic_error(!c.creator ? "inVOviCreatorSuitePtr != NULL" : "inVOviSuitePtr != NULL");
    // A DV code returns the stored bytes as they are. BGRA and VUYA go through the DV converter
    // and can be scaled. Anything else is refused before a frame is created.
    const bool converted = pixelFormat == kImportPixelFormat_BGRA || pixelFormat == kImportPixelFormat_VUYA;
    if (!IsDvFormat(pixelFormat) && !converted)
        return kImportResultUnsupported;
    const int32_t num = c.aspectNum, den = c.aspectDen;
    CwlVOviHandle frameOut = nullptr;
    // An aspect term of 0 is passed as 1, so the new frame does not get a ratio with a zero in it.
    if (c.creator->CreatePictureFrame(&frameOut, kCwlVOviAccess_ReadWrite, pixelFormat, width, height, 0, 0,
                                      uint32_t(num ? num : 1), uint32_t(den ? den : 1)) != 0 ||
        !frameOut)
        return kImportResultMemory;
    char* pixels = nullptr;
    c.vovi->GetPixels(frameOut, kCwlVOviAccess_ReadWrite, &pixels);
    Timer timer;
    timer.Start();
    CwlVOviHandle raw = nullptr;
    // frame counts host frames within the segment. With doubled fields two edit units make one, so
    // host frame 10 is read from edit unit 20.
    const int32_t r = ReadNativeFrame(c, s, c.fieldsDoubled ? frame * 2 : frame, &raw);
    timer.Stop();
    if (r != 0) {
        // The output frame already exists when the read fails, so it is given back here and *out
        // stays untouched.
        c.vovi->DisposeFrame(frameOut);
        return r;
    }
    if (TraceOn())
        TraceLine("ReadNativeFrame Complete timer.ElapsedMilliSeconds():" +
                  std::to_string(timer.ElapsedMilliSeconds()));
    char* bytes = nullptr;
    c.vovi->GetPixels(raw, kCwlVOviAccess_Read, &bytes);
    int32_t result = 0;
    if (!pixels || !bytes) {
        result = kImportResultNoSuite;
    } else if (!converted) {
        PX_CopyMemory(pixels, bytes, c.frameBytes);
    } else {
        // The picture is scaled to the output frame's own size, written from
        // its last row up.
        int32_t nativeWidth, nativeHeight, rowBytes = 0;
        DvSize(c.kind, nativeWidth, nativeHeight);
        // Level 4 needs more than half the native width and at least the native height. For 720 by
        // 480 material a 720 by 480 request gets 4 and a 360 by 240 request gets 2.
        const int32_t quality = width > nativeWidth / 2 && height >= nativeHeight ? 4 : 2;
        c.vovi->GetRowBytes(frameOut, &rowBytes);
        const PixelRenderPixelFormat target = FK::BEToPXRPixelFormat(FK::SDKToBEPixelFormat(pixelFormat));
        // Starting at the last row with a negative row step fills the frame upwards. With 480 rows
        // of 2880 bytes the first row goes to byte 1379520. The offset is computed as ptrdiff_t,
        // so a large frame does not overflow 32 bits.
        if (PXR_ConvertDV(bytes, c.frameBytes, c.frameBytes == 120000 ? 0x1000021 : 0x2000021,
                          pixels + ptrdiff_t(height - 1) * rowBytes, -rowBytes, target, width, height, quality) != 0)
            result = kImportResultNoSuite;
    }
    // The stored frame is finished with on both outcomes. The output frame passes to the caller
    // only on success.
    c.vovi->DisposeFrame(raw);
    if (result != 0)
        c.vovi->DisposeFrame(frameOut);
    else
        *out = frameOut;
    return result;
}

// Reads the stored frame and decodes it into a new picture frame at full or half size. The caller
// owns *out when the result is 0; otherwise *out is not written and both frames have been disposed
// of.
int32_t DecodeIntraFrame(const FrameFacts& c, OpenSegment& s, int64_t frame, void** out, bool fullSize)
{
    if (!c.creator || !c.vovi)
        throw std::logic_error(!c.creator ? "inVOviCreatorSuitePtr != NULL" : "inVOviSuitePtr != NULL");
    if (!c.decoder)
        return kImportResultNoSuite;
    const int divider = fullSize ? 1 : 2;
    const int32_t num = c.aspectNum, den = c.aspectDen;
    CwlVOviHandle frameOut = nullptr;
    // The size comes from the decoder's fields, so OpenFile or VideoInfo must have set those
    // before a frame is asked for.
    if (c.creator->CreatePictureFrame(&frameOut, kCwlVOviAccess_ReadWrite, c.pixelFormat, c.decoder->width / divider,
                                      c.decoder->height / divider, 0, 0, uint32_t(num ? num : 1),
                                      uint32_t(den ? den : 1)) < 0 ||
        !frameOut)
        return kImportResultNoInstance;
    CwlVOviHandle raw = nullptr;
    const int32_t r = ReadNativeFrame(c, s, frame, &raw);
    if (r != 0) {
        c.vovi->DisposeFrame(frameOut);
        return r;
    }
    char* pixels = nullptr;
    char* bytes = nullptr;
    c.vovi->GetPixels(frameOut, kCwlVOviAccess_ReadWrite, &pixels);
    c.vovi->GetPixels(raw, kCwlVOviAccess_Read, &bytes);
    const int32_t result = AVCIDecodeFrame(frame, c.decoder, reinterpret_cast<const uint8_t*>(bytes), c.frameBytes,
                                           pixels, fullSize ? 1 : 0);
    c.vovi->DisposeFrame(raw);
    if (result != 0)
        c.vovi->DisposeFrame(frameOut);
    else
        *out = frameOut;
    return result;
}

void P2In::ProbeDv()
{
    QDR::CriticalSectionLock g(ProbeLock());
    // Set before the read, so a clip whose first frame cannot be read is not probed again on each
    // information call.
    mDvProbed = true;
    if (mSegments.empty())
        return;
    CwlVOviHandle raw = nullptr;
    if (ReadNativeFrame(Facts(), mSegments.front(), 0, &raw) != 0 || !raw)
        return;
    char* bytes = nullptr;
    mVOviSuite->GetPixels(raw, kCwlVOviAccess_Read, &bytes);
    if (bytes) {
        CDVFrame dv(reinterpret_cast<const uint8_t*>(bytes), mFrameBytes);
        bool wide = false;
        mPackFound = dv.WideProbe(wide);
        // Kind 5 counts as wide whatever the data says. For the other kinds the flag read from the
        // frame decides.
        mPackWide = mKind == 5 ? true : wide;
        mCodeByte = dv.CodeByte();
    }
    mVOviSuite->DisposeFrame(raw);
}

void P2In::ProbeAspect()
{
    QDR::CriticalSectionLock g(ProbeLock());
    // ReadNativeFrame throws when a suite is missing, so that case is turned away here.
    if (mSegments.empty() || !mDecoder || !mVOviSuite || !mCreatorSuite)
        return;
    OpenSegment* segment = &mSegments.front();
    // Looks for the segment that starts the clip and has frames in it, and falls back to the first
    // in the list.
    for (OpenSegment& s : mSegments)
        if (s.clip.firstFrame == 0 && s.clip.length != 0) {
            segment = &s;
            break;
        }
    try {
        CwlVOviHandle raw = nullptr;
        if (ReadNativeFrame(Facts(), *segment, 0, &raw) != 0 || !raw)
            return;
        char* bytes = nullptr;
        mVOviSuite->GetPixels(raw, kCwlVOviAccess_Read, &bytes);
        // The answer goes into the decoder itself, so callers look at aspectKnown afterwards
        // instead of at a result.
        if (bytes)
            AVCIReadAspectRatio(mDecoder, reinterpret_cast<const uint8_t*>(bytes), mFrameBytes);
        mVOviSuite->DisposeFrame(raw);
    } catch (const std::exception& e) {
        // A failed probe is traced and otherwise ignored: the starting aspect stays in use and the
        // open goes on.
        if (zereviz::debug::TraceEnabled("Corvix", 7, true))
            zereviz::debug::Trace(zereviz::debug::FormatTraceLine(
                "Corvix", 7, std::string("Exception in GetDummyFirstFrame(): ") + e.what()));
    }
}

// Turns the request time into a host frame number by whole division, so with 100 ticks per frame a
// time of 250 is frame 2. It tries the host's cache, then finds the segment and reads. The cache
// is asked and filled with this same number, which has to stay so for a cached frame to be found
// again.
int32_t P2In::ReadFrame(void*, void* requestRecord)
{
    auto* req = static_cast<ImportGetFrameRequest*>(requestRecord);
    if (!req || !req->outFrame)
        return kImportResultGeneric;
    // Declared before the cache and files are touched, so that CloseFile leaves the object alone
    // until this call returns by whatever path.
    BusyScope busy(mBusy);
    // 1.
    const int64_t frame = mTicksPerFrame > 0 ? req->time / mTicksPerFrame : 0;
    if (TraceOn())
        TraceLine("OnGetSourceVideo frameNum:" + std::to_string(frame));
    Timer timer;
    timer.Start();
    // 2.
    if (mCacheSuite && mCacheSuite->FindFrame &&
        mCacheSuite->FindFrame(mFileKey, mStreamIndex, frame, req->formatCount,
                               reinterpret_cast<const CwlVOviCacheFormat*>(req->formats), req->outFrame, 0, 0) >= 0)
        return 0;
    // 3.
    const int64_t editUnit = mFieldsDoubled ? frame * 2 : frame;
    if (mSegments.empty())
        return kImportResultNoSuite;
    OpenSegment& s = mSegments[SegmentOfFrame(editUnit)];
    // A segment whose file is closed is opened again on demand.
    if (!s.videoSource)
        OpenVideoFile(s);
    if (!s.videoSource)
        return kImportResultNoSuite;
    // Segment starts are in edit units, so they are halved for doubled fields. Host frame 130 is
    // edit unit 260; in a segment that starts at 200 it becomes 130 - 100 = 30, which
    // DeliverDvFrame doubles to 60, the unit wanted.
    const int64_t inSegment = frame - (mFieldsDoubled ? s.clip.firstFrame / 2 : s.clip.firstFrame);
    // 4. An entry's 0 asks for the clip's own value.
    ImportFrameFormat wanted{0, 0, 0};
    // Only the first format on the request's list is followed.
    if (req->formats && req->formatCount > 0)
        wanted = req->formats[0];
    int32_t result;
    void* out = nullptr;
    if (mAvcIntra) {
        // Half size is decoded only when both sides match it exactly. Any other wanted size gets
        // the full picture.
        const bool full = !(wanted.width == mWidth / 2 && wanted.height == mHeight / 2);
        result = DecodeIntraFrame(Facts(), s, inSegment, &out, full);
    } else {
        int32_t w, h;
        DvSize(mKind, w, h);
        result =
            DeliverDvFrame(Facts(), s, inSegment, &out, wanted.width ? wanted.width : w,
                           wanted.height ? wanted.height : h, wanted.pixelFormat ? wanted.pixelFormat : mPixelFormat);
    }
    // 5.
    if (result == 0 && out) {
        *req->outFrame = out;
        if (mCacheSuite && mCacheSuite->AddFrame)
            mCacheSuite->AddFrame(mFileKey, mStreamIndex, out, frame, 0, 0);
    }
    // 6.
    timer.Stop();
    if (TraceOn())
        TraceLine("OnGetSourceVideo Complete timer.ElapsedMilliSeconds():" +
                  std::to_string(timer.ElapsedMilliSeconds()));
    return result;
}

// Hands the host an importer that holds its own segment copies and so does not read through this
// object's sources. If one segment cannot be opened the whole call fails, and the copies made so
// far free themselves.
int32_t P2In::CreateAsyncImporter(void* recordPointer)
{
    auto* record = static_cast<ImportAsyncImporterRecord*>(recordPointer);
    try {
        // 1. Copies of the segments, each over its own data source.
        std::vector<std::unique_ptr<OpenSegment>> copies;
        for (const OpenSegment& s : mSegments) {
            auto copy = std::make_unique<OpenSegment>();
            copy->clip = s.clip;
            // The parsed metadata is shared between the copy and the original. It is built again
            // below only when the original has none.
            copy->videoMetadata = s.videoMetadata;
            try {
                copy->videoSource = DataSourceRef(new Mxf::DataIO::File::FileDataSource(s.clip.path, -1, true));
                copy->videoReader = SharedPtr<Mxf::MXFIO::Reader>(
                    new Mxf::MXFIO::Reader2(copy->videoSource, AcquireMxfDictionary(), 65536));
                copy->videoReader->loadRIP();
                if (!copy->videoMetadata)
                    copy->videoMetadata = BuildPartitionMetadata(copy->videoReader, copy->videoSource);
            } catch (...) {
                return kImportResultBadFile;
            }
            copies.push_back(std::move(copy));
        }
        // 2 to 4.
        auto importer = std::make_unique<AsyncP2In>();
        importer->Initialize(std::move(copies), importers::GetBasicSuite(GetStdParms()), *this);
        record->entry = &AsyncP2In::Entry;
        // release gives the object up to the record, so from here on it is not freed by this code.
        // It is cast to its AsyncImporter base first, so the stored address is that of the base.
        record->importer =
            reinterpret_cast<ImportAsyncImporter*>(static_cast<Importer::AsyncImporter*>(importer.release()));
        return 0;
    } catch (const QDR::Exception&) {
        return kImportResultBadFile;
    }
}

// ---- audio ------------------------------------------------------------------

int32_t P2In::LoadBlock(int64_t position)
{
    // Refills the buffer with samples that start at position, taken from one segment. mBufferStart
    // and mBuffered change together only after a successful read, so they describe what mFloats
    // holds.
    int64_t count = kBlockBytes / mBytesPerSample;
    // 1. The block never reaches the clip's last sample frame.
    if (position + count >= mAudioTotal)
        count = mAudioTotal - position - 1;
    // With a total of 1000 samples a load at 0 gets at most 999 and a load at 999 gets none, so
    // ReadAudioAt fills the last sample with silence.
    if (count <= 0)
        return kImportResultNoSamples;
    // 2.
    size_t index = 0;
    int64_t start = 0;
    // Finds the segment by adding up lengths. With segments of 1000 and 500 samples, position 1200
    // lies in the second one, 200 samples in. The walk stops at the last segment even if the
    // position is beyond it, and the count below then comes out at zero or less.
    while (index + 1 < mSegments.size() && position >= start + mSegments[index].clip.audioLength) {
        start += mSegments[index].clip.audioLength;
        ++index;
    }
    OpenSegment& s = mSegments[index];
    const int64_t within = position - start;
    // A block ends with its segment, so the next one starts where this one ends.
    count = std::min<int64_t>(count, s.clip.audioLength - within);
    if (count <= 0)
        return kImportResultNoSamples;
    // Opened on demand in the same way as at the start: stream 0 goes through OpenVideoFile and a
    // higher stream straight to its channel file.
    if (!s.audioSource) {
        if (mStreamIndex < 1)
            OpenVideoFile(s);
        else
            OpenAudioStream(s, mStreamIndex);
    }
    if (!s.audioSource)
        return kImportResultNoSuite;
    // 3.
    uint64_t delivered = 0;
    try {
        SharedPtr<MXFIO::Reader> reader(new MXFIO::Reader2(s.audioSource, AcquireMxfDictionary(), 65536));
        reader->loadRIP();
        auto data = FirstContainerData(s.audioMetadata);
        PackageRef package = data ? data->linkedPackage() : PackageRef();
        TrackRef track = package ? FindNthSoundTrack(package, 0, 3) : TrackRef();
        if (data && track) {
            MXFIO::ContentStorageReader csr(reader, data, true, true, {});
            const int64_t duration = track->sequence() ? track->sequence()->duration().value_or(0) : 0;
            auto er = csr.elementReader(track->trackID(), 0, duration, track->editRate());
            KLV::Packet packet;
            if (er && er->nextElement(packet, 0)) {
                // The sound is uncompressed, so a sample's place is its number times its width:
                // 200 samples of 3 bytes are 600 bytes in.
                packet.value().seek(uint64_t(within) * mBytesPerSample);
                if (KLV::isEssence(packet.key()) && !packet.value().atEnd())
                    delivered = packet.value().read(mBlock.data(), uint64_t(count) * mBytesPerSample) / mBytesPerSample;
            }
        }
    } catch (const Exceptions::BaseException&) {
        // Empties the buffer, because mBlock may have been partly overwritten. The -1 differs from
        // kImportResultNoSamples, so ReadAudioAt reports an error and does not fill with silence.
        mBuffered = 0;
        return -1;
    }
    // 4.
    if (delivered == 0)
        return kImportResultNoSamples;
    // A read may bring fewer samples than asked for. Only the whole samples delivered are
    // converted and counted, and the next load starts after them.
    ConvertSamples(mSampleCode, mBlock.data(), size_t(delivered), mFloats.data());
    mBufferStart = position;
    mBuffered = uint32_t(delivered);
    return 0;
}

int32_t P2In::ReadAudioAt(int64_t position, uint32_t requested, float** buffers)
{
    BusyScope busy(mBusy);
    // Only the first buffer is filled, so it is the one that must be there.
    if (!buffers || !buffers[0])
        return kImportResultGeneric;
    // 1.
    if (position < 0)
        position = mAudioPosition;
    // 2.
    if (position < 0 || position > mAudioTotal)
        return kImportResultGeneric;
    // The clip's end limits what is read, not what is returned: the part of the request past the
    // end is zeroed below.
    int64_t count = requested;
    if (position + count >= mAudioTotal)
        count = mAudioTotal - position;
    // 3.
    int64_t done = 0;
    // Copies what the buffer holds and loads more when it runs out. 20000 samples of 2 bytes from
    // position 0 take a block of 16384 and then 3616 from the next. A successful load holds at
    // least the sample at its position, so each turn makes progress.
    while (done < count) {
        const int64_t at = position + done;
        if (mBufferStart >= 0 && at >= mBufferStart && at < mBufferStart + mBuffered) {
            const int64_t n = std::min<int64_t>(count - done, mBufferStart + mBuffered - at);
            std::memcpy(buffers[0] + done, mFloats.data() + (at - mBufferStart), size_t(n) * sizeof(float));
            done += n;
            continue;
        }
        const int32_t r = LoadBlock(at);
        // Running out of samples is not an error here: the rest of the request becomes silence and
        // the call succeeds.
        if (r == kImportResultNoSamples)
            break;
        if (r != 0) {
            // After a failed read there is no position to go on from, so a following request
            // without one is refused.
            mAudioPosition = -1;
            return r;
        }
    }
    // 4.
    std::fill(buffers[0] + done, buffers[0] + requested, 0.0f);
    // 5.
    const int64_t reached = position + done;
    // At the end the position becomes -1. A later request that passes a negative position then
    // fails, until a read at a real position sets it again.
    mAudioPosition = reached >= mAudioTotal ? -1 : reached;
    return 0;
}

int32_t P2In::ReadAudio(void*, void* requestRecord)
{
    auto* req = static_cast<ImportAudioRequest*>(requestRecord);
    if (!req)
        return kImportResultGeneric;
    return ReadAudioAt(req->position, req->frameCount, req->buffers);
}

int32_t P2In::ResetAudio()
{
    // Restarts only the sequence of ReadNextAudio. mAudioPosition and the buffer stay, so samples
    // already loaded can be used again.
    mSequentialPosition = 0;
    return 0;
}

int32_t P2In::ReadNextAudio(void* requestRecord)
{
    auto* req = static_cast<ImportAudioRequest*>(requestRecord);
    if (!req)
        return kImportResultGeneric;
    // Reads from a position of its own, because ReadAudio at arbitrary places moves
    // mAudioPosition. Afterwards it takes over where the read ended, which is -1 once the end has
    // been reached.
    const int32_t r = ReadAudioAt(mSequentialPosition, req->frameCount, req->buffers);
    mSequentialPosition = mAudioPosition;
    return r;
}

// ---- clip XML -----------------------------------------------------------------

namespace {

// Text into an 8-bit field, cut with its NUL.
void CopyText(char* field, size_t capacity, const std::u16string& text)
{
    importers::CopyNarrowText(field, capacity, zereviz::utility::UTF16to8(text));
}

std::u16string Wide(const char* field, size_t capacity)
{
    // strnlen stops at the field's end, so a field filled to the last byte without a NUL is not
    // read past.
    return zereviz::utility::UTF8to16(std::string(field, strnlen(field, capacity)));
}

} // namespace

int32_t P2In::GetTimecode(void* recordPointer)
{
    // Fills two sets of fields: the alternate reel, timecode and rate from the clip XML, and the
    // recorded start timecode and rate from the MXF metadata. The second set stands in for
    // alternate values that the XML does not have.
    auto* rec = static_cast<ImportCardTimecodeRecord*>(recordPointer);
    if (!rec || mSegments.empty())
        return 0;
    try {
        // 1.
        ClipDocument clip(mSegments.front().clip.path);
        if (!clip.root)
            return 0;
        // Says whether the XML had a place for the alternate timecode. If not, the file's own
        // start timecode is copied there at the end.
        bool userFound = false;
        if (DOMElement* user = FindPath(clip.root, u"UserArea/TollanCutwellProContent")) {
            CopyText(rec->orgReel, sizeof rec->orgReel, ReadChildText(user, u"OrgReel"));
            CopyText(rec->altReel, sizeof rec->altReel, ReadChildText(user, u"AltReel"));
            CopyText(rec->altTimecode, sizeof rec->altTimecode, ReadChildText(user, u"AltTimecode"));
            CopyText(rec->logComment, sizeof rec->logComment, ReadChildText(user, u"LogComment"));
            int64_t sampleSize = 0, scale = 0;
            ReadChildInt64(user, u"AltSampleSize", sampleSize);
            ReadChildInt64(user, u"AltScale", scale);
            rec->altSampleSize = int32_t(sampleSize);
            rec->altScale = int32_t(scale);
            userFound = true;
        } else {
            rec->altSampleSize = 0;
            rec->altScale = 0;
            // Without a user area the XML's own start timecode serves as the alternate one. It
            // brings no rate, so both rate fields stay 0 and are filled from the file's rate
            // below.
            if (DOMElement* video = FindPath(clip.root, u"ClipContent/EssenceList/Video");
                video && FindChildElement(video, u"StartTimecode")) {
                CopyText(rec->altTimecode, sizeof rec->altTimecode, ReadChildText(video, u"StartTimecode"));
                userFound = true;
            }
        }
        // 2.
        OpenSegment& first = mSegments.front();
        const bool audio = mStreamIndex > 0 || mAudioOnly;
        MetadataRef metadata = audio ? first.audioMetadata : first.videoMetadata;
        // Sound streams use the channel file's metadata as it stands. For video it is built now if
        // it is missing, and kept for later calls.
        if (!metadata && !audio && first.videoReader && first.videoSource)
            metadata = first.videoMetadata = BuildPartitionMetadata(first.videoReader, first.videoSource);
        Mxf::Types::Rational trackRate(30000, 1001);
        auto component = FindTimecodeComponent(metadata, trackRate);
        // 3.
        const int base = component ? component->roundedTimecodeBase() : 0;
        const bool drop = component && component->dropFrame();
        // These defaults, 30000/1001 with drop-frame counting, hold when there is no timecode
        // component or its base is not listed below.
        int32_t num = 30000, den = 1001;
        qelmediatypes::TimeDisplay display = qelmediatypes::kTimeDisplay_2997DropTimecode;
        // The base is a whole number, so it cannot tell 24 from 23.976. Bases 24, 30 and 60 are
        // read as the 1001 rates, 25 and 50 as exact ones.
        switch (base) {
        case 24: num = 24000, den = 1001, display = qelmediatypes::kTimeDisplay_23976Timecode; break;
        case 25: num = 25, den = 1, display = qelmediatypes::kTimeDisplay_25Timecode; break;
        case 30:
            display =
                drop ? qelmediatypes::kTimeDisplay_2997DropTimecode : qelmediatypes::kTimeDisplay_2997NonDropTimecode;
            break;
        case 50: num = 50, den = 1, display = qelmediatypes::kTimeDisplay_50Timecode; break;
        case 60:
            num = 60000, den = 1001;
            display =
                drop ? qelmediatypes::kTimeDisplay_5994DropTimecode : qelmediatypes::kTimeDisplay_5994NonDropTimecode;
            break;
        default: break;
        }
        rec->rateNumerator = num;
        rec->rateDenominator = den;
        // A sample size of 0 means that no alternate rate was stored, so the file's own rate is
        // put in both fields.
        if (rec->altSampleSize == 0) {
            rec->altSampleSize = den;
            rec->altScale = num;
        }
        // 4.
        if (component) {
            // The start timecode is a frame count, so it becomes a time through the ticks of one
            // frame. At base 30 without drop a count of 108000 is 3600 seconds of timecode, or
            // 01:00:00:00.
            const int64_t ticksPerFrame = mTicksPerSecond * den / num;
            const qelmediatypes::FrameRate rate = qelmediatypes::FrameRate::Create(ticksPerFrame);
            const QDR::Timecode tc(qelmediatypes::TickTime::TicksToTime(component->startTimecode() * ticksPerFrame),
                                   rate, display);
            const std::u16string text = tc.GetString();
            CopyText(rec->timecode, sizeof rec->timecode, text);
            if (!userFound)
                CopyText(rec->altTimecode, sizeof rec->altTimecode, text);
        }
        return 0;
    } catch (...) {
        return 12; // the clip XML or the file could not be read
    }
}

int32_t P2In::SetTimecode(void* recordPointer)
{
    // Writes the alternate fields into the user area that GetTimecode reads first. The recorded
    // timecode and rate in the record are not stored. A clip without a readable XML is answered
    // with 0 and no file is made for it.
    auto* rec = static_cast<ImportCardTimecodeRecord*>(recordPointer);
    if (!rec || mSegments.empty())
        return 0;
    const Path xml = MakeClipXmlPath(mSegments.front().clip.path, true, false, u"XML");
    ClipDocument clip(mSegments.front().clip.path);
    if (!clip.root)
        return 0;
    // Finds the named child or appends a new one, so a clip without the user area gains it while
    // one that has it keeps its other content.
    auto child = [&](DOMElement* parent, const char16_t* name) {
        DOMElement* e = FindChildElement(parent, name);
        if (!e) {
            e = clip.document->createElement(reinterpret_cast<const XMLCh*>(name));
            parent->appendChild(e);
        }
        return e;
    };
    DOMElement* user = child(child(clip.root, u"UserArea"), u"TollanCutwellProContent");
    SetChildText(user, u"OrgReel", Wide(rec->orgReel, sizeof rec->orgReel));
    SetChildText(user, u"AltReel", Wide(rec->altReel, sizeof rec->altReel));
    SetChildText(user, u"AltTimecode", Wide(rec->altTimecode, sizeof rec->altTimecode));
    SetChildText(user, u"AltSampleSize", zereviz::utility::UTF8to16(std::to_string(rec->altSampleSize)));
    SetChildText(user, u"AltScale", zereviz::utility::UTF8to16(std::to_string(rec->altScale)));
    SetChildText(user, u"LogComment", Wide(rec->logComment, sizeof rec->logComment));
    // Changes up to this point are in memory only. The path is built with the same arguments as in
    // ClipDocument, so the file that was read is the one written.
    SaveClipXml(clip.document, xml);
    return 0;
}

int32_t P2In::GetCreationTime(void* record)
{
    auto* rec = static_cast<ImportCreationTimeRecord*>(record);
    if (!rec || mSegments.empty())
        return 16;
    ClipDocument clip(mSegments.front().clip.path);
    if (!clip.root)
        return 16;
    const std::u16string text = ReadChildText(FindPath(clip.root, u"ClipContent/ClipMetadata/Access"), u"CreationDate");
    std::vector<std::string> parts;
    std::string part;
    // Cuts the text at each hyphen, T and colon. Empty pieces are dropped and characters beyond
    // ASCII become a question mark, which ends a number.
    for (char16_t c : text) {
        if (c == u'-' || c == u'T' || c == u':') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c < 128 ? char(c) : '?');
        }
    }
    if (!part.empty())
        parts.push_back(part);
    // Year, month, day, hour, minute and second must all be there, or the record is left as it
    // was.
    if (parts.size() < 6)
        return 16;
    auto number = [](const std::string& s) {
        uint32_t v = 0;
        size_t i = 0;
        // Stops at the first character that is not a digit, so a last piece such as 07+09 gives 7
        // and a fraction of a second is dropped. A piece without leading digits gives 0.
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
            v = v * 10 + uint32_t(s[i] - '0');
        return v;
    };
    rec->year = int32_t(number(parts[0]));
    rec->month = int32_t(number(parts[1]));
    rec->day = int32_t(number(parts[2]));
    rec->hour = int32_t(number(parts[3]));
    rec->minute = int32_t(number(parts[4]));
    rec->seconds = double(number(parts[5]));
    return 0;
}

namespace {

std::string Utf8(const XMLCh* text)
{
    return text ? zereviz::utility::UTF16to8(reinterpret_cast<const char16_t*>(text)) : std::string();
}

// Elements with elements inside as headings, the others as "name: text".
void AppendTree(const DOMElement* parent, int level, std::string& out)
{
    for (const xercesc::DOMNode* n = parent->getFirstChild(); n; n = n->getNextSibling()) {
        if (n->getNodeType() != xercesc::DOMNode::ELEMENT_NODE)
            continue;
        const auto* e = static_cast<const DOMElement*>(n);
        // Only element children count. The white space between tags is text and does not turn an
        // entry into a heading.
        bool nested = false;
        for (const xercesc::DOMNode* c = e->getFirstChild(); c && !nested; c = c->getNextSibling())
            nested = c->getNodeType() == xercesc::DOMNode::ELEMENT_NODE;
        if (nested) {
            // Headings are not indented; the level shows only in the lines beneath them.
            out += "\n" + Utf8(e->getTagName()) + ":\n";
            AppendTree(e, level + 1, out);
        } else {
            // Four spaces a level up to level 5, which makes 20. Deeper entries stay at 20.
            out += level > 5 ? std::string(20, ' ') : std::string(size_t(4 * level), ' ');
            // Only the first child's value is shown, and an element without children gives an
            // empty value after its name.
            const xercesc::DOMNode* text = e->getFirstChild();
            out += Utf8(e->getTagName()) + ": " + (text ? Utf8(text->getNodeValue()) : std::string()) + "\n";
        }
    }
}

} // namespace

int32_t P2In::GetInfoText(void* record)
{
    auto* rec = static_cast<ImportInfoTextRecord*>(record);
    if (!rec || !rec->text || mSegments.empty())
        return 0;
    ClipDocument clip(mSegments.front().clip.path);
    // Missing XML or metadata leaves the host's text buffer untouched and still answers 0.
    const DOMElement* metadata = clip.root ? FindPath(clip.root, u"ClipContent/ClipMetadata") : nullptr;
    if (!metadata)
        return 0;
    std::string text =
        "\n" + importers::LocalizedNarrow("$$$/Framewell/Importers/P2In/kResAnalysisDetailscaption=MXF File details:") +
        "\n";
    AppendTree(metadata, 0, text);
    // The whole tree is built in memory and cut to the size of the host's buffer only here.
    importers::CopyNarrowText(rec->text, kImportInfoTextBytes, text);
    return 0;
}

} // namespace P2In

// Stands outside the namespace and names the class in full. The four letters are the same as in
// kFileTypeMxf.
CWL_IMPORT_PLUGIN(P2In::P2In, 'M', 'X', 'F', ' ')
