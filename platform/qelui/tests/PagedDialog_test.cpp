/*
 * Drives a paged dialog and a view container with scripted clicks, key presses and modal runs,
 * then checks sizes, selection and responses. The test pages append a string for each call they
 * receive to one vector owned by the fixture, so the order of calls across pages is checked by
 * comparing a single list. Pages hold that vector by reference, which means the fixture must
 * outlive them. Tests that need a filled dialog get the same three pages from Make, and the others
 * build their own.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qelui/dialogs/PagedDialog.h"
#include "qelui/testing/StrictUIFixture.h"
#include "qelui/utility/ResourceManager.h"

extern "C" const void* QeluiTestResourcesAnchor();

using namespace qelui::ui;
using namespace qelui::controls;
using namespace qelui::dialogs;
using qelui::testing::UIDriver;

namespace {

using Events = std::vector<std::string>;

// An archived page that writes down every call the dialog makes on it.
class RecordingPage : public UI_ArchivedPageBase {
public:
    // Log entries carry the archive name, not the title: the page listed as "General" logs
    // "GeneralPage accept".
    RecordingPage(const qelui::utility::OS_ResourceManager* resources, const std::string& archive, uint32_t id,
                  std::u16string title, Events& events, UI_NodeBuilder::NodeFactory factory = {})
        : UI_ArchivedPageBase({}, resources, archive, id, std::move(title), std::move(factory)), mEvents(events),
          mName(archive)
    {
    }
    void Accept() override { mEvents.push_back(mName + " accept"); }
    void Cancel() override { mEvents.push_back(mName + " cancel"); }
    void OnPageActivated() override { mEvents.push_back(mName + " activated"); }
    void OnPageWillBeDeactivated() override { mEvents.push_back(mName + " deactivated"); }

private:
    Events& mEvents;
    std::string mName;
};

// A page with a root of its own, as pages without an archive make it.
class PlainPage : public UI_PageBase {
public:
    // At 300 high this is the tallest page, while its width of 200 stays below General's 400, so
    // the fitted page area takes its two dimensions from different pages. mRoot has its
    // initializer at the declaration, so it already exists when this body runs.
    PlainPage(uint32_t id, Events& events) : UI_PageBase(id, u"Memory"), mEvents(events)
    {
        mRoot->UI_SetLocalRectF({0, 0, 200, 300});
    }
    UI_NodeRef GetRoot() override { return mRoot; }
    // Only accept and cancel are logged here. Activation is not overridden, so switching to or
    // from Memory adds no entry of its own to the log.
    void Accept() override { mEvents.push_back("Memory accept"); }
    void Cancel() override { mEvents.push_back("Memory cancel"); }

private:
    Events& mEvents;
    UI_NodeRef mRoot{new UI_SubView("memoryRoot")};
};

struct PagedDialogTest : qelui::testing::StrictUIFixture {
    std::unique_ptr<qelui::utility::OS_ModuleResourceManager> resources =
        qelui::utility::OS_ModuleResourceManager::FromAddress(QeluiTestResourcesAnchor());
    Events events;
    // Counts only the MetadataView nodes made; other kinds return from the factory before the
    // increment.
    int factoryCalls = 0;

    // General (1), Media (2, its MetadataView made by the factory), Memory (5).
    NodeRef<UI_PagedDialog> Make()
    {
        NodeRef<UI_PagedDialog> dialog(new UI_PagedDialog({}, u"Preferences", nullptr));
        // EXPECT is used because the fatal ASSERT macros return without a value and cannot stand
        // in a function that returns the dialog.
        EXPECT_TRUE(
            dialog->AddPage(UI_PageBasePtr(new RecordingPage(resources.get(), "GeneralPage", 1, u"General", events))));
        // An empty reference is the factory's answer for a kind it does not make. The lambda
        // captures the fixture, so it must not be called after the test object is gone.
        auto factory = [this](const std::string& kind, const LayoutElement&) -> UI_NodeRef {
            if (kind != "MetadataView")
                return {};
            ++factoryCalls;
            return UI_NodeRef(new UI_SubView());
        };
        EXPECT_TRUE(dialog->AddPage(
            UI_PageBasePtr(new RecordingPage(resources.get(), "MediaPage", 2, u"Media", events, factory))));
        EXPECT_TRUE(dialog->AddPage(UI_PageBasePtr(new PlainPage(5, events))));
        return dialog;
    }
};

} // namespace

// Pages from archives list their titles, switch by ID and by the user's
// click in the list, and the dialog fits the largest page.
TEST_F(PagedDialogTest, ArchivedPagesSwitchAndFitTheDialog)
{
    ASSERT_TRUE(resources);
    auto dialog = Make();
    // The count is already 1 although no page has been activated and the dialog is not open: the
    // node is made while Make constructs and adds the pages.
    EXPECT_EQ(factoryCalls, 1);
    ASSERT_EQ(dialog->CountPages(), 3u);
    auto* list = dialog->GetPageList();
    ASSERT_EQ(list->CountItems(), 3u);
    const char16_t* titles[] = {u"General", u"Media", u"Memory"};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<UI_StaticText*>(list->GetItem(i)->GetRow())->GetValue(), titles[i]);
    auto* general = static_cast<UI_ArchivedPageBase*>(dialog->GetPage(0));
    EXPECT_NE(general->FindNodeAs<UI_Checkbox>("UI_CheckboxWarn"), nullptr);
    EXPECT_EQ(general->GetNamedNodes().count("UI_SliderUIBrightness"), 1u);

    dialog->UpdateDialogSizes();
    // The largest page is 400 wide (General) and 300 high (Memory).
    EXPECT_EQ(dialog->GetPageArea()->UI_GetLocalRectF(), (Rect{170, 10, 400, 300}));
    // The width comes to 580: the page area starts at 10 + 150 + 10 = 170, is 400 wide and has 10
    // to its right. The height comes to 352: the area ends at 310, followed by 10, 22 and 10.
    EXPECT_EQ(dialog->UI_GetLocalRectF().width, 10 + 150 + 10 + 400 + 10);
    EXPECT_EQ(dialog->UI_GetLocalRectF().height, 10 + 300 + 10 + 22 + 10);

    // The order of the cases matters, since each switch starts from the page the previous one left
    // active, and the log checked after the loop depends on it.
    struct Case {
        uint32_t id;
        int32_t index;
    } cases[] = {{2, 1}, {1, 0}, {5, 2}, {4, 0}}; // an ID no page has shows the first
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(dialog->SetActivePage(c.id), c.index);
        EXPECT_EQ(list->GetSelectedIndex(), c.index);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(dialog->GetPage(i)->GetRoot()->UI_IsShown(), static_cast<int32_t>(i) == c.index) << i;
    }
    // ID 2 logs only an activation, as no recorded page was active before. ID 1 logs Media out and
    // General in, ID 5 logs just General leaving, and ID 4 falls back to General and activates it
    // again.
    EXPECT_EQ(events, (Events{"MediaPage activated", "MediaPage deactivated", "GeneralPage activated",
                              "GeneralPage deactivated", "GeneralPage activated"}));

    // The user picks Media in the list.
    events.clear();
    dialog->Open();
    const Rect row = list->GetItem(1)->GetRow()->UI_GetLocalRectF();
    // One unit below the row's top edge lands inside the second row. General is still active from
    // the last case, so the click has a page to deactivate.
    UIDriver::ClickAt(*list, {5, row.top + 1});
    EXPECT_EQ(dialog->GetActivePageIndex(), 1);
    EXPECT_EQ(dialog->GetActivePage()->GetPageID(), 2u);
    EXPECT_EQ(events, (Events{"GeneralPage deactivated", "MediaPage activated"}));
    // The log is compared before this call, so whatever closing might add does not count.
    dialog->CloseWindow();
}

// OK runs every page's accept operation, Cancel and the close box every
// page's cancel operation, in the order the pages were added.
TEST_F(PagedDialogTest, AcceptAndCancelReachEveryPage)
{
    ASSERT_TRUE(resources);
    struct Case {
        const char* name;
        std::function<void(OS_Dialog&)> close;
        int32_t response;
        const char* operation;
    } cases[] = {
        {"OK", [](OS_Dialog& d) { UIDriver::Click(d, "okButton"); }, 1, "accept"},
        {"Cancel", [](OS_Dialog& d) { UIDriver::Click(d, "cancelButton"); }, 0, "cancel"},
        {"close box", [](OS_Dialog& d) { UIDriver::CloseDialog(d, 0); }, 0, "cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share the fixture's vector, so it is emptied before each new dialog is made.
        events.clear();
        auto dialog = Make();
        dialog->SetActivePage(2);
        // The script has to be queued first, because the modal run returns only once the dialog
        // has been closed.
        UIDriver::QueueModalScript(c.close);
        EXPECT_EQ(dialog->RunModalAndProcessResponse(true), c.response);
        const std::string op = c.operation;
        // Only Media was ever activated, yet all three pages get the operation. Closing the dialog
        // logs no deactivation for the active page.
        EXPECT_EQ(events, (Events{"MediaPage activated", "GeneralPage " + op, "MediaPage " + op, "Memory " + op}));
    }
}

// Faults: a missing archive, a null page, a page without a root.
TEST_F(PagedDialogTest, BadPagesAreRefused)
{
    ASSERT_TRUE(resources);
    // The constructor itself throws, so no page object comes into being, whether the archive name
    // is unknown or the resource manager is null.
    EXPECT_THROW(RecordingPage(resources.get(), "NoSuchPage", 1, u"x", events), LayoutError);
    EXPECT_THROW(RecordingPage(nullptr, "GeneralPage", 1, u"x", events), LayoutError);
    class Rootless : public UI_PageBase {
    public:
        Rootless() : UI_PageBase(9, u"None") {}
        UI_NodeRef GetRoot() override { return {}; }
    };
    NodeRef<UI_PagedDialog> dialog(new UI_PagedDialog({}, u"Preferences", nullptr));
    EXPECT_FALSE(dialog->AddPage({}));
    EXPECT_FALSE(dialog->AddPage(UI_PageBasePtr(new Rootless())));
    EXPECT_EQ(dialog->CountPages(), 0u);
    // With no pages there is no first page to fall back to, so the answer is -1, unlike the
    // unknown ID 4 in a filled dialog, which gives 0.
    EXPECT_EQ(dialog->SetActivePage(1), -1);
    EXPECT_EQ(dialog->GetActivePage(), nullptr);
}

// The container takes its view's size and answers the run's response.
TEST_F(PagedDialogTest, DialogViewContainerAnswersItsResponse)
{
    struct Case {
        const char* name;
        std::function<void(OS_Dialog&)> close;
        UI_DialogViewContainer::Response response;
    } cases[] = {
        {"OK", [](OS_Dialog& d) { UIDriver::Click(d, "ok"); }, UI_DialogViewContainer::kResponseOK},
        {"Escape", [](OS_Dialog& d) { UIDriver::PressKey(d, KeyboardCode::Escape); },
         UI_DialogViewContainer::kResponseCancel},
        {"PostClose", [](OS_Dialog& d) { d.PostClose(); }, UI_DialogViewContainer::kResponseClosed},
    };
    // A close posted by code has its own response, kResponseClosed, and is not reported as a
    // cancel.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UI_NodeRef view(new UI_SubView("metadataView"));
        view->UI_SetLocalRectF({0, 0, 320, 240});
        auto* ok = new UI_TextButton("ok", u"OK");
        ok->UI_SetLocalRectF({230, 200, 80, 24});
        // The view's tree holds the button through this reference; the raw pointer stays usable
        // for SetOkButton as long as the view lives.
        view->ChildPushBack(UI_NodeRef(ok));
        NodeRef<UI_DialogViewContainer> dialog(new UI_DialogViewContainer({}, view, u"Metadata"));
        dialog->SetOkButton(ok);
        EXPECT_EQ(dialog->GetView(), view.get());
        EXPECT_EQ(dialog->UI_GetLocalRectF().width, 320);
        EXPECT_EQ(dialog->UI_GetLocalRectF().height, 240);
        UIDriver::QueueModalScript(c.close, "metadataView");
        EXPECT_EQ(dialog->RunModalForResponse(), c.response);
    }
}
