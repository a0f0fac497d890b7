// Fonts as document resources: the font factory, fonts and composite fonts
// read into a document's font set and resolved through its retriever, their
// keys, the styled variant, components and the composite-font conflict
// resolution.
#include "TestFontRetriever.h"

#include "RecordingStream.h"
#include "TXKCompositeFont.h"
#include "TXKException.h"
#include "TXKFontFactory.h"
#include "TestFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using txktest::Ascii;
using txktest::FontObjectTest;

TXK::Array<unsigned short> Units(const std::u16string& s) {
  TXK::Array<unsigned short> a;
  for (char16_t c : s) a.Append(static_cast<unsigned short>(c));
  return a;
}

// The root of a reading fixture: the document's classes, then its fonts.
struct DocumentFonts : TXKAlloc::Object, TXK::MStreamable {
  explicit DocumentFonts(TXK::DocumentResources& r) : resources(r) {}
  void Stream(TXK::Stream& stream) override {
    stream.StreamObject(&resources.CompositeFontClassSet(), TXK::StreamKey{"Classes", 0, 2});
    stream.StreamObject(&resources.FontSet(), TXK::StreamKey{"Fonts", 1, 2});
  }
  TXK::DocumentResources& resources;
};

const TXK::VirtualFont& FontAt(TXK::DocumentResources& r, std::int32_t i) { return *r.FontSet().Entries()[i].resource; }

// The two tags make empty fonts of their class; any other tag is a
// malformed stream (line 71). Copies go through the font's own Clone.
TEST(FontFactory, MakesFontsByTag) {
  TXK::FontFactory factory;
  EXPECT_TRUE(factory.IsCreatedFromStreamTag());
  EXPECT_FALSE(factory.Create());
  const TXK::AutoPtr<TXK::VirtualFont> plain = factory.CreateFromStreamTag(u"TypewellFont");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->IsCompositeFont());
  EXPECT_TRUE(plain->GetFontDict().IsEmpty());
  EXPECT_EQ(plain->GetFontName().Length(), 0);
  const TXK::AutoPtr<TXK::VirtualFont> composite = factory.CreateFromStreamTag(u"CompositeFont");
  ASSERT_TRUE(composite);
  EXPECT_TRUE(composite->IsCompositeFont());
  EXPECT_EQ(std::string(composite->GetTag()), "CompositeFont");
  EXPECT_EQ(dynamic_cast<TXK::CompositeFont&>(*composite).GetComponentCount(), 0);
  const TXK::AutoPtr<TXK::VirtualFont> copy = factory.CreateCopy(*composite);
  EXPECT_TRUE(copy->IsCompositeFont());
  for (const char16_t* tag : {u"Font", u"typewellFont", u""}) {
    try {
      factory.CreateFromStreamTag(tag);
      ADD_FAILURE();
    } catch (const TXK::ParsingException& e) {
      EXPECT_EQ(e.File(), "TXKFontFactory");
      EXPECT_EQ(e.Line(), 71);
    }
  }
}

// Keys with their ordinals.
TEST(FontKeys, PlainAndCompositeFonts) {
  TXK::TypewellFont plain;
  txktest::RecordingStream writer(0);
  plain.Stream(writer);
  EXPECT_EQ(writer.Operations(), "Object:Identifier");
  EXPECT_EQ(writer.calls[0].id, 0);

  TXK::CompositeFont composite;
  txktest::RecordingStream all(0);
  composite.Stream(all);
  EXPECT_EQ(all.Operations(), "Object:Identifier Object:VQMName Object:Data");
  EXPECT_EQ(all.calls[1].id, 5);
  EXPECT_EQ(all.calls[2].id, 6);
  txktest::RecordingStream data(0);
  composite.Data().Stream(data);
  EXPECT_EQ(data.Operations(),
            "String:EnglishName String:StyleName String:NativeName Bool:GlyphSubstitute ObjectContainer:Components");
  for (std::int32_t i = 0; i < 5; ++i) EXPECT_EQ(data.calls[size_t(i)].id, i);
  TXK::DocumentResources document(TXK::CreateUndoContext(), TXK::AutoPtr<TXK::MYWFontDictRetriever>());
  TXK::CompositeFontComponent component;
  txktest::RecordingStream keys(0);
  keys.resources = &document;
  component.Stream(keys);
  EXPECT_EQ(keys.Operations(),
            "RealWithDefault:Size RealWithDefault:Baseline RealWithDefault:HScale RealWithDefault:VScale "
            "BoolWithDefault:Center Resource:Font Resource:CharacterClass");
  for (std::int32_t i = 0; i < 7; ++i) EXPECT_EQ(keys.calls[size_t(i)].id, i);
}

