// An undoable array for long sequences: elements cut into chunks of at most
// N, each chunk an undoable value and the chunk list one more, so an edit
// copies only the chunks it touches. Chunk starts are trusted only up to the
// valid-starts index and brought up to date as lookups need them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "TXKArray.h"
#include "TXKUndoObject.h"

namespace TXK {

template <class T, int N>
struct UndoChunk {
  std::int32_t start = 0;
  StaticArray<T, N> elements;
};

template <class T, int N>
class UndoChunkArray;

// The array's position type: the array, an element index (the element count
// is the end) and a chunk hint (-1 for none).
template <class T, int N>
struct UndoChunkArrayIterator {
  const UndoChunkArray<T, N>* array = nullptr;
  std::int32_t index = -1;
  std::int32_t hint = -1;
  void Clear() { *this = UndoChunkArrayIterator(); }
};

template <class Position>
struct RunRange {
  Position begin;
  Position end;
  bool flag = false;
};

template <class T, int N>
class UndoChunkArray : public MUndoContainer {
  // The members' history operations tell the array that its values moved
  // under it, so the start index is rebuilt and cached windows dropped.
  template <class Base>
  class Tracked : public Base {
  public:
    template <class... A>
    Tracked(UndoChunkArray* owner, A&&... args) : Base(std::forward<A>(args)...), owner_(owner) {}
    void UndoStep() override {
      Base::UndoStep();
      owner_->HistoryMoved();
    }
    std::int32_t RedoStep() override {
      const std::int32_t r = Base::RedoStep();
      owner_->HistoryMoved();
      return r;
    }
    // Appended versions may move the current one's storage.
    void RestoreStash(std::int32_t key) override {
      Base::RestoreStash(key);
      ++owner_->serial_;
    }
    void Purge(const std::int32_t range[2]) override {
      Base::Purge(range);
      owner_->HistoryMoved();
    }

  private:
    UndoChunkArray* owner_;
  };

public:
  using Chunk = UndoChunk<T, N>;
  using ChunkHandle = AutoUndoObject<Chunk>;
  using ChunkList = StaticArray<ChunkHandle, 1>;
  using Position = UndoChunkArrayIterator<T, N>;

  explicit UndoChunkArray(const AutoPtr<UndoContext>& context, std::int32_t parameter = 0)
      : parameter_(parameter == 0 ? 1 : parameter),
        list_(this, ChunkList(), context, parameter_),
        count_(this, 0, context, parameter_),
        valid_(this, 0, context, parameter_) {}
  UndoChunkArray(const UndoChunkArray&) = delete;
  UndoChunkArray& operator=(const UndoChunkArray&) = delete;

  void CollectUndoObjects(Array<BaseUndoObject*>& out) const override {
    out.Append(const_cast<UndoObject<std::int32_t>*>(static_cast<const UndoObject<std::int32_t>*>(&count_)));
    out.Append(const_cast<UndoObject<std::int32_t>*>(static_cast<const UndoObject<std::int32_t>*>(&valid_)));
    out.Append(
        const_cast<UncompressedUndoObject<ChunkList>*>(static_cast<const UncompressedUndoObject<ChunkList>*>(&list_)));
    const ChunkList& list = list_.Current();
    for (std::int32_t i = 0; i < list.Length(); ++i) out.Append(list[i].Get());
  }
  bool HasState() const override { return count_.HasState(); }

  UndoContext* Context() const { return count_.Context(); }

  std::int32_t Count() const { return count_.Current(); }
  std::int32_t ChunkCount() const { return list_.Current().Length(); }
  const ChunkHandle& ChunkAt(std::int32_t i) const { return list_.Current()[i]; }
  std::int32_t ValidStarts() const { return valid_.Current(); }
  // Whether the start index agrees with a walk over the chunks (for tests).
  bool CheckStartIndex() {
    EnsureIndex();
    std::int32_t s = 0;
    if ((std::int32_t)lengths_.size() != ChunkCount()) return false;
    for (std::int32_t i = 0; i < ChunkCount(); ++i) {
      if (lengths_[i] != ChunkValue(i).elements.Length()) return false;
      if (Start(i) != s) return false;
      s += lengths_[i];
    }
    return s == Count();
  }
  // Changes whenever an edit or a history step may have moved elements.
  std::uint64_t Serial() const { return serial_; }
  // Where the serial lives, for caches that test it at every step.
  const std::uint64_t* SerialSource() const { return &serial_; }
  // For an owner whose own view of the elements changed.
  void MarkChanged() { ++serial_; }

