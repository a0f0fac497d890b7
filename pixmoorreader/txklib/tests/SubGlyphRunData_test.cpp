// Glyph-run styles and sub-glyph run data: copies and comparison, the merge
// rule inside run arrays, the run-data factories, flat runs written into
// run arrays, the run-position helpers and the handle helpers.
#include "TXKSubGlyphRunData.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "TXKBlockAllocator.h"
#include "TXKDocumentResources.h"
#include "TXKTypewellFont.h"
#include "TXKUndoContext.h"

namespace {

using TXK::AutoPtr;
using TXK::BaseUndoRunData;
using TXK::GlyphRunStyle;
using TXK::Real;
using TXK::SubGlyphRunData;
using SubRuns = TXK::UndoRun<SubGlyphRunData>;
using Flat = TXK::FlatRun<SubGlyphRunData>;

AutoPtr<TXK::VirtualFont> FontNamed(const char* name) {
  auto* font = new TXK::TypewellFont();
  TXK::TypewellFontIdentifier id;
  for (const char* c = name; *c; ++c) id.name.Append(static_cast<unsigned char>(*c));
  font->SetName(id);
  return AutoPtr<TXK::VirtualFont>(font);
}

AutoPtr<TXK::VirtualPaint> PaintOf(Real red) {
  const Real values[4] = {1.0f, red, 0.5f, 0.25f};
  return AutoPtr<TXK::VirtualPaint>(AutoPtr<TXK::SimplePaint>(new TXK::SimplePaint(TXK::Color(1, values))));
}

SubGlyphRunData Datum(Real extra, std::int32_t component = 0, bool centred = false) {
  SubGlyphRunData d;
  d.extraAdvance = extra;
  d.componentIndex = component;
  d.componentCentred = centred;
  return d;
}

AutoPtr<BaseUndoRunData> Held(const SubGlyphRunData& datum) {
  return TXK::ToBaseRunDataHandle(AutoPtr<SubGlyphRunData>(new SubGlyphRunData(datum)));
}

SubRuns MakeRuns() {
  return SubRuns(TXK::CreateUndoContext(), AutoPtr<TXK::RunDataFactory>(new TXK::SubGlyphRunDataFactory()),
                 AutoPtr<SubGlyphRunData>(new SubGlyphRunData(Datum(-1))));
}

Real ExtraAt(SubRuns& runs, std::int32_t position) { return runs.DataAt(runs.RunIndexAt(position, -1))->extraAdvance; }

class GlyphRunStyleTest : public ::testing::Test {
protected:
  void SetUp() override {
    fontA = resources.FindOrAddFont(FontNamed("FontA"));
    fontB = resources.FindOrAddFont(FontNamed("FontB"));
  }
  TXK::DocumentResources resources{TXK::CreateUndoContext(), AutoPtr<TXK::MYWFontDictRetriever>()};
  TXK::ConstAutoResource<TXK::VirtualFont> fontA, fontB;
};

// A default style holds no font, empty feature handles on the shared null
// counter and an empty dash array of reals growing by 8.
TEST(GlyphRunStyle, DefaultRecord) {
  const GlyphRunStyle style;
  EXPECT_FALSE(style.font.IsSet());
  EXPECT_TRUE(style.fillPaint.HasNullCounter());
  EXPECT_TRUE(style.strokePaint.HasNullCounter());
  EXPECT_TRUE(style.blend.HasNullCounter());
  EXPECT_EQ(style.lineDashArray.Length(), 0);
  EXPECT_EQ(style.lineDashArray.ElementSize(), 4);
  EXPECT_EQ(style.lineDashArray.GrowthStep(), 8);
}

// A copy shares the font and the three handles (one count more each) and
// owns its dash array; destroying it gives every count back.
TEST_F(GlyphRunStyleTest, CopySharesHandlesAndCopiesTheDashArray) {
  GlyphRunStyle style;
  style.font = fontA;
  style.fillPaint = PaintOf(0.1f);
  style.strokePaint = PaintOf(0.2f);
  style.blend = AutoPtr<TXK::VirtualBlender>(AutoPtr<TXK::SimpleBlender>(new TXK::SimpleBlender()));
  style.lineWidth = 2.5f;
  style.metrics.size = 12;
  style.lineDashArray.Append(3.0f);
  style.lineDashArray.Append(1.5f);
  const std::int32_t fill = *style.fillPaint.OwnCounter();
  const std::int32_t stroke = *style.strokePaint.OwnCounter();
  const std::int32_t blend = *style.blend.OwnCounter();
  {
    GlyphRunStyle copy(style);
    EXPECT_EQ(*style.fillPaint.OwnCounter(), fill + 1);
    EXPECT_EQ(*style.strokePaint.OwnCounter(), stroke + 1);
    EXPECT_EQ(*style.blend.OwnCounter(), blend + 1);
    EXPECT_TRUE(copy.font == fontA);
    EXPECT_FLOAT_EQ(copy.metrics.size, 12);
    EXPECT_FLOAT_EQ(copy.lineWidth, 2.5f);
    ASSERT_EQ(copy.lineDashArray.Length(), 2);
    EXPECT_NE(copy.lineDashArray.Elements(), style.lineDashArray.Elements());
    copy.lineDashArray[0] = 9.0f;
    EXPECT_FLOAT_EQ(style.lineDashArray[0], 3.0f);
    GlyphRunStyle assigned;
    assigned = copy;
    EXPECT_EQ(*style.fillPaint.OwnCounter(), fill + 2);
    EXPECT_FLOAT_EQ(assigned.lineDashArray[0], 9.0f);
  }
  EXPECT_EQ(*style.fillPaint.OwnCounter(), fill);
  EXPECT_EQ(*style.strokePaint.OwnCounter(), stroke);
  EXPECT_EQ(*style.blend.OwnCounter(), blend);
}

// Each field, changed beyond the tolerance, makes two styles differ; reals
// within 0.005 and other metrics do not; paints compare by colour.
TEST_F(GlyphRunStyleTest, ComparisonFieldByField) {
  GlyphRunStyle base;
  base.font = fontA;
  base.fillPaint = PaintOf(0.1f);
  base.lineDashArray.Append(2.0f);
  struct Case {
    const char* name;
    std::function<void(GlyphRunStyle&)> change;
    bool equal;
  };
  const Case cases[] = {
      {"nothing", [](GlyphRunStyle&) {}, true},
      {"other metrics", [](GlyphRunStyle& s) { s.metrics.size = 99; }, true},
      {"font", [&](GlyphRunStyle& s) { s.font = fontB; }, false},
      {"no font", [](GlyphRunStyle& s) { s.font.Clear(); }, false},
      {"antiAlias", [](GlyphRunStyle& s) { s.antiAlias = 2; }, false},
      {"scale within", [](GlyphRunStyle& s) { s.scale[0] += 0.004f; }, true},
      {"scale beyond", [](GlyphRunStyle& s) { s.scale[1] += 0.01f; }, false},
      {"baseline shift within", [](GlyphRunStyle& s) { s.baselineShift = 0.004f; }, true},
      {"baseline shift beyond", [](GlyphRunStyle& s) { s.baselineShift = 0.006f; }, false},
      {"orientation", [](GlyphRunStyle& s) { s.orientation = 2; }, false},
      {"same colour, other paint", [](GlyphRunStyle& s) { s.fillPaint = PaintOf(0.1f); }, true},
      {"other colour", [](GlyphRunStyle& s) { s.fillPaint = PaintOf(0.3f); }, false},
      {"no fill paint", [](GlyphRunStyle& s) { s.fillPaint = AutoPtr<TXK::VirtualPaint>(); }, false},
      {"stroke paint", [](GlyphRunStyle& s) { s.strokePaint = PaintOf(0.1f); }, false},
      {"blend",
       [](GlyphRunStyle& s) {
         s.blend = AutoPtr<TXK::VirtualBlender>(AutoPtr<TXK::SimpleBlender>(new TXK::SimpleBlender()));
       },
       false},
      {"fillFlag", [](GlyphRunStyle& s) { s.fillFlag = true; }, false},
      {"fillVisible", [](GlyphRunStyle& s) { s.fillVisible = true; }, false},
      {"strokeFlag", [](GlyphRunStyle& s) { s.strokeFlag = true; }, false},
      {"strokeVisible", [](GlyphRunStyle& s) { s.strokeVisible = true; }, false},
      {"fillFirst", [](GlyphRunStyle& s) { s.fillFirst = true; }, false},
      {"fillOverPrint", [](GlyphRunStyle& s) { s.fillOverPrint = true; }, false},
      {"strokeOverPrint", [](GlyphRunStyle& s) { s.strokeOverPrint = true; }, false},
      {"strikethrough", [](GlyphRunStyle& s) { s.strikethroughPosition = 1; }, false},
      {"underline", [](GlyphRunStyle& s) { s.underlinePosition = 1; }, false},
      {"cap", [](GlyphRunStyle& s) { s.lineCap = 1; }, false},
      {"join", [](GlyphRunStyle& s) { s.lineJoin = 1; }, false},
      {"width within", [](GlyphRunStyle& s) { s.lineWidth = 0.005f; }, true},
      {"width beyond", [](GlyphRunStyle& s) { s.lineWidth = 0.5f; }, false},
      {"miter", [](GlyphRunStyle& s) { s.miterLimit = 4; }, false},
      {"dash offset", [](GlyphRunStyle& s) { s.lineDashOffset = 1; }, false},
      {"dash within", [](GlyphRunStyle& s) { s.lineDashArray[0] = 2.004f; }, true},
      {"dash beyond", [](GlyphRunStyle& s) { s.lineDashArray[0] = 2.5f; }, false},
      {"dash longer", [](GlyphRunStyle& s) { s.lineDashArray.Append(2.0f); }, false},
  };
  for (const Case& c : cases) {
    GlyphRunStyle other(base);
    c.change(other);
    EXPECT_EQ(base == other, c.equal) << c.name;
    EXPECT_EQ(other == base, c.equal) << c.name;
  }
}

// Two neighbouring glyph runs join when their styles are equal, their extra
// advances within 0.005 and their components equal, and never onto a run
// drawn by a centred component.
TEST(SubGlyphRunData, NeighboursMergeByTheMergeRule) {
  struct Case {
    SubGlyphRunData left, right;
    std::int32_t runs;
  };
  SubGlyphRunData thick = Datum(0.001f);
  thick.style.lineWidth = 3;
  const Case cases[] = {
      {Datum(0.001f), Datum(0.004f), 1},
      {Datum(0.001f), Datum(0.01f), 2},
      {Datum(0.001f), Datum(0.001f, 0, true), 2},
      {Datum(0.001f, 0, true), Datum(0.001f), 1},
      {Datum(0.0f, 1), Datum(0.0f, 2), 2},
      {Datum(0.0f, 2), Datum(0.0f, 2), 1},
      {thick, Datum(0.001f), 2},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SubRuns runs = MakeRuns();
    runs.InsertRun(runs.EndPosition(), Held(cases[i].left), 2);
    runs.InsertRun(runs.EndPosition(), Held(cases[i].right), 3);
    EXPECT_EQ(runs.RunCount(), cases[i].runs) << "case " << i;
    EXPECT_EQ(runs.TotalLength(), 5);
  }
  // Data of another class never merges.
  EXPECT_FALSE(Datum(0).CanMergeWith(TXK::ShadowStyles()));
}

// The three run-data factories make defaults and copies of their class,
// refuse a source of another class and make nothing by tag.
TEST(SubGlyphRunData, RunDataFactories) {
  SubGlyphRunData source = Datum(0.25f, 3, true);
  source.style.lineDashArray.Append(4.0f);
  TXK::SubGlyphRunDataFactory sub;
  EXPECT_NE(dynamic_cast<const SubGlyphRunData*>(sub.Create().Get()), nullptr);
  const AutoPtr<BaseUndoRunData> copy = sub.CreateCopy(source);
  const auto* made = dynamic_cast<const SubGlyphRunData*>(copy.Get());
  ASSERT_NE(made, nullptr);
  EXPECT_FLOAT_EQ(made->extraAdvance, 0.25f);
  EXPECT_EQ(made->componentIndex, 3);
  EXPECT_TRUE(made->componentCentred);
  EXPECT_TRUE(made->style == source.style);
  EXPECT_THROW(sub.CreateCopy(TXK::ShadowStyles()), std::bad_cast);
  EXPECT_FALSE(sub.CreateFromStreamTag(u"SubGlyphRunData"));

  TXK::ShadowStylesRunDataFactory shadow;
  EXPECT_NE(dynamic_cast<const TXK::ShadowStyles*>(shadow.Create().Get()), nullptr);
  const AutoPtr<BaseUndoRunData> shadowCopy = shadow.CreateCopy(TXK::ShadowStyles(2));
  EXPECT_EQ(dynamic_cast<const TXK::ShadowStyles&>(*shadowCopy).orientation, 2);
  EXPECT_THROW(shadow.CreateCopy(source), std::bad_cast);
  EXPECT_FALSE(shadow.CreateFromStreamTag(u"ShadowStyles"));

  TXK::ShadowStylesStreamFactory streamable;
  EXPECT_NE(dynamic_cast<const TXK::ShadowStyles*>(streamable.Create().Get()), nullptr);
  const AutoPtr<TXK::MStreamable> streamCopy = streamable.CreateCopy(TXK::ShadowStyles(2));
  EXPECT_TRUE(dynamic_cast<const TXK::ShadowStyles&>(*streamCopy).orientationSet);
  EXPECT_FALSE(streamable.CreateFromStreamTag(u"ShadowStyles"));
}

// Both run arrays are undo containers and notifiers, keep their default
// datum and hand out copies of it.
TEST(SubGlyphRunData, RunArraysKeepTheirDefaultDatum) {
  AutoPtr<SubGlyphRunData> defaultDatum(new SubGlyphRunData(Datum(0.5f, 7)));
  {
    SubRuns runs(TXK::CreateUndoContext(), AutoPtr<TXK::RunDataFactory>(new TXK::SubGlyphRunDataFactory()),
                 defaultDatum);
    EXPECT_EQ(*defaultDatum.OwnCounter(), 2);
    EXPECT_NE(dynamic_cast<TXK::MUndoContainer*>(&runs), nullptr);
    EXPECT_NE(dynamic_cast<TXK::MUndoNotifier*>(&runs), nullptr);
    EXPECT_EQ(runs.DefaultData().componentIndex, 7);
    EXPECT_TRUE(runs.DefaultDataHandle().SharesCounterWith(defaultDatum));
  }
  EXPECT_EQ(*defaultDatum.OwnCounter(), 1);
  TXK::UndoRun<TXK::ShadowStyles> shadows(TXK::CreateUndoContext(),
                                          AutoPtr<TXK::RunDataFactory>(new TXK::ShadowStylesRunDataFactory()),
                                          AutoPtr<TXK::ShadowStyles>(new TXK::ShadowStyles(2)));
  EXPECT_EQ(shadows.DefaultData().orientation, 2);
  EXPECT_NE(dynamic_cast<TXK::MUndoNotifier*>(&shadows), nullptr);
  // Without a default datum the factory's default stands in.
  TXK::UndoRun<TXK::ShadowStyles> plain(TXK::CreateUndoContext(),
                                        AutoPtr<TXK::RunDataFactory>(new TXK::ShadowStylesRunDataFactory()),
                                        AutoPtr<TXK::ShadowStyles>());
  EXPECT_FALSE(plain.DefaultData().orientationSet);
}

// Flat lengths 3 and 2 assigned to an empty array at 0 give two runs, or
// one of 5 when their data merge; a negative start drops that many leading
// positions of the flat runs, across run boundaries too.
TEST(SubGlyphRunData, AssignFromFlatRunCases) {
  struct Case {
    Real second;
    std::int32_t start;
    std::vector<Real> expected;  // extra advance per position
    std::int32_t runs;
  };
  const Case cases[] = {
      {1.0f, 0, {0, 0, 0, 1, 1}, 2},
      {0.002f, 0, {0, 0, 0, 0, 0}, 1},
      {1.0f, -1, {0, 0, 1, 1}, 2},
      {1.0f, -4, {1}, 1},
      {1.0f, -5, {}, 0},
  };
  for (const Case& c : cases) {
    Flat flat;
    flat.Append(Datum(0), 3);
    flat.Append(Datum(c.second), 2);
    SubRuns runs = MakeRuns();
    runs.AssignFromFlatRun(c.start, flat);
    EXPECT_EQ(runs.RunCount(), c.runs) << "start " << c.start;
    ASSERT_EQ(runs.TotalLength(), static_cast<std::int32_t>(c.expected.size())) << "start " << c.start;
    for (std::int32_t p = 0; p < runs.TotalLength(); ++p)
      EXPECT_NEAR(ExtraAt(runs, p), c.expected[p], 0.005f) << "start " << c.start << " at " << p;
  }
}

// Rebuilding replaces everything; overwriting writes the flat runs' data
// from a position on and keeps the length.
TEST(SubGlyphRunData, RebuildAndOverwrite) {
  SubRuns runs = MakeRuns();
  Flat first;
  first.Append(Datum(5), 4);
  first.Append(Datum(6), 4);
  runs.RebuildFromFlatRun(first);
  Flat second;
  second.Append(Datum(1), 2);
  second.Append(Datum(2), 1);
  runs.OverwriteFromFlatRun(3, second);
  const std::vector<Real> expected = {5, 5, 5, 1, 1, 2, 6, 6};
  ASSERT_EQ(runs.TotalLength(), 8);
  for (std::int32_t p = 0; p < 8; ++p) EXPECT_FLOAT_EQ(ExtraAt(runs, p), expected[p]) << p;
  runs.RebuildFromFlatRun(second);
  EXPECT_EQ(runs.TotalLength(), 3);
  EXPECT_EQ(runs.RunCount(), 2);
  // Every datum went in as a copy.
  EXPECT_NE(runs.DataAt(0), &second.data[0]);
}

// For random run arrays and flat lists at random starts, assigning gives
// the array whose positions are the old positions with the flat runs'
// positions (less any dropped by a negative start) inserted at the start,
// and joined neighbours never stay apart.
TEST(SubGlyphRunData, AssignFromFlatRunAgainstPositionArrays) {
  std::mt19937 random(73107);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  for (int round = 0; round < 1000; ++round) {
    SubRuns runs = MakeRuns();
    std::vector<int> model;
    const int oldRuns = pick(0, 4);
    for (int r = 0; r < oldRuns; ++r) {
      const int value = pick(0, 3), length = pick(1, 4);
      runs.InsertRun(runs.EndPosition(), Held(Datum(Real(value))), length);
      model.insert(model.end(), length, value);
    }
    Flat flat;
    std::vector<int> incoming;
    const int flatRuns = pick(0, 4);
    for (int r = 0; r < flatRuns; ++r) {
      const int value = pick(0, 3), length = pick(0, 4);
      flat.Append(Datum(Real(value)), length);
      incoming.insert(incoming.end(), length, value);
    }
    const int total = static_cast<int>(model.size());
    const int start = pick(-static_cast<int>(incoming.size()) - 2, total + 2);
    runs.AssignFromFlatRun(start, flat);

    std::vector<int> expected;
    if (start < 0)
      incoming.erase(incoming.begin(),
                     incoming.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(-start, incoming.size())));
    if (total == 0) {
      expected = incoming;
    } else {
      const int at = std::clamp(start, 0, total);
      expected.assign(model.begin(), model.begin() + at);
      expected.insert(expected.end(), incoming.begin(), incoming.end());
      expected.insert(expected.end(), model.begin() + at, model.end());
    }
    const std::string context = "round " + std::to_string(round) + " start " + std::to_string(start);
    ASSERT_EQ(runs.TotalLength(), static_cast<std::int32_t>(expected.size())) << context;
    std::int32_t sum = 0;
    for (std::int32_t r = 0; r < runs.RunCount(); ++r) {
      EXPECT_GT(runs.RunLength(r), 0) << context;
      sum += runs.RunLength(r);
      if (r + 1 < runs.RunCount()) {
        EXPECT_FALSE(runs.DataAt(r)->CanMergeWith(*runs.DataAt(r + 1))) << context << " run " << r;
      }
    }
    EXPECT_EQ(sum, runs.TotalLength()) << context;
    for (std::int32_t p = 0; p < runs.TotalLength(); ++p) {
      ASSERT_FLOAT_EQ(ExtraAt(runs, p), Real(expected[p])) << context << " at " << p;
    }
    // The flat copy of the result walks the same positions.
    const Flat back(runs);
    std::int32_t p = 0;
    for (std::int32_t i = 0; i < back.data.Length(); ++i) {
      for (std::int32_t k = 0; k < back.lengths[i]; ++k, ++p) {
        ASSERT_FLOAT_EQ(back.data[i].extraAdvance, Real(expected[p])) << context;
      }
    }
    EXPECT_EQ(p, runs.TotalLength()) << context;
  }
}

