// The batch factory: one per process, like the queue, with its loaded flag.
#include "batch/BatchFactory.h"

#include <string>

#include "BE/Serialization.h"
#include "BE/XMLFile.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "QDR/PathUtils.h"
#include "QDR/StaticSingleton.h"
#include "appground/DamagedFile.h"
#include "batch/BatchItem.h"
#include "batch/FileMediaCreator.h"
#include "batch/BatchItemGroup.h"
#include "batch/BatchQueue.h"
#include "batch/QueueFileValues.h"
#include "qelcore/Localizer.h"
#include "qelcore/String.h"
#include "transcodecore/FileTypes.h"
#include "transcodecore/MediaHelpers.h"

namespace QVTBatch {

namespace {

using zereviz::UTF16String;
using Instance = QDR::StaticSingleton<BatchFactory>;

// Reaches the concrete class behind an interface reference. A null object, a refused query and a
// null answer all give an empty reference, so callers must test the result before use.
template <class T>
QDR::InterfaceRef<T> Impl(QDR::QDRUnknown* object)
{
    void* impl = nullptr;
    if (!object || object->QueryInterface(T::kIID, &impl) != QDR::kSuccess || !impl)
        return {};
    // The void pointer is cast straight to T, so T's QueryInterface has to answer T::kIID with the
    // object's own address, not that of a second base.
    QDR::InterfaceRef<T> ref(static_cast<T*>(impl));
    // The query added a reference for its caller and ref now holds one too. The extra one is given
    // back here, after ref exists, so the object cannot die in between.
    static_cast<T*>(impl)->Release();
    return ref;
}

// Both group-creating methods get their group here, already initialized; a group whose concrete
// class cannot be reached ends in an exception, never in an empty reference.
QDR::InterfaceRef<BatchItemGroup> NewGroup()
{
    QDR::InterfaceRef<QDR::QDRUnknown> made;
    BatchItemGroup::Create(made);
    auto group = Impl<BatchItemGroup>(made.Get_NoThrow());
    if (!group)
        throw QDR::NullInterfaceException();
    group->Initialize();
    return group;
}

// Joins the path again with an empty extension, keeping drive and folder: C:\out\clip.mp4 becomes
// C:\out\clip.
UTF16String WithoutExtension(const UTF16String& path)
{
    UTF16String drive, folder, name, extension;
    QDR::PathUtils::SplitPath(path, drive, folder, name, extension);
    return QDR::PathUtils::MakeFullPath(drive, folder, name, UTF16String());
}

} // namespace

// Makes no second factory: the reference comes from the process-wide singleton and is only
// rewrapped as the base interface.
void BatchFactory::Create(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    IBatchFactoryRef factory = Instance::Get<IBatchFactory>();
    out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<IBatchFactory*>(factory.Get()));
}

// The count is kept by the singleton holder, so this class neither counts nor deletes itself.
uint32_t BatchFactory::AddRef() { return Instance::AddRef(); }
uint32_t BatchFactory::Release() { return Instance::Release(); }

QDR::Result BatchFactory::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return kResultNotSupported;
    if (iid == kIID_IBatchFactory || iid == QDR::QDRUnknown::kIID) {
        *out = static_cast<IBatchFactory*>(this);
        AddRef();
        return QDR::kSuccess;
    }
    *out = nullptr;
    return kResultNotSupported;
}

IBatchFactoryRef BatchFactory::GetSelf() { return IBatchFactoryRef(static_cast<IBatchFactory*>(this)); }

// Shares the lock with LoadBatch, so a caller on another thread waits for a running load instead
// of getting the queue half restored.
IBatchRef BatchFactory::GetBatch()
{
    QDR::CriticalSectionLock lock(mLock);
    return Batch::GetInstance();
}

