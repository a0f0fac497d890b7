// Text frames as stored documents hold them: read from a fixture into the
// document's text-frame set, with their undoable members, their stream
// order, guide points, bracket marks and path layout record, copies, and
// frames moved into other resources.
#include "GraphicsManagerFixture.h"

#include "RecordingStream.h"
#include "TestFixtures.h"
#include "TestPaths.h"

#include "TXKDocumentResources.h"
#include "TXKPathTextLayout.h"
#include "TXKTextCell.h"
#include "TXKTextFrame.h"
#include "TXKUndoContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using txktest::Polyline;

using TXK::AutoPtr;
using TXK::Bezier;
using TXK::ConstAutoResource;
using TXK::Point;
using TXK::Real;
using TXK::TextFrame;
using TXK::UndoContext;
using TXK::WrapPath;

// Builds a closed outline from its four edges, going left-top, right-top, right-bottom,
// left-bottom. The tests treat y as growing downwards, so bottom is the larger value.
TXK::Bezier Rect(Real left, Real top, Real right, Real bottom) {
  return Polyline({{left, top}, {right, top}, {right, bottom}, {left, bottom}}, true);
}

// The default argument is evaluated on each call, so CreateUndoContext runs again for every set of
// resources made without an explicit context. The font retriever is an empty pointer.
std::unique_ptr<TXK::DocumentResources> NewResources(const AutoPtr<UndoContext>& undo = TXK::CreateUndoContext()) {
  return std::make_unique<TXK::DocumentResources>(undo, AutoPtr<TXK::MYWFontDictRetriever>());
}

// A tolerance of 0 turns the check into exact equality, as the point frame's test uses it.
void ExpectPoint(Point<Real> p, Real x, Real y, Real tolerance = 1e-3f) {
  EXPECT_NEAR(p.x, x, tolerance);
  EXPECT_NEAR(p.y, y, tolerance);
}

class TextFrameStreamTest : public GraphicsManagerTest {};

