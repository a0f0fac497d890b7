// An undoable array for long sequences: elements cut into chunks of at most
// N, each chunk an undoable value and the chunk list one more, so an edit
// copies only the chunks it touches. Chunk starts are trusted only up to the
// valid-starts index and brought up to date as lookups need them.
#pragma once

#include <algorithm>
#include <cstdint>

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
public:
  using Chunk = UndoChunk<T, N>;
  using ChunkHandle = AutoUndoObject<Chunk>;
  using ChunkList = StaticArray<ChunkHandle, 1>;
  using Position = UndoChunkArrayIterator<T, N>;

  explicit UndoChunkArray(const AutoPtr<UndoContext>& context, std::int32_t parameter = 0)
      : parameter_(parameter == 0 ? 1 : parameter),
        list_(ChunkList(), context, parameter_),
        count_(0, context, parameter_),
        valid_(0, context, parameter_) {}
  UndoChunkArray(const UndoChunkArray&) = delete;
  UndoChunkArray& operator=(const UndoChunkArray&) = delete;

  void CollectUndoObjects(Array<BaseUndoObject*>& out) const override {
    out.Append(const_cast<UndoObject<std::int32_t>*>(&count_));
    out.Append(const_cast<UndoObject<std::int32_t>*>(&valid_));
    out.Append(const_cast<UncompressedUndoObject<ChunkList>*>(&list_));
    const ChunkList& list = list_.Current();
    for (std::int32_t i = 0; i < list.Length(); ++i)
      out.Append(list[i].Get());
  }
  bool HasState() const override { return count_.HasState(); }

  UndoContext* Context() const { return count_.Context(); }

  std::int32_t Count() const { return count_.Current(); }
  std::int32_t ChunkCount() const { return list_.Current().Length(); }
  const ChunkHandle& ChunkAt(std::int32_t i) const { return list_.Current()[i]; }
  std::int32_t ValidStarts() const { return valid_.Current(); }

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
    if (hint)
      *hint = c;
    const Chunk& chunk = ChunkValue(c);
    return chunk.elements[index - chunk.start];
  }
  T& WritableAt(std::int32_t index) {
    const std::int32_t c = ChunkIndexOf(index, true, -1);
    Chunk& chunk = WritableChunk(c);
    return chunk.elements[index - chunk.start];
  }

  std::int32_t ChunkIndexOf(std::int32_t index, bool atIndex, std::int32_t hint) {
    const std::int32_t b = atIndex ? index : index - 1;
    if (b <= 0 || ChunkCount() == 0)
      return 0;
    const std::int32_t v = ValidStarts();
    if (b >= ChunkValue(v).start) {
      UpdateChunkStarts(b, 1);
      return ValidStarts();
    }
    // The answer lies in chunks 0 to v - 1, whose starts are all right.
    if (hint == -1 || hint >= v) {
      const std::int32_t average = Count() / ChunkCount();
      hint = average > 0 ? b / average : 0;
    }
    hint = std::min(hint, v - 1);
    std::int32_t low = 0, high = v - 1;
    std::int32_t probe = hint;
    for (;;) {
      const std::int32_t start = ChunkValue(probe).start;
      const std::int32_t next = ChunkValue(probe + 1).start;
      if (b >= start && b < next)
        return probe;
      if (b < start) {
        if (b == start - 1)
          return probe - 1;
        // Every chunk holds one element at least.
        high = probe - 1;
        low = std::max(low, probe - (start - b));
      } else {
        if (b == next)
          return probe + 1;
        low = probe + 1;
        high = std::min(high, probe + (b - start));
      }
      probe = low + (high - low) / 2;
    }
  }

  void UpdateChunkStarts(std::int32_t bound, std::int32_t mode) {
    if (Count() <= 0)
      return;
    const ChunkList& list = list_.Current();
    const std::int32_t last = list.Length() - 1;
    if (mode == 0)
      bound = std::min(bound, list.Length());
    // The valid-starts index is written once, after the walk: within one
    // revision that is the same version as writing it at every step.
    const std::int32_t from = ValidStarts();
    std::int32_t v = from;
    std::int32_t end = list[v]->Current().start + list[v]->Current().elements.Length();
    while (v < last && !(mode == 0 && v >= bound) && !(mode == 1 && end - 1 >= bound)) {
      UncompressedUndoObject<Chunk>& next = *list[v + 1];
      if (next.Current().start != end)
        next.Writable().start = end;
      ++v;
      end += next.Current().elements.Length();
    }
    if (v != from)
      valid_.Writable() = v;
  }

  void InvalidateChunkStarts(std::int32_t i) {
    if (i < 0) {
      if (ChunkCount() > 0 && ChunkValue(0).start != 0)
        WritableChunk(0).start = 0;
      i = 0;
    }
    if (ValidStarts() > i)
      valid_.Writable() = i;
  }
  void RaiseValidStarts(std::int32_t i) {
    if (ValidStarts() < i)
      valid_.Writable() = i;
  }

  void InsertChunk(std::int32_t i, std::int32_t start) {
    Chunk chunk;
    chunk.start = start;
    ChunkHandle handle(new UncompressedUndoObject<Chunk>(chunk, count_.ContextHandle(), parameter_));
    list_.Writable().Insert(i, handle);
    InvalidateChunkStarts(i);
  }

  std::int32_t MakeRoom(std::int32_t index, std::int32_t count) {
    if (count <= 0)
      return 0;
    std::int32_t r;
    if (ChunkCount() == 0) {
      InsertChunk(0, 0);
      r = 0;
    } else {
      r = ChunkIndexOf(index, false, -1);
    }
    InvalidateChunkStarts(r);
    std::int32_t k = Room(r, index, count);
    index += k;
    count -= k;
    if (count == 0)
      return r;
    if (k == 0 && index <= End(r) - 1) {
      if (index == ChunkValue(r).start)
        InsertChunk(r, index);
      else
        SplitChunkAt(r, index);
      if (End(r) <= index) {
        k = Room(r, index, count);
        index += k;
        count -= k;
        if (r + 1 < ChunkCount())
          SetStart(r + 1, index);
      }
    }
    const std::int32_t h = r + 1 < ChunkCount() ? FreeRoom(r + 1) : 0;
    for (std::int32_t e = r + 1; count > 0; ++e) {
      if (count > h)
        InsertChunk(e, index);
      else
        SetStart(e, index);
      k = Room(e, index, count);
      index += k;
      count -= k;
    }
    return r;
  }

  void SplitChunkAt(std::int32_t c, std::int32_t x) {
    UpdateChunkStarts(c, 0);
    if (x > End(c) - 1)
      return;
    // At most N - 1 elements lie past x, so one step moves them all.
    const std::int32_t next = c + 1;
    const std::int32_t moving = End(c) - x;
    if (next < ChunkCount() && moving <= FreeRoom(next))
      SetStart(next, x);
    else
      InsertChunk(next, x);
    Chunk& from = WritableChunk(c);
    Chunk& to = WritableChunk(next);
    const std::int32_t offset = x - from.start;
    to.elements.InsertElements(0, from.elements.Elements() + offset, moving);
    from.elements.RemoveRange(offset, offset + moving);
    RaiseValidStarts(next);
  }

  void InsertElements(std::int32_t index, const T* elements, std::int32_t n) {
    if (n <= 0)
      return;
    std::int32_t chunk = MakeRoom(index, n);
    std::int32_t done = 0;
    for (;; ++chunk) {
      UpdateChunkStarts(chunk, 0);
      const std::int32_t k = std::min(FreeRoom(chunk), n - done);
      if (k > 0) {
        Chunk& ch = WritableChunk(chunk);
        ch.elements.InsertElements(index - ch.start, elements + done, k);
        index += k;
        done += k;
        count_.Writable() += k;
      }
      if (done == n)
        break;
    }
    RaiseValidStarts(chunk);
  }
  template <class Range>
  void InsertRange(std::int32_t index, Range range) {
    Array<T> copy;
    for (; !range.AtEnd(); range.Advance())
      copy.Append(range.Current());
    InsertElements(index, copy.Elements(), copy.Length());
  }

  void InsertCopies(std::int32_t index, const T& element, std::int32_t count) {
    if (count <= 0)
      return;
    const T value = element;  // the element may live in a chunk that moves
    std::int32_t chunk = MakeRoom(index, count);
    for (;; ++chunk) {
      UpdateChunkStarts(chunk, 0);
      const std::int32_t k = std::min(FreeRoom(chunk), count);
      if (k > 0) {
        Chunk& ch = WritableChunk(chunk);
        ch.elements.InsertCopies(index - ch.start, &value, k);
        count_.Writable() += k;
        count -= k;
        index += k;
      }
      if (count == 0)
        break;
    }
    RaiseValidStarts(chunk);
  }

  void RemoveElements(std::int32_t begin, std::int32_t end) {
    if (begin >= end || ChunkCount() == 0)
      return;
    const std::int32_t c = ChunkIndexOf(begin, true, -1);
    UpdateChunkStarts(end, 1);
    std::int32_t i = c;
    std::int32_t d = begin;
    while (d < end && i < ChunkCount()) {
      Chunk& ch = WritableChunk(i);
      const std::int32_t offset = d - ch.start;
      const std::int32_t k = std::min(ch.elements.Length() - offset, end - d);
      ch.elements.RemoveRange(offset, offset + k);
      if (ch.elements.Length() == 0)
        list_.Writable().RemoveRange(i, i + 1);
      else
        ++i;
      d += k;
    }
    count_.Writable() += begin - d;
    InvalidateChunkStarts(c - 1);
    UpdateChunkStarts(i, 0);
    AbsorbNextChunk(c);
  }

  void AbsorbNextChunk(std::int32_t c) {
    if (c < 0 || c >= ChunkCount() - 1)
      return;
    const std::int32_t roomC = FreeRoom(c);
    const std::int32_t roomAfter = c + 2 < ChunkCount() ? FreeRoom(c + 2) : 0;
    const std::int32_t n = ChunkValue(c + 1).elements.Length();
    if (roomC + roomAfter < n)
      return;
    const Chunk& middle = ChunkValue(c + 1);
    const std::int32_t take = std::min(roomC, n);
    Chunk& first = WritableChunk(c);
    first.elements.InsertElements(first.elements.Length(), middle.elements.Elements(), take);
    if (n > take) {
      Chunk& after = WritableChunk(c + 2);
      after.start = first.start + first.elements.Length();
      after.elements.InsertElements(0, middle.elements.Elements() + take, n - take);
    }
    list_.Writable().RemoveRange(c + 1, c + 2);
    InvalidateChunkStarts(c);
  }

  void Clear(bool keepStorage) {
    if (Count() <= 0)
      return;
    ChunkList& list = list_.Writable();
    if (keepStorage)
      list.Resize(0);
    else
      list.FreeAll();
    InvalidateChunkStarts(0);
    count_.Writable() = 0;
  }

private:
  const Chunk& ChunkValue(std::int32_t i) const { return list_.Current()[i]->Current(); }
  Chunk& WritableChunk(std::int32_t i) { return list_.Current()[i]->Writable(); }
  std::int32_t FreeRoom(std::int32_t i) const { return N - ChunkValue(i).elements.Length(); }
  std::int32_t End(std::int32_t i) const { return ChunkValue(i).start + ChunkValue(i).elements.Length(); }
  void SetStart(std::int32_t i, std::int32_t start) {
    if (ChunkValue(i).start != start)
      WritableChunk(i).start = start;
  }
  // A chunk takes part of an insertion only at its end.
  std::int32_t Room(std::int32_t c, std::int32_t x, std::int32_t k) const {
    const std::int32_t free = FreeRoom(c);
    if (x == End(c))
      return std::min(free, k);
    return free >= k ? k : 0;
  }

  std::int32_t parameter_;
  UncompressedUndoObject<ChunkList> list_;
  UndoObject<std::int32_t> count_;
  UndoObject<std::int32_t> valid_;
};

}  // namespace TXK
