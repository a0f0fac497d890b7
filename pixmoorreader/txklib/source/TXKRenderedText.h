// The rendering of a text model, with the least bodies its text objects
// need until the document model completes it: laying out composes nothing,
// two renderings compare equal when they render the same model, and a
// rendering is valid while it is registered as a view of its model.
#pragma once

#include <cstdint>

#include "TXKAlloc.h"
#include "TXKAutoPtr.h"
#include "TXKCallbacks.h"
#include "TXKRecords.h"
#include "TXKStreamable.h"
#include "TXKTextModel.h"
#include "TXKUndoContext.h"

namespace TXK {

class Document;

class RenderedText : public TXKAlloc::Object, public MStreamable, public MTextEditorView {
public:
  RenderedText(Document* document, const AutoPtr<UndoContext>& undo, const AutoPtr<TextModel>& model,
               std::int32_t flag = 1);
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

  const AutoPtr<TextModel>& Model() const { return model_; }
  Document* GetDocument() const { return document_; }
  const AutoPtr<UndoContext>& GetUndoContext() const { return undo_; }

private:
  Document* document_;
  AutoPtr<UndoContext> undo_;
  AutoPtr<TextModel> model_;
  std::int32_t flag_;
};

namespace testing {
// Makes every comparison of renderings answer "differ".
void SetRenderingsDiffer(bool differ);
}  // namespace testing

}  // namespace TXK
