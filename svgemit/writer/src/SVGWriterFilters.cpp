// Filter effects: the current filter, its primitives and the mask filters.
#include "svgwriter/SVGWriter.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// A code outside a keyword table writes the table's first keyword.
template <size_t N>
const char* Keyword(const char* const (&table)[N], int32_t code) {
  // Negative codes are rejected before the cast to size_t, which would turn them into very large
  // indexes.
  return code >= 0 && size_t(code) < N ? table[code] : table[0];
}

// The position in each of these tables is the code stored in a primitive, so entries must not be
// reordered. CreateMaskFilter relies on 0 meaning "normal" here and "matrix" in the next table.
const char* const kBlendModes[] = {"normal", "multiply", "screen", "darken", "lighten"};
const char* const kColorMatrixTypes[] = {"matrix", "saturate", "hueRotate", "luminanceToAlpha"};
const char* const kChannels[] = {"R", "G", "B", "A"};

// Formatted numbers that stay valid for the next seven calls.
class Numbers {
public:
  explicit Numbers(const SVGWriter& w) : w_(w) {}
  // The slots rotate because all arguments of a printf-style call are evaluated before any is
  // formatted: k1 to k4 of an arithmetic composite need four live buffers at once. One AppendF
  // call may take eight numbers at most, since a ninth would overwrite the first.
  const char* operator()(float v) {
    char* slot = slots_[next_++ % 8];
    w_.FormatNumber(v, slot, true);
    return slot;
  }

private:
  const SVGWriter& w_;
  char slots_[8][32];
  int next_ = 0;
};

// The attribute lets the compiler check arguments against the format. It stands on a separate
// declaration because GCC does not take it in this place on a definition.
void AppendF(XPString* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendF(XPString* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up args, so the second pass needs a copy made beforehand.
  va_list copy;
  va_copy(copy, args);
  const int n = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n > 0) {
    // One byte more than the text, for the terminator that vsnprintf writes; Append then gets the
    // length without it.
    std::string s(size_t(n) + 1, '\0');
    vsnprintf(s.data(), s.size(), format, copy);
    out->Append(s.c_str(), n);
  }
  va_end(copy);
}

// An empty value writes nothing, so an unset id, input or result leaves no empty attribute behind.
// The leading space separates it from what precedes.
void AppendIfSet(XPString* out, const char* name, const XPString& escaped) {
  if (escaped.Empty()) return;
  out->Append(" ");
  out->Append(name);
  out->Append("=\"");
  out->Append(escaped);
  out->Append("\"");
}

}  // namespace

XPString SVGWriter::EscapedId(const std::string& id) const {
  // Client ids are escaped in every encoding, as the paint servers' are.
  XPString escaped;
  EscapeAttributeValue(XPString(id.c_str(), int32_t(id.size())), &escaped, 0xFF);
  return escaped;
}

// Replaces the id and region of the current filter but leaves its primitives alone; primitives
// added before this call still belong to it.
void SVGWriter::SetFilterEffectParams(const XPString& id, int32_t unitsKind, float x, float y, float width,
                                      float height, const std::vector<int32_t>& unitCodes) {
  currentFilter.id.assign(id.CStr(), id.Length());
  currentFilter.units = unitsKind;
  currentFilter.x = x;
  currentFilter.y = y;
  currentFilter.width = width;
  currentFilter.height = height;
  currentFilter.unit_codes = unitCodes;
}

// Takes over the primitive: CreateMaskFilter passes objects fresh from new and never deletes them.
void SVGWriter::AddFilter(svgFilterBase* primitive) { currentFilter.AddPrimitive(primitive); }

// Units and region keep their old values until SetFilterEffectParams runs again. The ids in
// writtenFilters stay too, so clearing does not allow the same id to be written twice.
void SVGWriter::ClearFilters() {
  currentFilter.primitives.clear();
  currentFilter.id.clear();
}

int32_t SVGWriter::WriteFilterEffects(const SVGElementAttributes* attributes) {
  const std::string& id = currentFilter.id;
  // A filter is written once per id. This test comes before the one for primitives, so asking
  // again for a written filter succeeds even after ClearFilters and a new SetFilterEffectParams
  // with that id.
  if (std::find(writtenFilters.begin(), writtenFilters.end(), id) != writtenFilters.end()) return kSVGNoError;
  if (currentFilter.primitives.empty()) return kSVGOutOfRange;
  writtenFilters.push_back(id);
  StartDefs();
  XPString text("<filter id=\"");
  text.Append(EscapedId(id));
  text.Append("\"");
  // An all-zero region writes no region attributes, which leaves the SVG defaults in force.
  if (!currentFilter.IsZero())
    text.Append(PrepareBoundingBoxUnits(" filterUnits=\"%s\"", currentFilter.units, currentFilter.x, currentFilter.y,
                                        currentFilter.width, currentFilter.height, &currentFilter.unit_codes));
  // CreateMaskFilter passes null here, as its filter has no attributes of its own.
  if (attributes) AppendElementAttributes(&text, attributes, false, true);
  WriteFormattedLine("%s>", text.CStr());
  ++depth;
  // Document order matters: a primitive without an input reads the result of the one before it.
  // Types outside 1 to 16 are passed over without an error.
  for (const auto& primitive : currentFilter.primitives)
    if (primitive->type >= 1 && primitive->type <= 16) WritePrimitive(*primitive);
  --depth;
  WriteFormattedLine("%s", "</filter>");
  EndDefs();
  return kSVGNoError;
}

