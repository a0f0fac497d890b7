// The main window's command table, key mappings, message dispatch and the
// actions that live in the window itself.
#include <algorithm>
#include <chrono>

#include <boost/make_shared.hpp>

#include "CommandDeed.h"
#include "CommandSupport.h"
#include "Commands.h"
#include "FrontendConstants.h"
#include "LinkedProject.h"
#include "PreferenceDialog.h"
#include "PreferenceMessages.h"
#include "ProjectLoadingDialog.h"
#include "QDR/Exceptions.h"
#include "QDR/UILoop.h"
#include "QVTWindowImpl.h"
#include "QueueViewMessages.h"
#include "appground/LogFile.h"
#include "batch/HostConfig.h"
#include "dropscanner/DropScanner.h"
#include "dropscanner/DropScannerMessages.h"
#include "qelcore/Debug.h"
#include "qelcore/Error.h"
#include "qelui/dialogs/Dialogs.h"
#include "qelui/ui/NodeManager.h"
#include "queueshell/Dialogs.h"
#include "queueshell/Frontend.h"
#include "transcodecore/XMPHelpers.h"
#include "tunedeck/metadata/MetadataDialogs.h"
#include "zeph/uisupport/KeyCommands.h"

namespace QVT::Frontend {

namespace {

using zereviz::UTF16String;
using namespace QVT::Frontend::Dialogs;

constexpr char kTitleKey[] = "$$$/QVT/Frontend/TollanReelmill=Tollan Reelmill";
constexpr char kWindowFile[] = "QVTWindowImpl";

Response Ask(const char* textKey, MessageBoxType type)
{
    return DisplayMessageBox(Localized(kTitleKey), Localized(textKey), type, kIcon2);
}

bool WarnOnRemove()
{
    // True is what stands when the call leaves the variable untouched, so the user is asked rather
    // than not.
    bool warn = true;
    QVT::foundation::CPreferences::GetInstance().GetBoolValue(kPrefWarnOnRemove.c_str(), warn);
    return warn;
}

// Each caller has executed the command before handing it over. Without an undoer the command is
// not recorded and cannot be undone later.
void Post(BatchUI& view, CommandRef command)
{
    if (auto undoer = view.GetUndoer())
        undoer->PostDeed(std::make_unique<CommandDeed>(true, true, u" ", std::move(command)));
}

// Selects `count` rows from `first` on, the others cleared; the last one
// lets the view tell what is selected now.
void SelectRows(BatchUI& view, size_t first, size_t count)
{
    view.SelectAllRows(false, false);
    // Capped at the rows that exist: first 5 and count 3 in a view of 7 rows select rows 5 and 6,
    // and 6 is marked as the last. A first row beyond the end selects nothing.
    const size_t end = std::min(first + count, view.CountRows(false));
    for (size_t i = first; i < end; ++i)
        view.SelectRow(view.GetRow(i).get(), true, true, i + 1 == end);
}

// The key mappings in the order they are installed: command, code,
// modifiers.
struct KeyRow {
    int32_t command;
    uint32_t code;
    uint32_t modifiers;
};
// The command numbers are the ones QueryCommandEnabled and ExecuteCommand switch on. A row whose
// number ExecuteCommand does not take, such as 50007 or 60050, is left to the host.
constexpr KeyRow kKeyRows[] = {
    {50044, 0x80000059, 4}, {50043, 0x8000005A, 4}, {50048, 0x80000044, 4}, {50049, 35, 0},
    {50050, 0x80000041, 4}, {50051, 0x80000045, 4}, {50054, 0x8000004D, 4}, {50002, 0x80000053, 4},
    {50085, 7, 0},          {60050, 47, 4},         {50007, 0x80000051, 4},
};

} // namespace

void QVTWindowImpl::InstallKeyMappings()
{
    auto& keys = zeph::uisupport::KeyCommandManager::GetInstance();
    for (const KeyRow& row : kKeyRows)
        keys.AddKeyMapping(row.command, static_cast<qelui::ui::KeyboardCode>(row.code), row.modifiers, 1, nullptr,
                           row.command == 60050, false);
}

bool QVTWindowImpl::UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent& event)
{
    // The node the key came from is the window's focused one: a text edit
    // there, or around it, keeps the key.
    qelui::ui::UI_Node* source = nullptr;
    if (qelui::ui::OS_Window* window = UI_GetWindow())
        source = window->GetFocusedNode();
    // Goes from the focused node up to the root, because the focus may sit on a child inside a
    // text edit. Without a window or a focused node the loop does not run and the key is routed as
    // a command.
    for (qelui::ui::UI_Node* node = source; node != nullptr; node = node->UI_GetParentNode())
        if (dynamic_cast<qelui::controls::UI_TextEdit*>(node))
            return false;
    return zeph::uisupport::KeyCommandManager::GetInstance().RouteKeyEvent(event);
}

