// The root element with its document type, style sheet and font block, and
// the plain structure elements.
#include "svgwriter/SVGKeywords.h"
#include "svgwriter/SVGWriter.h"

#include <svgmodel/SVGProfiles.h>

#include <cstdio>
#include <string>

// Writes the head of an SVG document and the plain structure elements inside it. BeginSVG drives
// the head: it sets the per-document state, has WriteDocumentType put out the document type,
// assembles the root start tag piece by piece, and then adds the style sheet and font faces. The
// public, system, namespace and version texts come from one profile object, which is created on
// first use. Start tags raise the shared depth and most also save the graphics state, so each one
// needs its matching end call, in nested order; the root itself leaves depth alone.
const char* const kSVGXLinkNamespace = "http://www.w3.org/1999/xlink";
const char* const kSVGViewerExtensionsNamespace = "http://ns.tollan.example/TollanSVGViewerExtensions/3.0/";
const char* const kSVGFlowsNamespace = "http://ns.tollan.example/Flows/1.0/";

namespace {
// The profile getters' results pass through here because building a std::string from a null
// pointer is undefined.
const char* OrEmpty(const char* s) { return s ? s : ""; }
}  // namespace

// Without an earlier SetProfileIdentifier call, an identifier with no keys is made, so the getters
// have an object to work on. The reference dies when SetProfileIdentifier replaces that object.
SVGProfileIdentifier& SVGWriter::Profile() {
  if (!profile) profile = std::make_unique<SVGProfileIdentifier>(nullptr, nullptr, 0);
  return *profile;
}

// Replaces the whole profile instead of merging keys. BeginSVG reads it for the document type,
// namespace and version, so it has to be set before that call.
void SVGWriter::SetProfileIdentifier(const int32_t* keys, const char* const* texts, int32_t count) {
  profile = std::make_unique<SVGProfileIdentifier>(keys, texts, count);
}

std::string SVGWriter::GetPublicIdentifier() { return OrEmpty(Profile().GetPublicId(true)); }
std::string SVGWriter::GetSystemIdentifier() { return OrEmpty(Profile().GetSystemId(true)); }

// The mask 0xFF includes the bits of all five markup entities, so the result can stand between
// quotes of either kind.
XPString SVGWriter::MarkupValue(const XPString& text) const {
  XPString out;
  EscapeAttributeValue(text, &out, 0xFF);
  return out;
}

namespace {

// One of the SVG document types of the profile table: none of them declares
// the viewer-extension namespace that a root with extensions carries.
bool IsSVGDocumentType(const std::string& publicId, const std::string& systemId) {
  for (int32_t i = 0; i < 4; ++i) {
    SVGProfileIdentifier* p = SVGProfiles::Profile(i);
    if (!p) continue;
    const std::string pub = OrEmpty(p->GetPublicId(false)), sys = OrEmpty(p->GetSystemId(false));
    // One matching identifier is enough. Empty ones are kept out of the comparison, since
    // otherwise a document without a system identifier would match any profile that has none
    // either.
    if ((!publicId.empty() && publicId == pub) || (!systemId.empty() && systemId == sys)) return true;
  }
  return false;
}

}  // namespace

