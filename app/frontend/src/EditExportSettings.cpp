// The export-settings edit of an output row: holds the targets away from
// the encoder, prepares the source and its metadata packet, runs the
// settings dialog, reads the choices back into the row's own output and
// posts one undoable preset change for every target.
#include <memory>

#include "CommandDeed.h"
#include "Commands.h"
#include "FrontendConstants.h"
#include "HeldOutputs.h"
#include "ProjectLoadingDialog.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "QueueRows.h"
#include "appground/Preferences.h"
#include "batch/HostConfig.h"
#include "qelcore/Debug.h"
#include "qelcore/Error.h"
#include "qelcore/Localizer.h"
#include "qelui/ui/NodeManager.h"
#include "queueshell/Dialogs.h"
#include "queueshell/Frontend.h"
#include "transcodecore/FileBasedPresetHandler.h"
#include "transcodecore/MediaHelpers.h"
#include "transcodecore/SkyloomManager.h"
#include "transcodecore/XMPHelpers.h"
#include "tunedeck/IQVTSettingsDlg.h"
#include "tunedeck/TuneDeckCallbacks.h"
#include "tunedeck/TuneDeckConstants.h"
#include "QDR/ObjectImpl.h"
#include "writerhost/ExporterModule.h"

namespace QVT::Frontend {

namespace {

using qelmediatypes::TickTime;
using zereviz::UTF16String;
using zereviz::config::Localize;

constexpr uint32_t kCuePointClassID = 0x51565420;
constexpr uint32_t kCuePointFileType = 0x464C564E;

// The dialog takes a media entry through an exporter-module reference and
// asks it for the sequence; this face answers with the sequence it holds
// and exports nothing.
class SequenceEntry : public QDR::ObjectImpl<SequenceEntry, Zq::IExporterModule> {
public:
    explicit SequenceEntry(BE::ISequenceRef sequence) : mSequence(std::move(sequence)) {}
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        if (iid == BE::ISequence::kIID && mSequence)
            return mSequence->QueryInterface(iid, out);
        return ObjectImpl::QueryInterface(iid, out);
    }
    bool IsAvailable() override { return true; }
    uint32_t GetClassID() override { return 0; }
    uint32_t GetFileType() override { return 0; }
    UTF16String GetName() override { return u"Test"; }
    bool DoesVideo() override { return true; }
    bool DoesAudio() override { return true; }
    bool SingleFrame() override { return false; }
    bool WantsNoProgressBar() override { return false; }
    bool GetReservedFlag() override { return false; }
    bool HideInUI() override { return false; }
    bool DoesNotSupportAudioOnly() override { return false; }
    uint32_t MaxAudiences() override { return 1; }
    bool HasImporterForFileType() override { return false; }
    UTF16String GetDefaultExtension() override { return u"tst"; }
    Zq::IExporterModuleRef GetSelfReference() override { return Zq::IExporterModuleRef(this); }
    void SetPlugin(QDR::InterfaceRef<QDR::QDRUnknown>) override {}
    QDR::InterfaceRef<Kvx::IExporterParamContainer> GetSystemPresetParams(uint32_t, int32_t) override { return {}; }
    int32_t CallEntry(int32_t, void*, void*) override { return 0; }
    int32_t Startup(uint32_t, bool) override { return 0; }

private:
    BE::ISequenceRef mSequence;
};

Zq::IExporterModuleRef AsMediaEntry(const BE::ISequenceRef& sequence)
{
    return Zq::IExporterModuleRef(new SequenceEntry(sequence));
}

bool Switch(std::string_view key) { return zereviz::debug::DebugDatabase::Instance().GetBool(key, false); }

// The result of a media creation, shared with a load that may outlive the
// edit when its loading dialog was closed first.
struct Created {
    BE::Deprecated::IMediaInfoRef info;
    Kvx::BinaryData data;
    BE::ISequenceRef sequence;
};

int32_t CreateMedia(const QVTBatch::IMediaCreatorRef& creator, Created& out)
{
    return creator->GetMedia(true, out.info, out.data, out.sequence);
}

} // namespace

