// The document resources over the font-engine stand-in: the sets by type,
// finding and adding fonts and sheets, receivers by run-time type, the
// conflict resolver installed on the retriever, and the repair of sheets
// when a font is replaced.
#include "FontEngineFixture.h"
#include "TestFixtures.h"

#include "TXKCompositeFont.h"
#include "TXKDocumentResources.h"
#include "TXKStyleSheet.h"
#include "TXKUndoContext.h"
#include "TXKYWFontDictRetriever.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using TXK::ConstAutoResource;
using TXK::FontEngineHandle;
using TXK::StyleSheet;
using TXK::VirtualFont;

// The source of the resources: the stand-in's dictionary of one font as
// every script's default.
class FixtureSource : public TXK::DocumentResourcesSource {
public:
  explicit FixtureSource(const FontEngineHandle& dict) : dict_(dict) {}
  // The script number is ignored, so the Normal sheet's default font is the same dictionary
  // whichever script is asked for.
  void DefaultFontDictForScript(FontEngineHandle& out, std::int32_t) override { out = dict_; }

private:
  FontEngineHandle dict_;
};

class DocumentResourcesTest : public FontEngineTest {
protected:
  // The order matters: the retriever works on the engine's set, Find needs the retriever, and the
  // resources take both the retriever and the source made from the font found.
  void SetUp() override {
    FontEngineTest::SetUp();
    set.reset(new Kux_T_NMT::CKuxTypewellFontSet(std::uint8_t(1)));
    // The retriever is given the plain pointer from set->Get(), so the set must outlive it.
    retriever = TXK::AutoPtr<TXK::TXKYWFontDictRetriever>(new TXK::TXKYWFontDictRetriever(set->Get()));
    sans = Find("FixtureSans-Regular");
    source = TXK::AutoPtr<TXK::DocumentResourcesSource>(new FixtureSource(sans));
    resources.reset(new TXK::DocumentResources(TXK::CreateUndoContext(),
                                               TXK::AutoPtr<TXK::MYWFontDictRetriever>(retriever), source));
  }
  // Lets go in the reverse order of SetUp, so that no font dictionary, nor the retriever, outlasts
  // the engine set, and the set goes before the engine itself is torn down. The source goes before
  // sans because it holds a copy of that handle.
  void TearDown() override {
    resources.reset();
    source = TXK::AutoPtr<TXK::DocumentResourcesSource>();
    sans = FontEngineHandle();
    retriever = TXK::AutoPtr<TXK::TXKYWFontDictRetriever>();
    set.reset();
    FontEngineTest::TearDown();
  }
  FontEngineHandle Find(const char* name) {
    TXK::TypewellFontIdentifier id;
    for (const char* c = name; *c; ++c) id.name.Append(static_cast<unsigned char>(*c));
    FontEngineHandle out;
    retriever->FindFontDict(out, id, nullptr, true);
    return out;
  }
  // Adds to the fixture's own resources, whose address becomes the stream context. The handle
  // returned may be on an older sheet, so tests compare it to learn whether a sheet was added.
  ConstAutoResource<StyleSheet> AddSheet(const char* name, const StyleSheet::Handle& parent) {
    return resources->AddStyleSheet(TXK::AutoPtr<StyleSheet>(
        new StyleSheet(TXK::AutoPtr<TXK::UndoContext>(), reinterpret_cast<std::intptr_t>(resources.get()),
                       TXK::UTF16FromBytes(name), parent)));
  }

  std::unique_ptr<Kux_T_NMT::CKuxTypewellFontSet> set;
  TXK::AutoPtr<TXK::TXKYWFontDictRetriever> retriever;
  FontEngineHandle sans;
  TXK::AutoPtr<TXK::DocumentResourcesSource> source;
  std::unique_ptr<TXK::DocumentResources> resources;
};

TEST_F(DocumentResourcesTest, SetsByTheirExactResourceType) {
  EXPECT_EQ(resources->GetResourceSet(typeid(VirtualFont)), &resources->FontSet());
  EXPECT_EQ(resources->GetResourceSet(typeid(StyleSheet)), &resources->StyleSheetSet());
  EXPECT_EQ(resources->GetResourceSet(typeid(TXK::CompositeFontClass)), &resources->CompositeFontClassSet());
  EXPECT_EQ(resources->GetResourceSet(typeid(TXK::TypewellFont)), nullptr);  // not exactly a resource class
  EXPECT_EQ(resources->GetResourceSet(typeid(int)), nullptr);
  EXPECT_EQ(resources->UndoContext().Get(), resources->StyleSheetSet().GetUndoContext());
}

