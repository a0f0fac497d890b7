// The shared resources of a document: one set per resource kind holding
// entries (a resource, a use count, a stream mark and a serial number),
// the display list of handles the document presents, and the read-only and
// writable handles through which everything else reaches a resource.
// Positions are hints only: a reference re-finds its entry by serial
// number, and a set's death is published through a counted validity flag
// that every reference reads before touching the set.
//
// A resource kind T is a MStreamable offering
//   AutoPtr<VirtualResourceName> GetName() const,
//   bool HasSameNameAs(const T&) const, bool IsEquivalentTo(const T&) const;
// style and paragraph sheets also Clone() and NewChild(handle).
#pragma once

#include <climits>
#include <cstdint>
#include <typeinfo>

#include "TXKAlloc.h"
#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKBroadcaster.h"
#include "TXKException.h"
#include "TXKFactory.h"
#include "TXKIterator.h"
#include "TXKResourceMembers.h"
#include "TXKStream.h"
#include "TXKStreamable.h"
#include "TXKUndoContext.h"
#include "TXKVirtualContainer.h"

namespace TXK {

// A handle on an entry whose set is gone, or that names no entry.
[[noreturn]] void RaiseResourceGone();
// PrepareWrite on a handle that belongs to no set.
[[noreturn]] void RaiseNoOwningSet();

// The identity of a resource as name lookups compare it.
class VirtualResourceName {
public:
  virtual ~VirtualResourceName() = default;
  virtual bool IsSameAs(const VirtualResourceName& other) const = 0;
};

// The kind-independent face of a set entry.
class VirtualSharedResource {
public:
  virtual ~VirtualSharedResource() = default;
  virtual bool HasName(const VirtualResourceName& name) const = 0;
  virtual const void* ZeroQuery() const { return nullptr; }
};

// The counted state of an entry, reachable without knowing the kind.
struct SharedEntryState {
  std::int32_t useCount = 0;
  unsigned char streamMark = 0;
  std::int32_t serial = -1;
};

// How a reference reaches the entries of one kind's array.
struct EntryAccess {
  SharedEntryState* (*at)(BaseArray* entries, std::int32_t index);
  void (*drop)(BaseArray* entries, std::int32_t index);
};

// The weak reference of a handle to its entry. It keeps neither the entry
// nor the set alive, only the set's validity flag. A plain reference counts
// nothing; the handles raise and lower the entry's use count.
class SharedResourceRef {
public:
  SharedResourceRef() = default;
  // Inline: every handle copy, assignment and release runs these.
  SharedResourceRef(const SharedResourceRef& other) = default;
  SharedResourceRef& operator=(const SharedResourceRef& other) {
    serial_ = other.serial_;
    entries_ = other.entries_;
    access_ = other.access_;
    if (this != &other) setFlag_ = other.setFlag_;
    hint_ = other.hint_;
    return *this;
  }
  // The flag handle releases itself.
  ~SharedResourceRef() = default;

  void Init(std::int32_t serial, BaseArray* entries, const EntryAccess* access, const AutoPtr<bool>& setFlag,
            std::int32_t hint);
  // Overwrites without releasing the flag handle; callers release first.
  void Reset();

  // Every handle asks these on each look, so they are inline: the set's
  // flag, then the hint; the rest of the search stays out of line.
  [[gnu::always_inline]] bool IsSetGone() const {
    return CountingSuspended() || setFlag_.HasNullCounter() || !setFlag_.Get() || !*setFlag_.Get() || !entries_;
  }
  // Re-finds the entry by serial number; -1 when no entry carries it.
  std::int32_t FindEntryIndex();
  // The entry's use count; the shared null counter when the set is gone.
  std::int32_t* UseCounter() {
    const std::int32_t position = LivePosition();
    return position < 0 ? &gNullCounter : &At(position)->useCount;
  }
  // The entry's position (throws when the set is gone or the entry lost).
  std::int32_t EntryPosition() {
    const std::int32_t position = LivePosition();
    if (position < 0) [[unlikely]]
      RaiseResourceGone();
    return position;
  }
  // The entry's position; -1 when the set is gone or the entry lost.
  std::int32_t LivePosition() { return IsSetGone() ? -1 : Locate(); }
  bool SetStreamMark(bool mark);
  std::int32_t StreamIndex();
  void DropEntry();
  void ReleaseSetFlag() { setFlag_ = AutoPtr<bool>(); }

