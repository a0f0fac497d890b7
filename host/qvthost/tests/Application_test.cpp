// The host's application object: zeph's current application while it
// lives, with the main window in the workspace and File as the first menu.
#include <gtest/gtest.h>

#include "Application.h"
#include "zeph/uisupport/Menus.h"

TEST(HostApplication, SetsUpAndTearsDownTheApplication)
{
    EXPECT_EQ(zeph::app::App::GetApp(), nullptr);
    {
        qvthost::HostApplication host;
        zeph::app::AppBase* app = zeph::app::App::GetApp();
        ASSERT_EQ(app, &host.GetApp());
        EXPECT_EQ(app->GetWorkspace()->GetMainTopLevelWindow(), &host.GetMainWindow());
        auto file = zeph::uisupport::GetSubMenu(app->GetMainMenu(), 0);
        ASSERT_TRUE(file);
        EXPECT_GE(zeph::uisupport::GetItemPosition(file, 50003), 0); // Start Queue, switched by the queue window
    }
    EXPECT_EQ(zeph::app::App::GetApp(), nullptr);
}
