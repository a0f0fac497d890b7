#include "TXKDocumentResources.h"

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
}  // namespace

DocumentResources::DocumentResources(const AutoPtr<UndoContext>& undo, const AutoPtr<MYWFontDictRetriever>& retriever,
                                     const AutoPtr<DocumentResourcesSource>& source)
    : retriever_(retriever), source_(source), classSet_(NewClassFactory(), undo, this),
      fontSet_(NewFontFactory(), undo, this),
      styleSheetSet_(NewStyleSheetFactory(undo), NewStyleSheetFactory(AutoPtr<UndoContext>(new UndoContext())), undo,
                     this) {}

DocumentResources::~DocumentResources() = default;

ConstAutoResource<VirtualFont> DocumentResources::FindOrAddFont(const FontEngineHandle& dict,
                                                                const Array<Real>& designValues) {
  Array<SharedResource<VirtualFont>>& entries = fontSet_.Entries();
  for (std::int32_t p = 0; p < entries.Length(); ++p) {
    const AutoPtr<VirtualFont>& font = entries[p].resource;
    if (font && font->IsSameFont(dict, designValues)) return fontSet_.HandleOnEntry(p);
  }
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
