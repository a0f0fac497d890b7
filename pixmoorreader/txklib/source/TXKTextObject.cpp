/*
 * Ties a text model to its rendering and keeps an undoable selection within that model. Stream
 * passes the model and then the view through factories that share the selection's undo context,
 * and AfterStream joins the two, so it has to run after Stream. EnsureRenderedText later swaps in
 * a new rendering once the model no longer lists the current one. Selections are clamped by
 * NormalizeSelection before GetSelection returns them or NotifySelection broadcasts them.
 */
#include "TXKTextObject.h"

#include <algorithm>

#include "TXKDocument.h"
#include "TXKStream.h"

namespace TXK {

// ---- the text object ------------------------------------------------------------------

TextObject::TextObject(Document* owner, const AutoPtr<UndoContext>& undo)
    : selection(RangeList(), undo, 0), document(owner) {}

// The guard and the receivers are not copied: the copy starts with a default guard and nobody
// listening.
TextObject::TextObject(const TextObject& other)
    : TXKAlloc::Object(),
      MStreamable(),
      model(other.model),
      view(other.view),
      selection(other.selection),
      opticalAlignment(other.opticalAlignment),
      document(other.document) {}

TextObject::~TextObject() {
  // The object's own guard must not catch the model up while it goes.
  if (model && model->suspendCount > 0) ++model->suspendCount;
  while (receivers.ReceiverCount() > 0) receivers.Detach(receivers.ReceiverAt(receivers.ReceiverCount() - 1));
  guard = TextModelUpdateGuard();
}

void TextObject::Stream(TXK::Stream& stream) {
  const AutoPtr<UndoContext> undo = GetUndoContext();
  stream.StreamObjectRef(model, AutoPtr<VirtualFactory<TextModel>>(new TextModelFactory(document, undo)),
                         StreamKey{"Model", 0, 2});
  stream.StreamObjectRef(view, AutoPtr<VirtualFactory<RenderedText>>(new RTFactory(document, undo)),
                         StreamKey{"View", 1, 2});
  const StreamKey optical{"OpticalAlignment", 2, 2};
  // Streams below version 3 go through the call that takes no default.
  if (stream.version >= 3)
    stream.StreamBoolWithDefault(&opticalAlignment, optical, false);
  else
    stream.StreamBool(&opticalAlignment, optical);
}

void TextObject::AfterStream() {
  guard = TextModelUpdateGuard();
  if (model && view) view->AttachToModel(model);
}

// With no model the result is false. A view the model still lists is kept and only its validity is
// reported.
bool TextObject::EnsureRenderedText(MAllowReflowCallback* callback, bool force) {
  if (!model) return false;
  if (view && model->HasView(view.Get())) return view->IsValid();
  // A frozen model gets no new rendering, and the answer is true even when view is null.
  if (model->IsFrozen()) return true;
  // The new rendering flows through the frames of the one it replaces.
  AutoPtr<RenderedText> fresh(
      new RenderedText(document, GetUndoContext(), model, view ? view->GetFrames() : FrameList()));
  fresh->ComposePending(MakeAlwaysContinueCallback(), false);
  bool allowed = false;
  // The callback is asked only when an unforced replacement differs from an existing view. A null
  // callback counts as consent, and a refusal leaves the old view in place.
  if (!force && view && fresh->DiffersFrom(*view)) {
    allowed = callback ? callback->AllowReflow(*this) : true;
    if (!allowed) return view->IsValid();
  }
  if (view) view->Detach();
  // The flag is true only if a differing rendering was accepted here; it stays false for a first,
  // forced or identical one.
  fresh->TakeOver(view.Get(), allowed);
  view = fresh;
  return view->IsValid();
}

void TextObject::NormalizeSelection() {
  if (!selection.HasState()) return;
  const std::int32_t last = model ? model->GetLastPosition() : 0;
  const RangeList& read = selection.Read();
  bool changes = false;
  // This pass only reads, so Write is not called for a selection that is already in order.
  for (std::int32_t i = 0; i < read.Length() && !changes; ++i)
    changes = read[i].start > last || read[i].end > last ||
              (read.Length() > 1 && read[i].start == read[i].end && !read[i].flag);
  if (!changes) return;
  RangeList& ranges = selection.Write();
  for (std::int32_t i = 0; i < ranges.Length(); ++i) {
    ranges[i].start = std::min(ranges[i].start, last);
    ranges[i].end = std::min(ranges[i].end, last);
  }
  // Clamping can empty a range: with last at 10, 12 to 14 becomes 10 to 10. Unflagged empty ranges
  // are dropped while others remain, so carets at 2 and 5 leave just the one at 5. The index stays
  // put after a removal because the next range moves into its place.
  for (std::int32_t i = 0; i < ranges.Length() && ranges.Length() > 1;) {
    if (ranges[i].start == ranges[i].end && !ranges[i].flag)
      ranges.RemoveRange(i, i + 1);
    else
      ++i;
  }
}

const RangeList& TextObject::GetSelection() {
  NormalizeSelection();
  return selection.Read();
}

void TextObject::SetSelection(const RangeList& ranges, bool notify) {
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the ranges may be the selection itself
  const RangeList copy = ranges;
  selection.Write() = copy;
  NormalizeSelection();
  if (notify) NotifySelection();
}

void TextObject::NotifySelection() {
  // A notification during suspension is dropped here, not queued.
  if (model && model->UpdatesSuspended()) return;
  const RangeList& current = GetSelection();
  receivers.Broadcast(&MTextObjectReceiver::SelectionChanged, current);
}

// Being const, this tests the stored ranges without clamping them first.
bool TextObject::IsInsertionPoint() const {
  if (!selection.HasState()) return false;
  const RangeList& ranges = selection.Read();
  return ranges.Length() == 1 && ranges[0].start == ranges[0].end;
}

bool TextObject::HasSelection() const {
  if (!selection.HasState()) return false;
  const RangeList& ranges = selection.Read();
  return ranges.Length() > 0 && ranges[0].start != ranges[0].end;
}

// ---- factories -------------------------------------------------------------------------

AutoPtr<TextObject> TextObjectFactory::Create() {
  // Without a document the object gets a null undo context.
  return AutoPtr<TextObject>(
      new TextObject(document_, document_ ? document_->GetUndoContext() : AutoPtr<UndoContext>()));
}

AutoPtr<TextObject> TextObjectFactory::CreateCopy(const TextObject& source) {
  return AutoPtr<TextObject>(new TextObject(source));
}

AutoPtr<TextModel> TextModelFactory::Create() { return AutoPtr<TextModel>(new TextModel(document_, undo_, false)); }

AutoPtr<TextModel> TextModelFactory::CreateCopy(const TextModel& source) {
  return AutoPtr<TextModel>(new TextModel(source, document_, source.GetUndoContext(), RangeList()));
}

AutoPtr<RenderedText> RTFactory::Create() { return AutoPtr<RenderedText>(new RenderedText(document_, undo_, 1)); }

AutoPtr<RenderedText> RTFactory::CreateCopy(const RenderedText&) { return Create(); }

}  // namespace TXK
