// A text frame: the point where point text starts, the path that bounds
// area text or carries text along it, its settings record and the wrap
// paths that push text away, every one undoable. From them the frame
// derives and caches the paths the composer uses (the inset path of area
// text, the copied or reversed path and its offset for text on a path),
// the guide points of area text, the bracket marks of text on a path and
// the path text tables, and lists the cells of its grid.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKBezier.h"
#include "TXKCompoundPath.h"
#include "TXKLineAdjustments.h"
#include "TXKList.h"
#include "TXKNamedResource.h"
#include "TXKPathTextLayout.h"
#include "TXKRange.h"
#include "TXKResource.h"
#include "TXKTextFrameData.h"
#include "TXKUndoContext.h"
#include "TXKUndoObject.h"
#include "TXKValueTypes.h"

namespace TXK {

class TextCell;

// The text range on a path: start and end parameters and a flag.
struct PathRange {
  Real start = 0;
  Real end = 0;
  bool flag = true;
};

// A guide point of an area frame (in page coordinates when valid).
struct FrameGuidePoint {
  Real first = 0;
  Real second = 0;
  bool valid = false;
};
struct FrameGuidePoints : TXKAlloc::Object {
  FrameGuidePoint points[2];
};

// The bracket marks of text on a path, in page coordinates: two points at
// the range start, two at its end and four at its middle, with the range
// they were made for (flipped when the path is) and the middle parameter.
struct PathBrackets : TXKAlloc::Object {
  bool isNew = true;
  StaticArray<Point<Real>, 2> start{8};
  StaticArray<Point<Real>, 2> end{8};
  StaticArray<Point<Real>, 4> middle{8};
  Real rangeStart = 0;
  Real rangeEnd = 0;
  bool rangeFlag = true;
  Real middleParameter = 0;
};

// The path layout's tables with what they were made for.
struct PathLayoutRecord : TXKAlloc::Object {
  AutoPtr<PathTextTables> tables;
  PathTypeData pathData;
  AutoPtr<Bezier> insetPath;
};

using WrapPathList = List<ConstAutoResource<WrapPath>>;

class TextFrame : public TXKAlloc::Object, public MResource, public MUndoNotifier, public MUndoContainer {
public:
  static constexpr Real kBracketSize = 18;

  // A new frame on a disabled context of its own.
  TextFrame();
  explicit TextFrame(const AutoPtr<UndoContext>& undo);
  // The current point, path, flag, settings, word and wrap paths; the
  // derived paths made again.
  TextFrame(const TextFrame& source, const AutoPtr<UndoContext>& undo);
  TextFrame(const TextFrame& other) : TextFrame(other, other.data_.ContextHandle()) {}
  TextFrame& operator=(const TextFrame&) = delete;
  ~TextFrame() override;

  // Streamed as "Point", "Bezier", "Data", "WrapPaths"; a reading stream
  // writes the current revisions (recorded for undo).
  void PrepareToStream() override;
  void Stream(TXK::Stream& stream) override;
  // The point converted, a range end past an open path's end drawn back
  // inside it, the derived paths made again.
  void AfterStream() override;

  // Named by its address.
  AutoPtr<VirtualResourceName> GetName() const override;
  void CopyNameFrom(const MResource&) override {}
  void SetName(const Array<unsigned short>&) override {}
  bool IsEquivalentTo(const TextFrame& other) const { return &other == this; }

  void NotifyUndoDone() override { RebuildPaths(); }
  void NotifyRedoDone() override { NotifyUndoDone(); }

  // The settings and wrap paths' undo objects, in that order.
  void CollectUndoObjects(Array<BaseUndoObject*>& out) const override;
  bool HasState() const override { return data_.HasState(); }

  // Getters on the current settings.
  const TextFrameData& GetData() const { return data_.Current(); }
  // 0 point text, 1 area text, 2 text on a path.
  std::int32_t GetType() const { return GetData().type; }
  std::int32_t GetLineOrientation() const { return GetData().lineOrientation; }
  std::int32_t GetStoryDirection() const { return GetData().storyDirection; }
  const Matrix& GetFrameMatrix() const { return GetData().frameMatrix; }
  std::int32_t GetRowCount() const { return GetData().rowCount; }
  std::int32_t GetColumnCount() const { return GetData().columnCount; }
  bool IsRowMajorOrder() const { return GetData().rowMajorOrder; }
  PathRange GetTextOnPathRange() const {
    const InclusiveRange<Real>& r = GetData().textOnPathRange;
    return PathRange{r.minimum, r.maximum, r.closed};
  }
  PathRange GetPathRange() const { return GetTextOnPathRange(); }
  Real GetRowGutter() const { return GetData().rowGutter; }
  Real GetColumnGutter() const { return GetData().columnGutter; }
  Real GetSpacing() const { return GetData().spacing; }
  FrameBaselineAlignment GetFirstBaselineAlignment() const { return GetData().firstBaselineAlignment; }
  const PathTypeData& GetPathTypeData() const { return GetData().pathData; }
  const WrapPathList& GetWrapPaths() const { return wrapPaths_.Current(); }
  const Point<Real>& GetPoint() const { return point_.Read(); }
  bool GetFlag() const { return flag_.Read(); }