  Position PositionAt(std::int32_t index) const {
    const std::int32_t count = Count();
    index = std::clamp(index, 0, count);
    std::int32_t hint = 0;
    if (index != 0 && count != 0) {
      const std::int32_t average = count / ChunkCount();
      hint = average > 0 ? index / average : 0;
    }
    return Position{this, index, hint};
  }
  Position Begin() const { return PositionAt(0); }
  Position End() const { return Position{this, Count(), ChunkCount() - 1}; }
  RunRange<Position> RangeAt(std::int32_t start, std::int32_t count) const {
    return RunRange<Position>{PositionAt(start), PositionAt(start + count), false};
  }
  RunRange<Position> FullRange() const { return RunRange<Position>{Begin(), End(), false}; }

  // The element at index (below the count); the hint is brought up to date.
  const T& At(std::int32_t index, std::int32_t* hint = nullptr) const {
    auto* self = const_cast<UndoChunkArray*>(this);
    const std::int32_t c = self->ChunkIndexOf(index, true, hint ? *hint : -1);
    if (hint) *hint = c;
    return ChunkValue(c).elements[index - self->Start(c)];
  }
  T& WritableAt(std::int32_t index) {
    const std::int32_t c = ChunkIndexOf(index, true, -1);
    Chunk& chunk = WritableChunk(c);
    return chunk.elements[index - Start(c)];
  }

  // The elements of the chunk holding index, as a window [first, last) of
  // element indices over one buffer; valid while Serial() is unchanged.
  const T* Window(std::int32_t index, std::int32_t* hint, std::int32_t* first, std::int32_t* last) const {
    auto* self = const_cast<UndoChunkArray*>(this);
    const std::int32_t c = self->ChunkIndexOf(index, true, hint ? *hint : -1);
    if (hint) *hint = c;
    *first = self->Start(c);
    *last = *first + self->lengths_[c];
    return ChunkValue(c).elements.Elements();
  }
  // The window [first, last) of the chunk after chunk c, read at the
  // serial a window of chunk c was read at, that window ending at element
  // index first and at address end: a walk's step into the next chunk
  // without a lookup. Null when chunk c no longer ends there or is the last.
  const T* WindowAfter(std::int32_t c, const T* end, std::int32_t first, std::int32_t* last) const {
    if (indexStale_ || c < 0 || c + 1 >= static_cast<std::int32_t>(lengths_.size()) ||
        ChunkValue(c).elements.Elements() + lengths_[c] != end)
      return nullptr;
    *last = first + lengths_[c + 1];
    return ChunkValue(c + 1).elements.Elements();
  }

  // The elements [start, end) into out, a chunk at a time.
  void CopyOut(std::int32_t start, std::int32_t end, T* out) const {
    std::int32_t hint = -1;
    for (std::int32_t i = start; i < end;) {
      std::int32_t first = 0;
      std::int32_t last = 0;
      const T* window = Window(i, &hint, &first, &last);
      const std::int32_t take = std::min(last, end) - i;
      std::copy_n(window + (i - first), take, out);
      out += take;
      i += take;
    }
  }

  std::int32_t ChunkIndexOf(std::int32_t index, bool atIndex, std::int32_t hint) {
    EnsureIndex();
    const std::int32_t b = atIndex ? index : index - 1;
    if (b <= 0 || ChunkCount() == 0) return 0;
    const std::int32_t n = static_cast<std::int32_t>(lengths_.size());
    if (b >= Count()) return n - 1;
    if (hint >= 0 && hint < n) {
      const std::int32_t s = Start(hint);
      if (s <= b && b < s + lengths_[hint]) return hint;
      // A walk moves on to the next chunk.
      if (hint + 1 < n && b >= s + lengths_[hint] && b < s + lengths_[hint] + lengths_[hint + 1]) {
        Start(hint + 1);
        return hint + 1;
      }
    }
    return Find(b);
  }

