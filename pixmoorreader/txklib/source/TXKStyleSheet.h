// Character style sheets: the named sheet with its parent chain, the
// getters that resolve each character feature through the chain (with the
// process-wide value memos), the character-sheet modifiers and the
// flattener that collapses a chain below its root.
#pragma once

#include <cstdint>
#include <type_traits>

#include "TXKException.h"
#include "TXKNamedResource.h"
#include "TXKStyleFeatures.h"
#include "TXKUndoContext.h"
#include "TXKVirtualFont.h"

namespace TXK {

class DocumentResources;
class NormalStyleSheet;

inline constexpr const char* kStyleSheetSource = "..\\source\\TXKStyleSheet";

class StyleSheet : public StringWithNormalNamedResource {
public:
  using Features = BasicStyleFeatures<VirtualFont>;
  using Handle = ConstAutoResource<StyleSheet>;

  // The undo context is not kept.
  StyleSheet(const AutoPtr<UndoContext>& undo, std::intptr_t context, const Array<unsigned short>& name,
             const Handle& parent);
  StyleSheet(const StyleSheet& other);
  StyleSheet(const StyleSheet& other, const AutoPtr<UndoContext>& undo);
  ~StyleSheet() override;

  // "Name", "Parent" (5), "Features" (6).
  void Stream(TXK::Stream& stream) override;
  void SetStreamContext(std::intptr_t context) override { context_ = context; }
  std::intptr_t GetStreamContext() const { return context_; }
  bool IsNormal() const override { return !HasParent(); }

  AutoPtr<StyleSheet> CreateDerived(const Handle& parent) const;
  AutoPtr<StyleSheet> Clone() const;
  // The resource sets' names for the two.
  AutoPtr<StyleSheet> NewChild(const Handle& parent) const { return CreateDerived(parent); }
  using MResource::HasSameNameAs;
  bool HasSameNameAs(const StyleSheet& o) const { return MResource::HasSameNameAs(o); }
  bool IsEquivalentTo(const StyleSheet& o) const { return features == o.features; }

  // No handle counts as set while reference counting is suspended.
  bool HasParent() const { return parent_.IsSet(); }
  const Handle& Parent() const { return parent_; }
  // A parent of other document resources is refused; the old one stays.
  void SetParent(const Handle& parent);

  bool operator==(const StyleSheet& o) const;
  bool operator!=(const StyleSheet& o) const { return !(*this == o); }

  // The features of the chain, root first, the nearest sheet winning.
  void CollectFeatures(Features& record) const;
  // The same without the root's features (a root applies its own).
  void CollectFeaturesBelowRoot(Features& record) const;
  // Takes the features of the handle's sheet and of its ancestors below
  // their root, root side first.
  void AbsorbChain(const Handle& handle);

  // ---- resolution -------------------------------------------------------------
  template <class V>
  using Result =
      std::conditional_t<std::is_same_v<V, Array<Real>> || std::is_same_v<V, Array<StupidCharString>>, const V&, V>;

#define TXK_STYLE_GETTER(name, memo) \
  Result<decltype(Features::name.value)> Get##name(const Features* override = nullptr) const;
#include "TXKStyleGetters.def"
#undef TXK_STYLE_GETTER

  // Switching on also forgets every getter's memo entry.
  static void SetValueCaching(bool on);
  static bool ValueCaching();

  Real GetWariChuSubLineScale(const Features* override = nullptr) const;
  Real GetEffectiveLeading(const Features* override, Real factor) const;
  WariChuSettings GetWariChuSettings(const Features* override = nullptr) const;
  // (horizontal, vertical).
  RealPair GetScaledFontSize(const Features* override, Real factor) const;
  // The vertical extent of the resolved font's box at the resolved size.
  Real GetFontBoxHeight(const Features* override = nullptr) const;
  bool WariChuSettingsDiffer(const StyleSheet& other, const Features* override = nullptr) const;

