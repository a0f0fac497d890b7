// The workspace answers the window the host registered, or none, and keeps
// that window alive while it is registered.
#include <gtest/gtest.h>

#include "qelworkspace/workspace/Workspace.h"

using qelworkspace::workspace::Workspace;
using qelui::ui::NodeRef;
using qelui::ui::OS_Window;
using qelui::ui::UI_Node;

TEST(Workspace, AnswersTheRegisteredMainWindowOrNone)
{
    const size_t before = UI_Node::LiveCount();
    {
        Workspace workspace;
        EXPECT_EQ(workspace.GetMainTopLevelWindow(), nullptr);
        OS_Window* raw = nullptr;
        {
            NodeRef<OS_Window> window(new OS_Window("main"));
            raw = window.get();
            workspace.SetMainTopLevelWindow(window.get());
        }
        // The host dropped its own reference; the workspace still holds one.
        OS_Window* const held = workspace.GetMainTopLevelWindow();
        ASSERT_TRUE(held == raw) << "the workspace answers another window";
        EXPECT_EQ(held->UI_GetIdentifier(), "main");
        workspace.SetMainTopLevelWindow(nullptr);
        EXPECT_EQ(workspace.GetMainTopLevelWindow(), nullptr);
        EXPECT_EQ(UI_Node::LiveCount(), before);
    }
    EXPECT_EQ(UI_Node::LiveCount(), before);
}
