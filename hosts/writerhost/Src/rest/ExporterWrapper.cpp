// Wrapper-provided exporter modules: selectors become calls of the
// registered wrapper, or fixed answers when none is registered.
#include "writerhost/rest/ExporterWrapper.h"

#include <cstring>
#include <mutex>

#include "HoneybellSupport/SDKString.h"
#include "QDR/ObjectImpl.h"

namespace Zq {
namespace {

using QDR::InterfaceRef;
using zereviz::UTF16String;

// Guards the sWrapper reference only. Calls into the wrapper run outside the lock, on a reference
// copied by GetRegisteredQVTWrapper.
std::mutex sWrapperMutex;
InterfaceRef<IQVTWrapper> sWrapper;

// The wrapper for the length of one call, or null. A registered object that
// lacks the call table counts as no wrapper.
IQVTWrapperCalls* Calls(const InterfaceRef<IQVTWrapper>& wrapper)
{
    // The cast gives null both for a null pointer and for an object without the call table. The
    // result is a raw pointer that holds no reference, so the caller must keep its own wrapper
    // reference alive while using it.
    return dynamic_cast<IQVTWrapperCalls*>(wrapper.Get_NoThrow());
}

// Reads up to the first zero or 256 units, whichever comes first, so a completely filled field
// needs no terminator. The length test must stay ahead of the element read, or field[256] would be
// touched.
UTF16String FromField(const exUnichar* field)
{
    size_t n = 0;
    while (n < 256 && field[n] != 0)
        ++n;
    return UTF16String(reinterpret_cast<const char16_t*>(field), n);
}

// Copies at most `room` characters and the terminator.
void CopyBounded(exUnichar* out, const UTF16String& text, size_t room)
{
    // The buffer must hold room + 1 units. With room 255 and a text of 300, 255 units are copied
    // and the zero goes to out[255].
    const size_t n = std::min(text.size(), room);
    std::memcpy(out, text.data(), n * sizeof(char16_t));
    out[n] = 0;
}

// Describes one writer of the wrapper as an exporter module. Questions about its abilities are
// answered from the stored record and need no wrapper, while selectors look up the registered
// wrapper on each call. A wrapper registered later therefore also serves modules that already
// exist.
class ExporterQVTModule final : public QDR::ObjectImpl<ExporterQVTModule, IExporterModule> {
public:
    static constexpr QDR::IID kIID = kIID_ExporterQVTModule;

    // The info record is copied, so the entry and the list it came from may go away once the
    // module is built.
    explicit ExporterQVTModule(const QVTExportModuleInfo& entry)
        : mInfo(entry.info), mWriter1(entry.writerNumber1), mWriter2(entry.writerNumber2)
    {
    }

    // The cast to IExporterModule comes before the conversion to void*, so the caller gets the
    // address of that interface and not of the whole object.
    void* QueryOtherInterface(const QDR::IID& iid)
    {
        return iid == kIID ? static_cast<IExporterModule*>(this) : nullptr;
    }

    bool IsAvailable() override { return true; }
    uint32_t GetClassID() override { return mInfo.classID; }
    uint32_t GetFileType() override { return mInfo.fileType; }
    UTF16String GetName() override { return FromField(mInfo.fileTypeName); }
    bool DoesVideo() override { return mInfo.canExportVideo != 0; }
    bool DoesAudio() override { return mInfo.canExportAudio != 0; }
    bool SingleFrame() override { return mInfo.singleFrameOnly != 0; }
    bool WantsNoProgressBar() override { return mInfo.wantsNoProgressBar != 0; }
    bool GetReservedFlag() override { return false; }
    bool HideInUI() override { return mInfo.hideInUI != 0; }
    bool DoesNotSupportAudioOnly() override { return mInfo.doesNotSupportAudioOnly != 0; }
    uint32_t MaxAudiences() override { return mInfo.maxAudiences; }
    bool HasImporterForFileType() override { return false; }
    UTF16String GetDefaultExtension() override { return FromField(mInfo.fileTypeDefaultExtension); }
    InterfaceRef<IExporterModule> GetSelfReference() override { return InterfaceRef<IExporterModule>(this); }
    void SetPlugin(InterfaceRef<QDR::QDRUnknown>) override {}
    int32_t Startup(uint32_t, bool) override { return 1; }

    InterfaceRef<Kvx::IExporterParamContainer> GetSystemPresetParams(uint32_t exporterID, int32_t fileType) override
    {
        // This reference lasts until the function returns, which keeps w valid even if another
        // thread replaces the wrapper during the call.
        const InterfaceRef<IQVTWrapper> keep = GetRegisteredQVTWrapper();
        IQVTWrapperCalls* w = Calls(keep);
        if (!w)
            return {};
        return w->GetSystemPresetParams(GetExportStdParms(), exporterID, fileType, int32_t(mWriter1),
                                        int32_t(mWriter2));
    }

