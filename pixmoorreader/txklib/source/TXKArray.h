// The engine's array family: an untyped core that owns the buffer, length
// and growth policy, and typed instances that tell it how to copy, move and
// destroy elements. Buffers come from the engine's allocation hook.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "TXKAlloc.h"

namespace TXK {

class BaseArray : public TXKAlloc::Object {
public:
  static constexpr std::int32_t kMaxGrowthStep = 32767;

  virtual ~BaseArray() = default;
  virtual std::int32_t ElementSize() const = 0;
  // Copy-constructs count elements from source into raw destination slots.
  virtual void CopyElements(void* destination, const void* source, std::int32_t count) const = 0;
  // Moves count elements starting at first by shift slots, one at a time by
  // copy and destroy, leaving the vacated slots raw.
  virtual void MoveElements(std::int32_t first, std::int32_t shift, std::int32_t count) = 0;
  virtual void DestroyElements(std::int32_t first, std::int32_t count) = 0;

  std::int32_t Length() const { return length_; }
  std::int32_t Capacity() const { return capacity_; }
  std::int16_t GrowthStep() const { return growth_; }
  bool IsPlainData() const { return plain_ != 0; }
  bool OwnsBuffer() const { return owns_ != 0; }
  void* Data() const { return data_; }

  // Destroys the elements; frees an owned buffer (an inline or caller buffer
  // stays in use). The length becomes 0.
  void FreeAll();
  // Removes [first, last); a negative bound or first >= last does nothing.
  void RemoveRange(std::int32_t first, std::int32_t last);
  // Opens count raw slots at index (the caller fills them).
  void OpenGap(std::int32_t index, std::int32_t count);
  void InsertCopies(std::int32_t index, const void* value, std::int32_t count);
  void InsertElements(std::int32_t index, const void* source, std::int32_t count);
  // Shorter: drops the tail; longer: opens raw slots at the end.
  void Resize(std::int32_t newLength) {
    // Plain data within the capacity only moves the length (the readers
    // resize their token texts once per token).
    if (plain_ && newLength >= 0 && newLength <= capacity_) {
      length_ = newLength;
      return;
    }
    ResizeElements(newLength);
  }

protected:
  BaseArray(std::int32_t elementSize, bool plainData, std::int32_t capacity, std::int32_t growthStep,
            void* inlineBuffer, std::int32_t length);
  // Copies the policy; CopyContents copies the elements afterwards.
  BaseArray(const BaseArray& source, bool);
  void Init(std::int32_t elementSize, void* inlineBuffer, std::int32_t length, std::int32_t capacity,
            std::int32_t growthStep);
  void CopyContents(std::int32_t elementSize, const BaseArray& source);
  void Assign(const BaseArray& source);
  void Grow(std::int32_t index, std::int32_t count);
  void ResizeElements(std::int32_t newLength);
  void CloseRawGap(std::int32_t index, std::int32_t count);
  unsigned char* Slot(std::int32_t index) const {
    return static_cast<unsigned char*>(data_) + static_cast<std::ptrdiff_t>(index) * ElementSize();
  }

  void* data_ = nullptr;
  std::int32_t length_ = 0;
  std::int32_t capacity_ = 0;
  std::int16_t growth_ = 8;
  unsigned char plain_ = 0;
  unsigned char owns_ = 0;
};

// Plain data is copied as bytes and never destroyed; the default follows
// the element type.
template <class T>
inline constexpr bool kPlainByDefault = std::is_trivially_copyable_v<T>&& std::is_trivially_destructible_v<T>;

// Elements that may move to another slot as bytes (no copy and destroy):
// a counted handle holds only its target and counter addresses, so moving
// it leaves every count as it was.
template <class T>
class AutoPtr;
template <class T>
inline constexpr bool kRelocatable = false;
template <class U>
inline constexpr bool kRelocatable<AutoPtr<U>> = true;

std::int32_t CompareUnits(const unsigned short* a, std::int32_t na, const unsigned short* b, std::int32_t nb);
std::int32_t CompareLeadingUnits(const unsigned short* a, std::int32_t na, const unsigned short* b, std::int32_t nb,
                                 std::int32_t n);
std::int32_t CopyUnitsToBuffer(const unsigned short* units, std::int32_t count, unsigned short* buffer, std::int32_t n);

template <class T>
class Array : public BaseArray {
public:
  using value_type = T;