  // Brings the stored chunk starts up to date (mode 1: as far as the chunk
  // holding element bound; mode 0: up to chunk bound).
  void UpdateChunkStarts(std::int32_t bound, std::int32_t mode) {
    if (Count() <= 0) return;
    const ChunkList& list = list_.Current();
    const std::int32_t last = list.Length() - 1;
    if (mode == 0) bound = std::min(bound, list.Length());
    // The valid-starts index is written once, after the walk: within one
    // revision that is the same version as writing it at every step.
    const std::int32_t from = ValidStarts();
    std::int32_t v = from;
    std::int32_t end = list[v]->Current().start + list[v]->Current().elements.Length();
    while (v < last && !(mode == 0 && v >= bound) && !(mode == 1 && end - 1 >= bound)) {
      UncompressedUndoObject<Chunk>& next = *list[v + 1];
      if (next.Current().start != end) next.Writable().start = end;
      ++v;
      end += next.Current().elements.Length();
    }
    if (v != from) valid_.Writable() = v;
  }

  // From outside (a chunk changed in place): the start index is rebuilt.
  void InvalidateChunkStarts(std::int32_t i) {
    LowerValidStarts(i);
    HistoryMoved();
  }
  void RaiseValidStarts(std::int32_t i) {
    if (ValidStarts() < i) valid_.Writable() = i;
  }

  void InsertChunk(std::int32_t i, std::int32_t start) {
    EnsureIndex();
    ChunkHandle handle = TakeSpare(start);
    if (!handle) {
      Chunk chunk;
      chunk.start = start;
      handle = ChunkHandle(new Tracked<UncompressedUndoObject<Chunk>>(this, chunk, count_.ContextHandle(), parameter_));
    }
    list_.Writable().Insert(i, handle);
    IndexChunkInserted(i);
    LowerValidStarts(i);
  }

  std::int32_t MakeRoom(std::int32_t index, std::int32_t count) {
    if (count <= 0) return 0;
    std::int32_t r;
    if (ChunkCount() == 0) {
      InsertChunk(0, 0);
      r = 0;
    } else {
      r = ChunkIndexOf(index, false, -1);
    }
    LowerValidStarts(r);
    const std::int32_t origin = index;
    std::int32_t k = Room(r, index, count);
    index += k;
    count -= k;
    if (count == 0) return r;
    if (k == 0 && index <= End(r) - 1) {
      if (index == Start(r))
        InsertChunk(r, index);
      else
        SplitChunkAt(r, index);
      if (End(r) <= index) {
        k = Room(r, index, count);
        index += k;
        count -= k;
      }
    }
    const std::int32_t h = r + 1 < ChunkCount() ? FreeRoom(r + 1) : 0;
    for (std::int32_t e = r + 1; count > 0; ++e) {
      if (count > h) InsertChunk(e, index);
      k = Room(e, index, count, index - origin);
      index += k;
      count -= k;
    }
    return r;
  }

  void SplitChunkAt(std::int32_t c, std::int32_t x) {
    EnsureIndex();
    if (x > End(c) - 1) return;
    // At most N - 1 elements lie past x, so one step moves them all.
    const std::int32_t next = c + 1;
    const std::int32_t moving = End(c) - x;
    if (!(next < ChunkCount() && moving <= FreeRoom(next))) InsertChunk(next, x);
    Chunk& from = WritableChunk(c);
    Chunk& to = WritableChunk(next);
    const std::int32_t offset = x - Start(c);
    to.elements.InsertElements(0, from.elements.Elements() + offset, moving);
    from.elements.RemoveRange(offset, offset + moving);
    IndexLength(c, -moving);
    IndexLength(next, moving);
    LowerValidStarts(c);
  }

  void InsertElements(std::int32_t index, const T* elements, std::int32_t n) {
    if (n <= 0) return;
    std::int32_t chunk = MakeRoom(index, n);
    std::int32_t done = 0;
    for (;; ++chunk) {
      const std::int32_t k = std::min(FreeRoom(chunk), n - done);
      if (k > 0) {
        const std::int32_t at = index - Start(chunk);
        Chunk& ch = WritableChunk(chunk);
        ch.elements.InsertElements(at, elements + done, k);
        IndexLength(chunk, k);
        index += k;
        done += k;
      }
      if (done == n) break;
    }
    count_.Writable() += n;
  }
  template <class Range>
  void InsertRange(std::int32_t index, Range range) {
    Array<T> copy;
    for (; !range.AtEnd(); range.Advance()) copy.Append(range.Current());
    InsertElements(index, copy.Elements(), copy.Length());
  }