// The element name comes from p.type but the attributes from the object's class, so the two must
// agree. Attributes collect in text and extra, and extra is appended after text, with the result
// name last. The primitive is not const because a convolve matrix gets its missing values filled
// in for good.
void SVGWriter::WritePrimitive(svgFilterBase& p) {
  const char* name = FilterElementName(p.type);
  Numbers num(*this);
  XPString text, extra;
  AppendF(&text, "<%s ", name);
  AppendIfSet(&text, "id", EscapedId(p.id));
  AppendIfSet(&text, "in", XPString(p.in.c_str()));
  AppendIfSet(&text, "in2", XPString(p.in2.c_str()));
  // Other codes write nothing, so the element inherits the property.
  if (p.color_interpolation == 1 || p.color_interpolation == 2)
    AppendF(&extra, " color-interpolation-filters=\"%s\"", p.color_interpolation == 1 ? "sRGB" : "linearRGB");

  bool hasChildren = false;
  bool inlineStart = false;  // the convolve matrix's start tag is already open on its line
  std::vector<XPString> childLines;

  if (auto* b = dynamic_cast<svgBlend*>(&p)) {
    AppendF(&text, " mode=\"%s\"", Keyword(kBlendModes, b->mode));
  } else if (auto* m = dynamic_cast<svgColorMatrix*>(&p)) {
    AppendF(&text, " type=\"%s\" values=\"%s\"", Keyword(kColorMatrixTypes, m->matrix_type), m->values.c_str());
  } else if (auto* t = dynamic_cast<svgComponentTransfer*>(&p)) {
    hasChildren = true;
    // Each channel has its own bit in t->channels, with alpha lowest: 6 is 2 + 4 and writes
    // feFuncR and feFuncG only. All selected channels share t->function_type and differ only in
    // their parameters.
    struct Channel {
      int bit;
      const char* element;
      const svgTransferFunction* f;
    } channels[] = {
        {2, "feFuncR", &t->func_r}, {4, "feFuncG", &t->func_g}, {8, "feFuncB", &t->func_b}, {1, "feFuncA", &t->func_a}};
    for (const Channel& c : channels) {
      if (!(t->channels & c.bit)) continue;
      XPString line;
      AppendF(&line, "<%s ", c.element);
      AppendIfSet(&line, "id", EscapedId(c.f->id));
      switch (t->function_type) {
        case 2: AppendF(&line, " type=\"table\" tableValues=\"%s\" />", c.f->table_values.c_str()); break;
        case 3: AppendF(&line, " type=\"discrete\" tableValues=\"%s\" />", c.f->table_values.c_str()); break;
        case 4:
          AppendF(&line, " type=\"linear\" slope=\"%s\" intercept=\"%s\" />", num(c.f->slope), num(c.f->intercept));
          break;
        case 5:
          AppendF(&line, " type=\"gamma\" amplitude=\"%s\" exponent=\"%s\" offset=\"%s\" />", num(c.f->amplitude),
                  num(c.f->exponent), num(c.f->offset));
          break;
        default: continue;  // no element for other function types
      }
      childLines.push_back(line);
    }
  } else if (auto* c = dynamic_cast<svgComposite*>(&p)) {
    if (!c->operator_name.empty()) AppendF(&text, " operator=\"%s\"", c->operator_name.c_str());
    // The four factors have a meaning only for the arithmetic operator.
    if (c->operator_name == "arithmetic")
      AppendF(&extra, " k1=\"%s\" k2=\"%s\" k3=\"%s\" k4=\"%s\"", num(c->k1), num(c->k2), num(c->k3), num(c->k4));
  } else if (auto* v = dynamic_cast<svgConvolveMatrix*>(&p)) {
    // A zero second value means "same as the first": order_x 3 with order_y 0 is written as
    // order="3 3". The target and the kernel unit follow the same rule, but only if their first
    // value is set.
    if (v->order_y == 0) v->order_y = v->order_x;
    if (v->target_x != 0 && v->target_y == 0) v->target_y = v->target_x;
    if (v->kernel_unit_x != 0 && v->kernel_unit_y == 0) v->kernel_unit_y = v->kernel_unit_x;
    AppendF(&text, " order=\"%d %d\" kernelMatrix=\"", v->order_x, v->order_y);
    // The kernel goes straight to the output number by number, so the start tag has to go out
    // first, without ending the line.
    OutputIndentation();
    WriteLineCore(text, true);
    for (int32_t k : v->kernel) WriteFormatted("%d ", k);
    // From here text holds only the rest of the tag. It begins with the quote that closes
    // kernelMatrix, so nothing may be put before it.
    text = "\"";
    inlineStart = true;
    if (v->divisor != 0) AppendF(&extra, " divisor=\"%d\"", v->divisor);
    if (v->target_x != 0) AppendF(&extra, " targetX=\"%d\" targetY=\"%d\"", v->target_x, v->target_y);
    if (v->edge_mode == 1) AppendF(&extra, " edgeMode=\"%s\"", "wrap");
    if (v->kernel_unit_x != 0)
      AppendF(&extra, " kernelUnitLength=\"%s %s\"", num(v->kernel_unit_x), num(v->kernel_unit_y));
  } else if (auto* l = dynamic_cast<svgLighting*>(&p)) {
    hasChildren = true;
    if (auto* d = dynamic_cast<svgDiffuseLighting*>(l)) {
      AppendF(&extra, " resultScale=\"%s\" surfaceScale=\"%s\" diffuseConstant=\"%s\" lighting-color=\"%s\"",
              num(d->result_scale), num(d->surface_scale), num(d->diffuse_constant), d->lighting_color.c_str());
    } else if (auto* s = dynamic_cast<svgSpecularLighting*>(l)) {
      AppendF(&extra,
              " surfaceScale=\"%s\" specularConstant=\"%s\" specularExponent=\"%s\" style=\"lighting-color:%s\"",
              num(s->surface_scale), num(s->specular_constant), num(s->specular_exponent), s->lighting_color.c_str());
    }
    XPString line;
    // A lighting element takes exactly one light source: 1 is distant, 2 is a spot light, and
    // every other code falls back to a point light.
    if (l->light_kind == 1) {
      line = "<feDistantLight";
      AppendIfSet(&line, "id", EscapedId(l->distant_light.id));
      AppendF(&line, " azimuth=\"%s\" elevation=\"%s\"/>", num(l->distant_light.azimuth),
              num(l->distant_light.elevation));
    } else if (l->light_kind == 2) {
      line = "<feSpotLight";
      AppendIfSet(&line, "id", EscapedId(l->spot_light.id));
      AppendF(&line, " x=\"%s\" y=\"%s\" z=\"%s\"", num(l->point_light.x), num(l->point_light.y),
              num(l->point_light.z));
      AppendF(&line, " pointsAtX=\"%s\" pointsAtY=\"%s\" pointsAtZ=\"%s\" specularComponent=\"%s\"/>",
              num(l->spot_light.points_at_x), num(l->spot_light.points_at_y), num(l->spot_light.points_at_z),
              num(l->spot_light.specular_exponent));
    } else {
      line = "<fePointLight";
      AppendIfSet(&line, "id", EscapedId(l->point_light.id));
      AppendF(&line, " x=\"%s\" y=\"%s\" z=\"%s\"/>", num(l->point_light.x), num(l->point_light.y),
              num(l->point_light.z));
    }
    childLines.push_back(line);
  } else if (auto* d = dynamic_cast<svgDisplacementMap*>(&p)) {
    AppendF(&extra, " scale=\"%s\" xChannelSelector=\"%s\" yChannelSelector=\"%s\" ", num(d->scale),
            Keyword(kChannels, d->x_channel), Keyword(kChannels, d->y_channel));
  } else if (auto* f = dynamic_cast<svgFlood*>(&p)) {
    AppendF(&extra, " style=\"flood-color:%s;flood-opacity:%s\"", f->color.c_str(), num(f->opacity));
  } else if (auto* g = dynamic_cast<svgGaussianBlur*>(&p)) {
    AppendF(&extra, " stdDeviation=\"%s\"", num(g->std_deviation));
  } else if (auto* i = dynamic_cast<svgImage*>(&p)) {
    AppendF(&extra, " xlink:href=\"%s\" ", i->href.c_str());
    const char* suffix = i->units == 2 ? "%" : "";
    AppendF(&extra, "  x=\"%s%s\" y=\"%s%s\" width=\"%s%s\" height=\"%s%s\"", num(i->x), suffix, num(i->y), suffix,
            num(i->width), "", num(i->height), "");
    // An identity transform changes nothing and is left out.
    if (!i->transform.IsIdentity()) {
      XPString matrix;
      WriteMatrix(&matrix, i->transform);
      AppendF(&extra, " transform=\"matrix(%s)\"", matrix.CStr());
    }
  } else if (auto* mg = dynamic_cast<svgMerge*>(&p)) {
    hasChildren = true;
    // Inputs are painted in list order, so the first one ends up at the bottom.
    for (const std::string& input : mg->inputs) {
      XPString line;
      AppendF(&line, "<feMergeNode in=\"%s\" />", input.c_str());
      childLines.push_back(line);
    }
  } else if (auto* mo = dynamic_cast<svgMorphology*>(&p)) {
    AppendF(&extra, " operator=\"%s\" radius=\"%s\"", mo->operator_code == 1 ? "dilate" : "erode", num(mo->radius));
  } else if (auto* o = dynamic_cast<svgOffset*>(&p)) {
    AppendF(&extra, " dx=\"%s\" dy=\"%s\"", num(o->dx), num(o->dy));
  } else if (auto* tu = dynamic_cast<svgTurbulence*>(&p)) {
    // The octave count passes through float only to use the same formatter, which writes whole
    // numbers without a decimal point.
    AppendF(&extra, " type=\"%s\" baseFrequencyX=\"%s\" baseFrequencyY=\"%s\" numOctaves=\"%s\" stitchTiles=\"%s\"",
            tu->noise_type == 0 ? "fractalNoise" : "turbulence", num(tu->base_frequency_x), num(tu->base_frequency_y),
            num(float(tu->octaves)), tu->stitch ? "stitch" : "noStitch");
  }

  text.Append(extra);
  AppendIfSet(&text, "result", XPString(p.result.c_str()));
  // The convolve matrix has already written its indentation and start tag, so only the tail and
  // the line end are left. WriteFormattedLine would start a new line in the middle of the tag.
  if (inlineStart) {
    text.Append("/>");
    WriteLineCore(text, true);
    OutputNewLine();
    return;
  }
  if (!hasChildren) {
    WriteFormattedLine("%s%c>", text.CStr(), '/');
    return;
  }
  // The %c is a slash for an element without children and a blank for one with them. A merge
  // without inputs still gets a start and an end tag.
  WriteFormattedLine("%s%c>", text.CStr(), ' ');
  ++depth;
  for (const XPString& line : childLines) WriteFormattedLine("%s", line.CStr());
  --depth;
  WriteFormattedLine("</%s>", name);
}

