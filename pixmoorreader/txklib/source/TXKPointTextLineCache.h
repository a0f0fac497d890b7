// The quick composition of one line of text outside the frame composer: a
// text object keeps one to set a line of point text. It shapes the line,
// keeps the line's boxes in a box cache and builds one segment strike from
// them, which the line strike may take and whose boxes it may reuse.
#pragma once

#include <cstdint>

#include "TXKAlloc.h"
#include "TXKAutoPtr.h"
#include "TXKBoxCache.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKTextFrameData.h"
#include "TXKVirtualStrike.h"

namespace TXK {

class SegmentStrike;
class TextModelIterator;

class PointTextLineCache : public TXKAlloc::Object {
public:
  PointTextLineCache();
  PointTextLineCache(const PointTextLineCache&) = delete;
  PointTextLineCache& operator=(const PointTextLineCache&) = delete;
  ~PointTextLineCache();

  // Composes the line from the iterator to its paragraph's end in a frame
  // of the given data; [changeStart, changeEnd) and force are the box
  // cache's change. The line is shaped again every time; its boxes are
  // patched.
  void ComposeLine(const TextModelIterator& iterator, std::int32_t changeStart, std::int32_t changeEnd, bool force,
                   const TextFrameData& frame);

  void CopyBoxes(ComposerBoxList& array) const { Boxes.CopyBoxesTo(array); }
  const BoxCache::BoxArray& GetBoxes() const { return Boxes.Boxes(); }
  bool IsPointText() const { return PointText; }
  bool IsEmpty() const { return Segments.Size() == 0; }
  // The cached boxes serve the line again: a Latin point-text line whose
  // first box does not hang, without tabs and without boxes set across the
  // line.
  bool CanReuseBoxes() const;
  // The one segment of the line; empty when there is none or several.
  AutoPtr<SegmentStrike> GetOnlySegment() const;
  const GlyphRunBuffer& GlyphRun() const { return *GlyphRunBuffer_; }

  // The segments are the roots of their own list, so their glyph strikes
  // find them as their parents.
  StrikeList Segments;
  BoxCache Boxes;
  AutoPtr<GlyphRunBuffer> GlyphRunBuffer_;
  bool PointText = false;
  std::int32_t ComposerEngine = 0;

private:
  // Asks for what the last composition left (see TXKPrefetch.h).
  void PrefetchState() const;
};

}  // namespace TXK
