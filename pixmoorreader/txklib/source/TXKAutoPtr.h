// Counted handles. A handle is (counter, object); counters come from the
// process-wide counter pool, and every empty handle shares the null counter.
// While counting is suspended (from the pool's tear-down on) every count
// change lands on the null counter, so no release can destroy anything.
#pragma once

#include <cstdint>
#include <type_traits>

#include "TXKBlockAllocator.h"

namespace TXK {

template <class T>
class AutoPtr {
public:
  using element_type = T;

  AutoPtr() noexcept : counter_(&gNullCounter), object_(nullptr) { ++*Counter(); }

  // Adopts a raw pointer with a fresh counter (also for a null object).
  // The new handle is the object's first holder.
  explicit AutoPtr(T* object) : counter_(&gNullCounter), object_(object) {
    NewCounter();
    ++*Counter();
  }

  AutoPtr(const AutoPtr& other) noexcept : counter_(other.counter_), object_(other.object_) { ++*Counter(); }

  // A handle of a base class shares the derived handle's counter.
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  AutoPtr(const AutoPtr<U>& other) noexcept : counter_(other.counter_), object_(other.object_) {
    ++*Counter();
  }

  // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): a count the analyzer cannot follow keeps the object
  ~AutoPtr() { Release(counter_, object_); }

  AutoPtr& operator=(const AutoPtr& other) noexcept {
    if (this == &other) return *this;
    // Read the other's fields before the old target can go.
    std::int32_t* oldCounter = counter_;
    T* oldObject = object_;
    counter_ = other.counter_;
    object_ = other.object_;
    ++*Counter();
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the count the analyzer cannot follow keeps the object
    Release(oldCounter, oldObject);
    return *this;
  }

  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  AutoPtr& operator=(const AutoPtr<U>& other) noexcept {
    AutoPtr converted(other);
    return *this = converted;
  }

  // Conversion without a run-time test: the source's counter and object.
  template <class U>
  static AutoPtr MoveFrom(const AutoPtr<U>& source) {
    if (source.counter_ == &gNullCounter) return AutoPtr();
    return AutoPtr(source.counter_, static_cast<T*>(source.object_));
  }

  // Conversion with a run-time type test; an object of another type gives
  // the empty handle, a null object keeps the source's counter.
  template <class U>
  static AutoPtr DynamicCastFrom(const AutoPtr<U>& source) {
    if (source.counter_ == &gNullCounter) return AutoPtr();
    if (!source.object_) return AutoPtr(source.counter_, nullptr);
    T* converted = dynamic_cast<T*>(source.object_);
    if (!converted) return AutoPtr();
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the count the analyzer cannot follow keeps the object
    return AutoPtr(source.counter_, converted);
  }

  static std::int32_t* NullCounter() { return &gNullCounter; }
  // A holder over an existing (counter, object) pair, such as an uncounted
  // link of the line composer's box chain.
  static AutoPtr FromBorrowed(std::int32_t* counter, T* object) {
    return counter == &gNullCounter && !object ? AutoPtr() : AutoPtr(counter, object);
  }
  // The counter a count change must use now.
  std::int32_t* Counter() const { return CountingSuspended() ? &gNullCounter : counter_; }
  std::int32_t* OwnCounter() const { return counter_; }
  bool HasNullCounter() const { return counter_ == &gNullCounter; }
  // Whether this handle is the one holder of its target, so the target may
  // be changed or reused in place (never while counting is suspended).
  bool IsSoleHolder() const { return object_ && !CountingSuspended() && counter_ != &gNullCounter && *counter_ == 1; }
  void SetNullCounter() { counter_ = &gNullCounter; }
  void NewCounter() { counter_ = CounterPool::Allocate(0); }
  void ReturnCounter() {
    if (counter_ != &gNullCounter && *counter_ == 0) CounterPool::Free(counter_);
    counter_ = &gNullCounter;
  }
  // The last-reference step done by hand: the counter goes back to the
  // pool (the shared null counter never does), the target is deleted
  // through its destructor and the handle is left empty.
  void Destroy() {
    if (counter_ != &gNullCounter) CounterPool::Free(counter_);
    counter_ = &gNullCounter;
    T* object = object_;
    object_ = nullptr;
    delete object;
  }

  // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the count the analyzer cannot follow keeps the object
  T* Get() const { return object_; }
  // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the count the analyzer cannot follow keeps the object
  T* operator->() const { return object_; }
  // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the count the analyzer cannot follow keeps the object
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  bool IsNull() const { return object_ == nullptr; }
  // Two handles hold the same element when they share one counter.
  bool SharesCounterWith(const AutoPtr& other) const { return counter_ == other.counter_; }

private:
  template <class U>
  friend class AutoPtr;

  // A holder over an existing counter (conversions).
  AutoPtr(std::int32_t* counter, T* object) noexcept : counter_(counter), object_(object) { ++*Counter(); }

  static void Release(std::int32_t* counter, T* object) {
    std::int32_t* used = CountingSuspended() ? &gNullCounter : counter;
    if (--*used != 0 || used != counter || counter == &gNullCounter) return;
    // Last reference: the counter goes back to the pool, then the target.
    CounterPool::Free(counter);
    if (object) delete object;
  }

  std::int32_t* counter_;
  T* object_;
};

// The same counting as AutoPtr, with read access only.
template <class T>
class ConstAutoPtr {
public:
  ConstAutoPtr() = default;
  explicit ConstAutoPtr(T* object) : handle_(object) {}
  ConstAutoPtr(const AutoPtr<T>& handle) : handle_(handle) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ConstAutoPtr(const AutoPtr<U>& handle) : handle_(handle) {}

  const T* Get() const { return handle_.Get(); }
  const T* operator->() const { return handle_.Get(); }
  const T& operator*() const { return *handle_.Get(); }
  explicit operator bool() const { return handle_.Get() != nullptr; }
  std::int32_t* OwnCounter() const { return handle_.OwnCounter(); }
  bool IsSoleHolder() const { return handle_.IsSoleHolder(); }

private:
  AutoPtr<T> handle_;
};

// A borrowed (counter, object) pair: never changes a count.
template <class T>
struct LocalPtr {
  LocalPtr() = default;
  LocalPtr(const AutoPtr<T>& handle) : counter(handle.OwnCounter()), object(handle.Get()) {}
  std::int32_t* counter = &gNullCounter;
  T* object = nullptr;
};

}  // namespace TXK
