// A virtual container over one object it does not own, so a stream can
// hand a single member to code that walks containers.
#pragma once

#include <cstdint>

#include "TXKVirtualContainer.h"

namespace TXK {

// Visits the one object once. The container cannot grow or shrink: the
// insertions and Clear leave the object where it is.
template <class T>
class SingleObjectVirtualIterator : public VirtualIterator<T> {
public:
  explicit SingleObjectVirtualIterator(T* object) : object_(object), atEnd_(object == nullptr) {}
  bool More() const override { return !atEnd_; }
  void Next() override { atEnd_ = true; }
  void Advance(std::int32_t count) override {
    if (count != 0) atEnd_ = true;
  }
  const T& Current() const override { return *object_; }
  void ToEnd() override { atEnd_ = true; }
  void Insert(const T&) override {}
  void InsertHandle(AutoPtr<T>) override {}
  T& CurrentForWrite() override { return *object_; }

private:
  T* object_;
  bool atEnd_;
};

template <class T>
class SingleObjectVirtualContainer : public VirtualContainer<T> {
public:
  explicit SingleObjectVirtualContainer(T* object) : object_(object) {}
  AutoPtr<VirtualIterator<T>> NewIterator() override {
    return AutoPtr<VirtualIterator<T>>(new SingleObjectVirtualIterator<T>(object_));
  }
  void Clear(std::int32_t) override {}
  T* Object() const { return object_; }

private:
  T* object_;
};

}  // namespace TXK