void SVGWriter::WriteDocumentType(const SVGDocumentSettings& document) {
  std::string publicId = GetPublicIdentifier();
  std::string systemId = GetSystemIdentifier();
  // A document whose root declares the extension namespace would not be
  // valid against the SVG document type it named: it names none.
  if (document.viewer_extensions != 0 && IsSVGDocumentType(publicId, systemId)) publicId.clear(), systemId.clear();
  SVGStyleArray* array = styleArray;
  // Style entities need placement 2 and at least one style. BeginSVG has to store the array in
  // styleArray before it calls this method.
  const bool styles = options.style_placement == 2 && array && array->StyleCount() > 0;
  const bool subset = styles || !document.extra_attributes.empty() || document.viewer_extensions != 0;
  // With no identifier and nothing to declare, the document gets no document type at all. Entities
  // alone still need one, which then holds just the internal subset.
  if (publicId.empty() && systemId.empty() && !subset) return;
  XPString text("<");
  text.Append("!DOCTYPE svg");
  if (!publicId.empty()) {
    text.Append(" PUBLIC \"");
    text.Append(publicId.c_str());
    text.Append("\"");
    if (!systemId.empty()) {
      text.Append(" \"");
      text.Append(systemId.c_str());
      text.Append("\"");
    }
  } else if (!systemId.empty()) {
    text.Append(" SYSTEM \"");
    text.Append(systemId.c_str());
    text.Append("\"");
  }
  if (!subset) {
    text.Append(">");
    WriteLine(text);
    return;
  }
  text.Append(" [");
  WriteLine(text);
  ++depth;
  // Entity values carry client text: the five entities, and "%" so that no
  // parameter entity is referred to.
  auto value = [&](const char* raw) {
    // The five entities are replaced first and "%" second. The other way round, the "&" of the new
    // "&#37;" would itself be escaped. A value "50%" comes out as "50&#37;".
    XPString escaped = MarkupValue(XPString(raw));
    std::string s;
    for (const char* p = escaped.CStr(); *p; ++p) {
      if (*p == '%')
        s += "&#37;";
      else
        s += *p;
    }
    return s;
  };
  if (document.viewer_extensions != 0) WriteFormattedLine("<!ENTITY %s \"%s\">", "ns_flows", kSVGFlowsNamespace);
  // Each extra attribute of the document becomes an entity under its own name. An element
  // attribute whose whole value is a reference to it is left unescaped by AppendElementAttributes,
  // so the reference still works.
  for (const auto& [name, v] : document.extra_attributes)
    WriteFormattedLine("<!ENTITY %s \"%s\">", name.c_str(), value(v.c_str()).c_str());
  // The entity name is "st" plus the index in the array: the first style is st0, the second st1.
  // Reordering the array therefore changes what a reference means.
  if (styles)
    for (int32_t n = 0; n < array->StyleCount(); ++n)
      WriteFormattedLine("<!ENTITY %s%d \"%s\">", "st", int(n), value(array->StyleAt(n).CStr()).c_str());
  --depth;
  WriteLine("]>");
}

int32_t SVGWriter::PrepareViewBox(const float rect[4], const std::vector<int32_t>& units, const char* format,
                                  XPString* out) {
  // The default format has eight string slots, two for each of the four numbers. A format passed
  // in by the caller must keep the same slots.
  RegionAttributes(out, rect[0], rect[1], rect[2], rect[3], units,
                   format ? format : " viewBox=\"%s%s %s%s %s%s %s%s\"");
  return kSVGNoError;
}

XPString SVGWriter::PrepareAspectRatio(int32_t align, bool meet) const {
  XPString out;
  // Only 1 to 9 index the alignment table. Anything else gives an empty text, which BeginSVG takes
  // as "no attribute".
  if (align <= 0 || align > 9) return out;
  out.Append(" preserveAspectRatio=\"");
  out.Append(kSVGAspectRatioAlignment[align]);
  // "meet" is what SVG assumes when nothing is said, so only "slice" is spelled out.
  if (!meet) out.Append(" slice");
  out.Append("\"");
  return out;
}

// Returns whether there is any class or style text; out may be null if only that answer is wanted.
bool SVGWriter::PrepareSVGStyle(const SVGDocumentSettings& document, XPString* out) {
  XPString classText, styleText;
  BuildStyleTexts(&classText, &styleText, true);
  XPString root;
  // The value indexes kSVGOverflow, and one outside 1 to 4 leaves the property out.
  if (document.overflow >= 1 && document.overflow <= 4) {
    root.Append("overflow:");
    root.Append(kSVGOverflow[document.overflow]);
    root.Append(";");
  }
  if (document.new_background) {
    XPString region;
    RegionAttributes(&region, document.view_box[0], document.view_box[1], document.view_box[2], document.view_box[3],
                     {}, "enable-background:new %s%s %s%s %s%s %s%s;");
    root.Append(region);
  }
  XPString piece;
  if (!classText.Empty()) {
    piece.Append(" class=\"");
    piece.Append(classText);
    piece.Append("\"");
  }
  // An element may carry only one style attribute, so the root's own properties and the current
  // style share it. The root's come first; if both set a property, CSS lets the later one win.
  if (!root.Empty() || !styleText.Empty()) {
    piece.Append(" style=\"");
    piece.Append(root);
    piece.Append(styleText);
    piece.Append("\"");
  }
  if (piece.Empty()) return false;
  // Runs on the joined text, so that overflow and enable-background are converted along with the
  // rest.
  if (options.style_placement == 4) ConvertStyleToAttributes(&piece);
  if (out) out->Append(piece);
  return true;
}

