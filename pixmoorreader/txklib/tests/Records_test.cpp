#include <gtest/gtest.h>

#include <string>

#include "TXKRecords.h"

namespace {

// Kept at namespace scope because the startup hook is a plain function, which has no object to
// hold its counter or its answer.
int gStarts = 0;
bool gAnswer = false;
bool CountingStartup() {
  ++gStarts;
  return gAnswer;
}

// The attempt marks the services as started, not its success: the first call returns the hook's
// false, the second returns true without running it, and gStarts stays 1. Only clearing the mark
// lets the hook run again. The clear at the top makes the result independent of earlier tests.
TEST(TextServicesStart, StartsOncePerProcessUntilCleared) {
  TXK::ClearTextServicesStarted();
  TXK::SetTextServicesStartup(&CountingStartup);
  gStarts = 0;
  gAnswer = false;
  EXPECT_FALSE(TXK::EnsureTextServicesStarted());  // the failed first start
  EXPECT_TRUE(TXK::EnsureTextServicesStarted());   // answered at once
  EXPECT_EQ(gStarts, 1);
  TXK::ClearTextServicesStarted();
  gAnswer = true;
  EXPECT_TRUE(TXK::EnsureTextServicesStarted());
  EXPECT_EQ(gStarts, 2);
  // Clears the mark and removes the hook, so that later tests in this process neither see a start
  // made here nor call CountingStartup.
  TXK::ClearTextServicesStarted();
  TXK::SetTextServicesStartup(nullptr);
}

// Writes one letter per call, followed for points by x cut to an integer; y is not recorded, so
// test points must differ in x.
class Recorder : public TXK::PathReceiver {
public:
  void BeginPath() override { log += "B"; }
  void FirstPoint(const TXK::Point<TXK::Real>& p) override { log += "F" + std::to_string(static_cast<int>(p.x)); }
  void NextPoint(const TXK::Point<TXK::Real>& p) override { log += "N" + std::to_string(static_cast<int>(p.x)); }
  // An arbitrary value that PlayPointPath is expected to hand back, which shows that its result
  // comes from the receiver.
  std::int32_t EndPath() override {
    log += "E";
    return 7;
  }
  std::string log;
};

// An empty array still begins and ends the path. With three points, x = 0 goes to FirstPoint and 1
// and 2 go to NextPoint, giving "BF0N1N2E".
TEST(PointPath, PointsGoFirstThenNext) {
  struct Case {
    int count;
    const char* log;
  };
  const Case cases[] = {{0, "BE"}, {1, "BF0E"}, {3, "BF0N1N2E"}};
  for (const Case& c : cases) {
    TXK::Array<TXK::Point<TXK::Real>> points;
    for (int i = 0; i < c.count; ++i) points.Append(TXK::Point<TXK::Real>{static_cast<TXK::Real>(i), 0});
    Recorder r;
    EXPECT_EQ(TXK::PlayPointPath(r, points), 7);
    EXPECT_EQ(r.log, c.log);
  }
}

}  // namespace

#include "TXKBezier.h"

