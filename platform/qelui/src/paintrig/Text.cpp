#include "qelui/paintrig/Paintrig.h"
#include "qelui/ui/TextMetrics.h"

namespace paintrig {

// Bold glyphs are wider: measured in the style they are drawn in.
float Font::GetTextWidth(const zereviz::UTF16String& text) const
{
    return qelui::ui::MeasureText(text, mSize, mStyle).width;
}
float Font::GetAscent() const { return qelui::ui::MeasureText(u"", mSize).ascent; }
float Font::GetDescent() const { return qelui::ui::MeasureText(u"", mSize).descent; }

zereviz::UTF16String TruncateString(const Font& font, const zereviz::UTF16String& text, float width, int32_t mode)
{
    if (font.GetTextWidth(text) <= width)
        return text;
    const zereviz::UTF16String ellipsis = mode == kTruncateEnd ? u"" : u"...";
    if (font.GetTextWidth(ellipsis) > width)
        return {};
    // The most characters kept that still fit; in the middle mode the head
    // keeps the extra one.
    zereviz::UTF16String best = ellipsis;
    for (size_t keep = 1; keep < text.size(); ++keep) {
        zereviz::UTF16String candidate;
        if (mode == kTruncateMiddleEllipsis) {
            const size_t head = (keep + 1) / 2, tail = keep / 2;
            candidate = text.substr(0, head) + ellipsis + text.substr(text.size() - tail);
        } else {
            candidate = text.substr(0, keep) + ellipsis;
        }
        if (font.GetTextWidth(candidate) > width)
            break;
        best = std::move(candidate);
    }
    return best;
}

} // namespace paintrig
