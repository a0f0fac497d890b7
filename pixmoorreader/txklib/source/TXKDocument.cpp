/*
 * Reads a stored text document and keeps its text objects, selection, inline input and renderings
 * in step afterwards. A read resets the settings, streams the data, merges and upgrades it in a
 * fixed order, and only then completes the renderings. Lookups lead from a model, rendering or
 * frame back to its text object through one shared cached result. Selection changes go through the
 * drag selection, which repaints the highlight and broadcasts to receivers. Update scopes nest by
 * a depth count, and the outermost one holds a guard on each model.
 */
#include "TXKDocument.h"

#include <algorithm>

#include "TXKCompoundPath.h"
#include "TXKException.h"
#include "TXKNormalParagraphSheet.h"
#include "TXKParagraphInspector.h"
#include "TXKReadStreamProcess.h"
#include "TXKRectangles.h"
#include "TXKRenderedText.h"
#include "TXKResourceStreamer.h"
#include "TXKStreamReader.h"
#include "TXKTextModel.h"
#include "TXKTextObject.h"
#include "TXKVerticalScaleFixup.h"

namespace TXK {

namespace {

constexpr std::int32_t kInlineHighlightLine = 1978;
constexpr std::int32_t kInlineStartLine = 2901;
constexpr std::int32_t kInlineAreasLine = 6756;

// Stays null until an upgrade is registered; a read of an old stream then simply skips that step.
VersionThreeSheetUpgrade gVersionThreeUpgrade = nullptr;

const Array<unsigned short>& NameOf(const StringNamedResource& sheet) { return sheet.Name(); }

bool SameName(const Array<unsigned short>& a, const Array<unsigned short>& b) {
  if (a.Length() != b.Length()) return false;
  for (std::int32_t i = 0; i < a.Length(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The name the Normal sheet is reconciled under: the settings' sheet's,
// else "Normal".
template <class Sheet>
Array<unsigned short> NormalName(const ConstAutoResource<Sheet>& stored) {
  // A stored sheet with an empty name is treated like a missing one, so the reconciled sheet gets
  // a usable name either way.
  if (stored.IsSet() && NameOf(*stored.Get()).Length() > 0) return NameOf(*stored.Get());
  return UTF16FromBytes("Normal");
}

}  // namespace

void SetVersionThreeSheetUpgrade(VersionThreeSheetUpgrade upgrade) { gVersionThreeUpgrade = upgrade; }

std::int32_t Document::ParagraphStart(TextModel& model, std::int32_t at) {
  // The search with direction -1 is asked from one past the position, capped at the length. In a
  // text of 50, position 10 asks from 11 and position 50 asks from 50. Zero and below are answered
  // without asking the model.
  return at <= 0 ? 0 : model.ParagraphBoundary(std::min(at + 1, model.GetLength()), -1).position;
}

std::int32_t Document::ParagraphEnd(TextModel& model, std::int32_t at) {
  return model.ParagraphBoundary(at, 1).position;
}

std::int32_t Document::WordStart(TextModel& model, std::int32_t at) {
  // At or past the end there is no following character to search back from, so the position is
  // returned unchanged.
  if (at >= model.GetLength()) return at;
  return model.WordBoundary(SidedPosition{at + 1, 1}, -1).position;
}

std::int32_t Document::WordEnd(TextModel& model, std::int32_t at) {
  return model.WordBoundary(SidedPosition{at, 1}, 1).position;
}

ConstAutoResource<StyleSheet> Document::StyleAt(TextModel& model, std::int32_t index) {
  const AutoPtr<TextModel::StyleRuns_t>& runs = model.StyleRunArray();
  if (!runs || runs->RunCount() == 0) return ConstAutoResource<StyleSheet>();
  // Positions outside the text use the nearest run: with a total length of 20, index 25 becomes 19
  // and -3 becomes 0. The inner maximum keeps the upper bound from falling below 0 when the runs
  // cover nothing.
  index = std::clamp(index, 0, std::max(runs->TotalLength() - 1, 0));
  const StyleRunData* data = runs->DataAt(runs->RunIndexAt(index));
  return data ? data->sheet : ConstAutoResource<StyleSheet>();
}

void AppendFontRanges(TextObject& object, bool (*test)(const VirtualFont&), Array<ExclusiveRange<std::int32_t>>& out) {
  if (!object.model || !object.model->StyleRunArray()) return;
  TextModel::StyleRuns_t& runs = *object.model->StyleRunArray();
  // Carries the text position of the current run. It advances for skipped runs as well: with
  // lengths 5, 3 and 4 and only the third font passing, the range appended is 8 to 12, end
  // excluded.
  std::int32_t start = 0;
  for (std::int32_t r = 0; r < runs.RunCount(); ++r) {
    const std::int32_t length = runs.RunLength(r);
    const StyleRunData* data = runs.DataAt(r);
    if (data && data->sheet.IsSet()) {
      const ConstAutoResource<VirtualFont> font = data->sheet.Get()->GetFont();
      if (font.IsSet() && test(*font.Get())) out.Append(ExclusiveRange<std::int32_t>{start, start + length, false});
    }
    start += length;
  }
}

Array<ExclusiveRange<std::int32_t>> Document::GetSubstitutedFontRanges(TextObject& object) {
  // The caller gets one range per matching style run; neighbouring matches are not joined.
  Array<ExclusiveRange<std::int32_t>> ranges(0, 8);
  AppendFontRanges(
      object, [](const VirtualFont& font) { return font.IsSubstituted(); }, ranges);
  return ranges;
}

// ---- construction ---------------------------------------------------------------

Document::Document(const AutoPtr<UndoContext>& undo, const AutoPtr<MYWFontDictRetriever>& retriever,
                   const DocumentClientValues* clientValues)
    : Document(undo, retriever, AutoPtr<DocumentResourcesSource>(), clientValues) {}

// The other constructor delegates here with an empty source. Null client values are replaced by
// defaults. The undo notifier and resource receiver attached in the body are raw links to this
// object, and the destructor takes both off again.
Document::Document(const AutoPtr<UndoContext>& undo, const AutoPtr<MYWFontDictRetriever>& retriever,
                   const AutoPtr<DocumentResourcesSource>& source, const DocumentClientValues* clientValues)
    : resources_(undo, retriever, source),
      objects_(undo, DocumentSettings(), this),
      clientValues_(clientValues ? *clientValues : DocumentClientValues()),
      dragSelection_(DocumentDragSelection(), undo, 0) {
  if (objects_.undo) objects_.undo->AddNotifier(this);
  resources_.AttachReceiver(this, true);
}

Document::~Document() {
  // Guards still held from an open update are let go first, while the models, the resources and
  // this document's receivers are all still in place.
  for (std::int32_t i = 0; i < objects_.textObjects.Length(); ++i)
    if (const AutoPtr<TextObject>& object = objects_.textObjects[i]) object->guard = TextModelUpdateGuard();
  if (inputContext_) Win32::ImmDestroyContext(inputContext_);
  if (objects_.undo) objects_.undo->RemoveNotifier(this);
  resources_.DetachReceiver(this);
  layoutCache_ = AutoPtr<BoxCache>();
  layoutKey_ = nullptr;
  lookupCache_ = AutoPtr<TextObject>();
}

// ---- reading --------------------------------------------------------------------

void Document::Read(VirtualFile& file, DocumentResources* globalResources, std::int32_t passThrough,
                    std::int32_t format, MStreamable* client, BinaryPDFSupport* binary) {
  // No update notices while the read fills the sets.
  resources_.DetachReceiver(this);
  // On success ReadSteps has already attached the receiver again, so only the failure path does it
  // here. Both paths reflow, because a read that stops halfway can leave renderings that no longer
  // fit their models. The exception then goes on to the caller.
  try {
    ReadSteps(file, globalResources, passThrough, format, client, binary);
  } catch (...) {
    resources_.AttachReceiver(this, false);
    ReflowAfterRead();
    throw;
  }
  ReflowAfterRead();
}

void Document::ReadSteps(VirtualFile& file, DocumentResources* globalResources, std::int32_t passThrough,
                         std::int32_t format, MStreamable* client, BinaryPDFSupport* binary) {
  {
    // Values from the previous content must not survive where the stream leaves a field out, so
    // the settings start from defaults. Only the extra flags are carried over.
    DocumentSettings fresh;
    fresh.CopyExtraFlags(objects_.settings);
    objects_.settings = fresh;
  }
  ReadStreamProcess process(&resources_, &resources_, "DocumentResources", 0, passThrough, format);
  // The objects, and the client if there is one, are handed over before Read, under keys 1 and 2.
  // The stream version is taken only after Read has run.
  process.StreamObject(&objects_, StreamKey{"DocumentObjects", 1, 2});
  if (client) process.StreamObject(client, StreamKey{"Client", 2, 2});
  process.Read(file, binary);
  streamVersion_ = process.Version();

  // Global resources come in before the Normal sheets are reconciled, so merged sheets without a
  // parent get one as well.
  if (globalResources) resources_.MergeFrom(*globalResources);
  // This must precede the reconciling, which fills unassigned features from the built sheet;
  // afterwards the upgrade could no longer tell whether the stream had set a composer engine. A
  // version 4 stream gets this step only, version 3 also gets the two below, and version 5 none of
  // them.
  if (streamVersion_ < 5) UpgradeComposerEngine();
  ReconcileNormalStyleSheet();
  ReconcileNormalParagraphSheet();
  DropUnusedFonts();
  if (streamVersion_ < 4) {
    if (gVersionThreeUpgrade) gVersionThreeUpgrade(*this);
    VerticalScaleFixup(*this).Run();
  }
  // Notices are wanted again from here on, before renderings are completed and may compose.
  resources_.AttachReceiver(this, false);
  // Every rendering completes its strike tree (one read without strikes
  // gets its root and composes).
  const Array<AutoPtr<TextObject>> objects = objects_.textObjects;
  for (std::int32_t i = 0; i < objects.Length(); ++i)
    if (objects[i] && objects[i]->view) objects[i]->view->EnsureRootStrike();
}

void Document::ReflowAfterRead() {
  // A rendering covering more characters than its model holds is laid out
  // again.
  const Array<AutoPtr<TextObject>> objects = objects_.textObjects;
  for (std::int32_t i = 0; i < objects.Length(); ++i) {
    const AutoPtr<TextObject>& object = objects[i];
    if (!object || !object->model || !object->view || !object->view->IsValid()) continue;
    // A rendering that covers 120 characters over a model of 100 is rebuilt; one that covers the
    // same number or fewer is kept.
    if (object->view->CharacterCount() <= object->model->GetLength()) continue;
    // The stale rendering is detached before a new one is asked for, so EnsureRenderedText does
    // not meet it still tied to the model.
    object->view->Detach();
    AlwaysReflowLayout always;
    object->EnsureRenderedText(&always, false);
  }
}

void Document::UpgradeComposerEngine() {
  UpdateScope scope(*this);
  const ConstAutoResource<ParagraphSheet>& normal = objects_.settings.normalParagraphSheet;
  // Without a Normal sheet owned by a set there is nothing to write to, and the reconciling step
  // later supplies one.
  if (!normal.IsSet() || !normal.OwningSet()) return;
  NotifyOnWrite<ParagraphSheet> notice;
  // The notice gives write access to the sheet and stays alive to the end of the method, so the
  // feature edits below all fall within one write.
  normal.PrepareWrite(notice);
  ParagraphSheet::Features& f = notice.Resource()->features;
  // An engine the stream assigned explicitly is left alone.
  if (f.ComposerEngine.assigned) return;
  // An assigned paragraph direction selects engine 1 for the sheet, with exceptions made per text
  // object below. With no direction assigned, both engine and direction are fixed at 0.
  if (f.ParagraphDirection.assigned) {
    f.ComposerEngine = Assigned<std::int32_t>(1, true);
    // Text objects whose first frame's lines are not horizontal keep the
    // old composer.
    const Array<AutoPtr<TextObject>> objects = objects_.textObjects;
    for (std::int32_t i = 0; i < objects.Length(); ++i) {
      const AutoPtr<TextObject>& object = objects[i];
      if (!object || !object->model || !object->view || object->view->GetFrames().Size() == 0) continue;
      const TextFrame* first = FrameList::Value(object->view->GetFrames().First()).Get();
      if (!first || first->GetLineOrientation() == 0) continue;
      ComposerEngineModifier<ParagraphSheetKinds> old(0);
      Array<TextRange> whole;
      // The override covers the object's whole text, from 0 to its length, so every paragraph in
      // it departs from the sheet's new value.
      whole.Append(TextRange{0, object->model->GetLength(), false});
      object->model->ModifyParagraphs(whole, old);
    }
  } else {
    f.ComposerEngine = Assigned<std::int32_t>(0, true);
    f.ParagraphDirection = Assigned<std::int32_t>(0, true);
  }
}

void Document::ReconcileNormalStyleSheet() {
  UpdateScope scope(*this);
  ConstAutoResource<StyleSheet>& stored = objects_.settings.normalStyleSheet;
  // The built sheet carries the defaults. It is either merged with the stored sheet or, when none
  // is stored in a set, added as the Normal sheet itself.
  const AutoPtr<StyleSheet> built(new NormalStyleSheet(&resources_, NormalName(stored), objects_.undo));
  if (stored.IsSet() && stored.OwningSet()) {
    // Stored values win over the defaults, so the built sheet now holds the complete result that
    // the stored one should reach.
    built->features.OverrideWith(stored.Get()->features);
    {
      // The inner block ends this write before the stored sheet is compared again below.
      NotifyOnWrite<StyleSheet> notice;
      stored.PrepareWrite(notice);
      notice.Resource()->features.FillUnassignedFrom(built->features);
    }
    // A second write happens only if the fill left a difference in features or name. A stored
    // sheet with an empty name is one case, as its counterpart was built under "Normal".
    if (!(stored.Get()->features == built->features) || !SameName(NameOf(*stored.Get()), NameOf(*built))) {
      NotifyOnWrite<StyleSheet> notice;
      stored.PrepareWrite(notice);
      StyleSheet* sheet = notice.Resource();
      sheet->SetName(NameOf(*built));
      sheet->SetStreamContext(built->GetStreamContext());
      sheet->SetParent(built->Parent());
      sheet->features = built->features;
    }
  } else {
    stored = resources_.StyleSheetSet().Add(built, false);
  }
  // A copy of the features as they stand after reconciling is kept, and its resource references
  // are then switched to this document's resources.
  objects_.originalNormalStyleFeatures = stored.Get()->features;
  objects_.hasOriginalNormalStyleFeatures = true;
  ResourceSwitcher(&resources_).SwitchResources(objects_.originalNormalStyleFeatures);

  // Every other root takes the Normal sheet as its parent.
  ResourceSet<StyleSheet>& set = resources_.StyleSheetSet();
  for (std::int32_t p = 0; p < set.Entries().Length(); ++p) {
    const AutoPtr<StyleSheet>& sheet = set.Entries()[p].resource;
    // The Normal sheet is skipped so that it cannot become its own parent, and sheets that already
    // have a parent keep their place in the hierarchy.
    if (!sheet || sheet.Get() == stored.Get() || sheet->HasParent()) continue;
    const ConstAutoResource<StyleSheet> handle = set.HandleOnEntry(p);
    NotifyOnWrite<StyleSheet> notice;
    // The write goes through a handle on the set entry, not through the raw sheet, so that it is
    // announced like other edits.
    handle.PrepareWrite(notice);
    notice.Resource()->SetParent(stored);
  }
}

void Document::ReconcileNormalParagraphSheet() {
  UpdateScope scope(*this);
  ConstAutoResource<ParagraphSheet>& stored = objects_.settings.normalParagraphSheet;
  // The steps mirror those for the style sheet and need the same order: overlay the stored values,
  // fill the gaps, compare, then rewrite if needed. A change to one method usually belongs in the
  // other.
  const AutoPtr<ParagraphSheet> built(new NormalParagraphSheet(&resources_, NormalName(stored), objects_.undo));
  if (stored.IsSet() && stored.OwningSet()) {
    built->features.OverrideWith(stored.Get()->features);
    {
      NotifyOnWrite<ParagraphSheet> notice;
      stored.PrepareWrite(notice);
      // The built sheet already contains the stored values, so this fill adds only what the stored
      // sheet lacks.
      notice.Resource()->features.FillUnassignedFrom(built->features);
    }
    if (!(stored.Get()->features == built->features) || !SameName(NameOf(*stored.Get()), NameOf(*built))) {
      NotifyOnWrite<ParagraphSheet> notice;
      stored.PrepareWrite(notice);
      ParagraphSheet* sheet = notice.Resource();
      sheet->SetName(NameOf(*built));
      sheet->SetStreamContext(built->GetStreamContext());
      sheet->SetParent(built->Parent());
      sheet->features = built->features;
    }
  } else {
    stored = resources_.ParagraphSheetSet().Add(built, false);
  }
  // The snapshot must come after the branches above, since either of them may have changed or
  // replaced the stored sheet.
  objects_.originalNormalParagraphFeatures = stored.Get()->features;
  objects_.hasOriginalNormalParagraphFeatures = true;
  ResourceSwitcher(&resources_).SwitchResources(objects_.originalNormalParagraphFeatures);

  ResourceSet<ParagraphSheet>& set = resources_.ParagraphSheetSet();
  for (std::int32_t p = 0; p < set.Entries().Length(); ++p) {
    const AutoPtr<ParagraphSheet>& sheet = set.Entries()[p].resource;
    // Only parentless sheets other than Normal itself are attached, which leaves Normal as the
    // common root.
    if (!sheet || sheet.Get() == stored.Get() || sheet->HasParent()) continue;
    const ConstAutoResource<ParagraphSheet> handle = set.HandleOnEntry(p);
    NotifyOnWrite<ParagraphSheet> notice;
    handle.PrepareWrite(notice);
    notice.Resource()->SetParent(stored);
  }
}

void Document::DropUnusedFonts() {
  ResourceSet<VirtualFont>& fonts = resources_.FontSet();
  // Listed fonts nothing else uses leave the list (and their entries go
  // with that last handle); entries no handle names go as well.
  fonts.PurgeUnusedFromDisplayList();
  Array<SharedResource<VirtualFont>>& entries = fonts.Entries();
  // Running from the end keeps the positions still to be visited valid while entries are removed.
  for (std::int32_t p = entries.Length() - 1; p >= 0; --p)
    if (entries[p].useCount == 0) {
      // This extra reference holds the font until the entry has left the array, so its destruction
      // cannot run in the middle of the removal.
      const AutoPtr<VirtualFont> keep = entries[p].resource;
      entries.RemoveRange(p, p + 1);
    }
}

// ---- lookups --------------------------------------------------------------------

AutoPtr<TextObject> Document::FindEntryFor(const TextModel* model) {
  // One cached object serves all three overloads. It is checked against the requested model before
  // use, so a result left by a lookup for another model does no harm.
  if (lookupCache_ && model && lookupCache_->model.Get() == model) return lookupCache_;
  AutoPtr<TextObject> found;
  for (std::int32_t i = 0; model && i < objects_.textObjects.Length() && !found; ++i) {
    const AutoPtr<TextObject>& object = objects_.textObjects[i];
    if (object && object->model.Get() == model) found = object;
  }
  // A failed search stores an empty handle, which drops the old cached object and makes the next
  // call search again.
  lookupCache_ = found;
  return found;
}

AutoPtr<TextObject> Document::FindEntryFor(const RenderedText* rendering) {
  if (lookupCache_ && rendering && lookupCache_->view.Get() == rendering) return lookupCache_;
  AutoPtr<TextObject> found;
  for (std::int32_t i = 0; rendering && i < objects_.textObjects.Length() && !found; ++i) {
    const AutoPtr<TextObject>& object = objects_.textObjects[i];
    if (object && object->view.Get() == rendering) found = object;
  }
  // The cache is overwritten here too, so alternating between unrelated objects makes each call
  // search the list.
  lookupCache_ = found;
  return found;
}

namespace {

bool ShowsFrame(const AutoPtr<TextObject>& object, const TextFrame* frame) {
  // An index equal to the frame count means that the frame was not found.
  return object && object->view && FrameIndexIn(object->view->GetFrames(), frame) < object->view->GetFrames().Size();
}

bool UsesWrapPath(const AutoPtr<TextObject>& object, const WrapPath* path) {
  if (!object || !object->view) return false;
  const FrameList& frames = object->view->GetFrames();
  // The list is linked through a sentinel node, so the walk ends on reaching it, not on null. The
  // wrap path list inside is walked the same way.
  for (const auto* node = frames.First(); node != frames.Sentinel(); node = node->next) {
    const TextFrame* frame = FrameList::Value(node).Get();
    if (!frame) continue;
    const WrapPathList& paths = frame->GetWrapPaths();
    for (const auto* p = paths.First(); p != paths.Sentinel(); p = p->next)
      if (WrapPathList::Value(p).Get() == path) return true;
  }
  return false;
}

}  // namespace

AutoPtr<TextObject> Document::FindEntryFor(const TextFrame* frame) {
  // A null frame skips both the cache and the search, and so yields an empty handle.
  if (frame && ShowsFrame(lookupCache_, frame)) return lookupCache_;
  AutoPtr<TextObject> found;
  for (std::int32_t i = 0; frame && i < objects_.textObjects.Length() && !found; ++i)
    if (ShowsFrame(objects_.textObjects[i], frame)) found = objects_.textObjects[i];
  lookupCache_ = found;
  return found;
}

AutoPtr<TextModel> Document::GetTextModel(TextObject& object) {
  // A model is handed out with a rendering attached: if the object has none, or the model does not
  // list it as a view, one is made first. An object without a model gives an empty handle.
  if (object.model && (!object.view || !object.model->HasView(object.view.Get()))) {
    AlwaysReflowLayout always;
    object.EnsureRenderedText(&always, false);
  }
  return object.model;
}

AutoPtr<BoxCache> Document::GetLayoutCache(const void* key) {
  // Only one cache exists at a time. Asking with another key drops the present one, so two users
  // taking turns would each start from an empty cache.
  if (!layoutCache_ || layoutKey_ != key) {
    layoutCache_ = AutoPtr<BoxCache>(new BoxCache());
    layoutKey_ = key;
  }
  return layoutCache_;
}

void Document::ReleaseLayoutCache(const void* key) {
  // A release by anyone but the current key's owner is ignored, so a late release cannot discard a
  // successor's cache.
  if (key != layoutKey_) return;
  layoutCache_ = AutoPtr<BoxCache>();
  layoutKey_ = nullptr;
}

Array<AutoPtr<TextObject>> Document::GetSelectedTextObjects() {
  Array<AutoPtr<TextObject>> selected;
  for (std::int32_t i = 0; i < objects_.textObjects.Length(); ++i) {
    const AutoPtr<TextObject>& object = objects_.textObjects[i];
    if (object && object->HasSelection()) selected.Append(object);
  }
  if (selected.Length() == 0) {
    // With no real selection, the object of the drag selection stands in for it. The pointer is
    // only compared with the list, so an object that has left the document is not returned.
    const TextObject* dragged = dragSelection_.Read().textObject;
    for (std::int32_t i = 0; dragged && i < objects_.textObjects.Length(); ++i)
      if (objects_.textObjects[i].Get() == dragged) {
        selected.Append(objects_.textObjects[i]);
        break;
      }
  }
  return selected;
}

Array<ConstAutoPtr<TextObject>> Document::GetSelectedTextObjects() const {
  // The search itself changes nothing in the document, so the non-const overload is reused and its
  // handles are wrapped as const.
  const Array<AutoPtr<TextObject>> selected = const_cast<Document*>(this)->GetSelectedTextObjects();
  Array<ConstAutoPtr<TextObject>> out;
  for (std::int32_t i = 0; i < selected.Length(); ++i) out.Append(ConstAutoPtr<TextObject>(selected[i]));
  return out;
}

// ---- current style and drag selection -----------------------------------------

void Document::SetCurrentStyle(const ConstAutoResource<StyleSheet>& sheet) {
  // A sheet from another document's set is ignored, and the current style stays as it was.
  if (!sheet.IsFromSet(&resources_.StyleSheetSet())) return;
  currentStyle_ = sheet;
}

void Document::UpdateCurrentStyleFrom(TextObject& object) {
  if (!object.model || !object.selection.HasState() || object.GetSelection().Length() == 0) return;
  // The style run at the insertion index becomes the current style.
  const std::int32_t index = InsertionIndex(object);
  const ConstAutoResource<StyleSheet> style = StyleAt(*object.model, index);
  if (style.IsSet()) SetCurrentStyle(style);
}

std::int32_t Document::InsertionIndex(TextObject& object) {
  const RangeList& selection = object.GetSelection();
  // The start of the first selected range is the default; the drag selection refines it only for a
  // bare insertion point in the same object.
  std::int32_t index = selection.Length() > 0 ? selection[0].start : 0;
  const DocumentDragSelection& drag = dragSelection_.Read();
  if (drag.textObject == &object && object.IsInsertionPoint()) {
    // Side -1 ties the caret to the character before it, so caret 7 gives 6 and caret 0 stays 0.
    if (drag.side == -1) {
      index = std::max(drag.index - 1, 0);
    } else {
      // A run beginning at the caret gives its style; otherwise the caret
      // and the character before it share one run.
      const AutoPtr<TextModel::StyleRuns_t>& runs = object.model->StyleRunArray();
      // The length test comes before the run lookup, so a caret at the very end of the text does
      // not ask for a run past the last. With a run starting at 7, caret 7 gives 7; otherwise it
      // gives 6.
      const bool runStarts =
          runs && drag.index < runs->TotalLength() && runs->RunStart(runs->RunIndexAt(drag.index)) == drag.index;
      index = runStarts ? drag.index : std::max(drag.index - 1, 0);
    }
  }
  return index;
}

// Moves or extends the drag selection, widens it to the granularity and tells receivers what
// changed. The old state is captured before the write, because the attribute notice at the end
// depends on comparing both.
void Document::SetDragSelection(TextObject* object, const SidedPosition& position, bool extend, bool keepSaved,
                                std::int32_t granularity, std::int32_t updateStyle) {
  if (!object || !object->model) return;
  TextModel& model = *object->model;
  const std::int32_t length = model.GetLength();
  SidedPosition at = position;
  // A position past the end is pulled back to the length and tied to the last character: 60 in a
  // text of 50 becomes 50 with side -1.
  if (at.position > length) {
    at.position = length;
    at.side = -1;
  }
  at.position = std::max(at.position, 0);
  // The old highlight is reported before the ranges change and the new one after, so that both
  // areas are repainted.
  InvalidateSelectionHighlight();
  const ConstAutoResource<StyleSheet> styleBefore = currentStyle_;
  SimpleParagraphInspector<ParagraphSheetKinds> before;
  if (object->selection.HasState()) model.InspectParagraphSheets(object->GetSelection(), before);

  DocumentDragSelection& drag = dragSelection_.Write();
  if (!keepSaved) drag.savedValid = false;
  drag.textObject = object;
  drag.index = at.position;
  drag.side = at.side;
  // Extending keeps the anchor and the granularity of the first click, so a drag begun by word
  // goes on selecting whole words.
  if (!extend) {
    drag.granularity = granularity;
    drag.anchor = at.position;
  }
  // The anchor may lie on either side of the moving end: anchor 12 dragged to 5 gives the range 5
  // to 12.
  const std::int32_t low = std::min(drag.anchor, drag.index), high = std::max(drag.anchor, drag.index);
  TextRange range{low, high};
  switch (drag.granularity) {
    case kDragWord: range = TextRange{WordStart(model, low), WordEnd(model, high)}; break;
    case kDragParagraph: range = TextRange{ParagraphStart(model, low), ParagraphEnd(model, high)}; break;
    case kDragWholeText: range = TextRange{0, length}; break;
    case kDragLine:
      // The lines of the rendering; without a composition, the characters.
      if (object->view && object->view->IsComposed())
        range = TextRange{object->view->LineEdgePosition(SidedPosition{low, 1}, -1, true).position,
                          object->view->LineEdgePosition(SidedPosition{high, 1}, 1, true).position};
      break;
    default:  // characters
      break;
  }
  // The end is limited first and the start then limited to the end, which rules out a reversed
  // range.
  range.end = std::min(range.end, length);
  range.start = std::min(range.start, range.end);
  RangeList ranges;
  ranges.Append(range);
  object->SetSelection(ranges, false);
  InvalidateSelectionHighlight();
  if (updateStyle == 1) UpdateCurrentStyleFrom(*object);
  SelectionChanged();
  SimpleParagraphInspector<ParagraphSheetKinds> after;
  model.InspectParagraphSheets(object->GetSelection(), after);
  const BasicParagraphFeatures<ParagraphSheetKinds>& was = before;
  const BasicParagraphFeatures<ParagraphSheetKinds>& now = after;
  // Receivers hear of attributes only when the current style or the paragraph features differ from
  // before; moving within evenly formatted text sends just the selection notice.
  if (!(currentStyle_ == styleBefore) || !(was == now)) {
    SelectionAttributesChanged();
    object->NotifySelection();
  }
}

void Document::SetInlineInput(bool active, std::int32_t start, std::int32_t length) {
  inlineActive_ = active;
  hasInlineStart_ = true;
  inlineStart_ = start;
  if (!inlineInput_) inlineInput_ = AutoPtr<InlineInput>(new InlineInput());
  // Only the length of the composition is set here. A negative length counts as 0, and holes from
  // an earlier composition are dropped.
  inlineInput_->text.Resize(std::max(length, 0));
  inlineInput_->holes.RemoveAll();
}

void Document::CancelInlineInput() {
  // With neither a start nor an active composition there is nothing to cancel. A start without an
  // active composition is treated as a programming error.
  if (!hasInlineStart_ && !inlineActive_) return;
  if (!inlineActive_) throw ProgrammerException(kDocumentSource, kInlineStartLine);
  // This must come before the flag is cleared, since the call throws when no composition is
  // active.
  InvalidateInlineHighlight();
  // The length is read before the input record is released, as it tells how much text to delete.
  const std::int32_t length = inlineInput_ ? inlineInput_->text.Length() : 0;
  // Cleared before the selection and the text are edited, so an undo notice raised by those edits
  // does not start a second cancellation.
  inlineActive_ = false;
  inlineInput_ = AutoPtr<InlineInput>();
  TextObject* object = dragSelection_.Read().textObject;
  if (length > 0 && object && object->model) {
    SetDragSelection(object, SidedPosition{inlineStart_, 1}, false, false, kDragCharacter, 0);
    // The composition may reach past the text: start 40 with length 15 in a text of 50 removes 40
    // to 50. If nothing is left after the start, the deletion is skipped.
    const std::int32_t end = std::min(inlineStart_ + length, object->model->GetLength());
    if (end > inlineStart_) {
      Array<TextRange> removed;
      removed.Append(TextRange{inlineStart_, end});
      TextModelUpdateGuard guard;
      object->model->DeleteRanges(guard, removed, MakeAlwaysContinueCallback());
    }
  }
  // The input method is told to drop its composition as well; otherwise it would still hold text
  // that the document has removed.
  Win32::ImmNotifyIME(inputContext_, Win32::NI_COMPOSITIONSTR, Win32::CPS_CANCEL, 0);
  hasInlineStart_ = false;
  inlineStart_ = 0;
}

namespace {

// The bounding box of each selection outline the rendering gives for the
// ranges.
void AppendOutlineBounds(RectangleList& areas, RenderedText& view, const Array<TextRange>& ranges) {
  if (ranges.Length() == 0) return;
  StrikePolygons outlines;
  view.SelectRanges(outlines, ranges, ConstAutoResource<TextFrame>());
  for (std::int32_t i = 0; i < outlines.Length(); ++i) {
    const Array<Point<Real>>& points = outlines[i];
    if (points.Length() == 0) continue;
    // The box starts with no size at the first point and grows over the others, so the origin is
    // not drawn in by accident.
    Rectangle<Real> box{points[0].y, points[0].y, points[0].x, points[0].x};
    for (std::int32_t k = 1; k < points.Length(); ++k)
      UniteRectangle(box, Rectangle<Real>{points[k].y, points[k].y, points[k].x, points[k].x});
    areas.Append(box);
  }
}

}  // namespace

void Document::InvalidateSelectionHighlight() {
  RectangleList areas;
  const Array<AutoPtr<TextObject>> selected = GetSelectedTextObjects();
  for (std::int32_t i = 0; i < selected.Length(); ++i) {
    TextObject& object = *selected[i];
    // Objects whose model has its updates suspended are passed over, as their rendering may not
    // match the text at that moment.
    if (!object.view || !object.model || object.model->UpdatesSuspended()) continue;
    AppendOutlineBounds(areas, *object.view, object.GetSelection());
  }
  if (areas.Length() > 0) AreasChanged(areas);
}

void Document::InvalidateInlineHighlight() {
  if (!inlineActive_) throw ProgrammerException(kDocumentSource, kInlineHighlightLine);
  const RectangleList areas = InlineHighlightAreas();
  if (areas.Length() > 0) AreasChanged(areas);
}

RectangleList Document::InlineHighlightAreas() const {
  if (!inlineActive_) throw ProgrammerException(kDocumentSource, kInlineAreasLine);
  RectangleList areas;
  TextObject* object = dragSelection_.Read().textObject;
  if (object == nullptr || !object->view || !object->model || !inlineInput_ || object->model->UpdatesSuspended())
    return areas;
  Array<TextRange> ranges;
  for (std::int32_t i = 0; i < inlineInput_->holes.Length(); ++i) {
    const InlineInput::HoleTextRange& hole = inlineInput_->holes[i];
    // Holes are counted from the start of the composition. With the composition at 20, a hole from
    // 2 to 5 covers 22 to 25 in the text.
    ranges.Append(TextRange{inlineStart_ + hole.start, inlineStart_ + hole.end, false});
  }
  AppendOutlineBounds(areas, *object->view, ranges);
  return areas;
}

// ---- updates --------------------------------------------------------------------

void Document::BeginUpdates() {
  // Only the outermost begin takes guards; nested ones just raise the depth.
  if (updateDepth_ == 0)
    for (std::int32_t i = 0; i < objects_.textObjects.Length(); ++i) {
      const AutoPtr<TextObject>& object = objects_.textObjects[i];
      if (object && object->model)
        object->guard = TextModelUpdateGuard(object->model.Get(), MakeAlwaysContinueCallback());
    }
  ++updateDepth_;
}

void Document::EndUpdates() {
  // An end without a begin is ignored, so the depth never drops below 0. Guards are released when
  // it returns to 0.
  if (updateDepth_ <= 0) return;
  if (--updateDepth_ == 0)
    for (std::int32_t i = 0; i < objects_.textObjects.Length(); ++i)
      if (const AutoPtr<TextObject>& object = objects_.textObjects[i]) object->guard = TextModelUpdateGuard();
}

namespace {

void MarkModelsInUpdate(TextObjectList& objects, bool in) {
  for (std::int32_t i = 0; i < objects.Length(); ++i)
    if (objects[i] && objects[i]->model) objects[i]->model->SetInDocumentUpdate(in);
}

}  // namespace

Document::UpdateScope::UpdateScope(Document& document) : document_(document) {
  // Models are marked before the guards are taken and unmarked after they are released, so a model
  // can still tell that it is in a document update while its guard lets go.
  MarkModelsInUpdate(document_.objects_.textObjects, true);
  document_.BeginUpdates();
}

Document::UpdateScope::~UpdateScope() {
  document_.EndUpdates();
  MarkModelsInUpdate(document_.objects_.textObjects, false);
}

// ---- notices --------------------------------------------------------------------

namespace {
bool Suspended(const TextObject* object) { return object && object->model && object->model->UpdatesSuspended(); }
}  // namespace

void Document::AreasChanged(const RectangleList& areas) {
  receivers_.Broadcast(&MDocumentReceiver::AreasChanged, areas);
}

void Document::SelectionChangedEntry() { SelectionChanged(); }

void Document::SelectionChanged() {
  // While the dragged object's model is suspended, receivers get a separate notice and can put off
  // work that needs a current rendering.
  if (Suspended(dragSelection_.Read().textObject))
    receivers_.Broadcast(&MDocumentReceiver::SelectionChangedWhileSuspended);
  else
    receivers_.Broadcast(&MDocumentReceiver::SelectionChanged);
}

void Document::SelectionAttributesChanged() {
  // Unlike the selection notice, this one has no suspended variant and is simply not sent.
  if (!Suspended(dragSelection_.Read().textObject))
    receivers_.Broadcast(&MDocumentReceiver::SelectionAttributesChanged);
}

void Document::NotifyUndo() {
  // An undo step must not run with half-entered text in the model, so a composition in progress is
  // removed first.
  if (inlineActive_) CancelInlineInput();
}

void Document::NotifyUndoDone() {
  if (TextObject* object = dragSelection_.Read().textObject) UpdateCurrentStyleFrom(*object);
}

void Document::NotifyTransaction(std::int32_t tag, std::int32_t value, void* subject) {
  Forward(false, tag, value, subject);
}

void Document::NotifyTransactionDone(std::int32_t tag, std::int32_t value, void* subject) {
  Forward(true, tag, value, subject);
}

// Translates a tagged undo notice into one per text object concerned, with the tag deciding what
// type the subject pointer has.
void Document::Forward(bool done, std::int32_t tag, std::int32_t value, void* subject) {
  auto tell = [&](TextObject* object) {
    if (done)
      receivers_.Broadcast(&MDocumentReceiver::TaggedNoticeDone, tag, value, object);
    else
      receivers_.Broadcast(&MDocumentReceiver::TaggedNotice, tag, value, object);
  };
  if (tag == kDocumentTag && subject == this) {
    const Array<AutoPtr<TextObject>> selected = GetSelectedTextObjects();
    for (std::int32_t i = 0; i < selected.Length(); ++i) tell(selected[i].Get());
    // With nothing selected, the first notice still goes out once with a null object, but its
    // completion does not.
    if (selected.Length() == 0 && !done) tell(nullptr);
  } else if (tag == kModelTag) {
    // The subject is cast according to its tag and is compared by address in the lookup. A model
    // outside this document finds no object and is passed over.
    if (const AutoPtr<TextObject> object = FindEntryFor(static_cast<const TextModel*>(subject))) tell(object.Get());
  } else if (tag == kRenderingTag && !done) {
    if (const AutoPtr<TextObject> object = FindEntryFor(static_cast<const RenderedText*>(subject))) tell(object.Get());
  }
}

void Document::ResourceWillChange(TextFrame* frame) {
  if (const AutoPtr<TextObject> object = FindEntryFor(frame)) {
    AlwaysReflowLayout always;
    // A rendering is ensured before its composition is discarded. The matching ResourceChanged
    // recomposes, so the two calls belong together around a frame edit.
    object->EnsureRenderedText(&always, false);
    if (object->view) object->view->DiscardComposition();
  }
}

void Document::ResourceChanged(TextFrame* frame) {
  if (const AutoPtr<TextObject> object = FindEntryFor(frame))
    if (object->view) object->view->Recompose();
}

void Document::ResourceWillChange(WrapPath* path) {
  // Every text object at most once, however many of its frames use the path.
  const Array<AutoPtr<TextObject>> objects = objects_.textObjects;
  for (std::int32_t i = 0; path && i < objects.Length(); ++i)
    if (UsesWrapPath(objects[i], path)) {
      AlwaysReflowLayout always;
      objects[i]->EnsureRenderedText(&always, false);
      if (objects[i]->view) objects[i]->view->DiscardComposition();
    }
}

void Document::ResourceChanged(WrapPath* path) {
  const Array<AutoPtr<TextObject>> objects = objects_.textObjects;
  // The objects are searched again instead of being remembered from the earlier notice, so an
  // object that took up the path in between is recomposed too.
  for (std::int32_t i = 0; path && i < objects.Length(); ++i)
    if (UsesWrapPath(objects[i], path) && objects[i]->view) objects[i]->view->Recompose();
}

}  // namespace TXK