int32_t SVGWriter::BeginSVG(const SVGDocumentSettings& document, const SVGElementAttributes* attributes,
                            SVGStyleArray* array) {
  extensionsEnabled = document.viewer_extensions;
  styleArray = array;
  currentPoint = SVGPoint(0, 0);
  if (attributes && !attributes->name.empty()) {
    // snprintf cuts a long generator name to bufferSize. The comment goes out ahead of the
    // document type, where XML allows it.
    snprintf(commentBuffer.get(), size_t(bufferSize), "Generator: %s", attributes->name.c_str());
    Comment(XPString(commentBuffer.get()));
  }
  // An array on the stack stands in when the caller gives none, so the steps below find a non-null
  // styleArray. A caller's array is kept by pointer after the return and has to outlive its use by
  // the writer.
  SVGStyleArray local;
  if (!styleArray) styleArray = &local;
  WriteDocumentType(document);
  OutputIndentation();
  // The start tag stays open from here to the ">" below; nothing but attributes may be written in
  // between.
  WriteLineCore("<svg", -1, true);

  SVGElementAttributes names;
  // The namespace is asked for with false, then with true, and last falls back to the SVG
  // constant, so xmlns is never empty.
  std::string ns = OrEmpty(Profile().GetNamespace(false));
  if (ns.empty()) ns = OrEmpty(Profile().GetNamespace(true));
  if (ns.empty()) ns = kSVGNamespace;
  names.extra_attributes.emplace_back("xmlns", ns);
  names.extra_attributes.emplace_back("xmlns:xlink", kSVGXLinkNamespace);
  if (document.viewer_extensions != 0) {
    char name[16];
    // Declares the prefix "a" that AppendElementAttributes puts on a:pause and a:timeline.
    snprintf(name, sizeof name, "%s%s", "xmlns", ":a");
    names.extra_attributes.emplace_back(name, kSVGViewerExtensionsNamespace);
  }

  // Version and base profile are escaped in every encoding.
  XPString versionText;
  const std::string version = OrEmpty(Profile().GetVersion(false));
  const std::string base = OrEmpty(Profile().GetBaseProfile(false));
  if (!version.empty()) {
    versionText.Append(" version=\"");
    versionText.Append(MarkupValue(XPString(version.c_str())));
    versionText.Append("\"");
  }
  if (!base.empty()) {
    versionText.Append(" baseProfile=\"");
    versionText.Append(MarkupValue(XPString(base.c_str())));
    versionText.Append("\"");
  }
  if (!versionText.Empty()) WriteLineCore(versionText, true);

  XPString nsText, attributeText;
  // Building a text uses up the pending transform. It therefore lands in the namespace text, built
  // first, and not again in the attribute text, although that one is written first.
  AppendElementAttributes(&nsText, &names, false, true);
  AppendElementAttributes(&attributeText, attributes, false, true);
  if (!attributeText.Empty()) WriteLineCore(attributeText, true);
  if (!nsText.Empty()) WriteLineCore(nsText, true);

  const char* sizeNames[4] = {"x", "y", "width", "height"};
  const float size[4] = {document.x, document.y, document.width, document.height};
  for (size_t i = 0; i < 4; ++i) {
    // The unit list may be shorter than four: with one entry, x takes it, and y, width and height
    // take default_unit.
    const int32_t unit = i < document.size_units.size() ? document.size_units[i] : document.default_unit;
    XPString piece;
    LengthAttribute(&piece, sizeNames[i], size[i], unit);
    if (!piece.Empty()) WriteLineCore(piece, true);
  }
  XPString viewBox;
  PrepareViewBox(document.view_box, document.view_box_units, nullptr, &viewBox);
  if (!viewBox.Empty()) WriteLineCore(viewBox, true);
  if (!document.zoom_and_pan) WriteFormatted(" zoomAndPan=\"%s\"", "disable");
  const XPString aspect = PrepareAspectRatio(document.aspect_align, document.aspect_meet);
  if (!aspect.Empty()) WriteLineCore(aspect, true);
  XPString style;
  if (PrepareSVGStyle(document, &style)) WriteLineCore(style, true);
  if (document.xml_space == 1) WriteFormatted(" xml:space=\"%s\"", "preserve");
  WriteLineCore(">", -1, true);
  OutputNewLine();

  WriteStyleSheet();
  // A failure here does not cut the method short: the state is still saved below, so EndSVG has
  // something to restore, and the code is handed back at the end.
  const int32_t result = WriteFontFaces();
  if (styleArray == &local) styleArray = nullptr;
  Save();
  return result;
}