// Positions of a run start, of the end and of any position carry their run
// index.
TEST(SubGlyphRunData, RunPositionHelpers) {
  SubRuns runs = MakeRuns();
  Flat flat;
  flat.Append(Datum(0), 3);
  flat.Append(Datum(1), 2);
  flat.Append(Datum(2), 4);
  runs.AssignFromFlatRun(0, flat);
  struct Case {
    std::int32_t run, position;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 3}, Case{2, 5}, Case{3, 9}, Case{-1, 0}, Case{7, 9}}) {
    const TXK::RunPosition p = runs.PositionOfRun(c.run);
    EXPECT_EQ(p.array, &runs);
    EXPECT_EQ(p.position, c.position) << c.run;
    EXPECT_EQ(p.hint, std::clamp(c.run, 0, 3)) << c.run;
  }
  const TXK::RunPosition end = runs.EndPosition();
  EXPECT_EQ(end.position, 9);
  EXPECT_EQ(end.hint, 3);
  struct Normal {
    std::int32_t position, clamped, run;
  };
  for (const Normal& n : {Normal{4, 4, 1}, Normal{5, 5, 2}, Normal{0, 0, 0}, Normal{-3, 0, 0}, Normal{12, 9, 3}}) {
    const TXK::RunPosition p = runs.NormalisedPosition(TXK::RunPosition{&runs, n.position, -1});
    EXPECT_EQ(p.position, n.clamped) << n.position;
    EXPECT_EQ(p.hint, n.run) << n.position;
  }
}

