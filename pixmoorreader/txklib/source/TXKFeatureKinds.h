// The kinds of sheet features: for each, the value type, how a feature of
// the kind is handed to a stream, and when two features of the kind are
// equal. The feature tables (TXKStyleFeatures.def, TXKParagraphFeatures.def)
// name a kind per feature; the records are generated from them.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKFeatureValues.h"
#include "TXKFeatures.h"
#include "TXKResource.h"
#include "TXKStream.h"
#include "TXKTabStops.h"
#include "TXKValueTypes.h"
#include "TXKVirtualContainer.h"

namespace TXK {

// The 8-bit strings of an array of byte strings, as the stream sees them.
class StupidCharStringContainer : public VirtualContainer<Array<char>> {
  // Current and CurrentForWrite hand out the element itself, so a write through the iterator lands
  // directly in the feature's array.
  class Iterator : public VirtualIterator<Array<char>> {
  public:
    explicit Iterator(Array<StupidCharString>* a) : it_(a) {}
    bool More() const override { return it_.More(); }
    void Next() override { it_.Next(); }
    const Array<char>& Current() const override { return it_.Current(); }
    Array<char>& CurrentForWrite() override { return it_.Current(); }
    // The incoming bytes are first assigned to a StupidCharString, because the array holds that
    // type; the caller's value is left as it was.
    void Insert(const Array<char>& value) override {
      StupidCharString s;
      s = value;
      it_.InsertCopy(s);
    }
    // An empty handle inserts nothing. The array receives a copy of the bytes and does not share
    // the handle's object.
    void InsertHandle(AutoPtr<Array<char>> handle) override {
      if (handle) Insert(*handle);
    }

