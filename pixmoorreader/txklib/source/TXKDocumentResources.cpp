#include "TXKDocumentResources.h"

#include "TXKCompositeFont.h"
#include "TXKFontFactory.h"
#include "TXKResourceStreamer.h"
#include "TXKTypewellFont.h"

namespace TXK {

namespace {
AutoPtr<VirtualFactory<VirtualFont>> NewFontFactory() {
  return AutoPtr<VirtualFactory<VirtualFont>>(new FontFactory());
}
AutoPtr<VirtualFactory<CompositeFontClass>> NewClassFactory() {
  return AutoPtr<VirtualFactory<CompositeFontClass>>(new DynamicFactory<CompositeFontClass, CompositeFontClass>());
}
AutoPtr<VirtualFactory<StyleSheet>> NewStyleSheetFactory(const AutoPtr<UndoContext>& undo) {
  return AutoPtr<VirtualFactory<StyleSheet>>(new UndoFactory<StyleSheet>(undo));
}
// A context of its own, disabled as a document's is.
AutoPtr<UndoContext> PrivateUndo() { return CreateUndoContext(); }
}  // namespace

DocumentResources::DocumentResources(const AutoPtr<TXK::UndoContext>& undo, const AutoPtr<MYWFontDictRetriever>& retriever,
                                     const AutoPtr<DocumentResourcesSource>& source)
    : undo_(undo), classUndo_(PrivateUndo()), fontUndo_(PrivateUndo()), retriever_(retriever), source_(source),
      classSet_(NewClassFactory(), classUndo_, this), fontSet_(NewFontFactory(), fontUndo_, this),
      styleSheetSet_(NewStyleSheetFactory(undo), NewStyleSheetFactory(PrivateUndo()), undo,
                     this) {
  AttachReceiver(this, true);
  if (retriever_ && !retriever_->GetConflictResolverCallback())
    retriever_->SetConflictResolverCallback(
        AutoPtr<MCompositeFontConflictResolverCallback>(new TXKCompositeFontConflictResolverCallback(this)));
}

DocumentResources::~DocumentResources() { DetachReceiver(this); }

namespace {
// The sets' attach always looks first, so appending never lists a
// receiver twice.
template <class T>
void AttachToSet(ResourceSet<T>& set, MReceiver* receiver, bool) {
  if (auto* typed = dynamic_cast<MResourceUpdateNotifier<T>*>(receiver))
    set.AddUpdateReceiver(typed);
}
template <class T>
void DetachFromSet(ResourceSet<T>& set, MReceiver* receiver) {
  if (auto* typed = dynamic_cast<MResourceUpdateNotifier<T>*>(receiver))
    set.RemoveUpdateReceiver(typed);
}
}  // namespace

void DocumentResources::AttachReceiver(MReceiver* receiver, bool append) {
  AttachToSet(classSet_, receiver, append);
  AttachToSet(fontSet_, receiver, append);
  AttachToSet(styleSheetSet_, receiver, append);
}

void DocumentResources::DetachReceiver(MReceiver* receiver) {
  DetachFromSet(classSet_, receiver);
  DetachFromSet(fontSet_, receiver);
  DetachFromSet(styleSheetSet_, receiver);
}

VirtualResourceSet* DocumentResources::GetResourceSet(const std::type_info& type) {
  if (type == typeid(VirtualFont))
    return &fontSet_;
  if (type == typeid(CompositeFontClass))
    return &classSet_;
  if (type == typeid(StyleSheet))
    return &styleSheetSet_;
  return nullptr;
}

ConstAutoResource<VirtualFont> DocumentResources::FindFont(const FontEngineHandle& dict,
                                                           const Array<Real>& designValues) {
  Array<SharedResource<VirtualFont>>& entries = fontSet_.Entries();
  for (std::int32_t p = 0; p < entries.Length(); ++p) {
    const AutoPtr<VirtualFont>& font = entries[p].resource;
    if (font && font->IsSameFont(dict, designValues))
      return fontSet_.HandleOnEntry(p);
  }
  return ConstAutoResource<VirtualFont>();
}

namespace {
Array<Real> ValuesOf(const Real* values, std::int32_t count) {
  Array<Real> a;
  if (values)
    for (std::int32_t i = 0; i < count; ++i)
      a.Append(values[i]);
  return a;
}
}  // namespace

ConstAutoResource<VirtualFont> DocumentResources::FindFont(const FontEngineHandle& dict, const Real* values,
                                                           std::int32_t count) {
  return FindFont(dict, ValuesOf(values, count));
}

ConstAutoResource<VirtualFont> DocumentResources::FindOrAddFont(const FontEngineHandle& dict, const Real* values,
                                                                std::int32_t count) {
  return FindOrAddFont(dict, ValuesOf(values, count));
}

ConstAutoResource<VirtualFont> DocumentResources::AddFont(const AutoPtr<VirtualFont>& font) {
  if (!font)
    return ConstAutoResource<VirtualFont>();
  const ConstAutoResource<VirtualFont> found = fontSet_.FindSameName(*font);
  if (found.IsSet())
    return found;
  return fontSet_.Add(font, !font->IsCompositeFont());
}

ConstAutoResource<StyleSheet> DocumentResources::AddStyleSheet(const AutoPtr<StyleSheet>& sheet) {
  if (!sheet)
    return ConstAutoResource<StyleSheet>();
  return styleSheetSet_.FindOrAdd(sheet, false);
}

void DocumentResources::ResourceReplaced(VirtualFont* previous, VirtualFont* replacement) {
  ConstAutoResource<VirtualFont> incoming;
  if (replacement) {
    Array<SharedResource<VirtualFont>>& entries = fontSet_.Entries();
    for (std::int32_t p = 0; p < entries.Length(); ++p)
      if (entries[p].resource.Get() == replacement)
        incoming = fontSet_.HandleOnEntry(p);
  }
  // A copy: the writes below may reorder nothing, but the list stays ours.
  const Array<ConstAutoResource<StyleSheet>> sheets(styleSheetSet_.Handles());
  for (std::int32_t i = 0; i < sheets.Length(); ++i) {
    const ConstAutoResource<StyleSheet>& handle = sheets[i];
    if (!handle.IsSet() || !(handle.Get()->features.Font.value == previous))
      continue;
    ConstAutoResource<VirtualFont> value = incoming;
    if (!replacement && !handle.Get()->HasParent()) {
      const NormalStyleSheet normal(this, UTF16FromBytes("Normal"), PrivateUndo());
      value = normal.features.Font.value;
    }
    NotifyOnWrite<StyleSheet> notice;
    handle.PrepareWrite(notice);
    auto& font = notice.Resource()->features.Font;
    font.value = value;
    font.assigned = value.IsSet();
  }
}

template <class T>
void DocumentResources::StreamSet(TXK::Stream& stream, ResourceSet<T>& set, const AutoPtr<TXK::UndoContext>& undo,
                                  const StreamKey& key) {
  const ResourceSetDefault<T> defaults(set.Factory(), set.SecondFactory(), undo, this);
  stream.StreamObjectWithDefault(set, key, defaults);
}

void DocumentResources::Stream(TXK::Stream& stream) {
  StreamSet(stream, classSet_, classUndo_, StreamKey{"CompositeFontClassSet", 0, 2});
  StreamSet(stream, fontSet_, fontUndo_, StreamKey{"FontSet", 1, 2});
  StreamSet(stream, styleSheetSet_, undo_, StreamKey{"StyleSheetSet", 5, 2});
}

ConstAutoResource<VirtualFont> DocumentResources::FindOrAddFont(const FontEngineHandle& dict,
                                                                const Array<Real>& designValues) {
  Array<SharedResource<VirtualFont>>& entries = fontSet_.Entries();
  for (std::int32_t p = 0; p < entries.Length(); ++p) {
    const AutoPtr<VirtualFont>& font = entries[p].resource;
    if (font && font->IsSameFont(dict, designValues)) return fontSet_.HandleOnEntry(p);
  }
  // A font needs a dictionary: asked for none, the resources add nothing
  // (a Normal sheet of a source without a default font has no font).
  if (dict.IsEmpty())
    return ConstAutoResource<VirtualFont>();
  return fontSet_.Add(AutoPtr<VirtualFont>(new TypewellFont(dict, designValues)), false);
}

ConstAutoResource<VirtualFont> DocumentResources::FindOrAddFont(const AutoPtr<VirtualFont>& font) {
  return fontSet_.FindOrAdd(font, false);
}

void DocumentResources::SwitchResources(MStreamable& object) {
  ResourceSwitcher switcher(this);
  switcher.SwitchResources(object);
}

template <>
ResourceSet<VirtualFont>* ResourceSetLocator<VirtualFont>::Find(DocumentResources* resources) {
  return resources ? &resources->FontSet() : nullptr;
}

template <>
ResourceSet<CompositeFontClass>* ResourceSetLocator<CompositeFontClass>::Find(DocumentResources* resources) {
  return resources ? &resources->CompositeFontClassSet() : nullptr;
}

template <>
ResourceSet<StyleSheet>* ResourceSetLocator<StyleSheet>::Find(DocumentResources* resources) {
  return resources ? &resources->StyleSheetSet() : nullptr;
}

}  // namespace TXK
