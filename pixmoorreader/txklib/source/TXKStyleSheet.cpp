/*
 * Resolves character style values by walking a sheet's parent chain, and edits or flattens such
 * chains. The getters are expanded from TXKStyleGetters.def into Resolved, where Lookup finds the
 * nearest assigned value; a plain value that nobody assigns comes from a freshly built Normal
 * sheet unless the root already is one. The caller's override record takes part only at the root:
 * it beats the root's own value and loses to a sheet derived from it. Memo getters keep one
 * process-wide entry each, read only while caching is on, so SetValueCaching(true) has to be
 * called again once a sheet or record has changed.
 */
#include "TXKStyleSheet.h"

#include "TXKDocumentResources.h"
#include "TXKGlyphRunFontRecord.h"
#include "TXKSharedObjects.h"

namespace TXK {

namespace {

bool gValueCaching = false;
// Switching caching on moves the generation on, which forgets every entry.
std::uint32_t gMemoGeneration = 1;

template <class V>
struct MemoEntry {
  // Sheet and record are plain addresses used as a key; the entry keeps neither alive and does not
  // notice edits to them.
  const StyleSheet* sheet = nullptr;
  const StyleSheet::Features* record = nullptr;
  // Starts at 0 while gMemoGeneration starts at 1, so an entry that was never filled does not
  // match.
  std::uint32_t generation = 0;
  V value{};
};

// One entry per getter, alive until the process ends.
template <class V, class Tag>
MemoEntry<V>& EntryOf() {
  // The static belongs to the pair of V and Tag. Without the tag, two getters of the same value
  // type would overwrite each other's entry.
  static MemoEntry<V>* entry = new MemoEntry<V>();
  return *entry;
}

// "Language": 49 and above answer 0 (negative values pass).
template <class V>
V Finish(Assigned<V> StyleSheet::Features::*member, V value) {
  // The member comparison only compiles for 32-bit integer features, so other types skip it at
  // compile time. A language of 48 passes, 49 becomes 0.
  if constexpr (std::is_same_v<V, std::int32_t>) {
    if (member == &StyleSheet::Features::Language && value >= 49) return 0;
  }
  return value;
}

// Must name the same types as StyleSheet::Result: for these Resolved returns a reference, which
// must not point at a local value.
template <class V>
constexpr bool kIsArray = std::is_same_v<V, Array<Real>> || std::is_same_v<V, Array<StupidCharString>>;

}  // namespace

StyleSheet::StyleSheet(const AutoPtr<UndoContext>&, std::intptr_t context, const Array<unsigned short>& name,
                       const Handle& parent)
    : StringWithNormalNamedResource(nullptr, name), context_(context), parent_(parent) {}

StyleSheet::StyleSheet(const StyleSheet& o)
    : StringWithNormalNamedResource(o), context_(o.context_), parent_(o.parent_), features(o.features) {}

StyleSheet::StyleSheet(const StyleSheet& o, const AutoPtr<UndoContext>&) : StyleSheet(o) {}

StyleSheet::~StyleSheet() = default;

void StyleSheet::Stream(TXK::Stream& stream) {
  StringNamedResource::Stream(stream);
  stream.StreamStyleSheetResource(parent_, StreamKey{"Parent", 5, 2});
  stream.StreamObject(&features, StreamKey{"Features", 6, 2});
}

// The child takes over this sheet's context and an empty name. No feature is set on it here.
AutoPtr<StyleSheet> StyleSheet::CreateDerived(const Handle& parent) const {
  return AutoPtr<StyleSheet>(new StyleSheet(AutoPtr<UndoContext>(), context_, Array<unsigned short>(), parent));
}

AutoPtr<StyleSheet> StyleSheet::Clone() const { return AutoPtr<StyleSheet>(new StyleSheet(*this)); }

void StyleSheet::SetParent(const Handle& parent) {
  // An unset handle skips the check and makes this sheet a root, where an override record then
  // counts against its own features.
  if (parent.IsSet() && parent.Get()->GetStreamContext() != context_)
    throw ProgrammerException(kStyleSheetSource, 1547);
  parent_ = parent;
}

bool StyleSheet::operator==(const StyleSheet& o) const {
  // Parents are compared as handles, and the chains behind them are not walked here.
  if (context_ != o.context_ || parent_ != o.parent_ || features != o.features) return false;
  // Saves only the name comparison, as everything else has been compared by now.
  if (this == &o) return true;
  const ResourceNameText& a = Name();
  const ResourceNameText& b = o.Name();
  if (a.Length() != b.Length()) return false;
  for (std::int32_t i = 0; i < a.Length(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

void StyleSheet::CollectFeatures(Features& record) const {
  // The ancestors write first, so that this sheet's features, applied last, win.
  if (HasParent()) parent_.Get()->CollectFeatures(record);
  record.OverrideWith(features);
}

void StyleSheet::CollectFeaturesBelowRoot(Features& record) const {
  // Stops one level short of the root: for root, B and leaf C the record receives B and then C.
  if (HasParent() && !parent_.Get()->IsNormal()) parent_.Get()->CollectFeaturesBelowRoot(record);
  record.OverrideWith(features);
}

void StyleSheet::AbsorbChain(const Handle& handle) {
  Array<const StyleSheet*> chain;
  // The loop ends at the sheet without a parent, which leaves the root out. An unset handle gives
  // an empty chain and changes nothing.
  for (const StyleSheet* s = handle.IsSet() ? handle.Get() : nullptr; s && s->HasParent();) {
    // Inserting at the front reverses the walk: leaf C with parent B is stored as B, C, so C is
    // applied last and wins.
    chain.Insert(0, s);
    s = s->parent_.Get();
  }
  for (std::int32_t i = 0; i < chain.Length(); ++i) features.OverrideWith(chain[i]->features);
}

// ---- resolution -----------------------------------------------------------------

template <class V>
[[gnu::always_inline, gnu::flatten]] inline const Assigned<V>* StyleSheet::Lookup(Assigned<V> Features::*member,
                                                                                  const Features* override,
                                                                                  const StyleSheet** root) const {
  // Example with a record size of 10 over a root size of 12: a child without a size resolves to
  // 10, a child with 14 to 14. Without a record value the root's 12 would win.
  const bool recordAssigns = override && (override->*member).assigned;
  const StyleSheet* s = this;
  for (;;) {
    const Assigned<V>& own = s->features.*member;
    // Without the record's value the sheet's own wins wherever it stands:
    // its parent is looked up only to find the root.
    if (own.assigned && !recordAssigns) return &own;
    const StyleSheet* parent = s->parent_.GetIfSet();
    // The record counts only at the root: every sheet above it wins.
    if (recordAssigns && !parent) return &(override->*member);
    if (own.assigned) return &own;
    if (!parent) {
      *root = s;
      // The root is handed out only on this path; callers may read it only after a null result.
      return nullptr;
    }
    s = parent;
  }
}

template <class V>
V StyleSheet::FreshNormalValue(Assigned<V> Features::*member) const {
  // Builds a whole Normal sheet in this sheet's document resources to read one feature. The value
  // is returned by value because that sheet ends with the call.
  const AutoPtr<UndoContext> undo(new UndoContext());
  const NormalStyleSheet normal(reinterpret_cast<DocumentResources*>(context_), UTF16FromBytes("Normal"), undo);
  const Assigned<V>& f = normal.features.*member;
  return f.assigned ? f.value : V();
}

template <class V>
V StyleSheet::ResolveValue(Assigned<V> Features::*member, const Features* override) const {
  const StyleSheet* root = nullptr;
  if (const Assigned<V>* found = Lookup(member, override, &root)) return found->value;
  // A Normal root that leaves the feature unassigned gives the neutral value; building another
  // Normal sheet is kept for roots of other types.
  if (!root || dynamic_cast<const NormalStyleSheet*>(root)) return V();
  return root->FreshNormalValue(member);
}

template <class V>
const V& StyleSheet::ResolveArray(Assigned<V> Features::*member, const Features* override) const {
  const StyleSheet* root = nullptr;
  // The reference points into a sheet of the chain or into the record, so it lasts no longer than
  // they do.
  if (const Assigned<V>* found = Lookup(member, override, &root)) return found->value;
  // A fresh Normal sheet's arrays are empty too, and would not outlive it.
  return RootStyleDefaults::EmptyList<V>();
}

template <class V>
const Assigned<V>* StyleSheet::FindAssigned(Assigned<V> Features::*member, const Features* override) const {
  const StyleSheet* root = nullptr;
  return Lookup(member, override, &root);
}

// The style-run cursor reads its run's font in place.
using FontFeature = decltype(StyleSheet::Features::Font);
// The template's body is in this source file, so a feature type that other sources look up needs
// an explicit instantiation here.
template const FontFeature* StyleSheet::FindAssigned(FontFeature StyleSheet::Features::*member,
                                                     const Features* override) const;

void StyleSheet::SetValueCaching(bool on) {
  gValueCaching = on;
  // Calling with true while caching is already on therefore works as a flush. Switching off leaves
  // the entries in place, unread.
  if (on) ++gMemoGeneration;
}

bool StyleSheet::ValueCaching() { return gValueCaching; }

template <bool memo, class Tag, class V>
StyleSheet::Result<V> StyleSheet::Resolved(Assigned<V> Features::*member, const Features* override) const {
  if constexpr (kIsArray<V>) {
    return ResolveArray(member, override);
  } else if constexpr (memo) {
    // An entry kept while caching is off would be forgotten before it is
    // read: switching on moves the generation on.
    if (!gValueCaching) return ResolveValue(member, override);
    MemoEntry<V>& entry = EntryOf<V, Tag>();
    if (entry.generation == gMemoGeneration && entry.sheet == this && entry.record == override) return entry.value;
    // Resolved before the entry is touched, so an exception here leaves the old key and value
    // together.
    V value = ResolveValue(member, override);
    entry.sheet = this;
    entry.record = override;
    entry.generation = gMemoGeneration;
    entry.value = value;
    return value;
  } else {
    return Finish(member, ResolveValue(member, override));
  }
}

// A line with FontSize and 1 would define GetFontSize with the tag FontSizeMemo and the memo path;
// 0 selects the plain path through Finish.
#define TXK_STYLE_GETTER(name, memo) \
  namespace { \
  struct name##Memo {}; \
  } \
  StyleSheet::Result<decltype(StyleSheet::Features::name.value)> StyleSheet::Get##name(const Features* override) \
      const { \
    return Resolved<memo != 0, name##Memo>(&Features::name, override); \
  }
#include "TXKStyleGetters.def"
#undef TXK_STYLE_GETTER

Real StyleSheet::GetWariChuSubLineScale(const Features* override) const {
  const WariChuSubLineAmount amount = GetWariChuSubLineAmount(override);
  // A scale wins over a size. A size is turned into a ratio of the font size: 6 at font size 12
  // gives 0.5.
  if (amount.scale.assigned) return amount.scale.value;
  if (amount.size.assigned) return amount.size.value / GetFontSize(override);
  return 1.0f;
}

Real StyleSheet::GetEffectiveLeading(const Features* override, Real factor) const {
  // With auto leading, size 10 and factor 1.2 give 12. Otherwise the stored leading is returned
  // and the factor is ignored.
  if (GetAutoLeading(override)) return GetFontSize(override) * factor;
  return GetLeading(override);
}

WariChuSettings StyleSheet::GetWariChuSettings(const Features* override) const {
  const bool enabled = GetEnableWariChu(override);
  const std::int32_t lineCount = GetWariChuLineCount(override);
  const std::int32_t lineGap = GetWariChuLineGap(override);
  const WariChuSubLineAmount amount = GetWariChuSubLineAmount(override);
  const std::int32_t widow = GetWariChuWidowAmount(override);
  const std::int32_t orphan = GetWariChuOrphanAmount(override);
  const std::int32_t justification = GetWariChuJustification(override);
  // Several of these are plain integers passed by position, so a swapped pair would still compile.
  return WariChuSettings(enabled, lineCount, lineGap, amount, widow, orphan, justification);
}

RealPair StyleSheet::GetScaledFontSize(const Features* override, Real factor) const {
  const Real s = GetFontSize(override) * factor;
  const Real horizontal = GetHorizontalScale(override);
  const Real vertical = GetVerticalScale(override);
  return {s * horizontal, s * vertical};
}

Real StyleSheet::GetFontBoxHeight(const Features* override) const {
  const ConstAutoResource<VirtualFont> font = GetFont(override);
  const Real size = GetFontSize(override);
  const Real vertical = GetVerticalScale(override);
  const Real horizontal = GetHorizontalScale(override);
  // Without a font there is nothing to measure, and the height is 0.
  if (!font.IsSet()) return 0.0f;
  FontGroupInfo metrics;
  font.Get()->GetFontMetrics(metrics, 0, size, horizontal, vertical);
  // The font box (top, bottom, ...) with y growing downward.
  return metrics.boxB[1] - metrics.boxB[0];
}

bool StyleSheet::WariChuSettingsDiffer(const StyleSheet& other, const Features* override) const {
  const std::int32_t a = GetBaselineDirection(override);
  const std::int32_t b = other.GetBaselineDirection(override);
  // A change of direction counts only when one side is 3, the tate-chu-yoko value; 1 against 2
  // alone is no difference.
  if (a != b && (a == 3 || b == 3)) return true;
  if (GetEnableWariChu(override) != other.GetEnableWariChu(override) ||
      GetWariChuLineCount(override) != other.GetWariChuLineCount(override) ||
      GetWariChuLineGap(override) != other.GetWariChuLineGap(override))
    return true;
  if (GetWariChuSubLineAmount(override) != other.GetWariChuSubLineAmount(override)) return true;
  return GetWariChuWidowAmount(override) != other.GetWariChuWidowAmount(override) ||
         GetWariChuOrphanAmount(override) != other.GetWariChuOrphanAmount(override) ||
         GetWariChuJustification(override) != other.GetWariChuJustification(override) ||
         GetTCYUpDownAdjustment(override) != other.GetTCYUpDownAdjustment(override) ||
         GetTCYLeftRightAdjustment(override) != other.GetTCYLeftRightAdjustment(override);
}

// ---- modifiers --------------------------------------------------------------------

StyleSheet::Handle* FontReplacementModifier::ModifyAt(StyleSheet::Handle* result, const StyleSheet::Handle& sheet,
                                                      StyleRunContext& at) const {
  // The paragraph's default style serves as the override, so the font compared is the one the run
  // resolves to, even if no sheet in its chain assigns it.
  const StyleSheet::Features* override = at.ParagraphDefaultStyle();
  if (sheet.IsSet() && from_.IsSet()) {
    const ConstAutoResource<VirtualFont> font = sheet.Get()->GetFont(override);
    // Fonts match by name, so a different font object with the same name is replaced too.
    if (font.IsSet() && from_.Get()->HasSameNameAs(*font.Get())) {
      const AutoResource<StyleSheet> writable(sheet);
      auto& replaced = const_cast<StyleSheet*>(writable.Get())->features.Font;
      replaced.value = to_;
      // The font is now assigned on the sheet itself, where Lookup finds it before any ancestor's
      // or the record's.
      replaced.assigned = true;
      *result = writable;
      return result;
    }
  }
  *result = sheet;
  return result;
}

StyleSheet::Handle* StyleSheetFlattener::Modify(StyleSheet::Handle* result, const StyleSheet::Handle& sheet) const {
  // An unset handle or a sheet that is itself a root has nothing to collapse and is handed back as
  // it is.
  if (!sheet.IsSet() || !sheet.Get()->HasParent()) {
    *result = sheet;
    return result;
  }
  StyleSheet::Handle root = sheet.Get()->Parent();
  while (root.Get()->HasParent()) {
    // Parent() returns a reference into the sheet that root holds. The separate handle keeps the
    // next sheet held while root lets go of the current one.
    const StyleSheet::Handle up = root.Get()->Parent();
    root = up;
  }
  const AutoResource<StyleSheet> flat(root);
  const_cast<StyleSheet*>(flat.Get())->AbsorbChain(sheet);
  // If the chain assigned nothing, the root itself is returned instead of a sheet without
  // features.
  if (flat.Get()->features.IsEmpty())
    *result = root;
  else
    *result = flat;
  return result;
}

}  // namespace TXK
