// The font block of the root element (compact fonts in CSS rules, SVG fonts
// inline or in files beside the document) and the font-face elements.
#include "svgwriter/SVGKeywords.h"
#include "svgwriter/SVGWriter.h"

#include "SVGEngine.h"

#include <svgmodel/SVGText.h>
#include <svgmodel/SubsetFont.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A family inside a single-quoted CSS string: a backslash before "'" and
// "\"; the ">" of "]]>" as a CSS escape, so that a CDATA block holds.
XPString CSSString(const XPString& family) {
  XPString out;
  const char* p = family.CStr();
  const uint32_t n = family.Length();
  for (uint32_t i = 0; i < n; ++i) {
    // The backslash goes in first and the character itself follows below, so "a'b" becomes "a\'b".
    if (p[i] == '\'' || p[i] == '\\') out.Append('\\');
    // The two preceding characters are read from the input, not from the output. All six hex
    // digits are written because a shorter escape would swallow a following hex digit: "]]>A"
    // becomes "]]\00003EA", which CSS reads as ">" and "A".
    if (p[i] == '>' && i >= 2 && p[i - 1] == ']' && p[i - 2] == ']') {
      out.Append("\\00003E");
      continue;
    }
    out.Append(p[i]);
  }
  return out;
}

// A compact font's own name may hold only printable ASCII without blanks
// and the delimiters "[](){}<>/%" (the CSS rule names the family itself).
XPString CompactFontName(const XPString& family) {
  XPString out;
  for (const char* p = family.CStr(); *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    // The range test also drops all bytes of a UTF-8 sequence, since these lie above 126. "My Font
    // (1)" becomes "MyFont1".
    if (c < 33 || c > 126 || std::strchr("[](){}<>/%", c)) continue;
    out.Append(char(c));
  }
  // A name made up only of dropped characters, such as one in a non-Latin script, still needs some
  // text.
  if (out.Empty()) out = "Font";
  return out;
}

}  // namespace

// The declaration ends in a semicolon, so another one can follow directly, as src does in the
// @font-face rule.
XPString SVGFontFamilyDeclaration(const XPString& family) {
  XPString d("font-family:'");
  d.Append(CSSString(family));
  d.Append("';");
  return d;
}

// Null when there is no style array, no font list or no current font; callers have to test for it.
FontEntry* SVGWriter::CurrentFontEntry() const {
  if (!styleArray) return nullptr;
  CSVGFontList* list = styleArray->FontListIfAny();
  return list ? list->CurrentFontIfAny() : nullptr;
}

// Writes the data as the inside of a quoted CSS string. The caller must have set indentationChar
// and newLineChar to 0, as WriteFontFaces does, because a bare line break or indentation would end
// up in the string.
void SVGWriter::WriteBase64Lines(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::vector<char> text;
  // 570 bytes give 760 characters, exactly ten lines of 76. As 570 is also a multiple of 3, only
  // the last piece can carry "=" padding, which must not occur in the middle of the data.
  for (size_t at = 0; at < size; at += 570) {
    const size_t piece = std::min<size_t>(570, size - at);
    // The first call has no buffer and only measures; the second one encodes.
    const uint32_t need = Base64Encode(bytes + at, piece, nullptr, 0, 76, true);
    text.resize(need + 1);
    const uint32_t n = Base64Encode(bytes + at, piece, text.data(), text.size(), 76, true);
    std::string line(text.data(), n);
    // Every 76th character is followed by a continuation, the piece's last
    // one too, so that the next piece goes on in the same string.
    if (((piece + 2) / 3 * 4) % 76 == 0) line.append("\\\n");
    WriteLine(line.c_str(), int32_t(line.size()));
  }
}

