// Paragraph sheets over the test kinds: the fixture with every key, parent
// chains and resolution, effective spacing, parents across documents,
// equality, the whole-record operations and the flattener.
#include <gtest/gtest.h>

#include "TXKParagraphSheet.h"
#include "TestFixtures.h"
#include "TestResources.h"

namespace {

// Fonts are test sheets and the other kinds are frames, so resources read from a fixture file can
// be checked by pointer against the two frames the fixture adds.
struct TestKinds {
  using Font = txktest::Sheet;
  using WordBreaks = txktest::Frame;
  using MojiKumi = txktest::Frame;
  using ListStyle = txktest::Frame;
};
using PSheet = TXK::BasicParagraphSheet<TestKinds>;

}  // namespace

// Before the sheet's handle type is first used, which reads it.
template <>
inline constexpr bool TXK::kWritesInPlace<PSheet> = true;

namespace {
using PFeatures = PSheet::Features;
using PHandle = PSheet::Handle;

// Points at the live fixture's set and is null otherwise, so only one fixture may exist at a time.
TXK::ResourceSet<PSheet>* gParagraphSheets = nullptr;

}  // namespace

template <>
struct TXK::ResourceSetLocator<PSheet> {
  // Gives the same set whatever document is asked about, so documents are told apart in these
  // tests by the sheets' context alone.
  static ResourceSet<PSheet>* Find(DocumentResources*) { return gParagraphSheets; }
};

namespace {

// Copies up to the terminator without including it, so a one-letter name has length 1.
TXK::Array<unsigned short> Name(const char16_t* text) {
  TXK::Array<unsigned short> out;
  for (const char16_t* p = text; *p; ++p) out.Append(*p);
  return out;
}

// The set is built from the document and the factory, so they are declared first; the handles are
// declared after the set and are released before it goes.
struct ParagraphFixture {
  ParagraphFixture()
      : factory(txktest::NewFactory<PSheet>()), sheets(factory, factory, document.undo, &document, true) {
    gParagraphSheets = &sheets;
    // The context is the document's address as an integer. It must be known before the first Add,
    // which uses it as the default.
    context = reinterpret_cast<std::intptr_t>(document.AsDocument());
    normal = Add(u"Normal", PHandle());
    const_cast<PSheet*>(normal.Get())->features = PFeatures::Normal();
    // Frame i lands at position i, and the fixture-file tests rely on that order when they compare
    // handles with frames[0] and frames[1].
    for (int i = 0; i < 2; ++i)
      frames.push_back(document.frames->Add(TXK::AutoPtr<txktest::Frame>(new txktest::Frame(i)), false));
  }
  ~ParagraphFixture() { gParagraphSheets = nullptr; }
  // A ctx of -1 stands for the fixture's own context, so -1 itself can't be given to a sheet.
  // Passing another value makes a sheet that belongs to a different document.
  PHandle Add(const char16_t* name, const PHandle& parent, std::intptr_t ctx = -1) {
    TXK::AutoPtr<PSheet> s(new PSheet(TXK::AutoPtr<TXK::UndoContext>(), ctx == -1 ? context : ctx, Name(name), parent));
    held.push_back(sheets.Add(s, false));
    return held.back();
  }
  PSheet* Write(const PHandle& h) { return const_cast<PSheet*>(h.Get()); }
  void Read(PSheet& sheet, const char* fixture) { txktest::ReadFixtureInto(sheet, fixture, document.AsDocument()); }

  txktest::TestDocument document;
  TXK::AutoPtr<TXK::VirtualFactory<PSheet>> factory;
  TXK::ResourceSet<PSheet> sheets;
  std::intptr_t context = 0;
  std::vector<PHandle> held;
  std::vector<TXK::ConstAutoResource<txktest::Frame>> frames;
  PHandle normal;
};

}  // namespace

