// The rendered text's strike tree: the root and its snapshot, frame strikes
// and the text they hold, the follow-up after reading, frame bounds, change
// notices to the views, drawing one frame and the box cache kept between
// updates.
#include "GraphicsManagerFixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "FrameStrikeFixture.h"
#include "GlyphGroupTestStrikes.h"
#include "TXKBoxCache.h"
#include "TXKParagraphBox.h"
#include "TXKDocument.h"
#include "TXKGlyphStrike.h"
#include "TXKRenderedStrikeTree.h"
#include "TXKRowColStrike.h"
#include "TestTextModel.h"

namespace {

using TXK::AutoPtr;
using TXK::ConstAutoResource;
using TXK::Real;
using TXK::TextFrame;

using txktest::ProbeFrameStrike;

struct Tree {
  TXK::RenderedStrikeTree tree;
  TXK::GroupStrike& Root() {
    tree.EnsureRootStrike();
    return static_cast<TXK::GroupStrike&>(*TXK::StrikeList::Value(tree.Strikes().First()));
  }
  // A frame strike for the frame holding characters.
  TXK::FrameStrike* AddFrame(const ConstAutoResource<TextFrame>& frame, std::int32_t characters,
                             std::vector<TXK::Rectangle<Real>> rectangles = {}) {
    auto* strike = txktest::AddChild(Root(), new ProbeFrameStrike(frame, std::move(rectangles)));
    txktest::AddChild(*strike, new txktest::TestCharacterLeaf("c", characters, nullptr));
    return strike;
  }
};

class RenderedStrikeTreeTest : public GraphicsManagerTest {};

// Without strikes every call makes a new empty root; with one the same
// root comes back until the list holds another.
TEST_F(RenderedStrikeTreeTest, RootStrike) {
  Tree t;
  const AutoPtr<TXK::PathSelectGroupCharacterStrike> a = t.tree.GetRootStrike(), b = t.tree.GetRootStrike();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.Get(), b.Get());
  EXPECT_EQ(a->ChildCount(), 0);
  EXPECT_TRUE(t.tree.Strikes().Size() == 0);
  EXPECT_FALSE(t.tree.IsComposed());

  EXPECT_TRUE(t.tree.EnsureRootStrike());
  EXPECT_FALSE(t.tree.EnsureRootStrike());
  const AutoPtr<TXK::PathSelectGroupCharacterStrike> root = t.tree.GetRootStrike();
  EXPECT_EQ(root.Get(), TXK::StrikeList::Value(t.tree.Strikes().First()).Get());
  EXPECT_EQ(t.tree.CopyRootStrike().Get(), root.Get());
  t.tree.Strikes().Remove(t.tree.Strikes().First());
  t.tree.Strikes().Append(AutoPtr<TXK::VirtualStrike>(new TXK::PathSelectGroupCharacterStrike()));
  EXPECT_NE(t.tree.GetRootStrike().Get(), root.Get());
}

// A frame's text starts after the characters of the frame strikes before
// it; a frame without a strike starts after all of them.
TEST_F(RenderedStrikeTreeTest, FrameTextStartAndEnd) {
  const auto first = txktest::MakeFrame({}), second = txktest::MakeFrame({}), absent = txktest::MakeFrame({});
  Tree t;
  t.AddFrame(first, 12);
  t.AddFrame(second, 5);
  EXPECT_TRUE(t.tree.IsComposed());
  struct Case {
    ConstAutoResource<TextFrame> frame;
    std::int32_t start, end;
    bool found;
  } cases[] = {{first, 0, 12, true}, {second, 12, 17, true}, {absent, 17, 17, false}};
  for (const Case& c : cases) {
    std::int32_t start = -1;
    EXPECT_EQ(t.tree.FrameStrikeFor(c.frame, start).Get() != nullptr, c.found);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(t.tree.FrameTextStart(c.frame).position, c.start);
    EXPECT_EQ(t.tree.FrameTextStart(c.frame).side, 1);
    EXPECT_EQ(t.tree.FrameTextEnd(c.frame).position, c.end);
  }
  EXPECT_EQ(t.tree.CharacterCount(), 17);
}