  std::int32_t Serial() const { return serial_; }
  BaseArray* Entries() const { return entries_; }
  std::int32_t Hint() const { return hint_; }
  bool IsEmpty() const { return entries_ == nullptr; }

private:
  // Hint, then the last position, then by serial number.
  std::int32_t Locate() {
    if (serial_ >= 0 && hint_ >= 0 && hint_ < entries_->Length() && At(hint_)->serial == serial_) [[likely]]
      return hint_;
    return LocateElsewhere();
  }
  std::int32_t LocateElsewhere();
  SharedEntryState* At(std::int32_t index) const { return access_->at(entries_, index); }

  std::int32_t serial_ = -1;
  BaseArray* entries_ = nullptr;
  const EntryAccess* access_ = nullptr;
  AutoPtr<bool> setFlag_;
  std::int32_t hint_ = -1;
};

template <class T>
class ResourceSet;
template <class T>
class ConstAutoResource;

// One entry of a set's entry array.
template <class T>
class SharedResource : public VirtualSharedResource, public MStreamable, public SharedEntryState {
public:
  SharedResource(AutoPtr<T> resource, const AutoPtr<VirtualFactory<T>>& factory, std::int32_t serialNumber)
      : resource(resource), factory(factory) {
    serial = serialNumber;
  }
  explicit SharedResource(const AutoPtr<VirtualFactory<T>>& factory) : factory(factory) {}
  SharedResource(const SharedResource&) = default;
  SharedResource& operator=(const SharedResource&) = default;
  ~SharedResource() override = default;

  std::int32_t SerialNumber(ResourceSet<T>& set);
  // The same counted object (two empty resources are equal).
  bool operator==(const SharedResource& other) const { return resource.SharesCounterWith(other.resource); }
  bool operator!=(const SharedResource& other) const { return !(*this == other); }

  bool HasName(const VirtualResourceName& name) const override {
    if (!resource) return false;
    const AutoPtr<VirtualResourceName> own = resource->GetName();
    return own && own->IsSameAs(name);
  }
  void Stream(TXK::Stream& stream) override {
    if (stream.FiltersByMark(&streamMark) && streamMark != 1) return;
    stream.StreamObjectRef(resource, factory, StreamKey{"Resource", 0, 2});
  }

