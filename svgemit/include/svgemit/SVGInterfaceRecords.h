/* Records of the SVG library's broker interface: fixed-layout records that
 * clients built separately fill and pass by pointer. On 32-bit targets every
 * field is 4 bytes; on 64-bit targets pointers and string atoms grow to 8
 * bytes, every other field keeps its size and order, records are naturally
 * aligned and inline records stay inline. Every size and offset is pinned
 * below. Compiles as C11 and as C++. */
#ifndef SVGEMIT_SVGINTERFACERECORDS_H
#define SVGEMIT_SVGINTERFACERECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A broker string atom (the broker's atoms are pointers). */
typedef struct _t_KuxStringAtom* SVGStringAtom;

/* Flags are 32-bit signed: greater than 0 is true. */
typedef int32_t SVGFlag;

typedef struct SVGArrayRecord {
  void* elements; /* 4-byte elements */
  int32_t count;
} SVGArrayRecord;

/* style_placement: the number is only carried into the writer's options; the
 * writer gives it its meaning (which of 1 and 4 is the style attribute and
 * which the presentation attributes is the writer's). */
typedef struct SVGOptionsRecord {
  int32_t option_0;
  int32_t svg_fonts;
  int32_t decimal_places;
  int32_t option_3;
  SVGFlag option_4;
  SVGFlag option_5;
  int32_t font_embedding;
  int32_t font_location;
  int32_t encoding;
  int32_t option_9;
  int32_t style_placement;
} SVGOptionsRecord;

typedef struct SVGAttributePairRecord {
  SVGStringAtom name;
  SVGStringAtom value;
} SVGAttributePairRecord;

typedef struct SVGAttributeListRecord {
  SVGAttributePairRecord* pairs;
  int32_t count;
} SVGAttributeListRecord;

typedef struct SVGDocumentRecord {
  float x;
  float y;
  float width;
  float height;
  SVGArrayRecord size_units;
  float view_box[4];
  SVGArrayRecord view_box_units;
  int32_t xml_space;
  SVGFlag aspect_meet;
  int32_t aspect_align;
  SVGFlag zoom_and_pan;
  SVGFlag new_background;
  int32_t overflow;
  int32_t default_unit;
  SVGAttributeListRecord* root_attributes;
  int32_t viewer_extensions;
} SVGDocumentRecord;

#define SVG_EVENT_SCRIPT_COUNT 22

typedef struct SVGElementAttributesRecord {
  SVGStringAtom name;
  SVGStringAtom id;
  SVGStringAtom href;
  const void* data;
  int32_t data_length;
  SVGStringAtom data_type;
  SVGStringAtom event_scripts[SVG_EVENT_SCRIPT_COUNT];
  int32_t pause;
  int32_t timeline;
  SVGAttributePairRecord* extra_attributes;
  int32_t extra_attribute_count;
  float transform[6];
} SVGElementAttributesRecord;

typedef struct SVGGradientStopRecord {
  SVGStringAtom name;
  float offset;
  float red;
  float green;
  float blue;
  float opacity;
} SVGGradientStopRecord;

typedef struct SVGStopListRecord {
  SVGGradientStopRecord* stops;
  int32_t count;
} SVGStopListRecord;

typedef struct SVGGradientRecord {
  SVGStringAtom name;
  int32_t type; /* 2 radial, else linear */
  SVGStopListRecord* stops;
  SVGStopListRecord* midpoint_stops;
  int32_t units;
  float cx;
  float cy;
  float r;
  float fx;
  float fy;
  float x1;
  float y1;
  float x2;
  float y2;
  int32_t spread;
  float transform[6];
} SVGGradientRecord;

typedef struct SVGPaintRecord {
  int32_t kind; /* 2 by name, 3 gradient, 4 direct colour */
  float red;
  float green;
  float blue;
  SVGStringAtom name;
  SVGGradientRecord gradient;
} SVGPaintRecord;

typedef struct SVGSolidColorRecord {
  SVGStringAtom name;
  float red;
  float green;
  float blue;
  float opacity;
} SVGSolidColorRecord;

typedef struct SVGFillRecord {
  float opacity;
  SVGPaintRecord paint;
} SVGFillRecord;

typedef struct SVGStrokeRecord {
  SVGPaintRecord paint;
  float width;
  int32_t dash_count;
  float dash_offset;
  float* dash_values;
  int32_t line_cap;
  int32_t line_join;
  float miter_limit;
  float opacity;
} SVGStrokeRecord;

typedef struct SVGPathStyleRecord {
  SVGFlag fill_on;
  SVGFlag stroke_on;
  SVGFillRecord* fill;
  SVGStrokeRecord* stroke;
  int32_t paint_flags;
  int32_t fill_rule;
  int32_t clip_rule;
  SVGStringAtom filter;
  char* clip_path;
  char* mask;
  SVGFlag visible;
  int32_t display;
  int32_t overflow;
  float opacity;
  SVGFlag no_style;
  int32_t shape_rendering;
  int32_t image_rendering;
  int32_t color_rendering;
  SVGFlag carried_flag;
  uint8_t knockout;
  uint8_t new_background;
  uint8_t reserved[2];
  int32_t carried_value;
  int32_t blend_mode;
  int32_t fill_opacity_share;
  int32_t stroke_opacity_share;
  int32_t opacity_share;
} SVGPathStyleRecord;

