// Generic elements, comments, CDATA, the escaping of markup characters and
// the mapping between arbitrary text and XML names.
#include "svgwriter/SVGWriter.h"

#include <svgmodel/SVGText.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {
// Writes elements of any name, comments and CDATA, and makes client text fit to stand in markup.
// BeginElement and BeginElementWithAttributes push the name on openElements, and EndElement pops
// it for the end tag. Attribute values go through EscapeAttributeValue, which works on bytes with
// a mask of entities, while comment text goes through EscapeText or EscapeUnits, which work on
// UTF-16 units. Both routes turn characters beyond ASCII into numeric references when
// options.encoding is 1. GetXMLNameFromString and GetXMLStringFromName convert between free text
// and names by means of _xHHHH_ escapes.
bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Uppercase hex without padding: 0xE9 gives "&#xE9;". Even a full 32-bit value needs only 12
// characters and the terminator, so 16 bytes suffice.
void AppendHexEscape(XPString* out, unsigned value) {
  char text[16];
  snprintf(text, sizeof text, "&#x%X;", value);
  out->Append(text);
}
}  // namespace

namespace {
// The order is that of event_scripts, since AppendElementAttributes uses one index for both. If
// kSVGEventScriptCount grows without a new name here, the last pointers are null.
const char* const kEventNames[kSVGEventScriptCount] = {
    "onfocusin", "onfocusout", "ongainselection", "onloseselection", "onactivate",  "onmousedown",
    "onmouseup", "onclick",    "ondblclick",      "onmouseover",     "onmousemove", "onmouseout",
    "onkeydown", "onkeypress", "onkeyup",         "onload",          "onerror",     "onabort",
    "onunload",  "onzoom",     "onresize",        "onscroll"};

// XML 1.0 name characters by code point.
bool IsNameStart(uint32_t c) {
  // The gaps leave out the multiplication sign 0xD7, the division sign 0xF7 and the Greek question
  // mark 0x37E. U+FFFD is excluded by hand at the end of its range, so bytes that decode to the
  // replacement character do not pass as a name.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || c == 0x200C || c == 0x200D || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD && c != 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}
// Digits, "-", "." and the combining marks are allowed from the second character on.
bool IsNameChar(uint32_t c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7 || (c >= 0x300 && c <= 0x36F) ||
         c == 0x203F || c == 0x2040;
}
// An XML name read as UTF-8, or with latin1 (iso-8859-1 output, where a
// name's bytes are written as they stand) one character per byte.
bool IsXMLName(const char* p, size_t n, bool latin1 = false) {
  // Read as unsigned, since a plain char may be negative from 0x80 up and would fail every range
  // test.
  const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n;) {
    int32_t used = 1;
    uint32_t c = b[i];
    if (c >= 0x80 && !latin1) {
      c = DecodeUTF8Char(b + i, n - i, &used);
      // A decoder that consumes nothing would keep the loop at the same place forever.
      if (used <= 0) return false;
    }
    if (!(i == 0 ? IsNameStart(c) : IsNameChar(c))) return false;
    i += size_t(used);
  }
  return n > 0;
}
// "&name;" only: anything else in the value is escaped.
bool IsEntityReference(const std::string& v) {
  // The shortest reference is "&a;", hence three characters. "&#38;" fails because "#" cannot
  // start a name, and "&a;&b;" fails because of the ";" in the middle.
  return v.size() >= 3 && v.front() == '&' && v.back() == ';' && IsXMLName(v.data() + 1, v.size() - 2);
}
}  // namespace

