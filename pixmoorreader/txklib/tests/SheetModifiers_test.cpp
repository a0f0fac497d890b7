// The stream base's version record and UTF-16 arrays, the sheet modifiers
// over real sheets, and the inline-input record's engine reference.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FontEngineFixture.h"
#include "RecordingStream.h"
#include "TestFixtures.h"
#include "TestResources.h"
#include "TXKDocumentResources.h"
#include "TXKSheetModifiers.h"
#include "Typewell/TypewellTesting.h"

namespace {

// One sheet type stands in for the four kinds the paragraph sheet template asks for, so the
// template can be instantiated here without real fonts, word breaks, mojikumi or list styles.
struct NamedKinds {
  using Font = txktest::Sheet;
  using WordBreaks = txktest::Sheet;
  using MojiKumi = txktest::Sheet;
  using ListStyle = txktest::Sheet;
};
using PSheet = TXK::BasicParagraphSheet<NamedKinds>;

}  // namespace

// Before the sheet's handle type is first used, which reads it.
template <>
inline constexpr bool TXK::kWritesInPlace<PSheet> = true;

namespace {
using PHandle = PSheet::Handle;

// The set that the locator below answers. It is null except while the paragraph test runs, and it
// does not own what it points to.
TXK::ResourceSet<PSheet>* gSheets = nullptr;

}  // namespace

// Leads lookups for this sheet type to the test's own set. The document argument is ignored, so
// gSheets must be set before a paragraph modifier needs the set.
template <>
struct TXK::ResourceSetLocator<PSheet> {
  static ResourceSet<PSheet>* Find(DocumentResources*) { return gSheets; }
};

namespace {

using TXK::Real;
using TXK::StyleSheet;
using Features = StyleSheet::Features;
using Handle = StyleSheet::Handle;

TEST(StreamBase, VersionRecordAndUTF16Arrays) {
  txktest::RecordingStream fresh;
  EXPECT_EQ(fresh.currentFlag, nullptr);
  TXK::Stream::StreamableVersionInfo info;
  info.Stream(fresh);
  ASSERT_EQ(fresh.calls.size(), 1u);
  EXPECT_EQ(fresh.calls[0].operation, "EnumWithDefault");
  EXPECT_EQ(fresh.calls[0].key, "StreamVersion");
  EXPECT_EQ(fresh.calls[0].id, 0);
  EXPECT_EQ(fresh.calls[0].version, 4);
  // Mode 2 walks objects and exchanges no plain keys, so the version record must make no call at
  // all.
  txktest::RecordingStream walk(2);
  info.Stream(walk);
  EXPECT_TRUE(walk.calls.empty());
  TXK::Stream::StreamableVersionInfo read;
  txktest::ReadTextInto(read, "<< /Root << /StreamVersion 5 >> >>");
  EXPECT_EQ(read.version, 5);

  struct Named : TXK::MStreamable {
    void Stream(TXK::Stream& s) override { s.StreamUTF16Array(units, TXK::StreamKey{"Name", 0, 2}); }
    TXK::Array<unsigned short> units;
  } named;
  // The unit present before reading shows that reading replaces the array: the length afterwards
  // is 3, not 4.
  named.units.Append(u'z');
  // Each unit is four hex digits, high byte first: 0041, 0042 and 0043 become A, B and C.
  txktest::ReadTextInto(named, "<< /Root << /Name <004100420043> >> >>");
  ASSERT_EQ(named.units.Length(), 3);
  EXPECT_EQ(named.units[0], u'A');
  EXPECT_EQ(named.units[2], u'C');
  txktest::RecordingStream walkNamed(2);
  named.Stream(walkNamed);
  EXPECT_TRUE(walkNamed.calls.empty());
}

// The paragraph's default style at the run.
struct DefaultStyle : TXK::StyleRunContext {
  // A null record means that the paragraph has no default style, and the sheet's own chain then
  // decides.
  const Features* ParagraphDefaultStyle() override { return record; }
  const Features* record = nullptr;
};

// A two-sheet chain with different scales at each source: the root says 1.5, the child sheet says
// nothing and the paragraph default says 2. The result of a modifier therefore tells which source
// it took as the current value.
class ModifierTest : public ::testing::Test {
protected:
  void SetUp() override {
    root = Add("R", Handle(), [](Features& f) {
      f.HorizontalScale.Set(1.5f);
      f.VerticalScale.Set(1.5f);
      f.EnableWariChu.Set(false);
    });
    sheet = Add("S", root, nullptr);
    paragraphDefault.HorizontalScale.Set(2.0f);
    paragraphDefault.VerticalScale.Set(2.0f);
    at.record = &paragraphDefault;
  }
  // Features are filled in before the sheet joins the document's set. An empty function leaves
  // them all unassigned, so the sheet inherits everything from its parent.
  Handle Add(const char* name, const Handle& parent, const std::function<void(Features&)>& set) {
    auto* s = new StyleSheet(TXK::AutoPtr<TXK::UndoContext>(), reinterpret_cast<std::intptr_t>(&resources),
                             TXK::UTF16FromBytes(name), parent);
    if (set) set(s->features);
    return resources.StyleSheetSet().Add(TXK::AutoPtr<StyleSheet>(s), false);
  }