  // Declared after the base parts, so the factory goes first on destruction.
  AutoPtr<T> resource;
  AutoPtr<VirtualFactory<T>> factory;
};

template <class T>
struct EntryAccessOf {
  static SharedEntryState* At(BaseArray* entries, std::int32_t index) {
    return &(*static_cast<Array<SharedResource<T>>*>(entries))[index];
  }
  // The resource outlives the removal, so whatever its destruction does to
  // the same array meets a consistent array.
  static void Drop(BaseArray* entries, std::int32_t index) {
    auto& array = *static_cast<Array<SharedResource<T>>*>(entries);
    const AutoPtr<T> keep = array[index].resource;
    array.RemoveRange(index, index + 1);
  }
  static constexpr EntryAccess kAccess{&At, &Drop};
};

// Direct accessors over a set's entries (the document resources walk them).
template <class T>
LocalPtr<T> CurrentPointer(const ArrayIterator<SharedResource<T>>& it) {
  return LocalPtr<T>(it.Current().resource);
}
template <class T>
T* CurrentResource(const ArrayIterator<SharedResource<T>>& it) {
  return it.Current().resource.Get();
}

// Makes the entries a reading stream fills.
template <class T>
class SharedResourceFactory : public VirtualFactory<MStreamable> {
public:
  explicit SharedResourceFactory(AutoPtr<VirtualFactory<T>> factory) : factory_(factory) {}
  AutoPtr<MStreamable> Create() override {
    return AutoPtr<MStreamable>(AutoPtr<SharedResource<T>>(new SharedResource<T>(factory_)));
  }
  // A source of another class raises std::bad_cast.
  AutoPtr<MStreamable> CreateCopy(const MStreamable& source) override {
    const auto& entry = dynamic_cast<const SharedResource<T>&>(source);
    return AutoPtr<MStreamable>(AutoPtr<SharedResource<T>>(new SharedResource<T>(entry)));
  }

private:
  AutoPtr<VirtualFactory<T>> factory_;
};

// A walk over a set's entries that can skip the unmarked ones.
template <class E>
class VirtualSharedResourceIterator : public DynamicVirtualIterator<ArrayIterator<E>, MStreamable> {
  using Base = DynamicVirtualIterator<ArrayIterator<E>, MStreamable>;

public:
  VirtualSharedResourceIterator(Array<E>* entries, std::int32_t start, bool filter)
      : Base(ArrayIterator<E>(entries, start)), filter_(filter ? 1 : 0) {}
  void Next() override {
    this->it_.Next();
    while (this->it_.More() && filter_ && !this->it_.Current().streamMark) this->it_.Next();
  }
  std::int32_t Index() const { return this->it_.Index(); }

private:
  unsigned char filter_;
};

// Starts at the first marked entry (the end when none is), whatever the
// filter; with the filter set the walk visits only marked entries.
template <class E>
class VirtualSharedResourceContainer : public DynamicVirtualContainer<Array<E>, MStreamable> {
  using Base = DynamicVirtualContainer<Array<E>, MStreamable>;

public:
  VirtualSharedResourceContainer(Array<E>* entries, bool filter) : Base(entries), filter_(filter ? 1 : 0) {}
  AutoPtr<VirtualIterator<MStreamable>> NewIterator() override {
    Array<E>* entries = this->Wrapped();
    std::int32_t start = 0;
    while (start < entries->Length() && !(*entries)[start].streamMark) ++start;
    return AutoPtr<VirtualIterator<MStreamable>>(new VirtualSharedResourceIterator<E>(entries, start, filter_ != 0));
  }

private:
  unsigned char filter_;
};

// The document's resources as the sets see them: the owner that points the
// references of a written resource into its own sets.
class Resources {
public:
  virtual ~Resources() = default;
  virtual void SwitchResources(MStreamable& object) = 0;
};

// Where a stream finds the set of kind T in its document resources; each
// kind specialises it.
template <class T>
struct ResourceSetLocator {
  static ResourceSet<T>* Find(DocumentResources* resources);
};

// The three kinds written in place (fonts and the two sheets) say so.
template <class T>
inline constexpr bool kWritesInPlace = false;
// The two sheets say it here, before any handle of theirs is made (a
// specialisation after the first use is refused by some compilers).
class StyleSheet;
class ParagraphSheet;
template <>
inline constexpr bool kWritesInPlace<StyleSheet> = true;
template <>
inline constexpr bool kWritesInPlace<ParagraphSheet> = true;

class VirtualResourceSet : public TXKAlloc::Object {
public:
  virtual ~VirtualResourceSet() = default;
};

// The read-only handle: names a shared entry (counted in its use count) or
// holds a private copy, and remembers its set in both cases.
template <class T>
class ConstAutoResource : public MStreamable {
public:
  ConstAutoResource() = default;
  ConstAutoResource(AutoPtr<T> object, ResourceSet<T>* set) : private_(object), set_(set) {}
  ConstAutoResource(const SharedResourceRef& reference, ResourceSet<T>* set) : ref_(reference), set_(set) { Count(); }
  ConstAutoResource(const ConstAutoResource& other)
      : MStreamable(), ref_(other.ref_), private_(other.private_), set_(other.set_) {
    Count();
  }
  ~ConstAutoResource() override {
    private_ = AutoPtr<T>();
    Release();
  }
  ConstAutoResource& operator=(const ConstAutoResource& other) {
    if (this == &other) return *this;
    // Taken first: other may live inside a resource the release destroys.
    const SharedResourceRef incoming(other.ref_);
    const AutoPtr<T> incomingCopy(other.private_);
    ResourceSet<T>* incomingSet = other.set_;
    Release();
    ref_ = incoming;
    Count();
    private_ = incomingCopy;
    set_ = incomingSet;
    return *this;
  }

  const T* Get() const {
    if (HasPrivateCopy()) return private_.Get();
    const std::int32_t position = Position();
    if (position < 0) [[unlikely]]
      RaiseResourceGone();
    return Entries()[position].resource.Get();
  }
  // What IsSet() ? Get() : null gives, with one look for the entry. Nearly
  // every look finds the entry at its hint, which is checked here through
  // the entries' own type rather than the set's access table.
  [[gnu::always_inline]] const T* GetIfSet() const {
    if (HasPrivateCopy()) return private_.Get();
    const std::int32_t position = Position();
    return position < 0 ? nullptr : Entries()[position].resource.Get();
  }
  bool HasPrivateCopy() const { return !CountingSuspended() && !private_.HasNullCounter(); }
  // A live entry is shared: its counter is never the null one.
  bool IsShared() const { return Position() >= 0; }
  bool IsSet() const { return IsShared() || HasPrivateCopy(); }
  bool IsNull() const { return !IsSet(); }
  bool IsFromSet(const ResourceSet<T>* set) const { return set_ == set; }
  bool IsListed() const;
  std::int32_t EntryIndex() const {
    const std::int32_t position = Position();
    return position < 0 ? 0 : position;
  }

