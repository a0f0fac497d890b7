/*
 * Converts between plain interface records and the writer's C++ model, in both directions. On the
 * way in, fields are copied, most string atoms are taken over and released, and many null pointers
 * leave the model's defaults in place. On the way out, most converters zero the record first and
 * then fill it with new atoms, character arrays and nested heap records, whose arrays and nested
 * records the FreeInterface functions delete. Fill, stroke and text share the paint conversion,
 * which goes on to gradients and their stops. A record whose atoms have been taken must not be
 * converted a second time.
 */
#include "svgmodel/SVGInterface.h"

#include <kuxglue/KuxGlue.h>

#include <cstring>
#include <new>

using KUX_NS::CKuxStringAtom;
using KUX_NS::KuxStringAtomRef;

namespace {

// Changes only the type; no reference is added or dropped in either direction.
KuxStringAtomRef ToKux(SVGStringAtom a) { return reinterpret_cast<KuxStringAtomRef>(a); }
SVGStringAtom FromKux(KuxStringAtomRef a) { return reinterpret_cast<SVGStringAtom>(a); }

// Adopts the record's reference, copies the text and releases the atom. A
// null atom reads as the empty text.
std::string TakeAtom(SVGStringAtom atom) {
  CKuxStringAtom holder(ToKux(atom), true);
  const char* text = holder.c_str();
  // The copy is made while the holder still keeps the atom alive.
  return text ? std::string(text) : std::string();
}

// Reads without taking the caller's reference.
std::string BorrowAtom(SVGStringAtom atom) {
  CKuxStringAtom holder(ToKux(atom), false);
  const char* text = holder.c_str();
  return text ? std::string(text) : std::string();
}

// A new atom with one reference for the receiver.
SVGStringAtom NewAtom(const std::string& text) {
  CKuxStringAtom holder(text.c_str());
  // Detach hands the reference over, so the holder no longer releases it when it goes out of
  // scope.
  return FromKux(holder.Detach());
}

void MatrixFrom(const float m[6], SVGMatrix* out) {
  out->a = m[0];
  out->b = m[1];
  out->c = m[2];
  out->d = m[3];
  out->e = m[4];
  out->f = m[5];
}

void MatrixTo(const SVGMatrix& m, float out[6]) {
  out[0] = m.a;
  out[1] = m.b;
  out[2] = m.c;
  out[3] = m.d;
  out[4] = m.e;
  out[5] = m.f;
}

svgColor DirectColor(float r, float g, float b) {
  const float rgb[3] = {r, g, b};
  return svgColor(rgb);
}

// Accepts null, so a gradient that received just one of its two lists can be freed too.
void FreeStopList(SVGStopListRecord* list) {
  if (!list) return;
  delete[] list->stops;
  delete list;
}

void FreeInterfaceGradient(SVGGradientRecord* g) {
  FreeStopList(g->stops);
  FreeStopList(g->midpoint_stops);
  // Cleared so that a later cleanup of the enclosing record finds nothing left to free.
  g->stops = g->midpoint_stops = nullptr;
}

void FreeInterfacePaint(SVGPaintRecord* p) {
  // The gradient part is looked at only for this kind. Its list pointers must then be valid or
  // null, which PaintToInterface ensures by zeroing the record.
  if (p->kind == svgColor::kGradient) FreeInterfaceGradient(&p->gradient);
}

// Deletes the stroke record as well, so it must have come from new; the caller clears its own
// pointer.
void FreeInterfaceStroke(SVGStrokeRecord* s) {
  if (!s) return;
  FreeInterfacePaint(&s->paint);
  delete[] s->dash_values;
  delete s;
}

}  // namespace

bool SVGOptionsFromInterface(const SVGOptionsRecord* r, SVGWriterOptions* o) {
  if (!r || !o) return false;
  o->option_0 = r->option_0;
  o->svg_fonts = r->svg_fonts;
  o->decimal_places = r->decimal_places;
  o->option_3 = r->option_3;
  // Only a positive number switches the option on; 0 and negative numbers switch it off.
  o->option_4 = r->option_4 > 0;
  o->option_5 = r->option_5 > 0;
  o->font_embedding = r->font_embedding;
  o->font_location = r->font_location;
  o->encoding = r->encoding;
  o->option_9 = r->option_9;
  o->style_placement = r->style_placement;
  return true;
}

