/*
 * Lets the user pick the folders for media cache files and for the cache database, switch
 * side-by-side cache files on or off, and clean the database. The constructor fills the controls
 * from the preferences and the backend; the browse handlers change only labels and
 * mMoveExistingDatabase, and Accept writes the settings back from the controls. Cleaning runs a
 * batch operation under a modal progress dialog: CleanDatabase starts it, HandleMessage receives
 * progress and completion, and FinishClean closes the dialog after a minimum showing time. Those
 * three share mProgress, mClean, mCleanStation and mCleanStart, which must be set before the
 * operation starts.
 */
#include <chrono>
#include <cmath>
#include <sstream>

#include "BE/Backend.h"
#include "BE/Project.h"
#include "CommandSupport.h"
#include "DrawSupplier.h"
#include "FrontendConstants.h"
#include "NamedControls.h"
#include "PreferencePages.h"
#include "QDR/BatchOperation.h"
#include "QDR/ClassFactory.h"
#include "QDR/Directory.h"
#include "QDR/Exceptions.h"
#include "QDR/OperationMessages.h"
#include "QDR/UILoop.h"
#include "UsageLogging.h"
#include "Win32/Volumes.h"
#include "appground/Preferences.h"
#include "qelcore/Localizer.h"
#include "qeleve/UI_Eve.h"
#include "qelui/dialogs/Dialogs.h"
#include "qelui/dialogs/ProgressDialog.h"
#include "qelui/paintrig/Paintrig.h"
#include "qelui/ui/NodeManager.h"
#include "qelui/ui/TextMetrics.h"
#include "queueshell/Frontend.h"
#include "zq/MediaAcceleratorDatabase.h"

namespace QVT::Frontend {

using qelui::controls::UI_Checkbox;
using qelui::controls::UI_StaticText;
using qelui::controls::UI_TextButton;
using zereviz::UTF16String;
using zereviz::config::Localize;

namespace {

constexpr char kCleaningText[] = "$$$/QVT/Preferences/PrfCleaningDatabase=Cleaning Media Cache Database...";

// Throws rather than returning an empty reference, so callers can dereference the result
// unchecked.
QDR::InterfaceRef<BE::IBackend> Backend()
{
    QDR::InterfaceRef<BE::IBackend> backend = BE::GetBackend();
    if (!backend)
        throw QDR::NullInterfaceException();
    return backend;
}

// Asks the backend afresh on each call, so the folder getters and setters below keep no reference
// between calls. A missing backend or settings object reaches them as NullInterfaceException.
QDR::InterfaceRef<BE::IMediaCacheSettings> Settings()
{
    QDR::InterfaceRef<BE::IMediaCacheSettings> settings = Backend()->GetMediaCacheSettings();
    if (!settings)
        throw QDR::NullInterfaceException();
    return settings;
}

void SetBackendSideBySide(bool on)
{
    // The property map is another interface of the backend object. The temporary from Backend()
    // lives until this statement ends, which keeps the raw pointer valid during the query.
    auto map = QDR::QueryInterfaceRef<BE::IPropertyMap>(Backend().Get_NoThrow());
    if (!map)
        throw QDR::NullInterfaceException();
    map->SetValue(BE::kPrefsMediaCacheFilesSideBySide, BE::SerializeableValue<bool>(on), true);
    map->CompleteWrite(false);
}

UTF16String GetFilesFolder() { return Settings()->GetMediaCacheFolder(); }
void SetFilesFolder(const UTF16String& folder) { Settings()->SetMediaCacheFolder(folder); }
UTF16String GetDatabaseFolder() { return Settings()->GetMediaCacheDatabaseFolder(); }
void SetDatabaseFolder(const UTF16String& folder, bool move) { Settings()->SetMediaCacheDatabaseFolder(folder, move); }

// Rounds up so that a control given this width does not lose a fraction of its text: a measured
// 81.2 becomes 82.
float TextWidth(const UTF16String& text)
{
    return std::ceil(qelui::ui::MeasureText(text, qelui::ui::GetFontSize(0)).width);
}

// Only the difference of two readings is used: CleanDatabase stores one in mCleanStart and
// FinishClean subtracts it from a later one.
int64_t NowMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               qelui::ui::UI_NodeManager::Get()->Now().time_since_epoch())
        .count();
}

