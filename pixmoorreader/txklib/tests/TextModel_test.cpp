// The text model's story sheet, run factories, run arrays, stream keys,
// AfterStream, copies, undo objects and resource registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

#include "RecordingStream.h"
#include "TestFixtures.h"
#include "TestTextModel.h"

#include "TXKSheetModifiers.h"

namespace {

using TXK::AutoPtr;
using TXK::StorySheet;
using txktest::ModelDocument;
using txktest::RunsOf;
using txktest::SetStyle;

// ---- story sheet -----------------------------------------------------------------------

TEST(StorySheet, DefaultsEqualityAndTheDefaultHolder) {
  // The value 3 for antiAlias and the two fractional flags being on are what a sheet holds when
  // nothing has been read into it. Reading a stream that has no keys gives a different result,
  // checked further down.
  const StorySheet plain;
  EXPECT_EQ(plain.antiAlias, 3);
  EXPECT_FALSE(plain.opticalAlignment);
  EXPECT_EQ(plain.storyDirection, 0);
  EXPECT_TRUE(plain.useFractionalGlyphWidths);
  EXPECT_TRUE(plain.UseFractionalGlyphHeights());
  // The constructor argument sets the story direction and nothing else, so antiAlias keeps its
  // default of 3.
  EXPECT_EQ(StorySheet(1).storyDirection, 1);
  EXPECT_EQ(StorySheet(1).antiAlias, 3);

  // Equality has to take in the heights flag too. A sheet that differs there alone must not pass
  // for a default one, or IsDefault could give a wrong answer.
  StorySheet heights;
  heights.useFractionalGlyphHeights = false;
  EXPECT_FALSE(heights == plain);
  EXPECT_TRUE(StorySheet(0) == plain);

  const TXK::StreamableDefaultTemplate<StorySheet> defaults;
  EXPECT_TRUE(defaults.IsDefault(plain));
  EXPECT_FALSE(defaults.IsDefault(StorySheet(1)));
  // Two members start away from their defaults, the direction through the constructor and the
  // alignment by assignment, so the reset must restore both to compare equal.
  StorySheet reset(1);
  reset.opticalAlignment = true;
  defaults.ResetToDefault(reset);
  EXPECT_TRUE(reset == plain);
}

TEST(StorySheet, FractionalWidthsFollowJustification) {
  ModelDocument doc;
  // The member is the sheet's own flag. When it is true the answer is true whatever the
  // justification; when it is false, justifications 3 and 6 still turn fractional widths on, while
  // 0, 1 and 2 do not.
  struct Case {
    std::int32_t justification;
    bool member;
    bool expected;
  };
  const Case cases[] = {{0, false, false}, {1, false, false}, {2, false, false}, {3, false, true},
                        {6, false, true},  {0, true, true},   {2, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.justification);
    // Names such as J0 and J2 are added twice to the one document, so the test works from the
    // returned handle and does not look a sheet up by name.
    const TXK::ParagraphSheet::Handle sheet =
        doc.AddParagraph(("J" + std::to_string(c.justification)).c_str(),
                         [&](TXK::ParagraphSheet::Features& f) { f.Justification.Set(c.justification); });
    StorySheet story;
    story.useFractionalGlyphWidths = c.member;
    EXPECT_EQ(story.UseFractionalGlyphWidths(*sheet.Get()), c.expected);
  }
}

TEST(StorySheet, KeysAndWhatAReaderWithoutKeysGives) {
  // Direction 1 is not the default, yet the recorder lists every key, because it notes the calls
  // made and their defaults are passed along with them.
  StorySheet sheet(1);
  txktest::RecordingStream writer(1);
  sheet.Stream(writer);
  EXPECT_EQ(writer.Operations(),
            "EnumWithDefault:AntiAlias BoolWithDefault:OpticalAlignment BoolWithDefault:UseFractionalGlyphWidths "
            "EnumWithDefault:MEStoryDirection BoolWithDefault:UseFractionalGlyphHeights");
  // Pairs of key id and version, in the order of the calls listed above. The last one, for
  // example, says that UseFractionalGlyphHeights goes out as id 4 with version 6.
  const std::vector<std::pair<int, int>> ids = {{0, 2}, {1, 2}, {2, 2}, {3, 5}, {4, 6}};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(writer.calls[i].id, ids[i].first);
    EXPECT_EQ(writer.calls[i].version, ids[i].second);
  }
  // A stream made with 2 gets the three boolean keys but neither enum, so Stream picks its keys by
  // the kind of stream it is given.
  txktest::RecordingStream walk(2);
  sheet.Stream(walk);
  EXPECT_EQ(walk.Operations(),
            "BoolWithDefault:OpticalAlignment BoolWithDefault:UseFractionalGlyphWidths "
            "BoolWithDefault:UseFractionalGlyphHeights");