// A document's fonts read into its font set, each resolved through the
// retriever: the variable font gets the default design vector unless one
// was stored; the composite font takes its dictionary from the retriever's
// composite operation and its components bind to the entries read before.
TEST_F(FontObjectTest, ReadIntoTheFontSet) {
  DocumentFonts root(*resources);
  txktest::ReadFixtureInto(root, "document_fonts.txt", resources.get());
  ASSERT_EQ(resources->FontSet().Entries().Length(), 5);
  ASSERT_EQ(resources->CompositeFontClassSet().Entries().Length(), 2);
  EXPECT_EQ(retriever->findCalls, 4);
  EXPECT_EQ(retriever->compositeCalls, 1);
  for (std::int32_t i = 0; i < 5; ++i) EXPECT_FALSE(FontAt(*resources, i).GetFontDict().IsEmpty()) << i;

  const auto& sans = dynamic_cast<const TXK::TypewellFont&>(FontAt(*resources, 0));
  EXPECT_EQ(Ascii(sans.GetFontName()), "FixtureSans-Regular");
  EXPECT_EQ(sans.Identifier().mmAxis.Length(), 0);
  const auto& filled = dynamic_cast<const TXK::TypewellFont&>(FontAt(*resources, 1));
  ASSERT_EQ(filled.Identifier().mmAxis.Length(), 1);
  EXPECT_EQ(filled.Identifier().mmAxis[0], 400 * 65536);
  const auto& stored = dynamic_cast<const TXK::TypewellFont&>(FontAt(*resources, 2));
  ASSERT_EQ(stored.Identifier().mmAxis.Length(), 1);
  EXPECT_EQ(stored.Identifier().mmAxis[0], 300 * 65536);
  EXPECT_EQ(FontAt(*resources, 3).GetScript(), 1);

  const auto& mixed = dynamic_cast<const TXK::CompositeFont&>(FontAt(*resources, 4));
  EXPECT_EQ(Ascii(mixed.CompositeIdentifier().psName), "FixtureMincho-Regular");
  EXPECT_EQ(Ascii(mixed.Data().englishName), "Mixed");
  EXPECT_TRUE(mixed.Data().glyphSubstitute);
  EXPECT_FALSE(mixed.IsModified());
  ASSERT_EQ(mixed.GetComponentCount(), 2);
  const TXK::CompositeFontComponent& first = mixed.GetComponent(0);
  EXPECT_EQ(first.GetSize(), 100);  // read without Size, HScale and VScale
  EXPECT_EQ(first.GetHScale(), 100);
  EXPECT_EQ(first.GetVScale(), 100);
  EXPECT_FALSE(first.IsCentered());
  EXPECT_EQ(first.GetTypewellFont(), &sans);
  EXPECT_EQ(first.GetCharacterClass().Get()->GetType(), 2);
  const TXK::CompositeFontComponent& second = mixed.GetComponent(1);
  EXPECT_EQ(second.GetSize(), 80);
  EXPECT_EQ(second.baseline, 2);
  EXPECT_EQ(second.GetHScale(), 90);
  EXPECT_EQ(second.GetVScale(), 110);
  EXPECT_TRUE(second.IsCentered());
  EXPECT_EQ(second.GetCharacterClass().Get()->GetType(), 1);
  // Kana is the later component's, everything else the first's.
  EXPECT_EQ(mixed.FindComponent(0x3042), 1);
  EXPECT_EQ(mixed.FindComponent('A'), 0);
  // The top of a character comes from its component's font.
  EXPECT_NEAR(mixed.GetGlyphTop(0x3042, TXK::FontEngineHandle(), -1), 0.5f, 1e-5);
  EXPECT_NEAR(mixed.GetGlyphTop('A', TXK::FontEngineHandle(), -1), 0.7f, 1e-5);
}

// The styled variant comes from the retriever's styled operation and is the
// font set's entry for it, the same entry on a second call; a font that is
// itself synthetic uses its own dictionary.
TEST_F(FontObjectTest, StyledFont) {
  const TXK::ConstAutoResource<TXK::VirtualFont> regular =
      resources->FindOrAddFont(txktest::FindDict("FixtureSans-Regular"), TXK::Array<TXK::Real>());
  EXPECT_EQ(resources->FontSet().Entries().Length(), 1);
  const TXK::ConstAutoResource<TXK::VirtualFont> bold = regular.Get()->GetStyledFont(2, resources.get());
  ASSERT_TRUE(bold.IsSet());
  EXPECT_EQ(retriever->styledCalls, 1);
  EXPECT_EQ(bold.Get()->GetSyntheticStyle(), 2);
  EXPECT_EQ(Ascii(bold.Get()->GetFontName()), "FixtureSans-Regular");
  EXPECT_TRUE(bold.Get()->HasFontStatusTwo());
  EXPECT_EQ(resources->FontSet().Entries().Length(), 2);
  const TXK::ConstAutoResource<TXK::VirtualFont> again = regular.Get()->GetStyledFont(2, resources.get());
  EXPECT_EQ(retriever->styledCalls, 2);
  EXPECT_TRUE(again == bold);
  EXPECT_EQ(resources->FontSet().Entries().Length(), 2);
  const TXK::ConstAutoResource<TXK::VirtualFont> itself = bold.Get()->GetStyledFont(1, resources.get());
  EXPECT_EQ(retriever->styledCalls, 2);
  EXPECT_TRUE(itself == bold);
}

TXK::CompositeFontComponent Component(const TXK::ConstAutoResource<TXK::CompositeFontClass>& cls) {
  TXK::CompositeFontComponent c;
  c.characterClass = cls;
  return c;
}