  explicit Array(std::int32_t capacity = 0, std::int32_t growthStep = 8, bool plainData = kPlainByDefault<T>)
      // NOLINTNEXTLINE(bugprone-sizeof-expression): T may be a pointer; its size is the slot size
      : BaseArray(sizeof(T), plainData, capacity, growthStep, nullptr, 0) {
    assert(!plainData || kPlainByDefault<T>);
  }
  Array(const Array& source) : BaseArray(source, true) { CopyContents(sizeof(T), source); }
  Array& operator=(const Array& source) {
    Assign(source);
    return *this;
  }
  ~Array() override { FreeAll(); }

  // NOLINTNEXTLINE(bugprone-sizeof-expression): T may be a pointer; its size is the slot size
  std::int32_t ElementSize() const override { return sizeof(T); }

  void CopyElements(void* destination, const void* source, std::int32_t count) const override {
    T* to = static_cast<T*>(destination);
    const T* from = static_cast<const T*>(source);
    std::int32_t done = 0;
    try {
      for (; done < count; ++done) ::new (static_cast<void*>(to + done)) T(from[done]);
    } catch (...) {
      for (std::int32_t i = 0; i < done; ++i) to[i].~T();
      throw;
    }
  }

  void MoveElements(std::int32_t first, std::int32_t shift, std::int32_t count) override {
    T* base = static_cast<T*>(data_);
    if constexpr (kRelocatable<T>) {
      if (shift <= 0) {
        const std::int32_t dead = -shift < count ? -shift : count;
        for (std::int32_t i = 0; i < dead; ++i) base[first + shift + i].~T();
      }
      // The vacated slots hold stale bytes, which are never destroyed.
      std::memmove(static_cast<void*>(base + first + shift), static_cast<const void*>(base + first),
                   sizeof(T) * static_cast<std::size_t>(count));
      return;
    }
    if (shift <= 0) {
      // The first destination slots still hold removed elements.
      const std::int32_t dead = -shift < count ? -shift : count;
      for (std::int32_t i = 0; i < dead; ++i) base[first + shift + i].~T();
      for (std::int32_t i = 0; i < count; ++i) {
        ::new (static_cast<void*>(base + first + i + shift)) T(base[first + i]);
        base[first + i].~T();
      }
    } else {
      for (std::int32_t i = count - 1; i >= 0; --i) {
        ::new (static_cast<void*>(base + first + i + shift)) T(base[first + i]);
        base[first + i].~T();
      }
    }
  }

  void DestroyElements(std::int32_t first, std::int32_t count) override {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      T* base = static_cast<T*>(data_);
      for (std::int32_t i = 0; i < count; ++i) base[first + i].~T();
    } else {
      (void)first;
      (void)count;
    }
  }

  T& operator[](std::int32_t index) {
    assert(index >= 0 && index < length_);
    return static_cast<T*>(data_)[index];
  }
  const T& operator[](std::int32_t index) const {
    assert(index >= 0 && index < length_);
    return static_cast<const T*>(data_)[index];
  }
  T* Elements() { return static_cast<T*>(data_); }
  const T* Elements() const { return static_cast<const T*>(data_); }

  void Append(const T& value) {
    if (Holds(&value)) {
      // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the value lives in the storage that grows
      const T copy(value);
      Append(copy);
      return;
    }
    if (length_ < capacity_) {
      ::new (static_cast<void*>(Elements() + length_)) T(value);
      ++length_;
      return;
    }
    InsertCopies(length_, &value, 1);
  }

  void Insert(std::int32_t index, const T& value) {
    // At the end no gap opens: the append's in-place construction serves.
    if (index == length_) {
      Append(value);
      return;
    }
    if (Holds(&value)) {
      // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the value lives in the storage that grows
      const T copy(value);
      InsertCopies(index, &copy, 1);
      return;
    }
    InsertCopies(index, &value, 1);
  }

