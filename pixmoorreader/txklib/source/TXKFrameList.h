// The frames a story flows through, in flow order, as text models and
// their renderings keep them (an undoable list of frame handles).
#pragma once

#include <cstdint>

#include "TXKList.h"
#include "TXKResource.h"
#include "TXKTextFrame.h"
#include "TXKUndoObject.h"

namespace TXK {

using FrameList = List<ConstAutoResource<TextFrame>>;
using FrameListObject = UncompressedUndoObject<FrameList>;

// The number of frames before the first one that is the frame (the list's
// size when it is absent).
inline std::int32_t FrameIndexIn(const FrameList& frames, const TextFrame* frame) {
  std::int32_t index = 0;
  for (const auto* node = frames.First(); node != frames.Sentinel(); node = node->next, ++index)
    if (FrameList::Value(node) == frame) return index;
  return index;
}

// The handle of the first node whose frame is the frame; empty when none.
inline ConstAutoResource<TextFrame> FindFrameHandleIn(const FrameList& frames, const TextFrame* frame) {
  for (const auto* node = frames.First(); node != frames.Sentinel(); node = node->next)
    if (FrameList::Value(node) == frame) return FrameList::Value(node);
  return ConstAutoResource<TextFrame>();
}

// The same frames in the same order.
inline bool SameFrames(const FrameList& a, const FrameList& b) {
  if (a.Size() != b.Size()) return false;
  for (const auto *x = a.First(), *y = b.First(); x != a.Sentinel(); x = x->next, y = y->next)
    if (FrameList::Value(x).Get() != FrameList::Value(y).Get()) return false;
  return true;
}

}  // namespace TXK
