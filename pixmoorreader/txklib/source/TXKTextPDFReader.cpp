#include "TXKException.h"
#include "TXKStreamReader.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace TXK {

namespace {

constexpr const char* kSourceFile = "txklib/source/TXKTextPDFReader";

[[noreturn]] void Fail(std::int32_t code) { throw ParsingException(kSourceFile, code); }

// Exact powers of ten, as std::pow gives them.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};

bool IsWhite(int c) { return c >= 0 && c <= 0x20; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends n elements of a plain-data array in one step.
template <class T, class U>
void AppendAll(Array<T>& to, const U* from, std::int32_t n) {
  if (n <= 0) return;
  const std::int32_t old = to.Length();
  to.Resize(old + n);
  T* out = to.Elements() + old;
  for (std::int32_t i = 0; i < n; ++i) out[i] = static_cast<T>(from[i]);
}

// The count of bytes before the first white-space byte (0x20 or below) of
// the n at p, or n: eight at a time, then one by one. A byte flagged in a
// word's mask is white space wherever no white byte comes before it, so the
// lowest flag is the first white byte.
std::int32_t NameRun(const unsigned char* p, std::int32_t n) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  std::int32_t k = 0;
  for (; k + 8 <= n; k += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + k, 8);
    const std::uint64_t white = (word - kOnes * 0x21) & ~word & kHighs;
    if (white != 0) {
      // The lowest flagged byte comes first in memory on a little-endian
      // machine; elsewhere the bytes are looked at one by one.
      if constexpr (std::endian::native == std::endian::little) return k + std::countr_zero(white) / 8;
      break;
    }
  }
  while (k < n && p[k] > 0x20) ++k;
  return k;
}

// Sets a byte token's text (with its closing NUL) in one step.
void SetBytes(Array<char>& bytes, const unsigned char* from, std::int32_t n) {
  bytes.Resize(n + 1);
  char* out = bytes.Elements();
  std::memcpy(out, from, static_cast<std::size_t>(n));
  out[n] = '\0';
}

}  // namespace

// Both forms share one body, inlined into each.
template <bool kKeyInBlock>
[[gnu::always_inline]] inline bool TextPDFReader::NextToken() {
  // White space and comments before the token.
  int c;
  for (;;) {
    std::int32_t n;
    const unsigned char* p = Pending(&n);
    if (n == 0) return false;
    std::int32_t k = 0;
    while (k < n && p[k] <= 0x20) ++k;
    Skip(k);
    if (k == n) continue;
    c = p[k];
    if (c == '%') {
      while ((c = Peek()) >= 0 && c != '\r' && c != '\n') Consume();
      continue;
    }
    break;
  }
  switch (c) {
    case '(':
      Consume();
      ReadLiteralString();
      return true;
    case '+':
    case '-':
    case '.':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': ReadNumber(); return true;
    case '/':
      Consume();
      if constexpr (kKeyInBlock)
        ReadKey();
      else
        ReadName();
      return true;
    case '<':
      Consume();
      if (Peek() == '<') {
        Consume();
        token_.kind = StreamToken::kDictionaryBegin;
      } else {
        ReadHexString();
      }
      return true;
    case '>':
      Consume();
      if (Peek() != '>') Fail(110);
      Consume();
      token_.kind = StreamToken::kDictionaryEnd;
      return true;
    case '[':
      Consume();
      token_.kind = StreamToken::kArrayBegin;
      return true;
    case ']':
      Consume();
      token_.kind = StreamToken::kArrayEnd;
      return true;
    case 't':
      Consume();
      Expect("rue", 575);
      token_.kind = StreamToken::kBoolean;
      token_.boolean = true;
      return true;
    case 'f':
      Consume();
      Expect("alse", 597);
      token_.kind = StreamToken::kBoolean;
      token_.boolean = false;
      return true;
    default: Fail(143);
  }
}

void TextPDFReader::Expect(const char* rest, std::int32_t code) {
  for (; *rest; ++rest) {
    if (Peek() != static_cast<unsigned char>(*rest)) Fail(code);
    Consume();
  }
}

