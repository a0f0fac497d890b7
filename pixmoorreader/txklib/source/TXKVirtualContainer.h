// Polymorphic containers and iterators, for code that must handle any
// engine container without knowing its type (above all the document
// stream). Operation order is fixed; see each class.
#pragma once

#include <cstdint>
#include <type_traits>

#include "TXKAlloc.h"
#include "TXKAutoPtr.h"
#include "TXKIterator.h"

namespace TXK {

// Slots: destructor, More, Next, Advance, Current, ToEnd.
template <class T>
class VirtualConstIterator : public TXKAlloc::TransientObject {
public:
  virtual ~VirtualConstIterator() {}
  virtual bool More() const = 0;
  virtual void Next() = 0;
  virtual void Advance(std::int32_t count) {
    for (auto n = static_cast<std::uint32_t>(count); n > 0; --n) Next();
  }
  virtual const T& Current() const = 0;
  virtual void ToEnd() {
    while (More()) Next();
  }
};

// Adds, in order: InsertElements, Insert, InsertHandle, InsertAtStart,
// CurrentForWrite, Remove.
template <class T>
class VirtualIterator : public VirtualConstIterator<T> {
public:
  virtual void InsertElements(const T*, std::int32_t) {}
  // Inserts a copy before the current element; the iterator then names it.
  virtual void Insert(const T& value) = 0;
  virtual void InsertHandle(AutoPtr<T> handle) = 0;
  virtual void InsertAtStart(const T&) {}
  virtual T& CurrentForWrite() = 0;
  virtual void Remove() {}
};

// Slots: destructor, NewIterator, Clear. A virtual container does not own
// the container it wraps.
template <class T>
class VirtualContainer : public TXKAlloc::TransientObject {
public:
  virtual ~VirtualContainer() {}
  virtual AutoPtr<VirtualIterator<T>> NewIterator() = 0;
  // keepStorage 1: elements go, the buffer stays; otherwise the array's
  // RemoveAll. Lists ignore the argument.
  virtual void Clear(std::int32_t keepStorage) = 0;
};

namespace detail {

template <class C>
inline constexpr bool kIsArray = std::is_base_of_v<Array<typename C::value_type>, C>;

template <class C>
using PlainIterator =
    std::conditional_t<kIsArray<C>, ArrayIterator<typename C::value_type>, ListIterator<typename C::value_type>>;

template <class C>
void ClearContainer(C& container, std::int32_t keepStorage) {
  if constexpr (kIsArray<C>) {
    if (container.Length() == 0) return;
    if (keepStorage == 1)
      container.Resize(0);
    else
      container.RemoveAll();
  } else {
    container.Clear();
  }
}

template <class I>
void AdvancePlain(I& it, std::int32_t count) {
  if constexpr (std::is_same_v<I, ArrayIterator<typename I::value_type>>)
    it.Offset(count);
  else
    it.Advance(count);
}

// The operations every variant forwards to the plain iterator.
template <class I, class T>
class ForwardingIterator : public VirtualIterator<T> {
public:
  explicit ForwardingIterator(const I& it) : it_(it) {}
  bool More() const override { return it_.More(); }
  void Next() override { it_.Next(); }
  void Advance(std::int32_t count) override { AdvancePlain(it_, count); }
  void ToEnd() override { it_.ToEnd(); }
  const I& Plain() const { return it_; }

protected:
  I it_;
};

}  // namespace detail

// Over an array of plain values: every operation forwards; InsertElements
// and Remove do nothing.
template <class I>
class SimpleVirtualIterator : public detail::ForwardingIterator<I, typename I::value_type> {
  using E = typename I::value_type;
  using Base = detail::ForwardingIterator<I, E>;

public:
  explicit SimpleVirtualIterator(const I& it) : Base(it) {}
  const E& Current() const override { return this->it_.Current(); }
  E& CurrentForWrite() override { return this->it_.Current(); }
  void Insert(const E& value) override { this->it_.InsertCopy(value); }
  void InsertHandle(AutoPtr<E> handle) override {
    if (handle) Insert(*handle);
  }
};

// The engine's strings: as the simple form, plus InsertElements.
template <class I>
class ArrayVirtualIterator : public SimpleVirtualIterator<I> {
  using E = typename I::value_type;

public:
  explicit ArrayVirtualIterator(const I& it) : SimpleVirtualIterator<I>(it) {}
  void InsertElements(const E* source, std::int32_t count) override {
    SkankyCArrayWrapper<E> wrapped(source, count);
    ArrayIterator<E> first(&wrapped);
    const IteratorRange range = first.Range(wrapped.Length());
    if (!range.IsEmpty()) this->it_.Container()->InsertElements(this->it_.Index(), wrapped.Elements(), range.Length());
  }
};

// Over streamable records: Current gives the element's Base part; Insert
// converts by a run-time type test (std::bad_cast on a mismatch).
template <class I, class Base>
class DynamicVirtualIterator : public detail::ForwardingIterator<I, Base> {
  using E = typename I::value_type;
  using Forward = detail::ForwardingIterator<I, Base>;

public:
  explicit DynamicVirtualIterator(const I& it) : Forward(it) {}
  const Base& Current() const override { return this->it_.Current(); }
  Base& CurrentForWrite() override { return this->it_.Current(); }
  void Insert(const Base& value) override { this->it_.InsertCopy(dynamic_cast<const E&>(value)); }
  void InsertHandle(AutoPtr<Base> handle) override {
    if (handle) Insert(*handle);
  }
  void Remove() override { this->it_.RemoveCurrent(); }
};

// Over the entry arrays of the shared-resource sets; adds InsertAtStart.
template <class I, class Base>
class StaticVirtualIterator : public DynamicVirtualIterator<I, Base> {
  using E = typename I::value_type;

public:
  explicit StaticVirtualIterator(const I& it) : DynamicVirtualIterator<I, Base>(it) {}
  void InsertAtStart(const Base& value) override {
    const E& typed = dynamic_cast<const E&>(value);
    this->it_.Container()->Insert(0, typed);
    this->it_.SetIndex(0);
  }
};

// Over containers of counted handles: Current gives the held object;
// InsertHandle inserts a converted copy of the handle; Insert and Remove
// do nothing.
template <class I, class Base>
class AutoVirtualIterator : public detail::ForwardingIterator<I, Base> {
  using H = typename I::value_type;
  using Held = typename H::element_type;
  using Forward = detail::ForwardingIterator<I, Base>;

public:
  explicit AutoVirtualIterator(const I& it) : Forward(it) {}
  const Base& Current() const override { return *this->it_.Current().Get(); }
  Base& CurrentForWrite() override { return *this->it_.Current().Get(); }
  void Insert(const Base&) override {}
  // A handle of another class is not inserted: the container holds no
  // empty handles.
  void InsertHandle(AutoPtr<Base> handle) override {
    const H converted = H::DynamicCastFrom(handle);
    if (converted) this->it_.InsertCopy(converted);
  }
};

namespace detail {
template <class C, class T, template <class...> class It, class... Extra>
class ContainerOver : public VirtualContainer<T> {
public:
  explicit ContainerOver(C* container) : container_(container) {}
  AutoPtr<VirtualIterator<T>> NewIterator() override {
    using P = PlainIterator<C>;
    return AutoPtr<VirtualIterator<T>>(new It<P, Extra...>(P(container_)));
  }
  void Clear(std::int32_t keepStorage) override { ClearContainer(*container_, keepStorage); }
  C* Wrapped() const { return container_; }

private:
  C* container_;
};
}  // namespace detail

template <class C>
class SimpleVirtualContainer : public detail::ContainerOver<C, typename C::value_type, SimpleVirtualIterator> {
public:
  explicit SimpleVirtualContainer(C* c) : detail::ContainerOver<C, typename C::value_type, SimpleVirtualIterator>(c) {}
};

template <class C>
class VirtualArrayContainer : public detail::ContainerOver<C, typename C::value_type, ArrayVirtualIterator> {
public:
  explicit VirtualArrayContainer(C* c) : detail::ContainerOver<C, typename C::value_type, ArrayVirtualIterator>(c) {}
};

template <class C, class Base>
class DynamicVirtualContainer : public detail::ContainerOver<C, Base, DynamicVirtualIterator, Base> {
public:
  explicit DynamicVirtualContainer(C* c) : detail::ContainerOver<C, Base, DynamicVirtualIterator, Base>(c) {}
};

template <class C, class Base>
class StaticVirtualContainer : public detail::ContainerOver<C, Base, StaticVirtualIterator, Base> {
public:
  explicit StaticVirtualContainer(C* c) : detail::ContainerOver<C, Base, StaticVirtualIterator, Base>(c) {}
};

template <class C, class Base>
class AutoVirtualContainer : public detail::ContainerOver<C, Base, AutoVirtualIterator, Base> {
public:
  explicit AutoVirtualContainer(C* c) : detail::ContainerOver<C, Base, AutoVirtualIterator, Base>(c) {}
};

}  // namespace TXK
