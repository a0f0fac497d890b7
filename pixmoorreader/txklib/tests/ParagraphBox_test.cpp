// The paragraph box through a test box kind: ranges, overlaps and hang
// ranges, the character widths, the split constructor's trailing overlap,
// the leading of warichu runs, the drop-cap offset, the context reaching
// every child and the shift moving the iterator; the segment-strike handle
// taken from the story context and the questions the box hands to it; a
// built box's iterator answering as the caller's walk.
#include "TXKParagraphBox.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "GlyphGroupTestStrikes.h"
#include "ParagraphBoxKit.h"
#include "TXKSegmentStrike.h"

namespace {

using boxtest::TestBox;
using TXK::AutoPtr;
using TXK::Real;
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
      {u'.', 1, 0, 60},  {u'a', 2, 10, 50}, {u'c', 5, 40, 20}, {u'x', -1, 60, 0},  // outside the box on the left
      {u'y', -1, 60, 0},                                                           // and on the right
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
      {{0, 3, false}, false, 10.0f},
      {{0, 3, false}, true, 14.0f},
      // Auto leading: 8 times the paragraph's factor 1.2.
      {{3, 5, false}, false, 9.6f},
      {{1, 5, false}, false, 10.0f},
      // The paragraph break counts only when the box starts with it.
      {{3, 6, false}, false, 9.6f},
      {{5, 6, false}, false, 50.0f},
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
  // The height is read from the box's own glyph strikes (none here), never
  // from the measures cached last.
  EXPECT_EQ(offset.y, 0);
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
  TXK::StoryContext storyContext;
  storyContext.strike = AutoPtr<TXK::VirtualStrike>(new TXK::SegmentStrike());
  TXK::StoryContext* story = &storyContext;
  root->SetContext(document, story, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"root", "prefix", "child1", "grandchild", "child2", "attached"}));
  for (TestBox* b : {prefix.Get(), child1.Get(), child2.Get(), attached.Get()}) {
    SCOPED_TRACE(b->id);
    EXPECT_EQ(b->documentContext, document);
    EXPECT_EQ(b->storyContext, story);
    EXPECT_EQ(b->parentBox, root.Get());
  }
  // Every box takes the story's segment strike.
  for (TestBox* b : {root.Get(), prefix.Get(), child1.Get(), grandchild.Get(), child2.Get(), attached.Get()})
    EXPECT_EQ(b->Strike.Get(), storyContext.strike.Get()) << b->id;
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

// A built box's leading follows the style's chain, the paragraph's default
// style (which counts at the chain's root) and auto-leading factor, also for
// a root that is not a Normal sheet and with the sheets' value caching on.
TEST(ParagraphBox, BuiltLeadingFollowsTheStyleChainAndTheParagraphDefaults) {
  boxtest::BoxDocument doc;
  const auto wide = doc.AddParagraph("Wide", [](TXK::ParagraphSheet::Features& f) {
    f.AutoLeading.Set(1.25f);
    f.DefaultStyle.value.FontSize.Set(20.0f);
    f.DefaultStyle.assigned = true;
  });
  const auto base = doc.AddStyle("Base", [](TXK::StyleSheet::Features& f) {
    f.AutoLeading.Set(false);
    f.Leading.Set(30.0f);
  });
  const auto child = doc.AddStyle(
      "Child", [](TXK::StyleSheet::Features& f) { f.FontSize.Set(16.0f); }, base);
  const auto autoChild = doc.AddStyle(
      "AutoChild",
      [](TXK::StyleSheet::Features& f) {
        f.AutoLeading.Set(true);
        f.FontSize.Set(8.0f);
      },
      base);
  const auto bare = doc.AddStyle("Bare", [](TXK::StyleSheet::Features&) {});
  const auto note = doc.AddStyle(
      "Note",
      [](TXK::StyleSheet::Features& f) {
        f.EnableWariChu.Set(true);
        f.FontSize.Set(9.0f);
      },
      base);
  // A root of its own, assigning only the font size.
  TXK::AutoPtr<TXK::StyleSheet> own(
      new TXK::StyleSheet(doc.undo, doc.Context(), TXK::UTF16FromBytes("Own"), TXK::StyleSheet::Handle()));
  own->features.FontSize.Set(10.0f);
  const auto root = doc.Resources().AddStyleSheet(own);
  const std::u16string text = u"aa bb cc dd ee ff\rgg";
  AutoPtr<TXK::TextModel> m = doc.Text(text, wide);
  const TXK::StyleSheet::Handle styles[] = {child, autoChild, bare, note, base, root, bare};
  for (int i = 0; i < 7; ++i) txktest::SetStyle(*m, 3 * i, 3 * i + 2, styles[i]);
  txktest::SetParagraph(*m, 18, 20, doc.normalParagraph);
  // Base's leading; 8 and the default style's 20 by 1.25; the wari-chu
  // size; Base; the default style's size over the Normal auto-leading;
  // the Normal size and factor in a Normal paragraph.
  const Real want[] = {30.0f, 10.0f, 25.0f, 9.0f, 30.0f, 25.0f, 14.4f};
  for (bool caching : {false, true}) {
    SCOPED_TRACE(caching ? "value caching" : "no value caching");
    TXK::StyleSheet::SetValueCaching(caching);
    TextModelIterator it(m.Get(), 0);
    for (int i = 0; i < 7; ++i) {
      TestBox box;
      it.SetPosition(3 * i);
      box.Build(3 * i, TXK::BoxEndRange{3 * i + 1, 3 * i + 2}, it, nullptr, nullptr, false, 0);
      EXPECT_FLOAT_EQ(box.GetLeading(), want[i]) << i;
      // Set outside a build, the range gives the same leading.
      box.SetRange(box.GetRange(), false);
      EXPECT_FLOAT_EQ(box.GetLeading(), want[i]) << i;
    }
  }
  TXK::StyleSheet::SetValueCaching(false);
}

