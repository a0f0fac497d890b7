// The engine's font-dictionary retriever over the font-engine stand-in's
// fixture fonts, and the smart-quote sets.
#include "FontEngineFixture.h"
#include "TestFixtures.h"

#include "TXKDocumentResources.h"
#include "TXKException.h"
#include "TXKTypewellFont.h"
#include "TXKUndoContext.h"
#include "TXKYWFontDictRetriever.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TXK::FontEngineHandle;
using TXK::TypewellFontIdentifier;
using TXK::TXKYWFontDictRetriever;

// Builds an identifier whose name holds one unit per byte. Reading the bytes as unsigned char
// keeps values above 0x7F from turning negative. The default type of -1 asks for no particular
// font type, so a face of either kind counts as an exact match.
TypewellFontIdentifier Id(const std::string& name, std::int32_t type = -1, std::int32_t synthetic = 0,
                          std::int32_t script = 0) {
  TypewellFontIdentifier id;
  for (unsigned char c : name) id.name.Append(c);
  id.type = type;
  id.synthetic = synthetic;
  id.scriptType = script;
  return id;
}

Kux_T_NMT::KuxProc* Dict() { return Kux_T_NMT::GetTypewellFontDictProcs(); }

std::string NameOf(const FontEngineHandle& dict) {
  // Zero-filled, so the name reads as empty if the call writes nothing.
  char buffer[256] = {};
  std::int32_t written = 0;
  Kux_T_NMT::TypewellCall(Dict(), Kux_T_NMT::TypewellFontDict::kGetFontName, dict.Get(), static_cast<void*>(buffer),
                          std::int32_t(256), std::int32_t(0), &written);
  return buffer;
}

std::int32_t IntFact(const FontEngineHandle& dict, std::int32_t method) {
  // Starting at -1 makes the status checks against 0, 1 and 2 fail if the call leaves the value
  // unwritten.
  std::int32_t v = -1;
  Kux_T_NMT::TypewellCall(Dict(), method, dict.Get(), &v);
  return v;
}

// The stand-in over the fixture fonts (and, where a test names them, the
// retriever's own font folders), one font set as the retriever's context.
class RetrieverTest : public FontEngineTest {
protected:
  // The base set-up comes first because the font set is an engine object and needs the started
  // glue. The set in turn must exist before the retriever, which takes it as its context.
  void SetUp() override {
    FontEngineTest::SetUp();
    set.reset(new Kux_T_NMT::CKuxTypewellFontSet(std::uint8_t(1)));
    retriever = TXK::AutoPtr<TXKYWFontDictRetriever>(new TXKYWFontDictRetriever(set->Get()));
  }
  // Undoes SetUp in reverse: the retriever handle goes before the set it was built on, and both go
  // before the base class shuts the glue down.
  void TearDown() override {
    retriever = TXK::AutoPtr<TXKYWFontDictRetriever>();
    set.reset();
    FontEngineTest::TearDown();
  }
  // The base SetUp calls this when it starts the engine, after construction has finished, so a
  // derived fixture picks its folders by assigning dirs in its constructor. A change made in a
  // test body comes too late.
  std::string FontDirs() const override { return dirs; }

  std::string dirs = TXKLIB_FONTS;
  std::unique_ptr<Kux_T_NMT::CKuxTypewellFontSet> set;
  TXK::AutoPtr<TXKYWFontDictRetriever> retriever;
};

class RetrieverWithBoldFaceTest : public RetrieverTest {
protected:
  // The engine takes a colon-separated list, so this keeps the usual fixture fonts and adds the
  // folder with the face named for synthetic bold.
  RetrieverWithBoldFaceTest() { dirs = std::string(TXKLIB_FONTS) + ":" + TXKLIB_TEST_DATA "/synthfonts"; }
};

class RetrieverWithoutFontsTest : public RetrieverTest {
protected:
  // Replaces the usual folder instead of adding to it, which leaves the retriever no font to find
  // or derive from.
  RetrieverWithoutFontsTest() { dirs = TXKLIB_TEST_DATA "/emptyfonts"; }
};