typedef struct SVGFilterRegionRecord {
  float x;
  float y;
  float width;
  float height;
  int32_t units;
} SVGFilterRegionRecord;

typedef struct SVGFilterPrimitiveRecord {
  int32_t type;
  SVGStringAtom id;
  SVGStringAtom input;
  SVGStringAtom input2;
  SVGStringAtom result;
  SVGFilterRegionRecord* region;
} SVGFilterPrimitiveRecord;

typedef struct SVGScriptSettingRecord {
  SVGStringAtom element_id;
  SVGStringAtom name; /* attribute or property */
  SVGStringAtom value;
} SVGScriptSettingRecord;

typedef struct SVGScriptCallRecord {
  SVGStringAtom name;
  SVGStringAtom state;
} SVGScriptCallRecord;

typedef struct SVGScriptListRecord {
  void* items; /* SVGScriptSettingRecord or SVGScriptCallRecord */
  int32_t count;
} SVGScriptListRecord;

/* name and state stay the caller's; the items' atoms are taken over. */
typedef struct SVGScriptFunctionRecord {
  SVGStringAtom name;
  SVGStringAtom state;
  SVGScriptListRecord* attributes;
  SVGScriptListRecord* properties;
  SVGScriptListRecord* calls;
} SVGScriptFunctionRecord;

typedef struct SVGAnimationRecord {
  int32_t kind;
  int32_t transform_type;
} SVGAnimationRecord;

typedef struct SVGAnimationListRecord {
  SVGAnimationRecord* items;
  int32_t count;
} SVGAnimationListRecord;

/* Texts are zero-terminated 8-bit strings, not atoms. */
typedef struct SVGTextStyleRecord {
  char* font_family;
  float font_size;
  char* glyph_orientation_horizontal;
  char* glyph_orientation_vertical;
  int32_t text_rendering;
  float transform[6];
  intptr_t font; /* a font handle of the broker's font services, or 0 */
  int32_t text_value_a;
  int32_t text_value_b;
  int32_t text_anchor;
  int32_t dominant_baseline;
  int32_t alignment_baseline;
  char* baseline_shift;
  int32_t writing_mode;
  int32_t direction;
  int32_t unicode_bidi;
  int32_t font_script;
  SVGFlag visible;
  SVGFlag locked;
  SVGFlag linked;
  SVGFlag wrapped;
  SVGFlag alternate_glyphs;
  SVGFlag as_mask;
  SVGFlag overflow_text;
  SVGPaintRecord fill;
  char* fill_pattern_id;
  SVGFlag overprint_fill;
  SVGStrokeRecord* stroke;
  char* stroke_pattern_id;
  SVGFlag overprint_stroke;
  float horizontal_scale;
  float vertical_scale;
  int32_t multi_lingual;
  SVGFlag tsume;
  SVGFlag wari_chu;
  SVGFlag moji_gumi;
  int32_t text_align;
  int32_t text_align_last;
  float text_indent;
  float start_indent;
  float end_indent;
  SVGFlag hanging_roman;
  SVGFlag kuri_kaeshi_moji;
  int32_t kinsoku_shori;
  int32_t hyphenate;
  int32_t hyphenation_remain_count;
  int32_t hyphenation_push_count;
  int32_t consecutive_hyphens;
  char* line_height;
  char* letter_spacing;
  char* word_spacing;
  char* kerning;
  float word_spacing_min;
  float word_spacing_desired;
  float word_spacing_max;
  float letter_spacing_min;
  float letter_spacing_desired;
  float letter_spacing_max;
  float space_before;
  float space_after;
  int32_t baseline_direction;
  SVGFlag underline;
  SVGFlag overline;
  SVGFlag line_through;
} SVGTextStyleRecord;

#ifdef __cplusplus
}
#endif

/* @LAYOUT@ */
/* Every size and offset, pinned (the table is generated from the records
 * above by svgemit/model/scripts/gen_layout.py). */
#ifdef __cplusplus
#define SVG_LAYOUT_ASSERT(cond, text) static_assert(cond, text)
#else
#define SVG_LAYOUT_ASSERT(cond, text) _Static_assert(cond, text)
#endif
#if UINTPTR_MAX == 0xFFFFFFFFu
#define SVG_LAYOUT_PICK(v32, v64) (v32)
#else
#define SVG_LAYOUT_PICK(v32, v64) (v64)
#endif
#define SVG_RECORD_SIZE(rec, s32, s64) SVG_LAYOUT_ASSERT(sizeof(rec) == SVG_LAYOUT_PICK(s32, s64), "size of " #rec);
#define SVG_RECORD_FIELD(rec, field, o32, o64) \
  SVG_LAYOUT_ASSERT(offsetof(rec, field) == SVG_LAYOUT_PICK(o32, o64), "offset of " #rec "." #field);
#include "svgemit/SVGInterfaceLayout.inc"
#undef SVG_RECORD_SIZE
#undef SVG_RECORD_FIELD

#endif
