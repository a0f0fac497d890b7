// Frames for frame strike tests: polyline and rectangle paths, a frame of
// given settings held as a document would hold it, and the levels a frame
// strike keeps above a segment (row, cell, line).
#pragma once

#include <utility>
#include <vector>

#include "GlyphGroupTestStrikes.h"
#include "TXKBezier.h"
#include "TXKFrameStrike.h"
#include "TXKGlyphStrike.h"
#include "TXKLineStrike.h"
#include "TXKRowColStrike.h"
#include "TXKTextFrame.h"

namespace txktest {

inline TXK::Bezier Polyline(const std::vector<TXK::Point<TXK::Real>>& points) {
  TXK::Bezier path;
  for (size_t i = 0; i + 1 < points.size(); ++i) path.AppendSegment(TXK::BezierSegment::Line(points[i], points[i + 1]));
  return path;
}

inline TXK::Bezier RectanglePath(TXK::Real left, TXK::Real top, TXK::Real right, TXK::Real bottom) {
  return Polyline({{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}});
}

struct FrameSettings {
  std::int32_t type = 1;
  std::int32_t orientation = 0;
  std::int32_t storyDirection = 0;
  bool rowMajor = true;
  TXK::Matrix matrix;
  TXK::Bezier path = RectanglePath(10, 20, 110, 70);
};

inline TXK::ConstAutoResource<TXK::TextFrame> MakeFrame(const FrameSettings& s) {
  auto* frame = new TXK::TextFrame();
  TXK::TextFrameData& data = frame->ModifyData();
  data.type = s.type;
  data.lineOrientation = s.orientation;
  data.storyDirection = s.storyDirection;
  data.rowMajorOrder = s.rowMajor;
  data.frameMatrix = s.matrix;
  frame->ModifyPath() = s.path;
  frame->RebuildPaths();
  return TXK::ConstAutoResource<TXK::TextFrame>(TXK::AutoPtr<TXK::TextFrame>(frame), nullptr);
}

// A frame strike appended to roots with a row, a cell and a line strike
// under it; the answer is the line.
inline TXK::LineStrike* AddFrameWithLine(TXK::StrikeList& roots, const TXK::ConstAutoResource<TXK::TextFrame>& frame,
                                         TXK::FrameStrike** frameStrike = nullptr) {
  auto* strike = new TXK::FrameStrike({}, frame);
  roots.Append(TXK::AutoPtr<TXK::VirtualStrike>(strike));
  if (frameStrike) *frameStrike = strike;
  const TXK::Rectangle<TXK::Real> bounds{0, 50, 0, 100};
  auto* row = AddChild(*strike, new TXK::RowColStrike({}, {}, bounds, 2, 0));
  auto* cell = AddChild(*row, new TXK::RowColStrike({}, {}, bounds, 2, 0));
  return AddChild(*cell, new TXK::LineStrike());
}

// A frame strike with fixed rectangles that records what its drawing and
// its selection shapes were asked (its drawing answers 7 glyphs).
class ProbeFrameStrike : public TXK::FrameStrike {
public:
  ProbeFrameStrike(const TXK::ConstAutoResource<TXK::TextFrame>& frame,
                   std::vector<TXK::Rectangle<TXK::Real>> rectangles)
      : TXK::FrameStrike({}, frame), rectangles_(std::move(rectangles)) {}
  void AppendBounds(TXK::StrikeRectangles& out, std::int32_t) const override {
    for (const auto& r : rectangles_) out.Append(r);
  }
  std::int32_t Draw(TXK::GraphicsPort*, TXK::TextModelIterator&, const TXK::GlyphDrawParams* params,
                    TXK::ChildMatcher&) override {
    drawn.push_back(params ? params->showHidden : false);
    return 7;
  }
  void PathSelectionShapes(TXK::StrikePolygons&, const TXK::CharacterRange& range, TXK::ChildMatcher&,
                           TXK::TextModelIterator&) override {
    selected.push_back({range.start, range.end});
  }
  std::vector<bool> drawn;
  std::vector<std::pair<int, int>> selected;

private:
  std::vector<TXK::Rectangle<TXK::Real>> rectangles_;
};

}  // namespace txktest
