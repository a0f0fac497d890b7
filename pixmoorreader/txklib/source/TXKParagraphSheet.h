// Paragraph sheets: the paragraph features record generated from its table
// (TXKParagraphFeatures.def), the sheet with its parent chain and getters,
// and the flattener that collapses a chain below its root.
//
// Written over a kinds record naming the font, kinsoku-set, moji-kumi-table
// and list-style kinds (Font, WordBreaks, MojiKumi, ListStyle), so the
// sheet reads and compares handles of whatever kinds the document's sets
// hold. The document model's TXK::ParagraphSheet is the instance over its
// own kinds.
#pragma once

#include <cstdint>
#include <type_traits>

#include "TXKException.h"
#include "TXKFeatureKinds.h"
#include "TXKNamedResource.h"
#include "TXKRange.h"
#include "TXKStyleFeatures.h"

namespace TXK {

// A value with its range and a carried integer: the spacing records.
template <class V, class R>
struct Bounded {
  V value{};
  R range{};
  std::int32_t extra = 0;
};
using SpacingRecord = Bounded<Real, InclusiveRange<Real>>;

inline SpacingRecord MakeSpacing(Real minimum, Real value, Real maximum) {
  SpacingRecord s;
  s.value = value;
  s.range.minimum = minimum;
  s.range.maximum = maximum;
  s.range.closed = true;
  return s;
}

// A spacing record as the stream sees it: the three reals minimum, value,
// maximum; elements past the third are dropped.
class SpacingContainer : public VirtualContainer<Real> {
  class Iterator : public VirtualIterator<Real> {
  public:
    explicit Iterator(SpacingRecord* s) : s_(s) {}
    bool More() const override { return at_ < filled_; }
    void Next() override { ++at_; }
    const Real& Current() const override { return *Slot(at_); }
    Real& CurrentForWrite() override { return *Slot(at_); }
    void Insert(const Real& value) override {
      if (at_ < 3) {
        *Slot(at_) = value;
        if (filled_ <= at_) filled_ = at_ + 1;
      }
    }
    void InsertHandle(AutoPtr<Real> handle) override {
      if (handle) Insert(*handle);
    }
    void Fill() { filled_ = 3; }

