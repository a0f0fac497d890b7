// The application object: one at a time, made by its owner; its workspace
// answers the host's window; its settings keep the named child lists.
#include <gtest/gtest.h>

#include <stdexcept>

#include "zeph/app/App.h"

using zeph::app::App;
using zeph::app::AppBase;

// No application exists until one is made, and none after it is gone; a
// second one while the first lives is refused.
TEST(App, OneApplicationMadeByItsOwner)
{
    EXPECT_EQ(App::GetApp(), nullptr);
    {
        AppBase app;
        EXPECT_EQ(App::GetApp(), &app);
        EXPECT_THROW(AppBase(), std::logic_error);
        EXPECT_EQ(App::GetApp(), &app);
        ASSERT_TRUE(app.GetMainMenu());
        EXPECT_EQ(app.GetMainMenu()->CountItems(), 0u);
    }
    EXPECT_EQ(App::GetApp(), nullptr);
}

// GetMainTopLevelWindow through the application answers the window the
// host registered, or none.
TEST(App, WorkspaceAnswersTheHostWindow)
{
    AppBase app;
    auto* workspace = App::GetApp()->GetWorkspace();
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->GetMainTopLevelWindow(), nullptr);
    qelui::ui::NodeRef<qelui::ui::OS_Window> window(new qelui::ui::OS_Window("QueueWindow"));
    workspace->SetMainTopLevelWindow(window.get());
    EXPECT_EQ(App::GetApp()->GetWorkspace()->GetMainTopLevelWindow(), window.get());
}

// A named child list is created empty when missing and is the same list on
// the next call, with what was written into it.
TEST(App, SettingsCreateAndKeepNamedChildLists)
{
    AppBase app;
    zereviz::proplist::PropList* settings = app.GetAppSettings();
    EXPECT_EQ(settings->FindSubList("HotlinkRun_UISettings"), nullptr);
    zereviz::proplist::PropList* list = app.GetAppSettings("HotlinkRun_UISettings");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsEmpty());
    list->SetInt("LastServer", 3);
    EXPECT_EQ(app.GetAppSettings("HotlinkRun_UISettings"), list);
    EXPECT_EQ(settings->FindSubList("HotlinkRun_UISettings"), list);
    int32_t value = 0;
    EXPECT_TRUE(app.GetAppSettings("HotlinkRun_UISettings")->GetInt("LastServer", value));
    EXPECT_EQ(value, 3);
    EXPECT_NE(app.GetAppSettings("HotlinkRun_Source_UISettings"), list);
}
