// The character features record: the fixture with every key, the tolerant
// comparisons, and the whole-record operations on themselves and on each
// other. Fonts are the test sheets of TestResources.h.
#include <gtest/gtest.h>

#include <cstring>

#include "TXKStyleFeatures.h"
#include "TestFixtures.h"
#include "TestResources.h"

namespace {

using Features = TXK::BasicStyleFeatures<txktest::Sheet>;

// Gives each test its own document with two font sheets in its sheet set. Members are destroyed in
// reverse order, so the handles in held are released before the document whose set they came from.
struct StyleFixture {
  StyleFixture() {
    // Both sheets are in the set before any Read, because the test of every key expects the Font
    // it reads to be the sheet named F1.
    for (const char16_t* n : {u"F0", u"F1"}) held.push_back(document.sheets->Add(txktest::NewSheet(n, 1), false));
  }
  void Read(Features& f, const char* fixture) { txktest::ReadFixtureInto(f, fixture, document.AsDocument()); }
  txktest::TestDocument document;
  std::vector<TXK::ConstAutoResource<txktest::Sheet>> held;
};

// Builds a value with its assigned flag already true; a bare value with the flag clear would be
// ignored by the comparisons below.
TXK::Assigned<TXK::Real> R(TXK::Real v) { return TXK::Assigned<TXK::Real>(v, true); }

}  // namespace

TEST(StyleFeatures, TableIsInStreamOrder) {
  // Each entry's index must equal its position, so a row inserted or moved without renumbering
  // fails here.
  for (std::int32_t i = 0; i < Features::kFeatureCount; ++i) EXPECT_EQ(TXK::kStyleFeatureTable[i].index, i);
  EXPECT_STREQ(TXK::kStyleFeatureTable[0].key, "Font");
  EXPECT_STREQ(TXK::kStyleFeatureTable[86].key, "CustomFeature");
  EXPECT_EQ(TXK::kStyleFeatureTable[68].version, 5);
  EXPECT_EQ(TXK::kStyleFeatureTable[79].version, 6);
}

TEST(StyleFeatures, FixtureWithEveryKey) {
  StyleFixture s;
  Features f;
  EXPECT_TRUE(f.IsEmpty());
  s.Read(f, "style_features_all.txt");
  // The record started empty, so a full count means the read assigned every feature; the checks
  // below then sample the values.
  EXPECT_EQ(f.AssignedCount(), Features::kFeatureCount);
  // This has to stop the test on failure, since the next line dereferences the handle.
  ASSERT_TRUE(f.Font.value.IsSet());
  EXPECT_EQ(f.Font.value.Get()->name, u"F1");
  EXPECT_FLOAT_EQ(f.FontSize.value, 1.5f);
  EXPECT_TRUE(f.FauxBold.value);
  EXPECT_EQ(f.Tracking.value, 108);
  EXPECT_EQ(f.AutoKern.value, 3);
  EXPECT_EQ(f.FontCaps.value, 12);
  EXPECT_FLOAT_EQ(f.HorizontalScale.value, 1.5f);
  // This feature carries a scale and a size, each with its own assigned state; the fixture gives
  // only the scale.
  EXPECT_TRUE(f.WariChuSubLineAmount.value.scale.assigned);
  EXPECT_FALSE(f.WariChuSubLineAmount.value.IsSizeAssigned());
  EXPECT_FLOAT_EQ(f.WariChuSubLineAmount.value.GetScale(), 0.25f);
  EXPECT_TRUE(f.FillColor.value && f.StrokeColor.value && f.FillBackgroundColor.value);
  EXPECT_TRUE(f.Blend.value);
  EXPECT_TRUE(f.CustomFeature.value);
  ASSERT_EQ(f.LineDashArray.value.Length(), 2);
  EXPECT_FLOAT_EQ(f.LineDashArray.value[1], 2.5f);
  ASSERT_EQ(f.Type1EncodingNames.value.Length(), 2);
  EXPECT_STREQ(f.Type1EncodingNames.value[1].Elements(), "bc");
  EXPECT_EQ(f.StylisticSets.value, 185);
  EXPECT_TRUE(f.SlashedZero.value);
}