// Returns the queue whether or not the load worked; failures of the file itself are told through
// mLoadResult and mLoadFailure. Missing reader or implementation objects throw instead.
IBatchRef BatchFactory::LoadBatch(const UTF16String& path)
{
    QDR::CriticalSectionLock lock(mLock);
    IBatchRef queue = Batch::GetInstance();
    // The load happens at most once. Even a first call with an empty path or a missing file uses
    // it up, and a later call returns the queue untouched, whatever its path.
    if (mLoaded || path.empty() || !QDR::PathUtils::ExistsOnDisk(path)) {
        mLoaded = true;
        return queue;
    }
    // Set before reading starts, so a load that fails or throws is not tried again.
    mLoaded = true;
    auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
    if (!reader)
        throw QDR::NullInterfaceException();
    reader->SetAllowedClasses(Batch::AllowedClasses());
    mLoadResult = reader->ReadFromFile(path);
    if (mLoadResult < 0) {
        mLoadFailure = QVT::foundation::DescribeXMLReadFailure(mLoadResult);
        return queue;
    }
    auto impl = Impl<Batch>(queue.Get_NoThrow());
    auto data = reader->GetDataReader();
    if (!impl || !data)
        throw QDR::NullInterfaceException();
    // The queue reads nothing from a file of another version; the caller is
    // told, so it does not save an empty queue over it.
    BE::SerializeableValue<uint32_t> version(0);
    data->ReadValue(queuefile::K("BatchVersion"), version);
    if (version.GetValue() != impl->GetVersion()) {
        // A wrong version and damaged content share this result code; the text in mLoadFailure
        // tells them apart.
        mLoadResult = BE::kResultXMLNotPropertyTree;
        mLoadFailure = u"not a queue file of this version";
        return queue;
    }
    // A value of the wrong kind, too old an object or a key twice in a map
    // is a damaged file: told like the other read failures, with nothing of
    // it left in the queue.
    const uint64_t before = queue->GetBatchItemGrCount();
    bool damaged = false;
    std::string why;
    // These three exception types count as damage to the file; other exceptions pass on to the
    // caller.
    try {
        impl->Read(impl->GetVersion(), *data);
    } catch (const BE::exSerializeableTypeMismatch& e) {
        damaged = true, why = e.what();
    } catch (const BE::exIncomingObjectVersionTooOld& e) {
        damaged = true, why = e.what();
    } catch (const BE::exMapInsertionFailure& e) {
        damaged = true, why = e.what();
    }
    if (damaged) {
        // Takes groups off the end until the earlier count is reached, so the positions of the
        // remaining ones do not shift. With 2 groups before and 5 now, it removes 4, 3 and 2.
        while (queue->GetBatchItemGrCount() > before)
            queue->RemoveAt(uint32_t(queue->GetBatchItemGrCount() - 1));
        mLoadResult = BE::kResultXMLNotPropertyTree;
        mLoadFailure = u"a damaged queue file: " + zereviz::utility::UTF8to16(why);
        return queue;
    }
    const uint64_t groups = queue->GetBatchItemGrCount();
    // BatchItem::Read restores neither an item's index nor its link to the group, so both are set
    // here from the positions. Without the link, calls that go through NeedGroup would throw.
    for (uint64_t g = 0; g < groups; ++g) {
        IBatchItemGroupRef group = queue->GetBatchItemGr(g);
        auto groupImpl = Impl<BatchItemGroup>(group.Get_NoThrow());
        if (!groupImpl)
            continue;
        const uint32_t items = group->GetBatchItemCount();
        for (uint32_t i = 0; i < items; ++i) {
            auto item = Impl<BatchItem>(group->GetBatchItem(i).Get_NoThrow());
            if (!item)
                continue;
            item->SetIndex(i);
            item->SetBatchItemGroup(QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<IBatchItemGroup*>(group.Get())));
        }
        groupImpl->SetIndex(g);
    }
    // A window made before the load hears of the restored groups as of
    // groups added; one made after builds their rows itself.
    for (uint64_t g = 0; g < groups; ++g)
        QDR::StationUtils::PostMessageToUIThread(impl->GetStation(), InsertBatchItemGrMessage(g), false);
    return queue;
}

// Hands out the encoder instance and gives it the batch on each call, so the batch of the latest
// call is the one it was last told of.
IBatchEncoderRef BatchFactory::GetBatchEncoder(IBatchRef batch)
{
    QDR::CriticalSectionLock lock(mLock);
    IBatchEncoderRef encoder = BatchEncoder::GetInstance();
    if (!encoder)
        throw QDR::NullInterfaceException();
    encoder->SetBatch(batch);
    return encoder;
}

QDR::Result BatchFactory::CreateBatchItemGroupForCreator(IMediaCreatorRef creator, IBatchItemGroupRef& out)
{
    QDR::CriticalSectionLock lock(mLock);
    auto group = NewGroup();
    group->SetMediaCreator(creator);
    out = group->GetSelf();
    return 0;
}

QDR::Result BatchFactory::CreateBatchItemGroup(const UTF16String& path, IBatchItemGroupRef& out)
{
    QDR::CriticalSectionLock lock(mLock);
    // Cleared first, so a caller that passes in a used reference does not find the old group there
    // after a failure.
    out.Reset();
    auto group = NewGroup();
    // Starts as unsupported and becomes 0 only through a synthetic name or a matching extension.
    QDR::Result result = kUnsupportedSourceType;
    if (TranscodeCore::IsSyntheticFileName(path)) {
        result = 0;
    } else {
        UTF16String extension = QDR::PathUtils::GetExtensionPart(path);
        // The extension is compared without dots and with case folded on both sides, so .MP4
        // matches a listed mp4.
        std::erase(extension, u'.');
        const UTF16String folded = zereviz::utility::FoldCase(extension);
        TranscodeCore::FileTypeList types;
        TranscodeCore::GetSupportedImportFileTypes(types);
        for (const auto& type : types)
            for (const auto& ext : type.mExtensions)
                if (zereviz::utility::FoldCase(ext) == folded)
                    result = 0;
    }
    // A supported extension is not enough: SetSourceFile can still fail, and then its result is
    // returned and out stays empty.
    if (result >= 0)
        result = group->SetSourceFile(path);
    if (result >= 0)
        out = group->GetSelf();
    return result;
}