TEST_F(DocumentResourcesTest, FindOrAddFontGrowsTheSetOnce) {
  // With a count of 0 the array's content plays no part, so this lookup matches the one with an
  // empty Array. With a count of 1 the same array is a design value and names another font.
  const TXK::Real values[1] = {0};
  const ConstAutoResource<VirtualFont> first = resources->FindOrAddFont(sans, TXK::Array<TXK::Real>());
  const ConstAutoResource<VirtualFont> second = resources->FindOrAddFont(sans, values, 0);
  EXPECT_TRUE(first == second);
  EXPECT_EQ(resources->FontSet().Entries().Length(), 1);
  EXPECT_TRUE(resources->FindFont(sans, nullptr, 0) == first);
  // FindFont only looks: a font the engine knows but the set does not hold gives an unset handle.
  EXPECT_FALSE(resources->FindFont(Find("FixtureSans-Bold"), TXK::Array<TXK::Real>()).IsSet());
  EXPECT_FALSE(resources->FindFont(sans, values, 1).IsSet());  // other design values
}

TEST_F(DocumentResourcesTest, CompositeFontsGoLastPlainFontsFirst) {
  const ConstAutoResource<VirtualFont> plain =
      resources->AddFont(TXK::AutoPtr<VirtualFont>(new TXK::TypewellFont(sans, TXK::Array<TXK::Real>())));
  auto* composite = new TXK::CompositeFont();
  // The name is given before the font is added, because AddFont compares names with the entries
  // already in the set.
  composite->CompositeIdentifier().psName = TXK::UTF16FromBytes("Composite-One");
  const ConstAutoResource<VirtualFont> made = resources->AddFont(TXK::AutoPtr<VirtualFont>(composite));
  const ConstAutoResource<VirtualFont> bold = resources->AddFont(
      TXK::AutoPtr<VirtualFont>(new TXK::TypewellFont(Find("FixtureSans-Bold"), TXK::Array<TXK::Real>())));
  // A reference to the live entries, so the length checked at the end also covers the font added
  // after this line.
  const auto& entries = resources->FontSet().Entries();
  ASSERT_EQ(entries.Length(), 3);
  // A plain font goes to the front: the set grows from plain, to plain and composite, to bold,
  // plain and composite. An entry's index is therefore not stable while fonts are being added.
  EXPECT_EQ(entries[0].resource.Get(), bold.Get());
  EXPECT_EQ(entries[1].resource.Get(), plain.Get());
  EXPECT_EQ(entries[2].resource.Get(), made.Get());
  // A font of a name the set holds answers that entry.
  const ConstAutoResource<VirtualFont> again =
      resources->AddFont(TXK::AutoPtr<VirtualFont>(new TXK::TypewellFont(sans, TXK::Array<TXK::Real>())));
  EXPECT_TRUE(again == plain);
  EXPECT_EQ(entries.Length(), 3);
}

TEST_F(DocumentResourcesTest, AddStyleSheetAnswersTheSheetOfTheSameName) {
  // Roots all carry the Normal name, so the named sheets have a parent.
  const ConstAutoResource<StyleSheet> root = AddSheet("Root", StyleSheet::Handle());
  EXPECT_TRUE(AddSheet("AnotherRoot", StyleSheet::Handle()) == root);
  const ConstAutoResource<StyleSheet> a = AddSheet("A", root);
  const ConstAutoResource<StyleSheet> b = AddSheet("B", root);
  EXPECT_TRUE(AddSheet("A", root) == a);
  ASSERT_EQ(resources->StyleSheetSet().Entries().Length(), 3);
  EXPECT_EQ(resources->StyleSheetSet().Entries()[2].resource.Get(), b.Get());  // appended
}