// Hands a message to at most one handler: the tests form one chain, the first match wins and a
// message without a match is ignored. Each static_cast is valid only because Matches of the same
// type came just before it, so the two must be changed together.
void QVTWindowImpl::ReceiveMessage(const QDR::Message& m)
{
    if (QVTBatch::BatchEncoderStatusMessage::Matches(m))
        OnEncoderStateChanged(static_cast<const QVTBatch::BatchEncoderStatusMessage&>(m).GetState());
    else if (EncodingItemSelectionChangeMsg::Matches(m))
        OnEncodingItemSelection(static_cast<const EncodingItemSelectionChangeMsg&>(m).mHasEncodingItem);
    else if (OnDropScannerSelectionChange::Matches(m))
        OnDropScannerSelected();
    else if (HasSelectedEditableWaitingItemMsg::Matches(m))
        OnEditableWaitingItemSelected();
    else if (SelectedWaitingItemMsg::Matches(m)) {
        const auto& msg = static_cast<const SelectedWaitingItemMsg&>(m);
        OnWaitingSelection(msg.mAllSelectedWaiting, msg.mNoSelectedWaiting);
    } else if (BatchHasNoSelectedItemsMsg::Matches(m))
        OnNoSelection();
    else if (ItemRemovedFromBatch::Matches(m))
        OnItemRemoved();
    else if (ItemAddedToBatch::Matches(m))
        RefreshMessageLine();
    else if (ItemsMovedMsg::Matches(m))
        OnItemsMoved();
    else if (QVTBatch::EncodeCompleteMessage::Matches(m))
        OnEncodeComplete();
    else if (QVTBatch::PausedItemStartedMessage::Matches(m))
        RefreshMessageLine();
    else if (QVTBatch::EncodingItemProgressMessage::Matches(m))
        OnEncodingProgress();
    else if (QVTBatch::NewItemEncodeStartedMessage::Matches(m))
        OnNewItemEncodeStarted(static_cast<const QVTBatch::NewItemEncodeStartedMessage&>(m).GetItem());
    else if (BatchHasEncodingItem::Matches(m))
        OnQueueHasEncodingItem();
    else if (BatchHasWaitingItemButNoEncodingAndPausedItem::Matches(m))
        OnQueueHasWaitingItem();
    else if (BatchHasNoWaitingEncodingAndPausedItem::Matches(m))
        OnQueueHasNothingToDo();
}

// The return value tells whether the window has a rule for the command; the answer itself is in
// enabled. On false enabled was not written, so the caller must not read it as an answer.
bool QVTWindowImpl::QueryCommandEnabled(int32_t command, bool& enabled)
{
    switch (command) {
    // No state limits this group. 50007 and 50089 are reported enabled here although the host
    // executes them.
    case 50001:
    case 50002:
    case 50005:
    case 50006:
    case 50007:
    case 50008:
    case 50010:
    case 50011:
    case 50050:
    case 50052:
    case 50085:
    case 50089: enabled = true; return true;
    case 50003: enabled = mStartQueueEnabled; return true;
    case 50004: enabled = mStopCurrentFileEnabled; return true;
    case 50127: enabled = mStopQueueEnabled; return true;
    case 50043:
    case 50044: {
        auto undoer = mBatchUI ? mBatchUI->GetUndoer() : nullptr;
        // Only asks whether a deed is there, not whether it could run at this moment: one blocked
        // by a running encoding stays enabled, since UndoOrRedo offers to stop the encoder for it.
        enabled = undoer && (command == 50043 ? undoer->CouldUndoDeed() : undoer->CouldRedoDeed()) != nullptr;
        return true;
    }
    case 50046: enabled = mResetStatusEnabled; return true;
    case 50047: enabled = mSkipSelectionEnabled; return true;
    case 50048: enabled = mDuplicateEnabled; return true;
    case 50049: enabled = mRemoveEnabled; return true;
    case 50051: enabled = mSettingsEnabled; return true;
    case 50053: enabled = mBatchUI && mBatchUI->CanInterpretFootage(); return true;
    case 50054: enabled = CanEditMetadata(); return true;
    default:
        // 60050 has no rule here: it is the host's.
        return false;
    }
}