  // Direction, alignment and heights start with values other than those expected below, so a
  // member that the reader left untouched would show up as a failure.
  StorySheet read(1);
  read.opticalAlignment = true;
  read.useFractionalGlyphHeights = false;
  txktest::ReadTextInto(read, "<< /Root << >> >>");
  EXPECT_EQ(read.antiAlias, 3);
  EXPECT_FALSE(read.opticalAlignment);
  EXPECT_EQ(read.storyDirection, 0);
  // Here the reader's fallback differs from the constructor's default: a missing widths key reads
  // as false, while a new sheet has true. The heights flag reads as true in both cases. Making the
  // two agree would change how streams without the key are read.
  EXPECT_FALSE(read.useFractionalGlyphWidths);
  EXPECT_TRUE(read.useFractionalGlyphHeights);
}

// ---- run factories ---------------------------------------------------------------------

TEST(RunFactories, WhatCreateAndCreateCopyMake) {
  ModelDocument doc;
  TXK::StyleRunFactory styles(&doc.document);
  // Two runs are made from one factory to show that their data can merge. Both refer to the
  // document's Normal style, so neighbouring default runs need not stay apart.
  const AutoPtr<TXK::BaseUndoRunData> a = styles.Create();
  const AutoPtr<TXK::BaseUndoRunData> b = styles.Create();
  const auto& sa = dynamic_cast<const TXK::StyleRunData&>(*a);
  const auto& sb = dynamic_cast<const TXK::StyleRunData&>(*b);
  EXPECT_TRUE(sa.sheet == doc.normalStyle);
  EXPECT_TRUE(sb.sheet == doc.normalStyle);
  EXPECT_TRUE(sa.CanMergeWith(sb));
  // The returned pointer is the sole owner; the factory keeps no reference to what it made.
  EXPECT_EQ(*a.Counter(), 1);

  const TXK::StyleSheet::Handle bold = doc.AddStyle("Bold", [](TXK::StyleSheet::Features& f) { f.FauxBold.Set(true); });
  const AutoPtr<TXK::BaseUndoRunData> copied = styles.CreateCopy(TXK::StyleRunData(bold));
  EXPECT_TRUE(dynamic_cast<const TXK::StyleRunData&>(*copied).sheet == bold);
  // A factory copies its own kind of data and no other. Kern data handed to the style factory ends
  // in std::bad_cast rather than in a null or half-filled run.
  EXPECT_THROW(styles.CreateCopy(TXK::ManualKernRunData(1, true)), std::bad_cast);

  // With a direction given, the factory does not hand out the Normal sheet itself. It makes a
  // sheet with the direction assigned and the other checked features equal to Normal's.
  TXK::ParagraphRunFactory paragraphs(&doc.document, 1);
  const AutoPtr<TXK::BaseUndoRunData> p = paragraphs.Create();
  const TXK::ParagraphSheet* directed = dynamic_cast<const TXK::ParagraphRunData&>(*p).sheet.Get();
  ASSERT_NE(directed, nullptr);
  EXPECT_EQ(directed->GetParagraphDirection(), 1);
  EXPECT_TRUE(directed->features.ParagraphDirection.assigned);
  const TXK::ParagraphSheet& normal = *doc.normalParagraph.Get();
  EXPECT_EQ(directed->GetJustification(), normal.GetJustification());
  EXPECT_FLOAT_EQ(directed->GetDefaultTabWidth(), normal.GetDefaultTabWidth());
  // The shared Normal sheet must keep direction 0. Setting the direction on it in place would turn
  // every paragraph that uses it.
  EXPECT_EQ(normal.GetParagraphDirection(), 0);

  TXK::ManualKernRunFactory kerns;
  const AutoPtr<TXK::BaseUndoRunData> k25 = kerns.CreateCopy(TXK::ManualKernRunData(25, true));
  const auto& kern = dynamic_cast<const TXK::ManualKernRunData&>(*k25);
  EXPECT_EQ(kern.value, 25);
  EXPECT_TRUE(kern.set);
  const AutoPtr<TXK::BaseUndoRunData> k1 = kerns.Create();
  const AutoPtr<TXK::BaseUndoRunData> k2 = kerns.Create();
  EXPECT_FALSE(dynamic_cast<const TXK::ManualKernRunData&>(*k1).set);
  EXPECT_TRUE(k1->CanMergeWith(*k2));
  // Merging is refused in both directions, since a manual kern of 25 joined with a default run
  // would either spread to other characters or be lost.
  EXPECT_FALSE(k25->CanMergeWith(*k1));
  EXPECT_FALSE(k1->CanMergeWith(*k25));

  TXK::AlternateGlyphRunFactory glyphs;
  const AutoPtr<TXK::BaseUndoRunData> g = glyphs.Create();
  // Default glyph data counts as having no value, and its glyph id is -1, so 0 remains usable as
  // an id.
  EXPECT_FALSE(g->HasValue());
  EXPECT_EQ(dynamic_cast<const TXK::AlternateGlyphRunData&>(*g).glyph.glyphId, -1);
}

