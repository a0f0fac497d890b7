// Walks the characters of a text model and answers which style, paragraph,
// manual-kern and alternate-glyph runs cover its position. One run position
// is cached per run array and brought up to date only when that kind of run
// is asked for after the iterator moved.
//
// A walk is the text engine's innermost loop, so the iterator also keeps the
// text length, the chunk of characters and, per kind, the bounds of the run
// it last read, each trusted while its array's serial is unchanged: a step
// inside one chunk and one run reads only the serials. The slow paths take
// and give back those caches by value, so the compiler can keep a walking
// iterator in registers. The position never lies below a start the caches
// hold (a move back drops their bounds), so a step tests only the ends.
// What the walk's asks read is kept apart from the caches as one bound: the
// character window's end, lowered to the style run's end while the style
// run's bounds hold the position, so a walk asking characters and styles
// tests one end a step and a walk asking characters alone is not held at
// the style runs' ends. The asks' slow path is one call that gets the two
// caches copied in and hands them back, so no value of a walk lives across
// it and a walking loop keeps the bound and its own values in registers.
//
// Written over the model's members, so any model offering them serves:
//   UndoChunkArray<unsigned short,128>& Characters();
//   BaseUndoRun& StyleRuns(), ParagraphRuns(), KernRuns(), GlyphRuns();
//   KernRecord DefaultKern() const;
//   static KernRecord KernOf(const BaseUndoRunData*);   // a kern run's record
//   static int AutoKern(const BaseUndoRunData* style, const BaseUndoRunData* paragraph);
//   static bool SameParagraphData(const BaseUndoRunData*, const BaseUndoRunData*);
// and, for the composition tests, the wari-chu flag and the baseline
// direction of a style with its paragraph's default style as overrides:
//   static bool WariChu(const BaseUndoRunData* style, const BaseUndoRunData* paragraph);
//   static int BaselineDirection(const BaseUndoRunData* style, const BaseUndoRunData* paragraph);
// The text model declares TextModelIterator as the instance over itself.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "TXKBaseUndoRun.h"
#include "TXKException.h"
#include "TXKPlainCopy.h"
#include "TXKRange.h"
#include "TXKRunData.h"
#include "TXKUndoChunkArray.h"

// A walk leaves its chunk or run about once in a hundred steps: telling the
// compiler so keeps the walk's values in registers and the slow paths' in
// memory. Each test of a fast path is marked on its own, so the compiler
// lays the walk out as one straight run.
#if defined(__GNUC__)
#define TXK_WALK_RARELY(condition) __builtin_expect_with_probability(static_cast<bool>(condition), true, 0.01)
#define TXK_WALK_MOSTLY(condition) __builtin_expect_with_probability(static_cast<bool>(condition), true, 0.99)
#else
#define TXK_WALK_MOSTLY(condition) (condition)
#define TXK_WALK_RARELY(condition) (condition)
#endif

namespace TXK {

// A manual-kern record: the value and whether it was set by hand.
struct KernRecord {
  std::int32_t value = 0;
  bool manual = false;
};

template <class Model>
class BasicTextModelIterator {
public:
  using CharPosition = UndoChunkArrayIterator<unsigned short, 128>;

  BasicTextModelIterator() = default;
  BasicTextModelIterator(Model* model, std::int32_t position) { Reset(position, model); }

  void Reset(std::int32_t position, Model* model) {
    model_ = model;
    text_ = model ? model->Characters().PositionAt(position) : CharPosition();
    // The walk's caches come whole from a call, as from the walk's slow
    // path, so a walking loop does not keep their fields in registers.
    const Started start = Start(model ? &model->Characters() : nullptr, text_.hint);
    textCache_ = start.chars;
    style_ = start.style;
    paragraph_ = kern_ = glyph_ = RunCache();
    // No bounds yet: the walk has none.
    bound_ = kNoBound;
  }

