#include "TextConversion.h"

#include <cstdint>
#include <cstring>

#include "QDR/StringUtils.h"
#include "Win32/CodePage.h"

namespace ArtImportLink {

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t u = text[i];
    if (u == 0) break;
    if (u < 0x80) {
      out += char(u);
    } else if (u < 0x800) {
      out += char(0xC0 | (u >> 6));
      out += char(0x80 | (u & 0x3F));
    } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      uint32_t cp = (((u & 0x3FF) << 10) | (text[i + 1] & 0x3FF)) + 0x10000;
      ++i;
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xE0 | (u >> 12));
      out += char(0x80 | ((u >> 6) & 0x3F));
      out += char(0x80 | (u & 0x3F));
    }
  }
  return out;
}

namespace {
bool IsContinuation(uint8_t b) { return b >= 0x80 && b <= 0xBF; }
}  // namespace

std::u16string Utf8ToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    const uint8_t b = uint8_t(bytes[i]);
    if (b < 0x80) {
      out += char16_t(b);
      ++i;
      continue;
    }
    size_t extra = 0;
    uint8_t firstMin = 0x80;
    // After F4 a continuation above 8F would pass U+10FFFF, which no
    // surrogate pair can carry.
    uint8_t firstMax = 0xBF;
    uint32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      cp = b & 0x0F;
      if (b == 0xE0) firstMin = 0xA0;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      cp = b & 0x07;
      if (b == 0xF0) firstMin = 0x90;
      if (b == 0xF4) firstMax = 0x8F;
    }
    bool valid = extra > 0 && i + extra < n;
    if (valid) {
      for (size_t k = 1; k <= extra; ++k) {
        const uint8_t c = uint8_t(bytes[i + k]);
        if (!IsContinuation(c) || (k == 1 && (c < firstMin || c > firstMax))) {
          valid = false;
          break;
        }
        cp = (cp << 6) | (c & 0x3F);
      }
    }
    if (!valid) {
      out += char16_t(b);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      out += char16_t(((cp - 0x10000) >> 10) | 0xD800);
      out += char16_t(((cp - 0x10000) & 0x3FF) | 0xDC00);
    } else {
      out += char16_t(cp);
    }
    i += extra + 1;
  }
  return out;
}

size_t ToAnsiCodePage(std::u16string_view text, char* buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  const size_t nul = text.find(u'\0');
  if (nul != std::u16string_view::npos) text = text.substr(0, nul);
  const std::string bytes = QDR::StringUtils::Unicode16ToCodePageMultiByte(text, Win32::GetACP());
  if (bytes.size() > size) return 0;
  std::memcpy(buffer, bytes.data(), bytes.size());
  if (bytes.size() >= size - 1)
    buffer[size - 1] = 0;
  else
    buffer[bytes.size()] = 0;
  return bytes.size();
}

}  // namespace ArtImportLink