namespace {

TEST(RenderedParagraphRunData, EqualOnlyWithinTheTolerance) {
  TXK::RenderedParagraphRunData a, b;
  a.lineCount = b.lineCount = 3;
  EXPECT_TRUE(a == b);
  b.adjustments.letterSpacing = 0.004f;
  EXPECT_TRUE(a == b);
  // Each pass changes one field of a fresh copy by 0.006, so a field left out of the comparison
  // would fail under its own index. The 0.004 above stays within the tolerance.
  for (int which = 0; which < 3; ++which) {
    TXK::RenderedParagraphRunData c = a;
    TXK::Real* field = which == 0   ? &c.adjustments.glyphScaling
                       : which == 1 ? &c.adjustments.letterSpacing
                                    : &c.adjustments.wordSpacing;
    *field += 0.006f;
    EXPECT_FALSE(a == c) << which;
  }
  TXK::RenderedParagraphRunData d = a;
  d.needsComposition = true;
  EXPECT_FALSE(a == d);
  // The two still compare equal here, so equality alone does not allow a merge.
  EXPECT_FALSE(a.CanMergeWith(b));
}

// Not derived from any frame class: IsRectangleFrame needs just GetType and GetPath from its
// argument.
struct TestFrame {
  int type;
  TXK::Bezier path;
  int GetType() const { return type; }
  const TXK::Bezier& GetPath() const { return path; }
};

// Joins neighbouring points with lines, so five points give four segments. It does not close the
// path: callers repeat the first point at the end. With fewer than two points the path stays
// empty, and writing i + 1 < size avoids the unsigned wrap of size - 1 at zero.
TXK::Bezier Through(std::vector<TXK::Point<TXK::Real>> points) {
  TXK::Bezier path;
  for (size_t i = 0; i + 1 < points.size(); ++i) path.AppendSegment(TXK::BezierSegment::Line(points[i], points[i + 1]));
  return path;
}

TEST(RectangleFrame, TypeOneWithARectanglePath) {
  const TXK::Bezier square = Through({{0, 0}, {10, 0}, {10, 5}, {0, 5}, {0, 0}});
  // Covers the same area as square, but the extra point at (5, 0) splits one side, making five
  // segments; that is enough to be refused.
  const TXK::Bezier five = Through({{0, 0}, {5, 0}, {10, 0}, {10, 5}, {0, 5}, {0, 0}});
  EXPECT_TRUE(TXK::IsRectangleFrame(TestFrame{1, square}));
  EXPECT_FALSE(TXK::IsRectangleFrame(TestFrame{0, square}));
  EXPECT_FALSE(TXK::IsRectangleFrame(TestFrame{1, five}));
}

class View : public TXK::MTextEditorView {
public:
  void TextDamaged(const TXK::DamageRecord&, TXK::MContinueCallback*) override {}
  void TextRefreshed(const TXK::DamageRecord&, const TXK::AutoPtr<TXK::MContinueCallback>&) override {}
};

// A view is attached once, and leaves the broadcaster when it goes.
TEST(TextEditorView, AttachedOnceAndDetachedWhenDestroyed) {
  TXK::BroadcasterTemplate<TXK::MTextEditorView> views;
  auto* view = new View;
  TXK::AttachView(views, view);
  TXK::AttachView(views, view);
  EXPECT_EQ(views.ReceiverCount(), 1);
  // Deleting through the base pointer must still run the full destructor and take the view out of
  // views, which therefore has to outlive it.
  TXK::MReceiver* receiver = view;
  delete receiver;
  EXPECT_EQ(views.ReceiverCount(), 0);
}

}  // namespace

#include "TXKBlockAllocator.h"
#include "TXKGlyphRunFontRecord.h"

namespace {

struct Counted : TXKAlloc::Object, TXK::MStreamable {
  // Number of objects alive, so a test sees a release too many as a drop and a missing one as a
  // surplus.
  static inline int live = 0;
  Counted() { ++live; }
  ~Counted() override { --live; }
  void Stream(TXK::Stream&) override {}
};

TEST(GlyphRunFontRecord, DefaultsSelfAssignmentAndSuspendedRelease) {
  TXK::GlyphRunFontRecord record;
  EXPECT_FALSE(record.font.IsSet());
  EXPECT_EQ(record.metrics.horizontalScale, 1.0f);
  EXPECT_EQ(record.metrics.verticalScale, 1.0f);
  EXPECT_EQ(record.metrics.size, 0.0f);
  EXPECT_EQ(record.metrics.upright, 1);
  EXPECT_EQ(record.metrics.flags[0], 0);
  EXPECT_EQ(record.reals.Length(), 0);
  EXPECT_TRUE(record.reals.IsPlainData());
  // Empty handles have no counter, so Counter() may be dereferenced only after the loop below has
  // filled them.
  for (const auto& h : record.handles) EXPECT_TRUE(h.HasNullCounter());

  for (auto& h : record.handles) h = TXK::AutoPtr<TXK::MStreamable>(TXK::AutoPtr<Counted>(new Counted));
  record.reals.Append(2.5f);
  // Taken as a baseline, so the later checks depend on changes in the count and not on its
  // absolute value.
  const std::int32_t before = *record.handles[1].Counter();
  // An assignment that released its old handles before taking the new ones could destroy the
  // objects here, since source and target are the same record.
  TXK::GlyphRunFontRecord& self = record;
  record = self;
  EXPECT_EQ(*record.handles[1].Counter(), before);
  EXPECT_EQ(Counted::live, 3);
  EXPECT_EQ(record.reals.Length(), 1);

  {
    // Default-constructed and then assigned, so this exercises the assignment operator; doomed
    // below goes through the copy constructor. Each handle gains one count, returned at the end of
    // the scope.
    TXK::GlyphRunFontRecord copy;
    copy = record;
    EXPECT_EQ(*record.handles[0].Counter(), before + 1);
  }
  EXPECT_EQ(*record.handles[0].Counter(), before);

  // While counting is suspended, destroying a record releases nothing.
  auto* doomed = new TXK::GlyphRunFontRecord(record);
  *TXK::gCountingSuspended = 1;
  delete doomed;
  *TXK::gCountingSuspended = 0;
  // The live count would be 3 even after a normal release, since record still holds the objects;
  // the count left at before + 1 is what proves that the release was skipped.
  EXPECT_EQ(Counted::live, 3);
  EXPECT_EQ(*record.handles[2].Counter(), before + 1);
  // Give back the count the suspended release kept, so the objects go with
  // the record.
  for (auto& h : record.handles) --*h.Counter();
}

}  // namespace
