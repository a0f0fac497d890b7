// The paragraph box through a test box kind: ranges, overlaps and hang
// ranges, the character widths, the split constructor's trailing overlap,
// the leading of warichu runs, the drop-cap offset, the context reaching
// every child and the shift moving the iterator.
#include "TXKParagraphBox.h"

#include <gtest/gtest.h>

#include "ParagraphBoxKit.h"

namespace {

using boxtest::TestBox;
using TXK::AutoPtr;
using TXK::TextModelIterator;
using TXK::TextRange;

AutoPtr<TestBox> BoxOver(TXK::TextModel& model, std::int32_t start, std::int32_t end, bool inclusive = false) {
  AutoPtr<TestBox> box(new TestBox());
  box->SetIterator(TextModelIterator(&model, start), TextRange{start, end, inclusive});
  return box;
}

TEST(ParagraphBox, OverlapLengthCountsSharedPositionsAndNothingOfAnEmptyRange) {
  boxtest::BoxDocument doc;
  AutoPtr<TXK::TextModel> m = doc.Model(u"abcdefghij");
  struct Case {
    TextRange box, other;
    std::int32_t want;
  };
  const Case cases[] = {
      {{2, 6, false}, {0, 3, false}, 1},  {{2, 6, false}, {4, 10, false}, 2}, {{2, 6, false}, {6, 8, false}, 0},
      {{2, 6, false}, {0, 10, false}, 4}, {{2, 6, false}, {3, 3, false}, 0},  {{2, 6, false}, {3, 3, true}, 1},
      {{3, 3, false}, {0, 10, false}, 0}, {{3, 3, false}, {3, 3, true}, 0},   {{3, 3, true}, {0, 10, false}, 1},
      {{2, 6, false}, {8, 1, false}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.box.start << "-" << c.box.end << " with " << c.other.start << "-"
                                    << c.other.end << (c.other.flag ? " inclusive" : ""));
    AutoPtr<TestBox> box = BoxOver(*m, c.box.start, c.box.end, c.box.flag);
    EXPECT_EQ(box->OverlapLength(c.other), c.want);
  }
  // An empty box measures nothing.
  AutoPtr<TestBox> empty = BoxOver(*m, 3, 3);
  TXK::Real width = -1;
  empty->GetNaturalWidth(width, true, true);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(empty->Length(), 0);
}

TEST(ParagraphBox, CharacterWidthsAndSearchesWithinTheBox) {
  boxtest::BoxDocument doc;
  AutoPtr<TXK::TextModel> m = doc.Model(u"x.ab.cdy");
  AutoPtr<TestBox> box = BoxOver(*m, 1, 7);  // ".ab.cd"
  struct Case {
    char16_t unit;
    std::int32_t found;
    TXK::Real before, from;
  };
  const Case cases[] = {
      {u'.', 1, 0, 60}, {u'a', 2, 10, 50}, {u'c', 5, 40, 20},
      {u'x', -1, 60, 0},  // outside the box on the left
      {u'y', -1, 60, 0},  // and on the right
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<char>(c.unit));
    EXPECT_EQ(box->FindCharacter(c.unit), c.found);
    EXPECT_EQ(box->ContainsCharacter(c.unit), c.found != -1);
    TXK::Real w = -1;
    box->WidthBeforeCharacter(w, c.unit);
    EXPECT_EQ(w, c.before);
    box->WidthFromCharacter(w, c.unit);
    EXPECT_EQ(w, c.from);
  }
}

TEST(ParagraphBox, SplitBoxKeepsTheSourcesTrailingCharactersInsideIt) {
  boxtest::BoxDocument doc;
  AutoPtr<TXK::TextModel> m = doc.Model(u"..abcd  ");
  AutoPtr<TestBox> source = BoxOver(*m, 2, 8);  // "abcd  "
  source->TrailingLength = 2;
  source->layoutFlag = true;
  AutoPtr<TXK::ComposerBox> head(new TestBox());
  struct Case {
    TextRange range;  // relative to the source's start
    std::int32_t trailing;
  };
  const Case cases[] = {{{5, 6, false}, 1}, {{4, 6, false}, 2}, {{0, 4, false}, 0}, {{3, 5, false}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.range.start << "-" << c.range.end);
    TestBox split(*source, c.range, head, 7);
    EXPECT_EQ(split.start, 2 + c.range.start);
    EXPECT_EQ(split.end, 2 + c.range.end);
    EXPECT_EQ(split.GetTrailingLength(), c.trailing);
    EXPECT_EQ(split.GetPosition()->Position(), 2 + c.range.start);
    EXPECT_EQ(split.boxKind, 7);
    EXPECT_TRUE(split.layoutFlag);
    EXPECT_EQ(split.prefix.Get(), head.Get());
  }
  TestBox noPrefix(*source, TextRange{0, 2, false}, AutoPtr<TXK::ComposerBox>(), 0);
  EXPECT_EQ(noPrefix.prefix.Get(), nullptr);
}