TEST(StyleFeatures, ReadingOneKeyAssignsExactlyIt) {
  StyleFixture s;
  Features f;
  s.Read(f, "style_features_all.txt");
  s.Read(f, "style_features_fontsize.txt");  // "/1" names the same feature
  // The record was full before the second read, so a count of 1 shows that reading replaces the
  // whole record instead of merging into it.
  EXPECT_EQ(f.AssignedCount(), 1);
  EXPECT_TRUE(f.FontSize.assigned);
  EXPECT_FLOAT_EQ(f.FontSize.value, 12.0f);
  EXPECT_FALSE(f.Font.assigned);
}

TEST(StyleFeatures, TolerantComparisons) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table can't capture anything and work only
    // on the two records passed in.
    void (*set)(Features&, Features&);
    bool equal;
  } cases[] = {
      {"FontSize 12.004",
       [](Features& a, Features& b) {
         a.FontSize = R(12);
         // A difference of 0.004 still counts as equal and the next case's 0.006 does not, so the
         // tolerance for sizes lies between them.
         b.FontSize = R(12.004f);
       },
       true},
      {"FontSize 12.006",
       [](Features& a, Features& b) {
         a.FontSize = R(12);
         b.FontSize = R(12.006f);
       },
       false},
      {"HorizontalScale 1.00005",
       [](Features& a, Features& b) {
         a.HorizontalScale = R(1);
         // Scales are held to a tighter tolerance than sizes: 0.00005 passes, while 0.0002 in the
         // next case already differs.
         b.HorizontalScale = R(1.00005f);
       },
       true},
      {"HorizontalScale 1.0002",
       [](Features& a, Features& b) {
         a.HorizontalScale = R(1);
         b.HorizontalScale = R(1.0002f);
       },
       false},
      {"VerticalScale 1.0002",
       [](Features& a, Features& b) {
         a.VerticalScale = R(1);
         b.VerticalScale = R(1.0002f);
       },
       false},
      {"one side assigned", [](Features& a, Features&) { a.Tracking.Set(0); }, false},
      {"Tracking",
       [](Features& a, Features& b) {
         a.Tracking.Set(5);
         b.Tracking.Set(6);
       },
       false},
      {"unassigned values ignored",
       [](Features& a, Features& b) {
         // Only the values are written and the assigned flags stay clear, so 5 against 6 must not
         // matter.
         a.Tracking.value = 5;
         b.Tracking.value = 6;
       },
       true},
      {"FillColor empty handle",
       [](Features& a, Features& b) {
         // Both sides are assigned, yet an empty handle equals a default paint for this feature.
         a.FillColor.Set(TXK::AutoPtr<TXK::VirtualPaint>());
         b.FillColor.Set(TXK::AutoPtr<TXK::VirtualPaint>(new TXK::SimplePaint()));
       },
       true},
      {"FillBackgroundColor distinct alike paints",
       [](Features& a, Features& b) {
         // Two separately made paints differ here, while the same pair under FillColor in the next
         // case is equal; the two features don't share one comparison rule.
         a.FillBackgroundColor.Set(TXK::AutoPtr<TXK::VirtualPaint>(new TXK::SimplePaint()));
         b.FillBackgroundColor.Set(TXK::AutoPtr<TXK::VirtualPaint>(new TXK::SimplePaint()));
       },
       false},
      {"FillColor distinct alike paints",
       [](Features& a, Features& b) {
         a.FillColor.Set(TXK::AutoPtr<TXK::VirtualPaint>(new TXK::SimplePaint()));
         b.FillColor.Set(TXK::AutoPtr<TXK::VirtualPaint>(new TXK::SimplePaint()));
       },
       true},
      {"LineDashArray near",
       [](Features& a, Features& b) {
         a.LineDashArray.assigned = b.LineDashArray.assigned = true;
         for (TXK::Real v : {3.0f, 2.0f}) a.LineDashArray.value.Append(v);
         for (TXK::Real v : {3.001f, 2.0f}) b.LineDashArray.value.Append(v);
       },
       true},
      {"LineDashArray longer",
       [](Features& a, Features& b) {
         a.LineDashArray.assigned = b.LineDashArray.assigned = true;
         for (TXK::Real v : {3.0f, 2.0f}) a.LineDashArray.value.Append(v);
         // The first two elements match the other array, so the extra third one alone must make
         // the records unequal.
         for (TXK::Real v : {3.0f, 2.0f, 1.0f}) b.LineDashArray.value.Append(v);
       },
       false},
  };
  for (const Case& c : cases) {
    Features a, b;
    c.set(a, b);
    EXPECT_EQ(a == b, c.equal) << c.what;
    // The swapped order checks that the comparison is symmetric, which matters most for the cases
    // that fill only one side.
    EXPECT_EQ(b == a, c.equal) << c.what;
  }
}

