// Text elements, spans and breaks, and text output turned into the
// document's encoding, escaped and recorded glyph by glyph.
#include "svgwriter/SVGWriter.h"

#include "SVGEngine.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using KUX_NS::YWObject;

namespace {
// Opens and closes text elements and spans, and turns client text into escaped output while noting
// which characters each font uses. BeginText saves the line limit and writing mode, spans start
// from that writing mode, and EndText puts the line limit back, so begin and end calls must pair
// up. TextOut takes bytes and TextOutW takes UTF-16 units. With encoding 3 both end in
// WriteUnitsUTF16; otherwise they go through the escaping methods and WriteLineCore.
constexpr int32_t kTextLineLength = 10000000;

bool IsMarkup(char16_t u) { return u == '"' || u == '&' || u == '\'' || u == '<' || u == '>'; }
// Call this only for a character IsMarkup accepts, because anything unlisted falls through to
// "&gt;".
const char* EntityText(char16_t u) {
  switch (u) {
    case '"': return "&quot;";
    case '&': return "&amp;";
    case '\'': return "&apos;";
    case '<': return "&lt;";
    default: return "&gt;";
  }
}
}  // namespace

bool SVGWriter::RecordsGlyphs() const { return options.font_embedding != 1 && options.font_embedding != 7; }

// Converts through the font's encoding when there is one, and otherwise widens each byte. On
// success with input, units holds exactly the converted text without a terminator.
int32_t SVGWriter::ConvertTextToUnits(const char* bytes, int32_t length, FontEntry* font,
                                      std::vector<char16_t>* units) {
  // One unit more than the input length, so a terminator fits behind the text. The engine is told
  // of 2 * length bytes, which leaves that extra unit out.
  units->assign(size_t(length > 0 ? length : 0) + 1, 0);
  if (length <= 0 || !bytes) {
    units->assign(1, 0);
    return kSVGNoError;
  }
  YWObject encoding = nullptr;
  if (font && font->font.Get()) {
    try {
      encoding = font->Encoding();
      if (encoding) {
        int32_t written = 0;
        svgengine::Call(&KUX_NS::GetTypewellUniSupportProcs, KUX_NS::TypewellUniSupport::kConvertUTF, encoding,
                        reinterpret_cast<const uint8_t*>(bytes), length, units->data(), int32_t(2 * length), &written);
        // The engine reports bytes, and two make a unit; an odd count rounds up, so 7 bytes count
        // as 4 units.
        const int32_t count = (written + 1) / 2;
        if (count <= 0) {
          units->assign(1, 0);
          return 4;  // nothing converted; callers ignore it
        }
        units->resize(size_t(count) + 1);
        (*units)[size_t(count)] = 0;
        ReplaceControlCharacters(units->data(), count);
        units->pop_back();
        return kSVGNoError;
      }
    } catch (const KUX_NS::CKuxError&) {
      // A conversion the engine fails writes nothing.
      units->assign(1, 0);
      return 4;
    }
  }
  // The cast to unsigned char stops sign extension: byte 0xE9 becomes U+00E9 and not 0xFFE9.
  for (int32_t i = 0; i < length; ++i) (*units)[size_t(i)] = char16_t(static_cast<unsigned char>(bytes[i]));
  ReplaceControlCharacters(units->data(), length);
  units->pop_back();
  return kSVGNoError;
}

int32_t SVGWriter::BeginTextPath(const SVGElementAttributes* attributes) {
  XPString common, style;
  AppendElementAttributes(&common, attributes, false, true);
  PrepareStyleString(&style, true);
  OutputNewLine();
  // Depth rises once before the tag and once after it. EndTextPath lowers it in the same two
  // steps, which puts the end tag at the depth of the start tag.
  ++depth;
  WriteFormattedLine("<%s%s%s>", "textPath", common.CStr(), style.CStr());
  ++depth;
  return kSVGNoError;
}

int32_t SVGWriter::EndTextPath() {
  --depth;
  WriteFormattedLine("</%s>", "textPath");
  --depth;
  return kSVGNoError;
}