bool SVGOptionsToInterface(SVGOptionsRecord* r, const SVGWriterOptions& o) {
  if (!r) return false;
  std::memset(r, 0, sizeof *r);
  r->option_0 = o.option_0;
  r->svg_fonts = o.svg_fonts;
  r->decimal_places = o.decimal_places;
  r->option_3 = o.option_3;
  r->option_4 = o.option_4 ? 1 : 0;
  r->option_5 = o.option_5 ? 1 : 0;
  r->font_embedding = o.font_embedding;
  r->font_location = o.font_location;
  r->encoding = o.encoding;
  r->option_9 = o.option_9;
  r->style_placement = o.style_placement;
  return true;
}

// Adds to the list rather than replacing it. An array with no elements or a null pointer is a
// success that adds nothing; false is kept for a missing argument.
bool AppendInterfaceArray(const SVGArrayRecord* array, std::vector<int32_t>* list) {
  if (!array || !list) return false;
  if (array->count <= 0) return true;
  if (!array->elements) return true;  // nothing to read
  const auto* e = static_cast<const int32_t*>(array->elements);
  list->insert(list->end(), e, e + array->count);
  return true;
}

bool SVGDocumentFromInterface(const SVGDocumentRecord* r, SVGDocumentSettings* s) {
  if (!r || !s) return false;
  s->x = r->x;
  s->y = r->y;
  s->width = r->width;
  s->height = r->height;
  // The units are appended, so settings that already hold some keep them in front of the new ones.
  AppendInterfaceArray(&r->size_units, &s->size_units);
  for (int i = 0; i < 4; ++i) s->view_box[i] = r->view_box[i];
  AppendInterfaceArray(&r->view_box_units, &s->view_box_units);
  s->xml_space = r->xml_space;
  s->aspect_meet = r->aspect_meet > 0;
  s->aspect_align = r->aspect_align;
  s->zoom_and_pan = r->zoom_and_pan > 0;
  s->new_background = r->new_background > 0;
  s->overflow = r->overflow;
  s->default_unit = r->default_unit;
  // A null attribute list counts as none.
  if (const SVGAttributeListRecord* list = r->root_attributes; list && list->pairs && list->count > 0) {
    for (int32_t i = 0; i < list->count; ++i) {
      // Both atoms of the pair are consumed here, even when one of them is empty.
      std::string value = TakeAtom(list->pairs[i].value);
      std::string name = TakeAtom(list->pairs[i].name);
      s->extra_attributes.emplace_back(std::move(name), std::move(value));
    }
  }
  s->viewer_extensions = r->viewer_extensions;
  return true;
}

// Takes the atoms for name, id, href, data type, event scripts and extra attributes, so afterwards
// the record no longer owns references to them.
bool ElementAttributesFromInterface(const SVGElementAttributesRecord* r, SVGElementAttributes* a) {
  if (!r || !a) return false;
  a->name = TakeAtom(r->name);
  a->id = TakeAtom(r->id);
  a->href = TakeAtom(r->href);
  a->data = r->data;
  a->data_length = r->data_length;
  a->data_type = TakeAtom(r->data_type);
  for (int i = 0; i < kSVGEventScriptCount; ++i) a->event_scripts[i] = TakeAtom(r->event_scripts[i]);
  a->pause = r->pause;
  a->timeline = r->timeline;
  // A positive count with a null array counts as no attributes.
  if (r->extra_attribute_count > 0 && r->extra_attributes) {
    for (int32_t i = 0; i < r->extra_attribute_count; ++i) {
      std::string name = TakeAtom(r->extra_attributes[i].name);
      std::string value = TakeAtom(r->extra_attributes[i].value);
      a->extra_attributes.emplace_back(std::move(name), std::move(value));
    }
  }
  MatrixFrom(r->transform, &a->transform);
  return true;
}

