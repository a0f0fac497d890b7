// The paragraph inspectors and the switch modifiers, over sheets whose
// resource kinds are the named test sheets (so names can be compared).
#include <gtest/gtest.h>

#include "TXKParagraphInspector.h"
#include "TestResources.h"

namespace {

// All four kinds are the same sheet type, so a handle made by Resource() fits each resource
// feature the tests set, and two handles can carry the same name.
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
using Named = TXK::ConstAutoResource<txktest::Sheet>;

// Set by the fixture's constructor and cleared by its destructor. A second fixture alive at the
// same time would replace it, so a test makes just one.
TXK::ResourceSet<PSheet>* gSheets = nullptr;

}  // namespace

template <>
struct TXK::ResourceSetLocator<PSheet> {
  // The document argument is ignored: a lookup for any document gets the live fixture's set, or
  // null when no fixture exists.
  static ResourceSet<PSheet>* Find(DocumentResources*) { return gSheets; }
};

namespace {

// Members are built in declaration order, and the set needs the document and the factory, so both
// stand before it. The handles come after the set and are therefore released before it is
// destroyed.
struct InspectorFixture {
  InspectorFixture() : factory(txktest::NewFactory<PSheet>()), sheets(factory, factory, document.undo, &document) {
    gSheets = &sheets;
    normal = Add(PHandle());
    Write(normal)->features = PSheet::Features::Normal();
  }
  ~InspectorFixture() { gSheets = nullptr; }
  // The empty name array makes each sheet anonymous, so sheets here differ only by parent and
  // features.
  PHandle Add(const PHandle& parent) {
    TXK::AutoPtr<PSheet> s(new PSheet(TXK::AutoPtr<TXK::UndoContext>(), 1, TXK::Array<unsigned short>(), parent));
    held.push_back(sheets.Add(s, false));
    return held.back();
  }
  // Each call adds a new sheet, even for a name already used. The switch test needs this to tell a
  // match by name from a match by handle.
  Named Resource(const char16_t* name) {
    named.push_back(document.sheets->Add(txktest::NewSheet(name, 0), false));
    return named.back();
  }
  // Casts away const to edit the stored sheet in place, so sheets that inherit from it see the new
  // value at once.
  PSheet* Write(const PHandle& h) { return const_cast<PSheet*>(h.Get()); }

  txktest::TestDocument document;
  TXK::AutoPtr<TXK::VirtualFactory<PSheet>> factory;
  TXK::ResourceSet<PSheet> sheets;
  std::vector<PHandle> held;
  std::vector<Named> named;
  PHandle normal;
};

}  // namespace

TEST(ParagraphInspector, ValuesInFirstSeenOrderWithTolerance) {
  InspectorFixture f;
  const PHandle a = f.Add(f.normal);
  const PHandle b = f.Add(f.normal);
  const PHandle c = f.Add(f.normal);
  f.Write(a)->features.FirstLineIndent.Set(10);
  // 10.004 is 0.004 from the first value and counts as equal, while the 10.006 set next is 0.006
  // away and does not.
  f.Write(b)->features.FirstLineIndent.Set(10.004f);
  f.Write(c)->features.FirstLineIndent.Set(10.006f);

  TXK::SimpleParagraphInspector<NamedKinds> none;
  none.UpdateFeatures();
  EXPECT_TRUE(none.IsEmpty());

  TXK::SimpleParagraphInspector<NamedKinds> close;
  close.Inspect(a);
  close.Inspect(b);
  ASSERT_EQ(close.gadget.FirstLineIndent.values.Length(), 1);
  EXPECT_TRUE(close.FirstLineIndent.assigned);
  EXPECT_FLOAT_EQ(close.FirstLineIndent.value, 10);
  // Inherited values count: Justification comes from the Normal sheet.
  EXPECT_TRUE(close.Justification.assigned);
  EXPECT_EQ(close.Justification.value, 0);
  EXPECT_EQ(close.AssignedCount(), 39);  // all but the default style
  EXPECT_FALSE(close.DefaultStyle.assigned);

  // 10.006 is only 0.002 from b's 10.004, yet it becomes a second value, because the comparison is
  // with the stored 10. With two values the feature is no longer assigned.
  close.Inspect(c);
  ASSERT_EQ(close.gadget.FirstLineIndent.values.Length(), 2);
  EXPECT_FLOAT_EQ(close.gadget.FirstLineIndent.values[1], 10.006f);
  EXPECT_FALSE(close.FirstLineIndent.assigned);
  EXPECT_TRUE(close.StartIndent.assigned);
}