TEST(ParagraphBox, LeadingOfWariChuRunsIsTheirFontSizeUnlessTheSizeIsKept) {
  boxtest::BoxDocument doc;
  const auto note = doc.AddStyle("Note", [](TXK::StyleSheet::Features& f) {
    f.EnableWariChu.Set(true);
    f.FontSize.Set(10.0f);
    f.AutoLeading.Set(false);
    f.Leading.Set(14.0f);
  });
  const auto plain = doc.AddStyle("Plain", [](TXK::StyleSheet::Features& f) {
    f.FontSize.Set(8.0f);
    f.AutoLeading.Set(true);
  });
  const auto tall = doc.AddStyle("Tall", [](TXK::StyleSheet::Features& f) {
    f.FontSize.Set(40.0f);
    f.AutoLeading.Set(false);
    f.Leading.Set(50.0f);
  });
  AutoPtr<TXK::TextModel> m = doc.Model(u"nnnpp\r");
  txktest::SetStyle(*m, 0, 3, note);
  txktest::SetStyle(*m, 3, 5, plain);
  txktest::SetStyle(*m, 5, 6, tall);
  struct Case {
    TextRange range;
    bool keep;
    TXK::Real want;
  };
  const Case cases[] = {
      {{0, 3, false}, false, 10.0f}, {{0, 3, false}, true, 14.0f},
      // Auto leading: 8 times the paragraph's factor 1.2.
      {{3, 5, false}, false, 9.6f}, {{1, 5, false}, false, 10.0f},
      // The paragraph break counts only when the box starts with it.
      {{3, 6, false}, false, 9.6f}, {{5, 6, false}, false, 50.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.range.start << "-" << c.range.end << (c.keep ? " keep" : ""));
    AutoPtr<TestBox> box = BoxOver(*m, c.range.start, c.range.start);
    box->SetRange(c.range, c.keep);
    EXPECT_FLOAT_EQ(box->GetLeading(), c.want);
    EXPECT_EQ(box->GetRange().end, c.range.end);
  }
  // Without a model there is no leading.
  TestBox bare;
  bare.SetRange(TextRange{0, 3, false}, false);
  EXPECT_EQ(bare.GetLeading(), 0);
}

TEST(ParagraphBox, DropCapOffsetIsZeroForOneLineAndTheFirstCharacterOtherwise) {
  boxtest::BoxDocument doc;
  AutoPtr<TXK::TextModel> m = doc.Model(u"Drop");
  AutoPtr<TestBox> box = BoxOver(*m, 0, 4);
  box->measures.metrics[1] = 5;
  TXK::Point<TXK::Real> offset{-1, -1};
  box->GetDropCapOffset(offset);
  EXPECT_EQ(offset.x, 0);
  EXPECT_EQ(offset.y, 0);
  box->dropCapLines = 3;
  box->GetDropCapOffset(offset);
  EXPECT_EQ(offset.x, 10);
  EXPECT_EQ(offset.y, 15);
}

TEST(ParagraphBox, HangRangesCoverTheCharactersTheHangsReach) {
  boxtest::BoxDocument doc;
  AutoPtr<TXK::TextModel> m = doc.Model(u"\"\"word,,  ");
  struct Case {
    TXK::Real hang;
    std::int32_t count;
  };
  const Case cases[] = {{0, 0}, {0.004f, 0}, {0.5f, 1}, {1.0f, 1}, {1.004f, 1}, {1.5f, 2}, {2.0f, 2}, {-1.5f, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hang);
    AutoPtr<TestBox> box = BoxOver(*m, 0, 10);
    box->TrailingLength = 2;
    box->StartHang = c.hang;
    box->EndHang = c.hang;
    EXPECT_EQ(box->GetStartHangRange().start, 0);
    EXPECT_EQ(box->GetStartHangRange().end, c.count);
    EXPECT_EQ(box->GetEndHangRange().start, 8 - c.count);
    EXPECT_EQ(box->GetEndHangRange().end, 8);
  }
  AutoPtr<TestBox> box = BoxOver(*m, 0, 10);
  box->TrailingLength = 2;
  EXPECT_EQ(box->GetTrailingRange().start, 8);
  EXPECT_EQ(box->GetTrailingRange().end, 10);
  // The end hang never reaches before position 0.
  AutoPtr<TestBox> first = BoxOver(*m, 0, 1);
  first->EndHang = 2;
  EXPECT_EQ(first->GetEndHangRange().start, 0);
}