  void RemoveAll() {
    FreeAll();
    // NOLINTNEXTLINE(bugprone-sizeof-expression): T may be a pointer; its size is the slot size
    Init(sizeof(T), data_, 0, capacity_, growth_);
  }

  // UTF-16 arrays: the units compared as unsigned numbers, with no regard
  // for zeros inside the array.
  std::int32_t Compare(const Array& other) const requires std::is_same_v<T, unsigned short> {
    return CompareUnits(Elements(), length_, other.Elements(), other.length_);
  }
  // At most n leading units; a shorter array equal to the other's prefix
  // compares as 0.
  std::int32_t CompareFirst(const Array& other, std::int32_t n) const requires std::is_same_v<T, unsigned short> {
    return CompareLeadingUnits(Elements(), length_, other.Elements(), other.length_, n);
  }
  // A zero-terminated copy into n units: at most n - 1 units, then a zero;
  // the count written with the zero (n itself when n is below 1).
  std::int32_t CopyToBuffer(unsigned short* buffer, std::int32_t n) const requires std::is_same_v<T, unsigned short> {
    return CopyUnitsToBuffer(Elements(), length_, buffer, n);
  }

  // Whether a value lies inside this array's own storage.
  bool Holds(const T* value) const {
    if (!data_) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(value);
    const auto* begin = static_cast<const unsigned char*>(data_);
    // NOLINTNEXTLINE(bugprone-sizeof-expression): T may be a pointer; its size is the slot size
    return p >= begin && p < begin + static_cast<std::ptrdiff_t>(capacity_) * sizeof(T);
  }

protected:
  struct OverStorage {};
  Array(OverStorage, void* buffer, std::int32_t capacity, std::int32_t length, std::int32_t growthStep, bool plainData)
      // NOLINTNEXTLINE(bugprone-sizeof-expression): T may be a pointer; its size is the slot size
      : BaseArray(sizeof(T), plainData, capacity, growthStep, buffer, length) {}
};

// An array with room for N elements inside itself; it moves to the heap when
// it outgrows them and never returns to the inline room.
template <class T, int N>
class StaticArray : public Array<T> {
  using Base = Array<T>;

public:
  explicit StaticArray(std::int32_t growthStep = 8, bool plainData = kPlainByDefault<T>)
      : Base(typename Base::OverStorage{}, storage_, N, 0, growthStep, plainData) {}
  StaticArray(const StaticArray& source)
      : Base(typename Base::OverStorage{}, storage_, N, 0, source.GrowthStep(), source.IsPlainData()) {
    Base::operator=(source);
  }
  StaticArray& operator=(const StaticArray& source) {
    if (this == &source) return *this;
    Base::operator=(source);
    return *this;
  }
  StaticArray& operator=(const Array<T>& source) {
    Base::operator=(source);
    return *this;
  }
  ~StaticArray() override { this->FreeAll(); }
  bool UsesInlineStorage() const { return this->Data() == static_cast<const void*>(storage_); }

private:
  // NOLINTNEXTLINE(bugprone-sizeof-expression): T may be a pointer; its size is the slot size
  alignas(T) unsigned char storage_[sizeof(T) * N];
};

// An array laid over storage that the caller owns (length = capacity =
// count, plain data, buffer not owned). Growing moves the contents to the
// heap and leaves the caller's storage alone.
template <class T>
class SkankyCArrayWrapper : public Array<T> {
  using Base = Array<T>;

public:
  SkankyCArrayWrapper(const T* elements, std::int32_t count)
      : Base(typename Base::OverStorage{}, count > 0 ? const_cast<T*>(elements) : nullptr, count > 0 ? count : 0,
             count > 0 ? count : 0, 8, true) {
    static_assert(kPlainByDefault<T>, "a wrapped C array holds plain data");
  }
};

// The engine's short 8-bit texts (key names and the like): at most 16
// bytes inline.
using StupidCharString = StaticArray<char, 16>;

}  // namespace TXK
