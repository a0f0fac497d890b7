// Two small resource kinds for the resource templates: one named and
// written in place (as fonts and sheets are), one unnamed (as frames and
// wrap paths are), their factories, a document of two sets, and a stream
// that answers resource references as the reader and the resource
// switcher do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RecordingStream.h"
#include "TXKResource.h"

namespace txktest {
class Sheet;
}  // namespace txktest

// Before the sheet's handle member instantiates the handle's members.
template <>
inline constexpr bool TXK::kWritesInPlace<txktest::Sheet> = true;

namespace txktest {

struct KindLives {
  static inline int live = 0;
};

class StringName : public TXK::VirtualResourceName {
public:
  explicit StringName(std::u16string text) : text(std::move(text)) {}
  bool IsSameAs(const TXK::VirtualResourceName& other) const override {
    const auto* named = dynamic_cast<const StringName*>(&other);
    return named && named->text == text;
  }
  std::u16string text;
};

class PointerName : public TXK::VirtualResourceName {
public:
  explicit PointerName(const void* address) : address(address) {}
  bool IsSameAs(const TXK::VirtualResourceName& other) const override {
    const auto* named = dynamic_cast<const PointerName*>(&other);
    return named && named->address == address;
  }
  const void* address;
};

// Named, written in place; a child reads its value from its parent until it
// sets its own. Equivalence compares the data, as fonts do.
class Sheet : public TXKAlloc::Object, public TXK::MStreamable {
public:
  Sheet() { ++KindLives::live; }
  Sheet(std::u16string name, int value) : name(std::move(name)), value(value), hasValue(true) { ++KindLives::live; }
  Sheet(const Sheet& other)
      : TXKAlloc::Object(),
        TXK::MStreamable(),
        name(other.name),
        value(other.value),
        hasValue(other.hasValue),
        parent(other.parent),
        context(other.context) {
    ++KindLives::live;
  }
  ~Sheet() override { --KindLives::live; }

  TXK::AutoPtr<TXK::VirtualResourceName> GetName() const {
    return TXK::AutoPtr<TXK::VirtualResourceName>(new StringName(name));
  }
  bool HasSameNameAs(const Sheet& other) const { return name == other.name; }
  bool IsEquivalentTo(const Sheet& other) const { return Value() == other.Value(); }
  TXK::AutoPtr<Sheet> Clone() const { return TXK::AutoPtr<Sheet>(new Sheet(*this)); }
  TXK::AutoPtr<Sheet> NewChild(const TXK::ConstAutoResource<Sheet>& source) const {
    TXK::AutoPtr<Sheet> child(new Sheet());
    child->parent = source;
    child->context = context;
    return child;
  }
  int Value() const { return hasValue ? value : parent.IsSet() ? parent.Get()->Value() : 0; }
  // Equal as values, as the style sheets compare for their runs.
  bool operator==(const Sheet& other) const { return Value() == other.Value() && name == other.name; }

  void Stream(TXK::Stream& stream) override {
    stream.StreamInteger(&value, TXK::StreamKey{"Value", 0, 2});
    parent.Stream(stream);
  }
  void SetStreamContext(std::intptr_t word) override { context = word; }
  bool IsEmptyValue() const override { return emptyValue; }

  std::u16string name;
  int value = 0;
  bool hasValue = false;
  TXK::ConstAutoResource<Sheet> parent;
  std::intptr_t context = 0;
  bool emptyValue = false;
};

// Unnamed (its name is its address), never written in place.
class Frame : public TXKAlloc::Object, public TXK::MStreamable {
public:
  explicit Frame(int type = 0) : type(type) { ++KindLives::live; }
  Frame(const Frame& other) : TXKAlloc::Object(), TXK::MStreamable(), type(other.type) { ++KindLives::live; }
  ~Frame() override { --KindLives::live; }
  TXK::AutoPtr<TXK::VirtualResourceName> GetName() const {
    return TXK::AutoPtr<TXK::VirtualResourceName>(new PointerName(this));
  }
  bool HasSameNameAs(const Frame& other) const { return this == &other; }
  bool IsEquivalentTo(const Frame&) const { return true; }
  void Stream(TXK::Stream&) override {}
  int type;
};

template <class T>
class KindFactory : public TXK::VirtualFactory<T> {
public:
  TXK::AutoPtr<T> Create() override { return TXK::AutoPtr<T>(new T()); }
  TXK::AutoPtr<T> CreateCopy(const T& source) override { return TXK::AutoPtr<T>(new T(source)); }
};

template <class T>
TXK::AutoPtr<TXK::VirtualFactory<T>> NewFactory() {
  return TXK::AutoPtr<TXK::VirtualFactory<T>>(new KindFactory<T>());
}

// The resources of one document: a sheet set with two factories and a
// frame set with one.
class TestDocument : public TXK::Resources {
public:
  explicit TestDocument(bool undoDisabled = true)
      : undo(undoDisabled ? TXK::CreateUndoContext() : TXK::AutoPtr<TXK::UndoContext>(new TXK::UndoContext())),
        sheetFactory(NewFactory<Sheet>()),
        privateSheetFactory(NewFactory<Sheet>()),
        frameFactory(NewFactory<Frame>()),
        sheets(new TXK::ResourceSet<Sheet>(sheetFactory, privateSheetFactory, undo, this, true)),
        frames(new TXK::ResourceSet<Frame>(frameFactory, undo, this, true)) {}
  ~TestDocument() override {
    delete frames;
    delete sheets;
  }
  TXK::DocumentResources* AsDocument() { return reinterpret_cast<TXK::DocumentResources*>(this); }
  static TestDocument* From(TXK::DocumentResources* resources) { return reinterpret_cast<TestDocument*>(resources); }

