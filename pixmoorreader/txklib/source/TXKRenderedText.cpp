/*
 * Keeps a composed rendering in step with its text model. A change reaches TextDamaged, which
 * either queues it in the model or syncs the paragraph records and hands it to the update; the
 * update calls back through Composition into the paragraph composer, which works on this object's
 * members through the pointers from Parts. ComposePending runs deferred work along the same path.
 * The model must be set before text can be composed, and setting it rebuilds the paragraph
 * composer. Undo discards the composition beforehand and composes the whole text again afterwards.
 */
#include "TXKRenderedText.h"

#include "TXKDocument.h"
#include "TXKGroupStrike.h"

namespace TXK {

namespace {

// While set, DiffersFrom answers true without comparing anything.
bool gRenderingsDiffer = false;

RenderedParagraphRuns NewRecords() {
  // The records keep an undo context of their own: they are rebuilt after
  // an undo, not restored.
  return RenderedParagraphRuns(CreateUndoContext(), AutoPtr<RunDataFactory>(new RenderedParagraphRunDataFactory()), 0,
                               0);
}

}  // namespace

void testing::SetRenderingsDiffer(bool differ) { gRenderingsDiffer = differ; }

// ---- construction -------------------------------------------------------------------

RenderedText::RenderedText(Document* document, const AutoPtr<UndoContext>& undo, const AutoPtr<TextModel>& model,
                           const FrameList& frames, std::int32_t)
    : document_(document), records_(NewRecords()), frames_(frames, undo) {
  // The frames given are no step to undo.
  frames_.StampInitialRevision(0);
  Register(undo, model.Get());
  // Goes to the tree directly, since the member EnsureRootStrike would also start a whole-text
  // update, and no model is set yet.
  tree_.EnsureRootStrike();
  // Has to come before the view registration and the first update, because both the update and the
  // composition reach the model and the paragraph composer that this call sets.
  SetModel(model);
  if (TextModel* m = model_.object) m->AddView(this);
  AfterStream();
  // A model held back with its whole text queued and its queue frozen is
  // composed when it lets the change through.
  if (TextModel* m = model_.object)
    if (!(m->UpdatesSuspended() && m->IsWholeTextDamaged() && m->IsFrozen())) WholeTextChanged();
}

RenderedText::RenderedText(Document* document, const AutoPtr<UndoContext>& undo, std::int32_t)
    : document_(document), records_(NewRecords()), frames_(FrameList(), undo) {
  // Built even without a model, so that code dereferencing paragraphs_ finds a composer; SetModel
  // replaces it later.
  paragraphs_.emplace(Parts());
  if (undo && !undo->IsDisabled()) {
    frames_.StampInitialRevision(0);
    Register(undo, nullptr);
  }
}

void RenderedText::Register(const AutoPtr<UndoContext>& undo, TextModel* model) {
  if (document_) {
    views_.Attach(static_cast<MRenderedViewReceiver*>(document_));
    document_->Resources().AttachReceiver(static_cast<MReceiver*>(this), true);
  }
  undoTrigger_.AddContainer(this);
  // The model's own undo objects hold the edits: its undo must reach the
  // rendering too.
  if (model) undoTrigger_.AddContainer(model);
  undoTrigger_.Arm(undo, this);
}

RenderedText::~RenderedText() {
  // The view is looked up first because Detach may already have removed it while model_ stayed
  // set.
  if (TextModel* model = model_.object) {
    if (model->HasView(this)) model->RemoveView(this);
    if (document_ && detached_ == 0) document_->Resources().DetachReceiver(static_cast<MReceiver*>(this));
  }
  if (document_) document_->ReleaseLayoutCache(this);
}

// Hands out addresses of the members, so the paragraph composer sees later changes to them at
// once. The model is the exception: its pointer is taken at the time of the call, which is why
// SetModel has to build a new composer.
RenderedTextParts RenderedText::Parts() {
  RenderedTextParts parts;
  parts.owner = this;
  parts.document = document_;
  parts.model = model_.object;
  parts.frames = &frames_;
  parts.records = &records_;
  parts.tree = &tree_;
  parts.cells = &cells_;
  parts.cache = &cache_;
  parts.boxCache = &boxCache_;
  parts.composer = &composer_;
  parts.views = &views_;
  parts.update = &update_;
  return parts;
}

// Registers with neither model: leaving the old one's views and joining the new one's is left to
// the caller, as in AttachToModel.
void RenderedText::SetModel(const AutoPtr<TextModel>& model) {
  model_ = LocalPtr<TextModel>(model);
  paragraphs_.emplace(Parts());
}

// ---- stream ---------------------------------------------------------------------------

void RenderedText::Stream(TXK::Stream& stream) { StreamRenderedText(stream, frames_, records_, tree_.Strikes()); }

void RenderedText::AfterStream() {
  // Read before the tree's step, which may itself add the record; afterwards a streamed record
  // could not be told from a made one.
  const bool hadRecords = records_.RunCount() != 0;
  tree_.AfterStream(records_);
  // A root without characters holds no line: the record made for it must
  // not count one, or the paragraph would lose a line that is not its own.
  if (!hadRecords && records_.RunCount() == 1 && records_.DataAt(0)->lineCount != 0 && CharacterCount() == 0) {
    // The change goes through a copy that replaces the run's data. The cast below relies on the
    // factory chosen in NewRecords.
    AutoPtr<BaseUndoRunData> copy = records_.Factory()->CreateCopy(*records_.DataAt(0));
    static_cast<RenderedParagraphRunData&>(*copy).lineCount = 0;
    records_.SetRunDataAt(records_.CursorAtRunIndex(0), copy);
  }
}

// ---- updates --------------------------------------------------------------------------

void RenderedText::WholeTextChanged() {
  // The callback lives on the stack, so it goes also when the update throws.
  AlwaysContinueCallback always;
  DamageRecord whole;
  SetWholeTextDamage(whole);
  TextDamaged(whole, &always);
}

void RenderedText::TextDamaged(const DamageRecord& change, MContinueCallback* callback) {
  TextModel* model = model_.object;
  if (!model) return;
  if (model->UpdatesSuspended() || !HasState()) {
    // Not lost: the model delivers it later, merged with the others.
    model->AddDamageUnlessEmpty(TextRange{change.start, change.end, change.range});
    return;
  }
  // A change from 5 to 5 without range is empty. It is dropped only when a composition exists;
  // without one it still goes on and can bring about the first composition.
  const bool empty = !change.range && change.start == change.end;
  if (IsComposed() && empty) return;
  // The update works on these same records, so they must match the changed text before it starts.
  SyncParagraphRuns(records_, *model, ExclusiveRange<std::int32_t>{change.start, change.end, change.range});
  AlwaysContinueCallback always;
  update_.TextChanged(change, callback ? *callback : always);
  // A composer left here would make the next ComposePending return at once, as it takes one for a
  // running update.
  composer_ = AutoPtr<Composer>();
}

void RenderedText::TextRefreshed(const DamageRecord& change, const AutoPtr<MContinueCallback>& callback) {
  TextDamaged(change, callback.Get());
  ComposePending(callback, false);
}

void RenderedText::ComposePending(const AutoPtr<MContinueCallback>& callback, bool throttled) {
  // An update or a slice is running: it keeps its composer.
  if (composer_ || update_.IsBusy()) return;
  // Kept only for the length of this call, so that CatchUpQueuedChanges can pass the caller's
  // handle on to the model.
  composition_.callback_ = callback;
  AlwaysContinueCallback always;
  update_.ComposePending(callback ? *callback : always, throttled);
  composition_.callback_ = AutoPtr<MContinueCallback>();
  composer_ = AutoPtr<Composer>();
}

void RenderedText::EndUpdate() {
  paragraphs_->EndUpdate();
  composer_ = AutoPtr<Composer>();
}

// Target may be the test's composition, whose EndUpdate knows nothing of composer_, so the
// composer is dropped here as well.
void RenderedText::Composition::EndUpdate() {
  Target().EndUpdate();
  owner_.composer_ = AutoPtr<Composer>();
}

void RenderedText::Composition::UpdateComposed() {
  owner_.views_.Broadcast(&MRenderedViewReceiver::RenderingComposed, &owner_);
}

bool RenderedText::Composition::HasQueuedChanges() const {
  return owner_.model_.object && owner_.model_.object->IsDamaged();
}

void RenderedText::Composition::CatchUpQueuedChanges() {
  // Empty when the update was started by TextDamaged rather than ComposePending. The guard takes a
  // handle, so a callback on the stack would not do.
  const AutoPtr<MContinueCallback> callback = callback_ ? callback_ : MakeAlwaysContinueCallback();
  TextModelUpdateGuard guard(owner_.model_.object, callback);
  guard.Resume();
}

void RenderedText::DiscardComposition() { tree_.DiscardComposition(views_, GetFrames(), records_); }

// If the model holds updates back, the second step only queues the change, and the rendering stays
// without a composition until the model delivers it.
void RenderedText::Recompose() {
  DiscardComposition();
  WholeTextChanged();
}

void RenderedText::EnsureRootStrike() {
  if (tree_.EnsureRootStrike()) WholeTextChanged();
}

// ---- undo -----------------------------------------------------------------------------

void RenderedText::CollectUndoObjects(Array<BaseUndoObject*>& out) const {
  out.Append(const_cast<FrameListObject*>(&frames_));
  const FrameList& frames = GetFrames();
  for (const auto* node = frames.First(); node != frames.Sentinel(); node = node->next)
    if (const TextFrame* frame = FrameList::Value(node).Get()) frame->CollectUndoObjects(out);
}

bool RenderedText::HasState() const { return model_.object && model_.object->HasState(); }

// Runs before the undo because the discarded areas are announced for the current frame list, which
// the undo may change.
void RenderedText::NotifyUndo() {
  if (HasState()) DiscardComposition();
}

void RenderedText::NotifyUndoDone() {
  if (HasState()) WholeTextChanged();
}

// ---- strikes --------------------------------------------------------------------------

ForestIterator RenderedText::RootIterator() {
  StrikeList& strikes = tree_.Strikes();
  return ForestIterator(StrikeCursor{}, StrikeCursor{&strikes, strikes.First(), 0});
}

ForestIterator RenderedText::FirstChildIterator() {
  StrikeList& strikes = tree_.Strikes();
  if (strikes.Size() == 0 || !StrikeList::Value(strikes.First())) return ForestIterator();
  StrikeList& children = StrikeList::Value(strikes.First())->Children();
  return ForestIterator(StrikeCursor{&strikes, strikes.First(), 0}, StrikeCursor{&children, children.First(), 0});
}

ForestIterator RenderedText::ChildListIterator() {
  ForestIterator it = RootIterator();
  if (tree_.Strikes().Size() == 0 || !StrikeList::Value(tree_.Strikes().First())) return ForestIterator();
  it.DescendFirst();
  return it;
}

// Takes the iterator by value, so the caller's stays put. From the fifth strike of a level back to
// the third the answer is 2. Nodes are compared, so a target that is invalid or on another level
// is never met, and the count runs on to the first strike of the level.
std::int32_t RenderedText::CountStrikesBackTo(ForestIterator it, std::int32_t index) {
  std::int32_t offset = 0;
  const ForestIterator target = tree_.StrikeAtIndexShort(index, offset);
  const ForestIterator limit = RootIterator();
  std::int32_t steps = 0;
  while (it.IsValid() && !(target.IsValid() && it.CurrentCursor().node == target.CurrentCursor().node)) {
    if (!it.PreviousAtSameDepth(limit)) break;
    ++steps;
  }
  return steps;
}

// An invalid iterator passes a null node to the tree. The iterator is rebuilt from the root and
// the new node, so its former state doesn't matter.
void RenderedText::InsertFrameStrike(ForestIterator& it, const ConstAutoResource<TextFrame>& frame) {
  StrikeList::NodeBase* before = it.IsValid() ? it.CurrentCursor().node : nullptr;
  StrikeList::NodeBase* node = tree_.InsertFrameStrike(before, frame);
  StrikeList& strikes = tree_.Strikes();
  StrikeList& children = StrikeList::Value(strikes.First())->Children();
  it = ForestIterator(StrikeCursor{&strikes, strikes.First(), 0}, StrikeCursor{&children, node, 0});
}

SidedPosition RenderedText::LineEdgePosition(const SidedPosition& position, std::int32_t edge, bool keep) {
  return tree_.LineEdgePosition(position, edge, keep, model_.object);
}

// ---- the text object's use --------------------------------------------------------------

bool RenderedText::DiffersFrom(const RenderedText& other) const {
  // Models are compared by identity: two models holding equal text still count as different.
  return gRenderingsDiffer || model_.object != other.model_.object || !SameFrames(GetFrames(), other.GetFrames());
}

// Leaves model_ set, so IsValid has to ask the model for the view instead of testing the pointer
// alone.
void RenderedText::Detach() {
  if (model_.object) model_.object->RemoveView(this);
}

// The model must already be set, or no view is added. Passing the rendering itself as the old one
// skips the transfer of receivers.
void RenderedText::TakeOver(RenderedText* old, bool) {
  if (model_.object) model_.object->AddView(this);
  if (old && old != this) TakeOverViewReceivers(*old, true);
}

bool RenderedText::IsValid() const { return model_.object && model_.object->HasView(const_cast<RenderedText*>(this)); }

void RenderedText::AttachToModel(const AutoPtr<TextModel>& model) {
  // Must precede SetModel, while model_ still names the model to leave. Nothing is composed here;
  // that waits for a later change or an explicit call.
  Detach();
  SetModel(model);
  if (model_.object) model_.object->AddView(this);
}

}  // namespace TXK
