/*
 * Measures text from the first source that answers: the innermost ScopedTextMetrics, then the
 * installed measurer, then fixed factors times the size. Scopes form a stack, linked through
 * mOuter with gInnermost at its top, and each lookup passes outward before inner values are laid
 * over it. The mutex guards the measurer only, not the stack of scopes.
 */
#include "qelui/ui/TextMetrics.h"

#include <mutex>
#include <utility>

namespace qelui::ui {

namespace {
ScopedTextMetrics* gInnermost = nullptr;
std::mutex gMeasurerMutex;
std::shared_ptr<const TextMeasurer> gMeasurer;
} // namespace

TextExtents MeasureText(const zereviz::UTF16String& text, float size) { return MeasureText(text, size, {}); }

TextExtents MeasureText(const zereviz::UTF16String& text, float size, const zereviz::UTF16String& style)
{
    // Scopes are asked without the style, so a width set for a text holds for every style.
    if (gInnermost != nullptr)
        if (auto o = gInnermost->Lookup(text, size))
            return *o;
    std::shared_ptr<const TextMeasurer> measurer;
    {
        // Only the pointer copy is made under the lock. The copy keeps the measurer alive during
        // the call even if SetTextMeasurer replaces it meanwhile.
        std::lock_guard lock(gMeasurerMutex);
        measurer = gMeasurer;
    }
    if (measurer)
        return style.empty() ? measurer->Measure(text, size) : measurer->Measure(text, size, style);
    return TextExtents{kAdvancePerSize * size * static_cast<float>(text.size()), kAscentPerSize * size,
                       kDescentPerSize * size};
}

std::shared_ptr<const TextMeasurer> SetTextMeasurer(std::shared_ptr<const TextMeasurer> measurer)
{
    std::lock_guard lock(gMeasurerMutex);
    return std::exchange(gMeasurer, std::move(measurer));
}

ScopedTextMetrics::ScopedTextMetrics() : mOuter(gInnermost) { gInnermost = this; }
// Scopes must end in the reverse order of their creation, or gInnermost would be left on the wrong
// one.
ScopedTextMetrics::~ScopedTextMetrics() { gInnermost = mOuter; }

ScopedTextMetrics& ScopedTextMetrics::SetWidth(const zereviz::UTF16String& text, float width)
{
    mWidths[text] = width;
    return *this;
}

ScopedTextMetrics& ScopedTextMetrics::SetExtents(float ascent, float descent)
{
    mAscent = ascent;
    mDescent = descent;
    return *this;
}

std::optional<TextExtents> ScopedTextMetrics::Lookup(const zereviz::UTF16String& text, float size) const
{
    // The outer scope answers first and this one overrides parts of it: an outer width and inner
    // extents combine into one result.
    std::optional<TextExtents> outer = mOuter ? mOuter->Lookup(text, size) : std::nullopt;
    TextExtents e = outer.value_or(TextExtents{kAdvancePerSize * size * static_cast<float>(text.size()),
                                               kAscentPerSize * size, kDescentPerSize * size});
    bool set = outer.has_value();
    if (auto it = mWidths.find(text); it != mWidths.end()) {
        e.width = it->second;
        set = true;
    }
    // SetExtents fills both values together, so testing the ascent covers the descent too.
    if (mAscent) {
        e.ascent = *mAscent;
        e.descent = *mDescent;
        set = true;
    }
    // With nothing set, the empty answer sends MeasureText on to the measurer.
    return set ? std::optional<TextExtents>(e) : std::nullopt;
}

// Every text kind uses one face; kind 0 is the standard UI font.
zereviz::UTF16String GetFontName(int32_t) { return u"Sans"; }
float GetFontSize(int32_t) { return 12.0f; }
int32_t GetIconType() { return 0; }

} // namespace qelui::ui