// True means the command was taken here, even when it had nothing to do, as with 50050 while there
// is no view. False passes it on to the host.
bool QVTWindowImpl::ExecuteCommand(int32_t command)
{
    switch (command) {
    case 50001: AddSourceFiles(); return true;
    case 50002: SaveQueueAndWatchFolders(); return true;
    case 50003: OnStartQueue(); return true;
    case 50004: StopCurrentFile(); return true;
    case 50005: ExecuteQueueCommand(new ShowLog()); return true;
    case 50006: ExecuteQueueCommand(new ShowErrors()); return true;
    case 50008: AddWatchFolder(); return true;
    case 50010: ImportFromLinkedApplication(this, 5); return true;
    case 50011: ImportFromLinkedApplication(this, 1); return true;
    case 50043: UndoOrRedo(false); return true;
    case 50044: UndoOrRedo(true); return true;
    case 50046: ResetOrSkip(false); return true;
    case 50047: ResetOrSkip(true); return true;
    case 50048: DuplicateSelection(); return true;
    case 50049: RemoveSelection(); return true;
    case 50050:
        if (mBatchUI)
            mBatchUI->SelectAllRows(true, true);
        return true;
    case 50051:
        if (mBatchUI)
            mBatchUI->EditFirstSelected();
        return true;
    case 50052: OpenPreferences(); return true;
    case 50053:
        if (mBatchUI)
            mBatchUI->InterpretFootage();
        return true;
    case 50054: EditMetadata(); return true;
    case 50085: ExecuteQueueCommand(new HelpUsingQVTCmd()); return true;
    case 50127: OnStopQueue(); return true;
    default:
        // 50007, 50089 and 60050 are the host's.
        return false;
    }
}

// Takes over a command made with new; the caller must not keep or delete the pointer. The result
// is dropped and nothing goes to the undoer, so commands run this way cannot be undone.
void QVTWindowImpl::ExecuteQueueCommand(Command* command)
{
    CommandRef held(command);
    held->Execute();
}

void QVTWindowImpl::AddSourceFiles()
{
    std::vector<zereviz::filesupport::File> files;
    DisplayFileOpenDialog(this, files);
    std::vector<zereviz::filesupport::File> paths;
    paths.reserve(files.size());
    for (const auto& file : files)
        paths.emplace_back(file.FullPath());
    // With no file chosen, or no view to show the rows, nothing is executed and no deed is posted.
    if (paths.empty() || !mBatchUI)
        return;
    // Has to be read before the command runs: new rows are expected after the present ones, so the
    // old count is the index of the first new row. With 4 rows and 2 files, rows 4 and 5 are
    // selected.
    const size_t first = mBatchUI->CountRows(false);
    CommandRef add(new Add(paths));
    add->Execute();
    // The view makes the new rows from the queue's posted messages.
    QDR::UILoop::DeliverPosted();
    SelectRows(*mBatchUI, first, paths.size());
    Post(*mBatchUI, add);
}

void QVTWindowImpl::DuplicateSelection()
{
    if (!mBatchUI)
        return;
    ItemIDVector pairs;
    mBatchUI->GetSelectedItems(pairs);
    if (pairs.empty())
        return;
    const size_t first = mBatchUI->CountRows(false);
    CommandRef duplicate(new Duplicate(pairs));
    // On a negative result no new rows can be counted on, so the selection stays as it was.
    if (duplicate->Execute() >= 0) {
        QDR::UILoop::DeliverPosted();
        SelectRows(*mBatchUI, first, pairs.size());
    }
    Post(*mBatchUI, duplicate);
}

