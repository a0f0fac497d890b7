// Character style sheets: resolution through the chain and the override
// record, the value memos, the sheets' own operations, the modifiers and
// the flattener.
#include "RecordingStream.h"
#include "TestFixtures.h"

#include "TXKDocumentResources.h"
#include "TXKStyleSheet.h"
#include "TXKTypewellFont.h"
#include "TXKUndoContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Leak checking off for one scope (sanitizer builds).
struct LeaksIgnored {
#if defined(__SANITIZE_ADDRESS__)
  // LeakSanitizer counts these calls per thread, so they have to stay paired; the object does that
  // by lasting exactly one block. In other builds the struct is empty, which is why its variable
  // is marked maybe_unused where it is used.
  LeaksIgnored() { __lsan_disable(); }
  ~LeaksIgnored() { __lsan_enable(); }
#endif
};

using TXK::Real;
using TXK::StyleSheet;
using Features = StyleSheet::Features;
using Handle = StyleSheet::Handle;

// The fixture keeps one document per test; googletest builds a new fixture object for every test,
// so no sheet or font carries over through it.
class StyleSheetTest : public ::testing::Test {
protected:
  // Value caching and the counting flag are shared by the whole process. Resetting them here
  // covers a test that leaves early through a failed ASSERT, and it runs before the fixture's
  // members are destroyed, so the resources are released with counting on again.
  void TearDown() override {
    StyleSheet::SetValueCaching(false);
    *TXK::gCountingSuspended = 0;
  }
  // The address of the document's resources doubles as the stream context. Sheets made by the
  // helpers here share it, which SetParent requires.
  std::intptr_t Context() { return reinterpret_cast<std::intptr_t>(&resources); }

  // The setter runs before the sheet enters the document's set, while there is still a plain
  // non-const pointer to it. Without a setter the sheet assigns nothing and answers purely from
  // its parents, the record or the defaults.
  Handle Add(const char* name, const Handle& parent, const std::function<void(Features&)>& set = nullptr) {
    auto* sheet = new StyleSheet(TXK::AutoPtr<TXK::UndoContext>(), Context(), TXK::UTF16FromBytes(name), parent);
    if (set) set(sheet->features);
    return resources.StyleSheetSet().Add(TXK::AutoPtr<StyleSheet>(sheet), false);
  }
  // Unlike a bare root from Add, a Normal sheet starts with every feature assigned, so collecting
  // over a chain that ends in it gives the full feature count.
  Handle AddNormal() {
    return resources.StyleSheetSet().Add(
        TXK::AutoPtr<StyleSheet>(
            new TXK::NormalStyleSheet(&resources, TXK::UTF16FromBytes("Normal"), TXK::AutoPtr<TXK::UndoContext>())),
        false);
  }
  // Handles hand out const sheets. Writing through this cast changes a feature behind the memo's
  // back, which is what the caching tests rely on.
  static StyleSheet* Writable(const Handle& h) { return const_cast<StyleSheet*>(h.Get()); }

  // The sheets' context is this object's address, so it must stay in place for as long as the
  // sheets are used.
  TXK::DocumentResources resources{TXK::CreateUndoContext(), TXK::AutoPtr<TXK::MYWFontDictRetriever>()};
};

// ---- resolution ------------------------------------------------------------------

