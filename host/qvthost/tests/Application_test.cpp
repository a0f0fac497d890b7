// The host's application object: zeph's current application while it
// lives, with the main window in the workspace and File as the first menu.
#include <gtest/gtest.h>

#include "Application.h"
#include "qelui/ui/Monitors.h"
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

// A stored main-window frame is brought back into range at restore: never
// below the queue window's 809 x 635, never past the monitor it lies on,
// and on that monitor.
TEST(HostApplication, StoredFrameIsKeptOnScreen)
{
    qelui::ui::SetMonitorRects({{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}});
    struct Case {
        const char* name;
        int left, top, right, bottom;
        qelui::ui::Rect kept;
    };
    const Case cases[] = {
        {"fits", 30, 40, 30 + 900, 40 + 700, {30, 40, 900, 700}},
        {"too small", 100, 100, 450, 350, {100, 100, 809, 635}},
        {"a million wide", 0, 0, 1000000, 700, {0, 0, 1920, 700}},
        {"off the left and top", -5000, -3000, -5000 + 809, -3000 + 635, {0, 0, 809, 635}},
        {"past the right of the second", 2600, 600, 2600 + 900, 600 + 700, {1920 + 1280 - 900, 1024 - 700, 900, 700}},
        {"upside down", 500, 500, 100, 100, {500, 445, 809, 635}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qelui::ui::Rect r = qvthost::KeptOnScreen(c.left, c.top, c.right, c.bottom);
        EXPECT_FLOAT_EQ(r.left, c.kept.left);
        EXPECT_FLOAT_EQ(r.top, c.kept.top);
        EXPECT_FLOAT_EQ(r.width, c.kept.width);
        EXPECT_FLOAT_EQ(r.height, c.kept.height);
    }
    qelui::ui::SetMonitorRects({});
}
