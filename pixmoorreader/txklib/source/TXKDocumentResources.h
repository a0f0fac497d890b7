// A document's resources, as far as the fonts use them: the font set (made
// with the font factory) and the composite-font classes, the
// font-dictionary retriever the fonts resolve
// through, the two ways of finding or adding a font, and the object the
// resources were built from. The document model completes the class.
#pragma once

#include "TXKCompositeFontClass.h"
#include "TXKFontDictRetriever.h"
#include "TXKResource.h"
#include "TXKStyleSheet.h"
#include "TXKVirtualFont.h"

#include <cstdint>

namespace TXK {

// Makes a set's new entries bound to one undo context.
template <class T>
class UndoFactory : public VirtualFactory<T> {
public:
  explicit UndoFactory(const AutoPtr<UndoContext>& undo) : undo_(undo) {}
  AutoPtr<T> Create() override {
    if constexpr (std::is_constructible_v<T, const AutoPtr<UndoContext>&>)
      return AutoPtr<T>(new T(undo_));
    else
      return AutoPtr<T>(new T(undo_, 0, Array<unsigned short>(), typename T::Handle()));
  }
  AutoPtr<T> CreateCopy(const T& source) override { return AutoPtr<T>(new T(source, undo_)); }
  const AutoPtr<UndoContext>& Undo() const { return undo_; }

private:
  AutoPtr<UndoContext> undo_;
};

// The object a document's resources were built from.
class DocumentResourcesSource : public TXKAlloc::Object {
public:
  virtual ~DocumentResourcesSource() = default;
  // The engine dictionary of a script's default font (engine script code),
  // empty when none.
  virtual void DefaultFontDictForScript(FontEngineHandle& out, std::int32_t engineScript) = 0;
};

class DocumentResources : public Resources {
public:
  DocumentResources(const AutoPtr<UndoContext>& undo, const AutoPtr<MYWFontDictRetriever>& retriever,
                    const AutoPtr<DocumentResourcesSource>& source = AutoPtr<DocumentResourcesSource>());
  ~DocumentResources() override;
  DocumentResources(const DocumentResources&) = delete;
  DocumentResources& operator=(const DocumentResources&) = delete;

  ResourceSet<VirtualFont>& FontSet() { return fontSet_; }
  // The character classes the composite fonts' components name.
  ResourceSet<CompositeFontClass>& CompositeFontClassSet() { return classSet_; }
  ResourceSet<StyleSheet>& StyleSheetSet() { return styleSheetSet_; }
  // The retriever the stream context gives (empty when there is none).
  const AutoPtr<MYWFontDictRetriever>& FontDictRetriever() const { return retriever_; }
  const AutoPtr<DocumentResourcesSource>& SourceHandle() const { return source_; }

  // The entry whose IsSameFont answers true for the dictionary and design
  // values, or a new TypewellFont made from them and added.
  ConstAutoResource<VirtualFont> FindOrAddFont(const FontEngineHandle& dict, const Array<Real>& designValues);
  // The entry of the same name as the font, or the font added.
  ConstAutoResource<VirtualFont> FindOrAddFont(const AutoPtr<VirtualFont>& font);

  // Re-homes every resource handle of the object into these sets.
  void SwitchResources(MStreamable& object) override;

private:
  AutoPtr<MYWFontDictRetriever> retriever_;
  AutoPtr<DocumentResourcesSource> source_;
  // The classes outlive the fonts, whose components name them.
  ResourceSet<CompositeFontClass> classSet_;
  ResourceSet<VirtualFont> fontSet_;
  ResourceSet<StyleSheet> styleSheetSet_;
};

// A stream of these resources reads its fonts into the font set.
template <>
ResourceSet<VirtualFont>* ResourceSetLocator<VirtualFont>::Find(DocumentResources* resources);
template <>
ResourceSet<CompositeFontClass>* ResourceSetLocator<CompositeFontClass>::Find(DocumentResources* resources);
template <>
ResourceSet<StyleSheet>* ResourceSetLocator<StyleSheet>::Find(DocumentResources* resources);

}  // namespace TXK
