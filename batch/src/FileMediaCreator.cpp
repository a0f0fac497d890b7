// The file media creator and the linked-media creator hook.
#include "batch/FileMediaCreator.h"

#include "BE/Media.h"
#include "IngestHost/ImportedFileServices.h"
#include "IngestHost/SourceMetadata.h"
#include "QDR/Exceptions.h"
#include "qelmediatypes/Timecode.h"
#include "transcodecore/FootageOverrideSettings.h"
#include "transcodecore/MediaHelpers.h"

namespace QVTBatch {

namespace {

using zereviz::UTF16String;

// The queue file's keys of a file media creator.
const BE::Key& KeySourceFilePath()
{
    // Each key is built once, on the first call, and the same object is returned from then on.
    static const BE::Key k = QDR::ImmutableString::CreateDynamic(std::string_view("SourceFilePath"));
    return k;
}
const BE::Key& KeyFootageOverrideSettings()
{
    static const BE::Key k = QDR::ImmutableString::CreateDynamic(std::string_view("FootageOverrideSettings"));
    return k;
}
const BE::Key& KeySummary1()
{
    static const BE::Key k = QDR::ImmutableString::CreateDynamic(std::string_view("Summary1"));
    return k;
}
const BE::Key& KeySummary2()
{
    static const BE::Key k = QDR::ImmutableString::CreateDynamic(std::string_view("Summary2"));
    return k;
}

// The settings are held as plain QDRUnknown, while the sequence builder wants the typed class;
// both places that build a sequence convert here.
QDR::InterfaceRef<TranscodeCore::FootageOverrideSettings> OverridesOf(const QDR::InterfaceRef<QDR::QDRUnknown>& s)
{
    return QDR::QueryInterfaceRef<TranscodeCore::FootageOverrideSettings>(s.Get_NoThrow());
}

// Held process-wide; released when the library unloads.
std::shared_ptr<HLCreatorFunction>& InstalledHLCreator()
{
    static std::shared_ptr<HLCreatorFunction> sFunction;
    return sFunction;
}

} // namespace

// Listeners attach to this station, not to that of the media information, so they stay attached
// when the source is closed and opened again.
FileMediaCreator::FileMediaCreator() : mStation(QDR::StationRegistry::RegisterUniqueStation()) {}

FileMediaCreator::~FileMediaCreator()
{
    // Takes this object off the media information's station; otherwise a later message could reach
    // a deleted listener.
    ReleaseMedia();
    QDR::StationRegistry::DisposeStation(mStation);
}

void FileMediaCreator::Create(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<IMediaCreator*>(new FileMediaCreator));
}

// Relaxed order is enough, since whoever adds a reference already holds one.
uint32_t FileMediaCreator::AddRef() { return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t FileMediaCreator::Release()
{
    // fetch_sub returns the earlier count, hence the minus 1. The acquire-release order lets the
    // deleting thread see what other threads wrote before they let go.
    const uint32_t left = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    // Returns the local value, because the object and its counter may be gone by now.
    return left;
}

QDR::Result FileMediaCreator::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return kResultNotSupported;
    // The implementation ID is answered with the IMediaCreator face. MediaBorrow relies on this
    // when it casts the untyped pointer back, so the two must change together.
    if (iid == IMediaCreator::kIID || iid == kIID_FileMediaCreatorImpl || iid == QDR::QDRUnknown::kIID)
        *out = static_cast<IMediaCreator*>(this);
    else if (iid == BE::ISerializeable::kIID)
        *out = static_cast<BE::ISerializeable*>(this);
    else {
        *out = nullptr;
        return kResultNotSupported;
    }
    AddRef();
    return QDR::kSuccess;
}

QDR::Result FileMediaCreator::GetMedia(bool, BE::Deprecated::IMediaInfoRef& outInfo, Kvx::BinaryData& outData,
                                       BE::ISequenceRef& outSequence)
{
    QDR::CriticalSectionLock lock(mLock);
    // Opens the source if it is closed and does nothing if it is open. The result can be ignored:
    // a failure leaves mMediaInfo empty, which the return line reports.
    CreateMediaInfo();
    // The change message may not have come yet (or came before the listener
    // was added): a sequence of the provisional information would have its
    // placeholder length.
    if (RebuildWhenReady())
        QDR::StationUtils::PostMessageToUIThread(mStation, MediaInfoPendingStatusChangedMessage());
    outInfo = mMediaInfo;
    outData = mMediaData;
    outSequence = mSequence;
    return mMediaInfo ? QDR::kSuccess : kBatchNoMediaInfo;
}

