// The engine's paragraph sheet over the document's kinds and its set in the
// document resources: the class its copies and children keep, the Normal
// sheet below it, the set by type and in the stream, adding by name, a
// fixture read through the real set, and the repair of sheets when a
// kinsoku set, moji-kumi table or list style is replaced.
#include "RecordingStream.h"
#include "TestFixtures.h"

#include "TXKDocumentResources.h"
#include "TXKNormalParagraphSheet.h"
#include "TXKParagraphInspector.h"
#include "TXKUndoContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace {

using TXK::ConstAutoResource;
using TXK::JapaneseWordBreaks;
using TXK::ListStyle;
using TXK::MojiKumiTable;
using TXK::ParagraphSheet;

// Both facts are checked at compile time because the tests rely on them: a Normal sheet can be
// used wherever a paragraph sheet is expected, and ParagraphSheet::Handle() and
// ConstAutoResource<ParagraphSheet> are one type, so either can be passed as a parent.
static_assert(std::is_base_of_v<ParagraphSheet, TXK::NormalParagraphSheet>);
static_assert(std::is_same_v<ParagraphSheet::Handle, ConstAutoResource<ParagraphSheet>>);

// The retriever is an empty pointer, since the tests here add sheets, kinsoku sets, tables and
// list styles but no font. Each call makes separate resources, so no test sees the entries of
// another.
std::unique_ptr<TXK::DocumentResources> NewResources() {
  return std::make_unique<TXK::DocumentResources>(TXK::CreateUndoContext(), TXK::AutoPtr<TXK::MYWFontDictRetriever>());
}

// Narrows each 16-bit unit to a char, which keeps the text only for ASCII names such as those the
// tests pass in.
std::string Ascii(const TXK::ResourceNameText& units) {
  std::string s;
  for (std::int32_t i = 0; i < units.Length(); ++i) s += char(units[i]);
  return s;
}

// The address of the resources is the sheet's stream context, the value the tests later compare
// with GetStreamContext(). Use the returned handle and not the new sheet: when the name is taken,
// the handle is on the entry already there.
ConstAutoResource<ParagraphSheet> AddSheet(TXK::DocumentResources& r, const char* name,
                                           const ParagraphSheet::Handle& parent) {
  return r.AddParagraphSheet(TXK::AutoPtr<ParagraphSheet>(new ParagraphSheet(
      TXK::AutoPtr<TXK::UndoContext>(), reinterpret_cast<std::intptr_t>(&r), TXK::UTF16FromBytes(name), parent)));
}

// Casts away the const of a handle so that a test can edit the shared entry in place. Every handle
// on that entry sees the edit, whereas an AutoResource made from the handle writes to an anonymous
// child.
ParagraphSheet* Write(const ConstAutoResource<ParagraphSheet>& h) { return const_cast<ParagraphSheet*>(h.Get()); }