// Embeds each font of the list that has a font object. A failure does not stop the loop: the
// remaining fonts are still written, and the last error is returned.
int32_t SVGWriter::WriteFontFaces() {
  CSVGFontList* list = styleArray ? styleArray->FontListIfAny() : nullptr;
  if (!list || list->FontCount() == 0 || options.font_embedding == 1) return kSVGNoError;
  const bool svgFonts = options.svg_fonts == 1;
  // Compact fonts are CSS rules and need a style element around them; SVG fonts are elements
  // themselves. The CDATA section spares the rules XML escaping, which is why CSSString breaks up
  // "]]>".
  if (!svgFonts) {
    WriteLine("<style type=\"text/css\">");
    WriteLine("<![CDATA[");
  }
  int32_t result = kSVGNoError;
  XPString folder;
  SplitOutputPath(&folder, nullptr);
  for (int32_t i = 0; i < list->FontCount(); ++i) {
    FontEntry& entry = *list->FontAt(i);
    if (!entry.font.Get()) continue;
    SubsetFont job(entry.font.Get(), int32_t(entry.optionWord), svgFonts ? 1 : 0);
    const int32_t mode = options.font_embedding;
    // This count goes only into the file name. 255 stays for mode 7, where no glyph list is set.
    uint32_t count = 255;
    if (mode == 3 || mode == 5) {
      // Modes 3 and 5 embed the built-in characters in place of the glyphs used. The list is
      // copied before it is cleared, to check afterwards whether the built-in set covers it.
      const std::vector<uint32_t> used = entry.GlyphList();
      entry.ClearGlyphList();
      entry.AddBuiltInCharacters(mode);
      if (!used.empty()) {
        const int32_t covers = entry.GlyphListCovers(used);
        // A gap in the coverage is reported to the caller, but the font is embedded all the same.
        if (covers != kSVGNoError) result = covers;
      }
    } else if (mode == 4 || mode == 6) {
      // Here the built-in characters are added to the glyphs already in use, so no coverage check
      // is needed.
      entry.AddBuiltInCharacters(mode);
    }
    if (mode != 7) {
      job.SetGlyphList(entry.GlyphKeyArray(), entry.GlyphCount());
      count = uint32_t(entry.GlyphCount());
    }
    const XPString fileName = FontFileName(outputPath.CStr(), entry.name.CStr(), count, svgFonts ? "svg" : "cef");
    XPString filePath(folder);
    filePath.Append(fileName);
    const bool toFile = options.font_location == 2;
    // Must live until MakeSubset has run, since job.fontName only points into it.
    const XPString compactName = CompactFontName(entry.name);
    job.fontName = svgFonts ? entry.name.CStr() : compactName.CStr();
    const size_t suffix = std::strlen(kSVGVerticalSuffix);
    // The length is compared first, so that a name shorter than the suffix does not give a pointer
    // before its start.
    job.vertical = entry.name.Length() >= suffix &&
                   std::strcmp(entry.name.CStr() + entry.name.Length() - suffix, kSVGVerticalSuffix) == 0;
    if (toFile) job.outputPath = filePath.CStr();
    // The driver asks the translator for the Unicode values of glyphs.
    try {
      svgengine::Call(&KUX_NS::GetTypewellTranslatorProcs, KUX_NS::TypewellTranslator::kNewTranslator, &job.translator,
                      entry.Encoding(), entry.font.Get());
    } catch (const KUX_NS::CKuxError&) {
      // A font without a translator is still tried; the error is not passed on.
      job.translator = nullptr;
    }
    const int32_t made = job.MakeSubset();
    // Skipping here keeps a rule or element from being written for a font that was not made.
    if (made != 0) {
      result = made;
      continue;
    }
    // A font in its own file needs only a font-face element pointing to it. The reference uses the
    // bare file name, without the folder, because the file lies beside the document.
    if (svgFonts && toFile) {
      XPString family;
      EscapeAttributeValue(entry.name, &family, 0xFF);
      WriteFormattedLine("<font-face font-family=\"%s\">", family.CStr());
      ++depth;
      WriteLine("<font-face-src>");
      ++depth;
      WriteFormattedLine("<font-face-uri xlink:href=\"%s\"/>", fileName.CStr());
      --depth;
      WriteLine("</font-face-src>");
      --depth;
      WriteLine("</font-face>");
    } else if (svgFonts) {
      // The subset is finished SVG markup already, so it is copied without escaping.
      WriteLineCore(job.output.buffer, int32_t(job.output.end), true);
    } else {
      const XPString d = SVGFontFamilyDeclaration(entry.name);
      if (toFile) {
        WriteFormattedLine("@font-face{%ssrc:url(%s)}", d.CStr(), fileName.CStr());
      } else {
        // Both characters are switched off while the data string is open; the only line breaks in
        // it are the backslash continuations.
        const char savedIndentation = indentationChar;
        const char savedNewLine = newLineChar;
        indentationChar = 0;
        newLineChar = 0;
        WriteFormattedLine("@font-face{%ssrc:url(\"data:;base64,\\\n", d.CStr());
        WriteBase64Lines(job.output.buffer, job.output.end);
        // The line end comes back before the closing text, so that the rule ends its line.
        // Indentation comes back after it, since that text still begins inside the string.
        newLineChar = savedNewLine;
        WriteLine("\")}");
        indentationChar = savedIndentation;
      }
    }
  }
  if (!svgFonts) {
    WriteLine("]]>");
    WriteLine("</style>");
  }
  return result;
}