// One question covers both kinds of selected row and comes before anything is touched. Watch
// folders are removed directly at the manager, outside the undoer; only the removal of outputs is
// posted as a deed.
void QVTWindowImpl::RemoveSelection()
{
    if (!mBatchUI)
        return;
    ItemIDVector pairs;
    mBatchUI->GetSelectedItems(pairs);
    // The preference is tested first, so with warnings off no box appears. Any answer but Yes
    // leaves everything in place.
    if (WarnOnRemove() &&
        Ask("$$$/QVT/Frontend/RemoveMessage=Are you sure you want to remove the selected job and their settings "
            "from the queue? Note: Removing jobs from the queue will not remove files from your computer.",
            kMessageBoxYesNo) != kResponseYes)
        return;
    std::vector<zereviz::utility::Guid> folders;
    mBatchUI->GetSelectedDropScanners(folders);
    if (!folders.empty()) {
        QVT::QVTDropScanner::IDropScannerManagerRef manager = GetDropScannerManager();
        if (!manager)
            throw QDR::NullInterfaceException();
        for (const auto& id : folders)
            manager->RemoveDropScannerByID(id);
    }
    if (!pairs.empty()) {
        CommandRef remove(new Remove(pairs));
        remove->Execute();
        Post(*mBatchUI, remove);
    }
}

// The two halves treat a missing object differently: SaveQueue does nothing without a batch, while
// a missing folder manager throws, and by then the queue's save has been run.
void QVTWindowImpl::SaveQueueAndWatchFolders()
{
    UTF16String queuePath, listPath;
    mPreferences->GetStringValue(kPrefBatchSaveLocation.c_str(), queuePath);
    ExecuteQueueCommand(new SaveQueue(queuePath));
    mPreferences->GetStringValue(kPrefWatchFolderInfoSaveLocation.c_str(), listPath);
    QVT::QVTDropScanner::IDropScannerManagerRef manager = GetDropScannerManager();
    if (!manager)
        throw QDR::NullInterfaceException();
    manager->SaveToFile(listPath);
}

void QVTWindowImpl::StopCurrentFile()
{
    // Uses the same preference as the removal warning; with it off the file is stopped without a
    // question.
    if (WarnOnRemove() && Ask("$$$/QVT/Frontend/StopCurrentMessage=Do you want to stop encoding the current file?",
                              kMessageBoxOKCancel) == kResponseCancel)
        return;
    // The qualified name is needed: inside this class plain StopCurrentFile names the method, not
    // the command.
    ExecuteQueueCommand(new QVT::Frontend::StopCurrentFile());
}

void QVTWindowImpl::WaitForEncoderToStop()
{
    QVTBatch::IBatchEncoderRef encoder = GetBatchEncoder();
    if (!encoder)
        return;
    BusyCursor cursor;
    // The cancelled export ends on its own thread and reports on the UI
    // loop; an export that never ends lets the user's choice go on anyway.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kStopWaitSeconds);
    // State 0 is what ends the wait. It is read again each round, and the time limit is tested
    // with it, so a stopped encoder costs no round at all.
    while (encoder->GetState() != 0 && std::chrono::steady_clock::now() < until) {
        // Runs the UI loop in short slices instead of sleeping: the end of the export is reported
        // on this loop, and a blocked thread would wait out the whole limit.
        QDR::UILoop::RunFor(std::chrono::milliseconds(5));
        if (auto next = encoder->GetProgressCallback())
            next();
    }
}

