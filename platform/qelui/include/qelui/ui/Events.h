// The toolkit's input events: mouse events with their action, button,
// position and modifiers, and keyboard events with their key code.
#pragma once

#include <cstdint>

#include "qelui/paintrig/Paintrig.h"

namespace qelui::ui {

// The stand-in's own numbers; callers use the names.
enum class MouseAction : int32_t {
    Move = 0,
    Press = 1,
    Drag = 3,
    Wheel = 4,
    Release = 5,
    Enter = 6,
    Leave = 7,
};

// Modifier flags of mouse and keyboard events.
inline constexpr uint32_t kShiftModifier = 0x1;
// The control key where the shortcut modifier is another key; on screen
// the Super key gives it.
inline constexpr uint32_t kControlModifier = 0x2;
inline constexpr uint32_t kShortcutModifier = 0x4;
inline constexpr uint32_t kAlternativeModifier = 0x10;

class MouseEvent {
public:
    MouseEvent() = default;
    MouseEvent(MouseAction action, paintrig::Point position, int32_t button = 1, uint32_t modifiers = 0)
        : mAction(action), mButton(button), mPosition(position), mModifiers(modifiers)
    {
    }

    MouseAction GetAction() const { return mAction; }
    bool IsAction(MouseAction action) const { return mAction == action; }
    int32_t GetButton() const { return mButton; }
    paintrig::Point GetPosition() const { return mPosition; }
    void SetPosition(paintrig::Point p) { mPosition = p; }
    uint32_t GetModifiers() const { return mModifiers; }
    float GetWheelDelta() const { return mWheelDelta; }
    void SetWheelDelta(float delta) { mWheelDelta = delta; }
    int32_t GetClickCount() const { return mClickCount; }
    void SetClickCount(int32_t count) { mClickCount = count; }
    // True for the release of the button that the press began.
    bool IsEndDragEvent(const MouseEvent& press) const
    {
        return mAction == MouseAction::Release && mButton == press.mButton;
    }

private:
    MouseAction mAction = MouseAction::Move;
    int32_t mButton = 1;
    paintrig::Point mPosition;
    uint32_t mModifiers = 0;
    float mWheelDelta = 0;
    int32_t mClickCount = 1;
};

enum class KeyboardCode : int32_t {
    None = 0,
    Space = 1,
    Return = 2,
    Escape = 3,
    Tab = 4,
    Backspace = 5,
    F1 = 7,
    F2 = 20,
    Delete = 35,
    Home = 36,
    End = 37,
    Left = 42,
    Right = 43,
    Up = 44,
    Down = 45,
    Insert = 47,
    // A printable character, carried in the event.
    Character = 100,
};

inline constexpr int32_t kKeyDown = 1;
inline constexpr int32_t kKeyUp = 2;

struct KeyboardEvent {
    int32_t kind = kKeyDown;
    KeyboardCode code = KeyboardCode::None;
    uint32_t modifiers = 0;
    char16_t character = 0;
};

} // namespace qelui::ui