TEST_F(TextFrameStreamTest, FramesReadFromAFixture) {
  auto resources = NewResources();
  txktest::ReadFixtureInto(*resources, "text_frames.txt", resources.get());
  auto& frames = resources->TextFrameSet().Entries();
  // The counts are asserted, not just expected, because the code below indexes entries 0 to 2 and
  // the single wrap path directly.
  ASSERT_EQ(frames.Length(), 3);
  ASSERT_EQ(resources->WrapPathSet().Entries().Length(), 1);

  // The point frame: a one-segment path at its point.
  const TextFrame& point = *frames[0].resource;
  EXPECT_EQ(point.GetType(), 0);
  ASSERT_EQ(point.GetBezierPath().SegmentCount(), 1);
  for (const Point<Real>& p : point.GetBezierPath().Segment(0).p) ExpectPoint(p, 12, 34, 0);
  ExpectPoint(point.GetPoint(), 0, 0, 0);
  // Lengths are 16.16 fixed point. 30000 * 65536 is 1,966,080,000, which still fits a signed
  // 32-bit integer; 32768 * 65536 would not.
  EXPECT_EQ(point.GetLineLength(), 30000 * 65536);
  EXPECT_EQ(point.GetGuidePoints(), nullptr);

  // The area frame: inset by 6, its wrap path the set's entry, which cuts
  // the lower half of a band of its first row.
  const TextFrame& area = *frames[1].resource;
  EXPECT_EQ(area.GetType(), 1);
  const TXK::Rectangle<Real> box = area.GetPath().GetBounds();
  EXPECT_NEAR(box.left, 6, 0.01);
  EXPECT_NEAR(box.bottom, 94, 0.01);
  ASSERT_EQ(area.GetWrapPaths().Size(), 1);
  const ConstAutoResource<WrapPath>& wrap = TXK::WrapPathList::Value(area.GetWrapPaths().First());
  // Two separate rules are checked: the handle knows which set it belongs to, and it points at the
  // very object in that set, not at an equal copy.
  EXPECT_TRUE(wrap.IsFromSet(&resources->WrapPathSet()));
  EXPECT_EQ(wrap.Get(), resources->WrapPathSet().Entries()[0].resource.Get());
  TXK::Array<TXK::TextCell> cells;
  area.CollectCells(cells);
  ASSERT_EQ(cells.Length(), 2);
  // 88 is the height of the inset box, 94 - 6. Taking off the gutter of 8 leaves 80 for two rows
  // of 40.
  EXPECT_NEAR(cells[0].RowHeight(), 40, 0.01);  // (88 - 8) / 2
  TXK::CellRanges ranges;
  // Bands are measured from the top of the cell, which lies at y 6, so 30 to 40 becomes 36 to 46
  // on the frame.
  cells[0].LineRanges(ranges, TXK::CellBand{30, 40, false});  // y 36 to 46
  ASSERT_EQ(ranges.Length(), 2);
  // Ranges are fixed point and count from the cell's left edge at x 6. The gap from 34 to 54 is
  // thus x 40 to 60 on the frame, and the line resumes up to the full width of 188.
  EXPECT_NEAR(ranges[0].minimum / 65536.0, 0, 0.01);
  EXPECT_NEAR(ranges[0].maximum / 65536.0, 34, 0.01);
  EXPECT_NEAR(ranges[1].minimum / 65536.0, 54, 0.01);
  EXPECT_NEAR(ranges[1].maximum / 65536.0, 188, 0.01);
  // The second row, 48 further down, lies below the wrap.
  cells[1].LineRanges(ranges, TXK::CellBand{30, 40, false});
  // This band covers y 84 to 94, past the wrap path's bottom at 60. The same ranges array held two
  // entries before, so a length of 1 also shows that LineRanges replaces the contents and does not
  // append.
  ASSERT_EQ(ranges.Length(), 1);
  EXPECT_NEAR(ranges[0].maximum / 65536.0, 188, 0.01);

  // The path frame: the range drawn back inside the open path, the
  // reversed inset path and its offset.
  const TextFrame& path = *frames[2].resource;
  EXPECT_FLOAT_EQ(path.GetTextOnPathRange().start, 0.5f);
  EXPECT_FLOAT_EQ(path.GetTextOnPathRange().end, 2.999f);
  EXPECT_TRUE(path.GetTextOnPathRange().flag);
  // Reverse works in place, so it is applied to a copy. GetBezierPath keeps the stored direction
  // while GetPath gives the flipped one.
  Bezier reversed = path.GetBezierPath();
  reversed.Reverse();
  EXPECT_EQ(path.GetPath(), reversed);
  // Addresses are compared, not contents: with no spacing, GetOffsetPath returns the same object
  // as GetPath.
  EXPECT_NE(&path.GetOffsetPath(), &path.GetPath());
  EXPECT_FALSE(path.GetPathBrackets().start.Length() == 0);
}

// The path layout over the frame read from the fixture answers as over
// the same frame built through its operations.
TEST_F(TextFrameStreamTest, ThePathLayoutOfAReadFrameIsThatOfABuiltOne) {
  auto resources = NewResources();
  txktest::ReadFixtureInto(*resources, "text_frames.txt", resources.get());
  // A reference into the set's entry, so resources has to stay alive for as long as read is used.
  const TextFrame& read = *resources->TextFrameSet().Entries()[2].resource;

  TextFrame built;
  built.ModifyData().type = 2;
  built.ModifyPath() = Polyline({{0, 0}, {10, 0}, {20, 0}, {30, 0}});
  built.ModifyData().pathData.flip = true;
  built.ModifyData().pathData.spacing = 4;
  built.SetTextOnPathRange(0.5f, 2.999f, true);

  for (bool earlier : {false, true}) {
    SCOPED_TRACE(earlier);
    // The set's entries give out const frames, hence the casts. Both frames get the same setting,
    // and both are rebuilt before a layout is made, so that their derived paths fit it.
    const_cast<TextFrame&>(read).ModifyData().pathData.version3Behavior = !earlier;
    const_cast<TextFrame&>(read).RebuildPaths();
    built.ModifyData().pathData.version3Behavior = !earlier;
    built.RebuildPaths();
    const TXK::PathTextLayout a(read, nullptr), b(built, nullptr);
    EXPECT_FLOAT_EQ(a.Length(), b.Length());
    EXPECT_EQ(read.GetLineLength(), built.GetLineLength());
    // The distances run from 0 to 22.5. The range 0.5 to 2.999 covers about 25 of the path's 30
    // units, so all ten lie within the text's stretch.
    for (int step = 0; step < 10; ++step) {
      const Real d = 2.5f * Real(step);
      Real angleA, angleB, parameterA, parameterB;
      Point<Real> pa, pb;
      a.PointAt(d, &angleA, &pa, &parameterA);
      b.PointAt(d, &angleB, &pb, &parameterB);
      ExpectPoint(pa, pb.x, pb.y, 1e-4f);
      EXPECT_FLOAT_EQ(angleA, angleB);
      EXPECT_FLOAT_EQ(parameterA, parameterB);
    }
  }
}