bool TextPDFReader::ReadNumberInBlock() {
  std::int32_t n;
  const unsigned char* p = Pending(&n);
  std::int32_t k = 0;
  bool negative = false;
  if (p[0] == '+' || p[0] == '-') {
    negative = p[0] == '-';
    k = 1;
    if (k >= n || p[k] == '-') return false;
  }
  std::uint32_t whole = 0;
  std::int32_t wholeDigits = 0;
  while (wholeDigits < 10 && k < n && IsDigit(p[k])) {
    whole = whole * 10u + static_cast<std::uint32_t>(p[k] - '0');
    ++wholeDigits;
    ++k;
  }
  if (!negative) {
    while (k < n && IsWhite(p[k])) ++k;
  }
  if (k >= n) return false;
  if (p[k] != '.') {
    if (wholeDigits == 0) return false;
    Skip(k);
    token_.kind = StreamToken::kInteger;
    token_.integer = static_cast<std::int32_t>(negative ? 0u - whole : whole);
    return true;
  }
  ++k;
  float fraction = 0.0f;
  std::int32_t fractionDigits = 0;
  while (fractionDigits < 10 && k < n && IsDigit(p[k])) {
    ++fractionDigits;
    fraction += static_cast<float>((p[k] - '0') / kPowersOfTen[fractionDigits]);
    ++k;
  }
  if (k >= n || (wholeDigits == 0 && fractionDigits == 0)) return false;
  Skip(k);
  const float value = static_cast<float>(static_cast<std::int32_t>(whole)) + fraction;
  token_.kind = StreamToken::kReal;
  token_.real = negative ? -value : value;
  return true;
}

void TextPDFReader::ReadNumber() {
  // Most numbers end inside the current block; the rest, and every error,
  // take the character-by-character path.
  if (ReadNumberInBlock()) return;
  bool negative = false;
  int c = Peek();
  if (c == '+' || c == '-') {
    negative = c == '-';
    Consume();
    if (Peek() == '-') {
      // A doubled minus: the rest of the word is dropped and the value is 0.
      while ((c = Peek()) >= 0 && !IsWhite(c)) Consume();
      token_.kind = StreamToken::kReal;
      token_.real = 0.0f;
      return;
    }
  }
  // Unsigned arithmetic: ten digits may pass 2^31 and wrap.
  std::uint32_t whole = 0;
  std::int32_t wholeDigits = 0;
  while (wholeDigits < 10 && IsDigit(c = Peek())) {
    whole = whole * 10u + static_cast<std::uint32_t>(c - '0');
    ++wholeDigits;
    Consume();
  }
  // White space may stand before the point of a number without a minus
  // sign ("5 .5" is one Real); a negative number ends at its digits, so
  // "-3 .25" is two tokens.
  if (!negative) {
    while (IsWhite(Peek())) Consume();
  }
  if (Peek() != '.') {
    if (wholeDigits == 0) Fail(642);
    token_.kind = StreamToken::kInteger;
    token_.integer = static_cast<std::int32_t>(negative ? 0u - whole : whole);
    return;
  }
  Consume();
  float fraction = 0.0f;
  std::int32_t fractionDigits = 0;
  while (fractionDigits < 10 && IsDigit(c = Peek())) {
    ++fractionDigits;
    fraction += static_cast<float>((c - '0') / kPowersOfTen[fractionDigits]);
    Consume();
  }
  if (wholeDigits == 0 && fractionDigits == 0) Fail(658);
  float value = static_cast<float>(static_cast<std::int32_t>(whole)) + fraction;
  token_.kind = StreamToken::kReal;
  token_.real = negative ? -value : value;
}

void TextPDFReader::ReadName() {
  Array<char>& bytes = token_.bytes;
  {
    // Most names end inside the current block.
    std::int32_t n;
    const unsigned char* p = Pending(&n);
    const std::int32_t k = NameRun(p, n);
    if (k < n) {
      SetBytes(bytes, p, k);
      Skip(k);
      token_.kind = StreamToken::kName;
      return;
    }
  }
  bytes.Resize(0);
  for (;;) {
    std::int32_t n;
    const unsigned char* p = Pending(&n);
    const std::int32_t k = NameRun(p, n);
    AppendAll(bytes, p, k);
    Skip(k);
    if (k < n || n == 0) break;
  }
  bytes.Append('\0');
  token_.kind = StreamToken::kName;
}

bool TextPDFReader::ReadNextToken() { return NextToken<false>(); }

bool TextPDFReader::NextKeyToken() { return NextToken<true>(); }

void TextPDFReader::ReadKey() {
  {
    // A name that ends inside the current block stays there: its end is a
    // white-space byte of the block.
    std::int32_t n;
    const unsigned char* p = Pending(&n);
    const std::int32_t k = NameRun(p, n);
    if (k < n && k > 0) {
      key_ = reinterpret_cast<const char*>(p);
      keyLength_ = k;
      Skip(k);
      token_.kind = StreamToken::kName;
      return;
    }
  }
  ReadName();
  key_ = token_.Text();
  keyLength_ = token_.bytes.Length() - 1;
}