// Performs the deed at once when it can run now. Otherwise it asks, and on Yes stops the queue,
// waits, performs the deed and starts the queue again, in that order; any other answer leaves both
// the deed and the encoding alone.
void QVTWindowImpl::UndoOrRedo(bool redo)
{
    if (!mBatchUI)
        return;
    auto undoer = mBatchUI->GetUndoer();
    if (!undoer)
        return;
    // A dynamic_cast of null gives null, so an empty history and a deed of another kind both end
    // at the test below.
    auto* deed = dynamic_cast<CommandDeed*>(redo ? undoer->CouldRedoDeed() : undoer->CouldUndoDeed());
    if (!deed)
        return;
    if (redo ? deed->IsRedoableNow() : deed->IsUndoableNow()) {
        redo ? undoer->Redo() : undoer->Undo();
        return;
    }
    if (Ask("$$$/QVT/Frontend/UndoRedoStopMessage=This will stop the current encoding. Would you like to continue?",
            kMessageBoxYesNo) != kResponseYes)
        return;
    ExecuteQueueCommand(new StopQueue());
    // The stop ends the running export later, on the UI loop: until then
    // the outputs still encode and the deed would refuse.
    WaitForEncoderToStop();
    redo ? undoer->Redo() : undoer->Undo();
    // StopQueue ended the whole run, not just the current file, so encoding goes on only through a
    // new start.
    ExecuteQueueCommand(new StartQueue());
}

// Selected watch folders get their status set directly, 1 for skip and 0 for reset, and are not
// part of the undo. Selected outputs go through a command that is posted, so only their change can
// be taken back.
void QVTWindowImpl::ResetOrSkip(bool skip)
{
    if (!mBatchUI)
        return;
    std::vector<zereviz::utility::Guid> folders;
    mBatchUI->GetSelectedDropScanners(folders);
    if (!folders.empty()) {
        QVT::QVTDropScanner::IDropScannerManagerRef manager = GetDropScannerManager();
        if (!manager)
            throw QDR::NullInterfaceException();
        // A folder the manager no longer finds under its identifier is passed over and the others
        // are still changed.
        for (const auto& id : folders)
            if (auto folder = manager->GetDropScannerByID(id))
                folder->SetStatus(skip ? 1 : 0);
    }
    ItemIDVector pairs;
    mBatchUI->GetSelectedItems(pairs);
    if (!pairs.empty()) {
        // The conditional compiles only while one of the two command classes derives from the
        // other; unrelated classes would need a cast to Command.
        CommandRef command(skip ? new SkipSelection(pairs) : new ResetStatus(pairs));
        command->Execute();
        Post(*mBatchUI, command);
    }
}

void QVTWindowImpl::AddWatchFolder()
{
    qelui::dialogs::OS_FolderChooserDialog chooser(this, 4);
    UTF16String start;
    // Starts at the folder that was last accepted, or in the user's documents when that preference
    // cannot be read.
    if (!mPreferences->GetStringValue(kPrefDefaultDropScannerPath.c_str(), start))
        start = GetUserDocumentsFolder();
    chooser.SetDefaultDirectory(start);
    chooser.RunModal();
    // An empty directory means no folder was chosen; the command ends before any check or
    // preference write.
    if (chooser.GetDirectory().empty())
        return;
    const zereviz::filesupport::Dir folder(chooser.GetDirectory());
    // A folder whose outputs or moved sources could not be written would
    // take files in and fail each one: it is refused with the reason.
    const QVT::QVTDropScanner::WatchFolderCheck check = QVT::QVTDropScanner::CheckWatchFolder(folder.FullPath());
    if (check.state != QVT::QVTDropScanner::kFolderUsable) {
        const UTF16String refusal = QVT::QVTDropScanner::WatchFolderRefusal(folder.FullPath(), check);
        if (QVT::foundation::LogFile* log = QVT::foundation::LogFile::GetInstance())
            log->WriteToLog(refusal, true, QVT::foundation::LogFile::kErrorLog);
        Dialogs::DisplayStopMessageBox(Localized("$$$/QVT/Frontend/WatchFolderErrorTitle=Watch Folder Error"), refusal);
        return;
    }
    // Stored only after the check, so a refused folder does not become the next starting place. It
    // is stored even when no exporter is found further down.
    mPreferences->SetStringValue(kPrefDefaultDropScannerPath.c_str(), folder.FullPath());

    QVT::QVTDropScanner::IDropScannerManagerRef manager = GetDropScannerManager();
    QVTBatch::IBatchEncoderRef encoder = GetBatchEncoder();
    if (!manager || !encoder)
        throw QDR::NullInterfaceException();
    Zq::ExporterModuleList modules;
    encoder->GetExporterModules(modules);
    // One null module ends the whole command here, so ChooseAddFormat is given only modules that
    // exist.
    for (const auto& module : modules)
        if (!module)
            throw QDR::NullInterfaceException();
    uint32_t classID = 0, fileType = 0;
    UTF16String preference;
    mPreferences->GetULongValue(kPrefLastFormatClassID.c_str(), classID);
    mPreferences->GetULongValue(kPrefLastFormatFileType.c_str(), fileType);
    mPreferences->GetStringValue(kPrefPresetPreference.c_str(), preference);
    Zq::IExporterModuleRef format = ChooseAddFormat(modules, classID, fileType);
    if (!format) {
        // Nothing visible to export to: no folder is watched for nothing.
        zereviz::debug::Trace(zereviz::debug::FormatTraceLine("QueueShell", 1,
                                                              "Add Watch Folder -- no visible exporter for " +
                                                                  zereviz::utility::UTF16to8(folder.FullPath())));
        return;
    }
    // The preset is looked up for the format just chosen, so this has to follow the test for a
    // missing format.
    TranscodeCore::IPresetRef preset = PreferredPreset(format, preference);
    BusyCursor cursor;
    manager->InsertDropScanner(folder.FullPath(), format, preset);
    cursor.Done();
}

