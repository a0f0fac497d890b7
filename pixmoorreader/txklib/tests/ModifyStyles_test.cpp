// Style and paragraph changes over range lists: the ranges' widening, the
// terminator rule, the warichu limit and its edge kerns, the undo
// announcement of every change, and the model's reactions to changed
// sheets.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestTextModel.h"

#include "TXKSheetModifiers.h"

namespace {

using TXK::AutoPtr;
using TXK::DamageRecord;
using TXK::TextModel;
using txktest::ModelDocument;
using txktest::RunsOf;
using Runs = std::vector<std::pair<int, int>>;

// Keeps a copy of every damage record in order of arrival, so back() is the latest. The model is
// given a plain pointer, and in the tests the view is destroyed before the model, so each test has
// to call RemoveView before it ends.
struct View : TXK::MTextEditorView {
  void TextDamaged(const DamageRecord& d, TXK::MContinueCallback*) override { damaged.push_back(d); }
  void TextRefreshed(const DamageRecord&, const AutoPtr<TXK::MContinueCallback>&) override {}
  std::vector<DamageRecord> damaged;
};

// Sets or clears faux bold on a child of the run's sheet.
class BoldModifier : public TXK::StyleSheetModifier {
public:
  // The 3 is the code that EveryChangeAnnouncesOneTransaction expects for this change.
  BoldModifier() : StyleSheetModifier(3, 1) {}
  TXK::StyleSheet::Handle* Modify(TXK::StyleSheet::Handle* result,
                                  const TXK::StyleSheet::Handle& sheet) const override {
    // The change goes to a resource made from the run's sheet and not to that sheet itself, which
    // other runs may share. Otherwise the characters outside the range would turn bold as well.
    const TXK::AutoResource<TXK::StyleSheet> bold(sheet);
    const_cast<TXK::StyleSheet*>(bold.Get())->features.FauxBold.Set(true);
    *result = bold;
    return result;
  }
};

// Answers the run's own sheet.
class SameStyle : public TXK::StyleSheetModifier {
public:
  SameStyle() : StyleSheetModifier(4, 0) {}
  TXK::StyleSheet::Handle* Modify(TXK::StyleSheet::Handle* result,
                                  const TXK::StyleSheet::Handle& sheet) const override {
    *result = sheet;
    return result;
  }
};

// The counterpart of SameStyle for paragraphs, to show what the model reports when a modifier
// changes nothing.
class SameParagraph : public TextModel::ParagraphModifier {
public:
  SameParagraph() : TextModel::ParagraphModifier(5) {}
  Handle* Modify(Handle* result, const Handle& sheet) override {
    *result = sheet;
    return result;
  }
};

bool BoldAt(TextModel& m, int position) {
  TXK::TextModelIterator it;
  m.IteratorAt(it, position);
  const TXK::StyleSheet::Handle sheet = it.GetStyleSheet();
  // A position without a style sheet counts as not bold; the check comes first because Get() is
  // dereferenced right after it.
  return sheet.IsSet() && sheet.Get()->GetFauxBold(it.ParagraphDefaultStyle());
}

// One letter per UTF-16 unit, terminators included: "abcdef\r" gives seven letters, and a
// surrogate pair gives two.
std::string BoldPattern(TextModel& m) {
  std::string s;
  for (int i = 0; i < m.GetLength(); ++i) s += BoldAt(m, i) ? 'B' : '-';
  return s;
}

TEST(ModifyStyles, RangesTheChangeCovers) {
  struct Case {
    const char* what;
    std::u16string text;
    int start, end;
    std::string bold;
  };
  // Ranges are half open. With the pair at units 1 and 2, the range 2 to 4 is widened to 1 to 4.
  // In "ab cd\ref\r" the range 0 to 5 stops just before the terminator at 5 and takes it along. In
  // "ab\r\ref\r" the range 0 to 3 already ends with a terminator, so the next one, which belongs
  // to an empty paragraph, is left alone. In the sources "\ref" is a terminator followed by "ef".
  const Case cases[] = {
      {"an empty range changes the character there", u"abcdef\r", 3, 3, "---B---"},
      {"half a surrogate pair starts at its first unit", u"a\U0001F600bc\r", 2, 4, "-BBB--"},
      {"up to the terminator takes the terminator", u"ab cd\ref\r", 0, 5, "BBBBBB---"},
      {"a terminator after a paragraph end stays", u"ab\r\ref\r", 0, 3, "BBB----"},
      {"the story's final terminator follows", u"ab cd\r", 3, 5, "---BBB"},
      {"a range inside a word", u"abcdef\r", 1, 3, "-BB----"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelDocument doc;
    AutoPtr<TextModel> m = doc.Model(c.text);
    const BoldModifier bold;
    m->ModifyStyles(txktest::RangeList({{c.start, c.end}}), bold, 1);
    EXPECT_EQ(BoldPattern(*m), c.bold);
  }
}

bool WariChuAt(TextModel& m, int position) {
  TXK::TextModelIterator it;
  m.IteratorAt(it, position);
  // Warichu is decided from the character style and the paragraph data together, so the style
  // sheet alone would not do.
  return TextModel::WariChu(it.StyleData(), it.ParagraphData());
}

TEST(ModifyStyles, WariChuStretchesAreLimitedTo150Characters) {
  struct Case {
    const char* what;
    int letters;
    std::u16string after;
    int warichu;     // characters with warichu after the change
    bool lastLoses;  // the stretch's last letter lost it
  };
  // The letters stand at 1 up to their count, after the "x" at 0. With 151 letters the change
  // covers 1 to 152, the letters 1 to 150 keep warichu and the one at 151 loses it. With 150
  // letters and a terminator, the letters and the terminator at 151 all keep it, which makes 151
  // characters.
  const Case cases[] = {
      {"151 letters before plain text", 151, u"yy\r", 150, true},
      {"150 letters before plain text", 150, u"yy\r", 150, false},
      // The terminator is not measured: 150 letters and it keep warichu.
      {"150 letters up to the paragraph end", 150, u"\rb\r", 151, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelDocument doc;
    std::u16string text = u"x" + std::u16string(static_cast<size_t>(c.letters), u'a') + c.after;
    AutoPtr<TextModel> m = doc.Model(text);
    const TXK::EnableWariChuModifier on(true);
    // The end is exclusive. It takes in the terminator when one follows the letters; before "yy"
    // it stops at the last letter.
    const int end = 1 + c.letters + (c.after[0] == u'\r' ? 1 : 0);
    m->ModifyStyles(txktest::RangeList({{1, end}}), on, 1);
    int count = 0;
    for (int i = 0; i < m->GetLength(); ++i) count += WariChuAt(*m, i) ? 1 : 0;
    EXPECT_EQ(count, c.warichu);
    // The character before the range must stay plain, so the limit does not move the start of the
    // stretch.
    EXPECT_FALSE(WariChuAt(*m, 0));
    EXPECT_EQ(!WariChuAt(*m, c.letters), c.lastLoses);
  }
}

TEST(ModifyStyles, EdgeKernsOfAWariChuChange) {
  ModelDocument doc;
  // Automatic kerning is off for the whole text, so the style is the same on both sides of each
  // edge before the change.
  const TXK::StyleSheet::Handle noKern =
      doc.AddStyle("NoAutoKern", [](TXK::StyleSheet::Features& f) { f.AutoKern.Set(0); });
  struct Case {
    const char* what;
    bool warichu;
    Runs kerns;
    std::vector<bool> manual;
  };
  // The kern runs are pairs of start and length. Warichu on 2 to 5 has its edges before 2 and
  // before 5, and each edge puts a manual kern on the character in front of it, at 1 and at 4.
  // That splits the nine characters into five runs. Bold makes no such edge, so one run without a
  // manual kern remains.
  const Case cases[] = {
      {"warichu in the middle", true, {{0, 1}, {1, 1}, {2, 2}, {4, 1}, {5, 4}}, {false, true, false, true, false}},
      {"bold alike on both sides", false, {{0, 9}}, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new model for each case, so that the kerns of the warichu case cannot show up in the bold
    // one.
    AutoPtr<TextModel> m = doc.Model(u"abcdefgh\r");
    txktest::SetStyle(*m, 0, 9, noKern);
    const TXK::EnableWariChuModifier on(true);
    const BoldModifier bold;
    if (c.warichu)
      m->ModifyStyles(txktest::RangeList({{2, 5}}), on, 1);
    else
      m->ModifyStyles(txktest::RangeList({{2, 5}}), bold, 1);
    EXPECT_EQ(RunsOf(m->KernRuns()), c.kerns);
    for (std::int32_t r = 0; r < m->KernRuns().RunCount(); ++r) {
      EXPECT_EQ(m->KernRunArray()->DataAt(r)->set, c.manual[static_cast<size_t>(r)]) << r;
      // The value counts only where a kern is set; the edge kerns are set to 0, which is not the
      // same as having none.
      if (m->KernRunArray()->DataAt(r)->set) {
        EXPECT_EQ(m->KernRunArray()->DataAt(r)->value, 0);
      }
    }
  }
}

// Records every transaction announced, inhibited ones too.
struct Transactions : TXK::MUndoNotifierEvenDuringInhibitor {
  // Both kinds of notice go into one list, so a change announced twice, or once openly and once
  // inhibited, would show as two entries.
  void NotifyTransaction(std::int32_t kind, std::int32_t value, void*) override { seen.push_back({kind, value}); }
  void NotifyInhibitedTransaction(std::int32_t kind, std::int32_t value, void*) override {
    seen.push_back({kind, value});
  }
  std::vector<std::pair<std::int32_t, std::int32_t>> seen;
};

TEST(ModifyStyles, EveryChangeAnnouncesOneTransaction) {
  ModelDocument doc(true);
  AutoPtr<TextModel> m = doc.Model(u"ab\rcd\r");
  Transactions recorder;
  doc.undo->AddNotifier(&recorder);
  const TXK::ParagraphSheet::Handle right =
      doc.AddParagraph("Right", [](TXK::ParagraphSheet::Features& f) { f.Justification.Set(2); });
  struct Case {
    const char* what;
    std::function<void()> change;
    std::int32_t code;
  };
  const BoldModifier bold;
  const TXK::EnableWariChuModifier warichu(true);
  // Not const, unlike the style modifiers: Modify of a paragraph modifier is not a const method.
  TXK::ComposerEngineModifier<TXK::ParagraphSheetKinds> engine(1);
  // The cases run in this order on one model, so each change meets the text as the ones before
  // left it. The number is the code announced for that kind of change.
  const Case cases[] = {
      {"a style change",
       [&] {
         m->ModifyStyles(txktest::RangeList({{0, 1}}), bold, 1);
       },
       3},
      {"warichu",
       [&] {
         m->ModifyStyles(txktest::RangeList({{3, 4}}), warichu, 1);
       },
       61},
      {"a paragraph change",
       [&] {
         m->ModifyParagraphs(txktest::RangeList({{0, 1}}), engine);
       },
       126},
      {"a kern", [&] { m->SetKernBefore(1, 7); }, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops whatever the set-up or the case before announced, so that the count of one belongs to
    // this change alone.
    recorder.seen.clear();
    c.change();
    ASSERT_EQ(recorder.seen.size(), 1u);
    // All four changes share the transaction kind; only the value tells them apart.
    EXPECT_EQ(recorder.seen[0].first, 1836016748);
    EXPECT_EQ(recorder.seen[0].second, c.code);
  }
  (void)right;
  // The recorder is registered by address and is destroyed before the document, so it has to be
  // taken out first.
  doc.undo->RemoveNotifier(&recorder);
}

TEST(ModifyParagraphs, WholeParagraphsAndUnchangedSheets) {
  ModelDocument doc;
  AutoPtr<TextModel> m = doc.Model(u"ab\rcd\ref\r");
  TXK::ComposerEngineModifier<TXK::ParagraphSheetKinds> engine(1);
  View view;
  m->AddView(&view);
  // An empty range inside "cd" is enough: a paragraph change always takes the whole paragraph,
  // here 3 to 6, and leaves its neighbours alone.
  m->ModifyParagraphs(txktest::RangeList({{4, 4}}), engine);
  EXPECT_EQ(txktest::ParagraphAt(*m, 1)->GetComposerEngine(), 1);
  EXPECT_EQ(txktest::ParagraphAt(*m, 0)->GetComposerEngine(), 0);
  EXPECT_EQ(txktest::ParagraphAt(*m, 2)->GetComposerEngine(), 0);
  ASSERT_FALSE(view.damaged.empty());
  // The paragraph and the first character after it.
  EXPECT_EQ(view.damaged.back().start, 3);
  EXPECT_EQ(view.damaged.back().end, 7);

  view.damaged.clear();
  SameParagraph same;
  m->ModifyParagraphs(txktest::RangeList({{0, 9}}), same);
  // Either no notice at all or one with an empty range is accepted for a change that alters
  // nothing.
  EXPECT_TRUE(view.damaged.empty() || view.damaged.back().start == view.damaged.back().end);

  // A style modifier answering the run's own sheet marks the range all the
  // same.
  view.damaged.clear();
  const SameStyle sameStyle;
  const Runs before = RunsOf(m->StyleRuns());
  m->ModifyStyles(txktest::RangeList({{4, 5}}), sameStyle, 1);
  EXPECT_EQ(RunsOf(m->StyleRuns()), before);
  ASSERT_FALSE(view.damaged.empty());
  // Only the start is compared. Position 5 holds the terminator, and a range that reaches up to it
  // takes it along.
  EXPECT_EQ(view.damaged.back().start, 4);
  m->RemoveView(&view);
}

TEST(ModelNotices, ChangedSheetsRecomposeTheirRuns) {
  ModelDocument doc;
  const TXK::ParagraphSheet::Handle used =
      doc.AddParagraph("Used", [](TXK::ParagraphSheet::Features& f) { f.Justification.Set(1); });
  const TXK::ParagraphSheet::Handle unused =
      doc.AddParagraph("Unused", [](TXK::ParagraphSheet::Features& f) { f.Justification.Set(2); });
  const TXK::StyleSheet::Handle parent =
      doc.AddStyle("Parent", [](TXK::StyleSheet::Features& f) { f.FauxItalic.Set(true); });
  const TXK::StyleSheet::Handle child = doc.AddStyle(
      "Child", [](TXK::StyleSheet::Features& f) { f.FauxBold.Set(true); }, parent);
  AutoPtr<TextModel> m = doc.Model(u"ab\rcd\ref\r");
  // Naming one character sets the sheet for its whole paragraph, which is why the notice below
  // marks 3 to 6.
  txktest::SetParagraph(*m, 3, 4, used);
  // The run uses only the child, so a notice about the parent reaches it only if the model follows
  // the chain of parents.
  txktest::SetStyle(*m, 6, 7, child);
  View view;
  m->AddView(&view);
  struct Case {
    const char* what;
    std::function<void()> notice;
    int start, end;  // -1: nothing marked
  };
  // The sheets themselves are not altered; the notice alone has to mark the text. A used paragraph
  // sheet marks exactly its paragraph, 3 to 6, without the character after it that
  // ModifyParagraphs adds.
  const Case cases[] = {
      {"an unused paragraph sheet",
       [&] { doc.Resources().ParagraphSheetSet().NotifyChanged(const_cast<TXK::ParagraphSheet*>(unused.Get())); }, -1,
       -1},
      {"a used paragraph sheet",
       [&] { doc.Resources().ParagraphSheetSet().NotifyChanged(const_cast<TXK::ParagraphSheet*>(used.Get())); }, 3, 6},
      {"a parent of a run's style sheet",
       [&] { doc.Resources().StyleSheetSet().NotifyChanged(const_cast<TXK::StyleSheet*>(parent.Get())); }, 6, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The records of the case before must go, or the check for exactly one notice would count them
    // too.
    view.damaged.clear();
    c.notice();
    if (c.start < 0) {
      EXPECT_TRUE(view.damaged.empty());
    } else {
      ASSERT_EQ(view.damaged.size(), 1u);
      EXPECT_EQ(view.damaged[0].start, c.start);
      EXPECT_EQ(view.damaged[0].end, c.end);
    }
  }
  m->RemoveView(&view);
}

TEST(ModelNotices, ReplacedSheetsAreSwitchedOrFlattened) {
  ModelDocument doc;
  const TXK::StyleSheet::Handle parent =
      doc.AddStyle("Parent", [](TXK::StyleSheet::Features& f) { f.FauxItalic.Set(true); });
  const TXK::StyleSheet::Handle child = doc.AddStyle(
      "Child", [](TXK::StyleSheet::Features& f) { f.FauxBold.Set(true); }, parent);
  const TXK::StyleSheet::Handle other = doc.AddStyle("Other", [](TXK::StyleSheet::Features& f) { f.Tracking.Set(20); });
  const TXK::ParagraphSheet::Handle paragraphParent =
      doc.AddParagraph("PP", [](TXK::ParagraphSheet::Features& f) { f.Justification.Set(2); });
  const TXK::ParagraphSheet::Handle paragraphChild = doc.AddParagraph(
      "PC", [](TXK::ParagraphSheet::Features& f) { f.StartIndent.Set(9); }, paragraphParent);

  // A style sheet replaced by another: every run below it takes that one.
  AutoPtr<TextModel> m = doc.Model(u"ab cd\r");
  txktest::SetStyle(*m, 3, 5, child);
  // The parent is replaced, not the child that the run uses. The run still takes the new sheet
  // directly, so the child's faux bold goes with it.
  m->ResourceReplaced(const_cast<TXK::StyleSheet*>(parent.Get()), const_cast<TXK::StyleSheet*>(other.Get()));
  EXPECT_EQ(txktest::StyleAt(*m, m->StyleRuns().RunIndexAt(3)), other.Get());
  EXPECT_EQ(txktest::StyleAt(*m, 0), doc.normalStyle.Get());

  // Replaced by nothing: the runs keep what the chain gave them, flattened
  // below the root.
  AutoPtr<TextModel> flat = doc.Model(u"ab cd\r");
  // The child cannot stay, since its own parent is going. The run gets a sheet right below the
  // normal style that holds both the child's faux bold and the parent's faux italic.
  txktest::SetStyle(*flat, 3, 5, child);
  flat->ResourceReplaced(const_cast<TXK::StyleSheet*>(parent.Get()), nullptr);
  const TXK::StyleSheet* sheet = txktest::StyleAt(*flat, flat->StyleRuns().RunIndexAt(3));
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->Parent() == doc.normalStyle);
  EXPECT_TRUE(sheet->GetFauxBold());
  EXPECT_TRUE(sheet->GetFauxItalic());

  // A paragraph sheet replaced: its paragraphs are flattened.
  AutoPtr<TextModel> p = doc.Model(u"ab\rcd\r");
  txktest::SetParagraph(*p, 0, 1, paragraphChild);
  p->ResourceReplaced(const_cast<TXK::ParagraphSheet*>(paragraphParent.Get()), nullptr);
  const TXK::ParagraphSheet* paragraph = txktest::ParagraphAt(*p, 0);
  ASSERT_NE(paragraph, nullptr);
  EXPECT_TRUE(paragraph->Parent() == doc.normalParagraph);
  // The justification comes from the replaced parent and the indent from the child; both must
  // survive the flattening.
  EXPECT_EQ(paragraph->GetJustification(), 2);
  EXPECT_FLOAT_EQ(paragraph->GetStartIndent(), 9);
}

TEST(ModelNotices, KinsokuSetsChangedAndReplaced) {
  ModelDocument doc;
  // Makes a named set, adds it to the document and answers the handle that Add returns, so the
  // sheets and the notices below refer to the document's own entry.
  auto kinsoku = [&](const char* name) {
    AutoPtr<TXK::JapaneseWordBreaks> set(new TXK::JapaneseWordBreaks(&doc.Resources(), doc.undo));
    set->SetName(TXK::UTF16FromBytes(name));
    return doc.Resources().KinsokuSet().Add(set, false);
  };
  const TXK::ConstAutoResource<TXK::JapaneseWordBreaks> hard = kinsoku("Hard");
  const TXK::ConstAutoResource<TXK::JapaneseWordBreaks> soft = kinsoku("Soft");
  // The text refers to "Hard" only by way of this paragraph sheet; no paragraph uses "Soft" yet.
  const TXK::ParagraphSheet::Handle strict =
      doc.AddParagraph("Strict", [&](TXK::ParagraphSheet::Features& f) { f.Kinsoku.Set(hard); });
  AutoPtr<TextModel> m = doc.Model(u"ab\rcd\r");
  txktest::SetParagraph(*m, 3, 4, strict);
  View view;
  m->AddView(&view);
  // Sent first, while nothing is marked, so the single record checked after the next notice can
  // only come from "Hard".
  doc.Resources().KinsokuSet().NotifyChanged(const_cast<TXK::JapaneseWordBreaks*>(soft.Get()));
  EXPECT_TRUE(view.damaged.empty());
  doc.Resources().KinsokuSet().NotifyChanged(const_cast<TXK::JapaneseWordBreaks*>(hard.Get()));
  ASSERT_EQ(view.damaged.size(), 1u);
  EXPECT_EQ(view.damaged[0].start, 3);
  EXPECT_EQ(view.damaged[0].end, 6);

  m->ResourceReplaced(const_cast<TXK::JapaneseWordBreaks*>(hard.Get()),
                      const_cast<TXK::JapaneseWordBreaks*>(soft.Get()));
  // The paragraph that used "Hard" now answers "Soft", while the first one, which had no set, must
  // not gain one.
  EXPECT_TRUE(txktest::ParagraphAt(*m, 1)->GetKinsoku() == soft);
  EXPECT_FALSE(txktest::ParagraphAt(*m, 0)->GetKinsoku().IsSet());
  m->RemoveView(&view);
}

}  // namespace