// A missing or empty list succeeds without adding a stop, which is how a gradient without midpoint
// stops passes. Stops that are counted but null are a failure.
bool SVGStopsFromInterface(const SVGStopListRecord* list, svgStopList* stops) {
  if (!list || list->count < 1) return true;
  if (!list->stops) return false;
  for (int32_t i = 0; i < list->count; ++i) {
    const SVGGradientStopRecord& s = list->stops[i];
    std::string name = TakeAtom(s.name);
    stops->push_back(
        std::make_unique<svgGradientStop>(std::move(name), s.offset, DirectColor(s.red, s.green, s.blue), s.opacity));
  }
  return true;
}

svgGradient* GradientFromInterface(const SVGGradientRecord* r) {
  // A gradient needs at least one stop. This is tested before the name is taken, so a refused
  // record still owns its name atom.
  if (!r || !r->stops || r->stops->count < 1) return nullptr;
  std::string name = TakeAtom(r->name);
  SVGMatrix t;
  MatrixFrom(r->transform, &t);
  std::unique_ptr<svgGradient> g;
  // Type 2 is radial; every other value is read as linear.
  if (r->type == 2)
    g = std::make_unique<svgRadialGradient>(name, r->units, t, r->cx, r->cy, r->r, r->fx, r->fy, r->spread);
  else
    g = std::make_unique<svgLinearGradient>(name, r->units, t, r->x1, r->y1, r->x2, r->y2, r->spread);
  // On failure the unique_ptr deletes the half-built gradient along with the stops already added.
  if (!SVGStopsFromInterface(r->stops, &g->stops)) return nullptr;
  if (!SVGStopsFromInterface(r->midpoint_stops, &g->midpoint_stops)) return nullptr;
  // Ownership passes to the caller.
  return g.release();
}

bool PaintFromInterface(const SVGPaintRecord* r, svgColor* c) {
  if (!r || !c) return false;
  // Drop an owned server before the kind changes what it means.
  if (c->OwnsPaint() && r->kind != c->kind) c->SetPaint(nullptr);
  c->kind = r->kind;
  c->red = r->red;
  c->green = r->green;
  c->blue = r->blue;
  c->name = TakeAtom(r->name);
  // The result is null when the record has no stops; the color then keeps the gradient kind
  // without a gradient behind it.
  if (r->kind == svgColor::kGradient) c->SetPaint(GradientFromInterface(&r->gradient));
  return true;
}

bool SolidColorFromInterface(const SVGSolidColorRecord* r, svgColor* c) {
  if (!r || !c) return false;
  std::string name = TakeAtom(r->name);
  // Built before the color is touched, so a failed allocation leaves the old paint in place.
  auto* solid = new svgSolidColor(std::move(name), DirectColor(r->red, r->green, r->blue), r->opacity);
  c->SetPaint(nullptr);
  c->kind = svgColor::kSolid;
  c->red = r->red;
  c->green = r->green;
  c->blue = r->blue;
  // The name now belongs to the solid color object, so the color's own name is emptied.
  c->name.clear();
  c->paint = solid;
  return true;
}

bool StrokeFromInterface(const SVGStrokeRecord* r, svgStrokeStyle* s) {
  if (!r || !s) return false;
  PaintFromInterface(&r->paint, &s->color);
  s->width = r->width;
  // A count past the dash's six slots keeps six; a negative one reads none.
  int16_t count = static_cast<int16_t>(r->dash_count & 0xFFFF);
  if (count > svgDashStyle::kMaxValues) count = svgDashStyle::kMaxValues;
  if (count < 0) count = 0;
  s->dash.offset = r->dash_offset;
  // Without values the count must be 0, or the loop below would read through a null pointer.
  if (!r->dash_values) count = 0;
  s->dash.count = count;
  for (int i = 0; i < count; ++i) s->dash.values[i] = r->dash_values[i];
  s->line_cap = r->line_cap;
  s->line_join = r->line_join;
  s->miter_limit = r->miter_limit;
  s->opacity = r->opacity;
  return true;
}

