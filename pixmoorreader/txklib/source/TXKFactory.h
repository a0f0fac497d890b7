// Factories and object references through which the document stream makes
// objects of classes the reading code does not name.
#pragma once

#include <string>
#include <typeinfo>

#include "TXKAlloc.h"
#include "TXKAutoPtr.h"
#include "TXKStreamable.h"

namespace TXK {

// Slots: destructor, IsCreatedFromStreamTag, Create, CreateCopy,
// CreateFromStreamTag. No factory of this system makes objects by tag.
template <class T>
class VirtualFactory : public TXKAlloc::TransientObject {
public:
  virtual ~VirtualFactory() {}
  virtual bool IsCreatedFromStreamTag() const { return false; }
  virtual AutoPtr<T> Create() { return AutoPtr<T>(); }
  virtual AutoPtr<T> CreateCopy(const T&) { return AutoPtr<T>(); }
  virtual AutoPtr<T> CreateFromStreamTag(const std::u16string&) { return AutoPtr<T>(); }
};

// An object reference: one counted slot somewhere in a document. Slots:
// destructor, Prepare, IsNull, GetFactory, Get, Assign.
template <class T>
class AutoRef : public TXKAlloc::TransientObject {
public:
  virtual ~AutoRef() {}
  // Called by the reading stream once the reference is registered, before
  // any value reaches it; nothing by default.
  virtual void Prepare() {}
  virtual bool IsNull() const = 0;
  virtual AutoPtr<VirtualFactory<T>> GetFactory() = 0;
  virtual const T* Get() const = 0;
  virtual void Assign(AutoPtr<T>& value) = 0;
};

// Makes objects of the concrete class T, handed out as Base.
template <class T, class Base>
class DynamicFactory : public VirtualFactory<Base> {
public:
  AutoPtr<Base> Create() override { return AutoPtr<Base>(AutoPtr<T>(new T())); }
  // A source of another class raises std::bad_cast.
  AutoPtr<Base> CreateCopy(const Base& source) override {
    const T& typed = dynamic_cast<const T&>(source);
    return AutoPtr<Base>(AutoPtr<T>(new T(typed)));
  }
};

// A factory that makes objects by their stream's class tag.
template <class T>
class TaggedFactory : public VirtualFactory<T> {
public:
  bool IsCreatedFromStreamTag() const override { return true; }
};

template <class K, class Base>
class FactoryWrapper;

// Presents a factory of K as a factory of streamable objects.
template <class K>
class FactoryWrapper<K, MStreamable> : public VirtualFactory<MStreamable> {
public:
  explicit FactoryWrapper(const AutoPtr<VirtualFactory<K>>& factory) : factory_(factory) {}
  bool IsCreatedFromStreamTag() const override { return factory_->IsCreatedFromStreamTag(); }
  AutoPtr<MStreamable> Create() override { return AutoPtr<MStreamable>::MoveFrom(factory_->Create()); }
  AutoPtr<MStreamable> CreateCopy(const MStreamable& source) override {
    const K& typed = dynamic_cast<const K&>(source);
    return AutoPtr<MStreamable>::MoveFrom(factory_->CreateCopy(typed));
  }
  AutoPtr<MStreamable> CreateFromStreamTag(const std::u16string& tag) override {
    return AutoPtr<MStreamable>::MoveFrom(factory_->CreateFromStreamTag(tag));
  }
  const AutoPtr<VirtualFactory<K>>& Wrapped() const { return factory_; }

private:
  AutoPtr<VirtualFactory<K>> factory_;
};

template <class K, class Base>
class AutoRefTemplate;

// The reference for a slot of type AutoPtr<K>, with the factory for K.
template <class K>
class AutoRefTemplate<K, MStreamable> : public AutoRef<MStreamable> {
public:
  AutoRefTemplate(AutoPtr<K>* target, const AutoPtr<VirtualFactory<K>>& factory) : target_(target), factory_(factory) {}
  bool IsNull() const override { return CountingSuspended() || target_->HasNullCounter(); }
  AutoPtr<VirtualFactory<MStreamable>> GetFactory() override {
    return AutoPtr<VirtualFactory<MStreamable>>(new FactoryWrapper<K, MStreamable>(factory_));
  }
  const MStreamable* Get() const override { return target_->Get(); }
  // A value of another class empties the slot.
  void Assign(AutoPtr<MStreamable>& value) override { *target_ = AutoPtr<K>::DynamicCastFrom(value); }

private:
  AutoPtr<K>* target_;
  AutoPtr<VirtualFactory<K>> factory_;
};

}  // namespace TXK