// ---- font-face elements --------------------------------------------------------------

namespace {
// Zero counts as "not set" and writes nothing, so a real value of zero cannot be expressed through
// the descriptor.
void Number(const SVGWriter& w, XPString* out, const char* format, float value) {
  if (value == 0) return;
  char n[32];
  w.FormatNumber(value, n, true);
  char text[96];
  snprintf(text, sizeof text, format, n);
  out->Append(text);
}
}  // namespace

// Opens the element and raises the depth; EndFontFace must follow to undo both. Descriptor values
// are first collected in decl and then escaped as a whole.
int32_t SVGWriter::BeginFontFace(const SVGFontDescriptor& d, const SVGElementAttributes* attributes) {
  XPString start("<font-face ");
  XPString block;
  AppendElementAttributes(&block, attributes, false, true);
  start.Append(block);
  PrepareStyleString(&start, false);
  XPString decl;
  // A code outside low to high, or an empty table entry, writes no declaration. Most tables start
  // at 1, which leaves 0 for "not set"; script and technology start at 0, so there 0 is a value
  // that gets written.
  auto keyword = [&](const char* format, const SVGKeywordTable& table, int32_t code, int32_t low, int32_t high) {
    if (code < low || code > high || table[code].Empty()) return;
    char text[96];
    snprintf(text, sizeof text, format, table[code].CStr());
    decl.Append(text);
  };
  keyword("font-style:%s;", kSVGFontStyle, d.fontStyle, 1, 3);
  if (d.fontVariant == 1) decl.Append("font-variant:small-caps;");
  keyword("font-weight:%s;", kSVGFontWeight, d.fontWeight, 1, 10);
  keyword("font-stretch:%s;", kSVGFontStretch, d.fontStretch, 1, 9);
  // One nonzero corner is enough to write all four, joined by commas and each with its own unit.
  // With unit 0, the values 0, -200, 1000 and 800 give "bbox:0,-200,1000,800;".
  if (d.bbox[0] != 0 || d.bbox[1] != 0 || d.bbox[2] != 0 || d.bbox[3] != 0) {
    decl.Append("bbox:");
    for (int k = 0; k < 4; ++k) {
      char n[32];
      FormatNumber(d.bbox[k], n, false);
      if (k) decl.Append(",");
      decl.Append(n);
      decl.Append(GetLengthUnitText(d.bboxUnits[k]));
    }
    decl.Append(";");
  }
  const std::pair<const char*, float> floats[] = {
      {"font-size:%s;", d.fontSize},
      {"units-per-em:%s;", d.unitsPerEm},
      {"stem-v:%s;", d.stemV},
      {"stem-h:%s;", d.stemH},
      {"slope:%s;", d.slope},
      {"cap-height:%s;", d.capHeight},
      {"x-height:%s;", d.xHeight},
      {"accentHeight:%s;", d.accentHeight},
      {"ascent:%s;", d.ascent},
      {"descent:%s;", d.descent},
      {"ideographic:%s;", d.ideographic},
      {"alphabetic:%s;", d.alphabetic},
      {"mathematical:%s;", d.mathematical},
      {"hanging:%s;", d.hanging},
      {"v-ideographic:%s;", d.vIdeographic},
      {"v-alphabetic:%s;", d.vAlphabetic},
      {"v-mathematical:%s;", d.vMathematical},
      {"v-hanging:%s;", d.vHanging},
      {"underline-position:%s;", d.underlinePosition},
      {"underline-thickness:%s;", d.underlineThickness},
      {"strikethrough-position:%s;", d.strikethroughPosition},
      {"strikethrough-thickness:%s;", d.strikethroughThickness},
      {"overline-position:%s;", d.overlinePosition},
      {"overline-thickness:%s;", d.overlineThickness},
  };
  for (const auto& [format, value] : floats) Number(*this, &decl, format, value);
  keyword("tollan-font-script:%s;", kSVGFontScript, d.fontScript, 0, 4);
  keyword("tollan-font-technology:%s;", kSVGFontTechnology, d.fontTechnology, 0, 3);
  keyword("tollan-font-synthetic:%s;", kSVGSyntheticFontStyle, d.synthetic, 1, 2);
  // The descriptor's declarations go into a style attribute of their own.
  if (!decl.Empty()) {
    XPString escaped;
    EscapeAttributeValue(decl, &escaped, 0xFF);
    start.Append(" style=\"");
    start.Append(escaped);
    start.Append("\"");
  }
  WriteFormattedLine("%s>", start.CStr());
  ++depth;
  // Reloads the saved styles and references without popping them. The result is ignored, as an
  // empty stack is no error here.
  GetTopStackState();
  return kSVGNoError;
}

