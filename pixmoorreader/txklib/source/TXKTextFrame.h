// A text frame as the layout reads it: its point, path and settings record,
// the paths derived from them (the inset path of area text, the copied or
// reversed path and its offset for text on a path), the cache of the path
// text tables, and the cells of its grid. The members are plain for now;
// the document model's frame makes them undoable.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKBezier.h"
#include "TXKLineAdjustments.h"
#include "TXKPathTextLayout.h"
#include "TXKRange.h"
#include "TXKTextFrameData.h"
#include "TXKValueTypes.h"

namespace TXK {

class TextFrame;

// The text range on a path: start and end parameters and a flag.
struct PathRange {
  Real start = 0;
  Real end = 0;
  bool flag = true;
};

// One cell of a frame's grid.
class TextCell {
public:
  using Band = LRUNode<Point<Real>, StaticArray<InclusiveRange<std::int32_t>, 1>>;

  TextCell(const TextFrame* frame, std::int32_t outerIndex, std::int32_t innerIndex)
      : frame(frame), outerIndex(outerIndex), innerIndex(innerIndex) {}
  // The band cache starts empty in the copy.
  TextCell(const TextCell& other)
      : frame(other.frame), outerIndex(other.outerIndex), innerIndex(other.innerIndex), path(other.path),
        count(other.count), flag(other.flag) {}
  virtual ~TextCell() = default;

  // Lines laid horizontally (line orientation 0).
  bool IsHorizontal() const;

  const TextFrame* frame;
  std::int32_t outerIndex;
  std::int32_t innerIndex;
  Bezier path;
  StaticArray<Band, 10> bandCache{8};
  std::int32_t mostRecent = -1;
  std::int32_t count = 0;
  bool flag = false;
};

class TextFrame : public TXKAlloc::Object {
public:
  TextFrame() = default;
  // The point, path and settings; the derived paths made again.
  TextFrame(const TextFrame& other);

  // 0 point text, 1 area text, 2 text on a path.
  std::int32_t GetType() const { return data.type; }
  std::int32_t GetLineOrientation() const { return data.lineOrientation; }
  PathRange GetPathRange() const {
    return PathRange{data.textOnPathRange.minimum, data.textOnPathRange.maximum, data.textOnPathRange.closed};
  }
  const PathTypeData& GetPathTypeData() const { return data.pathData; }
  // The frame path.
  const Bezier& GetBezierPath() const { return path; }
  // The inset path when there is one, else the frame path.
  const Bezier& GetPath() const { return insetPath_ ? *insetPath_ : path; }
  // Text on a path: the path moved by the path spacing (the path itself
  // when the spacing is 0 or the graphics manager makes no offset).
  const Bezier& GetOffsetPath() const { return offsetPath_ ? *offsetPath_ : GetPath(); }
  void MakeOffsetPath(const PathTextLayout& layout, Bezier& out) const;
  // Empty until a layout builds the tables.
  AutoPtr<PathTextTables>& GetPathTextTables() const { return tables_; }

  // A point frame without a path gets a one-segment path at its point.
  void ConvertPointToPath();
  // After reading: the point converted, a range end past an open path's
  // end drawn back inside it, the derived paths made again.
  void AfterStream();
  // Drops the derived paths and the tables and makes the paths again.
  void RebuildPaths();
  void SetTextOnPathRange(Real start, Real end, bool flag);
  void SetPathSpacing(std::int32_t spacing);

  // 16.16 fixed: 30000 for point text, the path's extent along the lines
  // for area text, the path layout's length for text on a path.
  std::int32_t GetLineLength() const;
  // One cell per grid cell, rows outer with row-major order, else columns.
  void CollectCells(Array<TextCell>& cells) const;

  Point<Real> point{0, 0};
  Bezier path;
  TextFrameData data;

private:
  AutoPtr<Bezier> insetPath_;
  AutoPtr<Bezier> offsetPath_;
  mutable AutoPtr<PathTextTables> tables_;
};

}  // namespace TXK
