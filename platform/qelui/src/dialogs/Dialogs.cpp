/*
 * Runs message boxes, an input box and file dialogs along one path. An answer queued in the UI
 * driver comes first, then the view hooks if there are any, and otherwise the run ends with the
 * default button or as a cancel. Every run fills a log entry with what was asked and hands it over
 * once the answer is settled.
 */
#include "qelui/dialogs/Dialogs.h"

#include "qelui/testing/UIDriver.h"
#include "qelui/ui/ViewHooks.h"

namespace qelui::dialogs {

using testing::LogEntry;
using testing::UIDriver;

namespace messagebox {

uint32_t Messagebox(const paintrig::Supplier* supplier, const UTF16String& title, const UTF16String& text,
                    uint32_t buttons, uint32_t defaultButton, int32_t icon, qelui::ui::UI_Node* parent)
{
    UI_MessageBox box(supplier, title, text, buttons, defaultButton, icon, qelui::ui::UI_NodeRef(parent));
    return box.RunModal();
}

void ShowStop(const paintrig::Supplier* supplier, const UTF16String& title, const UTF16String& text,
              qelui::ui::UI_Node* parent)
{
    Messagebox(supplier, title, text, kButtonOK, kButtonOK, kIconStop, parent);
}

} // namespace messagebox

// Zero buttons become OK alone. The default must be exactly one bit of the set: with buttons 6, a
// default of 1 or 6 turns into 2, since x & (~x + 1) keeps the lowest set bit.
UI_MessageBox::UI_MessageBox(const paintrig::Supplier* supplier, UTF16String title, UTF16String text, uint32_t buttons,
                             uint32_t defaultButton, int32_t icon, qelui::ui::UI_NodeRef parent, int32_t, float, float)
    : mSupplier(supplier), mTitle(std::move(title)), mText(std::move(text)), mButtons(buttons ? buttons : kButtonOK),
      mDefault(defaultButton), mIcon(icon), mParent(std::move(parent))
{
    // A default outside the set falls back to the set's first button.
    if ((mDefault & mButtons) == 0 || (mDefault & (mDefault - 1)) != 0)
        mDefault = mButtons & (~mButtons + 1);
}

uint32_t UI_MessageBox::RunModal()
{
    LogEntry e;
    e.kind = LogEntry::Kind::MessageBox;
    e.title = mTitle;
    e.texts = {mText};
    e.buttons = mButtons;
    e.defaultButton = mDefault;
    e.icon = mIcon;
    e.parent = mParent.get();
    uint32_t answer = 0;
    // A queued answer is taken as it is. A view's answer counts only if it shares a bit with the
    // offered buttons; otherwise the default is the response.
    e.fromQueue = UIDriver::Hooks::TakeMessageBoxAnswer(answer);
    // With nothing queued a windowed view asks the user.
    auto* view = qelui::ui::GetViewHooks();
    if (!e.fromQueue && view != nullptr &&
        view->MessageBox(mTitle, mText, mButtons, mDefault, mIcon, mParent.get(), answer) && (answer & mButtons) != 0)
        mResponse = answer;
    else
        mResponse = e.fromQueue ? answer : mDefault;
    e.answer = static_cast<int32_t>(mResponse);
    UIDriver::Hooks::Log(std::move(e));
    return mResponse;
}

// On input text is the initial value; it is overwritten only on confirmation, so a cancel leaves
// the caller's string as it was. A maxLength of zero or less means no limit, and a positive one
// counts UTF-16 units: with 3, "abcd" comes back as "abc".
bool SimpleInputBox(const paintrig::Supplier*, const UTF16String& title, const UTF16String& label, UTF16String& text,
                    uint32_t flags, qelui::ui::UI_Node* parent, int32_t maxLength, float, float)
{
    LogEntry e;
    e.kind = LogEntry::Kind::InputBox;
    e.title = title;
    // Copied now, before text can change, so the entry holds the initial value here and the final
    // one in paths.
    e.texts = {label, text};
    e.flags = flags;
    e.parent = parent;
    bool confirmed = false;
    UTF16String answer;
    e.fromQueue = UIDriver::Hooks::TakeInputBoxAnswer(confirmed, answer);
    bool asked = false;
    if (!e.fromQueue) {
        auto* view = qelui::ui::GetViewHooks();
        // The view starts from the current text, not from an empty answer.
        answer = text;
        asked = view != nullptr && view->InputBox(title, label, parent, confirmed, answer);
    }
    if ((e.fromQueue || asked) && confirmed) {
        if (maxLength > 0 && answer.size() > static_cast<size_t>(maxLength))
            answer.resize(static_cast<size_t>(maxLength));
        text = answer;
    } else {
        // A view may have set the flag and still returned false; that counts as not confirmed.
        confirmed = false;
    }
    e.answer = confirmed ? 1 : 0;
    e.paths = {text};
    UIDriver::Hooks::Log(std::move(e));
    return confirmed;
}

int32_t OS_FileDialogBase::RunModal()
{
    LogEntry e;
    e.kind = LogEntry::Kind::FileDialog;
    e.identifier = mKind == Kind::Open ? "open" : mKind == Kind::SaveAs ? "save" : "folder";
    e.title = mTitle;
    e.texts = {mDefaultName, mDirectory};
    e.filters = mFilters;
    e.flags = mOptions;
    e.selectedFilter = mFilter;
    e.parent = mParent;
    int32_t response = 0, filter = -1;
    std::vector<UTF16String> paths;
    e.fromQueue = UIDriver::Hooks::TakeFileDialogAnswer(response, paths, filter);
    bool asked = false;
    if (!e.fromQueue) {
        auto* view = qelui::ui::GetViewHooks();
        const qelui::ui::FileDialogRequest request{mKind,    mTitle,  mDefaultName, mDirectory,
                                                   mFilters, mFilter, mOptions,     mParent};
        // A queued answer skips the view altogether. If neither source answers, the response
        // becomes 0 and the paths are dropped.
        asked = view != nullptr && view->FileDialog(request, response, paths, filter);
    }
    mResponse = e.fromQueue || asked ? response : 0;
    if (mResponse == kFileDialogConfirmed) {
        // Confirming a folder dialog without picking anything means the directory it was opened
        // in.
        if (mKind == Kind::Folder && paths.empty() && !mDirectory.empty())
            paths = {mDirectory};
        // Several paths survive only in an open dialog with the multiple flag; in other cases the
        // first one is kept.
        if (paths.size() > 1 && (mKind != Kind::Open || (mOptions & kFileDialogAllowMultiple) == 0))
            paths.resize(1);
        // A confirmation names something; one that does not is a cancel.
        if (paths.empty())
            mResponse = 0;
    }
    // Assigned on a cancel too, so files from an earlier run do not linger.
    mFiles = mResponse == kFileDialogConfirmed ? paths : std::vector<UTF16String>{};
    // The initial -1 means no filter was reported, and an index beyond the list is ignored; both
    // leave mFilter unchanged.
    if (mResponse == kFileDialogConfirmed && filter >= 0 && filter < static_cast<int32_t>(mFilters.size()))
        mFilter = filter;
    e.answer = mResponse;
    e.paths = mFiles;
    UIDriver::Hooks::Log(std::move(e));
    return mResponse;
}

} // namespace qelui::dialogs