// The clean's dialog closes itself once its delay is up, on the UI
// thread's clock.
class CleanProgressDialog : public qelui::dialogs::UI_ProgressDialog {
public:
    using UI_ProgressDialog::UI_ProgressDialog;
    // Arms the delayed close. The timer takes seconds, so 1500 milliseconds are passed as 1.5. The
    // ID is stored before the timer is installed, so that UI_DoTimerNotify can recognise the tick.
    void CloseAfter(int64_t milliseconds)
    {
        mTimer = qelui::ui::UI_NodeManager::Get()->GetUniqueTimerID();
        qelui::ui::UI_NodeManager::Get()->InstallTimer(*this, mTimer, double(milliseconds) / 1000.0);
    }
    bool UI_DoTimerNotify(int32_t timerID) override
    {
        // A tick with another ID belongs to the base class and must be handed on, or the base
        // dialog would lose its own timers.
        if (timerID != mTimer)
            return UI_ProgressDialog::UI_DoTimerNotify(timerID);
        // Removing the timer before posting the close keeps a further tick from posting a second
        // one; -1 then stands for no timer pending.
        qelui::ui::UI_NodeManager::Get()->RemoveTimer(*this, mTimer);
        mTimer = -1;
        PostClose();
        return true;
    }

private:
    int32_t mTimer = -1;
};

// The move-or-delete prompt over its layout script.
class MoveOrDeleteDialogImpl : public qeleve::UI_Eve {
public:
    using UI_Eve::UI_Eve;
    // Connects each button to its answer code and fills in the message text. Controls are looked
    // up by name, and one that the script does not contain is skipped rather than treated as an
    // error.
    void SetupView() override
    {
        mView = GetView();
        const std::pair<const char*, int32_t> buttons[] = {{"cancelButton", Dialog::kMoveOrDeleteCancel},
                                                           {"moveButton", Dialog::kMoveOrDeleteMove},
                                                           {"deleteButton", Dialog::kMoveOrDeleteDelete}};
        for (const auto& [name, answer] : buttons) {
            auto button = qelui::ui::NodeCast<qelui::controls::UI_ControlView>(GetUINodePtr(name, true));
            if (!button)
                continue;
            // A plain local is needed because a C++17 lambda cannot capture a structured binding.
            // It is captured by value since the handler runs long after the loop has ended.
            const int32_t code = answer;
            button->NotifyWhenChanged([this, code](const qelui::controls::ChangedMessage&) {
                // The answer is stored before the close is posted, so it is in place when the
                // dialog ends.
                mAnswer = code;
                if (mView)
                    mView->PostClose();
            });
        }
        if (auto message = qelui::ui::NodeCast<UI_StaticText>(GetUINodePtr("MoveOrDeleteMessageText", true)))
            message->SetValue(
                Localize("$$$/Cutwell/Libraries/Dialogs/MoveOrDelete=Move the existing media cache database to the new "
                         "location, or delete it?"));
    }
    int32_t GetAnswer() const { return mAnswer; }

private:
    qelui::ui::NodeRef<qelui::ui::UI_Dialog> mView;
    // Starting as cancel makes a dialog that closes without a button press count as cancelled.
    int32_t mAnswer = Dialog::kMoveOrDeleteCancel;
};

} // namespace