// The last matching component wins, in both orders; no components gives -1
// and no kerning; a component without a class cannot be searched.
TEST_F(FontObjectTest, FindComponent) {
  auto& classes = resources->CompositeFontClassSet();
  const auto kanji = classes.Add(txktest::CompositeClass(1, 0x4E00, 0x9FFF), false);
  const auto all = classes.Add(txktest::CompositeClass(2, 0x0000, 0xFFFF), false);
  TXK::CompositeFont ab, ba, none;
  ab.Data().components.Append(Component(kanji));
  ab.Data().components.Append(Component(all));
  ba.Data().components.Append(Component(all));
  ba.Data().components.Append(Component(kanji));
  EXPECT_EQ(ab.FindComponent(0x4E00), 1);
  EXPECT_EQ(ba.FindComponent(0x4E00), 1);
  EXPECT_EQ(ba.FindComponent('A'), 0);
  for (unsigned short code : {0x0000, 0x4E00, 0xFFFF}) EXPECT_EQ(none.FindComponent(code), -1);
  TXK::Point<TXK::Real> kern{3, 4};
  none.GetKerning(kern, 1, 2, none, 1, 0, 1);
  EXPECT_EQ(kern.x, 0);
  EXPECT_EQ(kern.y, 0);
  EXPECT_EQ(none.GetGlyphTop(0x4E00, TXK::FontEngineHandle(), 0.25f), 0.25f);
  TXK::CompositeFont empty;
  empty.Data().components.Append(TXK::CompositeFontComponent());
  EXPECT_THROW(empty.FindComponent('A'), TXK::BadPointerException);
}

// Equality of composite data: names and components, not GlyphSubstitute;
// slot 10 compares that data (and the dictionaries when both have one).
TEST_F(FontObjectTest, CompositeEquality) {
  const auto kana = resources->CompositeFontClassSet().Add(txktest::CompositeClass(1, 0x3040, 0x309F), false);
  const auto font = resources->FindOrAddFont(txktest::FindDict("FixtureMincho-Regular"), TXK::Array<TXK::Real>());
  TXK::CompositeFont a, b;
  for (TXK::CompositeFont* f : {&a, &b}) {
    f->Data().englishName = Units(u"Mixed");
    TXK::CompositeFontComponent c = Component(kana);
    c.font = font;
    f->Data().components.Append(c);
  }
  b.Data().glyphSubstitute = true;
  EXPECT_TRUE(a.Data() == b.Data());
  EXPECT_TRUE(a.HasName(b));
  b.Data().components[0].size = 100.004f;
  EXPECT_TRUE(a.HasName(b));
  b.Data().components[0].size = 101;
  EXPECT_FALSE(a.HasName(b));
  EXPECT_FALSE(a.HasName(TXK::TypewellFont()));
  TXK::CompositeFont named;
  named.SetName(TXK::CompositeFontIdentifier());
  EXPECT_TRUE(named.IsModified());
}

// With the system's callback the target wins: the source's composite font of
// the same name ends holding the target's content.
TEST_F(FontObjectTest, ConflictResolutionWithTheSystemsCallback) {
  TXK::DocumentResources target(TXK::CreateUndoContext(),
                                TXK::AutoPtr<TXK::MYWFontDictRetriever>(new txktest::StandInRetriever()));
  auto make = [](TXK::DocumentResources& r, const std::u16string& english, TXK::Real size) {
    const auto cls = r.CompositeFontClassSet().Add(txktest::CompositeClass(1, 0x3040, 0x309F), false);
    TXK::AutoPtr<TXK::CompositeFont> font(new TXK::CompositeFont());
    font->CompositeIdentifier().psName = Units(u"Mixed");
    font->Data().englishName = Units(english);
    TXK::CompositeFontComponent c = Component(cls);
    c.size = size;
    font->Data().components.Append(c);
    return r.FontSet().Add(TXK::AutoPtr<TXK::VirtualFont>(font), false);
  };
  const auto mine = make(*resources, u"Source", 80);
  const auto theirs = make(target, u"Target", 120);
  TXK::CompositeFontConflictResolver resolver(resources.get(),
                                              TXK::AutoPtr<TXK::MCompositeFontConflictResolverCallback>(
                                                  new TXK::TXKCompositeFontConflictResolverCallback(&target)));
  EXPECT_TRUE(resolver.FindConflict(resources.get()).IsSet());
  resolver.ResolveConflicts(true);
  EXPECT_FALSE(resolver.FindConflict(resources.get()).IsSet());
  const auto& source = dynamic_cast<const TXK::CompositeFont&>(*mine.Get());
  EXPECT_EQ(Ascii(source.Data().englishName), "Target");
  EXPECT_EQ(source.GetComponent(0).GetSize(), 120);
  EXPECT_TRUE(source.GetComponent(0).GetCharacterClass().IsFromSet(&resources->CompositeFontClassSet()));
  EXPECT_EQ(Ascii(dynamic_cast<const TXK::CompositeFont&>(*theirs.Get()).Data().englishName), "Target");
}

}  // namespace