// ---- what the model's readers take of a run's data -------------------------------------

// Kinds derived from the model's own: a reader must treat them as their base.
struct DerivedStyleData : TXK::StyleRunData {
  using TXK::StyleRunData::StyleRunData;
};
struct DerivedParagraphData : TXK::ParagraphRunData {
  using TXK::ParagraphRunData::ParagraphRunData;
};
struct DerivedKernData : TXK::ManualKernRunData {
  using TXK::ManualKernRunData::ManualKernRunData;
};

TEST(RunDataReaders, EachKindExactDerivedOrOtherAnswersAsItsBase) {
  ModelDocument doc;
  // The features are set to 2, true and 3 because data that is not a style run gives 1, false and
  // 2 below. Equal numbers would hide a reader that failed to recognise the style.
  const TXK::StyleSheet::Handle style = doc.AddStyle("Set", [](TXK::StyleSheet::Features& f) {
    f.AutoKern.Set(2);
    f.EnableWariChu.Set(true);
    f.BaselineDirection.Set(3);
  });
  const TXK::ParagraphSheet::Handle paragraph = doc.AddParagraph("P", [](TXK::ParagraphSheet::Features&) {});
  const TXK::StyleRunData exactStyle(style);
  const DerivedStyleData derivedStyle(style);
  const TXK::ParagraphRunData exactParagraph(paragraph);
  const DerivedParagraphData derivedParagraph(paragraph);
  // Paragraph data of another sheet, used to show that being the same kind is not enough:
  // SameParagraphData compares the sheets.
  const TXK::ParagraphRunData otherParagraph(doc.normalParagraph);
  const TXK::ManualKernRunData exactKern(25, true);
  const DerivedKernData derivedKern(-7, true);
  const TXK::AlternateGlyphRunData glyph;

  // A case names the data and what the readers must make of it. An empty kern record is the
  // expected answer for anything that is not kern data, null included.
  struct Case {
    const char* name;
    const TXK::BaseUndoRunData* data;
    bool style;      // a style run of the sheet above
    bool paragraph;  // a paragraph run of the sheet P
    TXK::KernRecord kern;
  };
  const Case cases[] = {
      {"style", &exactStyle, true, false, {}},
      {"derived style", &derivedStyle, true, false, {}},
      {"paragraph", &exactParagraph, false, true, {}},
      {"derived paragraph", &derivedParagraph, false, true, {}},
      {"kern", &exactKern, false, false, {25, true}},
      {"derived kern", &derivedKern, false, false, {-7, true}},
      {"glyph", &glyph, false, false, {}},
      {"none", nullptr, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TXK::KernRecord kern = TXK::TextModel::KernOf(c.data);
    EXPECT_EQ(kern.value, c.kern.value);
    EXPECT_EQ(kern.manual, c.kern.manual);
    // AutoKern, WariChu and BaselineDirection take the style data first and a paragraph's data
    // second. With no style to ask, null included, they still answer, here with 1, false and 2.
    EXPECT_EQ(TXK::TextModel::AutoKern(c.data, &exactParagraph), c.style ? 2 : 1);
    EXPECT_EQ(TXK::TextModel::WariChu(c.data, &exactParagraph), c.style);
    EXPECT_EQ(TXK::TextModel::BaselineDirection(c.data, &exactParagraph), c.style ? 3 : 2);
    EXPECT_EQ(TXK::TextModel::SameParagraphData(c.data, &exactParagraph), c.paragraph);
    // The arguments are swapped and the other side is now of the derived kind, so the comparison
    // must hold both ways and across exact and derived data. Null compares as different.
    EXPECT_EQ(TXK::TextModel::SameParagraphData(&derivedParagraph, c.data), c.paragraph);
    EXPECT_FALSE(TXK::TextModel::SameParagraphData(c.data, &otherParagraph));

    // The same data in the model's style and paragraph runs, read through
    // an iterator.
    AutoPtr<TXK::TextModel> model = doc.Model(u"ab");
    // The run arrays take data through an owning pointer, so the local objects of the table cannot
    // be given to them. The address picks the matching kind and a new object is made on each call,
    // one for each array.
    const auto copy = [&]() -> AutoPtr<TXK::BaseUndoRunData> {
      if (c.data == &exactStyle) return AutoPtr<TXK::BaseUndoRunData>(new TXK::StyleRunData(style));
      if (c.data == &derivedStyle) return AutoPtr<TXK::BaseUndoRunData>(new DerivedStyleData(style));
      if (c.data == &exactParagraph) return AutoPtr<TXK::BaseUndoRunData>(new TXK::ParagraphRunData(paragraph));
      if (c.data == &derivedParagraph) return AutoPtr<TXK::BaseUndoRunData>(new DerivedParagraphData(paragraph));
      if (c.data == &exactKern) return AutoPtr<TXK::BaseUndoRunData>(new TXK::ManualKernRunData(25, true));
      if (c.data == &derivedKern) return AutoPtr<TXK::BaseUndoRunData>(new DerivedKernData(-7, true));
      if (c.data == &glyph) return AutoPtr<TXK::BaseUndoRunData>(new TXK::AlternateGlyphRunData());
      return AutoPtr<TXK::BaseUndoRunData>();
    };
    // Data of any kind, or none, is put into the style and paragraph runs alike. The iterator must
    // then return an unset handle where the kind does not fit, not a wrongly cast sheet.
    model->StyleRuns().SetRunDataAt(model->StyleRuns().CursorAtRunIndex(0), copy());
    model->ParagraphRuns().SetRunDataAt(model->ParagraphRuns().CursorAtRunIndex(0), copy());
    TXK::TextModelIterator at(model.Get(), 1);
    const TXK::StyleSheet::Handle readStyle = at.GetStyleSheet();
    const TXK::ParagraphSheet::Handle readParagraph = at.GetParagraphSheet();
    EXPECT_EQ(readStyle.IsSet(), c.style);
    // The sheet is compared just for the cases that should have one; for the others the unset
    // handle checked above is the whole answer.
    EXPECT_TRUE(!c.style || readStyle == style);
    EXPECT_EQ(readParagraph.IsSet(), c.paragraph);
    EXPECT_TRUE(!c.paragraph || readParagraph == paragraph);
  }
}

// A range made over one that walked another model answers every ask as new
// iterators at its ends do: nothing of the other model's runs or text stays.
TEST(TextModelRanges, ARangeMadeOverAWalkedOneAnswersAsNewIterators) {
  ModelDocument doc;
  const TXK::StyleSheet::Handle bold = doc.AddStyle("Bold", [](TXK::StyleSheet::Features& f) { f.FauxBold.Set(true); });
  const TXK::ParagraphSheet::Handle indented =
      doc.AddParagraph("Indented", [](TXK::ParagraphSheet::Features& f) { f.FirstLineIndent.Set(6); });
  // The two models differ in length, 18 characters against 12, and in where their paragraphs,
  // styles and kerns lie, so an answer kept from the first model would be likely to differ from
  // the second's.
  AutoPtr<TXK::TextModel> walked = doc.Model(u"abcdefgh\rijklmnop\r");
  SetStyle(*walked, 2, 12, bold);
  txktest::SetParagraph(*walked, 9, 18, indented);
  walked->SetKernBefore(4, 30);
  AutoPtr<TXK::TextModel> model = doc.Model(u"qrst\ruvwxyz\r");
  SetStyle(*model, 6, 9, bold);
  model->SetKernBefore(7, -20);

  // An iterator of the walked range fills its caches at each position up
  // to the one asked, where their bounds then hold.
  const auto walk = [](TXK::TextModelIterator::Base& it, std::int32_t to) {
    for (std::int32_t p = 0; p <= std::clamp(to, 0, it.TextLength()); ++p) {
      it.SetPosition(p);
      it.GetCharacter();
      it.StyleRun();
      it.ParagraphRun();
      it.KernRun();
      it.GlyphRun();
      it.GetStyleSheet();
      it.GetParagraphSheet();
      it.KernBefore();
    }
  };
  // The pairs include the whole text, ends outside it, an empty range at the end and a reversed
  // one. MakeRange clamps but does not swap: {-5, 40} becomes 0 and 12, while {7, 2} keeps its
  // begin at 7 and its end at 2.
  const std::pair<int, int> ends[] = {{0, 12}, {3, 8}, {-5, 40}, {12, 12}, {7, 2}, {5, 6}, {1, 3}, {3, 4}};
  for (const auto& [start, end] : ends) {
    SCOPED_TRACE(std::to_string(start) + " " + std::to_string(end));
    TXK::TextModelRange range;
    walked->MakeRange(range, 0, walked->GetLength());
    walk(range.begin, start);
    walk(range.end, end);
    // Set by hand so that the check after the second MakeRange proves the flag is cleared when a
    // range is reused.
    range.flag = true;
    model->MakeRange(range, start, end);
    EXPECT_FALSE(range.flag);
    const TXK::TextModelIterator ends2[] = {
        TXK::TextModelIterator(model.Get(), std::clamp(start, 0, model->GetLength())),
        TXK::TextModelIterator(model.Get(), std::clamp(end, 0, model->GetLength()))};
    TXK::TextModelIterator::Base* made[] = {&range.begin, &range.end};
    for (int k = 0; k < 2; ++k) {
      // A copy is stepped, since the array is const and Next moves the iterator.
      TXK::TextModelIterator fresh = ends2[k];
      TXK::TextModelIterator::Base& it = *made[k];
      // Model and position must match before the loop starts, as it steps both iterators together
      // and stops when the new one reaches its end.
      ASSERT_EQ(it.GetModel(), model.Get());
      ASSERT_EQ(it.Position(), fresh.Position());
      // Step both to the end, asking everything at each position.
      for (;;) {
        EXPECT_EQ(it.TextLength(), fresh.TextLength());
        EXPECT_EQ(it.GetCharacter(), fresh.GetCharacter());
        EXPECT_EQ(it.StyleRun(), fresh.StyleRun());
        EXPECT_EQ(it.ParagraphRun(), fresh.ParagraphRun());
        EXPECT_EQ(it.KernRun(), fresh.KernRun());
        EXPECT_EQ(it.GlyphRun(), fresh.GlyphRun());
        EXPECT_TRUE(it.GetStyleSheet() == fresh.GetStyleSheet());
        EXPECT_TRUE(it.GetParagraphSheet() == fresh.GetParagraphSheet());
        EXPECT_EQ(it.KernBefore(), fresh.KernBefore());
        EXPECT_EQ(it.NextRunBoundary(0), fresh.NextRunBoundary(0));
        // The test for the end comes after the comparisons, so the position past the last
        // character is compared as well.
        if (!fresh.NotAtEnd()) break;
        EXPECT_TRUE(it.NotAtEnd());
        it.Next();
        fresh.Next();
      }
      EXPECT_FALSE(it.NotAtEnd());
    }
  }
}

// ---- the model's runs ------------------------------------------------------------------

TEST(TextModelRuns, ANewModelHasOneDefaultRunPerArray) {
  ModelDocument doc;
  // The third argument gives the new model a final terminator, hence length 1 with no text
  // inserted. The last one is the direction, which reaches both the default paragraph sheet and
  // the story sheet.
  TXK::TextModel terminated(&doc.document, doc.undo, true, 1);
  EXPECT_EQ(terminated.GetLength(), 1);
  for (TXK::BaseUndoRun* runs :
       {&terminated.ParagraphRuns(), &terminated.StyleRuns(), &terminated.KernRuns(), &terminated.GlyphRuns()})
    EXPECT_EQ(RunsOf(*runs), (std::vector<std::pair<int, int>>{{0, 1}}));
  EXPECT_EQ(terminated.RunArrayCount(), 4);
  EXPECT_EQ(txktest::ParagraphAt(terminated, 0)->GetParagraphDirection(), 1);
  EXPECT_EQ(txktest::StyleAt(terminated, 0), doc.normalStyle.Get());
  EXPECT_EQ(terminated.GetStorySheet().storyDirection, 1);
  EXPECT_FALSE(terminated.GetFirstKern().assigned);
  EXPECT_EQ(terminated.GetDocument(), &doc.document);
}

TEST(TextModelRuns, InsertionLengthensOrAddsRunsByArray) {
  ModelDocument doc;
  AutoPtr<TXK::TextModel> m = doc.Model(u"abcd\r");
  // An alternate glyph on "bc".
  TXK::AlternateGlyphRunFactory glyphs;
  const std::int32_t choices[] = {1};
  const TXK::AlternateGlyph alternate(7, "salt", 1, choices);
  // Changing the glyph runs directly leaves the text alone, so the two positions taken out must be
  // put back with a run of length 2. The total stays 5, in step with the other arrays.
  m->GlyphRuns().DeleteRange(m->GlyphRuns().PositionAt(1), m->GlyphRuns().PositionAt(3), true);
  m->GlyphRuns().InsertRun(
      m->GlyphRuns().PositionAt(1),
      AutoPtr<TXK::BaseUndoRunData>(AutoPtr<TXK::AlternateGlyphRunData>(new TXK::AlternateGlyphRunData(alternate))), 2);
  ASSERT_EQ(RunsOf(m->GlyphRuns()), (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {3, 2}}));

  // Expected runs are pairs of start and length, one list for each of the model's four arrays.
  struct Case {
    int at;
    std::u16string text;
    std::vector<std::pair<int, int>> paragraphs, styles, kerns, glyphs;
  };
  const Case cases[] = {
      // Inside a paragraph: paragraph and style runs lengthen, a new kern
      // run of default data.
      {4, u"xy", {{0, 7}}, {{0, 7}}, {{0, 7}}, {{0, 1}, {1, 2}, {3, 4}}},
      // Where the glyph run holds an alternate: a new default glyph run.
      {2, u"z", {{0, 8}}, {{0, 8}}, {{0, 8}}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 4}}},
  };
  // The cases build on each other in one model: the first takes the length from 5 to 7, the second
  // from 7 to 8. Reordering them or adding one in between changes the later expectations.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    txktest::InsertText(*m, c.at, c.text);
    EXPECT_EQ(RunsOf(m->ParagraphRuns()), c.paragraphs);
    EXPECT_EQ(RunsOf(m->StyleRuns()), c.styles);
    EXPECT_EQ(RunsOf(m->KernRuns()), c.kerns);
    EXPECT_EQ(RunsOf(m->GlyphRuns()), c.glyphs);
  }
  // Kern runs join when neither is manual, so the count says nothing; the
  // inserted characters were a new run of default data.
  EXPECT_FALSE(m->KernRunArray()->DataAt(0)->set);
}