void SVGWriter::AppendReferenceAttribute(XPString* out, const SVGElementAttributes* a) {
  if (!out || !a) return;
  // Embedded data takes precedence over href. A non-zero length that cannot be encoded gives no
  // reference at all, even if href is set.
  if (a->data_length != 0) {
    // A length without bytes, or a negative one, has nothing to encode.
    if (!a->data || a->data_length < 0) return;
    XPString encoded;
    // Encoded before anything is appended, so a failure leaves no half-written attribute in out.
    if (EncodeBase64Data(&encoded, a->data, a->data_length) != kSVGNoError) return;
    out->Append(" xlink:href=\"data:");
    if (!a->data_type.empty()) {
      XPString type;
      EscapeAttributeValue(XPString(a->data_type.c_str()), &type, 0xFF);
      out->Append(type);
    }
    // The encoded text brings its own ";base64," along. With the type "image/png" the value reads
    // "data:image/png;base64," and then the data.
    out->Append(encoded);
    out->Append("\"");
  } else if (!a->href.empty()) {
    XPString href;
    EscapeAttributeValue(XPString(a->href.c_str()), &href, 0xFF);
    out->Append(" xlink:href=\"");
    out->Append(href);
    out->Append("\" ");
  }
}

int32_t SVGWriter::EncodeBase64Data(XPString* out, const void* bytes, int32_t length) {
  // Empty or unusable input counts as success and leaves out untouched, so the return code alone
  // does not show that there is data. AppendReferenceAttribute checks length and pointer
  // beforehand for that reason.
  if (length == 0) return kSVGNoError;
  if (!out || !bytes || length < 0) return kSVGNoError;
  // The first call has no buffer and only yields the size; the second one fills the buffer, which
  // has one byte more than that.
  uint32_t size = Base64Encode(bytes, size_t(length), nullptr, 0, 76, false);
  std::unique_ptr<char[]> text(new (std::nothrow) char[size + 1]);
  if (!text) return kSVGNoMemory;
  uint32_t written = Base64Encode(bytes, size_t(length), text.get(), size + 1, 76, false);
  // Assign replaces whatever out held, unlike most helpers here, which append.
  out->Assign(";base64,");
  out->Append(text.get(), int32_t(written));
  return kSVGNoError;
}