TEST(ParagraphSheet, TableOrderAndNormalValues) {
  EXPECT_STREQ(TXK::kParagraphFeatureTable[26].key, "Kinsoku");  // before index 26
  // A row's position is not its index: row 26 holds index 27 and row 27 holds index 26. Code that
  // looks a feature up by index must compare the index field, not subscript the table.
  EXPECT_EQ(TXK::kParagraphFeatureTable[26].index, 27);
  EXPECT_EQ(TXK::kParagraphFeatureTable[27].index, 26);
  const PFeatures& n = PFeatures::Normal();
  EXPECT_EQ(n.AssignedCount(), PFeatures::kFeatureCount);
  EXPECT_EQ(n.DropCaps.value, 1);
  EXPECT_FLOAT_EQ(n.AutoLeading.value, 1.2f);
  EXPECT_EQ(n.SingleWordJustification.value, 6);
  EXPECT_FLOAT_EQ(n.WordSpacing.value.range.minimum, 0.8f);
  EXPECT_FLOAT_EQ(n.WordSpacing.value.range.maximum, 1.33f);
  // The Normal word spacing streams as minimum, value, maximum.
  txktest::TestDocument document;
  txktest::RecordingStream writer(1);
  writer.resources = document.AsDocument();
  // Keeps the streamed arrays of reals so that their contents can be read back after Stream
  // returns.
  writer.keepContainers = true;
  // Streaming a copy leaves the shared Normal record untouched.
  PFeatures copy = n;
  copy.Stream(writer);
  ASSERT_EQ(writer.keptReals.size(), 3u);
  std::vector<TXK::Real> streamed;
  for (auto it = writer.keptReals[0]->NewIterator(); it->More(); it->Next()) streamed.push_back(it->Current());
  EXPECT_EQ(streamed, (std::vector<TXK::Real>{0.8f, 1.0f, 1.33f}));
}

TEST(ParagraphSheet, FixtureWithEveryKey) {
  ParagraphFixture f;
  PSheet sheet;
  f.Read(sheet, "paragraph_sheet_all.txt");
  const PFeatures& p = sheet.features;
  EXPECT_EQ(p.AssignedCount(), PFeatures::kFeatureCount);
  EXPECT_EQ(sheet.Name().Length(), 2);
  EXPECT_EQ(sheet.GetStreamContext(), f.context);
  ASSERT_TRUE(sheet.HasParent());
  // Compares pointers: the parent must be the very sheet the fixture added, not an equal one.
  EXPECT_EQ(sheet.Parent().Get(), f.normal.Get());
  EXPECT_EQ(p.Justification.value, 0);
  EXPECT_FLOAT_EQ(p.FirstLineIndent.value, 1.5f);
  EXPECT_EQ(p.DropCaps.value, 106);
  EXPECT_FALSE(p.AutoHyphenate.value);
  EXPECT_FLOAT_EQ(p.WordSpacing.value.range.minimum, 0.5f);
  EXPECT_FLOAT_EQ(p.WordSpacing.value.value, 0.75f);
  EXPECT_FLOAT_EQ(p.WordSpacing.value.range.maximum, 1.5f);
  EXPECT_TRUE(p.WordSpacing.value.range.closed);
  EXPECT_EQ(p.Kinsoku.value.Get(), f.frames[1].Get());
  EXPECT_EQ(p.MojiKumiTable.value.Get(), f.frames[0].Get());
  EXPECT_EQ(p.ListStyle.value.Get(), f.frames[1].Get());
  ASSERT_EQ(p.TabStops.value.stops.Length(), 1);
  EXPECT_FLOAT_EQ(p.TabStops.value.stops[0].position, 20);
  // The default style counts as one paragraph feature, however many features its own record
  // assigns; here that record assigns two.
  EXPECT_EQ(p.DefaultStyle.value.AssignedCount(), 2);
  EXPECT_EQ(p.DefaultStyle.value.Tracking.value, 40);
  EXPECT_EQ(p.ListOffset.value, 139);
}