  bool operator==(const ConstAutoResource& other) const {
    return ref_.Serial() == other.ref_.Serial() && ref_.Entries() == other.ref_.Entries() &&
           private_.SharesCounterWith(other.private_);
  }
  bool operator!=(const ConstAutoResource& other) const { return !(*this == other); }
  bool operator==(const T* object) const { return IsSet() ? Get() == object : object == nullptr; }
  bool operator!=(const T* object) const { return !(*this == object); }

  void Clear() {
    Release();
    ref_ = SharedResourceRef();
    private_ = AutoPtr<T>();
  }
  void SetOwningSet(ResourceSet<T>* set) { set_ = set; }
  ResourceSet<T>* OwningSet() const { return set_; }

  // Announces an in-place write of the resource; the set hears that it was
  // written when the last copy of the notice ends.
  void PrepareWrite(NotifyOnWrite<T>& notice) const requires kWritesInPlace<T>;

  void Stream(TXK::Stream& stream) override { stream.StreamResourceHandle(*this, StreamKey{"Resource", 0, 2}); }

  SharedResourceRef& Reference() const { return ref_; }
  const AutoPtr<T>& PrivateCopy() const { return private_; }
  AutoPtr<T>& PrivateCopyForWrite() { return private_; }

private:
  Array<SharedResource<T>>& Entries() const { return *static_cast<Array<SharedResource<T>>*>(ref_.Entries()); }
  // The entry's position, -1 when the set is gone or the entry lost (what
  // ref_.LivePosition() answers), the hint tested inline through the
  // entries' own type (a set's entries are all of the handle's kind).
  [[gnu::always_inline]] std::int32_t Position() const {
    if (ref_.IsSetGone()) return -1;
    const Array<SharedResource<T>>& entries = Entries();
    const std::int32_t hint = ref_.Hint();
    if (ref_.Serial() >= 0 && hint >= 0 && hint < entries.Length() && entries[hint].serial == ref_.Serial()) [[likely]]
      return hint;
    return ref_.LivePosition();
  }
  // The entry's use count; the shared null counter when the set is gone.
  std::int32_t* UseCounter() const {
    const std::int32_t position = Position();
    return position < 0 ? &gNullCounter : &Entries()[position].useCount;
  }
  void Count() {
    std::int32_t* counter = UseCounter();
    if (counter != &gNullCounter) ++*counter;
  }
  // One user fewer; the entry leaves its set with the last.
  void Release() {
    std::int32_t* counter = UseCounter();
    if (counter == &gNullCounter) return;
    if ((*counter)-- == 1) [[unlikely]]
      ref_.DropEntry();
  }

  mutable SharedResourceRef ref_;
  AutoPtr<T> private_;
  ResourceSet<T>* set_ = nullptr;
};

// All resources of one kind of one document.
template <class T>
class ResourceSet : public VirtualResourceSet, public MStreamable, public MNotifyOnWriteReceiver<T> {
public:
  using Handle = ConstAutoResource<T>;

  // The flag says whether this is the most-derived object; the language
  // builds the receiver base exactly once either way.
  ResourceSet(const AutoPtr<VirtualFactory<T>>& factory, const AutoPtr<UndoContext>& undo, Resources* owner,
              bool mostDerived = true)
      : ResourceSet(factory, factory, undo, owner, mostDerived) {}
  ResourceSet(const AutoPtr<VirtualFactory<T>>& factory, const AutoPtr<VirtualFactory<T>>& second,
              const AutoPtr<UndoContext>& undo, Resources* owner, bool = true)
      : entries_(0, 8, false),
        factory_(factory),
        second_(second),
        flag_(new bool(true)),
        undo_(undo),
        handles_(0, 8, false),
        owner_(owner),
        broadcaster_(10) {}
  ResourceSet(const ResourceSet&) = delete;
  ResourceSet& operator=(const ResourceSet&) = delete;
  // The flag goes false first, so every reference into the set, its own
  // display list included, finds it gone and drops nothing.
  ~ResourceSet() override { *flag_ = false; }

