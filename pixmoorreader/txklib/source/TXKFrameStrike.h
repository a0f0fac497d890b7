// The strike of one text frame: its children are the row and column
// strikes that hold the line strikes of the frame's cells. It places the
// frame in its parent, maps points and rectangles between the two, and for
// text on a path turns positions along the path into points, hit tests and
// selection shapes that follow the path.
#pragma once

#include <cstdint>
#include <functional>

#include "TXKGroupCharacterStrike.h"
#include "TXKLineStrike.h"
#include "TXKPathTextLayout.h"
#include "TXKResource.h"
#include "TXKSegmentStrike.h"

namespace TXK {

class TextCell;
class TextFrame;

// One sample of a selection walk along a path: the two corner points
// across the line at a distance and the path's tangent angle there.
struct PathSample {
  Point<Real> first{};
  Point<Real> second{};
  Real angle = 0;
};

// Builds the polygons that follow a path from start to end (end sampled
// last) in steps of step: when the angle turns by more than maxTurn between
// two samples, the walk goes back to one unit after the previous sample
// and takes the next five samples one unit apart; a turn that persists
// there closes the polygon and starts a new one at that sample. Each
// polygon is its first corners in walk order, then its second corners
// back.
void PathSelectionPolygons(StrikePolygons& polygons, Real start, Real end, Real step, Real maxTurn,
                           const std::function<PathSample(Real)>& sample);

class FrameStrike : public BoxSelectGroupCharacterStrike, public MPathSelectStrike, public MFrameStrikeModel {
public:
  static constexpr Real kPathSampleStep = 5.0f;
  static constexpr Real kPathLargestTurn = 25.0f;

  // Made by the strike factory before streaming.
  FrameStrike() = default;
  // Search kind 2 for a row-major frame, else 3 when the story runs in
  // direction 1, else 1; placed by FrameTransform; bounds from 0 to the
  // frame path's height and width.
  FrameStrike(StrikeCursor parentCursor, const ConstAutoResource<TextFrame>& frame);
  FrameStrike(const FrameStrike& other) = default;
  ~FrameStrike() override {}

  // "Frame", then the group.
  void Stream(TXK::Stream& stream) override;
  const char* Tag(std::int32_t version) const override { return kFrameStrikeTag.For(version); }
  AutoPtr<VirtualStrike> Clone() const override;
  void Accept(VirtualStrikeOutlinePlayer& player) override;
  bool Intersects(Real top, Real bottom, Real left, Real right) const override;
  void AppendBounds(StrikeRectangles& rectangles, std::int32_t kind) const override;
  // Through the inverse frame matrix; on a path, then to (distance along
  // the path, signed distance from it).
  Point<Real> ParentToLocal(const Point<Real>& point) const override;
  // The group's baselines, mapped through the frame matrix.
  void AppendBaselines(BaselineRanges& ranges, ChildMatcher& matcher, const TextModelIterator& iterator) override;

  // Drawing under the frame matrix, with the frame's path walker handed to
  // the glyphs. A singular frame matrix draws nothing and answers 1.
  std::int32_t Draw(GraphicsPort* port, TextModelIterator& position, const GlyphDrawParams* params,
                    ChildMatcher& matcher) override;
  void DrawRange(const CharacterRange& range, GraphicsPort* port, TextModelIterator& position,
                 const GlyphDrawParams* params, ChildMatcher& matcher) override;

  bool PathCarets(StrikePoints& points, const CharacterPosition& position, ChildMatcher& matcher,
                  TextModelIterator& iterator) override;
  void PathSelectionShapes(StrikePolygons& polygons, const CharacterRange& range, ChildMatcher& matcher,
                           TextModelIterator& iterator) override;
  void PathCaretShapes(StrikePolygons& polygons, const CharacterRange& range, ChildMatcher& matcher,
                       TextModelIterator& iterator) override;

  const TextFrame* GetTextFrame() const override { return frame_.Get(); }
  const ConstAutoResource<TextFrame>& Frame() const { return frame_; }
  // The frame's matrix, the identity without a frame.
  Matrix FrameMatrix() const;

  // The row or column strike of the cell's first index (made and inserted
  // in index order when there is none), which then finds or makes the
  // cell's own strike; place is where this frame sits. The answer is that
  // cell strike's tree position.
  ForestIterator RowColFor(const StrikeCursor& place, const TextCell& cell);

  // Text on a path: origin 0 with rotation 0 (orientation 0) or 90
  // (orientation 2); other frames: the path bounds' (left, top) with
  // rotation 0, or (right, top) with 90; other orientations the default.
  static TransformInParent FrameTransform(const TextFrame& frame);

  // The corners of a selection box across the line at a distance along it,
  // moved across by offset; mapped through the frame matrix when asked.
  PathSample PositionOnPath(const PathTextLayout& walker, const SelectionBox& box, Real distance, Real offset,
                            bool throughFrameMatrix) const;

  // What the rendered text reads of a line strike.
  static Real LineBaseline(const LineStrike& line) { return line.baseline_; }
  static Real LineSelectionAscent(const LineStrike& line) { return line.selectionAscent_; }
  static Real LineSelectionDescent(const LineStrike& line) { return line.selectionDescent_; }
  static bool LineLastBoxKind2(const LineStrike& line) { return line.lastBoxKind2_; }
  static bool LineLastBoxKind1(const LineStrike& line) { return line.lastBoxKind1_; }
  static ComposerLineMetrics LineMetrics(const LineStrike& line) { return line.metrics_; }

private:
  bool OnPath() const;
  bool VerticalLines() const;
  void BoxesToPolygons(StrikePolygons& polygons, const SelectionBoxes& boxes, bool carets) const;

  ConstAutoResource<TextFrame> frame_;
};

}  // namespace TXK