  // Takes the other's walk state but for what only spares lookups at its
  // end: the paragraph run cache's node window and the kern and glyph run
  // caches, into an iterator without a model, where those are as made: only
  // a lookup through a model fills them, and an iterator gets a model only
  // through Reset, which empties them, or a whole copy. This iterator then
  // answers every ask as a whole copy would; it looks those runs up on the
  // first ask, and the paragraph run's node again only when it steps past
  // that run. A box's fresh iterator takes the caller's walk so, without
  // writing those 184 bytes.
  void TakeWalkStateWithoutSpares(const BasicTextModelIterator& other) {
    assert(!model_ && paragraph_.nodeBase == 0 && paragraph_.nodeFirst == 0 && paragraph_.nodeEnd == 0 &&
           paragraph_.nodeChunk == -1 && kern_.IsEmpty() && glyph_.IsEmpty());
    CopyPlainBytes<WalkBytesWithoutSpares()>(this, &other);
  }
  // What that takes: the iterator's first bytes, up to the paragraph run
  // cache's node window.
  static constexpr std::size_t WalkBytesWithoutSpares() {
    static_assert(std::is_standard_layout_v<BasicTextModelIterator> &&
                  std::is_trivially_copyable_v<BasicTextModelIterator>);
    constexpr std::size_t walk = offsetof(BasicTextModelIterator, kern_);
    static_assert(offsetof(BasicTextModelIterator, glyph_) == walk + sizeof(RunCache) &&
                  sizeof(BasicTextModelIterator) == walk + 2 * sizeof(RunCache));
    static_assert(offsetof(BasicTextModelIterator, paragraph_) + sizeof(RunCache) == walk);
    // The node window closes a run cache.
    static_assert(offsetof(RunCache, nodeFirst) == offsetof(RunCache, nodeBase) + sizeof(std::uintptr_t) &&
                  offsetof(RunCache, nodeEnd) == offsetof(RunCache, nodeFirst) + sizeof(std::int32_t) &&
                  offsetof(RunCache, nodeChunk) == offsetof(RunCache, nodeEnd) + sizeof(std::int32_t) &&
                  sizeof(RunCache) - offsetof(RunCache, nodeChunk) <= 2 * sizeof(std::int32_t));
    return offsetof(BasicTextModelIterator, paragraph_) + offsetof(RunCache, nodeBase);
  }

  BasicTextModelIterator operator+(std::int32_t n) const { return BasicTextModelIterator(model_, Position() + n); }
  BasicTextModelIterator operator-(std::int32_t n) const { return BasicTextModelIterator(model_, Position() - n); }

  Model* GetModel() const { return model_; }
  std::int32_t Position() const { return text_.index; }
  // The length is read again only after the characters changed, so a walk
  // tests for its end without going into the chunk array.
  std::int32_t TextLength() const {
    if (TXK_WALK_RARELY(textCache_.serial != *textCache_.source)) {
      textCache_ = Reloaded(model_->Characters(), textCache_.hint);
      Rewindow();
    }
    return textCache_.length;
  }

  void SetPosition(std::int32_t p) { MoveTo(p < 0 ? 0 : std::min(p, TextLength())); }
  // Testing this position, as NotAtEnd and GetCharacter did before it,
  // lets the compiler share the test.
  void Next() {
    if (InWalk(text_.index)) {
      ++text_.index;
      return;
    }
    const std::int32_t to = WalkSlowly(kAskNext);
    // The wrap to 0 is a move back: the other kinds' bounds go too.
    if (to < text_.index) paragraph_.end = kern_.end = glyph_.end = kNoEnd;
    text_.index = to;
  }
  void Advance(std::int32_t n) {
    const std::int64_t from = AtEnd() && n > 0 ? -1 : text_.index;
    std::int64_t to = from + n;
    if (to < 0 || to > TextLength()) to = TextLength();
    MoveTo(static_cast<std::int32_t>(to));
  }

  bool IsAtStart() const { return text_.index == 0; }
  bool AtEnd() const { return text_.index == TextLength(); }
  // Inside the walk's bound the text goes on: the walk needs no length.
  bool NotAtEnd() const { return InWalk(text_.index) || WalkSlowly(kAskEnd) != 0; }
  bool IsAtLastCharacter() const { return text_.index + 1 == TextLength(); }
  bool NotAtLastCharacter() const { return !IsAtLastCharacter(); }

  bool operator==(const BasicTextModelIterator& other) const {
    SameModel(other, 271);
    return text_.index == other.text_.index;
  }
  bool operator!=(const BasicTextModelIterator& other) const { return !(*this == other); }
  bool operator<(const BasicTextModelIterator& other) const {
    SameModel(other, 292);
    return text_.index < other.text_.index;
  }
  std::int32_t Distance(const BasicTextModelIterator& other) const {
    SameModel(other, 334);
    return text_.index - other.text_.index;
  }