  std::int32_t NextSerialNumber() { return serialCounter_++; }
  Array<Handle>& Handles() { return handles_; }
  const Array<Handle>& Handles() const { return handles_; }
  Array<SharedResource<T>>& Entries() { return entries_; }
  const Array<SharedResource<T>>& Entries() const { return entries_; }
  UndoContext* GetUndoContext() const { return undo_.Get(); }
  const AutoPtr<VirtualFactory<T>>& Factory() const { return factory_; }
  const AutoPtr<VirtualFactory<T>>& SecondFactory() const { return second_; }
  const AutoPtr<bool>& ValidityFlag() const { return flag_; }
  Resources* Owner() const { return owner_; }

  // Same length and the same resource objects in the same order; the
  // display lists are not compared.
  bool operator==(const ResourceSet& other) const {
    if (entries_.Length() != other.entries_.Length()) return false;
    for (std::int32_t i = 0; i < entries_.Length(); ++i)
      if (entries_[i] != other.entries_[i]) return false;
    return true;
  }
  bool operator!=(const ResourceSet& other) const { return !(*this == other); }

  // A handle on the entry at the position (numbering it on first use).
  Handle HandleOnEntry(std::int32_t position) {
    SharedResourceRef reference;
    reference.Init(entries_[position].SerialNumber(*this), &entries_, &EntryAccessOf<T>::kAccess, flag_, position);
    return Handle(reference, this);
  }

  // Names are not looked at: two resources of one name can both be added.
  // The set keeps no handle of its own.
  Handle Add(AutoPtr<T> resource, bool atFront) {
    const std::int32_t position = atFront ? 0 : entries_.Length();
    entries_.Insert(position, SharedResource<T>(resource, factory_, -1));
    SharedResourceRef reference;
    const std::int32_t last = entries_.Length() > 0 ? entries_.Length() - 1 : 0;
    reference.Init(entries_[position].SerialNumber(*this), &entries_, &EntryAccessOf<T>::kAccess, flag_, last);
    return Handle(reference, this);
  }

  // The display list's first match, else (only while undo is disabled) the
  // first entry's; the empty handle when nothing matches.
  Handle FindByName(const VirtualResourceName& name) {
    for (std::int32_t i = 0; i < handles_.Length(); ++i) {
      const Handle& h = handles_[i];
      if (!h.IsSet()) continue;
      const AutoPtr<VirtualResourceName> own = h.Get()->GetName();
      if (own && own->IsSameAs(name)) return h;
    }
    if (undo_ && !undo_->IsDisabled()) return Handle();
    for (std::int32_t p = 0; p < entries_.Length(); ++p) {
      const AutoPtr<T>& resource = entries_[p].resource;
      if (!resource) continue;
      const AutoPtr<VirtualResourceName> own = resource->GetName();
      if (own && own->IsSameAs(name)) return HandleOnEntry(p);
    }
    return Handle();
  }
  // The same search by a kind's type (kinds that have IsType).
  Handle FindByType(std::int32_t type) {
    for (std::int32_t i = 0; i < handles_.Length(); ++i) {
      const Handle& h = handles_[i];
      if (h.IsSet() && h.Get()->IsType(type)) return h;
    }
    if (undo_ && !undo_->IsDisabled()) return Handle();
    for (std::int32_t p = 0; p < entries_.Length(); ++p) {
      const AutoPtr<T>& resource = entries_[p].resource;
      if (resource && resource->IsType(type)) return HandleOnEntry(p);
    }
    return Handle();
  }
  // The same search by predefined tag (kinsoku sets, moji-kumi tables,
  // list styles).
  Handle FindByTag(std::int32_t tag) {
    for (std::int32_t i = 0; i < handles_.Length(); ++i) {
      const Handle& h = handles_[i];
      if (h.IsSet() && h.Get()->GetPredefinedTag() == tag) return h;
    }
    if (undo_ && !undo_->IsDisabled()) return Handle();
    for (std::int32_t p = 0; p < entries_.Length(); ++p) {
      const AutoPtr<T>& resource = entries_[p].resource;
      if (resource && resource->GetPredefinedTag() == tag) return HandleOnEntry(p);
    }
    return Handle();
  }
  Handle FindSameName(const T& resource) {
    const AutoPtr<VirtualResourceName> name = resource.GetName();
    return name ? FindByName(*name) : Handle();
  }  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the pool-counted name frees itself
  Handle FindOrAdd(AutoPtr<T> resource, bool atFront) {
    Handle found = FindSameName(*resource);
    if (!found.IsSet()) found = Add(resource, atFront);
    return found;
  }