Kvx::BinaryData FileMediaCreator::GetSourceXMP()
{
    QDR::CriticalSectionLock lock(mLock);
    BatchTrace("Source XMP read:\n" +
               (mSourceXMP.empty() ? std::string("NULL") : std::string(mSourceXMP.begin(), mSourceXMP.end())));
    return mSourceXMP;
}

UTF16String FileMediaCreator::GetSourceName()
{
    QDR::CriticalSectionLock lock(mLock);
    return mSourcePath;
}

QDR::InterfaceRef<QDR::QDRUnknown> FileMediaCreator::GetFootageOverrideSettings()
{
    QDR::CriticalSectionLock lock(mLock);
    return mFootageOverrideSettings;
}

void FileMediaCreator::SetFootageOverrideSettings(QDR::InterfaceRef<QDR::QDRUnknown> settings)
{
    QDR::CriticalSectionLock lock(mLock);
    mFootageOverrideSettings = std::move(settings);
    // CreateMediaInfo returns at once while media is held, so without this release the new
    // settings would not reach the sequence.
    ReleaseMedia();
    CreateMediaInfo();
}

QDR::Result FileMediaCreator::Clone(QDR::InterfaceRef<IMediaCreator>& out)
{
    QDR::CriticalSectionLock lock(mLock);
    QDR::InterfaceRef<FileMediaCreator> clone(new FileMediaCreator);
    // The clone has no path yet, so this only stores the settings and opens no file. The settings
    // object is shared with the clone, not copied.
    clone->SetFootageOverrideSettings(mFootageOverrideSettings);
    {
        QDR::CriticalSectionLock cloneLock(clone->mLock);
        clone->mSourcePath = mSourcePath;
    }
    clone->ReleaseMedia();
    // Opens the source once to fill in the summaries, source note, start time and open result. All
    // of these stay when the media is released again.
    const QDR::Result result = clone->CreateMediaInfo();
    // Described; the clone's source opens again when one of its items runs.
    clone->ReleaseMedia();
    // The clone is handed out even if its source could not be opened; the result tells the caller
    // which case it is.
    out = QDR::InterfaceRef<IMediaCreator>(static_cast<IMediaCreator*>(clone.Get_NoThrow()));
    return result;
}

QDR::InterfaceRef<IMediaCreator> FileMediaCreator::GetSelf()
{
    return QDR::InterfaceRef<IMediaCreator>(static_cast<IMediaCreator*>(this));
}

QDR::StationID FileMediaCreator::MediaInfoStation() const
{
    // Without media information the ID is a default one, so callers use this only while mMediaInfo
    // is set.
    return mMediaInfo ? mMediaInfo->GetStationName() : QDR::StationID();
}

