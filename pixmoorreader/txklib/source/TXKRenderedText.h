// The rendering of a text model, with the least bodies its text objects
// need until the document model completes it: laying out composes nothing,
// two renderings compare equal when they render the same model into the
// same frames, and a rendering is valid while it is registered as a view
// of its model. It keeps the frames the text flows through.
#pragma once

#include <cstdint>

#include "TXKAlloc.h"
#include "TXKAutoPtr.h"
#include "TXKCallbacks.h"
#include "TXKFrameList.h"
#include "TXKRecords.h"
#include "TXKStreamable.h"
#include "TXKTextModel.h"
#include "TXKUndoContext.h"

namespace TXK {

class Document;

class RenderedText : public TXKAlloc::Object,
                     public MStreamable,
                     public MTextEditorView,
                     public MUndoContainer,
                     public MUndoNotifier {
public:
  // The frame list is copied into an undoable list on the undo context.
  RenderedText(Document* document, const AutoPtr<UndoContext>& undo, const AutoPtr<TextModel>& model,
               const FrameList& frames = FrameList(), std::int32_t flag = 1);
  ~RenderedText() override;

  void Stream(TXK::Stream&) override {}
  // Slot 6.
  virtual void Layout(MContinueCallback* callback, std::int32_t mode);

  void TextDamaged(const DamageRecord&, MContinueCallback*) override {}
  void TextRefreshed(const DamageRecord&, const AutoPtr<MContinueCallback>&) override {}

  // Whether the two renderings would show something different.
  bool DiffersFrom(const RenderedText& other) const;
  // Leaves its model's views.
  void Detach();
  // Takes the old rendering's place (allowed: the reflow was asked for and
  // allowed) and registers with the model.
  void TakeOver(RenderedText* old, bool allowed);
  bool IsValid() const;
  // After streaming: the model it renders, registered with it.
  void AttachToModel(const AutoPtr<TextModel>& model);

  // Lists the view with the rendering's views; a view already listed is
  // not listed twice.
  void AttachView(MTextEditorView* view) { TXK::AttachView(views_, view); }
  const BroadcasterTemplate<MTextEditorView>& Views() const { return views_; }

  // After an undo or a redo, a rendering that holds a state redraws the
  // whole text.
  void NotifyUndoDone() override;
  void NotifyRedoDone() override { RedoDoneAsUndoDone(); }

  // The frame list's undo object, then every frame's own, in list order.
  void CollectUndoObjects(Array<BaseUndoObject*>& out) const override;
  bool HasState() const override { return frames_.HasState(); }

  // The current frame list.
  const FrameList& GetFrames() const { return frames_.Current(); }
  FrameList& ModifyFrames() { return frames_.Writable(); }
  const FrameListObject& FramesObject() const { return frames_; }
  std::int32_t FrameIndex(const TextFrame* frame) const { return FrameIndexIn(GetFrames(), frame); }
  ConstAutoResource<TextFrame> FindFrameHandle(const TextFrame* frame) const {
    return FindFrameHandleIn(GetFrames(), frame);
  }

  const AutoPtr<TextModel>& Model() const { return model_; }
  Document* GetDocument() const { return document_; }
  const AutoPtr<UndoContext>& GetUndoContext() const { return undo_; }

private:
  Document* document_;
  AutoPtr<UndoContext> undo_;
  AutoPtr<TextModel> model_;
  FrameListObject frames_;
  std::int32_t flag_;
  BroadcasterTemplate<MTextEditorView> views_;
};

namespace testing {
// Makes every comparison of renderings answer "differ".
void SetRenderingsDiffer(bool differ);
}  // namespace testing

}  // namespace TXK
