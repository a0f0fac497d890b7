// The normal box: break flags from NoBreak, JiDori and paragraph
// boundaries with the end penalty, the drop-cap count, child boxes, splits
// to fit a width with their penalties, the copy, and the segment strike of
// its own that a split head box shapes and answers from.
#include "TXKNormalBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ComposeLinesKit.h"
#include "ComposerTestBoxes.h"
#include "FontDocumentKit.h"
#include "GlyphGroupTestStrikes.h"
#include "ParagraphBoxKit.h"
#include "TestFontRetriever.h"
#include "TestTextModel.h"
#include "Zplg/Zplg.h"

#include "TXKGlyphGenerator.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKSegmentStrike.h"

namespace {

using TXK::AutoPtr;
using TXK::NormalBox;
using TXK::Real;
using TXK::TextModelIterator;
using TXK::TextRange;
using Settings = TXK::StyleSheet::Features;

// A stretch of text up to end with its own style sheet.
struct Stretch {
  int end;
  bool noBreak = false;
  int jiDori = 0;
};

std::vector<int> FlagsOf(const NormalBox& box) {
  std::vector<int> flags;
  flags.reserve(size_t(box.breakFlags.Length()));
  for (std::int32_t i = 0; i < box.breakFlags.Length(); ++i) flags.push_back(box.breakFlags[i]);
  return flags;
}

class NormalBoxTest : public txktest::FontObjectTest {
protected:
  void SetUp() override {
    FontObjectTest::SetUp();
    // The side-bearing hangs of a head's own glyphs read their outlines.
    ASSERT_EQ(Zplg::Start(lookup_), 1);
    ASSERT_NO_FATAL_FAILURE(txktest::OpenFontDocument(doc, sans, retriever, "FixtureSans-Regular"));
    styleFont = sans;
  }
  std::string FontDirs() const override { return FontObjectTest::FontDirs() + ":" + TXKLIB_ZVB_FONTS; }
  void TearDown() override {
    model = AutoPtr<TXK::TextModel>();
    styleFont.Clear();
    sans.Clear();
    doc.reset();
    Zplg::Stop();
    FontObjectTest::TearDown();
  }
  TXK::StyleSheet::Handle Style(bool noBreak, int jiDori) {
    const std::string name = "S" + std::to_string(++sheets_);
    return doc->AddStyle(name.c_str(), [&](Settings& f) {
      f.Font.Set(styleFont);
      f.FontSize.Set(12);
      f.NoBreak.Set(noBreak);
      f.JiDori.Set(jiDori);
    });
  }
  // The text, each stretch in a sheet of its own (the rest plain).
  void Make(const std::u16string& text, const std::vector<Stretch>& stretches = {}) {
    model = doc->Model(text);
    const int n = static_cast<int>(text.size());
    txktest::SetStyle(*model, 0, n, Style(false, 0));
    int from = 0;
    for (const Stretch& s : stretches) {
      txktest::SetStyle(*model, from, s.end, Style(s.noBreak, s.jiDori));
      from = s.end;
    }
  }
  // A box as the box cache builds it at p.
  AutoPtr<NormalBox> Box(int p, TXK::StoryContext* story = nullptr, TXK::ComposerBox* previous = nullptr) {
    AutoPtr<NormalBox> box(new NormalBox(true, nullptr, story, AutoPtr<TXK::HyphenationParameters>()));
    TextModelIterator it(model.Get(), p);
    box->Build(p, TXK::BoxEndRange{p + 1, model->GetLength()}, it, nullptr, previous, false, 0);
    return box;
  }