void FileMediaCreator::BuildSummaries(const BE::IMasterClipRef& clip)
{
    const int32_t display = ReadIntPreference(kPrefTimeBaseKey, kDefaultTimeBaseKey);
    TranscodeCore::GetSequenceSummary(mSequence, display, mSummary1, mSummary2, mMediaInfo->IsPending());
    // Cleared before the early return, so a source without a clip does not show the note or start
    // time of an earlier one.
    mSourceNote.clear();
    mSourceStartTime = qelmediatypes::kTime_Invalid;
    if (!clip)
        return;
    auto media = BE::MasterClipUtils::GetDeprecatedMedia(clip);
    // A synthetic source has no files to ask for. The importer host's media
    // are one file each.
    if (media && !TranscodeCore::IsSyntheticFileName(mSourcePath))
        mSourceFiles = {media->GetPath()};
    // The importer's info text is how it tells the host about the file.
    BE::IImporterInstanceRef instance = media ? media->GetImporterInstance() : BE::IImporterInstanceRef();
    // The note stays empty if the importer lacks this service, reports a code other than 0, or has
    // no text.
    if (auto services = QDR::QueryInterfaceRef<Zq::IImportedFileServices>(instance.Get_NoThrow())) {
        std::string text;
        if (services->GetInfoText(text) == 0 && !text.empty())
            mSourceNote = zereviz::utility::UTF8to16(text);
    }
    // The importer's start timecode, read at the video's rate.
    BE::IVideoSourceRef video = media ? media->GetVideoSource() : BE::IVideoSourceRef();
    // Both are needed, as timecode text means nothing without a rate: 00:00:01:00 is frame 24 at
    // 24 frames per second and frame 30 at 30. If either is missing, the start time stays
    // kTime_Invalid.
    if (auto metadata = QDR::QueryInterfaceRef<Zq::ISourceMetadata>(instance.Get_NoThrow()); metadata && video) {
        const qelmediatypes::FrameRate rate = video->GetFrameRate();
        const qelmediatypes::TimeDisplay display =
            qelmediatypes::GetTimeDisplayForFrameRate(rate, metadata->IsDropFrame(), false);
        // A rate with no matching display format also leaves the start time invalid.
        if (display != qelmediatypes::kTimeDisplay_Invalid)
            mSourceStartTime = QDR::Timecode::StringToTime(metadata->GetTimecode(), rate, display, false);
    }
}

qelmediatypes::TickTime FileMediaCreator::GetSourceStartTime()
{
    QDR::CriticalSectionLock lock(mLock);
    return mSourceStartTime;
}

zereviz::UTF16String FileMediaCreator::GetSourceNote()
{
    QDR::CriticalSectionLock lock(mLock);
    return mSourceNote;
}

QDR::Result FileMediaCreator::CreateMediaInfo()
{
    QDR::CriticalSectionLock lock(mLock);
    // Makes repeated calls cheap. Anyone who has changed the path or settings must call
    // ReleaseMedia first, or the old media stays.
    if (mMediaInfo)
        return QDR::kSuccess;
    // The result when there is no path to open.
    QDR::Result result = kBatchNoMedia;
    ReleaseMedia();
    if (!mSourcePath.empty()) {
        TranscodeCore::PropertyTextMap properties;
        // A negative result and a missing object both count as failure.
        result = TranscodeCore::CreateMediaInfoFromPath(mSourcePath, mMediaData, properties, mMediaInfo);
        if (result < 0 || !mMediaInfo) {
            BatchTrace("File MediaInfo creation failed for " + zereviz::utility::UTF16to8(mSourcePath));
        } else {
            BE::IMasterClipRef clip;
            // Read before the build: information that becomes ready during it
            // is built again later, never taken as ready too early.
            mSequenceProvisional = mMediaInfo->IsPending();
            result = TranscodeCore::CreateSequenceFromMediaInfo(mMediaInfo, mMediaData, mSequence, clip,
                                                                OverridesOf(mFootageOverrideSettings),
                                                                qelmediatypes::kFieldType_Any);
            // Added before the build result is checked, because ReleaseMedia removes the listener
            // whenever mMediaInfo is set. From here on, HandleMessage hears when pending
            // information changes.
            QDR::StationUtils::AddListener(MediaInfoStation(), static_cast<QDR::Listener*>(this));
            if (auto xmp = QDR::QueryInterfaceRef<BE::IMediaInfoXMP>(mMediaInfo.Get_NoThrow()))
                xmp->GetXMP(mMediaData, 0, 0, mSourceXMP);
            if (result < 0)
                BatchTrace("Sequence creation form File MediaInfo failed for " +
                           zereviz::utility::UTF16to8(mSourcePath));
            else
                BuildSummaries(clip);
        }
    }
    // Nothing half open is kept: after a failed build the information and data go too, so held
    // information means its sequence was built.
    if (result < 0)
        ReleaseMedia();
    // Kept for GetOpenResult. A call that found the media already open has returned earlier and
    // leaves this value alone.
    mOpenResult = result;
    return result;
}