// A built box's leading is the largest of the style runs over its range,
// the first being the run at its start, however the caller's iterator came
// to that start: walking box to box over style runs that begin at box
// starts, inside boxes and at the text's chunk ends, made new at each box,
// walking back over the same starts, or walking while the next box's start
// is restyled between builds.
TEST(ParagraphBox, ABuiltBoxsLeadingIsThatOfItsStyleRunsHoweverTheCallerCameToItsStart) {
  boxtest::BoxDocument doc;
  const auto ruled = doc.Rules(boxtest::KinsokuLists{u"\u3002", u"\u300C", u"", u""}, true, true, 1);
  const auto small = doc.AddStyle("Small", [](TXK::StyleSheet::Features& f) { f.FontSize.Set(8.0f); });
  const auto mid = doc.AddStyle("Mid", [](TXK::StyleSheet::Features& f) { f.FontSize.Set(15.0f); });
  const auto large = doc.AddStyle("Large", [](TXK::StyleSheet::Features& f) { f.FontSize.Set(20.0f); });
  std::u16string text;
  for (int i = 0; text.size() < 700; ++i) text += i % 4 == 3 ? u"\u300C\u65E5\u672C\u300D\u3002" : u"word ab cde ";
  const auto n = static_cast<std::int32_t>(text.size());
  // Each position's font size as the runs set it (the Normal style's 12
  // elsewhere); every size has the Normal auto-leading of 1.2.
  std::vector<Real> sizes;
  const auto restyle = [&](TXK::TextModel& m, std::int32_t from, std::int32_t to, std::size_t which) {
    const TXK::StyleSheet::Handle* handles[] = {&small, &mid, &large};
    const Real values[] = {8.0f, 15.0f, 20.0f};
    txktest::SetStyle(m, from, to, *handles[which % 3]);
    for (std::int32_t q = from; q < to; ++q) sizes[static_cast<std::size_t>(q)] = values[which % 3];
  };
  const auto model = [&] {
    AutoPtr<TXK::TextModel> m = doc.Text(text, ruled);
    sizes.assign(static_cast<std::size_t>(n), 12.0f);
    // Runs from a box start (0, 5), from inside a word (13, 40), across the
    // chunk ends at 128, 256 and 384, and one unit long (300).
    const std::int32_t runs[][2] = {{0, 3}, {5, 8}, {13, 30}, {40, 41}, {120, 140}, {250, 258}, {300, 301}, {380, 500}};
    for (std::size_t r = 0; r < std::size(runs); ++r) restyle(*m, runs[r][0], runs[r][1], r);
    return m;
  };
  const auto wantLeading = [&sizes, n](const TestBox& box) {
    Real most = 0;
    for (std::int32_t q = box.start; q < std::min(box.end, n); ++q)
      most = std::max(most, sizes[static_cast<std::size_t>(q)] * 1.2f);
    return most;
  };

  // The starts of a walk box to box, each box proposed one unit long.
  std::vector<std::int32_t> starts, ends;
  {
    AutoPtr<TXK::TextModel> m = model();
    TextModelIterator it(m.Get(), 0);
    for (std::int32_t p = 0; p < n;) {
      TestBox box;
      it.SetPosition(p);
      const std::int32_t end = box.Build(p, TXK::BoxEndRange{p + 1, n}, it, nullptr, nullptr, false, 0);
      starts.push_back(p);
      ends.push_back(end);
      p = end > p ? end : p + 1;
    }
  }
  ASSERT_GT(starts.size(), 80u);

  enum class Caller { kWalking, kFresh, kBackward, kRestyledAhead };
  for (Caller caller : {Caller::kWalking, Caller::kFresh, Caller::kBackward, Caller::kRestyledAhead}) {
    SCOPED_TRACE(static_cast<int>(caller));
    AutoPtr<TXK::TextModel> m = model();
    TextModelIterator walking(m.Get(), 0);
    for (std::size_t k = 0; k < starts.size(); ++k) {
      const std::size_t i = caller == Caller::kBackward ? starts.size() - 1 - k : k;
      const std::int32_t p = starts[i];
      TextModelIterator fresh(m.Get(), p);
      TextModelIterator& it = caller == Caller::kFresh ? fresh : walking;
      it.SetPosition(p);
      TestBox box;
      const std::int32_t end = box.Build(p, TXK::BoxEndRange{p + 1, n}, it, nullptr, nullptr, false, 0);
      EXPECT_EQ(end, ends[i]) << "box at " << p;
      EXPECT_FLOAT_EQ(box.GetLeading(), wantLeading(box)) << "box at " << p;
      TextModelIterator at(m.Get(), p);
      EXPECT_EQ(box.Position.Position(), p);
      EXPECT_EQ(box.Position.StyleRun(), at.StyleRun()) << "box at " << p;
      EXPECT_EQ(box.Position.StyleData(), at.StyleData()) << "box at " << p;
      if (caller == Caller::kRestyledAhead && i + 1 < starts.size())
        restyle(*m, starts[i + 1], std::min(starts[i + 1] + 2, n), i);
    }
  }
}

