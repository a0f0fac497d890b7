// Animation elements, scripts, the checksum element and number arrays.
#include "svgwriter/SVGWriter.h"

#include <cstdio>
#include <string>

namespace {

// Writes animation elements, script functions for named states, a checksum element and lists of
// numbers. The script calls have an order: WriteJSProlog opens the script and defines getSVGDoc,
// WriteJSFunction adds functions that call it, and WriteJSEpilog closes what the prolog opened.
// Client text is encoded by the place it lands in: EscapedId for attribute values, ScriptString
// inside script strings and ScriptName inside identifiers. WriteArray differs from the rest, as it
// fills a string and sends nothing to the sink.
const char* const kAnimationElements[] = {"animate", "set", "animateTransform", nullptr, "a:animateClock", "a:audio"};
const char* const kTransformTypes[] = {"translate", "rotate", "scale", "skewX", "skewY"};

void AppendHex(std::string* out, unsigned char byte, const char* format) {
  // The longest result among the formats used here is five characters, as in "_x2D_". The format
  // has to take one unsigned value.
  char hex[8];
  snprintf(hex, sizeof hex, format, unsigned(byte));
  *out += hex;
}

// Client text inside a double-quoted script string: the quote and the
// backslash escaped, control characters and ">" as \xHH, so that neither
// the string nor the CDATA section around the script can be ended early.
std::string ScriptString(const std::string& text) {
  // The text a"b becomes a\"b, and a greater-than sign becomes \x3E, which breaks up the sequence
  // that would end a CDATA section. Bytes from 0x80 up pass unchanged, so UTF-8 text stays intact.
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == 0x7F || c == '>') {
      AppendHex(&out, c, "\\x%02X");
    } else {
      out += char(c);
    }
  }
  return out;
}

// Client text as part of a script identifier: letters, digits, "_" and "$"
// stay, every other byte becomes _xHH_.
std::string ScriptName(const std::string& text) {
  // "a-b" becomes "a_x2D_b". Bytes are handled one at a time, so a two-byte UTF-8 letter gives two
  // such groups.
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$')
      out += char(c);
    else
      AppendHex(&out, c, "_x%02X_");
  }
  return out;
}

}  // namespace

// ---- animation ----------------------------------------------------------------------------