TXK::RenderedParagraphRuns NewRecords() {
  return TXK::RenderedParagraphRuns(TXK::CreateUndoContext(),
                                    AutoPtr<TXK::RunDataFactory>(new TXK::RenderedParagraphRunDataFactory()), 0, 0);
}

// After reading, one root with no records gets one record of one line over
// its characters; two strikes or existing records are left alone.
TEST_F(RenderedStrikeTreeTest, AfterStream) {
  const auto frame = txktest::MakeFrame({});
  {
    Tree t;
    t.AddFrame(frame, 9);
    TXK::RenderedParagraphRuns records = NewRecords();
    t.tree.AfterStream(records);
    ASSERT_EQ(records.RunCount(), 1);
    EXPECT_EQ(records.TotalLength(), 9);
    EXPECT_EQ(records.DataAt(0)->lineCount, 1);
    t.tree.AfterStream(records);
    EXPECT_EQ(records.RunCount(), 1);
  }
  {
    Tree t;
    t.AddFrame(frame, 9);
    t.tree.Strikes().Append(AutoPtr<TXK::VirtualStrike>(new TXK::PathSelectGroupCharacterStrike()));
    TXK::RenderedParagraphRuns records = NewRecords();
    t.tree.AfterStream(records);
    EXPECT_EQ(records.RunCount(), 0);
  }
}

// Frame bounds: the empty rectangle without a frame strike (kind 2), the
// path's bounds for kind 0; zero-size rectangles do not count; the frame's
// matrix applies before the given one.
TEST_F(RenderedStrikeTreeTest, FrameBounds) {
  txktest::FrameSettings moved;
  moved.matrix.Translate(100, 0);
  const auto frame = txktest::MakeFrame(moved), bare = txktest::MakeFrame({});
  Tree t;
  t.AddFrame(frame, 3, {{0, 10, 0, 20}, {500, 500, 500, 500}, {5, 30, 2, 8}});
  const TXK::Rectangle<Real> empty = t.tree.FrameBounds(bare, 2, false, TXK::Matrix());
  EXPECT_FLOAT_EQ(empty.top, 3.4028235e37f);
  EXPECT_FLOAT_EQ(empty.bottom, -3.4028235e37f);
  EXPECT_FLOAT_EQ(empty.left, 3.4028235e37f);
  EXPECT_FLOAT_EQ(empty.right, -3.4028235e37f);
  const TXK::Rectangle<Real> path = t.tree.FrameBounds(bare, 0, false, TXK::Matrix());
  EXPECT_FLOAT_EQ(path.left, 10);
  EXPECT_FLOAT_EQ(path.bottom, 70);

  const TXK::Rectangle<Real> b = t.tree.FrameBounds(frame, 2, false, TXK::Matrix());
  EXPECT_FLOAT_EQ(b.top, 0);
  EXPECT_FLOAT_EQ(b.bottom, 30);
  EXPECT_FLOAT_EQ(b.left, 100);
  EXPECT_FLOAT_EQ(b.right, 120);
  TXK::Matrix scale;
  scale.Scale(2, 2);
  const TXK::Rectangle<Real> s = t.tree.FrameBounds(frame, 2, true, scale);
  EXPECT_FLOAT_EQ(s.left, 200);
  EXPECT_FLOAT_EQ(s.bottom, 60);
}

struct AreaLog : TXK::MRenderedViewReceiver {
  void AreasChanged(const TXK::RectangleList& areas) override {
    for (std::int32_t i = 0; i < areas.Length(); ++i) got.push_back(areas[i]);
  }
  std::vector<TXK::Rectangle<Real>> got;
};

// Without a composition no notice goes out; with one, each frame's bounds
// reach every view, also one added before the first broadcast.
TEST_F(RenderedStrikeTreeTest, InvalidateFrames) {
  const auto frame = txktest::MakeFrame({});
  TXK::BroadcasterTemplate<TXK::MRenderedViewReceiver> views(10);
  AreaLog early;
  views.Attach(&early);
  Tree t;
  t.tree.EnsureRootStrike();
  TXK::FrameList frames;
  frames.Append(frame);
  t.tree.InvalidateFrame(views, frame);
  t.tree.InvalidateAllFrames(views, frames);
  EXPECT_TRUE(early.got.empty());

  t.AddFrame(frame, 2, {{1, 2, 3, 4}});
  AreaLog late;
  views.Attach(&late);
  t.tree.InvalidateAllFrames(views, frames);
  ASSERT_EQ(early.got.size(), 1u);
  ASSERT_EQ(late.got.size(), 1u);
  EXPECT_FLOAT_EQ(late.got[0].top, 1);
  EXPECT_FLOAT_EQ(late.got[0].right, 4);
  views.Detach(&early);
  views.Detach(&late);
}