TEST(ParagraphSheet, ReadingFlagsAndIndexKeys) {
  ParagraphFixture f;
  PSheet sheet;
  f.Read(sheet, "paragraph_sheet_all.txt");
  // Reading again into a filled sheet starts over: only the one feature in the second file is
  // assigned afterwards, and nothing is left from the first.
  f.Read(sheet, "paragraph_justification.txt");
  EXPECT_EQ(sheet.features.AssignedCount(), 1);
  EXPECT_EQ(sheet.features.Justification.value, 2);
  PSheet indexed;
  // Index 27 must reach Kinsoku, which sits in row 26 of the table. Using the index as a row
  // number would pick a different feature.
  f.Read(indexed, "paragraph_index27.txt");
  EXPECT_TRUE(indexed.features.Kinsoku.assigned);
  EXPECT_EQ(indexed.features.Kinsoku.value.Get(), f.frames[1].Get());
  EXPECT_FALSE(indexed.features.KurikaeshiMojiShori.assigned);
}

TEST(ParagraphSheet, ResolutionThroughTheChain) {
  ParagraphFixture f;
  const PHandle parent = f.Add(u"P", f.normal);
  f.Write(parent)->features.FirstLineIndent.Set(12);
  const PHandle child = f.Add(u"C", parent);
  EXPECT_FLOAT_EQ(child.Get()->GetFirstLineIndent(), 12);
  f.Write(child)->features.FirstLineIndent.Set(0);  // an assigned zero is kept
  EXPECT_FLOAT_EQ(child.Get()->GetFirstLineIndent(), 0);
  f.Write(child)->features.ListTier.Set(2);
  EXPECT_EQ(child.Get()->GetListTier(), 2);
  // Values pass from parent to child only, so the parent still gets its 0 from Normal after the
  // child's tier is set to 2.
  EXPECT_EQ(parent.Get()->GetListTier(), 0);
  EXPECT_FLOAT_EQ(child.Get()->GetZone(), 36);

  // With no parent and nothing assigned, the getters have no sheet to take a value from and return
  // their built-in defaults.
  const PHandle root = f.Add(u"Root", PHandle());
  EXPECT_EQ(root.Get()->GetDropCaps(), 1);
  EXPECT_FALSE(root.Get()->GetListSkip());
  EXPECT_FALSE(root.Get()->GetKinsoku().IsSet());
  EXPECT_EQ(root.Get()->GetEffectiveLeadingType(false), 1);
}

TEST(ParagraphSheet, EffectiveSpacingWithMojiKumi) {
  ParagraphFixture f;
  const PHandle child = f.Add(u"C", f.normal);
  PSheet* c = f.Write(child);
  c->features.GlyphSpacing.Set(TXK::MakeSpacing(0.9f, 1.0f, 1.1f));
  c->features.LetterSpacing.Set(TXK::MakeSpacing(-0.1f, 0.05f, 0.2f));
  TXK::SpacingRecord glyph, letter, word;
  // Without a table the spacings are the resolved ones: letter spacing from the child, word
  // spacing from Normal.
  c->GetEffectiveSpacing(glyph, letter, word);
  EXPECT_FLOAT_EQ(letter.value, 0.05f);
  EXPECT_FLOAT_EQ(word.range.minimum, 0.8f);
  // Setting a table is the only change before the second call. Letter spacing then becomes 0
  // throughout and word spacing 1 throughout, although the features still hold the other values.
  c->features.MojiKumiTable.Set(f.frames[0]);
  c->GetEffectiveSpacing(glyph, letter, word);
  EXPECT_FLOAT_EQ(glyph.range.minimum, 0.9f);  // never changed
  EXPECT_FLOAT_EQ(letter.value, 0);
  EXPECT_FLOAT_EQ(letter.range.maximum, 0);
  EXPECT_FLOAT_EQ(word.value, 1);
  EXPECT_FLOAT_EQ(word.range.minimum, 1);
  EXPECT_FLOAT_EQ(word.range.maximum, 1);
}