int32_t SVGWriter::WriteAnimationElements(svgAnimation& list) {
  if (list.items.empty()) return kSVGOutOfRange;
  int32_t result = kSVGNoError;
  char number[32];
  for (const auto& entry : list.items) {
    // Null entries are skipped without affecting the result.
    if (!entry) continue;
    const svgAnimationItem& item = *entry;
    // kind is the index into the table. Kind 3 has no element name and is refused like a kind
    // outside the table.
    const char* name = item.kind >= 0 && item.kind <= 5 ? kAnimationElements[item.kind] : nullptr;
    if (!name) {
      // Items before the refused one are already written and those after it are not; the list is
      // still emptied below.
      result = kSVGOutOfRange;
      break;
    }
    // Every client text of the item is escaped as an attribute value.
    auto text = [&](const std::string& t) { return EscapedId(t); };
    auto attribute = [&](XPString* out, const char* format, const std::string& value) {
      // An empty value leaves the attribute out altogether. The href below does not go through
      // this helper and is written even when empty.
      if (value.empty()) return;
      const XPString escaped = text(value);
      const int n = snprintf(nullptr, 0, format, escaped.CStr());
      std::string s(size_t(n) + 1, '\0');
      snprintf(s.data(), s.size(), format, escaped.CStr());
      out->Append(s.c_str(), n);
    };
    const svgAnimationTiming& timing = item.timing;
    const svgAnimationValues& values = item.values;
    XPString start("<");
    start.Append(name);
    attribute(&start, " id=\"%s\"", item.id);
    start.Append(" xlink:href=\"");
    start.Append(text(item.href));
    start.Append("\" ");
    attribute(&start, "attributeName=\"%s\" ", item.attribute_name);
    // Only animateTransform has a type; an unknown transform type is left out rather than refused.
    if (item.kind == 2 && item.transform_type >= 0 && item.transform_type <= 4) {
      start.Append(" type=\"");
      start.Append(kTransformTypes[item.transform_type]);
      start.Append("\"");
    }
    attribute(&start, "a:attributeNS=\"%s\" ", item.attribute_ns);
    if (item.attribute_type == 0) start.Append("attributeType=\"CSS\" ");
    attribute(&start, " begin=\"%s\"", timing.begin);
    attribute(&start, " dur=\"%s\"", timing.dur);
    attribute(&start, " end=\"%s\"", timing.end);
    attribute(&start, " endActive=\"%s\"", timing.end_active);
    if (timing.restart == 1) start.Append(" restart=\"never\"");
    if (timing.restart == 2) start.Append(" restart=\"whenNotActive\"");
    attribute(&start, " repeatCount=\"%s\"", timing.repeat_count);
    attribute(&start, " repeatDur=\"%s\"", timing.repeat_dur);
    // "set" and "a:animateClock" get no fill attribute here, nor does a fill of 1. Otherwise 0
    // means freeze and every other value means remove.
    if (timing.fill != 1 && item.kind != 1 && item.kind != 4)
      start.Append(timing.fill == 0 ? " fill=\"freeze\"" : " fill=\"remove\"");
    // Other modes, 2 among them, write no calcMode.
    if (values.calc_mode == 0) start.Append(" calcMode=\"discrete\"");
    if (values.calc_mode == 1) start.Append(" calcMode=\"linear\"");
    if (values.calc_mode == 3) start.Append(" calcMode=\"spline\"");
    if (timing.pause != 1) start.Append(timing.pause == 2 ? " a:pause=\"dependents\"" : " a:pause=\"all\"");
    if (timing.timeline != 1) start.Append(" a:timeline=\"independent\"");
    attribute(&start, " from=\"%s\"", values.from);
    attribute(&start, " by=\"%s\"", values.by);
    attribute(&start, " to=\"%s\"", values.to);
    attribute(&start, " onbegin=\"%s\" ", values.onbegin);
    attribute(&start, " onend=\"%s\" ", values.onend);
    attribute(&start, " onrepeat=\"%s\" ", values.onrepeat);
    if (item.additive) start.Append(" additive=\"sum\"");
    if (item.accumulate != 0)
      start.Append(item.accumulate == 1 ? " accumulate=\"accumulate\"" : " accumulate=\"none\"");
    if (item.kind == 5) {
      FormatNumber(item.volume, number, false);
      start.Append(" volume=\"");
      start.Append(number);
      start.Append("\"");
      auto triple = [&](const float v[3], const char* const names[3]) {
        // All or nothing: (0, 0, 0) is left out, but (0, 5, 0) writes all three coordinates, zeros
        // included.
        if (v[0] == 0 && v[1] == 0 && v[2] == 0) return;
        for (int i = 0; i < 3; ++i) {
          FormatNumber(v[i], number, false);
          start.Append(names[i]);
          start.Append(number);
          start.Append("\"");
        }
      };
      static const char* const kPosition[3] = {" x=\"", " y=\"", " z=\""};
      static const char* const kVelocity[3] = {" vx=\"", " vy=\"", " vz=\""};
      triple(item.position, kPosition);
      triple(item.velocity, kVelocity);
    }
    OutputIndentation();
    // The element goes out in pieces, so WriteLineCore can start a new line before a long value
    // list. No piece passes through a format.
    WriteLineCore(start, true);
    struct Values {
      const char* head;
      const std::vector<std::string>* list;
    } lists[] = {{" values=\"", &values.value_list},
                 {" keyTimes=\"", &values.key_times},
                 {" keySplines=\"", &values.key_splines}};
    for (const Values& v : lists) {
      // A list whose first entry is empty is left out, even if later entries have text.
      if (v.list->empty() || v.list->front().empty()) continue;
      XPString joined(v.head);
      for (size_t i = 0; i < v.list->size(); ++i) {
        // The entries "0", "0.5" and "1" give 0;0.5;1. Each is escaped by itself, and the
        // separators are added afterwards.
        if (i) joined.Append(";");
        joined.Append(text((*v.list)[i]));
      }
      joined.Append("\" ");
      WriteLineCore(joined, true);
    }
    WriteLineCore("/>", 2, true);
    OutputNewLine();
  }
  // The items are used up: a second call with the same list returns kSVGOutOfRange.
  list.items.clear();
  return result;
}

// ---- scripts --------------------------------------------------------------------------------