// Each attribute is appended with a blank in front, so the result can follow a tag name directly.
// The call may change the writer: with withPendingTransform set, the pending transform is used up.
void SVGWriter::AppendElementAttributes(XPString* out, const SVGElementAttributes* a, bool withPosition,
                                        bool withPendingTransform) {
  if (!out) return;
  char number[32];
  XPString escaped;
  if (a && !a->id.empty()) {
    EscapeAttributeValue(XPString(a->id.c_str()), &escaped, 0xFF);
    out->Append(" id=\"");
    out->Append(escaped);
    out->Append("\"");
  }
  if (withPosition) {
    // A zero coordinate is left out because SVG takes a missing x or y as 0.
    if (currentPoint.x != 0) {
      FormatNumber(currentPoint.x, number, false);
      out->Append(" x=\"");
      out->Append(number);
      out->Append("\"");
    }
    if (currentPoint.y != 0) {
      FormatNumber(currentPoint.y, number, false);
      out->Append(" y=\"");
      out->Append(number);
      out->Append("\"");
    }
  }
  if (a) {
    AppendReferenceAttribute(out, a);
    for (int i = 0; i < kSVGEventScriptCount; ++i) {
      if (a->event_scripts[i].empty()) continue;
      // 0xDF is 0xFF without bit 32, so apostrophes stay. A script such as f('a') remains
      // readable, and the attribute is delimited by double quotes, which are escaped.
      EscapeAttributeValue(XPString(a->event_scripts[i].c_str()), &escaped, 0xDF);
      out->Append(" ");
      out->Append(kEventNames[i]);
      out->Append("=\"");
      out->Append(escaped);
      out->Append("\"");
    }
    for (const auto& [name, value] : a->extra_attributes) {
      // A client name that is no XML name is made one, so it cannot carry markup.
      XPString xmlName;
      // The encoding decides how the bytes are read: with 1 each byte is a character, otherwise
      // they must form valid UTF-8.
      if (IsXMLName(name.data(), name.size(), options.encoding == 1))
        xmlName = name.c_str();
      else
        GetXMLNameFromString(XPString(name.data(), int32_t(name.size())), &xmlName);
      // The made name keeps bytes from 0xC0 up as Latin-1 letters; in the
      // Unicode encodings that can split a UTF-8 sequence, so there every
      // byte outside ASCII takes the name escape too.
      if (!IsXMLName(xmlName.CStr(), xmlName.Length(), options.encoding == 1)) {
        // Take a name of the UTF-8 bytes C3 A9, a blank and "b". The blank makes it no name; the
        // first conversion keeps C3 but escapes A9, which breaks the sequence. This pass escapes
        // C3 too, giving "_x00C3__x00A9__x0020_b".
        XPString ascii;
        char escape[16];
        for (uint32_t i = 0; i < xmlName.Length(); ++i) {
          unsigned char c = static_cast<unsigned char>(xmlName.CStr()[i]);
          if (c < 0x80) {
            ascii.Append(char(c));
          } else {
            snprintf(escape, sizeof escape, "_x%.4X_", c);
            ascii.Append(escape);
          }
        }
        xmlName = ascii;
      }
      // A name that makes no name at all (empty, or a lone NUL) has no attribute.
      if (!IsXMLName(xmlName.CStr(), xmlName.Length(), options.encoding == 1)) continue;
      // A value that is one whole entity reference gets mask 0, so "&st0;" still refers to the
      // entity declared in the document type. Everything else is escaped in full.
      EscapeAttributeValue(XPString(value.c_str()), &escaped, IsEntityReference(value) ? 0 : 0xFF);
      out->Append(" ");
      out->Append(xmlName);
      out->Append("=\"");
      out->Append(escaped);
      out->Append("\"");
    }
    // 2 writes no pause attribute, 0 writes "all" and other values write "none". For the timeline,
    // 1 is the value that writes nothing.
    if (a->pause != 2) out->Append(a->pause == 0 ? " a:pause=\"all\"" : " a:pause=\"none\"");
    if (a->timeline != 1) out->Append(" a:timeline=\"independent\"");
  }
  // The extra text is written only if it differs from that of the saved state on top of the stack,
  // and not at all while the stack is empty. It goes out as it stands, so it must already be a
  // complete attribute.
  if (!graphicsStack.empty() && !(extraAttributeText == graphicsStack.back()->extraAttribute)) {
    out->Append(" ");
    out->Append(extraAttributeText);
  }
  if (withPendingTransform && !pendingTransform.IsIdentity()) {
    AppendTransform(pendingTransform, out, true);
    // Reset once written, or the next element would be transformed a second time.
    pendingTransform.SetIdentity();
  }
}

int32_t SVGWriter::BeginElement(const XPString& name, const SVGElementAttributes* attributes, bool asLine,
                                bool withStyle) {
  // A child of a path ends its data first.
  if (pathDataOpen) EndPath(false);
  // EndElement takes the name from here, so elements must be closed in the reverse order of
  // opening.
  openElements.push_back(name);
  XPString start(name);
  XPString block;
  AppendElementAttributes(&block, attributes, false, true);
  if (!block.Empty()) {
    start.Append(" ");
    start.Append(block);
  }
  AppendElementStyle(&start, withStyle);
  // Only the line form raises depth. EndElement needs the same asLine value, or the indentation of
  // everything after it shifts.
  if (asLine) {
    WriteFormattedLine("<%s>", start.CStr());
    ++depth;
  } else {
    WriteFormatted("<%s>", start.CStr());
  }
  Save();
  return kSVGNoError;
}

