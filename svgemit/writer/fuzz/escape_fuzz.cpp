// Arbitrary bytes through the escaping operations, the XML-name mapping,
// Comment and WriteCData; each output, wrapped in a fixed element, must parse.
#include "svgwriter/SVGWriter.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <cstdlib>
#include <string>

namespace {

// A writer whose output stays in memory.
class MemoryWriter : public SVGWriter {
public:
  MemoryWriter() : SVGWriter(nullptr, "fuzz.svg") {}
  int32_t WriteRaw(const void* bytes, int32_t length, bool) override {
    if (bytes && length > 0) out.append(static_cast<const char*>(bytes), size_t(length));
    return 0;
  }
  std::string out;
};

struct Errors : xercesc::HandlerBase {
  void error(const xercesc::SAXParseException&) override { failed = true; }
  void fatalError(const xercesc::SAXParseException&) override { failed = true; }
  bool failed = false;
};

void MustParse(const std::string& body, const char* encoding) {
  std::string doc = std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?><t>" + body + "</t>";
  xercesc::SAXParser parser;
  Errors errors;
  parser.setErrorHandler(&errors);
  xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte*>(doc.data()), doc.size(), "fuzz");
  parser.parse(src);
  if (errors.failed) abort();
}

bool NameChar(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
         (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    xercesc::XMLPlatformUtils::Initialize();
    return true;
  }();
  (void)started;
  std::string raw(reinterpret_cast<const char*>(data), size);
  // Attribute values, CDATA and units are the client's text: valid UTF-8
  // without control characters. Make such a text from the bytes.
  std::string text;
  for (size_t i = 0; i < size;) {
    int32_t used = 1;
    uint32_t c = DecodeUTF8Char(data + i, size - i, &used);
    i += size_t(used > 0 ? used : 1);
    if (c < 32 && c != 9 && c != 10 && c != 13) c = ' ';
    if (c == 0xFFFE || c == 0xFFFF) c = 0xFFFD;
    char buf[4];
    text.append(buf, size_t(EncodeUTF8Char(c, buf)));
  }
  XPString rawText(raw.data(), int32_t(raw.size()));
  XPString clientText(text.data(), int32_t(text.size()));
  for (int32_t encoding : {1, 2}) {
    const char* name = encoding == 1 ? "iso-8859-1" : "utf-8";
    MemoryWriter w;
    SVGWriterOptions o;
    o.encoding = encoding;
    w.SetOptions(o);
    w.Comment(rawText);
    w.WriteCData(clientText);
    XPString a, b, c, d;
    w.EscapeText(raw.data(), int32_t(raw.size()), &a, nullptr, false);
    w.EscapeAttributeValue(clientText, &b, 0xFF);
    w.EncodeLatin1Text(clientText, &c, 0xFF);
    XPUString wide(clientText.CStr(), int32_t(clientText.Length()));
    if (wide.GetKind() != XPUString::kUTF8) w.EscapeUnits(wide.UTF16(), wide.Count(), &d, nullptr, false);
    std::string body = w.out + "<e a=\"" + b.CStr() + "\" b=\"" + c.CStr() + "\">" + a.CStr() + d.CStr() + "</e>";
    // Latin-1 names are checked in the Latin-1 document.
    XPString xmlName;
    w.GetXMLNameFromString(rawText, &xmlName);
    for (uint32_t i = 0; i < xmlName.Length(); ++i)
      if (!NameChar(static_cast<unsigned char>(xmlName.CStr()[i]))) abort();
    if (encoding == 1 && !xmlName.Empty()) body += std::string("<n_") + xmlName.CStr() + "/>";
    // The element record's pieces, with the text as every client field and
    // the raw bytes as an extra attribute's name.
    SVGElementAttributes record;
    record.id = text;
    record.href = text;
    record.event_scripts[0] = text;
    record.extra_attributes = {{raw, text}};
    XPString pieces;
    w.AppendElementAttributes(&pieces, &record, false, false);
    // "&name;" passes as an entity reference by design; no other value may.
    bool entityForm = !text.empty() && text.front() == '&' && text.back() == ';';
    if (!entityForm) body += std::string("<r") + pieces.CStr() + "/>";
    MustParse(body, name);
    // The way back need not give the text again ("_x0000" before an escaped
    // byte reads as a protection mark), but it must not fail.
    XPString back;
    w.GetXMLStringFromName(xmlName, &back);
  }
  return 0;
}