int32_t SVGWriter::WriteJSProlog() {
  // The script block starts at the left margin, whatever was open before.
  depth = 0;
  WriteFormattedLine("%s",
                     "\n<defs>\n<script language=\"JavaScript1.2\"><![CDATA[\nfunction getSVGDoc(node) { if "
                     "(node.getNodeType()==9) return node; else return node.getOwnerDocument(); }");
  return kSVGNoError;
}

int32_t SVGWriter::WriteJSEpilog() {
  // Closes the CDATA section, the script and the definitions in the reverse of the order in which
  // the prolog opened them.
  WriteFormattedLine("%s", "]]></script>\n</defs>\n");
  return kSVGNoError;
}

int32_t SVGWriter::WriteJSFunction(const svgJSStateFunction& f) {
  if (f.name.empty() || f.state.empty()) return kSVGOutOfRange;
  // A state that changes nothing is no error, but no function is written for it.
  if (f.attributes.empty() && f.properties.empty() && f.calls.empty()) return kSVGNoError;
  WriteFormattedLine("function %s_%s(event)\n{\nvar doc = getSVGDoc(event.getTarget());", ScriptName(f.name).c_str(),
                     ScriptName(f.state).c_str());
  // Called functions run first, so this state's own settings are applied after them and win where
  // both set the same attribute. They get the same event and so find the same document.
  for (const auto& call : f.calls) {
    if (!call) continue;
    WriteFormattedLine("%s_%s(event);", ScriptName(call->name).c_str(), ScriptName(call->state).c_str());
  }
  for (const auto& a : f.attributes) {
    if (!a) continue;
    const std::string variable = ScriptName(a->element_id);
    // The id appears in two forms: for "a-b" the variable is e_a_x2D_b, while the lookup uses the
    // real id "a-b". Several entries for one element repeat the declaration, which JavaScript
    // allows for var.
    WriteFormattedLine("var e_%s = doc.getElementById(\"%s\");", variable.c_str(), ScriptString(a->element_id).c_str());
    WriteFormattedLine("e_%s.setAttribute(\"%s\",\"%s\");", variable.c_str(), ScriptString(a->attribute).c_str(),
                       ScriptString(a->value).c_str());
  }
  for (const auto& p : f.properties) {
    if (!p) continue;
    const std::string variable = ScriptName(p->element_id);
    // The s_ prefix keeps the style variable apart from the e_ variable of the same element.
    WriteFormattedLine("var s_%s = doc.getElementById(\"%s\").getStyle();", variable.c_str(),
                       ScriptString(p->element_id).c_str());
    WriteFormattedLine("s_%s.setProperty(\"%s\",\"%s\");", variable.c_str(), ScriptString(p->property).c_str(),
                       ScriptString(p->value).c_str());
  }
  WriteFormattedLine("%s", "}");
  return kSVGNoError;
}

// ---- checksum and arrays ----------------------------------------------------------------

int32_t SVGWriter::WriteCheckSum(const uint8_t bytes[16], const SVGElementAttributes* attributes) {
  if (!bytes) return kSVGOutOfRange;
  XPString common, style;
  AppendElementAttributes(&common, attributes, true, true);
  PrepareStyleString(&style, false);
  std::string text = "<a:checkSum ";
  text += common.CStr();
  text += style.CStr();
  // Sets the checksum value off from whatever attributes were added before it.
  if (!common.Empty() || !style.Empty()) text += " ";
  text += "a:checkSumValue=\"";
  // Sixteen bytes give 32 upper-case digits; the two-digit format keeps leading zeros, so 0x0A
  // becomes "0A".
  for (int i = 0; i < 16; ++i) AppendHex(&text, bytes[i], "%02X");
  text += "\" />";
  WriteFormattedLine("%s", text.c_str());
  return kSVGNoError;
}

int32_t SVGWriter::WriteArray(XPString* out, const float* values, int32_t count) {
  if (!out || !values || count < 1) return kSVGOutOfRange;
  // Cleared only after the checks, so a refused call leaves the caller's text as it was.
  out->Clear();
  char number[32];
  for (int32_t i = 0; i < count; ++i) {
    // Separators stand only between numbers: 0, 0.5 and 1 are joined by two semicolons, and a
    // single value has none.
    if (i) out->Append(";");
    FormatNumber(values[i], number, true);
    out->Append(number);
  }
  return kSVGNoError;
}
