// The host's application object: zeph's current application while it
// lives, with the main window in the workspace and File as the first menu.
#include <gtest/gtest.h>

#include "Application.h"
#include "zeph/uisupport/Menus.h"

#include <vector>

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

// The host's menus: the File menu the queue window switches its queue
// entries in, Edit and Help, with the commands the queue window handles.
TEST(HostApplication, MenusHoldTheQueueWindowsCommands)
{
    qvthost::HostApplication host;
    const auto menu = host.GetApp().GetMainMenu();
    const std::vector<std::vector<int32_t>> expected = {
        {50001, 50008, 50002, 50003, 50004, 50005, 50006, 50052, 50007},
        {50043, 50044, 50048, 50049, 50050, 50051, 50046, 50047, 50053, 50054, 50010, 50011},
        {50085},
    };
    ASSERT_EQ(menu->CountItems(), expected.size());
    for (size_t m = 0; m < expected.size(); ++m) {
        std::vector<int32_t> commands;
        for (const auto& item : zeph::uisupport::GetSubMenu(menu, int32_t(m))->GetItems())
            if (!item.separator)
                commands.push_back(item.command);
        EXPECT_EQ(commands, expected[m]) << "menu " << m;
    }
}

