/*
 * Lays out and measures toolkit text with Pango and Cairo. Drawing layouts and the measurer share
 * the same font description and rendering options, so measured sizes match what is drawn.
 * PangoTextMeasurer keeps a font map and context of its own and serialises access to them.
 * ScopedPangoTextMetrics installs such a measurer for the toolkit and puts the earlier one back
 * when it ends.
 */
#include "qelui/paintrig/PangoText.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <mutex>

namespace paintrig {
namespace {

// The caller owns the result and must free it. Style is matched by case-sensitive substring, so
// "Bold Italic" sets both attributes and "bold" sets neither.
PangoFontDescription* NewDescription(const zereviz::UTF16String& name, const zereviz::UTF16String& style, float size)
{
    PangoFontDescription* d = pango_font_description_new();
    // The toolkit's own face name stands for the one fixed font.
    const std::string family =
        name.empty() || name == qelui::ui::GetFontName(0) ? std::string(kTextFamily) : zereviz::utility::UTF16to8(name);
    pango_font_description_set_family(d, family.c_str());
    if (style.find(u"Bold") != zereviz::UTF16String::npos)
        pango_font_description_set_weight(d, PANGO_WEIGHT_BOLD);
    if (style.find(u"Italic") != zereviz::UTF16String::npos)
        pango_font_description_set_style(d, PANGO_STYLE_ITALIC);
    // An absolute size is in device units and does not depend on the resolution. Pango counts in
    // 1/1024 steps, so 12 becomes 12288; sizes below 1 are raised to 1.
    pango_font_description_set_absolute_size(d, std::max(1.0f, size) * PANGO_SCALE);
    return d;
}

void SetText(PangoLayout* layout, const zereviz::UTF16String& text)
{
    const std::string utf8 = zereviz::utility::UTF16to8(text);
    // Pango wants the length in UTF-8 bytes, not in characters or UTF-16 units.
    pango_layout_set_text(layout, utf8.data(), int(utf8.size()));
}

} // namespace

void ApplyTextFontOptions(PangoContext* context)
{
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    // Without hinting, glyph shapes and advances are not snapped to whole pixels, so text widths
    // scale evenly with size.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
}

// The caller owns the layout and must release it with g_object_unref.
PangoLayout* NewTextLayout(cairo_t* context, const Font& font, const zereviz::UTF16String& text)
{
    PangoLayout* layout = pango_cairo_create_layout(context);
    ApplyTextFontOptions(pango_layout_get_context(layout));
    // The options were changed on the context after the layout was made, and Pango requires this
    // call for the layout to notice.
    pango_layout_context_changed(layout);
    PangoFontDescription* d = NewDescription(font.GetName(), font.GetStyle(), font.GetSize());
    pango_layout_set_font_description(layout, d);
    // The layout keeps its own copy of the description.
    pango_font_description_free(d);
    SetText(layout, text);
    return layout;
}

struct PangoTextMeasurer::Impl {
    std::mutex mutex;
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
};

PangoTextMeasurer::PangoTextMeasurer() : mImpl(std::make_unique<Impl>())
{
    mImpl->fontMap = pango_cairo_font_map_new();
    mImpl->context = pango_font_map_create_context(mImpl->fontMap);
    ApplyTextFontOptions(mImpl->context);
}

PangoTextMeasurer::~PangoTextMeasurer()
{
    g_object_unref(mImpl->context);
    g_object_unref(mImpl->fontMap);
}

qelui::ui::TextExtents PangoTextMeasurer::Measure(const zereviz::UTF16String& text, float size) const
{
    return Measure(text, size, {});
}

qelui::ui::TextExtents PangoTextMeasurer::Measure(const zereviz::UTF16String& text, float size,
                                                  const zereviz::UTF16String& style) const
{
    // Held until the layout is released, since each layout works on the shared context.
    std::lock_guard lock(mImpl->mutex);
    PangoLayout* layout = pango_layout_new(mImpl->context);
    PangoFontDescription* d = NewDescription({}, style, size);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    SetText(layout, text);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    // The baseline is that of the first line. With a baseline of 12288 and a height of 15360
    // units, ascent is 12 and the last field is 3; further lines would add to that last field.
    const float ascent = float(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    const float height = float(logical.height) / PANGO_SCALE;
    g_object_unref(layout);
    return qelui::ui::TextExtents{float(logical.width) / PANGO_SCALE, ascent, height - ascent};
}

ScopedPangoTextMetrics::ScopedPangoTextMetrics()
    : mPrevious(qelui::ui::SetTextMeasurer(std::make_shared<PangoTextMeasurer>()))
{
}

// Nested scopes must end in reverse order, or an outer measurer is put back after its own scope is
// over.
ScopedPangoTextMetrics::~ScopedPangoTextMetrics() { qelui::ui::SetTextMeasurer(mPrevious); }

} // namespace paintrig
