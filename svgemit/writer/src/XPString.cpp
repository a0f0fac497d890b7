/*
 * Implements a reference-counted byte string and, on top of it, a string that counts in
 * characters. An XPString is one pointer to text with a header in front; copies share the block,
 * and code that writes first calls MakeUnique to get a block of its own. Insertions, appends and
 * erasures all end in Replace. XPUString keeps UTF-8 in an XPString and must run Scan after each
 * change of the text, which recounts the characters, classifies them and drops the cached UTF-16
 * form. UTF16 rebuilds that cache on demand.
 */
#include "svgwriter/XPString.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// Stands in for the text of a string without a block, so CStr never returns null.
const char kEmptyText[1] = {0};
const char16_t kEmptyUnits[1] = {0};

// A negative length means the text is zero-terminated and gets measured; null text counts as empty
// whatever the length says. The measured size is checked before the cast, which would otherwise
// cut a large size_t to 32 bits. An explicit length is not checked here but later, in CheckedSum
// or MakeUnique.
uint32_t LengthOf(const char* text, int32_t length) {
  if (!text) return 0;
  if (length < 0) {
    size_t n = strlen(text);
    if (n > XPString::kMaxCapacity) throw XPString::kLengthError;
    return uint32_t(n);
  }
  return uint32_t(length);
}

// Looks at the lead byte only; 0xE2, for example, gives 3. The five- and six-byte forms are
// recognised so that callers step over them as one unit, although DecodeUTF8Char rejects them.
int SequenceLength(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  if ((b & 0xFC) == 0xF8) return 5;
  if ((b & 0xFE) == 0xFC) return 6;
  return 1;  // a stray continuation byte or 0xFE/0xFF
}
}  // namespace

// Returns 0xFFFD for anything malformed, yet still sets *length to the step to the next character.
// That step is what the lead byte announces, capped at the available bytes, and is 0 only when
// there are none.
uint32_t DecodeUTF8Char(const unsigned char* bytes, size_t available, int32_t* length) {
  if (available == 0) {
    if (length) *length = 0;
    return 0xFFFD;
  }
  unsigned char b = bytes[0];
  int n = SequenceLength(b);
  int usable = int(n <= int(available) ? n : int(available));
  if (length) *length = usable;
  if (n == 1) return b < 0x80 ? b : 0xFFFD;
  if (usable < n || n > 4) return 0xFFFD;
  // The mask keeps the payload bits of the lead byte: for n = 3 it is 0x0F. E2 82 AC then gives
  // 0x2, 0x82 and finally 0x20AC.
  uint32_t value = b & (0x7F >> n);
  for (int i = 1; i < n; ++i) {
    if ((bytes[i] & 0xC0) != 0x80) return 0xFFFD;
    value = (value << 6) | (bytes[i] & 0x3F);
  }
  // Smallest value that needs each length, indexed by n. It rejects overlong forms: C0 80 decodes
  // to 0, which is below 0x80.
  static const uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[n] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
  return value;
}

