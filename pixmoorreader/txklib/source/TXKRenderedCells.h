// The cells a rendered text lays lines into, in frame flow order, with the
// matcher that restricts a strike walk to one frame's strikes and the tests
// of rectangles and line bands against a frame's wrap obstacles.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKCallbacks.h"
#include "TXKFrameList.h"
#include "TXKResource.h"
#include "TXKTextCell.h"

namespace TXK {

class TextFrame;

// Matches the frame strikes of one frame; an empty frame handle matches
// every strike.
class FrameStrikeMatcher : public ChildMatcher {
public:
  explicit FrameStrikeMatcher(const ConstAutoResource<TextFrame>& frame) : frame_(frame) {}
  bool Matches(const AutoPtr<VirtualStrike>& child) override;

private:
  ConstAutoResource<TextFrame> frame_;
};

// The cells of all frames in flow order and one pointer per cell for the
// composer; the pointers stay valid until the next collection or release.
class RenderedCells {
public:
  void Collect(const FrameList& frames);
  // Both arrays empty, their storage freed.
  void Release();
  const Array<TextCell>& Cells() const { return cells_; }
  const Array<const ComposerCell*>& Pointers() const { return pointers_; }
  // The first cell of the frame with the grid indices; the cell count when
  // none matches.
  std::int32_t FindCell(const TextFrame* frame, std::int32_t outerIndex, std::int32_t innerIndex) const;

private:
  Array<const ComposerCell*> pointers_{0, 8};
  Array<TextCell> cells_{0, 8};
};

// Whether the rectangle (frame coordinates) meets the bounds of one of the
// frame's wrap paths; touching within 0.005 counts.
bool RectangleHitsWrap(const TextFrame& frame, const Rectangle<Real>& rectangle);
// Whether the cell's line band from top to bottom (plus extra) meets a wrap
// path; for vertical lines the frame's whole bounds are tested.
bool LineBandHitsWrap(const TextCell& cell, Real top, Real bottom, Real extra);
// Whether every frame is a plain rectangle of type 1 clear of its wraps,
// with the orientation, column count and line extent of the next.
bool FramesAreUniform(const FrameList& frames);
// Exactly one frame, of type 0.
bool IsSingleFrameOfType0(const FrameList& frames);
// The process-wide switch of the rectangle-frame test (on by default).
void SetUniformFrameTest(bool on);

}  // namespace TXK