// Sheets written in place between two builds: the next build reads the new
// direction, hanging rule, auto-leading factor and font size.
TEST(ParagraphBox, ABuildReadsTheSheetsAsTheyAreWhenItStarts) {
  boxtest::BoxDocument doc;
  const auto sheet = doc.Rules(boxtest::KinsokuLists{}, true, false, 0);
  const auto style = doc.AddStyle("Sized", [](TXK::StyleSheet::Features& f) {
    f.AutoLeading.Set(true);
    f.FontSize.Set(10.0f);
  });
  AutoPtr<TXK::TextModel> m = doc.Text(u"\"one\" two", sheet);
  txktest::SetStyle(*m, 0, 9, style);
  TextModelIterator it(m.Get(), 0);
  auto build = [&] {
    AutoPtr<TestBox> box(new TestBox());
    it.SetPosition(0);
    box->Build(0, TXK::BoxEndRange{1, 9}, it, nullptr, nullptr, false, 0);
    return box;
  };
  const AutoPtr<TestBox> before = build();
  EXPECT_EQ(before->ParagraphDirection, 0);
  EXPECT_FLOAT_EQ(before->GetStartHang(), 0.0f);
  EXPECT_FLOAT_EQ(before->GetLeading(), 12.0f);
  auto& paragraph = const_cast<TXK::ParagraphSheet*>(sheet.Get())->features;
  paragraph.ParagraphDirection.Set(1);
  paragraph.Hanging.Set(true);
  paragraph.AutoLeading.Set(2.0f);
  const_cast<TXK::StyleSheet*>(style.Get())->features.FontSize.Set(20.0f);
  const AutoPtr<TestBox> after = build();
  EXPECT_EQ(after->end, before->end);
  EXPECT_EQ(after->ParagraphDirection, 1);
  EXPECT_FLOAT_EQ(after->GetStartHang(), 1.0f);
  EXPECT_FLOAT_EQ(after->GetLeading(), 40.0f);
}

// A build over a model without paragraph sheets takes the Normal values
// (direction 0, no default style, the 1.2 factor) whatever was built
// before it: a build under a right-to-left sheet with its own factor and a
// wari-chu default style, or a box kind whose contents build such a box
// first.
TEST(ParagraphBox, ABuildWithoutParagraphSheetsTakesTheNormalValuesWhateverCameBefore) {
  boxtest::BoxDocument doc;
  const auto rtl = doc.AddParagraph("Wide RTL", [](TXK::ParagraphSheet::Features& f) {
    f.ParagraphDirection.Set(1);
    f.AutoLeading.Set(2.0f);
    f.DefaultStyle.value.FontSize.Set(20.0f);
    f.DefaultStyle.value.EnableWariChu.Set(true);
    f.DefaultStyle.assigned = true;
  });
  AutoPtr<TXK::TextModel> ruled = doc.Text(u"one two", rtl);
  // A model of no document: its paragraph runs name no sheet; its text is
  // given a style of the document's.
  const auto sized = doc.AddStyle("Sized", [](TXK::StyleSheet::Features& f) {
    f.AutoLeading.Set(true);
    f.FontSize.Set(10.0f);
  });
  AutoPtr<TXK::TextModel> bare(new TXK::TextModel(nullptr, doc.undo, false, 0));
  txktest::InsertText(*bare, 0, u"one two");
  txktest::SetStyle(*bare, 0, 7, sized);
  struct Built {
    std::int32_t end, direction;
    Real leading;
  };
  const auto build = [](TXK::TextModel& model) {
    TestBox box;
    TextModelIterator it(&model, 0);
    const std::int32_t end = box.Build(0, TXK::BoxEndRange{1, 7}, it, nullptr, nullptr, false, 0);
    return Built{end, box.ParagraphDirection, box.GetLeading()};
  };
  // Builds the ruled model's box inside its own build, then its own.
  class Nesting : public TestBox {
  public:
    explicit Nesting(TXK::TextModel& inner) : inner_(inner) {}
    std::int32_t BuildContents(std::int32_t boxStart, const TXK::BoxEndRange& range, TextModelIterator& iterator,
                               const TXK::InputOutputMapping* mapping, TXK::ComposerBox* previousBox, bool untilTab,
                               std::int32_t mappingArg) override {
      TestBox other;
      TextModelIterator at(&inner_, 0);
      other.Build(0, TXK::BoxEndRange{1, 7}, at, nullptr, nullptr, false, 0);
      return TestBox::BuildContents(boxStart, range, iterator, mapping, previousBox, untilTab, mappingArg);
    }

  private:
    TXK::TextModel& inner_;
  };

  const Built rtlBox = build(*ruled);
  EXPECT_EQ(rtlBox.direction, 1);
  // The default style's wari-chu size.
  EXPECT_FLOAT_EQ(rtlBox.leading, 20.0f);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Built normal{};
    if (round < 2) {
      // Round 0 right after a ruled build, round 1 after a bare one.
      if (round == 0) build(*ruled);
      normal = build(*bare);
    } else {
      Nesting box(*ruled);
      TextModelIterator it(bare.Get(), 0);
      normal.end = box.Build(0, TXK::BoxEndRange{1, 7}, it, nullptr, nullptr, false, 0);
      normal.direction = box.ParagraphDirection;
      normal.leading = box.GetLeading();
    }
    EXPECT_EQ(normal.end, 4);
    EXPECT_EQ(normal.direction, 0);
    // The style's 10 by the Normal factor.
    EXPECT_FLOAT_EQ(normal.leading, 12.0f);
  }
}

