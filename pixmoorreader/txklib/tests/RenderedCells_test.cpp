// The rendered text's cells and frame tests: the frame-strike matcher, cells
// collected in flow order and their copies, wrap obstacles met by
// rectangles and line bands, uniform frames and the single point frame.
#include "GraphicsManagerFixture.h"

#include <gtest/gtest.h>

#include "TXKCompoundPath.h"
#include "TXKFrameStrike.h"
#include "TXKRenderedCells.h"
#include "TXKTextFrame.h"
#include "TestPaths.h"

namespace {

using TXK::ConstAutoResource;
using TXK::Real;
using TXK::TextFrame;

TXK::Bezier Rect(Real left, Real top, Real right, Real bottom) {
  return txktest::Polyline({{left, top}, {right, top}, {right, bottom}, {left, bottom}}, true);
}

ConstAutoResource<TextFrame> AreaFrame(const TXK::Bezier& path, std::int32_t columns = 1) {
  TXK::AutoPtr<TextFrame> frame(new TextFrame());
  frame->ModifyData().type = 1;
  frame->ModifyData().columnCount = columns;
  frame->ModifyPath() = path;
  frame->RebuildPaths();
  return ConstAutoResource<TextFrame>(frame, nullptr);
}

void AddWrap(const ConstAutoResource<TextFrame>& frame, const TXK::Bezier& path) {
  TXK::AutoPtr<TXK::WrapPath> wrap(new TXK::WrapPath());
  wrap->compoundPath.AddPath(path);
  const_cast<TextFrame*>(frame.Get())->ModifyWrapPaths().Append(ConstAutoResource<TXK::WrapPath>(wrap, nullptr));
}

TXK::FrameList ListOf(std::initializer_list<ConstAutoResource<TextFrame>> frames) {
  TXK::FrameList list;
  for (const auto& f : frames) list.InsertBefore(list.Sentinel(), f);
  return list;
}

class RenderedCellsTest : public GraphicsManagerTest {};

// An empty frame handle matches every frame strike; a frame's handle only
// that frame's strikes.
TEST_F(RenderedCellsTest, FrameStrikeMatcher) {
  const ConstAutoResource<TextFrame> a = AreaFrame(Rect(0, 0, 100, 50)), b = AreaFrame(Rect(0, 0, 80, 50));
  const TXK::AutoPtr<TXK::VirtualStrike> strikeA(new TXK::FrameStrike({}, a)), strikeB(new TXK::FrameStrike({}, b));
  TXK::FrameStrikeMatcher any{ConstAutoResource<TextFrame>()}, onlyA{a};
  EXPECT_TRUE(any.Matches(strikeA));
  EXPECT_TRUE(any.Matches(strikeB));
  EXPECT_TRUE(onlyA.Matches(strikeA));
  EXPECT_FALSE(onlyA.Matches(strikeB));
}

// Cells come frame after frame; a copied cell keeps frame, indices and
// path but starts with an empty band cache; the first of two equal cells is
// found; release empties both arrays.
TEST_F(RenderedCellsTest, CollectFindAndCopyCells) {
  const ConstAutoResource<TextFrame> a = AreaFrame(Rect(0, 0, 200, 100), 2), b = AreaFrame(Rect(0, 0, 100, 100));
  TXK::RenderedCells cells;
  cells.Collect(ListOf({a, b}));
  ASSERT_EQ(cells.Cells().Length(), 3);
  ASSERT_EQ(cells.Pointers().Length(), 3);
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(cells.Pointers()[i], &cells.Cells()[i]);
  EXPECT_EQ(cells.Cells()[0].frame, a.Get());
  EXPECT_EQ(cells.Cells()[2].frame, b.Get());
  EXPECT_EQ(cells.FindCell(b.Get(), 0, 0), 2);
  EXPECT_EQ(cells.FindCell(b.Get(), 3, 0), 3);

  const TXK::TextCell& first = cells.Cells()[0];
  TXK::CellRanges ranges;
  first.LineRanges(ranges, TXK::CellBand{0, 10, false});
  ASSERT_GT(first.CachedBands(), 0);
  TXK::TextCell copy(first);
  copy.path = first.path;
  EXPECT_EQ(copy.CachedBands(), 0);
  EXPECT_EQ(copy.mostRecent, -1);
  EXPECT_EQ(copy.frame, first.frame);
  EXPECT_EQ(copy.outerIndex, first.outerIndex);
  EXPECT_EQ(copy.innerIndex, first.innerIndex);

  TXK::RenderedCells twice;
  twice.Collect(ListOf({b, b}));
  EXPECT_EQ(twice.FindCell(b.Get(), 0, 0), 0);
  twice.Release();
  EXPECT_EQ(twice.Cells().Length(), 0);
  EXPECT_EQ(twice.Pointers().Length(), 0);
}

// Rectangles that overlap or only touch a wrap's bounds (within 0.005) hit
// it; a gap does not.
TEST_F(RenderedCellsTest, RectangleHitsWrap) {
  const ConstAutoResource<TextFrame> frame = AreaFrame(Rect(0, 0, 200, 200));
  EXPECT_FALSE(TXK::RectangleHitsWrap(*frame.Get(), {0, 10, 0, 10}));
  AddWrap(frame, Rect(50, 50, 60, 60));
  struct Case {
    TXK::Rectangle<Real> r;
    bool hits;
  } cases[] = {
      {{0, 10, 0, 10}, false},       {{55, 58, 0, 52}, true},      {{0, 50, 0, 100}, true},
      {{0, 49.996f, 0, 100}, true},  {{0, 49.99f, 0, 100}, false}, {{60.004f, 70, 50, 60}, true},
      {{50, 60, 60.01f, 80}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TXK::RectangleHitsWrap(*frame.Get(), c.r), c.hits) << c.r.top << " " << c.r.bottom << " " << c.r.left;
}

// A line band of a horizontal cell is tested at the cell's place in the
// frame, widened by the extra depth.
TEST_F(RenderedCellsTest, LineBandHitsWrap) {
  const ConstAutoResource<TextFrame> frame = AreaFrame(Rect(0, 0, 200, 200));
  AddWrap(frame, Rect(50, 100, 60, 110));
  TXK::RenderedCells cells;
  cells.Collect(ListOf({frame}));
  const TXK::TextCell& cell = cells.Cells()[0];
  EXPECT_FALSE(TXK::LineBandHitsWrap(cell, 10, 20, 0));
  EXPECT_TRUE(TXK::LineBandHitsWrap(cell, 95, 105, 0));
  EXPECT_TRUE(TXK::LineBandHitsWrap(cell, 80, 90, 10));
}

// Frames of one orientation and column count are uniform while their line
// extents differ by 0.005 or less; a wrap over a frame, a point frame or a
// different column count is not.
TEST_F(RenderedCellsTest, FramesAreUniform) {
  EXPECT_TRUE(TXK::FramesAreUniform(TXK::FrameList()));
  struct Case {
    const char* name;
    Real secondWidth;
    std::int32_t secondColumns;
    bool wrap;
    bool uniform;
  } cases[] = {
      {"same", 100, 1, false, true},
      {"0.004 narrower", 99.996f, 1, false, true},
      {"0.006 narrower", 99.994f, 1, false, false},
      {"columns", 100, 2, false, false},
      {"wrapped", 100, 1, true, false},
  };
  for (const Case& c : cases) {
    const ConstAutoResource<TextFrame> a = AreaFrame(Rect(0, 0, 100, 50));
    const ConstAutoResource<TextFrame> b = AreaFrame(Rect(300, 0, 300 + c.secondWidth, 80), c.secondColumns);
    if (c.wrap) AddWrap(b, Rect(310, 10, 320, 20));
    EXPECT_EQ(TXK::FramesAreUniform(ListOf({a, b})), c.uniform) << c.name;
  }
  TXK::AutoPtr<TextFrame> point(new TextFrame());
  const ConstAutoResource<TextFrame> pointFrame(point, nullptr);
  EXPECT_FALSE(TXK::FramesAreUniform(ListOf({pointFrame})));
  EXPECT_TRUE(TXK::IsSingleFrameOfType0(ListOf({pointFrame})));
  EXPECT_FALSE(TXK::IsSingleFrameOfType0(ListOf({pointFrame, pointFrame})));
  EXPECT_FALSE(TXK::IsSingleFrameOfType0(ListOf({AreaFrame(Rect(0, 0, 10, 10))})));
  TXK::SetUniformFrameTest(false);
  EXPECT_FALSE(TXK::FramesAreUniform(ListOf({AreaFrame(Rect(0, 0, 100, 50))})));
  TXK::SetUniformFrameTest(true);
}

}  // namespace
