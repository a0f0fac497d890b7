/*
 * Owns the ten resource sets of a document and updates the sheets that refer to an entry when that
 * entry is replaced. The constructor gives each set a factory and an undo context, then registers
 * this object as a receiver, and the notices it gets rewrite the style or paragraph sheets.
 * Lookups walk a set's entries and return handles, and the find-or-add calls look for a match
 * before they add. Stream passes the sets on one by one and may rebuild a set in place, after
 * which AfterStream registers this object again. MergeFrom refreshes existing entries from another
 * document before it copies in missing ones.
 */
#include "TXKDocumentResources.h"

#include "TXKCompositeFont.h"
#include "TXKFontFactory.h"
#include "TXKResourceStreamer.h"
#include "TXKTextFrame.h"
#include "TXKTypewellFont.h"

namespace TXK {

namespace {
AutoPtr<VirtualFactory<VirtualFont>> NewFontFactory() {
  return AutoPtr<VirtualFactory<VirtualFont>>(new FontFactory());
}
AutoPtr<VirtualFactory<CompositeFontClass>> NewClassFactory() {
  return AutoPtr<VirtualFactory<CompositeFontClass>>(new DynamicFactory<CompositeFontClass, CompositeFontClass>());
}
// The undo context is fixed when the factory is made, so every sheet it creates or copies is bound
// to that context. The constructor calls this twice for each sheet set, once with the document's
// context and once with a private one.
template <class Sheet>
AutoPtr<VirtualFactory<Sheet>> NewSheetFactory(const AutoPtr<UndoContext>& undo) {
  return AutoPtr<VirtualFactory<Sheet>>(new UndoFactory<Sheet>(undo));
}
// A context of its own, disabled as a document's is.
AutoPtr<UndoContext> PrivateUndo() { return CreateUndoContext(); }

// The composition kinds' factories: new entries made with the kinds' own
// constructors (those that take an undo context get the document's).
class CodeToClassFactory : public VirtualFactory<MojiKumiCodeToClass> {
public:
  AutoPtr<MojiKumiCodeToClass> Create() override {
    return AutoPtr<MojiKumiCodeToClass>(new MojiKumiCodeToClass(nullptr, Array<MojiKumiCodeClassRange>()));
  }
  // A factory does not know which resources it works for. CopyMissingByTag therefore sets the
  // stream context on a copy after it gets it from here.
  AutoPtr<MojiKumiCodeToClass> CreateCopy(const MojiKumiCodeToClass& source) override {
    return AutoPtr<MojiKumiCodeToClass>(new MojiKumiCodeToClass(source));
  }
};
class MojiKumiTableFactory : public VirtualFactory<MojiKumiTable> {
public:
  // A new table starts with an empty value array and an empty handle to its code-to-class map, so
  // code that reads the map has to allow for a handle that is not set.
  AutoPtr<MojiKumiTable> Create() override {
    return AutoPtr<MojiKumiTable>(
        new MojiKumiTable(nullptr, Array<unsigned short>(), false, ConstAutoResource<MojiKumiCodeToClass>()));
  }
  AutoPtr<MojiKumiTable> CreateCopy(const MojiKumiTable& source) override {
    return AutoPtr<MojiKumiTable>(new MojiKumiTable(source));
  }
};
class KinsokuFactory : public VirtualFactory<JapaneseWordBreaks> {
public:
  explicit KinsokuFactory(const AutoPtr<UndoContext>& undo) : undo_(undo) {}
  AutoPtr<JapaneseWordBreaks> Create() override {
    return AutoPtr<JapaneseWordBreaks>(new JapaneseWordBreaks(nullptr, undo_));
  }
  // The copy gets the factory's undo context, not the source's. This matters in MergeFrom, where
  // the source entry belongs to another document.
  AutoPtr<JapaneseWordBreaks> CreateCopy(const JapaneseWordBreaks& source) override {
    return AutoPtr<JapaneseWordBreaks>(new JapaneseWordBreaks(nullptr, undo_, source));
  }

private:
  AutoPtr<UndoContext> undo_;
};
class ListStyleFactory : public VirtualFactory<ListStyle> {
public:
  explicit ListStyleFactory(const AutoPtr<UndoContext>& undo) : undo_(undo) {}
  AutoPtr<ListStyle> Create() override {
    return AutoPtr<ListStyle>(new ListStyle(undo_, Array<unsigned short>(), Array<ListLevelStyle>()));
  }
  // As with the kinsoku sets, the copy is bound to the context held here, whichever context the
  // source uses.
  AutoPtr<ListStyle> CreateCopy(const ListStyle& source) override {
    return AutoPtr<ListStyle>(new ListStyle(source, undo_));
  }

private:
  AutoPtr<UndoContext> undo_;
};
// Takes ownership of the raw factory and returns it as the interface the sets accept. T appears in
// the return type alone and cannot be deduced, so callers spell out both arguments.
template <class F, class T>
AutoPtr<VirtualFactory<T>> New(F* factory) {
  return AutoPtr<VirtualFactory<T>>(factory);
}
}  // namespace

// Members are initialised in the order the class declares them, not in the order of this list. The
// undo contexts are therefore declared ahead of the sets that receive them, and moving one below
// its set would hand over a context not yet constructed. Destruction runs in reverse, so the fonts
// go before the classes their components name.
DocumentResources::DocumentResources(const AutoPtr<TXK::UndoContext>& undo,
                                     const AutoPtr<MYWFontDictRetriever>& retriever,
                                     const AutoPtr<DocumentResourcesSource>& source)
    : undo_(undo),
      classUndo_(PrivateUndo()),
      fontUndo_(PrivateUndo()),
      retriever_(retriever),
      source_(source),
      classSet_(NewClassFactory(), classUndo_, this),
      fontSet_(NewFontFactory(), fontUndo_, this),
      codeToClassSet_(New<CodeToClassFactory, MojiKumiCodeToClass>(new CodeToClassFactory()), undo, this),
      mojiKumiTableSet_(New<MojiKumiTableFactory, MojiKumiTable>(new MojiKumiTableFactory()), undo, this),
      kinsokuSet_(New<KinsokuFactory, JapaneseWordBreaks>(new KinsokuFactory(undo)), undo, this),
      listStyleSet_(New<ListStyleFactory, ListStyle>(new ListStyleFactory(undo)), undo, this),
      styleSheetSet_(NewSheetFactory<StyleSheet>(undo), NewSheetFactory<StyleSheet>(PrivateUndo()), undo, this),
      paragraphSheetSet_(NewSheetFactory<ParagraphSheet>(undo), NewSheetFactory<ParagraphSheet>(PrivateUndo()), undo,
                         this),
      frameUndo_(PrivateUndo()),
      textFrameSet_(New<UndoFactory<TextFrame>, TextFrame>(new UndoFactory<TextFrame>(undo)), frameUndo_, this),
      wrapUndo_(PrivateUndo()),
      wrapPathSet_(New<DynamicFactory<WrapPath, WrapPath>, WrapPath>(new DynamicFactory<WrapPath, WrapPath>()),
                   wrapUndo_, this) {
  // This has to come after all the sets are constructed, because it registers with them. In the
  // constructor body the dynamic casts already see the complete set of notifier bases.
  AttachReceiver(this, true);
  // A retriever that already has a callback keeps it; this object's resolver goes in just where
  // there is none.
  if (retriever_ && !retriever_->GetConflictResolverCallback())
    retriever_->SetConflictResolverCallback(
        AutoPtr<MCompositeFontConflictResolverCallback>(new TXKCompositeFontConflictResolverCallback(this)));
}

// The body runs before the members are destroyed, so the sets no longer list this object when
// their own destruction starts.
DocumentResources::~DocumentResources() { DetachReceiver(this); }

namespace {
// The sets' attach always looks first, so appending never lists a
// receiver twice.
template <class T>
void AttachToSet(ResourceSet<T>& set, MReceiver* receiver, bool) {
  // The cast goes sideways from the common receiver base to the notifier of this one resource
  // type. A receiver without that notifier gives null and is passed over, so callers can offer any
  // receiver to all sets.
  if (auto* typed = dynamic_cast<MResourceUpdateNotifier<T>*>(receiver)) set.AddUpdateReceiver(typed);
}
template <class T>
void DetachFromSet(ResourceSet<T>& set, MReceiver* receiver) {
  if (auto* typed = dynamic_cast<MResourceUpdateNotifier<T>*>(receiver)) set.RemoveUpdateReceiver(typed);
}
}  // namespace

// This object implements five of the notifiers, so it lands in five of the ten sets when it
// attaches itself; another receiver may match a different selection. A new set needs a line here
// and in DetachReceiver, and also an entry in GetResourceSet and Stream.
void DocumentResources::AttachReceiver(MReceiver* receiver, bool append) {
  AttachToSet(classSet_, receiver, append);
  AttachToSet(fontSet_, receiver, append);
  AttachToSet(codeToClassSet_, receiver, append);
  AttachToSet(mojiKumiTableSet_, receiver, append);
  AttachToSet(kinsokuSet_, receiver, append);
  AttachToSet(listStyleSet_, receiver, append);
  AttachToSet(styleSheetSet_, receiver, append);
  AttachToSet(paragraphSheetSet_, receiver, append);
  AttachToSet(textFrameSet_, receiver, append);
  AttachToSet(wrapPathSet_, receiver, append);
}

void DocumentResources::DetachReceiver(MReceiver* receiver) {
  DetachFromSet(classSet_, receiver);
  DetachFromSet(fontSet_, receiver);
  DetachFromSet(codeToClassSet_, receiver);
  DetachFromSet(mojiKumiTableSet_, receiver);
  DetachFromSet(kinsokuSet_, receiver);
  DetachFromSet(listStyleSet_, receiver);
  DetachFromSet(styleSheetSet_, receiver);
  DetachFromSet(paragraphSheetSet_, receiver);
  DetachFromSet(textFrameSet_, receiver);
  DetachFromSet(wrapPathSet_, receiver);
}

// The comparison is exact and does not follow inheritance. For example, typeid(TypewellFont)
// returns null although such fonts are stored in the font set, so callers pass the set's own
// resource class.
VirtualResourceSet* DocumentResources::GetResourceSet(const std::type_info& type) {
  if (type == typeid(VirtualFont)) return &fontSet_;
  if (type == typeid(CompositeFontClass)) return &classSet_;
  if (type == typeid(MojiKumiCodeToClass)) return &codeToClassSet_;
  if (type == typeid(MojiKumiTable)) return &mojiKumiTableSet_;
  if (type == typeid(JapaneseWordBreaks)) return &kinsokuSet_;
  if (type == typeid(ListStyle)) return &listStyleSet_;
  if (type == typeid(StyleSheet)) return &styleSheetSet_;
  if (type == typeid(ParagraphSheet)) return &paragraphSheetSet_;
  // typeid needs a complete class, and the header just forward-declares TextFrame, so this line
  // depends on the frame header included above.
  if (type == typeid(TextFrame)) return &textFrameSet_;
  if (type == typeid(WrapPath)) return &wrapPathSet_;
  return nullptr;
}

namespace {
// The source's resources of a tag the target lacks: a copy of each, bound
// to the target, added and placed first in the target's list.
template <class T>
void CopyMissingByTag(ResourceSet<T>& source, ResourceSet<T>& target, DocumentResources* resources) {
  // The handles are copied up front, so the loop walks a fixed list of its own.
  const Array<ConstAutoResource<T>> handles(source.Handles());
  for (std::int32_t i = 0; i < handles.Length(); ++i) {
    if (!handles[i].IsSet()) continue;
    const T& incoming = *handles[i].Get();
    // The target is asked again for each source entry, so copies added earlier in the loop count
    // as well.
    if (target.FindByTag(incoming.GetPredefinedTag()).IsSet()) continue;
    AutoPtr<T> copy = target.Factory() ? target.Factory()->CreateCopy(incoming) : AutoPtr<T>();
    if (!copy) continue;
    // The copy is bound to the target's resources before it is added, so the set never holds it
    // unbound.
    copy->SetStreamContext(reinterpret_cast<std::intptr_t>(resources));
    const ConstAutoResource<T> added = target.Add(copy, false);
    // The inhibitor is constructed after Add and lives to the end of the iteration, so it covers
    // the placement but not the addition.
    UndoTransactionInhibitor inhibitor(target.GetUndoContext());
    // Each copy goes to position 0, which reverses the source order. With A and B missing from a
    // target that lists X, the first pass gives A, X and the second gives B, A, X.
    target.PlaceInDisplayList(added, 0);
  }
}
}  // namespace

// Merging resources with themselves would refresh entries from the very data being changed, so it
// returns at once.
void DocumentResources::MergeFrom(DocumentResources& source) {
  if (&source == this) return;
  // These loops update entries in place, so handles to them stay good, and entries without a
  // resource are skipped. They run before the copying below, so fresh copies are not refreshed a
  // second time.
  for (std::int32_t p = 0; p < classSet_.Entries().Length(); ++p)
    if (AutoPtr<CompositeFontClass>& c = classSet_.Entries()[p].resource) c->RefreshFrom(source.classSet_);
  for (std::int32_t p = 0; p < codeToClassSet_.Entries().Length(); ++p)
    if (AutoPtr<MojiKumiCodeToClass>& m = codeToClassSet_.Entries()[p].resource) m->RefreshFrom(source.codeToClassSet_);
  for (std::int32_t p = 0; p < mojiKumiTableSet_.Entries().Length(); ++p)
    if (AutoPtr<MojiKumiTable>& t = mojiKumiTableSet_.Entries()[p].resource) t->RefreshFrom(source.mojiKumiTableSet_);
  for (std::int32_t p = 0; p < listStyleSet_.Entries().Length(); ++p)
    if (AutoPtr<ListStyle>& l = listStyleSet_.Entries()[p].resource) l->ReloadFrom(source.listStyleSet_);
  // The two halves cover different kinds. Kinsoku sets are copied but existing ones are not
  // refreshed, classes and code-to-class maps are refreshed but not copied, and tables and list
  // styles get both. Fonts, sheets, frames and wrap paths are left alone.
  CopyMissingByTag(source.kinsokuSet_, kinsokuSet_, this);
  CopyMissingByTag(source.mojiKumiTableSet_, mojiKumiTableSet_, this);
  CopyMissingByTag(source.listStyleSet_, listStyleSet_, this);
}

ConstAutoResource<VirtualFont> DocumentResources::FindFont(const FontEngineHandle& dict,
                                                           const Array<Real>& designValues) {
  Array<SharedResource<VirtualFont>>& entries = fontSet_.Entries();
  for (std::int32_t p = 0; p < entries.Length(); ++p) {
    const AutoPtr<VirtualFont>& font = entries[p].resource;
    // IsSameFont decides the match and the first accepted entry wins, so entry order matters if
    // more than one would be accepted.
    if (font && font->IsSameFont(dict, designValues)) return fontSet_.HandleOnEntry(p);
  }
  return ConstAutoResource<VirtualFont>();
}

namespace {
// A null pointer gives an empty array whatever the count says, and so does a count of zero or
// less. A null pointer with a count of 3 thus asks for a font without design values.
Array<Real> ValuesOf(const Real* values, std::int32_t count) {
  Array<Real> a;
  if (values)
    for (std::int32_t i = 0; i < count; ++i) a.Append(values[i]);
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
  if (!font) return ConstAutoResource<VirtualFont>();
  const ConstAutoResource<VirtualFont> found = fontSet_.FindSameName(*font);
  // The handle may refer to an existing font instead of the one passed in, so callers must go on
  // with the handle and not with their own pointer.
  if (found.IsSet()) return found;
  // The second argument is true for plain fonts, which go to the front, and false for composite
  // fonts, which go to the end.
  return fontSet_.Add(font, !font->IsCompositeFont());
}

ConstAutoResource<StyleSheet> DocumentResources::AddStyleSheet(const AutoPtr<StyleSheet>& sheet) {
  if (!sheet) return ConstAutoResource<StyleSheet>();
  // An existing sheet of the same name wins and the passed sheet is then not added, so its
  // features do not reach the set.
  return styleSheetSet_.FindOrAdd(sheet, false);
}

ConstAutoResource<ParagraphSheet> DocumentResources::AddParagraphSheet(const AutoPtr<ParagraphSheet>& sheet) {
  if (!sheet) return ConstAutoResource<ParagraphSheet>();
  return paragraphSheetSet_.FindOrAdd(sheet, false);
}

// Rewrites one feature in each paragraph sheet that holds the previous resource. The member
// pointer selects the feature, which lets three kinds share this code. With setOnly, a sheet whose
// feature is not marked assigned is left alone even if its value matches.
template <class T>
void DocumentResources::RepairParagraphSheets(ResourceSet<T>& set, T* previous, T* replacement,
                                              Assigned<ConstAutoResource<T>> ParagraphSheet::Features::*member,
                                              bool setOnly) {
  // This stays empty when there is no replacement, and also when the replacement is not an entry
  // of the set. In the second case the sheets lose the feature and do not fall back to Normal, as
  // that path tests the replacement pointer.
  ConstAutoResource<T> incoming;
  if (replacement) {
    Array<SharedResource<T>>& entries = set.Entries();
    for (std::int32_t p = 0; p < entries.Length(); ++p)
      if (entries[p].resource.Get() == replacement) incoming = set.HandleOnEntry(p);
  }
  const Array<ConstAutoResource<ParagraphSheet>> sheets(paragraphSheetSet_.Handles());
  for (std::int32_t i = 0; i < sheets.Length(); ++i) {
    const ConstAutoResource<ParagraphSheet>& handle = sheets[i];
    if (!handle.IsSet()) continue;
    const Assigned<ConstAutoResource<T>>& held = handle.Get()->features.*member;
    if ((setOnly && !held.assigned) || !(held.value == previous)) continue;
    ConstAutoResource<T> value = incoming;
    // With no replacement, a sheet without a parent takes the value a Normal sheet would have,
    // while a sheet with a parent keeps the empty handle. If a root sheet and its child both hold
    // removed table X, the root gets Normal's table and the child ends up unassigned. If X is
    // replaced by listed table Y, both get Y.
    if (!replacement && !handle.Get()->HasParent()) {
      const NormalParagraphSheet normal(this, UTF16FromBytes("Normal"), PrivateUndo());
      value = (normal.features.*member).value;
    }
    NotifyOnWrite<ParagraphSheet> notice;
    // PrepareWrite has to come before the change, and the change goes through the notice's
    // resource because the handle gives read access only. The notice must stay alive until both
    // fields are written.
    handle.PrepareWrite(notice);
    Assigned<ConstAutoResource<T>>& feature = notice.Resource()->features.*member;
    feature.value = value;
    // The flag follows the handle, so an empty value is never left marked as assigned.
    feature.assigned = value.IsSet();
  }
}

void DocumentResources::ResourceReplaced(JapaneseWordBreaks* previous, JapaneseWordBreaks* replacement) {
  RepairParagraphSheets(kinsokuSet_, previous, replacement, &ParagraphSheet::Features::Kinsoku, true);
}

void DocumentResources::ResourceReplaced(MojiKumiTable* previous, MojiKumiTable* replacement) {
  RepairParagraphSheets(mojiKumiTableSet_, previous, replacement, &ParagraphSheet::Features::MojiKumiTable, true);
}

void DocumentResources::ResourceReplaced(ListStyle* previous, ListStyle* replacement) {
  // Passing false includes sheets that hold the list style without having it marked as assigned.
  // Such a sheet comes out assigned when a listed replacement is given.
  RepairParagraphSheets(listStyleSet_, previous, replacement, &ParagraphSheet::Features::ListStyle, false);
}

// Does for the Font feature of style sheets what RepairParagraphSheets does for paragraph
// features, without a test of the assigned flag.
void DocumentResources::ResourceReplaced(VirtualFont* previous, VirtualFont* replacement) {
  ConstAutoResource<VirtualFont> incoming;
  if (replacement) {
    Array<SharedResource<VirtualFont>>& entries = fontSet_.Entries();
    for (std::int32_t p = 0; p < entries.Length(); ++p)
      if (entries[p].resource.Get() == replacement) incoming = fontSet_.HandleOnEntry(p);
  }
  // A copy: the writes below may reorder nothing, but the list stays ours.
  const Array<ConstAutoResource<StyleSheet>> sheets(styleSheetSet_.Handles());
  for (std::int32_t i = 0; i < sheets.Length(); ++i) {
    const ConstAutoResource<StyleSheet>& handle = sheets[i];
    if (!handle.IsSet() || !(handle.Get()->features.Font.value == previous)) continue;
    ConstAutoResource<VirtualFont> value = incoming;
    if (!replacement && !handle.Get()->HasParent()) {
      // The temporary Normal sheet gets a private undo context, so making it does not involve the
      // document's. Its font can be empty, and then the sheet's font ends up unassigned.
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
  // The default keeps its own references to the factories and the context. Resetting destroys the
  // set and constructs it again at the same address, so the factories have to survive the old set.
  // The context passed in must be the one the constructor gave this set, or a reset would bind it
  // to another.
  const ResourceSetDefault<T> defaults(set.Factory(), set.SecondFactory(), undo, this);
  stream.StreamObjectWithDefault(set, key, defaults);
}

// Keys 0 to 9 follow the call order. Classes come before the fonts that name them, and
// code-to-class maps before the tables that hold them. List styles come last, after the paragraph
// sheets that refer to them, so the order is not purely one of dependency.
void DocumentResources::Stream(TXK::Stream& stream) {
  StreamSet(stream, classSet_, classUndo_, StreamKey{"CompositeFontClassSet", 0, 2});
  StreamSet(stream, fontSet_, fontUndo_, StreamKey{"FontSet", 1, 2});
  StreamSet(stream, codeToClassSet_, undo_, StreamKey{"MojiKumiCodeToClassSet", 2, 2});
  StreamSet(stream, mojiKumiTableSet_, undo_, StreamKey{"MojiKumiTableSet", 3, 2});
  StreamSet(stream, kinsokuSet_, undo_, StreamKey{"KinsokuSet", 4, 2});
  StreamSet(stream, styleSheetSet_, undo_, StreamKey{"StyleSheetSet", 5, 2});
  StreamSet(stream, paragraphSheetSet_, undo_, StreamKey{"ParagraphSheetSet", 6, 2});
  StreamSet(stream, wrapPathSet_, wrapUndo_, StreamKey{"WrapPathSet", 7, 2});
  StreamSet(stream, textFrameSet_, frameUndo_, StreamKey{"TextFrameSet", 8, 2});
  StreamSet(stream, listStyleSet_, undo_, StreamKey{"ListStyleSet", 9, 6});
}

ConstAutoResource<VirtualFont> DocumentResources::FindOrAddFont(const FontEngineHandle& dict,
                                                                const Array<Real>& designValues) {
  Array<SharedResource<VirtualFont>>& entries = fontSet_.Entries();
  for (std::int32_t p = 0; p < entries.Length(); ++p) {
    const AutoPtr<VirtualFont>& font = entries[p].resource;
    // The search runs before the test for an empty dictionary, so an entry that accepts an empty
    // dictionary would still be returned.
    if (font && font->IsSameFont(dict, designValues)) return fontSet_.HandleOnEntry(p);
  }
  // A font needs a dictionary: asked for none, the resources add nothing
  // (a Normal sheet of a source without a default font has no font).
  if (dict.IsEmpty()) return ConstAutoResource<VirtualFont>();
  return fontSet_.Add(AutoPtr<VirtualFont>(new TypewellFont(dict, designValues)), false);
}

ConstAutoResource<VirtualFont> DocumentResources::FindOrAddFont(const AutoPtr<VirtualFont>& font) {
  // Unlike AddFont, this passes false for plain fonts too, so they are not moved to the front.
  return fontSet_.FindOrAdd(font, false);
}

void DocumentResources::SwitchResources(MStreamable& object) {
  // The switcher is bound to these resources and lives for this one call, so it keeps no state
  // between objects.
  ResourceSwitcher switcher(this);
  switcher.SwitchResources(object);
}

// Null resources give a null set, here and in each locator below, so callers have to test the
// result before using it.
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

template <>
ResourceSet<ParagraphSheet>* ResourceSetLocator<ParagraphSheet>::Find(DocumentResources* resources) {
  return resources ? &resources->ParagraphSheetSet() : nullptr;
}

template <>
ResourceSet<MojiKumiCodeToClass>* ResourceSetLocator<MojiKumiCodeToClass>::Find(DocumentResources* resources) {
  return resources ? &resources->MojiKumiCodeToClassSet() : nullptr;
}

template <>
ResourceSet<MojiKumiTable>* ResourceSetLocator<MojiKumiTable>::Find(DocumentResources* resources) {
  return resources ? &resources->MojiKumiTableSet() : nullptr;
}

template <>
ResourceSet<JapaneseWordBreaks>* ResourceSetLocator<JapaneseWordBreaks>::Find(DocumentResources* resources) {
  return resources ? &resources->KinsokuSet() : nullptr;
}

template <>
ResourceSet<ListStyle>* ResourceSetLocator<ListStyle>::Find(DocumentResources* resources) {
  return resources ? &resources->ListStyleSet() : nullptr;
}

template <>
ResourceSet<WrapPath>* ResourceSetLocator<WrapPath>::Find(DocumentResources* resources) {
  return resources ? &resources->WrapPathSet() : nullptr;
}

// This has to name the same set as GetResourceSet does for TextFrame. The pairing holds for the
// other locators too, and a new resource kind needs both.
template <>
ResourceSet<TextFrame>* ResourceSetLocator<TextFrame>::Find(DocumentResources* resources) {
  return resources ? &resources->TextFrameSet() : nullptr;
}

}  // namespace TXK