TEST(DocumentParagraphSheets, CopiesChildrenAndTheNormalSheetAreEngineSheets) {
  auto r = NewResources();
  const TXK::NormalParagraphSheet normal(r.get(), TXK::UTF16FromBytes("Normal"), TXK::AutoPtr<TXK::UndoContext>());
  // The Normal sheet is expected to assign 40 features itself; a feature added to or dropped from
  // what it assigns changes this number.
  EXPECT_EQ(normal.features.AssignedCount(), 40);
  EXPECT_EQ(normal.GetStreamContext(), reinterpret_cast<std::intptr_t>(r.get()));

  // A Normal sheet's clone is a plain sheet with its name and values.
  const TXK::AutoPtr<ParagraphSheet> clone = normal.Clone();
  ASSERT_TRUE(clone);
  // typeid compares the run-time type exactly. A clone that was still a NormalParagraphSheet would
  // pass a dynamic_cast to ParagraphSheet but fail here.
  EXPECT_TRUE(typeid(*clone) == typeid(ParagraphSheet));
  EXPECT_EQ(Ascii(clone->Name()), "Normal");
  EXPECT_TRUE(*clone == normal);

  const ConstAutoResource<ParagraphSheet> root = r->AddParagraphSheet(clone);
  const TXK::AutoPtr<ParagraphSheet> child = root.Get()->CreateDerived(root);
  EXPECT_TRUE(typeid(*child) == typeid(ParagraphSheet));
  // The child assigns nothing, so the drop caps of 1 and the word spacing maximum of 1.33 read
  // below can only be resolved through its parent, the stored clone of the Normal sheet.
  EXPECT_EQ(child->features.AssignedCount(), 0);
  EXPECT_EQ(child->GetStreamContext(), normal.GetStreamContext());
  EXPECT_EQ(child->GetDropCaps(), 1);
  EXPECT_FLOAT_EQ(child->GetWordSpacing().range.maximum, 1.33f);

  // A writable handle on the shared root is an anonymous engine child.
  TXK::AutoResource<ParagraphSheet> writable(root);
  EXPECT_TRUE(writable.Get()->HasParent());
  EXPECT_TRUE(writable.Get()->Parent() == root);
}

TEST(DocumentParagraphSheets, TheSetByTypeWithTheDocumentsUndoAndAPrivateSecondFactory) {
  auto r = NewResources();
  EXPECT_EQ(r->GetResourceSet(typeid(ParagraphSheet)), &r->ParagraphSheetSet());
  EXPECT_EQ(r->GetResourceSet(typeid(TXK::NormalParagraphSheet)), nullptr);  // exactly the type
  EXPECT_EQ(TXK::ResourceSetLocator<ParagraphSheet>::Find(r.get()), &r->ParagraphSheetSet());
  // Asking for the set of null resources is allowed and gives null.
  EXPECT_EQ(TXK::ResourceSetLocator<ParagraphSheet>::Find(nullptr), nullptr);
  EXPECT_EQ(r->ParagraphSheetSet().GetUndoContext(), r->UndoContext().Get());
  ASSERT_TRUE(r->ParagraphSheetSet().Factory());
  ASSERT_TRUE(r->ParagraphSheetSet().SecondFactory());
  EXPECT_NE(r->ParagraphSheetSet().Factory().Get(), r->ParagraphSheetSet().SecondFactory().Get());
  const TXK::AutoPtr<ParagraphSheet> made = r->ParagraphSheetSet().Factory()->Create();
  ASSERT_TRUE(made);
  // A sheet from the factory starts blank, with no assigned feature and no parent, unlike a Normal
  // sheet with its 40.
  EXPECT_EQ(made->features.AssignedCount(), 0);
  EXPECT_FALSE(made->HasParent());
}

TEST(DocumentParagraphSheets, AddingBySameNameGivesTheEntryAndAppendsOtherwise) {
  auto r = NewResources();
  // A null sheet is not stored: the caller gets an unset handle, and the count of 2 further down
  // shows that no entry was made for it.
  EXPECT_FALSE(r->AddParagraphSheet(TXK::AutoPtr<ParagraphSheet>()).IsSet());
  const ConstAutoResource<ParagraphSheet> a = AddSheet(*r, "A", ParagraphSheet::Handle());
  const ConstAutoResource<ParagraphSheet> b = AddSheet(*r, "B", a);
  // This is a second sheet object with the name of the first. The handle that comes back equals a,
  // and the set stays at two entries in the order they were added.
  const ConstAutoResource<ParagraphSheet> again = AddSheet(*r, "A", ParagraphSheet::Handle());
  EXPECT_TRUE(again == a);
  ASSERT_EQ(r->ParagraphSheetSet().Entries().Length(), 2);
  EXPECT_EQ(r->ParagraphSheetSet().Entries()[0].resource.Get(), a.Get());
  EXPECT_EQ(r->ParagraphSheetSet().Entries()[1].resource.Get(), b.Get());
}