// The tag closes itself: no name is pushed, no state saved and depth stays the same, so no
// EndElement call may follow.
int32_t SVGWriter::WriteElement(const XPString& name, const SVGElementAttributes* attributes, bool asLine,
                                bool withStyle) {
  XPString start(name);
  XPString block;
  AppendElementAttributes(&block, attributes, false, true);
  if (!block.Empty()) {
    start.Append(" ");
    start.Append(block);
  }
  AppendElementStyle(&start, withStyle);
  if (asLine)
    WriteFormattedLine("<%s/>", start.CStr());
  else
    WriteFormatted("<%s/>", start.CStr());
  return kSVGNoError;
}

// Leaves start unchanged for an empty style, so no stray blank ends up before the closing bracket.
void SVGWriter::AppendElementStyle(XPString* start, bool withStyle) {
  if (!withStyle) return;
  XPString style;
  PrepareStyleString(&style, true);
  if (style.Empty()) return;
  start->Append(" ");
  start->Append(style);
}

// Uses neither style nor pending transform; a pending one waits for the next element that takes
// it. Keys must be valid names already. The tag is always a line, so it is closed with
// EndElement(true).
int32_t SVGWriter::BeginElementWithAttributes(const char* name,
                                              const std::vector<std::pair<XPString, XPString>>& pairs) {
  openElements.push_back(XPString(name));
  XPString text("<");
  text.Append(name);
  for (const auto& [key, value] : pairs) {
    text.Append(" ");
    text.Append(key);
    text.Append("=\"");
    // Escaped in every encoding: a client value must not end the attribute.
    XPString escaped;
    EscapeAttributeValue(value, &escaped, 0xFF);
    text.Append(escaped);
    text.Append("\"");
  }
  text.Append(">");
  WriteLine(text);
  ++depth;
  Save();
  return kSVGNoError;
}

// The saved state is restored even if no element is open; only the tag and the change of depth are
// skipped then.
int32_t SVGWriter::EndElement(bool asLine) {
  Restore();
  // Without an open element there is no end tag to write.
  if (openElements.empty()) return kSVGNoError;
  XPString name = openElements.back();
  openElements.pop_back();
  if (asLine) {
    --depth;
    WriteFormattedLine("</%s>", name.CStr());
  } else {
    WriteFormatted("</%s>", name.CStr());
  }
  return kSVGNoError;
}

int32_t SVGWriter::Comment(const XPString& text) {
  XPString escaped;
  // A text in UTF-8 (a generator's name, ...) is taken as its characters,
  // not byte by byte, so it is not encoded a second time; any other byte
  // stays one character.
  std::vector<char16_t> units;
  bool utf8 = false;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(text.CStr());
  const size_t n = text.Length();
  for (size_t i = 0; i < n;) {
    int32_t used = 1;
    uint32_t c = b[i] < 0x80 ? b[i] : DecodeUTF8Char(b + i, n - i, &used);
    // U+FFFD from the decoder marks malformed bytes, unless the text really holds its encoding EF
    // BF BD. The test for used == 3 comes first, so the two bytes after b[i] are known to exist
    // before they are read. One malformed sequence sends the whole text down the byte route.
    if (c == 0xFFFD && !(used == 3 && b[i] == 0xEF && b[i + 1] == 0xBF && b[i + 2] == 0xBD)) {
      utf8 = false;
      units.clear();
      break;
    }
    // Pure ASCII leaves the flag false and also takes the byte route.
    utf8 = utf8 || b[i] >= 0x80;
    if (c < 32 && c != 9 && c != 10 && c != 13) c = 32;  // the controls become blanks, as a byte text's do
    if (c == 0xFFFE || c == 0xFFFF) c = 0xFFFD;          // not characters of XML, and a comment has no escapes
    if (c >= 0x10000) {
      // Units are 16 bits wide, so U+1F600 is split: less 0x10000 it is 0xF600, which gives D83D
      // and DE00. EscapeUnits joins them again.
      units.push_back(char16_t(0xD800 | ((c - 0x10000) >> 10)));
      units.push_back(char16_t(0xDC00 | ((c - 0x10000) & 0x3FF)));
    } else {
      units.push_back(char16_t(c));
    }
    i += size_t(used > 0 ? used : 1);
  }
  if (utf8)
    EscapeUnits(units.data(), int32_t(units.size()), &escaped, nullptr, false);
  else
    EscapeText(text.CStr(), int32_t(text.Length()), &escaped, nullptr, false);
  // "--" may not stand inside a comment, nor "-" at its end: a blank goes
  // before every hyphen that follows a hyphen.
  XPString safe;
  const char* p = escaped.CStr();
  for (uint32_t i = 0; i < escaped.Length(); ++i) {
    // "a--b" becomes "a- -b", and "---" becomes "- - -". The comparison uses the escaped text, not
    // the output, so inserted blanks do not hide the next hyphen.
    if (p[i] == '-' && i > 0 && p[i - 1] == '-') safe.Append(' ');
    safe.Append(p[i]);
  }
  // The blank in front of the closing mark keeps a final hyphen of the text from touching it.
  WriteFormattedLine("<!-- %s -->", safe.CStr());
  return kSVGNoError;
}