// The document's setting replaces the option's where asked, and the
// strikes see both take-from-document flags cleared.
TEST_F(RenderedStrikeTreeTest, DrawOptionsFromDocument) {
  TXK::DocumentSettings settings;
  settings.showHiddenCharacters = true;
  settings.greekingSize = 9;
  struct Case {
    bool show, takeShow, takeGreeking;
    bool wantShow;
    std::int32_t wantGreeking;
  } cases[] = {{false, true, false, true, 4},
               {false, false, false, false, 4},
               {true, false, true, true, 9},
               {false, true, true, true, 9}};
  for (const Case& c : cases) {
    TXK::RenderedDrawOptions options;
    options.showHidden = c.show;
    options.greekingSize = 4;
    options.takeShowHiddenFromDocument = c.takeShow;
    options.takeGreekingSizeFromDocument = c.takeGreeking;
    const TXK::RenderedDrawOptions r = TXK::ResolveDrawOptions(options, &settings);
    EXPECT_EQ(r.showHidden, c.wantShow);
    EXPECT_EQ(r.greekingSize, c.wantGreeking);
    EXPECT_FALSE(r.takeShowHiddenFromDocument);
    EXPECT_FALSE(r.takeGreekingSizeFromDocument);
  }

  const auto a = txktest::MakeFrame({}), b = txktest::MakeFrame({});
  Tree t;
  auto* first = static_cast<ProbeFrameStrike*>(t.AddFrame(a, 1));
  auto* second = static_cast<ProbeFrameStrike*>(t.AddFrame(b, 1));
  TXK::RenderedDrawOptions options;
  options.takeShowHiddenFromDocument = true;
  TXK::TextModelIterator text;
  EXPECT_EQ(t.tree.DrawFrame(nullptr, text, options, &settings, b), 7);
  EXPECT_TRUE(first->drawn.empty());
  EXPECT_EQ(second->drawn, std::vector<bool>{true});
}

// Discarding the composition announces the frames first, leaves every
// record without lines (flags and adjustments kept) and a new empty root.
TEST_F(RenderedStrikeTreeTest, DiscardComposition) {
  const auto frame = txktest::MakeFrame({});
  Tree t;
  t.AddFrame(frame, 6, {{1, 2, 3, 4}});
  const AutoPtr<TXK::PathSelectGroupCharacterStrike> old = t.tree.GetRootStrike();
  TXK::RenderedParagraphRuns records = NewRecords();
  for (std::int32_t lines : {2, 3}) {
    AutoPtr<TXK::BaseUndoRunData> r = records.Factory()->Create();
    ASSERT_TRUE(r);
    auto& record = static_cast<TXK::RenderedParagraphRunData&>(*r);
    record.lineCount = lines;
    record.needsComposition = lines == 3;
    record.adjustments.letterSpacing = 0.5f;
    records.InsertRun(records.EndPosition(), r, 3);
  }
  TXK::BroadcasterTemplate<TXK::MRenderedViewReceiver> views(10);
  AreaLog log;
  views.Attach(&log);
  TXK::FrameList frames;
  frames.Append(frame);
  t.tree.DiscardComposition(views, frames, records);
  EXPECT_EQ(log.got.size(), 1u);
  EXPECT_FALSE(t.tree.IsComposed());
  EXPECT_EQ(t.tree.Strikes().Size(), 1);
  EXPECT_NE(t.tree.GetRootStrike().Get(), old.Get());
  ASSERT_EQ(records.RunCount(), 2);
  for (std::int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(records.DataAt(i)->lineCount, 0);
    EXPECT_FLOAT_EQ(records.DataAt(i)->adjustments.letterSpacing, 0.5f);
  }
  EXPECT_TRUE(records.DataAt(1)->needsComposition);
  views.Detach(&log);
}

