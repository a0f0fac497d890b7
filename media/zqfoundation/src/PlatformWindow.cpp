/*
 * Hands out window handles that are mere counter values, from 0x1010 in steps of 0x10, and keeps
 * the live ones in a set behind one mutex, so IsWindow answers by membership and a null or
 * destroyed handle is no window.
 */
#include "zq/PlatformWindow.h"

#include <cstdint>
#include <mutex>
#include <set>

namespace Zq::PlatformWindow {

namespace {

std::mutex& Lock()
{
    static std::mutex sLock;
    return sLock;
}

std::set<HWND>& LiveWindows()
{
    static std::set<HWND> sWindows;
    return sWindows;
}

// Handles are never reused, so a destroyed one stays invalid.
uintptr_t sNextHandle = 0x1000;

} // namespace

HWND CreateStandInWindow()
{
    std::lock_guard lock(Lock());
    sNextHandle += 0x10;
    HWND window = reinterpret_cast<HWND>(sNextHandle);
    LiveWindows().insert(window);
    return window;
}

bool IsWindow(HWND window)
{
    std::lock_guard lock(Lock());
    return window && LiveWindows().count(window) > 0;
}

bool DestroyWindow(HWND window)
{
    std::lock_guard lock(Lock());
    return LiveWindows().erase(window) > 0;
}

} // namespace Zq::PlatformWindow