// A paragraph sheet of no parent that assigns a few features: a build takes
// those and the Normal values of the others (direction 0, no kinsoku set,
// no hanging, the 1.2 factor, no default style), as under the Normal sheet.
TEST(ParagraphBox, ABuildUnderARootParagraphSheetTakesTheNormalValuesOfTheFeaturesItLeaves) {
  boxtest::BoxDocument doc;
  const auto sized = doc.AddStyle("Sized", [](TXK::StyleSheet::Features& f) {
    f.AutoLeading.Set(true);
    f.FontSize.Set(10.0f);
  });
  using Features = TXK::ParagraphSheet::Features;
  struct Case {
    const char* name;
    std::function<void(Features&)> edit;
    std::int32_t direction;
    Real startHang, leading;
  };
  const Case cases[] = {
      {"nothing", [](Features&) {}, 0, 0.0f, 12.0f},
      {"direction", [](Features& f) { f.ParagraphDirection.Set(1); }, 1, 0.0f, 12.0f},
      {"hanging", [](Features& f) { f.Hanging.Set(true); }, 0, 1.0f, 12.0f},
      {"factor", [](Features& f) { f.AutoLeading.Set(2.0f); }, 0, 0.0f, 20.0f},
      {"default style",
       [](Features& f) {
         f.DefaultStyle.value.EnableWariChu.Set(true);
         f.DefaultStyle.assigned = true;
       },
       0, 0.0f, 10.0f},
  };
  const std::u16string text = u"\"one\" \u3002two";
  const auto build = [&](const TXK::ParagraphSheet::Handle& sheet) {
    AutoPtr<TXK::TextModel> m = doc.Text(text, sheet);
    txktest::SetStyle(*m, 0, static_cast<std::int32_t>(text.size()), sized);
    AutoPtr<TestBox> box(new TestBox());
    TextModelIterator it(m.Get(), 0);
    box->Build(0, TXK::BoxEndRange{1, static_cast<std::int32_t>(text.size())}, it, nullptr, nullptr, false, 0);
    return box;
  };
  const AutoPtr<TestBox> normal = build(doc.normalParagraph);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutoPtr<TXK::ParagraphSheet> root(
        new TXK::ParagraphSheet(doc.undo, doc.Context(), TXK::UTF16FromBytes(c.name), TXK::ParagraphSheet::Handle()));
    c.edit(root->features);
    // Added as it is: a sheet of no parent is named as a Normal sheet, so a
    // look-up by name would hand back the document's.
    const AutoPtr<TestBox> box = build(doc.Resources().ParagraphSheetSet().Add(root, false));
    EXPECT_EQ(box->GetRange().end, normal->GetRange().end);
    EXPECT_EQ(box->GetTrailingLength(), normal->GetTrailingLength());
    EXPECT_EQ(box->KinsokuJoined, normal->KinsokuJoined);
    EXPECT_EQ(box->ParagraphDirection, c.direction);
    EXPECT_FLOAT_EQ(box->GetStartHang(), c.startHang);
    EXPECT_FLOAT_EQ(box->GetLeading(), c.leading);
  }
}

// Each build finds its run's sheets anew through their handles: after the
// run is split under another style, after the sets' entries move (sheets
// added at the front, so every handle's remembered place is off by one),
// and after an entry's sheet is replaced under the same handle, the next
// build reads the sheet the run names at that moment.
TEST(ParagraphBox, ABuildAfterAnEditFindsTheSheetsTheRunsNameThen) {
  boxtest::BoxDocument doc;
  const auto paragraph = doc.Rules(boxtest::KinsokuLists{}, true, false, 0);
  const auto sized = [](Real size) {
    return [size](TXK::StyleSheet::Features& f) {
      f.AutoLeading.Set(true);
      f.FontSize.Set(size);
    };
  };
  const auto ten = doc.AddStyle("Ten", sized(10.0f));
  const auto twenty = doc.AddStyle("Twenty", sized(20.0f));
  AutoPtr<TXK::TextModel> m = doc.Text(u"one two three", paragraph);
  txktest::SetStyle(*m, 0, 13, ten);
  TextModelIterator it(m.Get(), 0);
  // The same walking iterator and a previous box, as a caller of a
  // paragraph's boxes gives them.
  AutoPtr<TestBox> previous;
  const auto leadingAtStart = [&] {
    AutoPtr<TestBox> box(new TestBox());
    it.SetPosition(0);
    box->Build(0, TXK::BoxEndRange{1, 13}, it, nullptr, previous.Get(), false, 0);
    previous = box;
    return box->GetLeading();
  };
  EXPECT_FLOAT_EQ(leadingAtStart(), 12.0f);
  txktest::SetStyle(*m, 0, 3, twenty);
  EXPECT_FLOAT_EQ(leadingAtStart(), 24.0f);
  TXK::ResourceSet<TXK::StyleSheet>& styles = doc.Resources().StyleSheetSet();
  AutoPtr<TXK::StyleSheet> front(
      new TXK::StyleSheet(doc.undo, doc.Context(), TXK::UTF16FromBytes("Front"), doc.normalStyle));
  sized(50.0f)(front->features);
  // Kept: the entry leaves the set with its last handle.
  const auto frontHandle = styles.Add(front, true);
  AutoPtr<TXK::ParagraphSheet> frontParagraph(
      new TXK::ParagraphSheet(doc.undo, doc.Context(), TXK::UTF16FromBytes("Front"), doc.normalParagraph));
  frontParagraph->features.ParagraphDirection.Set(1);
  const auto frontParagraphHandle = doc.Resources().ParagraphSheetSet().Add(frontParagraph, true);
  EXPECT_FLOAT_EQ(leadingAtStart(), 24.0f);
  EXPECT_EQ(previous->ParagraphDirection, 0);
  const std::int32_t at = twenty.EntryIndex();
  ASSERT_GT(at, 0);
  AutoPtr<TXK::StyleSheet> replacement(
      new TXK::StyleSheet(doc.undo, doc.Context(), TXK::UTF16FromBytes("Thirty"), doc.normalStyle));
  sized(30.0f)(replacement->features);
  styles.Entries()[at].resource = replacement;
  EXPECT_FLOAT_EQ(leadingAtStart(), 36.0f);
}

