// Cue-point files in the view: the import as an undoable command, and the
// save of the editor's cue points.
#include "QDR/Exceptions.h"
#include "qelcore/FileSupport.h"
#include "qelcore/Localizer.h"
#include "qelui/dialogs/Dialogs.h"
#include "tunedeck/CuePointsView.h"

namespace QVTUI {

using qelui::controls::UI_ButtonChangedMessage;
using zereviz::UTF16String;
using zereviz::config::Localize;

namespace {

constexpr char16_t kCuePointFileExtension[] = u"xml";
constexpr uint32_t kImportDialogOptions = 4, kSaveDialogOptions = 14;
constexpr uint32_t kButtonOK = 0x1;
constexpr int32_t kIconWarning = 2;

// Both dialogs get one filter, its label built from the localized description and the extension,
// so xml gives a text ending in "(*.xml)".
std::vector<qelui::dialogs::FileDialogFilterInfo> CuePointFileFilter()
{
    const UTF16String extension = kCuePointFileExtension;
    return {{Localize("$$$/QVT/TuneDeck/CuePointFileDescription=Cue Point Files") + u" (*." + extension + u")",
             extension, extension}};
}

// The chosen file's full path; empty unless the dialog was confirmed.
UTF16String RunFileDialog(qelui::dialogs::OS_FileDialogBase& dialog, const char* title, uint32_t options)
{
    dialog.SetOptions(options);
    dialog.SetWindowTitle(Localize(title));
    dialog.SetFilters(CuePointFileFilter());
    // An empty path is what OnImport and OnSave test to stop before they reach the editor.
    if (dialog.RunModal() != qelui::dialogs::kFileDialogConfirmed)
        return {};
    return zereviz::filesupport::File(dialog.GetFile()).FullPath();
}

} // namespace

// Runs the import through the transcoder's undoer rather than calling the editor directly, then
// reads the outcome back from the editor and rebuilds the view from that copy.
void CuePointsView::OnImport(UI_ButtonChangedMessage*)
{
    qelui::dialogs::OS_FileOpenDialog dialog(UI_GetRootNode());
    const UTF16String path =
        RunFileDialog(dialog, "$$$/QVT/TuneDeck/CuePointLoadDlgKey=Load Cue Points File", kImportDialogOptions);
    if (path.empty())
        return;
    if (!mEditor)
        throw QDR::NullInterfaceException();
    // Copied before the command runs, because afterwards the editor may already hold the loaded
    // points; the command receives this list together with the path.
    const TranscodeCore::CuePointList before = mEditor->GetCuePoints();
    const int32_t result = QVT::RunAndPost(
        QVT::CommandRef(new QVT::ReadCuePointsFromFileCommand(mEditor, path, before)), mTranscoder->GetUndoer());
    // Read back whatever the result: with kCuePointResultBeyondEnd only some of the points were
    // discarded, so a nonzero result does not mean that the list is unchanged.
    mCuePoints = mEditor->GetCuePoints();
    mNeedsSort = false;
    if (result != 0) {
        const char* text = result == TranscodeCore::kCuePointResultBeyondEnd
                               ? "$$$/QVT/TuneDeck/CuePoints/CuePointOutOfTimeRange=Some loaded cue points were "
                                 "discarded because they are at invalid times for a clip of this duration."
                               : "$$$/QVT/TuneDeck/CuePoints/CuePointFileInvalidError=The xml cue point file could "
                                 "not be loaded because it is invalid.";
        (void)qelui::dialogs::messagebox::Messagebox(mDrawSupplier, Localize("$$$/QVT/TuneDeck/Warning=Warning"),
                                                     Localize(text), kButtonOK, kButtonOK, kIconWarning,
                                                     UI_GetRootNode());
    }
    // Emptying the list clears the selection through its handler; a list
    // that had none selected says nothing, so the view clears it too.
    RebuildLists();
    mSelected = -1;
    // With mSelected at -1 there is no cue point to remove or to give parameters to.
    mRemoveButton->UI_SetEnabled(false);
    mAddParamButton->UI_SetEnabled(false);
    mRemoveParamButton->UI_SetEnabled(false);
    RebuildParamList();
    UpdateAddButton();
    // An import that leaves no cue points also turns saving off.
    mSaveButton->UI_SetEnabled(!mCuePoints.empty());
}

// Saves the editor's cue points, not the view's mCuePoints copy, so a change must have reached the
// editor before it can appear in the file.
void CuePointsView::OnSave(UI_ButtonChangedMessage*)
{
    qelui::dialogs::OS_FileSaveAsDialog dialog(UI_GetRootNode());
    const UTF16String path =
        RunFileDialog(dialog, "$$$/QVT/TuneDeck/CuePointSaveDlgKey=Save Cue Points File", kSaveDialogOptions);
    if (path.empty())
        return;
    if (!mEditor)
        throw QDR::NullInterfaceException();
    (void)mEditor->SaveCuePointsToFile(path);
}

} // namespace QVTUI
