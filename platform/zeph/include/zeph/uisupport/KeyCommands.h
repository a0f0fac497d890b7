// Key mappings: a key (with modifiers and a key action) stands for a
// command number, which runs through the application's command handler.
#pragma once

#include <cstdint>
#include <vector>

#include "qelui/ui/Events.h"

namespace zeph::uisupport {

// A mapping code with this bit set stands for the character key of the
// code's low bits (0x80000059 is Y), in either letter case.
inline constexpr uint32_t kCharacterKeyBit = 0x80000000u;

struct KeyMapping {
    int32_t command = 0;
    qelui::ui::KeyboardCode code = qelui::ui::KeyboardCode::None;
    uint32_t modifiers = 0;
    int32_t keyAction = qelui::ui::kKeyDown;
    void* data = nullptr;
    // Kept with the mapping for the callers; no behaviour headless.
    bool flag = false;
    bool lastFlag = false;
};

class KeyCommandManager {
public:
    static KeyCommandManager& GetInstance();

    // A mapping for the same key, modifiers and action replaces the earlier.
    void AddKeyMapping(int32_t command, qelui::ui::KeyboardCode code, uint32_t modifiers, int32_t keyAction, void* data,
                       bool flag, bool lastFlag);
    // Every mapping of the command goes.
    void RemoveKeyMappings(int32_t command);
    void RemoveAllKeyMappings();
    const std::vector<KeyMapping>& GetKeyMappings() const { return mMappings; }
    // The mapping the event matches, or null.
    const KeyMapping* FindKeyMapping(const qelui::ui::KeyboardEvent& event) const;

    // True when a mapping matched and an attachment of the application's
    // command handler ran its command. A command that an attachment reports
    // disabled does not run.
    bool RouteKeyEvent(const qelui::ui::KeyboardEvent& event);

private:
    KeyCommandManager() = default;
    std::vector<KeyMapping> mMappings;
};

} // namespace zeph::uisupport