// Returns true only for a writeable folder outside CD-ROM and removable drives. Each refusal shows
// its own stop box before returning false, so callers simply give up. The path must not be empty;
// node may be null, in which case the box gets neither a supplier nor a root.
bool CheckMediaLocation(const UTF16String& path, qelui::ui::UI_Node* node)
{
    CheckCommand(!path.empty(), "!inPath.empty()", __LINE__);
    const UTF16String title = Localize("$$$/QVT/Preferences/Invalidlocation=Invalid location");
    UTF16String message;
    // A POSIX path has no drive part: the folder's own mount is asked.
    const Win32::FolderDrive drive = Win32::GetFolderDrive(zereviz::utility::UTF16to8(path));
    if (drive.type == Win32::DriveType::CDROM) {
        message = Localize("$$$/QVT/Preferences/InvalidScratchPathCDROM=The drive you have chosen is a CD/DVD ROM. "
                           "Please choose another location.");
    } else if (drive.type == Win32::DriveType::Removable) {
        message = Localize("$$$/QVT/Preferences/InvalidScratchPathRemovableDrive=The location you have chosen is a "
                           "removable drive. Please choose another location.");
    } else {
        bool writeable = false;
        try {
            // Both conditions count: a folder that reports itself writeable is still refused on a
            // read-only drive. A path that is no directory ends in the same message as a missing
            // write permission, while other exceptions pass on to the caller.
            writeable = QDR::Directory(path).IsWriteable() && !drive.readOnly;
        } catch (const QDR::NotADirectoryException&) {
            writeable = false;
        }
        if (writeable)
            return true;
        message = Localize("$$$/QVT/Preferences/InvalidScratchPathCantWrite=You don't appear to have write access "
                           "to this directory. Please choose another location.");
    }
    qelui::ui::UI_Node* root = node ? node->UI_GetRootNode() : nullptr;
    qelui::dialogs::messagebox::ShowStop(node ? node->UI_GetDrawSupplier() : nullptr, title, message, root);
    return false;
}

// Loads the layout script from the module's resources, runs it and returns one of the
// Dialog::kMoveOrDelete codes. A missing script throws LayoutError, so it cannot be mistaken for a
// cancel.
int32_t ShowMoveOrDeletePrompt(qelui::ui::UI_Node* parent)
{
    std::vector<uint8_t> bytes;
    if (!GetModuleResourceManager() || !GetModuleResourceManager()->GetBinary("eve", "MoveOrDeleteDialog", bytes))
        throw qelui::ui::LayoutError("the layout script MoveOrDeleteDialog is missing");
    std::stringstream script(std::string(bytes.begin(), bytes.end()));
    MoveOrDeleteDialogImpl prompt("MoveOrDeleteDialog", qelui::paintrig::NewOSSupplier(), qelui::ui::KeepAlive(parent));
    prompt.ParseEveScript(script);
    // The answer is read right after the script call returns, so the dialog must have finished by
    // then.
    return prompt.GetAnswer();
}

MediaPreferencePage::MediaPreferencePage(uint32_t pageID, qelui::ui::UI_Node* parent)
    : UI_ArchivedPageBase(SupplierOf(parent), GetModuleResourceManager(), "MediaDialog", pageID,
                          Localize("$$$/QVT/Preferences/MediaPageTitle=Media"))
{
    const auto& named = GetNamedNodes();
    // These five controls are fetched before FitLayout, which dereferences them.
    mSideBySide = RequireNamed<UI_Checkbox>(named, "UI_CheckboxCacheSideBySide");
    mFilesFolder = RequireNamed<UI_StaticText>(named, "UI_StaticTextScratchDiskLabel");
    mFilesCaption = RequireNamed<UI_StaticText>(named, "UI_StaticTextScratchDiskLocationText");
    mDatabaseFolder = RequireNamed<UI_StaticText>(named, "UI_StaticTextScratchDBLabel");
    mDatabaseCaption = RequireNamed<UI_StaticText>(named, "UI_StaticTextScratchDBLocationText");
    FitLayout();
    RequireNamed<UI_TextButton>(named, "UI_TextButtonBrowseScratchDisk")->NotifyWhenChanged([this](const auto&) {
        BrowseCacheFilesFolder();
    });
    RequireNamed<UI_TextButton>(named, "UI_TextButtonBrowseScratchDB")->NotifyWhenChanged([this](const auto&) {
        BrowseDatabaseFolder();
    });
    RequireNamed<UI_TextButton>(named, "UI_TextButtonCleanScratchDB")->NotifyWhenChanged([this](const auto&) {
        CleanDatabase();
    });

    // The stored preference decides the starting state and is pushed to the backend at once, so
    // both agree while the page is open. The value is kept so that Accept can tell whether the
    // user changed it.
    foundation::CPreferences::GetInstance().GetBoolValue(kPrefCacheSideBySideKey.c_str(), mInitialSideBySide);
    SetBackendSideBySide(mInitialSideBySide);
    // When the preference is off, the checkbox keeps the state the layout gave it.
    if (mInitialSideBySide)
        mSideBySide->SetValue(1);
    mFilesFolder->SetValue(GetFilesFolder());
    mDatabaseFolder->SetValue(GetDatabaseFolder());
}