int32_t SVGWriter::WriteCData(const char* text, int32_t length) {
  // The null check has to come before the negative length, which means "up to the terminator" and
  // would call strlen on the null pointer.
  if (!text) length = 0;
  if (length < 0) length = int32_t(strlen(text));
  OutputIndentation();
  WriteLineCore("<![CDATA[", -1, true);
  // Each "]]>" of the text is split across two sections so that the text
  // arrives whole.
  int32_t from = 0;
  for (int32_t i = 0; i + 2 < length; ++i) {
    if (text[i] == ']' && text[i + 1] == ']' && text[i + 2] == '>') {
      // For "a]]>b" the match is at 1: "a]]" goes out, the section is closed and reopened, and
      // from becomes 3, so ">b" starts the next section.
      WriteLineCore(text + from, i + 2 - from, true);
      WriteLineCore("]]><![CDATA[", -1, true);
      from = i + 2;
    }
  }
  if (length > from) WriteLineCore(text + from, length - from, true);
  WriteLineCore("]]>", -1, true);
  OutputNewLine();
  return kSVGNoError;
}

int32_t SVGWriter::WriteCData(const XPString& text) { return WriteCData(text.CStr(), int32_t(text.Length())); }

// Each character has its own bit, and the mask selects which are replaced. On success out is
// overwritten, not appended to, and it may be null for a mere test; on false it is untouched.
bool SVGWriter::EntityFor(uint32_t character, XPString* out, uint32_t mask) {
  const char* text = nullptr;
  uint32_t bit = 0;
  switch (character) {
    case '<': bit = 2, text = "&lt;"; break;
    case '>': bit = 4, text = "&gt;"; break;
    case '&': bit = 8, text = "&amp;"; break;
    case '"': bit = 16, text = "&quot;"; break;
    case '\'': bit = 32, text = "&apos;"; break;
    default: return false;
  }
  if (!(mask & bit)) return false;
  if (out) *out = text;
  return true;
}

// Sets out to the escaped form of a single character. All five entities are replaced, whatever the
// place the text is meant for.
void SVGWriter::EscapeChar(uint32_t unit, XPString* out) const {
  if (!out) return;
  if (EntityFor(unit, out, 0xFF)) return;
  if (unit <= 127) {
    *out = "";
    out->Append(char(unit));
    return;
  }
  out->Clear();
  // A lone surrogate half is no character.
  if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
  // With this encoding the characters above 127 become numeric references, so the result is plain
  // ASCII.
  if (options.encoding == 1) {
    AppendHexEscape(out, unit);
    return;
  }
  char bytes[4];
  out->Append(bytes, EncodeUTF8Char(unit, bytes));
}