int32_t SVGWriter::EndFontFace() {
  --depth;
  WriteFormattedLine("</%s>", "font-face");
  return kSVGNoError;
}

namespace {
// Leaves the tag open, so that the caller can end it with ">" or "/>".
XPString FontFaceStart(SVGWriter& w, const char* name, const SVGElementAttributes* attributes) {
  XPString start("<");
  start.Append(name);
  start.Append(" ");
  XPString block;
  w.AppendElementAttributes(&block, attributes, false, true);
  start.Append(block);
  w.PrepareStyleString(&start, false);
  return start;
}
}  // namespace

int32_t SVGWriter::WriteFontFaceSrc(const XPString& text, const SVGElementAttributes* attributes) {
  return WriteFontFaceSrc(text.CStr(), int32_t(text.Length()), attributes);
}

int32_t SVGWriter::WriteFontFaceUri(const SVGElementAttributes* attributes) {
  XPString start = FontFaceStart(*this, "font-face-uri", attributes);
  WriteFormattedLine("%s/>", start.CStr());
  return kSVGNoError;
}

namespace {
// Null bytes write an element without content.
void FontFaceChild(SVGWriter& w, const char* name, const char* bytes, int32_t length,
                   const SVGElementAttributes* attributes) {
  XPString start = FontFaceStart(w, name, attributes);
  w.WriteFormattedLine("%s>", start.CStr());
  w.SetDepth(w.Depth() + 1);
  if (bytes) w.WriteCData(bytes, length);
  w.WriteFormattedLine("</%s>", name);
  w.SetDepth(w.Depth() - 1);
}
}  // namespace

int32_t SVGWriter::WriteFontFaceSrc(const char* bytes, int32_t length, const SVGElementAttributes* attributes) {
  // Null becomes an empty string here, so WriteCData is called in any case; the name and format
  // elements skip it for null.
  FontFaceChild(*this, "font-face-src", bytes ? bytes : "", bytes ? length : 0, attributes);
  return kSVGNoError;
}

int32_t SVGWriter::WriteFontFaceName(const char* bytes, int32_t length, const SVGElementAttributes* attributes) {
  FontFaceChild(*this, "font-face-name", bytes, length, attributes);
  return kSVGNoError;
}

int32_t SVGWriter::WriteFontFaceName(const XPString* text, const SVGElementAttributes* attributes) {
  return WriteFontFaceName(text ? text->CStr() : nullptr, text ? int32_t(text->Length()) : 0, attributes);
}

int32_t SVGWriter::WriteFontFaceFormat(const char* bytes, int32_t length, const SVGElementAttributes* attributes) {
  FontFaceChild(*this, "font-face-format", bytes, length, attributes);
  return kSVGNoError;
}

int32_t SVGWriter::WriteFontFaceFormat(const XPString* text, const SVGElementAttributes* attributes) {
  return WriteFontFaceFormat(text ? text->CStr() : nullptr, text ? int32_t(text->Length()) : 0, attributes);
}