// An empty answer means that no misfit was found, which includes the cases where nothing could be
// checked: no group, module or creator, or media that does not open.
UTF16String UnfitFormatReason(const IBatchItemGroupRef& group, const Zq::IExporterModuleRef& module)
{
    if (!group || !module)
        return {};
    const bool video = module->DoesVideo(), audio = module->DoesAudio();
    // Only formats that write a single kind are judged; one that does both or neither is let
    // through.
    if (video == audio)
        return {};
    IMediaCreatorRef creator = group->GetMediaCreator();
    if (!creator)
        return {};
    // Looked at, then closed again unless an item of it runs.
    MediaBorrow borrow(creator);
    BE::Deprecated::IMediaInfoRef info;
    Kvx::BinaryData xmp;
    BE::ISequenceRef sequence;
    if (creator->GetMedia(false, info, xmp, sequence) < 0 || !sequence)
        return {};
    // Encoded anyway, the output would be silence or black frames.
    if (audio && !TranscodeCore::SequenceHasAudio(sequence))
        return zereviz::config::Localize("$$$/QVT/batch/ErrorFormatNeedsAudio=The format @0 writes only audio and "
                                         "the source has no audio: @1",
                                         {module->GetName(), group->GetSourceName()});
    if (video && !TranscodeCore::SequenceHasVideo(sequence))
        return zereviz::config::Localize("$$$/QVT/batch/ErrorFormatNeedsVideo=The format @0 writes only pictures "
                                         "and the source has no video: @1",
                                         {module->GetName(), group->GetSourceName()});
    return {};
}

// Returns an empty reference when the format does not fit the source; a null group or module
// throws further on. The item is initialized first, since that resets its id, priority and status,
// and would undo values set earlier.
IBatchItemRef BatchFactory::CreateBatchItem(IBatchItemGroupRef group, Zq::IExporterModuleRef module,
                                            const UTF16String& outputPath, TranscodeCore::IPresetRef preset,
                                            const TranscodeCore::SkyloomProject& project, uint32_t priority,
                                            const zereviz::utility::Guid& itemID, const UTF16String& outputBaseName)
{
    // The source opens once for the check and the whole set-up, and closes
    // after it.
    MediaBorrow borrow(group ? group->GetMediaCreator() : IMediaCreatorRef());
    if (!UnfitFormatReason(group, module).empty())
        return {};
    QDR::CriticalSectionLock lock(mLock);
    QDR::InterfaceRef<QDR::QDRUnknown> made;
    BatchItem::Create(made);
    auto item = Impl<BatchItem>(made.Get_NoThrow());
    if (!item)
        throw QDR::NullInterfaceException();
    item->Initialize(group);
    // Initialize has already made a unique id; it is replaced only when the caller passes
    // something other than a default Guid.
    if (!(itemID == zereviz::utility::Guid()))
        item->SetBatchItemId(itemID);
    if (!outputBaseName.empty())
        item->SetOutputBaseName(outputBaseName);
    if (!outputPath.empty()) {
        // With false the base name is left alone here, because the lines below derive it or the
        // caller has given one.
        item->SetOutputFileName(outputPath, false);
        if (outputBaseName.empty()) {
            // A name made in a folder before the format is known has no
            // extension yet: all of it ("mix 5.1 final") is the base.
            const UTF16String made = item->GetOutputFileName();
            const bool inFolder = made != outputPath && QDR::PathUtils::IsDirectory(outputPath);
            item->SetOutputBaseName(inFolder ? made : WithoutExtension(made));
        }
    }
    // A preset is chosen automatically only if the caller brings none. The module must be in place
    // before SetPreset, which builds its trial encoder from it.
    item->AssignExporterModule(module, !preset);
    if (preset)
        item->SetPreset(preset, false);
    item->BroadcastSkyloomProject(project);
    item->SetPriority(int32_t(priority));
    // With neither name given, the output name is made while a preset is applied, so the base name
    // can be taken from it only now.
    if (outputBaseName.empty() && outputPath.empty())
        item->SetOutputBaseName(WithoutExtension(item->GetOutputFileName()));
    return item->GetSelf();
}

} // namespace QVTBatch