// Appends to out without clearing it, so text can be gathered over several calls. font must be
// null or point to a FontEntry, since it is cast unchecked.
void SVGWriter::EscapeUnits(const char16_t* units, int32_t count, XPString* out, void* font, bool vertical) {
  if (!out || !units) return;
  auto* entry = static_cast<FontEntry*>(font);
  // Glyph use is recorded only with a font, and not for embedding modes 1 and 7.
  const bool record = entry && options.font_embedding != 1 && options.font_embedding != 7;
  XPString one;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t u = units[i];
    if (record) entry->RecordGlyphUse(units[i], vertical);
    // A surrogate pair is one character; its units are recorded one by one.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The low half is skipped afterwards,
      // or it would come out again as a lone surrogate.
      u = 0x10000 + ((u - 0xD800) << 10) + (uint32_t(units[i + 1]) - 0xDC00);
      ++i;
      if (record) entry->RecordGlyphUse(units[i], vertical);
    }
    EscapeChar(u, &one);
    out->Append(one);
  }
}

void SVGWriter::EscapeText(const char* bytes, int32_t length, XPString* out, void* font, bool vertical) {
  if (!out || !bytes) return;
  // A negative length means that the bytes end at a terminator.
  if (length < 0) length = int32_t(strlen(bytes));
  std::vector<char16_t> units;
  ConvertTextToUnits(bytes, length, static_cast<FontEntry*>(font), &units);
  EscapeUnits(units.data(), int32_t(units.size()), out, font, vertical);
}

void SVGWriter::ReplaceControlCharacters(char16_t* units, int32_t count) {
  if (!units) return;
  for (int32_t i = 0; i < count; ++i) {
    char16_t u = units[i];
    // Both halves of a valid surrogate pair are blanked as well, giving two blanks. The count
    // never changes, so the text can be edited in place.
    if ((u < 32 && u != 9 && u != 10 && u != 13) || (u >= 0xD800 && u <= 0xDFFF)) units[i] = 32;
  }
}

int32_t SVGWriter::ReplaceControlCharacters(char* bytes, int32_t length) {
  if (!bytes) return 0;
  for (int32_t i = 0; i < length; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    // Stricter than the version for units: every byte above 127 becomes a blank too. The return
    // value is always 0.
    if (!(b == 9 || b == 10 || b == 13 || (b >= 32 && b <= 127))) bytes[i] = ' ';
  }
  return 0;
}

void SVGWriter::EncodeLatin1Text(const XPString& text, XPString* out, uint32_t mask) const {
  if (!out) return;
  out->Clear();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.CStr());
  // The text ends at its first NUL here, whereas the byte loop in EscapeAttributeValue goes by
  // Length.
  size_t n = strlen(text.CStr());
  XPString entity;
  for (size_t i = 0; i < n;) {
    if (p[i] >= 128) {
      int32_t used = 1;
      uint32_t c = DecodeUTF8Char(p + i, n - i, &used);
      // The input is read as UTF-8: C3 A9 becomes "&#xE9;". The mask has no say in this; it
      // governs only the five markup characters.
      AppendHexEscape(out, c);
      i += size_t(used > 0 ? used : 1);
      continue;
    }
    if (EntityFor(p[i], &entity, mask))
      out->Append(entity);
    else
      out->Append(char(p[i]));
    ++i;
  }
}

// out is cleared before text is read, so the two must be different strings.
void SVGWriter::EscapeAttributeValue(const XPString& text, XPString* out, uint32_t mask) const {
  if (!out) return;
  if (options.encoding == 1) {
    EncodeLatin1Text(text, out, mask);
    return;
  }
  out->Clear();
  XPString entity;
  for (uint32_t i = 0; i < text.Length(); ++i) {
    char c = text.CStr()[i];
    // Going byte by byte does not harm UTF-8, because the bytes of a multi-byte sequence are all
    // 0x80 or above and match none of the five characters.
    if (EntityFor(static_cast<unsigned char>(c), &entity, mask))
      out->Append(entity);
    else
      out->Append(c);
  }
}

