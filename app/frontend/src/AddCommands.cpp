/*
 * Puts new groups into the queue, either from source files and linked projects or as copies of
 * groups already there, and takes them out again. Both commands follow one pattern: the first
 * Execute builds a group with its output, adds them to the queue and keeps the finished group as
 * XML text in mStored. That text then drives the rest, since undo reads the group IDs from it and
 * a later Execute rebuilds the groups from it instead of importing or cloning again. The queue,
 * factory and encoder are taken from the module's slots when a command runs.
 */
#include "Commands.h"
#include "CommandSupport.h"
#include "FrontendConstants.h"
#include "LinkedProject.h"
#include "QDR/Exceptions.h"
#include "QDR/PathUtils.h"
#include "appground/Preferences.h"
#include "appground/UniqueName.h"
#include "batch/HostConfig.h"
#include "batch/SourceFormat.h"
#include "qelcore/Debug.h"
#include "qelcore/Localizer.h"
#include "queueshell/Dialogs.h"
#include "queueshell/Frontend.h"
#include "transcodecore/MediaHelpers.h"
#include "zeph/app/App.h"

namespace QVT::Frontend {

namespace {
// The class ID and file type form one pair: Add starts from it before reading the preferences, and
// the format choosers fall back to it.
constexpr uint32_t kFallbackClassID = 0x51565420;
constexpr uint32_t kFallbackFileType = 0x464C564E;
constexpr char kFileImportErrorTitle[] = "$$$/QVT/Frontend/FileImportErrorTitle=File Import Error";

// The wanted text must include its dot. A path without an extension becomes "." here and so
// matches neither project type.
bool HasExtension(const zereviz::filesupport::File& path, std::u16string_view wanted)
{
    UTF16String extension = path.GetExtension(true);
    if (extension.empty() || extension.front() != u'.')
        extension.insert(extension.begin(), u'.');
    return extension == wanted;
}

void ShowImportError(int32_t result, const UTF16String& path)
{
    Dialogs::DisplayStopMessageBox(Localized(kFileImportErrorTitle),
                                   TranscodeCore::ImportFailureText(result, path) + u"\n\n" + path);
}

qelui::ui::UI_Node* MainTopLevelWindow()
{
    zeph::app::AppBase* app = zeph::app::App::GetApp();
    return app ? app->GetWorkspace()->GetMainTopLevelWindow() : nullptr;
}

// Appends the stored copies again (a redo of Add or Duplicate).
void AppendStored(const QVTBatch::IBatchRef& batch, const std::vector<std::string>& stored)
{
    for (const std::string& text : stored) {
        // Redo puts newly built group objects into the queue, so a pointer to a group from before
        // the undo does not refer to the one added here.
        QVTBatch::IBatchItemGroupRef group = ReadGroupFromXMLString(text);
        CheckCommand(bool(group), "batchGrp!=NULL", __LINE__);
        batch->Add(group);
    }
}

// Removes the stored groups by ID, the last made first.
void RemoveStored(const std::vector<std::string>& stored)
{
    QVTBatch::IBatchRef batch = TakeBatch();
    // Undo runs against the order of adding: groups stored as A, B, C leave the queue as C, B, A.
    for (auto text = stored.rbegin(); text != stored.rend(); ++text) {
        // The text is parsed just to learn the group's ID. The queue's own group is found by that
        // ID, so edits made to it since do not matter.
        QVTBatch::IBatchItemGroupRef group = ReadGroupFromXMLString(*text);
        if (!group)
            throw QDR::NullInterfaceException();
        batch->RemoveBatchItemGr(group->GetBatchItemGrId());
    }
}

// A snapshot of the group as it is at the call; later changes to the group are not in it.
std::string Stored(const QVTBatch::IBatchItemGroupRef& group)
{
    std::string text;
    WriteGroupToXMLString(group, text);
    return text;
}

} // namespace

// Searches the user's presets, then the system's, without stopping at a match, so the last one
// with the wanted ID wins. Empty when the preference is empty or matches nothing.
TranscodeCore::IPresetRef PreferredPreset(const Zq::IExporterModuleRef& module, const UTF16String& preference)
{
    TranscodeCore::IPresetRef found;
    if (preference.empty())
        return found;
    for (auto* list : {&QVTBatch::GetUserProxyPresets, &QVTBatch::GetSystemProxyPresets})
        for (TranscodeCore::ProxyPreset& proxy : (*list)(module))
            if (proxy.GetUniqueID().AsString() == preference)
                found = proxy.GetPreset();
    return found;
}

bool IsCutwellProjectFile(const zereviz::filesupport::File& path) { return HasExtension(path, u".cwlproj"); }
bool IsStagehandProjectFile(const zereviz::filesupport::File& path) { return HasExtension(path, u".kfp"); }

// Hidden and null modules never count. The order of choice is the preferred pair, then the
// fallback pair, then the first visible module; the result is empty when nothing is visible.
Zq::IExporterModuleRef ChooseAddFormat(const Zq::ExporterModuleList& modules, uint32_t preferredClassID,
                                       uint32_t preferredFileType)
{
    Zq::IExporterModuleRef first, fallback;
    for (const Zq::IExporterModuleRef& module : modules) {
        if (!module || module->HideInUI())
            continue;
        if (!first)
            first = module;
        if (module->GetClassID() == preferredClassID && module->GetFileType() == preferredFileType)
            return module;
        // Only remembered, not returned, because a later module may still be the preferred one.
        if (module->GetClassID() == kFallbackClassID && module->GetFileType() == kFallbackFileType)
            fallback = module;
    }
    return fallback ? fallback : first;
}

// ---- Add ------------------------------------------------------------------------------------

int32_t Add::Execute()
{
    BusyCursor cursor;
    QVTBatch::IBatchFactoryRef factory = GetBatchFactory();
    QVTBatch::IBatchRef batch = GetBatch();
    CheckCommand(factory && batch, "batchFactory != NULL && batch !=NULL", __LINE__);
    // Stored groups mean that an earlier run succeeded, so this is a redo and the paths are not
    // read again.
    if (!mStored.empty()) {
        AppendStored(batch, mStored);
        cursor.Done();
        return 0;
    }
    foundation::CPreferences& prefs = foundation::CPreferences::GetInstance();
    for (const zereviz::filesupport::File& path : mPaths) {
        // 0 marks an ordinary source file; the other values tell the project import which kind of
        // project it gets.
        const int32_t application = IsCutwellProjectFile(path) ? 5 : IsStagehandProjectFile(path) ? 1 : 0;
        if (application != 0) {
            // The import puts its groups into the queue itself.
            AddedPairs added;
            AddLinkedProjectFile(MainTopLevelWindow(), application, path, added);
            for (const auto& pair : added)
                mStored.push_back(Stored(pair.first));
            continue;
        }
        QVTBatch::IBatchItemGroupRef group;
        const int32_t made = factory->CreateBatchItemGroup(path.FullPath(), group);
        // A source that fails to open gets its own message and the loop goes on, so one bad file
        // does not hold back the others.
        if (made < 0) {
            ShowImportError(made, path.FullPath());
            continue;
        }
        Zq::ExporterModuleList modules;
        GetBatchEncoder()->GetExporterModules(modules);
        uint32_t classID = kFallbackClassID, fileType = kFallbackFileType;
        UTF16String preference;
        prefs.GetULongValue(kPrefLastFormatClassID.c_str(), classID);
        prefs.GetULongValue(kPrefLastFormatFileType.c_str(), fileType);
        prefs.GetStringValue(kPrefPresetPreference.c_str(), preference);
        // The format used last when it writes what the source holds, else
        // the nearest one that does: a picture is never encoded as sound.
        const QVTBatch::SourceFormat fitting = QVTBatch::ChooseFormatForSource(
            modules, QVTBatch::GetSourceKind(group), classID, fileType, kFallbackClassID, kFallbackFileType);
        Zq::IExporterModuleRef format = fitting.module;
        if (!format) {
            // Nothing visible to export to: the source is left out whole.
            zereviz::debug::Trace(zereviz::debug::FormatTraceLine(
                "QueueShell", 1, "Add -- no visible exporter for " + zereviz::utility::UTF16to8(path.FullPath())));
            continue;
        }
        // A preset that came with the fitting format goes before the user's preferred one. Both
        // may be empty, which is dealt with once the output exists.
        TranscodeCore::IPresetRef preset = fitting.preset ? fitting.preset : PreferredPreset(format, preference);
        TranscodeCore::ISkyloomManagerRef manager = TranscodeCore::GetSkyloomManager();
        if (!manager)
            throw QDR::NullInterfaceException();
        TranscodeCore::SkyloomProject project;
        manager->GetCurrentProject(project);
        QVTBatch::IBatchItemRef item =
            factory->CreateBatchItem(group, format, {}, preset, project, 0, zereviz::utility::Guid(), {});
        // The group has not joined the queue yet, so leaving here needs no clean-up of the queue.
        if (!item) {
            // A format that cannot serve the source: no item, and why.
            const UTF16String unfit = QVTBatch::UnfitFormatReason(group, format);
            if (!unfit.empty())
                Dialogs::DisplayStopMessageBox(Localized(kFileImportErrorTitle), unfit);
            continue;
        }
        // With no preset chosen, the output's own one is used, and it is named "Custom" if it has
        // no name.
        if (!preset) {
            TranscodeCore::IPresetRef fallbackPreset = item->GetPreset();
            if (fallbackPreset && fallbackPreset->GetPresetName().empty())
                fallbackPreset->SetPresetName(Localized("$$$/QVTTuneDeck/CustomPresetName=Custom"));
            item->SetPreset(fallbackPreset, false);
        }
        CheckResult(batch->Add(group), __LINE__);
        CheckResult(group->Add(item), __LINE__);
        // Taken after the output has joined the group; any earlier and a redo would bring back a
        // group without its output.
        mStored.push_back(Stored(group));
    }
    cursor.Done();
    // Left-out sources do not change the result. If nothing was stored, the next Execute imports
    // the paths from the start.
    return 0;
}

int32_t Add::RevertAction()
{
    // mStored is kept, as a redo needs it.
    RemoveStored(mStored);
    return 0;
}

bool Add::IsCurrentlyUndoable() { return NoStoredGroupEncoding(mStored); }

// ---- Duplicate -----------------------------------------------------------------------------

int32_t Duplicate::Execute()
{
    BusyCursor cursor;
    QVTBatch::IBatchFactoryRef factory = GetBatchFactory();
    QVTBatch::IBatchRef batch = GetBatch();
    CheckCommand(factory && batch, "batchFactory!=NULL && batch!=NULL", __LINE__);
    if (!mStored.empty()) {
        AppendStored(batch, mStored);
        cursor.Done();
        return 0;
    }
    // Each pair makes a new group with a single output.
    for (const ItemIDPair& pair : mIDVec) {
        QVTBatch::IBatchItemGroupRef original = batch->GetBatchItemGr(pair.groupID);
        CheckCommand(bool(original), "batchGroupOriginal!=NULL", __LINE__);
        QVTBatch::IMediaCreatorRef copy;
        int32_t result = original->GetMediaCreator()->Clone(copy);
        QVTBatch::IBatchItemGroupRef group;
        // Runs only after a successful clone, so a failure of either step ends in the same message
        // below and skips just this pair.
        if (result >= 0)
            result = factory->CreateBatchItemGroupForCreator(copy, group);
        if (result < 0) {
            ShowImportError(result, original->GetSourceName());
            continue;
        }
        group->SetClientApp(original->GetClientApp());
        Kvx::BinaryData groupXMP;
        original->GetXMPData(groupXMP);
        group->SetXMPData(groupXMP);
        // The group's first output, whichever output the pair names.
        QVTBatch::IBatchItemRef source = original->GetBatchItem(0u);
        CheckCommand(bool(source), "batchItemOriginal!=NULL", __LINE__);
        const zereviz::filesupport::File current(source->GetOutputFileName());
        const UTF16String baseName = source->GetOutputBaseName();
        // The new file name is generated from the original's base name, extension and folder. The
        // plain base name, not the generated one, is handed to the new output along with the path.
        const UTF16String path = foundation::AppUtils::PathUtils::UniqueName::GenerateAutomaticFileNameFromBaseName(
            baseName, current.GetExtension(true), source->GetOutputExtensions(), current.Parent().FullPath());
        const TranscodeCore::SkyloomProject project = source->GetSkyloomProject();
        QVTBatch::IBatchItemRef item =
            factory->CreateBatchItem(group, source->GetExporterModule(), path, source->GetPreset(), project, 0,
                                     zereviz::utility::Guid(), baseName);
        CheckCommand(bool(item), "batchItem != NULL", __LINE__);
        // Creation takes just the exporter, path, preset, project and base name. The other
        // settings are copied one by one from here on, so a new output setting needs its own line
        // to survive duplication.
        item->SetEditable(source->GetEditable());
        item->SetIncludeSourceXMP(source->GetIncludeSourceXMP());
        item->SetXMPExportOptions(source->GetXMPExportOptions());
        item->SetPantryTemplateFilePath(source->GetPantryTemplateFilePath());
        item->SetTopLevelTemplateFilePath(source->GetTopLevelTemplateFilePath());
        Kvx::BinaryData packet;
        source->GetXMP(packet);
        item->SetXMP(packet, false);
        item->SetRenderAsPreview(source->GetRenderAsPreview());
        QVTBatch::BatchItemInfo info;
        source->GetBatchItemInfo(info);
        item->SetBatchItemInfo(info);
        item->BroadcastSkyloomProject(project);
        CheckResult(batch->Add(group), __LINE__);
        CheckResult(group->Add(item), __LINE__);
        // Stored last, so that the text includes the output with its copied settings.
        mStored.push_back(Stored(group));
    }
    cursor.Done();
    // Reports a failure only if no copy was made: with three pairs and one failed clone, two
    // groups are added and the result is 0.
    return mStored.empty() ? kResultNothingDuplicated : 0;
}

int32_t Duplicate::RevertAction()
{
    RemoveStored(mStored);
    return 0;
}

bool Duplicate::IsCurrentlyUndoable() { return NoStoredGroupEncoding(mStored); }

} // namespace QVT::Frontend