    // The selector decides which record type param1 is cast to; the third argument is ignored.
    // Without a wrapper the answer depends on the selector: 0 for the instance, parameter, export
    // and file name selectors, -1 for loading legacy parameters, and exResultUnsupportedSelector
    // for the rest.
    int32_t CallEntry(int32_t selector, void* param1, void*) override
    {
        const InterfaceRef<IQVTWrapper> keep = GetRegisteredQVTWrapper();
        IQVTWrapperCalls* w = Calls(keep);
        exportStdParms* std = GetExportStdParms();
        switch (selector) {
        // The wrapper stores its own instance data through the address of rec->privateData, and
        // the later selectors pass that value back. The answer is 0 whether or not a wrapper took
        // the call.
        case exSelBeginInstance: {
            auto* rec = static_cast<exInstanceRec*>(param1);
            if (w && rec)
                w->MakeInstance(std, rec->exporterID, int32_t(rec->fileType), int32_t(mWriter1), int32_t(mWriter2),
                                &rec->privateData);
            return 0;
        }
        case exSelGenerateDefaultParams:
            if (w)
                w->MakeDefaultExporterParams(std, static_cast<exGenerateDefaultParamRec*>(param1));
            return 0;
        case exSelPostProcessParams:
            return w ? w->PostProcessParams(std, static_cast<exPostProcessParamsRec*>(param1)) : 0;
        case exSelParamChanged: return w ? w->OneParamChanged(std, static_cast<exParamChangedRec*>(param1)) : 0;
        case exSelGetParamSummary: return w ? w->GenerateSummary(std, static_cast<exParamSummaryRec*>(param1)) : 0;
        case exSelParamButton: return w ? w->NotifyButton(std, static_cast<exParamButtonRec*>(param1)) : 0;
        // Private data that is null means there is nothing to release, as when no wrapper was
        // registered at the start and the field was left null.
        case exSelEndInstance: {
            auto* rec = static_cast<exInstanceRec*>(param1);
            if (w && rec && rec->privateData)
                w->ReleaseInstance(rec->privateData);
            return 0;
        }
        case exSelExport: {
            auto* rec = static_cast<exExportRec*>(param1);
            if (!w || !rec)
                return 0;
            return w->ExportFromWriter(std, rec->exporterID, int32_t(rec->timelineObject), rec->privateData,
                                       int32_t(rec->fileType), int32_t(rec->exportVideo), int32_t(rec->exportAudio),
                                       rec->startTime, rec->endTime, rec->fileObject,
                                       int32_t(rec->reserveMetaDataSpace), rec->maximumRenderQuality != 0);
        }
        // The extension is written only when the wrapper answers 0; otherwise the caller's field
        // stays as it was. The limit of 255 plus the terminator requires a field of 256 units.
        case exSelQueryOutputFileExtension: {
            auto* rec = static_cast<exQueryOutputFileExtensionRec*>(param1);
            if (!w || !rec)
                return 0;
            UTF16String text;
            const int32_t r = w->QueryOutputExtension(rec->head.privateData, text);
            if (r == 0)
                CopyBounded(rec->outFileExtension, text, 255);
            return r;
        }
        case exSelQueryOutputFileList:
            return w ? QueryOutputFileList(*w, static_cast<exQueryOutputFileListRec*>(param1)) : 0;
        case exSelQueryExportOutputSettings:
            return w ? w->QueryPreviewSettings(static_cast<exQueryExportOutputSettingsRec*>(param1))
                     : exResultUnsupportedSelector;
        case exSelValidateOutputSettings:
            return w ? w->ValidateOutputSettings(static_cast<exValidateOutputSettingsRec*>(param1))
                     : exResultUnsupportedSelector;
        case exSelPrivateLoadLegacyParamsFromFile:
            return w ? w->LoadLegacyParamsFromFile(std, static_cast<exPrivateLoadLegacyParamsFromFileRec*>(param1))
                     : -1;
        case exSelPrivateCountNativeProfileExtensions:
            return w ? w->CountNativeProfileExtensions(static_cast<exPrivateCountNativeProfileExtensionsRec*>(param1))
                     : exResultUnsupportedSelector;
        case exSelPrivateGetNativeProfileExtension:
            return w ? w->GetNativeProfileExtension(static_cast<exPrivateGetNativeProfileExtensionRec*>(param1))
                     : exResultUnsupportedSelector;
        default: return exResultUnsupportedSelector;
        }
    }

private:
    // Three rounds as the session asks them: the count, then the lengths,
    // then the texts. Only the entries the record counts are touched, and
    // each text is cut to the length its buffer was made for.
    static int32_t QueryOutputFileList(IQVTWrapperCalls& w, exQueryOutputFileListRec* rec)
    {
        if (!rec)
            return 0;
        UTF16String path;
        SDKString::Find(rec->path, path);
        // The wrapper is asked for the list again in each round, as nothing is kept between calls.
        std::vector<UTF16String> paths;
        const int32_t r = w.QueryOutputFileList(rec->head.privateData, path, paths);
        if (r != 0)
            return r;
        // A count of zero marks the first round. With two paths the record leaves here with 2;
        // with none it stays 0.
        if (rec->numOutputFiles == 0) {
            rec->numOutputFiles = int32_t(paths.size());
            return r;
        }
        exOutputFileRec* entries = rec->outputFileRecs;
        // A negative count has to be turned away before the cast to size_t below, which would make
        // it a huge number.
        if (!entries || rec->numOutputFiles < 0)
            return r;
        // The list may have changed since the count was taken, so the shorter of the two bounds
        // the loops.
        const size_t n = std::min(paths.size(), size_t(rec->numOutputFiles));
        // The first entry alone tells the rounds apart: a length together with a buffer means
        // texts are wanted, anything else means lengths. Reading entries[0] is valid because the
        // count is at least 1 here.
        if (entries[0].pathLength != 0 && entries[0].path) {
            // A pathLength of 20 needs a buffer of 21 units, as the zero goes to index 20. If the
            // path has since grown to 25, only its first 20 units are copied. Entries without a
            // buffer are passed over.
            for (size_t i = 0; i < n; ++i)
                if (entries[i].path && entries[i].pathLength >= 0)
                    CopyBounded(entries[i].path, paths[i], size_t(entries[i].pathLength));
        } else {
            // Lengths are in UTF-16 units and leave out the terminator, so the caller must add one
            // when it allocates.
            for (size_t i = 0; i < n; ++i)
                entries[i].pathLength = int32_t(paths[i].size());
        }
        return r;
    }