  // Declared before the handles, so that it is destroyed after them and the sheets' set outlives
  // the references into it.
  TXK::DocumentResources resources{TXK::CreateUndoContext(), TXK::AutoPtr<TXK::MYWFontDictRetriever>()};
  Handle root, sheet;
  Features paragraphDefault;
  DefaultStyle at;
};

// With a current scale of 2, kind 0 replaces it, kind 1 adds (2 + 0.5 = 2.5), kind 2 multiplies (2
// * 1.5 = 3), kind 4 subtracts (2 - 0.5 = 1.5) and kind 5 takes the larger (1 gives 2, 3 gives 3).
// A product of 200 is rejected and leaves 2.
TEST_F(ModifierTest, ScalesCombineTheParagraphsCurrentScaleByKind) {
  struct Case {
    std::int32_t kind;
    Real operand, expected;
  };
  // The sheet sets no scale: the paragraph's default style (2) decides
  // before the root's 1.5.
  const Case cases[] = {
      {0, 3, 3}, {1, 0.5f, 2.5f}, {2, 1.5f, 3}, {4, 0.5f, 1.5f},
      {5, 1, 2}, {5, 3, 3},       {2, 100, 2},  // outside the range: the current scale stays
      {4, 2, 2},                                // 0 is below the range
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " operand " << c.operand);
    const TXK::HorizontalScaleModifier h(c.operand, c.kind);
    const TXK::VerticalScaleModifier v(c.operand, c.kind);
    EXPECT_EQ(h.KindCode(), 23);
    EXPECT_EQ(v.KindCode(), 24);
    EXPECT_EQ(h.Value(), c.kind);
    Handle out;
    h.ModifyAt(&out, sheet, at);
    ASSERT_TRUE(out.IsSet());
    EXPECT_TRUE(out.Get()->features.HorizontalScale.assigned);
    EXPECT_FLOAT_EQ(out.Get()->features.HorizontalScale.value, c.expected);
    // Starts again from the unmodified sheet, not from the horizontal result; only the output
    // handle is reused.
    v.ModifyAt(&out, sheet, at);
    EXPECT_FLOAT_EQ(out.Get()->features.VerticalScale.value, c.expected);
    // The given sheet is as it was.
    EXPECT_FALSE(sheet.Get()->features.HorizontalScale.assigned);
    EXPECT_FALSE(sheet.Get()->features.VerticalScale.assigned);
  }
  // Without a paragraph default the chain's root gives the current scale.
  DefaultStyle none;
  // The same addition now starts from the root's 1.5 and gives 2.0, where the paragraph default
  // would have given 2.5.
  const TXK::HorizontalScaleModifier add(0.5f, 1);
  Handle out;
  add.ModifyAt(&out, sheet, none);
  EXPECT_FLOAT_EQ(out.Get()->features.HorizontalScale.value, 2.0f);
}