MediaPreferencePage::~MediaPreferencePage()
{
    // The station holds this page as a listener while a clean is under way, so the page has to
    // sign off before it goes away. Without a clean there is no station to leave.
    if (mClean && !mCleanStation.IsEmpty())
        QDR::StationUtils::RemoveListener(mCleanStation, this);
    mClean = nullptr;
    mProgress = {};
}

// Widens the page where the localized texts need more room than the layout provides. It only grows
// boxes and captions, while box titles are set to exactly their text's width.
void MediaPreferencePage::FitLayout()
{
    const auto& named = GetNamedNodes();
    auto filesBox = RequireNamed<qelui::controls::UI_OutlineBox>(named, "UI_OutlineBoxMediaCacheFiles");
    auto databaseBox = RequireNamed<qelui::controls::UI_OutlineBox>(named, "UI_OutlineBoxMediaDatabase");
    const float wanted = std::ceil(mSideBySide->UI_GetRecommendedSize().width);
    qelui::ui::Rect files = filesBox->UI_GetLocalRectF(true);
    // The checkbox needs 30 units beyond its own width. With wanted at 300 and a box of 310, 280
    // is too little, so the box grows to 330, and the database box takes the same width to stay
    // aligned.
    if (wanted > files.width - 30) {
        files.width = wanted + 30;
        filesBox->UI_SetLocalRectF(files);
        qelui::ui::Rect database = databaseBox->UI_GetLocalRectF(true);
        database.width = files.width;
        databaseBox->UI_SetLocalRectF(database);
    }
    const std::pair<const char*, qelui::controls::UI_OutlineBox*> titles[] = {
        {"UI_StaticTextMediaCache", filesBox.get()}, {"UI_StaticTextMediaDatabase", databaseBox.get()}};
    for (const auto& [id, box] : titles) {
        auto title = RequireNamed<UI_StaticText>(named, id);
        qelui::ui::Rect frame = title->UI_GetLocalRectF(true);
        frame.width = TextWidth(title->GetValue());
        title->UI_SetLocalRectF(frame);
        // The title's position in the box's coordinates.
        const qelui::ui::Point at = title->UI_GetParentNode() == box
                                        ? qelui::ui::Point{frame.left, frame.top}
                                        : qelui::ui::Point{frame.left - box->UI_GetLocalRectF(true).left, 0};
        // Clears the stretch of the box's top edge behind the title, with 3 units to spare on
        // either side. A title at 12 and 80 wide gives a start of 9 and a width of 86.
        box->SetLocalClipRect({at.x - 3, 0, frame.width + 6, 5});
    }
    const std::pair<UI_StaticText*, UI_StaticText*> captions[] = {{mFilesCaption.get(), mFilesFolder.get()},
                                                                  {mDatabaseCaption.get(), mDatabaseFolder.get()}};
    for (const auto& [caption, folder] : captions) {
        qelui::ui::Rect frame = caption->UI_GetLocalRectF(true);
        const float width = TextWidth(caption->GetValue());
        if (frame.width >= width)
            continue;
        // The caption grows to the right and the folder label gives up the same amount, so the
        // label's right edge stays put. A caption going from 80 to 95 moves the label by 15 and
        // narrows it by 15.
        const float grow = width - frame.width;
        frame.width = width;
        caption->UI_SetLocalRectF(frame);
        qelui::ui::Rect label = folder->UI_GetLocalRectF(true);
        label.left += grow;
        label.width -= grow;
        folder->UI_SetLocalRectF(label);
    }
    // The enclosing view is optional, hence the plain null test instead of RequireNamed.
    if (auto* enclosing = FindNodeAs<qelui::ui::UI_Node>("UI_EnclosingSubView")) {
        qelui::ui::Rect frame = enclosing->UI_GetLocalRectF(true);
        if (frame.width < wanted + 25) {
            frame.width = wanted + 25;
            enclosing->UI_SetLocalRectF(frame);
        }
    }
}

