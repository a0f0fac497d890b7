// Text measuring of the toolkit. One measurer serves the process; the
// default one is deterministic so that layouts computed from measured texts
// give the same numbers on every machine. Tests can set the widths of given
// strings and the vertical extents for a scope.
#pragma once

#include <map>
#include <memory>
#include <optional>

#include "qelcore/String.h"

namespace qelui::ui {

struct TextExtents {
    float width = 0, ascent = 0, descent = 0;
};

// Default rule: every character advances 0.5 of the size; the ascent is 0.8
// and the descent 0.2 of the size.
inline constexpr float kAdvancePerSize = 0.5f;
inline constexpr float kAscentPerSize = 0.8f;
inline constexpr float kDescentPerSize = 0.2f;

TextExtents MeasureText(const zereviz::UTF16String& text, float size);
// In a style ("Bold", "Italic"): a measurer that knows the style's glyphs
// measures them; the default rule and set strings are the same as plain.
TextExtents MeasureText(const zereviz::UTF16String& text, float size, const zereviz::UTF16String& style);

// A measurer that replaces the default rule (the real font's metrics, for
// windows and rendering tools). Texts set by a ScopedTextMetrics still win.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    virtual TextExtents Measure(const zereviz::UTF16String& text, float size) const = 0;
    virtual TextExtents Measure(const zereviz::UTF16String& text, float size, const zereviz::UTF16String&) const
    {
        return Measure(text, size);
    }
};
// Installs the process's measurer (null: the default rule) and answers the
// one it replaced.
std::shared_ptr<const TextMeasurer> SetTextMeasurer(std::shared_ptr<const TextMeasurer> measurer);

// While it lives, the strings given measure as set and every text has the
// given vertical extents (when set); scopes nest, the innermost wins.
class ScopedTextMetrics {
public:
    ScopedTextMetrics();
    ~ScopedTextMetrics();
    ScopedTextMetrics(const ScopedTextMetrics&) = delete;
    ScopedTextMetrics& operator=(const ScopedTextMetrics&) = delete;

    ScopedTextMetrics& SetWidth(const zereviz::UTF16String& text, float width);
    ScopedTextMetrics& SetExtents(float ascent, float descent);

    std::optional<TextExtents> Lookup(const zereviz::UTF16String& text, float size) const;

private:
    ScopedTextMetrics* mOuter;
    std::map<zereviz::UTF16String, float> mWidths;
    std::optional<float> mAscent, mDescent;
};

// Text kinds of the toolkit (kind 0 the standard UI font).
zereviz::UTF16String GetFontName(int32_t kind);
float GetFontSize(int32_t kind);
// 0 the light icon set, 1 the dark one; the stand-in always answers 0.
int32_t GetIconType();
// Stand-ins for the system's window-frame width and caption height.
inline constexpr int32_t kWindowFrameWidth = 4;
inline constexpr int32_t kWindowCaptionHeight = 22;

} // namespace qelui::ui
