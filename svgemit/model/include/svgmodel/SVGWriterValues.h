// The writer-side values the interface conversions fill: options, document
// settings, common element attributes and the text style.
#pragma once

#include "svgmodel/SVGGeometry.h"
#include "svgmodel/SVGStyles.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Collects plain settings with usable defaults, which the from-conversions overwrite from broker
// records. A null record changes nothing, so a freshly built value then keeps the initialisers
// given here. Copying a value duplicates its strings, lists and colours, but the element data
// pointer and the font handle are copied as bare values and stay shared between copies.
struct SVGWriterOptions {
  int32_t option_0 = 1;
  int32_t svg_fonts = 0;
  int32_t decimal_places = 3;
  int32_t option_3 = 1;
  uint8_t option_4 = 1;
  uint8_t option_5 = 1;
  int32_t font_embedding = 7;
  int32_t font_location = 1;
  int32_t encoding = 2;  // 1 iso-8859-1, 2 utf-8, 3 utf-16
  int32_t option_9 = 1;
  // Copied as it stands; the writer gives the number its meaning.
  int32_t style_placement = 1;
};
// Four int32 make 16 bytes, the two uint8 reach 18, padding brings that to 20, and five more int32
// give 40. A third uint8 beside the other two would fit in the padding and pass unnoticed.
static_assert(sizeof(SVGWriterOptions) == 40);

using SVGAttributePairs = std::vector<std::pair<std::string, std::string>>;

struct SVGDocumentSettings {
  float x = 0, y = 0, width = 0, height = 0;
  // Starts empty, unlike the fixed four floats of view_box, so check the size before indexing.
  std::vector<int32_t> size_units;
  float view_box[4] = {0, 0, 0, 0};
  std::vector<int32_t> view_box_units;
  int32_t xml_space = 1;
  bool aspect_meet = true;
  int32_t aspect_align = 0;
  bool zoom_and_pan = true;
  bool new_background = false;
  int32_t overflow = 0;
  int32_t default_unit = 0;
  // A vector of pairs rather than a map: order is kept and a repeated name stays as a second
  // entry.
  SVGAttributePairs extra_attributes;
  int32_t viewer_extensions = 2;
};

inline constexpr int kSVGEventScriptCount = 22;

struct SVGElementAttributes {
  std::string name;
  std::string id;
  std::string href;
  const void* data = nullptr;  // not owned; valid during the call only
  int32_t data_length = 0;
  std::string data_type;
  // Addressed by position, 0 to 21, with no bounds check.
  std::string event_scripts[kSVGEventScriptCount];
  int32_t pause = 2;
  int32_t timeline = 1;
  SVGAttributePairs extra_attributes;
  SVGMatrix transform;
};

// One member per field of the interface's text-style record, same names.
struct SVGTextStyle {
  std::string font_family;
  float font_size = 0;
  std::string glyph_orientation_horizontal = "auto";
  std::string glyph_orientation_vertical = "auto";
  int32_t text_rendering = 0;
  SVGMatrix transform;
  // Copying the style copies just this number and destroying it releases nothing, so the handle's
  // lifetime has to be managed outside.
  intptr_t font = 0;  // the broker font handle, carried as it is
  int32_t text_value_a = 0;
  int32_t text_value_b = 0;
  int32_t text_anchor = 0;
  int32_t dominant_baseline = 0;
  int32_t alignment_baseline = 0;
  std::string baseline_shift = "0";
  int32_t writing_mode = 0;
  int32_t direction = 0;
  int32_t unicode_bidi = 0;
  int32_t font_script = 0;
  bool visible = true;
  bool locked = false;
  bool linked = false;
  bool wrapped = false;
  bool alternate_glyphs = false;
  bool as_mask = false;
  bool overflow_text = false;
  svgColor fill;
  std::string fill_pattern_id;
  bool overprint_fill = false;
  // Built by the default constructor, so the miter limit starts at 4, not the 8 of the int32_t
  // constructor.
  svgStrokeStyle stroke;
  std::string stroke_pattern_id;
  bool overprint_stroke = false;
  float horizontal_scale = 1;
  float vertical_scale = 1;
  int32_t multi_lingual = 0;
  bool tsume = false;
  bool wari_chu = false;
  bool moji_gumi = false;
  int32_t text_align = 0;
  int32_t text_align_last = 0;
  float text_indent = 0;
  float start_indent = 0;
  float end_indent = 0;
  bool hanging_roman = false;
  bool kuri_kaeshi_moji = false;
  int32_t kinsoku_shori = 0;
  int32_t hyphenate = 0;
  int32_t hyphenation_remain_count = 2;
  int32_t hyphenation_push_count = 2;
  int32_t consecutive_hyphens = 3;
  std::string line_height = "normal";
  std::string letter_spacing = "normal";
  std::string word_spacing = "normal";
  std::string kerning = "auto";
  float word_spacing_min = 1;
  float word_spacing_desired = 1;
  float word_spacing_max = 2;
  float letter_spacing_min = 0;
  float letter_spacing_desired = 0;
  // Compare with 0.05f: against the double 0.05 an untouched default tests unequal, since the
  // float is rounded differently.
  float letter_spacing_max = 0.05f;
  float space_before = 0;
  float space_after = 0;
  int32_t baseline_direction = 0;
  bool underline = false;
  bool overline = false;
  bool line_through = false;
};