TEST_F(RetrieverTest, FindsByNameAndReportsAFaceFoundOnlyUnderAnotherType) {
  struct Case {
    const char* name;
    std::int32_t type;
    const char* found;
    bool substituted;
  };
  const std::vector<Case> cases = {
      {"FixtureSans-Regular", -1, "FixtureSans-Regular", false},
      {"FixtureSans-Regular", 1, "FixtureSans-Regular", false},  // TrueType
      {"FixtureSans-Regular", 2, "FixtureSans-Regular", true},   // asked as CFF
      {"FixtureCFF-Regular", 2, "FixtureCFF-Regular", false},
      {"FixtureCFF-Regular", 0, "FixtureCFF-Regular", true},  // asked as Type 1
      {"Fixture Sans Bold", 1, "FixtureSans-Bold", false},    // variant 1, the full name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(c.type));
    FontEngineHandle out;
    // Starts as the opposite of the expected answer, so a call that never writes the flag fails
    // the case.
    bool substituted = !c.substituted;
    retriever->FindFontDict(out, Id(c.name, c.type), &substituted, true);
    ASSERT_FALSE(out.IsEmpty());
    EXPECT_EQ(NameOf(out), c.found);
    EXPECT_EQ(substituted, c.substituted);
  }
}

// The flag is true although no dictionary comes back, so a caller has to test the handle, not the
// flag, to learn whether a font was found.
TEST_F(RetrieverTest, WithoutFallbackAnUnknownNameAnswersNothing) {
  FontEngineHandle out;
  bool substituted = false;
  EXPECT_NO_THROW(retriever->FindFontDict(out, Id("NoSuchFont-Regular"), &substituted, true));
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_TRUE(substituted);
}

TEST_F(RetrieverTest, FallbackDerivesADictionaryUnderTheRequestedName) {
  FontEngineHandle out;
  bool substituted = false;
  retriever->FindFontDict(out, Id("NoSuchFont-Regular"), &substituted, false);
  ASSERT_FALSE(out.IsEmpty());
  EXPECT_TRUE(substituted);
  EXPECT_EQ(NameOf(out), "NoSuchFont-Regular");
  EXPECT_EQ(IntFact(out, Kux_T_NMT::TypewellFontDict::kGetFontStatus), 1);  // a substitute
  // The derived dictionary counts as made, unlike a face found in the fonts.
  EXPECT_EQ(retriever->MadeCount(), 1);
}

TEST_F(RetrieverWithoutFontsTest, FallbackWithNothingToDeriveFromRaisesLine219) {
  FontEngineHandle out;
  bool substituted = false;
  try {
    retriever->FindFontDict(out, Id("NoSuchFont-Regular"), &substituted, false);
    // FAIL returns from the test without throwing, so the handler below sees only what the
    // retriever raised.
    FAIL() << "no exception";
  } catch (const TXK::ProgrammerException& e) {
    EXPECT_EQ(e.File(), "..\\source\\TXKYWFontDictRetriever");
    EXPECT_EQ(e.Line(), 219);
  }
  EXPECT_TRUE(out.IsEmpty());
}

// Style 2 is bold. Emboldening the requested face is not a substitution, so the flag is cleared
// from its initial true and the status is 2, where a fallback under another name gives status 1.
TEST_F(RetrieverTest, SyntheticBoldWithoutABoldFaceIsMadeFromThePlainFace) {
  FontEngineHandle out;
  bool substituted = true;
  retriever->FindFontDict(out, Id("FixtureSans-Regular", -1, 2), &substituted, false);
  ASSERT_FALSE(out.IsEmpty());
  EXPECT_FALSE(substituted);
  EXPECT_EQ(IntFact(out, Kux_T_NMT::TypewellFontDict::kGetFontStatus), 2);  // synthetic
  EXPECT_EQ(IntFact(out, Kux_T_NMT::TypewellFontDict::kGetSyntheticStyle) & 2, 2);
  EXPECT_EQ(retriever->MadeCount(), 1);

  // With noFallback the synthetic style is not applied.
  FontEngineHandle plain;
  // The flag pointer may be null when the caller does not need the answer.
  retriever->FindFontDict(plain, Id("FixtureSans-Regular", -1, 2), nullptr, true);
  EXPECT_EQ(IntFact(plain, Kux_T_NMT::TypewellFontDict::kGetFontStatus), 0);
}