int32_t SVGWriter::EndSVG() {
  Restore();
  WriteLine("</svg>");
  return kSVGNoError;
}

// ---- structure elements -------------------------------------------------------------------

int32_t SVGWriter::BeginContainer(const char* name, const SVGElementAttributes* attributes) {
  XPString common, style;
  AppendElementAttributes(&common, attributes, false, true);
  PrepareStyleString(&style, true);
  WriteFormattedLine("<%s%s%s>", name, common.CStr(), style.CStr());
  ++depth;
  Save();
  return kSVGNoError;
}

int32_t SVGWriter::EndContainer(const char* name) {
  Restore();
  GetTopStackState();
  // Lowered before the end tag is written, so that the tag lines up with its start tag.
  --depth;
  WriteFormattedLine("</%s>", name);
  return kSVGNoError;
}

int32_t SVGWriter::BeginGroup(const SVGElementAttributes* attributes) { return BeginContainer("g", attributes); }
int32_t SVGWriter::EndGroup() { return EndContainer("g"); }
int32_t SVGWriter::BeginSwitch(const SVGElementAttributes* attributes) { return BeginContainer("switch", attributes); }
int32_t SVGWriter::EndSwitch() { return EndContainer("switch"); }

int32_t SVGWriter::BeginForeignObject(float x, float y, float width, float height, const std::vector<int32_t>* units,
                                      const XPString& requiredExtensions, const SVGElementAttributes* attributes) {
  SVGElementAttributes record;
  // The caller's record is const and may be null, so a copy takes the extra attribute, which then
  // gets the same name check and escaping as the others.
  if (attributes) record = *attributes;
  record.extra_attributes.emplace_back("requiredExtensions", requiredExtensions.CStr());
  XPString common, region, style, transform;
  AppendElementAttributes(&common, &record, false, true);
  RegionAttributes(&region, x, y, width, height, units ? *units : std::vector<int32_t>());
  common.Append(region);
  PrepareStyleString(&style, true);
  // AppendElementAttributes writes only the pending transform; the record's own has to be added
  // here.
  AppendTransform(record.transform, &transform, false);
  WriteFormattedLine("<%s%s%s%s>", "foreignObject", common.CStr(), style.CStr(), transform.CStr());
  ++depth;
  Save();
  return kSVGNoError;
}

int32_t SVGWriter::EndForeignObject() { return EndContainer("foreignObject"); }

// Only depth changes: no state is saved, so graphics settings made inside defs stay in force after
// EndDefs.
int32_t SVGWriter::StartDefs() {
  WriteFormattedLine("<%s>", "defs");
  ++depth;
  return kSVGNoError;
}

int32_t SVGWriter::EndDefs() {
  --depth;
  WriteFormattedLine("</%s>", "defs");
  return kSVGNoError;
}

// The shared attributes come before the pairs. Keys are written as they stand, so callers must
// pass valid XML names.
XPString SVGWriter::PairsStartTag(const char* name, const SVGAttributePairs& pairs,
                                  const SVGElementAttributes* attributes) {
  XPString text("<");
  text.Append(name);
  AppendElementAttributes(&text, attributes, false, true);
  for (const auto& [key, value] : pairs) {
    text.Append(" ");
    text.Append(key.c_str());
    text.Append("=\"");
    // Client values are escaped in every encoding.
    text.Append(MarkupValue(XPString(value.c_str())));
    text.Append("\"");
  }
  text.Append(">");
  return text;
}

// Like defs, the link saves no graphics state; EndA only takes back the depth.
int32_t SVGWriter::StartA(const SVGAttributePairs& pairs, const SVGElementAttributes* attributes) {
  WriteLine(PairsStartTag("a", pairs, attributes));
  ++depth;
  return kSVGNoError;
}

int32_t SVGWriter::EndA() {
  --depth;
  WriteFormattedLine("</%s>", "a");
  return kSVGNoError;
}

int32_t SVGWriter::WriteTitle(const SVGAttributePairs& pairs, const SVGElementAttributes* attributes,
                              const XPString& text) {
  WriteLine(PairsStartTag("title", pairs, attributes));
  ++depth;
  // The title is character data: "&", "<" and ">" are escaped.
  XPString escaped;
  // The mask is 14 and lacks the bits for the two quotes, which may stand freely in character
  // data.
  EscapeAttributeValue(text, &escaped, 2 | 4 | 8);
  WriteLine(escaped);
  --depth;
  WriteFormattedLine("</%s>", "title");
  return kSVGNoError;
}
