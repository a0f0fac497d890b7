// The batch item: its fields, status, messages, output-name reservation,
// presets and output names, and its queue-file keys.
#include "batch/BatchItem.h"

#include "BE/Serialization.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "QDR/PathUtils.h"
#include "appground/UniqueName.h"
#include "batch/BatchItemGroup.h"
#include "batch/FileMediaCreator.h"
#include "batch/HostConfig.h"
#include "batch/QueueFileValues.h"
#include "qelcore/Error.h"
#include "qelcore/FileSupport.h"
#include "qelcore/Localizer.h"
#include "transcodecore/EncoderFactory.h"
#include "transcodecore/MediaHelpers.h"
#include "transcodecore/PresetDb.h"
#include "transcodecore/RecommendedPreset.h"

namespace QVTBatch {

namespace {

using zereviz::UTF16String;
using UniqueName = QVT::foundation::AppUtils::PathUtils::UniqueName;
namespace QP = QDR::PathUtils;

using namespace queuefile;

// Times are stored as tick counts. The present ticks go in as the starting value, so a read that
// leaves the number alone leaves the time unchanged.
void ReadTime(BE::DataReader& reader, std::string_view key, qelmediatypes::TickTime& time)
{
    int64_t ticks = time.GetTicks();
    ReadV(reader, key, ticks);
    time = qelmediatypes::TickTime::TicksToTime(ticks);
}

// Remembers the first failure and ignores later results. The sequence 0, -5, 0, -7 leaves -5, and
// a positive r never replaces anything.
void Keep(QDR::Result& result, QDR::Result r)
{
    if (result >= 0 && r < 0)
        result = r;
}

} // namespace

// Sets the defaults, registers the item's own message station and listens to two outside sources.
// It knows no group, source or format yet; those come from Initialize and AssignExporterModule, or
// from Read together with the factory's linking.
BatchItem::BatchItem()
    : mXMPExportOptions(int32_t(TranscodeCore::GetDefaultXMPExportOptions())),
      mStation(QDR::StationRegistry::RegisterUniqueStation())
{
    // These values stand until Initialize lays the user's preferences over some of them or Read
    // takes them from a queue file.
    mBatchItemInfo.mWorkAreaType = kWorkAreaWholeSource;
    mBatchItemInfo.mStartTimeCode = qelmediatypes::kTime_Invalid;
    mBatchItemInfo.mUsePreviewFiles = true;
    mBatchItemInfo.mUseMaximumRenderQuality = false;
    mBatchItemInfo.mFrameBlending = false;
    QDR::StationUtils::AddListener(TranscodeCore::kFileBasePresetHandlerWorkerStation,
                                   static_cast<QDR::Listener*>(this));
    auto service = TranscodeCore::GetSkyloomManager();
    // The destructor does not run for an object whose constructor throws, so the listener and the
    // station have to be undone by hand here, or the handler station would keep a pointer to a
    // dead item.
    if (!service) {
        QDR::StationUtils::RemoveListener(TranscodeCore::kFileBasePresetHandlerWorkerStation,
                                          static_cast<QDR::Listener*>(this));
        QDR::StationRegistry::DisposeStation(mStation);
        throw QDR::NullInterfaceException();
    }
    service->AddListener(static_cast<QDR::Listener*>(this));
}

// Undoes the constructor's registrations and those added later. The item registers itself by raw
// pointer, so each source must forget it before its memory goes.
BatchItem::~BatchItem()
{
    if (auto service = TranscodeCore::GetSkyloomManager())
        service->RemoveListener(static_cast<QDR::Listener*>(this));
    QDR::StationUtils::RemoveListener(TranscodeCore::kFileBasePresetHandlerWorkerStation,
                                      static_cast<QDR::Listener*>(this));
    QDR::StationRegistry::DisposeStation(mStation);
    // The manager is shared between the outputs of a format and can outlive this item.
    if (mPresetManager)
        mPresetManager->RemoveListener(static_cast<QDR::Listener*>(this));
    // Gives a name still held back to the shared name list, so another output can use it.
    if (mOutputNameReserved)
        UniqueName::DeleteName(mOutputFileName);
}

// Gives a bare item, held by the reference in out. Initialize or Read must follow before it is of
// use.
void BatchItem::Create(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<IBatchItem*>(new BatchItem));
}

