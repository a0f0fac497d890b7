// Value iterators over arrays and lists, and spans of an array.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKList.h"

namespace TXK {

class IteratorRange;

// (array, index); index = length is the end position.
template <class T>
class ArrayIterator {
public:
  using value_type = T;
  ArrayIterator() = default;
  explicit ArrayIterator(Array<T>* array, std::int32_t index = 0) : array_(array), index_(index) {}

  bool More() const { return index_ < array_->Length(); }
  bool AtEnd() const { return index_ == array_->Length(); }
  // From the end position a step starts again at the first element.
  void Next() { index_ = index_ == array_->Length() ? 0 : index_ + 1; }
  void Offset(std::int32_t count) {
    std::int32_t index = index_;
    if (count > 0 && AtEnd()) index = -1;
    index += count;
    index_ = index < 0 || index > array_->Length() ? array_->Length() : index;
  }
  void ToEnd() { index_ = array_->Length(); }
  T& Current() const { return (*array_)[index_]; }
  T& operator*() const { return Current(); }

  std::int32_t Index() const { return index_; }
  void SetIndex(std::int32_t index) { index_ = index; }
  Array<T>* Container() const { return array_; }

  // Inserts a copy before the current element; the iterator names it.
  void InsertCopy(const T& value) { array_->Insert(index_, value); }
  // Removes the current element; the index now names the following one.
  void RemoveCurrent() { array_->RemoveRange(index_, index_ + 1); }

  inline IteratorRange Range(std::int32_t count) const;

  bool operator==(const ArrayIterator& other) const { return array_ == other.array_ && index_ == other.index_; }

private:
  Array<T>* array_ = nullptr;
  std::int32_t index_ = 0;
};

// (list, node); the sentinel is the end position.
template <class T>
class ListIterator {
public:
  using value_type = T;
  using NodeBase = typename List<T>::NodeBase;
  ListIterator() = default;
  explicit ListIterator(List<T>* list) : list_(list), node_(list->First()) {}
  ListIterator(List<T>* list, NodeBase* node) : list_(list), node_(node) {}

  bool More() const { return node_ != list_->Sentinel(); }
  void Next() { node_ = node_->next; }
  // Never wraps; a negative count does nothing.
  void Advance(std::int32_t count) {
    for (; count > 0 && node_ != list_->Sentinel(); --count) node_ = node_->next;
  }
  void Offset(std::int32_t count) { Advance(count); }
  void ToEnd() { node_ = list_->Sentinel(); }
  T& Current() const { return List<T>::Value(node_); }
  // Steps backwards to the sentinel: 1 for the first node, 0 at the end.
  std::int32_t Position() const {
    std::int32_t steps = 0;
    for (const NodeBase* n = node_; n != list_->Sentinel(); n = n->previous) ++steps;
    return steps;
  }
  NodeBase* Node() const { return node_; }
  List<T>* Container() const { return list_; }

  void InsertCopy(const T& value) { node_ = list_->InsertBefore(node_, value); }
  void RemoveCurrent() { node_ = list_->Remove(node_); }

private:
  List<T>* list_ = nullptr;
  NodeBase* node_ = nullptr;
};

// A span [begin, end) of one container, with a flag byte.
class IteratorRange {
public:
  struct Cursor {
    const void* container = nullptr;
    std::int32_t index = -1;
  };
  IteratorRange() = default;
  IteratorRange(const Cursor& begin, const Cursor& end) : begin_(begin), end_(end), flag_(0) {}
  std::int32_t Length() const { return end_.index - begin_.index; }
  const void* Container() const { return begin_.container; }
  const Cursor& Begin() const { return begin_; }
  const Cursor& End() const { return end_; }
  bool Flag() const { return flag_ != 0; }
  void SetFlag(bool on) { flag_ = on ? 1 : 0; }
  bool IsEmpty() const { return !flag_ && begin_.index == end_.index; }

private:
  Cursor begin_;
  Cursor end_;
  unsigned char flag_ = 0;
};

template <class T>
IteratorRange ArrayIterator<T>::Range(std::int32_t count) const {
  std::int32_t end = index_ + count;
  if (end < 0) end = array_->Length();
  return IteratorRange({array_, index_}, {array_, end});
}

// The first element equal to the value between the two cursors, or the
// array's end position.
template <class T>
ArrayIterator<T> ArrayFind(ArrayIterator<T> begin, const ArrayIterator<T>& end, const T& value) {
  ArrayIterator<T> at = begin;
  while (at.Index() < end.Index() && at.More()) {
    if (at.Current() == value) return at;
    at.Next();
  }
  at.ToEnd();
  return at;
}

}  // namespace TXK