// Writes no terminator and returns the number of bytes used. Surrogates and values above 0x10FFFF
// are replaced by 0xFFFD, which comes out as EF BF BD.
int EncodeUTF8Char(uint32_t c, char out[4]) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  if (c < 0x80) {
    out[0] = char(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = char(0xC0 | (c >> 6));
    out[1] = char(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = char(0xE0 | (c >> 12));
    out[1] = char(0x80 | ((c >> 6) & 0x3F));
    out[2] = char(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (c >> 18));
  out[1] = char(0x80 | ((c >> 12) & 0x3F));
  out[2] = char(0x80 | ((c >> 6) & 0x3F));
  out[3] = char(0x80 | (c & 0x3F));
  return 4;
}

// ---- XPString -------------------------------------------------------------

char* XPString::NewBlock(uint32_t capacity) {
  // Capacity doesn't include the terminator, hence the extra byte. calloc matters too: the length
  // starts at 0 and the text is terminated from the start.
  size_t size = size_t(capacity) + sizeof(Header) + 1;
  void* block = calloc(1, size);
  if (!block) throw kRangeError;
  Header* h = static_cast<Header*>(block);
  h->refs = 1;
  h->capacity = capacity;
  // Callers hold the address of the text, not of the block. Drop and MakeUnique step back by
  // sizeof(Header) to reach the header.
  return static_cast<char*>(block) + sizeof(Header);
}

void XPString::Drop(char* text) noexcept {
  if (!text) return;
  Header* h = reinterpret_cast<Header*>(text - sizeof(Header));
  if (--h->refs == 0) free(h);
}

// Tests b first so that kMaxCapacity - b can't wrap, and compares without forming the sum until it
// is known to fit.
uint32_t XPString::CheckedSum(uint32_t a, uint32_t b) {
  if (b > kMaxCapacity || a > kMaxCapacity - b) throw kLengthError;
  return a + b;
}

XPString::XPString(const char* text, int32_t length) { Assign(text, length); }

XPString::XPString(const XPString& other) noexcept : fText(other.fText) {
  if (fText) ++Head()->refs;
}

XPString& XPString::operator=(const XPString& other) noexcept {
  if (this == &other) return *this;
  // The new reference is taken before the old one is dropped. Two strings that already share a
  // block end with an unchanged count, for example 2, 3, 2.
  if (other.fText) ++other.Head()->refs;
  Drop(fText);
  fText = other.fText;
  return *this;
}

XPString& XPString::operator=(XPString&& other) noexcept {
  if (this != &other) {
    Drop(fText);
    fText = other.fText;
    other.fText = nullptr;
  }
  return *this;
}

XPString::~XPString() { Drop(fText); }

uint32_t XPString::Length() const noexcept { return fText ? Head()->length : 0; }
uint32_t XPString::Capacity() const noexcept { return fText ? Head()->capacity : 0; }
const char* XPString::CStr() const noexcept { return fText ? fText : kEmptyText; }
uint32_t XPString::ShareCount() const noexcept { return fText ? Head()->refs : 0; }

char XPString::At(uint32_t pos) const {
  if (pos >= Length()) throw kRangeError;
  return fText[pos];
}

// Separates a shared block before handing out the reference, so the write doesn't reach other
// strings. Use the reference at once: a later copy shares the block again, and a later change may
// replace it.
char& XPString::AtWritable(uint32_t pos) {
  if (pos >= Length()) throw kRangeError;
  MakeUnique(Capacity());
  return fText[pos];
}

// Gives this string a block of its own holding at least `capacity`.
void XPString::MakeUnique(uint32_t capacity) {
  if (capacity > kMaxCapacity) throw kLengthError;
  if (fText && Head()->refs == 1 && Head()->capacity >= capacity) return;
  // Rounds up to the next number of the form 32k + 31, so 40 becomes 63 and a few short appends
  // fit without a new block. Near the limit the exact capacity is used instead.
  uint32_t grown = capacity | 31u;
  if (grown > kMaxCapacity) grown = capacity;
  char* block = NewBlock(grown);
  uint32_t keep = Length() < grown ? Length() : grown;
  if (keep) memcpy(block, fText, keep);
  reinterpret_cast<Header*>(block - sizeof(Header))->length = keep;
  // The old block may be released only now, after its text has been copied. The new text needs no
  // terminator written, as the block came zeroed.
  Drop(fText);
  fText = block;
}

// Capacity 0 empties the string. A sole owner frees its block if discard is set and otherwise
// keeps it for reuse; a shared block is just let go. Any other capacity keeps the text and ignores
// discard.
void XPString::Reserve(uint32_t capacity, bool discard) {
  if (capacity == 0 && fText && Head()->refs == 1) {
    if (discard) {
      Drop(fText);
      fText = nullptr;
    } else {
      Head()->length = 0;
      fText[0] = 0;
    }
    return;
  }
  if (capacity == 0) {
    Drop(fText);
    fText = nullptr;
    return;
  }
  MakeUnique(capacity);
}

// Passing the larger of length and present capacity keeps the block from shrinking. When the
// string grows, the added bytes are not cleared: "abcdef" cut to 2 and set to 4 reads 'a', 'b', 0,
// 'd'.
void XPString::SetLength(uint32_t length) {
  if (length == 0 && !fText) return;
  MakeUnique(length > Capacity() ? length : Capacity());
  Head()->length = length;
  fText[length] = 0;
}

XPString& XPString::Assign(const char* text, int32_t length) {
  uint32_t n = LengthOf(text, length);
  if (n == 0) {
    Reserve(0);
    return *this;
  }
  // The text may lie inside this string's own block.
  XPString fresh;
  fresh.MakeUnique(n);
  memcpy(fresh.fText, text, n);
  fresh.Head()->length = n;
  fresh.fText[n] = 0;
  // The old block goes away with fresh at the end of the method. If MakeUnique throws, this string
  // is still unchanged.
  Swap(fresh);
  return *this;
}

XPString& XPString::Append(const char* text, int32_t length) { return Insert(Length(), text, length); }

XPString& XPString::Insert(uint32_t pos, const char* text, int32_t length) { return Replace(pos, 0, text, length); }

XPString& XPString::Insert(uint32_t pos, uint32_t count, char c) {
  if (pos > Length()) throw kRangeError;
  // Replace takes a signed length, and a negative one would make it measure the run, which has no
  // terminator.
  if (count > 0x7FFFFFFFu) throw kLengthError;
  std::vector<char> run(count, c);
  return Replace(pos, 0, run.data(), int32_t(count));
}

XPString& XPString::Erase(uint32_t pos, uint32_t count) { return Replace(pos, count, nullptr, 0); }

// A position equal to the length appends, a larger one throws, and a count past the end is cut to
// what is left. Replacing 3 bytes at 1 in "hello" with "ey" gives a total of 5 - 3 + 2 = 4 and the
// text "heyo".
XPString& XPString::Replace(uint32_t pos, uint32_t count, const char* text, int32_t length) {
  uint32_t len = Length();
  if (pos > len) throw kRangeError;
  if (count > len - pos) count = len - pos;
  uint32_t n = LengthOf(text, length);
  uint32_t total = CheckedSum(len - count, n);
  if (total == 0) {
    Reserve(0);
    return *this;
  }
  // Copy the inserted text first: it may live in this block.
  std::vector<char> insert(text, text + n);
  MakeUnique(total);
  // The tail moves within one block and source and target can overlap, so memcpy would not do.
  memmove(fText + pos + n, fText + pos + count, len - pos - count);
  if (n) memcpy(fText + pos, insert.data(), n);
  Head()->length = total;
  fText[total] = 0;
  return *this;
}

XPString& XPString::Fill(char c, uint32_t count) {
  Clear();
  return Insert(0, count, c);
}

XPString XPString::Substr(uint32_t pos, uint32_t count) const {
  uint32_t len = Length();
  if (pos > len) throw kRangeError;
  if (count > len - pos) count = len - pos;
  return XPString(CStr() + pos, int32_t(count));
}

// Compares bytes as unsigned values; on a tie the shorter string comes first, so "ab" sorts before
// "abc".
int XPString::Compare(const XPString& other) const noexcept {
  uint32_t a = Length(), b = other.Length();
  int r = memcmp(CStr(), other.CStr(), a < b ? a : b);
  if (r) return r < 0 ? -1 : 1;
  return a < b ? -1 : (a > b ? 1 : 0);
}

uint32_t XPString::Find(const char* text, uint32_t from) const noexcept {
  size_t n = strlen(text);
  uint32_t len = Length();
  // Testing from first keeps len - from from wrapping. Empty text matches at from.
  if (from > len || n > len - from) return npos;
  for (uint32_t i = from; i + n <= len; ++i)
    if (memcmp(CStr() + i, text, n) == 0) return i;
  return npos;
}

uint32_t XPString::RFind(const char* text, uint32_t from) const noexcept {
  size_t n = strlen(text);
  uint32_t len = Length();
  if (n > len) return npos;
  uint32_t start = uint32_t(len - n);
  if (from < start) start = from;
  // The signed 64-bit index can pass below 0 and end the loop, which an unsigned one never would.
  for (int64_t i = start; i >= 0; --i)
    if (memcmp(CStr() + i, text, n) == 0) return uint32_t(i);
  return npos;
}

uint32_t XPString::FindFirstOf(const char* set, uint32_t from) const noexcept {
  // strchr also finds the terminator of the set, so a zero byte in the text must be excluded by
  // hand. It counts as outside the set here and in the three searches below.
  for (uint32_t i = from; i < Length(); ++i)
    if (fText[i] && strchr(set, fText[i])) return i;
  return npos;
}

uint32_t XPString::FindFirstNotOf(const char* set, uint32_t from) const noexcept {
  for (uint32_t i = from; i < Length(); ++i)
    if (!fText[i] || !strchr(set, fText[i])) return i;
  return npos;
}

uint32_t XPString::FindLastOf(const char* set, uint32_t from) const noexcept {
  // Without this test Length() - 1 would wrap for an empty string.
  if (Length() == 0) return npos;
  for (int64_t i = from < Length() ? from : Length() - 1; i >= 0; --i)
    if (fText[i] && strchr(set, fText[i])) return uint32_t(i);
  return npos;
}

uint32_t XPString::FindLastNotOf(const char* set, uint32_t from) const noexcept {
  if (Length() == 0) return npos;
  for (int64_t i = from < Length() ? from : Length() - 1; i >= 0; --i)
    if (!fText[i] || !strchr(set, fText[i])) return uint32_t(i);
  return npos;
}

void XPString::Swap(XPString& other) noexcept {
  char* t = fText;
  fText = other.fText;
  other.fText = t;
}

// ---- XPUString ------------------------------------------------------------

XPUString::XPUString(const char* text, int32_t length) : fText(text, length) { Scan(); }

XPUString::XPUString(const char16_t* units, int32_t count, bool swap) { SetFromUnits(units, count, swap); }

// The UTF-16 cache is not copied; the new string builds its own when asked.
XPUString::XPUString(const XPUString& other) : fText(other.fText), fKind(other.fKind), fCount(other.fCount) {}

XPUString& XPUString::operator=(const XPUString& other) {
  if (this != &other) {
    fText = other.fText;
    fKind = other.fKind;
    fCount = other.fCount;
    // The cache still describes the previous text and would otherwise be returned by UTF16.
    fUTF16.reset();
  }
  return *this;
}

XPUString::~XPUString() = default;

const char* XPUString::KindName(int32_t kind) noexcept {
  switch (kind) {
    case kASCII: return "ASCII";
    case kUnicode: return "Unicode";
    case kUTF8: return "UTF-8";
    default: return "Unknown";
  }
}

// The kind only rises: two- and three-byte characters turn kASCII into kUnicode, and a longer one
// makes it kUTF8 for good. "aé€" has 1 + 2 + 3 bytes and yields kUnicode with a count of 3. A
// sequence cut off at the end counts as one character.
void XPUString::Scan() {
  fUTF16.reset();
  fKind = kASCII;
  fCount = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(fText.CStr());
  uint32_t len = fText.Length();
  for (uint32_t i = 0; i < len; ++fCount) {
    unsigned char b = p[i];
    int n = SequenceLength(b);
    if (n == 2 || n == 3) {
      if (fKind == kASCII) fKind = kUnicode;
    } else if (n >= 4) {
      fKind = kUTF8;
    }
    i += uint32_t(n) < len - i ? uint32_t(n) : len - i;
  }
}

// A negative count means the units end with a zero; null units give an empty string. With swap the
// two bytes of each unit are exchanged, so 0x4100 is read as 0x0041. Zero units inside an explicit
// count are skipped.
void XPUString::SetFromUnits(const char16_t* units, int32_t count, bool swap) {
  fText.Clear();
  if (units) {
    if (count < 0) {
      count = 0;
      while (units[count]) ++count;
    }
    for (int32_t i = 0; i < count; ++i) {
      uint16_t u = uint16_t(units[i]);
      if (swap) u = uint16_t((u >> 8) | (u << 8));
      if (u == 0) continue;
      char buf[3];
      int n;
      if (u < 0x80) {
        buf[0] = char(u);
        n = 1;
      } else if (u < 0x800) {
        buf[0] = char(0xC0 | (u >> 6));
        buf[1] = char(0x80 | (u & 0x3F));
        n = 2;
      } else {
        // Surrogate halves too: each becomes three bytes of its own.
        buf[0] = char(0xE0 | (u >> 12));
        buf[1] = char(0x80 | ((u >> 6) & 0x3F));
        buf[2] = char(0x80 | (u & 0x3F));
        n = 3;
      }
      fText.Append(buf, n);
    }
  }
  Scan();
}

// Text of kind kUTF8 yields an empty result, since its long characters don't fit one unit each.
// Otherwise the array is built once and stays owned by this string, so the pointer is valid only
// until the text changes.
const char16_t* XPUString::UTF16() const {
  if (fKind == kUTF8) return kEmptyUnits;
  if (!fUTF16) {
    std::unique_ptr<char16_t[]> units(new char16_t[size_t(fCount) + 1]);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(fText.CStr());
    uint32_t len = fText.Length(), i = 0;
    for (int32_t k = 0; k < fCount; ++k) {
      int32_t used = 1;
      // The decoder advances by the same capped length as Scan, so fCount rounds cover the text
      // exactly.
      units[k] = char16_t(DecodeUTF8Char(p + i, len - i, &used) & 0xFFFF);
      i += uint32_t(used ? used : 1);
    }
    units[fCount] = 0;
    fUTF16 = std::move(units);
  }
  return fUTF16.get();
}

// Turns a character index into a byte offset by walking from the start. In "aé€" index 2 gives
// offset 3; an index past the end gives the byte length, and a negative one gives 0.
uint32_t XPUString::ByteOffset(int32_t character) const {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(fText.CStr());
  uint32_t len = fText.Length(), i = 0;
  for (int32_t k = 0; k < character && i < len; ++k) {
    uint32_t n = uint32_t(SequenceLength(p[i]));
    i += n < len - i ? n : len - i;
  }
  return i;
}

XPUString XPUString::Substring(int32_t first, int32_t count) const {
  if (first < 0) first = 0;
  uint32_t a = ByteOffset(first);
  uint32_t b = count < 0 ? fText.Length() : ByteOffset(first + count);
  return XPUString(fText.CStr() + a, int32_t(b - a));
}

// Tries character positions only, so a match can't begin inside a multi-byte character. Each try
// walks from the start and builds a temporary string, which makes long texts costly.
int32_t XPUString::Find(const XPUString& other, int32_t from) const {
  for (int32_t k = from < 0 ? 0 : from; k + other.fCount <= fCount; ++k)
    if (Substring(k, other.fCount).fText == other.fText) return k;
  return -1;
}

int32_t XPUString::RFind(const XPUString& other) const {
  for (int32_t k = fCount - other.fCount; k >= 0; --k)
    if (Substring(k, other.fCount).fText == other.fText) return k;
  return -1;
}

void XPUString::ReplaceRange(int32_t first, int32_t count, const XPUString& with) {
  if (first < 0) first = 0;
  uint32_t a = ByteOffset(first);
  uint32_t b = count < 0 ? fText.Length() : ByteOffset(first + count);
  // The argument may be this very string, because Replace copies the inserted bytes before it
  // moves anything.
  fText.Replace(a, b - a, with.fText.CStr(), int32_t(with.fText.Length()));
  Scan();
}

void XPUString::ToLower() {
  // Needed for more than speed: UTF16 returns a single zero unit for this kind, and reading fCount
  // units from it would run past its end.
  if (fKind == kUTF8) return;
  const char16_t* units = UTF16();
  std::vector<char16_t> lower(units, units + fCount);
  for (char16_t& u : lower) {
    // In these Latin, Greek and Cyrillic ranges the small letter lies 32 higher, for example 913
    // to 945. 1025 lies outside them and has its own distance of 80. Other letters stay as they
    // are.
    if ((u >= 'A' && u <= 'Z') || (u >= 913 && u <= 937) || (u >= 1040 && u <= 1071))
      u = char16_t(u + 32);
    else if (u == 1025)
      u = 1105;
  }
  SetFromUnits(lower.data(), int32_t(lower.size()), false);
}
