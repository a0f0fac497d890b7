/*
 * Stores the text as 16-bit units in an undoable array and records what each edit damages, so that
 * the model can catch up later. Insert and DeleteRanges report the old span through WillChange,
 * change the units and the attached run arrays, then report the new span through DidChange. The
 * DamageMarker folds these reports into one range with an old and a new end. Edits hand out a
 * TextModelUpdateGuard, and when the last guard on a model lets go, Resume starts the catch-up if
 * there is damage and state.
 */
#include "TXKTextEditor.h"

#include <algorithm>

#include "TXKCharacters.h"
#include "TXKException.h"
#include "TXKTextModel.h"

namespace TXK {

namespace {

bool IsHigh(unsigned short u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(unsigned short u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The character tests take 16-bit units; a code point beyond them is
// tested as its high surrogate.
unsigned short TestUnit(std::uint32_t codePoint) {
  // For example 0x1F600 less 0x10000 is 0xF600, shifted right by 10 is 0x3D, which gives the unit
  // 0xD83D.
  return codePoint <= 0xFFFF ? static_cast<unsigned short>(codePoint)
                             : static_cast<unsigned short>(0xD800 + ((codePoint - 0x10000) >> 10));
}

// Expects a true high and low surrogate in that order: 0xD83D and 0xDE00 give 0x10000 + 0xF400 +
// 0x200 = 0x1F600.
std::uint32_t Pair(unsigned short high, unsigned short low) {
  return 0x10000 + ((static_cast<std::uint32_t>(high) - 0xD800) << 10) + (low - 0xDC00u);
}

// The text container the stream fills and reads: the character array seen
// as a sequence of units.
class TextIterator : public VirtualIterator<unsigned short> {
public:
  explicit TextIterator(TextEditor::Characters* text) : text_(text) {}
  bool More() const override { return position_ < text_->Count(); }
  // Stepping on from the end position, which equals the count, wraps to the first unit.
  void Next() override { position_ = position_ >= text_->Count() ? 0 : position_ + 1; }
  // Moving forward from the end counts from -1, to agree with Next, and a move past either side
  // lands on the end. With 5 units, 2 steps from the end reach 1, 4 steps from 3 reach the end,
  // and -1 from the end reaches 4.
  void Advance(std::int32_t count) override {
    std::int32_t p = position_;
    if (count > 0 && p >= text_->Count()) p = -1;
    p += count;
    position_ = p < 0 || p > text_->Count() ? text_->Count() : p;
  }
  const unsigned short& Current() const override { return text_->At(position_); }
  void ToEnd() override { position_ = text_->Count(); }
  // The position does not move, so it then names the first inserted unit; a second insertion
  // without an Advance lands in front of the first.
  void InsertElements(const unsigned short* source, std::int32_t count) override {
    if (count <= 0) return;
    SkankyCArrayWrapper<unsigned short> wrapped(source, count);
    text_->InsertElements(position_, wrapped.Elements(), wrapped.Length());
  }
  void Insert(const unsigned short& value) override { text_->InsertCopies(position_, value, 1); }
  void InsertHandle(AutoPtr<unsigned short> handle) override {
    if (handle) Insert(*handle);
  }
  unsigned short& CurrentForWrite() override { return text_->WritableAt(position_); }

private:
  TextEditor::Characters* text_;
  std::int32_t position_ = 0;
};

// Holds a plain pointer to the editor's characters, so it must not outlive the editor, and neither
// must the iterators it makes.
class TextContainer : public VirtualContainer<unsigned short> {
public:
  explicit TextContainer(TextEditor::Characters* text) : text_(text) {}
  AutoPtr<VirtualIterator<unsigned short>> NewIterator() override {
    return AutoPtr<VirtualIterator<unsigned short>>(AutoPtr<TextIterator>(new TextIterator(text_)));
  }
  void Clear(std::int32_t mode) override { text_->Clear(mode); }

private:
  TextEditor::Characters* text_;
};

}  // namespace

// Gives a view into the container's own storage, not a copy, so it lasts only while that array is
// unchanged. The container is taken to be an array of 16-bit units without a check. No container
// gives null and a count of 0.
const unsigned short* UnitsOf(const IteratorRange& text, std::int32_t* count) {
  const auto* array = static_cast<const Array<unsigned short>*>(text.Container());
  *count = 0;
  if (!array) return nullptr;
  const std::int32_t begin = std::clamp(text.Begin().index, 0, array->Length());
  // The end is held at or after the start, so a reversed range is empty. In 10 units, a range of 8
  // to 15 yields 2.
  const std::int32_t end = std::clamp(text.End().index, begin, array->Length());
  *count = end - begin;
  return array->Elements() + begin;
}

// ---- story data and the damage marker ----------------------------------------

std::int32_t DamageMarkerStoryData::GetLength() const { return editor_->GetLength(); }
std::int32_t DamageMarkerStoryData::GetLastPosition() const { return editor_->GetLastPosition(); }

// Keeps a single range that grows to enclose every report: 3 to 5 and then 10 to 12 become 3 to
// 12. An empty unflagged range is replaced by the next one and does not widen an existing one. A
// frozen marker ignores reports.
void DamageMarker::AddDamage(const TextRange& range, std::int32_t kind) {
  if (isFrozen_) return;
  if (ranges_.Length() == 0) {
    ranges_.Append(range);
  } else if (ranges_[0].start == ranges_[0].end && !ranges_[0].flag) {
    ranges_[0] = range;
  } else if (range.start != range.end || range.flag) {
    ranges_[0].start = std::min(ranges_[0].start, range.start);
    ranges_[0].end = std::max(ranges_[0].end, range.end);
  }
  // Kind 1 speaks of the text before an edit, kind 2 of the text after it, and -1 means not yet
  // known. A first report of kind 2 for 4 to 7 sets the new end to 7 and the old end to 4: three
  // units were added.
  if (kind == 1) {
    oldEnd_ = std::max(oldEnd_, range.end);
    if (newEnd_ == -1) newEnd_ = range.start;
  } else if (kind == 2) {
    newEnd_ = std::max(newEnd_, range.end);
    if (oldEnd_ == -1) oldEnd_ = range.start;
  }
}

TextRange DamageMarker::GetRange() const {
  if (isFrozen_ || ranges_.Length() == 0) return TextRange{0, 0, false};
  return TextRange{ranges_[0].start, ranges_[ranges_.Length() - 1].end, ranges_[0].flag};
}

void DamageMarker::GetDamage(DamageRecord& record) const {
  const TextRange r = GetRange();
  record.start = r.start;
  record.end = r.end;
  record.range = r.flag;
  record.oldEnd = oldEnd_;
  record.newEnd = newEnd_;
  record.trailing = trailingFlag_;
}

// Compares with the last position, not the length, so damage that stops at the last position
// counts as the whole text.
bool DamageMarker::IsWholeText() const {
  if (!IsDamaged()) return false;
  const TextRange r = GetRange();
  return r.start == 0 && r.end >= storyData_->GetLastPosition();
}

// Both bounds are inclusive. Damage of 5 to 20 becomes 8 to 20 without 0 to 7, and 5 to 14 without
// 15 to 30; a hole in the middle, such as 10 to 12, changes nothing.
void DamageMarker::ExcludeRange(std::int32_t start, std::int32_t end) {
  if (ranges_.Length() == 0) return;
  TextRange& first = ranges_[0];
  TextRange& last = ranges_[ranges_.Length() - 1];
  const bool coversStart = start <= first.start && first.start <= end;
  const bool coversEnd = start <= last.end && last.end <= end;
  if (coversStart && coversEnd)
    ranges_.RemoveAll();
  else if (coversStart)
    first.start = end + 1;
  else if (coversEnd)
    last.end = start - 1;
}

void DamageMarker::Clear() {
  if (isFrozen_) return;
  ranges_.RemoveAll();
  oldEnd_ = -1;
  newEnd_ = -1;
  trailingFlag_ = false;
}

void DamageMarker::ClampToText() {
  if (isFrozen_ || ranges_.Length() == 0) return;
  if (ranges_[0].start < 0) ExcludeRange(ranges_[0].start, -1);
  // The cut below zero may have removed the only range, and the code below indexes the list.
  if (ranges_.Length() == 0) return;
  const std::int32_t length = storyData_->GetLength();
  const std::int32_t end = ranges_[ranges_.Length() - 1].end;
  // With a length of 10 and damage up to 15, excluding 11 to 15 leaves an end of 10.
  if (end > length) ExcludeRange(length + 1, end);
}

// ---- the update guard ----------------------------------------------------------

TextModelUpdateGuard::TextModelUpdateGuard(TextModel* model, const AutoPtr<MContinueCallback>& callback)
    : callback_(callback), model_(model) {
  if (model_) ++model_->suspendCount;
}

TextModelUpdateGuard::TextModelUpdateGuard(const TextModelUpdateGuard& other)
    : callback_(other.callback_), model_(other.model_) {
  // A copy counts as a further hold, since each guard gives back one when it resumes.
  if (model_) ++model_->suspendCount;
}

TextModelUpdateGuard& TextModelUpdateGuard::operator=(const TextModelUpdateGuard& other) {
  if (this == &other) return *this;
  // Taken before Resume, which may run a catch-up. When an edit assigns a temporary guard to an
  // empty guardOut, the count goes 1, 2 and back to 1 as the temporary ends, so no catch-up starts
  // in between.
  const AutoPtr<MContinueCallback> callback = other.callback_;
  TextModel* model = other.model_;
  if (model) ++model->suspendCount;  // before letting go of ours: it may be the same model
  Resume();
  callback_ = callback;
  model_ = model;
  return *this;
}

TextModelUpdateGuard::~TextModelUpdateGuard() {
  try {
    Resume();
  } catch (...) {
    // A guard ends on every path, also while an exception unwinds.
  }
}

// Lets go once: the members are cleared before the catch-up runs, so a second call, a nested one
// or the destructor after an exception finds no model and does nothing.
void TextModelUpdateGuard::Resume() {
  if (!model_) return;
  const AutoPtr<MContinueCallback> callback = callback_;
  TextModel* model = model_;
  callback_ = AutoPtr<MContinueCallback>();
  model_ = nullptr;
  --model->suspendCount;
  if (model->suspendCount == 0 && model->Damage().IsDamaged() && model->HasState()) model->CatchUp(0, callback);
}

// ---- the editor ------------------------------------------------------------------

TextEditor::TextEditor(const AutoPtr<UndoContext>& context, bool terminated) : characters(context), context_(context) {
  // Must come first: it creates the damage marker that AddDamage needs and clears any earlier
  // state.
  SetUp();
  if (terminated) {
    const unsigned short cr = 0x0D;
    InsertUnits(GetLength(), &cr, 1);
    // InsertUnits records no damage, so the added carriage return is reported here.
    AddDamage(TextRange{0, 1, false}, 0);
  }
}

// Copies only characters: no ranges means the whole source, otherwise the ranges are appended in
// the order given, and overlapping ones repeat their units. Run arrays and views of the source are
// not taken over.
TextEditor::TextEditor(const TextEditor& source, const AutoPtr<UndoContext>& context, const Array<TextRange>& ranges)
    : TXKAlloc::Object(), MStreamable(), MUndoContainer(), MUndoNotifier(), characters(context), context_(context) {
  SetUp();
  auto append = [&](std::int32_t start, std::int32_t end) {
    start = std::clamp(start, 0, source.GetLength());
    end = std::clamp(end, start, source.GetLength());
    Array<unsigned short> units;
    for (std::int32_t i = start; i < end; ++i) units.Append(source.CharacterAt(i));
    InsertUnits(GetLength(), units.Elements(), units.Length());
  };
  if (ranges.Length() == 0) append(0, source.GetLength());
  for (std::int32_t i = 0; i < ranges.Length(); ++i) append(ranges[i].start, ranges[i].end);
  AddDamage(TextRange{0, GetLastPosition(), false}, 0);
}

// The order matters: the marker is given a bare pointer to the story data, and Reset already uses
// the marker.
void TextEditor::SetUp() {
  storyData = AutoPtr<IDamageMarkerStoryData>(AutoPtr<DamageMarkerStoryData>(new DamageMarkerStoryData(this)));
  damageMarker = AutoPtr<DamageMarker>(new DamageMarker(storyData.Get()));
  Reset();
}

TextEditor::~TextEditor() {
  while (views.ReceiverCount() > 0) views.Detach(views.ReceiverAt(views.ReceiverCount() - 1));
  // The marker goes before the story data, because it holds a bare pointer to it.
  damageMarker = AutoPtr<DamageMarker>();
  storyData = AutoPtr<IDamageMarkerStoryData>();
  DetachRunArrays();
}

// The cast is valid only when this editor is the base part of a TextModel.
TextModel& TextEditor::Model() { return static_cast<TextModel&>(*this); }

// Drops run arrays, damage, the suspend count and the views, but leaves the characters.
void TextEditor::Reset() {
  DetachRunArrays();
  damageMarker->Clear();
  suspendCount = 0;
  while (views.ReceiverCount() > 0) views.Detach(views.ReceiverAt(views.ReceiverCount() - 1));
}

// The container works directly on the character array, so units that are read in land there
// without passing through Insert, and this method reports no damage for them. Mode 2 does nothing.
void TextEditor::Stream(TXK::Stream& stream) {
  if (stream.mode == 2) return;
  const AutoPtr<VirtualContainer<unsigned short>> container(AutoPtr<TextContainer>(new TextContainer(&characters)));
  stream.StreamText(container, StreamKey{"Text", 0, 2});
}

// Changes the characters alone; callers must see to damage and run arrays. A position beyond the
// text appends.
void TextEditor::InsertUnits(std::int32_t p, const unsigned short* units, std::int32_t n) {
  if (n <= 0) return;
  SkankyCArrayWrapper<unsigned short> wrapped(units, n);
  characters.InsertElements(std::clamp(p, 0, GetLength()), wrapped.Elements(), wrapped.Length());
}

// Asks for the catch-up directly instead of leaving it to the last guard.
void TextEditor::RefreshAll() {
  AddDamage(TextRange{0, GetLength(), false}, 0);
  Model().CatchUp(1, MakeAlwaysContinueCallback());
}

void TextEditor::Insert(TextModelUpdateGuard& guardOut, std::int32_t* position, const IteratorRange& text,
                        const AutoPtr<MContinueCallback>& callback) {
  std::int32_t n = 0;
  const unsigned short* units = UnitsOf(text, &n);
  const std::int32_t p = std::clamp(*position, 0, GetLength());
  std::int32_t a = p;
  // A low surrogate inserted right after a high one completes a pair, so the character before the
  // insertion changes too. With the high unit at 4 and the insertion at 5, the damage and the
  // returned position start at 4.
  if (n > 0 && IsLow(units[0]) && p > 0 && IsHigh(CharacterAt(p - 1))) a = p - 1;
  WillChange(TextRange{a, a, false}, 0);
  InsertUnits(p, units, n);
  for (std::int32_t i = 0; i < runArrays.Length(); ++i) {
    // The runs must grow by as many units as the text, or their later positions would point at
    // other characters. The position is held within the run's total.
    BaseUndoRun& run = *runArrays[i];
    RunPosition at = run.PositionAt(std::max(0, std::min(p, run.TotalLength())));
    run.InsertLength(at, n);
  }
  guardOut = TextModelUpdateGuard(&Model(), callback);
  DidChange(TextRange{a, p + n, false}, 0, callback.Get());
  *position = a;
}

// Each range is applied to the text the earlier ones left: after 0 to 2 is deleted, 5 to 6 removes
// what was unit 7. Separate ranges given in original positions must therefore come last one first.
void TextEditor::DeleteRanges(TextModelUpdateGuard& guardOut, const Array<TextRange>& ranges,
                              const AutoPtr<MContinueCallback>& callback) {
  guardOut = TextModelUpdateGuard(&Model(), callback);
  for (std::int32_t i = 0; i < ranges.Length(); ++i) {
    const std::int32_t start = std::clamp(ranges[i].start, 0, GetLength());
    const std::int32_t end = std::clamp(ranges[i].end, start, GetLength());
    // Reported while the units are still there, as the span is in positions of the old text.
    WillChange(TextRange{start, end, ranges[i].flag}, 1);
    characters.DeleteRange(start, end);
    for (std::int32_t r = 0; r < runArrays.Length(); ++r) {
      BaseUndoRun& run = *runArrays[r];
      const std::int32_t total = run.TotalLength();
      const RunPosition from = run.PositionAt(std::max(0, std::min(start, total)));
      const RunPosition to = run.PositionAt(std::max(0, std::min(end, total)));
      run.DeleteRange(from, to, false);
    }
    AlwaysContinueCallback always;
    DidChange(TextRange{start, start, false}, 1, &always);
  }
}

void TextEditor::Replace(TextModelUpdateGuard& guardOut, const TextRange& range, const IteratorRange& text,
                         const AutoPtr<MContinueCallback>& callback) {
  // Held from the start so that deletion and insertion fall under one suspension.
  guardOut = TextModelUpdateGuard(&Model(), callback);
  const std::int32_t start = std::clamp(range.start, 0, GetLength());
  // A reversed range becomes empty, and the call is then a plain insertion at its start.
  const std::int32_t end = std::clamp(range.end, start, GetLength());
  WillChange(TextRange{start, end, range.flag}, 1);
  characters.DeleteRange(start, end);
  std::int32_t n = 0;
  const unsigned short* units = UnitsOf(text, &n);
  InsertUnits(start, units, n);
  AlwaysContinueCallback always;
  DidChange(TextRange{start, end, false}, 1, &always);
}

// Kind 1 here and kind 2 in DidChange give the marker the two sides of an edit: deleting 4 to 7
// reports an old end of 7, and the new end becomes 4.
void TextEditor::WillChange(const TextRange& range, std::int32_t) { AddDamageIfNotEmpty(range, 1); }

void TextEditor::DidChange(const TextRange& range, std::int32_t, MContinueCallback*) { AddDamageIfNotEmpty(range, 2); }

// No range comes with the call, so the whole text counts as damaged. Without state the damage
// stays recorded for a later catch-up.
void TextEditor::NotifyUndoDone() {
  AddDamage(TextRange{0, GetLength(), false}, 0);
  if (HasState()) Model().CatchUp(1, MakeAlwaysContinueCallback());
}

// Position i means the gap before unit i. Both ends of the text are boundaries, and positions
// outside it are not.
bool TextEditor::IsClusterBoundary(std::int32_t i) const {
  const std::int32_t last = GetLastPosition();
  if (i < 0 || i > last) return false;
  if (i == 0 || i == last) return true;
  const unsigned short b = CharacterAt(i);
  // Surrogate pairs on either side are joined first, and the gap within a pair is refused
  // outright. A surrogate without its partner is tested as it stands.
  std::uint32_t after = b;
  if (IsHigh(b) && IsLow(CharacterAt(i + 1)))
    after = Pair(b, CharacterAt(i + 1));
  else if (IsLow(b) && IsHigh(CharacterAt(i - 1)))
    return false;
  std::uint32_t before = CharacterAt(i - 1);
  if (IsLow(static_cast<unsigned short>(before)) && i >= 2 && IsHigh(CharacterAt(i - 2)))
    before = Pair(CharacterAt(i - 2), static_cast<unsigned short>(before));
  return IsCharacterBoundary(TestUnit(before), TestUnit(after));
}

// Searches strictly before n, and from the text's end if n lies beyond it; 0 is the fallback.
std::int32_t TextEditor::PreviousClusterBoundary(std::int32_t n) const {
  if (n <= 0) return 0;
  for (std::int32_t i = std::min(n, GetLength()) - 1; i > 0; --i)
    if (IsClusterBoundary(i)) return i;
  return 0;
}

// Searches strictly after a and does not go past the last position. A negative start begins the
// search at 0.
std::int32_t TextEditor::NextClusterBoundary(std::int32_t a) const {
  const std::int32_t last = GetLastPosition();
  if (a >= last) return last;
  for (std::int32_t i = std::max(a + 1, 0); i < last; ++i)
    if (IsClusterBoundary(i)) return i;
  return last;
}

void TextEditor::AttachRunArray(const AutoPtr<BaseUndoRun>& runArray) {
  if (runArray) {
    BaseUndoRun& run = *runArray;
    const std::int32_t length = GetLength();
    const std::int32_t total = run.TotalLength();
    // Fits the run to the text so that edits can use the same positions in both: for 10 units, a
    // run of 7 gains 3 at its end and a run of 12 loses 10 to 12.
    if (total < length) {
      RunPosition end = run.PositionAt(total);
      run.InsertLength(end, length - total);
    } else if (total > length) {
      run.DeleteRange(run.PositionAt(length), run.PositionAt(total), false);
    }
  }
  runArrays.Append(runArray);
}

// Detached arrays keep their lengths and no longer follow the edits made here.
void TextEditor::DetachRunArrays() { runArrays.RemoveAll(); }

}  // namespace TXK