TEST(TextModelRuns, TheKernRunsMakeANewRunForInsertedText) {
  ModelDocument doc;
  AutoPtr<TXK::TextModel> m = doc.Model(u"abcdef\r");
  m->SetKernBefore(3, 40);  // character 2 has a manual kern
  ASSERT_EQ(RunsOf(m->KernRuns()), (std::vector<std::pair<int, int>>{{0, 2}, {2, 1}, {3, 4}}));
  txktest::InsertText(*m, 2, u"q");
  // Inserted before the manual kern: a default run of its own, not a
  // longer manual run.
  EXPECT_EQ(RunsOf(m->KernRuns()), (std::vector<std::pair<int, int>>{{0, 3}, {3, 1}, {4, 4}}));
  EXPECT_TRUE(m->KernRunArray()->DataAt(1)->set);
  EXPECT_EQ(m->KernRunArray()->DataAt(1)->value, 40);
}

// ---- streaming -------------------------------------------------------------------------

TEST(TextModelStream, KeysOfAWriterAndAWalk) {
  ModelDocument doc;
  AutoPtr<TXK::TextModel> m = doc.Model(u"ab\r");
  txktest::RecordingStream writer(1);
  m->Stream(writer);
  // One default run per array: left out, but for the paragraph runs, whose
  // default is a new directed copy of the Normal sheet each time.
  EXPECT_EQ(writer.Operations(), "Text:Text Object:ParagraphRun Integer:FirstKern ObjectWithDefault:StorySheet");
  SetStyle(*m, 0, 1, doc.AddStyle("B", [](TXK::StyleSheet::Features& f) { f.FauxBold.Set(true); }));
  // Setting a style and a kern gives those two arrays more than their default run, which is what
  // brings their keys into the second recording. The glyph runs are still default and stay out.
  m->SetKernBefore(2, 5);
  txktest::RecordingStream again(1);
  m->Stream(again);
  EXPECT_EQ(
      again.Operations(),
      "Text:Text Object:ParagraphRun Object:StyleRun Object:KernRun Integer:FirstKern ObjectWithDefault:StorySheet");
  // Ids do not follow the order of writing: KernRun, id 8, goes out before FirstKern, id 7. Both
  // the order and the ids are part of what is checked.
  const std::vector<std::pair<int, int>> keys = {{0, 2}, {5, 2}, {6, 2}, {8, 2}, {7, 2}, {10, 2}};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(again.calls[i].id, keys[i].first) << again.calls[i].key;
    EXPECT_EQ(again.calls[i].version, keys[i].second);
  }
  // An older writer takes every array.
  txktest::RecordingStream older(1);
  // With version 2 even arrays that hold one default run are written, the glyph runs among them,
  // so leaving out defaults depends on the stream's version.
  older.version = 2;
  doc.Model(u"ab\r")->Stream(older);
  EXPECT_EQ(older.Operations(),
            "Text:Text Object:ParagraphRun Object:StyleRun Object:KernRun Object:AlternateGlyphRun Integer:FirstKern "
            "ObjectWithDefault:StorySheet");
}

