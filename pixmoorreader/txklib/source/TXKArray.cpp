/*
 * Carries out the array operations that do not depend on the element type, working on byte slots
 * and calling back into the typed instance to copy, move or destroy elements that are not plain
 * data. Insertion runs in two steps: OpenGap makes raw slots, through Grow when the capacity is
 * short, and the caller then fills them. The length already counts those raw slots, so a failed
 * fill has to close the gap before the exception leaves. Plain data takes memcpy and memmove paths
 * instead and needs no destruction.
 */
#include "TXKArray.h"

#include <algorithm>

namespace TXK {

namespace {
// The step is stored in 16 bits, so 40000 becomes 32767 instead of wrapping to a negative number.
std::int16_t ClampStep(std::int32_t step) {
  return static_cast<std::int16_t>(step > BaseArray::kMaxGrowthStep ? BaseArray::kMaxGrowthStep : step);
}
}  // namespace

// The element size comes in as an argument because the typed ElementSize() cannot be called while
// the base is still under construction.
BaseArray::BaseArray(std::int32_t elementSize, bool plainData, std::int32_t capacity, std::int32_t growthStep,
                     void* inlineBuffer, std::int32_t length)
    : plain_(plainData ? 1 : 0), owns_(0) {
  Init(elementSize, inlineBuffer, length, capacity, growthStep);
}

// The room reserved is the source's length, not its capacity, so spare slots are not carried over.
BaseArray::BaseArray(const BaseArray& source, bool) : plain_(source.plain_), owns_(0) {
  // The element size is the source's: both are the same instance.
  Init(source.ElementSize(), nullptr, 0, source.length_, source.growth_);
}

// Overwrites the buffer fields without releasing anything, so a caller with live elements or an
// owned buffer runs FreeAll first.
void BaseArray::Init(std::int32_t elementSize, void* inlineBuffer, std::int32_t length, std::int32_t capacity,
                     std::int32_t growthStep) {
  growth_ = ClampStep(growthStep);
  length_ = length;
  if (capacity <= 0) {
    capacity_ = 0;
    data_ = nullptr;
    owns_ = 0;
    return;
  }
  capacity_ = capacity;
  if (inlineBuffer) {
    data_ = inlineBuffer;
    owns_ = 0;
  } else {
    data_ = TXKAlloc::Object::operator new(static_cast<std::size_t>(elementSize) * capacity);
    owns_ = 1;
  }
}

// Needs room for the source's elements and no live elements here. The length is set last, so when
// Assign calls this and a copy throws, the array is left empty.
void BaseArray::CopyContents(std::int32_t elementSize, const BaseArray& source) {
  if (source.length_ > 0) {
    if (plain_)
      std::memcpy(data_, source.data_, static_cast<std::size_t>(elementSize) * source.length_);
    else
      CopyElements(data_, source.data_, source.length_);
  }
  length_ = source.length_;
}

void BaseArray::FreeAll() {
  if (data_) {
    if (!plain_ && length_ > 0) DestroyElements(0, length_);
    // Only an owned buffer is dropped. Inline storage keeps its address and capacity, which
    // RemoveAll relies on to go on using it.
    if (owns_) {
      TXKAlloc::Object::operator delete(data_);
      data_ = nullptr;
      capacity_ = 0;
      owns_ = 0;
    }
  }
  length_ = 0;
}

void BaseArray::Assign(const BaseArray& source) {
  // Without this test, self-assignment would destroy the elements it is about to copy.
  if (this == &source) return;
  const std::int32_t size = ElementSize();
  if (source.length_ > capacity_) {
    FreeAll();
    Init(size, nullptr, 0, source.length_, source.growth_);
  } else {
    if (!plain_ && length_ > 0) DestroyElements(0, length_);
    length_ = 0;
  }
  CopyContents(size, source);
}

void BaseArray::Grow(std::int32_t index, std::int32_t count) {
  const std::int32_t size = ElementSize();
  // The largest of the needed length, twice the old length and the growth step wins. With a step
  // of 8, adding one element to an empty array gives 8 slots, adding one to 8 gives 16, and adding
  // 20 to 8 gives 28.
  std::int32_t capacity = length_ + count;
  if (2 * length_ > capacity) capacity = 2 * length_;
  if (growth_ > capacity) capacity = growth_;
  auto* fresh = static_cast<unsigned char*>(TXKAlloc::Object::operator new(static_cast<std::size_t>(size) * capacity));
  const std::int32_t tail = length_ - index;
  if (plain_) {
    if (index > 0) std::memcpy(fresh, data_, static_cast<std::size_t>(size) * index);
    if (tail > 0)
      std::memcpy(fresh + static_cast<std::ptrdiff_t>(index + count) * size, Slot(index),
                  static_cast<std::size_t>(size) * tail);
  } else {
    // CopyElements destroys its own partial work when it throws, so the head needs destroying here
    // only if it was finished and the tail failed.
    bool headCopied = false;
    try {
      if (index > 0) CopyElements(fresh, data_, index);
      headCopied = true;
      if (tail > 0) CopyElements(fresh + static_cast<std::ptrdiff_t>(index + count) * size, Slot(index), tail);
    } catch (...) {
      // The head copies are live in the new buffer; the old array is intact.
      if (headCopied && index > 0) {
        void* saved = data_;
        // DestroyElements works on data_, so the new buffer is put there for the call and the old
        // one restored afterwards.
        data_ = fresh;
        DestroyElements(0, index);
        data_ = saved;
      }
      TXKAlloc::Object::operator delete(fresh);
      throw;
    }
  }
  // FreeAll resets the length to 0, so it is kept here. The gap is not counted yet; OpenGap adds
  // it after the return.
  const std::int32_t length = length_;
  FreeAll();
  data_ = fresh;
  capacity_ = capacity;
  owns_ = 1;
  length_ = length;
}

void BaseArray::OpenGap(std::int32_t index, std::int32_t count) {
  if (count <= 0) return;
  if (capacity_ < length_ + count) {
    Grow(index, count);
  } else if (index != length_) {
    if (plain_)
      std::memmove(Slot(index + count), Slot(index), static_cast<std::size_t>(ElementSize()) * (length_ - index));
    else
      MoveElements(index, count, length_ - index);
  }
  length_ += count;
}

// The value must not lie in this array's own storage, since opening the gap may free or shift it;
// Append and Insert make a copy first in that case.
void BaseArray::InsertCopies(std::int32_t index, const void* value, std::int32_t count) {
  if (count <= 0) return;
  OpenGap(index, count);
  const std::int32_t size = ElementSize();
  if (plain_) {
    // One copy, then the filled part doubles.
    unsigned char* first = Slot(index);
    const std::size_t total = static_cast<std::size_t>(size) * static_cast<std::size_t>(count);
    std::memcpy(first, value, static_cast<std::size_t>(size));
    for (std::size_t filled = static_cast<std::size_t>(size); filled < total;) {
      // For 4-byte elements and a count of 5, the filled part goes 4, 8, 16, 20 bytes. The step
      // never exceeds what is filled, so source and target do not overlap.
      const std::size_t step = std::min(filled, total - filled);
      std::memcpy(first + filled, first, step);
      filled += step;
    }
    return;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    try {
      CopyElements(Slot(index + i), value, 1);
    } catch (...) {
      // Close the raw part of the gap so the array stays consistent.
      const std::int32_t raw = count - i;
      // Copies already made stay in the array: if the third of five fails, two remain and the
      // three raw slots are closed.
      CloseRawGap(index + i, raw);
      throw;
    }
  }
}

void BaseArray::InsertElements(std::int32_t index, const void* source, std::int32_t count) {
  if (count <= 0) return;
  OpenGap(index, count);
  if (plain_) {
    std::memcpy(Slot(index), source, static_cast<std::size_t>(ElementSize()) * count);
  } else {
    try {
      CopyElements(Slot(index), source, count);
    } catch (...) {
      // The failed CopyElements has removed its own partial copies, so the whole gap is raw again.
      CloseRawGap(index, count);
      throw;
    }
  }
}

void BaseArray::CloseRawGap(std::int32_t index, std::int32_t count) {
  // The gap's slots are raw: move the tail down without destroying them.
  const std::int32_t tail = length_ - (index + count);
  // MoveElements would destroy the target slots first, which is wrong for raw ones. Going upwards,
  // each target is either part of the gap or a slot just vacated.
  for (std::int32_t i = 0; i < tail; ++i) {
    CopyElements(Slot(index + i), Slot(index + count + i), 1);
    DestroyElements(index + count + i, 1);
  }
  length_ -= count;
}

void BaseArray::RemoveRange(std::int32_t first, std::int32_t last) {
  if (first < 0 || last < 0 || first >= last) return;
  if (last > length_) last = length_;
  // Tested again after clamping: removing [7, 9) from 5 elements makes last 5, and a negative
  // count would lengthen the array.
  if (first >= last) return;
  const std::int32_t removed = last - first;
  const std::int32_t tail = length_ - last;
  if (tail > 0) {
    if (plain_)
      std::memmove(Slot(first), Slot(last), static_cast<std::size_t>(ElementSize()) * tail);
    else
      MoveElements(last, first - last, tail);
  }
  // MoveElements destroys only the removed elements it overwrites. Removing [2, 4) from 5 elements
  // moves slot 4 into slot 2, so slot 3 is still live and is destroyed here.
  if (removed > tail && !plain_) DestroyElements(first + tail, removed - tail);
  length_ -= removed;
}

void BaseArray::ResizeElements(std::int32_t newLength) {
  if (newLength == length_ || newLength < 0) return;
  if (newLength < length_) {
    if (!plain_) DestroyElements(newLength, length_ - newLength);
    length_ = newLength;
    return;
  }
  // The new slots are raw yet already counted, so elements that are not plain data must be
  // constructed there before anything destroys or copies the array.
  OpenGap(length_, newLength - length_);
}

}  // namespace TXK
