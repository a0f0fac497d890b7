// The text model's editing hooks and queries: the final character's style,
// paragraph runs split at terminators, changed ranges widened to
// paragraphs, the kern before a character, paragraph and list ranges, the
// sheet inspection, the font check and word boundaries.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "TestTextModel.h"

#include "TXKCharacters.h"

namespace {

using TXK::AutoPtr;
using TXK::DamageRecord;
using TXK::TextModel;
using txktest::ModelDocument;
using txktest::RunsOf;
using Runs = std::vector<std::pair<int, int>>;

// Records the damage it is told.
struct View : TXK::MTextEditorView {
  // Keeps a copy of every record in order of arrival; the tests read the last one, which belongs
  // to the edit they just made.
  void TextDamaged(const DamageRecord& d, TXK::MContinueCallback*) override { damaged.push_back(d); }
  void TextRefreshed(const DamageRecord&, const AutoPtr<TXK::MContinueCallback>&) override {}
  std::vector<DamageRecord> damaged;
};

TXK::StyleSheet::Handle Bold(ModelDocument& doc) {
  return doc.AddStyle("Bold", [](TXK::StyleSheet::Features& f) { f.FauxBold.Set(true); });
}

TEST(TextModelEditing, DeletionAtTheEndKeepsTheTerminatorStyled) {
  struct Case {
    const char* what;
    int start, end;
    std::u16string text;
    Runs styles;
  };
  // The final terminator is the only bold character. Deleting [3, 5) reaches right up to it, and
  // it takes the Normal style of the text before, leaving one run of 4. Deleting [1, 2) stops
  // short of it, so it keeps its bold run, moved from 5 to 4.
  const Case cases[] = {
      {"the last word", 3, 5, u"ab \r", {{0, 4}}},
      {"a range before the last position", 1, 2, u"a cd\r", {{0, 4}, {4, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelDocument doc;
    AutoPtr<TextModel> m = doc.Model(u"ab cd\r");
    txktest::SetStyle(*m, 5, 6, Bold(doc));
    ASSERT_EQ(RunsOf(m->StyleRuns()), (Runs{{0, 5}, {5, 1}}));
    txktest::DeleteText(*m, c.start, c.end);
    EXPECT_EQ(txktest::TextOfModel(*m), c.text);
    EXPECT_EQ(RunsOf(m->StyleRuns()), c.styles);
    EXPECT_EQ(txktest::StyleAt(*m, 0), doc.normalStyle.Get());
  }
}

TEST(TextModelEditing, InsertedTerminatorsSplitParagraphRuns) {
  struct Case {
    std::u16string inserted;
    Runs paragraphs;
    int damageEnd;  // the character after the inserted range is marked
  };
  // Inserting "a", a terminator and "b" at 1 gives six characters with a paragraph end at 3. The
  // inserted range ends at 1 + 3 = 4 and the damage at 5, one character further. Plain "ab" splits
  // nothing, and its damage ends with the range at 3. The \x03 literal is written in two pieces
  // because a hex escape takes in every hex digit after it, and b is one.
  const Case cases[] = {
      {u"a\rb", {{0, 3}, {3, 3}}, 5},
      {u"a\u2029b", {{0, 3}, {3, 3}}, 5},
      {u"a\x03"
       u"b",
       {{0, 3}, {3, 3}},
       5},
      {u"ab", {{0, 5}}, 3},
  };
  for (const Case& c : cases) {
    ModelDocument doc;
    AutoPtr<TextModel> m = doc.Model(u"xy\r");
    const TXK::ParagraphSheet::Handle sheet =
        doc.AddParagraph("S", [](TXK::ParagraphSheet::Features& f) { f.Justification.Set(2); });
    // Covers the whole text before the insertion, so both halves of a split run must come out with
    // this same sheet.
    txktest::SetParagraph(*m, 0, 3, sheet);
    View view;
    m->AddView(&view);
    txktest::InsertText(*m, 1, c.inserted);
    EXPECT_EQ(RunsOf(m->ParagraphRuns()), c.paragraphs);
    for (std::int32_t r = 0; r < m->ParagraphRuns().RunCount(); ++r)
      EXPECT_EQ(txktest::ParagraphAt(*m, r), sheet.Get());
    ASSERT_FALSE(view.damaged.empty());
    EXPECT_EQ(view.damaged.back().end, c.damageEnd);
    // The view goes out of scope before the model does, so it must be taken off first.
    m->RemoveView(&view);
  }
}

TEST(TextModelEditing, RemovalAcrossParagraphsMarksWholeParagraphs) {
  // Removing [4, 5) stays inside the paragraph [3, 6), so the damage starts at 4 itself. [4, 7)
  // takes the terminator at 5 and joins two paragraphs, which moves the start back to 3, the
  // beginning of the first one touched. [1, 7) goes back to 0 in the same way.
  struct Case {
    int start, end;
    int damageStart;
  };
  // Paragraph runs [0, 3), [3, 6), [6, 9).
  const Case cases[] = {{4, 5, 4}, {4, 7, 3}, {1, 7, 0}};
  for (const Case& c : cases) {
    ModelDocument doc;
    AutoPtr<TextModel> m = doc.Model(u"ab\rcd\ref\r");
    ASSERT_EQ(RunsOf(m->ParagraphRuns()), (Runs{{0, 3}, {3, 3}, {6, 3}}));
    View view;
    m->AddView(&view);
    txktest::DeleteText(*m, c.start, c.end);
    ASSERT_FALSE(view.damaged.empty());
    EXPECT_EQ(view.damaged.back().start, c.damageStart) << c.start << "-" << c.end;
    m->RemoveView(&view);
  }
}

TEST(TextModelEditing, KernBeforeACharacter) {
  ModelDocument doc;
  AutoPtr<TextModel> m = doc.Model(u"abcdefg\r");
  // No character precedes position 0, so this kern is kept apart as the first kern and the kern
  // runs stay one run of 8.
  m->SetKernBefore(0, 50);
  EXPECT_TRUE(m->GetFirstKern().assigned);
  EXPECT_EQ(m->GetFirstKern().value, 50);
  EXPECT_EQ(RunsOf(m->KernRuns()), (Runs{{0, 8}}));
  // A kern before character 5 is stored on character 4, the one it follows. That cuts the run of 8
  // into 4 + 1 + 3, with the value in run 1.
  m->SetKernBefore(5, 50);
  EXPECT_EQ(RunsOf(m->KernRuns()), (Runs{{0, 4}, {4, 1}, {5, 3}}));
  EXPECT_TRUE(m->KernRunArray()->DataAt(1)->set);
  EXPECT_EQ(m->KernRunArray()->DataAt(1)->value, 50);
  // The iterator reads both kerns.
  TXK::TextModelIterator it;
  m->IteratorAt(it, 0);
  EXPECT_EQ(it.KernBefore(), (std::pair<std::int32_t, std::int32_t>{0, 50}));
  // The same answer as at 0, though it now comes from the kern run over character 4 and not from
  // the first kern.
  m->IteratorAt(it, 5);
  EXPECT_EQ(it.KernBefore(), (std::pair<std::int32_t, std::int32_t>{0, 50}));
}

TEST(TextModelQueries, ParagraphBoundaries) {
  ModelDocument doc;
  AutoPtr<TextModel> m = doc.Model(u"ab\rcd\ref\r");
  struct Case {
    int position, direction, expected;
  };
  // Paragraphs start at 0, 3 and 6, and the text ends at 9. A start is not its own answer: from 3
  // the search goes back to 0 or on to 6. At the limits it stays in the text: 0 backwards gives 0,
  // and 20 forwards gives 9.
  const Case cases[] = {{0, -1, 0}, {3, -1, 0}, {4, -1, 3}, {9, -1, 6}, {1, 1, 3}, {3, 1, 6}, {7, 1, 9}, {20, 1, 9}};
  for (const Case& c : cases) {
    const TXK::SidedPosition p = m->ParagraphBoundary(c.position, c.direction);
    EXPECT_EQ(p.position, c.expected) << c.position << " " << c.direction;
    EXPECT_EQ(p.side, 1);
  }
}

TEST(TextModelQueries, ListRanges) {
  ModelDocument doc;
  const TXK::ConstAutoResource<TXK::ListStyle> list = doc.Resources().ListStyleSet().Add(
      AutoPtr<TXK::ListStyle>(
          new TXK::ListStyle(doc.undo, TXK::UTF16FromBytes("Bullets"), TXK::Array<TXK::ListLevelStyle>())),
      false);
  const TXK::ParagraphSheet::Handle listed =
      doc.AddParagraph("Listed", [&](TXK::ParagraphSheet::Features& f) { f.ListStyle.Set(list); });
  // Paragraphs [0, 2) [2, 4) [4, 6) [6, 8) [8, 10); the middle three listed.
  AutoPtr<TextModel> m = doc.Model(u"a\rb\rc\rd\re\r");
  // The range stops inside the paragraph [6, 8), yet that whole paragraph is listed, as the case
  // at 7 shows.
  txktest::SetParagraph(*m, 2, 7, listed);
  struct Case {
    int position;
    bool listedHere;
    int start, end;
  };
  // Neighbouring paragraphs of one list are joined, so 3 and 7 both give [2, 8). Outside a list
  // the answer is false, but the range is still filled in with the paragraph's own bounds.
  const Case cases[] = {{0, false, 0, 2}, {3, true, 2, 8}, {7, true, 2, 8}, {9, false, 8, 10}};
  for (const Case& c : cases) {
    TXK::TextRange range;
    EXPECT_EQ(m->ListRangeAt(c.position, range), c.listedHere) << c.position;
    EXPECT_EQ(range.start, c.start) << c.position;
    EXPECT_EQ(range.end, c.end) << c.position;
  }
}

struct RecordingInspector : TXK::MParagraphSheetInspector<TXK::ParagraphSheetKinds> {
  // Stores bare pointers, so the tests compare sheets by identity and the sheets must outlive the
  // inspector. An unset handle is recorded as null.
  void Inspect(const TXK::ParagraphSheet::Handle& sheet) override {
    seen.push_back(sheet.IsSet() ? sheet.Get() : nullptr);
  }
  std::vector<const TXK::ParagraphSheet*> seen;
};

TEST(TextModelQueries, InspectedParagraphSheets) {
  ModelDocument doc;
  const TXK::ParagraphSheet::Handle s =
      doc.AddParagraph("S", [](TXK::ParagraphSheet::Features& f) { f.Justification.Set(1); });
  AutoPtr<TextModel> m = doc.Model(u"a\rb\rc\r");
  txktest::SetParagraph(*m, 2, 3, s);
  const TXK::ParagraphSheet* first = txktest::ParagraphAt(*m, 0);
  struct Case {
    int start, end;
    std::vector<const TXK::ParagraphSheet*> seen;
  };
  // In the last case position 3 is the terminator of the second paragraph, so touching that alone
  // is enough to report its sheet.
  const Case cases[] = {
      {2, 2, {s.Get()}},  // an empty range: the paragraph there
      {0, 6, {first, s.Get(), txktest::ParagraphAt(*m, 2)}},
      {3, 5, {s.Get(), txktest::ParagraphAt(*m, 2)}},
  };
  for (const Case& c : cases) {
    RecordingInspector inspector;
    m->InspectParagraphSheets(txktest::RangeList({{c.start, c.end}}), inspector);
    EXPECT_EQ(inspector.seen, c.seen) << c.start << "-" << c.end;
  }
  // Runs sharing one handle are reported once.
  AutoPtr<TextModel> shared = doc.Model(u"a\rb\r");
  txktest::SetParagraph(*shared, 0, 4, s);
  RecordingInspector once;
  shared->InspectParagraphSheets(txktest::RangeList({{0, 4}}), once);
  EXPECT_EQ(once.seen, (std::vector<const TXK::ParagraphSheet*>{s.Get()}));
}

TEST(TextModelQueries, FontCheckWithoutRangesOrFonts) {
  ModelDocument doc;
  AutoPtr<TextModel> m = doc.Model(u"ab\r");
  // With no ranges there is nothing to fail on, so the answer is true even though this document
  // has no fonts.
  EXPECT_TRUE(m->CheckFonts(TXK::Array<TXK::TextRange>()));
  // The Normal sheet of a document without a font source has no font.
  EXPECT_FALSE(m->CheckFonts(txktest::RangeList({{0, 2}})));
}

// ---- words -------------------------------------------------------------------------------

TEST(WordBoundary, BothDirections) {
  struct Case {
    const char* what;
    std::u16string text;
    int position, direction, expected;
  };
  // Forwards, a word takes its trailing spaces along: 0 goes to 4 in "abc def". A full stop ends
  // the word before it and forms a stretch of its own with the space after, 3 to 5. A change of
  // script is a boundary unless a hyphen or soft hyphen joins the two sides. A terminator stands
  // alone in both directions, and from the last character a forward search stays where it is.
  const Case cases[] = {
      {"a word and a space", u"abc def\r", 0, 1, 4},
      {"back to the word start", u"abc def\r", 7, -1, 4},
      {"back over a space", u"abc def\r", 4, -1, 0},
      {"into a full stop", u"abc. def\r", 1, 1, 3},
      {"from a full stop", u"abc. def\r", 3, 1, 5},
      {"back to a full stop", u"abc. def\r", 5, -1, 3},
      {"Latin then Han", u"ab\u6F22\u5B57\r", 0, 1, 2},
      {"Han back to Latin", u"ab\u6F22\u5B57\r", 4, -1, 2},
      {"Latin back from Han", u"ab\u6F22\u5B57\r", 2, -1, 0},
      {"hyphen-minus between scripts", u"a-\u6F22 x\r", 0, 1, 4},
      {"soft hyphen between scripts", u"a\u00AD\u6F22 x\r", 0, 1, 4},
      {"hyphen-minus back", u"x a-\u6F22\r", 5, -1, 2},
      {"the last character", u"ab\r", 2, 1, 2},
      {"the text length", u"ab\r", 3, 1, 3},
      {"a paragraph start, first examined", u"ab\rcd\r", 3, -1, 2},
      {"just after a terminator", u"ab\rcd\r", 4, -1, 3},
      {"forwards to a terminator", u"ab\rcd\r", 0, 1, 2},
      {"forwards from a terminator", u"ab\rcd\r", 2, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelDocument doc;
    AutoPtr<TextModel> m = doc.Model(c.text);
    const TXK::SidedPosition p = m->WordBoundary(TXK::SidedPosition{c.position, 1}, c.direction);
    EXPECT_EQ(p.position, c.expected);
  }
}

// Punctuation is passed over backwards only after a word, so an opening
// bracket after a space ends a word forwards alone: the text has none.
TEST(WordBoundary, EveryBoundaryForwardsIsFoundBackwards) {
  ModelDocument doc;
  const std::u16string text =
      u"The quick(brown) fox, jumps; over the lazy dog? \u00A0Yes! \u6F22\u5B57\u304B\u306A mixed"
      u"\u6F22text 3-4 a\u00ADb\r\u0627\u0644\u0639\u0631\u0628\u064A\u0629\u060C end.\r";
  AutoPtr<TextModel> m = doc.Model(text);
  const std::int32_t last = m->GetLastPosition();
  std::set<int> forwards;
  // Stops at the last position, from which a forward search makes no progress. The assertion on
  // next also keeps a stalled search from looping for ever.
  for (std::int32_t p = 0; p < last;) {
    const std::int32_t next = m->WordBoundary(TXK::SidedPosition{p, 1}, 1).position;
    ASSERT_GT(next, p) << p;
    forwards.insert(next);
    p = next;
  }
  std::set<int> backwards;
  // Starts at the text length, behind the final terminator, one place further than the forward
  // walk reaches.
  for (std::int32_t p = m->GetLength(); p > 0;) {
    const std::int32_t next = m->WordBoundary(TXK::SidedPosition{p, 1}, -1).position;
    ASSERT_LT(next, p) << p;
    backwards.insert(next);
    p = next;
  }
  // The last position is where the forward walk ends, so it is left out of the comparison. The
  // check runs one way: the backward walk may find boundaries that the forward one does not.
  forwards.erase(last);
  for (int b : forwards) EXPECT_TRUE(backwards.count(b)) << "boundary " << b << " found only forwards";
  // Without enough boundaries the loop above would pass with little or nothing compared.
  EXPECT_GT(forwards.size(), 20u);
}

}  // namespace