  // The chunk of characters last read: a hint for a reader of the same
  // text, which may hand back its own (a hint is checked before use).
  std::int32_t ChunkHint() const { return textCache_.hint; }
  void SetChunkHint(std::int32_t hint) const { textCache_.hint = hint; }
  // The trusted window of characters from the position on, for a reader of
  // the same text: the units [Position(), end) at elements; false when the
  // window does not hold the position.
  bool WindowFromPosition(const unsigned short*& elements, std::int32_t& end) const {
    if (!model_ || !InWindow()) return false;
    elements = &reinterpret_cast<const unsigned short*>(textCache_.base)[text_.index];
    end = textCache_.end;
    return true;
  }
  // Takes a reader's window [first, last) of these characters, read at
  // their current serial, and its chunk hint. A window starting above the
  // position is not taken: the caches never hold a start above it.
  void AdoptWindow(const unsigned short* elements, std::int32_t first, std::int32_t last, std::int32_t hint) const {
    textCache_.hint = hint;
    if (!model_ || !elements || last <= first || first > text_.index || textCache_.serial != *textCache_.source) return;
    textCache_.base =
        reinterpret_cast<std::uintptr_t>(elements) - static_cast<std::uintptr_t>(first) * sizeof(unsigned short);
    textCache_.end = last;
    textCache_.chunk = -1;
    Rewindow();
  }

  // Cache syncing.
  void SyncStyleRunCache() {
    style_ = Synced(style_, model_->StyleRuns(), text_.index, true);
    Rewindow();
  }
  void SyncParagraphRunCache() {
    // A box build syncs at every box, mostly inside the run the bounds
    // hold: only the position moves, as in Synced, without the call.
    if (TXK_WALK_MOSTLY(paragraph_.at.array && paragraph_.Holds(text_.index) &&
                        paragraph_.serial == *paragraph_.source)) {
      paragraph_.at.position = text_.index;
      return;
    }
    paragraph_ = Synced(paragraph_, model_->ParagraphRuns(), text_.index, true);
  }
  void SyncKernRunCache() { kern_ = Synced(kern_, model_->KernRuns(), text_.index, false); }
  void SyncFourthRunCache() { glyph_ = Synced(glyph_, model_->GlyphRuns(), text_.index, false); }

  unsigned short GetCharacter() {
    const std::int32_t i = text_.index;
    if (InWalk(i))
      return *reinterpret_cast<const unsigned short*>(bound_.base +
                                                      static_cast<std::uintptr_t>(i) * sizeof(unsigned short));
    return static_cast<unsigned short>(WalkSlowly(kAskCharacter));
  }

  // The run covering the position, per kind (index, and its data).
  std::int32_t StyleRun() {
    if (InWalk(text_.index) && TXK_WALK_MOSTLY(bound_.hint >= 0)) return bound_.hint;
    return WalkSlowly(kAskStyle);
  }
  std::int32_t ParagraphRun() { return RunOf(paragraph_, model_->ParagraphRuns(), true); }
  std::int32_t KernRun() { return RunOf(kern_, model_->KernRuns(), false); }
  std::int32_t GlyphRun() { return RunOf(glyph_, model_->GlyphRuns(), false); }
  const BaseUndoRunData* StyleData() {
    const BaseUndoRunData* data = CachedDataOf(style_, model_->StyleRuns(), true);
    Rewindow();
    return data;
  }
  const BaseUndoRunData* ParagraphData() { return CachedDataOf(paragraph_, model_->ParagraphRuns(), true); }

  // The sheets of the runs at the position, for run data of the sheet
  // kinds (the engine's: GetStyleSheet, GetParagraphSheet).
  template <class Sheet>
  ConstAutoResource<Sheet> StyleSheetAs() {
    const auto* data = RunDataOfKind<BasicStyleRunData<Sheet>>(StyleData());
    return data ? data->sheet : ConstAutoResource<Sheet>();
  }
  template <class Sheet>
  ConstAutoResource<Sheet> ParagraphSheetAs() {
    const auto* data = RunDataOfKind<BasicParagraphRunData<Sheet>>(ParagraphData());
    return data ? data->sheet : ConstAutoResource<Sheet>();
  }
  ConstAutoResource<StyleSheet> GetStyleSheet() { return StyleSheetAs<StyleSheet>(); }
  ConstAutoResource<ParagraphSheet> GetParagraphSheet() { return ParagraphSheetAs<ParagraphSheet>(); }
  decltype(auto) GetStorySheet() const { return model_->StorySheet(); }
  decltype(auto) ModelOwner() const { return model_->Owner(); }

