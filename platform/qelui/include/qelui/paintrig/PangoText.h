// Text over Pango and fontconfig: the layouts the Cairo surface draws and
// the measurer that gives the real font's metrics. Every rendering uses
// the same face and the same font options (grey-scale anti-aliasing, no
// hinting), so a text drawn in a snapshot and in a window agree.
#pragma once

#include <memory>

#include "qelui/paintrig/Paintrig.h"
#include "qelui/ui/TextMetrics.h"

struct _cairo;
typedef struct _cairo cairo_t;
struct _PangoLayout;
typedef struct _PangoLayout PangoLayout;
struct _PangoContext;
typedef struct _PangoContext PangoContext;

namespace paintrig {

// The face of the toolkit's text kind 0 and of the real-font measurer.
inline constexpr const char* kTextFamily = "DejaVu Sans";

// Sets the shared font options on a Pango context.
void ApplyTextFontOptions(PangoContext* context);
// A layout of the text in the font (its name as family, "Bold" and
// "Italic" in its style, its size in pixels) for drawing on the context;
// the caller unrefs it.
PangoLayout* NewTextLayout(cairo_t* context, const Font& font, const zereviz::UTF16String& text);

// Measures in DejaVu Sans through Pango; safe from any thread.
class PangoTextMeasurer final : public qelui::ui::TextMeasurer {
public:
    PangoTextMeasurer();
    ~PangoTextMeasurer() override;
    qelui::ui::TextExtents Measure(const zereviz::UTF16String& text, float size) const override;
    qelui::ui::TextExtents Measure(const zereviz::UTF16String& text, float size,
                                   const zereviz::UTF16String& style) const override;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

// Installs the real-font measurer while it lives; the previous one comes
// back after.
class ScopedPangoTextMetrics {
public:
    ScopedPangoTextMetrics();
    ~ScopedPangoTextMetrics();
    ScopedPangoTextMetrics(const ScopedPangoTextMetrics&) = delete;
    ScopedPangoTextMetrics& operator=(const ScopedPangoTextMetrics&) = delete;

private:
    std::shared_ptr<const qelui::ui::TextMeasurer> mPrevious;
};

} // namespace paintrig
