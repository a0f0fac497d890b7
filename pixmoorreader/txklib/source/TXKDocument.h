// The root object of one text document: its resources and objects, the
// document-wide editing state (drag selection, current style, inline
// input, update depth), a layout cache shared by its renderings, and the
// notices it passes on to its receivers.
#pragma once

#include <cstdint>

#include "TXKAlloc.h"
#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKBoxCache.h"
#include "TXKBroadcaster.h"
#include "TXKDocumentObjects.h"
#include "TXKDocumentResources.h"
#include "TXKFontDictRetriever.h"
#include "TXKRange.h"
#include "TXKRenderedViewReceiver.h"
#include "TXKSheetModifiers.h"
#include "TXKTypes.h"
#include "TXKUndoContext.h"
#include "TXKUndoObject.h"
#include "TXKVirtualFile.h"

#include "Win32/InputMethod.h"

namespace TXK {

class BinaryPDFSupport;
class Document;
class RenderedText;
class TextModel;
class TextFrame;
class TextObject;
class WrapPath;

inline constexpr const char* kDocumentSource = "..\\source\\TXKDocument";

// Four characters in a 32-bit word, the first in the most significant byte.
constexpr std::int32_t FourCharacterCode(const char (&c)[5]) {
  return std::int32_t((std::uint32_t(std::uint8_t(c[0])) << 24) | (std::uint32_t(std::uint8_t(c[1])) << 16) |
                      (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint32_t(std::uint8_t(c[3])));
}
inline constexpr std::int32_t kDocumentTag = FourCharacterCode("docu");
inline constexpr std::int32_t kModelTag = FourCharacterCode("modl");
inline constexpr std::int32_t kRenderingTag = FourCharacterCode("rndr");

// The document's receivers: six notices in this order.
class MDocumentReceiver : public virtual MReceiver {
public:
  ~MDocumentReceiver() override = default;
  virtual void AreasChanged(const RectangleList&) {}
  virtual void TaggedNotice(std::int32_t /*tag*/, std::int32_t /*value*/, TextObject* /*object*/) {}
  virtual void TaggedNoticeDone(std::int32_t /*tag*/, std::int32_t /*value*/, TextObject* /*object*/) {}
  virtual void SelectionChanged() {}
  virtual void SelectionChangedWhileSuspended() {}
  virtual void SelectionAttributesChanged() {}
};

// The drag selection: plain data copied bit for bit. The text object is
// held without a count (the text-object list keeps it alive).
struct DocumentDragSelection {
  std::int32_t savedValue = 0;
  bool savedValid = false;
  TextObject* textObject = nullptr;
  std::int32_t index = 0;
  std::int32_t side = -1;
  std::int32_t anchor = 0;
  std::int32_t granularity = 0;

  bool operator==(const DocumentDragSelection&) const = default;
};

// The granularities of a drag.
enum DragGranularity : std::int32_t {
  kDragCharacter = 0,
  kDragWord = 1,
  kDragLine = 2,
  kDragParagraph = 3,
  kDragWholeText = 4,
};

// The three client words the creator gives; the engine keeps them unread.
struct DocumentClientValues {
  std::int32_t first = 0;
  std::int32_t second = 0;
  std::int32_t third = 0;
};

// Lets every re-layout through.
class AlwaysReflowLayout : public MAllowReflowCallback {
public:
  bool AllowReflow(TextObject&) override { return true; }
};

// Streams before version 4 get the vertical-story scale fix-up after the
// Normal sheets are reconciled. An installed step runs on the document just
// before that pass (the renderings' frames are not read from the stream
// yet, so tests give them their frames there); none is installed by default.
using VersionThreeSheetUpgrade = void (*)(Document& document);
void SetVersionThreeSheetUpgrade(VersionThreeSheetUpgrade upgrade);

class Document : public TXKAlloc::Object,
                 public MRenderedViewReceiver,
                 public MUndoNotifier,
                 public MResourceUpdateNotifier<StyleSheet>,
                 public MResourceUpdateNotifier<ParagraphSheet>,
                 public MResourceUpdateNotifier<TextFrame>,
                 public MResourceUpdateNotifier<WrapPath> {
public:
  // Without client values the three words are 0.
  explicit Document(const AutoPtr<UndoContext>& undo,
                    const AutoPtr<MYWFontDictRetriever>& retriever = AutoPtr<MYWFontDictRetriever>(),
                    const DocumentClientValues* clientValues = nullptr);
  // The resources built from a source (the script fonts' defaults).
  Document(const AutoPtr<UndoContext>& undo, const AutoPtr<MYWFontDictRetriever>& retriever,
           const AutoPtr<DocumentResourcesSource>& source, const DocumentClientValues* clientValues = nullptr);
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document() override;

  // Reads the document; the resources are completed from the global ones.
  // Every exception goes on to the caller with the document attached to its
  // resources again.
  void Read(VirtualFile& file, DocumentResources* globalResources, std::int32_t passThrough, std::int32_t format,
            MStreamable* client = nullptr, BinaryPDFSupport* binary = nullptr);
  // The stream version of the last read (3 without "VersionInfo").
  std::int32_t StreamVersion() const { return streamVersion_; }

  DocumentResources& Resources() { return resources_; }
  const DocumentResources& Resources() const { return resources_; }
  DocumentObjects& Objects() { return objects_; }
  const DocumentObjects& Objects() const { return objects_; }
  DocumentSettings& Settings() { return objects_.settings; }
  // The names the text models use.
  DocumentResources& GetResources() { return resources_; }
  DocumentSettings& GetSettings() { return objects_.settings; }
  TextObjectList& TextObjects() { return objects_.textObjects; }
  const AutoPtr<UndoContext>& GetUndoContext() const { return objects_.undo; }
  const DocumentClientValues& ClientValues() const { return clientValues_; }
  std::int32_t TextObjectCount() const { return objects_.textObjects.Length(); }
  const AutoPtr<TextObject>& TextObjectAt(std::int32_t index) const { return objects_.textObjects[index]; }

  // The text object of a model, a rendering or a frame (empty when none);
  // the answer replaces the one-entry cache.
  AutoPtr<TextObject> FindEntryFor(const TextModel* model);
  AutoPtr<TextObject> FindEntryFor(const RenderedText* rendering);
  AutoPtr<TextObject> FindEntryFor(const TextFrame* frame);
  // The text object's model, laid out again first when its rendering is not
  // among the model's views.
  AutoPtr<TextModel> GetTextModel(TextObject& object);
  // The text object's style runs whose font is a substitute, one
  // half-open range per run, in text order.
  Array<ExclusiveRange<std::int32_t>> GetSubstitutedFontRanges(TextObject& object);

  AutoPtr<BoxCache> GetLayoutCache(const void* key);
  void ReleaseLayoutCache(const void* key);
  const void* LayoutCacheKey() const { return layoutKey_; }

  Array<AutoPtr<TextObject>> GetSelectedTextObjects();
  Array<ConstAutoPtr<TextObject>> GetSelectedTextObjects() const;

  void SetCurrentStyle(const ConstAutoResource<StyleSheet>& sheet);
  const ConstAutoResource<StyleSheet>& CurrentStyle() const { return currentStyle_; }
  void UpdateCurrentStyleFrom(TextObject& object);

  void SetDragSelection(TextObject* object, const SidedPosition& position, bool extend, bool keepSaved,
                        std::int32_t granularity, std::int32_t updateStyle);
  const DocumentDragSelection& DragSelection() const { return dragSelection_.Read(); }

  // Inline input: nothing in this system starts one; a client may. The
  // start is kept with the composition's length.
  void SetInlineInput(bool active, std::int32_t start, std::int32_t length);
  bool InlineInputActive() const { return inlineActive_; }
  bool HasInlineStart() const { return hasInlineStart_; }
  std::int32_t InlineStart() const { return inlineStart_; }
  // Made when an inline input starts (it holds a font-engine encoding).
  const AutoPtr<InlineInput>& InlineInputRecord() const { return inlineInput_; }
  void SetInputMethodContext(Win32::HIMC context) { inputContext_ = context; }
  void CancelInlineInput();
  // The selection highlight of the selected text objects, passed on as
  // changed areas.
  void InvalidateSelectionHighlight();
  // The inline input's highlight; both raise without an active inline input.
  void InvalidateInlineHighlight();
  RectangleList InlineHighlightAreas() const;

  void BeginUpdates();
  void EndUpdates();
  std::int32_t UpdateDepth() const { return updateDepth_; }
  // Marks every model as in a document update and begins updates (unless
  // already within); the destructor ends them and clears the marks.
  class UpdateScope {
  public:
    explicit UpdateScope(Document& document);
    ~UpdateScope();
    UpdateScope(const UpdateScope&) = delete;
    UpdateScope& operator=(const UpdateScope&) = delete;

  private:
    Document& document_;
  };

  void AddReceiver(MDocumentReceiver* receiver) { receivers_.Attach(receiver); }
  void RemoveReceiver(MDocumentReceiver* receiver) { receivers_.Detach(receiver); }

  // Rendered-view receiver.
  void AreasChanged(const RectangleList& areas) override;
  virtual void SelectionChangedEntry();
  virtual void SelectionChanged();
  virtual void SelectionAttributesChanged();

  // Undo notifier.
  void NotifyUndo() override;
  void NotifyUndoDone() override;
  void NotifyRedo() override { NotifyUndo(); }
  void NotifyRedoDone() override { NotifyUndoDone(); }
  void NotifyTransaction(std::int32_t tag, std::int32_t value, void* subject) override;
  void NotifyTransactionDone(std::int32_t tag, std::int32_t value, void* subject) override;

  // Frames and wrap paths: the renderings that show them start over.
  void ResourceWillChange(TextFrame* frame) override;
  void ResourceChanged(TextFrame* frame) override;
  void ResourceWillChange(WrapPath* path) override;
  void ResourceChanged(WrapPath* path) override;
  using MResourceUpdateNotifier<StyleSheet>::ResourceWillChange;
  using MResourceUpdateNotifier<StyleSheet>::ResourceChanged;
  using MResourceUpdateNotifier<ParagraphSheet>::ResourceWillChange;
  using MResourceUpdateNotifier<ParagraphSheet>::ResourceChanged;

private:
  std::int32_t InsertionIndex(TextObject& object);
  static std::int32_t ParagraphStart(TextModel& model, std::int32_t at);
  static std::int32_t ParagraphEnd(TextModel& model, std::int32_t at);
  static std::int32_t WordStart(TextModel& model, std::int32_t at);
  static std::int32_t WordEnd(TextModel& model, std::int32_t at);
  static ConstAutoResource<StyleSheet> StyleAt(TextModel& model, std::int32_t index);
  void ReadSteps(VirtualFile& file, DocumentResources* globalResources, std::int32_t passThrough, std::int32_t format,
                 MStreamable* client, BinaryPDFSupport* binary);
  void UpgradeComposerEngine();
  void ReconcileNormalStyleSheet();
  void ReconcileNormalParagraphSheet();
  void DropUnusedFonts();
  void ReflowAfterRead();
  void Forward(bool done, std::int32_t tag, std::int32_t value, void* subject);

  DocumentResources resources_;
  DocumentObjects objects_;
  DocumentClientValues clientValues_;
  TransientUndoObject<DocumentDragSelection> dragSelection_;
  ConstAutoResource<StyleSheet> currentStyle_;
  BroadcasterTemplate<MDocumentReceiver> receivers_{10};
  bool inlineActive_ = false;
  bool hasInlineStart_ = false;
  std::int32_t inlineStart_ = 0;
  AutoPtr<InlineInput> inlineInput_;
  Win32::HIMC inputContext_ = nullptr;
  UndoTransactionInhibitor inhibitor_;
  std::int32_t updateDepth_ = 0;
  AutoPtr<BoxCache> layoutCache_;
  const void* layoutKey_ = nullptr;
  AutoPtr<TextObject> lookupCache_;
  std::int32_t streamVersion_ = 3;
};

class VirtualFont;

// Appends to out the character ranges of the object's style runs whose font
// passes the test (runs without a sheet or font pass over).
void AppendFontRanges(TextObject& object, bool (*test)(const VirtualFont&), Array<ExclusiveRange<std::int32_t>>& out);

}  // namespace TXK