TEST(DocumentParagraphSheets, TheSetStreamsUnderItsKeyBetweenStyleSheetsAndWrapPaths) {
  auto r = NewResources();
  txktest::RecordingStream writer(1);
  writer.resources = r.get();
  r->Stream(writer);
  // The order of the keys is part of the format, and each set is written even though the test
  // added no entry to it. Counted from zero, ParagraphSheetSet is operation 6, which is the call
  // looked at below.
  EXPECT_EQ(writer.Operations(),
            "ObjectWithDefault:CompositeFontClassSet ObjectWithDefault:FontSet "
            "ObjectWithDefault:MojiKumiCodeToClassSet ObjectWithDefault:MojiKumiTableSet "
            "ObjectWithDefault:KinsokuSet ObjectWithDefault:StyleSheetSet ObjectWithDefault:ParagraphSheetSet "
            "ObjectWithDefault:WrapPathSet ObjectWithDefault:TextFrameSet ObjectWithDefault:ListStyleSet");
  // Stops the test before calls[6] is read if fewer than seven calls were recorded.
  ASSERT_GE(writer.calls.size(), 7u);
  EXPECT_EQ(writer.calls[6].id, 6);
  EXPECT_EQ(writer.calls[6].version, 2);
}

// The fixture read through the document's own sets, beside the same sheets
// built through the operations.
TEST(DocumentParagraphSheets, AFixtureReadsSheetsBoundToTheDocumentsSets) {
  auto read = NewResources();
  txktest::ReadFixtureInto(*read, "document_resources_paragraphs.txt", read.get());
  ASSERT_EQ(read->KinsokuSet().Entries().Length(), 1);
  ASSERT_EQ(read->MojiKumiTableSet().Entries().Length(), 1);
  const auto& sheets = read->ParagraphSheetSet().Entries();
  ASSERT_EQ(sheets.Length(), 2);
  const ParagraphSheet& normal = *sheets[0].resource;
  const ParagraphSheet& body = *sheets[1].resource;
  EXPECT_TRUE(typeid(normal) == typeid(ParagraphSheet));
  EXPECT_EQ(Ascii(normal.Name()), "Normal");
  EXPECT_EQ(Ascii(body.Name()), "Body");
  EXPECT_EQ(body.GetStreamContext(), reinterpret_cast<std::intptr_t>(read.get()));
  ASSERT_TRUE(body.HasParent());
  EXPECT_EQ(body.Parent().Get(), &normal);
  // Body assigns only its first-line indent of 12. The justification of 2, the kinsoku set and the
  // moji-kumi table checked next therefore come from Normal.
  EXPECT_EQ(body.features.AssignedCount(), 1);
  EXPECT_FLOAT_EQ(body.GetFirstLineIndent(), 12.0f);
  EXPECT_EQ(body.GetJustification(), 2);
  // Comparing pointers shows that the sheet refers to the very entry in the document's set and not
  // to an equal copy.
  EXPECT_EQ(body.GetKinsoku().Get(), read->KinsokuSet().Entries()[0].resource.Get());
  EXPECT_EQ(body.GetMojiKumiTable().Get(), read->MojiKumiTableSet().Entries()[0].resource.Get());
  ASSERT_EQ(read->ParagraphSheetSet().Handles().Length(), 2);
  // Body is entry 1 but first among the handles: the display order is kept apart from the order of
  // the entries, and parents do not have to come first in it.
  EXPECT_EQ(read->ParagraphSheetSet().Handles()[0].Get(), &body);

  // Built through the operations: the same features, set by set.
  auto built = NewResources();
  const ConstAutoResource<JapaneseWordBreaks> kinsoku =
      built->KinsokuSet().Add(built->KinsokuSet().Factory()->Create(), false);
  const ConstAutoResource<MojiKumiTable> table =
      built->MojiKumiTableSet().Add(built->MojiKumiTableSet().Factory()->Create(), false);
  const ConstAutoResource<ParagraphSheet> root = AddSheet(*built, "Normal", ParagraphSheet::Handle());
  const ConstAutoResource<ParagraphSheet> child = AddSheet(*built, "Body", root);
  Write(root)->features.Justification.Set(2);
  Write(root)->features.Kinsoku.Set(kinsoku);
  Write(root)->features.MojiKumiTable.Set(table);
  Write(child)->features.FirstLineIndent.Set(12.0f);
  // Sheets are paired by position, so Normal must be added before Body above. The built root had
  // three features set and the child one, and the sheets read from the fixture must have the same
  // counts.
  for (std::int32_t i = 0; i < 2; ++i) {
    const ParagraphSheet& a = *sheets[i].resource;
    const ParagraphSheet& b = *built->ParagraphSheetSet().Entries()[i].resource;
    EXPECT_EQ(Ascii(a.Name()), Ascii(b.Name()));
    EXPECT_EQ(a.features.AssignedCount(), b.features.AssignedCount()) << i;
    EXPECT_EQ(a.HasParent(), b.HasParent());
  }
}