  // What the document resources do with a written resource.
  void SwitchResources(TXK::MStreamable& object) override {
    switched.push_back(&object);
    object.SetStreamContext(reinterpret_cast<std::intptr_t>(this));
  }

  TXK::AutoPtr<TXK::UndoContext> undo;
  TXK::AutoPtr<TXK::VirtualFactory<Sheet>> sheetFactory;
  TXK::AutoPtr<TXK::VirtualFactory<Sheet>> privateSheetFactory;
  TXK::AutoPtr<TXK::VirtualFactory<Frame>> frameFactory;
  TXK::ResourceSet<Sheet>* sheets;
  TXK::ResourceSet<Frame>* frames;
  std::vector<TXK::MStreamable*> switched;
};

}  // namespace txktest

template <>
struct TXK::ResourceSetLocator<txktest::Sheet> {
  static ResourceSet<txktest::Sheet>* Find(DocumentResources* r) { return txktest::TestDocument::From(r)->sheets; }
};
template <>
struct TXK::ResourceSetLocator<txktest::Frame> {
  static ResourceSet<txktest::Frame>* Find(DocumentResources* r) { return txktest::TestDocument::From(r)->frames; }
};

namespace txktest {

inline TXK::AutoPtr<Sheet> NewSheet(const char16_t* name, int value) {
  return TXK::AutoPtr<Sheet>(new Sheet(name, value));
}

// Answers resource references as the document reader (the value of the
// member arrives later: ReadNil, ReadIndex, ReadDictionary) or, with
// switching on, as the resource switcher moving handles into its document.
class ResourceScriptStream : public RecordingStream {
public:
  explicit ResourceScriptStream(TestDocument& document, bool switching = false) : switching(switching) {
    resources = document.AsDocument();
    mode = switching ? 1 : 0;
  }

  struct Member {
    TXK::AutoPtr<TXK::VirtualAutoResource> adaptor;
    TXK::VirtualAutoResource::EntryContainer container;
    TXK::AutoPtr<TXK::AutoRef<TXK::MStreamable>> privateCopy;
    TXK::ObjectFactory factory;
  };
  std::vector<Member> members;
  bool switching;

  void StreamResource(const TXK::AutoPtr<TXK::VirtualAutoResource>& adaptor,
                      const TXK::VirtualAutoResource::EntryContainer& container, const TXK::StreamKey& key,
                      const TXK::ObjectFactory& factory) override {
    Log("Resource", key);
    if (switching) {
      Switch(adaptor, container, factory);
      return;
    }
    adaptor->Clear();
    members.push_back({adaptor, container, adaptor->PrivateCopyRef(), factory});
  }

  void ReadNil(std::size_t member) { members[member].adaptor->Clear(); }
  // A negative n, or one not less than the number of entries, leaves the
  // iterator at the end.
  void ReadIndex(std::size_t member, std::int32_t n) {
    Member& m = members[member];
    auto it = m.container->NewIterator();
    it->Advance(n);
    m.adaptor->BindToEntry(it, TXK::AutoPtr<TXK::MStreamable>(), -1, 0, false);
  }
  void ReadDictionary(std::size_t member) {
    Member& m = members[member];
    TXK::AutoPtr<TXK::MStreamable> object = m.privateCopy->GetFactory()->Create();
    m.privateCopy->Assign(object);
    object->PrepareToStream();
  }

private:
  void Switch(const TXK::AutoPtr<TXK::VirtualAutoResource>& adaptor,
              const TXK::VirtualAutoResource::EntryContainer& entries, const TXK::ObjectFactory& factory) {
    if (!adaptor->IsSet()) return;
    const auto context = reinterpret_cast<std::intptr_t>(resources);
    if (adaptor->HasPrivateCopy()) {
      TXK::AutoPtr<TXK::MStreamable> copy = factory->CreateCopy(*adaptor->Resource());
      copy->Stream(*this);
      copy->SetStreamContext(context);
      adaptor->SetPrivateCopy(copy);
      return;
    }
    if (!adaptor->IsFromOtherSet()) return;
    std::int32_t serial = -1;
    std::int32_t useCount = 0;
    auto found = adaptor->Locate(entries, serial, useCount);
    if (found->More()) {
      adaptor->BindToEntry(found, TXK::AutoPtr<TXK::MStreamable>(), -1, 0, false);
      return;
    }
    TXK::AutoPtr<TXK::MStreamable> copy = factory->CreateCopy(*adaptor->Resource());
    copy->Stream(*this);
    auto again = adaptor->Locate(entries, serial, useCount);
    adaptor->BindToEntry(again, copy, serial, useCount, adaptor->IsListed());
    adaptor->SetStreamMark(true);
    copy->SetStreamContext(context);
  }
};

}  // namespace txktest
