// The rendering of one text model: the frames the text flows through, the
// strike tree with the composed lines, one record per paragraph, the cells
// of the frames, the composed-paragraph cache and, while an update runs,
// the line composer. It is a view of its model: every change recomposes
// the paragraphs it touches and the following ones until one is placed
// again unchanged; paragraphs whose full composition is deferred are
// composed later in throttled slices. It tells its view receivers (the
// document among them) what changed and streams itself under three keys.
#pragma once

#include <cstdint>
#include <optional>

#include "TXKAlloc.h"
#include "TXKAutoPtr.h"
#include "TXKBoxCache.h"
#include "TXKCallbacks.h"
#include "TXKComposedParagraphCache.h"
#include "TXKComposer.h"
#include "TXKFrameList.h"
#include "TXKFrameStrike.h"
#include "TXKRecords.h"
#include "TXKRenderedCells.h"
#include "TXKRenderedParagraphRecords.h"
#include "TXKRenderedStrikeTree.h"
#include "TXKRenderedTextParts.h"
#include "TXKRenderedUpdate.h"
#include "TXKRenderedViewReceiver.h"
#include "TXKStreamable.h"
#include "TXKTextModel.h"
#include "TXKUndoContext.h"

namespace TXK {

class Document;
class GraphicsPort;
class WrapPath;

class RenderedText : public TXKAlloc::Object,
                     public MStreamable,
                     public MTextEditorView,
                     public MUndoContainer,
                     public MUndoNotifier,
                     public MResourceUpdateNotifier<TextFrame>,
                     public MResourceUpdateNotifier<WrapPath> {
public:
  // The full form: registered with the document and the model, and the
  // whole text composed at once unless the model holds it back.
  RenderedText(Document* document, const AutoPtr<UndoContext>& undo, const AutoPtr<TextModel>& model,
               const FrameList& frames = FrameList(), std::int32_t mostDerived = 1);
  // The shell a stream fills: no model, no frames, only the registrations.
  RenderedText(Document* document, const AutoPtr<UndoContext>& undo, std::int32_t mostDerived);
  RenderedText(const RenderedText&) = delete;
  RenderedText& operator=(const RenderedText&) = delete;
  ~RenderedText() override;

  // ---- the streamable slots -----------------------------------------------------
  // "Frames", "RenderedData" (left out for a single default record), then
  // "Strikes"; with the pass-through bit 2 the placeholder records and no
  // strikes.
  void Stream(TXK::Stream& stream) override;
  // With exactly one strike: it re-links, and an empty record array gets
  // one record over the root's characters.
  void AfterStream() override;
  bool IsEmptyValue() const override { return false; }

  // ---- the rendering's own slots -----------------------------------------------
  // Delivers the model's queued changes, or composes the paragraphs still
  // marked (unless an update runs or, throttled, the last paragraph an
  // update composed is 30 ms old or less). Never lets a failure out.
  virtual void ComposePending(const AutoPtr<MContinueCallback>& callback, bool throttled);
  // Draws the frame's strikes (every frame's for an empty handle); the
  // options take the document's settings where they ask.
  virtual bool DrawFrame(GraphicsPort* port, const RenderedDrawOptions& options,
                         const ConstAutoResource<TextFrame>& frame);
  virtual void OutlineRange(const CharacterRange& range, VirtualStrikeOutlinePlayer& recorder, bool withHidden);

  // ---- the view interface ------------------------------------------------------
  // Brings the records in step with the model and recomposes; queued in
  // the model while its updates are suspended or it has no state.
  void TextDamaged(const DamageRecord& change, MContinueCallback* callback) override;
  // The change, then the pending paragraphs unthrottled.
  void TextRefreshed(const DamageRecord& change, const AutoPtr<MContinueCallback>& callback) override;

  // ---- undo ---------------------------------------------------------------------
  // The frame list's undo object, then every frame's own, in list order.
  void CollectUndoObjects(Array<BaseUndoObject*>& out) const override;
  bool HasState() const override;
  // Before an undo or redo the composition goes; after one the whole text
  // is composed again.
  void NotifyUndo() override;
  void NotifyUndoDone() override;
  void NotifyRedo() override { NotifyUndo(); }
  void NotifyRedoDone() override { NotifyUndoDone(); }

  // ---- the model ----------------------------------------------------------------
  // Keeps the model without a count: the text object owns it.
  void SetModel(const AutoPtr<TextModel>& model);
  bool HasModel() const { return model_.object != nullptr; }
  TextModel* Model() const { return model_.object; }
  Document* GetDocument() const { return document_; }

  // ---- composition --------------------------------------------------------------
  // Every frame's area announced, every line count 0, a new empty root.
  void DiscardComposition();
  // The composition discarded and the whole text composed again.
  void Recompose();
  // A root strike when there is none, then the whole text composed.
  void EnsureRootStrike();
  bool IsComposed() const { return tree_.IsComposed(); }
  bool IsNotComposed() const { return tree_.IsNotComposed(); }
  std::uint32_t LastCompositionTime() const { return update_.LastCompositionTime(); }
  void SetDetached(bool detached) { detached_ = detached ? 1 : 0; }
  // The end of an update: what the paragraph composition keeps between
  // updates stays, the composer goes.
  void EndUpdate();

  // ---- records, cells and strikes ------------------------------------------------
  const RenderedParagraphRuns& Records() const { return records_; }
  RenderedParagraphRuns& Records() { return records_; }
  RenderedStrikeTree& StrikeTree() { return tree_; }
  const RenderedCells& Cells() const { return cells_; }
  ComposedParagraphCache& Cache() { return cache_; }
  const AutoPtr<BoxCache>& GetBoxCache() const { return boxCache_; }
  // The parts the paragraph composition works on.
  RenderedTextParts Parts();

  AutoPtr<PathSelectGroupCharacterStrike> GetRootStrike() { return tree_.GetRootStrike(); }
  AutoPtr<PathSelectGroupCharacterStrike> CopyRootStrike() { return tree_.CopyRootStrike(); }
  std::int32_t CharacterCount() { return tree_.CharacterCount(); }
  // At the root; at its first child; at its first child reached through
  // the root's child list with the root as parent.
  ForestIterator RootIterator();
  ForestIterator FirstChildIterator();
  ForestIterator ChildListIterator();
  // Steps back from the iterator until the strike holding the index;
  // counting stops when the iterator runs out.
  std::int32_t CountStrikesBackTo(ForestIterator it, std::int32_t index);
  // A new frame strike for the frame before the iterator's strike; the
  // iterator moves to it.
  void InsertFrameStrike(ForestIterator& it, const ConstAutoResource<TextFrame>& frame);
  SidedPosition LineEdgePosition(const SidedPosition& position, std::int32_t edge, bool keep);

  // ---- frames -------------------------------------------------------------------
  const FrameList& GetFrames() const { return frames_.Current(); }
  FrameList& ModifyFrames() { return frames_.Writable(); }
  const FrameListObject& FramesObject() const { return frames_; }
  std::int32_t FrameIndex(const TextFrame* frame) const { return FrameIndexIn(GetFrames(), frame); }
  ConstAutoResource<TextFrame> FindFrameHandle(const TextFrame* frame) const {
    return FindFrameHandleIn(GetFrames(), frame);
  }
  AutoPtr<FrameStrike> FrameStrikeFor(const ConstAutoResource<TextFrame>& frame, std::int32_t& start) const {
    return tree_.FrameStrikeFor(frame, start);
  }
  SidedPosition FrameTextStart(const ConstAutoResource<TextFrame>& frame) const { return tree_.FrameTextStart(frame); }
  SidedPosition FrameTextEnd(const ConstAutoResource<TextFrame>& frame) const { return tree_.FrameTextEnd(frame); }
  Rectangle<Real> FrameBounds(const ConstAutoResource<TextFrame>& frame, std::int32_t kind, bool useMatrix,
                              const Matrix& matrix) const {
    return tree_.FrameBounds(frame, kind, useMatrix, matrix);
  }

  // Removes count strikes from the iterator's on (their areas announced);
  // a frame given gets its frame strike when no composition is left.
  void RemoveStrikes(ForestIterator& at, TextModelIterator* text, std::int32_t count,
                     const ConstAutoResource<TextFrame>& ensureFrame) {
    tree_.RemoveStrikes(at, text, count, &views_, ensureFrame);
  }
  Rectangle<Real> PositionBounds(const ForestIterator& at, TextModelIterator& text, bool selection) const {
    return tree_.PositionBounds(at, text, selection);
  }

  // ---- views --------------------------------------------------------------------
  // The frame's area to the view receivers; nothing without a composition.
  void InvalidateFrame(const ConstAutoResource<TextFrame>& frame) { tree_.InvalidateFrame(views_, frame); }
  void InvalidateAllFrames() { tree_.InvalidateAllFrames(views_, GetFrames()); }
  void InvalidatePosition(const ForestIterator& at, TextModelIterator& text, bool selection) {
    tree_.InvalidatePosition(views_, at, text, selection);
  }
  // The areas of the lines over each range; nothing without a composition.
  void InvalidateRanges(const Array<ExclusiveRange<std::int32_t>>& ranges) {
    tree_.InvalidateRanges(views_, ranges, model_.object);
  }
  // The other rendering's view receivers are added here (each once); with
  // notify, each hears that this rendering replaces the other.
  void TakeOverViewReceivers(RenderedText& other, bool notify);
  // Lists a view receiver once.
  void AttachView(MRenderedViewReceiver* view) { views_.Attach(view, false); }
  BroadcasterTemplate<MRenderedViewReceiver>& Views() { return views_; }
  const BroadcasterTemplate<MRenderedViewReceiver>& Views() const { return views_; }

  // ---- selection ----------------------------------------------------------------
  void SelectRanges(StrikePolygons& out, const Array<ExclusiveRange<std::int32_t>>& ranges,
                    const ConstAutoResource<TextFrame>& frame);
  // The caret shapes of one range within the frame's strikes.
  void SelectRange(StrikePolygons& out, std::int32_t start, std::int32_t end, bool flag,
                   const ConstAutoResource<TextFrame>& frame);
  void CollectFrameLines(BaselineRanges& out, const ConstAutoResource<TextFrame>& frame);

  // ---- the text object's use -----------------------------------------------------
  // Whether the two renderings would show something different.
  bool DiffersFrom(const RenderedText& other) const;
  // Leaves its model's views.
  void Detach();
  // Takes the old rendering's place: registered with the model, the old
  // one's view receivers taken over.
  void TakeOver(RenderedText* old, bool allowed);
  bool IsValid() const;
  // After streaming: the model it renders, registered with it.
  void AttachToModel(const AutoPtr<TextModel>& model);

  // Tests put a composition between the update and the paragraph
  // composer (null puts the composer back).
  void SetCompositionForTesting(MRenderedComposition* composition) { composition_.override_ = composition; }
  MRenderedComposition& ParagraphComposition() { return *paragraphs_; }

private:
  // What the update asks of the rendering: the paragraph composer's
  // answers, the model's queued changes and the broadcast after an update.
  class Composition : public MRenderedComposition {
  public:
    explicit Composition(RenderedText& owner) : owner_(owner) {}
    bool IsComposed() const override { return Target().IsComposed(); }
    bool HasFrames() const override { return Target().HasFrames(); }
    void AdjustCache(const ExclusiveRange<std::int32_t>& range, std::int32_t shift) override {
      Target().AdjustCache(range, shift);
    }
    bool ComposeParagraph(std::int32_t record, const ExclusiveRange<std::int32_t>& range, std::int32_t shift,
                          bool& continueFlag, MContinueCallback& callback) override {
      return Target().ComposeParagraph(record, range, shift, continueFlag, callback);
    }
    bool ComposePendingParagraph(std::int32_t record, bool& continueFlag, MContinueCallback& callback) override {
      return Target().ComposePendingParagraph(record, continueFlag, callback);
    }
    void ClearCompositionFrom(std::int32_t record) override { Target().ClearCompositionFrom(record); }
    void EndUpdate() override;
    void UpdateComposed() override;
    bool HasQueuedChanges() const override;
    void CatchUpQueuedChanges() override;

    MRenderedComposition* override_ = nullptr;
    // The handle ComposePending was given, for the model's catch-up.
    AutoPtr<MContinueCallback> callback_;

  private:
    MRenderedComposition& Target() const { return override_ ? *override_ : *owner_.paragraphs_; }
    RenderedText& owner_;
  };

  void Register(const AutoPtr<UndoContext>& undo, TextModel* model);
  void WholeTextChanged();

  // In the rendering's order.
  Document* document_;
  LocalPtr<TextModel> model_;
  RenderedStrikeTree tree_;
  RenderedParagraphRuns records_;
  FrameListObject frames_;
  AutoPtr<Composer> composer_;
  RenderedCells cells_;
  ComposedParagraphCache cache_;
  BroadcasterTemplate<MRenderedViewReceiver> views_{10};
  UndoTrigger undoTrigger_;
  std::int32_t detached_ = 0;
  AutoPtr<BoxCache> boxCache_;
  // The composition of single paragraphs over the parts above (made again
  // when the model changes) and the update that drives it.
  std::optional<RenderedParagraphComposer> paragraphs_;
  Composition composition_{*this};
  RenderedUpdate update_{records_, composition_};
};

namespace testing {
// Makes every comparison of renderings answer "differ".
void SetRenderingsDiffer(bool differ);
}  // namespace testing

}  // namespace TXK