  std::unique_ptr<txktest::ModelDocument> doc;
  TXK::ConstAutoResource<TXK::VirtualFont> sans;
  // The font of the styles Make gives.
  TXK::ConstAutoResource<TXK::VirtualFont> styleFont;
  AutoPtr<TXK::TextModel> model;
  int sheets_ = 0;
};

// ---- break flags and the end penalty ------------------------------------------------------

TEST_F(NormalBoxTest, BreakFlagsAndPenaltyFollowNoBreakJiDoriAndParagraphs) {
  const struct Case {
    const char* name;
    std::u16string text;
    std::vector<Stretch> stretches;
    int boxStart, boxEnd;
    std::vector<int> flags;
    bool neverBreak;
  } cases[] = {
      {"plain word", u"ab cd", {}, 0, 3, {0, 0, 5}, false},
      {"NoBreak, then NoBreak", u"ab cd", {{3, true}, {5, true}}, 0, 3, {0, 0, 0}, true},
      {"NoBreak, then NoBreak off", u"ab cd", {{3, true}, {5, false}}, 0, 3, {0, 0, 5}, false},
      {"plain, then NoBreak", u"ab cd", {{3, false}, {5, true}}, 0, 3, {0, 0, 5}, false},
      {"one NoBreak run across the end", u"ab cd", {{5, true}}, 0, 3, {0, 0, 0}, true},
      {"NoBreak at the text end", u"ab cd", {{5, true}}, 3, 5, {0, 5}, false},
      {"a paragraph run starts at the end", u"ab\rcd", {{5, true}}, 0, 3, {0, 0, 5}, false},
      {"a paragraph break follows", u"ab\t\rcd", {{6, true}}, 0, 3, {0, 0, 5}, false},
      {"equal JiDori on both sides", u"ab cd", {{3, false, 2}, {5, false, 2}}, 0, 3, {0, 0, 0}, true},
      {"different JiDori", u"ab cd", {{3, false, 2}, {5, false, 3}}, 0, 3, {0, 0, 5}, false},
      {"JiDori only before the end", u"ab cd", {{3, false, 2}}, 0, 3, {0, 0, 5}, false},
      {"a no-break space before NoBreak", u"\u00A0b", {{1, false}, {2, true}}, 0, 1, {0}, true},
      {"a no-break space before plain", u"\u00A0b", {{1, false}, {2, false}}, 0, 1, {5}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(c.text, c.stretches);
    const AutoPtr<NormalBox> box = Box(c.boxStart);
    ASSERT_EQ(box->start, c.boxStart);
    ASSERT_EQ(box->end, c.boxEnd);
    EXPECT_EQ(FlagsOf(*box), c.flags);
    if (c.neverBreak)
      EXPECT_EQ(box->breakPenalty, TXK::kNeverBreak);
    else
      EXPECT_EQ(box->breakPenalty, 0);
    // No language has a hyphenator: no text and no hyphen.
    EXPECT_FALSE(box->HasText());
    EXPECT_EQ(box->GetText().Length(), 0);
    EXPECT_FALSE(box->EndsWithHyphen());
  }
}

// A box ends on the trailing edge of a glyph: an end inside a ligature
// moves to the ligature's end; a deleted character after the end, or a
// multiple before it, leaves it where it is.
TEST_F(NormalBoxTest, ABoxEndsOnTheTrailingEdgeOfAGlyph) {
  using Translation = boxtest::MappingEdit;
  const struct Case {
    const char* name;
    int base;
    std::vector<Translation> translations;
    int boxStart, boxEnd;
  } cases[] = {
      {"no translation", 0, {}, 0, 3},
      {"a ligature over the end", 0, {{1, 2, 2}}, 0, 4},
      {"a ligature of three over the end", 0, {{1, 1, 3}}, 0, 4},
      {"a ligature ending at the end", 0, {{1, 1, 2}}, 0, 3},
      {"the character after the end deleted", 0, {{0, 3, 1}}, 0, 3},
      {"a ligature over the end, the character after it deleted", 0, {{1, 2, 2}, {0, 4, 1}}, 0, 4},
      {"a ligature over the end, another starting after it", 0, {{1, 2, 2}, {1, 4, 2}}, 0, 4},
      {"a ligature of three from the last character", 0, {{1, 2, 3}}, 0, 5},
      {"a multiple before the end", 0, {{2, 1, 3}}, 0, 3},
      {"a ligature over the end from a base", 3, {{1, 2, 2}}, 3, 7},
      {"the character after the end deleted, from a base", 3, {{0, 3, 1}}, 3, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(u"ab cd ef gh\r");
    TXK::InputOutputMapping mapping;
    mapping.AddCharacters(model->GetLength() - c.base);
    boxtest::RecordEdits(mapping, c.translations);
    AutoPtr<NormalBox> box(new NormalBox(true, nullptr, nullptr, AutoPtr<TXK::HyphenationParameters>()));
    TextModelIterator it(model.Get(), c.boxStart);
    const int end = box->Build(c.boxStart, TXK::BoxEndRange{c.boxStart + 1, model->GetLength()}, it, &mapping, nullptr,
                               false, c.base);
    EXPECT_EQ(end, c.boxEnd);
    EXPECT_EQ(box->end, c.boxEnd);
    EXPECT_TRUE(mapping.InputToOutput(c.boxEnd, -1, c.base).IsOnBoundary());
  }
}

TEST_F(NormalBoxTest, EndPenaltyOnlyRises) {
  Make(u"ab cd", {{3, true}, {5, false}});
  AutoPtr<NormalBox> box(new NormalBox(true, nullptr, nullptr, AutoPtr<TXK::HyphenationParameters>()));
  box->breakPenalty = -3;
  TextModelIterator it(model.Get(), 0);
  box->Build(0, TXK::BoxEndRange{1, 5}, it, nullptr, nullptr, false, 0);
  EXPECT_EQ(box->breakPenalty, 0);  // a negative penalty is raised to 0

  Make(u"ab cd", {{5, true}});
  box = AutoPtr<NormalBox>(new NormalBox(true, nullptr, nullptr, AutoPtr<TXK::HyphenationParameters>()));
  box->breakPenalty = 20;
  it = TextModelIterator(model.Get(), 3);
  box->Build(3, TXK::BoxEndRange{4, 5}, it, nullptr, nullptr, false, 0);
  EXPECT_EQ(box->breakPenalty, 20);  // a break allowed keeps a positive penalty
}

// A box built again over another word, longer or shorter than the flags
// it keeps in place, has the flags of a box built new there: none is left
// over from the build before, in place or on the heap.
TEST_F(NormalBoxTest, ABoxBuiltAgainHasTheFlagsOfANewOne) {
  const struct Case {
    const char* name;
    std::vector<Stretch> stretches;
  } cases[] = {
      {"plain", {}},
      {"NoBreak over the long words", {{14, true}, {17, false}, {42, true}}},
      {"NoBreak over the short word", {{14, false}, {17, true}}},
      {"equal JiDori across the words", {{14, false, 2}, {30, false, 2}}},
  };
  // Word starts of the text below: long, short, long, the first again, short.
  const int starts[] = {0, 14, 17, 0, 39, 14};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(u"Extraordinary ab Incomprehensibilities cd\r", c.stretches);
    AutoPtr<NormalBox> box(new NormalBox(true, nullptr, nullptr, AutoPtr<TXK::HyphenationParameters>()));
    for (const int p : starts) {
      SCOPED_TRACE(p);
      TextModelIterator it(model.Get(), p);
      box->Build(p, TXK::BoxEndRange{p + 1, model->GetLength()}, it, nullptr, nullptr, false, 0);
      const AutoPtr<NormalBox> fresh = Box(p);
      ASSERT_EQ(box->start, fresh->start);
      ASSERT_EQ(box->end, fresh->end);
      EXPECT_EQ(FlagsOf(*box), FlagsOf(*fresh));
    }
  }
}

TEST_F(NormalBoxTest, DropCapCountComesFromAParagraphStart) {
  Make(u"ab cd\ref");
  const TXK::ParagraphSheet::Handle drop =
      doc->AddParagraph("Drop", [](TXK::ParagraphSheet::Features& f) { f.DropCaps.Set(3); });
  txktest::SetParagraph(*model, 0, 8, drop);
  EXPECT_EQ(Box(0)->dropCapLines, 3);
  EXPECT_EQ(Box(3)->dropCapLines, 1);
  EXPECT_EQ(Box(6)->dropCapLines, 3);
}

// ---- child boxes --------------------------------------------------------------------------

TEST_F(NormalBoxTest, ChildBoxesOfABoxBuiltFromTextAreEmptyEveryTime) {
  Make(u"abc def");
  const AutoPtr<NormalBox> box = Box(0);
  EXPECT_TRUE(box->childListSet);
  for (int call = 0; call < 2; ++call) {
    TXK::ComposerBoxList list;
    list.Append(TXK::ConstAutoPtr<TXK::ComposerBox>(AutoPtr<TXK::ComposerBox>(Box(4))));
    box->CollectChildBoxes(list);
    EXPECT_EQ(list.Length(), 0) << call;
  }
}

TEST_F(NormalBoxTest, ChildBoxesAreMadeAtEveryInnerBreakCandidate) {
  Make(u"abcd ");
  const AutoPtr<NormalBox> box = Box(0);
  ASSERT_EQ(box->Length(), 5);
  // Candidates after b and d; the one after the last character is no split.
  box->breakFlags[1] = NormalBox::kBreakAllowed;
  box->breakFlags[3] = NormalBox::kBreakAllowed;
  box->childListSet = false;
  TXK::ComposerBoxList list;
  box->CollectChildBoxes(list);
  ASSERT_EQ(list.Length(), 2);
  const int heads[] = {2, 4};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const auto* tail = dynamic_cast<const NormalBox*>(list[k].Get());
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail->start, heads[k]);
    EXPECT_EQ(tail->end, 5);
    EXPECT_EQ(tail->boxKind, NormalBox::kTailBox);
    const auto* head = dynamic_cast<const NormalBox*>(tail->prefix.Get());
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->start, 0);
    EXPECT_EQ(head->end, heads[k]);
    EXPECT_EQ(head->boxKind, NormalBox::kBreakHeadBox);
    EXPECT_FALSE(head->prefix.Get());
    EXPECT_EQ(FlagsOf(*head).back(), 5);
  }
  // The result is kept: a second call copies it.
  TXK::ComposerBoxList again;
  box->CollectChildBoxes(again);
  ASSERT_EQ(again.Length(), 2);
  EXPECT_EQ(again[0].Get(), list[0].Get());
}

