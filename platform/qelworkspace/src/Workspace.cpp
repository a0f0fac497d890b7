#include "qelworkspace/workspace/Workspace.h"

namespace qelworkspace::workspace {

Workspace::~Workspace() = default;

void Workspace::SetMainTopLevelWindow(qelui::ui::OS_Window* window)
{
    mMainWindow = qelui::ui::NodeRef<qelui::ui::OS_Window>(window);
}

} // namespace qelworkspace::workspace