// Lines of 3 characters each ("ab\r", "cd\r") under a frame, a row and a
// cell.
struct TwoLines {
  TwoLines() {
    frame = txktest::MakeFrame({});
    auto* strike = txktest::AddChild(t.Root(), new TXK::FrameStrike({}, frame));
    const TXK::Rectangle<Real> bounds{0, 50, 0, 100};
    auto* row = txktest::AddChild(*strike, new TXK::RowColStrike({}, {}, bounds, 2, 0));
    auto* cell = txktest::AddChild(*row, new TXK::RowColStrike({}, {}, bounds, 2, 0));
    for (int i = 0; i < 2; ++i) {
      auto* line = txktest::AddChild(*cell, new TXK::LineStrike());
      lines.push_back(line);
      txktest::AddChild(*line, new txktest::TestCharacterLeaf("l", 3, nullptr));
    }
    TXK::StrikeList& roots = t.tree.Strikes();
    TXK::StrikeList::Value(roots.First())->SetCursors({}, TXK::StrikeCursor{&roots, roots.First(), 0});
  }
  Tree t;
  ConstAutoResource<TextFrame> frame;
  std::vector<TXK::LineStrike*> lines;
};

// Positions find the line that holds them, with the line's first
// character; past the end the search stands at the end of the last list.
TEST_F(RenderedStrikeTreeTest, LocateLines) {
  TwoLines f;
  struct Case {
    std::int32_t index;
    int line;  // -1: at the end
    std::int32_t offset;
  } cases[] = {{0, 0, 0}, {2, 0, 0}, {3, 1, 3}, {5, 1, 3}, {6, -1, 6}};
  for (const Case& c : cases) {
    for (bool shortForm : {false, true}) {
      std::int32_t offset = -1;
      const TXK::ForestIterator it =
          shortForm ? f.t.tree.StrikeAtIndexShort(c.index, offset) : f.t.tree.StrikeAtIndex(c.index, offset);
      ASSERT_TRUE(it.IsValid()) << c.index;
      EXPECT_EQ(offset, c.offset) << c.index;
      if (c.line < 0)
        EXPECT_TRUE(it.AtEnd()) << c.index;
      else
        EXPECT_EQ(it.Current()->Get(), f.lines[c.line]) << c.index;
    }
  }
  std::int32_t offset = 0;
  const TXK::ForestIterator after = f.t.tree.StrikeAfterIndex(6, offset);
  ASSERT_TRUE(after.IsValid());
  EXPECT_TRUE(after.AtEnd());
  EXPECT_EQ(offset, 6);
}

// A line's end after a paragraph break moves back onto the break unless it
// is kept; its start is its first character; without a composition (0, 1).
TEST_F(RenderedStrikeTreeTest, LineEdgePosition) {
  txktest::ModelDocument doc;
  const AutoPtr<TXK::TextModel> model = doc.Model(u"ab\rcd\r");
  TwoLines f;
  struct Case {
    std::int32_t position, edge;
    bool keep;
    std::int32_t want, side;
  } cases[] = {{1, 1, false, 2, 1}, {1, 1, true, 3, -1}, {1, -1, false, 0, 1},
               {4, 1, false, 5, 1}, {4, -1, true, 3, 1}, {6, 1, false, 6, 1}};
  for (const Case& c : cases) {
    const TXK::SidedPosition p = f.t.tree.LineEdgePosition({c.position, 1}, c.edge, c.keep, model.Get());
    EXPECT_EQ(p.position, c.want) << c.position << " " << c.edge << " " << c.keep;
    EXPECT_EQ(p.side, c.side) << c.position << " " << c.edge << " " << c.keep;
  }
  Tree empty;
  empty.tree.EnsureRootStrike();
  const TXK::SidedPosition none = empty.tree.LineEdgePosition({4, -1}, 1, false, model.Get());
  EXPECT_EQ(none.position, 0);
  EXPECT_EQ(none.side, 1);
}