TEST(ParagraphSheet, SetParentAcrossDocumentsAndEquality) {
  ParagraphFixture f;
  const PHandle child = f.Add(u"C", f.normal);
  // The context differs by 8 from the child's, which is enough for SetParent to refuse it.
  const PHandle foreign = f.Add(u"Other", PHandle(), f.context + 8);
  try {
    f.Write(child)->SetParent(foreign);
    FAIL();
  } catch (const TXK::ProgrammerException& e) {
    // The file and line carried by the exception are compared exactly, so a change to either fails
    // here.
    EXPECT_EQ(e.File(), "..\\source\\TXKParagraphSheet");
    EXPECT_EQ(e.Line(), 841);
  }
  // The refusal comes before any change: the child keeps its old parent.
  EXPECT_EQ(child.Get()->Parent(), f.normal);
  // An empty handle is accepted whatever the context, and detaches the sheet.
  f.Write(child)->SetParent(PHandle());
  EXPECT_FALSE(child.Get()->HasParent());

  PSheet a(TXK::AutoPtr<TXK::UndoContext>(), 1, Name(u"A"), f.normal);
  PSheet b(TXK::AutoPtr<TXK::UndoContext>(), 1, Name(u"B"), f.normal);
  EXPECT_NE(a, b);  // names differ
  // Two anonymous sheets with equal context, parent and features are equal. Each sheet compared
  // with u1 below differs in one of these and must be unequal.
  PSheet u1(TXK::AutoPtr<TXK::UndoContext>(), 1, TXK::Array<unsigned short>(), f.normal);
  PSheet u2(TXK::AutoPtr<TXK::UndoContext>(), 1, TXK::Array<unsigned short>(), f.normal);
  EXPECT_EQ(u1, u2);
  EXPECT_EQ(a, a);
  PSheet otherContext(TXK::AutoPtr<TXK::UndoContext>(), 2, TXK::Array<unsigned short>(), f.normal);
  EXPECT_NE(u1, otherContext);
  PSheet otherParent(TXK::AutoPtr<TXK::UndoContext>(), 1, TXK::Array<unsigned short>(), PHandle());
  EXPECT_NE(u1, otherParent);
  u2.features.SpaceAfter.Set(1);
  EXPECT_NE(u1, u2);
}

TEST(ParagraphFeatures, WholeRecordOperations) {
  PFeatures a, b;
  a.FirstLineIndent.Set(5);
  // The tolerance lies between the two values tried: 5.003 equals 5, and 5.006 does not.
  b.FirstLineIndent.Set(5.003f);
  EXPECT_TRUE(a == b);
  b.FirstLineIndent.Set(5.006f);
  EXPECT_TRUE(a.Differs(b));
  PFeatures unassigned;
  // Writes the value without its flag. Both records hold 5, but only one has it assigned, so they
  // differ.
  unassigned.FirstLineIndent.value = 5;
  EXPECT_TRUE(a.Differs(unassigned));

  PFeatures none;
  EXPECT_FALSE(a.OverrideWith(none));
  PFeatures same;
  same.FirstLineIndent.Set(5);
  EXPECT_TRUE(a.OverrideWith(same));  // an equal value still counts
  // The record itself is a special case: it reports no change, though a separate record with equal
  // values reports one.
  EXPECT_FALSE(a.OverrideWith(a));
  EXPECT_FALSE(a.FillUnassignedFrom(a));

  PFeatures fill;
  fill.SpaceBefore.Set(3);
  // Only unassigned features are filled, so the 3 stays while all the others come from Normal.
  EXPECT_TRUE(fill.FillUnassignedFrom(PFeatures::Normal()));
  EXPECT_FLOAT_EQ(fill.SpaceBefore.value, 3);
  EXPECT_EQ(fill.AssignedCount(), PFeatures::kFeatureCount);

  PFeatures keep;
  keep.SpaceBefore.Set(3);
  EXPECT_TRUE(keep.ClearWhereEqual(PFeatures()));  // the unassigned pairs count
  EXPECT_TRUE(keep.SpaceBefore.assigned);          // assigned here, not there
  PFeatures self = PFeatures::Normal();
  // Here the argument is the object being cleared. Each feature equals itself, so the whole record
  // must empty even though the source changes during the call.
  EXPECT_TRUE(self.ClearWhereEqual(self));
  EXPECT_TRUE(self.IsEmpty());
  // A cleared record still has a closed word spacing range, and its tab stops are emptied along
  // with the flag.
  EXPECT_TRUE(self.WordSpacing.value.range.closed);
  EXPECT_EQ(self.TabStops.value.stops.Length(), 0);

  // DefaultStyle is one value: the other's record replaces this one's.
  PFeatures styled, other;
  // The flag is set by hand because the inner record is edited directly, and that does not mark
  // the outer feature as assigned.
  styled.DefaultStyle.assigned = true;
  styled.DefaultStyle.value.FontSize.Set(10);
  other.DefaultStyle.assigned = true;
  other.DefaultStyle.value.Tracking.Set(20);
  EXPECT_TRUE(styled.OverrideWith(other));
  EXPECT_FALSE(styled.DefaultStyle.value.FontSize.assigned);
  EXPECT_TRUE(styled.DefaultStyle.value.Tracking.assigned);

  // Spacing compares value, minimum and maximum only.
  PFeatures s1, s2;
  s1.WordSpacing.Set(TXK::MakeSpacing(0.8f, 1, 1.33f));
  // The maximum is 0.004 away from 1.33, within the tolerance. The flag and the integer set next
  // differ outright and must not matter.
  TXK::SpacingRecord other2 = TXK::MakeSpacing(0.8f, 1, 1.334f);
  other2.range.closed = false;
  other2.extra = 7;
  s2.WordSpacing.Set(other2);
  EXPECT_TRUE(s1 == s2);
}