// The repair, per kind: which sheets it considers, and what a replacement
// or its absence leaves on a root and on a child.
struct RepairCase {
  const char* kind;
  // Tells whether a sheet that holds the old resource as its value, with the assigned flag off, is
  // repaired too.
  bool unassignedEqualIsRepaired;
};

class RepairTest : public ::testing::TestWithParam<RepairCase> {
protected:
  void SetUp() override {
    r = NewResources();
    root = AddSheet(*r, "Root", ParagraphSheet::Handle());
    child = AddSheet(*r, "Child", root);
    quiet = AddSheet(*r, "Quiet", root);
    // Position 99 lies past the end of a list of at most three sheets, so the call has to cope
    // with a position out of range.
    for (const auto* s : {&root, &child, &quiet}) r->ParagraphSheetSet().PlaceInDisplayList(*s, 99);
  }
  // Adds two resources of the case's kind; names the first on root and
  // child (assigned) and leaves it on quiet unassigned.
  void Prepare() {
    // Made a std::string so that == compares text and not pointers. A new kind needs a branch of
    // its own, because the last else takes every other name as ListStyle.
    const std::string kind = GetParam().kind;
    if (kind == "Kinsoku") {
      Fill(r->KinsokuSet(), &ParagraphSheet::Features::Kinsoku);
    } else if (kind == "MojiKumiTable") {
      Fill(r->MojiKumiTableSet(), &ParagraphSheet::Features::MojiKumiTable);
    } else {
      Fill(r->ListStyleSet(), &ParagraphSheet::Features::ListStyle);
    }
  }
  // The member pointer lets one body serve all three kinds. On quiet only the value is written,
  // not through Set(), so the assigned flag stays off while the value equals the old resource.
  template <class T>
  void Fill(TXK::ResourceSet<T>& set, TXK::Assigned<ConstAutoResource<T>> ParagraphSheet::Features::*member) {
    const ConstAutoResource<T> old = set.Add(set.Factory()->Create(), false);
    const ConstAutoResource<T> next = set.Add(set.Factory()->Create(), false);
    (Write(root)->features.*member).Set(old);
    (Write(child)->features.*member).Set(old);
    (Write(quiet)->features.*member).value = old;
    // The closure keeps the type T out of the test bodies. It holds the set by reference, so it
    // may run only while r lives. Its results are appended, so it should run once per test: a
    // second call would leave six results where three are expected.
    replace = [&set, old, next, member, this](bool withNext) {
      set.NotifyReplaced(const_cast<T*>(old.Get()), withNext ? const_cast<T*>(next.Get()) : nullptr);
      for (const auto* s : {&root, &child, &quiet}) {
        const auto& f = s->Get()->features.*member;
        assigned.push_back(f.assigned);
        holdsNext.push_back(f.value.IsSet() && f.value.Get() == next.Get());
        holdsOld.push_back(f.value.IsSet() && f.value.Get() == old.Get());
      }
    };
  }

