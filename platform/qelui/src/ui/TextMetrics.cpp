#include "qelui/ui/TextMetrics.h"


namespace qelui::ui {

namespace {
ScopedTextMetrics* gInnermost = nullptr;
} // namespace

TextExtents MeasureText(const zereviz::UTF16String& text, float size)
{
    TextExtents e{kAdvancePerSize * size * static_cast<float>(text.size()), kAscentPerSize * size,
                  kDescentPerSize * size};
    if (gInnermost != nullptr)
        if (auto o = gInnermost->Lookup(text, size))
            return *o;
    return e;
}

ScopedTextMetrics::ScopedTextMetrics() : mOuter(gInnermost) { gInnermost = this; }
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
    std::optional<TextExtents> outer = mOuter ? mOuter->Lookup(text, size) : std::nullopt;
    TextExtents e = outer.value_or(TextExtents{kAdvancePerSize * size * static_cast<float>(text.size()),
                                               kAscentPerSize * size, kDescentPerSize * size});
    bool set = outer.has_value();
    if (auto it = mWidths.find(text); it != mWidths.end()) {
        e.width = it->second;
        set = true;
    }
    if (mAscent) {
        e.ascent = *mAscent;
        e.descent = *mDescent;
        set = true;
    }
    return set ? std::optional<TextExtents>(e) : std::nullopt;
}

// Every text kind uses one face; kind 0 is the standard UI font.
zereviz::UTF16String GetFontName(int32_t) { return u"Sans"; }
float GetFontSize(int32_t) { return 12.0f; }
int32_t GetIconType() { return 0; }

} // namespace qelui::ui