  // Adds the handle to the display list or moves it within it. A position
  // past the end places it last, one below 0 first. Handles of another set,
  // and handles that name nothing, are left out.
  void PlaceInDisplayList(const Handle& handle, std::int32_t position) {
    if (!handle.IsFromSet(this) || !handle.IsSet()) return;
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the given handle may live in the list
    const Handle placed(handle);
    {
      UndoTransactionInhibitor inhibitor(undo_.Get());
      NotifyWillChange(const_cast<T*>(placed.Get()));
    }
    for (std::int32_t b = 0; b < handles_.Length(); ++b)
      if (handles_[b] == placed) {
        if (b < position) --position;
        handles_.RemoveRange(b, b + 1);
        break;
      }
    if (position < 0) position = 0;
    if (position > handles_.Length()) position = handles_.Length();
    handles_.Insert(position, placed);
  }

  // Drops listed fonts that nothing but the list uses; private copies stay.
  void PurgeUnusedFromDisplayList() {
    std::int32_t i = 0;
    while (i < handles_.Length()) {
      Handle& h = handles_[i];
      std::int32_t* counter = h.Reference().UseCounter();
      if (!h.HasPrivateCopy() && counter != &gNullCounter && *counter == 1)
        handles_.RemoveRange(i, i + 1);
      else
        ++i;
    }
  }

  void AddUpdateReceiver(MResourceUpdateNotifier<T>* receiver) { broadcaster_.Attach(receiver); }
  void RemoveUpdateReceiver(MResourceUpdateNotifier<T>* receiver) { broadcaster_.Detach(receiver); }
  void NotifyWillChange(T* resource) {
    broadcaster_.Broadcast(&MResourceUpdateNotifier<T>::ResourceWillChange, resource);
  }
  void NotifyChanged(T* resource) { broadcaster_.Broadcast(&MResourceUpdateNotifier<T>::ResourceChanged, resource); }
  void NotifyReplaced(T* previous, T* replacement) {
    broadcaster_.Broadcast(&MResourceUpdateNotifier<T>::ResourceReplaced, previous, replacement);
  }
  void QueryConflict(ResourceConflictAnswer& answer, T* existing, T* incoming) {
    broadcaster_.Broadcast(&MResourceUpdateNotifier<T>::QueryConflict, answer, existing, incoming);
  }

  // A written resource first has its own references pointed into this
  // document's sets, then the receivers hear that it changed.
  void OnWrite(T* resource) {
    if (owner_ && resource) owner_->SwitchResources(*resource);
    NotifyChanged(resource);
  }
  void NotifyWrite(T* resource) override { OnWrite(resource); }

  void Stream(TXK::Stream& stream) override {
    const ObjectFactory entryFactory(new SharedResourceFactory<T>(factory_));
    stream.StreamSharedResourceArray(entries_, StreamKey{"Resources", 0, 2}, entryFactory);
    stream.StreamObjectArray(handles_, StreamKey{"DisplayList", 1, 2});
  }

private:
  // Declaration order is the tear-down order reversed.
  Array<SharedResource<T>> entries_;
  std::int32_t serialCounter_ = 0;
  AutoPtr<VirtualFactory<T>> factory_;
  AutoPtr<VirtualFactory<T>> second_;
  AutoPtr<bool> flag_;
  AutoPtr<UndoContext> undo_;
  Array<Handle> handles_;
  Resources* owner_;
  BroadcasterTemplate<MResourceUpdateNotifier<T>> broadcaster_;
};

template <class T>
std::int32_t SharedResource<T>::SerialNumber(ResourceSet<T>& set) {
  if (serial == -1) serial = set.NextSerialNumber();
  return serial;
}

template <class T>
bool ConstAutoResource<T>::IsListed() const {
  if (!set_) return false;
  const auto& handles = set_->Handles();
  for (std::int32_t i = 0; i < handles.Length(); ++i)
    if (handles[i] == *this) return true;
  return false;
}

template <class T>
void ConstAutoResource<T>::PrepareWrite(NotifyOnWrite<T>& notice) const requires kWritesInPlace<T> {
  if (!set_) RaiseNoOwningSet();
  T* resource = const_cast<T*>(Get());
  set_->NotifyWillChange(resource);
  NotifyOnWrite<T> local(resource, set_);
  notice.TakeIfEmpty(local);
  // The local notice ends here: it reports the write at once when the
  // caller's notice already carried another resource.
}  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the pool-counted notice cell frees itself

// The handle through which a resource is changed: never shares its object
// with other handles by accident.
template <class T>
class AutoResource : public ConstAutoResource<T> {
public:
  AutoResource() = default;
  // For sheets: a clone of a private copy, else a new unnamed child of the
  // shared sheet that reads every value from it until changed.
  explicit AutoResource(const ConstAutoResource<T>& source)
      : ConstAutoResource<T>(source.HasPrivateCopy() ? source.PrivateCopy()->Clone() : source.Get()->NewChild(source),
                             source.OwningSet()) {}
  AutoResource(const AutoPtr<T>& object, ResourceSet<T>* set) : ConstAutoResource<T>(object, set) {}
  AutoResource(const SharedResourceRef& reference, ResourceSet<T>* set) : ConstAutoResource<T>(reference, set) {}
};

// Lets a stream read, write or move one handle of any kind against a
// target set without knowing the kind.
class VirtualAutoResource : public TXKAlloc::TransientObject {
public:
  using EntryContainer = AutoPtr<VirtualContainer<VirtualSharedResource>>;
  using EntryIterator = AutoPtr<VirtualIterator<VirtualSharedResource>>;

