// The text model: the story of one text object. The editor keeps the
// characters; the model adds the four run arrays that give every character a
// paragraph sheet, a style sheet, a manual kern and an alternate glyph, the
// kern before the first character and the story sheet. It keeps the runs in
// step with the text, streams them, takes part in undo and follows the
// document's resource sets when their resources change or are replaced.
#pragma once

#include <cstdint>

#include "TXKBaseUndoRun.h"
#include "TXKBroadcaster.h"
#include "TXKFactory.h"
#include "TXKFlatRun.h"
#include "TXKJapaneseWordBreaks.h"
#include "TXKMojiKumi.h"
#include "TXKNormalParagraphSheet.h"
#include "TXKParagraphInspector.h"
#include "TXKRunData.h"
#include "TXKStorySheet.h"
#include "TXKStyleSheet.h"
#include "TXKTextEditor.h"
#include "TXKFrameList.h"
#include "TXKTextModelIterator.h"
#include "TXKUndoObject.h"
#include "TXKValueTypes.h"
#include "TXKVirtualFont.h"

namespace TXK {

class Document;
class TextModel;

// The first kern's undoable value folds equal revisions.
inline bool operator==(const Assigned<std::int32_t>& a, const Assigned<std::int32_t>& b) {
  return a.assigned == b.assigned && a.value == b.value;
}

// The tag of every formatting transaction: "modl" as a big-endian word.
inline constexpr std::int32_t kModelTransactionTag = 1836016748;

// Default style runs hold the document's Normal style sheet.
class StyleRunFactory : public DynamicFactory<StyleRunData, BaseUndoRunData> {
public:
  explicit StyleRunFactory(Document* document) : document_(document) {}
  AutoPtr<BaseUndoRunData> Create() override;
  AutoPtr<BaseUndoRunData> CreateCopy(const BaseUndoRunData& datum) override;
  Document* GetDocument() const { return document_; }

private:
  Document* document_;
};

// Default paragraph runs hold the document's Normal paragraph sheet with
// the story's paragraph direction.
class ParagraphRunFactory : public DynamicFactory<ParagraphRunData, BaseUndoRunData> {
public:
  ParagraphRunFactory(Document* document, std::int32_t direction) : document_(document), direction_(direction) {}
  AutoPtr<BaseUndoRunData> Create() override;
  AutoPtr<BaseUndoRunData> CreateCopy(const BaseUndoRunData& datum) override;
  std::int32_t StoryDirection() const { return direction_; }

private:
  Document* document_;
  std::int32_t direction_;
};

using ManualKernRunFactory = DynamicFactory<ManualKernRunData, BaseUndoRunData>;
using AlternateGlyphRunFactory = DynamicFactory<AlternateGlyphRunData, BaseUndoRunData>;

// The iterator over a text model; it is also the context a character
// modifier reads at a run.
class TextModelIterator : public BasicTextModelIterator<TextModel>, public StyleRunContext {
public:
  using Base = BasicTextModelIterator<TextModel>;
  TextModelIterator() = default;
  TextModelIterator(TextModel* model, std::int32_t position) : Base(model, position) {}
  TextModelIterator(const Base& other) : Base(other) {}
  TextModelIterator(const TextModelIterator&) = default;
  TextModelIterator& operator=(const TextModelIterator&) = default;
  // The default character style of the paragraph at the position.
  const StyleSheet::Features* ParagraphDefaultStyle() override;
  // The style-boundary test against another position, arguments as given.
  bool TestAtWithOption(TextModelIterator& other, std::int32_t value) {
    return DiffersForCompositionFrom(other, value);
  }
};

class TextModelRange : public BasicTextModelRange<TextModel> {
public:
  using BasicTextModelRange<TextModel>::BasicTextModelRange;
};

// A flat run of the sheet kinds.
using FlatStyleRuns = FlatRun<StyleRunData>;
using FlatParagraphRuns = FlatRun<ParagraphRunData>;

class TextModel : public TextEditor,
                  public MResourceUpdateNotifier<VirtualFont>,
                  public MResourceUpdateNotifier<StyleSheet>,
                  public MResourceUpdateNotifier<ParagraphSheet>,
                  public MResourceUpdateNotifier<JapaneseWordBreaks>,
                  public MResourceUpdateNotifier<MojiKumiTable> {
public:
  using ParagraphRuns_t = UndoRun<ParagraphRunData>;
  using StyleRuns_t = UndoRun<StyleRunData>;
  using KernRuns_t = UndoRun<ManualKernRunData>;
  using GlyphRuns_t = UndoRun<AlternateGlyphRunData>;
  using Ranges = Array<TextRange>;
  using ParagraphModifier = ParagraphSheetModifier<ParagraphSheetKinds>;

  // A new model: registered with the document's resource sets, one run of
  // default data per array over the text. Without a document nothing is
  // registered and default runs hold no sheet.
  TextModel(Document* document, const AutoPtr<UndoContext>& context, bool terminated, std::int32_t storyDirection = 0);
  // The source's text and runs inside the ranges (all of it with none),
  // always ending with the source's final terminator.
  TextModel(const TextModel& source, Document* document, const AutoPtr<UndoContext>& context,
            const Array<TextRange>& ranges);
  ~TextModel() override;

  // ---- the streamable slots -------------------------------------------------------
  // "Text" 0, "ParagraphRun" 5, "StyleRun" 6, "KernRun" 8,
  // "AlternateGlyphRun" 9, "FirstKern" 7, "StorySheet" 10.
  void Stream(TXK::Stream& stream) override;
  // Fills an empty run array with one default run, then attaches the four.
  void AfterStream() override;
  bool IsEmptyValue() const override { return false; }

  // ---- the editor's slots ----------------------------------------------------------
  void Detach();
  void Reattach(bool registerAgain);
  void DeleteRanges(TextModelUpdateGuard& guardOut, const Array<TextRange>& ranges,
                    const AutoPtr<MContinueCallback>& callback) override;
  void WillChange(const TextRange& range, std::int32_t editKind) override;
  void DidChange(const TextRange& range, std::int32_t editKind, MContinueCallback* callback) override;
  // Switches the list style wherever a paragraph resolves to the old one.
  virtual void ListStyleReplaced(ListStyle* previous, ListStyle* replacement);

  void CollectUndoObjects(Array<BaseUndoObject*>& out) const override;

  // ---- updates and views ----------------------------------------------------------
  void SuspendUpdates() { ++suspendCount; }
  bool UpdatesSuspended() const { return suspendCount > 0; }
  // Kind 0: the views hear TextDamaged and the damage is cleared; any other
  // kind: TextDamaged, the damage cleared, then TextRefreshed. Nothing while
  // frozen or suspended. A view that cancels ends the catch-up quietly.
  void CatchUp(std::int32_t kind, const AutoPtr<MContinueCallback>& callback);
  void AddView(MTextEditorView* view) { AttachView(views, view); }
  void RemoveView(MTextEditorView* view) { views.Detach(view); }
  bool HasView(MTextEditorView* view) const { return views.IsAttached(view); }
  bool HasViews();
  void Freeze() { damageMarker->Freeze(); }
  void Thaw() { damageMarker->Thaw(); }
  bool IsFrozen() const { return damageMarker->IsFrozen(); }
  bool IsDamaged() const { return damageMarker->IsDamaged(); }
  bool IsWholeTextDamaged() const { return damageMarker->IsWholeText(); }
  // Adds the range as plain damage unless it is empty and unflagged; such a
  // range is handed back (an added one gives an empty, unflagged range).
  TextRange AddDamageUnlessEmpty(const TextRange& range);
  // Records a changed range for the views (an empty, unflagged one is
  // ignored).
  void MarkChanged(const TextRange& range, std::int32_t kind) { AddDamageIfNotEmpty(range, kind); }

  // ---- members and their readers -------------------------------------------------
  Document* GetDocument() const { return document_; }
  bool IsDetached() const { return detached_; }
  // Set while the document's update scope runs over the model.
  bool InDocumentUpdate() const { return inDocumentUpdate_; }
  void SetInDocumentUpdate(bool in) { inDocumentUpdate_ = in; }
  const TXK::StorySheet& GetStorySheet() const { return storySheet_.Current(); }
  TXK::StorySheet& WritableStorySheet() { return storySheet_.Writable(); }
  const Assigned<std::int32_t>& GetFirstKern() const { return firstKern_.Current(); }
  const AutoPtr<ParagraphRuns_t>& ParagraphRunArray() const { return paragraphRuns_; }
  const AutoPtr<StyleRuns_t>& StyleRunArray() const { return styleRuns_; }
  const AutoPtr<KernRuns_t>& KernRunArray() const { return kernRuns_; }
  const AutoPtr<GlyphRuns_t>& GlyphRunArray() const { return alternateGlyphRuns_; }

  // What the iterator reads.
  TextEditor::Characters& Characters() { return characters; }
  BaseUndoRun& StyleRuns() { return *styleRuns_; }
  BaseUndoRun& ParagraphRuns() { return *paragraphRuns_; }
  BaseUndoRun& KernRuns() { return *kernRuns_; }
  BaseUndoRun& GlyphRuns() { return *alternateGlyphRuns_; }
  KernRecord DefaultKern() const { return KernRecord{GetFirstKern().value, GetFirstKern().assigned}; }
  const TXK::StorySheet& StorySheet() const { return GetStorySheet(); }
  Document* Owner() const { return document_; }
  static KernRecord KernOf(const BaseUndoRunData* data);
  static int AutoKern(const BaseUndoRunData* style, const BaseUndoRunData* paragraph);
  static bool SameParagraphData(const BaseUndoRunData* a, const BaseUndoRunData* b);
  static bool WariChu(const BaseUndoRunData* style, const BaseUndoRunData* paragraph);
  static int BaselineDirection(const BaseUndoRunData* style, const BaseUndoRunData* paragraph);

  // ---- iterators -------------------------------------------------------------------
  void Begin(TextModelIterator& out) { out = TextModelIterator(this, 0); }
  void IteratorAt(TextModelIterator& out, std::int32_t position);
  void MakeRange(TextModelRange& out, std::int32_t start, std::int32_t end);

  // ---- editing and queries ---------------------------------------------------------
  // The kern before the character at the position (the first kern at 0).
  void SetKernBefore(std::int32_t position, std::int32_t kern);
  // Direction -1: the start of the paragraph run before the position;
  // otherwise the start of the next paragraph run (the length at the end).
  SidedPosition ParagraphBoundary(std::int32_t position, std::int32_t direction);
  // The paragraphs around the position that share its list style; whether
  // it has one.
  bool ListRangeAt(std::int32_t position, TextRange& out);
  void InspectParagraphSheets(const Ranges& ranges, MParagraphSheetInspector<ParagraphSheetKinds>& inspector);
  // Whether every font of the ranges renders through the engine.
  bool CheckFonts(const Ranges& ranges);
  // The next word boundary in the direction (+1 or -1).
  SidedPosition WordBoundary(const SidedPosition& position, std::int32_t direction);

  // ---- formatting ------------------------------------------------------------------
  // Mode 1 makes no missing-glyph fallback, mode 2 only where the settings
  // allow it, any other always.
  void ModifyStyles(const Ranges& ranges, const StyleSheetModifier& modifier, std::int32_t mode);
  bool ApplyStyleModifier(const Ranges& ranges, const StyleSheetModifier& modifier, std::int32_t mode,
                          bool terminatorRule);
  bool SetStyleRange(std::int32_t position, std::int32_t length, const ConstAutoResource<VirtualFont>& oldFont,
                     const StyleSheet::Handle& sheet, std::int32_t mode);
  bool AdoptStyleSheet(StyleSheet::Handle& sheet, const StyleSheet::Handle& old);
  bool AdoptParagraphSheet(ParagraphSheet::Handle& sheet, const ParagraphSheet::Handle& old);
  // Characters beyond the 150th of a warichu stretch lose warichu.
  void LimitWariChu();
  void ModifyParagraphs(const Ranges& ranges, ParagraphModifier& modifier);
  // The characters of the range that the new font lacks keep a readable
  // font; whether a fallback run was made.
  bool ApplyGlyphFallback(const TextRange& range, const ConstAutoResource<VirtualFont>& newFont,
                          const ConstAutoResource<VirtualFont>& oldFont, const StyleSheet::Handle& newSheet);

  // ---- resource notices ------------------------------------------------------------
  void ResourceChanged(VirtualFont* font) override;
  void ResourceChanged(StyleSheet* sheet) override;
  void ResourceChanged(ParagraphSheet* sheet) override;
  void ResourceChanged(JapaneseWordBreaks* set) override;
  void ResourceChanged(MojiKumiTable* table) override;
  void ResourceReplaced(VirtualFont* previous, VirtualFont* replacement) override;
  void ResourceReplaced(StyleSheet* previous, StyleSheet* replacement) override;
  void ResourceReplaced(ParagraphSheet* previous, ParagraphSheet* replacement) override;
  void ResourceReplaced(JapaneseWordBreaks* previous, JapaneseWordBreaks* replacement) override;
  void ResourceReplaced(MojiKumiTable* previous, MojiKumiTable* replacement) override;

  // ---- copying into another document ------------------------------------------------
  // Match or re-create the flat runs' sheets in the target's sets.
  void AdoptStyleRuns(ResourceSet<TXK::StyleSheet>& target, FlatStyleRuns& runs);
  void AdoptParagraphRuns(ResourceSet<ParagraphSheet>& target, FlatParagraphRuns& runs);
  // Moves what only the source's root sheet gives into the flat style runs,
  // where the paragraph's default style relies on it.
  bool FoldRootDifferences(DocumentResources& target, FlatStyleRuns& styles, const FlatParagraphRuns& paragraphs);

  // ---- the frames the story flows through: an undoable list on the
  // model's context, empty in a new model and in a copy.
  const FrameList& GetFrames() const { return frames_.Current(); }
  FrameList& ModifyFrames() { return frames_.Writable(); }
  const FrameListObject& FramesObject() const { return frames_; }

  // ---- state records: what a value and a flag of the current one mean is
  // the model's own business; the style-run cursor reads both. A model
  // without records answers the default record (0, clear).
  struct StateRecord {
    std::int32_t value = 0;
    bool flag = false;
  };
  Array<StateRecord>& StateRecords() { return stateRecords_; }
  void SetCurrentState(std::int32_t index) { currentState_ = index; }
  const StateRecord& CurrentState() const {
    static const StateRecord none;
    return currentState_ >= 0 && currentState_ < stateRecords_.Length() ? stateRecords_[currentState_] : none;
  }

private:
  void MakeRunArrays(std::int32_t storyDirection);
  void AttachToResources();
  void DetachFromResources();
  void ReplaceRange(BaseUndoRun& runs, std::int32_t start, std::int32_t end, const AutoPtr<BaseUndoRunData>& datum);
  ParagraphSheet::Handle ParagraphSheetAt(std::int32_t position);
  StyleSheet::Handle StyleSheetAt(std::int32_t position);
  const StyleSheet::Features* DefaultStyleAt(std::int32_t position);
  void MarkListsChanged(const TextRange& range);
  void CopyAcrossDocuments(const TextModel& source);
  void CarryFonts(const TextModel& source);
  template <class Sheet, class Test>
  void SheetChanged(BaseUndoRun& runs, Test affected);
  void RebuildOrRecompose(const TextRange& changed);

  Document* document_;
  FrameListObject frames_{FrameList(), GetUndoContext()};
  AutoPtr<ParagraphRuns_t> paragraphRuns_;
  AutoPtr<StyleRuns_t> styleRuns_;
  UndoObject<Assigned<std::int32_t>> firstKern_;
  AutoPtr<KernRuns_t> kernRuns_;
  AutoPtr<GlyphRuns_t> alternateGlyphRuns_;
  bool detached_ = false;
  bool inDocumentUpdate_ = false;
  UndoObject<TXK::StorySheet> storySheet_;
  Array<StateRecord> stateRecords_{0, 8, true};
  std::int32_t currentState_ = 0;
};

// The four run-array rules of the stream: a writer of version 3 or later
// leaves out an array of one run whose datum equals a fresh default.
bool ShouldStreamRuns(const BaseUndoRun& runs, const TXK::Stream& stream);

}  // namespace TXK