// One stream and the model it must give. The assigned flag is kept apart from the value because a
// first kern of 0 in the stream is not the same as no first kern at all.
struct ReadCase {
  const char* what;
  const char* data;
  std::vector<std::pair<int, int>> styles;
  std::vector<std::pair<int, int>> kerns;
  bool firstKernAssigned;
  std::int32_t firstKern;
  std::int32_t storyDirection;
  bool fractionalWidths;
};

TEST(TextModelStream, ReadingFillsMissingArraysAndKeys) {
  // A missing array is filled with one default run over the whole text, {0, 4} here. A missing
  // story sheet gives the constructor's defaults, widths on, but a sheet present without the
  // widths key reads as widths off, as in the last case.
  const ReadCase cases[] = {
      {"only text", "<< /Root << /Text <0061006200630064> >> >>", {{0, 4}}, {{0, 4}}, false, 0, 0, true},
      {"styles and a zero first kern",
       "<< /Root << /Text <0061006200630064> /StyleRun << /RunArray [ << /RunData << /StyleSheet 0 >> /Length 1 >> "
       "<< /RunData << /StyleSheet 1 >> /Length 3 >> ] /IsJoinable true >> /FirstKern 0 >> >>",
       {{0, 1}, {1, 3}},
       {{0, 4}},
       true,
       0,
       0,
       true},
      {"kerns and a story sheet",
       "<< /Root << /Text <0061006200630064> /KernRun << /RunArray [ << /RunData << /ManualKern 9 >> /Length 2 >> "
       "<< /RunData << >> /Length 2 >> ] /IsJoinable true >> /FirstKern 12 /StorySheet << /MEStoryDirection 1 >> >> >>",
       {{0, 4}},
       {{0, 2}, {2, 2}},
       true,
       12,
       1,
       false},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    ModelDocument doc;
    // Must be added before reading: the streams name style sheets by index, and this one is index
    // 1, after the Normal style at 0.
    doc.AddStyle("B", [](TXK::StyleSheet::Features& f) { f.FauxBold.Set(true); });
    // Made with direction 1: a stream without the sheet still gives the
    // default story sheet.
    TXK::TextModel m(&doc.document, doc.undo, false, 1);
    txktest::ReadTextInto(m, c.data, &doc.Resources());
    EXPECT_EQ(txktest::TextOfModel(m), u"abcd");
    EXPECT_EQ(RunsOf(m.ParagraphRuns()), (std::vector<std::pair<int, int>>{{0, 4}}));
    EXPECT_EQ(RunsOf(m.StyleRuns()), c.styles);
    EXPECT_EQ(RunsOf(m.KernRuns()), c.kerns);
    EXPECT_EQ(RunsOf(m.GlyphRuns()), (std::vector<std::pair<int, int>>{{0, 4}}));
    EXPECT_EQ(m.GetFirstKern().assigned, c.firstKernAssigned);
    EXPECT_EQ(m.GetFirstKern().value, c.firstKern);
    EXPECT_EQ(m.GetStorySheet().storyDirection, c.storyDirection);
    EXPECT_EQ(m.GetStorySheet().useFractionalGlyphWidths, c.fractionalWidths);
    EXPECT_EQ(m.RunArrayCount(), 4);
    // The arrays follow the text again.
    txktest::InsertText(m, 2, u"zz");
    EXPECT_EQ(m.StyleRuns().TotalLength(), 6);
    EXPECT_EQ(m.KernRuns().TotalLength(), 6);
  }
}

