/*
 * Builds the formatting runs that lie beside a story's characters and carries them through
 * construction, copying, streaming and teardown. Both constructors register with the document's
 * resources first, then make or copy the run arrays, and finish in AfterStream, which fills empty
 * arrays and attaches them to the editor. The run factories give the default data for those fills,
 * and the stream test compares against the same defaults. Changed text gathers in a damage marker
 * that CatchUp passes on to the views. The static readers turn run data into plain values for the
 * iterator, with fixed answers where no sheet is set.
 */
#include "TXKTextModel.h"

#include <algorithm>

#include "TXKDocument.h"
#include "TXKSheetModifiers.h"

namespace TXK {

// ---- run factories ------------------------------------------------------------------

AutoPtr<BaseUndoRunData> StyleRunFactory::Create() {
  // The settings are read at each call, so a run made later takes whatever sheet is Normal by
  // then. Without a document the handle stays unset.
  const StyleSheet::Handle normal = document_ ? document_->GetSettings().normalStyleSheet : StyleSheet::Handle();
  return AutoPtr<BaseUndoRunData>(AutoPtr<StyleRunData>(new StyleRunData(normal)));
}

AutoPtr<BaseUndoRunData> StyleRunFactory::CreateCopy(const BaseUndoRunData& datum) {
  // A cast to a reference throws std::bad_cast when the datum is of another kind, so a factory
  // must only be given data of its own array.
  const StyleRunData& typed = dynamic_cast<const StyleRunData&>(datum);
  return AutoPtr<BaseUndoRunData>(AutoPtr<StyleRunData>(new StyleRunData(typed.sheet)));
}

AutoPtr<BaseUndoRunData> ParagraphRunFactory::Create() {
  const ParagraphSheet::Handle normal =
      document_ ? document_->GetSettings().normalParagraphSheet : ParagraphSheet::Handle();
  ParagraphDirectionModifier<ParagraphSheetKinds> direction(direction_);
  ParagraphSheet::Handle directed;
  // The direction is applied at each call, so default runs added later get the same story
  // direction as the first one.
  direction.Modify(&directed, normal);
  return AutoPtr<BaseUndoRunData>(AutoPtr<ParagraphRunData>(new ParagraphRunData(directed)));
}

AutoPtr<BaseUndoRunData> ParagraphRunFactory::CreateCopy(const BaseUndoRunData& datum) {
  const ParagraphRunData& typed = dynamic_cast<const ParagraphRunData&>(datum);
  return AutoPtr<BaseUndoRunData>(AutoPtr<ParagraphRunData>(new ParagraphRunData(typed.sheet)));
}

// ---- the iterator's context --------------------------------------------------------------

const StyleSheet::Features* TextModelIterator::ParagraphDefaultStyle() {
  if (!GetModel()) return nullptr;
  const ParagraphSheet::Handle sheet = GetParagraphSheet();
  // The pointer is borrowed from the sheet and must not outlive it. Callers have to accept null
  // for a paragraph without a sheet.
  return sheet.IsSet() ? &sheet.Get()->GetDefaultStyle() : nullptr;
}

// ---- construction --------------------------------------------------------------------------

namespace {

// A copy always ends with the source's final terminator.
Array<TextRange> CompletedRanges(const TextEditor& source, const Array<TextRange>& ranges) {
  Array<TextRange> completed = ranges;
  // An empty list means the whole text and must stay empty; adding the terminator here would
  // shrink the copy to that alone.
  if (completed.Length() > 0) {
    // Only the last range is examined, so the ranges must come in ascending order. With last
    // position 10 and length 11, a list ending at 4 gains the range 10 to 11, while one ending at
    // 11 is left alone.
    const std::int32_t end = completed[completed.Length() - 1].end;
    if (end != source.GetLastPosition() && end != source.GetLength())
      completed.Append(TextRange{source.GetLastPosition(), source.GetLength(), false});
  }
  return completed;
}

template <class Runs>
AutoPtr<BaseUndoRun> AsBase(const AutoPtr<Runs>& runs) {
  return AutoPtr<BaseUndoRun>(runs);
}

// Takes ownership of a newly made factory, which lets callers write the new expression in place.
template <class Factory>
AutoPtr<RunDataFactory> AsFactory(Factory* factory) {
  return AutoPtr<RunDataFactory>(AutoPtr<Factory>(factory));
}

void FillEmpty(BaseUndoRun& runs, std::int32_t length) {
  // An array that already has runs is left untouched, so AfterStream can pass all its arrays
  // through here after a copy or a read.
  if (runs.TotalLength() != 0) return;
  RunPosition start = runs.PositionAt(0);
  runs.InsertLength(start, length);
}

}  // namespace

TextModel::TextModel(Document* document, const AutoPtr<UndoContext>& context, bool terminated,
                     std::int32_t storyDirection)
    : TextEditor(context, terminated),
      document_(document),
      firstKern_(Assigned<std::int32_t>(0, false), context),
      storySheet_(TXK::StorySheet(storyDirection), context) {
  AttachToResources();
  MakeRunArrays(storyDirection);
  // A virtual call made in a constructor reaches this class's version, so an override in a derived
  // class does not run here.
  AfterStream();
}

TextModel::TextModel(const TextModel& source, Document* document, const AutoPtr<UndoContext>& context,
                     const Array<TextRange>& ranges)
    : TextEditor(source, context, CompletedRanges(source, ranges)),
      document_(document),
      firstKern_(source.GetFirstKern(), context),
      storySheet_(source.GetStorySheet(), context) {
  // The runs must be cut by exactly the ranges the base class used for the characters, or run
  // offsets and text would no longer agree.
  const Array<TextRange> completed = CompletedRanges(source, ranges);
  AttachToResources();
  // The resource sets are compared, not the documents: two documents that share one set count as
  // the same, and so does a model without a document on either side.
  const bool across = document_ && source.document_ && &document_->GetResources() != &source.document_->GetResources();
  if (across) CarryFonts(source);
  kernRuns_ = AutoPtr<KernRuns_t>(new KernRuns_t(*source.kernRuns_, context, completed));
  alternateGlyphRuns_ = AutoPtr<GlyphRuns_t>(new GlyphRuns_t(*source.alternateGlyphRuns_, context, completed));
  paragraphRuns_ = AutoPtr<ParagraphRuns_t>(new ParagraphRuns_t(*source.paragraphRuns_, context, completed));
  styleRuns_ = AutoPtr<StyleRuns_t>(new StyleRuns_t(*source.styleRuns_, context, completed));
  // This step needs all four arrays in place, and it comes before AfterStream attaches them to the
  // editor.
  if (across) CopyAcrossDocuments(source);
  AfterStream();
}

TextModel::~TextModel() {
  // Detach has already unregistered a detached model, so its document is not touched again here.
  if (document_ && !detached_) DetachFromResources();
  DetachRunArrays();
}

void TextModel::MakeRunArrays(std::int32_t storyDirection) {
  const AutoPtr<UndoContext> context = GetUndoContext();
  const std::int32_t length = GetLength();
  paragraphRuns_ = AutoPtr<ParagraphRuns_t>(
      new ParagraphRuns_t(context, AsFactory(new ParagraphRunFactory(document_, storyDirection)), 1, 0));
  FillEmpty(*paragraphRuns_, length);
  styleRuns_ = AutoPtr<StyleRuns_t>(new StyleRuns_t(context, AsFactory(new StyleRunFactory(document_)), 0, 0));
  FillEmpty(*styleRuns_, length);
  // The kern array receives the text length in its constructor, unlike the other three, which
  // start empty and are filled afterwards.
  kernRuns_ = AutoPtr<KernRuns_t>(new KernRuns_t(context, AsFactory(new ManualKernRunFactory()), 0, 1, 0, length));
  alternateGlyphRuns_ = AutoPtr<GlyphRuns_t>(new GlyphRuns_t(context, AsFactory(new AlternateGlyphRunFactory()), 0, 0));
  FillEmpty(*alternateGlyphRuns_, length);
}

void TextModel::AttachToResources() {
  if (document_) document_->GetResources().AttachReceiver(static_cast<MReceiver*>(this), true);
}

void TextModel::DetachFromResources() {
  if (document_) document_->GetResources().DetachReceiver(static_cast<MReceiver*>(this));
}

void TextModel::Detach() {
  detached_ = true;
  DetachFromResources();
}

void TextModel::Reattach(bool registerAgain) {
  detached_ = false;
  // No resource notices arrive while the model is detached, so the whole text counts as changed.
  // If the model is frozen or suspended, the damage waits for a later catch-up.
  AddDamage(TextRange{0, GetLength(), false}, 0);
  CatchUp(0, MakeAlwaysContinueCallback());
  if (registerAgain && document_) document_->GetResources().AttachReceiver(static_cast<MReceiver*>(this), false);
  // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): the callback's count frees it
}

// ---- streaming ------------------------------------------------------------------------------

bool ShouldStreamRuns(const BaseUndoRun& runs, const TXK::Stream& stream) {
  // Only mode 1 may leave an array out, and a single run is required: one run of the Normal style
  // is skipped in version 3, but two runs are written even if both hold Normal.
  if (stream.version < 3 || stream.mode != 1 || runs.RunCount() != 1 || !runs.Factory()) return true;
  // The comparison is with the default of this moment, so a run that still holds a former Normal
  // sheet is written.
  const AutoPtr<BaseUndoRunData> fresh = runs.Factory()->Create();
  const BaseUndoRunData* own = runs.RunData(0).Get();
  if (!fresh || !own) return true;
  if (const auto* a = dynamic_cast<const StyleRunData*>(own)) {
    const auto* b = dynamic_cast<const StyleRunData*>(fresh.Get());
    return !b || a->sheet != b->sheet;
  }
  if (const auto* a = dynamic_cast<const ParagraphRunData*>(own)) {
    const auto* b = dynamic_cast<const ParagraphRunData*>(fresh.Get());
    return !b || a->sheet != b->sheet;
  }
  if (const auto* a = dynamic_cast<const ManualKernRunData*>(own)) {
    const auto* b = dynamic_cast<const ManualKernRunData*>(fresh.Get());
    return !b || !(*a == *b);
  }
  if (const auto* a = dynamic_cast<const AlternateGlyphRunData*>(own)) {
    const auto* b = dynamic_cast<const AlternateGlyphRunData*>(fresh.Get());
    return !b || !(a->glyph == b->glyph);
  }
  // A datum of an unknown kind cannot be shown to equal the default, so it is written.
  return true;
}

void TextModel::Stream(TXK::Stream& stream) {
  TextEditor::Stream(stream);
  auto runs = [&](BaseUndoRun* array, const char* key, std::int32_t index) {
    if (array && ShouldStreamRuns(*array, stream)) stream.StreamObject(array, StreamKey{key, index, 2});
  };
  runs(paragraphRuns_.Get(), "ParagraphRun", 5);
  runs(styleRuns_.Get(), "StyleRun", 6);
  runs(kernRuns_.Get(), "KernRun", 8);
  runs(alternateGlyphRuns_.Get(), "AlternateGlyphRun", 9);
  if (stream.mode != 2) {
    // Only mode 0 asks for the writable value. The other modes cast away const because the stream
    // takes a plain pointer in both directions, and they rely on the stream leaving the value
    // unchanged.
    Assigned<std::int32_t>& kern =
        stream.mode == 0 ? firstKern_.Writable() : const_cast<Assigned<std::int32_t>&>(firstKern_.Current());
    bool* const saved = stream.currentFlag;
    // The stream reaches the assigned flag through this pointer while it handles the integer. The
    // former pointer must come back afterwards, or later values would be tied to the kern's flag.
    stream.currentFlag = &kern.assigned;
    stream.StreamInteger(&kern.value, StreamKey{"FirstKern", 7, 2});
    stream.currentFlag = saved;
  }
  TXK::StorySheet& sheet =
      stream.mode == 0 ? storySheet_.Writable() : const_cast<TXK::StorySheet&>(storySheet_.Current());
  const StreamableDefaultTemplate<TXK::StorySheet> defaults;
  stream.StreamObjectWithDefault(sheet, StreamKey{"StorySheet", 10, 2}, defaults);
}

void TextModel::AfterStream() {
  TextEditor::AfterStream();
  // Taken after the base class has finished, because the fills below must match the final text.
  const std::int32_t length = GetLength();
  // A second AfterStream without a PrepareToStream must not attach twice.
  DetachRunArrays();
  BaseUndoRun* arrays[] = {paragraphRuns_.Get(), styleRuns_.Get(), kernRuns_.Get(), alternateGlyphRuns_.Get()};
  for (BaseUndoRun* array : arrays)
    if (array) FillEmpty(*array, length);
  if (paragraphRuns_) AttachRunArray(AsBase(paragraphRuns_));
  if (styleRuns_) AttachRunArray(AsBase(styleRuns_));
  if (kernRuns_) AttachRunArray(AsBase(kernRuns_));
  if (alternateGlyphRuns_) AttachRunArray(AsBase(alternateGlyphRuns_));
}

void TextModel::CollectUndoObjects(Array<BaseUndoObject*>& out) const {
  TextEditor::CollectUndoObjects(out);
  if (styleRuns_) styleRuns_->CollectUndoObjects(out);
  if (paragraphRuns_) paragraphRuns_->CollectUndoObjects(out);
  if (kernRuns_) kernRuns_->CollectUndoObjects(out);
  if (alternateGlyphRuns_) alternateGlyphRuns_->CollectUndoObjects(out);
  firstKern_.CollectUndoObjects(out);
  storySheet_.CollectUndoObjects(out);
}

// ---- updates and views ------------------------------------------------------------------------

bool TextModel::HasViews() {
  // The count comes from the cache, so the cache has to be built first.
  views.BuildCache();
  return views.CacheLength() > 0;
}

TextRange TextModel::AddDamageUnlessEmpty(const TextRange& range) {
  // The range 5 to 5 without its flag comes straight back, while 5 to 5 with the flag set is
  // recorded as damage.
  if (range.start == range.end && !range.flag) return range;
  AddDamage(range, 0);
  return TextRange{0, 0, false};
}

void TextModel::CatchUp(std::int32_t kind, const AutoPtr<MContinueCallback>& callback) {
  if (damageMarker->IsFrozen() || suspendCount != 0) return;
  // Clamping comes before the record is read, so that views are not given positions beyond the
  // present text.
  damageMarker->ClampToText();
  DamageRecord record;
  damageMarker->GetDamage(record);
  try {
    views.Broadcast(&MTextEditorView::TextDamaged, record, callback.Get());
  } catch (const UserCancelledException&) {
    return;  // the damage stays for the next catch-up
  }
  // Reached only when no view has cancelled; clearing any earlier would lose the damage that a
  // cancelled pass must keep.
  damageMarker->Clear();
  if (kind == 0) return;
  // The marker is read again after clearing, so TextRefreshed receives the cleared state and not
  // the record sent with TextDamaged.
  DamageRecord cleared;
  damageMarker->GetDamage(cleared);
  try {
    views.Broadcast(&MTextEditorView::TextRefreshed, cleared, callback);
  } catch (const UserCancelledException&) {
  }
}

// ---- what the iterator reads ------------------------------------------------------------------

namespace {

const StyleSheet* StyleOf(const BaseUndoRunData* data) {
  // Data of another kind and a style run without a sheet both give null, which lets the readers
  // below use one test for either case.
  const auto* style = RunDataOfKind<StyleRunData>(data);
  return style && style->sheet.IsSet() ? style->sheet.Get() : nullptr;
}

const StyleSheet::Features* DefaultStyleOf(const BaseUndoRunData* data) {
  const auto* paragraph = RunDataOfKind<ParagraphRunData>(data);
  return paragraph && paragraph->sheet.IsSet() ? &paragraph->sheet.Get()->GetDefaultStyle() : nullptr;
}

}  // namespace

KernRecord TextModel::KernOf(const BaseUndoRunData* data) {
  const auto* kern = RunDataOfKind<ManualKernRunData>(data);
  return kern ? KernRecord{kern->value, kern->set} : KernRecord{};
}

int TextModel::AutoKern(const BaseUndoRunData* style, const BaseUndoRunData* paragraph) {
  const StyleSheet* sheet = StyleOf(style);
  // The paragraph's default style goes along so the sheet can consult it, and may be null. Without
  // a style sheet the answer is 1.
  return sheet ? sheet->GetAutoKern(DefaultStyleOf(paragraph)) : 1;
}

bool TextModel::SameParagraphData(const BaseUndoRunData* a, const BaseUndoRunData* b) {
  const auto* x = RunDataOfKind<ParagraphRunData>(a);
  const auto* y = RunDataOfKind<ParagraphRunData>(b);
  // Both must be paragraph data: any other kind gives false, even when a and b are the same
  // object.
  return x && y && x->sheet == y->sheet;
}

bool TextModel::WariChu(const BaseUndoRunData* style, const BaseUndoRunData* paragraph) {
  const StyleSheet* sheet = StyleOf(style);
  return sheet && sheet->GetEnableWariChu(DefaultStyleOf(paragraph));
}

int TextModel::BaselineDirection(const BaseUndoRunData* style, const BaseUndoRunData* paragraph) {
  const StyleSheet* sheet = StyleOf(style);
  return sheet ? sheet->GetBaselineDirection(DefaultStyleOf(paragraph)) : 2;
}

// Made in place: a reset leaves the iterator as a new one, and a new one
// copied over it (and into a range) wrote its hundreds of bytes again.
void TextModel::IteratorAt(TextModelIterator& out, std::int32_t position) {
  // Positions outside the text are moved to its nearest end: at length 10, -3 becomes 0 and 14
  // becomes 10.
  out.Reset(std::clamp(position, 0, GetLength()), this);
}

void TextModel::MakeRange(TextModelRange& out, std::int32_t start, std::int32_t end) {
  // Each end is clamped by itself and the two are not put in order: at length 10, 8 to 25 becomes
  // 8 to 10, but 7 to 3 stays as given.
  out.begin.Reset(std::clamp(start, 0, GetLength()), this);
  out.end.Reset(std::clamp(end, 0, GetLength()), this);
  // The caller's object may have been used before, so its old flag has to be cleared as well.
  out.flag = false;
}

}  // namespace TXK