  // The path (a point frame without one first gets its one-segment path).
  const Bezier& GetBezierPath() const;
  // The inset path when there is one, else the frame path.
  const Bezier& GetPath() const { return insetPath_ ? *insetPath_ : GetBezierPath(); }
  // The inset (else the frame) path and the offset (else the frame) path.
  void GetPaths(const Bezier*& inset, const Bezier*& offset) const;
  // Text on a path: the path moved by the path spacing (the path itself
  // when the spacing is 0 or the graphics manager makes no offset).
  const Bezier& GetOffsetPath() const { return offsetPath_ ? *offsetPath_ : GetPath(); }
  void MakeOffsetPath(const PathTextLayout& layout, Bezier& out) const;
  // Empty until a layout builds the tables.
  AutoPtr<PathTextTables>& GetPathTextTables() const;
  // The bracket marks of a path frame; a shared empty record otherwise.
  const PathBrackets& GetPathBrackets() const;
  // The guide points of an area frame; null for point text.
  const FrameGuidePoints* GetGuidePoints() const { return guidePoints_.Get(); }
  // The path's bounds; with transformed set, those of the path mapped by
  // the frame matrix and then by the matrix.
  Rectangle<Real> ComputePathBounds(bool transformed, const Matrix& matrix) const;

  // 16.16 fixed: 30000 for point text, the path's extent along the lines
  // for area text, the path layout's length for text on a path.
  std::int32_t GetLineLength() const;
  // The extent of the path's bounds across the lines.
  Real GetLineDepth() const;
  // One cell per grid cell, rows outer with row-major order, else columns.
  // The cells may write the frame's automatic path spacing.
  void CollectCells(Array<TextCell>& cells) const;

  // Writable current revisions; each change is undoable. The caller
  // rebuilds the derived paths when it is done.
  Point<Real>& ModifyPoint() { return point_.Write(); }
  Bezier& ModifyPath() { return path_.Write(); }
  TextFrameData& ModifyData() { return data_.Writable(); }
  WrapPathList& ModifyWrapPaths() { return wrapPaths_.Writable(); }

  // A point frame without a path gets a one-segment path at its point.
  void ConvertPointToPath();
  // Drops the derived paths and makes them again.
  void RebuildPaths();
  // Undoable changes that rebuild the derived paths.
  void SetTextOnPathRange(Real start, Real end, bool flag);
  void SetPathSpacing(std::int32_t spacing);

  // The undo objects, for tests of their histories.
  const TransientUndoObject<Point<Real>>& PointObject() const { return point_; }
  const TransientUndoObject<Bezier>& PathObject() const { return path_; }
  const UncompressedUndoObject<TextFrameData>& DataObject() const { return data_; }
  const UncompressedUndoObject<WrapPathList>& WrapPathsObject() const { return wrapPaths_; }
  TransientUndoObject<Bezier>& PathObject() { return path_; }
  UncompressedUndoObject<TextFrameData>& DataObject() { return data_; }
  UncompressedUndoObject<WrapPathList>& WrapPathsObject() { return wrapPaths_; }
  const UndoTrigger& Trigger() const { return trigger_; }
  std::int32_t Word() const { return word_; }

private:
  void ArmTrigger();
  void PlaceGuidePoints(const Bezier& base);
  void BuildBrackets(const Bezier& base);

  TransientUndoObject<Point<Real>> point_;
  TransientUndoObject<Bezier> path_;
  // Cleared before every stream.
  TransientUndoObject<bool> flag_;
  UncompressedUndoObject<TextFrameData> data_;
  UndoTrigger trigger_;
  AutoPtr<Bezier> insetPath_;
  AutoPtr<Bezier> offsetPath_;
  // Copied with the frame; 0 before every stream.
  std::int32_t word_ = 0;
  AutoPtr<FrameGuidePoints> guidePoints_;
  AutoPtr<PathBrackets> brackets_;
  mutable AutoPtr<PathLayoutRecord> layout_;
  UncompressedUndoObject<WrapPathList> wrapPaths_;
};

// The set of each kind in a stream's document (the document resources
// define it).
template <>
ResourceSet<TextFrame>* ResourceSetLocator<TextFrame>::Find(DocumentResources* resources);

}  // namespace TXK

#include "TXKTextCell.h"