// Builds a temporary filter from two flags. With neither, the graphic is blended over white; with
// invert, its colours are inverted first. With clip, the white backdrop is left out, and a single
// colour matrix remains, inverting or identity.
void SVGWriter::CreateMaskFilter(const XPString& id, bool invert, bool clip, int32_t /*ignored*/, float x, float y,
                                 float width, float height, const std::vector<int32_t>& unitCodes) {
  SetFilterEffectParams(id, 1, x, y, width, height, unitCodes);
  const size_t before = currentFilter.primitives.size();
  // The flood has to be added before the blend, because a result name can be used only by later
  // primitives.
  auto flood = [&] {
    auto* f = new svgFlood;
    f->result = "back";
    f->color = "white";
    AddFilter(f);
  };
  auto blend = [&](const char* in) {
    auto* b = new svgBlend;
    b->mode = 0;
    b->in = in;
    b->in2 = "back";
    AddFilter(b);
  };
  if (invert) {
    auto* m = new svgColorMatrix;
    m->matrix_type = 0;
    // Each row gives one output channel from R, G, B, A and a constant. The first gives 1 - R, so
    // 0.25 becomes 0.75; the last keeps alpha as it is.
    m->values = "-1 0 0 0 1  0 -1 0 0 1  0 0 -1 0 1  0 0 0 1 0";
    m->result = "source";
    // Selects sRGB, so that 1 - R is taken from the colour values as given. The SVG default,
    // linearRGB, would convert them first and give other tones.
    m->color_interpolation = 1;
    AddFilter(m);
    if (!clip) {
      flood();
      blend("source");
    }
  } else if (clip) {
    auto* m = new svgColorMatrix;
    m->matrix_type = 0;
    // The identity matrix: colours and alpha pass through unchanged, and the filter still has the
    // primitive it needs to be written.
    m->values = "1 0 0 0 0  0 1 0 0 0  0 0 1 0 0  0 0 0 1 0";
    AddFilter(m);
  } else {
    flood();
    blend("SourceGraphic");
  }
  WriteFilterEffects(nullptr);
  // Drops only what was added here and keeps primitives queued earlier. This also happens when the
  // id was already written and WriteFilterEffects wrote nothing.
  currentFilter.primitives.resize(before);
}