  void InsertCopies(std::int32_t index, const T& element, std::int32_t count) {
    if (count <= 0) return;
    const T value = element;  // the element may live in a chunk that moves
    const std::int32_t total = count;
    std::int32_t chunk = MakeRoom(index, count);
    for (;; ++chunk) {
      const std::int32_t k = std::min(FreeRoom(chunk), count);
      if (k > 0) {
        const std::int32_t at = index - Start(chunk);
        Chunk& ch = WritableChunk(chunk);
        ch.elements.InsertCopies(at, &value, k);
        IndexLength(chunk, k);
        count -= k;
        index += k;
      }
      if (count == 0) break;
    }
    count_.Writable() += total;
  }

  void RemoveElements(std::int32_t begin, std::int32_t end) {
    if (begin >= end || ChunkCount() == 0) return;
    const std::int32_t c = ChunkIndexOf(begin, true, -1);
    std::int32_t i = c;
    std::int32_t d = begin;
    // The range is contiguous: past the first chunk it starts at offset 0.
    std::int32_t offset = begin - Start(c);
    while (d < end && i < ChunkCount()) {
      Chunk& ch = WritableChunk(i);
      const std::int32_t k = std::min(ch.elements.Length() - offset, end - d);
      ch.elements.RemoveRange(offset, offset + k);
      IndexLength(i, -k);
      if (ch.elements.Length() == 0) {
        KeepSpare(i);
        list_.Writable().RemoveRange(i, i + 1);
        IndexChunkRemoved(i);
      } else {
        ++i;
      }
      d += k;
      offset = 0;
    }
    count_.Writable() += begin - d;
    LowerValidStarts(c - 1);
    AbsorbNextChunk(c);
  }

  void AbsorbNextChunk(std::int32_t c) {
    if (c < 0 || c >= ChunkCount() - 1) return;
    EnsureIndex();
    const std::int32_t roomC = FreeRoom(c);
    const std::int32_t roomAfter = c + 2 < ChunkCount() ? FreeRoom(c + 2) : 0;
    const std::int32_t n = lengths_[c + 1];
    if (roomC + roomAfter < n) return;
    const Chunk& middle = ChunkValue(c + 1);
    const std::int32_t take = std::min(roomC, n);
    Chunk& first = WritableChunk(c);
    first.elements.InsertElements(first.elements.Length(), middle.elements.Elements(), take);
    IndexLength(c, take);
    if (n > take) {
      Chunk& after = WritableChunk(c + 2);
      after.elements.InsertElements(0, middle.elements.Elements() + take, n - take);
      IndexLength(c + 2, n - take);
    }
    IndexLength(c + 1, -n);
    list_.Writable().RemoveRange(c + 1, c + 2);
    IndexChunkRemoved(c + 1);
    LowerValidStarts(c);
  }

  void Clear(bool keepStorage) {
    if (Count() <= 0) return;
    ChunkList& list = list_.Writable();
    if (keepStorage)
      list.Resize(0);
    else
      list.FreeAll();
    LowerValidStarts(0);
    count_.Writable() = 0;
    HistoryMoved();
  }

  // The text storage's names for the same operations.
  std::int32_t OpenRoom(std::int32_t p, std::int32_t n) { return MakeRoom(p, n); }
  void SplitChunk(std::int32_t c, std::int32_t p) { SplitChunkAt(c, p); }
  void DeleteRange(std::int32_t start, std::int32_t end) { RemoveElements(start, end); }
  void MergeAround(std::int32_t i) { AbsorbNextChunk(i); }
  // The index is rebuilt at the next lookup, after the caller's change.
  ChunkList& WritableChunkList() {
    ChunkList& list = list_.Writable();
    HistoryMoved();
    return list;
  }
  // Mode 1 destroys the chunks in place; any other mode frees the list.
  void Clear(std::int32_t mode) { Clear(mode == 1); }

private:
  static constexpr std::int32_t kBlock = 64;