TEST_F(DocumentResourcesTest, TheRetrieverGetsAResolverBoundToTheFirstResources) {
  const TXK::AutoPtr<TXK::MCompositeFontConflictResolverCallback> resolver = retriever->GetConflictResolverCallback();
  ASSERT_TRUE(resolver);
  EXPECT_EQ(resolver->TargetResources(), resources.get());
  // These resources share the retriever and find a resolver already installed. They leave it in
  // place, so it still targets the fixture's resources, which outlive this local object.
  TXK::DocumentResources second(TXK::CreateUndoContext(), TXK::AutoPtr<TXK::MYWFontDictRetriever>(retriever));
  EXPECT_EQ(retriever->GetConflictResolverCallback().Get(), resolver.Get());
}

// Hears style-sheet notices only.
class SheetReceiver : public TXK::MResourceUpdateNotifier<StyleSheet> {
public:
  // Counts the calls and ignores which sheet changed, so a test has to know how many notices it
  // caused.
  void ResourceChanged(StyleSheet*) override { ++changed; }
  int changed = 0;
};

TEST_F(DocumentResourcesTest, ReceiversAreRegisteredWithTheSetsWhoseNoticesTheyTake) {
  SheetReceiver receiver;
  resources->AttachReceiver(&receiver, false);
  // Attaching the same receiver again has no effect: one notice below is counted once. Adding
  // sheet A is not counted either, so the 1 comes from NotifyChanged alone.
  resources->AttachReceiver(&receiver, false);
  const ConstAutoResource<StyleSheet> a = AddSheet("A", StyleSheet::Handle());
  resources->StyleSheetSet().NotifyChanged(const_cast<StyleSheet*>(a.Get()));
  EXPECT_EQ(receiver.changed, 1);
  // One detach is enough even after two attaches, and the count stays at 1 through the next
  // notice.
  resources->DetachReceiver(&receiver);
  resources->StyleSheetSet().NotifyChanged(const_cast<StyleSheet*>(a.Get()));
  EXPECT_EQ(receiver.changed, 1);
}

TEST_F(DocumentResourcesTest, AReplacedFontRepairsRootAndChildSheetsDifferently) {
  // Uses the same dictionary as the source's default, so this entry is the one that the Normal
  // sheet's font resolves to when the root is repaired.
  const ConstAutoResource<VirtualFont> normalFont = resources->FindOrAddFont(sans, TXK::Array<TXK::Real>());
  const ConstAutoResource<VirtualFont> gone =
      resources->FindOrAddFont(Find("FixtureSans-Bold"), TXK::Array<TXK::Real>());
  const ConstAutoResource<StyleSheet> root = AddSheet("Root", StyleSheet::Handle());
  const ConstAutoResource<StyleSheet> child = AddSheet("Child", root);
  const ConstAutoResource<StyleSheet> other = AddSheet("Other", root);
  // Other is left out on purpose: it names no font itself and must come through the replacement
  // untouched.
  for (const ConstAutoResource<StyleSheet>* s : {&root, &child})
    const_cast<StyleSheet*>(s->Get())->features.Font.Set(gone);
  for (const ConstAutoResource<StyleSheet>* s : {&root, &child, &other})
    resources->StyleSheetSet().PlaceInDisplayList(*s, 99);
  SheetReceiver heard;
  resources->AttachReceiver(&heard, true);

  // A null replacement means the font is gone with nothing in its place.
  resources->FontSet().NotifyReplaced(const_cast<VirtualFont*>(gone.Get()), nullptr);
  // The root takes the Normal sheet's font; the child inherits again.
  EXPECT_TRUE(root.Get()->features.Font.assigned);
  EXPECT_TRUE(root.Get()->features.Font.value == normalFont);
  EXPECT_FALSE(child.Get()->features.Font.assigned);
  EXPECT_FALSE(child.Get()->features.Font.value.IsSet());
  // The child has no font of its own any more and reads the one its root has just been given.
  EXPECT_TRUE(child.Get()->GetFont() == normalFont);
  EXPECT_FALSE(other.Get()->features.Font.assigned);
  // One notice each for root and child. Other did not change, so it sends none.
  EXPECT_EQ(heard.changed, 2);

  // A replacement font goes to every sheet that named the old one.
  const_cast<StyleSheet*>(child.Get())->features.Font.Set(gone);
  resources->FontSet().NotifyReplaced(const_cast<VirtualFont*>(gone.Get()), const_cast<VirtualFont*>(normalFont.Get()));
  // The child keeps an assigned font here, although it equals the one it would inherit: with a
  // replacement at hand the value is swapped and the flag is kept.
  EXPECT_TRUE(child.Get()->features.Font.assigned);
  EXPECT_TRUE(child.Get()->features.Font.value == normalFont);
}

