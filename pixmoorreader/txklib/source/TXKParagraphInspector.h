// Inspectors and modifiers of paragraph sheets: the gadget that gathers the
// distinct resolved values of each feature over a range's paragraphs, the
// inspector that turns them into a record assigning what all paragraphs
// agree on, and the modifiers that switch a kinsoku set, moji-kumi table or
// list style wherever a paragraph resolves to it.
#pragma once

#include <cstdint>

#include "TXKParagraphSheet.h"

namespace TXK {

template <class Kinds>
class MParagraphSheetInspector {
public:
  virtual ~MParagraphSheetInspector() = default;
  virtual void Inspect(const ConstAutoResource<ParagraphSheetOf<Kinds>>& sheet) = 0;
};

// The distinct values seen for one feature, in first-seen order.
template <class Kind, class Kinds>
struct InspectorList {
  using Traits = ParagraphTraits<Kind, Kinds>;
  using Value = typename Traits::Value;
  void Add(const Value& v) {
    const Assigned<Value> candidate(v, true);
    for (std::int32_t i = 0; i < values.Length(); ++i)
      if (Traits::Equal(Assigned<Value>(values[i], true), candidate)) return;
    values.Append(v);
  }
  // Assigned with the one value, else cleared.
  void UpdateInto(Assigned<Value>& feature) const {
    if (values.Length() == 1) {
      feature.Set(values[0]);
    } else {
      feature.value = Value();
      feature.assigned = false;
    }
  }
  StaticArray<Value, 4> values;
};
// The default style is not inspected.
template <class Kinds>
struct InspectorList<feature_kind::StyleFeatures, Kinds> {
  template <class V>
  void Add(const V&) {}
  template <class V>
  void UpdateInto(V&) const {}
};

template <class Kinds>
class ParagraphInspectorGadget : public MParagraphSheetInspector<Kinds> {
public:
  using Sheet = ParagraphSheetOf<Kinds>;

  // Every feature's resolved value, inherited ones included.
  void Inspect(const ConstAutoResource<Sheet>& handle) override {
    if (!handle.IsSet()) return;
    const Sheet& sheet = *handle.Get();
#define TXK_PARAGRAPH_FEATURE(index, name, kind, version, group, normal) name.Add(sheet.Get##name());
#include "TXKParagraphFeatures.def"
#undef TXK_PARAGRAPH_FEATURE
  }
  void UpdateInto(BasicParagraphFeatures<Kinds>& record) const {
#define TXK_PARAGRAPH_FEATURE(index, name, kind, version, group, normal) name.UpdateInto(record.name);
#include "TXKParagraphFeatures.def"
#undef TXK_PARAGRAPH_FEATURE
  }

#define TXK_PARAGRAPH_FEATURE(index, name, kind, version, group, normal) \
  InspectorList<paragraph_kind::kind, Kinds> name;
#include "TXKParagraphFeatures.def"
#undef TXK_PARAGRAPH_FEATURE
};

// A feature record assigning what every inspected paragraph agrees on.
template <class Kinds>
class SimpleParagraphInspector : public BasicParagraphFeatures<Kinds>, public MParagraphSheetInspector<Kinds> {
public:
  void Inspect(const ConstAutoResource<ParagraphSheetOf<Kinds>>& sheet) override {
    gadget.Inspect(sheet);
    UpdateFeatures();
  }
  void UpdateFeatures() { gadget.UpdateInto(*this); }
  ParagraphInspectorGadget<Kinds> gadget;
};

// Returns the sheet to use instead of the given one (the same handle when
// nothing changes); the kind code goes with the change into the undo.
template <class Kinds>
class ParagraphSheetModifier {
public:
  using Handle = ConstAutoResource<ParagraphSheetOf<Kinds>>;
  explicit ParagraphSheetModifier(std::int32_t kind) : kindCode(kind) {}
  virtual ~ParagraphSheetModifier() = default;
  virtual Handle* Modify(Handle* result, const Handle& sheet) = 0;
  const std::int32_t kindCode;
};

// Switches one resource for another where a paragraph resolves to the
// first: by name for kinsoku sets and moji-kumi tables, by handle for list
// styles. The new resource is assigned on a writable copy of the sheet.
template <class Kinds, class T, bool ByName, std::int32_t Code>
class ResourceSwitchModifier : public ParagraphSheetModifier<Kinds> {
public:
  using Sheet = ParagraphSheetOf<Kinds>;
  using Handle = typename ParagraphSheetModifier<Kinds>::Handle;
  using Member = Assigned<ConstAutoResource<T>> BasicParagraphFeatures<Kinds>::*;

  ResourceSwitchModifier(Member member, ConstAutoResource<T> from, ConstAutoResource<T> to)
      : ParagraphSheetModifier<Kinds>(Code), member_(member), from_(from), to_(to) {}

  Handle* Modify(Handle* result, const Handle& sheet) override {
    *result = sheet;
    if (!sheet.IsSet()) return result;
    const ConstAutoResource<T>& resolved = sheet.Get()->Resolve(member_);
    if (!resolved.IsSet()) return result;
    if constexpr (ByName) {
      if (!from_.IsSet() || !from_.Get()->HasSameNameAs(*resolved.Get())) return result;
    } else {
      if (from_ != resolved) return result;
    }
    AutoResource<Sheet> writable(sheet);
    (const_cast<Sheet*>(writable.Get())->features.*member_).Set(to_);
    *result = writable;
    return result;
  }

private:
  Member member_;
  ConstAutoResource<T> from_;
  ConstAutoResource<T> to_;
};

template <class Kinds>
class MojiKumiTableSwitchModifier : public ResourceSwitchModifier<Kinds, typename Kinds::MojiKumi, true, 124> {
public:
  MojiKumiTableSwitchModifier(ConstAutoResource<typename Kinds::MojiKumi> from,
                              ConstAutoResource<typename Kinds::MojiKumi> to)
      : ResourceSwitchModifier<Kinds, typename Kinds::MojiKumi, true, 124>(
            &BasicParagraphFeatures<Kinds>::MojiKumiTable, from, to) {}
};

template <class Kinds>
class KinsokuSwitchModifier : public ResourceSwitchModifier<Kinds, typename Kinds::WordBreaks, true, 122> {
public:
  KinsokuSwitchModifier(ConstAutoResource<typename Kinds::WordBreaks> from,
                        ConstAutoResource<typename Kinds::WordBreaks> to)
      : ResourceSwitchModifier<Kinds, typename Kinds::WordBreaks, true, 122>(&BasicParagraphFeatures<Kinds>::Kinsoku,
                                                                             from, to) {}
};

template <class Kinds>
class ListStyleSwitchModifier : public ResourceSwitchModifier<Kinds, typename Kinds::ListStyle, false, 140> {
public:
  ListStyleSwitchModifier(ConstAutoResource<typename Kinds::ListStyle> from,
                          ConstAutoResource<typename Kinds::ListStyle> to)
      : ResourceSwitchModifier<Kinds, typename Kinds::ListStyle, false, 140>(&BasicParagraphFeatures<Kinds>::ListStyle,
                                                                             from, to) {}
};

}  // namespace TXK
