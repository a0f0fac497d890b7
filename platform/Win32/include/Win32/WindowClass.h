// Window classes registered for the process (RegisterClassW): a dialog
// template names its controls' classes, which must exist before the dialog
// is made. This platform draws no window, so a class is only its record.
#pragma once

#include <cstdint>
#include <string>

#include "Win32/Window.h"

namespace Win32 {

// (window, message, word parameter, long parameter) -> result.
using WindowProcedure = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The system's handling of a message a class leaves alone (DefWindowProcW):
// with no window system there is nothing to do, and the answer is 0.
intptr_t DefaultWindowProcedure(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

constexpr uint32_t kClassStyleGlobal = 0x4000; // CS_GLOBALCLASS: every module of the process may use it
constexpr uint32_t kArrowCursor = 32512;       // IDC_ARROW
constexpr int32_t kColorButtonFace = 15;       // COLOR_BTNFACE

struct WindowClass {
    std::u16string name;
    uint32_t style = 0;
    WindowProcedure procedure = nullptr;
    int32_t classExtraBytes = 0;
    int32_t windowExtraBytes = 0;
    uintptr_t instance = 0; // the registering module (ModuleHandleOf)
    uint32_t icon = 0;      // 0: none
    uint32_t cursor = 0;    // a system cursor's number, 0: none
    int32_t background = 0; // a system colour's index + 1, 0: none
    std::u16string menu;    // empty: none
};

// Registers the class; false (and nothing changes) when the name is empty,
// a class of that name is registered already, or there is no procedure.
bool RegisterWindowClass(const WindowClass& windowClass);
// The registered class of that name; false when there is none.
bool GetWindowClassInfo(const std::u16string& name, WindowClass* out);
// The module (shared library or program) that holds `address`, as the
// instance a class names; 0 when no module holds it.
uintptr_t ModuleHandleOf(const void* address);

namespace testing {
// Forgets every registered class.
void ClearWindowClasses();
} // namespace testing

} // namespace Win32