// The seam of the sheets and the fonts: the font box of the resolved font
// at the resolved size (FixtureSans-Regular's box is 0.7 em high).
TEST_F(DocumentResourcesTest, FontBoxHeightOfTheResolvedFontAtTheResolvedSize) {
  const ConstAutoResource<VirtualFont> font = resources->FindOrAddFont(sans, TXK::Array<TXK::Real>());
  const ConstAutoResource<StyleSheet> root = AddSheet("Root", StyleSheet::Handle());
  const ConstAutoResource<StyleSheet> sheet = AddSheet("Sheet", root);
  const_cast<StyleSheet*>(root.Get())->features.Font.Set(font);
  const_cast<StyleSheet*>(sheet.Get())->features.FontSize.Set(10);
  // The font comes from the root and the size from the sheet itself: 0.7 em at size 10 is 7.
  EXPECT_NEAR(sheet.Get()->GetFontBoxHeight(), 7.0f, 0.001f);
  StyleSheet::Features record;
  record.FontSize.Set(20);
  // Features passed in as a record take precedence over the sheet's own: 0.7 em at the record's
  // size 20 is 14, though the test set no size on the root.
  EXPECT_NEAR(root.Get()->GetFontBoxHeight(&record), 14.0f, 0.001f);
}

std::string Ascii(const TXK::Array<unsigned short>& units) {
  std::string s;
  for (std::int32_t i = 0; i < units.Length(); ++i) s += char(units[i]);
  return s;
}
// Gives an empty string for an unset handle and for a font that is not a TypewellFont, so sheets
// without a font of their own can be compared by name too.
std::string FontName(const ConstAutoResource<VirtualFont>& font) {
  const auto* typewell = font.IsSet() ? dynamic_cast<const TXK::TypewellFont*>(font.Get()) : nullptr;
  return typewell ? Ascii(typewell->Identifier().name) : std::string();
}

