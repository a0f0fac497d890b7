#include "Commands.h"
#include "CommandSupport.h"
#include "queueshell/Dialogs.h"
#include "transcodecore/MediaHelpers.h"

namespace QVT::Frontend {

namespace {
zereviz::utility::Guid PresetID(const TranscodeCore::IPresetRef& preset)
{
    return preset ? preset->GetPresetID() : zereviz::utility::Guid();
}

void ShowError(const char* titleKey, const UTF16String& text)
{
    Dialogs::DisplayMessageBox(Localized(titleKey), text, Dialogs::kMessageBoxOK, Dialogs::kIcon1);
}

constexpr char kCustomPresetName[] = "$$$/QVTTuneDeck/CustomPresetName=Custom";
} // namespace

// ---- FormatChangeCmd ------------------------------------------------------------------

FormatChangeCmd::FormatChangeCmd(ItemIDVector pairs, Zq::IExporterModuleRef newFormat,
                                 TranscodeCore::IPresetRef newPreset)
    : mIDVec(std::move(pairs)), mNewFormat(std::move(newFormat)), mNewPreset(std::move(newPreset))
{
    CheckCommand(bool(mNewFormat), "inNewFormat", __LINE__);
    if (mNewPreset)
        CheckCommand(mNewPreset->GetExporterFileType() == mNewFormat->GetFileType(),
                     "inNewPreset->GetExporterFileType() == inNewFormat->GetFileType()", __LINE__);
}

int32_t FormatChangeCmd::Execute()
{
    BusyCursor cursor;
    QVTBatch::IBatchRef batch = TakeBatch();
    if (!mFirstExecution)
        CheckCommand(mIDVec.size() == mItemInfoVec.size(), "mIDVec.size() == mItemInfoVec.size()", __LINE__);
    int32_t result = 0;
    for (size_t i = 0; i < mIDVec.size(); ++i) {
        QVTBatch::IBatchItemRef item = LookUp(batch, mIDVec[i]).item;
        ItemInfo info;
        if (mFirstExecution) {
            info.oldPath = item->GetOutputFileName();
            info.oldPreset = item->GetPreset();
            info.oldModule = item->GetExporterModule();
        } else {
            info = mItemInfoVec[i];
            // The item refused the format the first time: nothing of its
            // own to redo.
            if (info.refused)
                continue;
        }
        if (mNewFormat->GetFileType() != info.oldModule->GetFileType() ||
            mNewFormat->GetClassID() != info.oldModule->GetClassID()) {
            const int32_t set = item->SetExporterModule(mNewFormat);
            if (set < 0) {
                ShowError("$$$/QVT/Frontend/FileImportErrorTitle=File Import Error",
                          TranscodeCore::GetImporterErrorStringForResult(set));
                item->SetExporterModule(info.oldModule);
                item->SetPreset(info.oldPreset, false);
                // Kept as refused, so record i stays with pair i for undo
                // and redo.
                if (mFirstExecution) {
                    info.refused = true;
                    info.newPath = info.oldPath;
                    info.newPreset = info.oldPreset;
                    mItemInfoVec.push_back(std::move(info));
                }
                continue;
            }
        }
        if (mFirstExecution) {
            if (mNewPreset) {
                info.newPreset = mNewPreset;
            } else {
                info.newPreset = item->GetPreset();
                CheckCommand(bool(info.newPreset), "batchItemDefaultPreset!=NULL", __LINE__);
                if (info.newPreset->GetPresetName().empty())
                    info.newPreset->SetPresetName(Localized(kCustomPresetName));
            }
        }
        if (PresetID(info.oldPreset) != PresetID(info.newPreset)) {
            result = item->SetPreset(info.newPreset, false);
            if (result != 0) {
                UTF16String text;
                TranscodeCore::ExportResultToErrorString(result, text);
                ShowError("$$$/QVTTuneDeck/PresetGeneralCaption=Preset Error", text);
            }
        }
        if (mFirstExecution) {
            info.newPath = item->GetOutputFileName();
            mItemInfoVec.push_back(info);
        }
        if (info.newPath != info.oldPath)
            item->SetOutputFileName(info.newPath, false);
    }
    mFirstExecution = false;
    cursor.Done();
    return result;
}

int32_t FormatChangeCmd::RevertAction()
{
    QVTBatch::IBatchRef batch = TakeBatch();
    for (size_t i = 0; i < mIDVec.size() && i < mItemInfoVec.size(); ++i) {
        const ItemInfo& info = mItemInfoVec[i];
        QVTBatch::IBatchItemRef item = LookUp(batch, mIDVec[i]).item;
        if (info.refused)
            continue;
        // Only the file type decides, as when the change was made visible.
        if (mNewFormat->GetFileType() != info.oldModule->GetFileType())
            item->SetExporterModule(info.oldModule);
        if (PresetID(info.oldPreset) != PresetID(info.newPreset))
            item->SetPreset(info.oldPreset, false);
        if (info.newPath != info.oldPath)
            item->SetOutputFileName(info.oldPath, false);
    }
    return 0;
}

bool FormatChangeCmd::IsCurrentlyUndoable() { return NoneEncoding(mIDVec); }
bool FormatChangeCmd::IsCurrentlyRedoable() { return NoneEncoding(mIDVec); }

// ---- PresetChangeCmd -------------------------------------------------------------------

PresetChangeCmd::PresetChangeCmd(ItemIDVector pairs, TranscodeCore::IPresetRef newPreset, Zq::IExporterModuleRef format)
    : mIDVec(std::move(pairs)), mPreset(std::move(newPreset)), mFormat(std::move(format))
{
    CheckCommand(mPreset && mFormat, "inNewPreset && inFormat", __LINE__);
    CheckCommand(mPreset->GetExporterFileType() == mFormat->GetFileType(),
                 "inNewPreset->GetExporterFileType() == inFormat->GetFileType()", __LINE__);
}

int32_t PresetChangeCmd::Execute()
{
    if (mFirstExecution) {
        mInner = new FormatChangeCmd(mIDVec, mFormat, mPreset);
        mFirstExecution = false;
    }
    return mInner->Execute();
}

int32_t PresetChangeCmd::RevertAction() { return mInner ? mInner->RevertAction() : 0; }
bool PresetChangeCmd::IsCurrentlyUndoable() { return NoneEncoding(mIDVec); }
bool PresetChangeCmd::IsCurrentlyRedoable() { return NoneEncoding(mIDVec); }

// ---- ProjectChangeCmd ---------------------------------------------------------------------

ProjectChangeCmd::ProjectChangeCmd(ItemIDVector pairs, TranscodeCore::SkyloomProject project)
    : mIDVec(std::move(pairs)), mProject(project)
{
}

int32_t ProjectChangeCmd::Execute()
{
    BusyCursor cursor;
    QVTBatch::IBatchRef batch = TakeBatch();
    for (const ItemIDPair& pair : mIDVec) {
        QVTBatch::IBatchItemRef item = LookUp(batch, pair).item;
        if (mFirstExecution)
            mOldProjects.push_back(item->GetSkyloomProject());
        item->BroadcastSkyloomProject(mProject);
    }
    mFirstExecution = false;
    cursor.Done();
    return 0;
}

int32_t ProjectChangeCmd::RevertAction()
{
    QVTBatch::IBatchRef batch = TakeBatch();
    for (size_t i = 0; i < mIDVec.size() && i < mOldProjects.size(); ++i)
        LookUp(batch, mIDVec[i]).item->BroadcastSkyloomProject(mOldProjects[i]);
    return 0;
}

bool ProjectChangeCmd::IsCurrentlyUndoable() { return NoneEncoding(mIDVec); }
bool ProjectChangeCmd::IsCurrentlyRedoable() { return NoneEncoding(mIDVec); }

} // namespace QVT::Frontend
