// Two-way registry of broadcasters and receivers: each side keeps the
// other's list, so destroying either side detaches it everywhere. Typed
// broadcasting goes through a lazily built cache of typed receivers.
#pragma once

#include <cstdint>

#include "TXKAlloc.h"
#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKIterator.h"

namespace TXK {

class MReceiver;

// Slots: destructor, ReceiverAdded, ReceiverRemoved, ReceiversChanged.
// The receiver list keeps no order: a removal moves the last receiver into
// the freed place.
class Broadcaster : public TXKAlloc::Object {
public:
  explicit Broadcaster(std::int32_t growthStep = 8);
  // The same receivers, attached without the duplicate search.
  Broadcaster(const Broadcaster& source);
  Broadcaster& operator=(const Broadcaster&) = delete;
  virtual ~Broadcaster();
  virtual void ReceiverAdded(MReceiver* receiver, std::int32_t index);
  virtual void ReceiverRemoved(std::int32_t index);
  virtual void ReceiversChanged();

  void Attach(MReceiver* receiver, bool skipSearch = false);
  void Detach(MReceiver* receiver);
  bool IsAttached(MReceiver* receiver) const;
  // The broadcaster side of a dying receiver.
  void ReceiverGone(MReceiver* receiver);
  ArrayIterator<MReceiver*> Receivers() { return ArrayIterator<MReceiver*>(&receivers_); }
  std::int32_t ReceiverCount() const { return receivers_.Length(); }
  MReceiver* ReceiverAt(std::int32_t index) const { return receivers_[index]; }

  // The same operations under the names the rendering code uses.
  void AddReceiver(MReceiver* receiver, bool skipSearch = false) { Attach(receiver, skipSearch); }
  void RemoveReceiver(MReceiver* receiver) { Detach(receiver); }
  ArrayIterator<MReceiver*> ReceiversBegin() { return Receivers(); }

protected:
  std::int32_t Find(MReceiver* receiver) const;
  void RemoveAt(std::int32_t index);

  Array<MReceiver*> receivers_;
};

// Receiver interfaces derive from MReceiver as a virtual base, so an object
// implementing several of them is one receiver.
class MReceiver {
public:
  MReceiver();
  // A copy is a new receiver, attached nowhere.
  MReceiver(const MReceiver&);
  MReceiver& operator=(const MReceiver&) { return *this; }
  virtual ~MReceiver();

  void AddBroadcaster(Broadcaster* broadcaster);
  void RemoveBroadcaster(Broadcaster* broadcaster);
  bool IsAttachedTo(Broadcaster* broadcaster) const;
  void AttachTo(Broadcaster* broadcaster) { AddBroadcaster(broadcaster); }
  void DetachFrom(Broadcaster* broadcaster) { RemoveBroadcaster(broadcaster); }
  std::int32_t BroadcasterCount() const { return broadcasters_.Length(); }
  Broadcaster* BroadcasterAt(std::int32_t index) const { return broadcasters_[index]; }

private:
  StaticArray<Broadcaster*, 1> broadcasters_;
};

template <class R>
class BroadcasterTemplate : public Broadcaster {
public:
  explicit BroadcasterTemplate(std::int32_t growthStep = 8) : Broadcaster(growthStep), cache_(0, growthStep, false) {}
  BroadcasterTemplate(const BroadcasterTemplate& source)
      : Broadcaster(source), cache_(0, source.receivers_.GrowthStep(), false) {}

  using Broadcaster::Attach;
  using Broadcaster::Detach;
  using Broadcaster::IsAttached;
  void Attach(R* receiver, bool skipSearch = false) { Broadcaster::Attach(AsReceiver(receiver), skipSearch); }
  void Detach(R* receiver) { Broadcaster::Detach(AsReceiver(receiver)); }
  bool IsAttached(R* receiver) const { return Broadcaster::IsAttached(AsReceiver(receiver)); }

