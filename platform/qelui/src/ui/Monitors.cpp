/*
 * Keeps one process-wide list of monitor rectangles behind a mutex and hands out copies, so a
 * replacement cannot disturb a reader's loop.
 */
#include "qelui/ui/Monitors.h"

#include <mutex>

namespace qelui::ui {

namespace {
constexpr paintrig::Rect kDefaultMonitor{0, 0, 1920, 1080};

struct Monitors {
    std::mutex lock;
    std::vector<paintrig::Rect> rects{kDefaultMonitor};
};

Monitors& Get()
{
    static Monitors monitors;
    return monitors;
}
} // namespace

std::vector<paintrig::Rect> GetMonitorRects()
{
    std::lock_guard<std::mutex> guard(Get().lock);
    return Get().rects;
}

void SetMonitorRects(std::vector<paintrig::Rect> monitors)
{
    std::lock_guard<std::mutex> guard(Get().lock);
    // The list is never left empty, so front() in GetMonitorRectAt stays valid.
    Get().rects = monitors.empty() ? std::vector<paintrig::Rect>{kDefaultMonitor} : std::move(monitors);
}

paintrig::Rect GetMonitorRectAt(paintrig::Point p)
{
    const std::vector<paintrig::Rect> rects = GetMonitorRects();
    // Right and bottom edges are exclusive: 1919 is inside the default monitor, 1920 is not.
    for (const paintrig::Rect& r : rects)
        if (p.x >= r.left && p.y >= r.top && p.x < r.left + r.width && p.y < r.top + r.height)
            return r;
    return rects.front();
}

} // namespace qelui::ui
