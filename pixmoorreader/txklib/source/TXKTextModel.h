// The text model: the text editor with the model's own operations (views,
// freezing, damage, catching up) and its update-suspension count. The
// document model completes the class (its run arrays, its overrides of the
// editor's slots and its frames).
#pragma once

#include <cstdint>

#include "TXKTextEditor.h"
#include "TXKFrameList.h"

namespace TXK {

class Document;

class TextModel : public TextEditor {
public:
  TextModel(Document* document, const AutoPtr<UndoContext>& context, bool terminated);
  // A copy of the source's text (all of it with no ranges) on a context.
  TextModel(const TextModel& source, Document* document, const AutoPtr<UndoContext>& context,
            const Array<TextRange>& ranges);
  ~TextModel() override = default;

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

  Document* GetDocument() const { return document_; }

  // ---- the frames the story flows through: an undoable list on the
  // model's context, empty in a new model and in a copy.
  const FrameList& GetFrames() const { return frames_.Current(); }
  FrameList& ModifyFrames() { return frames_.Writable(); }
  const FrameListObject& FramesObject() const { return frames_; }

private:
  Document* document_;
  FrameListObject frames_{FrameList(), GetUndoContext()};
};

}  // namespace TXK