// Selection runs over each range in order, within one frame's strikes or,
// for an empty handle, every frame's.
TEST_F(RenderedStrikeTreeTest, SelectRanges) {
  txktest::ModelDocument doc;
  const AutoPtr<TXK::TextModel> model = doc.Model(u"abcdef\r");
  const auto a = txktest::MakeFrame({}), b = txktest::MakeFrame({});
  Tree t;
  auto* first = static_cast<ProbeFrameStrike*>(t.AddFrame(a, 3));
  auto* second = static_cast<ProbeFrameStrike*>(t.AddFrame(b, 4));
  TXK::Array<TXK::ExclusiveRange<std::int32_t>> ranges;
  ranges.Append({1, 5, false});
  ranges.Append({5, 6, false});
  TXK::StrikePolygons polygons;
  t.tree.SelectRanges(polygons, ranges, b, model.Get());
  EXPECT_TRUE(first->selected.empty());
  EXPECT_EQ(second->selected, (std::vector<std::pair<int, int>>{{0, 2}, {2, 3}}));
  t.tree.SelectRanges(polygons, ranges, ConstAutoResource<TextFrame>(), model.Get());
  EXPECT_EQ(first->selected, (std::vector<std::pair<int, int>>{{1, 3}}));
}

// An update keeps a box cache of 10 boxes for the next one and lets one of
// 9 go.
TEST_F(RenderedStrikeTreeTest, BoxCacheKeptWhenFull) {
  for (std::int32_t boxes : {9, 10}) {
    AutoPtr<TXK::BoxCache> cache(new TXK::BoxCache());
    for (std::int32_t i = 0; i < boxes; ++i) cache->Boxes().Append(TXK::ConstAutoPtr<TXK::ParagraphBox>());
    TXK::ReleaseSmallBoxCache(cache);
    EXPECT_EQ(cache.Get() != nullptr, boxes == 10) << boxes;
  }
}

}  // namespace

namespace {

// A character leaf whose rectangles are fixed, in the frame's coordinates.
class BoundsLeaf : public txktest::TestCharacterLeaf {
public:
  BoundsLeaf(std::int32_t count, TXK::Rectangle<Real> bounds)
      : txktest::TestCharacterLeaf("b", count, nullptr), bounds_(bounds) {}
  void AppendBounds(TXK::StrikeRectangles& out, std::int32_t) const override { out.Append(bounds_); }

private:
  TXK::Rectangle<Real> bounds_;
};

// Lines of 2 characters under a frame: two in the first cell, one in the
// second.
struct ThreeLines {
  explicit ThreeLines(const txktest::FrameSettings& settings = {}) {
    frame = txktest::MakeFrame(settings);
    auto* strike = txktest::AddChild(t.Root(), new TXK::FrameStrike({}, frame));
    const TXK::Rectangle<Real> bounds{0, 50, 0, 100};
    auto* row = txktest::AddChild(*strike, new TXK::RowColStrike({}, {}, bounds, 2, 0));
    for (int c = 0; c < 2; ++c) {
      auto* cell = txktest::AddChild(*row, new TXK::RowColStrike({}, {}, bounds, 2, c));
      for (int i = 0; i < (c == 0 ? 2 : 1); ++i) {
        auto* line = txktest::AddChild(*cell, new TXK::LineStrike());
        const Real top = 10.0f * static_cast<Real>(lines.size());
        txktest::AddChild(*line, new BoundsLeaf(2, TXK::Rectangle<Real>{top, top + 8, 5, 45}));
        lines.push_back(line);
      }
    }
    TXK::StrikeList& roots = t.tree.Strikes();
    TXK::StrikeList::Value(roots.First())->SetCursors({}, TXK::StrikeCursor{&roots, roots.First(), 0});
  }
  // The iterator at the line, as the line searches give it.
  TXK::ForestIterator At(int line) {
    std::int32_t offset = 0;
    return t.tree.StrikeAtIndex(2 * line, offset);
  }
  std::vector<const TXK::VirtualStrike*> Remaining() {
    std::vector<const TXK::VirtualStrike*> out;
    std::int32_t offset = 0;
    for (TXK::ForestIterator it = t.tree.StrikeAtIndex(0, offset); it.IsValid() && it.NotAtEnd();)
      if (out.push_back(it.Current()->Get()); !it.NextAtSameDepth(TXK::ForestIterator())) break;
    return out;
  }
  Tree t;
  ConstAutoResource<TextFrame> frame;
  std::vector<TXK::LineStrike*> lines;
};

}  // namespace