  // Wari-chu and cross-direction boundaries for the line composer. The
  // second byte of flags asks about baseline direction 3 too, unless the
  // first byte is set.
  bool DiffersForComposition(const BaseUndoRunData* style, const BaseUndoRunData* paragraph, std::int32_t flags) {
    const BaseUndoRunData* ownStyle = StyleData();
    const BaseUndoRunData* ownParagraph = ParagraphData();
    if (Model::WariChu(ownStyle, ownParagraph) != Model::WariChu(style, paragraph)) return true;
    if (((flags >> 8) & 0xFF) != 0 && (flags & 0xFF) == 0)
      return (Model::BaselineDirection(ownStyle, ownParagraph) == 3) !=
             (Model::BaselineDirection(style, paragraph) == 3);
    return false;
  }
  bool IsWariChuOrCross(bool skipDirection) {
    const BaseUndoRunData* style = StyleData();
    const BaseUndoRunData* paragraph = ParagraphData();
    if (Model::WariChu(style, paragraph)) return true;
    return !skipDirection && Model::BaselineDirection(style, paragraph) == 3;
  }
  bool DiffersForCompositionFrom(BasicTextModelIterator& other, std::int32_t flags) {
    return DiffersForComposition(other.StyleData(), other.ParagraphData(), flags);
  }
  bool DiffersForCompositionWithDirection(BasicTextModelIterator& other, std::int32_t flags) {
    return DiffersForComposition(other.StyleData(), other.ParagraphData(), (flags & ~0xFF00) | 0x100);
  }

  ExclusiveRange<std::int32_t> ParagraphBounds() {
    BaseUndoRun& runs = model_->ParagraphRuns();
    const std::int32_t r = ParagraphRun();
    return ExclusiveRange<std::int32_t>{runs.RunStart(r), RunEnd(runs, r), false};
  }

  bool ParagraphStartsWithoutReturn() {
    const std::int32_t r = ParagraphRun();
    if (r <= 0) return false;
    const std::int32_t start = model_->ParagraphRuns().RunStart(r);
    return model_->Characters().At(start - 1) != 0x000D;
  }

  // (kind, value): kind 0 with the value of a manual kern, else the style's
  // auto-kern kind with value 0.
  std::pair<std::int32_t, std::int32_t> KernBefore() {
    BasicTextModelIterator before = *this;
    before.SetPosition(Position() - 1);
    const KernRecord record =
        Position() == 0 ? model_->DefaultKern() : Model::KernOf(DataOf(model_->KernRuns(), before.KernRun()));
    if (record.manual) return {0, record.value};
    return {Model::AutoKern(before.StyleData(), before.ParagraphData()), 0};
  }

  std::int32_t NextRunBoundary(std::int32_t mode) {
    const std::int32_t e = CachedRunEnd(style_, model_->StyleRuns(), true);
    Rewindow();
    BaseUndoRun& paragraphs = model_->ParagraphRuns();
    if (mode == 1) return std::min(e, CachedRunEnd(paragraph_, paragraphs, true));
    const std::int32_t first = ParagraphRun();
    if (first >= paragraphs.RunCount()) return e;
    const BaseUndoRunData* sheet = paragraphs.RunData(first).Get();
    for (std::int32_t r = first + 1; r < paragraphs.RunCount() && paragraphs.RunStart(r) < e; ++r)
      if (!Model::SameParagraphData(sheet, paragraphs.RunData(r).Get())) return std::min(e, paragraphs.RunStart(r));
    return e;
  }

  void MoveToRunEnd(std::int32_t mode) {
    const std::int32_t boundary = NotAtEnd() ? NextRunBoundary(mode) : -1;
    MoveTo(boundary >= 0 ? std::min(TextLength(), boundary) : 0);
  }

  void MoveToParagraphEnd() {
    SyncParagraphRunCache();
    BaseUndoRun& runs = model_->ParagraphRuns();
    const std::int32_t end = paragraph_.at.position != runs.TotalLength() ? RunEnd(runs, ParagraphRun()) : -1;
    MoveTo(end >= 0 ? std::min(TextLength(), end) : 0);
  }

