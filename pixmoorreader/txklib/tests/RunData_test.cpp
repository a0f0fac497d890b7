/*
 * Checks how run data of each kind merges, compares, streams and gets cut, and how named resources
 * and a few small model parts behave. Single values are built by hand and asked directly, then the
 * same kinds go into run arrays and are read back through FlatRun or BasicTextModelIterator.
 * Sheets come from a TestDocument's pool, so a test creates its document before it takes sheet
 * handles. The recording streams turn calls into a string of operations and key names, which makes
 * the streamed order part of what is checked.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "RecordingStream.h"
#include "TXKException.h"
#include "TXKFlatRun.h"
#include "TXKNamedResource.h"
#include "TXKRunData.h"
#include "TXKTextModel.h"
#include "TXKTextModelIterator.h"
#include "TestRunData.h"
#include "TestResources.h"

namespace {

using namespace TXK;
using txktest::NewSheet;
using txktest::Sheet;
using txktest::TestDocument;
using StyleData = BasicStyleRunData<Sheet>;
using ParagraphData = BasicParagraphRunData<Sheet>;

// The count 1 covers both arrays: one tag of four bytes, which leaves out the literal's
// terminating null, and one choice index. Two results differ only by the glyph passed in.
AlternateGlyph Alternate(int glyph) {
  const char tags[] = "salt";
  const std::int32_t choices[] = {2};
  return AlternateGlyph(glyph, tags, 1, choices);
}

// Which neighbouring runs merge, kind by kind.
TEST(RunData, MergingAndValues) {
  TestDocument doc;
  // Two Add calls with the same name and number give the equal pair a and a2, while b differs in
  // both.
  ConstAutoResource<Sheet> a = doc.sheets->Add(NewSheet(u"a", 1), false);
  ConstAutoResource<Sheet> a2 = doc.sheets->Add(NewSheet(u"a", 1), false);
  ConstAutoResource<Sheet> b = doc.sheets->Add(NewSheet(u"b", 2), false);
  struct Case {
    const char* name;
    std::function<bool()> merges;
    bool expected;
  };
  // some and same hold equal glyphs in separate objects, so the table can show that equality alone
  // does not let two real alternates merge.
  const AlternateGlyphRunData none, some(Alternate(17)), same(Alternate(17));
  // Kerns and alternates merge when neither side carries a real value: 5 and 9 merge while both
  // are unset, but 5 and 5 stay apart once both are set. Style data merges by equal sheet, and
  // paragraph data merges whatever the sheets. The lambdas capture by reference and run in the
  // loop below, where the name identifies a failing case.
  const Case cases[] = {
      {"default alternates", [&] { return none.CanMergeWith(AlternateGlyphRunData()); }, true},
      {"equal real alternates", [&] { return some.CanMergeWith(same); }, false},
      {"a real and a default alternate", [&] { return none.CanMergeWith(some); }, false},
      {"paragraphs of different sheets", [&] { return ParagraphData(a).CanMergeWith(ParagraphData(b)); }, true},
      {"paragraph without a sheet", [&] { return ParagraphData().CanMergeWith(ParagraphData(b)); }, true},
      {"kerns neither set", [&] { return ManualKernRunData(5, false).CanMergeWith(ManualKernRunData(9, false)); },
       true},
      {"kerns one set", [&] { return ManualKernRunData(5, true).CanMergeWith(ManualKernRunData(5, false)); }, false},
      {"kerns both set equal", [&] { return ManualKernRunData(5, true).CanMergeWith(ManualKernRunData(5, true)); },
       false},
      {"equal style sheets", [&] { return StyleData(a).CanMergeWith(StyleData(a2)); }, true},
      {"the same style sheet", [&] { return StyleData(a).CanMergeWith(StyleData(a)); }, true},
      {"different style sheets", [&] { return StyleData(a).CanMergeWith(StyleData(b)); }, false},
      {"a style sheet and none", [&] { return StyleData(a).CanMergeWith(StyleData()); }, false},
      {"style data and other data", [&] { return StyleData(a).CanMergeWith(ManualKernRunData()); }, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.merges(), c.expected) << c.name;
  // HasValue is not a test for being set. A kern that is set, and style or paragraph data that
  // holds a sheet, still answer false.
  EXPECT_FALSE(none.HasValue());
  EXPECT_TRUE(some.HasValue());
  EXPECT_FALSE(ManualKernRunData(3, true).HasValue());
  EXPECT_FALSE(StyleData(a).HasValue());
  EXPECT_FALSE(ParagraphData(a).HasValue());
  // The number counts only when the flags are on: 1 equals 2 while both kerns are unset, and
  // differs once both are set.
  EXPECT_TRUE(ManualKernRunData(1, false) == ManualKernRunData(2, false));
  EXPECT_FALSE(ManualKernRunData(1, true) == ManualKernRunData(2, true));
  EXPECT_TRUE(Alternate(3) == Alternate(3));
  EXPECT_FALSE(Alternate(3) == Alternate(4));
  EXPECT_TRUE(AlternateGlyph().IsDefault());
  // Copies carry every field.
  const AlternateGlyphRunData copy(some);
  EXPECT_TRUE(copy.glyph == some.glyph);
  // The arrays are looked at directly, so the check on copying does not rest on what the equality
  // operator compares.
  EXPECT_EQ(copy.glyph.features.Length(), 4);
  EXPECT_EQ(copy.glyph.choiceIndexes[0], 2);
}

// The keys of every kind, and what the walking mode leaves out.
class FlagStream : public txktest::RecordingStream {
public:
  using RecordingStream::RecordingStream;
  // Reads currentFlag while the caller is still inside its integer call, because the kern has
  // cleared it again by the time Stream returns.
  void StreamInteger(std::int32_t* v, const StreamKey& k) override {
    RecordingStream::StreamInteger(v, k);
    flagDuringInteger = currentFlag;
  }
  // Holds the address of the caller's flag, which lets the test tell exactly which field was
  // announced. It stays null if no integer is streamed.
  bool* flagDuringInteger = nullptr;
};

TEST(RunData, StreamKeys) {
  FlagStream stream;
  // This kern is unset, yet its integer is still streamed, with the address of its own set field
  // as the current flag.
  ManualKernRunData kern(4, false);
  kern.Stream(stream);
  EXPECT_EQ(stream.Operations(), "Integer:ManualKern");
  EXPECT_EQ(stream.flagDuringInteger, &kern.set);
  EXPECT_EQ(stream.currentFlag, nullptr);
  // The argument 2 puts the stream in walking mode, where a kern streams nothing.
  FlagStream walk(2);
  kern.Stream(walk);
  EXPECT_EQ(walk.Operations(), "");

  txktest::RecordingStream glyphs;
  AlternateGlyph g = Alternate(5);
  g.Stream(glyphs);
  EXPECT_EQ(glyphs.Operations(), "IntegerWithDefault:GlyphID Bytes:Features IntContainer:ChoiceIndexes");
  std::vector<int> ids;
  for (const auto& c : glyphs.calls) ids.push_back(c.id);
  EXPECT_EQ(ids, (std::vector<int>{0, 1, 2}));
  txktest::RecordingStream glyphWalk(2);
  g.Stream(glyphWalk);
  // Walking keeps the glyph id and drops the feature bytes and the choice indexes.
  EXPECT_EQ(glyphWalk.Operations(), "IntegerWithDefault:GlyphID");
  txktest::RecordingStream run;
  // The run data hands over its glyph as one nested object, so the glyph's own three keys do not
  // appear in this record.
  AlternateGlyphRunData(g).Stream(run);
  EXPECT_EQ(run.Operations(), "ObjectWithDefault:AlternateGlyph");

  TestDocument doc;
  txktest::ResourceScriptStream sheets(doc);
  StyleData style(doc.sheets->Add(NewSheet(u"s", 1), false));
  style.Stream(sheets);
  ParagraphData paragraph(doc.sheets->Add(NewSheet(u"p", 1), false));
  paragraph.Stream(sheets);
  EXPECT_EQ(sheets.Operations(), "Resource:StyleSheet Resource:ParagraphSheet");
}

// A flat copy of alternate-glyph runs: a piece cut from a run with a real
// alternate takes the default (no alternate).
TEST(RunData, FlatRunOfAlternates) {
  class AlternateFactory : public RunDataFactory {
  public:
    AutoPtr<BaseUndoRunData> Create() override {
      return AutoPtr<BaseUndoRunData>(AutoPtr<AlternateGlyphRunData>(new AlternateGlyphRunData()));
    }
  };
  UndoRun<AlternateGlyphRunData> runs(CreateUndoContext(),
                                      AutoPtr<RunDataFactory>(AutoPtr<AlternateFactory>(new AlternateFactory())), 0, 0);
  runs.InsertRun(runs.PositionAt(0),
                 AutoPtr<BaseUndoRunData>(AutoPtr<AlternateGlyphRunData>(new AlternateGlyphRunData())), 3);
  runs.InsertRun(runs.PositionAt(3),
                 AutoPtr<BaseUndoRunData>(AutoPtr<AlternateGlyphRunData>(new AlternateGlyphRunData(Alternate(9)))), 4);
  // Default data and a real alternate do not merge, so the array holds 0 to 3 without an alternate
  // and 3 to 7 with glyph 9.
  ASSERT_EQ(runs.RunCount(), 2);
  FlatRun<AlternateGlyphRunData> flat;
  Array<ExclusiveRange<std::int32_t>> ranges;
  // The end is exclusive: 1 to 5 takes units 1 and 2 from the first run and 3 and 4 from the
  // second, hence two lengths of 2.
  ranges.Append(ExclusiveRange<std::int32_t>{1, 5, false});
  flat.AppendRanges(runs, ranges);
  ASSERT_EQ(flat.data.Length(), 2);
  EXPECT_EQ(flat.lengths[0], 2);
  EXPECT_EQ(flat.lengths[1], 2);
  EXPECT_FALSE(flat.data[1].HasValue());
  // Copying the whole array cuts no run, so the second entry keeps its glyph.
  const FlatRun<AlternateGlyphRunData> whole(runs);
  ASSERT_EQ(whole.data.Length(), 2);
  EXPECT_EQ(whole.data[1].glyph.glyphId, 9);
}

// Lets a test choose both things that name comparison depends on here: the text and the answer of
// IsNormal.
class NamedSheet : public StringWithNormalNamedResource {
public:
  // The name is copied unit by unit without a terminator, so its length equals that of the string
  // passed in.
  NamedSheet(const std::u16string& name, bool normal) : normal_(normal) {
    Array<unsigned short> text;
    for (char16_t c : name) text.Append(c);
    SetName(text);
  }
  bool IsNormal() const override { return normal_; }

private:
  bool normal_;
};

// Its name is made from the object's own address, so an instance shares a name with itself but not
// with another instance.
class Unnamed : public StringNamedResource {
public:
  AutoPtr<VirtualResourceName> GetName() const override {
    return AutoPtr<VirtualResourceName>(AutoPtr<PointerResourceName>(new PointerResourceName(this)));
  }
};

TEST(NamedResources, NamesCompare) {
  const NamedSheet normalA(u"Normal", true), normalB(u"Normale", true), plain(u"Normal", false), other(u"x", false);
  // Two normal resources match even when their texts differ. If either one is not normal the text
  // decides, so plain "Normal" matches normalA but not normalB, which is called "Normale".
  EXPECT_TRUE(normalA.HasSameNameAs(normalB));
  EXPECT_TRUE(normalA.HasSameNameAs(plain));
  EXPECT_FALSE(plain.HasSameNameAs(normalB));
  EXPECT_FALSE(plain.HasSameNameAs(other));
  EXPECT_TRUE(normalA.AlwaysTrue());

  // A 40-unit name grows past the 32 inline units.
  std::u16string forty(40, u'q');
  // The names differ only at index 39, past the inline units, so a comparison that stopped at 32
  // would wrongly call them equal.
  forty[39] = u'z';
  const NamedSheet longName(forty, false);
  ASSERT_EQ(longName.Name().Length(), 40);
  EXPECT_FALSE(longName.Name().UsesInlineStorage());
  EXPECT_EQ(longName.Name()[39], u'z');
  EXPECT_TRUE(longName.HasSameNameAs(NamedSheet(forty, false)));
  forty[39] = u'y';
  EXPECT_FALSE(longName.HasSameNameAs(NamedSheet(forty, false)));

  // Names of other classes are other names, whatever their memory holds.
  const Unnamed u1, u2;
  EXPECT_TRUE(u1.HasSameNameAs(u1));
  EXPECT_FALSE(u1.HasSameNameAs(u2));
  // Asked in both directions, since either class may be the one that answers.
  EXPECT_FALSE(u1.HasSameNameAs(plain));
  EXPECT_FALSE(plain.HasSameNameAs(u1));

  NamedSheet copyTarget(u"t", false);
  copyTarget.CopyNameFrom(other);
  EXPECT_TRUE(copyTarget.HasSameNameAs(other));
  txktest::RecordingStream stream;
  copyTarget.Stream(stream);
  EXPECT_EQ(stream.Operations(), "String:Name");
}

TEST(NamedResources, ExceptionDescriptions) {
  // The caller's sentence comes first and the exception's own follows; the constructor arguments
  // do not show in the text.
  EXPECT_EQ(BoundaryException("f", 1).Describe("Bad index."), "Bad index. An internal error occurred.");
  EXPECT_EQ(ProgrammerException("f", 1).Describe("X"), "X An internal error occurred.");
  EXPECT_EQ(OutOfMemoryException("f", 1).Describe("Y"), "Y Not enough memory.");
}

TEST(TextModel, SuspendUpdatesRaisesTheCount) {
  TextModel model(nullptr, TXK::CreateUndoContext(), false);
  EXPECT_FALSE(model.UpdatesSuspended());
  model.SuspendUpdates();
  EXPECT_TRUE(model.UpdatesSuspended());
  // Suspending twice must leave the model suspended, not switch it back.
  model.SuspendUpdates();
  EXPECT_TRUE(model.UpdatesSuspended());
}

// A model whose style and paragraph runs carry sheets: the iterator hands
// out the sheet of the run at its position.
struct SheetModel {
  // The factory makes plain test data, not sheet data, so the test has to insert its sheet runs by
  // hand.
  SheetModel()
      : chars(CreateUndoContext()),
        style(CreateUndoContext(), txktest::Factory(), 0, 0),
        paragraph(CreateUndoContext(), txktest::Factory(), 1, 0),
        kern(CreateUndoContext(), txktest::Factory(), 1, 1),
        glyph(CreateUndoContext(), txktest::Factory(), 0, 0) {}
  // There is no base class to satisfy: the iterator is a template over the model, and these
  // accessors offer it the text and the run arrays.
  UndoChunkArray<unsigned short, 128>& Characters() { return chars; }
  BaseUndoRun& StyleRuns() { return style; }
  BaseUndoRun& ParagraphRuns() { return paragraph; }
  BaseUndoRun& KernRuns() { return kern; }
  BaseUndoRun& GlyphRuns() { return glyph; }
  UndoChunkArray<unsigned short, 128> chars;
  BaseUndoRun style, paragraph, kern, glyph;
};

TEST(RunData, IteratorHandsOutTheSheets) {
  TestDocument doc;
  const ConstAutoResource<Sheet> s1 = doc.sheets->Add(NewSheet(u"one", 1), false);
  const ConstAutoResource<Sheet> s2 = doc.sheets->Add(NewSheet(u"two", 2), false);
  const ConstAutoResource<Sheet> p1 = doc.sheets->Add(NewSheet(u"para", 3), false);
  SheetModel m;
  const unsigned short text[] = {'a', 'b', 'c', 'd'};
  // Four characters, matched by style runs of 2 and 2 and a paragraph run of 4. The kern and glyph
  // arrays stay empty.
  m.chars.InsertElements(0, text, 4);
  m.style.InsertRun(m.style.PositionAt(0), AutoPtr<BaseUndoRunData>(AutoPtr<StyleData>(new StyleData(s1))), 2);
  m.style.InsertRun(m.style.PositionAt(2), AutoPtr<BaseUndoRunData>(AutoPtr<StyleData>(new StyleData(s2))), 2);
  m.paragraph.InsertRun(m.paragraph.PositionAt(0),
                        AutoPtr<BaseUndoRunData>(AutoPtr<ParagraphData>(new ParagraphData(p1))), 4);
  // The two sheets differ, so the runs stay apart; had they merged, the positions below would
  // share one sheet.
  ASSERT_EQ(m.style.RunCount(), 2);
  // Position 1 lies in the first style run (0 to 2) and position 3 in the second (2 to 4), while
  // one paragraph run covers both.
  BasicTextModelIterator<SheetModel> it(&m, 1);
  EXPECT_TRUE(it.StyleSheetAs<Sheet>() == s1);
  it.SetPosition(3);
  EXPECT_TRUE(it.StyleSheetAs<Sheet>() == s2);
  EXPECT_TRUE(it.ParagraphSheetAs<Sheet>() == p1);
}

}  // namespace
