// Path style text written against a parent style, the path-style setters,
// and the paint servers (gradients, solid colours) that style text refers to.
#include "svgwriter/SVGKeywords.h"
#include "svgwriter/SVGWriter.h"

#include <cstring>

namespace {
// Turns a path style into CSS-like declarations by comparing it with a parent style, and writes
// the gradient and solid colour elements that paints refer to. The setters change pathStyle;
// PreparePathStyleStringSingle compares it with the top of graphicsStack, and
// PreparePathStyleStringTwoPath does the comparison. A gradient paint met on the way is written to
// the document at once through WriteGradient, so style text has to be prepared before the element
// that uses it is started. Both paint writers share writtenPaints, which keeps equal paints from
// being written twice.
const char* const kDisplay[16] = {"display:inline;",
                                  "display:block;",
                                  "display:list-item;",
                                  "display:run-in;",
                                  "display:compact;",
                                  "display:marker;",
                                  "display:table;",
                                  "display:inline-table;",
                                  "display:table-row-group;",
                                  "display:table-header-group;",
                                  "display:table-footer-group;",
                                  "display:table-row;",
                                  "display:table-column-group;",
                                  "display:table-column;",
                                  "display:table-cell;",
                                  "display:table-caption;"};

// Codes without a keyword give null, and the caller then writes no declaration at all.
const char* ShapeRendering(int32_t code) {
  switch (code) {
    case 0: return "auto";
    case 1: return "optimizeSpeed";
    case 4: return "geometricPrecision";
    case 5: return "crispEdges";
    case 6: return "inherit";
    default: return nullptr;
  }
}

// Also serves color-rendering, which takes the same four keywords.
const char* ImageRendering(int32_t code) {
  switch (code) {
    case 0: return "auto";
    case 1: return "optimizeSpeed";
    case 2: return "optimizeQuality";
    case 6: return "inherit";
    default: return nullptr;
  }
}

// An unknown code gives an empty string and not null, because WriteGradient appends the result
// without a check.
const char* UnitsKeyword(int32_t units) {
  switch (units) {
    case 0: return "userSpace";
    case 1: return "userSpaceOnUse";
    case 2: return "objectBoundingBox";
    default: return "";
  }
}

// The value is appended as given. Escaping happens once, when the finished text is placed in an
// attribute.
void Declare(XPString* out, const char* property, const char* value) {
  out->Append(property);
  out->Append(":");
  out->Append(value);
  out->Append(";");
}

// "url(#ref)", or "url(none)"/"url(inherit)" for those two keywords.
void DeclareReference(XPString* out, const char* property, const std::string& ref) {
  out->Append(property);
  out->Append(":url(");
  if (ref != "none" && ref != "inherit") out->Append("#");
  out->Append(ref.c_str());
  out->Append(");");
}
}  // namespace

// ---- the current path style -------------------------------------------------------

int32_t SVGWriter::SetPathStyle(const svgPathStyle& style) {
  pathStyle = style;
  return kSVGNoError;
}

int32_t SVGWriter::GetPathStyle(svgPathStyle* out) const {
  if (out) *out = pathStyle;
  return kSVGNoError;
}

int32_t SVGWriter::SetBlendingMode(uint32_t code) {
  // The upper bound keeps the code inside the range that the style text code uses to index
  // kSVGBlendingMode. A negative number passed in turns into a large unsigned one and is refused
  // too.
  if (code > 16) return kSVGOutOfRange;
  pathStyle.blend_mode = int32_t(code);
  return kSVGNoError;
}
int32_t SVGWriter::GetBlendingMode() const { return pathStyle.blend_mode; }

int32_t SVGWriter::SetIsolated(bool flag) {
  // Shows up in the style text as enable-background:new.
  pathStyle.new_background = flag;
  return kSVGNoError;
}
int32_t SVGWriter::GetIsolated() const { return pathStyle.new_background; }

int32_t SVGWriter::SetKnockout(bool flag) {
  pathStyle.knockout = flag;
  return kSVGNoError;
}
int32_t SVGWriter::GetKnockout() const { return pathStyle.knockout; }