  // Declared first and so destroyed last: the sheet handles and the handles captured in replace
  // are released while the resources still exist.
  std::unique_ptr<TXK::DocumentResources> r;
  ConstAutoResource<ParagraphSheet> root, child, quiet;
  std::function<void(bool)> replace;
  // One element per sheet, in the order root, child, quiet.
  std::vector<bool> assigned, holdsNext, holdsOld;
};

TEST_P(RepairTest, AReplacementGoesToEverySheetThatNamedTheOld) {
  Prepare();
  replace(true);
  // For ListStyle quiet ends up assigned and holding the new resource, so all three results are
  // true. For Kinsoku and MojiKumiTable it stays unassigned and keeps the old value, giving true,
  // true, false.
  const bool q = GetParam().unassignedEqualIsRepaired;
  EXPECT_EQ(assigned, (std::vector<bool>{true, true, q}));
  EXPECT_EQ(holdsNext, (std::vector<bool>{true, true, q}));
  EXPECT_EQ(holdsOld, (std::vector<bool>{false, false, !q}));
}

// The Normal paragraph sheet names none of these kinds, so a root and a
// child both end unassigned; the child then inherits nothing either.
TEST_P(RepairTest, NoReplacementLeavesTheSheetsInheriting) {
  Prepare();
  replace(false);
  const bool q = GetParam().unassignedEqualIsRepaired;
  EXPECT_EQ(assigned, (std::vector<bool>{false, false, false}));
  // For the two kinds that skip unassigned sheets, quiet still holds the old value here, with its
  // flag off. For ListStyle that value is cleared as well.
  EXPECT_EQ(holdsOld, (std::vector<bool>{false, false, !q}));
}

// Two tests over three cases make six runs, and the lambda ends each name with its kind, so a kind
// must be a valid test name.
INSTANTIATE_TEST_SUITE_P(Kinds, RepairTest,
                         ::testing::Values(RepairCase{"Kinsoku", false}, RepairCase{"MojiKumiTable", false},
                                           RepairCase{"ListStyle", true}),
                         [](const auto& info) { return std::string(info.param.kind); });

// The flattener over the engine's kinds hands out a handle of the
// document's set, directly below the root.
TEST(DocumentParagraphSheets, TheFlattenerOverTheEngineKinds) {
  auto r = NewResources();
  const ConstAutoResource<ParagraphSheet> root = AddSheet(*r, "Normal", ParagraphSheet::Handle());
  Write(root)->features = ParagraphSheet::Features::Normal();
  const ConstAutoResource<ParagraphSheet> a = AddSheet(*r, "A", root);
  Write(a)->features.StartIndent.Set(5);
  TXK::AutoPtr<ParagraphSheet> anon = a.Get()->CreateDerived(a);
  anon->features.EndIndent.Set(7);
  // The sheet to flatten is now two levels below the root: it assigns EndIndent 7, its parent A
  // assigns StartIndent 5, and the root holds the Normal features.
  const ConstAutoResource<ParagraphSheet> s = r->ParagraphSheetSet().Add(anon, false);
  const TXK::BasicParagraphSheetFlattener<TXK::ParagraphSheetKinds> flattener;
  ParagraphSheet::Handle flat;
  flattener.Modify(&flat, s);
  ASSERT_TRUE(flat.IsSet());
  ASSERT_TRUE(flat.Get()->HasParent());
  EXPECT_TRUE(flat.Get()->Parent() == root);
  // The two levels are merged into one sheet with both indents. The root's features are not copied
  // into it, or the count would be far above 2; they are still reached through the parent.
  EXPECT_EQ(flat.Get()->features.AssignedCount(), 2);
  EXPECT_FLOAT_EQ(flat.Get()->GetStartIndent(), 5);
  EXPECT_FLOAT_EQ(flat.Get()->GetEndIndent(), 7);
}

}  // namespace
