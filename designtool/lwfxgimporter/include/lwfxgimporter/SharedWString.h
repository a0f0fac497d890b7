// The reference-counted string that crosses between ArtImportLink and
// LwFxgImporter. A value is one pointer to the first unit of a
// zero-terminated buffer; the three 32-bit words before it hold the
// reference count (negative: the buffer is copied, never shared), the
// length and the capacity, in units. Both libraries compile this header,
// so a string made by one is read and released by the other.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

template <class Unit>
class SharedBasicString {
public:
  struct Header {
    int32_t count;
    int32_t length;
    int32_t capacity;
  };
  static_assert(sizeof(Header) == 12, "three 32-bit words before the units");

  SharedBasicString() noexcept : mUnits(EmptyUnits()) {}
  SharedBasicString(const Unit* units, size_t length) : mUnits(Make(units, length)) {}
  explicit SharedBasicString(std::basic_string_view<Unit> text) : mUnits(Make(text.data(), text.size())) {}
  SharedBasicString(const SharedBasicString& other) : mUnits(Share(other.mUnits)) {}
  SharedBasicString(SharedBasicString&& other) noexcept : mUnits(other.mUnits) { other.mUnits = EmptyUnits(); }
  SharedBasicString& operator=(const SharedBasicString& other) {
    if (this != &other) {
      Unit* units = Share(other.mUnits);
      Release(mUnits);
      mUnits = units;
    }
    return *this;
  }
  SharedBasicString& operator=(SharedBasicString&& other) noexcept {
    if (this != &other) {
      Release(mUnits);
      mUnits = other.mUnits;
      // NOLINTNEXTLINE(clang-analyzer-unix.Malloc): counted buffers, whose count the analyzer cannot follow
      other.mUnits = EmptyUnits();
    }
    return *this;
  }
  // NOLINTNEXTLINE(clang-analyzer-unix.Malloc): counted buffers, whose count the analyzer cannot follow
  ~SharedBasicString() { Release(mUnits); }

  const Unit* c_str() const noexcept { return mUnits; }
  const Unit* data() const noexcept { return mUnits; }
  size_t length() const noexcept { return size_t(HeaderOf(mUnits)->length); }
  size_t size() const noexcept { return length(); }
  bool empty() const noexcept { return length() == 0; }
  std::basic_string_view<Unit> view() const noexcept { return {mUnits, length()}; }
  std::basic_string<Unit> str() const { return std::basic_string<Unit>(view()); }
  bool operator==(const SharedBasicString& other) const noexcept { return view() == other.view(); }

  // The buffer's reference count (tests); the empty representation's is 0.
  int32_t RefCount() const noexcept { return HeaderOf(mUnits)->count; }
  // This value's buffer is copied from now on instead of shared.
  void MakeUnshareable() {
    if (HeaderOf(mUnits)->capacity == 0) return;
    if (HeaderOf(mUnits)->count > 1) {
      Unit* own = Make(mUnits, length());
      Release(mUnits);
      mUnits = own;
    }
    // NOLINTNEXTLINE(clang-analyzer-unix.Malloc): counted buffers, whose count the analyzer cannot follow
    HeaderOf(mUnits)->count = -1;
  }

private:
  static Header* HeaderOf(const Unit* units) noexcept {
    // NOLINTNEXTLINE(clang-analyzer-unix.Malloc): counted buffers, whose count the analyzer cannot follow
    return reinterpret_cast<Header*>(reinterpret_cast<char*>(const_cast<Unit*>(units)) - sizeof(Header));
  }

  // The shared empty representation: capacity 0 marks it, so a library
  // never frees another library's empty buffer either.
  static Unit* EmptyUnits() noexcept {
    // Made once and kept for the process: every empty value points here.
    static Unit* const empty = [] {
      void* block = std::calloc(1, sizeof(Header) + sizeof(Unit));
      if (!block) std::abort();
      return reinterpret_cast<Unit*>(static_cast<char*>(block) + sizeof(Header));
    }();
    // NOLINTNEXTLINE(clang-analyzer-unix.Malloc): the empty buffer (capacity 0) is never freed
    return empty;
  }

  static Unit* Make(const Unit* units, size_t length) {
    if (length == 0) return EmptyUnits();
    if (length > size_t(INT32_MAX) - 1) throw std::bad_alloc();
    void* block = std::malloc(sizeof(Header) + (length + 1) * sizeof(Unit));
    if (!block) throw std::bad_alloc();
    auto* header = static_cast<Header*>(block);
    header->count = 1;
    header->length = int32_t(length);
    header->capacity = int32_t(length);
    Unit* out = reinterpret_cast<Unit*>(static_cast<char*>(block) + sizeof(Header));
    std::memcpy(out, units, length * sizeof(Unit));
    out[length] = Unit(0);
    return out;
  }

  static Unit* Share(Unit* units) {
    Header* header = HeaderOf(units);
    if (header->capacity == 0) return EmptyUnits();
    if (header->count < 0) return Make(units, size_t(header->length));
    ++header->count;
    return units;
  }

  static void Release(Unit* units) noexcept {
    Header* header = HeaderOf(units);
    if (header->capacity == 0) return;
    if (header->count < 0 || --header->count == 0) std::free(header);
  }

  Unit* mUnits;
};

using SharedWString = SharedBasicString<char16_t>;