int32_t SVGWriter::SetFillOpacityShare(uint32_t value) {
  // Only 0 and 1 are accepted; a refused value leaves the style unchanged. The other two share
  // setters keep the same rule.
  if (value > 1) return kSVGOutOfRange;
  pathStyle.fill_opacity_share = int32_t(value);
  return kSVGNoError;
}
int32_t SVGWriter::GetFillOpacityShare() const { return pathStyle.fill_opacity_share; }

int32_t SVGWriter::SetStrokeOpacityShare(uint32_t value) {
  if (value > 1) return kSVGOutOfRange;
  pathStyle.stroke_opacity_share = int32_t(value);
  return kSVGNoError;
}
int32_t SVGWriter::GetStrokeOpacityShare() const { return pathStyle.stroke_opacity_share; }

int32_t SVGWriter::SetOpacityShare(uint32_t value) {
  if (value > 1) return kSVGOutOfRange;
  pathStyle.opacity_share = int32_t(value);
  return kSVGNoError;
}
int32_t SVGWriter::GetOpacityShare() const { return pathStyle.opacity_share; }

// ---- style text ---------------------------------------------------------------------

int32_t SVGWriter::PreparePathStyleStringTwoPath(const svgPathStyle& P, const svgPathStyle& S, XPString* out) {
  // P is the parent and S the style to write. This test comes before the Clear, so a style marked
  // no_style leaves the caller's text untouched instead of emptying it.
  if (!out || S.no_style) return kSVGNoError;
  out->Clear();
  char n[32];
  // Each call overwrites the same buffer n, so a result has to be appended before the next number
  // is formatted. The share helper uses that buffer too.
  auto number = [&](float v) {
    FormatNumber(v, n, true);
    return n;
  };
  auto share = [&](int32_t v) {
    FormatNumber(float(v), n, false);
    return n;
  };
  // Appends one paint in one of three forms: a gradient by the id WriteGradient returns, a named
  // paint by its name, and anything else as a plain colour. The gradient case may write a whole
  // element to the document before returning.
  auto paint = [&](const char* property, const svgColor& c) {
    if (c.kind == svgColor::kGradient) {
      XPString id;
      WriteGradient(c, &id);
      out->Append(property);
      out->Append(":url(#");
      out->Append(id);
      out->Append(");");
    } else if (c.kind == svgColor::kByName) {
      out->Append(property);
      out->Append(":url(#");
      out->Append(c.name.c_str());
      out->Append(");");
    } else {
      char colour[8];
      FormatColor(c.red, c.green, c.blue, colour);
      Declare(out, property, colour);
    }
  };

  if (S.visible != P.visible) Declare(out, "visibility", S.visible ? "visible" : "hidden");
  // A code outside the table, negative ones included, means display:none.
  if (S.display != P.display) out->Append(S.display >= 0 && S.display < 16 ? kDisplay[S.display] : "display:none;");
  // Codes outside 1 to 4 are skipped, which also keeps the table index in range.
  if (S.overflow != P.overflow && S.overflow >= 1 && S.overflow <= 4)
    Declare(out, "overflow", kSVGOverflow[S.overflow].CStr());
  if (S.shape_rendering != P.shape_rendering)
    if (const char* v = ShapeRendering(S.shape_rendering)) Declare(out, "shape-rendering", v);
  if (S.image_rendering != P.image_rendering)
    if (const char* v = ImageRendering(S.image_rendering)) Declare(out, "image-rendering", v);
  if (S.color_rendering != P.color_rendering)
    if (const char* v = ImageRendering(S.color_rendering)) Declare(out, "color-rendering", v);
  // Opacity is not inherited in SVG, so it is compared with 1 and not with the parent: a parent
  // and child both at 0.5 each write it.
  if (S.opacity != 1) Declare(out, "opacity", number(S.opacity));
  if (!S.clip_path.empty() && S.clip_path != P.clip_path) DeclareReference(out, "clip-path", S.clip_path);
  if (!S.mask.empty() && S.mask != P.mask) DeclareReference(out, "mask", S.mask);
  if (S.fill_rule != P.fill_rule) Declare(out, "fill-rule", S.fill_rule ? "nonzero" : "evenodd");
  if (S.clip_rule != P.clip_rule) Declare(out, "clip-rule", S.clip_rule ? "nonzero" : "evenodd");
  // Turning the fill off needs a word only when the parent has one, because fill is inherited.
  if (!S.fill_on && P.fill_on) Declare(out, "fill", "none");
  // The colour is written when it differs from the parent's, and also when the parent had no fill,
  // since the child would otherwise inherit "none". Bit 1 of paint_flags holds the colour back
  // while the rest of the fill is still written; bit 2 does the same for the stroke below.
  if (S.fill_on && !(S.paint_flags & 1) && (P.fill_on != S.fill_on || P.fill.color != S.fill.color))
    paint("fill", S.fill.color);
  if (S.fill_on && S.fill.opacity != 1) Declare(out, "fill-opacity", number(S.fill.opacity));
  // Unlike the clip path and mask, a filter id has no keyword forms and gets the "#" every time.
  if (S.filter != P.filter && !S.filter.empty()) {
    out->Append("filter:url(#");
    out->Append(S.filter.c_str());
    out->Append(");");
  }
  if (!S.stroke_on && P.stroke_on) Declare(out, "stroke", "none");
  // With the stroke off, none of its width, cap, join, dash or opacity values are written, even if
  // they differ from the parent's.
  if (S.stroke_on) {
    const svgStrokeStyle& s = S.stroke;
    const svgStrokeStyle& p = P.stroke;
    if (!(S.paint_flags & 2) && (P.stroke_on != S.stroke_on || p.color != s.color)) paint("stroke", s.color);
    if (s.width != p.width) Declare(out, "stroke-width", number(s.width));
    static const char* const kCaps[3] = {"butt", "round", "square"};
    static const char* const kJoins[3] = {"miter", "round", "bevel"};
    // The range test guards the index into the keyword table; a code beyond it writes nothing.
    if (s.line_cap != p.line_cap && s.line_cap >= 0 && s.line_cap <= 2)
      Declare(out, "stroke-linecap", kCaps[s.line_cap]);
    if (s.line_join != p.line_join && s.line_join >= 0 && s.line_join <= 2)
      Declare(out, "stroke-linejoin", kJoins[s.line_join]);
    if (s.miter_limit != p.miter_limit) Declare(out, "stroke-miterlimit", number(s.miter_limit));
    if (s.opacity != 1) Declare(out, "stroke-opacity", number(s.opacity));
    // Limited to the size of the values array, so a larger stored count cannot read past its end.
    int count = s.dash.count > svgDashStyle::kMaxValues ? svgDashStyle::kMaxValues : s.dash.count;
    // An empty pattern writes nothing. Lengths 4 and 2 give "stroke-dasharray:4,2;", and the
    // offset follows only when the pattern itself is written and the offset is not zero.
    if (count >= 1 && s.dash != p.dash) {
      XPString values;
      for (int i = 0; i < count; ++i) {
        if (i) values.Append(",");
        values.Append(number(s.dash.values[i]));
      }
      Declare(out, "stroke-dasharray", values.CStr());
      if (s.dash.offset != 0) Declare(out, "stroke-dashoffset", number(s.dash.offset));
    }
  }
  // These properties are not part of SVG and appear only with extensions enabled. When styles
  // become attributes, ConvertStyleToAttributes finds them by their "tollan-" prefix, so the
  // prefix must stay the same in both places.
  if (extensionsEnabled) {
    if (S.knockout != P.knockout) Declare(out, "tollan-knockout", S.knockout ? "true" : "false");
    if (S.blend_mode != P.blend_mode && S.blend_mode >= 0 && S.blend_mode <= 16)
      Declare(out, "tollan-blending-mode", kSVGBlendingMode[S.blend_mode].CStr());
    if (S.fill_opacity_share != P.fill_opacity_share)
      Declare(out, "tollan-fill-opacity-share", share(S.fill_opacity_share));
    if (S.stroke_opacity_share != P.stroke_opacity_share)
      Declare(out, "tollan-stroke-opacity-share", share(S.stroke_opacity_share));
    if (S.opacity_share != P.opacity_share) Declare(out, "tollan-opacity-share", share(S.opacity_share));
  }
  // Written whenever the flag is set, whatever the parent has.
  if (S.new_background) out->Append("enable-background:new    ;");
  return kSVGNoError;
}

