// Construction, options and the output layer: lines, pieces, line breaks,
// encodings and the XML declaration.
#include "svgwriter/SVGWriter.h"

#include "svgmodel/SubsetStream.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace KUX_NS;

// Carries text from the rest of the writer to the data sink. WriteFormattedV fills formatBuffer
// and hands the result to WriteLine, which puts indentation before and a line break after, or to
// WriteLineCore, which starts a new line when the piece would run past the limit. WriteRaw comes
// last, converts for UTF-16 and calls the sink. These steps share column, which OutputNewLine
// resets, and depth, which code that opens and closes elements moves. A refused write is not
// visible in the return values; it is kept in pendingError. WriteXMLHeader has to run before other
// output, because it may write the byte order mark.
SVGWriter::SVGWriter(KuxFilterRef sink, const char* outputPath) : outputPath(outputPath) {
  if (sink) {
    if (KuxFilterProcs* f = GetKuxFilterProcs()) outputSink = f->AddRef(sink);
  }
  commentBuffer.reset(new char[size_t(bufferSize)]);
  formatBuffer.reset(new char[size_t(bufferSize)]);
  commentBuffer[0] = formatBuffer[0] = 0;
  // Passes the member to itself so that roundingUnit is derived from the default decimal_places.
  SetOptions(options);
  Save();
}

SVGWriter::~SVGWriter() {
  // Balances the Save made at the end of the constructor, so it has to run before the stack is
  // cleared.
  Restore();
  graphicsStack.clear();
  writtenPaints.clear();
  commentBuffer.reset();
  formatBuffer.reset();
  // The names are forgotten; the files stay on disk.
  ForgetOpenedFiles();
  if (outputSink) {
    if (KuxFilterProcs* f = GetKuxFilterProcs()) f->Release(outputSink);
    outputSink = nullptr;
  }
}

int32_t SVGWriter::SetOptions(const SVGWriterOptions& o) {
  options = o;
  // Repeated float division, as the path writer expects of the unit.
  float unit = 1.0f;
  // Two decimal places give about 0.01; zero or a negative count leaves the unit at 1. Snap
  // compares distances with this value.
  for (int32_t i = 0; i < options.decimal_places; ++i) unit = unit / 10.0f;
  roundingUnit = unit;
  return kSVGNoError;
}

int32_t SVGWriter::GetOptions(SVGWriterOptions* out) const {
  if (out) *out = options;
  return kSVGNoError;
}

void SVGWriter::SplitOutputPath(XPString* folder, XPString* file) const {
  // "out/art/a.svg" splits into "out/art/" and "a.svg": the slash stays with the folder. Either
  // pointer may be null.
  uint32_t slash = outputPath.RFind("/");
  if (slash == XPString::npos) {
    if (folder) folder->Clear();
    if (file) *file = outputPath;
    return;
  }
  if (folder) *folder = outputPath.Substr(0, slash + 1);
  if (file) *file = outputPath.Substr(slash + 1);
}

void SVGWriter::SinkRefused(int32_t count) {
  // The client learns through the pending error that its document is
  // incomplete; only the first refusal is reported.
  if (writeFailed) return;
  writeFailed = true;
  // The fixed text takes 63 characters and an int at most 11, so the message fits with its
  // terminator.
  char message[96];
  snprintf(message, sizeof message, "SVG output incomplete: the data sink refused a write of %d bytes.", int(count));
  pendingError = SVGAPIError(message);
}

int32_t SVGWriter::WriteRaw(const void* bytes, int32_t length, bool convert) {
  if (!outputSink || length <= 0 || !bytes) return kSVGNoError;
  KuxFilterProcs* f = GetKuxFilterProcs();
  if (!f) return kSVGNoError;
  const void* data = bytes;
  int32_t count = length;
  // Declared outside the branch because data points into it until the sink has been called.
  std::string wide;
  if (options.encoding == 3 && convert) {
    // UTF-16LE; characters above U+FFFF become surrogate pairs.
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    size_t n = size_t(length);
    wide.reserve(n * 2);
    for (size_t i = 0; i < n;) {
      int32_t used = 1;
      uint32_t c = DecodeUTF8Char(p + i, n - i, &used);
      // Advances by at least one byte, so the loop ends even if the decoder reports no progress.
      i += size_t(used > 0 ? used : 1);
      auto unit = [&wide](uint32_t u) {
        wide.push_back(char(u & 0xFF));
        wide.push_back(char(u >> 8));
      };
      // U+1F600 leaves 0xF600 after the subtraction, which gives the units 0xD83D and 0xDE00, each
      // written low byte first.
      if (c >= 0x10000) {
        c -= 0x10000;
        unit(0xD800 | (c >> 10));
        unit(0xDC00 | (c & 0x3FF));
      } else {
        unit(c);
      }
    }
    data = wide.data();
    count = int32_t(wide.size());
  }
  if (KuxErrorRef err = f->Write(outputSink, data, count)) {
    CKuxError dropped(err);
    // count is the size after conversion: ten refused ASCII letters are reported as 20 bytes in
    // UTF-16.
    SinkRefused(count);
  }
  return kSVGNoError;
}