// ---- splitting to fit a width -------------------------------------------------------------

// A line strike of 10 units a glyph over the model, named by a story.
struct TenEach : boxtest::HandSegmentRoot {
  TenEach(std::int32_t n, std::int32_t ligatureAt = -1)
      : HandSegmentRoot(new TXK::SegmentStrike({}, TXK::TransformInParent({0, 0}, 0), 0, 0, false)) {
    TXK::InputOutputMapping m;
    m.AddCharacters(n);
    if (ligatureAt >= 0) m.RecordLigature(ligatureAt, 2);
    txktest::AddChild(*segment, new txktest::CaretLeaf("g", m.GlyphCount(), &log));
    Place(m);
  }
};

TEST_F(NormalBoxTest, SplitAtWidthKeepsTheClustersThatFit) {
  const struct Case {
    const char* name;
    Real width, scale;
    int ligatureAt;
    int headEnd;  // -1: no tail
  } cases[] = {
      {"two characters fit", 25, 1, -1, 2},
      {"within the tolerance", 29.996f, 1, -1, 3},
      {"scaled widths", 25, 2, -1, 1},
      {"a ligature is one cluster", 25, 1, 1, 3},
      {"the first cluster is wider", 5, 1, -1, -1},
      {"a two-character first cluster", 15, 1, 0, 2},
      {"the whole box fits", 1000, 1, -1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(u"abcdef");
    TenEach line(6, c.ligatureAt);
    const AutoPtr<NormalBox> box = Box(0, &line.story);
    ASSERT_EQ(box->end, 6);
    AutoPtr<TXK::ComposerBox> tail;
    box->SplitAtWidth(c.width, 0, c.scale, 0, tail);
    if (c.headEnd < 0) {
      EXPECT_FALSE(tail.Get());
      continue;
    }
    const auto* t = dynamic_cast<NormalBox*>(tail.Get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->start, c.headEnd);
    EXPECT_EQ(t->end, 6);
    EXPECT_EQ(t->boxKind, NormalBox::kTailBox);
    EXPECT_EQ(FlagsOf(*t).back(), 5);
    EXPECT_FALSE(t->GetStrike().Get());  // a tail renders through the line
    const auto* head = dynamic_cast<NormalBox*>(t->prefix.Get());
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->start, 0);
    EXPECT_EQ(head->end, c.headEnd);
    EXPECT_EQ(head->boxKind, NormalBox::kFitHeadBox);
    EXPECT_EQ(std::vector<int>(static_cast<std::size_t>(c.headEnd), 0), FlagsOf(*head));
  }
}

