// Element style text and where it goes: a style attribute, entities of the
// DOCTYPE, classes of a style sheet, or presentation attributes.
#include "svgwriter/SVGWriter.h"

#include <cstdio>
#include <string>

namespace {
// Builds the style part of a start tag from the path and text state, and places it as
// options.style_placement directs. BuildStyleTexts makes up to five texts, swaps those found in
// the style array for names, and joins the rest as plain declarations. PrepareStyleString wraps
// the result in class and style attributes, and for placement 4 ConvertStyleToAttributes splits it
// into one attribute per property. WriteStyleSheet writes the rules that the class names of
// placement 3 point to, so both sides must number styles alike.
void AppendSeparated(XPString* target, const XPString& piece) {
  if (piece.Empty()) return;
  if (!target->Empty()) target->Append(" ");
  target->Append(piece);
}
}  // namespace

// Swaps a text for its name only when the array holds that exact text. A text at index 3 is
// cleared and named "st3"; one that is not found stays as it is, with no name, and is written in
// place.
void SVGWriter::NameSharedStyle(XPString* text, XPString* name) const {
  if (!styleArray || (options.style_placement != 2 && options.style_placement != 3) || !text || !name) return;
  const int32_t n = styleArray->StyleIndex(*text);
  if (n == -1) return;
  text->Clear();
  char number[16];
  snprintf(number, sizeof number, "st%d", int(n));
  *name = number;
}

// Placement 2 refers to an entity, so "st3" becomes "&st3;". A class name is used bare.
XPString SVGWriter::StyleReference(const XPString& name) const {
  if (options.style_placement != 2) return name;
  XPString r("&");
  r.Append(name);
  r.Append(";");
  return r;
}

void SVGWriter::BuildStyleTexts(XPString* classText, XPString* styleText, bool withText) {
  XPString texts[5], names[5];
  PreparePathStyleStringSingle(&texts[0]);
  if (withText) {
    CurrentFaceStyleString(&texts[1]);
    CurrentCharStyleString(&texts[2]);
    CurrentParaStyleString(&texts[3]);
    BuildTextExtrasString(&texts[4]);
  }
  // Must run before the loops below: it empties each text that received a name, so that a shared
  // style is not written a second time in full.
  for (int i = 0; i < 5; ++i) NameSharedStyle(&texts[i], &names[i]);
  // Only placement 3 separates the two outputs. There, with the path text shared as st0 and the
  // character text not shared, the class text is "st0" and the style text holds the character
  // declarations.
  XPString* target = options.style_placement == 3 ? classText : styleText;
  for (const XPString& name : names)
    if (!name.Empty()) AppendSeparated(target, StyleReference(name));
  for (const XPString& text : texts) {
    if (text.Empty()) continue;
    // Client text (families, ids, spacing) is escaped where it is placed;
    // the references before it stay as they are. Presentation attributes
    // escape each value when they are made.
    XPString placed;
    if (options.style_placement == 4)
      placed = text;
    else
      EscapeAttributeValue(text, &placed, 0xFF);
    AppendSeparated(styleText, placed);
  }
}

// Appends to out without clearing it. Each attribute brings its own leading space, so the result
// can follow an element name directly, and an empty style adds nothing.
int32_t SVGWriter::PrepareStyleString(XPString* out, bool withText) {
  if (!out) return kSVGNoError;
  XPString classText, styleText;
  BuildStyleTexts(&classText, &styleText, withText);
  XPString piece;
  if (!classText.Empty()) {
    piece.Append(" class=\"");
    piece.Append(classText);
    piece.Append("\"");
  }
  if (!styleText.Empty()) {
    piece.Append(" style=\"");
    piece.Append(styleText);
    piece.Append("\"");
  }
  // Only this element's own style text is turned into attributes.
  if (options.style_placement == 4) ConvertStyleToAttributes(&piece);
  out->Append(piece);
  return kSVGNoError;
}

// Turns declarations inside the first quoted value into attributes: style="fill:none;opacity:0.5;"
// becomes fill="none" opacity="0.5". Text without a quote is left unchanged.
void SVGWriter::ConvertStyleToAttributes(XPString* text) const {
  if (!text || text->Empty()) return;
  const std::string t(text->CStr(), text->Length());
  const size_t quote = t.find('"');
  if (quote == std::string::npos) return;
  XPString r(" ");
  size_t p = quote + 1;
  // The closing quote is taken by position, not searched for, so quotes inside a value do not end
  // the scan.
  const size_t last = t.size() - 1;
  for (size_t c = t.find(':', p); c != std::string::npos; c = t.find(':', p)) {
    std::string name = t.substr(p, c - p);
    size_t e = t.find(';', c + 1);
    if (e == std::string::npos) e = last;
    const std::string value = t.substr(c + 1, e > c + 1 ? e - c - 1 : 0);
    const size_t ext = name.find("tollan-");
    // Extension properties move to the "a" prefix: tollan-knockout becomes a:tollan-knockout.
    if (ext != std::string::npos) name = " a:" + name.substr(ext);
    r.Append(name.c_str(), int32_t(name.size()));
    r.Append("=\"");
    XPString escaped;
    EscapeAttributeValue(XPString(value.c_str(), int32_t(value.size())), &escaped, 0xFF);
    r.Append(escaped);
    r.Append("\"");
    p = e + 1;
    if (p >= last) break;
    // Joined texts already have a space between them, which stays at the front of the next name; a
    // separator is added only where there is none.
    if (t[p] != ' ') r.Append(" ");
  }
  *text = r;
}

void SVGWriter::WriteStyleSheet() {
  if (options.style_placement != 3 || !styleArray || styleArray->StyleCount() <= 0) return;
  WriteLine("<style type=\"text/css\">");
  WriteLine("<![CDATA[");
  ++depth;
  for (int32_t n = 0; n < styleArray->StyleCount(); ++n) {
    // A "]]>" in a text is split across two sections.
    const std::string text(styleArray->StyleAt(n).CStr());
    std::string safe;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text.compare(i, 3, "]]>") == 0) {
        safe += "]]]]><![CDATA[>";
        // Together with the loop's own step this passes all three characters. The text "a]]>b"
        // comes out as "a]]]]><![CDATA[>b".
        i += 2;
        continue;
      }
      safe += text[i];
    }
    // The name must match the one NameSharedStyle makes from the same index.
    WriteFormattedLine(".%s%d{%s}", "st", int(n), safe.c_str());
  }
  --depth;
  WriteLine("]]>");
  WriteLine("</style>");
}

int32_t SVGWriter::BeginStyle() { return kSVGNoError; }
int32_t SVGWriter::EndStyle() { return kSVGNoError; }
