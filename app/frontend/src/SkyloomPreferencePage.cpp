/*
 * Fills a preferences page from an archived layout, keeps its controls in step with the link
 * checkbox and writes the choices to the preferences on Accept. The constructor finds the controls
 * by identifier, reads the stored values into members and sets the controls from them; later
 * changes arrive through the change callbacks. Accept, and Cancel once the signed-out form was
 * shown, select mChosenProject at the manager and read the project back from there. Two atomic
 * counters shared by the pages number those made and count those alive.
 */
#include <atomic>
#include <cmath>

#include "DrawSupplier.h"
#include "FrontendConstants.h"
#include "NamedControls.h"
#include "PreferenceMessages.h"
#include "PreferencePages.h"
#include "QDR/CriticalSection.h"
#include "QDR/Exceptions.h"
#include "appground/Preferences.h"
#include "qelcore/Localizer.h"
#include "qelui/paintrig/Paintrig.h"
#include "qelui/ui/TextMetrics.h"
#include "queueshell/Frontend.h"
#include "transcodecore/SkyloomManager.h"

namespace QVT::Frontend {

using qelui::controls::UI_Checkbox;
using qelui::controls::UI_Popup;
using qelui::controls::UI_StaticText;
using qelui::controls::UI_TextButton;
using qelui::controls::UI_TextEdit;
using zereviz::UTF16String;
using zereviz::config::Localize;

namespace {

// Goes up with each page made and never down, so a generation belongs to one page; sLivePages
// falls again in the destructor.
std::atomic<int32_t> sPageGeneration{0};
std::atomic<int32_t> sLivePages{0};

// A function-local static is made on first use, so the lock does not depend on the order in which
// other statics are set up.
QDR::CriticalSection& PageLock()
{
    static QDR::CriticalSection lock;
    return lock;
}

// The masked entry of the password; its text is never read.
qelui::ui::UI_NodeRef MakePasswordEntry(const std::string& className, const qelui::ui::LayoutElement&)
{
    if (className != "Password_TextEdit")
        return {};
    return qelui::ui::UI_NodeRef(new UI_TextEdit({}, qelui::controls::kEditMasked));
}

// A node of the identifier, checked against the kind; null when missing.
template <class T>
qelui::ui::NodeRef<T> Optional(const std::map<std::string, qelui::ui::UI_NodeRef>& named, const std::string& id)
{
    auto it = named.find(id);
    if (it == named.end())
        return {};
    return qelui::ui::NodeCast<T>(it->second);
}

float TextWidth(const UTF16String& text)
{
    // Rounded up to a whole unit, so that a clip rectangle made from it does not cut off the last
    // fraction of the text.
    return std::ceil(qelui::ui::MeasureText(text, qelui::ui::GetFontSize(0)).width);
}

// Turns a missing manager into an exception, so callers use the result without a test of their
// own.
TranscodeCore::ISkyloomManagerRef Manager()
{
    TranscodeCore::ISkyloomManagerRef manager = TranscodeCore::GetSkyloomManager();
    if (!manager)
        throw QDR::NullInterfaceException();
    return manager;
}

foundation::CPreferences& Prefs() { return foundation::CPreferences::GetInstance(); }

constexpr char16_t kNoProject[] = u"---";

} // namespace

int32_t SkyloomPreferencePage::GetPageGeneration() { return sPageGeneration.load(); }
int32_t SkyloomPreferencePage::GetLivePageCount() { return sLivePages.load(); }

SkyloomPreferencePage::SkyloomPreferencePage(uint32_t pageID, qelui::ui::UI_Node* parent)
    : UI_ArchivedPageBase(SupplierOf(parent), GetModuleResourceManager(), "SkyloomDialog", pageID,
                          Localize("$$$/QVT/Preferences/SkyloomPageTitle=Metadata Upload"), &MakePasswordEntry)
{
    mStation = QDR::StationRegistry::RegisterUniqueStation();
    const int32_t generation = ++sPageGeneration;
    ++sLivePages;

    const auto& named = GetNamedNodes();
    mContainer = RequireNamed<qelui::ui::UI_Node>(named, "UI_SubViewContainer");
    mEnable = RequireNamed<UI_Checkbox>(named, "UI_CheckboxEnableLinktoSkyloom");
    mHideColumn = RequireNamed<UI_Checkbox>(named, "UI_CheckboxDontShowSkyloom");
    // mEmail and mPassword may stay null when the layout has no such node; code that touches them
    // has to test first, as the loops in EnableChanged and ShowSignedOutForm do.
    mEmail = Optional<UI_TextEdit>(named, "UI_TextEditTollanID");
    mAccountText = RequireNamed<UI_StaticText>(named, "UI_StaticTextTollanIDValue");
    mServerText = RequireNamed<UI_StaticText>(named, "UI_StaticTextServerValue");
    mPasswordLabel = RequireNamed<UI_StaticText>(named, "UI_StaticTextPassword");
    mLoadingText = RequireNamed<UI_StaticText>(named, "UI_StaticTextLoading");
    mPassword = Optional<UI_TextEdit>(named, "UI_TextEditPassword");
    mRememberMe = RequireNamed<UI_Checkbox>(named, "UI_CheckboxRememberMe");
    mSignIn = RequireNamed<UI_TextButton>(named, "UI_TextButtonLogIn");
    mProjects = RequireNamed<UI_Popup>(named, "UI_PopupCurrentProject");
    mContainer->UI_Hide();
    mEnable->NotifyWhenChanged([this](const auto&) { EnableChanged(); });

    auto enableBox = RequireNamed<qelui::controls::UI_OutlineBox>(named, "UI_OutlineBoxEnableSkyloom");
    // A caption 120.3 wide is measured as 121, which makes the third value 136; the account box
    // below takes the measured width as it is.
    enableBox->SetLocalClipRect({15, 0, TextWidth(mEnable->GetText()) + 15, 15});
    auto accountBox = RequireNamed<qelui::controls::UI_OutlineBox>(named, "UI_OutlineBoxAccount");
    auto accountTitle = RequireNamed<UI_StaticText>(named, "UI_StaticTextAccount");
    accountBox->SetLocalClipRect({15, 0, TextWidth(accountTitle->GetValue()), 15});

    mSignIn->NotifyWhenChanged([this](const auto&) { SignInClicked(); });
    mProjects->NotifyWhenChanged([this](const auto&) { ProjectChanged(); });
    mProjects->AddItem(kNoProject);
    mProjects->SetSelectedIndex(0);

    Prefs().GetBoolValue(kPrefEnableLinktoSkyloom.c_str(), mUploadEnabled);
    Prefs().GetBoolValue(kPrefDontShowSkyloomProjCol.c_str(), mHideColumnAtOpen);
    Prefs().GetStringValue(kPrefCurrentSkyloomProject.c_str(), mCurrentProject);
    if (mUploadEnabled)
        mEnable->SetValue(1);
    if (mHideColumnAtOpen)
        mHideColumn->SetValue(1);
    if (mUploadEnabled)
        mHideColumn->SetDisabled(true);

    // The session information never arrives here; the task only carries
    // the generation it was queued for.
    mExecutor = zereviz::threads::BorrowTemporarySingleThreadedExecutor();
    // There may be no executor to borrow; one that was borrowed is kept until the destructor gives
    // it back.
    if (mExecutor)
        mExecutor->CallAsync([generation] { (void)generation; });
}

SkyloomPreferencePage::~SkyloomPreferencePage()
{
    {
        // Pages destroyed on different threads take turns here. The inner block releases the lock
        // before the members and the base class are destroyed.
        QDR::CriticalSectionLock lock(PageLock());
        --sLivePages;
        QDR::StationRegistry::DisposeStation(mStation);
        if (mExecutor)
            zereviz::threads::ReturnTemporarySingleThreadedExecutor(mExecutor);
        mExecutor = nullptr;
    }
}

// Checked gives off == false: the sign-in controls are enabled, the manager's link is turned on,
// and the hide-column box is cleared and locked. Unchecked disables the controls and unlocks that
// box, but its value stays cleared.
void SkyloomPreferencePage::EnableChanged()
{
    const bool off = !mEnable->IsChecked();
    for (qelui::ui::UI_Node* control :
         std::initializer_list<qelui::ui::UI_Node*>{mEmail.get(), mPassword.get(), mRememberMe.get(), mSignIn.get()})
        if (control)
            control->UI_SetDisabled(off);
    // An empty list, or one led by a real project, follows the checkbox. With the placeholder in
    // front there is nothing to choose, so the popup's state is left alone.
    if (mProjects->Size() == 0 || mProjects->GetItems().front().text != kNoProject)
        mProjects->SetDisabled(off);
    Manager()->SetLinkEnabled(!off);
    mHideColumn->SetDisabled(!off);
    if (!off) {
        mHideColumn->SetValue(0);
        // Stored right away, while the link preference itself is written in Accept.
        Prefs().SetBoolValue(kPrefDontShowSkyloomProjCol.c_str(), false);
    }
}

void SkyloomPreferencePage::Accept()
{
    TranscodeCore::ISkyloomManagerRef manager = Manager();
    // Selected before it is read back, because the identifier that gets stored is the manager's
    // and not the popup's text.
    manager->SelectProject(uint32_t(mChosenProject));
    TranscodeCore::SkyloomProject project;
    const UTF16String id = manager->GetCurrentProject(project).GetIdentifier();
    // The disabled identifier names no project: mCurrentProject then keeps its earlier value, and
    // that is written again below.
    if (id != kSkyloomDisabledID)
        mCurrentProject = id;
    Prefs().SetBoolValue(kPrefEnableLinktoSkyloom.c_str(), mEnable->IsChecked());
    Prefs().SetBoolValue(kPrefDontShowSkyloomProjCol.c_str(), mHideColumn->IsChecked());
    Prefs().SetStringValue(kPrefCurrentSkyloomProject.c_str(), mCurrentProject);
    // Sent last, so that a listener reading the preferences on this message finds the new values.
    QDR::StationUtils::BroadcastMessage(mStation, ApplicationPreferenceChanged());
}

// Returns at once unless ShowSignedOutForm has set its flag. Otherwise the manager is given
// mChosenProject and mCurrentProject is read back from it; no preference is written.
void SkyloomPreferencePage::Cancel()
{
    if (!mSignedOutFormShown)
        return;
    TranscodeCore::ISkyloomManagerRef manager = Manager();
    manager->SelectProject(uint32_t(mChosenProject));
    TranscodeCore::SkyloomProject project;
    mCurrentProject = manager->GetCurrentProject(project).GetIdentifier();
}

void SkyloomPreferencePage::ShowSignedOutForm()
{
    for (qelui::ui::UI_Node* control :
         std::initializer_list<qelui::ui::UI_Node*>{mEmail.get(), mPassword.get(), mRememberMe.get()})
        if (control)
            control->UI_Show();
    mAccountText->UI_Hide();
    mServerText->UI_Hide();
    mPasswordLabel->SetValue(Localize("$$$/QVT/Frontend/SkyloomPage/Password=Password:"));
    mSignIn->SetText(Localize("$$$/QVT/Frontend/SkyloomPage/LogIn=Sign In"));
    // Together with the placeholder put in below, this keeps the popup disabled even when the link
    // box is clicked, since EnableChanged passes over a list led by the placeholder.
    mProjects->SetDisabled(true);
    mProjects->DeleteAllItems();
    mProjects->AddItem(kNoProject);
    mProjects->SetSelectedIndex(0);
    // Goes with the selected index 0; a following Accept or Cancel hands this 0 to SelectProject.
    mChosenProject = 0;
    mSignedOutFormShown = true;
}

} // namespace QVT::Frontend