// A text object read through the document's factories holds a model of
// that document, registered with its sets and found back by the document.
TEST(TextModelStream, ATextObjectReadsItsModelForItsDocument) {
  ModelDocument doc;
  const TXK::StyleSheet::Handle bold = doc.AddStyle("B", [](TXK::StyleSheet::Features& f) { f.FauxBold.Set(true); });
  AutoPtr<TXK::TextObject> object(new TXK::TextObject(&doc.document, doc.undo));
  txktest::ReadTextInto(*object,
                        "<< /Root << /Model << /Text <00610062000D> /StyleRun << /RunArray [ << /RunData << "
                        "/StyleSheet 1 >> /Length 2 >> << /RunData << /StyleSheet 0 >> /Length 1 >> ] /IsJoinable "
                        "true >> >> >> >>",
                        &doc.Resources());
  ASSERT_TRUE(object->model);
  TXK::TextModel& m = *object->model;
  EXPECT_EQ(m.GetDocument(), &doc.document);
  EXPECT_EQ(RunsOf(m.StyleRuns()), (std::vector<std::pair<int, int>>{{0, 2}, {2, 1}}));
  EXPECT_EQ(txktest::StyleAt(m, 0), bold.Get());
  // The stream has no paragraph runs, so this single run over the three characters was filled in
  // by the reader.
  EXPECT_EQ(RunsOf(m.ParagraphRuns()), (std::vector<std::pair<int, int>>{{0, 3}}));
  EXPECT_EQ(m.BroadcasterCount(), 5);
  // The document finds the owner of a model among its text objects, so the object has to be in
  // that list before it is asked for.
  doc.document.TextObjects().Append(object);
  EXPECT_EQ(doc.document.FindEntryFor(&m).Get(), object.Get());
  doc.document.TextObjects().RemoveAll();
}