int32_t SVGWriter::OutputNewLine() {
  // newLineChar only switches line breaks on or off; its value is not what gets written. The
  // column returns to 0 in both cases.
  if (newLineChar != 0) WriteRaw("\r\n", 2, true);
  column = 0;
  return kSVGNoError;
}

int32_t SVGWriter::OutputIndentation() {
  if (indentationChar != 0 && depth >= 1) {
    if (depth > 511) depth = 511;
    char buffer[512];
    memset(buffer, indentationChar, size_t(depth));
    buffer[depth] = 0;
    WriteLineCore(buffer, depth, true);
  }
  return kSVGNoError;
}

int32_t SVGWriter::WriteLineCore(const char* text, int32_t length, bool convert) {
  if (!text) return kSVGNoError;
  // A length of -1 asks for the text to be measured up to its NUL; any other negative length
  // writes nothing.
  if (length == -1) length = int32_t(strlen(text));
  if (length < 0) return kSVGNoError;
  int32_t first = -1, last = -1;
  for (int32_t i = 0; i < length && text[i]; ++i) {
    if (text[i] == '\n') {
      if (first < 0) first = i;
      last = i;
    }
  }
  // Only the part up to the first line feed has to fit on the current line. For "ab\ncdef" that is
  // 3 characters, so at column 98 with a limit of 100 the line is broken first. Text is never
  // split inside a piece, and an empty line takes a piece of any length.
  int32_t firstPiece = first < 0 ? length : first + 1;
  int32_t advance = last < 0 ? length : last + 1;
  if (column > 0 && column + firstPiece > maxCharsPerLine) {
    // Sets column to 0, which keeps the nested WriteLineCore call made by OutputIndentation from
    // breaking the line again. The continuation is indented one level deeper, for this line only.
    OutputNewLine();
    ++depth;
    OutputIndentation();
    --depth;
  }
  WriteRaw(text, length, convert);
  column += advance;
  return kSVGNoError;
}

int32_t SVGWriter::WriteLineCore(const XPString& text, bool convert) {
  return WriteLineCore(text.CStr(), int32_t(strlen(text.CStr())), convert);
}

int32_t SVGWriter::WriteLine(const char* text, int32_t length) {
  OutputIndentation();
  WriteLineCore(text, length, true);
  OutputNewLine();
  return kSVGNoError;
}

int32_t SVGWriter::WriteLine(const XPString& text) { return WriteLine(text.CStr(), int32_t(text.Length())); }

int32_t SVGWriter::WriteLineW(const char16_t* text, int32_t length) {
  if (!text) return kSVGNoError;
  if (length == -1) {
    length = 0;
    while (text[length]) ++length;
  }
  // The upper bound keeps the doubled byte count below within int32_t.
  if (length < 0 || length > 0x3FFFFFFF) return kSVGNoError;
  OutputIndentation();
  // The text already consists of 16-bit units, so WriteRaw must not decode it as UTF-8.
  WriteLineCore(reinterpret_cast<const char*>(text), 2 * length, false);
  OutputNewLine();
  return kSVGNoError;
}

int32_t SVGWriter::WriteFormattedV(bool asLine, const char* format, va_list args) {
  va_list copy;
  // The first vsnprintf uses up args, so a second pass needs its own copy.
  va_copy(copy, args);
  // Arguments must not point into formatBuffer, since it is being overwritten here.
  int n = vsnprintf(formatBuffer.get(), size_t(bufferSize), format, args);
  int32_t result = kSVGNoError;
  if (n < 0) {
    va_end(copy);
    return kSVGNoError;
  }
  // n leaves out the terminator, so a result equal to bufferSize is already too long.
  if (n < bufferSize) {
    result = asLine ? WriteLine(formatBuffer.get(), -1) : WriteLineCore(formatBuffer.get(), n, true);
  } else {
    // A long line is formatted whole rather than cut at the buffer.
    std::string big(size_t(n) + 1, '\0');
    vsnprintf(big.data(), big.size(), format, copy);
    result = asLine ? WriteLine(big.data(), n) : WriteLineCore(big.data(), n, true);
  }
  va_end(copy);
  return result;
}

int32_t SVGWriter::WriteFormattedLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t r = WriteFormattedV(true, format, args);
  va_end(args);
  return r;
}

int32_t SVGWriter::WriteFormatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t r = WriteFormattedV(false, format, args);
  va_end(args);
  return r;
}

int32_t SVGWriter::WriteXMLHeader() {
  const char* name = "utf-8";
  if (options.encoding == 1) name = "iso-8859-1";
  if (options.encoding == 3) name = "utf-16";
  if (options.encoding == 3 && outputSink) {
    if (KuxFilterProcs* f = GetKuxFilterProcs()) {
      static const unsigned char kMark[2] = {0xFF, 0xFE};
      // Goes straight to the sink, so the mark is neither converted nor counted in column. FF FE
      // announces the low-byte-first order that WriteRaw produces.
      if (KuxErrorRef err = f->Write(outputSink, kMark, 2)) {
        CKuxError dropped(err);
        SinkRefused(2);
      }
    }
  }
  WriteFormattedLine("<?xml version=\"1.0\" encoding=\"%s\"?>", name);
  return kSVGNoError;
}