TEST_F(TextFrameStreamTest, TheStreamGivesItsKeysInOrder) {
  struct Case {
    std::int32_t mode;
    const char* operations;
  };
  const Case cases[] = {
      {1, "RealArrayWithDefault:Point Object:Bezier Object:Data ObjectList:WrapPaths"},
      {2, "Object:Bezier Object:Data ObjectList:WrapPaths"},
  };
  // The two modes differ only in the point, which mode 2 leaves out; the path, the settings and
  // the wrap paths come in the same order in both.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TextFrame frame;
    txktest::RecordingStream writer(c.mode);
    frame.Stream(writer);
    EXPECT_EQ(writer.Operations(), c.operations);
    for (const auto& call : writer.calls) EXPECT_EQ(call.version, 2) << call.key;
  }
}

TEST_F(TextFrameStreamTest, ReadingRecordsUndoableChangesThatUndoRebuilds) {
  const AutoPtr<UndoContext> undo(new UndoContext());
  // Given a context of its own, the frame arms its trigger at construction, unlike the
  // default-constructed frame at the end of this test.
  TextFrame frame(undo);
  EXPECT_TRUE(frame.Trigger().IsArmed());
  EXPECT_EQ(frame.Trigger().ContainerCount(), 3);
  EXPECT_TRUE(frame.HasState());
  TXK::Array<TXK::BaseUndoObject*> objects;
  frame.CollectUndoObjects(objects);
  // The trigger counts three containers, but only two objects are collected: the settings and the
  // wrap paths. The path's object has its own versions and is not among them.
  ASSERT_EQ(objects.Length(), 2);
  EXPECT_EQ(objects[0], &frame.DataObject());
  EXPECT_EQ(objects[1], &frame.WrapPathsObject());
  {
    // The transaction object lives until the end of this block, so it has ended by the time the
    // version counts are checked.
    const TXK::UndoTransactionInhibitor transaction = undo->BeginTransaction(1, 0, nullptr);
    txktest::ReadTextInto(frame,
                          "<< /Root << /Bezier << /Points [0.0 0.0 0.0 0.0 100.0 0.0 100.0 0.0 "
                          "100.0 0.0 100.0 0.0 100.0 50.0 100.0 50.0  100.0 50.0 100.0 50.0 0.0 50.0 0.0 50.0 "
                          "0.0 50.0 0.0 50.0 0.0 0.0 0.0 0.0] >> /Data << /Type 1 /Spacing 5.0 >> >> >>");
  }
  // The count is the starting version plus one for the whole read, although the data record held
  // two keys.
  EXPECT_EQ(frame.DataObject().VersionCount(), 2);
  EXPECT_EQ(frame.PathObject().VersionCount(), 2);
  EXPECT_EQ(frame.GetType(), 1);
  // Type 1 with a spacing of 5 needs an inset path, so GetPath no longer returns the stored one.
  EXPECT_NE(&frame.GetPath(), &frame.GetBezierPath());
  ASSERT_NE(frame.GetGuidePoints(), nullptr);
  EXPECT_TRUE(frame.GetGuidePoints()->points[0].valid);

  // Stepping the settings back and telling the frame rebuilds the point
  // frame it was.
  frame.DataObject().UndoStep();
  frame.NotifyUndoDone();
  EXPECT_EQ(frame.GetType(), 0);
  EXPECT_EQ(&frame.GetPath(), &frame.GetBezierPath());
  EXPECT_EQ(frame.GetGuidePoints(), nullptr);
  // Redo mirrors the undo: the object is stepped first and the frame told afterwards, as the
  // rebuild works from the settings then current.
  frame.DataObject().RedoStep();
  frame.NotifyRedoDone();
  EXPECT_NE(&frame.GetPath(), &frame.GetBezierPath());

  // A frame of a disabled context has nothing to arm.
  const TextFrame plain;
  EXPECT_FALSE(plain.Trigger().IsArmed());
}