// ---- copies ----------------------------------------------------------------------------

TEST(TextModelCopy, RangesEndWithTheFinalTerminator) {
  ModelDocument doc;
  AutoPtr<TXK::TextModel> source = doc.Model(u"abc\refg\r");
  const TXK::StyleSheet::Handle bold = doc.AddStyle("B", [](TXK::StyleSheet::Features& f) { f.FauxBold.Set(true); });
  SetStyle(*source, 1, 2, bold);
  // Nothing precedes position 0 that could carry the kern, so it is kept as the model's first kern
  // and not in the kern runs.
  source->SetKernBefore(0, 30);
  source->WritableStorySheet().opticalAlignment = true;
  struct Case {
    std::vector<std::pair<int, int>> ranges;
    std::u16string text;
    std::vector<std::pair<int, int>> styles;
  };
  // Ranges are start and end. {0, 3} leaves out the terminator, so one is added and the last run
  // covers "c" and the terminator, {2, 2}. When {7, 8} or {4, 8} brings the final terminator
  // along, no second one is added. An empty list copies the whole text.
  const Case cases[] = {
      {{{0, 3}}, u"abc\r", {{0, 1}, {1, 1}, {2, 2}}},
      {{{0, 3}, {7, 8}}, u"abc\r", {{0, 1}, {1, 1}, {2, 2}}},
      {{{4, 8}}, u"efg\r", {{0, 4}}},
      {{}, u"abc\refg\r", {{0, 1}, {1, 1}, {2, 6}}},
  };
  for (const Case& c : cases) {
    TXK::TextModel copy(*source, &doc.document, doc.undo, txktest::RangeList(c.ranges));
    EXPECT_EQ(txktest::TextOfModel(copy), c.text);
    EXPECT_EQ(RunsOf(copy.StyleRuns()), c.styles);
    // Whatever ranges were copied, each array must cover exactly the copied text, the added
    // terminator included.
    for (TXK::BaseUndoRun* runs : {&copy.ParagraphRuns(), &copy.KernRuns(), &copy.GlyphRuns()})
      EXPECT_EQ(runs->TotalLength(), copy.GetLength());
    // The first kern comes over from the source even when the copy starts at 4 and not at the
    // first character.
    EXPECT_TRUE(copy.GetFirstKern().assigned);
    EXPECT_EQ(copy.GetFirstKern().value, 30);
    EXPECT_TRUE(copy.GetStorySheet().opticalAlignment);
    EXPECT_EQ(copy.RunArrayCount(), 4);
  }
}

