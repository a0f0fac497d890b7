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
    {kColorWindowBackground, 0.15f, 0.90f}, {kColorControlFrame, 0.35f, 0.55f},
    {kColorControlFace, 0.25f, 0.85f},      {kColorText, 0.85f, 0.10f},
    {kColorDisabledText, 0.50f, 0.55f},     {kColorListBackground, 0.12f, 1.00f},
    {kColorListAlternateRow, 0.16f, 0.95f}, {kColorListText, 0.80f, 0.05f},
    {kColorListSelection, 0.30f, 0.70f},
};

float Level(int32_t index, float brightness)
{
    for (const Entry& e : kTable)
        if (e.index == index)
            return e.dark + (e.light - e.dark) * brightness;
    return 0.5f;
}

paintrig::Color Grey(float v) { return paintrig::Color{v, v, v, 1}; }

float Linear(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }

float Encoded(float l) { return l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1 / 2.4f) - 0.055f; }

// Texts and the selection, worked out from the grounds at this brightness.
struct Readable {
    paintrig::Color text, disabled, selection;
};

bool IsGround(int32_t index)
{
    return index == kColorWindowBackground || index == kColorListBackground || index == kColorListAlternateRow;
}

// Mid greys leave no room for a text and a paler disabled text that both
// read: on screen the grounds keep out of the middle band.
float ReadableGround(int32_t index, float brightness)
{
    const float level = Level(index, brightness);
    return brightness < 0.5f ? std::min(level, 0.36f) : std::max(level, 0.75f);
}

Readable MakeReadable(float brightness)
{
    float darkest = 1, lightest = 0;
    for (int32_t ground : {kColorWindowBackground, kColorListBackground, kColorListAlternateRow}) {
        const float l = Linear(ReadableGround(ground, brightness));
        darkest = std::min(darkest, l);
        lightest = std::max(lightest, l);
    }
    // White ink on dark grounds, black on light ones: whichever reads better
    // on the ground that is worst for it.
    const bool lightInk = (1.05f / (lightest + 0.05f)) >= ((darkest + 0.05f) / 0.05f);
    Readable r;
    r.text = Grey(lightInk ? 1.0f : 0.0f);
    // A selection in a blue of its own that stands apart from the rows
    // (1.5:1 darker, else lighter) while the ink keeps 4.6:1 on it.
    const float inkLuminance = lightInk ? 1.0f : 0.0f;
    const float most = lightInk ? (inkLuminance + 0.05f) / 4.6f - 0.05f : 1.0f;
    const float least = lightInk ? 0.0f : 4.6f * (inkLuminance + 0.05f) - 0.05f;
    const paintrig::Color base = lightInk ? paintrig::Color{10 / 255.0f, 50 / 255.0f, 120 / 255.0f, 1}
                                          : paintrig::Color{150 / 255.0f, 190 / 255.0f, 240 / 255.0f, 1};
    const float baseLuminance = RelativeLuminance(base);
    const float darker = (darkest + 0.05f) / 1.5f - 0.05f, lighter = 1.5f * (lightest + 0.05f) - 0.05f;
    float target = baseLuminance;
    if (darker >= std::max(least, 0.005f))
        target = std::min(baseLuminance, darker);
    else if (lighter <= most)
        target = std::max(baseLuminance, lighter);
    target = std::clamp(target, least, most);
    const float k = target / baseLuminance;
    r.selection =
        paintrig::Color{Encoded(std::min(1.0f, Linear(base.red) * k)), Encoded(std::min(1.0f, Linear(base.green) * k)),
                        Encoded(std::min(1.0f, Linear(base.blue) * k)), 1};
    // Disabled text: the grey nearest the grounds that still reads at 4.6:1
    // on every one of them, selection included.
    const float selection = RelativeLuminance(r.selection);
    if (lightInk) {
        const float worst = std::max(lightest, selection);
        r.disabled = Grey(Encoded(std::min(1.0f, 4.6f * (worst + 0.05f) - 0.05f)));
    } else {
        const float worst = std::min(darkest, selection);
        r.disabled = Grey(Encoded(std::max(0.0f, (worst + 0.05f) / 4.6f - 0.05f)));
    }
    return r;
}

} // namespace

float RelativeLuminance(paintrig::Color c)
{
    return 0.2126f * Linear(c.red) + 0.7152f * Linear(c.green) + 0.0722f * Linear(c.blue);
}

float ContrastRatio(paintrig::Color a, paintrig::Color b)
{
    const float la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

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
    if (mReadable) {
        const Readable r = MakeReadable(mBrightness);
        if (index == kColorText || index == kColorListText)
            return r.text;
        if (index == kColorDisabledText)
            return r.disabled;
        if (index == kColorListSelection)
            return r.selection;
        if (IsGround(index))
            return Grey(ReadableGround(index, mBrightness));
    }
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