void BatchItem::EditExportSettings()
{
    QVTBatch::IBatchRef queue = GetBatch();
    zereviz::config::CheckInputContract(bool(queue), "batch!=NULL", kBatchUIContractFile, __LINE__);
    if (!queue)
        throw QDR::NullInterfaceException();
    if (!mLastAppliedPreset || !mView)
        return;

    const bool selected = IsSelected();
    ItemIDVector targets;
    if (selected)
        mView->GetSelectedEditableWaitingItems(targets);
    else
        targets.push_back(GetPair());
    if (targets.empty())
        return;

    // Ends last on every way out: the targets still at Skip wait again.
    HeldOutputs held(queue, targets);
    if (!held.mHeld)
        return;

    if (targets.size() >= 2 &&
        Dialogs::DisplayMessageBox(Localize("$$$/QVT/Frontend/TollanReelmill=Tollan Reelmill"),
                                   Localize("$$$/QVT/Frontend/EditSettingsMsg=You are about to edit settings for "
                                            "multiple selected files. Existing encode settings for those files will "
                                            "be replaced."),
                                   Dialogs::kMessageBoxOKCancel, Dialogs::kIcon2) == Dialogs::kResponseCancel)
        return;

    QVTBatch::IBatchItemRef item = NeedItem();
    qelui::ui::UI_Node* root = mView->UI_GetRootNode();
    auto callbacks = std::make_unique<QVT::TuneDeckCallbacks>();
    auto dialog = QDR::CreateClassInstanceRef<QVT::IQVTSettingsDlg>(QVT::kQVTTuneDeckClassID);
    if (!dialog)
        throw QDR::NullInterfaceException();
    Zq::IExporterModuleRef module = item->GetExporterModule();
    if (!module)
        throw QDR::NullInterfaceException();
    if (dialog->Initialize(root, QVTBatch::CreateHostConfig(), module, std::move(callbacks)) < 0) {
        Dialogs::DisplayStopMessageBox(
            Localize("$$$/TuneDeck/ErrorMessageBoxTitle=Error occurred"),
            Localize("$$$/TuneDeck/TuneDeckCouldNotBeLaunched=Could not launch Settings Dialog. Please ensure the "
                     "selected Preset is correct. Reinstall the application if problem persists."));
        return;
    }

    const bool exportNow = Switch("EnableExportNowButton");
    uint32_t timeBase = 102;
    QVT::foundation::CPreferences::GetInstance().GetULongValue(kPrefTimeBaseKey.c_str(), timeBase);
    QVTBatch::BatchItemInfo info;
    item->GetBatchItemInfo(info);

    // The source of the first target.
    QVTBatch::IBatchItemGroupRef group = queue->GetBatchItemGr(targets[0].groupID);
    if (!group)
        throw QDR::NullInterfaceException();
    QVTBatch::IMediaCreatorRef creator = group->GetMediaCreator();
    if (!creator)
        throw QDR::NullInterfaceException();
    auto created = std::make_shared<Created>();
    int32_t result = 0;
    if (qelui::ui::UI_NodeManager::Get(false) != nullptr && creator->GetCreatorType() == 1) {
        result = RunProjectLoadWithProgress(QDR::InterfaceRef<QDR::QDRUnknown>(creator.Get_NoThrow()),
                                            [creator, created] { return CreateMedia(creator, *created); });
        if (result == kResultProjectLoadClosed)
            return;
    } else {
        result = CreateMedia(creator, *created);
    }
    const BE::ISequenceRef sequence = created->sequence;
    if (result < 0 || !sequence) {
        Dialogs::DisplayMessageBox(Localize("$$$/QVT/Frontend/FileImportErrorTitle=File Import Error"),
                                   TranscodeCore::GetImporterErrorStringForResult(result), Dialogs::kMessageBoxOK,
                                   Dialogs::kIcon1);
        return;
    }

    // The packet and its start time code.
    const TickTime rangeStart = info.mWorkAreaType == 2   ? info.mWorkAreaStart
                                : info.mWorkAreaType == 3 ? info.mInPoint
                                                          : TickTime();
    const auto display = qelmediatypes::TimeDisplay(timeBase);
    Kvx::BinaryData packet;
    item->GetXMP(packet);
    TickTime startCode = info.mStartTimeCode;
    if (creator->GetCreatorType() == 0) {
        Kvx::BinaryData groupPacket;
        if (packet.empty()) {
            groupPacket = creator->GetSourceXMP();
            group->SetXMPData(groupPacket);
        } else {
            group->GetXMPData(groupPacket);
        }
        if (startCode == qelmediatypes::kTime_Invalid)
            TranscodeCore::GetStartTimeCode(groupPacket, startCode);
    } else {
        if (packet.empty())
            packet = creator->GetSourceXMP();
        if (startCode == qelmediatypes::kTime_Invalid && TranscodeCore::GetStartTimeCode(packet, startCode))
            startCode = startCode - rangeStart;
    }
    TranscodeCore::SetStartTimeCode(packet, startCode + rangeStart, display);
    item->SetXMP(packet, false);
    dialog->SetXMPData(packet.empty() ? nullptr : packet.data(), uint32_t(packet.size()));

    // Markers of the range, and the source as media entry 0.
    item->GetXMP(packet);
    TickTime markFrom, markTo;
    switch (info.mWorkAreaType) {
    case 3: markFrom = info.mInPoint, markTo = info.mOutPoint; break;
    case 1: markFrom = info.mCustomStart, markTo = info.mCustomEnd; break;
    case 2: markFrom = info.mWorkAreaStart, markTo = info.mWorkAreaEnd; break;
    default: markTo = sequence->GetEndTime(); break;
    }
    TranscodeCore::SetMarkersFromXMP(packet, markFrom, markTo, sequence, group->GetClientApp() != 2);
    dialog->AddMedia({}, AsMediaEntry(sequence), timeBase);
    if (exportNow) {
        TranscodeCore::ISkyloomManagerRef manager = TranscodeCore::GetSkyloomManager();
        // The service's "off" flag is the manager's logged-in slot.
        if (manager && !manager->IsLoggedIn())
            dialog->PushExtraSettingsToEncoder();
    }
    const bool sourceDropDown = Switch("EnableSrcDropDown");
    if (sourceDropDown && targets.size() >= 2) {
        for (size_t i = 1; i < targets.size(); ++i) {
            QVTBatch::IBatchItemGroupRef other = queue->GetBatchItemGr(targets[i].groupID);
            QVTBatch::IMediaCreatorRef otherCreator = other ? other->GetMediaCreator() : QVTBatch::IMediaCreatorRef();
            if (!otherCreator)
                throw QDR::NullInterfaceException();
            Created more;
            CreateMedia(otherCreator, more);
            dialog->AddMedia({}, AsMediaEntry(more.sequence), timeBase);
        }
        dialog->SetDialogElementsVisible(0x40000, true);
    }

    dialog->SetIncludeXMP(item->GetIncludeSourceXMP());
    dialog->SetXMPExportOptions(uint32_t(item->GetXMPExportOptions()));
    dialog->SetXMPTemplateName(item->GetTopLevelTemplateFilePath());
    dialog->SetXMPThinningTemplateName(item->GetPantryTemplateFilePath());
    dialog->SetUsePreviews(info.mUsePreviewFiles);
    dialog->SetMaxRenderQuality(info.mUseMaximumRenderQuality);
    dialog->SetFrameBlending(info.mFrameBlending);
    dialog->SetDialogElementsVisible(0x8, exportNow);
    dialog->SetDialogElementsVisible(0x8000000000, true);
    if (exportNow) {
        Kvx::BinaryData groupPacket;
        group->GetXMPData(groupPacket);
        dialog->SetSourceXMP(groupPacket);
    }
    dialog->SetDialogElementsVisible(0x10000000, false);
    dialog->SetDialogElementsVisible(0x8000000, false);
    dialog->SetDialogElementsVisible(0x400, Switch("EnableQueueButton"));
    if (targets.size() >= 2)
        dialog->SetDialogElementsVisible(0x40000000, false);
    const bool matchSequence = Switch("EnableMatchSequence");
    dialog->SetDialogElementsVisible(0x200000000, matchSequence);
    if (matchSequence) {
        const UTF16String path = zereviz::debug::DebugDatabase::Instance().GetString("PreviewPresetPath", {});
        dialog->SetInitialPreset(TranscodeCore::FileBasedPresetHandler::ReadPresetFromFile(path));
        dialog->SetMatchSequenceSettings(Switch("EnableMatchSequenceValue"));
    }
    dialog->SelectPreset(uint32_t(GetPresetKind()), mLastAppliedPreset);

    dialog->SetExportRange(0, 3, info.mInPoint, info.mOutPoint);
    dialog->SetExportRange(0, 1, info.mCustomStart, info.mCustomEnd);
    dialog->SetExportRange(0, 2, info.mWorkAreaStart, info.mWorkAreaEnd);
    dialog->SetMediaCurrentTime(0, info.mCurrentTimePosition);
    dialog->SetExportRangeOption(0, uint32_t(info.mWorkAreaType));
    // No time code counts as 0 in the dialog.
    dialog->SetStartTimeOffset(info.mStartTimeCode == qelmediatypes::kTime_Invalid ? TickTime() : info.mStartTimeCode);
    dialog->SetOutputFileName(mOutputTextValue, false);
    dialog->SetSourceFileName(group->GetSourceName());
    const uint32_t app = group->GetClientApp();
    // The batch record's last flag stands for the sixth flag of the record.
    dialog->SetSourceType(app == 1 ? (info.mFrameBlending ? 2u : 1u) : app == 2 ? 3u : 0u);
    if (group->GetMediaCreatorType() == 0)
        dialog->SetDialogElementsEnabled(0x400000000, false);

    if (dialog->RunModal(nullptr, nullptr, IsThisOutputOnly() ? 49u : 1u) != 0)
        return;

    // Read back into the row's own output.
    std::vector<TranscodeCore::CuePoint> cuePoints = dialog->GetCuePoints();
    const uint32_t size = dialog->GetXMPDataSize();
    const uint8_t* bytes = dialog->GetXMPData();
    Kvx::BinaryData chosen;
    if (bytes != nullptr && size > 0)
        chosen.assign(bytes, bytes + size);
    if (module->GetClassID() == kCuePointClassID && module->GetFileType() == kCuePointFileType)
        TranscodeCore::SetCuePoints(cuePoints, chosen);
    item->SetXMP(chosen, false);
    item->SetIncludeSourceXMP(dialog->GetIncludeXMP());
    uint32_t options = 0;
    dialog->GetXMPExportOptions(&options);
    item->SetXMPExportOptions(int32_t(options));
    item->SetTopLevelTemplateFilePath(dialog->GetXMPTemplateName());
    item->SetPantryTemplateFilePath(dialog->GetXMPThinningTemplateName());
    uint32_t kind = uint32_t(info.mWorkAreaType);
    TickTime from, to;
    dialog->GetExportRange(0, &kind, &from, &to);
    info.mWorkAreaType = int32_t(kind);
    dialog->GetMediaCurrentTime(0, &info.mCurrentTimePosition);
    dialog->GetCustomRange(0, &info.mInPoint, &info.mOutPoint);
    info.mUsePreviewFiles = dialog->GetUsePreviews();
    info.mUseMaximumRenderQuality = dialog->GetMaxRenderQuality();
    info.mFrameBlending = dialog->GetFrameBlending();
    info.mAllowCuePointsTransfer = false;
    item->SetOverwriteExisting(dialog->GetOutputNameChosen());
    item->SetBatchItemInfo(info);
    item->SetOutputFileName(dialog->GetOutputFileName(), true);

    // One undoable preset change for the targets.
    uint32_t index = 0, presetKind = 0;
    QDR::InterfaceRef<TranscodeCore::IPreset> preset;
    dialog->GetSelectedPreset(&index, &presetKind, &preset);
    if (!preset)
        return;
    const UTF16String chosenID = preset->GetPresetIDString();
    bool differs = false;
    if (selected) {
        for (const auto& row : mView->GetSelectedRows()) {
            auto* output = dynamic_cast<BatchItem*>(row.get());
            if (!output)
                continue;
            TranscodeCore::IPresetRef own = output->GetPreset();
            if (output->GetCurrentFormatIndex() != GetCurrentFormatIndex() || !own ||
                own->GetPresetIDString() != chosenID)
                differs = true;
        }
    } else {
        differs = mLastAppliedPreset->GetPresetIDString() != chosenID;
    }
    if (!differs || mFormats.empty())
        return;
    Zq::IExporterModuleRef format = mFormats.front();
    for (const Zq::IExporterModuleRef& candidate : mFormats)
        if (candidate && candidate->GetClassID() == preset->GetExporterClassID() &&
            candidate->GetFileType() == preset->GetExporterFileType()) {
            format = candidate;
            break;
        }
    // A preset of a file type that no format writes cannot be applied: say
    // so and leave the outputs' formats and presets as they are.
    if (!format || format->GetFileType() != preset->GetExporterFileType()) {
        Dialogs::DisplayMessageBox(Localize("$$$/QVTTuneDeck/PresetGeneralCaption=Preset Error"),
                                   Localize("$$$/QVT/Frontend/PresetFormatMissing=The preset was not applied because "
                                            "no available format writes its file type."),
                                   Dialogs::kMessageBoxOK, Dialogs::kIcon1);
        return;
    }
    // Posting does not run a deed: the change is executed here first.
    PostCommand(CommandRef(new PresetChangeCmd(targets, preset, format)));
}

} // namespace QVT::Frontend