// ---- undo and registration -------------------------------------------------------------

TEST(TextModelUndo, TheModelsUndoObjectsInOrder) {
  ModelDocument doc(true);
  AutoPtr<TXK::TextModel> m = doc.Model(u"ab");
  TXK::Array<TXK::BaseUndoObject*> all;
  m->CollectUndoObjects(all);
  TXK::Array<TXK::BaseUndoObject*> editor;
  m->characters.CollectUndoObjects(editor);
  TXK::Array<TXK::BaseUndoObject*> styles;
  m->StyleRuns().CollectUndoObjects(styles);
  // Checked as fatal because the indexing below relies on there being this many objects.
  ASSERT_GT(all.Length(), editor.Length() + styles.Length() + 2);
  EXPECT_EQ(all[0], editor[0]);
  EXPECT_EQ(all[editor.Length()], styles[0]);
  // The first kern and the story sheet come last.
  EXPECT_EQ(all.Length(), editor.Length() + 4 * styles.Length() + 2);

  // A story-sheet change undone steps back to the sheet before.
  { const auto t = doc.undo->BeginTransaction(1, 0, nullptr); }
  m->WritableStorySheet().antiAlias = 1;
  EXPECT_EQ(m->GetStorySheet().antiAlias, 1);
  // The last object collected is the story sheet's. Stepping it directly takes antiAlias from 1
  // back to its default of 3, so its place at the end of the list matters here.
  all[all.Length() - 1]->UndoStep();
  EXPECT_EQ(m->GetStorySheet().antiAlias, 3);
}

TEST(TextModelRegistration, RegisteredWithFiveSetsAndUnregisteredOnce) {
  ModelDocument doc;
  {
    AutoPtr<TXK::TextModel> m = doc.Model(u"ab\r");
    EXPECT_EQ(m->BroadcasterCount(), 5);
    m->Detach();
    EXPECT_TRUE(m->IsDetached());
    EXPECT_EQ(m->BroadcasterCount(), 0);
    // With false the model comes back without joining the sets; the call with true further down is
    // what registers it again.
    m->Reattach(false);
    EXPECT_EQ(m->BroadcasterCount(), 0);
    m->Reattach(true);
    EXPECT_EQ(m->BroadcasterCount(), 5);
    m->Reattach(true);  // only where it is not registered yet
    EXPECT_EQ(m->BroadcasterCount(), 5);
    m->Detach();
  }
  // A detached model went without touching the sets; a registered one
  // leaves them.
  {
    // This model is still registered when the block ends, so its destruction has to take it out of
    // the sets while the document is still alive.
    AutoPtr<TXK::TextModel> m = doc.Model(u"cd\r");
    EXPECT_EQ(m->BroadcasterCount(), 5);
  }
  // The sets hear no dead model: a change notice reaches nobody.
  doc.Resources().StyleSheetSet().NotifyChanged(const_cast<TXK::StyleSheet*>(doc.normalStyle.Get()));
}

}  // namespace