  // Resolves one feature: the assigned value of the nearest source, else
  // the fresh Normal sheet's, else (below a Normal sheet) neutral.
  template <class V>
  V ResolveValue(Assigned<V> Features::*member, const Features* override) const;
  // The array features: a reference into the chain or the record, else the
  // shared empty array.
  template <class V>
  const V& ResolveArray(Assigned<V> Features::*member, const Features* override) const;
  // The nearest source that assigns one feature, read in place (the record
  // counting only at the root), or null where none does.
  template <class V>
  const Assigned<V>* FindAssigned(Assigned<V> Features::*member, const Features* override) const;

private:
  // One getter: the array reference, the memo or a plain resolution.
  template <bool memo, class Tag, class V>
  Result<V> Resolved(Assigned<V> Features::*member, const Features* override) const;
  // The source the chain and the record give, or null with the root.
  template <class V>
  const Assigned<V>* Lookup(Assigned<V> Features::*member, const Features* override, const StyleSheet** root) const;
  template <class V>
  V FreshNormalValue(Assigned<V> Features::*member) const;

  std::intptr_t context_ = 0;
  Handle parent_;

public:
  // Declared last: destroyed before the parent handle.
  Features features;
};

// The root of the chains in a loaded document: every feature assigned.
class NormalStyleSheet : public StyleSheet {
public:
  NormalStyleSheet(DocumentResources* resources, const Array<unsigned short>& name, const AutoPtr<UndoContext>& undo);
  ~NormalStyleSheet() override;
};

// What a character modifier reads at the style run it is applied to.
class StyleRunContext {
public:
  virtual ~StyleRunContext() = default;
  // The default character style of the paragraph there (null when none).
  virtual const StyleSheet::Features* ParagraphDefaultStyle() = 0;
};

// Given a run's sheet, the sheet the run should have after an edit; an
// empty result leaves the run unchanged.
class StyleSheetModifier : public TXKAlloc::Object {
public:
  StyleSheetModifier(std::int32_t kind, std::int32_t value) : kind_(kind), value_(value) {}
  virtual ~StyleSheetModifier() = default;
  virtual StyleSheet::Handle* ModifyAt(StyleSheet::Handle* result, const StyleSheet::Handle& sheet,
                                       StyleRunContext& at) const {
    (void)at;
    return Modify(result, sheet);
  }
  virtual StyleSheet::Handle* Modify(StyleSheet::Handle* result, const StyleSheet::Handle& sheet) const {
    (void)sheet;
    *result = StyleSheet::Handle();
    return result;
  }
  std::int32_t KindCode() const { return kind_; }
  std::int32_t Value() const { return value_; }

private:
  std::int32_t kind_;
  std::int32_t value_;
};

// Puts its sheet on every run (kind code 15).
class StyleRefModifier : public StyleSheetModifier {
public:
  explicit StyleRefModifier(const StyleSheet::Handle& sheet) : StyleSheetModifier(15, 0), sheet_(sheet) {}
  StyleSheet::Handle* Modify(StyleSheet::Handle* result, const StyleSheet::Handle&) const override {
    *result = sheet_;
    return result;
  }

private:
  StyleSheet::Handle sheet_;
};

// Replaces one font by another where a run resolves to it (kind code 21).
class FontReplacementModifier : public StyleSheetModifier {
public:
  FontReplacementModifier(const ConstAutoResource<VirtualFont>& from, const ConstAutoResource<VirtualFont>& to)
      : StyleSheetModifier(21, 0), from_(from), to_(to) {}
  ~FontReplacementModifier() override {
    to_.Clear();
    from_.Clear();
  }
  StyleSheet::Handle* ModifyAt(StyleSheet::Handle* result, const StyleSheet::Handle& sheet,
                               StyleRunContext& at) const override;

private:
  ConstAutoResource<VirtualFont> from_;
  ConstAutoResource<VirtualFont> to_;
};

// Collapses a chain into one sheet directly below its root (kind code 17).
class StyleSheetFlattener : public StyleSheetModifier {
public:
  StyleSheetFlattener() : StyleSheetModifier(17, 0) {}
  StyleSheet::Handle* Modify(StyleSheet::Handle* result, const StyleSheet::Handle& sheet) const override;
};

}  // namespace TXK
