// The monitors of the machine and their rectangles, in order (the first is
// the main one). Headless they are configured; one 1920 x 1080 monitor at
// the origin until then. Dialogs centre on them.
#pragma once

#include <vector>

#include "qelui/paintrig/Paintrig.h"

namespace qelui::ui {

std::vector<paintrig::Rect> GetMonitorRects();
// An empty list restores the one default monitor.
void SetMonitorRects(std::vector<paintrig::Rect> monitors);
// The monitor holding the point, else the main one.
paintrig::Rect GetMonitorRectAt(paintrig::Point point);

} // namespace qelui::ui
