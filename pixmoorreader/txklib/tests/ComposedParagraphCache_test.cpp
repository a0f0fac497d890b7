// The composed-paragraph cache: keys with tolerant measures, nodes moved and
// dropped around a change, cached lines placed into cells and re-placed in
// the strike tree, and the bounds of a transformed rectangle.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "TXKComposedParagraphCache.h"
#include "TXKMatrix.h"
#include "TXKSegmentStart.h"
#include "TXKTextModel.h"

namespace {

using TXK::AutoPtr;
using TXK::LineStrike;
using TXK::Real;

AutoPtr<LineStrike> Line(Real baseline, Real height = 10, Real y = -1) {
  TXK::ComposedSegment segment;
  segment.baseline = baseline;
  segment.metrics[4] = height;
  segment.metrics[6] = height;
  AutoPtr<LineStrike> line(new LineStrike({}, 1, segment));
  if (y >= 0) line->SetOrigin({0, y});
  return line;
}

TXK::Array<AutoPtr<LineStrike>> Lines(const std::vector<Real>& baselines) {
  TXK::Array<AutoPtr<LineStrike>> out;
  for (Real b : baselines) out.Append(Line(b));
  return out;
}

const Real kPlacement[4] = {0, 0, 0, 0};

std::vector<std::pair<int, int>> Ranges(const TXK::ComposedParagraphCache& cache) {
  std::vector<std::pair<int, int>> out;
  for (const TXK::ComposedParagraphNode* n = cache.Head().Get(); n; n = n->next.Get())
    out.push_back({n->key.start, n->key.end});
  return out;
}

// A measure within 0.005 of a node's finds it; further does not; the newest
// paragraph comes first and keeps its lines' offsets and origins.
TEST(ComposedParagraphCache, FindsByRangeAndTolerantMeasure) {
  TXK::ComposedParagraphCache cache;
  cache.Add({0, 10, 100.0f}, kPlacement, Lines({12, 24}));
  cache.Add({10, 20, 100.0f}, kPlacement, Lines({36}));
  EXPECT_EQ(Ranges(cache), (std::vector<std::pair<int, int>>{{10, 20}, {0, 10}}));
  struct Case {
    TXK::ComposedParagraphKey key;
    bool found;
  } cases[] = {{{0, 10, 100.004f}, true},
               {{0, 10, 99.996f}, true},
               {{0, 10, 100.006f}, false},
               {{0, 11, 100.0f}, false},
               {{10, 20, 100.0f}, true}};
  for (const Case& c : cases) {
    AutoPtr<TXK::ComposedParagraphNode> node;
    EXPECT_EQ(cache.Find(c.key, node), c.found) << c.key.start << " " << c.key.measure;
    EXPECT_EQ(node.Get() != nullptr, c.found);
  }
  AutoPtr<TXK::ComposedParagraphNode> node;
  ASSERT_TRUE(cache.Find({0, 10, 100}, node));
  ASSERT_EQ(node->lineOffsets.Length(), 2);
  EXPECT_FLOAT_EQ(node->lineOffsets[1], 24);
  EXPECT_FLOAT_EQ(node->lineOrigins[1].y, 24);
}

// Changes move the nodes after them and drop those they touch; an empty
// unforced change only moves.
TEST(ComposedParagraphCache, AdjustMovesAndDrops) {
  struct Case {
    const char* name;
    std::int32_t start, end;
    bool forced;
    std::int32_t difference;
    std::vector<std::pair<int, int>> want;  // newest first
  } cases[] = {
      {"nothing", 5, 5, false, 0, {{40, 50}, {20, 30}}},
      {"insertion before", 10, 10, false, 5, {{45, 55}, {25, 35}}},
      {"insertion between", 35, 35, false, 5, {{45, 55}, {20, 30}}},
      {"overlapping change", 25, 28, false, 0, {{40, 50}}},
      {"change before drops what it reaches", 10, 21, false, -1, {{39, 49}}},
      {"forced empty change inside", 25, 25, true, 0, {{40, 50}}},
      {"change past all", 60, 61, false, 1, {{40, 50}, {20, 30}}},
  };
  for (const Case& c : cases) {
    TXK::ComposedParagraphCache cache;
    cache.Add({20, 30, 1}, kPlacement, Lines({1}));
    cache.Add({40, 50, 1}, kPlacement, Lines({1}));
    cache.Adjust(c.start, c.end, c.forced, c.difference);
    EXPECT_EQ(Ranges(cache), c.want) << c.name;
  }
}

// A long cache list goes without deep recursion.
TEST(ComposedParagraphCache, LongListIsFreed) {
  TXK::ComposedParagraphCache cache;
  for (int i = 0; i < 100000; ++i) cache.Add({i, i + 1, 1}, kPlacement, TXK::Array<AutoPtr<LineStrike>>());
  EXPECT_EQ(cache.Count(), 100000);
  cache.Clear();
  EXPECT_EQ(cache.Count(), 0);
}

class TestCell : public TXK::ComposerCell {
public:
  TestCell(Real height, const TXK::FrameBaselineAlignment& alignment) : height_(height), alignment_(alignment) {}
  void LineRanges(TXK::CellRanges& ranges, const TXK::CellBand&) const override { ranges.Resize(0); }
  TXK::Fixed Width() const override { return 100 << 16; }
  Real RowHeight() const override { return height_; }
  bool IsHorizontal() const override { return true; }
  std::int32_t FrameKind() const override { return 1; }
  TXK::FrameBaselineAlignment FirstBaselineAlignment() const override { return alignment_; }
  void AutoPathSpacing(Real, Real) const override {}

private:
  Real height_;
  TXK::FrameBaselineAlignment alignment_;
};

// Cached lines keep their distances from the start position and move to
// the next cell's first baseline when they do not fit; past the last cell
// the lines placed so far stay in the outputs.
TEST(ComposedParagraphCache, PlaceCachedLinesAcrossCells) {
  const TestCell first(30, {}), second(30, TXK::FrameBaselineAlignment(1, 0));
  TXK::ComposedParagraphCache cache;
  const Real placement[4] = {0, 0, 2, 0};
  cache.Add({0, 4, 1}, placement, Lines({12, 22, 32, 42}));
  const TXK::ComposedParagraphNode& node = *cache.Head();

  TXK::Array<AutoPtr<LineStrike>> lines;
  TXK::Array<Real> positions;
  TXK::Array<const TXK::ComposerCell*> cells;
  TXK::Array<const TXK::ComposerCell*> two;
  two.Append(&first);
  two.Append(&second);
  EXPECT_FALSE(TXK::PlaceCachedLines(node, {&two, 0, 5}, lines, positions, cells));
  ASSERT_EQ(positions.Length(), 4);
  const Real want[4] = {15, 25, 10, 20};  // the third opens the second cell at m4
  const TXK::ComposerCell* wantCells[4] = {&first, &first, &second, &second};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(positions[i], want[i]) << i;
    EXPECT_EQ(cells[i], wantCells[i]) << i;
    EXPECT_EQ(lines[i].Get(), node.lines[i].Get()) << i;
  }

