// The toolkit's theme: one brightness (0 dark .. 1 light) that every theme
// colour follows, and the functions told when the theme changes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "qelui/paintrig/Paintrig.h"

namespace qelui::ui {

// Colour indices (see the README's table).
inline constexpr int32_t kColorWindowBackground = 0;
inline constexpr int32_t kColorControlFrame = 14;
inline constexpr int32_t kColorControlFace = 15;
inline constexpr int32_t kColorText = 29;
inline constexpr int32_t kColorDisabledText = 30;
inline constexpr int32_t kColorListBackground = 274;
inline constexpr int32_t kColorListAlternateRow = 275;
inline constexpr int32_t kColorListText = 282;
inline constexpr int32_t kColorListSelection = 283;

inline constexpr float kDefaultBrightness = 0.25f;

float GetDefaultBrightness();

class Theme {
public:
    static Theme& Get();
    void SetBrightness(float brightness);
    float GetBrightness() const { return mBrightness; }
    // The colour at the index for the current brightness; an index outside
    // the table answers mid grey.
    paintrig::Color GetColor(int32_t index) const;
    // On screen the texts and the selection are derived from the grounds
    // they sit on, for a contrast of at least 4.5:1 at any brightness; the
    // headless rendering keeps the table's plain greys.
    void SetReadableColors(bool readable) { mReadable = readable; }
    bool GetReadableColors() const { return mReadable; }
    // Calls every installed function once, in the order installed.
    void NotifyThemeChanged();
    // The function is called until the handle is dropped.
    std::shared_ptr<std::function<void()>> InstallThemeChangedFunction(std::function<void()> f);

private:
    Theme() = default;
    float mBrightness = kDefaultBrightness;
    bool mReadable = false;
    std::vector<std::weak_ptr<std::function<void()>>> mFunctions;
};

inline paintrig::Color GetColor(int32_t index) { return Theme::Get().GetColor(index); }

// The relative luminance of a colour and the contrast ratio of two, as the
// accessibility guidelines define them.
float RelativeLuminance(paintrig::Color c);
float ContrastRatio(paintrig::Color a, paintrig::Color b);

} // namespace qelui::ui