  void MoveToNextChange(std::int32_t mode) {
    SyncStyleRunCache();
    if (style_.at.position == model_->StyleRuns().TotalLength()) {
      MoveTo(0);
      return;
    }
    std::int32_t h = NextRunBoundary(mode);
    h = std::min(h, RunEnd(model_->ParagraphRuns(), ParagraphRun()));
    h = std::min(h, RunEnd(model_->GlyphRuns(), GlyphRun()));
    BaseUndoRun& kerns = model_->KernRuns();
    const std::int32_t k = KernRun();
    if (Position() != 0) {
      h = std::min(h, RunEnd(kerns, k));
    } else {
      const KernRecord first = Model::KernOf(DataOf(kerns, k));
      const KernRecord fallback = model_->DefaultKern();
      if (first.manual != fallback.manual || (first.manual && first.value != fallback.value))
        h = 1;
      else
        h = std::min(h, RunEnd(kerns, k));
    }
    if (Position() >= h)
      Next();
    else
      MoveTo(h >= 0 ? std::min(TextLength(), h) : 0);
  }

private:
  // Whether the position lies in the trusted window of characters, which
  // ends at or before the text.
  bool InWindow() const { return InWindow(text_.index); }
  bool InWindow(std::int32_t i) const { return textCache_.serial == *textCache_.source && textCache_.Holds(i); }
  // The walk's window: below its end the characters' window holds, and the
  // style run's bounds too when the bound has a style run, trusted while
  // neither serial changed (every change of either cache passes Rewindow or
  // the walk's slow path). Serials only grow, so their sum is unchanged only
  // while both are: one test serves every ask.
  bool InWalk(std::int32_t i) const {
    return TXK_WALK_MOSTLY(i < bound_.end) &&
           TXK_WALK_MOSTLY(*bound_.textSource + *bound_.styleSource == bound_.serials);
  }
  // Inline: a box build takes a reader's window at every box.
  [[gnu::always_inline]] void Rewindow() const { bound_ = BoundOf(textCache_, style_, text_.index); }
  // Every move but a step forward passes here: a move back drops the bounds
  // the caches hold, whose starts could then lie above the position.
  void MoveTo(std::int32_t p) {
    if (p < text_.index) [[unlikely]]
      DropBounds();
    text_.index = p;
  }
  void DropBounds() {
    textCache_.end = kNoEnd;
    style_.end = paragraph_.end = kern_.end = glyph_.end = kNoEnd;
    bound_.end = kNoEnd;
  }
  void SameModel(const BasicTextModelIterator& other, std::int32_t line) const {
    if (model_ != other.model_) throw ApplesAndOrangesException("txklib/source/TXKTextModelIterator", line);
  }
  // An end below every position: no bounds to trust.
  static constexpr std::int32_t kNoEnd = INT32_MIN;
  // One kind's cache: the run position, and the bounds [first, first +
  // size) of the run it last found with the serial they were read at (size
  // 0: no bounds; the source is set with the first bounds). The walk tests
  // only end, the bounds' end while they are trusted and kNoEnd otherwise.
  struct RunCache {
    RunPosition at;
    std::int32_t first = 0;
    std::uint32_t size = 0;
    std::int32_t end = kNoEnd;
    // The node chunk of that run, a hint for the next node lookup. Beside
    // the bounds, where it fills what would be padding: every box holds a
    // copy of the iterator, so its size is what a box's build writes.
    std::int32_t nodeHint = -1;
    std::uint64_t serial = 0;
    const std::uint64_t* source = nullptr;
    // The run's data, read with the bounds (valid while they are).
    const BaseUndoRunData* data = nullptr;
    // The nodes [nodeFirst, nodeEnd) of one node chunk, nodeChunk, read at
    // serial (node i at nodeBase + i nodes), so a walk steps from run to run
    // without a lookup; nodeChunk -1: none.
    std::uintptr_t nodeBase = 0;
    std::int32_t nodeFirst = 0;
    std::int32_t nodeEnd = 0;
    std::int32_t nodeChunk = -1;
    bool Holds(std::int32_t i) const { return i < end; }
    // As made: nothing read yet.
    bool IsEmpty() const {
      const RunCache empty;
      return at.array == empty.at.array && at.position == empty.at.position && at.hint == empty.at.hint &&
             first == empty.first && size == empty.size && end == empty.end && nodeHint == empty.nodeHint &&
             serial == empty.serial && source == empty.source && data == empty.data && nodeBase == empty.nodeBase &&
             nodeFirst == empty.nodeFirst && nodeEnd == empty.nodeEnd && nodeChunk == empty.nodeChunk;
    }
  };

  std::int32_t RunOf(RunCache& cache, BaseUndoRun& runs, bool kept) {
    const std::int32_t i = text_.index;
    // Inside the cached bounds the run is known; the position is brought up
    // only when the run is looked up again or the cache is synced.
    if (TXK_WALK_RARELY(!cache.Holds(i) || cache.serial != *cache.source)) cache = Found(cache, runs, i, kept);
    return cache.at.hint;
  }
  // The end of the run at the position: the bounds' end while they hold.
  std::int32_t CachedRunEnd(RunCache& cache, BaseUndoRun& runs, bool kept) {
    const std::int32_t r = RunOf(cache, runs, kept);
    return cache.size != 0 ? cache.end : RunEnd(runs, r);
  }
  // The data of the run at the position: the one read with the bounds, so
  // a walk inside one run does not look the run up again.
  const BaseUndoRunData* CachedDataOf(RunCache& cache, BaseUndoRun& runs, bool kept) {
    const std::int32_t r = RunOf(cache, runs, kept);
    return cache.size != 0 ? cache.data : DataOf(runs, r);
  }