int32_t SVGWriter::PreparePathStyleStringSingle(XPString* out) {
  static const svgPathStyle kDefault;
  // The top of the stack acts as the parent, so only changes made since that state are written.
  // With an empty stack a default style takes its place, and then whatever differs from the
  // defaults is written.
  const svgPathStyle& parent = graphicsStack.empty() ? kDefault : graphicsStack.back()->pathStyle;
  return PreparePathStyleStringTwoPath(parent, pathStyle, out);
}

int32_t SVGWriter::PreparePathStyleString(const svgPathStyle& style, XPString* out) {
  // A fresh default as the parent makes the text independent of the graphics stack.
  const svgPathStyle parent;
  return PreparePathStyleStringTwoPath(parent, style, out);
}

// ---- paint servers ---------------------------------------------------------------------

namespace {
// The first written paint equal to `paint`, or null.
const svgColor* FindWritten(const std::vector<std::unique_ptr<svgColor>>& written, const svgColor& paint) {
  // Matches by value and not by address, so separately built but equal paints share one element.
  for (const auto& c : written)
    if (*c == paint) return c.get();
  return nullptr;
}
}  // namespace

// Writes the element once per distinct paint. A repeated paint returns the id of the first one and
// writes nothing, so several shapes can refer to the same gradient.
int32_t SVGWriter::WriteGradient(const svgColor& paint, XPString* outId) {
  XPString id;
  if (const svgColor* seen = FindWritten(writtenPaints, paint)) {
    if (outId && seen->paint) *outId = seen->paint->name.c_str();
    return kSVGNoError;
  }
  if (paint.paint) id = paint.paint->name.c_str();
  // The caller receives the raw id. It is escaped when the style text is placed; escaping it here
  // as well would escape it twice. The id attribute below is written directly and so needs its own
  // escaped copy.
  if (outId) *outId = id;
  // A copy is stored, so later comparisons do not depend on the caller's object staying alive.
  writtenPaints.push_back(std::make_unique<svgColor>(paint));
  const svgGradient* g = paint.kind == svgColor::kGradient ? paint.Gradient() : nullptr;
  if (!g) return kSVGNotAGradient;

  char n[32];
  auto number = [&](float v) {
    FormatNumber(v, n, true);
    return n;
  };
  // Client ids are escaped in every encoding, so no encoding breaks the markup.
  XPString escapedId;
  EscapeAttributeValue(id, &escapedId, 0xFF);
  XPString attrs(" id=\"");
  attrs.Append(escapedId);
  attrs.Append("\"");
  XPString matrix;
  // Type 1 is linear; any other type is written as a radial gradient.
  bool linear = g->GetType() == 1;
  if (linear) {
    // Units of 0 write no attribute, which leaves the reader with SVG's default.
    if (g->units != 0) {
      attrs.Append(" gradientUnits=\"");
      attrs.Append(UnitsKeyword(g->units));
      attrs.Append("\"");
    }
    // A null vector, or one of another kind, makes the cast null, and the coordinates are then
    // left out.
    if (const auto* v = dynamic_cast<const svgLinearVector*>(g->vector)) {
      if (!(v->x1 == 0 && v->y1 == 0 && v->x2 == 1 && v->y2 == 1)) {
        attrs.Append(" x1=\"");
        attrs.Append(number(v->x1));
        attrs.Append("\" y1=\"");
        attrs.Append(number(v->y1));
        attrs.Append("\" x2=\"");
        attrs.Append(number(v->x2));
        attrs.Append("\" y2=\"");
        attrs.Append(number(v->y2));
        attrs.Append("\"");
      }
    }
    if (!g->transform.IsIdentity()) {
      WriteMatrix(&matrix, g->transform);
      attrs.Append(" gradientTransform=\"matrix(");
      attrs.Append(matrix);
      attrs.Append(")\"");
    }
    // A spread of 0 is left to SVG's default, 1 is reflect, and any other value is written as
    // repeat.
    if (const auto* v = dynamic_cast<const svgLinearVector*>(g->vector); v && v->spread != 0)
      attrs.Append(v->spread == 1 ? " spreadMethod=\"reflect\"" : " spreadMethod=\"repeat\"");
  } else {
    if (const auto* v = dynamic_cast<const svgRadialVector*>(g->vector)) {
      attrs.Append(" cx=\"");
      attrs.Append(number(v->cx));
      attrs.Append("\" cy=\"");
      attrs.Append(number(v->cy));
      attrs.Append("\" r=\"");
      attrs.Append(number(v->r));
      attrs.Append("\"");
      // SVG places a missing focus at the centre, so it is written only when it differs. With the
      // centre at 50,50 and the focus at 60,50, both fx and fy are written although only x moved.
      if (v->fx != v->cx || v->fy != v->cy) {
        attrs.Append(" fx=\"");
        attrs.Append(number(v->fx));
        attrs.Append("\" fy=\"");
        attrs.Append(number(v->fy));
        attrs.Append("\"");
      }
    }
    if (!g->transform.IsIdentity()) {
      WriteMatrix(&matrix, g->transform);
      attrs.Append(" gradientTransform=\"matrix(");
      attrs.Append(matrix);
      attrs.Append(")\"");
    }
    if (g->units != 0) {
      attrs.Append(" gradientUnits=\"");
      attrs.Append(UnitsKeyword(g->units));
      attrs.Append("\"");
    }
  }
  const char* element = linear ? "linearGradient" : "radialGradient";
  WriteFormattedLine("<%s%s>", element, attrs.CStr());
  // Indents the stops one level; it has to be undone before the end tag is written.
  ++depth;
  // Builds one stop line under the given element name. The id is written only for a named stop,
  // and the opacity only when it is not 1, the value SVG assumes.
  auto stopLine = [&](const char* name, const svgGradientStop& stop) {
    XPString line("<");
    line.Append(name);
    line.Append(" ");
    if (!stop.name.empty()) {
      XPString stopId;
      EscapeAttributeValue(XPString(stop.name.c_str()), &stopId, 0xFF);
      line.Append("id=\"");
      line.Append(stopId);
      line.Append("\"");
    }
    char colour[8];
    FormatColor(stop.color.red, stop.color.green, stop.color.blue, colour);
    line.Append(" offset=\"");
    line.Append(number(stop.offset));
    line.Append("\" style=\"stop-color:");
    line.Append(colour);
    if (stop.opacity != 1.0f) {
      line.Append(";stop-opacity:");
      line.Append(number(stop.opacity));
    }
    line.Append("\"/>");
    WriteLine(line);
  };
  // Null entries are skipped. The ordinary stops all come first, then the midpoint stops under
  // their extension name.
  for (const auto& stop : g->stops)
    if (stop) stopLine("stop", *stop);
  for (const auto& stop : g->midpoint_stops)
    if (stop) stopLine("a:midPointStop", *stop);
  --depth;
  WriteFormattedLine("</%s>", element);
  return kSVGNoError;
}

