// The system's user-interface colours, by the classic colour numbers. No
// desktop theme is read here: each number has a fixed default (number 15,
// the face of buttons and dialogs, is 0xF0F0F0), which tests may replace.
#pragma once

#include <cstdint>

namespace qelui {

inline constexpr int32_t kSystemColor_ButtonFace = 15;
inline constexpr uint32_t kDefaultButtonFaceColor = 0xF0F0F0; // 0xRRGGBB

// 0xRRGGBB of the colour number; 0 for a number without a colour.
uint32_t GetSystemColor(int32_t index);
// Tests only: the colour the number answers from now on.
void SetSystemColorForTest(int32_t index, uint32_t rgb);
void ResetSystemColorsForTest();

} // namespace qelui
