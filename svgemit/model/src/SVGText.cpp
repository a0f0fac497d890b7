/*
 * Holds three independent text helpers: a small printf-like formatter, a Base64 encoder with
 * optional line breaks, and XML escaping.
 */
#include "svgmodel/SVGText.h"

#include <cstdarg>
#include <cstring>

// Knows only strings, decimal and hexadecimal integers, without widths or precision. Arguments
// must match the placeholders in order and type, as nothing checks them. A null format gives empty
// text.
std::string SVGFormat(const char* format, ...) {
  std::string out;
  if (!format) return out;
  const std::string f(format);
  va_list args;
  va_start(args, format);
  std::size_t cursor = 0;
  auto find = [&](const char* lower, const char* upper) {
    std::size_t p = f.find(lower, cursor);
    return p != std::string::npos ? p : f.find(upper, cursor);
  };
  for (;;) {
    const std::size_t ps = find("%s", "%S"), pd = find("%d", "%D"), px = find("%x", "%X");
    // npos is the largest value, so a placeholder that is not found loses these comparisons.
    std::size_t at = ps;
    if (pd < at) at = pd;
    if (px < at) at = px;
    if (at == std::string::npos) break;
    out.append(f, cursor, at - cursor);
    if (at == ps) {
      const char* text = va_arg(args, const char*);
      // A null string has used up its argument but adds nothing.
      if (text) out += text;
    } else if (at == pd) {
      out += std::to_string(va_arg(args, int32_t));
    } else {
      static const char kHex[] = "0123456789abcdef";
      uint32_t v = static_cast<uint32_t>(va_arg(args, int32_t));
      char digits[8];
      int n = 0;
      // Digits come out lowest first and are then written in reverse. The loop runs at least once,
      // so 0 prints as "0"; 32 bits fill at most the eight places, as -1 does with "ffffffff".
      do {
        digits[n++] = kHex[v & 15];
        v >>= 4;
      } while (v);
      while (n) out += digits[--n];
    }
    cursor = at + 2;
  }
  va_end(args);
  out.append(f, cursor, std::string::npos);
  return out;
}

// Call it with a null out to learn the size, then again with a buffer. Returns 0 for empty input
// or a buffer that is too small, otherwise the characters written. No terminating zero is added.
uint32_t Base64Encode(const void* data, std::size_t n, char* out, std::size_t outSize, uint32_t lineLength,
                      bool escapeBreaks) {
  if (n == 0) return 0;
  const std::size_t breakSize = escapeBreaks ? 2 : 1;
  std::size_t size = 4 * ((n + 2) / 3);
  // The -1 avoids counting a break after a full last line: with lineLength 76, 57 bytes give 76
  // characters and no break, while 58 give 80 and one break.
  if (lineLength > 0) size += breakSize * ((size - 1) / lineLength);
  if (!out) return static_cast<uint32_t>(size);
  if (outSize < size) return 0;

  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* in = static_cast<const unsigned char*>(data);
  char* w = out;
  char* const end = out + outSize;
  uint32_t column = 0;
  auto put = [&](char c) {
    *w++ = c;
    if (lineLength > 0 && ++column == lineLength) {
      column = 0;
      // A break that would pass outSize is left out.
      if (static_cast<std::size_t>(end - w) >= breakSize) {
        if (escapeBreaks) *w++ = '\\';
        *w++ = '\n';
      }
    }
  };
  std::size_t i = 0;
  if (lineLength == 0) {
    // The common case without breaks, four characters at a time.
    for (; i + 3 <= n; i += 3) {
      const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
      w[0] = kAlphabet[v >> 18];
      w[1] = kAlphabet[(v >> 12) & 63];
      w[2] = kAlphabet[(v >> 6) & 63];
      w[3] = kAlphabet[v & 63];
      w += 4;
    }
  } else {
    for (; i + 3 <= n; i += 3) {
      const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
      // Strictly less, because a group that just fills the line must go through put, which writes
      // the break.
      if (column + 4 < lineLength) {
        w[0] = kAlphabet[v >> 18];
        w[1] = kAlphabet[(v >> 12) & 63];
        w[2] = kAlphabet[(v >> 6) & 63];
        w[3] = kAlphabet[v & 63];
        w += 4;
        column += 4;
      } else {
        put(kAlphabet[v >> 18]);
        put(kAlphabet[(v >> 12) & 63]);
        put(kAlphabet[(v >> 6) & 63]);
        put(kAlphabet[v & 63]);
      }
    }
  }
  const std::size_t rest = n - i;
  // One left-over byte gives two characters and two '=', two bytes give three and one: "M" becomes
  // "TQ==".
  if (rest) {
    const uint32_t v = (uint32_t{in[i]} << 16) | (rest == 2 ? uint32_t{in[i + 1]} << 8 : 0);
    put(kAlphabet[v >> 18]);
    put(kAlphabet[(v >> 12) & 63]);
    if (rest == 2) put(kAlphabet[(v >> 6) & 63]);
    // Padding is not counted and gets no break of its own.
    for (std::size_t p = rest; p < 3 && w < end; ++p) *w++ = '=';
  }
  return static_cast<uint32_t>(w - out);
}

// Goes through the source once, so the ampersands it writes are not escaped again, but an entity
// already in the text is: "&lt;" becomes "&amp;lt;". Both quotes are covered, so the result also
// fits in attribute values. Other bytes pass unchanged, which keeps UTF-8 intact.
std::string EscapeXMLText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}