class Probe : public TXK::MStreamable {
public:
  explicit Probe(int* deaths) : deaths_(deaths) {}
  ~Probe() override { ++*deaths_; }
  void Stream(TXK::Stream&) override {}

private:
  int* deaths_;
};

// The last-reference step deletes the target and gives its counter back;
// on an empty handle it returns nothing to the pool.
TEST(SubGlyphRunData, DestroyNeverPoolsTheNullCounter) {
  const auto& pool = TXK::CounterPool::Instance();
  int deaths = 0;
  const std::int32_t live = pool.LiveCount();
  AutoPtr<TXK::MStreamable> handle(new Probe(&deaths));
  EXPECT_EQ(pool.LiveCount(), live + 1);
  --*handle.OwnCounter();
  handle.Destroy();
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(pool.LiveCount(), live);
  EXPECT_TRUE(handle.HasNullCounter());
  EXPECT_FALSE(handle);

  AutoPtr<TXK::MStreamable> empty;
  const std::int32_t nullCount = *TXK::AutoPtr<TXK::MStreamable>::NullCounter();
  empty.Destroy();
  EXPECT_EQ(pool.LiveCount(), live);
  EXPECT_EQ(*TXK::AutoPtr<TXK::MStreamable>::NullCounter(), nullCount);
  EXPECT_TRUE(empty.HasNullCounter());
}

// The base handle shares the derived handle's counter, and the argument's
// count is gone once the call returns.
TEST(SubGlyphRunData, BaseHandleSharesTheCounter) {
  AutoPtr<SubGlyphRunData> derived(new SubGlyphRunData(Datum(1)));
  const AutoPtr<BaseUndoRunData> base = TXK::ToBaseRunDataHandle(derived);
  EXPECT_EQ(base.OwnCounter(), derived.OwnCounter());
  EXPECT_EQ(*derived.OwnCounter(), 2);
  EXPECT_EQ(base.Get(), derived.Get());
  EXPECT_TRUE(TXK::ToBaseRunDataHandle(AutoPtr<SubGlyphRunData>()).HasNullCounter());
}

}  // namespace