int32_t SVGWriter::BeginText(const SVGElementAttributes* attributes, float x, float y) {
  currentPoint = SVGPoint(x, y);
  XPString common, style;
  AppendElementAttributes(&common, attributes, true, true);
  PrepareStyleString(&style, true);
  // The tag is written without a line end, since white space after it would become part of the
  // text.
  OutputIndentation();
  WriteFormatted("<%s%s%s>", "text", common.CStr(), style.CStr());
  // There is one slot for each saved value, so text elements cannot be nested.
  savedMaxCharsPerLine = maxCharsPerLine;
  savedWritingMode = textStyle.writing_mode;
  // A very high limit keeps the writer from breaking lines inside text, where a break would count
  // as content.
  maxCharsPerLine = kTextLineLength;
  // Comes after the style text is prepared and is matched by the Restore in EndText.
  Save();
  return kSVGNoError;
}

int32_t SVGWriter::EndText() {
  Restore();
  GetTopStackState();
  WriteFormatted("</%s>", "text");
  OutputNewLine();
  maxCharsPerLine = savedMaxCharsPerLine;
  return kSVGNoError;
}

int32_t SVGWriter::BeginTextSpan(const SVGElementAttributes* attributes, float x, float y, float dy, float dx,
                                 float rotate) {
  // The value 3 asks for both x and y; the offsets and rotation add their bits only when not zero.
  // A dy of 2 alone gives 7.
  int32_t flags = 3;
  if (dy != 0) flags |= 4;
  if (dx != 0) flags |= 8;
  if (rotate != 0) flags |= 16;
  return BeginTSpan(attributes, flags, x, y, dy, dx, rotate);
}

// Flags choose the attributes: 1 for x, 2 for y, 4 for dy, 8 for dx and 16 for rotate. Note that
// dy comes before dx in the parameters.
int32_t SVGWriter::BeginTSpan(const SVGElementAttributes* attributes, int32_t flags, float x, float y, float dy,
                              float dx, float rotate) {
  char ndy[32] = "", ndx[32] = "", nrot[32] = "";
  if (dy != 0) FormatNumber(dy, ndy, false);
  if (dx != 0) FormatNumber(dx, ndx, false);
  if (rotate != 0) FormatNumber(rotate, nrot, false);
  XPString start;
  char number[32];
  if (flags & 1) {
    FormatNumber(x, number, false);
    start.Append(" x=\"");
    start.Append(number);
    start.Append("\"");
  }
  if (flags & 2) {
    FormatNumber(y, number, false);
    start.Append(" y=\"");
    start.Append(number);
    start.Append("\"");
  }
  AppendElementAttributes(&start, attributes, false, false);
  // A transform set before a span is dropped, not written.
  pendingTransform.SetIdentity();
  currentPoint = SVGPoint(x, y);
  // Each span starts from the writing mode in force at BeginText, so a mode set between spans does
  // not carry into the next one.
  textStyle.writing_mode = savedWritingMode;
  XPString style;
  PrepareStyleString(&style, true);
  std::string text = "<tspan";
  text += start.CStr();
  text += style.CStr();
  if (flags & 4) text += std::string(" dy=\"") + ndy + "\"";
  if (flags & 8) text += std::string(" dx=\"") + ndx + "\"";
  if (flags & 16) text += std::string(" rotate=\"") + nrot + "\"";
  text += ">";
  // Written without a line end, so no stray space appears between spans. EndTextSpan does the
  // same.
  WriteLineCore(text.c_str(), int32_t(text.size()), true);
  maxCharsPerLine = kTextLineLength;
  Save();
  return kSVGNoError;
}

int32_t SVGWriter::EndTextSpan() {
  Restore();
  GetTopStackState();
  char text[16];
  const int n = snprintf(text, sizeof text, "</%s>", "tspan");
  WriteLineCore(text, n, true);
  return kSVGNoError;
}

int32_t SVGWriter::TBreak(const SVGElementAttributes* attributes) {
  XPString common, style;
  AppendElementAttributes(&common, attributes, false, true);
  PrepareStyleString(&style, true);
  WriteFormattedLine("<tbreak%s%s>", common.CStr(), style.CStr());
  return kSVGNoError;
}