TEST(ParagraphSheetFlattener, ChainsCollapseBelowTheRoot) {
  ParagraphFixture f;
  const TXK::BasicParagraphSheetFlattener<TestKinds> flattener;
  PHandle result;
  // A sheet without a parent is already flat and comes back as it is.
  flattener.Modify(&result, f.normal);
  EXPECT_EQ(result, f.normal);
  const PHandle empty = f.Add(u"E", f.normal);
  // A sheet that assigns nothing adds nothing to its root, so the result is the root itself and no
  // new sheet.
  flattener.Modify(&result, empty);
  EXPECT_EQ(result, f.normal);

  const PHandle c = f.Add(u"C", f.normal);
  f.Write(c)->features.SpaceBefore.Set(4);
  f.Write(c)->features.SpaceAfter.Set(2);
  const PHandle g = f.Add(u"G", c);
  f.Write(g)->features.SpaceBefore.Set(6);
  // The chain is G, C, Normal. SpaceBefore is 6 from G, which is nearer than C's 4, and SpaceAfter
  // is 2 from C.
  flattener.Modify(&result, g);
  ASSERT_TRUE(result.IsSet());
  const PSheet* flat = result.Get();
  EXPECT_NE(flat, g.Get());
  EXPECT_EQ(flat->Parent(), f.normal);
  EXPECT_EQ(flat->Name().Length(), 0);
  // Just the two values set below the root are assigned; copying Normal's as well would give the
  // full count.
  EXPECT_EQ(flat->features.AssignedCount(), 2);
  EXPECT_FLOAT_EQ(flat->features.SpaceBefore.value, 6);
  EXPECT_FLOAT_EQ(flat->features.SpaceAfter.value, 2);
  // The chain is read, never changed.
  EXPECT_FLOAT_EQ(c.Get()->features.SpaceBefore.value, 4);

  PFeatures collected;
  // Unlike the flattener, this goes through the root too, so Normal supplies each feature that G
  // and C leave unassigned.
  g.Get()->CollectFeatures(collected);
  EXPECT_EQ(collected.AssignedCount(), PFeatures::kFeatureCount);
  EXPECT_FLOAT_EQ(collected.SpaceBefore.value, 6);
}