  virtual ~VirtualAutoResource() = default;
  virtual bool IsSet() const = 0;
  virtual bool SetStreamMark(bool mark) = 0;
  virtual std::int32_t StreamIndex() const = 0;
  virtual bool HasPrivateCopy() const = 0;
  virtual bool IsListed() const = 0;
  virtual bool IsFromOtherSet() const = 0;
  virtual const MStreamable* Resource() const = 0;
  virtual AutoPtr<AutoRef<MStreamable>> PrivateCopyRef() = 0;
  // Serial and use count are written only when an entry of the name exists.
  virtual EntryIterator Locate(const EntryContainer& entries, std::int32_t& serial, std::int32_t& useCount) = 0;
  virtual void Clear() = 0;
  virtual void BindToEntry(EntryIterator iterator, AutoPtr<MStreamable> object, std::int32_t serial,
                           std::int32_t useCount, bool addToList) = 0;
  virtual void SetPrivateCopy(AutoPtr<MStreamable> object) = 0;
};

template <class T>
class VirtualAutoResourceTemplate : public VirtualAutoResource {
public:
  // Already makes the target set the handle's owning set.
  VirtualAutoResourceTemplate(ConstAutoResource<T>* handle, ResourceSet<T>* set)
      : handle_(handle), set_(set), sharedFactory_(set->Factory()), privateFactory_(set->SecondFactory()) {
    wasListed_ = handle_->IsSet() && handle_->IsListed();
    fromOtherSet_ = !handle_->IsFromSet(set_);
    handle_->SetOwningSet(set_);
  }

  bool IsSet() const override { return handle_->IsSet(); }
  bool SetStreamMark(bool mark) override {
    if (!handle_->IsShared()) return false;
    return handle_->Reference().SetStreamMark(mark);
  }
  std::int32_t StreamIndex() const override { return handle_->Reference().StreamIndex(); }
  bool HasPrivateCopy() const override { return handle_->HasPrivateCopy(); }
  bool IsListed() const override { return wasListed_; }
  bool IsFromOtherSet() const override { return fromOtherSet_; }
  const MStreamable* Resource() const override { return handle_->Get(); }
  AutoPtr<AutoRef<MStreamable>> PrivateCopyRef() override {
    return AutoPtr<AutoRef<MStreamable>>(
        new AutoRefTemplate<T, MStreamable>(&handle_->PrivateCopyForWrite(), privateFactory_));
  }

  EntryIterator Locate(const EntryContainer& entries, std::int32_t& serial, std::int32_t& useCount) override {
    EntryIterator it = entries->NewIterator();
    const T* incoming = handle_->Get();
    if (wasListed_) {
      std::int32_t n = INT_MAX;
      const auto& handles = set_->Handles();
      for (std::int32_t i = 0; i < handles.Length(); ++i)
        if (handles[i].IsSet() && handles[i].Get()->HasSameNameAs(*incoming)) {
          n = handles[i].EntryIndex();
          break;
        }
      while (n > 0 && it->More()) {
        it->Next();
        --n;
      }
    } else {
      const AutoPtr<VirtualResourceName> name = incoming->GetName();
      while (it->More() && !(name && it->Current().HasName(*name))) it->Next();
    }
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): the pool-counted name above freed itself
    if (!it->More()) return it;
    auto& entry = dynamic_cast<SharedResource<T>&>(it->CurrentForWrite());
    serial = entry.SerialNumber(*set_);
    useCount = entry.useCount;
    if (entry.resource && entry.resource->IsEquivalentTo(*incoming)) return it;
    ResourceConflictAnswer answer;
    set_->QueryConflict(answer, entry.resource.Get(), const_cast<T*>(incoming));
    if (!(answer.accepted && answer.count != 0)) {
      it->Remove();
      it->ToEnd();
    }
    return it;
  }