// Only the label changes here; Accept later reads the folder from it. Cancelling the chooser or
// choosing a refused location leaves the previous folder showing.
void MediaPreferencePage::BrowseCacheFilesFolder()
{
    qelui::dialogs::OS_FolderChooserDialog chooser(this, 4);
    if (!mFilesFolder->GetValue().empty())
        chooser.SetDefaultDirectory(mFilesFolder->GetValue());
    chooser.SetWindowTitle(Localize("$$$/QVT/Preferences/ChooseFolder=Choose a Folder"));
    if (chooser.RunModal() != qelui::dialogs::kFileDialogConfirmed || chooser.GetDirectory().empty())
        return;
    // The chosen directory is turned into a full path first, so the check and the label use the
    // same form.
    const UTF16String folder = zereviz::filesupport::Dir(chooser.GetDirectory()).FullPath();
    if (folder.empty())
        return;
    if (CheckMediaLocation(folder, GetRoot().get()))
        mFilesFolder->SetValue(folder);
}

void MediaPreferencePage::BrowseDatabaseFolder()
{
    qelui::dialogs::OS_FolderChooserDialog chooser(this, 4);
    if (!mDatabaseFolder->GetValue().empty())
        chooser.SetDefaultDirectory(mDatabaseFolder->GetValue());
    chooser.SetWindowTitle(Localize("$$$/QVT/Preferences/ChooseFolder=Choose a Folder"));
    if (chooser.RunModal() != qelui::dialogs::kFileDialogConfirmed || chooser.GetDirectory().empty())
        return;
    const UTF16String folder = zereviz::filesupport::Dir(chooser.GetDirectory()).FullPath();
    if (folder.empty() || folder == GetDatabaseFolder())
        return;
    if (!CheckMediaLocation(folder, GetRoot().get()))
        return;
    // A new database folder: the user says what becomes of the old database.
    const int32_t answer = ShowMoveOrDeletePrompt(GetRoot().get());
    // Cancelling the prompt drops the new folder as well, leaving both the label and the move flag
    // as they were.
    if (answer == Dialog::kMoveOrDeleteCancel)
        return;
    // The flag and the label are set together because Accept passes them on as a pair: true moves
    // the existing database, false stands for the delete answer.
    mMoveExistingDatabase = answer == Dialog::kMoveOrDeleteMove;
    mDatabaseFolder->SetValue(folder);
}