  // In a context that keeps no history (a disabled one never moves its
  // revision or registers its objects), an emptied chunk that nothing else
  // holds is kept for the next chunk made: its one version, set to the new
  // start, is what a new chunk's would be.
  bool KeepsNoHistory() const { return Context() && Context()->IsDisabled(); }
  void KeepSpare(std::int32_t i) {
    if (!spare_ && KeepsNoHistory() && list_.Current()[i].IsSoleHolder()) spare_ = list_.Current()[i];
  }
  ChunkHandle TakeSpare(std::int32_t start) {
    ChunkHandle handle;
    if (!spare_ || !KeepsNoHistory() || spare_->Current().elements.Length() != 0) return handle;
    handle = spare_;
    spare_ = ChunkHandle();
    handle->Writable().start = start;
    return handle;
  }

  const Chunk& ChunkValue(std::int32_t i) const { return list_.Current()[i]->Current(); }
  Chunk& WritableChunk(std::int32_t i) {
    ++serial_;
    return list_.Current()[i]->Writable();
  }
  std::int32_t FreeRoom(std::int32_t i) {
    EnsureIndex();
    return N - lengths_[i];
  }
  std::int32_t End(std::int32_t i) { return Start(i) + lengths_[i]; }
  // A chunk takes part of an insertion only at its end. While room is being
  // made, chunks after the first stand shift places on: the elements
  // planned for the chunks before them are not in yet.
  std::int32_t Room(std::int32_t c, std::int32_t x, std::int32_t k, std::int32_t shift = 0) {
    const std::int32_t free = FreeRoom(c);
    if (x == End(c) + shift) return std::min(free, k);
    return free >= k ? k : 0;
  }
  // Stored starts past the first chunk an edit touches are no longer
  // trusted; they are rewritten only by UpdateChunkStarts.
  void LowerValidStarts(std::int32_t i) {
    if (i < 0) {
      if (ChunkCount() > 0 && ChunkValue(0).start != 0) WritableChunk(0).start = 0;
      i = 0;
    }
    if (ValidStarts() > i) valid_.Writable() = i;
  }