bool PathStyleFromInterface(const SVGPathStyleRecord* r, svgPathStyle* s) {
  if (!r || !s) return false;
  s->fill_on = r->fill_on > 0;
  s->stroke_on = r->stroke_on > 0;
  if (r->fill) {
    // The opacity is taken over even when the fill is off; the paint, and with it the name atom,
    // is taken only when it is on.
    s->fill.opacity = r->fill->opacity;
    if (s->fill_on) PaintFromInterface(&r->fill->paint, &s->fill.color);
  }
  if (s->stroke_on) StrokeFromInterface(r->stroke, &s->stroke);
  s->paint_flags = r->paint_flags;
  s->fill_rule = r->fill_rule;
  s->clip_rule = r->clip_rule;
  // The filter is an atom whose reference is consumed; clip path and mask are plain text pointers
  // that the record keeps. Null leaves the style's value unchanged in all three.
  if (r->filter) s->filter = TakeAtom(r->filter);
  if (r->clip_path) s->clip_path = r->clip_path;
  if (r->mask) s->mask = r->mask;
  s->visible = r->visible > 0;
  s->display = r->display;
  s->overflow = r->overflow;
  s->opacity = r->opacity;
  s->no_style = r->no_style > 0;
  s->carried_flag = r->carried_flag > 0;
  s->shape_rendering = r->shape_rendering;
  s->image_rendering = r->image_rendering;
  s->color_rendering = r->color_rendering;
  // This flag and the next count any nonzero number as on, negative ones included, unlike the
  // flags above that need a positive one.
  s->knockout = r->knockout != 0;
  s->new_background = r->new_background != 0;
  s->carried_value = r->carried_value;
  s->blend_mode = r->blend_mode;
  s->fill_opacity_share = r->fill_opacity_share;
  s->stroke_opacity_share = r->stroke_opacity_share;
  s->opacity_share = r->opacity_share;
  return true;
}

SVGStopListRecord* SVGStopsToInterface(const svgStopList& stops) {
  auto list = std::make_unique<SVGStopListRecord>();
  list->count = static_cast<int32_t>(stops.size());
  // At least one element is allocated, so `stops` is not null even for an empty list; the count
  // tells how many are real.
  list->stops = new SVGGradientStopRecord[stops.size() ? stops.size() : 1]();
  for (std::size_t i = 0; i < stops.size(); ++i) {
    const svgGradientStop& s = *stops[i];
    SVGGradientStopRecord& r = list->stops[i];
    r.offset = s.offset;
    r.red = s.color.red;
    r.green = s.color.green;
    r.blue = s.color.blue;
    r.opacity = s.opacity;
    r.name = NewAtom(s.name);
  }
  return list.release();
}

bool GradientToInterface(SVGGradientRecord* r, const svgGradient* g) {
  if (!r || !g || g->stops.empty()) return false;
  const int32_t type = g->GetType();
  const auto* lin = dynamic_cast<const svgLinearVector*>(g->vector);
  const auto* rad = dynamic_cast<const svgRadialVector*>(g->vector);
  // The gradient's type and the class of its vector must agree, since the branches below read the
  // fields of that class. All refusals come before the memset, so the record is unchanged when the
  // answer is false.
  if ((type == 1 && !lin) || (type == 2 && !rad) || (type != 1 && type != 2)) return false;
  std::memset(r, 0, sizeof *r);
  r->units = g->units;
  r->type = type;
  if (lin) {
    r->x1 = lin->x1;
    r->y1 = lin->y1;
    r->x2 = lin->x2;
    r->y2 = lin->y2;
    r->spread = lin->spread;
  } else {
    r->cx = rad->cx;
    r->cy = rad->cy;
    r->r = rad->r;
    r->fx = rad->fx;
    r->fy = rad->fy;
    r->spread = rad->spread;
  }
  MatrixTo(g->transform, r->transform);
  r->stops = SVGStopsToInterface(g->stops);
  try {
    // An empty midpoint list becomes a record with count 0, which SVGStopsFromInterface accepts.
    r->midpoint_stops = SVGStopsToInterface(g->midpoint_stops);
    r->name = NewAtom(g->name);
  } catch (...) {
    // Frees the lists made so far and clears their pointers, so a caller that cleans up the whole
    // record after the exception does not free them twice.
    FreeInterfaceGradient(r);
    throw;
  }
  return true;
}