  // Brings the position up to the iterator's: a kept position moves (and
  // must lie within the array), any other is made again. The hint is then
  // only an estimate, so the bounds go.
  [[gnu::noinline]] static RunCache Synced(RunCache cache, BaseUndoRun& runs, std::int32_t index, bool kept) {
    // Trusted bounds that hold the position already name its run: only
    // the position moves (a walk syncs at every box).
    if (kept && cache.at.array && cache.Holds(index) && cache.serial == *cache.source) {
      cache.at.position = index;
      return cache;
    }
    if (kept && cache.at.array) {
      if (index < 0 || index > cache.at.array->TotalLength())
        throw BoundaryException("txklib/source/TXKBaseUndoRun", 583);
      cache.at.position = index;
    } else {
      cache.at = runs.PositionAt(std::clamp(index, 0, runs.TotalLength()));
    }
    cache.at.array->EstimateRunIndex(cache.at);
    cache.size = 0;
    cache.end = kNoEnd;
    return cache;
  }

  // A walk that steps out of a run lands in the next one, which starts at
  // the old end: its node alone gives the new bounds and data. False when
  // the position is not that end or the next run has no length or is none.
  static bool SteppedOn(RunCache& cache, std::int32_t index) {
    if (!Steps(cache, index)) return false;
    const std::int32_t next = cache.at.hint + 1;
    const BaseUndoRun& array = *cache.at.array;
    if (next >= array.RunCount()) return false;
    const UndoRunNode& node = NodeAt(cache, array.Nodes(), next);
    // A run of no length is not the run at its start: look it up.
    if (node.length <= 0) return false;
    cache.at.position = index;
    cache.at.hint = next;
    cache.first = index;
    cache.size = static_cast<std::uint32_t>(node.length);
    cache.end = index + node.length;
    cache.data = node.data.Get();
    return true;
  }
  static bool Steps(const RunCache& cache, std::int32_t index) {
    return cache.size != 0 && static_cast<std::uint32_t>(index - cache.first) == cache.size &&
           cache.serial == *cache.source;
  }

  // The run at the position, synced first if the iterator moved since the
  // last query, and its bounds.
  [[gnu::noinline]] static RunCache Found(RunCache cache, BaseUndoRun& runs, std::int32_t index, bool kept) {
    if (Steps(cache, index)) {
      if (SteppedOn(cache, index)) return cache;
      cache.at.position = index;
      ++cache.at.hint;
    } else if (!cache.at.array || cache.at.position != index) {
      cache = Synced(cache, runs, index, kept);
    }
    auto* array = const_cast<BaseUndoRun*>(cache.at.array);
    cache.at.hint = array->RunIndexAt(cache.at.position, cache.at.hint);
    // The nodes may have changed since the window was read.
    cache.nodeChunk = -1;
    cache.nodeFirst = cache.nodeEnd = 0;
    if (cache.at.hint < array->RunCount()) {
      const UndoRunNode& node = NodeAt(cache, array->Nodes(), cache.at.hint);
      cache.first = array->RunStart(cache.at.hint);
      cache.size = static_cast<std::uint32_t>(node.length);
      cache.data = node.data.Get();
    } else {
      cache.first = 0;
      cache.size = 0;
      cache.data = nullptr;
    }
    cache.end = cache.size != 0 ? cache.first + static_cast<std::int32_t>(cache.size) : kNoEnd;
    cache.serial = array->Serial();
    cache.source = array->SerialSource();
    return cache;
  }

  // Node i of the run array, through the cache's node window, which steps on
  // to the next node chunk or is read again when it does not hold i.
  static const UndoRunNode& NodeAt(RunCache& cache, const UndoChunkArray<UndoRunNode, 4>& nodes, std::int32_t i) {
    if (i < cache.nodeFirst || i >= cache.nodeEnd) {
      std::int32_t first = i;
      std::int32_t last = 0;
      const UndoRunNode* elements = nullptr;
      if (cache.nodeChunk >= 0 && i == cache.nodeEnd)
        elements = nodes.WindowAfter(cache.nodeChunk, NodeAddress(cache, i), i, &last);
      if (elements && last > i) {
        cache.nodeHint = ++cache.nodeChunk;
      } else {
        elements = nodes.Window(i, &cache.nodeHint, &first, &last);
        cache.nodeChunk = cache.nodeHint;
      }
      cache.nodeBase =
          reinterpret_cast<std::uintptr_t>(elements) - static_cast<std::uintptr_t>(first) * sizeof(UndoRunNode);
      cache.nodeFirst = first;
      cache.nodeEnd = last;
    }
    return *NodeAddress(cache, i);
  }
  static const UndoRunNode* NodeAddress(const RunCache& cache, std::int32_t i) {
    return reinterpret_cast<const UndoRunNode*>(cache.nodeBase + static_cast<std::uintptr_t>(i) * sizeof(UndoRunNode));
  }