  private:
    ArrayIterator<StupidCharString> it_;
  };

public:
  explicit StupidCharStringContainer(Array<StupidCharString>* a) : array_(a) {}
  AutoPtr<VirtualIterator<Array<char>>> NewIterator() override {
    return AutoPtr<VirtualIterator<Array<char>>>(new Iterator(array_));
  }
  // Only the exact value 1 takes the Resize(0) path; 0, 2 or any other number goes to RemoveAll.
  void Clear(std::int32_t keepStorage) override {
    if (keepStorage == 1)
      array_->Resize(0);
    else
      array_->RemoveAll();
  }

private:
  // Borrowed: the container and its iterators work on this array in place, so it must outlive
  // them.
  Array<StupidCharString>* array_;
};

namespace feature_kind {
// Empty tag types: they hold no data and serve only to pick a FeatureTraits specialization at
// compile time.
struct Bool {};
struct Int {};
struct Enum {};
struct Real {};
struct Scale {};
struct AutoKern {};
struct Font {};
struct WariChu {};
struct Paint {};
struct SamePaint {};
struct Blend {};
struct Custom {};
struct RealArray {};
struct NameArray {};
// Paragraph kinds.
struct Spacing {};
struct Tabs {};
struct StyleFeatures {};
struct MojiKumiTable {};
struct Kinsoku {};
struct ListStyle {};
}  // namespace feature_kind

// Plain values: handed over except in a resource walk, each with its flag.
template <class V, void (Stream::*Op)(V*, const StreamKey&)>
struct PlainFeature {
  using Value = V;
  // The flag's address must be set before the operation runs, because the operation itself
  // receives only the value and the key. In mode 2 the method leaves before touching currentFlag.
  static void StreamIt(Stream& s, Assigned<V>& f, const StreamKey& key) {
    if (s.mode == 2) return;
    s.currentFlag = &f.assigned;
    (s.*Op)(&f.value, key);
  }
  // The value counts only while assigned: unassigned 3 equals unassigned 7, but assigned 3 differs
  // from unassigned 3.
  static bool Equal(const Assigned<V>& a, const Assigned<V>& b) {
    return a.assigned == b.assigned && (!a.assigned || a.value == b.value);
  }
};

// Declared without a body, so using a kind that has no specialization fails to compile. FontT
// matters only to the Font kind, whose value type is built from it.
template <class Kind, class FontT>
struct FeatureTraits;

template <class F>
struct FeatureTraits<feature_kind::Bool, F> : PlainFeature<bool, &Stream::StreamBool> {};
template <class F>
struct FeatureTraits<feature_kind::Int, F> : PlainFeature<std::int32_t, &Stream::StreamInteger> {};
template <class F>
struct FeatureTraits<feature_kind::Enum, F> : PlainFeature<std::int32_t, &Stream::StreamEnum> {};
template <class F>
struct FeatureTraits<feature_kind::Real, F> : PlainFeature<Real, &Stream::StreamReal> {
  // Hides the exact comparison inherited from PlainFeature, so rounding noise does not make two
  // reals differ.
  static bool Equal(const Assigned<Real>& a, const Assigned<Real>& b) { return RealFeatureEquals(a, b); }
};
template <class F>
struct FeatureTraits<feature_kind::Scale, F> : PlainFeature<Real, &Stream::StreamReal> {
  // Scales use a tighter tolerance than other reals: 1.0 and 1.00005 are equal, 1.0 and 1.001 are
  // not.
  static bool Equal(const Assigned<Real>& a, const Assigned<Real>& b) { return ScaleFeatureEquals(a, b); }
};
template <class F>
struct FeatureTraits<feature_kind::AutoKern, F> : PlainFeature<std::int32_t, &Stream::StreamEnum> {
  // The key passed in is ignored, since StreamAutoKern builds its own; this kind therefore suits
  // only the "AutoKern" entry.
  static void StreamIt(Stream& s, Assigned<std::int32_t>& f, const StreamKey&) { StreamAutoKern(s, f); }
};

// The font: a reference into the document's font set, in every mode.
template <class F>
struct FeatureTraits<feature_kind::Font, F> {
  using Value = ConstAutoResource<F>;
  // There is no mode 2 exit here, as a resource walk has to reach the font handle. The flag
  // pointer is cleared afterwards so that a later value is not tied to this font's flag.
  static void StreamIt(Stream& s, Assigned<Value>& f, const StreamKey& key) {
    s.currentFlag = &f.assigned;
    s.StreamResourceHandle(f.value, key);
    s.currentFlag = nullptr;
  }
  static bool Equal(const Assigned<Value>& a, const Assigned<Value>& b) {
    return a.assigned == b.assigned && (!a.assigned || a.value == b.value);
  }
};

template <class F>
struct FeatureTraits<feature_kind::WariChu, F> {
  using Value = WariChuSubLineAmount;
  // The amount's own Stream skips mode 2 and points currentFlag at its inner flags, so the reset
  // to null also drops a pointer into the value.
  static void StreamIt(Stream& s, Assigned<Value>& f, const StreamKey& key) {
    s.currentFlag = &f.assigned;
    s.StreamObject(&f.value, key);
    s.currentFlag = nullptr;
  }
  static bool Equal(const Assigned<Value>& a, const Assigned<Value>& b) {
    return a.assigned == b.assigned && (!a.assigned || a.value == b.value);
  }
};

// Feature objects, through their process-wide factories in every mode.
template <class T, class Factory>
struct ObjectFeature {
  using Value = AutoPtr<T>;
  static void StreamIt(Stream& s, Assigned<Value>& f, const StreamKey& key) {
    s.currentFlag = &f.assigned;
    s.StreamObjectRef(f.value, Factory::Instance(), key);
    s.currentFlag = nullptr;
  }
  // While counting is suspended, two assigned features pass as equal without their objects being
  // looked at. If only one is assigned, FeatureObjectEquals still reports a difference.
  static bool Equal(const Assigned<Value>& a, const Assigned<Value>& b) {
    if (a.assigned && b.assigned && CountingSuspended()) return true;
    return FeatureObjectEquals(a, b);
  }
};
// Equal only as one object.
template <class T, class Factory>
struct SameObjectFeature : ObjectFeature<T, Factory> {
  // Hides the ObjectFeature comparison, including its suspended-counting shortcut. Two separately
  // made objects with the same content differ here, while two assigned but empty slots are equal.
  static bool Equal(const Assigned<AutoPtr<T>>& a, const Assigned<AutoPtr<T>>& b) {
    return a.assigned == b.assigned && (!a.assigned || a.value.Get() == b.value.Get());
  }
};
template <class F>
struct FeatureTraits<feature_kind::Paint, F> : ObjectFeature<VirtualPaint, SimplePaintFactory> {};
template <class F>
struct FeatureTraits<feature_kind::SamePaint, F> : SameObjectFeature<VirtualPaint, SimplePaintFactory> {};
template <class F>
struct FeatureTraits<feature_kind::Blend, F> : ObjectFeature<VirtualBlender, SimpleBlenderFactory> {};
template <class F>
struct FeatureTraits<feature_kind::Custom, F> : SameObjectFeature<CustomFeature, SimpleCustomFeatureFactory> {};

template <class F>
struct FeatureTraits<feature_kind::RealArray, F> {
  using Value = Array<Real>;
  static void StreamIt(Stream& s, Assigned<Value>& f, const StreamKey& key) {
    if (s.mode == 2) return;
    s.currentFlag = &f.assigned;
    s.StreamRealArray(f.value, key);
  }
  static bool Equal(const Assigned<Value>& a, const Assigned<Value>& b) {
    // The address test spares walking the elements when a record is compared with itself.
    return a.assigned == b.assigned && (!a.assigned || &a == &b || RealArraysEqual(a.value, b.value));
  }
};
template <class F>
struct FeatureTraits<feature_kind::NameArray, F> {
  using Value = Array<StupidCharString>;
  static void StreamIt(Stream& s, Assigned<Value>& f, const StreamKey& key) {
    if (s.mode == 2) return;
    s.currentFlag = &f.assigned;
    // The adapter points at f.value, so whatever the stream inserts or clears through it changes
    // the feature directly.
    const AutoPtr<VirtualContainer<Array<char>>> container(new StupidCharStringContainer(&f.value));
    s.StreamByteStringArray(container, key);
  }
  static bool Equal(const Assigned<Value>& a, const Assigned<Value>& b) {
    return a.assigned == b.assigned && (!a.assigned || &a == &b || StupidCharStringArraysEqual(a.value, b.value));
  }
};

// The steps every whole-record operation takes per feature.
template <class Traits, class V>
struct FeatureSteps {
  static bool Equal(const Assigned<V>& a, const Assigned<V>& b) { return &a == &b || Traits::Equal(a, b); }
  // The value is reset together with the flag, so a cleared feature keeps no handle to an object
  // and no leftover array elements.
  static void Clear(Assigned<V>& a) {
    a.value = V();
    a.assigned = false;
  }
  // The other's assigned value wins. True means that a was written, not that it changed: 12 over
  // 12 still returns true.
  static bool Override(Assigned<V>& a, const Assigned<V>& b) {
    if (&a == &b || !b.assigned) return false;
    a = b;
    return true;
  }
  // The reverse precedence of Override: with a assigned 10 and b assigned 12, a stays 10 and the
  // result is false.
  static bool Fill(Assigned<V>& a, const Assigned<V>& b) {
    if (a.assigned || !b.assigned) return false;
    a = b;
    return true;
  }
  // Two unassigned features count as equal, so this returns true even when nothing was set.
  // Comparing a feature with itself clears it.
  static bool ClearEqual(Assigned<V>& a, const Assigned<V>& b) {
    if (!Equal(a, b)) return false;
    Clear(a);
    return true;
  }
  // Keeps only what b also assigns; the values are not compared.
  static bool ClearUnassignedIn(Assigned<V>& a, const Assigned<V>& b) {
    if (!a.assigned || b.assigned) return false;
    Clear(a);
    return true;
  }
  // The mirror of ClearUnassignedIn: a is dropped because b assigns the feature too, even when the
  // values differ. Passing the same assigned feature twice clears it.
  static bool ClearAssignedIn(Assigned<V>& a, const Assigned<V>& b) {
    if (!a.assigned || !b.assigned) return false;
    Clear(a);
    return true;
  }
};

// One line of a feature table as data.
struct FeatureInfo {
  // The text pointers are not owned, so the strings must outlive the entry; key, index and version
  // match the three parts of a StreamKey.
  const char* key;
  std::int32_t index;
  std::int32_t version;
  const char* kind;
};

}  // namespace TXK
