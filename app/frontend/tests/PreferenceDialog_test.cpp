// The preferences dialog: which pages it holds and opens on, what its
// opener does around the modal run, and a row's project cell opening it.
#include "PreferenceTestSupport.h"

#include "PreferenceDialog.h"
#include "PreferenceMessages.h"
#include "QueueRows.h"
#include "qelcore/Debug.h"

namespace qstest {
namespace {

namespace FE = QVT::Frontend;
using zereviz::UTF16String;

class NoticeCounter : public QDR::Listener {
public:
    void HandleMessage(const QDR::Message& m) override
    {
        if (FE::ApplicationPreferenceChanged::Matches(m))
            ++notices;
    }
    int notices = 0;
};

class PreferenceDialogTest : public PreferencePageTest {
protected:
    static std::vector<std::pair<UTF16String, uint32_t>> Pages(const FE::PreferenceDialog& dialog)
    {
        std::vector<std::pair<UTF16String, uint32_t>> pages;
        for (size_t i = 0; i < dialog.CountPages(); ++i)
            pages.emplace_back(dialog.GetPage(i)->GetTitle(), dialog.GetPage(i)->GetPageID());
        return pages;
    }
    static UTF16String ActiveTitle(const FE::PreferenceDialog& dialog)
    {
        return dialog.GetActivePage() ? dialog.GetActivePage()->GetTitle() : UTF16String();
    }
    qelui::ui::NodeRef<FE::PreferenceDialog> Make(uint32_t page)
    {
        return qelui::ui::NodeRef<FE::PreferenceDialog>(new FE::PreferenceDialog(page, Parent()));
    }
};

using PageList = std::vector<std::pair<UTF16String, uint32_t>>;

// The metadata-upload page only while the service is on; Memory Details
// only with the debug switch, both memory pages with ID 5; an ID no page
// has opens the first page.
TEST_F(PreferenceDialogTest, PagesAndTheFirstShown)
{
    auto dialog = Make(1);
    EXPECT_EQ(dialog->UI_GetTitle(), u"Preferences");
    EXPECT_EQ(Pages(*dialog), (PageList{{u"General", 1}, {u"Media", 2}, {u"Metadata", 3}, {u"Memory", 5}}));
    EXPECT_EQ(ActiveTitle(*dialog), u"General");
    EXPECT_EQ(ActiveTitle(*Make(4)), u"General") << "no metadata-upload page";

    {
        ServiceOn service(false);
        const bool writes = zereviz::debug::DebugDatabase::mDisableFileWritesB.exchange(true);
        zereviz::debug::DebugDatabase::Instance().SetBool("ShowHotlinkRunMemoryPanes", true);
        dialog = Make(4);
        EXPECT_EQ(Pages(*dialog), (PageList{{u"General", 1},
                                            {u"Media", 2},
                                            {u"Metadata", 3},
                                            {u"Metadata Upload", 4},
                                            {u"Memory", 5},
                                            {u"Memory Details", 5}}));
        EXPECT_EQ(ActiveTitle(*dialog), u"Metadata Upload");
        dialog = {};
        zereviz::debug::DebugDatabase::Instance().Remove("ShowHotlinkRunMemoryPanes");
        zereviz::debug::DebugDatabase::mDisableFileWritesB = writes;
    }
}

// While the dialog runs the listener hears the General page's notice; after
// it closed a notice reaches nothing. The pop-ups' choices stay after
// Cancel, and the view then shows or hides its project column.
TEST_F(PreferenceDialogTest, OpenerListensOnlyWhileOpen)
{
    NoticeCounter counter;
    qelui::ui::NodeRef<FE::GeneralPreferencePage> general;
    UIDriver::QueueModalScript([&](qelui::ui::OS_Dialog& shown) {
        auto* dialog = dynamic_cast<FE::PreferenceDialog*>(&shown);
        ASSERT_NE(dialog, nullptr);
        general = qelui::ui::NodeRef<FE::GeneralPreferencePage>(dialog->GetGeneralPage());
        general->Accept();
        UIDriver::SelectItem(*general->GetRoot(), "UI_PopupDisplayFormat", 4);
        UIDriver::SelectItem(*general->GetRoot(), "UI_PopupLanguage", 2);
        UIDriver::CloseDialog(shown, 0);
    });
    FE::OpenPreferenceDialog(1, Parent(), nullptr, &counter);
    EXPECT_EQ(counter.notices, 1);
    ASSERT_TRUE(general);
    general->Accept();
    EXPECT_EQ(counter.notices, 1) << "the listener was removed";
    general = {};
    uint32_t timeBase = 0;
    EXPECT_TRUE(Prefs().GetULongValue("TimeBaseKey", timeBase));
    EXPECT_EQ(timeBase, 201u);
    EXPECT_EQ(Stored("LanguagePrefKey", int32_t(0)), 2);
}

// A click on a row's project cell opens the dialog on the metadata-upload
// page over the view; afterwards the view updates its project column.
TEST_F(PreferenceDialogTest, RowProjectCellOpensTheMetadataUploadPage)
{
    ServiceOn service(true);
    MakeView();
    mView->UpdateProjectColumn();
    ASSERT_TRUE(mView->IsProjectColumnShown());
    AddGroup(1);
    Deliver();
    auto* row = OutputRow(0);
    ASSERT_NE(row, nullptr);
    UTF16String shownPage;
    UIDriver::QueueModalScript([&](qelui::ui::OS_Dialog& shown) {
        auto* dialog = dynamic_cast<FE::PreferenceDialog*>(&shown);
        ASSERT_NE(dialog, nullptr);
        shownPage = ActiveTitle(*dialog);
        // The service goes off while the dialog is open.
        service.manager->SetLinkEnabled(false);
        service.manager->SetLoggedIn(true);
        UIDriver::CloseDialog(shown, 0);
    });
    UIDriver::ClickAt(*row->GetProjectHotText(), {2, 2});
    EXPECT_EQ(shownPage, u"Metadata Upload");
    EXPECT_FALSE(mView->IsProjectColumnShown());
}

} // namespace
} // namespace qstest