// With a face called FixtureSans-Regular-VNKSynthBold available, the request for style 2 returns
// that face itself: its status is 0 and the made count stays at 0.
TEST_F(RetrieverWithBoldFaceTest, SyntheticBoldUsesAFaceNamedForIt) {
  FontEngineHandle out;
  retriever->FindFontDict(out, Id("FixtureSans-Regular", -1, 2), nullptr, false);
  ASSERT_FALSE(out.IsEmpty());
  EXPECT_EQ(NameOf(out), "FixtureSans-Regular-VNKSynthBold");
  EXPECT_EQ(IntFact(out, Kux_T_NMT::TypewellFontDict::kGetFontStatus), 0);
  EXPECT_EQ(retriever->MadeCount(), 0);

  // MakeSyntheticFontDict names the face after the identifier's style.
  FontEngineHandle base;
  retriever->FindFontDict(base, Id("FixtureSans-Regular"), nullptr, true);
  FontEngineHandle made;
  retriever->MakeSyntheticFontDict(made, base, 2, Id("FixtureSans-Regular", -1, 2));
  EXPECT_EQ(NameOf(made), "FixtureSans-Regular-VNKSynthBold");
}

// The style is a pair of bits, 1 for italic and 2 for bold, so 3 gives both. A style outside 0 to
// 3 yields an empty name, not the unchanged base.
TEST(RetrieverNames, SyntheticNames) {
  EXPECT_EQ(TXKYWFontDictRetriever::SyntheticName(0, "Base"), "Base");
  EXPECT_EQ(TXKYWFontDictRetriever::SyntheticName(1, "Base"), "Base-VNKSynthItalic");
  EXPECT_EQ(TXKYWFontDictRetriever::SyntheticName(2, "Base"), "Base-VNKSynthBold");
  EXPECT_EQ(TXKYWFontDictRetriever::SyntheticName(3, "Base"), "Base-VNKSynthBoldItalic");
  EXPECT_EQ(TXKYWFontDictRetriever::SyntheticName(4, "Base"), "");
  EXPECT_EQ(TXKYWFontDictRetriever::SyntheticName(-1, "Base"), "");
}

// The second argument is the script, 0 for Latin and 1 for Japanese. The Latin answer depends on
// font order, so a new fixture font listed ahead of FixtureCFF-Regular would change it.
TEST_F(RetrieverTest, DefaultDictionariesOfLatinAndJapanese) {
  FontEngineHandle latin, japanese;
  retriever->FindDefaultFontDict(latin, 0);
  retriever->FindDefaultFontDict(japanese, 1);
  ASSERT_FALSE(latin.IsEmpty());
  ASSERT_FALSE(japanese.IsEmpty());
  EXPECT_EQ(NameOf(latin), "FixtureCFF-Regular");  // the first font in the stand-in's order
  EXPECT_EQ(NameOf(japanese), "FixtureMincho-Regular");
}

TEST_F(RetrieverTest, AFontIsFoundThroughTheIdentifierItHolds) {
  FontEngineHandle cff;
  retriever->FindFontDict(cff, Id("FixtureCFF-Regular"), nullptr, true);
  const TXK::TypewellFont font(cff, TXK::Array<TXK::Real>());
  FontEngineHandle out;
  bool substituted = true;
  retriever->FindFontDictForFont(out, font, &substituted);
  EXPECT_EQ(NameOf(out), "FixtureCFF-Regular");
  EXPECT_FALSE(substituted);
}

// The seam: a font read into document resources whose retriever is this one
// resolves its dictionary through it.
TEST_F(RetrieverTest, AFontReadIntoDocumentResourcesResolvesThroughTheRetriever) {
  // Declared before the font so that it is destroyed after it, because the font is given the
  // address of these resources below.
  TXK::DocumentResources resources(TXK::CreateUndoContext(), TXK::AutoPtr<TXK::MYWFontDictRetriever>(retriever));
  TXK::TypewellFont font;
  // The name is stored as two-byte units, 0046 0069 for "Fi". Type 0 does not match this CFF face,
  // but the lookup still finds it by name, as in the type 0 case of the first test.
  txktest::ReadTextInto(
      font,
      "<< /Root << /Identifier << /Name <0046006900780074007500720065004300460046002D0052006500670075006C00610072> /Type 0 >> >> >>",
      &resources);
  // The context travels as an integer holding the address of the resources, through which the font
  // reaches the retriever.
  font.SetStreamContext(reinterpret_cast<std::intptr_t>(&resources));
  ASSERT_FALSE(font.GetFontDict().IsEmpty());
  EXPECT_EQ(NameOf(font.GetFontDict()), "FixtureCFF-Regular");
}