    ExporterInfoRecord mInfo;
    // Together with mWriter2 this tells the wrapper which writer is meant when it creates an
    // instance or supplies system presets.
    uint32_t mWriter1;
    uint32_t mWriter2;
};

} // namespace

// Replaces the registered wrapper; passing a null reference unregisters it.
void SetRegisteredQVTWrapper(InterfaceRef<IQVTWrapper> wrapper)
{
    // Declared before the lock so that it is destroyed after the unlock. If this was the last
    // reference, the old wrapper's destructor then runs without the mutex held and may itself call
    // GetRegisteredQVTWrapper without a deadlock.
    InterfaceRef<IQVTWrapper> old;
    std::lock_guard<std::mutex> lock(sWrapperMutex);
    old = std::move(sWrapper);
    sWrapper = std::move(wrapper);
}

// The copy is made while the lock is held, so the caller's reference stays valid after a later
// replacement.
InterfaceRef<IQVTWrapper> GetRegisteredQVTWrapper()
{
    std::lock_guard<std::mutex> lock(sWrapperMutex);
    return sWrapper;
}

// Throws instead of returning null, so LoadQVTPlugins never adds an empty entry to the module
// list.
IExporterModuleRef CreateExporterQVTModule(const QVTExportModuleInfo& entry)
{
    auto module = QDR::MakeObject<ExporterQVTModule>(entry);
    if (!module)
        throw QDR::NullInterfaceException();
    return IExporterModuleRef(static_cast<IExporterModule*>(module.Get()));
}

// Needs only the basic wrapper interface. A wrapper without the call table still gets its writers
// listed, but their selectors then give the fixed answers. Each call appends, so a second one
// would list the same writers twice.
void ExporterFactory::LoadQVTPlugins()
{
    const InterfaceRef<IQVTWrapper> wrapper = GetRegisteredQVTWrapper();
    if (!wrapper)
        return;
    QVTExportModuleInfoList list;
    wrapper->GetWriterList(&list);
    // The module list is filled at start-up only; its owner exposes it
    // read-only, the list object itself is not const.
    auto& modules = const_cast<ExporterModuleList&>(GetExporterModuleList());
    for (const QVTExportModuleInfo& entry : list)
        modules.push_back(CreateExporterQVTModule(entry));
}

// The wrapper is told to shut down but stays registered, and its modules stay in the list.
void ExporterFactory::ShutdownQVTPlugins()
{
    if (const InterfaceRef<IQVTWrapper> wrapper = GetRegisteredQVTWrapper())
        wrapper->Shutdown();
}

} // namespace Zq