  void Clear() override { handle_->Clear(); }

  void BindToEntry(EntryIterator iterator, AutoPtr<MStreamable> object, std::int32_t serial, std::int32_t useCount,
                   bool addToList) override {
    if (!CountingSuspended() && object) {
      SharedResource<T> entry(AutoPtr<T>::DynamicCastFrom(object), sharedFactory_, serial);
      entry.useCount = useCount;
      if (object->IsEmptyValue())
        iterator->InsertAtStart(entry);
      else
        iterator->Insert(entry);
    }
    // At the end (or beyond the entries) nothing is bound.
    if (!iterator->More()) return;
    auto& entry = dynamic_cast<SharedResource<T>&>(iterator->CurrentForWrite());
    Bind(handle_, set_, entry);
    if (addToList) set_->PlaceInDisplayList(*handle_, set_->Handles().Length());
  }

  void SetPrivateCopy(AutoPtr<MStreamable> object) override {
    *handle_ = AutoResource<T>(AutoPtr<T>::DynamicCastFrom(object), set_);
  }

  // Binds the handle to an entry of the set.
  static void Bind(ConstAutoResource<T>* handle, ResourceSet<T>* set, SharedResource<T>& entry) {
    SharedResourceRef reference;
    reference.Init(entry.SerialNumber(*set), &set->Entries(), &EntryAccessOf<T>::kAccess, set->ValidityFlag(), 0);
    *handle = AutoResource<T>(reference, set);
  }

private:
  ConstAutoResource<T>* handle_;
  ResourceSet<T>* set_;
  AutoPtr<VirtualFactory<T>> sharedFactory_;
  AutoPtr<VirtualFactory<T>> privateFactory_;
  bool wasListed_ = false;
  bool fromOtherSet_ = false;
};

// The adaptor's operations the reading process uses, on a handle of one kind.
template <class T>
struct ResourceMemberOpsOf {
  static void Clear(void* handle) { static_cast<ConstAutoResource<T>*>(handle)->Clear(); }
  static void BindIndex(void* handle, void* set, std::int32_t index) {
    auto* s = static_cast<ResourceSet<T>*>(set);
    if (index >= 0 && index < s->Entries().Length())
      VirtualAutoResourceTemplate<T>::Bind(static_cast<ConstAutoResource<T>*>(handle), s, s->Entries()[index]);
  }
  static AutoPtr<VirtualAutoResource> Adaptor(void* handle, void* set) {
    return AutoPtr<VirtualAutoResource>(new VirtualAutoResourceTemplate<T>(static_cast<ConstAutoResource<T>*>(handle),
                                                                           static_cast<ResourceSet<T>*>(set)));
  }
  static constexpr ResourceMemberOps kOps{&Clear, &BindIndex, &Adaptor};
};

// ---- the stream's resource wrappers

template <class T>
void Stream::StreamResourceHandle(ConstAutoResource<T>& handle, const StreamKey& key) {
  ResourceSet<T>* set = ResourceSetLocator<T>::Find(resources);
  if (TakesResourceMembers(*this)) {
    // What making the adaptor and registering it do to the handle.
    handle.SetOwningSet(set);
    handle.Clear();
    RegisterResourceMember(*this, ResourceMember{&handle, set, &ResourceMemberOpsOf<T>::kOps}, key);
    return;
  }
  const AutoPtr<VirtualAutoResource> adaptor(new VirtualAutoResourceTemplate<T>(&handle, set));
  const AutoPtr<VirtualContainer<VirtualSharedResource>> container(
      new StaticVirtualContainer<Array<SharedResource<T>>, VirtualSharedResource>(&set->Entries()));
  const ObjectFactory factory(
      new FactoryWrapper<T, MStreamable>(handle.IsShared() ? set->Factory() : set->SecondFactory()));
  StreamResource(adaptor, container, key, factory);
}

template <class T>
void Stream::StreamSharedResourceArray(Array<SharedResource<T>>& entries, const StreamKey& key,
                                       const ObjectFactory& factory) {
  const ObjectContainer container(
      new VirtualSharedResourceContainer<SharedResource<T>>(&entries, IteratesMarkedOnly()));
  StreamObjectContainer(container, key, factory);
}

}  // namespace TXK