  private:
    Real* Slot(std::int32_t i) const { return i == 0 ? &s_->range.minimum : i == 1 ? &s_->value : &s_->range.maximum; }
    SpacingRecord* s_;
    std::int32_t at_ = 0;
    std::int32_t filled_ = 0;
  };

public:
  explicit SpacingContainer(SpacingRecord* s) : s_(s) {}
  // Writers walk the three values; a reader's insertions fill them in turn.
  AutoPtr<VirtualIterator<Real>> NewIterator() override {
    auto* it = new Iterator(s_);
    if (!clearedForRead_) it->Fill();
    return AutoPtr<VirtualIterator<Real>>(it);
  }
  void Clear(std::int32_t) override { clearedForRead_ = true; }

private:
  SpacingRecord* s_;
  bool clearedForRead_ = false;
};

template <class Kinds>
class BasicParagraphSheet;

// The sheet class over a kinds record: the record's Sheet when it names one
// (the engine's TXK::ParagraphSheet), else the template itself.
template <class Kinds, class = void>
struct ParagraphSheetFor {
  using type = BasicParagraphSheet<Kinds>;
};
template <class Kinds>
struct ParagraphSheetFor<Kinds, std::void_t<typename Kinds::Sheet>> {
  using type = typename Kinds::Sheet;
};
template <class Kinds>
using ParagraphSheetOf = typename ParagraphSheetFor<Kinds>::type;

// The paragraph kinds, over the kinds record.
template <class Kind, class Kinds>
struct ParagraphTraits : FeatureTraits<Kind, typename Kinds::Font> {};

template <class Kinds>
struct ParagraphTraits<feature_kind::Spacing, Kinds> {
  using Value = SpacingRecord;
  static void StreamIt(Stream& s, Assigned<Value>& f, const StreamKey& key) {
    if (s.mode == 2) return;
    s.currentFlag = &f.assigned;
    const RealContainer container(new SpacingContainer(&f.value));
    s.StreamRealContainer(container, key);
  }
  // Value, minimum and maximum; the range flag and the integer are ignored.
  static bool Equal(const Assigned<Value>& a, const Assigned<Value>& b) {
    return a.assigned == b.assigned && (!a.assigned || (RealsClose(a.value.value, b.value.value) &&
                                                        RealsClose(a.value.range.minimum, b.value.range.minimum) &&
                                                        RealsClose(a.value.range.maximum, b.value.range.maximum)));
  }
};

template <class V>
struct NestedFeature {
  using Value = V;
  static void StreamIt(Stream& s, Assigned<Value>& f, const StreamKey& key) {
    s.currentFlag = &f.assigned;
    s.StreamObject(&f.value, key);
    s.currentFlag = nullptr;
  }
  static bool Equal(const Assigned<Value>& a, const Assigned<Value>& b) {
    return a.assigned == b.assigned && (!a.assigned || a.value == b.value);
  }
};
template <class Kinds>
struct ParagraphTraits<feature_kind::Tabs, Kinds> : NestedFeature<TabStops> {};
template <class Kinds>
struct ParagraphTraits<feature_kind::StyleFeatures, Kinds> : NestedFeature<BasicStyleFeatures<typename Kinds::Font>> {};
template <class Kinds>
struct ParagraphTraits<feature_kind::Kinsoku, Kinds> : FeatureTraits<feature_kind::Font, typename Kinds::WordBreaks> {};
template <class Kinds>
struct ParagraphTraits<feature_kind::MojiKumiTable, Kinds>
    : FeatureTraits<feature_kind::Font, typename Kinds::MojiKumi> {};
template <class Kinds>
struct ParagraphTraits<feature_kind::ListStyle, Kinds> : FeatureTraits<feature_kind::Font, typename Kinds::ListStyle> {
};

// The table's kind names.
namespace paragraph_kind {
using Enum = feature_kind::Enum;
using Real = feature_kind::Real;
using Int = feature_kind::Int;
using Bool = feature_kind::Bool;
using Spacing = feature_kind::Spacing;
using Tabs = feature_kind::Tabs;
using DefaultStyle = feature_kind::StyleFeatures;
using Kinsoku = feature_kind::Kinsoku;
using MojiKumi = feature_kind::MojiKumiTable;
using ListStyle = feature_kind::ListStyle;
}  // namespace paragraph_kind

struct SpecialNormalValue {};
inline constexpr SpecialNormalValue Special{};

template <class Kinds>
class BasicParagraphFeatures : public TXKAlloc::Object, public MStreamable {
public:
  static constexpr std::int32_t kFeatureCount = 40;
  template <class Kind>
  using TraitsOf = ParagraphTraits<Kind, Kinds>;
  template <class Kind>
  using ValueOf = typename TraitsOf<Kind>::Value;
  template <class Kind>
  using StepsOf = FeatureSteps<TraitsOf<Kind>, ValueOf<Kind>>;

  BasicParagraphFeatures() {
    WordSpacing.value.range.closed = LetterSpacing.value.range.closed = GlyphSpacing.value.range.closed = true;
  }
  BasicParagraphFeatures(const BasicParagraphFeatures&) = default;
  BasicParagraphFeatures& operator=(const BasicParagraphFeatures&) = default;
  ~BasicParagraphFeatures() override = default;

