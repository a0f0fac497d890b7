// The writer's 8-bit string (reference-counted, copy-on-write) and its
// Unicode string, kept as UTF-8 with a UTF-16 form made on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Decodes one character of UTF-8 from at most `available` bytes. The lead
// byte fixes the sequence length (clipped to what is there), which `length`
// receives; a malformed, truncated or surrogate sequence gives U+FFFD. Never
// reads past `available`.
uint32_t DecodeUTF8Char(const unsigned char* bytes, size_t available, int32_t* length);

// Appends the UTF-8 form of one code point (U+FFFD for surrogates and values
// past U+10FFFF). Returns the byte count, 1 to 4.
int EncodeUTF8Char(uint32_t codePoint, char out[4]);

class XPString {
public:
  enum XPStringException { kLengthError = 1, kRangeError = 2 };
  static constexpr uint32_t npos = 0xFFFFFFFFu;
  static constexpr uint32_t kMaxCapacity = 0xFFFFFFFDu;

  XPString() noexcept = default;
  XPString(const char* text, int32_t length = -1);
  XPString(const XPString& other) noexcept;
  XPString(XPString&& other) noexcept : fText(other.fText) { other.fText = nullptr; }
  XPString& operator=(const XPString& other) noexcept;
  XPString& operator=(XPString&& other) noexcept;
  XPString& operator=(const char* text) { return Assign(text, -1); }
  ~XPString();

  XPString& Assign(const char* text, int32_t length = -1);
  // -1: up to the zero byte.
  XPString& Append(const char* text, int32_t length = -1);
  XPString& Append(const XPString& other) { return Append(other.CStr(), int32_t(other.Length())); }
  XPString& Append(char c) { return Append(&c, 1); }
  XPString& operator+=(const char* text) { return Append(text, -1); }
  XPString& operator+=(const XPString& other) { return Append(other); }
  XPString& operator+=(char c) { return Append(c); }

  uint32_t Length() const noexcept;
  uint32_t Capacity() const noexcept;
  bool Empty() const noexcept { return Length() == 0; }
  const char* CStr() const noexcept;
  // Throws kRangeError at or past the length.
  char At(uint32_t pos) const;
  char& AtWritable(uint32_t pos);
  // A request of 0 on an unshared string empties it (frees the block when
  // `discard` is set).
  void Reserve(uint32_t capacity, bool discard = false);
  // Writes the terminating zero; grows the block when needed.
  void SetLength(uint32_t length);
  void Clear() { SetLength(0); }

  // Ordinary string operations.
  XPString& Insert(uint32_t pos, const char* text, int32_t length = -1);
  XPString& Insert(uint32_t pos, uint32_t count, char c);
  XPString& Erase(uint32_t pos, uint32_t count = npos);
  XPString& Replace(uint32_t pos, uint32_t count, const char* text, int32_t length = -1);
  XPString& Fill(char c, uint32_t count);
  XPString Substr(uint32_t pos, uint32_t count = npos) const;
  // Three-way, by bytes; the shorter string first when equal so far.
  int Compare(const XPString& other) const noexcept;
  bool operator==(const XPString& other) const noexcept { return Compare(other) == 0; }
  bool operator==(const char* text) const noexcept { return Compare(XPString(text)) == 0; }
  uint32_t Find(const char* text, uint32_t from = 0) const noexcept;
  uint32_t RFind(const char* text, uint32_t from = npos) const noexcept;
  uint32_t FindFirstOf(const char* set, uint32_t from = 0) const noexcept;
  uint32_t FindFirstNotOf(const char* set, uint32_t from = 0) const noexcept;
  uint32_t FindLastOf(const char* set, uint32_t from = npos) const noexcept;
  uint32_t FindLastNotOf(const char* set, uint32_t from = npos) const noexcept;
  void Swap(XPString& other) noexcept;

  // Holders of this block (0 for the empty string); for tests.
  uint32_t ShareCount() const noexcept;

private:
  struct Header {
    uint32_t refs;
    uint32_t length;
    uint32_t capacity;
  };
  Header* Head() const noexcept { return reinterpret_cast<Header*>(fText - sizeof(Header)); }
  static char* NewBlock(uint32_t capacity);
  static void Drop(char* text) noexcept;
  void MakeUnique(uint32_t capacity);
  static uint32_t CheckedSum(uint32_t a, uint32_t b);

  char* fText = nullptr;
};

class XPUString {
public:
  enum Kind { kUnknown = 0, kASCII = 1, kUnicode = 2, kUTF8 = 3 };

  XPUString() = default;
  XPUString(const char* text, int32_t length = -1);
  XPUString(const char16_t* units, int32_t count, bool swap);
  XPUString(const XPUString& other);
  XPUString& operator=(const XPUString& other);
  virtual ~XPUString();

  // `Count()` units and a zero unit; empty for kind 3 text.
  const char16_t* UTF16() const;
  const char* UTF8() const noexcept { return fText.CStr(); }
  const XPString& Text() const noexcept { return fText; }
  int32_t Count() const noexcept { return fCount; }
  int32_t GetKind() const noexcept { return fKind; }
  static const char* KindName(int32_t kind) noexcept;

  XPUString Substring(int32_t first, int32_t count) const;
  // Character position of `other`, or -1.
  int32_t Find(const XPUString& other, int32_t from = 0) const;
  int32_t RFind(const XPUString& other) const;
  void ReplaceRange(int32_t first, int32_t count, const XPUString& with);
  void ToLower();
  // The ANSI code page is UTF-8 on this platform.
  static XPUString FromAnsi(const char* text, int32_t length = -1) { return XPUString(text, length); }
  const char* ToAnsi() const noexcept { return UTF8(); }

private:
  void Scan();
  void SetFromUnits(const char16_t* units, int32_t count, bool swap);
  uint32_t ByteOffset(int32_t character) const;

  XPString fText;
  int32_t fKind = kASCII;
  int32_t fCount = 0;
  mutable std::unique_ptr<char16_t[]> fUTF16;
};