void QVTWindowImpl::OpenPreferences()
{
    // The idle starter hears the General page's change notice while the
    // dialog is open.
    OpenPreferenceDialog(kPreferencePageGeneral, this, mBatchUI.get(), mIdleStarter.get());
}

// True only for exactly one selected editable waiting output. It is asked just to enable the
// command, so a missing queue, group or output is a plain no, where EditMetadata throws or checks
// a contract.
bool QVTWindowImpl::CanEditMetadata()
{
    if (!mBatchUI)
        return false;
    ItemIDVector pairs;
    mBatchUI->GetSelectedEditableWaitingItems(pairs);
    if (pairs.size() != 1)
        return false;
    QVTBatch::IBatchRef queue = GetBatch();
    QVTBatch::IBatchItemGroupRef group = queue ? queue->GetBatchItemGr(pairs[0].groupID) : nullptr;
    QVTBatch::IBatchItemRef item = group ? group->GetBatchItem(pairs[0].itemID) : nullptr;
    if (!item)
        return false;
    // Tests the not-supported bit alone: an exporter that can write only a sidecar still allows
    // editing, and EditMetadata then locks the options concerned.
    return (TranscodeCore::GetXMPFlags(item->GetExporterModule()) & TranscodeCore::kXMPFlagNotSupported) == 0;
}