// Removing lines tells the views each line's area, moves the text past
// their characters and takes empty parents with them, up to the root; the
// iterator goes on to the next line, or is cleared after the last.
TEST_F(RenderedStrikeTreeTest, RemoveStrikes) {
  struct Case {
    const char* name;
    int from, count;
    std::vector<int> remaining;
    int next;            // -1: cleared
    std::int32_t rows;   // row strikes left under the frame, -1: no frame strike
    std::int32_t cells;  // cell strikes left in the row
  } cases[] = {
      {"one", 0, 1, {1, 2}, 1, 1, 2},
      {"a whole cell", 0, 2, {2}, 2, 1, 1},
      {"the last line", 2, 1, {0, 1}, -1, 1, 1},
      {"everything", 0, 3, {}, -1, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThreeLines f;
    TXK::BroadcasterTemplate<TXK::MRenderedViewReceiver> views(10);
    AreaLog log;
    views.Attach(&log);
    TXK::TextModelIterator text(nullptr, 0);
    std::vector<const TXK::VirtualStrike*> want;
    for (int i : c.remaining) want.push_back(f.lines[i]);
    const TXK::VirtualStrike* next = c.next >= 0 ? f.lines[c.next] : nullptr;
    TXK::ForestIterator at = f.At(c.from);
    f.t.tree.RemoveStrikes(at, nullptr, c.count, &views, ConstAutoResource<TextFrame>());
    EXPECT_EQ(log.got.size(), static_cast<std::size_t>(c.count));
    EXPECT_EQ(f.Remaining(), want);
    if (next) {
      ASSERT_TRUE(at.IsValid() && at.NotAtEnd());
      EXPECT_EQ(at.Current()->Get(), next);
    } else {
      EXPECT_FALSE(at.IsValid() && at.NotAtEnd());
    }
    EXPECT_EQ(f.t.tree.CharacterCount(), 2 * static_cast<std::int32_t>(want.size()));
    EXPECT_EQ(f.t.tree.IsComposed(), c.rows >= 0);
    if (c.rows >= 0) {
      const TXK::VirtualStrike& frame = *TXK::StrikeList::Value(f.t.Root().Children().First());
      EXPECT_EQ(frame.ChildCount(), c.rows);
      EXPECT_EQ(TXK::StrikeList::Value(frame.ConstChildren().First())->ChildCount(), c.cells);
    }
    views.Detach(&log);
  }
  // Without a composition left, a frame given gets its frame strike back.
  ThreeLines f;
  TXK::ForestIterator at = f.At(0);
  f.t.tree.RemoveStrikes(at, nullptr, 3, nullptr, f.frame);
  EXPECT_TRUE(f.t.tree.IsComposed());
}

// A position's area: its strike's rectangles through the frame matrix; on
// a path the frame's bounds.
TEST_F(RenderedStrikeTreeTest, PositionBounds) {
  txktest::FrameSettings moved;
  moved.matrix = TXK::Matrix(1, 0, 0, 1, 100, 200);
  txktest::FrameSettings path;
  path.type = 2;
  struct Case {
    const char* name;
    txktest::FrameSettings settings;
    int line;
    TXK::Rectangle<Real> want;
  } cases[] = {
      {"area", {}, 1, {10, 18, 5, 45}},
      {"moved frame", moved, 2, {220, 228, 105, 145}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThreeLines f(c.settings);
    TXK::TextModelIterator text(nullptr, 0);
    const TXK::Rectangle<Real> got = f.t.tree.PositionBounds(f.At(c.line), text, false);
    EXPECT_FLOAT_EQ(got.top, c.want.top);
    EXPECT_FLOAT_EQ(got.bottom, c.want.bottom);
    EXPECT_FLOAT_EQ(got.left, c.want.left);
    EXPECT_FLOAT_EQ(got.right, c.want.right);
  }
  ThreeLines onPath(path);
  TXK::TextModelIterator text(nullptr, 0);
  const TXK::Rectangle<Real> got = onPath.t.tree.PositionBounds(onPath.At(0), text, false);
  const TXK::Rectangle<Real> frame = onPath.t.tree.FrameBounds(onPath.frame, 2, false, TXK::Matrix());
  EXPECT_FLOAT_EQ(got.top, frame.top);
  EXPECT_FLOAT_EQ(got.left, frame.left);
  EXPECT_FLOAT_EQ(got.bottom, frame.bottom);
  EXPECT_FLOAT_EQ(got.right, frame.right);
}