  static std::int32_t RunEnd(BaseUndoRun& runs, std::int32_t r) {
    return r + 1 < runs.RunCount() ? runs.RunStart(r + 1) : runs.TotalLength();
  }
  static const BaseUndoRunData* DataOf(BaseUndoRun& runs, std::int32_t r) {
    return r >= 0 && r < runs.RunCount() ? runs.RunData(r).Get() : nullptr;
  }

  using Characters = UndoChunkArray<unsigned short, 128>;
  // What the iterator last read of the characters: their length and the
  // elements of one chunk as a window [first, end) with the chunk hint,
  // trusted while the characters' serial is unchanged (end kNoEnd: no
  // window). An iterator without a model reads a serial that never changes.
  static constexpr std::uint64_t kNoSerial = 0;
  // No two 32-bit fields side by side, so the compiler keeps each in a
  // register of its own rather than packing pairs into vector registers.
  struct TextCache {
    const std::uint64_t* source = &kNoSerial;
    std::int32_t length = 0;
    std::uint64_t serial = 0;
    std::int32_t end = kNoEnd;
    // Where the unit at index 0 would lie if the window's buffer held the
    // whole text: the unit at i is at base + 2i (one add in the walk).
    std::uintptr_t base = 0;
    std::int32_t hint = -1;
    // The chunk whose whole window is held (-1: none or part of one).
    std::int32_t chunk = -1;
    bool Holds(std::int32_t i) const { return i < end; }
    unsigned short At(std::int32_t i) const { return *Address(i); }
    const unsigned short* Address(std::int32_t i) const {
      return reinterpret_cast<const unsigned short*>(base + static_cast<std::uintptr_t>(i) * sizeof(unsigned short));
    }
  };
  struct Started {
    TextCache chars;
    RunCache style;
  };
  [[gnu::noinline]] static Started Start(const Characters* characters, std::int32_t hint) {
    Started start;
    if (characters) start.chars = Reloaded(*characters, hint);
    return start;
  }
  [[gnu::noinline]] static TextCache Reloaded(const Characters& characters, std::int32_t hint = -1) {
    TextCache cache;
    cache.source = characters.SerialSource();
    cache.serial = characters.Serial();
    cache.length = characters.Count();
    cache.hint = hint;
    return cache;
  }
  // The window of the chunk holding index, read in place (index within the
  // text, read at the characters' serial).
  static void Window(const Characters& characters, TextCache& cache, std::int32_t index) {
    std::int32_t first = 0;
    std::int32_t last = 0;
    // A walk that steps out of a whole chunk's window starts the next one.
    const unsigned short* elements = nullptr;
    if (cache.chunk >= 0 && index == cache.end)
      elements = characters.WindowAfter(cache.chunk, cache.Address(index), index, &last);
    if (elements && last > index) {
      first = index;
      cache.hint = ++cache.chunk;
    } else {
      elements = characters.Window(index, &cache.hint, &first, &last);
      cache.chunk = cache.hint;
    }
    cache.base =
        reinterpret_cast<std::uintptr_t>(elements) - static_cast<std::uintptr_t>(first) * sizeof(unsigned short);
    cache.end = last > first ? last : kNoEnd;
    if (cache.end == kNoEnd) cache.chunk = -1;
  }

  // What the walk's fast path reads, taken from the character and style
  // caches: the end of the characters' window, lowered to the style run's
  // end when the style run's bounds hold the position (hint the run, else
  // -1: a walk that never asked a style run, or has left its bounds, is
  // not held at the style runs' ends), the serials' sources and the sum of
  // the two serials the caches were read at, and the characters' base.
  // Kept apart from the caches, so a walking loop holds these in registers
  // and hands the caches to the slow path whole. No member initializers:
  // the slow path's record leaves it unset until the call fills it.
  struct WalkBound {
    std::int32_t end;
    const std::uint64_t* textSource;
    const std::uint64_t* styleSource;
    std::uint64_t serials;
    std::uintptr_t base;
    std::int32_t hint;
  };
  // No bound: no position lies below the ends, so the sources are never read.
  static constexpr WalkBound kNoBound{kNoEnd, nullptr, nullptr, 0, 0, -1};
  [[gnu::always_inline]] static WalkBound BoundOf(const TextCache& chars, const RunCache& style, std::int32_t index) {
    WalkBound bound;
    const bool styled = style.Holds(index);
    bound.end = styled ? std::min(chars.end, style.end) : chars.end;
    bound.textSource = chars.source;
    // No style bounds, no source.
    bound.styleSource = style.source ? style.source : &kNoSerial;
    bound.serials = chars.serial + style.serial;
    bound.base = chars.base;
    bound.hint = styled ? style.at.hint : -1;
    return bound;
  }