TEST_F(StyleSheetTest, SourcesInOrderSheetParentsRecordRootDefaults) {
  // An empty optional leaves the feature unassigned at that level; for the record it means that no
  // record is passed at all.
  struct Case {
    const char* what;
    std::optional<Real> sheet, parent, root, record;
    Real expected;
  };
  // Together the rows fix the order: the sheet, its parents below the root, the record, the root,
  // then the Normal defaults. With parent 11, root 14 and record 20 the answer is 11; take the
  // parent's value away and it is 20, not 14.
  const std::vector<Case> cases = {
      {"the sheet beats the record", 10, {}, {}, 20, 10},   {"the record beats the root", {}, {}, 14, 20, 20},
      {"the root without record", {}, {}, 14, {}, 14},      {"a parent beats the record", {}, 11, 14, 20, 11},
      {"the nearest sheet wins", 10, 11, 14, 20, 10},       {"a fresh Normal sheet at the end", {}, {}, {}, {}, 12},
      {"the record over the defaults", {}, {}, {}, 20, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The inner lambda copies the optional, because it is called after this one has returned and
    // its parameter is gone.
    const auto fontSize = [](std::optional<Real> v) {
      return [v](Features& f) {
        if (v) f.FontSize.Set(*v);
      };
    };
    // Built from the root down, since each sheet needs its parent's handle when it is constructed.
    const Handle root = Add("Root", Handle(), fontSize(c.root));
    const Handle parent = Add("Parent", root, fontSize(c.parent));
    const Handle sheet = Add("Sheet", parent, fontSize(c.sheet));
    Features record;
    if (c.record) record.FontSize.Set(*c.record);
    EXPECT_FLOAT_EQ(sheet.Get()->GetFontSize(c.record ? &record : nullptr), c.expected);
  }
  // A root asked itself takes the record first.
  const Handle root = Add("Root", Handle(), [](Features& f) { f.FontSize.Set(5); });
  Features record;
  record.FontSize.Set(20);
  // The root's own 5 loses to 20: the record comes before the root even when no child sheet lies
  // in between.
  EXPECT_FLOAT_EQ(root.Get()->GetFontSize(&record), 20);
}

TEST_F(StyleSheetTest, ARootThatIsNotNormalAnswersTheNormalDefaults) {
  // This root assigns nothing and no Normal sheet is added to the document, so each answer below
  // has to come from the built-in Normal defaults.
  const Handle root = Add("Plain", Handle());
  const StyleSheet& s = *root.Get();
  EXPECT_FLOAT_EQ(s.GetFontSize(), 12.0f);
  // This is the stored leading, returned as it is although auto leading is on; only
  // GetEffectiveLeading computes one from the font size.
  EXPECT_FLOAT_EQ(s.GetLeading(), 27.0f);
  EXPECT_TRUE(s.GetAutoLeading());
  EXPECT_FLOAT_EQ(s.GetLeftAki(), -1.0f);
  EXPECT_EQ(s.GetWariChuJustification(), 7);
  EXPECT_EQ(s.GetDiacVPos(), 4);
  EXPECT_EQ(s.GetBaselineDirection(), 2);
  EXPECT_FLOAT_EQ(s.GetDashedUnderlineGapLength(), 3.0f);
  // The flag true marks the number as a scale; with false it is a size.
  EXPECT_TRUE(s.GetWariChuSubLineAmount() == TXK::WariChuSubLineAmount(0.5f, true));
  EXPECT_TRUE(s.GetFillColor());
  EXPECT_TRUE(s.GetBlend());
  EXPECT_EQ(s.GetLineDashArray().Length(), 0);
}

TEST_F(StyleSheetTest, ANormalRootLeavingAFeatureUnassignedAnswersTheNeutralValue) {
  // A Normal root ends the search. What it leaves unassigned is not looked up in a fresh Normal
  // sheet, so the font size here is 0 where a plain root would answer 12.
  const Handle normal = AddNormal();
  // Only the flag is cleared and the stored value stays, so the test also shows that the value of
  // an unassigned feature is not read.
  Writable(normal)->features.FontSize.assigned = false;
  Writable(normal)->features.Font.assigned = false;
  Writable(normal)->features.LineDashArray.assigned = false;
  Writable(normal)->features.FillColor.assigned = false;
  const Handle child = Add("Child", normal);
  EXPECT_FLOAT_EQ(child.Get()->GetFontSize(), 0.0f);
  EXPECT_FALSE(child.Get()->GetFont().IsSet());
  EXPECT_FALSE(child.Get()->GetFillColor());
  // Held by reference, because a copy would have an address of its own and the comparison below
  // would mean nothing.
  const TXK::Array<Real>& dashes = child.Get()->GetLineDashArray();
  EXPECT_EQ(dashes.Length(), 0);
  // One shared empty array: two resolutions give the same reference.
  EXPECT_EQ(&dashes, &Add("Plain", Handle()).Get()->GetLineDashArray());
}

TEST_F(StyleSheetTest, ArraysAreReferencesIntoTheSheetThatAssignsThem) {
  const Handle root = Add("Root", Handle(), [](Features& f) {
    // The array is filled in place instead of through Set, so the assigned flag has to be raised
    // by hand; otherwise the getter would pass this sheet over.
    f.LineDashArray.value.Append(3);
    f.LineDashArray.value.Append(2);
    f.LineDashArray.assigned = true;
  });
  const Handle child = Add("Child", root);
  // Comparing addresses proves that nothing is copied. The reference is therefore good only while
  // the root sheet lives and keeps its array.
  EXPECT_EQ(&child.Get()->GetLineDashArray(), &root.Get()->features.LineDashArray.value);
}

TEST_F(StyleSheetTest, LanguageAbove48AnswersZero) {
  // Pairs of stored and answered values. 48 is the last one let through and 49 becomes 0; there is
  // no lower bound, as -1 comes back unchanged.
  const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {{48, 48}, {49, 0}, {200, 0}, {-1, -1}, {0, 0}};
  for (const auto& [stored, answered] : cases) {
    SCOPED_TRACE(stored);
    const Handle root = Add("Root", Handle());
    // The init-capture makes a plain copy, as C++17 lambdas cannot capture a structured binding
    // directly.
    const Handle sheet = Add("Sheet", root, [language = stored](Features& f) { f.Language.Set(language); });
    EXPECT_EQ(sheet.Get()->GetLanguage(), answered);
    Features record;
    record.Language.Set(stored);
    // The root assigns no language, so this answer comes from the record: the limit applies to the
    // result, whichever source supplied it.
    EXPECT_EQ(root.Get()->GetLanguage(&record), answered);
  }
}

TEST_F(StyleSheetTest, MemoAnswersTheOldValueWhileCachingIsOn) {
  const Handle root = Add("Root", Handle());
  const Handle sheet = Add("Sheet", root, [](Features& f) {
    f.FontSize.Set(10);
    f.DigitSet.Set(1);
  });
  // Switching caching on also drops what the memo holds, even if caching was on already; the
  // second call below depends on that to see 11.
  StyleSheet::SetValueCaching(true);
  EXPECT_FLOAT_EQ(sheet.Get()->GetFontSize(), 10);
  EXPECT_EQ(sheet.Get()->GetDigitSet(), 1);
  // A direct write to a feature does not reach the memo, so the old 10 is still answered for the
  // font size, while the digit set is resolved anew each time.
  Writable(sheet)->features.FontSize.Set(11);
  Writable(sheet)->features.DigitSet.Set(2);
  EXPECT_FLOAT_EQ(sheet.Get()->GetFontSize(), 10);  // memo
  EXPECT_EQ(sheet.Get()->GetDigitSet(), 2);         // no memo
  StyleSheet::SetValueCaching(true);
  EXPECT_FLOAT_EQ(sheet.Get()->GetFontSize(), 11);
  EXPECT_EQ(sheet.Get()->GetDigitSet(), 2);

  // A call without a record and one with an empty record are two entries.
  Features empty;
  // This fills the entry for the call without a record with 11. The next question, with an empty
  // record, must give the new 12, so the record is part of what the memo matches on.
  EXPECT_FLOAT_EQ(sheet.Get()->GetFontSize(), 11);
  Writable(sheet)->features.FontSize.Set(12);
  EXPECT_FLOAT_EQ(sheet.Get()->GetFontSize(&empty), 12);
  // Another sheet asked in between replaces the entry.
  EXPECT_FLOAT_EQ(root.Get()->GetFontSize(), 12);
  // The root's answer has taken the place of the sheet's entry, so 13 is resolved from the
  // features and no older value comes back.
  Writable(sheet)->features.FontSize.Set(13);
  EXPECT_FLOAT_EQ(sheet.Get()->GetFontSize(), 13);

  StyleSheet::SetValueCaching(false);
  // Two values in a row, because an answer wrongly kept from the first round would only show in
  // the second.
  for (Real v : {14.0f, 15.0f}) {
    Writable(sheet)->features.FontSize.Set(v);
    Writable(sheet)->features.DigitSet.Set(std::int32_t(v));
    EXPECT_FLOAT_EQ(sheet.Get()->GetFontSize(), v);
    EXPECT_EQ(sheet.Get()->GetDigitSet(), std::int32_t(v));
  }
}

// A value resolved while caching is off is never answered after caching
// is switched on; once on, the memo answers until the next switch.
TEST_F(StyleSheetTest, ValuesResolvedWhileCachingIsOffAreNotAnsweredOnceItIsOn) {
  // One row for each value type with a memo under test, so that the same sequence of switches can
  // run over real, integer and boolean getters.
  struct Kind {
    const char* what;
    std::function<void(StyleSheet&, int)> set;
    std::function<int(const StyleSheet&, const Features*)> get;
    int (*value)(int);  // what the kind keeps of a number set
  };
  auto same = [](int v) { return v; };
  // A boolean keeps only whether the number is odd, so 2 is expected back as 0 and 3 as 1.
  auto parity = [](int v) { return v % 2; };
  const Kind kinds[] = {
      {"real", [](StyleSheet& s, int v) { s.features.FontSize.Set(Real(v)); },
       [](const StyleSheet& s, const Features* r) { return int(s.GetFontSize(r)); }, same},
      {"int", [](StyleSheet& s, int v) { s.features.Tracking.Set(v); },
       [](const StyleSheet& s, const Features* r) { return s.GetTracking(r); }, same},
      {"bool", [](StyleSheet& s, int v) { s.features.FauxBold.Set(v % 2 != 0); },
       [](const StyleSheet& s, const Features* r) { return s.GetFauxBold(r) ? 1 : 0; }, parity},
  };
  Features empty;
  // Each kind runs once without a record and once with an empty one, since the memo treats the two
  // as different questions.
  for (const Kind& k : kinds)
    for (const Features* record : {static_cast<const Features*>(nullptr), static_cast<const Features*>(&empty)}) {
      SCOPED_TRACE(std::string(k.what) + (record ? " with a record" : ""));
      const Handle sheet = Add("Sheet", Add("Root", Handle()));
      StyleSheet& s = *Writable(sheet);
      StyleSheet::SetValueCaching(false);
      k.set(s, 1);
      EXPECT_EQ(k.get(s, record), k.value(1));
      k.set(s, 2);
      EXPECT_EQ(k.get(s, record), k.value(2));
      StyleSheet::SetValueCaching(true);
      EXPECT_EQ(k.get(s, record), k.value(2));
      k.set(s, 3);
      // The feature already holds 3, yet 2 is answered: the memo was filled after caching went on.
      // For the boolean kind the two differ as well, 1 against 0.
      EXPECT_EQ(k.get(s, record), k.value(2));  // memo
      StyleSheet::SetValueCaching(false);
      EXPECT_EQ(k.get(s, record), k.value(3));
      k.set(s, 5);
      EXPECT_EQ(k.get(s, record), k.value(5));
      StyleSheet::SetValueCaching(true);
      // The feature changes between the switch and the first question. Getting 6 shows that the 5
      // resolved while caching was off did not survive the switch.
      k.set(s, 6);
      EXPECT_EQ(k.get(s, record), k.value(6));
      StyleSheet::SetValueCaching(false);
    }
}

// While counting is suspended the parent link is not followed, and resolution goes straight to the
// steps for a root: the record, the sheet itself, the defaults.
TEST_F(StyleSheetTest, WithCountingSuspendedEverySheetIsARoot) {
  const Handle parent = Add("Parent", Handle(), [](Features& f) { f.FontSize.Set(10); });
  const Handle child = Add("Child", parent);
  Features record;
  record.FontSize.Set(20);
  // The pointer is fetched while counting is still on, so the questions below do not go through
  // the handle.
  const StyleSheet* sheet = child.Get();
  ASSERT_FLOAT_EQ(sheet->GetFontSize(), 10);
  *TXK::gCountingSuspended = 1;
  // The parent's 10 would beat the record in a normal resolution; getting 20 shows that the parent
  // was skipped. Without a record the answer below falls to the default 12.
  EXPECT_FLOAT_EQ(sheet->GetFontSize(&record), 20);
  {
    // Objects made while counting is suspended are never released: the
    // fresh Normal sheet's paints and undo context stay.
    [[maybe_unused]] LeaksIgnored ignored;
    EXPECT_FLOAT_EQ(sheet->GetFontSize(), 12);
  }
  *TXK::gCountingSuspended = 0;
}

TEST_F(StyleSheetTest, DerivedGetters) {
  struct Case {
    const char* what;
    std::function<void(Features&)> set;
    // The scale part wins if present, otherwise size over font size, otherwise 1. For example,
    // size 6 at font size 12 gives 0.5.
    Real subLineScale;
  };
  const std::vector<Case> cases = {
      {"neither part", [](Features& f) { f.WariChuSubLineAmount.Set(TXK::WariChuSubLineAmount()); }, 1.0f},
      {"size over font size",
       [](Features& f) {
         f.WariChuSubLineAmount.Set(TXK::WariChuSubLineAmount(6.0f, false));
         f.FontSize.Set(12);
       },
       0.5f},
      {"scale whatever the size",
       [](Features& f) {
         // The constructor fills only one part, so the size is added separately to have both. At
         // the default font size of 12 the size would give 0.5; the expected 0.7 shows that the
         // scale decides.
         TXK::WariChuSubLineAmount a(0.7f, true);
         a.size.Set(6.0f);
         f.WariChuSubLineAmount.Set(a);
       },
       0.7f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(Add("S", Add("R", Handle()), c.set).Get()->GetWariChuSubLineScale(), c.subLineScale);
  }

  const Handle leading = Add("L", Add("R", Handle()), [](Features& f) {
    f.AutoLeading.Set(true);
    f.FontSize.Set(10);
    f.Leading.Set(30);
  });
  // With auto leading on, the font size times the factor counts, 10 * 1.25 = 12.5, and the stored
  // 30 is ignored. Switched off, the stored value is returned and the factor plays no part.
  EXPECT_FLOAT_EQ(leading.Get()->GetEffectiveLeading(nullptr, 1.25f), 12.5f);
  Writable(leading)->features.AutoLeading.Set(false);
  EXPECT_FLOAT_EQ(leading.Get()->GetEffectiveLeading(nullptr, 1.25f), 30.0f);

  const Handle scaled = Add("S", Add("R", Handle()), [](Features& f) {
    f.FontSize.Set(12);
    f.HorizontalScale.Set(0.5f);
    f.VerticalScale.Set(2.0f);
  });
  // The first element is the horizontal size, 12 * 0.5 = 6, and the second the vertical one, 12 *
  // 2 = 24.
  const TXK::RealPair size = scaled.Get()->GetScaledFontSize(nullptr, 1.0f);
  EXPECT_FLOAT_EQ(size[0], 6.0f);
  EXPECT_FLOAT_EQ(size[1], 24.0f);

  // Three of the seven settings are assigned; the others must be filled in from the Normal
  // defaults, which shows that every field is resolved through the chain.
  const Handle wari = Add("W", Add("R", Handle()), [](Features& f) {
    f.EnableWariChu.Set(true);
    f.WariChuLineCount.Set(3);
    f.WariChuOrphanAmount.Set(4);
  });
  const TXK::WariChuSettings settings = wari.Get()->GetWariChuSettings();
  EXPECT_TRUE(settings.enabled);
  EXPECT_EQ(settings.lineCount, 3);
  EXPECT_EQ(settings.lineGap, 0);
  EXPECT_TRUE(settings.subLineAmount == TXK::WariChuSubLineAmount(0.5f, true));
  EXPECT_EQ(settings.widowAmount, 2);
  EXPECT_EQ(settings.orphanAmount, 4);
  EXPECT_EQ(settings.justification, 7);
}

TEST_F(StyleSheetTest, StreamsNameParentAndFeatures) {
  const Handle root = Add("Root", Handle());
  txktest::RecordingStream writer(1);
  writer.resources = &resources;
  Writable(root)->Stream(writer);
  // ASSERT, because the indexing below would run past the end if fewer calls were recorded.
  ASSERT_EQ(writer.calls.size(), 3u);
  EXPECT_EQ(writer.calls[0].key, "Name");
  EXPECT_EQ(writer.calls[1].operation + ":" + writer.calls[1].key, "Resource:Parent");
  // The parent and the features are written under the numeric ids 5 and 6, the same keys that the
  // reading test has in its text.
  EXPECT_EQ(writer.calls[1].id, 5);
  EXPECT_EQ(writer.calls[2].operation + ":" + writer.calls[2].key, "Object:Features");
  EXPECT_EQ(writer.calls[2].id, 6);
}

TEST_F(StyleSheetTest, ReadsNameParentAndFeaturesIntoTheDocumentsSet) {
  // Added first, so that it is entry 0 of the document's set, the index that the text gives under
  // /5.
  const Handle parent = Add("Parent", Handle());
  // It starts with another name and no parent, so the checks can tell values that were read from
  // values left alone.
  StyleSheet sheet(TXK::AutoPtr<TXK::UndoContext>(), Context(), TXK::UTF16FromBytes("Old"), Handle());
  // The name is UTF-16 in hex: 0042 is the single unit 'B'. Only FontSize appears among the
  // features, hence the count of 1 further down.
  txktest::ReadTextInto(sheet, "<< /Root << /Name <0042> /5 0 /6 << /FontSize 9.0 >> >> >>", &resources);
  EXPECT_TRUE(sheet.Name().Length() == 1 && sheet.Name()[0] == 'B');
  EXPECT_TRUE(sheet.Parent() == parent);
  EXPECT_FLOAT_EQ(sheet.GetFontSize(), 9.0f);
  EXPECT_EQ(sheet.features.AssignedCount(), 1);
}

// ---- the sheet's own operations ---------------------------------------------------

TEST_F(StyleSheetTest, SetParentChecksTheStreamContext) {
  const Handle root = Add("Root", Handle());
  const Handle sheet = Add("Sheet", root);
  // A null handle is accepted and detaches the sheet; the context check concerns real parents
  // only.
  Writable(sheet)->SetParent(Handle());
  EXPECT_FALSE(sheet.Get()->HasParent());
  Writable(sheet)->SetParent(root);

  const Handle stranger = Add("Stranger", Handle());
  // Any context other than the sheet's own will do, and one off is enough; the value is only
  // compared here.
  Writable(stranger)->SetStreamContext(Context() + 1);
  // Caught by hand, as the test looks at the file and line carried by the exception and not only
  // at its type.
  try {
    Writable(sheet)->SetParent(stranger);
    FAIL() << "no exception";
  } catch (const TXK::ProgrammerException& e) {
    EXPECT_EQ(e.File(), "..\\source\\TXKStyleSheet");
    EXPECT_EQ(e.Line(), 1547);
  }
  // The refused parent has not replaced the old one, so the check has to come before the
  // assignment.
  EXPECT_TRUE(sheet.Get()->Parent() == root);
}

TEST_F(StyleSheetTest, EqualityComparesContextParentFeaturesAndNames) {
  const Handle root = Add("Root", Handle());
  const StyleSheet a(TXK::AutoPtr<TXK::UndoContext>(), Context(), TXK::UTF16FromBytes("A"), root);
  // A copy carries over everything that equality looks at; the steps below then change the copy
  // one thing at a time.
  StyleSheet b(a);
  EXPECT_TRUE(a == a);
  EXPECT_TRUE(a == b);
  b.SetName(TXK::UTF16FromBytes("a"));
  EXPECT_FALSE(a == b);  // case counts
  // The name is put back first, so that the next inequality can come only from the font size.
  b.SetName(TXK::UTF16FromBytes("A"));
  b.features.FontSize.Set(3);
  EXPECT_FALSE(a == b);
  b.features.FontSize.assigned = false;
  b.SetParent(Handle());
  EXPECT_FALSE(a == b);

  // The parent is the handle passed in, not the sheet that is asked. The new sheet shares the
  // context but takes neither name nor features, whereas Clone gives an equal sheet.
  const TXK::AutoPtr<StyleSheet> derived = a.CreateDerived(root);
  EXPECT_EQ(derived->Name().Length(), 0);
  EXPECT_TRUE(derived->Parent() == root);
  EXPECT_EQ(derived->GetStreamContext(), Context());
  EXPECT_TRUE(derived->features.IsEmpty());
  EXPECT_TRUE(*a.Clone() == a);
}

TEST_F(StyleSheetTest, CollectingTheFeaturesOfAChain) {
  const Handle normal = AddNormal();
  const Handle a = Add("A", normal, [](Features& f) { f.FontSize.Set(10); });
  const Handle b = Add("B", a, [](Features& f) {
    f.FontSize.Set(12);
    f.FauxBold.Set(true);
  });
  Features all;
  // The nearest assignment wins: 12 from B covers 10 from A. Leading is assigned by neither, so
  // its 27 comes from the Normal root.
  b.Get()->CollectFeatures(all);
  EXPECT_EQ(all.AssignedCount(), Features::kFeatureCount);
  EXPECT_FLOAT_EQ(all.FontSize.value, 12);
  EXPECT_TRUE(all.FauxBold.value);
  EXPECT_FLOAT_EQ(all.Leading.value, 27);

  Features below;
  // The root's features are left out here, so only the two that B assigns remain, with A's font
  // size covered as before.
  b.Get()->CollectFeaturesBelowRoot(below);
  EXPECT_EQ(below.AssignedCount(), 2);
  EXPECT_FLOAT_EQ(below.FontSize.value, 12);
  EXPECT_TRUE(below.FauxBold.value);

  Features ofRoot;
  // A root asked directly is the exception: its own features are collected instead of an empty
  // set.
  normal.Get()->CollectFeaturesBelowRoot(ofRoot);
  EXPECT_EQ(ofRoot.AssignedCount(), Features::kFeatureCount);
}

TEST_F(StyleSheetTest, WariChuSettingsDiffer) {
  struct Case {
    const char* what;
    std::function<void(Features&)> mine, theirs;
    bool differ;
  };
  // Directions 1 and 2 count as equal in this comparison, while 3 differs from 1.
  const auto direction = [](std::int32_t d) { return [d](Features& f) { f.BaselineDirection.Set(d); }; };
  const std::vector<Case> cases = {
      {"directions 1 and 2", direction(1), direction(2), false},
      {"directions 1 and 3", direction(1), direction(3), true},
      {"directions 3 and 3", direction(3), direction(3), false},
      {"line gap", [](Features& f) { f.WariChuLineGap.Set(1); }, [](Features&) {}, true},
      {"sub-line amount", [](Features& f) { f.WariChuSubLineAmount.Set(TXK::WariChuSubLineAmount(0.6f, true)); },
       [](Features&) {}, true},
      {"TCY adjustment", [](Features&) {}, [](Features& f) { f.TCYLeftRightAdjustment.Set(2); }, true},
      {"unrelated feature", [](Features& f) { f.FontSize.Set(40); }, [](Features&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Handle root = Add("R", Handle());
    // Both sheets hang on the same root, so whatever neither of them assigns resolves alike and
    // only the row's setters can make a difference.
    EXPECT_EQ(Add("A", root, c.mine).Get()->WariChuSettingsDiffer(*Add("B", root, c.theirs).Get()), c.differ);
  }
}

// ---- modifiers and the flattener ------------------------------------------------

class ParagraphDefault : public TXK::StyleRunContext {
public:
  // Stands in for a paragraph's default style. The record is borrowed, must outlive the calls that
  // use it, and is null for a run without one.
  const Features* ParagraphDefaultStyle() override { return record; }
  const Features* record = nullptr;
};

TXK::AutoPtr<TXK::VirtualFont> FontNamed(const char* name) {
  auto* font = new TXK::TypewellFont();
  TXK::TypewellFontIdentifier id;
  // Going through unsigned char keeps bytes above 127 from turning negative where char is signed.
  for (const char* c = name; *c; ++c) id.name.Append(static_cast<unsigned char>(*c));
  font->SetName(id);
  return TXK::AutoPtr<TXK::VirtualFont>(font);
}

TEST_F(StyleSheetTest, ModifiersCarryTheirKindCodes) {
  const Handle root = Add("R", Handle());
  const TXK::StyleRefModifier ref(root);
  const TXK::FontReplacementModifier replace{TXK::ConstAutoResource<TXK::VirtualFont>(),
                                             TXK::ConstAutoResource<TXK::VirtualFont>()};
  const TXK::StyleSheetFlattener flattener;
  EXPECT_EQ(ref.KindCode(), 15);
  EXPECT_EQ(flattener.KindCode(), 17);
  EXPECT_EQ(replace.KindCode(), 21);
  // The casts give the list a single element type, the base pointer, through which Value is then
  // called.
  for (const TXK::StyleSheetModifier* m :
       {static_cast<const TXK::StyleSheetModifier*>(&ref), static_cast<const TXK::StyleSheetModifier*>(&replace),
        static_cast<const TXK::StyleSheetModifier*>(&flattener)})
    EXPECT_EQ(m->Value(), 0);

  Handle out;
  // The result is the referenced sheet, whatever sheet is passed in.
  EXPECT_TRUE(*ref.Modify(&out, Add("Other", Handle())) == root);
  // The font replacement's Modify is the base one: empty.
  EXPECT_FALSE(replace.Modify(&out, root)->IsSet());
}

TEST_F(StyleSheetTest, FontReplacementAppliesOnlyWhereTheRunResolvesToTheFromFont) {
  const TXK::ConstAutoResource<TXK::VirtualFont> a = resources.FindOrAddFont(FontNamed("FontA"));
  const TXK::ConstAutoResource<TXK::VirtualFont> b = resources.FindOrAddFont(FontNamed("FontB"));
  const TXK::ConstAutoResource<TXK::VirtualFont> c = resources.FindOrAddFont(FontNamed("FontC"));
  const Handle root = Add("R", Handle(), [&](Features& f) { f.Font.Set(a); });
  const Handle sheet = Add("S", root);
  ParagraphDefault at;
  Handle out;

  const TXK::FontReplacementModifier fromB(b, c);
  // The sheet gets FontA from its root, which is not the from-font FontB, so the sheet comes back
  // as it was.
  EXPECT_TRUE(*fromB.ModifyAt(&out, sheet, at) == sheet);

  // The from-font is compared by name, not by handle.
  const TXK::ConstAutoResource<TXK::VirtualFont> alsoA(FontNamed("FontA"), &resources.FontSet());
  const TXK::FontReplacementModifier fromA(alsoA, c);
  fromA.ModifyAt(&out, sheet, at);
  ASSERT_TRUE(out.IsSet());
  // The replacement does not touch the sheet it was given. It puts a private child below it that
  // assigns only the font, so all other features still resolve through the original.
  EXPECT_TRUE(out.HasPrivateCopy());
  EXPECT_TRUE(out.Get()->Parent() == sheet);
  EXPECT_EQ(out.Get()->features.AssignedCount(), 1);
  EXPECT_TRUE(out.Get()->GetFont() == c);

  // The paragraph's default style is the record: at a root it decides.
  const Handle rootOnly = Add("Root2", Handle());
  Features record;
  record.Font.Set(b);
  // Root2 assigns no font, so the record's FontB decides. It matches the from-font, and the run
  // ends up with FontC.
  at.record = &record;
  fromB.ModifyAt(&out, rootOnly, at);
  EXPECT_TRUE(out.Get()->GetFont() == c);
}

TEST_F(StyleSheetTest, FlatteningKeepsOnlyWhatTheChainBelowTheRootAssigns) {
  const Handle normal = AddNormal();
  const TXK::StyleSheetFlattener flattener;
  Handle out;

  // A root has nothing below it to flatten, so it is its own result.
  EXPECT_TRUE(*flattener.Modify(&out, normal) == normal);

  const Handle emptyA = Add("A", normal);
  // Two levels that assign nothing collapse to the root itself and not to an empty sheet below it.
  EXPECT_TRUE(*flattener.Modify(&out, Add("S", emptyA)) == normal);

  const Handle a = Add("A2", normal, [](Features& f) {
    f.FontSize.Set(10);
    f.Tracking.Set(50);
  });
  const Handle s = Add("S2", a, [](Features& f) { f.FontSize.Set(12); });
  // A2 gives size 10 and tracking 50, S2 gives size 12. The flat sheet keeps 12 and 50 and hangs
  // directly on the root, without a name.
  flattener.Modify(&out, s);
  ASSERT_TRUE(out.IsSet());
  // This refers to the sheet held by the out handle, so that handle must not be reused while the
  // reference is in use; the last step has a handle of its own.
  const StyleSheet& flat = *out.Get();
  EXPECT_TRUE(flat.Parent() == normal);
  EXPECT_EQ(flat.Name().Length(), 0);
  EXPECT_EQ(flat.features.AssignedCount(), 2);
  EXPECT_FLOAT_EQ(flat.features.FontSize.value, 12);
  EXPECT_EQ(flat.features.Tracking.value, 50);

  // An anonymous sheet directly below the root flattens to an equal sheet.
  Handle again;
  EXPECT_TRUE(*flattener.Modify(&again, out)->Get() == flat);
}

}  // namespace