TEST(StyleFeatures, WholeRecordOperations) {
  StyleFixture s;
  Features full;
  s.Read(full, "style_features_all.txt");

  Features self = full;
  EXPECT_EQ(self, full);
  EXPECT_FALSE(self.OverrideWith(self));  // copies nothing from itself
  EXPECT_EQ(self, full);
  EXPECT_TRUE(self.ClearWhereEqual(self));  // and clears itself whole
  EXPECT_TRUE(self.IsEmpty());

  // Both unassigned counts as equal, so an empty pair still clears.
  Features empty, other;
  EXPECT_TRUE(empty.ClearWhereEqual(other));

  Features small;
  // The values 9 and 50 differ from the fixture's 1.5 and 108, so the checks below can tell which
  // record a feature came from.
  small.FontSize = R(9);
  small.Tracking.Set(50);
  Features target = full;
  EXPECT_TRUE(target.OverrideWith(small));
  EXPECT_FLOAT_EQ(target.FontSize.value, 9);
  EXPECT_EQ(target.Tracking.value, 50);
  // Only the two features assigned in small are written; its unassigned ones must not clear those
  // of the target.
  EXPECT_EQ(target.AssignedCount(), Features::kFeatureCount);
  EXPECT_TRUE(target.FillColor.value.SharesCounterWith(full.FillColor.value));  // shared, not copied

  Features fill = small;
  EXPECT_TRUE(fill.FillUnassignedFrom(full));
  EXPECT_FLOAT_EQ(fill.FontSize.value, 9);  // assigned features never change
  EXPECT_EQ(fill.Tracking.value, 50);
  EXPECT_EQ(fill.AssignedCount(), Features::kFeatureCount);
  // Nothing is left unassigned after the first fill, so a second one reports no change.
  EXPECT_FALSE(fill.FillUnassignedFrom(full));

  Features cleared = fill;
  // The record matches full except in the two features from small, so only those survive.
  EXPECT_TRUE(cleared.ClearWhereEqual(full));
  EXPECT_EQ(cleared.AssignedCount(), 2);  // FontSize and Tracking differ
  EXPECT_EQ(cleared.Tracking.value, 50);

  Features unassignedIn = fill;
  // Keeps just the features that small assigns; the call on assignedIn below is the complement and
  // drops exactly those two.
  EXPECT_TRUE(unassignedIn.ClearWhereUnassignedIn(small));
  EXPECT_EQ(unassignedIn.AssignedCount(), 2);
  Features assignedIn = fill;
  EXPECT_TRUE(assignedIn.ClearWhereAssignedIn(small));
  EXPECT_EQ(assignedIn.AssignedCount(), Features::kFeatureCount - 2);
  EXPECT_FALSE(assignedIn.FontSize.assigned);
  EXPECT_FALSE(assignedIn.Tracking.assigned);
  // An empty record has nothing to clear and reports false, unlike ClearWhereEqual, which reports
  // true for an empty pair.
  EXPECT_FALSE(Features().ClearWhereAssignedIn(full));
  // A cleared handle lets go of its object.
  EXPECT_FALSE(cleared.FillColor.value);
}

TEST(StyleFeatures, ResourceWalkSkipsPlainValues) {
  txktest::TestDocument document;
  txktest::RecordingStream walk(2);
  walk.resources = document.AsDocument();
  // The record is left empty, so the walk is seen to visit these features whether or not they are
  // assigned.
  Features f;
  f.Stream(walk);
  // The whole string is compared, so a plain value reaching the stream, or a change in the order
  // of visits, fails the test.
  EXPECT_EQ(walk.Operations(),
            "Resource:Font Object:WariChuSubLineAmount ObjectHolder:FillColor ObjectHolder:StrokeColor "
            "ObjectHolder:Blend ObjectHolder:FillBackgroundColor ObjectHolder:CustomFeature");
}