  void Stream(TXK::Stream& stream) override {
    if (TakesPlainMembersInRuns(stream)) {
      // The reading process takes the plain features in runs.
      static const PlainMemberRuns<kFeatureCount> runs = PlainRuns(*this);
      runs.Stream(stream, this, [&](std::int32_t which) { StreamFeature(stream, which); });
    } else {
#define TXK_PARAGRAPH_FEATURE(index, name, kind, version, group, normal) \
  TraitsOf<paragraph_kind::kind>::StreamIt(stream, name, StreamKey{#name, index, version});
#include "TXKParagraphFeatures.def"
#undef TXK_PARAGRAPH_FEATURE
    }
    stream.currentFlag = nullptr;
  }

  bool operator==(const BasicParagraphFeatures& o) const {
#define TXK_PARAGRAPH_FEATURE(index, name, kind, version, group, normal) \
  if (!StepsOf<paragraph_kind::kind>::Equal(name, o.name)) return false;
#include "TXKParagraphFeatures.def"
#undef TXK_PARAGRAPH_FEATURE
    return true;
  }
  bool Differs(const BasicParagraphFeatures& o) const { return !(*this == o); }

#define TXK_PARAGRAPH_OPERATION(Operation, Step) \
  bool Operation(const BasicParagraphFeatures& o) { \
    bool changed = false; \
    TXK_PARAGRAPH_STEPS(Step) \
    return changed; \
  }
#define TXK_PARAGRAPH_STEPS(Step) \
  VisitAll([&](auto& mine, const auto& other, auto steps) { changed |= decltype(steps)::Step(mine, other); }, o);
  TXK_PARAGRAPH_OPERATION(OverrideWith, Override)
  TXK_PARAGRAPH_OPERATION(FillUnassignedFrom, Fill)
  TXK_PARAGRAPH_OPERATION(ClearWhereEqual, ClearEqual)
#undef TXK_PARAGRAPH_STEPS
#undef TXK_PARAGRAPH_OPERATION

  bool IsEmpty() const { return AssignedCount() == 0; }
  std::int32_t AssignedCount() const {
    std::int32_t n = 0;
#define TXK_PARAGRAPH_FEATURE(index, name, kind, version, group, normal) n += name.assigned ? 1 : 0;
#include "TXKParagraphFeatures.def"
#undef TXK_PARAGRAPH_FEATURE
    return n;
  }

  // The Normal sheet's record: every feature assigned with its root value.
  static const BasicParagraphFeatures& Normal() {
    static const BasicParagraphFeatures normal = MakeNormal();
    return normal;
  }

#define TXK_PARAGRAPH_FEATURE(index, name, kind, version, group, normal) Assigned<ValueOf<paragraph_kind::kind>> name;
#include "TXKParagraphFeatures.def"
#undef TXK_PARAGRAPH_FEATURE

private:
  static PlainMemberRuns<kFeatureCount> PlainRuns(const BasicParagraphFeatures& record) {
    PlainMemberRuns<kFeatureCount> runs;
#define TXK_PARAGRAPH_FEATURE(index, name, kind, version, group, normal) \
  runs.template Add<TraitsOf<paragraph_kind::kind>>(record, record.name, StreamKey{#name, index, version});
#include "TXKParagraphFeatures.def"
#undef TXK_PARAGRAPH_FEATURE
    return runs;
  }
  // One feature by its index, as the table streams it.
  void StreamFeature(TXK::Stream& stream, std::int32_t which) {
    switch (which) {
#define TXK_PARAGRAPH_FEATURE(index, name, kind, version, group, normal) \
  case index: \
    TraitsOf<paragraph_kind::kind>::StreamIt(stream, name, StreamKey{#name, index, version}); \
    return;
#include "TXKParagraphFeatures.def"
#undef TXK_PARAGRAPH_FEATURE
    }
  }

  template <class F>
  void VisitAll(F&& f, const BasicParagraphFeatures& o) {
#define TXK_PARAGRAPH_FEATURE(index, name, kind, version, group, normal) \
  f(name, o.name, StepsOf<paragraph_kind::kind>());
#include "TXKParagraphFeatures.def"
#undef TXK_PARAGRAPH_FEATURE
  }
  template <class V, class X>
  static void SetNormal(Assigned<V>& a, const X& x) {
    a.Set(static_cast<V>(x));
  }
  template <class V>
  static void SetNormal(Assigned<V>& a, SpecialNormalValue) {
    a.value = V();
    a.assigned = true;
  }
  static BasicParagraphFeatures MakeNormal() {
    BasicParagraphFeatures f;
#define TXK_PARAGRAPH_FEATURE(index, name, kind, version, group, normal) SetNormal(f.name, normal);
#include "TXKParagraphFeatures.def"
#undef TXK_PARAGRAPH_FEATURE
    f.WordSpacing.value = MakeSpacing(0.8f, 1.0f, 1.33f);
    f.LetterSpacing.value = MakeSpacing(0, 0, 0);
    f.GlyphSpacing.value = MakeSpacing(1, 1, 1);
    return f;
  }
};

// The table as data, in stream order.
inline constexpr FeatureInfo kParagraphFeatureTable[] = {
#define TXK_PARAGRAPH_FEATURE(index, name, kind, version, group, normal) {#name, index, version, #kind},
#include "TXKParagraphFeatures.def"
#undef TXK_PARAGRAPH_FEATURE
};
static_assert(sizeof(kParagraphFeatureTable) / sizeof(kParagraphFeatureTable[0]) == 40);

inline constexpr const char* kParagraphSheetSource = "..\\source\\TXKParagraphSheet";

template <class Kinds>
class BasicParagraphSheet : public StringWithNormalNamedResource {
public:
  using Features = BasicParagraphFeatures<Kinds>;
  // The most-derived sheet class: handles, copies and children are of it.
  using Sheet = ParagraphSheetOf<Kinds>;
  using Handle = ConstAutoResource<Sheet>;

  BasicParagraphSheet() = default;
  // The undo context is not kept.
  BasicParagraphSheet(const AutoPtr<UndoContext>&, std::intptr_t context, const Array<unsigned short>& name,
                      const Handle& parent)
      : StringWithNormalNamedResource(nullptr, name), context_(context), parent_(parent) {}
  BasicParagraphSheet(const BasicParagraphSheet& o)
      : StringWithNormalNamedResource(o), context_(o.context_), parent_(o.parent_), features(o.features) {}
  BasicParagraphSheet(const BasicParagraphSheet& o, const AutoPtr<UndoContext>&) : BasicParagraphSheet(o) {}
  ~BasicParagraphSheet() override = default;

  void Stream(TXK::Stream& stream) override {
    StringNamedResource::Stream(stream);
    stream.StreamObject(&features, StreamKey{"Features", 5, 2});
    stream.StreamResourceHandle(parent_, StreamKey{"Parent", 6, 2});
  }
  void SetStreamContext(std::intptr_t context) override { context_ = context; }
  std::intptr_t GetStreamContext() const { return context_; }
  bool IsNormal() const override { return !HasParent(); }

  AutoPtr<Sheet> CreateDerived(const Handle& parent) const {
    return AutoPtr<Sheet>(new Sheet(AutoPtr<UndoContext>(), context_, Array<unsigned short>(), parent));
  }
  AutoPtr<Sheet> NewChild(const Handle& parent) const { return CreateDerived(parent); }
  // A Normal sheet's clone is a plain sheet with its values.
  AutoPtr<Sheet> Clone() const { return AutoPtr<Sheet>(new Sheet(AsSheet())); }
  using MResource::HasSameNameAs;
  bool HasSameNameAs(const BasicParagraphSheet& o) const { return MResource::HasSameNameAs(o); }
  bool IsEquivalentTo(const BasicParagraphSheet& o) const { return features == o.features; }

  bool HasParent() const { return !parent_.IsNull(); }
  const Handle& Parent() const { return parent_; }
  // A parent of other document resources is refused; the old one stays.
  void SetParent(const Handle& parent) {
    if (parent.IsSet() && parent.Get()->GetStreamContext() != context_)
      throw ProgrammerException(kParagraphSheetSource, 841);
    parent_ = parent;
  }

  // The value of the nearest sheet of the chain that assigns the feature;
  // the Normal value when none does.
  template <class V>
  const V& Resolve(Assigned<V> Features::*member) const {
    for (const BasicParagraphSheet* s = this; s;) {
      const Assigned<V>& f = s->features.*member;
      if (f.assigned) return f.value;
      s = s->parent_.GetIfSet();
    }
    return (Features::Normal().*member).value;
  }

#define TXK_PARAGRAPH_FEATURE(index, name, kind, version, group, normal) \
  const typename Features::template ValueOf<paragraph_kind::kind>& Get##name() const { \
    return Resolve(&Features::name); \
  }
#include "TXKParagraphFeatures.def"
#undef TXK_PARAGRAPH_FEATURE

  std::int32_t GetEffectiveLeadingType(bool applies) const { return applies ? GetLeadingType() : 1; }
  // With a moji-kumi table, letter spacing 0 and word spacing 1 exactly.
  void GetEffectiveSpacing(SpacingRecord& glyph, SpacingRecord& letter, SpacingRecord& word) const {
    glyph = GetGlyphSpacing();
    letter = GetLetterSpacing();
    word = GetWordSpacing();
    if (GetMojiKumiTable().IsSet()) {
      letter = MakeSpacing(0, 0, 0);
      word = MakeSpacing(1, 1, 1);
    }
  }

  bool operator==(const BasicParagraphSheet& o) const {
    if (context_ != o.context_ || parent_ != o.parent_ || features.Differs(o.features)) return false;
    if (this == &o) return true;
    const ResourceNameText& a = Name();
    const ResourceNameText& b = o.Name();
    if (a.Length() != b.Length()) return false;
    for (std::int32_t i = 0; i < a.Length(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  bool operator!=(const BasicParagraphSheet& o) const { return !(*this == o); }

  // The features of the chain, root first, the nearest sheet winning.
  void CollectFeatures(Features& record) const {
    if (HasParent()) parent_.Get()->CollectFeatures(record);
    record.OverrideWith(features);
  }
  // Takes the features of every sheet of the handle's chain below its root,
  // root side first.
  void AbsorbChain(const Handle& handle) {
    Array<const BasicParagraphSheet*> chain;
    for (const BasicParagraphSheet* s = handle.IsSet() ? handle.Get() : nullptr; s && s->HasParent();
         s = s->parent_.Get())
      chain.Insert(0, s);
    for (std::int32_t i = 0; i < chain.Length(); ++i) features.OverrideWith(chain[i]->features);
  }

private:
  const Sheet& AsSheet() const { return static_cast<const Sheet&>(*this); }

  std::intptr_t context_ = 0;
  Handle parent_;

public:
  // Declared last: destroyed before the parent handle.
  Features features;
};

// Collapses a chain into one sheet directly below its root (kind code 93).
template <class Kinds>
class BasicParagraphSheetFlattener {
public:
  using Sheet = ParagraphSheetOf<Kinds>;
  using Handle = typename Sheet::Handle;
  static constexpr std::int32_t kKindCode = 93;

  Handle* Modify(Handle* result, const Handle& sheet) const {
    if (!sheet.IsSet() || !sheet.Get()->HasParent()) {
      *result = sheet;
      return result;
    }
    Handle root = sheet.Get()->Parent();
    while (root.Get()->HasParent()) {
      const Handle up = root.Get()->Parent();
      root = up;
    }
    AutoResource<Sheet> flat(root);
    const_cast<Sheet*>(flat.Get())->AbsorbChain(sheet);
    if (flat.Get()->features.IsEmpty())
      *result = root;
    else
      *result = flat;
    return result;
  }
};

}  // namespace TXK
