// Underlines and strike-throughs are not kept in the render tree: a segment
// computes them whenever it draws, as a run array over its glyphs whose data
// says where a line lies, how thick it is, whether it is dashed and how it is
// painted. Adjacent runs with equal data merge.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKBaseUndoRun.h"
#include "TXKFactory.h"
#include "TXKGlyphStrikeAnnotation.h"
#include "TXKSelectionBox.h"
#include "TXKStyleRunCursor.h"
#include "TXKUndoRunData.h"

namespace TXK {

class VirtualPaint;

inline constexpr const char* kSegmentStrikeSource = "txklib/source/TXKSegmentStrike";
// CollectAnnotations without a polygon array.
inline constexpr std::int32_t kSegmentStrikeNoPolygonsLine = 2424;

// The switches of AnnotationPolygons: give the line its thickness, and map
// the points through the frame's matrix.
enum AnnotationPolygonFlags : std::int32_t {
  kAnnotationAreas = 1,
  kAnnotationToFrame = 2,
};

using AnnotationPolygon = Array<Point<Real>>;
using AnnotationPolygonList = Array<AnnotationPolygon>;

class StrikeAnnotation : public BaseUndoRunData {
public:
  StrikeAnnotation() = default;
  // An underline at position 0 (none), 1 (top) or 2 (bottom); a horizontal
  // line takes position 1 as 2.
  StrikeAnnotation(std::int32_t position, std::int32_t underlineStyle, const GlyphStrikeAnnotation& annotation,
                   bool horizontal, std::int32_t context, const StyleRunCursor& style, Real underlineOffset,
                   const AutoPtr<VirtualPaint>& fillPaint, const AutoPtr<VirtualPaint>& strokePaint, bool fill,
                   bool fillVisible, bool stroke, bool strokeVisible);
  // A strike-through at position 0 (none), 1 (x-height) or 2 (em-box centre).
  StrikeAnnotation(std::int32_t position, const GlyphStrikeAnnotation& annotation, bool horizontal,
                   std::int32_t context, const StyleRunCursor& style, const AutoPtr<VirtualPaint>& fillPaint,
                   const AutoPtr<VirtualPaint>& strokePaint, bool fill, bool fillVisible, bool stroke,
                   bool strokeVisible);
  // The paint handles are shared.
  StrikeAnnotation(const StrikeAnnotation& other) = default;
  StrikeAnnotation& operator=(const StrikeAnnotation& other) = default;
  ~StrikeAnnotation() override {}

  // Annotation runs are work data and never stored.
  void Stream(TXK::Stream&) override {}
  // Two runs without a line always merge; otherwise the placement, the
  // context, the paint objects (by identity) and the paint switches decide.
  bool CanMergeWith(const BaseUndoRunData& other) const override;
  bool HasValue() const override { return false; }

  bool HasLine() const;

  Real Offset = 0;
  Real Thickness = 0;
  std::int32_t AverageSide = 0;
  std::uint32_t TCYSide = 0;
  bool IsTCY = false;
  bool IsWariChu = false;
  bool Horizontal = false;
  std::int32_t Context = 0;
  StyleRunCursor Style;
  AutoPtr<VirtualPaint> FillPaint;
  AutoPtr<VirtualPaint> StrokePaint;
  bool Fill = false;
  bool FillVisible = false;
  bool Stroke = false;
  bool StrokeVisible = false;
  bool IsDashed = false;
  Real GapLength = 3.0f;
  Real DashLength = 3.0f;
};

using StrikeAnnotationFactory = DynamicFactory<StrikeAnnotation, BaseUndoRunData>;

// The annotation runs of one build or draw, over an undo context of their
// own whose history is never used. Runs join only through AppendRange, so
// replacing a run's data keeps the run indices.
class AnnotationRuns : public UndoRun<StrikeAnnotation> {
public:
  AnnotationRuns();

  // Empties the array (total length 0).
  void Clear();
  // Lengthens the last run when it can merge with the annotation, else
  // appends a run with a copy of it.
  void AppendRange(const StrikeAnnotation& annotation, std::int32_t length);
  // Replaces a run's data by a copy of the annotation.
  void ReplaceRunData(std::int32_t run, const StrikeAnnotation& annotation);

  const StrikeAnnotation* RunAt(std::int32_t run) const { return DataAt(run); }
};

// A piece of a selection box (its extent along the line from start to end,
// across it from cross0 to cross1) as one closed polygon of its four corners
// through the box's matrix, then through frameInverse when one is given.
// Lines on a path are the frame strike's to bend.
void StraightBoxPolygon(AnnotationPolygon& polygon, const SelectionBox& box, Real start, Real end, Real cross0,
                        Real cross1, const Matrix* frameInverse);

}  // namespace TXK
