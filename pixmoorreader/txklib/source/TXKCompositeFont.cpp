/*
 * Implements fonts put together from component fonts, and the pass that makes composite fonts of
 * one name agree between two documents. A character query picks one component through
 * FindComponent and is answered by that component's own font. The resolver pairs fonts with
 * HasSameNameAs, tells their content apart with HasName, and has the losing font adopt the
 * winner's content in place. The adopted component handles are then walked, so that the resources
 * they name are placed in the receiving document's sets.
 */
#include "TXKCompositeFont.h"

#include "TXKDocumentResources.h"
#include "TXKException.h"
#include "TXKFontDictRetriever.h"
#include "TXKFontFactory.h"
#include "TXKResourceStreamer.h"

namespace TXK {

namespace {

// The lengths are compared first, which keeps the index inside both arrays. Two empty arrays are
// equal.
bool SameUnits(const Array<unsigned short>& a, const Array<unsigned short>& b) {
  if (a.Length() != b.Length()) return false;
  for (std::int32_t i = 0; i < a.Length(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Null covers both an empty handle and a font of another kind, so callers need one test before
// using the result.
const CompositeFont* AsComposite(const ConstAutoResource<VirtualFont>& handle) {
  return handle.IsSet() ? dynamic_cast<const CompositeFont*>(handle.Get()) : nullptr;
}

// The composite fonts of a font set, in the set's order.
Array<ConstAutoResource<VirtualFont>> CompositeFontsOf(ResourceSet<VirtualFont>& set) {
  Array<ConstAutoResource<VirtualFont>> fonts(0, 8, false);
  for (std::int32_t p = 0; p < set.Entries().Length(); ++p) {
    const AutoPtr<VirtualFont>& font = set.Entries()[p].resource;
    if (font && font->IsCompositeFont()) fonts.Append(set.HandleOnEntry(p));
  }
  return fonts;
}

// The first match in set order wins, whatever kind of font it is; callers that need a composite
// font check the result with AsComposite. An empty handle means no match.
ConstAutoResource<VirtualFont> FindSameName(ResourceSet<VirtualFont>& set, const VirtualFont& font) {
  for (std::int32_t p = 0; p < set.Entries().Length(); ++p) {
    const AutoPtr<VirtualFont>& entry = set.Entries()[p].resource;
    if (entry && entry->HasSameNameAs(font)) return set.HandleOnEntry(p);
  }
  return ConstAutoResource<VirtualFont>();
}

}  // namespace

// ---- identifier ---------------------------------------------------------------------

void CompositeFontIdentifier::Stream(TXK::Stream& stream) { stream.StreamString(psName, StreamKey{"PSName", 0, 2}); }

// The cast makes an identifier of another kind unequal even when its text would read the same.
bool CompositeFontIdentifier::IsSameAs(const VirtualResourceName& other) const {
  const auto* o = dynamic_cast<const CompositeFontIdentifier*>(&other);
  return o && SameUnits(psName, o->psName);
}

// ---- component ----------------------------------------------------------------------

CompositeFontComponent::CompositeFontComponent(const CompositeFontComponent& other)
    : TXKAlloc::Object(),
      MStreamable(),
      characterClass(other.characterClass),
      font(other.font),
      size(other.size),
      baseline(other.baseline),
      hScale(other.hScale),
      vScale(other.vScale),
      center(other.center),
      modified(other.modified) {}

CompositeFontComponent& CompositeFontComponent::operator=(const CompositeFontComponent& other) {
  characterClass = other.characterClass;
  font = other.font;
  size = other.size;
  baseline = other.baseline;
  hScale = other.hScale;
  vScale = other.vScale;
  center = other.center;
  modified = other.modified;
  return *this;
}

void CompositeFontComponent::Stream(TXK::Stream& stream) {
  stream.StreamRealWithDefault(&size, StreamKey{"Size", 0, 2}, 100);
  stream.StreamRealWithDefault(&baseline, StreamKey{"Baseline", 1, 2}, 0);
  stream.StreamRealWithDefault(&hScale, StreamKey{"HScale", 2, 2}, 100);
  stream.StreamRealWithDefault(&vScale, StreamKey{"VScale", 3, 2}, 100);
  stream.StreamBoolWithDefault(&center, StreamKey{"Center", 4, 2}, false);
  stream.StreamFontResource(font, StreamKey{"Font", 5, 2});
  stream.StreamCompositeFontClassResource(characterClass, StreamKey{"CharacterClass", 6, 2});
  modified = false;
}

// Fonts and classes are compared by name rather than by handle, so components held by two
// different documents can be equal. Two unset fonts match, while a set one and an unset one do
// not. The modified flag takes no part, so an edited component still equals an untouched one with
// the same values.
bool CompositeFontComponent::operator==(const CompositeFontComponent& other) const {
  const bool fontsNamed = font.IsSet() && other.font.IsSet() ? font.Get()->HasSameNameAs(*other.font.Get())
                                                             : font.IsSet() == other.font.IsSet();
  if (!fontsNamed || !RealsClose(size, other.size) || !RealsClose(baseline, other.baseline) ||
      !RealsClose(hScale, other.hScale) || !RealsClose(vScale, other.vScale) || center != other.center)
    return false;
  if (characterClass.IsSet() != other.characterClass.IsSet()) return false;
  return !characterClass.IsSet() || characterClass.Get()->Identifier() == other.characterClass.Get()->Identifier();
}

const TypewellFont* CompositeFontComponent::GetTypewellFont() const {
  return font.IsSet() ? dynamic_cast<const TypewellFont*>(font.Get()) : nullptr;
}

void CompositeFontComponent::SetDefaults() {
  size = 100;
  baseline = 0;
  hScale = 100;
  vScale = 100;
  center = false;
}

// ---- data ---------------------------------------------------------------------------

CompositeFont::CompositeFontData::CompositeFontData(const CompositeFontData& other)
    : TXKAlloc::Object(), MStreamable(), glyphSubstitute(other.glyphSubstitute), components(other.components) {
  englishName = other.englishName;
  styleName = other.styleName;
  nativeName = other.nativeName;
}

CompositeFont::CompositeFontData& CompositeFont::CompositeFontData::operator=(const CompositeFontData& other) {
  englishName = other.englishName;
  styleName = other.styleName;
  nativeName = other.nativeName;
  glyphSubstitute = other.glyphSubstitute;
  components = other.components;
  return *this;
}

void CompositeFont::CompositeFontData::Stream(TXK::Stream& stream) {
  stream.StreamString(englishName, StreamKey{"EnglishName", 0, 2});
  stream.StreamString(styleName, StreamKey{"StyleName", 1, 2});
  stream.StreamString(nativeName, StreamKey{"NativeName", 2, 2});
  stream.StreamBool(&glyphSubstitute, StreamKey{"GlyphSubstitute", 3, 2});
  stream.StreamObjectArray(components, StreamKey{"Components", 4, 2});
}

// Components are compared position by position, so the same components in another order are
// different data. Order has meaning here, because FindComponent lets a later component override an
// earlier one.
bool CompositeFont::CompositeFontData::operator==(const CompositeFontData& other) const {
  if (!SameUnits(englishName, other.englishName) || !SameUnits(styleName, other.styleName) ||
      !SameUnits(nativeName, other.nativeName) || components.Length() != other.components.Length())
    return false;
  for (std::int32_t i = 0; i < components.Length(); ++i)
    if (components[i] != other.components[i]) return false;
  return true;
}

// ---- the font -----------------------------------------------------------------------

CompositeFont::CompositeFont(const CompositeFont& other)
    : TypewellFont(other), vqmName_(other.vqmName_), data_(other.data_), modified_(other.modified_) {}

CompositeFont::~CompositeFont() = default;

void CompositeFont::Stream(TXK::Stream& stream) {
  TypewellFont::Stream(stream);
  stream.StreamObject(&vqmName_, StreamKey{"VQMName", 5, 2});
  stream.StreamObject(&data_, StreamKey{"Data", 6, 2});
  modified_ = false;
}

void CompositeFont::SetStreamContext(std::intptr_t context) {
  // The old dictionary is dropped first, so a null context, a missing retriever or a failed lookup
  // leaves the font with an empty dictionary instead of a stale one.
  dict_ = FontEngineHandle();
  bool substituted = false;
  auto* resources = reinterpret_cast<DocumentResources*>(context);
  if (resources && resources->FontDictRetriever()) {
    FontEngineHandle found;
    resources->FontDictRetriever()->FindFontDictForFont(found, *this, &substituted);
    dict_ = found;
  }
  // As for a plain font: only a dictionary found through substitution counts.
  substituted_ = substituted && !dict_.IsEmpty();
  ResetMetrics();
}

AutoPtr<VirtualResourceName> CompositeFont::GetName() const {
  return AutoPtr<VirtualResourceName>(new CompositeFontIdentifier(vqmName_));
}

// A name of another kind is ignored and leaves the modified flag as it was.
void CompositeFont::SetName(const VirtualResourceName& name) {
  if (const auto* id = dynamic_cast<const CompositeFontIdentifier*>(&name)) {
    vqmName_.psName = id->psName;
    modified_ = true;
  }
}

// This compares content and not vqmName_: two fonts of one name whose first components have sizes
// 100 and 90 answer false. FindConflict relies on that to spot namesakes that differ. When either
// dictionary is empty, the data alone decides.
bool CompositeFont::HasName(const VirtualFont& other) const {
  const auto* o = dynamic_cast<const CompositeFont*>(&other);
  if (!o) return false;
  if (!dict_.IsEmpty() && !o->dict_.IsEmpty()) return SameEngineObject(dict_, o->dict_) && data_ == o->data_;
  return data_ == o->data_;
}

bool CompositeFont::HasFontStatusTwo() const {
  // The composed-font test takes a count of its own on the dictionary.
  bool composed = false;
  if (!dict_.IsEmpty()) {
    Kux_T_NMT::KuxProc* base = Kux_T_NMT::GetTypewellBaseProcs();
    if (!base) Kux_T_NMT::ThrowMissingInterface();
    using AddRef = Kux_T_NMT::YWObject (*)(Kux_T_NMT::YWObject);
    Kux_T_NMT::YWObject counted = Kux_T_NMT::TypewellProc<AddRef>(base, Kux_T_NMT::TypewellBase::kAddRef)(dict_.Get());
    composed = counted && IsComposedVqmFont(counted);
  }
  // A font with no dictionary counts as not composed and answers true without asking the base
  // class; a composed one takes the base class's answer.
  return !composed || TypewellFont::HasFontStatusTwo();
}

void CompositeFont::GetKerning(Point<Real>& out, std::int32_t, std::int32_t, const VirtualFont&, std::int32_t,
                               std::int32_t, Real) const {
  out = Point<Real>{};
}

AutoPtr<VirtualFont> CompositeFont::Clone() const { return AutoPtr<VirtualFont>(new CompositeFont(*this)); }

Real CompositeFont::GetGlyphTop(std::uint32_t character, const FontEngineHandle&, Real defaultTop) const {
  // Component lookup takes 16-bit codes. Without this test 0x10041 would be cut to 0x0041 and
  // answered by the component that holds that other character.
  if (character > 0xFFFF) return defaultTop;
  const std::int32_t index = FindComponent(static_cast<unsigned short>(character));
  if (index < 0) return defaultTop;
  const TypewellFont* font = data_.components[index].GetTypewellFont();
  if (!font) return defaultTop;
  // The caller's instance is not used, since it is not the component font's own; a new instance of
  // the component's font is made for the query.
  const FontEngineHandle instance = font->NewInstance(0, 1.0f, 1.0f, true);
  return font->GetGlyphTop(character, instance, defaultTop);
}

// The search runs from the end, so later components take precedence: if components 0 and 2 both
// hold the code, the answer is 2.
std::int32_t CompositeFont::FindComponent(unsigned short code) const {
  for (std::int32_t i = data_.components.Length() - 1; i >= 0; --i) {
    const ConstAutoResource<CompositeFontClass>& cls = data_.components[i].characterClass;
    if (cls.Get()->Contains(code)) return i;
  }
  return -1;
}

// The component handles are copied as they are and still refer to the other font's resources, so
// Apply follows this with VisitResources.
void CompositeFont::AdoptContent(const CompositeFont& other) {
  SetFontDict(other.dict_);
  substituted_ = other.substituted_;
  vqmName_.psName = other.vqmName_.psName;
  data_ = other.data_;
  modified_ = true;
}

void VisitResources(ConstAutoResource<VirtualFont>& font, DocumentResources* resources) {
  ResourceSwitcher streamer(resources);
  if (const CompositeFont* composite = AsComposite(font)) {
    // The font's own components: the walk places each handle it is given.
    auto& components = const_cast<CompositeFont*>(composite)->Data().components;
    for (std::int32_t i = 0; i < components.Length(); ++i) {
      // The handles are passed by reference from the font's own component array, so a handle the
      // streamer changes is changed in the font itself. Components go before the font, and a font
      // that is not composite goes straight to the last step.
      streamer.StreamCompositeFontClassResource(components[i].characterClass, StreamKey{"CharacterClass", 6, 2});
      streamer.StreamFontResource(components[i].font, StreamKey{"Font", 5, 2});
    }
  }
  streamer.StreamFontResource(font, StreamKey{"Font", 0, 2});
}

// ---- conflict resolution ---------------------------------------------------------------

ConstAutoResource<VirtualFont> CompositeFontConflictResolver::FindConflict(DocumentResources* source) {
  DocumentResources* target = callback_->TargetResources();
  if (!source || !target) return ConstAutoResource<VirtualFont>();
  ResourceSet<VirtualFont>& set = source->FontSet();
  for (std::int32_t p = 0; p < set.Entries().Length(); ++p) {
    const AutoPtr<VirtualFont>& entry = set.Entries()[p].resource;
    if (!entry) continue;
    const ConstAutoResource<VirtualFont> named = FindSameName(source->FontSet(), *entry);
    if (!AsComposite(named)) continue;
    const Array<ConstAutoResource<VirtualFont>> theirs = CompositeFontsOf(target->FontSet());
    for (std::int32_t i = 0; i < theirs.Length(); ++i)
      if (theirs[i].Get()->HasSameNameAs(*entry)) {
        // The names already match here, so HasName decides on content. The handle returned is on
        // the source entry.
        if (!entry->HasName(*theirs[i].Get())) return set.HandleOnEntry(p);
        // The first composite namesake in the target settles the matter; if its content is equal,
        // the search moves on to the next source entry.
        break;
      }
  }
  return ConstAutoResource<VirtualFont>();
}

void CompositeFontConflictResolver::ResolveConflicts(bool notify, DocumentResources* secondTarget) {
  // Every pass searches again from the first source entry, because the previous pass changed the
  // content of a font in one of the sets.
  for (;;) {
    const ConstAutoResource<VirtualFont> conflict = FindConflict(source_);
    if (!conflict.IsSet()) return;
    if (callback_->SourceShouldWin(*conflict.Get())) {
      Apply(conflict, callback_->TargetResources(), notify);
      // The second target receives the content when the source wins. When the target wins, the
      // source font is the one rewritten and the second target is left alone.
      if (secondTarget) Apply(conflict, secondTarget, false);
    } else {
      const ConstAutoResource<VirtualFont> theirs =
          FindSameName(callback_->TargetResources()->FontSet(), *conflict.Get());
      if (!AsComposite(theirs)) return;  // nothing can make the pair equal
      Apply(theirs, source_, false);
    }
  }
}

// The given font supplies the content and its namesake in the resources is rewritten. Null
// resources, a missing namesake, or either font not being composite makes the call do nothing.
void CompositeFontConflictResolver::Apply(const ConstAutoResource<VirtualFont>& font, DocumentResources* resources,
                                          bool notify) {
  if (!resources) return;
  ConstAutoResource<VirtualFont> namesake = FindSameName(resources->FontSet(), *font.Get());
  const CompositeFont* x = AsComposite(font);
  const CompositeFont* y = AsComposite(namesake);
  if (!x || !y) return;
  NotifyOnWrite<VirtualFont> sourceNotice;
  // The callback is told when the caller asks for it, and also whenever the supplying font has no
  // dictionary, even with notify false. PrepareWrite is skipped for a handle that belongs to no
  // set.
  if (x->GetFontDict().IsEmpty() || notify) {
    if (font.OwningSet()) font.PrepareWrite(sourceNotice);
    callback_->WillOverwrite(font);
  }
  // The notice is declared at function level, so it lives until after VisitResources and spans
  // both the adoption and the placing of the component resources. PrepareWrite has to come before
  // the content changes.
  NotifyOnWrite<VirtualFont> notice;
  namesake.PrepareWrite(notice);
  const_cast<CompositeFont*>(y)->AdoptContent(*x);
  VisitResources(namesake, resources);
}

}  // namespace TXK