TEST_F(RetrieverTest, ConflictResolverHandleIsReplacedAndKeptOnSelfAssignment) {
  EXPECT_FALSE(retriever->GetConflictResolverCallback());
  // A null target is enough here, since the test compares handles and never runs the resolver.
  TXK::AutoPtr<TXK::MCompositeFontConflictResolverCallback> resolver(
      new TXK::TXKCompositeFontConflictResolverCallback(nullptr));
  retriever->SetConflictResolverCallback(resolver);
  EXPECT_EQ(retriever->GetConflictResolverCallback().Get(), resolver.Get());
  // A second handle to the object already held, so the next call sets the resolver to itself.
  const TXK::AutoPtr<TXK::MCompositeFontConflictResolverCallback> same = retriever->GetConflictResolverCallback();
  retriever->SetConflictResolverCallback(same);
  EXPECT_EQ(retriever->GetConflictResolverCallback().Get(), resolver.Get());
}

// A plain TEST, so no fixture starts the engine for it. Without a context the lookup answers with
// an empty handle instead of raising.
TEST(RetrieverContext, ANullContextLeavesTheRetrieverWithoutOne) {
  TXKYWFontDictRetriever none(nullptr);
  EXPECT_TRUE(none.Context().IsEmpty());
  FontEngineHandle out;
  EXPECT_NO_THROW(none.FindFontDict(out, Id("FixtureSans-Regular"), nullptr, true));
  EXPECT_TRUE(out.IsEmpty());
}

TEST(SmartQuoteInfo, AnEmptyDictionaryReadsAsStraightQuotesWithTheLanguageUnchanged) {
  TXK::SmartQuoteInfo info;
  // Every field starts away from its default, which shows which ones a read resets: absent quotes
  // fall back to 0x22 and 0x27, while an absent language keeps its old value.
  info.language = 7;
  info.openDouble = 0x201C;
  info.closeDouble = 0x201D;
  info.openSingle = 0x2018;
  info.closeSingle = 0x2019;
  txktest::ReadTextInto(info, "<< /Root << >> >>");
  EXPECT_EQ(info.language, 7);
  EXPECT_EQ(info.openDouble, 0x22);
  EXPECT_EQ(info.closeDouble, 0x22);
  EXPECT_EQ(info.openSingle, 0x27);
  EXPECT_EQ(info.closeSingle, 0x27);

  // A key may be given by name or by ordinal: /2 sets the closing double quote to 201C. The single
  // quotes are absent and read as 0x27 again.
  txktest::ReadTextInto(info, "<< /Root << /Language 3 /OpenDoubleQuote <201E> /2 <201C> >> >>");
  EXPECT_EQ(info.language, 3);
  EXPECT_EQ(info.openDouble, 0x201E);
  EXPECT_EQ(info.closeDouble, 0x201C);
  EXPECT_EQ(info.openSingle, 0x27);

  TXK::SmartQuoteInfoFactory factory;
  const TXK::AutoPtr<TXK::MStreamable> made = factory.Create();
  // The factory returns the streamable base, so the cast is needed to compare by value with a
  // default object.
  EXPECT_TRUE(*dynamic_cast<TXK::SmartQuoteInfo*>(made.Get()) == TXK::SmartQuoteInfo());
  const TXK::AutoPtr<TXK::MStreamable> copy = factory.CreateCopy(info);
  EXPECT_TRUE(*dynamic_cast<TXK::SmartQuoteInfo*>(copy.Get()) == info);
}

}  // namespace

namespace {

// Having no default is an ordinary empty answer, whereas a named request with fallback raises when
// there are no fonts.
TEST_F(RetrieverWithoutFontsTest, DefaultDictionaryWithNoFontsIsEmpty) {
  FontEngineHandle out;
  EXPECT_NO_THROW(retriever->FindDefaultFontDict(out, 1));
  EXPECT_TRUE(out.IsEmpty());
}

}  // namespace
