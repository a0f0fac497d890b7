#include "Win32/Window.h"

#include <atomic>

namespace Win32 {

namespace {

// No window system: no window is found, so no other call is made.
class NoWindows : public WindowFace {
public:
    WindowHandle findWindow(const char*) override { return 0; }
    std::vector<WindowHandle> threadWindows(WindowHandle) override { return {}; }
    bool isEnabled(WindowHandle) override { return false; }
    bool hasChildWindow(WindowHandle) override { return false; }
    bool hasSystemMenu(WindowHandle) override { return false; }
    WindowHandle owner(WindowHandle) override { return 0; }
    bool belongsToThisProcess(WindowHandle) override { return false; }
    bool hasWindowProcedure(WindowHandle) override { return false; }
    uint32_t threadOf(WindowHandle) override { return 0; }
    uint32_t foregroundThread() override { return 0; }
    bool attachInput(uint32_t, uint32_t, bool) override { return false; }
    bool isMinimized(WindowHandle) override { return false; }
    void show(WindowHandle, bool) override {}
    bool setForeground(WindowHandle) override { return false; }
    void repaint(WindowHandle) override {}
    uint32_t foregroundLockTimeout() override { return 0; }
    void setForegroundLockTimeout(uint32_t) override {}
};

NoWindows gNoWindows;
std::atomic<WindowFace*> gFace{nullptr};

} // namespace

WindowFace& GetWindowFace()
{
    WindowFace* face = gFace.load();
    return face ? *face : gNoWindows;
}

void SetWindowFaceForTesting(WindowFace* face) { gFace.store(face); }

} // namespace Win32
