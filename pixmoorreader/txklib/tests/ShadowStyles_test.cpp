// Shadow styles over real style sheets, their stream, and their flat runs
// with the check of stored runs.
#include "TXKShadowStyles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "RecordingStream.h"
#include "TestFixtures.h"
#include "TXKDocumentResources.h"
#include "TXKTypewellFont.h"

namespace {

using TXK::Real;
using TXK::ShadowStyles;
using TXK::StyleSheet;
using Features = StyleSheet::Features;
using Handle = StyleSheet::Handle;

// Builds a font that has nothing set but its name. Going through unsigned char keeps bytes above
// 127 from turning negative when they are widened. The returned pointer owns the font.
TXK::AutoPtr<TXK::VirtualFont> FontNamed(const char* name) {
  auto* font = new TXK::TypewellFont();
  TXK::TypewellFontIdentifier id;
  for (const char* c = name; *c; ++c) id.name.Append(static_cast<unsigned char>(*c));
  font->SetName(id);
  return TXK::AutoPtr<TXK::VirtualFont>(font);
}

// Gives each test its own resources with two fonts of different names and a root style sheet that
// assigns the first. GoogleTest makes a new fixture object for each test, so sheets added by one
// are not seen by another.
class ShadowStylesTest : public ::testing::Test {
protected:
  void SetUp() override {
    fontA = resources.FindOrAddFont(FontNamed("FontA"));
    fontB = resources.FindOrAddFont(FontNamed("FontB"));
    // The sheet receives the address of the resources as an integer, and an empty parent handle,
    // which makes it a root.
    auto* sheet = new StyleSheet(TXK::AutoPtr<TXK::UndoContext>(), reinterpret_cast<std::intptr_t>(&resources),
                                 TXK::UTF16FromBytes("R"), Handle());
    // These values are the ones Resolved passes in, so an unchanged object has nothing of its own
    // to keep. Orientation is left unassigned here, so it is tested against the value that holds
    // when no sheet sets it.
    Features& f = sheet->features;
    f.Font.Set(fontA);
    f.HorizontalScale.Set(1.2f);
    f.VerticalScale.Set(0.8f);
    f.BaselineDirection.Set(1);
    f.BaselineShift.Set(3.0f);
    f.AutoKern.Set(2);
    root = resources.StyleSheetSet().Add(TXK::AutoPtr<StyleSheet>(sheet), false);
  }

  // Resolved values equal to the sheet's, with one change applied.
  ShadowStyles Resolved(const std::function<void(ShadowStyles&)>& change = nullptr, bool withSheet = true) {
    // In order: index, flag H, font, scales, orientation, baseline direction, baseline shift,
    // alignment shift, embedding level, complementary font index, kern type, exportable. No sheet
    // is passed, so nothing is flattened yet.
    ShadowStyles v(5, true, fontA, {1.2f, 0.8f}, 0, 1, 3.0f, 0.5f, 2, 1, 2, true);
    if (change) change(v);
    if (!withSheet) return v;
    // Flattening happens in the constructor, so a change has to be made on a plain object first
    // and its values then passed through here with the sheet. Only values are handed over; a flag
    // altered by the change is lost on this path.
    return ShadowStyles(v.index, v.flagH, v.font, v.scale, v.orientation, v.baselineDirection, v.baselineShift,
                        v.alignmentShift, v.embeddingLevel, v.complementaryFontIndex, v.kernType, v.exportable,
                        root.Get());
  }