void SVGWriter::WriteUnitsUTF16(const char16_t* units, int32_t count, bool replaceLoneSurrogates) {
  std::u16string text;
  text.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    char16_t u = units[i];
    if (IsMarkup(u)) {
      for (const char* e = EntityText(u); *e; ++e) text.push_back(char16_t(*e));
      continue;
    }
    // A high surrogate followed by a low one is copied as a pair, and the index steps over the
    // second half so it is not mistaken for a lone one. Any other surrogate becomes U+FFFD.
    if (replaceLoneSurrogates && u >= 0xD800 && u <= 0xDFFF) {
      const bool pairHigh = u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
      if (pairHigh) {
        text.push_back(u);
        text.push_back(units[++i]);
        continue;
      }
      u = 0xFFFD;
    }
    text.push_back(u);
  }
  // The length is in bytes, two for each unit.
  WriteLineCore(reinterpret_cast<const char*>(text.data()), int32_t(text.size() * 2), false);
}

int32_t SVGWriter::TextOut(const char* bytes, int32_t length) {
  if (!bytes || length <= 0) return kSVGNoError;
  const bool vertical = textStyle.writing_mode == 2 || textStyle.writing_mode == 5;
  FontEntry* font = CurrentFontEntry();
  if (options.encoding == 3) {
    std::vector<char16_t> units;
    ConvertTextToUnits(bytes, length, font, &units);
    // Uses are recorded from the units before escaping, so an ampersand counts as itself and not
    // as the letters of its entity.
    if (font && RecordsGlyphs())
      for (char16_t u : units) font->RecordGlyphUse(u, vertical);
    WriteUnitsUTF16(units.data(), int32_t(units.size()), false);
    return kSVGNoError;
  }
  XPString out;
  EscapeText(bytes, length, &out, font, vertical);
  WriteLineCore(out, true);
  return kSVGNoError;
}

int32_t SVGWriter::TextOutW(const char16_t* units, int32_t count) {
  if (!units || count <= 0) return kSVGNoError;
  const bool vertical = textStyle.writing_mode == 2 || textStyle.writing_mode == 5;
  FontEntry* font = CurrentFontEntry();
  if (options.encoding == 3) {
    if (font && RecordsGlyphs())
      for (int32_t i = 0; i < count; ++i) font->RecordGlyphUse(units[i], vertical);
    WriteUnitsUTF16(units, count, true);
    return kSVGNoError;
  }
  XPString out;
  EscapeUnits(units, count, &out, font, vertical);
  WriteLineCore(out, true);
  return kSVGNoError;
}

float SVGWriter::GetCurrentSpacingWidth() {
  FontEntry* entry = CurrentFontEntry();
  if (!entry || !entry->font.Get()) return 0;
  // Zero stands for "not measured yet", so a font whose space really has no width is measured
  // again on each call.
  if (entry->spaceWidth != 0) return entry->spaceWidth;
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  SVGEngineRef instance;
  svgengine::Call(&KUX_NS::GetTypewellFontInstanceProcs, KUX_NS::TypewellFontInstance::kNewFontInstance, instance.Out(),
                  entry->font.Get(), identity, int32_t(0), YWObject(nullptr), static_cast<const float*>(nullptr),
                  int32_t(0), int32_t(0));
  // The space is passed as one UTF-16 unit, hence the length of two bytes in the glyph lookup.
  const char16_t space = u' ';
  int32_t glyph = 0, used = 0;
  YWObject mapped = nullptr;
  svgengine::Call(&KUX_NS::GetTypewellFontInstanceProcs, KUX_NS::TypewellFontInstance::kGetGlyphID, instance.Get(),
                  reinterpret_cast<const uint8_t*>(&space), int32_t(2), &glyph, &used, &mapped);
  SVGEngineRef heldMapped(mapped, true);
  float x = 0, y = 0;
  svgengine::Call(&KUX_NS::GetTypewellFontInstanceProcs, KUX_NS::TypewellFontInstance::kGetWidth, instance.Get(), glyph,
                  &x, &y);
  entry->spaceWidth = x;
  return x;
}