TEST_F(ModifierTest, WariChuOnACopy) {
  const TXK::EnableWariChuModifier on(true);
  EXPECT_EQ(on.KindCode(), 61);
  Handle out;
  // The root already assigns false, so this covers overriding an assigned value; the later call
  // covers a sheet that assigns nothing.
  on.ModifyAt(&out, root, at);
  ASSERT_TRUE(out.IsSet());
  EXPECT_TRUE(out.Get()->features.EnableWariChu.assigned);
  EXPECT_TRUE(out.Get()->features.EnableWariChu.value);
  EXPECT_TRUE(root.Get()->features.EnableWariChu.assigned);
  EXPECT_FALSE(root.Get()->features.EnableWariChu.value);
  const TXK::EnableWariChuModifier off(false);
  off.Modify(&out, sheet);
  // The feature is assigned on the copy even though the inherited value is already false.
  EXPECT_TRUE(out.Get()->features.EnableWariChu.assigned);
  EXPECT_FALSE(sheet.Get()->features.EnableWariChu.assigned);
}

TEST(ParagraphModifiers, ComposerEngineAndDirectionOnACopy) {
  txktest::TestDocument document;
  auto factory = txktest::NewFactory<PSheet>();
  TXK::ResourceSet<PSheet> sheets(factory, factory, document.undo, &document);
  gSheets = &sheets;
  {
    TXK::AutoPtr<PSheet> s(new PSheet(TXK::AutoPtr<TXK::UndoContext>(), 1, TXK::Array<unsigned short>(), PHandle()));
    s->features = PSheet::Features::Normal();
    const PHandle normal = sheets.Add(s, false);
    const std::int32_t engine = normal.Get()->features.ComposerEngine.value;
    const std::int32_t direction = normal.Get()->features.ParagraphDirection.value;

    TXK::ComposerEngineModifier<NamedKinds> composer(1);
    EXPECT_EQ(composer.kindCode, 126);
    PHandle out;
    composer.Modify(&out, normal);
    ASSERT_TRUE(out.IsSet());
    EXPECT_NE(out, normal);
    EXPECT_EQ(out.Get()->features.ComposerEngine.value, 1);
    EXPECT_TRUE(out.Get()->features.ComposerEngine.assigned);
    EXPECT_EQ(normal.Get()->features.ComposerEngine.value, engine);

    TXK::ParagraphDirectionModifier<NamedKinds> rtl(1);
    EXPECT_EQ(rtl.kindCode, 129);
    // Applied to the normal sheet again, so the composer result held in the output handle is
    // replaced, not built upon.
    rtl.Modify(&out, normal);
    EXPECT_EQ(out.Get()->features.ParagraphDirection.value, 1);
    EXPECT_EQ(normal.Get()->features.ParagraphDirection.value, direction);
  }
  // The set is local to this test, so the global pointer must not outlast it.
  gSheets = nullptr;
}

class InlineInputTest : public FontEngineTest {};

TEST_F(InlineInputTest, HoldsOneEngineReference) {
  const std::int32_t before = Typewell::testing::LiveObjects();
  {
    TXK::InlineInput input;
    EXPECT_FALSE(input.encoding.IsEmpty());
    // Exactly one more live object: the record keeps its own reference, and the one obtained from
    // the engine has been given back.
    EXPECT_EQ(Typewell::testing::LiveObjects(), before + 1);
    EXPECT_EQ(input.first, 1);
    EXPECT_EQ(input.second, 0);
  }
  EXPECT_EQ(Typewell::testing::LiveObjects(), before);
}

// When the engine refuses the reference the handle stays empty, and the
// engine's own reference is still given back.
TEST_F(InlineInputTest, RefusedReferenceLeavesTheHandleEmpty) {
  const std::int32_t before = Typewell::testing::LiveObjects();
  {
    // Refusal covers only the constructor and is lifted before the checks, so the destructor and
    // later tests run with a normal engine.
    Typewell::testing::RefuseAddRefs(1);
    TXK::InlineInput input;
    Typewell::testing::RefuseAddRefs(0);
    EXPECT_TRUE(input.encoding.IsEmpty());
    EXPECT_EQ(Typewell::testing::LiveObjects(), before);
  }
  EXPECT_EQ(Typewell::testing::LiveObjects(), before);
}

}  // namespace