  // Has to stay declared before the font and sheet handles: members are destroyed in reverse
  // order, so the handles are released while the resources still exist.
  TXK::DocumentResources resources{TXK::CreateUndoContext(), TXK::AutoPtr<TXK::MYWFontDictRetriever>()};
  TXK::ConstAutoResource<TXK::VirtualFont> fontA, fontB;
  Handle root;
};

TEST_F(ShadowStylesTest, FlatteningAgainstTheSheet) {
  const ShadowStyles same = Resolved();
  EXPECT_FALSE(same.fontSet);
  EXPECT_FALSE(same.font.IsSet());
  EXPECT_FALSE(same.scaleSet);
  EXPECT_FALSE(same.orientationSet);
  EXPECT_FALSE(same.baselineDirectionSet);
  // A flattened direction goes back to 0 instead of keeping the sheet's 1, and the kern type below
  // likewise becomes 0 instead of 2. The scales differ: they end up holding the sheet's values.
  EXPECT_EQ(same.baselineDirection, 0);
  EXPECT_FALSE(same.baselineShiftSet);
  EXPECT_FALSE(same.kernTypeSet);
  EXPECT_EQ(same.kernType, 0);
  EXPECT_FLOAT_EQ(same.scale[0], 1.2f);
  EXPECT_FLOAT_EQ(same.scale[1], 0.8f);
  // From here on the members have no counterpart among the sheet's assigned features, and they
  // come through the constructor as given.
  EXPECT_EQ(same.index, 5);
  EXPECT_TRUE(same.flagH);
  EXPECT_TRUE(same.exportable);
  EXPECT_FLOAT_EQ(same.alignmentShift, 0.5f);
  EXPECT_EQ(same.embeddingLevel, 2);
  EXPECT_EQ(same.complementaryFontIndex, 1);

  struct Case {
    const char* what;
    std::function<void(ShadowStyles&)> change;
    // A pointer to member lets each row name the flag it is about, so one loop can check them all.
    bool ShadowStyles::*flag;
    bool kept;
  };
  const Case cases[] = {
      {"other font", [this](ShadowStyles& v) { v.font = fontB; }, &ShadowStyles::fontSet, true},
      {"scales 0.004 off",
       [](ShadowStyles& v) {
         // Both scales are 0.004 from the sheet's 1.2 and 0.8, in opposite directions, and still
         // count as equal.
         v.scale = {1.204f, 0.796f};
       },
       &ShadowStyles::scaleSet, false},
      {"one scale 0.006 off",
       [](ShadowStyles& v) {
         // Only the second scale moves, by 0.006, yet the single flag keeps the pair. The
         // tolerance therefore lies between 0.004 and 0.006, as it does for the baseline shift
         // rows below.
         v.scale = {1.2f, 0.806f};
       },
       &ShadowStyles::scaleSet, true},
      {"orientation 1", [](ShadowStyles& v) { v.orientation = 1; }, &ShadowStyles::orientationSet, true},
      {"other direction", [](ShadowStyles& v) { v.baselineDirection = 2; }, &ShadowStyles::baselineDirectionSet, true},
      {"shift 0.004 off", [](ShadowStyles& v) { v.baselineShift = 3.004f; }, &ShadowStyles::baselineShiftSet, false},
      {"shift 0.006 off", [](ShadowStyles& v) { v.baselineShift = 3.006f; }, &ShadowStyles::baselineShiftSet, true},
      {"other kerning", [](ShadowStyles& v) { v.kernType = 1; }, &ShadowStyles::kernTypeSet, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ShadowStyles v = Resolved(c.change);
    EXPECT_EQ(v.*c.flag, c.kept);
  }
  // Flattened scales take the sheet's pair.
  const ShadowStyles near = Resolved([](ShadowStyles& v) { v.scale = {1.204f, 0.796f}; });
  // The float comparison allows only a few units in the last place, so an unchanged 1.204 would
  // not pass as 1.2.
  EXPECT_FLOAT_EQ(near.scale[0], 1.2f);
  EXPECT_FLOAT_EQ(near.scale[1], 0.8f);
  // Without a sheet every flag stays set.
  const ShadowStyles raw = Resolved(nullptr, false);
  // The values are the same ones that were all flattened at the top of this test; only the absence
  // of a sheet differs.
  EXPECT_TRUE(raw.fontSet && raw.scaleSet && raw.orientationSet && raw.baselineDirectionSet && raw.baselineShiftSet &&
              raw.kernTypeSet);
}

// The font is flattened against the one the chain resolves: a parent's,
// the record's at the root (over the root's own), and where no sheet nor
// the record assigns one, the getter's answer.
TEST_F(ShadowStylesTest, TheFontFlattensAgainstTheFontTheChainResolves) {
  // The child assigns no font, so the lookup has to go on to its parent, the root, which has
  // FontA.
  auto* child = new StyleSheet(TXK::AutoPtr<TXK::UndoContext>(), reinterpret_cast<std::intptr_t>(&resources),
                               TXK::UTF16FromBytes("C"), root);
  const Handle childHandle = resources.StyleSheetSet().Add(TXK::AutoPtr<StyleSheet>(child), false);
  // This sheet has neither a parent nor a font, so the lookup ends without an assignment.
  auto* bare = new StyleSheet(TXK::AutoPtr<TXK::UndoContext>(), reinterpret_cast<std::intptr_t>(&resources),
                              TXK::UTF16FromBytes("B"), Handle());
  const Handle bareHandle = resources.StyleSheetSet().Add(TXK::AutoPtr<StyleSheet>(bare), false);
  // An overriding feature set that assigns only a font. It takes the place of the root's
  // assignment, so with it FontB is flattened and FontA, the root's own, is kept.
  Features record;
  record.Font.Set(fontB);
  const TXK::ConstAutoResource<TXK::VirtualFont> none;
  // Fonts are held by pointer so that a row can also pass an unset one. With nothing assigned
  // anywhere, an unset font matches and is flattened, while FontA differs and is kept.
  const struct {
    const char* what;
    const StyleSheet* sheet;
    const Features* overrides;
    const TXK::ConstAutoResource<TXK::VirtualFont>* font;
    bool kept;
  } cases[] = {
      {"the parent's font", childHandle.Get(), nullptr, &fontA, false},
      {"another than the parent's", childHandle.Get(), nullptr, &fontB, true},
      {"the record's at the root", root.Get(), &record, &fontB, false},
      {"the root's own under a record", root.Get(), &record, &fontA, true},
      {"the record's through a child", childHandle.Get(), &record, &fontB, false},
      {"none where nothing assigns one", bareHandle.Get(), nullptr, &none, false},
      {"a font where nothing assigns one", bareHandle.Get(), nullptr, &fontA, true},
      {"a font without a sheet", nullptr, nullptr, &fontA, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All values other than the font repeat the root sheet's, and the last two arguments are null
    // in the rows without a sheet or a record.
    const ShadowStyles v(0, true, *c.font, {1.2f, 0.8f}, 0, 1, 3.0f, 0, 0, 0, 2, true, c.sheet, c.overrides);
    EXPECT_EQ(v.fontSet, c.kept);
    // Flattening must also release the font, not merely clear the flag.
    EXPECT_EQ(v.font.IsSet(), c.kept && c.font->IsSet());
    // A kept font is the one given.
    if (c.kept) {
      EXPECT_TRUE(v.font == *c.font);
    }
  }
}

TEST_F(ShadowStylesTest, SameStyleIgnoresTheBaselineDirection) {
  // No sheet is used in this test, so changed values stay as given and no flag is cleared behind
  // the comparison's back.
  const ShadowStyles a = Resolved(nullptr, false);
  const ShadowStyles b = Resolved([](ShadowStyles& v) { v.baselineDirection = 7; }, false);
  EXPECT_TRUE(a.IsSameStyle(b));
  // Full equality leaves out the baseline direction too: 1 and 7 compare equal here.
  EXPECT_TRUE(a == b);
  struct Case {
    const char* what;
    std::function<void(ShadowStyles&)> change;
    bool sameStyle;
  };
  // The first three rows separate the two comparisons: index, flag H and exportable do not belong
  // to the style but do count for full equality. The last row changes only a flag, with the kern
  // type itself untouched, and that already makes a different style.
  const Case cases[] = {
      {"index", [](ShadowStyles& v) { v.SetIndex(9); }, true},
      {"flag H", [](ShadowStyles& v) { v.flagH = false; }, true},
      {"exportable", [](ShadowStyles& v) { v.ClearExportable(); }, true},
      {"font", [this](ShadowStyles& v) { v.font = fontB; }, false},
      {"scale", [](ShadowStyles& v) { v.scale[1] = 0.9f; }, false},
      {"alignment shift", [](ShadowStyles& v) { v.alignmentShift = 0.6f; }, false},
      {"embedding level", [](ShadowStyles& v) { v.embeddingLevel = 3; }, false},
      {"kern flag", [](ShadowStyles& v) { v.kernTypeSet = false; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ShadowStyles v = Resolved(c.change, false);
    EXPECT_EQ(a.IsSameStyle(v), c.sameStyle);
    // Holds for each row, including those with the same style.
    EXPECT_FALSE(a == v);
  }
}

TEST(ShadowStyles, StreamOrderAndTheVersionRuleOfIndex) {
  ShadowStyles def;
  TXK::DocumentResources resources{TXK::CreateUndoContext(), TXK::AutoPtr<TXK::MYWFontDictRetriever>()};
  txktest::RecordingStream v3(1);
  // The stream is given resources because the font is written as a resource key.
  v3.resources = &resources;
  def.Stream(v3);
  EXPECT_EQ(v3.Operations(),
            "IntegerWithDefault:Index Resource:Font RealContainer:Scale Enum:Orientation Enum:BaselineDirection "
            "Real:BaselineShift Enum:KernType RealWithDefault:AlignmentShift BoolWithDefault:Exportable "
            "Integer:EmbeddingLevel Integer:ComplementaryFontIndex");
  std::vector<std::int32_t> ids;
  for (const auto& call : v3.calls) ids.push_back(call.id);
  // The order of writing is not the order of ids: KernType has id 7 and goes out before
  // AlignmentShift with id 6. Sorting the calls by id would change the stream.
  EXPECT_EQ(ids, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 7, 6, 8, 9, 10}));
  EXPECT_EQ(v3.calls.back().version, 5);

  txktest::RecordingStream v2(1);
  v2.version = 2;
  def.Stream(v2);
  // When writing version 2 the index goes out as a plain integer, without the default-aware form
  // that the stream above used for the same object.
  EXPECT_EQ(v2.calls.front().operation, "Integer");
  // Reading keeps the default-aware form at any version.
  txktest::RecordingStream read2(0);
  read2.version = 2;
  def.Stream(read2);
  EXPECT_EQ(read2.calls.front().operation, "IntegerWithDefault");

  txktest::RecordingStream walk(2);
  walk.resources = &resources;
  def.Stream(walk);
  // Mode 2 passes over Scale, Orientation, BaselineDirection, BaselineShift and KernType. The
  // remaining six keys keep their relative order.
  EXPECT_EQ(walk.Operations(),
            "IntegerWithDefault:Index Resource:Font RealWithDefault:AlignmentShift BoolWithDefault:Exportable "
            "Integer:EmbeddingLevel Integer:ComplementaryFontIndex");
}

TEST(ShadowStyles, ReadingSetsTheFlagsOfPresentKeys) {
  ShadowStyles s;
  // A key's presence in the text is what sets its flag: Scale and KernType are given, while
  // Orientation and BaselineShift are left out and must stay unset. Index and EmbeddingLevel are
  // checked by value alone.
  txktest::ReadTextInto(s, "<< /Root << /Index 4 /Scale [ 1.5 2.0 ] /KernType 2 /EmbeddingLevel 1 >> >>");
  EXPECT_EQ(s.index, 4);
  EXPECT_TRUE(s.scaleSet);
  EXPECT_FLOAT_EQ(s.scale[0], 1.5f);
  EXPECT_FLOAT_EQ(s.scale[1], 2.0f);
  EXPECT_TRUE(s.kernTypeSet);
  EXPECT_EQ(s.kernType, 2);
  EXPECT_FALSE(s.orientationSet);
  EXPECT_FALSE(s.baselineShiftSet);
  EXPECT_EQ(s.embeddingLevel, 1);
}

using ShadowRun = TXK::FlatRun<ShadowStyles>;

// Pairs each record's index with its run length. The loop is bounded by the record count, so the
// lengths must be at least as many.
std::vector<std::pair<std::int32_t, std::int32_t>> IndexRuns(const ShadowRun& f) {
  std::vector<std::pair<std::int32_t, std::int32_t>> out;
  out.reserve(size_t(f.data.Length()));
  for (std::int32_t i = 0; i < f.data.Length(); ++i) out.emplace_back(f.data[i].index, f.lengths[i]);
  return out;
}

// The index serves as a mark by which a record can be recognised after it has been appended or
// copied.
ShadowStyles At(std::int32_t index) {
  ShadowStyles s;
  s.SetIndex(index);
  return s;
}

TEST(ShadowStylesFlatRun, AppendKeepsEveryRunAndCopiesFromItself) {
  ShadowRun f;
  // The two neighbours with index 1 must not be merged, and the run of length 0 must not be
  // dropped: three appends give three runs.
  f.Append(At(1), 2);
  f.Append(At(1), 0);
  f.Append(At(3), 5);
  EXPECT_EQ(IndexRuns(f), (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 2}, {1, 0}, {3, 5}}));

  // At capacity, appending an element of the array itself.
  ShadowRun g;
  g.Append(At(7), 1);
  g.Append(At(8), 1);
  while (g.data.Length() < g.data.Capacity()) g.Append(At(9), 1);
  // The argument refers into the array that has to grow. If growth released the old storage before
  // the element was copied, the new record would be read from freed memory; the 7 shows that it
  // arrived intact.
  g.Append(g.data[0], 4);
  EXPECT_EQ(g.data[g.data.Length() - 1].index, 7);
  EXPECT_EQ(g.lengths[g.lengths.Length() - 1], 4);

  const ShadowRun copy(f);
  EXPECT_EQ(IndexRuns(copy), IndexRuns(f));
  ShadowRun cleared(f);
  // Both argument values used in this test must leave the run empty. The append in between shows
  // that a cleared run can be filled again.
  cleared.Clear(1);
  EXPECT_EQ(cleared.data.Length(), 0);
  EXPECT_EQ(cleared.lengths.Length(), 0);
  cleared.Append(At(2), 2);
  cleared.Clear(0);
  EXPECT_EQ(cleared.data.Length(), 0);
}

TEST(ShadowStylesFlatRun, TwoRecordsReadBack) {
  ShadowRun f;
  // Only the first record carries a KernType, so the flags checked below must differ between the
  // two: what was read for one record must not carry over to the next.
  txktest::ReadTextInto(f, "<< /Root << /Data [ << /Index 1 /KernType 3 >> << /Index 4 >> ] /RunLengths [ 2 3 ] >> >>");
  EXPECT_EQ(IndexRuns(f), (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 2}, {4, 3}}));
  EXPECT_TRUE(f.data[0].kernTypeSet);
  EXPECT_FALSE(f.data[1].kernTypeSet);
}