QDR::Result FileMediaCreator::GetOpenResult()
{
    QDR::CriticalSectionLock lock(mLock);
    return mOpenResult;
}

// Closes the source but keeps its description: path, settings, summaries, note, start time and
// open result remain. Calling it with nothing open is harmless, which the callers here make use
// of.
void FileMediaCreator::ReleaseMedia()
{
    QDR::CriticalSectionLock lock(mLock);
    mMediaData.clear();
    if (mMediaInfo) {
        // Must come before the pointer is cleared, since the station ID is asked from the media
        // information.
        QDR::StationUtils::RemoveListener(MediaInfoStation(), static_cast<QDR::Listener*>(this));
        mMediaInfo = nullptr;
    }
    mSequence = nullptr;
    mSequenceProvisional = false;
}

bool FileMediaCreator::HoldsMedia()
{
    QDR::CriticalSectionLock lock(mLock);
    return bool(mMediaInfo);
}

void FileMediaCreator::BeginBorrow()
{
    QDR::CriticalSectionLock lock(mLock);
    // Only the first borrow looks at the state. If the source was closed then, the last EndBorrow
    // closes it again; if it was open, it stays open. With a closed source and two borrows, the
    // count goes 1, 2, 1, 0 and the media is released at 0.
    if (mBorrows++ == 0)
        mCloseAfterBorrows = !mMediaInfo;
}

void FileMediaCreator::EndBorrow()
{
    QDR::CriticalSectionLock lock(mLock);
    // The check for a positive count makes an EndBorrow without a BeginBorrow do nothing.
    if (mBorrows > 0 && --mBorrows == 0 && mCloseAfterBorrows)
        ReleaseMedia();
}

MediaBorrow::MediaBorrow(const IMediaCreatorRef& creator)
{
    void* impl = nullptr;
    // For an empty creator or one of another kind, mCreator stays empty and both constructor and
    // destructor do nothing more.
    if (!creator || creator->QueryInterface(kIID_FileMediaCreatorImpl, &impl) != QDR::kSuccess || !impl)
        return;
    // The untyped pointer holds an IMediaCreator address, so it goes back to that type first. A
    // direct cast to FileMediaCreator would be wrong if that base does not lie at the object's
    // start.
    auto* file = static_cast<FileMediaCreator*>(static_cast<IMediaCreator*>(impl));
    mCreator = QDR::InterfaceRef<FileMediaCreator>(file);
    // Drops the reference QueryInterface added. mCreator has taken its own by then, so the count
    // cannot reach zero in between.
    file->Release();
    mCreator->BeginBorrow();
}

MediaBorrow::~MediaBorrow()
{
    if (mCreator)
        mCreator->EndBorrow();
}

void FileMediaCreator::GetSummaries(UTF16String& summary1, UTF16String& summary2)
{
    QDR::CriticalSectionLock lock(mLock);
    summary1 = mSummary1;
    summary2 = mSummary2;
}

void FileMediaCreator::AddListener(QDR::Listener* listener)
{
    QDR::CriticalSectionLock lock(mLock);
    QDR::StationUtils::AddListener(mStation, listener);
}

void FileMediaCreator::RemoveListener(QDR::Listener* listener)
{
    QDR::CriticalSectionLock lock(mLock);
    QDR::StationUtils::RemoveListener(mStation, listener);
}

void FileMediaCreator::HandleMessage(const QDR::Message& message)
{
    if (!BE::MediaInfoChangedMessage::Matches(message))
        return;
    QDR::CriticalSectionLock lock(mLock);
    // GetMedia may have rebuilt the sequence already. Then this returns false and no second
    // message goes out for the same change.
    if (RebuildWhenReady())
        QDR::StationUtils::PostMessageToUIThread(mStation, MediaInfoPendingStatusChangedMessage());
}

