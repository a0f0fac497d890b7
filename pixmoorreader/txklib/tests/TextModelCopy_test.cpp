// Flat runs written into run arrays, and text models copied within one
// document and into another one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestTextModel.h"

#include "TXKFlatRunOperations.h"

namespace {

using TXK::AutoPtr;
using TXK::StyleSheet;
using TXK::TextModel;
using txktest::ModelDocument;
using txktest::RunsOf;
using Runs = std::vector<std::pair<int, int>>;

// Assigns a feature only when its argument asks for it: false or 0 leaves it unassigned. A Bold
// sheet with tracking 0 thus has one assigned feature, which matters where the derived sheet's
// assigned features are counted.
StyleSheet::Handle Named(ModelDocument& doc, const char* name, bool bold, std::int32_t tracking) {
  return doc.AddStyle(name, [&](StyleSheet::Features& f) {
    if (bold) f.FauxBold.Set(true);
    if (tracking) f.Tracking.Set(tracking);
  });
}

TEST(FlatRunOperations, InsertFlatRunsAtAPosition) {
  ModelDocument doc;
  const StyleSheet::Handle a = Named(doc, "A", true, 0);
  const StyleSheet::Handle b = Named(doc, "B", false, 10);
  TXK::FlatStyleRuns flat;
  flat.Append(TXK::StyleRunData(a), 2);
  flat.Append(TXK::StyleRunData(b), 3);
  // Runs are pairs of start and length; sheets needs one entry per expected run, as the check
  // below indexes it by run.
  struct Case {
    const char* what;
    int existing;  // Normal characters before
    int position;
    Runs runs;
    std::vector<const StyleSheet*> sheets;
  };
  const StyleSheet* n = doc.normalStyle.Get();
  // The flat runs cover 2 + 3 = 5 characters. Inserted at 2 of 4, they split the Normal run into
  // [0, 2) and [7, 9). At -1 the one character that would lie before 0 is cut off, so A keeps 1 of
  // its 2 and the total is 8, not 9. Position 9 is taken as the end, 4, so no gap arises.
  const Case cases[] = {
      {"at 0 into an empty array", 0, 0, {{0, 2}, {2, 3}}, {a.Get(), b.Get()}},
      {"inside an array", 4, 2, {{0, 2}, {2, 2}, {4, 3}, {7, 2}}, {n, a.Get(), b.Get(), n}},
      {"at a negative position", 4, -1, {{0, 1}, {1, 3}, {4, 4}}, {a.Get(), b.Get(), n}},
      {"past the end", 4, 9, {{0, 4}, {4, 2}, {6, 3}}, {n, a.Get(), b.Get()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The last argument lays out c.existing characters in advance, and the factory gives them the
    // Normal sheet. With 0 there is no run at all, so the first case ends with just the two
    // inserted ones.
    TextModel::StyleRuns_t runs(
        doc.undo, AutoPtr<TXK::RunDataFactory>(AutoPtr<TXK::StyleRunFactory>(new TXK::StyleRunFactory(&doc.document))),
        0, 0, 0, c.existing);
    TXK::InsertFlatRuns(runs, c.position, flat);
    EXPECT_EQ(RunsOf(runs), c.runs);
    for (std::int32_t r = 0; r < runs.RunCount(); ++r)
      EXPECT_EQ(runs.DataAt(r)->sheet.Get(), c.sheets[static_cast<size_t>(r)]) << r;
    // Each datum is a copy of its own.
    if (runs.RunCount() > 0) {
      // Run 0 stems from flat.data[0] in the cases at 0 and at -1; there a shared datum would show
      // as an equal pointer.
      EXPECT_NE(runs.RunData(0).Get(), static_cast<const TXK::BaseUndoRunData*>(&flat.data[0]));
    }
  }
}

TEST(TextModelCopies, WithinOneDocumentNoSheetIsMade) {
  ModelDocument doc;
  const StyleSheet::Handle bold = Named(doc, "Bold", true, 0);
  AutoPtr<TextModel> source = doc.Model(u"ab cd\r");
  txktest::SetStyle(*source, 3, 5, bold);
  // Counted once Bold exists and is applied, so a later difference could come only from the copy.
  const std::int32_t sheets = doc.Resources().StyleSheetSet().Entries().Length();
  TextModel copy(*source, &doc.document, doc.undo, TXK::Array<TXK::TextRange>());
  // Within one document the copy shares the source's run factories by pointer; copying into
  // another document replaces the paragraph factory.
  EXPECT_EQ(copy.StyleRuns().Factory(), source->StyleRuns().Factory());
  EXPECT_EQ(copy.ParagraphRuns().Factory(), source->ParagraphRuns().Factory());
  ASSERT_EQ(RunsOf(copy.StyleRuns()), RunsOf(source->StyleRuns()));
  for (std::int32_t r = 0; r < copy.StyleRuns().RunCount(); ++r)
    EXPECT_TRUE(copy.StyleRunArray()->DataAt(r)->sheet == source->StyleRunArray()->DataAt(r)->sheet);
  EXPECT_EQ(doc.Resources().StyleSheetSet().Entries().Length(), sheets);
}

// Copies a model into a second document that already has sheets of the same names, so the copy
// must either use a namesake or make a derived sheet. The tests vary what differs between the two
// documents.
class CrossCopy : public ::testing::Test {
protected:
  // Two Normal sheets made apart differ in the features equal only as one
  // object (the background paint, the custom feature): the target's takes
  // the source's values, objects shared.
  void SetUp() override {
    // Runs before the test body, so a feature that a test later sets on the source's Normal sheet
    // stays a real difference.
    const_cast<StyleSheet*>(target.normalStyle.Get())->features = source.normalStyle.Get()->features;
  }
  // Lets go of the target's sheets while both documents still exist.
  void TearDown() override {
    targetBold.Clear();
    targetRight.Clear();
  }
  // The source's Normal sheet and namesake sheets as the case gives them.
  AutoPtr<TextModel> Source(bool sourceTracking) {
    // The target's namesakes live while the test holds them.
    targetBold = Named(target, "Bold", true, 0);
    targetRight = target.AddParagraph("Right", [](TXK::ParagraphSheet::Features& f) { f.Justification.Set(2); });
    // With sourceTracking the two Bold sheets differ in Tracking alone, 50 against unassigned;
    // without it their features are equal.
    const StyleSheet::Handle bold = Named(source, "Bold", true, sourceTracking ? 50 : 0);
    const TXK::ParagraphSheet::Handle right =
        source.AddParagraph("Right", [](TXK::ParagraphSheet::Features& f) { f.Justification.Set(2); });
    // The last argument is the story direction; 1 tells the source's paragraph factory from the
    // copy's, which has 0.
    AutoPtr<TextModel> m(new TextModel(&source.document, source.undo, false, 1));
    txktest::InsertText(*m, 0, u"ab cd ef\rgh\r");
    // Characters 3 and 4 become style run 1, the index by which the tests look up Bold.
    txktest::SetStyle(*m, 3, 5, bold);
    txktest::SetParagraph(*m, 0, 1, right);
    return m;
  }

  ModelDocument source;
  ModelDocument target;
  StyleSheet::Handle targetBold;
  TXK::ParagraphSheet::Handle targetRight;
};

TEST_F(CrossCopy, NamesakesWithEqualFeaturesMakeNoDerivedSheet) {
  AutoPtr<TextModel> m = Source(false);
  TextModel copy(*m, &target.document, target.undo, TXK::Array<TXK::TextRange>());
  ASSERT_EQ(RunsOf(copy.StyleRuns()), RunsOf(m->StyleRuns()));
  TXK::ResourceSet<StyleSheet>& set = target.Resources().StyleSheetSet();
  for (std::int32_t r = 0; r < copy.StyleRuns().RunCount(); ++r) {
    const StyleSheet::Handle& sheet = copy.StyleRunArray()->DataAt(r)->sheet;
    EXPECT_TRUE(sheet.IsFromSet(&set)) << r;
    EXPECT_FALSE(sheet.HasPrivateCopy()) << r;
  }
  EXPECT_EQ(txktest::StyleAt(copy, 1)->Name().Length(), 4);  // "Bold"
  EXPECT_EQ(copy.GetDocument(), &target.document);
  EXPECT_EQ(copy.BroadcasterCount(), 5);
}

TEST_F(CrossCopy, DifferingFeaturesGiveADerivedSheetWithExactlyThose) {
  AutoPtr<TextModel> m = Source(true);
  TextModel copy(*m, &target.document, target.undo, TXK::Array<TXK::TextRange>());
  // FauxBold is equal in both namesakes, so the derived sheet does not repeat it; Tracking alone
  // is assigned, hence the count of 1.
  const StyleSheet::Handle& derived = copy.StyleRunArray()->DataAt(1)->sheet;
  ASSERT_TRUE(derived.IsSet());
  EXPECT_EQ(derived.Get()->features.AssignedCount(), 1);
  EXPECT_TRUE(derived.Get()->features.Tracking.assigned);
  EXPECT_EQ(derived.Get()->features.Tracking.value, 50);
  // Later paragraph runs are made with story direction 0.
  const auto* factory = dynamic_cast<const TXK::ParagraphRunFactory*>(copy.ParagraphRuns().Factory());
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->StoryDirection(), 0);
  EXPECT_EQ(dynamic_cast<const TXK::ParagraphRunFactory*>(m->ParagraphRuns().Factory())->StoryDirection(), 1);
}

TEST_F(CrossCopy, TheCopyResolvesTheSourcesFeaturesRunByRun) {
  // The source's Normal sheet differs from the target's.
  const_cast<StyleSheet*>(source.normalStyle.Get())->features.FontSize.Set(30);
  AutoPtr<TextModel> m = Source(true);
  TextModel copy(*m, &target.document, target.undo, TXK::Array<TXK::TextRange>());
  ASSERT_EQ(copy.GetLength(), m->GetLength());
  for (std::int32_t i = 0; i < m->GetLength(); ++i) {
    SCOPED_TRACE(i);
    TXK::TextModelIterator a;
    TXK::TextModelIterator b;
    m->IteratorAt(a, i);
    copy.IteratorAt(b, i);
    const StyleSheet::Handle sa = a.GetStyleSheet();
    const StyleSheet::Handle sb = b.GetStyleSheet();
    ASSERT_TRUE(sa.IsSet() && sb.IsSet());
    // Each side resolves against its own paragraph's default style, so runs left at Normal must
    // also carry the source's changed size into the target.
    EXPECT_FLOAT_EQ(sb.Get()->GetFontSize(b.ParagraphDefaultStyle()), sa.Get()->GetFontSize(a.ParagraphDefaultStyle()));
    EXPECT_EQ(sb.Get()->GetFauxBold(b.ParagraphDefaultStyle()), sa.Get()->GetFauxBold(a.ParagraphDefaultStyle()));
    EXPECT_EQ(sb.Get()->GetTracking(b.ParagraphDefaultStyle()), sa.Get()->GetTracking(a.ParagraphDefaultStyle()));
    EXPECT_EQ(b.GetParagraphSheet().Get()->GetJustification(), a.GetParagraphSheet().Get()->GetJustification());
    // Every sheet now belongs to the target.
    EXPECT_EQ(sb.Get()->GetStreamContext(), target.Context());
    EXPECT_EQ(b.GetParagraphSheet().Get()->GetStreamContext(), target.Context());
  }
}

}  // namespace
