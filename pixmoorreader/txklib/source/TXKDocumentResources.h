// A document's resources, as far as the fonts use them: the font set (made
// with the font factory) and the composite-font classes, the
// font-dictionary retriever the fonts resolve
// through, the two ways of finding or adding a font, and the object the
// resources were built from. The document model completes the class.
#pragma once

#include "TXKCompositeFontClass.h"
#include "TXKCompositeFont.h"
#include "TXKCompoundPath.h"
#include "TXKFontDictRetriever.h"
#include "TXKJapaneseWordBreaks.h"
#include "TXKListStyle.h"
#include "TXKMojiKumi.h"
#include "TXKNormalParagraphSheet.h"
#include "TXKResource.h"
#include "TXKStyleSheet.h"
#include "TXKVirtualFont.h"

#include <cstdint>
#include <typeinfo>

namespace TXK {

// Frames include the line composer's records; the set needs only the name.
class TextFrame;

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

// The default of a streamed resource set: an empty set with the
// constructor's factories, undo context and owner.
template <class T>
class ResourceSetDefault : public StreamableDefault {
public:
  ResourceSetDefault(const AutoPtr<VirtualFactory<T>>& factory, const AutoPtr<VirtualFactory<T>>& second,
                     const AutoPtr<UndoContext>& undo, Resources* owner)
      : factory_(factory), second_(second), undo_(undo), owner_(owner) {}
  bool IsDefault(const MStreamable& value) const override {
    const ResourceSet<T> fresh(factory_, second_, undo_, owner_);
    return dynamic_cast<const ResourceSet<T>&>(value) == fresh;
  }
  void ResetToDefault(MStreamable& value) const override {
    auto& set = dynamic_cast<ResourceSet<T>&>(value);
    set.~ResourceSet<T>();
    ::new (static_cast<void*>(&set)) ResourceSet<T>(factory_, second_, undo_, owner_);
  }

private:
  AutoPtr<VirtualFactory<T>> factory_;
  AutoPtr<VirtualFactory<T>> second_;
  AutoPtr<UndoContext> undo_;
  Resources* owner_;
};

class DocumentResources : public Resources,
                          public MStreamable,
                          public MResourceUpdateNotifier<VirtualFont>,
                          public MResourceUpdateNotifier<StyleSheet>,
                          public MResourceUpdateNotifier<JapaneseWordBreaks>,
                          public MResourceUpdateNotifier<MojiKumiTable>,
                          public MResourceUpdateNotifier<ListStyle> {
public:
  DocumentResources(const AutoPtr<TXK::UndoContext>& undo, const AutoPtr<MYWFontDictRetriever>& retriever,
                    const AutoPtr<DocumentResourcesSource>& source = AutoPtr<DocumentResourcesSource>());
  ~DocumentResources() override;
  DocumentResources(const DocumentResources&) = delete;
  DocumentResources& operator=(const DocumentResources&) = delete;

  ResourceSet<VirtualFont>& FontSet() { return fontSet_; }
  // The character classes the composite fonts' components name.
  ResourceSet<CompositeFontClass>& CompositeFontClassSet() { return classSet_; }
  ResourceSet<MojiKumiCodeToClass>& MojiKumiCodeToClassSet() { return codeToClassSet_; }
  ResourceSet<MojiKumiTable>& MojiKumiTableSet() { return mojiKumiTableSet_; }
  ResourceSet<JapaneseWordBreaks>& KinsokuSet() { return kinsokuSet_; }
  ResourceSet<ListStyle>& ListStyleSet() { return listStyleSet_; }
  ResourceSet<StyleSheet>& StyleSheetSet() { return styleSheetSet_; }
  ResourceSet<ParagraphSheet>& ParagraphSheetSet() { return paragraphSheetSet_; }
  ResourceSet<WrapPath>& WrapPathSet() { return wrapPathSet_; }
  // Frames are made on the document's context; the set has its own.
  ResourceSet<TextFrame>& TextFrameSet() { return textFrameSet_; }
  // The retriever the stream context gives (empty when there is none).
  const AutoPtr<MYWFontDictRetriever>& FontDictRetriever() const { return retriever_; }
  const AutoPtr<DocumentResourcesSource>& SourceHandle() const { return source_; }

  // The entry whose IsSameFont answers true for the dictionary and design
  // values, or a new TypewellFont made from them and added; without a
  // dictionary nothing is added and the handle stays empty.
  ConstAutoResource<VirtualFont> FindOrAddFont(const FontEngineHandle& dict, const Array<Real>& designValues);
  // The entry of the same name as the font, or the font added.
  ConstAutoResource<VirtualFont> FindOrAddFont(const AutoPtr<VirtualFont>& font);

  // The first font whose match test accepts the dictionary and values.
  ConstAutoResource<VirtualFont> FindFont(const FontEngineHandle& dict, const Array<Real>& designValues);
  ConstAutoResource<VirtualFont> FindFont(const FontEngineHandle& dict, const Real* values, std::int32_t count);
  ConstAutoResource<VirtualFont> FindOrAddFont(const FontEngineHandle& dict, const Real* values, std::int32_t count);
  // The font of the same name, or the font added: plain fonts first,
  // composite fonts last.
  ConstAutoResource<VirtualFont> AddFont(const AutoPtr<VirtualFont>& font);
  // The sheet of the same name, or the sheet appended.
  ConstAutoResource<StyleSheet> AddStyleSheet(const AutoPtr<StyleSheet>& sheet);
  ConstAutoResource<ParagraphSheet> AddParagraphSheet(const AutoPtr<ParagraphSheet>& sheet);

  // Takes over, from the source, the ranges of each class and code-to-class
  // map, the data of each moji-kumi table and the levels of each list style
  // of the same tag or name; then copies in the source's kinsoku sets,
  // moji-kumi tables and list styles of a tag these sets lack, each placed
  // first in its set's list.
  void MergeFrom(DocumentResources& source);

  // The set whose resource class is exactly the type; null for others.
  VirtualResourceSet* GetResourceSet(const std::type_info& type);
  // The undo context of the style-sheet set (the document's).
  AutoPtr<TXK::UndoContext> UndoContext() const { return undo_; }

  // Registers the receiver with every set whose notices it takes; without
  // append only where it is not registered yet.
  void AttachReceiver(MReceiver* receiver, bool append);
  void DetachReceiver(MReceiver* receiver);

  // Keys in their own order, each set with its default.
  void Stream(TXK::Stream& stream) override;
  void AfterStream() override { AttachReceiver(this, false); }

  // The style sheets' notice stays the empty default.
  using MResourceUpdateNotifier<StyleSheet>::ResourceReplaced;
  // A replaced font repairs the style sheets that named it.
  void ResourceReplaced(VirtualFont* previous, VirtualFont* replacement) override;
  // A replaced kinsoku set, moji-kumi table or list style repairs the
  // paragraph sheets that named it.
  void ResourceReplaced(JapaneseWordBreaks* previous, JapaneseWordBreaks* replacement) override;
  void ResourceReplaced(MojiKumiTable* previous, MojiKumiTable* replacement) override;
  void ResourceReplaced(ListStyle* previous, ListStyle* replacement) override;

  // Re-homes every resource handle of the object into these sets.
  void SwitchResources(MStreamable& object) override;

private:
  template <class T>
  void RepairParagraphSheets(ResourceSet<T>& set, T* previous, T* replacement,
                             Assigned<ConstAutoResource<T>> ParagraphSheet::Features::*member, bool setOnly);
  template <class T>
  void StreamSet(TXK::Stream& stream, ResourceSet<T>& set, const AutoPtr<TXK::UndoContext>& undo, const StreamKey& key);

  AutoPtr<TXK::UndoContext> undo_;
  // The private contexts of the class and font sets.
  AutoPtr<TXK::UndoContext> classUndo_;
  AutoPtr<TXK::UndoContext> fontUndo_;
  AutoPtr<MYWFontDictRetriever> retriever_;
  AutoPtr<DocumentResourcesSource> source_;
  // The classes outlive the fonts, whose components name them.
  ResourceSet<CompositeFontClass> classSet_;
  ResourceSet<VirtualFont> fontSet_;
  ResourceSet<MojiKumiCodeToClass> codeToClassSet_;
  ResourceSet<MojiKumiTable> mojiKumiTableSet_;
  ResourceSet<JapaneseWordBreaks> kinsokuSet_;
  ResourceSet<ListStyle> listStyleSet_;
  ResourceSet<StyleSheet> styleSheetSet_;
  ResourceSet<ParagraphSheet> paragraphSheetSet_;
  // Private contexts.
  AutoPtr<TXK::UndoContext> frameUndo_;
  ResourceSet<TextFrame> textFrameSet_;
  AutoPtr<TXK::UndoContext> wrapUndo_;
  ResourceSet<WrapPath> wrapPathSet_;
};

// A stream of these resources reads its fonts into the font set.
template <>
ResourceSet<VirtualFont>* ResourceSetLocator<VirtualFont>::Find(DocumentResources* resources);
template <>
ResourceSet<CompositeFontClass>* ResourceSetLocator<CompositeFontClass>::Find(DocumentResources* resources);
template <>
ResourceSet<StyleSheet>* ResourceSetLocator<StyleSheet>::Find(DocumentResources* resources);
template <>
ResourceSet<ParagraphSheet>* ResourceSetLocator<ParagraphSheet>::Find(DocumentResources* resources);
// The sets the composition kinds' headers declare are defined with the
// document resources.

}  // namespace TXK