TEST_F(TextFrameStreamTest, PreparingToStreamDropsTheDerivedRecords) {
  TextFrame frame;
  frame.ModifyData().type = 2;
  frame.ModifyPath() = Polyline({{0, 0}, {100, 0}});
  frame.ModifyData().textOnPathRange.maximum = 1;
  frame.ModifyData().pathData.version3Behavior = false;
  frame.RebuildPaths();
  (void)frame.GetLineLength();  // the current behaviour builds its tables
  // These checks establish that the tables, brackets and guide points exist beforehand; otherwise
  // finding them gone after PrepareToStream would prove nothing.
  ASSERT_TRUE(frame.GetPathTextTables());
  ASSERT_FALSE(frame.GetPathBrackets().start.Length() == 0);
  ASSERT_NE(frame.GetGuidePoints(), nullptr);
  frame.PrepareToStream();
  EXPECT_FALSE(frame.GetFlag());
  EXPECT_EQ(frame.Word(), 0);
  EXPECT_EQ(frame.GetGuidePoints(), nullptr);
  EXPECT_EQ(frame.GetPathBrackets().start.Length(), 0);
  EXPECT_FALSE(frame.GetPathTextTables());
}

TEST_F(TextFrameStreamTest, ThePathLayoutRecordOutlivesRebuildsOfAnUnchangedPath) {
  TextFrame frame;
  frame.ModifyData().type = 2;
  frame.ModifyPath() = Polyline({{0, 0}, {100, 0}, {100, 40}});
  frame.ModifyData().textOnPathRange.maximum = 2;
  frame.ModifyData().pathData.version3Behavior = false;
  frame.RebuildPaths();
  (void)frame.GetLineLength();
  // The address is kept only for comparison: an equal address later means that the record was kept
  // and not built again.
  const TXK::PathTextTables* tables = frame.GetPathTextTables().Get();
  ASSERT_NE(tables, nullptr);
  frame.RebuildPaths();
  // RebuildPaths alone does not discard the tables; the path and the spacing are what they depend
  // on.
  EXPECT_EQ(frame.GetPathTextTables().Get(), tables);
  frame.SetTextOnPathRange(0.5f, 1.5f, true);  // the range is not the record's
  EXPECT_EQ(frame.GetPathTextTables().Get(), tables);
  frame.SetPathSpacing(3);
  // A new spacing drops the record at once, and it stays empty until GetLineLength next needs it.
  EXPECT_FALSE(frame.GetPathTextTables());
  (void)frame.GetLineLength();
  ASSERT_TRUE(frame.GetPathTextTables());
  // Only the last point moves, from y 40 to 50, which is enough for the next rebuild to drop the
  // tables.
  frame.ModifyPath() = Polyline({{0, 0}, {100, 0}, {100, 50}});
  frame.RebuildPaths();
  EXPECT_FALSE(frame.GetPathTextTables());
}