bool PaintToInterface(SVGPaintRecord* r, const svgColor& c) {
  if (!r) return false;
  // Zeroing also gives the gradient part null lists, so FreeInterfacePaint can handle the record
  // even when no gradient is written into it.
  std::memset(r, 0, sizeof *r);
  r->kind = c.kind;
  r->red = c.red;
  r->green = c.green;
  r->blue = c.blue;
  r->name = NewAtom(c.name);
  // A gradient without stops is refused and leaves this part zeroed; PaintFromInterface later
  // reads that as no gradient.
  if (c.kind == svgColor::kGradient) GradientToInterface(&r->gradient, c.Gradient());
  return true;
}

bool StrokeToInterface(SVGStrokeRecord* r, const svgStrokeStyle& s) {
  if (!r) return false;
  std::memset(r, 0, sizeof *r);
  PaintToInterface(&r->paint, s.color);
  r->dash_count = s.dash.count;
  r->dash_offset = s.dash.offset;
  const int n = s.dash.count > 0 ? s.dash.count : 0;
  // One element is allocated even for a solid line, and the array is zeroed. The loop stops at the
  // six dash slots of the model, so elements beyond them stay 0.
  r->dash_values = new float[n ? n : 1]();
  for (int i = 0; i < n && i < svgDashStyle::kMaxValues; ++i) r->dash_values[i] = s.dash.values[i];
  r->width = s.width;
  r->line_cap = s.line_cap;
  r->line_join = s.line_join;
  r->miter_limit = s.miter_limit;
  r->opacity = s.opacity;
  return true;
}

