// What the render graph keeps of one video transition and hands to each of
// its renders (declared with the transition faces in BE/VideoFilter.h).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace BE {

struct TransitionSettings {
    // Points as fractions of the frame's width and height.
    std::pair<float, float> point1{0.5f, 0.5f}, point2{0.5f, 0.5f}, point3{0.5f, 0.5f};
    float start = 0.0f, end = 1.0f; // fractions of the transition's duration
    float borderWidth = 0.0f;
    uint32_t borderColor = 0; // 0x00RRGGBB
    uint8_t sourceOrder = 0;
    uint8_t reverse = 0;
    std::vector<int32_t> directions;
    int32_t antiAliasing = 1; // 1 none, 2, 3, 4 or more
    std::vector<uint8_t> settingsBytes;
};

} // namespace BE