TEST(ParagraphInspector, SpacingFlagAndIntegerIgnoredAndListsGrow) {
  InspectorFixture f;
  TXK::ParagraphInspectorGadget<NamedKinds> gadget;
  for (int i = 0; i < 6; ++i) {
    const PHandle s = f.Add(f.normal);
    TXK::SpacingRecord word = TXK::MakeSpacing(0.8f, 1, 1.33f);
    // The flag and the integer vary from sheet to sheet, so comparing either would give more than
    // the one value expected below.
    word.range.closed = i % 2 == 0;
    word.extra = i;
    f.Write(s)->features.WordSpacing.Set(word);
    f.Write(s)->features.DropCaps.Set(i);  // six values: beyond the inline four
    gadget.Inspect(s);
  }
  EXPECT_EQ(gadget.WordSpacing.values.Length(), 1);
  ASSERT_EQ(gadget.DropCaps.values.Length(), 6);
  EXPECT_EQ(gadget.DropCaps.values[5], 5);
}

TEST(ParagraphSwitchModifiers, MojiKumiByNameListStyleByHandle) {
  InspectorFixture f;
  const Named from = f.Resource(u"MK");
  const Named to = f.Resource(u"MK2");
  const Named sameName = f.Resource(u"MK");
  const Named other = f.Resource(u"Other");
  const PHandle parent = f.Add(f.normal);
  f.Write(parent)->features.MojiKumiTable.Set(sameName);
  f.Write(parent)->features.ListStyle.Set(sameName);
  const PHandle child = f.Add(parent);  // inherits both

  // The child inherits a table named MK through a different handle than the one given here, and it
  // is still switched.
  TXK::MojiKumiTableSwitchModifier<NamedKinds> moji(from, to);
  EXPECT_EQ(moji.kindCode, 124);
  PHandle result;
  moji.Modify(&result, child);
  ASSERT_TRUE(result.IsSet());
  EXPECT_NE(result, child);
  EXPECT_EQ(result.Get()->Parent(), child);  // an anonymous child of the shared sheet
  EXPECT_TRUE(result.Get()->features.MojiKumiTable.assigned);
  EXPECT_EQ(result.Get()->GetMojiKumiTable(), to);
  EXPECT_EQ(parent.Get()->GetMojiKumiTable(), sameName);  // ancestors untouched

  moji.Modify(&result, f.normal);  // resolves to an empty table
  EXPECT_EQ(result, f.normal);
  const PHandle elsewhere = f.Add(f.normal);
  f.Write(elsewhere)->features.MojiKumiTable.Set(other);
  moji.Modify(&result, elsewhere);
  EXPECT_EQ(result, elsewhere);

  // A list style of the same name through another handle is not switched.
  TXK::ListStyleSwitchModifier<NamedKinds> list(from, to);
  EXPECT_EQ(list.kindCode, 140);
  list.Modify(&result, child);
  EXPECT_EQ(result, child);
  // Built with the very handle the parent holds, so this one does match the inherited list style.
  TXK::ListStyleSwitchModifier<NamedKinds> exact(sameName, to);
  exact.Modify(&result, child);
  EXPECT_NE(result, child);
  EXPECT_EQ(result.Get()->GetListStyle(), to);

  TXK::KinsokuSwitchModifier<NamedKinds> kinsoku(from, to);
  EXPECT_EQ(kinsoku.kindCode, 122);
  // Set on the parent after the child was made; the child still resolves to it. Its handle differs
  // from the one being switched, so the match is by name.
  f.Write(parent)->features.Kinsoku.Set(sameName);
  kinsoku.Modify(&result, child);
  EXPECT_EQ(result.Get()->GetKinsoku(), to);
}