bool SVGWriter::IsEscapeAt(const XPString& text, uint32_t position) {
  uint32_t len = text.Length();
  // The position is compared before the subtraction, which is unsigned and would wrap to a huge
  // number.
  if (len < 8 || position > len || len - position < 7) return false;
  const char* p = text.CStr() + position;
  return p[0] == '_' && p[1] == 'x' && IsHex(p[2]) && IsHex(p[3]) && IsHex(p[4]) && IsHex(p[5]) && p[6] == '_';
}

// "_x0000_" is the marker that GetXMLNameFromString sets before a piece of text that already
// looked like an escape.
bool SVGWriter::IsProtectedAt(const XPString& text, uint32_t position) {
  size_t len = strlen(text.CStr());
  if (len < 8 || position > len || len - position < 7) return false;
  return memcmp(text.CStr() + position, "_x0000_", 7) == 0;
}

int32_t SVGWriter::GetXMLNameFromString(const XPString& text, XPString* out) {
  // An empty text leaves out as it was, without clearing it.
  if (!out || text.Empty()) return kSVGNoError;
  XPString protectedText;
  for (uint32_t i = 0; i < text.Length();) {
    if (IsEscapeAt(text, i)) {
      // "a_x0041_" becomes "a_x0000__x0041_". Without the marker, GetXMLStringFromName would read
      // the client's own characters as an escape and return "aA".
      protectedText.Append("_x0000_");
      protectedText.Append(text.CStr() + i, 7);
      i += 7;
    } else {
      protectedText.Append(text.CStr()[i]);
      ++i;
    }
  }
  // From here on only protectedText is read, so out may be the same string as text.
  out->Clear();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(protectedText.CStr());
  uint32_t n = protectedText.Length();
  uint32_t i = 0;
  char escape[16];
  // A name cannot start with a digit, so "1a" becomes "_x0031_a". Later digits are kept.
  if (n > 0 && p[0] >= '0' && p[0] <= '9') {
    snprintf(escape, sizeof escape, "_x00%.2X_", p[0]);
    out->Append(escape);
    i = 1;
  }
  for (; i < n; ++i) {
    unsigned char c = p[i];
    // Bytes are judged as Latin-1 letters. The hyphen and the dot are escaped although XML allows
    // them inside a name: "a-b" gives "a_x002D_b".
    bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
                (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || c >= 0xF8;
    if (keep) {
      out->Append(char(c));
    } else {
      snprintf(escape, sizeof escape, "_x00%.2X_", c);
      out->Append(escape);
    }
  }
  return kSVGNoError;
}

// Appends to out, so callers start with an empty string. Characters outside an escape are copied
// unchanged.
int32_t SVGWriter::GetXMLStringFromName(const XPString& text, XPString* out) {
  if (!out) return kSVGNoError;
  uint32_t n = text.Length();
  for (uint32_t i = 0; i < n;) {
    // The marker has the form of an escape itself and has to be tested first, or it would be
    // decoded to a NUL.
    if (IsProtectedAt(text, i)) {
      if (IsEscapeAt(text, i + 7)) {
        // Marker and escape are 14 characters together; the escape is copied literally and the
        // marker dropped. A marker with no escape behind it simply vanishes.
        out->Append(text.CStr() + i + 7, 7);
        i += 14;
      } else {
        i += 7;
      }
    } else if (IsEscapeAt(text, i)) {
      char hex[5] = {text.CStr()[i + 2], text.CStr()[i + 3], text.CStr()[i + 4], text.CStr()[i + 5], 0};
      // Only the low byte is kept, which matches the encoder, whose escapes for single bytes have
      // 00 as their upper half: "_x002D_" gives "-".
      out->Append(char(strtoul(hex, nullptr, 16) & 0xFF));
      i += 7;
    } else {
      out->Append(text.CStr()[i]);
      ++i;
    }
  }
  return kSVGNoError;
}