bool FileMediaCreator::RebuildWhenReady()
{
    QDR::CriticalSectionLock lock(mLock);
    // There is work only if media is open, its sequence was built from pending information, and
    // that information is now ready.
    if (!mMediaInfo || !mSequenceProvisional || mMediaInfo->IsPending())
        return false;
    // Built into locals, so a failed build keeps the provisional sequence and its flag, and the
    // next message or GetMedia tries again.
    BE::IMasterClipRef clip;
    BE::ISequenceRef sequence;
    if (TranscodeCore::CreateSequenceFromMediaInfo(mMediaInfo, mMediaData, sequence, clip,
                                                   OverridesOf(mFootageOverrideSettings),
                                                   qelmediatypes::kFieldType_Any) < 0)
        return false;
    mSequence = sequence;
    mSequenceProvisional = false;
    // Refreshes the two summaries only; the note and start time stay as CreateMediaInfo left them.
    TranscodeCore::GetSequenceSummary(mSequence, ReadIntPreference(kPrefTimeBaseKey, kDefaultTimeBaseKey), mSummary1,
                                      mSummary2, mMediaInfo->IsPending());
    return true;
}

QDR::Result FileMediaCreator::SetSourceFilePath(const UTF16String& path)
{
    QDR::CriticalSectionLock lock(mLock);
    mSourcePath = path;
    // The open source belongs to the earlier path and would make CreateMediaInfo return at once.
    // The new path is kept even if opening it fails.
    ReleaseMedia();
    return CreateMediaInfo();
}

QDR::Result FileMediaCreator::Write(BE::DataWriter& writer)
{
    QDR::CriticalSectionLock lock(mLock);
    QDR::Result result = writer.WriteValue(KeySourceFilePath(), BE::SerializeableValue<UTF16String>(mSourcePath));
    const QDR::Result r2 =
        writer.WriteObject(KeyFootageOverrideSettings(),
                           QDR::QueryInterfaceRef<BE::ISerializeable>(mFootageOverrideSettings.Get_NoThrow()));
    // The summaries are stored so that a creator read back from the queue has its description
    // without opening the source.
    const QDR::Result r3 = writer.WriteValue(KeySummary1(), BE::SerializeableValue<UTF16String>(mSummary1));
    const QDR::Result r4 = writer.WriteValue(KeySummary2(), BE::SerializeableValue<UTF16String>(mSummary2));
    // All four parts are attempted; the result is the first failure in writing order.
    for (QDR::Result r : {r2, r3, r4})
        if (result >= 0 && r < 0)
            result = r;
    return result;
}

QDR::Result FileMediaCreator::Read(uint32_t, BE::DataReader& reader)
{
    QDR::CriticalSectionLock lock(mLock);
    BE::SerializeableValue<UTF16String> path(mSourcePath), s1(mSummary1), s2(mSummary2);
    reader.ReadValue(KeySourceFilePath(), path);
    // Only the path is taken over here. The source is not opened until something calls
    // CreateMediaInfo, such as GetMedia.
    mSourcePath = path;
    // Without this key, the settings already held stay in place.
    if (reader.HasKey(KeyFootageOverrideSettings()))
        mFootageOverrideSettings = reader.ReadObject(KeyFootageOverrideSettings());
    reader.ReadValue(KeySummary1(), s1);
    reader.ReadValue(KeySummary2(), s2);
    mSummary1 = s1;
    mSummary2 = s2;
    return QDR::kSuccess;
}

QDR::ImmutableString FileMediaCreator::GetClassName()
{
    static const QDR::ImmutableString sName = QDR::ImmutableString::CreateStatic("FileMediaCreator");
    return sName;
}

void InstallHLCreatorFunction(std::shared_ptr<HLCreatorFunction> function)
{
    // Replaces an earlier function; installing an empty pointer takes the hook away, and
    // GetHotlinkRunMediaCreator then throws.
    InstalledHLCreator() = std::move(function);
}

IMediaCreatorRef GetHotlinkRunMediaCreator(zereviz::filesupport::File file, zereviz::utility::Guid id,
                                           zereviz::UTF16String name)
{
    // The local copy keeps the function alive for the whole call, even if the call itself installs
    // another one.
    const std::shared_ptr<HLCreatorFunction> function = InstalledHLCreator();
    // The same exception an empty std::function throws, so a missing hook and an empty one look
    // alike to the caller.
    if (!function)
        throw std::bad_function_call();
    return (*function)(std::move(file), id, std::move(name));
}

} // namespace QVTBatch