// Follows the same steps as WriteGradient: look for an equal paint, hand back the raw id, record a
// copy, then write. The list searched is the one gradients use as well.
int32_t SVGWriter::WriteSolidColor(const svgColor& paint, XPString* outId) {
  XPString id;
  if (const svgColor* seen = FindWritten(writtenPaints, paint)) {
    if (outId && seen->paint) *outId = seen->paint->name.c_str();
    return kSVGNoError;
  }
  if (paint.paint) id = paint.paint->name.c_str();
  if (outId) *outId = id;
  writtenPaints.push_back(std::make_unique<svgColor>(paint));
  const svgSolidColor* s = paint.kind == svgColor::kSolid ? paint.Solid() : nullptr;
  if (!s) return kSVGNotASolidColor;
  XPString escapedId;
  EscapeAttributeValue(id, &escapedId, 0xFF);
  char colour[8];
  FormatColor(s->color.red, s->color.green, s->color.blue, colour);
  char n[32];
  FormatNumber(s->opacity, n, true);
  XPString attrs(" id=\"");
  attrs.Append(escapedId);
  attrs.Append("\" solid-color=\"");
  attrs.Append(colour);
  attrs.Append("\" solid-opacity=\"");
  attrs.Append(n);
  attrs.Append("\"");
  WriteFormattedLine("<%s%s/>", "solidColor", attrs.CStr());
  return kSVGNoError;
}