TEST_F(TextFrameStreamTest, GuidePointsOfAreaFrames) {
  struct Guide {
    bool valid;
    Real x, y;
  };
  // With a height of 100, the points sit 15 inside the first and last line edges: 500 + 15 = 515
  // and 600 - 15 = 585. A story direction of 1 swaps their x values. Vertical lines move the inset
  // to x, giving 1015 and 1185, and orientation 2 exchanges the two. A height of 20 cannot hold
  // two insets of 15, so both points meet at half of it, 510.
  struct Case {
    const char* name;
    std::int32_t orientation, story;
    Bezier path;
    Guide first, second;
  };
  // The frame sits at (1000, 500): guide points are given on the page.
  const Case cases[] = {
      {"horizontal", 0, 0, Rect(0, 0, 200, 100), {true, 1000, 515}, {true, 1200, 585}},
      {"right to left", 0, 1, Rect(0, 0, 200, 100), {true, 1200, 515}, {true, 1000, 585}},
      {"vertical", 1, 0, Rect(0, 0, 200, 100), {true, 1015, 500}, {true, 1185, 600}},
      {"vertical from the right", 2, 0, Rect(0, 0, 200, 100), {true, 1185, 500}, {true, 1015, 600}},
      {"shorter than two insets", 0, 0, Rect(0, 0, 200, 20), {true, 1000, 510}, {true, 1200, 510}},
      {"no path", 0, 0, Bezier(), {false, 0, 0}, {false, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextFrame frame;
    frame.ModifyData().type = 1;
    frame.ModifyData().lineOrientation = c.orientation;
    frame.ModifyData().storyDirection = c.story;
    frame.ModifyData().frameMatrix = TXK::Matrix(1, 0, 0, 1, 1000, 500);
    frame.ModifyPath() = c.path;
    frame.RebuildPaths();
    // An area frame has a guide record even when its path is empty; it is the points that are
    // marked invalid. A point frame has no record at all.
    ASSERT_NE(frame.GetGuidePoints(), nullptr);
    const Guide expected[2] = {c.first, c.second};
    for (int g = 0; g < 2; ++g) {
      const TXK::FrameGuidePoint& p = frame.GetGuidePoints()->points[g];
      EXPECT_EQ(p.valid, expected[g].valid) << g;
      // The coordinates are compared only for valid points, so what an invalid point holds is left
      // open.
      if (p.valid) {
        EXPECT_NEAR(p.first, expected[g].x, 1e-3) << g;
        EXPECT_NEAR(p.second, expected[g].y, 1e-3) << g;
      }
    }
  }
}

TEST_F(TextFrameStreamTest, BracketMarksOfTextOnAPath) {
  struct Case {
    bool flip;
    Real start, end;
    Real words[2], middle;
  };
  // In the flipped case, the range runs along the reversed path. On the stored path, 0.1 to 0.4
  // becomes 1 - 0.4 = 0.6 to 1 - 0.1 = 0.9, with the middle at 0.75.
  for (const Case& c : {Case{false, 0.25f, 0.75f, {0.25f, 0.75f}, 0.5f}, Case{true, 0.1f, 0.4f, {0.6f, 0.9f}, 0.75f}}) {
    SCOPED_TRACE(c.flip);
    TextFrame frame;
    frame.ModifyData().type = 2;
    frame.ModifyData().frameMatrix = TXK::Matrix(1, 0, 0, 1, 1000, 500);
    frame.ModifyData().pathData.flip = c.flip;
    // Parameters run evenly along this segment.
    frame.ModifyPath() = Bezier(TXK::BezierSegment{{{0, 0}, {100.0f / 3, 0}, {200.0f / 3, 0}, {100, 0}}});
    // Setting the range also renews the brackets, with no RebuildPaths call here. The type,
    // matrix, flip and path therefore have to be in place first.
    frame.SetTextOnPathRange(c.start, c.end, false);
    const TXK::PathBrackets& b = frame.GetPathBrackets();
    EXPECT_TRUE(b.isNew);
    EXPECT_NEAR(b.rangeStart, c.words[0], 1e-5);
    EXPECT_NEAR(b.rangeEnd, c.words[1], 1e-5);
    EXPECT_FALSE(b.rangeFlag);
    EXPECT_NEAR(b.middleParameter, c.middle, 1e-3);
    // u runs 18 along the path, n = (u.y, -u.x) 18 to its left.
    const Real s = 100 * c.words[0], e = 100 * c.words[1], m = 100 * c.middle;
    ASSERT_EQ(b.start.Length(), 2);
    // Each end mark is a line across the path, from 18 above it to 5.4 below, which is 0.3 of 18.
    // The frame matrix adds (1000, 500).
    ExpectPoint(b.start[0], 1000 + s, 500 - 18);
    ExpectPoint(b.start[1], 1000 + s, 500 + 5.4f);
    ASSERT_EQ(b.end.Length(), 2);
    ExpectPoint(b.end[0], 1000 + e, 500 - 18);
    ExpectPoint(b.end[1], 1000 + e, 500 + 5.4f);
    ASSERT_EQ(b.middle.Length(), 4);
    // The middle mark has a stem of 23.4, or 1.3 times 18, and a base reaching 9, or half of 18,
    // to each side. It keeps to the same side of the path when the text is flipped.
    ExpectPoint(b.middle[0], 1000 + m, 500, 0.05f);
    ExpectPoint(b.middle[1], 1000 + m, 500 - 23.4f, 0.05f);
    ExpectPoint(b.middle[2], 1000 + m + 9, 500, 0.05f);
    ExpectPoint(b.middle[3], 1000 + m - 9, 500, 0.05f);
  }
  // Frames of the other kinds share one empty record.
  TextFrame area;
  area.ModifyData().type = 1;
  area.ModifyPath() = Rect(0, 0, 10, 10);
  area.RebuildPaths();
  EXPECT_EQ(area.GetPathBrackets().start.Length(), 0);
  // The temporary frame lives until the end of the full expression, and only the address of its
  // record is compared.
  EXPECT_EQ(&area.GetPathBrackets(), &TextFrame().GetPathBrackets());
}

TEST_F(TextFrameStreamTest, ACopyTakesTheCurrentMembersOnItsOwnContext) {
  const AutoPtr<UndoContext> first(new UndoContext()), second(new UndoContext());
  TextFrame source(first);
  source.ModifyData().type = 1;
  source.ModifyData().spacing = 6;
  source.ModifyPath() = Rect(0, 0, 100, 100);
  TXK::AutoPtr<WrapPath> wrap(new WrapPath());
  // The null set means that this wrap path belongs to no resource set, so the copy is made from a
  // handle without an owner set.
  source.ModifyWrapPaths().Append(ConstAutoResource<WrapPath>(wrap, nullptr));
  source.RebuildPaths();

  TextFrame copy(source, second);
  EXPECT_EQ(copy.DataObject().Context(), second.Get());
  EXPECT_EQ(copy.GetType(), 1);
  EXPECT_EQ(copy.GetBezierPath(), source.GetBezierPath());
  // The derived paths are made again, not shared.
  EXPECT_NE(&copy.GetPath(), &source.GetPath());
  EXPECT_EQ(copy.GetPath(), source.GetPath());
  ASSERT_EQ(copy.GetWrapPaths().Size(), 1);
  // The list is copied but the wrap path itself is shared: both frames point at the same object.
  EXPECT_EQ(TXK::WrapPathList::Value(copy.GetWrapPaths().First()).Get(), wrap.Get());
  // The copy begins a history of its own with a single version on the second context.
  EXPECT_EQ(copy.DataObject().VersionCount(), 1);
  // The copy's changes are its own.
  copy.SetPathSpacing(9);
  copy.ModifyData().rowCount = 3;
  EXPECT_EQ(source.GetRowCount(), 1);
  EXPECT_EQ(source.GetPathTypeData().spacing, 0);
}

TEST_F(TextFrameStreamTest, BoundsAndDepthOfTheFramesPath) {
  TextFrame frame;
  frame.ModifyData().type = 1;
  frame.ModifyData().frameMatrix = TXK::Matrix(2, 0, 0, 2, 0, 0);
  frame.ModifyPath() = Rect(0, 0, 10, 20);
  frame.RebuildPaths();
  const TXK::Matrix page(1, 0, 0, 1, 100, 50);
  struct Case {
    bool transformed;
    Real top, bottom, left, right;
  };
  // The frame matrix applies first, then the given one.
  for (const Case& c : {Case{false, 0, 20, 0, 10}, Case{true, 50, 90, 100, 120}}) {
    SCOPED_TRACE(c.transformed);
    // With c.transformed set, x runs 0 to 10, doubles to 20 and moves to 100 to 120; y runs 0 to
    // 20, doubles to 40 and moves to 50 to 90. Without it, neither matrix is applied, not even the
    // frame's own.
    const TXK::Rectangle<Real> r = frame.ComputePathBounds(c.transformed, page);
    EXPECT_FLOAT_EQ(r.top, c.top);
    EXPECT_FLOAT_EQ(r.bottom, c.bottom);
    EXPECT_FLOAT_EQ(r.left, c.left);
    EXPECT_FLOAT_EQ(r.right, c.right);
  }
  // Depth is measured across the lines: the height of 20 for horizontal ones and the width of 10
  // for vertical ones. It follows the orientation without another RebuildPaths.
  EXPECT_FLOAT_EQ(frame.GetLineDepth(), 20);
  frame.ModifyData().lineOrientation = 1;
  EXPECT_FLOAT_EQ(frame.GetLineDepth(), 10);
  const Bezier* inset = nullptr;
  const Bezier* offset = nullptr;
  // The spacing is 0, so both results are the stored path itself; starting from null shows that
  // GetPaths sets both pointers.
  frame.GetPaths(inset, offset);
  EXPECT_EQ(inset, &frame.GetBezierPath());
  EXPECT_EQ(offset, &frame.GetBezierPath());
}

TEST_F(TextFrameStreamTest, TheDocumentsTextFrameSet) {
  auto r = NewResources();
  // The lookup by typeid and the one by template must reach the same set object.
  EXPECT_EQ(r->GetResourceSet(typeid(TextFrame)), &r->TextFrameSet());
  EXPECT_EQ(TXK::ResourceSetLocator<TextFrame>::Find(r.get()), &r->TextFrameSet());
  // The set's own context; its frames are made on the document's.
  EXPECT_NE(r->TextFrameSet().GetUndoContext(), r->UndoContext().Get());
  EXPECT_NE(r->TextFrameSet().GetUndoContext(), r->WrapPathSet().GetUndoContext());
  const AutoPtr<TextFrame> made = r->TextFrameSet().Factory()->Create();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->DataObject().Context(), r->UndoContext().Get());
  EXPECT_EQ(made->GetType(), 0);
  // A copy made by the factory lands on the document's context too, like a frame it creates from
  // nothing.
  const AutoPtr<TextFrame> copied = r->TextFrameSet().Factory()->CreateCopy(*made);
  EXPECT_EQ(copied->DataObject().Context(), r->UndoContext().Get());

  // A stream without the key leaves the set empty.
  const ConstAutoResource<TextFrame> held = r->TextFrameSet().Add(made, false);
  ASSERT_EQ(r->TextFrameSet().Entries().Length(), 1);
  txktest::ReadTextInto(*r, "<< /Root << /WrapPathSet << /Resources [] >> >> >>", r.get());
  EXPECT_EQ(r->TextFrameSet().Entries().Length(), 0);
}

TEST_F(TextFrameStreamTest, AFrameMovedIntoOtherResourcesNamesTheirWrapPaths) {
  auto from = NewResources();
  txktest::ReadFixtureInto(*from, "text_frames.txt", from.get());
  const TextFrame& area = *from->TextFrameSet().Entries()[1].resource;
  auto to = NewResources();
  // The copy comes first and still names the source's wrap path. SwitchResources then enters that
  // path into the target's set and points the frame's handle there.
  TXK::AutoPtr<TextFrame> moved(new TextFrame(area, to->UndoContext()));
  to->SwitchResources(*moved);
  ASSERT_EQ(moved->GetWrapPaths().Size(), 1);
  const ConstAutoResource<WrapPath>& wrap = TXK::WrapPathList::Value(moved->GetWrapPaths().First());
  EXPECT_TRUE(wrap.IsFromSet(&to->WrapPathSet()));
  ASSERT_EQ(to->WrapPathSet().Entries().Length(), 1);
  EXPECT_EQ(wrap.Get(), to->WrapPathSet().Entries()[0].resource.Get());
  // The bounds show that the outline came across unchanged, not just an empty entry in the new
  // set.
  const TXK::Rectangle<Real> bounds = wrap.Get()->compoundPath.GetBounds();
  EXPECT_FLOAT_EQ(bounds.left, 40);
  EXPECT_FLOAT_EQ(bounds.bottom, 60);
  // The frame's own members are untouched by the move.
  EXPECT_EQ(moved->GetType(), 1);
  EXPECT_EQ(moved->GetPath(), area.GetPath());
}

}  // namespace