  // ---- the start index: chunk lengths outside the history, with starts
  // per chunk (trusted up to startsValid_) and per block of kBlock chunks
  // (trusted up to blockValid_), so a lookup never walks the chunks.
  void HistoryMoved() {
    ++serial_;
    indexStale_ = true;
  }
  void EnsureIndex() {
    if (!indexStale_) return;
    const ChunkList& list = list_.Current();
    const std::int32_t n = list.Length();
    lengths_.resize(n);
    starts_.resize(n);
    blockSums_.assign((n + kBlock - 1) / kBlock, 0);
    blockStarts_.resize(blockSums_.size());
    for (std::int32_t i = 0; i < n; ++i) {
      lengths_[i] = list[i]->Current().elements.Length();
      blockSums_[i / kBlock] += lengths_[i];
    }
    startsValid_ = -1;
    blockValid_ = -1;
    indexStale_ = false;
  }
  std::int32_t BlockStart(std::int32_t k) {
    if (k > blockValid_) {
      std::int32_t j = blockValid_ + 1;
      if (j == 0) {
        blockStarts_[0] = 0;
        j = 1;
      }
      for (; j <= k; ++j) blockStarts_[j] = blockStarts_[j - 1] + blockSums_[j - 1];
      blockValid_ = k;
    }
    return blockStarts_[k];
  }
  void ExtendStarts(std::int32_t i) {
    std::int32_t j = startsValid_ + 1;
    if (j == 0) {
      starts_[0] = 0;
      j = 1;
    }
    for (; j <= i; ++j) starts_[j] = starts_[j - 1] + lengths_[j - 1];
    startsValid_ = i;
  }
  std::int32_t Start(std::int32_t i) {
    EnsureIndex();
    // The first chunk starts at 0 (and without chunks the count is 0): no
    // read of the index, whose lines a short array's callers would
    // otherwise miss on every edit.
    if (i == 0) return 0;
    if (i <= startsValid_) return starts_[i];
    if (i >= static_cast<std::int32_t>(lengths_.size())) return Count();
    if (i - startsValid_ <= kBlock) {
      ExtendStarts(i);
      return starts_[i];
    }
    const std::int32_t k = i / kBlock;
    std::int32_t s = BlockStart(k);
    for (std::int32_t j = k * kBlock; j < i; ++j) s += lengths_[j];
    return s;
  }
  // The chunk holding element b (0 <= b < Count()).
  std::int32_t Find(std::int32_t b) {
    if (startsValid_ >= 0 && b < starts_[startsValid_] + lengths_[startsValid_]) {
      const std::int32_t* first = starts_.data();
      return static_cast<std::int32_t>(std::upper_bound(first, first + startsValid_ + 1, b) - first) - 1;
    }
    const std::int32_t blocks = static_cast<std::int32_t>(blockSums_.size());
    BlockStart(blocks - 1);
    const std::int32_t* bs = blockStarts_.data();
    const std::int32_t k = static_cast<std::int32_t>(std::upper_bound(bs, bs + blocks, b) - bs) - 1;
    std::int32_t s = bs[k];
    const std::int32_t n = static_cast<std::int32_t>(lengths_.size());
    std::int32_t j = k * kBlock;
    for (; j < n - 1 && b >= s + lengths_[j]; ++j) s += lengths_[j];
    if (j - startsValid_ <= kBlock && j > startsValid_) ExtendStarts(j);
    return j;
  }
  void IndexLength(std::int32_t i, std::int32_t d) {
    lengths_[i] += d;
    blockSums_[i / kBlock] += d;
    startsValid_ = std::min(startsValid_, i);
    blockValid_ = std::min(blockValid_, i / kBlock);
  }
  // A new empty chunk at i: later chunks move one place on, and the last
  // chunk of every block from i's on moves into the next block.
  void IndexChunkInserted(std::int32_t i) {
    lengths_.insert(lengths_.begin() + i, 0);
    const std::int32_t n = static_cast<std::int32_t>(lengths_.size());
    starts_.resize(n);
    if (static_cast<std::int32_t>(blockSums_.size()) * kBlock < n) {
      blockSums_.push_back(0);
      blockStarts_.push_back(0);
    }
    const std::int32_t K = i / kBlock;
    const std::int32_t blocks = static_cast<std::int32_t>(blockSums_.size());
    for (std::int32_t k = K; k < blocks; ++k) {
      const std::int32_t in = k == K ? 0 : lengths_[k * kBlock];
      const std::int32_t out = (k + 1) * kBlock < n ? lengths_[(k + 1) * kBlock] : 0;
      blockSums_[k] += in - out;
    }
    startsValid_ = std::min(startsValid_, i);
    blockValid_ = std::min(blockValid_, K);
  }
  // The emptied chunk at i goes: later chunks move one place back.
  void IndexChunkRemoved(std::int32_t i) {
    lengths_.erase(lengths_.begin() + i);
    const std::int32_t n = static_cast<std::int32_t>(lengths_.size());
    starts_.resize(n);
    const std::int32_t K = i / kBlock;
    const std::int32_t blocks = static_cast<std::int32_t>(blockSums_.size());
    for (std::int32_t k = K; k < blocks; ++k) {
      const std::int32_t out = k == K ? 0 : lengths_[k * kBlock - 1];
      const std::int32_t in = (k + 1) * kBlock - 1 < n ? lengths_[(k + 1) * kBlock - 1] : 0;
      blockSums_[k] += in - out;
    }
    if (!blockSums_.empty() && (static_cast<std::int32_t>(blockSums_.size()) - 1) * kBlock >= n) {
      blockSums_.pop_back();
      blockStarts_.pop_back();
    }
    startsValid_ = std::min(startsValid_, std::min(i, n - 1));
    blockValid_ = std::min(blockValid_, std::min(K, static_cast<std::int32_t>(blockSums_.size()) - 1));
  }

  std::int32_t parameter_;
  Tracked<UncompressedUndoObject<ChunkList>> list_;
  Tracked<UndoObject<std::int32_t>> count_;
  Tracked<UndoObject<std::int32_t>> valid_;
  std::vector<std::int32_t> lengths_;
  std::vector<std::int32_t> starts_;
  std::vector<std::int32_t> blockSums_;
  std::vector<std::int32_t> blockStarts_;
  std::int32_t startsValid_ = -1;
  std::int32_t blockValid_ = -1;
  bool indexStale_ = true;
  std::uint64_t serial_ = 0;
  // Last, so it goes first.
  ChunkHandle spare_;
};

}  // namespace TXK