// The hand-written resources read into their sets, beside the same
// resources built through the operations, and a sheet switched into them.
TEST_F(DocumentResourcesTest, AFixtureReadsIntoTheSetsAsTheOperationsBuildThem) {
  // Shares the retriever, through which the fonts being read find their dictionaries, but has no
  // source of default fonts.
  TXK::DocumentResources read(TXK::CreateUndoContext(), TXK::AutoPtr<TXK::MYWFontDictRetriever>(retriever));
  txktest::ReadFixtureInto(read, "document_resources_all.txt", &read);

  ASSERT_EQ(read.CompositeFontClassSet().Entries().Length(), 1);
  EXPECT_EQ(Ascii(read.CompositeFontClassSet().Entries()[0].resource->Name()), "Kana");
  EXPECT_EQ(read.CompositeFontClassSet().Entries()[0].resource->GetType(), 1);

  // Built: the fonts and the sheets through the operations.
  const ConstAutoResource<VirtualFont> regular =
      resources->AddFont(TXK::AutoPtr<VirtualFont>(new TXK::TypewellFont(sans, TXK::Array<TXK::Real>())));
  const ConstAutoResource<VirtualFont> bold = resources->AddFont(
      TXK::AutoPtr<VirtualFont>(new TXK::TypewellFont(Find("FixtureSans-Bold"), TXK::Array<TXK::Real>())));
  const ConstAutoResource<StyleSheet> root = AddSheet("Normal", StyleSheet::Handle());
  const ConstAutoResource<StyleSheet> heading = AddSheet("Heading", root);
  const ConstAutoResource<StyleSheet> anonymous = AddSheet("", heading);
  const_cast<StyleSheet*>(root.Get())->features.Font.Set(regular);
  const_cast<StyleSheet*>(root.Get())->features.FontSize.Set(12);
  const_cast<StyleSheet*>(root.Get())->features.Leading.Set(14);
  const_cast<StyleSheet*>(heading.Get())->features.Font.Set(bold);
  const_cast<StyleSheet*>(heading.Get())->features.FauxBold.Set(true);
  const_cast<StyleSheet*>(anonymous.Get())->features.Tracking.Set(50);
  // Heading is placed at 0 and the root at 1, so the display order is the reverse of their entry
  // order.
  resources->FontSet().PlaceInDisplayList(bold, 0);
  resources->StyleSheetSet().PlaceInDisplayList(heading, 0);
  resources->StyleSheetSet().PlaceInDisplayList(root, 1);

  // Fonts by name, each with its dictionary found through the retriever.
  const auto& readFonts = read.FontSet().Entries();
  ASSERT_EQ(readFonts.Length(), 2);
  for (std::int32_t i = 0; i < 2; ++i) {
    const ConstAutoResource<VirtualFont> mine = read.FontSet().HandleOnEntry(i);
    // Plain fonts are added at the front, so the built set holds bold, regular while the set read
    // holds regular, bold. Index 1 - i pairs them: 0 with 1, and 1 with 0.
    const ConstAutoResource<VirtualFont> theirs = resources->FontSet().HandleOnEntry(1 - i);  // added first-first
    EXPECT_EQ(FontName(mine), FontName(theirs));
    EXPECT_TRUE(mine.Get()->HasSameNameAs(*theirs.Get()));
    EXPECT_FALSE(mine.Get()->GetFontDict().IsEmpty());
  }
  ASSERT_EQ(read.FontSet().Handles().Length(), 1);
  EXPECT_EQ(FontName(read.FontSet().Handles()[0]), "FixtureSans-Bold");

  // Sheets: names, parents by position, features with fonts by name.
  const auto& readSheets = read.StyleSheetSet().Entries();
  const auto& builtSheets = resources->StyleSheetSet().Entries();
  ASSERT_EQ(readSheets.Length(), 3);
  for (std::int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const StyleSheet& a = *readSheets[i].resource;
    const StyleSheet& b = *builtSheets[i].resource;
    EXPECT_EQ(Ascii(a.Name()), Ascii(b.Name()));
    EXPECT_EQ(a.GetStreamContext(), reinterpret_cast<std::intptr_t>(&read));
    EXPECT_EQ(a.HasParent(), b.HasParent());
    if (a.HasParent()) {
      // Parents are compared by entry index because their handles belong to two different sets and
      // could not be equal.
      EXPECT_EQ(a.Parent().EntryIndex(), b.Parent().EntryIndex());
    }
    // Works on copies so that the fonts can be taken out. They are compared by name and flag first
    // and then reset on both sides, since handles into two font sets would make == fail for equal
    // sheets.
    StyleSheet::Features fa = a.features, fb = b.features;
    EXPECT_EQ(FontName(fa.Font.value), FontName(fb.Font.value));
    EXPECT_EQ(fa.Font.assigned, fb.Font.assigned);
    fa.Font = fb.Font = TXK::Assigned<ConstAutoResource<VirtualFont>>();
    EXPECT_TRUE(fa == fb);
  }
  ASSERT_EQ(read.StyleSheetSet().Handles().Length(), 2);
  for (std::int32_t i = 0; i < 2; ++i)
    EXPECT_EQ(read.StyleSheetSet().Handles()[i].EntryIndex(), resources->StyleSheetSet().Handles()[i].EntryIndex());
  const StyleSheet& last = *readSheets[2].resource;
  // The last sheet assigns only its tracking. Size 12 and leading 14 come from the root two levels
  // up, faux bold and the bold font from Heading between them.
  EXPECT_FLOAT_EQ(last.GetFontSize(), 12);
  EXPECT_FLOAT_EQ(last.GetLeading(), 14);
  EXPECT_TRUE(last.GetFauxBold());
  EXPECT_EQ(FontName(last.GetFont()), "FixtureSans-Bold");

  // A copy of the read heading switched into the built resources names
  // their entries.
  const TXK::AutoPtr<StyleSheet> moved = readSheets[1].resource->Clone();
  resources->SwitchResources(*moved);
  EXPECT_TRUE(moved->features.Font.value.IsFromSet(&resources->FontSet()));
  EXPECT_TRUE(moved->features.Font.value == bold);
  EXPECT_TRUE(moved->Parent().IsFromSet(&resources->StyleSheetSet()));
  // Heading sets no size, so the 12 is read through the parent in the built set and shows that the
  // new parent handle works.
  EXPECT_FLOAT_EQ(moved->GetFontSize(), 12);
  // The font was matched with the bold entry already there and not added again, so the set still
  // has two fonts.
  EXPECT_EQ(resources->FontSet().Entries().Length(), 2);
}

}  // namespace