// The leading set inside a build takes the first run's values the build
// read at its start only while the runs there are the ones it read: a box
// kind whose contents edit the runs before the search sees the edit.
TEST(ParagraphBox, ALeadingSetAfterTheBuildsRunsChangedReadsThemAgain) {
  boxtest::BoxDocument doc;
  const auto paragraph = doc.Rules(boxtest::KinsokuLists{}, true, false, 0);
  const auto doubled = doc.AddParagraph("Doubled", [](TXK::ParagraphSheet::Features& f) { f.AutoLeading.Set(2.0f); });
  const auto sized = [&doc](const char* name, Real size) {
    return doc.AddStyle(name, [size](TXK::StyleSheet::Features& f) {
      f.AutoLeading.Set(true);
      f.FontSize.Set(size);
    });
  };
  const auto ten = sized("Ten", 10.0f);
  const auto twenty = sized("Twenty", 20.0f);
  class EditingBox : public TestBox {
  public:
    explicit EditingBox(std::function<void()> edit) : edit_(std::move(edit)) {}
    std::int32_t BuildContents(std::int32_t boxStart, const TXK::BoxEndRange& range, TextModelIterator& iterator,
                               const TXK::InputOutputMapping* mapping, TXK::ComposerBox* previousBox, bool untilTab,
                               std::int32_t mappingArg) override {
      edit_();
      return TestBox::BuildContents(boxStart, range, iterator, mapping, previousBox, untilTab, mappingArg);
    }

  private:
    std::function<void()> edit_;
  };
  enum class Edit { kNone, kStyleAtStart, kParagraph };
  struct Case {
    const char* name;
    Edit edit;
    Real leading;
  };
  const Case cases[] = {{"no edit", Edit::kNone, 12.0f},
                        {"a style at the start", Edit::kStyleAtStart, 24.0f},
                        {"another paragraph sheet", Edit::kParagraph, 20.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutoPtr<TXK::TextModel> m = doc.Text(u"one two three", paragraph);
    txktest::SetStyle(*m, 0, 13, ten);
    EditingBox box([&] {
      if (c.edit == Edit::kStyleAtStart)
        txktest::SetStyle(*m, 0, 3, twenty);
      else if (c.edit == Edit::kParagraph)
        txktest::SetParagraph(*m, 0, 13, doubled);
    });
    TextModelIterator it(m.Get(), 0);
    EXPECT_EQ(box.Build(0, TXK::BoxEndRange{1, 13}, it, nullptr, nullptr, false, 0), 4);
    EXPECT_FLOAT_EQ(box.GetLeading(), c.leading);
  }
}

// A box built while another box's contents are built (as a wari-chu box
// builds its inner boxes) reads its own paragraph's sheet, and the outer
// build's search then goes on with the outer paragraph's rules.
TEST(ParagraphBox, ABuildInsideAnotherKeepsEachParagraphsRules) {
  boxtest::BoxDocument doc;
  const auto plain = doc.Rules(boxtest::KinsokuLists{}, true, false, 0);
  const auto hanging = doc.AddParagraph("HangingRTL", [](TXK::ParagraphSheet::Features& f) {
    f.Hanging.Set(true);
    f.ParagraphDirection.Set(1);
  });
  AutoPtr<TXK::TextModel> outerText = doc.Text(u"\"one\" two", plain);
  AutoPtr<TXK::TextModel> innerText = doc.Text(u"\"one\" two", hanging);
  class NestingBox : public TestBox {
  public:
    explicit NestingBox(TXK::TextModel* inner) : inner_(inner) {}
    std::int32_t BuildContents(std::int32_t boxStart, const TXK::BoxEndRange& range, TextModelIterator& iterator,
                               const TXK::InputOutputMapping* mapping, TXK::ComposerBox* previousBox, bool untilTab,
                               std::int32_t mappingArg) override {
      TextModelIterator at(inner_, 0);
      innerBox.Build(0, TXK::BoxEndRange{1, 9}, at, nullptr, nullptr, false, 0);
      return TestBox::BuildContents(boxStart, range, iterator, mapping, previousBox, untilTab, mappingArg);
    }
    TestBox innerBox;

  private:
    TXK::TextModel* inner_;
  };
  NestingBox outer(innerText.Get());
  TextModelIterator it(outerText.Get(), 0);
  EXPECT_EQ(outer.Build(0, TXK::BoxEndRange{1, 9}, it, nullptr, nullptr, false, 0), 6);
  EXPECT_EQ(outer.innerBox.end, 6);
  EXPECT_EQ(outer.innerBox.ParagraphDirection, 1);
  EXPECT_FLOAT_EQ(outer.innerBox.GetStartHang(), 1.0f);
  EXPECT_EQ(outer.ParagraphDirection, 0);
  EXPECT_FLOAT_EQ(outer.GetStartHang(), 0.0f);
  // After the build, a search outside one reads the sheet itself.
  TXK::BoxEndOutputs out;
  std::int32_t method = -1;
  TextModelIterator at(innerText.Get(), 0);
  EXPECT_EQ(outer.FindBreak(at, TXK::BoxEndRange{1, 9}, false, out, method), 6);
  EXPECT_FLOAT_EQ(out.startHang, 1.0f);
  EXPECT_EQ(method, 0);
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

// The box's strike handle is the story context's segment strike: taken by
// the box cache's constructor, shared by a split box, replaced (and the old
// one let go) by SetContext; any other strike kind, or no story, gives none.
TEST(ParagraphBox, StrikeHandleComesFromTheStoryContext) {
  TXK::StoryContext first, second, other;
  first.strike = AutoPtr<TXK::VirtualStrike>(new TXK::SegmentStrike());
  second.strike = AutoPtr<TXK::VirtualStrike>(new TXK::SegmentStrike());
  other.strike = AutoPtr<TXK::VirtualStrike>(new TXK::GroupGlyphStrike());
  const std::int32_t held = *first.strike.OwnCounter();

  AutoPtr<TestBox> box(new TestBox(nullptr, &first));
  EXPECT_EQ(box->Strike.Get(), first.strike.Get());
  EXPECT_EQ(*first.strike.OwnCounter(), held + 1);

  boxtest::BoxDocument doc;
  AutoPtr<TXK::TextModel> m = doc.Model(u"abcdef");
  box->SetIterator(TextModelIterator(m.Get(), 0), TextRange{0, 6, false});
  AutoPtr<TestBox> split(new TestBox(*box, TextRange{2, 4, false}, AutoPtr<TXK::ComposerBox>(), 0));
  EXPECT_EQ(split->Strike.Get(), first.strike.Get());
  EXPECT_EQ(*first.strike.OwnCounter(), held + 2);

  box->SetContext(nullptr, &second, nullptr);
  EXPECT_EQ(box->Strike.Get(), second.strike.Get());
  EXPECT_EQ(*first.strike.OwnCounter(), held + 1);

  box->SetContext(nullptr, &other, nullptr);
  EXPECT_EQ(box->Strike.Get(), nullptr);
  box->SetContext(nullptr, nullptr, nullptr);
  EXPECT_EQ(box->Strike.Get(), nullptr);
  EXPECT_EQ(AutoPtr<TestBox>(new TestBox(nullptr, &other))->Strike.Get(), nullptr);
  split = AutoPtr<TestBox>();
  EXPECT_EQ(*first.strike.OwnCounter(), held);
}

// A caret leaf that also logs where the text position of a glyph query
// stands.
class QueryLeaf : public txktest::CaretLeaf {
public:
  using CaretLeaf::CaretLeaf;
  void GlyphAt(TXK::GlyphInfo& out, TXK::ConstAutoResource<TXK::VirtualFont>& font, std::int32_t index,
               TXK::TextModelIterator& it) override {
    Log("text " + txktest::TextAt(it));
    CaretLeaf::GlyphAt(out, font, index, it);
  }
};

// A segment strike built by hand at x 20, y 10: six characters from text
// position 10, characters 1 and 2 one ligature glyph, five glyphs in two
// leaves of 2 and 3 (10 units a glyph), a caret after the last character
// measured on the last glyph (break type 1).
struct HandSegment : boxtest::HandSegmentRoot {
  HandSegment() : HandSegmentRoot(new TXK::SegmentStrike({}, TXK::TransformInParent({20, 10}, 0), 0, 10, false)) {
    Real x = 0;
    std::int32_t total = 0;
    for (int count : {2, 3}) {
      auto* leaf = txktest::AddChild(*segment, new QueryLeaf("g" + std::to_string(total), count, &log));
      leaf->SetTransform(TXK::TransformInParent({x, 0}, 0));
      x += 10.0f * static_cast<Real>(count);
      total += count;
    }
    TXK::InputOutputMapping m;
    m.AddCharacters(6);
    m.RecordLigature(1, 2);
    Place(m);
  }
};

// The five strike questions of the box go to its segment strike, with
// character indices local to the segment.
TEST(ParagraphBox, StrikeQuestionsGoToTheSegmentStrike) {
  HandSegment hand;
  boxtest::BoxDocument doc;
  AutoPtr<TXK::TextModel> m = doc.Model(u"0123456789abcdefghij");
  AutoPtr<TestBox> box(new TestBox(nullptr, &hand.story));
  box->SetIterator(TextModelIterator(m.Get(), 12), TextRange{12, 16, false});

  EXPECT_EQ(&box->GetCharacterMapping(), &hand.segment->Mapping());
  EXPECT_EQ(box->GetCharacterMapping().GlyphCount(), 5);
  EXPECT_EQ(box->GetFirstCharacterIndex(), 10);

  struct Leaf {
    std::int32_t index;
    const char* leaf;
  };
  for (const Leaf& c : {Leaf{0, "g0"}, Leaf{2, "g0"}, Leaf{3, "g2"}, Leaf{5, "g2"}}) {
    TXK::ForestIterator it;
    box->FindGlyphStrike(it, c.index, 1, 0);
    ASSERT_TRUE(it.IsValid() && !it.AtEnd()) << c.index;
    EXPECT_EQ(static_cast<txktest::TestGlyphLeaf*>(it.Current()->Get())->name, c.leaf) << c.index;
  }
  // Past the characters: clamped to the end, where no glyph strike is.
  TXK::ForestIterator past;
  box->FindGlyphStrike(past, 9, 1, 0);
  EXPECT_TRUE(past.AtEnd());

  struct Caret {
    std::int32_t index;
    bool afterBreak, xAxis;
    std::int32_t rounding;
    Real want;
  };
  const Caret carets[] = {
      {0, false, true, 0, 20},  {3, false, true, 0, 40},
      {2, false, true, 0, 35},  // half into the ligature glyph
      {2, false, true, -1, 30}, {2, false, true, 1, 40},
      {6, false, true, 0, 60},                             // after the last character: on the last glyph
      {6, true, true, 0, 70},   {3, false, false, 0, 10},  // y: the baseline
  };
  for (const Caret& c : carets) {
    TextModelIterator cursor;
    Real x = -1;
    box->GetCaretOffset(x, c.index, 1, c.afterBreak, c.xAxis, cursor, c.rounding);
    EXPECT_FLOAT_EQ(x, c.want) << c.index << " " << c.afterBreak << " " << c.xAxis << " " << c.rounding;
  }

  // A glyph only for a character that is one whole glyph, asked with the
  // box's text position moved to the segment's first character; the box's
  // own position stays.
  struct Query {
    std::int32_t index;
    bool found;
    unsigned short glyph;
  };
  for (const Query& c : {Query{0, true, 100}, Query{1, false, 0}, Query{3, true, 100}, Query{4, true, 101}}) {
    hand.log.clear();
    TXK::GlyphInfo info;
    TXK::ConstAutoResource<TXK::VirtualFont> font;
    box->QueryStrikeAt(info, font, c.index);
    EXPECT_EQ(info.valid, c.found) << c.index;
    if (c.found) {
      EXPECT_EQ(info.glyph, c.glyph) << c.index;
      ASSERT_FALSE(hand.log.empty());
      EXPECT_EQ(hand.log.front().substr(hand.log.front().find(':')), ": text @10") << c.index;
    }
  }
  EXPECT_EQ(box->GetPosition()->Position(), 12);
}

// Without a segment strike the questions answer nothing.
TEST(ParagraphBox, StrikeQuestionsWithoutAStrike) {
  AutoPtr<TestBox> box(new TestBox());
  EXPECT_EQ(box->GetCharacterMapping().GlyphCount(), 0);
  EXPECT_EQ(box->GetFirstCharacterIndex(), 0);
  TXK::ForestIterator it;
  box->FindGlyphStrike(it, 0, 1, 0);
  EXPECT_FALSE(it.IsValid());
  Real x = -1;
  TextModelIterator cursor;
  box->GetCaretOffset(x, 0, 1, false, true, cursor, 0);
  EXPECT_EQ(x, 0);
  TXK::GlyphInfo info{true, 7};
  TXK::ConstAutoResource<TXK::VirtualFont> font;
  box->QueryStrikeAt(info, font, 0);
  EXPECT_TRUE(info.valid);
  EXPECT_EQ(info.glyph, 7);
}

// A build searches ahead for the end before its box copies the iterator;
// a box kind that changes the text or moves the iterator, or asks for
// another range, before its own search finds the end of what it then sees.
TEST(ParagraphBox, AContentsBuildThatChangesItsInputsFirstFindsTheEndItThenSees) {
  boxtest::BoxDocument doc;
  const auto paragraph = doc.Rules(boxtest::KinsokuLists{}, true, false, 0);
  class ChangingBox : public TestBox {
  public:
    explicit ChangingBox(std::function<void(TextModelIterator&, TXK::BoxEndRange&)> change)
        : change_(std::move(change)) {}
    std::int32_t BuildContents(std::int32_t boxStart, const TXK::BoxEndRange& range, TextModelIterator& iterator,
                               const TXK::InputOutputMapping* mapping, TXK::ComposerBox* previousBox, bool untilTab,
                               std::int32_t mappingArg) override {
      TXK::BoxEndRange asked = range;
      change_(iterator, asked);
      return TestBox::BuildContents(boxStart, asked, iterator, mapping, previousBox, untilTab, mappingArg);
    }

  private:
    std::function<void(TextModelIterator&, TXK::BoxEndRange&)> change_;
  };
  enum class Change { kNone, kInsert, kDelete, kReplace, kMove, kLimit };
  struct Case {
    const char* name;
    Change change;
    std::int32_t end;
  };
  const Case cases[] = {{"nothing", Change::kNone, 4},
                        {"a letter inserted at the start", Change::kInsert, 5},
                        {"two letters deleted", Change::kDelete, 2},
                        {"the space replaced by a letter", Change::kReplace, 8},
                        {"the iterator moved to the second word", Change::kMove, 8},
                        {"a limit inside the first word", Change::kLimit, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutoPtr<TXK::TextModel> m = doc.Text(u"one two three", paragraph);
    ChangingBox box([&](TextModelIterator& iterator, TXK::BoxEndRange& range) {
      switch (c.change) {
        case Change::kNone: break;
        case Change::kInsert: txktest::InsertText(*m, 0, u"a"); break;
        case Change::kDelete: txktest::DeleteText(*m, 1, 3); break;
        case Change::kReplace:
          txktest::DeleteText(*m, 3, 4);
          txktest::InsertText(*m, 3, u"x");
          break;
        case Change::kMove: iterator.SetPosition(4); break;
        case Change::kLimit: range.limit = 2; break;
      }
    });
    TextModelIterator it(m.Get(), 0);
    EXPECT_EQ(box.Build(0, TXK::BoxEndRange{1, 13}, it, nullptr, nullptr, false, 0), c.end);
    EXPECT_EQ(box.end, c.end);
    EXPECT_EQ(box.GetTrailingLength(), c.change == Change::kLimit ? 0 : 1);
  }
}

// What an iterator answers at its position and at the next few: the run of
// each kind, the style and paragraph data, the kern before, the
// paragraph's bounds, the next run boundary and the next change.
std::vector<std::intptr_t> WalkAnswers(const TextModelIterator& from, std::int32_t steps) {
  std::vector<std::intptr_t> out;
  TextModelIterator at = from;
  for (std::int32_t i = 0; i <= steps && at.NotAtEnd(); ++i, at.Next()) {
    const auto kern = at.KernBefore();
    const auto bounds = at.ParagraphBounds();
    TextModelIterator change = at;
    change.MoveToNextChange(0);
    out.insert(out.end(),
               {at.Position(), at.StyleRun(), at.ParagraphRun(), at.KernRun(), at.GlyphRun(),
                reinterpret_cast<std::intptr_t>(at.StyleData()), reinterpret_cast<std::intptr_t>(at.ParagraphData()),
                kern.first, kern.second, bounds.start, bounds.end, at.NextRunBoundary(0), change.Position()});
  }
  return out;
}

// A built box's iterator answers as the caller's walking iterator, whose
// kern and glyph run caches are filled, whatever the box's iterator held
// before: nothing (a fresh box), runs of another model's walk emptied again
// (as the box cache hands boxes back), or runs of another model's walk
// still held (a box built again).
TEST(ParagraphBox, ABuiltBoxsIteratorAnswersAsTheCallersWalkWhateverItHeldBefore) {
  boxtest::BoxDocument doc;
  const auto ruled = doc.Rules(boxtest::KinsokuLists{u"\u3002", u"\u300C", u"", u""}, true, true, 1);
  const auto rtl = doc.AddParagraph("RTL", [](TXK::ParagraphSheet::Features& f) { f.ParagraphDirection.Set(1); });
  const auto small = doc.AddStyle("Small", [](TXK::StyleSheet::Features& f) { f.FontSize.Set(8.0f); });
  const auto large = doc.AddStyle("Large", [](TXK::StyleSheet::Features& f) { f.FontSize.Set(20.0f); });
  const std::u16string text = u"one two \u300C\u65E5\u672C\u300D three\rfour five\u3002six seven\reight nine";
  const auto n = static_cast<std::int32_t>(text.size());
  std::vector<std::int32_t> paragraphEnds;
  for (std::int32_t i = 0; i < n; ++i)
    if (text[i] == u'\r') paragraphEnds.push_back(i + 1);
  paragraphEnds.push_back(n);
  AutoPtr<TXK::TextModel> walked = doc.Text(text, ruled);
  txktest::SetParagraph(*walked, paragraphEnds[0], paragraphEnds[1], rtl);
  txktest::SetStyle(*walked, 2, 9, small);
  txktest::SetStyle(*walked, 14, 25, large);
  for (std::int32_t p : {1, 4, 5, 12, 20, 27, 33}) walked->SetKernBefore(p, 10 * p);
  const std::int32_t choices[] = {1};
  const TXK::AlternateGlyph alternate(7, "salt", 1, choices);
  TXK::BaseUndoRun& glyphs = walked->GlyphRuns();
  for (std::int32_t p : {3, 16, 28}) {
    glyphs.DeleteRange(glyphs.PositionAt(p), glyphs.PositionAt(p + 2), true);
    glyphs.InsertRun(
        glyphs.PositionAt(p),
        AutoPtr<TXK::BaseUndoRunData>(AutoPtr<TXK::AlternateGlyphRunData>(new TXK::AlternateGlyphRunData(alternate))),
        2);
  }
  ASSERT_GT(walked->KernRuns().RunCount(), 7);
  ASSERT_GT(glyphs.RunCount(), 5);
  // One run of each kind over a longer text: a cache of its runs holds
  // every position of the walked text.
  AutoPtr<TXK::TextModel> other = doc.Text(text + text, rtl);

  enum class Before { kNothing, kAnotherWalkEmptied, kAnotherWalk };
  for (Before before : {Before::kNothing, Before::kAnotherWalkEmptied, Before::kAnotherWalk}) {
    SCOPED_TRACE(before == Before::kNothing ? "fresh" : before == Before::kAnotherWalk ? "built again" : "emptied");
    TextModelIterator it(walked.Get(), 0);
    std::int32_t p = 0;
    for (std::int32_t limit : paragraphEnds) {
      while (p < limit) {
        TestBox box;
        if (before != Before::kNothing) {
          box.SetIterator(TextModelIterator(other.Get(), p), TextRange{p, p + 1, false});
          box.Position.KernRun();
          box.Position.GlyphRun();
          if (before == Before::kAnotherWalkEmptied) box.SetIterator(TextModelIterator(), TextRange{});
        }
        it.SetPosition(p);
        it.KernRun();
        it.GlyphRun();
        const std::vector<std::intptr_t> want = WalkAnswers(it, 6);
        const std::int32_t end = box.Build(p, TXK::BoxEndRange{p + 1, limit}, it, nullptr, nullptr, false, 0);
        EXPECT_EQ(WalkAnswers(box.Position, 6), want) << "box at " << p;
        p = end > p ? end : p + 1;
      }
    }
  }
}

}  // namespace