TEST_F(NormalBoxTest, SplitAtWidthLeavesAKinsokuJoinedBoxWhole) {
  Make(u"abcdef");
  TenEach line(6);
  const AutoPtr<NormalBox> box = Box(0, &line.story);
  box->KinsokuJoined = true;
  AutoPtr<TXK::ComposerBox> tail(Box(0));
  TXK::ComposerBox* before = tail.Get();
  box->SplitAtWidth(25, 0, 1, 0, tail);
  EXPECT_EQ(tail.Get(), before);
}

TEST_F(NormalBoxTest, EmergencyHeadsCostASplitOrNeverBreakUnderNoBreak) {
  const struct Case {
    const char* name;
    std::vector<Stretch> stretches;
    Real headPenalty;
  } cases[] = {
      {"plain", {}, 5000},
      {"NoBreak on both sides", {{6, true}}, TXK::kNeverBreak},
      {"NoBreak before the split only", {{2, true}}, 5000},
      {"NoBreak after the split only", {{2, false}, {6, true}}, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(u"abcdef", c.stretches);
    TenEach line(6);
    const AutoPtr<NormalBox> box = Box(0, &line.story);
    box->breakPenalty = 7;
    AutoPtr<TXK::ComposerBox> tail;
    box->SplitAtWidth(25, 0, 1, 0, tail);
    ASSERT_TRUE(tail.Get());
    ASSERT_TRUE(tail->prefix.Get());
    EXPECT_EQ(tail->prefix->breakPenalty, c.headPenalty);
    // The tail keeps the larger of its own penalty and the source's.
    EXPECT_EQ(tail->breakPenalty, 7);
  }
}

TEST_F(NormalBoxTest, CopyTakesEveryFieldAndSharesTheStrikes) {
  Make(u"abcdef", {{6, true}});
  TenEach line(6);
  const AutoPtr<NormalBox> box = Box(0, &line.story);
  box->hyphenationText.Append(u'x');
  box->endsWithHyphen = true;
  box->strikes = AutoPtr<TXK::StrikeList>(new TXK::StrikeList());
  box->strikesBuilt = true;
  const NormalBox copy(*box);
  EXPECT_EQ(FlagsOf(copy), FlagsOf(*box));
  EXPECT_EQ(copy.start, 0);
  EXPECT_EQ(copy.end, 6);
  EXPECT_EQ(copy.breakPenalty, box->breakPenalty);
  EXPECT_TRUE(copy.HasText());
  EXPECT_EQ(copy.GetText()[0], u'x');
  EXPECT_TRUE(copy.EndsWithHyphen());
  EXPECT_EQ(copy.strikes.Get(), box->strikes.Get());
  EXPECT_TRUE(copy.strikesBuilt);
  EXPECT_EQ(copy.Strike.Get(), box->Strike.Get());
  EXPECT_TRUE(copy.childListSet);
}

// ---- the own rendering of a split head ----------------------------------------------------

// The paragraph's line shaped into a segment strike that the story names,
// placed at the origin given.
struct ShapedLine : boxtest::HandSegmentRoot {
  ShapedLine(TXK::TextModel& model, TXK::Point<Real> origin)
      : HandSegmentRoot(new TXK::SegmentStrike({}, TXK::TransformInParent(origin, 0), 0, 0, false)) {
    TXK::TextModelRange range;
    model.MakeRange(range, 0, model.GetLength());
    TXK::Array<TXK::TabAssignment> tabs;
    TXK::GenerateGlyphs(false, buffer, range, TXK::ComposerLineAdjustments(), TXK::Array<std::int32_t>(), tabs, 1, {},
                        {}, 0, false);
    segment->BuildFromBoxes(TXK::ComposerBoxList(), buffer, TextModelIterator(&model, 0));
    Place(*buffer.Mapping());
  }
  TXK::GlyphRunBuffer buffer;
};

class OwnStrikeTest : public NormalBoxTest {
protected:
  // "minimum maximum", a head over the first word made by a split.
  void SetUp() override {
    NormalBoxTest::SetUp();
    Make(u"minimum maximum");
    line.reset(new ShapedLine(*model, {100, 0}));
    source = Box(0, &line->story);
    ASSERT_EQ(source->end, 8);
    head = AutoPtr<NormalBox>(new NormalBox(*source, TextRange{0, 7, false}, TXK::Array<unsigned short>(),
                                            AutoPtr<TXK::ComposerBox>(), NormalBox::kFitHeadBox));
  }
  void TearDown() override {
    head = AutoPtr<NormalBox>();
    source = AutoPtr<NormalBox>();
    line.reset();
    NormalBoxTest::TearDown();
  }
  static TXK::SegmentStrike* SegmentOf(const AutoPtr<TXK::VirtualStrike>& strike) {
    return dynamic_cast<TXK::SegmentStrike*>(strike.Get());
  }

  std::unique_ptr<ShapedLine> line;
  AutoPtr<NormalBox> source;
  AutoPtr<NormalBox> head;
};

TEST_F(OwnStrikeTest, ABoxOfTheBoxCacheHasNoStrikeOfItsOwn) {
  EXPECT_FALSE(source->GetStrike().Get());
  EXPECT_FALSE(source->strikesBuilt);
  EXPECT_EQ(&source->GetCharacterMapping(), &line->segment->Mapping());
  EXPECT_EQ(source->GetFirstCharacterIndex(), 0);
}

TEST_F(OwnStrikeTest, AHeadShapesItsTextIntoAStrikeOnTheFirstQuestion) {
  EXPECT_FALSE(head->strikesBuilt);
  head->GetStartHang();
  EXPECT_TRUE(head->strikesBuilt);
  const AutoPtr<TXK::VirtualStrike> strike = head->GetStrike();
  TXK::SegmentStrike* own = SegmentOf(strike);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(head->GetStrike().Get(), strike.Get());  // built once
  EXPECT_EQ(own->FirstCharacterIndexInSegment(), 0);
  EXPECT_EQ(own->Mapping().CharacterCount(), 7);
  EXPECT_EQ(&head->GetCharacterMapping(), &own->Mapping());
  EXPECT_GT(own->Children().Size(), 0);
  // The word measures the same through its own strike as through the line's.
  const Real own7 = head->MeasureRange(TextRange{0, 7, false}, 0, false, false);
  const Real line7 = source->MeasureRange(TextRange{0, 7, false}, 0, false, false);
  EXPECT_GT(own7, 0);
  EXPECT_NEAR(own7, line7, 0.01);
}

// A head's glyph strikes lie under its own strike, so its line metrics come
// from them: the same fonts give the same values as the line's box.
TEST_F(OwnStrikeTest, AHeadMeasuresItsLineMetricsFromItsOwnStrike) {
  ASSERT_NE(SegmentOf(head->GetStrike()), nullptr);
  TXK::ComposerLineMetrics fromHead, fromLine;
  Real headEm = 0, lineEm = 0, with = 0, last = 0;
  head->ComputeLineMetrics(fromHead, headEm, with, last, 1);
  source->ComputeLineMetrics(fromLine, lineEm, with, last, 1);
  EXPECT_GT(fromHead[1], 0);
  for (std::int32_t i = 1; i <= 10; ++i) EXPECT_FLOAT_EQ(fromHead[i], fromLine[i]) << "value " << i;
  EXPECT_GT(headEm, 0);
}

TEST_F(OwnStrikeTest, AHeadWithoutGlyphsKeepsAnsweringFromTheLine) {
  const AutoPtr<NormalBox> empty(new NormalBox(*source, TextRange{0, 0, false}, TXK::Array<unsigned short>(),
                                               AutoPtr<TXK::ComposerBox>(), NormalBox::kFitHeadBox));
  EXPECT_FALSE(empty->GetStrike().Get());
  EXPECT_TRUE(empty->strikesBuilt);
  EXPECT_EQ(&empty->GetCharacterMapping(), &line->segment->Mapping());
}

TEST_F(OwnStrikeTest, CaretsOfTheOwnStrikeMoveWithTheLineOnTheLayoutAxis) {
  TXK::SegmentStrike* own = SegmentOf(head->GetStrike());
  ASSERT_NE(own, nullptr);
  TextModelIterator at(model.Get(), 0);
  const Real bare = own->GetCaretCoordinate(TXK::CharacterPosition{3, 1}, 0, true, true, at);
  Real mapped = 0, unmapped = 0;
  head->GetCaretOffset(mapped, 3, 1, true, true, at, 0);
  head->GetCaretOffset(unmapped, 3, 1, true, false, at, 0);
  EXPECT_GT(bare, 0);
  EXPECT_NEAR(mapped, bare + 100, 0.001);
  EXPECT_NEAR(unmapped, own->GetCaretCoordinate(TXK::CharacterPosition{3, 1}, 0, true, false, at), 0.001);
}

TEST_F(OwnStrikeTest, AShiftedHeadAnswersFromAFreshStrike) {
  const AutoPtr<TXK::VirtualStrike> before = head->GetStrike();
  ASSERT_TRUE(before.Get());
  const Real width = head->MeasureRange(TextRange{0, 7, false}, 0, false, false);
  txktest::InsertText(*model, 0, u"xyz");
  head->ShiftPositions(3);
  EXPECT_FALSE(head->strikesBuilt);
  EXPECT_FALSE(head->strikes.Get());
  const AutoPtr<TXK::VirtualStrike> after = head->GetStrike();
  TXK::SegmentStrike* own = SegmentOf(after);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(after.Get(), before.Get());
  EXPECT_EQ(own->FirstCharacterIndexInSegment(), 3);
  EXPECT_EQ(head->GetFirstCharacterIndex(), 3);
  EXPECT_EQ(own->Mapping().CharacterCount(), 7);
  EXPECT_NEAR(head->MeasureRange(TextRange{3, 10, false}, 0, false, false), width, 0.01);
}

TEST_F(OwnStrikeTest, SplittingAHeadByWidthMeasuresThroughItsOwnStrike) {
  // Half the word's width keeps some of its characters, never all.
  const Real width = head->MeasureRange(TextRange{0, 7, false}, 0, false, false);
  AutoPtr<TXK::ComposerBox> tail;
  head->SplitAtWidth(width / 2, 0, 1, 0, tail);
  ASSERT_TRUE(tail.Get());
  EXPECT_GT(tail->start, 0);
  EXPECT_LT(tail->start, 7);
  EXPECT_LE(head->MeasureRange(TextRange{0, tail->start, false}, 1, false, true), width / 2 + 0.005);
}

// The world-ready composer shapes the head's text as a line through the
// paragraph engine: the strike's mapping is the engine's log.
TEST_F(OwnStrikeTest, AWorldReadyParagraphComposesTheHeadThroughTheEngine) {
  const struct {
    const char* name;
    int engine;
  } cases[] = {{"own composer", 0}, {"world-ready composer", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int engine = c.engine;
    txktest::SetParagraph(
        *model, 0, model->GetLength(),
        doc->AddParagraph(c.name, [&](TXK::ParagraphSheet::Features& f) { f.ComposerEngine.Set(engine); }));
    head->ShiftPositions(0);
    TXK::SegmentStrike* own = SegmentOf(head->GetStrike());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->Mapping().UsesLog(), engine == 1);
    EXPECT_EQ(own->Mapping().CharacterCount(), 7);
    EXPECT_GT(own->Mapping().GlyphCount(), 0);
    EXPECT_NEAR(head->MeasureRange(TextRange{0, 7, false}, 0, false, false),
                source->MeasureRange(TextRange{0, 7, false}, 0, false, false), 0.01);
  }
}

using composertest::FixedWidthCell;

// Part 5's composer over the normal boxes of a shaped paragraph in a frame
// 160 wide: the breaks (first and end character of each line) are the
// golden lists below. With "fixed width" in one NoBreak run no line ends
// between its words; in a plain run one does.
TEST_F(NormalBoxTest, AParagraphOfNormalBoxesComposesIntoTheGoldenLines) {
  const std::u16string text =
      u"Boxes of a paragraph go on lines whose breaks the composer chooses over a frame of fixed width, "
      u"one word at a time and never between the words that must stay together.\r";
  const std::u16string kept = u"fixed width";
  const int keptAt = static_cast<int>(text.find(kept));
  const struct {
    const char* name;
    bool noBreak;
    std::vector<std::pair<int, int>> lines;
  } cases[] = {
      {"NoBreak", true, {{0, 21}, {21, 39}, {39, 59}, {59, 83}, {83, 105}, {105, 125}, {125, 148}, {148, 168}}},
      {"plain", false, {{0, 24}, {24, 46}, {46, 67}, {67, 89}, {89, 110}, {110, 133}, {133, 153}, {153, 168}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make(text, {{keptAt, false}, {keptAt + static_cast<int>(kept.size()), c.noBreak}});
    ShapedLine line(*model, {0, 0});
    TXK::ComposerBoxList list{0, 8};
    AutoPtr<NormalBox> previous;
    for (int p = 0; p < model->GetLength();) {
      const AutoPtr<NormalBox> box = Box(p, &line.story, previous.Get());
      ASSERT_GT(box->end, p);
      list.Append(TXK::ConstAutoPtr<TXK::ComposerBox>(AutoPtr<TXK::ComposerBox>(box)));
      p = box->end;
      previous = box;
    }
    FixedWidthCell cell(160, 1000);
    TXK::Array<TXK::ComposedSegment> lines{0, 8};
    ASSERT_TRUE(composertest::ComposeInCell(list, cell, lines));
    std::vector<std::pair<int, int>> breaks;
    for (std::int32_t i = 0; i < lines.Length(); ++i) {
      int from = -1, to = -1;
      for (std::int32_t j = 0; j < lines[i].Length(); ++j) {
        const TXK::ComposerBox* box = lines[i][j].Get();
        if (!dynamic_cast<const NormalBox*>(box)) continue;
        if (from < 0) from = box->start;
        to = box->end;
      }
      breaks.emplace_back(from, to);
    }
    EXPECT_EQ(breaks, c.lines);
  }
}

// The side bearings of a head's first and last glyph hang, measured on its
// own strike in a font whose glyphs have them; a rebuild after a shift
// measures them again instead of adding them on top.
TEST_F(NormalBoxTest, AHeadHangsItsSideBearingsOnceFromItsOwnGlyphs) {
  const TXK::FontEngineHandle dict = txktest::FindDict("ZVBSans-Regular");
  ASSERT_FALSE(dict.IsEmpty());
  styleFont = doc->Resources().FindOrAddFont(dict, TXK::Array<TXK::Real>());
  Make(u"OAT HI");
  ShapedLine line(*model, {0, 0});
  const AutoPtr<NormalBox> source = Box(0, &line.story);
  ASSERT_EQ(source->end, 4);
  const AutoPtr<NormalBox> head(new NormalBox(*source, TextRange{0, 3, false}, TXK::Array<unsigned short>(),
                                              AutoPtr<TXK::ComposerBox>(), NormalBox::kFitHeadBox));
  EXPECT_EQ(head->StartHang, 0);
  EXPECT_EQ(head->EndHang, 0);
  const Real start = head->GetStartHang();
  const Real end = head->GetEndHang();
  EXPECT_GT(start, 0);
  EXPECT_GT(end, 0);
  EXPECT_LT(start, 1);
  EXPECT_LT(end, 1);
  for (int shift = 0; shift < 2; ++shift) {
    txktest::InsertText(*model, 0, u"H");
    head->ShiftPositions(1);
    EXPECT_FLOAT_EQ(head->GetStartHang(), start) << shift;
    EXPECT_FLOAT_EQ(head->GetEndHang(), end) << shift;
  }
}

// Boxes freed while no host allocator is installed wait for the next box;
// with one installed every box is the host's, made and freed through it.
TEST(NormalBoxBlocks, AHostAllocatorMakesAndFreesEveryBox) {
  struct Counting : TXKAlloc::ClientAllocator {
    void* Allocate(std::size_t size) override {
      void* block = ::operator new(size);
      if (size == sizeof(NormalBox)) boxes.push_back(block);
      return block;
    }
    void Free(void* block) override {
      freed += std::count(boxes.begin(), boxes.end(), block) > 0 ? 1 : 0;
      ::operator delete(block);
    }
    std::vector<void*> boxes;
    int freed = 0;
  };
  const AutoPtr<TXK::HyphenationParameters> settings(new TXK::HyphenationParameters());
  const auto make = [&] { return new NormalBox(true, nullptr, nullptr, settings); };
  // Kept blocks first: a box freed without a host.
  for (int i = 0; i < 3; ++i) delete make();
  Counting host;
  TXKAlloc::SetClientAllocator(&host);
  std::vector<NormalBox*> made;
  made.reserve(4);
  for (int i = 0; i < 4; ++i) made.push_back(make());
  for (NormalBox* box : made)
    EXPECT_NE(std::find(host.boxes.begin(), host.boxes.end(), static_cast<void*>(box)), host.boxes.end());
  for (NormalBox* box : made) delete box;
  TXKAlloc::SetClientAllocator(nullptr);
  EXPECT_EQ(host.boxes.size(), 4u);
  EXPECT_EQ(host.freed, 4);
  // Without the host again, a box is made whole from a kept block.
  NormalBox* again = make();
  EXPECT_EQ(again->start, 0);
  EXPECT_EQ(again->breakFlags.Length(), 0);
  EXPECT_FALSE(again->childListSet);
  delete again;
}

}  // namespace