  TXK::Array<const TXK::ComposerCell*> one;
  one.Append(&first);
  EXPECT_TRUE(TXK::PlaceCachedLines(node, {&one, 0, 5}, lines, positions, cells));
  EXPECT_EQ(positions.Length(), 2);
  EXPECT_EQ(cells.Length(), 2);

  TXK::ComposedParagraphCache empty;
  empty.Add({0, 0, 1}, placement, TXK::Array<AutoPtr<LineStrike>>());
  EXPECT_FALSE(TXK::PlaceCachedLines(*empty.Head(), {&one, 0, 5}, lines, positions, cells));
}

// Places each line at its stored origin moved by its entry in a table.
class MovingPlacement : public TXK::MCachedLinePlacement {
public:
  explicit MovingPlacement(std::vector<Real> moves) : moves_(std::move(moves)) {}
  void PlaceLine(LineStrike& line, std::int32_t value, const TXK::Point<Real>& origin,
                 TXK::TextModelIterator&) override {
    placed.push_back(value);
    line.SetOrigin({origin.x, origin.y + moves_[placed.size() - 1]});
  }
  std::vector<std::int32_t> placed;

private:
  std::vector<Real> moves_;
};

// Re-placing stops at the first line found in place unless forced; moved
// lines keep their new origins.
TEST(ComposedParagraphCache, ReplaceCachedLines) {
  struct Case {
    bool force;
    bool want;
    std::vector<std::int32_t> placed;
  } cases[] = {{false, true, {7, 8}}, {true, false, {7, 8, 9}}};
  for (const Case& c : cases) {
    TXK::ComposedParagraphCache cache;
    cache.Add({0, 3, 1}, kPlacement, Lines({10, 20, 30}));
    TXK::ComposedParagraphNode& node = *cache.Head();
    TXK::Array<std::int32_t> values;
    for (std::int32_t v : {7, 8, 9}) values.Append(v);
    MovingPlacement placement({4, 0, 0.004f});
    TXK::TextModelIterator iterator;
    EXPECT_EQ(TXK::ReplaceCachedLines(node, values, iterator, c.force, placement), c.want) << c.force;
    EXPECT_EQ(placement.placed, c.placed) << c.force;
    EXPECT_FLOAT_EQ(node.lineOrigins[0].y, 14) << c.force;
    EXPECT_FLOAT_EQ(node.lineOrigins[1].y, 20) << c.force;
  }
}

// The bounds of a rotated rectangle; the identity leaves it alone.
TEST(MatrixTransformRect, BoundsOfTransformedCorners) {
  const TXK::Rectangle<Real> r{1, 3, 10, 20};  // 10 wide, 2 high
  const TXK::Rectangle<Real> same = TXK::Matrix().TransformRect(r);
  EXPECT_FLOAT_EQ(same.top, 1);
  EXPECT_FLOAT_EQ(same.right, 20);
  const TXK::Rectangle<Real> turned = TXK::Matrix::MakeRotation(90).TransformRect(r);
  EXPECT_NEAR(turned.right - turned.left, 2, 1e-4);
  EXPECT_NEAR(turned.bottom - turned.top, 10, 1e-4);
  TXK::Matrix moved;
  moved.Translate(5, -1);
  const TXK::Rectangle<Real> shifted = moved.TransformRect(r);
  EXPECT_FLOAT_EQ(shifted.left, 15);
  EXPECT_FLOAT_EQ(shifted.top, 0);
}

}  // namespace