// Prepares the packet, shows the dialog on it and stores the result. The preparation, meaning
// source metadata, start time code and internal properties, is written to the output before the
// dialog opens, so it stays there whatever the user answers.
void QVTWindowImpl::EditMetadata()
{
    if (!mBatchUI)
        return;
    ItemIDVector pairs;
    mBatchUI->GetSelectedEditableWaitingItems(pairs);
    if (pairs.size() != 1)
        return;
    QVTBatch::IBatchRef queue = GetBatch();
    if (!queue)
        throw QDR::NullInterfaceException();
    QVTBatch::IBatchItemGroupRef group = queue->GetBatchItemGr(pairs[0].groupID);
    zereviz::config::CheckInputContract(bool(group), "batchGrp!=NULL", kWindowFile, __LINE__);
    QVTBatch::IBatchItemRef item = group->GetBatchItem(pairs[0].itemID);
    zereviz::config::CheckInputContract(bool(item), "batchItem!=NULL", kWindowFile, __LINE__);

    Kvx::BinaryData packet, groupPacket;
    item->GetXMP(packet);
    group->GetXMPData(groupPacket);
    QVTBatch::IMediaCreatorRef creator = group->GetMediaCreator();
    if (!creator)
        throw QDR::NullInterfaceException();
    // Only a creator of type 1 whose output has no packet yet needs the load; a packet that is
    // already there, with earlier edits in it, is never replaced by the source's.
    if (packet.empty() && creator->GetCreatorType() == 1) {
        // The lambda holds its own reference to the creator. What GetMedia fills in is thrown
        // away, since only the source packet read afterwards is wanted; a negative result ends the
        // command before the output is changed.
        const int32_t loaded =
            RunProjectLoadWithProgress(QDR::InterfaceRef<QDR::QDRUnknown>(creator.Get_NoThrow()), [creator] {
                BE::Deprecated::IMediaInfoRef info;
                Kvx::BinaryData data;
                BE::ISequenceRef sequence;
                return creator->GetMedia(false, info, data, sequence);
            });
        if (loaded < 0)
            return;
        packet = creator->GetSourceXMP();
        // Replaces the local copy only, so that the search for a start time code below looks in
        // the freshly loaded packet.
        groupPacket = packet;
        item->SetXMP(packet, false);
    }

    QVTBatch::BatchItemInfo info;
    item->GetBatchItemInfo(info);
    // Start of the exported range: it stays at its default unless a work area or a custom range is
    // set, and is added to the time code further down.
    qelmediatypes::TickTime rangeStart;
    if (info.mWorkAreaType == QVTBatch::kWorkAreaWorkArea)
        rangeStart = info.mWorkAreaStart;
    else if (info.mWorkAreaType == QVTBatch::kWorkAreaCustom)
        rangeStart = info.mInPoint;
    qelmediatypes::TickTime timeCode = info.mStartTimeCode;
    // An invalid value means no start time code is set, so one is looked for in the group's
    // packet. The range start is taken off because it is added again below: with 3600 s found and
    // a range from 10 s, 3590 s is kept and 3590 + 10 = 3600 s goes into the packet. For creator
    // type 0 the found value is kept unreduced.
    if (timeCode == qelmediatypes::kTime_Invalid) {
        timeCode = qelmediatypes::TickTime();
        const bool found = TranscodeCore::GetStartTimeCode(groupPacket, timeCode);
        if (found && creator->GetCreatorType() != 0)
            timeCode = timeCode - rangeStart;
        // Goes into the output with the info below, so the next edit begins with this value
        // instead of searching again.
        info.mStartTimeCode = timeCode;
    }
    item->SetBatchItemInfo(info);

    TranscodeCore::InternalXMPProperties properties = item->GetInternalXMPProperties();
    properties.mStartTime = timeCode + rangeStart;
    TranscodeCore::PropagateInternalPropertiesToXMP(packet, true, properties);
    uint32_t timeBase = 102;
    mPreferences->GetULongValue(kPrefTimeBaseKey.c_str(), timeBase);
    TranscodeCore::SetStartTimeCode(packet, timeCode + rangeStart, static_cast<qelmediatypes::TimeDisplay>(timeBase));
    // Both calls above changed only the local packet; this puts it in the output before the dialog
    // works on it.
    item->SetXMP(packet, false);

    auto settings = boost::make_shared<QVTUI::MetadataDialogSettings>();
    if (TranscodeCore::GetXMPFlags(item->GetExporterModule()) & TranscodeCore::kXMPFlagSidecarOnly) {
        settings->lockedOptions = 3;
        // Forces bit 0 on and bit 1 off and leaves the rest: options 2 become (2 | 1) & ~2 = 1,
        // and 7 becomes 5. The locked value 3 covers these same two bits.
        item->SetXMPExportOptions((item->GetXMPExportOptions() | 1) & ~2);
    }
    // Read after the sidecar-only change above, so the dialog starts with the forced bits.
    settings->exportOptions = static_cast<uint32_t>(item->GetXMPExportOptions());
    settings->templateName = item->GetTopLevelTemplateFilePath();
    settings->thinningTemplateName = item->GetPantryTemplateFilePath();

    // Only a result of 1 takes over the packet, options and template paths. The dialog shares the
    // settings object, so its changes are read back from there.
    if (QVTUI::Dialogs::DisplayMetadataDialog(this, packet, settings) == 1) {
        item->SetXMP(packet, false);
        item->SetXMPExportOptions(static_cast<int32_t>(settings->exportOptions));
        item->SetTopLevelTemplateFilePath(settings->templateName);
        item->SetPantryTemplateFilePath(settings->thinningTemplateName);
    }
    item->SetBatchItemInfo(info);
}

} // namespace QVT::Frontend