// Stored flat runs are outside input: every user indexes one array by the
// other's count.
TEST(ShadowStylesFlatRun, StoredRunsWhoseArraysDisagreeAreRefused) {
  struct Case {
    const char* text;
    bool refused;
  };
  // Refused are three records against two lengths, a negative length even where the counts agree,
  // and lengths with no Data, which count as one against none. Zero is a valid length, and a run
  // with neither array is simply empty.
  const Case cases[] = {
      {"<< /Root << /Data [ << >> << >> << >> ] /RunLengths [ 1 1 ] >> >>", true},
      {"<< /Root << /Data [ << >> << >> ] /RunLengths [ 1 -1 ] >> >>", true},
      {"<< /Root << /RunLengths [ 1 ] >> >>", true},
      {"<< /Root << /Data [ << >> << >> ] /RunLengths [ 0 4 ] >> >>", false},
      {"<< /Root << >> >>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ShadowRun f;
    if (c.refused) {
      // The exception is caught by hand because its file and line are checked as well as its type.
      // ADD_FAILURE does not return, so the remaining cases still run.
      try {
        txktest::ReadTextInto(f, c.text);
        ADD_FAILURE() << "read without complaint";
      } catch (const TXK::ParsingException& e) {
        EXPECT_EQ(e.File(), "txklib/source/TXKFlatRun");
        EXPECT_EQ(e.Line(), TXK::kFlatRunMismatch);
      }
    } else {
      EXPECT_NO_THROW(txktest::ReadTextInto(f, c.text));
      // An accepted run must come out with as many lengths as records, since its users index one
      // array by the other's count.
      EXPECT_EQ(f.data.Length(), f.lengths.Length());
    }
  }
}

}  // namespace
