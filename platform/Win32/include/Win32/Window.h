// The window system, as far as bringing an application's window to the
// front needs it. This platform has none: the default face finds no window,
// so nothing happens. Tests install a face of fake windows.
#pragma once

#include <cstdint>
#include <vector>

namespace Win32 {

using WindowHandle = uintptr_t; // 0: none
// A timer's handler: the window, the message, the timer's identifier and the time.
using TimerProcedure = void (*)(WindowHandle window, uint32_t message, uintptr_t timerId, uint32_t time);

class WindowFace {
public:
    virtual ~WindowFace() = default;
    // The first top-level window of the class.
    virtual WindowHandle findWindow(const char* windowClass) = 0;
    // The windows of the thread that owns `window`, in the system's order.
    virtual std::vector<WindowHandle> threadWindows(WindowHandle window) = 0;
    virtual bool isEnabled(WindowHandle window) = 0;
    virtual bool hasChildWindow(WindowHandle window) = 0;
    virtual bool hasSystemMenu(WindowHandle window) = 0;
    virtual WindowHandle owner(WindowHandle window) = 0;
    virtual bool belongsToThisProcess(WindowHandle window) = 0;
    virtual bool hasWindowProcedure(WindowHandle window) = 0;
    virtual uint32_t threadOf(WindowHandle window) = 0;
    virtual uint32_t foregroundThread() = 0;
    virtual bool attachInput(uint32_t from, uint32_t to, bool attach) = 0;
    virtual bool isMinimized(WindowHandle window) = 0;
    virtual void show(WindowHandle window, bool restore) = 0;
    virtual bool setForeground(WindowHandle window) = 0;
    virtual void repaint(WindowHandle window) = 0;
    virtual uint32_t foregroundLockTimeout() = 0;
    virtual void setForegroundLockTimeout(uint32_t milliseconds) = 0;
    // For giving the focus back after another process's dialog; without a
    // window system there is no foreground window and nothing happens.
    virtual WindowHandle foregroundWindow() { return 0; }
    virtual bool bringToTop(WindowHandle) { return false; }
    // A timer on the window whose handler the window system calls; its
    // identifier, 0 when none was made.
    virtual uintptr_t setTimer(WindowHandle, uintptr_t, uint32_t, TimerProcedure) { return 0; }
    virtual bool killTimer(WindowHandle, uintptr_t) { return false; }
};

// The face in use: the installed one, else one without windows.
WindowFace& GetWindowFace();
// Tests: the face to use (not owned); null restores the one without windows.
void SetWindowFaceForTesting(WindowFace* face);

} // namespace Win32