// Relaxed order is enough here, because whoever adds a reference already holds one and no other
// data is handed over.
uint32_t BatchItem::AddRef() { return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t BatchItem::Release()
{
    // fetch_sub returns the count before the change, so 1 means that this was the last reference.
    // The acquire-release order makes other threads' earlier writes to the item visible to the
    // thread that deletes it.
    const uint32_t left = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

// The item has two interface bases at different addresses, so each IID must be answered with the
// cast that belongs to it. On success the caller owns one new reference; an unknown IID sets out
// to null.
QDR::Result BatchItem::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return kResultNotSupported;
    // The implementation IID is answered with the first base because the factory casts the pointer
    // straight to BatchItem. A change in the order of the bases would break that cast.
    if (iid == BE::ISerializeable::kIID || iid == kIID_BatchItemImpl)
        *out = static_cast<BE::ISerializeable*>(this); // the first face: the object's own address
    else if (iid == IBatchItem::kIID || iid == QDR::QDRUnknown::kIID)
        *out = static_cast<IBatchItem*>(this);
    else {
        *out = nullptr;
        return kResultNotSupported;
    }
    AddRef();
    return QDR::kSuccess;
}

QDR::CLSID BatchItem::GetClassID()
{
    QDR::CriticalSectionLock lock(mLock);
    return kBatchItemClassID;
}

QDR::ImmutableString BatchItem::GetClassName()
{
    QDR::CriticalSectionLock lock(mLock);
    static const QDR::ImmutableString sName = QDR::ImmutableString::CreateStatic("BatchItem");
    return sName;
}

IBatchItemRef BatchItem::GetSelf() { return IBatchItemRef(static_cast<IBatchItem*>(this)); }

// ---- the group ------------------------------------------------------------------------

IBatchItemGroupRef BatchItem::GetBatchItemGroup()
{
    QDR::CriticalSectionLock lock(mLock);
    // The link is weak, so the item does not keep its group alive, and the result is empty once
    // the group has gone or before one was set.
    return mBatchItemGroup.Upgrade<IBatchItemGroup>();
}

// For steps that cannot go on without a group: throws where GetBatchItemGroup would return an
// empty reference.
IBatchItemGroupRef BatchItem::NeedGroup()
{
    IBatchItemGroupRef group = GetBatchItemGroup();
    if (!group)
        throw QDR::NullInterfaceException();
    return group;
}

// The position of the group in the queue, not that of this item in its group, which is GetIndex.
uint64_t BatchItem::NeedGroupIndex() { return NeedGroup()->GetIndex(); }

// An object that offers no weak reference leaves the former link in place. LoadBatch uses this to
// link restored items.
void BatchItem::SetBatchItemGroup(const QDR::InterfaceRef<QDR::QDRUnknown>& group)
{
    QDR::CriticalSectionLock lock(mLock);
    if (auto weak = QDR::QueryInterfaceRef<QDR::IWeakReferenceCapable>(group))
        mBatchItemGroup = weak->GetWeakReference();
}

// Prepares a new item for a group: link, source XMP, fresh id and the user's preferences. The
// group must not be null. Calling it again would replace the id and reset status, index and
// priority.
void BatchItem::Initialize(const IBatchItemGroupRef& group)
{
    QDR::CriticalSectionLock lock(mLock);
    if (auto weak = QDR::QueryInterfaceRef<QDR::IWeakReferenceCapable>(group))
        mBatchItemGroup = weak->GetWeakReference();
    mStatus = kStatusWaiting;
    if (!group)
        throw QDR::NullInterfaceException();
    if (IMediaCreatorRef creator = group->GetMediaCreator()) {
        // Borrowed around both calls, so the source stays open between reading its media info and
        // its XMP and can close after them.
        MediaBorrow borrow(creator);
        creator->CreateMediaInfo();
        mXMP = creator->GetSourceXMP();
    }
    mIndex = 0;
    mBatchItemId = zereviz::utility::Guid::CreateUnique();
    mPriority = 0;
    // Each preference is read with the present value as fallback, so one that is not set keeps the
    // constructor's default.
    mIncludeSourceXMP = ReadBoolPreference(kPrefIncludeSourceXMP, mIncludeSourceXMP);
    mXMPExportOptions = ReadIntPreference(kPrefXMPExportOptions, mXMPExportOptions);
    mTopLevelTemplateFilePath = ReadStringPreference(kPrefTopLevelThinningTemplateFilePath, mTopLevelTemplateFilePath);
    mPantryTemplateFilePath = ReadStringPreference(kPrefPantryThinningTemplateFilePath, mPantryTemplateFilePath);
    mBatchItemInfo.mUsePreviewFiles = ReadBoolPreference(kPrefUsePreviewFile, mBatchItemInfo.mUsePreviewFiles);
    mBatchItemInfo.mUseMaximumRenderQuality =
        ReadBoolPreference(kPrefMaxRenderQuality, mBatchItemInfo.mUseMaximumRenderQuality);
    mBatchItemInfo.mFrameBlending = ReadBoolPreference(kPrefFrameBlending, mBatchItemInfo.mFrameBlending);
    auto service = TranscodeCore::GetSkyloomManager();
    if (!service)
        throw QDR::NullInterfaceException();
    // The project value holds nothing in this system; the item keeps its own.
    TranscodeCore::SkyloomProject current;
    service->GetCurrentProject(current);
}

// ---- plain fields -------------------------------------------------------------------------

Zq::IExporterModuleRef BatchItem::GetExporterModule()
{
    QDR::CriticalSectionLock lock(mLock);
    return mExporterModule;
}

// The public way to change the format picks a preset too. The factory calls AssignExporterModule
// directly, so it can leave that step out when it has a preset of its own.
QDR::Result BatchItem::SetExporterModule(Zq::IExporterModuleRef module) { return AssignExporterModule(module, true); }

void BatchItem::GetBatchItemInfo(BatchItemInfo& out)
{
    QDR::CriticalSectionLock lock(mLock);
    out = mBatchItemInfo;
}

void BatchItem::SetBatchItemInfo(const BatchItemInfo& info)
{
    QDR::CriticalSectionLock lock(mLock);
    mBatchItemInfo = info;
}

UTF16String BatchItem::GetPresetName()
{
    QDR::CriticalSectionLock lock(mLock);
    return mPresetName;
}

// Changes only the name shown for the item; mPreset and the name stored inside the preset stay as
// they are.
void BatchItem::SetPresetName(const UTF16String& name)
{
    QDR::CriticalSectionLock lock(mLock);
    mPresetName = name;
    Post<PresetNameMessage>(name);
}

TranscodeCore::IPresetRef BatchItem::GetPreset()
{
    QDR::CriticalSectionLock lock(mLock);
    return mPreset;
}

UTF16String BatchItem::GetOutputFileName()
{
    QDR::CriticalSectionLock lock(mLock);
    return mOutputFileName;
}

std::vector<UTF16String> BatchItem::GetOutputExtensions()
{
    QDR::CriticalSectionLock lock(mLock);
    return mOutputExtensions;
}

bool BatchItem::GetEditable()
{
    QDR::CriticalSectionLock lock(mLock);
    return mEditable;
}

void BatchItem::SetEditable(bool editable)
{
    QDR::CriticalSectionLock lock(mLock);
    mEditable = editable;
}

int32_t BatchItem::GetStatus()
{
    QDR::CriticalSectionLock lock(mLock);
    return mStatus;
}

bool BatchItem::GetPreparing()
{
    QDR::CriticalSectionLock lock(mLock);
    return mPreparing;
}

void BatchItem::SetPreparing(bool preparing)
{
    QDR::CriticalSectionLock lock(mLock);
    mPreparing = preparing;
}

uint64_t BatchItem::GetIndex()
{
    QDR::CriticalSectionLock lock(mLock);
    return mIndex;
}

// The item does not work out its own position; whoever orders the group has to set it again after
// a change.
void BatchItem::SetIndex(uint64_t index)
{
    QDR::CriticalSectionLock lock(mLock);
    mIndex = index;
}

zereviz::utility::Guid BatchItem::GetBatchItemId()
{
    QDR::CriticalSectionLock lock(mLock);
    return mBatchItemId;
}

void BatchItem::SetBatchItemId(const zereviz::utility::Guid& id)
{
    QDR::CriticalSectionLock lock(mLock);
    mBatchItemId = id;
}

int32_t BatchItem::GetPriority()
{
    QDR::CriticalSectionLock lock(mLock);
    return mPriority;
}

void BatchItem::SetPriority(int32_t priority)
{
    // Stored: the factory hands over the priority its caller asked for.
    QDR::CriticalSectionLock lock(mLock);
    mPriority = priority;
}

QDR::Result BatchItem::GetXMP(Kvx::BinaryData& out)
{
    QDR::CriticalSectionLock lock(mLock);
    out = mXMP;
    return 0;
}

bool BatchItem::GetIncludeSourceXMP()
{
    QDR::CriticalSectionLock lock(mLock);
    return mIncludeSourceXMP;
}

void BatchItem::SetIncludeSourceXMP(bool on)
{
    QDR::CriticalSectionLock lock(mLock);
    mIncludeSourceXMP = on;
}

int32_t BatchItem::GetXMPExportOptions()
{
    QDR::CriticalSectionLock lock(mLock);
    return mXMPExportOptions;
}

void BatchItem::SetXMPExportOptions(int32_t options)
{
    QDR::CriticalSectionLock lock(mLock);
    mXMPExportOptions = options;
}

UTF16String BatchItem::GetTopLevelTemplateFilePath()
{
    QDR::CriticalSectionLock lock(mLock);
    return mTopLevelTemplateFilePath;
}

void BatchItem::SetTopLevelTemplateFilePath(const UTF16String& path)
{
    QDR::CriticalSectionLock lock(mLock);
    mTopLevelTemplateFilePath = path;
}

UTF16String BatchItem::GetPantryTemplateFilePath()
{
    QDR::CriticalSectionLock lock(mLock);
    return mPantryTemplateFilePath;
}

void BatchItem::SetPantryTemplateFilePath(const UTF16String& path)
{
    QDR::CriticalSectionLock lock(mLock);
    mPantryTemplateFilePath = path;
}

void BatchItem::SetRenderAsPreview(bool on)
{
    QDR::CriticalSectionLock lock(mLock);
    mRenderAsPreview = on;
}

bool BatchItem::GetRenderAsPreview()
{
    QDR::CriticalSectionLock lock(mLock);
    return mRenderAsPreview;
}

// mSummaries interleaves two sets: even entries belong to the first, odd ones to the second, with
// video at 0 and 1, audio at 2 and 3, bitrate at 4 and 5. The queue file holds just the odd ones,
// so after a load the first set is filled only when SetPreset next succeeds.
QDR::Result BatchItem::GetSummaries(UTF16String& video1, UTF16String& audio1, UTF16String& bitrate1,
                                    UTF16String& video2, UTF16String& audio2, UTF16String& bitrate2)
{
    QDR::CriticalSectionLock lock(mLock);
    video1 = mSummaries[0];
    audio1 = mSummaries[2];
    bitrate1 = mSummaries[4];
    video2 = mSummaries[1];
    audio2 = mSummaries[3];
    bitrate2 = mSummaries[5];
    return 0;
}

// Listeners are attached to the item's own station, so they hear of this item and not of others in
// the queue.
void BatchItem::AddListener(QDR::Listener* listener)
{
    QDR::CriticalSectionLock lock(mLock);
    QDR::StationUtils::AddListener(mStation, listener);
}

void BatchItem::RemoveListener(QDR::Listener* listener)
{
    QDR::CriticalSectionLock lock(mLock);
    QDR::StationUtils::RemoveListener(mStation, listener);
}

QDR::Result BatchItem::SetOutputFiles(const std::vector<UTF16String>& files)
{
    QDR::CriticalSectionLock lock(mLock);
    mOutputFiles = files;
    return 0;
}

std::vector<UTF16String> BatchItem::GetOutputFiles()
{
    QDR::CriticalSectionLock lock(mLock);
    return mOutputFiles;
}

Zq::SDKErrors::Event BatchItem::GetLastEvent()
{
    QDR::CriticalSectionLock lock(mLock);
    return mLastEvent;
}

// The message carries no event; a listener fetches it through GetLastEvent, which is why the field
// is set first.
void BatchItem::SetLastEvent(const Zq::SDKErrors::Event& event)
{
    QDR::CriticalSectionLock lock(mLock);
    mLastEvent = event;
    Post<BatchItemErrorEventMessage>();
}

bool BatchItem::GetOverwriteExisting()
{
    QDR::CriticalSectionLock lock(mLock);
    return mOverwriteExisting;
}

void BatchItem::SetOverwriteExisting(bool on)
{
    QDR::CriticalSectionLock lock(mLock);
    mOverwriteExisting = on;
}

UTF16String BatchItem::GetOutputBaseName()
{
    QDR::CriticalSectionLock lock(mLock);
    return mOutputBaseName;
}

void BatchItem::SetOutputBaseName(const UTF16String& name)
{
    QDR::CriticalSectionLock lock(mLock);
    mOutputBaseName = name;
}

// The flag pairs each AddName with a single DeleteName, so a repeated call does nothing. While it
// is set, mOutputFileName must not change, or the release would give back a different name from
// the one added.
void BatchItem::ReserveOutputName()
{
    QDR::CriticalSectionLock lock(mLock);
    if (mOutputNameReserved)
        return;
    UniqueName::AddName(mOutputFileName);
    mOutputNameReserved = true;
}

// Must run while mOutputFileName still holds the reserved name, since that field is what is given
// back. Without a reservation it does nothing.
void BatchItem::ReleaseOutputName()
{
    QDR::CriticalSectionLock lock(mLock);
    if (!mOutputNameReserved)
        return;
    UniqueName::DeleteName(mOutputFileName);
    mOutputNameReserved = false;
}

bool BatchItem::IsOutputNameReserved()
{
    QDR::CriticalSectionLock lock(mLock);
    return mOutputNameReserved;
}

void BatchItem::SetExporterText(const UTF16String& text)
{
    QDR::CriticalSectionLock lock(mLock);
    mExporterText = text;
}

UTF16String BatchItem::GetExporterText()
{
    QDR::CriticalSectionLock lock(mLock);
    return mExporterText;
}

void BatchItem::BroadcastSkyloomProject(const TranscodeCore::SkyloomProject&)
{
    // The project value holds nothing here, so the item keeps its own.
    QDR::CriticalSectionLock lock(mLock);
    Post<SkyloomprojectMessage>();
}

TranscodeCore::SkyloomProject BatchItem::GetSkyloomProject()
{
    QDR::CriticalSectionLock lock(mLock);
    return mSkyloomProject;
}

TranscodeCore::InternalXMPProperties BatchItem::GetInternalXMPProperties()
{
    QDR::CriticalSectionLock lock(mLock);
    return mInternalXMPProperties;
}

// ---- status and XMP ------------------------------------------------------------------------

void BatchItem::SetStatus(int32_t status)
{
    QDR::CriticalSectionLock lock(mLock);
    // Setting the same status again sends no message and does not touch the media.
    if (status == mStatus)
        return;
    // A finished item cannot be paused; the request is dropped without a message, so a caller that
    // needs to know has to read the status back.
    if (status == kStatusPaused && mStatus == kStatusDone)
        return;
    // An output being encoded keeps running; callers read the status back.
    if (status == kStatusSkip && mStatus == kStatusEncoding)
        return;
    // The source opens when the item starts (the encoder asks for its
    // media) and closes when it ends.
    if (IsActiveStatus(mStatus) && !IsActiveStatus(status))
        if (IMediaCreatorRef creator = NeedGroup()->GetMediaCreator())
            creator->ReleaseMedia();
    // Written after the media is released. If the group is gone, NeedGroup throws before this
    // line, and the item keeps its old status with no message sent.
    mStatus = status;
    // The cast through uint32_t stops sign extension: -1 would travel as 4294967295, not as a
    // 64-bit value with all bits set.
    Post<BatchItemStatusMessage>(uint64_t(uint32_t(status)));
}

// Puts an item back to waiting for another run, except while it is encoding.
void BatchItem::ResetStatus()
{
    QDR::CriticalSectionLock lock(mLock);
    if (mStatus == kStatusEncoding)
        return;
    // Both setters take mLock again on the same thread. This and many other calls in the class
    // need the lock to be re-entrant.
    SetPreparing(false);
    SetStatus(kStatusWaiting);
}

// Stores the packet and, if asked, has the group load the cue points from it. Passing false keeps
// the change within the item.
QDR::Result BatchItem::SetXMP(const Kvx::BinaryData& packet, bool tellGroup)
{
    IBatchItemGroupRef group;
    {
        QDR::CriticalSectionLock lock(mLock);
        mXMP = packet;
        if (!tellGroup)
            return 0;
        // A strong reference is taken under the lock, so the group stays alive for the call made
        // after the lock is released.
        group = GetBatchItemGroup();
    }
    // Told after the item's lock is released: the group's operation lock
    // comes before the item's.
    auto impl = QDR::QueryInterfaceRef<BatchItemGroup>(group);
    // Comes after the packet was stored: when the group cannot be reached the caller gets an
    // exception, but the item already has the new XMP.
    if (!impl)
        throw QDR::NullInterfaceException();
    impl->LoadCuePoints(packet);
    return 0;
}

// ---- messages -------------------------------------------------------------------------------

void BatchItem::HandleMessage(const QDR::Message& message)
{
    if (TranscodeCore::PresetListChangedMessage::Matches(message)) {
        const auto& changed = static_cast<const TranscodeCore::PresetListChangedMessage&>(message);
        QDR::CriticalSectionLock lock(mLock);
        if (!mExporterModule)
            throw QDR::NullInterfaceException();
        // Class ID and file type must both match, because together they name the format. Changes
        // to the presets of other formats are not passed on.
        if (mExporterModule->GetClassID() == changed.GetExporterClassID() &&
            mExporterModule->GetFileType() == changed.GetExporterFileType())
            QDR::StationUtils::PostMessageToUIThread(mStation, PresetListUpdateMessage(), false);
    } else if (TranscodeCore::PresetListModified::Matches(message)) {
        // An item that may not be edited does not tell its listeners of a modified list.
        if (GetEditable())
            QDR::StationUtils::PostMessageToUIThread(mStation, PresetListUpdateMessage(), false);
    } else if (TranscodeCore::SkyloomDefaultProjectUpdatedMessage::Matches(message)) {
        IBatchItemGroupRef group = NeedGroup();
        auto service = TranscodeCore::GetSkyloomManager();
        // Unlike the constructor and Initialize, a missing manager is no error here; the message
        // is simply dropped.
        if (!service)
            return;
        TranscodeCore::SkyloomProject current;
        service->GetCurrentProject(current);
        if (group->GetMediaCreatorType() == 0 && GetSkyloomProject().GetIdentifier() == u"NotLoggedInID" &&
            current.GetIdentifier() != u"DisabledID")
            BroadcastSkyloomProject(current);
    }
}

// ---- presets and output names -----------------------------------------------------------

QDR::Result BatchItem::SourceSequence(BE::ISequenceRef& sequence)
{
    // A group without a creator is not a failure: the result is 0 and the sequence stays as the
    // caller passed it, so the trial encoder is then made from an empty one.
    IMediaCreatorRef creator = NeedGroup()->GetMediaCreator();
    if (!creator)
        return 0;
    BE::Deprecated::IMediaInfoRef info;
    Kvx::BinaryData data;
    return creator->GetMedia(false, info, data, sequence);
}

// Makes an encoder for the item's present module and output name, used to try presets and read
// back the settings they lead to. It is dropped with the caller's reference and does not run the
// item's export. The result is never empty, since failure throws.
TranscodeCore::IEncoderRef BatchItem::MakeTemporaryEncoder(const BE::ISequenceRef& sequence)
{
    auto factory = QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
    if (!factory)
        throw QDR::NullInterfaceException();
    uint32_t flags = 0;
    TranscodeCore::IEncoderRef encoder = factory->CreateEncoder(sequence, {}, mExporterModule, mOutputFileName, flags);
    if (!encoder)
        throw QDR::NullInterfaceException();
    return encoder;
}

namespace {
// The engine's apply with its result; an encoder of another kind answers 0.
QDR::Result ApplyTo(const TranscodeCore::IEncoderRef& encoder, TranscodeCore::IPresetRef preset)
{
    if (auto* engine = dynamic_cast<TranscodeCore::Encoder*>(encoder.Get_NoThrow()))
        return engine->ApplyPresetChecked(preset);
    encoder->ApplyPreset(std::move(preset));
    return 0;
}
} // namespace

// Tries the preset on a temporary encoder built for the source and, if the engine takes it, copies
// into the item what follows from it: output settings, summaries, extensions and, where needed, a
// new file name. A refused preset leaves all of these as they were.
QDR::Result BatchItem::SetPreset(TranscodeCore::IPresetRef preset, bool force)
{
    QDR::CriticalSectionLock lock(mLock);
    // Presets are compared by id, so one whose settings changed under the same id is applied again
    // only with force.
    if (!force && mPreset && preset && mPreset->GetPresetID().AsString() == preset->GetPresetID().AsString())
        return 0;
    // Keeps the source open for as long as the encoder works on its sequence.
    MediaBorrow borrow(NeedGroup()->GetMediaCreator());
    BE::ISequenceRef sequence;
    // A source that cannot be opened ends the call early: nothing in the item has changed and no
    // message goes out.
    if (const QDR::Result r = SourceSequence(sequence); r < 0)
        return r;
    TranscodeCore::IEncoderRef encoder = MakeTemporaryEncoder(sequence);
    const QDR::Result result = ApplyTo(encoder, preset);
    // Only 0 counts as taken; a positive result is treated as a refusal, just like a negative one.
    if (result == 0) {
        mPreset = preset;
        uint32_t width = 0, height = 0, bitrate = 0;
        qelmediatypes::FrameRate rate;
        qelmediatypes::PixelAspectRatio par;
        int32_t fieldType = 0, sampleType = 0, channelType = 0;
        double sampleRate = 0;
        encoder->QueryOutputSettings(width, height, rate, par, fieldType, sampleRate, sampleType, channelType, bitrate);
        auto& p = mInternalXMPProperties;
        p.mWidth = int32_t(width);
        p.mHeight = int32_t(height);
        p.mFrameRate = rate;
        p.mPixelAspectRatio = par;
        p.mFieldOrder = uint32_t(fieldType);
        p.mAudioSampleRate = sampleRate;
        p.mAudioSampleType = sampleType;
        p.mAudioChannelType = channelType;
        p.mOutputValue = bitrate;
        if (!mExporterModule)
            throw QDR::NullInterfaceException();
        // The format name comes from the module, while the values around it are what the encoder
        // settled on for this source, which can depend on more than the preset.
        p.mFormat = mExporterModule->GetName();
        p.mHasVideo = encoder->GetExportVideo();
        p.mHasAudio = encoder->GetExportAudio();
        encoder->GetOutputSummary(mSummaries[0], mSummaries[2], mSummaries[4], mSummaries[1], mSummaries[3],
                                  mSummaries[5]);
        mOutputExtensions.clear();
        UTF16String extension;
        encoder->QueryOutputExtension(extension);
        // Kept with its dot, mp4 as .mp4, to match the form that GetExtension(true) is compared
        // with below.
        mOutputExtension = u"." + extension;
        std::vector<UTF16String> files;
        // The encoder may name several output files. Their extensions are collected for the name
        // generator, leaving out files without one.
        encoder->GetOutputFiles(files);
        for (const UTF16String& file : files) {
            const UTF16String part = QP::GetExtensionPart(file);
            if (!file.empty() && !part.empty())
                mOutputExtensions.push_back(part);
        }
        // The file is renamed only if its extension no longer fits. Going from .mov to .mp4 makes
        // a new name, while another preset with the same extension keeps the present one.
        if (zereviz::filesupport::File(mOutputFileName).GetExtension(true) != mOutputExtension) {
            UTF16String name, folder;
            bool fromBaseName = true;
            // An item that has a name stays in its folder and starts again from its base name.
            if (!mOutputFileName.empty()) {
                name = mOutputBaseName;
                folder = zereviz::filesupport::File(mOutputFileName).Parent().FullPath();
            } else {
                const UTF16String source = NeedGroup()->GetSourceName();
                // A synthetic source has no folder of its own to write beside, so the user's
                // documents folder is used.
                if (TranscodeCore::IsSyntheticFileName(source)) {
                    name = mOutputBaseName;
                    folder = zereviz::filesupport::Dir::UserDocsDir().FullPath();
                } else {
                    // The whole source path goes to the generator and the folder stays empty.
                    name = source;
                    fromBaseName = false;
                }
            }
            // Passing false leaves mOutputBaseName alone, so the next change of format starts from
            // the same base and not from a name generated on the way.
            SetOutputFileName(
                fromBaseName ? UniqueName::GenerateAutomaticFileNameFromBaseName(name, mOutputExtension,
                                                                                 mOutputExtensions, folder)
                             : UniqueName::GenerateAutomaticFileName(name, mOutputExtension, mOutputExtensions, folder),
                false);
        }
    } else if (mPreset) {
        ApplyTo(encoder, mPreset);
    }
    // Sent after a refusal too, with the preset that is still in force, so a listener showing the
    // refused choice can go back. That preset is empty if none was ever taken.
    Post<PresetMessage>(mPreset);
    return result;
}

// Sets the format and, if asked, finds a preset for it. Without system presets it takes the first
// user preset that applies, or else a custom one made from the encoder's settings. With system
// presets it takes the first, or the recommended one where the module allows smart selection.
QDR::Result BatchItem::AssignExporterModule(const Zq::IExporterModuleRef& module, bool choosePreset)
{
    QDR::CriticalSectionLock lock(mLock);
    mExporterModule = module;
    if (!module)
        throw QDR::NullInterfaceException();
    Post<FormatNameMessage>(module->GetName());
    if (!choosePreset)
        return 0;
    // SetPreset borrows the media as well, so holding it here spares reopening the source for each
    // preset tried.
    MediaBorrow borrow(NeedGroup()->GetMediaCreator());
    QDR::Result result = 0;
    TranscodeCore::ProxyPresetList systemProxies;
    GetSystemProxyPresets(systemProxies);
    if (systemProxies.empty()) {
        TranscodeCore::ProxyPresetList userProxies;
        GetUserProxyPresets(userProxies);
        bool applied = false;
        // Tried in list order until one is taken. Entries that give no preset are skipped, and a
        // refused one just leads to the next.
        for (TranscodeCore::ProxyPreset& proxy : userProxies) {
            TranscodeCore::IPresetRef preset = proxy.GetPreset();
            if (!preset)
                continue;
            result = SetPreset(preset, false);
            if (result == 0) {
                applied = true;
                break;
            }
        }
        // Nothing fitted, so the settings a fresh encoder starts with for this source become a
        // preset.
        if (!applied) {
            BE::ISequenceRef sequence;
            if (const QDR::Result r = SourceSequence(sequence); r < 0)
                return r;
            TranscodeCore::IEncoderRef encoder = MakeTemporaryEncoder(sequence);
            TranscodeCore::IPresetRef custom;
            encoder->CreatePresetFromSettings(custom);
            if (!custom)
                throw QDR::NullInterfaceException();
            // Named before it is applied, because the message sent by SetPreset carries the preset
            // to the listeners.
            custom->SetPresetName(zereviz::config::Localize("$$$/Batch/CustomPresetName=Custom"));
            result = SetPreset(custom, false);
        }
    } else if (!TranscodeCore::AllowSmartSelection(module)) {
        // front() is valid, as the empty list was dealt with in the first branch.
        result = SetPreset(systemProxies.front().GetPreset(), false);
    } else {
        TranscodeCore::PresetList presets;
        GetSystemPresets(presets);
        BE::ISequenceRef sequence;
        if (const QDR::Result r = SourceSequence(sequence); r < 0)
            return r;
        const uint32_t i = TranscodeCore::GetRecommendedPreset(sequence, presets, module);
        // A list that could not be loaded gives an empty preset, which the
        // engine refuses, rather than a read past its end.
        result = SetPreset(i < presets.size() ? presets[i] : TranscodeCore::IPresetRef(), false);
    }
    return result;
}

// Keeps the base name in the folder of the output name. With the output D:\new\clip_1.mp4 and the
// base C:\out\clip, keepBaseFile gives D:\new\clip; without it the result is D:\new\clip_1. It
// takes no lock and reads mOutputFileName, so call it under the lock and after that name is set.
void BatchItem::UpdateOutputBaseName(bool keepBaseFile)
{
    const UTF16String drive = QP::GetDrivePart(mOutputFileName);
    const UTF16String directory = QP::GetDirectoryPart(mOutputFileName);
    if (keepBaseFile && !mOutputBaseName.empty())
        // The base name has no extension: all of its name is kept.
        mOutputBaseName = QP::MakeFullPath(drive, directory, QP::GetFullFilePart(mOutputBaseName), u"");
    else
        mOutputBaseName = QP::MakeFullPath(drive, directory, QP::GetFilePart(mOutputFileName), u"");
}

// Accepts a file path or a folder. The order matters: release the old name, settle the new one
// with its extension, reserve it, then derive the base name from the final result.
void BatchItem::SetOutputFileName(const UTF16String& path, bool updateBaseName)
{
    QDR::CriticalSectionLock lock(mLock);
    // Setting the same path again keeps the reservation and sends no message.
    if (path == mOutputFileName)
        return;
    // Has to come before mOutputFileName is overwritten, since the release works on that field. It
    // also frees the old name before a new one is generated.
    ReleaseOutputName();
    // Compared while the old name is still there. True when just the folder or extension changes,
    // as from C:\a\clip_1.mov to D:\b\clip_1.mp4; the base name then keeps its file part and only
    // moves.
    const bool keepBaseFile = updateBaseName && !path.empty() && !mOutputFileName.empty() &&
                              QP::GetFilePart(path) == QP::GetFilePart(mOutputFileName);
    mOutputFileName = path;
    if (QP::IsDirectory(path)) {
        IBatchItemGroupRef group = NeedGroup();
        if (group->GetMediaCreatorType() == 0)
            mOutputFileName = UniqueName::GenerateAutomaticFileName(group->GetSourceName(), mOutputExtension,
                                                                    mOutputExtensions, path);
    }
    // Gives the name the extension of the format: clip.mov becomes clip.mp4 when the encoder
    // writes .mp4. The check is skipped until a preset has been taken, also after a load, because
    // mOutputExtension is not in the queue file.
    if (!mOutputExtension.empty() && zereviz::filesupport::File(mOutputFileName).GetExtension(true) != mOutputExtension)
        mOutputFileName = QP::MakeFullPath(QP::GetDrivePart(mOutputFileName), QP::GetDirectoryPart(mOutputFileName),
                                           QP::GetFilePart(mOutputFileName), mOutputExtension);
    // Done last, so that the name reserved is the one really used, with any generated part and
    // extension.
    ReserveOutputName();
    if (updateBaseName)
        UpdateOutputBaseName(keepBaseFile);
    Post<OutputFileNameMessage>(path);
}

TranscodeCore::IPresetManagerRef BatchItem::PresetManager()
{
    // Making a manager looks at the user folder and queues it for reading:
    // the outputs of a format share one. It is asked outside the item's
    // lock: a shared manager tells every item of a change under its own.
    Zq::IExporterModuleRef module;
    {
        QDR::CriticalSectionLock lock(mLock);
        module = mExporterModule;
    }
    TranscodeCore::IPresetManagerRef manager = SharedPresetManager(module);
    bool listen = false;
    {
        QDR::CriticalSectionLock lock(mLock);
        // Only the call that fills mPresetManager goes on to register the item, so it is added
        // once, and the destructor removes it from that same manager.
        if (!mPresetManager) {
            mPresetManager = manager;
            listen = true;
        }
    }
    // Also called without the item's lock, for the same reason as the request for the manager
    // above.
    if (listen)
        manager->AddListener(static_cast<QDR::Listener*>(this));
    return manager;
}

// These four getters ask for the manager of the present module on each call, so after a change of
// format they give the lists of the new one.
void BatchItem::GetSystemPresets(TranscodeCore::PresetList& out) { out = PresetManager()->GetSystemPresets(); }

void BatchItem::GetUserPresets(TranscodeCore::PresetList& out) { out = PresetManager()->GetUserPresets(); }

void BatchItem::GetSystemProxyPresets(TranscodeCore::ProxyPresetList& out)
{
    out = PresetManager()->GetSystemProxyPresets();
}

void BatchItem::GetUserProxyPresets(TranscodeCore::ProxyPresetList& out)
{
    out = PresetManager()->GetUserProxyPresets();
}

// ---- queue file -------------------------------------------------------------------------------

QDR::Result BatchItem::Write(BE::DataWriter& writer)
{
    QDR::CriticalSectionLock lock(mLock);
    // Without a module there are no format codes to store, and Read could not find the exporter
    // again.
    if (!mExporterModule)
        throw QDR::NullInterfaceException();
    const auto& p = mInternalXMPProperties;
    const auto& info = mBatchItemInfo;
    // From here each key is written even if an earlier one failed; Keep holds on to the first
    // failure for the return value.
    QDR::Result result = WriteV(writer, "BatchItemId", mBatchItemId);
    // This code and the file type below are a pair: Read needs both to look up the module.
    Keep(result, WriteV(writer, "ExporterClassID", int32_t(mExporterModule->GetClassID())));
    Keep(result, WriteV(writer, "ExporterFileType", int32_t(mExporterModule->GetFileType())));
    Keep(result, writer.WriteObject(K("Preset"), QDR::QueryInterfaceRef<BE::ISerializeable>(mPreset)));
    Keep(result, WriteV(writer, "AudioChannelType", int32_t(p.mAudioChannelType)));
    Keep(result, WriteV(writer, "AudioSampleRate", p.mAudioSampleRate));
    Keep(result, WriteV(writer, "AudioSampleType", int32_t(p.mAudioSampleType)));
    Keep(result, WriteV(writer, "Bitrate", p.mOutputValue));
    Keep(result, WriteV(writer, "DoAudio", p.mHasAudio));
    Keep(result, WriteV(writer, "DoVideo", p.mHasVideo));
    Keep(result, WriteV(writer, "VideoAspect",
                        BE::MakeDelimitedText({int64_t(p.mPixelAspectRatio.GetNumerator()),
                                               int64_t(p.mPixelAspectRatio.GetDenominator())})));
    Keep(result, WriteV(writer, "VideoFieldType", int32_t(p.mFieldOrder)));
    // The rate is stored as ticks per frame, and Read rebuilds it with FrameRate::Create, so both
    // sides must keep this unit.
    Keep(result, WriteV(writer, "VideoFrameRate", int64_t(p.mFrameRate.GetTicksPerFrame())));
    Keep(result, WriteV(writer, "VideoHeight", int32_t(p.mHeight)));
    Keep(result, WriteV(writer, "VideoWidth", int32_t(p.mWidth)));
    // Only the second set of summaries is stored, the odd entries of mSummaries; Read puts them
    // back at the same places.
    Keep(result, WriteV(writer, "PresetSummaryVideo", mSummaries[1]));
    Keep(result, WriteV(writer, "PresetSummaryAudio", mSummaries[3]));
    Keep(result, WriteV(writer, "PresetSummaryBitrate", mSummaries[5]));
    Keep(result, WriteV(writer, "OutputFileName", mOutputFileName));
    Keep(result, WriteV(writer, "OutputBaseName", mOutputBaseName));
    // An encode cannot be carried on from the file, so an item saved while encoding or paused is
    // stored as skipped and does not come back claiming to run.
    const int32_t status = (mStatus == kStatusEncoding || mStatus == kStatusPaused) ? kStatusSkip : mStatus;
    Keep(result, WriteV(writer, "Status", uint32_t(status)));
    Keep(result, WriteV(writer, "BatchItemPriority", uint32_t(mPriority)));
    Keep(result, WriteV(writer, "Editable", mEditable));
    Keep(result, WriteV(writer, "LastEventViewed", mLastEvent.viewed));
    Keep(result, WriteV(writer, "LastEventTitle", mLastEvent.title));
    Keep(result, WriteV(writer, "LastEventDescription", mLastEvent.description));
    Keep(result, WriteV(writer, "LastEventType", int32_t(mLastEvent.type)));
    Keep(result, WriteV(writer, "WorkAreaType", uint32_t(info.mWorkAreaType)));
    Keep(result, WriteV(writer, "WorkAreaStart", info.mWorkAreaStart.GetTicks()));
    Keep(result, WriteV(writer, "WorkAreaEnd", info.mWorkAreaEnd.GetTicks()));
    Keep(result, WriteV(writer, "InOutStart", info.mInPoint.GetTicks()));
    Keep(result, WriteV(writer, "InOutEnd", info.mOutPoint.GetTicks()));
    Keep(result, WriteV(writer, "CustomStart", info.mCustomStart.GetTicks()));
    Keep(result, WriteV(writer, "CustomEnd", info.mCustomEnd.GetTicks()));
    Keep(result, WriteV(writer, "CTIPosition", info.mCurrentTimePosition.GetTicks()));
    Keep(result, WriteV(writer, "StartTimeCode", info.mStartTimeCode.GetTicks()));
    Keep(result, writer.WriteData(K("BatchItemXMP"), mXMP));
    Keep(result, WriteV(writer, "BatchItemIncludeSrcXmp", mIncludeSourceXMP));
    Keep(result, WriteV(writer, "BatchItemXMPExportOptions", int32_t(mXMPExportOptions)));
    Keep(result, WriteV(writer, "BatchItemTopLevelTemplateFilePath", mTopLevelTemplateFilePath));
    Keep(result, WriteV(writer, "BatchItemPantryTemplateFilePath", mPantryTemplateFilePath));
    Keep(result, WriteV(writer, "BatchItemRenderAsPreview", mRenderAsPreview));
    Keep(result, WriteV(writer, "BatchItemUseMaximumRenderQuality", info.mUseMaximumRenderQuality));
    Keep(result, WriteV(writer, "BatchItemFrameBlending", info.mFrameBlending));
    Keep(result, WriteV(writer, "BatchItemIncludeSourceCuePoints", info.mIncludeSourceCuePoints));
    Keep(result, WriteV(writer, "BatchItemAllowCuepointsTransfer", info.mAllowCuePointsTransfer));
    // The project value holds no texts in this system.
    Keep(result, WriteV(writer, "SkyloomProjectID", mSkyloomProject.GetIdentifier()));
    Keep(result, WriteV(writer, "SkyloomProjectName", UTF16String()));
    Keep(result, WriteV(writer, "SkyloomProjectISOCode", UTF16String()));
    return result;
}

// Restores the fields directly, without the setters, so no messages go out and no encoder is made.
// The version argument is not used, as LoadBatch has already refused files of another version. The
// index and the group link are left for LoadBatch to set.
QDR::Result BatchItem::Read(uint32_t, BE::DataReader& reader)
{
    QDR::CriticalSectionLock lock(mLock);
    ReadV(reader, "BatchItemId", mBatchItemId);
    const uint32_t classID = ReadCode(reader, "ExporterClassID");
    const uint32_t fileType = ReadCode(reader, "ExporterFileType");
    auto factory = QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
    if (!factory)
        throw QDR::NullInterfaceException();
    mExporterModule = factory->FindExporterModule(fileType, classID);
    // An exporter that cannot be found does not fail the whole queue: the item stays with its id
    // and the defaults, and the remaining keys are not read.
    if (!mExporterModule) {
        BatchTrace("ExportModule creation failed while loading a batch item");
        return 0;
    }
    if (reader.HasKey(K("Preset"))) {
        QDR::InterfaceRef<QDR::QDRUnknown> object = reader.ReadObject(K("Preset"));
        auto preset = QDR::QueryInterfaceRef<TranscodeCore::IPreset>(object);
        if (object && !preset)
            BatchTrace("BatchItem::Read -- an element that is not a preset was skipped.");
        // Assigned without SetPreset, which would need the group and open the source. The settings
        // that SetPreset would derive are read from their own keys below. An element of another
        // kind leaves the preset empty.
        mPreset = preset;
    }
    auto& p = mInternalXMPProperties;
    auto& info = mBatchItemInfo;
    // Read through local int32_t variables, the type Write stores these values in, then copied to
    // the fields. They start from the present values.
    int32_t channelType = p.mAudioChannelType, sampleType = p.mAudioSampleType;
    ReadV(reader, "AudioChannelType", channelType);
    ReadV(reader, "AudioSampleRate", p.mAudioSampleRate);
    ReadV(reader, "AudioSampleType", sampleType);
    p.mAudioChannelType = channelType;
    p.mAudioSampleType = sampleType;
    ReadV(reader, "Bitrate", p.mOutputValue);
    ReadV(reader, "DoAudio", p.mHasAudio);
    ReadV(reader, "DoVideo", p.mHasVideo);
    reader.ReadPAR(K("VideoAspect"), p.mPixelAspectRatio);
    int32_t fieldType = int32_t(p.mFieldOrder);
    ReadV(reader, "VideoFieldType", fieldType);
    p.mFieldOrder = uint32_t(fieldType);
    int64_t ticksPerFrame = p.mFrameRate.GetTicksPerFrame();
    ReadV(reader, "VideoFrameRate", ticksPerFrame);
    // Rebuilt from ticks per frame, the counterpart of what Write stores.
    p.mFrameRate = qelmediatypes::FrameRate::Create(ticksPerFrame);
    ReadV(reader, "VideoHeight", p.mHeight);
    ReadV(reader, "VideoWidth", p.mWidth);
    ReadV(reader, "PresetSummaryVideo", mSummaries[1]);
    ReadV(reader, "PresetSummaryAudio", mSummaries[3]);
    ReadV(reader, "PresetSummaryBitrate", mSummaries[5]);
    ReadV(reader, "OutputFileName", mOutputFileName);
    // Reserved as soon as the name is known, so names generated afterwards can avoid it. The
    // destructor gives it back if the item is removed again, as after a damaged load.
    ReserveOutputName();
    ReadV(reader, "OutputBaseName", mOutputBaseName);
    uint32_t status = uint32_t(mStatus), priority = uint32_t(mPriority), workArea = uint32_t(info.mWorkAreaType);
    ReadV(reader, "Status", status);
    ReadV(reader, "BatchItemPriority", priority);
    // Set directly because SetStatus could ask for the group, which is not linked yet during a
    // load, and would send a message.
    mStatus = int32_t(status);
    mPriority = int32_t(priority);
    ReadV(reader, "Editable", mEditable);
    ReadV(reader, "LastEventViewed", mLastEvent.viewed);
    ReadV(reader, "LastEventTitle", mLastEvent.title);
    ReadV(reader, "LastEventDescription", mLastEvent.description);
    int32_t eventType = 0;
    ReadV(reader, "LastEventType", eventType);
    mLastEvent.type = eventType;
    ReadV(reader, "WorkAreaType", workArea);
    info.mWorkAreaType = int32_t(workArea);
    ReadTime(reader, "WorkAreaStart", info.mWorkAreaStart);
    ReadTime(reader, "WorkAreaEnd", info.mWorkAreaEnd);
    ReadTime(reader, "InOutStart", info.mInPoint);
    ReadTime(reader, "InOutEnd", info.mOutPoint);
    ReadTime(reader, "CustomStart", info.mCustomStart);
    ReadTime(reader, "CustomEnd", info.mCustomEnd);
    ReadTime(reader, "CTIPosition", info.mCurrentTimePosition);
    ReadTime(reader, "StartTimeCode", info.mStartTimeCode);
    reader.ReadData(K("BatchItemXMP"), mXMP);
    ReadV(reader, "BatchItemIncludeSrcXmp", mIncludeSourceXMP);
    int32_t options = 0;
    ReadV(reader, "BatchItemXMPExportOptions", options);
    mXMPExportOptions = options;
    ReadV(reader, "BatchItemTopLevelTemplateFilePath", mTopLevelTemplateFilePath);
    ReadV(reader, "BatchItemPantryTemplateFilePath", mPantryTemplateFilePath);
    ReadV(reader, "BatchItemRenderAsPreview", mRenderAsPreview);
    ReadV(reader, "BatchItemUseMaximumRenderQuality", info.mUseMaximumRenderQuality);
    ReadV(reader, "BatchItemFrameBlending", info.mFrameBlending);
    ReadV(reader, "BatchItemIncludeSourceCuePoints", info.mIncludeSourceCuePoints);
    ReadV(reader, "BatchItemAllowCuepointsTransfer", info.mAllowCuePointsTransfer);
    // The project texts are read and not kept: the project service is inert.
    UTF16String projectText;
    ReadV(reader, "SkyloomProjectID", projectText);
    ReadV(reader, "SkyloomProjectName", projectText);
    ReadV(reader, "SkyloomProjectISOCode", projectText);
    // Bad values are not told through this result: the reader throws, and LoadBatch turns the
    // exceptions it knows into a damaged-file failure.
    return 0;
}

} // namespace QVTBatch