void TextPDFReader::ReadLiteralString() {
  {
    // A byte string without escapes that closes inside the current block.
    std::int32_t n;
    const unsigned char* p = Pending(&n);
    std::int32_t k = 0;
    while (k < n && p[k] != ')' && p[k] != '\\') ++k;
    if (k < n && p[k] == ')' && !(k >= 2 && p[0] == 0xFE && p[1] == 0xFF)) {
      SetBytes(token_.bytes, p, k);
      Skip(k + 1);
      token_.kind = StreamToken::kByteString;
      return;
    }
  }
  units_.Resize(0);
  for (;;) {
    // Plain characters of the block in one go.
    std::int32_t n;
    const unsigned char* p = Pending(&n);
    std::int32_t k = 0;
    while (k < n && p[k] != ')' && p[k] != '\\') ++k;
    if (k > 0) {
      AppendAll(units_, p, k);
      Skip(k);
    }
    int c = Peek();
    if (c < 0) Fail(712);
    Consume();
    if (c == ')') break;
    if (c != '\\') {
      units_.Append(static_cast<unsigned short>(c));
      continue;
    }
    c = Peek();
    if (c < 0) Fail(712);
    if (c == '\r' || c == '\n') {
      while (IsWhite(Peek())) Consume();
      continue;
    }
    Consume();
    switch (c) {
      case '(':
      case ')':
      case '\\': units_.Append(static_cast<unsigned short>(c)); break;
      case 'b': units_.Append(8); break;
      case 'f': units_.Append(12); break;
      case 'n': units_.Append(10); break;
      case 'r': units_.Append(13); break;
      case 't': units_.Append(9); break;
      default: {
        if (c < '0' || c > '7') Fail(393);
        unsigned value = static_cast<unsigned>(c - '0');
        for (int i = 1; i < 3 && Peek() >= '0' && Peek() <= '7'; ++i) {
          value = value * 8 + static_cast<unsigned>(Peek() - '0');
          Consume();
        }
        units_.Append(static_cast<unsigned short>(value));
      }
    }
  }
  const std::int32_t n = units_.Length();
  if (n >= 2 && (units_[0] & 0xFF) == 0xFE && (units_[1] & 0xFF) == 0xFF) {
    if (n % 2 != 0) Fail(534);
    Array<unsigned short>& out = token_.unicode;
    out.Resize(0);
    bool inLanguage = false;
    for (std::int32_t i = 2; i < n; i += 2) {
      const unsigned short unit = static_cast<unsigned short>((units_[i] & 0xFF) << 8 | (units_[i + 1] & 0xFF));
      // A language escape runs from one 0x001B to the next and is dropped.
      if (unit == 0x001B) {
        inLanguage = !inLanguage;
        continue;
      }
      if (!inLanguage) out.Append(unit);
    }
    token_.kind = StreamToken::kUnicodeString;
    return;
  }
  Array<char>& bytes = token_.bytes;
  bytes.Resize(0);
  AppendAll(bytes, units_.Elements(), n);
  bytes.Append('\0');
  token_.kind = StreamToken::kByteString;
}

void TextPDFReader::ReadHexString() {
  units_.Resize(0);
  int high = -1;
  for (bool done = false; !done;) {
    // The block's digits in one pass; the closing '>' or the block's end stops it.
    std::int32_t n;
    const unsigned char* p = Pending(&n);
    if (n == 0) break;
    std::int32_t k = 0;
    for (; k < n; ++k) {
      const int c = p[k];
      if (c == '>') {
        done = true;
        ++k;
        break;
      }
      if (IsWhite(c)) continue;
      const int v = HexValue(c);
      if (v < 0) {
        Skip(k + 1);
        Fail(504);
      }
      if (high < 0) {
        high = v;
      } else {
        units_.Append(static_cast<unsigned short>(high << 4 | v));
        high = -1;
      }
    }
    Skip(k);
  }
  if (high >= 0) units_.Append(static_cast<unsigned short>(high << 4));
  Array<unsigned short>& out = token_.unicode;
  const std::int32_t n = units_.Length();
  const unsigned short* in = units_.Elements();
  if (n % 2 == 0) {
    out.Resize(n / 2);
    unsigned short* to = out.Elements();
    for (std::int32_t i = 0; i < n; i += 2) to[i / 2] = static_cast<unsigned short>(in[i] << 8 | in[i + 1]);
  } else {
    out.Resize(0);
    AppendAll(out, in, n);
  }
  token_.kind = StreamToken::kUnicodeString;
}

}  // namespace TXK