// Blocks in the dialog's modal loop until the clean finishes or is cancelled. Messages that arrive
// meanwhile are handled by HandleMessage on this same page.
void MediaPreferencePage::CleanDatabase()
{
    auto database = QDR::CreateClassInstanceRef<Zq::IMediaAcceleratorDatabase>(kMediaAcceleratorDatabaseClassID);
    mClean = QDR::QueryInterfaceRef<QDR::IBatchOperation>(database.Get_NoThrow());
    if (!mClean)
        throw QDR::NullInterfaceException();
    mCleanStation = mClean->GetStationID();
    // Listening begins before Start, otherwise an early progress or completion message could be
    // missed.
    QDR::StationUtils::AddListener(mCleanStation, this);
    mCleanStart = NowMilliseconds();
    qelui::ui::UI_NodeRef root = GetRoot();
    qelui::ui::NodeRef<CleanProgressDialog> progress(new CleanProgressDialog(
        SupplierOf(root.get()), Localize("$$$/QVT/Preferences/PrfCleanDatabaseName=Clean Media Cache Database"),
        UTF16String(), root.get(), false, true));
    progress->UI_SetIdentifier("CleanMediaCacheDatabase");
    // mProgress has to be set before Start as well, because HandleMessage and FinishClean do
    // nothing to the dialog while it is empty.
    mProgress = qelui::ui::NodeRef<qelui::dialogs::UI_ProgressDialog>(progress.get());
    mProgress->UI_Show(true);
    mProgress->Center();
    mClean->Start();
    // Local references keep the dialog and the operation alive even if the page is destroyed
    // inside the modal loop and clears its members. For the same reason, only locals are used
    // after RunModal.
    const auto keep = mProgress;
    const QDR::InterfaceRef<QDR::IBatchOperation> clean = mClean;
    // Zero is the response HandleMessage requests on a cancel; FinishClean sets 1, so a completed
    // clean is not aborted.
    if (keep->RunModal() == 0)
        clean->Abort();
}

void MediaPreferencePage::HandleMessage(const QDR::Message& message)
{
    if (QDR::UpdateOperationProgressMessage::Matches(message)) {
        const float fraction = static_cast<const QDR::UpdateOperationProgressMessage&>(message).GetProgress();
        if (mProgress) {
            // The fraction is rounded to the nearest thousandth: 0.2506 gives 250.6, plus 0.5 is
            // 251.1, and floor yields 251 of 1000.
            mProgress->SetProgress(int32_t(std::floor(double(fraction) * 1000.0 + 0.5)), 1000, Localize(kCleaningText));
            // The toolkit's cancel only raises its flag: the run ends here.
            if (mProgress->WasCancelled() && !mProgress->IsClosed())
                mProgress->RequestClose(0);
        }
    } else if (QDR::OperationCompleteMessage::Matches(message)) {
        QDR::StationUtils::RemoveListener(mCleanStation, this);
        // The extra reference keeps the page alive until the posted call has run. Posting also
        // lets this message delivery finish before the dialog is touched.
        const qelui::ui::UI_NodeRef keep(this);
        QDR::UILoop::Post([this, keep] { FinishClean(); });
    }
}

void MediaPreferencePage::FinishClean()
{
    // After a cancel the dialog is already closed, and there is nothing left to finish.
    if (!mProgress || mProgress->IsClosed())
        return;
    mProgress->SetProgress(1000, 1000, Localize(kCleaningText));
    mProgress->SetResponse(1);
    // A quick clean keeps the dialog up for the rest of the minimum time: after 200 milliseconds,
    // the delay is the minimum less 200. A longer run would give a negative delay, which becomes
    // 0.
    int64_t delay = kCleanMinimumMilliseconds - (NowMilliseconds() - mCleanStart);
    if (delay < 0)
        delay = 0;
    // This limit matters if the clock went backwards: a negative elapsed time would otherwise
    // stretch the delay beyond the minimum.
    if (delay > kCleanMinimumMilliseconds)
        delay = kCleanMinimumMilliseconds;
    // The cast holds because CleanDatabase, which fills mProgress, always creates a
    // CleanProgressDialog.
    static_cast<CleanProgressDialog*>(mProgress.get())->CloseAfter(delay);
}

void MediaPreferencePage::Accept()
{
    const bool sideBySide = mSideBySide->IsChecked();
    SetBackendSideBySide(sideBySide);
    foundation::CPreferences::GetInstance().SetBoolValue(kPrefCacheSideBySideKey.c_str(), sideBySide);
    // The labels are the source of both folders, so whatever they show at this point is what gets
    // stored.
    SetFilesFolder(mFilesFolder->GetValue());
    SetDatabaseFolder(mDatabaseFolder->GetValue(), mMoveExistingDatabase);
    // Usage is recorded only when the checkbox differs from its state at opening.
    if (sideBySide != mInitialSideBySide)
        RecordUsagePairs({{"CacheSideBySide", TurnedText(sideBySide)}});
}

} // namespace QVT::Frontend
