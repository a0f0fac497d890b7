#include "qelui/ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace qelui::ui {

namespace {

struct Entry {
    int32_t index;
    // Grey levels at brightness 0 and 1.
    float dark, light;
};

// Backgrounds follow the brightness; texts stay readable against them.
constexpr Entry kTable[] = {
    {kColorWindowBackground, 0.15f, 0.90f}, {kColorControlFrame, 0.35f, 0.55f}, {kColorControlFace, 0.25f, 0.85f},
    {kColorText, 0.85f, 0.10f},             {kColorDisabledText, 0.50f, 0.55f}, {kColorListBackground, 0.12f, 1.00f},
    {kColorListAlternateRow, 0.16f, 0.95f}, {kColorListText, 0.80f, 0.05f},     {kColorListSelection, 0.30f, 0.70f},
};

} // namespace

float GetDefaultBrightness() { return kDefaultBrightness; }

Theme& Theme::Get()
{
    static Theme* theme = new Theme();
    return *theme;
}

void Theme::SetBrightness(float brightness)
{
    mBrightness = std::isnan(brightness) ? kDefaultBrightness : std::clamp(brightness, 0.0f, 1.0f);
}

paintrig::Color Theme::GetColor(int32_t index) const
{
    for (const Entry& e : kTable)
        if (e.index == index) {
            const float v = e.dark + (e.light - e.dark) * mBrightness;
            return paintrig::Color{v, v, v, 1};
        }
    return paintrig::Color{0.5f, 0.5f, 0.5f, 1};
}

void Theme::NotifyThemeChanged()
{
    std::vector<std::shared_ptr<std::function<void()>>> live;
    for (auto& w : mFunctions)
        if (auto f = w.lock())
            live.push_back(std::move(f));
    std::erase_if(mFunctions, [](const auto& w) { return w.expired(); });
    for (auto& f : live)
        if (*f)
            (*f)();
}

std::shared_ptr<std::function<void()>> Theme::InstallThemeChangedFunction(std::function<void()> f)
{
    auto handle = std::make_shared<std::function<void()>>(std::move(f));
    mFunctions.push_back(handle);
    return handle;
}

} // namespace qelui::ui