// The copy includes the closing zero byte and must be freed with delete[]. An empty text gives a
// one-byte array, not null.
char* CopyStringToInterface(const std::string& text) {
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

bool PathStyleToInterface(SVGPathStyleRecord* r, const svgPathStyle& s) {
  if (!r) return false;
  std::memset(r, 0, sizeof *r);
  r->fill_on = s.fill_on ? 1 : 0;
  r->stroke_on = s.stroke_on ? 1 : 0;
  // Fill and stroke records are made even when switched off, so a receiver can follow both
  // pointers. A switched-off fill carries only its opacity, a switched-off stroke only zeros.
  r->fill = new SVGFillRecord();
  r->fill->opacity = s.fill.opacity;
  if (s.fill_on) PaintToInterface(&r->fill->paint, s.fill.color);
  r->stroke = new SVGStrokeRecord();
  // StrokeToInterface zeroes the new record again before filling it.
  if (s.stroke_on) StrokeToInterface(r->stroke, s.stroke);
  r->paint_flags = s.paint_flags;
  r->fill_rule = s.fill_rule;
  r->clip_rule = s.clip_rule;
  r->filter = NewAtom(s.filter);
  r->clip_path = CopyStringToInterface(s.clip_path);
  r->mask = CopyStringToInterface(s.mask);
  r->visible = s.visible ? 1 : 0;
  r->display = s.display;
  r->overflow = s.overflow;
  r->opacity = s.opacity;
  r->no_style = s.no_style ? 1 : 0;
  r->shape_rendering = s.shape_rendering;
  r->image_rendering = s.image_rendering;
  r->color_rendering = s.color_rendering;
  r->carried_flag = s.carried_flag ? 1 : 0;
  r->knockout = s.knockout ? 1 : 0;
  r->new_background = s.new_background ? 1 : 0;
  r->carried_value = s.carried_value;
  r->blend_mode = s.blend_mode;
  r->fill_opacity_share = s.fill_opacity_share;
  r->stroke_opacity_share = s.stroke_opacity_share;
  r->opacity_share = s.opacity_share;
  return true;
}

// Deletes the nested fill and stroke and the two text arrays, but not the style record itself,
// which stays with the caller. The pointers are cleared, so a second call does nothing.
void FreeInterfacePathStyle(SVGPathStyleRecord* r) {
  if (!r) return;
  if (r->fill) {
    FreeInterfacePaint(&r->fill->paint);
    delete r->fill;
    r->fill = nullptr;
  }
  FreeInterfaceStroke(r->stroke);
  r->stroke = nullptr;
  delete[] r->clip_path;
  delete[] r->mask;
  r->clip_path = r->mask = nullptr;
}

bool FilterPrimitiveFromInterface(const SVGFilterPrimitiveRecord* r, svgFilterBase* p) {
  if (!r || !p) return false;
  // The type is copied without a range check.
  p->type = r->type;
  p->id = TakeAtom(r->id);
  p->in = TakeAtom(r->input);
  p->in2 = TakeAtom(r->input2);
  p->result = TakeAtom(r->result);
  // A null region leaves the subregion at its default.
  if (const SVGFilterRegionRecord* region = r->region) {
    p->subregion.x = region->x;
    p->subregion.y = region->y;
    p->subregion.width = region->width;
    p->subregion.height = region->height;
    p->subregion.units = region->units;
  }
  return true;
}

bool JSFunctionFromInterface(const SVGScriptFunctionRecord* r, svgJSStateFunction* f) {
  if (!r || !f) return false;
  // Name and state are only read, so their references stay with the record's owner, while the
  // atoms in the three lists below are taken over.
  f->name = BorrowAtom(r->name);
  f->state = BorrowAtom(r->state);
  // Null lists count as empty.
  if (const SVGScriptListRecord* l = r->attributes; l && l->items && l->count > 0) {
    const auto* items = static_cast<const SVGScriptSettingRecord*>(l->items);
    for (int32_t i = 0; i < l->count; ++i) {
      // Separate initializers run from left to right, so the atoms are taken in the order element
      // id, name, value.
      std::string e = TakeAtom(items[i].element_id), n = TakeAtom(items[i].name), v = TakeAtom(items[i].value);
      f->attributes.push_back(std::make_unique<svgJSAttrib>(std::move(e), std::move(n), std::move(v)));
    }
  }
  if (const SVGScriptListRecord* l = r->properties; l && l->items && l->count > 0) {
    const auto* items = static_cast<const SVGScriptSettingRecord*>(l->items);
    for (int32_t i = 0; i < l->count; ++i) {
      std::string e = TakeAtom(items[i].element_id), n = TakeAtom(items[i].name), v = TakeAtom(items[i].value);
      f->properties.push_back(std::make_unique<svgJSProp>(std::move(e), std::move(n), std::move(v)));
    }
  }
  if (const SVGScriptListRecord* l = r->calls; l && l->items && l->count > 0) {
    const auto* items = static_cast<const SVGScriptCallRecord*>(l->items);
    for (int32_t i = 0; i < l->count; ++i) {
      std::string n = TakeAtom(items[i].name), s = TakeAtom(items[i].state);
      f->calls.push_back(std::make_unique<svgJSFunc>(std::move(n), std::move(s)));
    }
  }
  return true;
}

// Adds one item per record to those the animation already has, carrying over just the kind and the
// transform type. An empty list or one with null items is a success.
bool AnimationsFromInterface(const SVGAnimationListRecord* list, svgAnimation* animation) {
  if (!list || !animation) return false;
  if (list->count <= 0 || !list->items) return true;
  for (int32_t i = 0; i < list->count; ++i) {
    auto item = std::make_unique<svgAnimationItem>();
    item->kind = list->items[i].kind;
    item->transform_type = list->items[i].transform_type;
    animation->items.push_back(std::move(item));
  }
  return true;
}

// Text pointers that are null leave the member at its default.
#define SVG_TEXT_FROM(field) \
  if (r->field) s->field = r->field
// These macros rely on a record pointer `r` and a style pointer `s` in the function that uses
// them, and on both sides naming the field alike. A negative flag reads as off.
#define SVG_FLAG_FROM(field) s->field = r->field > 0
#define SVG_VALUE_FROM(field) s->field = r->field

// Copies field by field, so fields whose text pointer is null, and the stroke when its record is
// null, keep what the style held before. Only a missing record or style makes it fail.
bool TextStyleFromInterface(const SVGTextStyleRecord* r, SVGTextStyle* s) {
  if (!r || !s) return false;
  SVG_TEXT_FROM(font_family);
  SVG_VALUE_FROM(font_size);
  SVG_TEXT_FROM(glyph_orientation_horizontal);
  SVG_TEXT_FROM(glyph_orientation_vertical);
  SVG_VALUE_FROM(text_rendering);
  MatrixFrom(r->transform, &s->transform);
  SVG_VALUE_FROM(font);
  SVG_VALUE_FROM(text_value_a);
  SVG_VALUE_FROM(text_value_b);
  SVG_VALUE_FROM(text_anchor);
  SVG_VALUE_FROM(dominant_baseline);
  SVG_VALUE_FROM(alignment_baseline);
  SVG_TEXT_FROM(baseline_shift);
  SVG_VALUE_FROM(writing_mode);
  SVG_VALUE_FROM(direction);
  SVG_VALUE_FROM(unicode_bidi);
  SVG_VALUE_FROM(font_script);
  SVG_FLAG_FROM(visible);
  SVG_FLAG_FROM(locked);
  SVG_FLAG_FROM(linked);
  SVG_FLAG_FROM(wrapped);
  SVG_FLAG_FROM(alternate_glyphs);
  SVG_FLAG_FROM(as_mask);
  SVG_FLAG_FROM(overflow_text);
  // The fill lies inside the record rather than behind a pointer, so it is converted every time
  // and its name atom is taken.
  PaintFromInterface(&r->fill, &s->fill);
  SVG_TEXT_FROM(fill_pattern_id);
  SVG_FLAG_FROM(overprint_fill);
  if (r->stroke) StrokeFromInterface(r->stroke, &s->stroke);
  SVG_TEXT_FROM(stroke_pattern_id);
  SVG_FLAG_FROM(overprint_stroke);
  SVG_VALUE_FROM(horizontal_scale);
  SVG_VALUE_FROM(vertical_scale);
  SVG_VALUE_FROM(multi_lingual);
  SVG_FLAG_FROM(tsume);
  SVG_FLAG_FROM(wari_chu);
  SVG_FLAG_FROM(moji_gumi);
  SVG_VALUE_FROM(text_align);
  SVG_VALUE_FROM(text_align_last);
  SVG_VALUE_FROM(text_indent);
  SVG_VALUE_FROM(start_indent);
  SVG_VALUE_FROM(end_indent);
  SVG_FLAG_FROM(hanging_roman);
  SVG_FLAG_FROM(kuri_kaeshi_moji);
  SVG_VALUE_FROM(kinsoku_shori);
  SVG_VALUE_FROM(hyphenate);
  SVG_VALUE_FROM(hyphenation_remain_count);
  SVG_VALUE_FROM(hyphenation_push_count);
  SVG_VALUE_FROM(consecutive_hyphens);
  SVG_TEXT_FROM(line_height);
  SVG_TEXT_FROM(letter_spacing);
  SVG_TEXT_FROM(word_spacing);
  SVG_TEXT_FROM(kerning);
  SVG_VALUE_FROM(word_spacing_min);
  SVG_VALUE_FROM(word_spacing_desired);
  SVG_VALUE_FROM(word_spacing_max);
  SVG_VALUE_FROM(letter_spacing_min);
  SVG_VALUE_FROM(letter_spacing_desired);
  SVG_VALUE_FROM(letter_spacing_max);
  SVG_VALUE_FROM(space_before);
  SVG_VALUE_FROM(space_after);
  SVG_VALUE_FROM(baseline_direction);
  SVG_FLAG_FROM(underline);
  SVG_FLAG_FROM(overline);
  SVG_FLAG_FROM(line_through);
  return true;
}

// Here `s` is a reference, not a pointer. Each text field gets an array of its own, even for an
// empty text, and FreeInterfaceTextStyle must list each such field to delete it.
#define SVG_TEXT_TO(field) r->field = CopyStringToInterface(s.field)
#define SVG_FLAG_TO(field) r->field = s.field ? 1 : 0
#define SVG_VALUE_TO(field) r->field = s.field

bool TextStyleToInterface(SVGTextStyleRecord* r, const SVGTextStyle& s) {
  if (!r) return false;
  // Must come before the first allocation: if one of them throws, the cleanup sees null in the
  // text fields not yet reached and skips them.
  std::memset(r, 0, sizeof *r);
  try {
    SVG_TEXT_TO(font_family);
    SVG_VALUE_TO(font_size);
    SVG_TEXT_TO(glyph_orientation_horizontal);
    SVG_TEXT_TO(glyph_orientation_vertical);
    SVG_VALUE_TO(text_rendering);
    MatrixTo(s.transform, r->transform);
    SVG_VALUE_TO(font);
    SVG_VALUE_TO(text_value_a);
    SVG_VALUE_TO(text_value_b);
    SVG_VALUE_TO(text_anchor);
    SVG_VALUE_TO(dominant_baseline);
    SVG_VALUE_TO(alignment_baseline);
    SVG_TEXT_TO(baseline_shift);
    SVG_VALUE_TO(writing_mode);
    SVG_VALUE_TO(direction);
    SVG_VALUE_TO(unicode_bidi);
    SVG_VALUE_TO(font_script);
    SVG_FLAG_TO(visible);
    SVG_FLAG_TO(locked);
    SVG_FLAG_TO(linked);
    SVG_FLAG_TO(wrapped);
    SVG_FLAG_TO(alternate_glyphs);
    SVG_FLAG_TO(as_mask);
    SVG_FLAG_TO(overflow_text);
    PaintToInterface(&r->fill, s.fill);
    SVG_TEXT_TO(fill_pattern_id);
    SVG_FLAG_TO(overprint_fill);
    // Stored in the record before it is filled, so that the cleanup can reach it if the conversion
    // throws.
    r->stroke = new SVGStrokeRecord();
    StrokeToInterface(r->stroke, s.stroke);
    SVG_TEXT_TO(stroke_pattern_id);
    SVG_FLAG_TO(overprint_stroke);
    SVG_VALUE_TO(horizontal_scale);
    SVG_VALUE_TO(vertical_scale);
    SVG_VALUE_TO(multi_lingual);
    SVG_FLAG_TO(tsume);
    SVG_FLAG_TO(wari_chu);
    SVG_FLAG_TO(moji_gumi);
    SVG_VALUE_TO(text_align);
    SVG_VALUE_TO(text_align_last);
    SVG_VALUE_TO(text_indent);
    SVG_VALUE_TO(start_indent);
    SVG_VALUE_TO(end_indent);
    SVG_FLAG_TO(hanging_roman);
    SVG_FLAG_TO(kuri_kaeshi_moji);
    SVG_VALUE_TO(kinsoku_shori);
    SVG_VALUE_TO(hyphenate);
    SVG_VALUE_TO(hyphenation_remain_count);
    SVG_VALUE_TO(hyphenation_push_count);
    SVG_VALUE_TO(consecutive_hyphens);
    SVG_TEXT_TO(line_height);
    SVG_TEXT_TO(letter_spacing);
    SVG_TEXT_TO(word_spacing);
    SVG_TEXT_TO(kerning);
    SVG_VALUE_TO(word_spacing_min);
    SVG_VALUE_TO(word_spacing_desired);
    SVG_VALUE_TO(word_spacing_max);
    SVG_VALUE_TO(letter_spacing_min);
    SVG_VALUE_TO(letter_spacing_desired);
    SVG_VALUE_TO(letter_spacing_max);
    SVG_VALUE_TO(space_before);
    SVG_VALUE_TO(space_after);
    SVG_VALUE_TO(baseline_direction);
    SVG_FLAG_TO(underline);
    SVG_FLAG_TO(overline);
    SVG_FLAG_TO(line_through);
  } catch (...) {
    // Deletes the texts and the stroke made so far before the exception goes on to the caller.
    FreeInterfaceTextStyle(r);
    throw;
  }
  return true;
}

// Serves both a finished record and one left half filled by an exception. The record itself is not
// deleted, since it belongs to the caller.
void FreeInterfaceTextStyle(SVGTextStyleRecord* r) {
  if (!r) return;
  // Holds the addresses of the pointers, not their values, so the loop can clear them in the
  // record too; a second call then deletes only null, which does nothing.
  char** texts[] = {&r->font_family,
                    &r->glyph_orientation_horizontal,
                    &r->glyph_orientation_vertical,
                    &r->baseline_shift,
                    &r->fill_pattern_id,
                    &r->stroke_pattern_id,
                    &r->line_height,
                    &r->letter_spacing,
                    &r->word_spacing,
                    &r->kerning};
  for (char** t : texts) {
    delete[] * t;
    *t = nullptr;
  }
  // A gradient's lists are freed and cleared here; for other kinds of paint there is nothing to
  // delete.
  FreeInterfacePaint(&r->fill);
  FreeInterfaceStroke(r->stroke);
  r->stroke = nullptr;
}