TEST(ParagraphBox, SetContextReachesThePrefixThenBothChildListsInOrder) {
  std::vector<std::string> log;
  AutoPtr<TestBox> root(new TestBox("root", &log));
  AutoPtr<TestBox> prefix(new TestBox("prefix", &log));
  AutoPtr<TestBox> child1(new TestBox("child1", &log));
  AutoPtr<TestBox> child2(new TestBox("child2", &log));
  AutoPtr<TestBox> attached(new TestBox("attached", &log));
  AutoPtr<TestBox> grandchild(new TestBox("grandchild", &log));
  root->prefix = prefix;
  root->childBoxes.Append(TXK::ConstAutoPtr<TXK::ComposerBox>(AutoPtr<TXK::ComposerBox>(child1)));
  root->childBoxes.Append(TXK::ConstAutoPtr<TXK::ComposerBox>(AutoPtr<TXK::ComposerBox>(child2)));
  root->attachedBoxes.Append(TXK::ConstAutoPtr<TXK::ComposerBox>(AutoPtr<TXK::ComposerBox>(attached)));
  child1->childBoxes.Append(TXK::ConstAutoPtr<TXK::ComposerBox>(AutoPtr<TXK::ComposerBox>(grandchild)));
  auto* document = reinterpret_cast<TXK::DocumentContext*>(0x1000);
  auto* story = reinterpret_cast<TXK::StoryContext*>(0x2000);
  root->SetContext(document, story, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"root", "prefix", "child1", "grandchild", "child2", "attached"}));
  for (TestBox* b : {prefix.Get(), child1.Get(), child2.Get(), attached.Get()}) {
    SCOPED_TRACE(b->id);
    EXPECT_EQ(b->documentContext, document);
    EXPECT_EQ(b->storyContext, story);
    EXPECT_EQ(b->parentBox, root.Get());
  }
  EXPECT_EQ(grandchild->parentBox, child1.Get());
  EXPECT_EQ(root->parentBox, nullptr);
}

TEST(ParagraphBox, ShiftPositionsMovesTheIteratorWithTheRangeAndTheChildren) {
  boxtest::BoxDocument doc;
  AutoPtr<TXK::TextModel> m = doc.Model(u"abcdefghij");
  AutoPtr<TestBox> box = BoxOver(*m, 2, 4);
  AutoPtr<TestBox> child = BoxOver(*m, 3, 4);
  box->childBoxes.Append(TXK::ConstAutoPtr<TXK::ComposerBox>(AutoPtr<TXK::ComposerBox>(child)));
  box->ShiftPositions(3);
  EXPECT_EQ(box->start, 5);
  EXPECT_EQ(box->end, 7);
  EXPECT_EQ(box->GetPosition()->Position(), 5);
  EXPECT_EQ(child->start, 6);
  EXPECT_EQ(child->GetPosition()->Position(), 6);
  box->ShiftPositions(-5);
  EXPECT_EQ(box->GetPosition()->Position(), 0);
}

TEST(ParagraphBox, BuildTakesTheParagraphDirectionAndTheEndTheContentsFind) {
  boxtest::BoxDocument doc;
  const auto rtl = doc.AddParagraph("RTL", [](TXK::ParagraphSheet::Features& f) { f.ParagraphDirection.Set(1); });
  AutoPtr<TXK::TextModel> m = doc.Text(u"one two", rtl);
  TestBox box;
  TextModelIterator it(m.Get(), 4);
  EXPECT_EQ(box.Build(4, TXK::BoxEndRange{5, 7}, it, nullptr, nullptr, false, 0), 7);
  EXPECT_EQ(box.ParagraphDirection, 1);
  EXPECT_EQ(box.GetPosition()->Position(), 4);
  EXPECT_EQ(box.start, 4);
  EXPECT_EQ(box.end, 7);
  // A fresh box and one whose iterator is set again hold no search results.
  box.TrailingLength = 1;
  box.KinsokuJoined = true;
  box.SetIterator(it, TextRange{4, 5, false});
  EXPECT_EQ(box.GetTrailingLength(), 0);
  EXPECT_FALSE(box.AllowsOverfullLine());
  EXPECT_EQ(box.ParagraphDirection, 0);
  EXPECT_TRUE(box.CanSplit());
  EXPECT_FALSE(box.IsWariChu());
  EXPECT_FALSE(box.HasText());
  EXPECT_EQ(box.GetText().Length(), 0);
}

TEST(ParagraphBox, HasMojiKumiTableAsksTheParagraphAtTheBoxStart) {
  boxtest::BoxDocument doc;
  AutoPtr<TXK::MojiKumiTable> table = doc.Resources().MojiKumiTableSet().Factory()->Create();
  const auto handle = doc.Resources().MojiKumiTableSet().Add(table, false);
  const auto withTable =
      doc.AddParagraph("Table", [&](TXK::ParagraphSheet::Features& f) { f.MojiKumiTable.Set(handle); });
  AutoPtr<TXK::TextModel> m = doc.Model(u"ab\rcd");
  txktest::SetParagraph(*m, 3, 5, withTable);
  EXPECT_FALSE(BoxOver(*m, 0, 2)->HasMojiKumiTable());
  EXPECT_TRUE(BoxOver(*m, 3, 5)->HasMojiKumiTable());
  TestBox bare;
  EXPECT_FALSE(bare.HasMojiKumiTable());
}

}  // namespace