  void ReceiverAdded(MReceiver* receiver, std::int32_t index) override {
    if (cache_.Length() == 0) return;
    R* typed = dynamic_cast<R*>(receiver);
    if (typed && cache_.Length() == receivers_.Length() - 1)
      cache_.Insert(index, typed);
    else
      ReceiversChanged();
  }
  void ReceiverRemoved(std::int32_t index) override {
    if (cache_.Length() != 0 && cache_.Length() == receivers_.Length() + 1) {
      const std::int32_t last = cache_.Length() - 1;
      cache_[index] = cache_[last];
      cache_.RemoveRange(last, last + 1);
    } else {
      ReceiversChanged();
    }
  }
  void ReceiversChanged() override {
    if (cache_.Length() != 0) cache_.RemoveAll();
  }

  void BuildCache() {
    if (cache_.Length() != 0) return;
    for (std::int32_t i = 0; i < receivers_.Length(); ++i)
      if (R* typed = dynamic_cast<R*>(receivers_[i])) cache_.Append(typed);
  }

  // Calls the operation on every typed receiver. The cache length is read
  // again after every call, so receivers that go, detach or attach during
  // the broadcast change what the rest of it reaches.
  template <class... P, class... A>
  void Broadcast(void (R::*operation)(P...), A&&... arguments) {
    BuildCache();
    std::int32_t index = 0;
    while (index < cache_.Length()) {
      (cache_[index]->*operation)(arguments...);
      index = index == cache_.Length() ? 0 : index + 1;
    }
  }

  std::int32_t CacheLength() const { return cache_.Length(); }
  R* CacheAt(std::int32_t index) const { return cache_[index]; }

private:
  static MReceiver* AsReceiver(R* receiver) { return receiver ? static_cast<MReceiver*>(receiver) : nullptr; }

  Array<R*> cache_;
};

// What a resource conflict query answers.
struct ResourceConflictAnswer {
  std::int32_t count = 0;
  bool accepted = false;
};

// Resource change notices of one resource kind; every operation is empty
// by default.
template <class T>
class MResourceUpdateNotifier : public virtual MReceiver {
public:
  // Before one of the set's resources is written or moved.
  virtual void ResourceWillChange(T*) {}
  // When a write ticket of one of the set's resources completes.
  virtual void ResourceChanged(T*) {}
  // Two notices that the foundation never sends.
  virtual void ResourceReplaced(T*, T*) {}
  virtual void ResourceSwapped(T*, T*) {}
  // Asked once per receiver before a set entry is replaced.
  virtual void QueryConflict(ResourceConflictAnswer&, T* existing, T* incoming) {
    (void)existing;
    (void)incoming;
  }
};

template <class T>
class MNotifyOnWriteReceiver : public virtual MReceiver {
public:
  virtual void NotifyWrite(T* resource) = 0;
};

// A write ticket: when its last holder goes, the receiver hears that the
// write of the resource is complete. Never while counting is suspended.
template <class T>
class NotifyOnWrite {
public:
  NotifyOnWrite() : resource_(nullptr) {}
  NotifyOnWrite(T* resource, MNotifyOnWriteReceiver<T>* receiver)
      : resource_(resource), cell_(new MNotifyOnWriteReceiver<T>*(receiver)) {}
  NotifyOnWrite(const NotifyOnWrite&) = default;
  NotifyOnWrite& operator=(const NotifyOnWrite&) = default;
  virtual ~NotifyOnWrite() noexcept(false) {
    if (!CountingSuspended() && !cell_.HasNullCounter() && *cell_.OwnCounter() == 1 && cell_.Get() && *cell_.Get())
      (*cell_.Get())->NotifyWrite(resource_);
  }

  T* Resource() const { return resource_; }
  // An empty notice takes the other's resource and shares its receiver.
  void TakeIfEmpty(const NotifyOnWrite& other) {
    if (resource_) return;
    resource_ = other.resource_;
    cell_ = other.cell_;
  }

private:
  T* resource_;
  AutoPtr<MNotifyOnWriteReceiver<T>*> cell_;
};

}  // namespace TXK
