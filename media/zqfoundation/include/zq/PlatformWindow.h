// Platform windows as the media layer sees them: an opaque handle. There is
// no window system here, so a small stand-in registry makes handles, tells
// whether a handle names a live window and destroys it.
#pragma once

struct HWND__;
using HWND = HWND__*;

namespace Zq::PlatformWindow {

// A new live window handle.
HWND CreateStandInWindow();
// True while the handle names a window made here and not yet destroyed.
bool IsWindow(HWND window);
// False when the handle names no live window.
bool DestroyWindow(HWND window);

} // namespace Zq::PlatformWindow