  // The asks' slow path, one call for any ask: the characters read again
  // after an edit and windowed at the position, the style run looked up when
  // asked for, and the bound taken again. Whatever the ask, a walk at the
  // end of the style run whose bounds it holds steps on to the next run when
  // that run's node alone gives it (no lookup, nothing the run array keeps
  // changes), so a walk asking characters and styles makes one call a run. The caches are copied whole into a local
  // record and back, and the position too, so no value of the walk lives across the call and a walking loop keeps its
  // own values in registers; the iterator itself never has its address taken (always_inline: a call taking it would
  // keep a walking iterator in memory).
  enum Ask : std::int32_t { kAskEnd, kAskCharacter, kAskStyle, kAskNext };
  struct Walked {
    TextCache chars;
    RunCache style;
    WalkBound bound;
    // NotAtEnd's answer, the character, the style run or the next position.
    std::int32_t answer;
    // The position, handed back too so that it does not live across the
    // call either.
    std::int32_t index;
  };
  [[gnu::always_inline]] std::int32_t WalkSlowly(Ask ask) const {
    Walked walked;
    walked.chars = textCache_;
    walked.style = style_;
    walked.index = text_.index;
    Walk(walked, model_, ask);
    textCache_ = walked.chars;
    style_ = walked.style;
    bound_ = walked.bound;
    text_.index = walked.index;
    return walked.answer;
  }
  [[gnu::noinline]] static void Walk(Walked& walked, Model* model, Ask ask) {
    // In place: the caller copies the caches in and out whole.
    TextCache& chars = walked.chars;
    RunCache& style = walked.style;
    const std::int32_t index = walked.index;
    // An iterator without a model reads a serial that never changes and has
    // no text to window.
    if (chars.serial != *chars.source) chars = Reloaded(model->Characters(), chars.hint);
    if (!chars.Holds(index) && index >= 0 && index < chars.length) Window(model->Characters(), chars, index);
    if (ask == kAskStyle) {
      if ((!style.Holds(index) || style.serial != *style.source) && !SteppedOn(style, index))
        style = Found(style, model->StyleRuns(), index, true);
    } else {
      SteppedOn(style, index);
    }
    switch (ask) {
      case kAskEnd: walked.answer = index != chars.length; break;
      case kAskCharacter:
        // The end of the text holds no character.
        walked.answer = chars.Holds(index) ? chars.At(index) : 0;
        break;
      case kAskStyle: walked.answer = style.at.hint; break;
      case kAskNext:
        walked.answer = index + 1;
        if (!chars.Holds(index) && index == chars.length) {
          walked.answer = 0;
          // A move back: no bounds start above the position.
          if (index > 0) chars.end = style.end = kNoEnd;
        }
        break;
    }
    walked.bound = BoundOf(chars, style, index);
  }

  // Mutable with the caches: the asks' slow path hands back the position,
  // the bound and the style cache, also for NotAtEnd.
  mutable CharPosition text_;
  mutable WalkBound bound_ = kNoBound;
  Model* model_ = nullptr;
  mutable TextCache textCache_;
  mutable RunCache style_;
  RunCache paragraph_;
  RunCache kern_;
  RunCache glyph_;
};

template <class Model>
struct BasicTextModelRange {
  BasicTextModelRange() = default;
  BasicTextModelRange(const BasicTextModelIterator<Model>& b, const BasicTextModelIterator<Model>& e)
      : begin(b), end(e) {}
  std::int32_t Length() const { return end.Distance(begin); }
  Model* GetModel() const { return begin.GetModel(); }
  RunRange<UndoChunkArrayIterator<unsigned short, 128>> ToRunRange() const {
    return GetModel()->Characters().RangeAt(begin.Position(), Length());
  }
  // The begin and end character indices, the flag cleared.
  ExclusiveRange<std::int32_t> ToIndexRange() const { return {begin.Position(), end.Position(), false}; }

  BasicTextModelIterator<Model> begin;
  BasicTextModelIterator<Model> end;
  bool flag = false;
};

}  // namespace TXK
