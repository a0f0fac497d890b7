// The document settings over a paragraph-sheet kind and a hidden-glyph
// font kind of the tests' own.
#include "RecordingStream.h"
#include "TestFixtures.h"

#include "TXKDocumentResources.h"
#include "TXKDocumentSettings.h"
#include "TXKUndoContext.h"

#include <gtest/gtest.h>

#include <string>

namespace settingstest {

// Checks the settings template over two small streamable types declared here. The paragraph set
// reaches the settings through a global pointer: the fixture's constructor sets it, the locator
// specialization hands it out and the destructor clears it, so two fixtures can't be live at once.
// The tests look at the values of a new object, at reads from an empty and a filled text record,
// at what a copy shares and what it owns, and at the order in which the keys are streamed.
class ParagraphKind : public TXKAlloc::Object, public TXK::MStreamable {
public:
  ParagraphKind() = default;
  ParagraphKind(const ParagraphKind&) = default;
  TXK::AutoPtr<TXK::VirtualResourceName> GetName() const { return TXK::AutoPtr<TXK::VirtualResourceName>(); }
  bool HasSameNameAs(const ParagraphKind&) const { return false; }
  bool IsEquivalentTo(const ParagraphKind&) const { return false; }
  void Stream(TXK::Stream&) override {}
};

class HiddenFontKind : public TXKAlloc::Object, public TXK::MStreamable {
public:
  // The font goes out under a key of its own, nested in the settings' stream; the key-order test
  // has to filter that call out.
  void Stream(TXK::Stream& stream) override {
    stream.StreamFontResource(font, TXK::StreamKey{"AlternateGlyphFont", 0, 2});
  }
  TXK::ConstAutoResource<TXK::VirtualFont> font;
};

// Doesn't own the set. It is null outside a fixture's lifetime, so a lookup made then finds no
// set.
inline TXK::ResourceSet<ParagraphKind>* gParagraphs = nullptr;

}  // namespace settingstest

template <>
struct TXK::ResourceSetLocator<settingstest::ParagraphKind> {
  // Ignores the resources it is given: whichever ones a caller passes, it gets the fixture's set.
  static ResourceSet<settingstest::ParagraphKind>* Find(DocumentResources*) { return settingstest::gParagraphs; }
};

namespace {

using Settings = TXK::BasicDocumentSettings<settingstest::ParagraphKind, settingstest::HiddenFontKind>;
using TXK::StyleSheet;

class DocumentSettingsTest : public ::testing::Test {
protected:
  DocumentSettingsTest()
      : paragraphs(TXK::AutoPtr<TXK::VirtualFactory<settingstest::ParagraphKind>>(
                       new TXK::DynamicFactory<settingstest::ParagraphKind, settingstest::ParagraphKind>()),
                   TXK::CreateUndoContext(), &resources) {
    settingstest::gParagraphs = &paragraphs;
  }
  ~DocumentSettingsTest() override { settingstest::gParagraphs = nullptr; }

  StyleSheet::Handle AddNormal() {
    return resources.StyleSheetSet().Add(
        TXK::AutoPtr<StyleSheet>(
            new TXK::NormalStyleSheet(&resources, TXK::UTF16FromBytes("Normal"), TXK::AutoPtr<TXK::UndoContext>())),
        false);
  }

  // Must be declared before the paragraph set, which takes its address on construction; members
  // are destroyed in reverse, so the resources also outlive the set.
  TXK::DocumentResources resources{TXK::CreateUndoContext(), TXK::AutoPtr<TXK::MYWFontDictRetriever>()};
  TXK::ResourceSet<settingstest::ParagraphKind> paragraphs;
};

TEST_F(DocumentSettingsTest, ANewObject) {
  const Settings s;
  EXPECT_FALSE(s.normalStyleSheet.IsSet());
  EXPECT_FALSE(s.normalParagraphSheet.IsSet());
  EXPECT_FLOAT_EQ(s.superscriptSize, 0.583f);
  EXPECT_FLOAT_EQ(s.superscriptPosition, 0.333f);
  EXPECT_FLOAT_EQ(s.subscriptSize, 0.583f);
  EXPECT_FLOAT_EQ(s.subscriptPosition, 0.333f);
  EXPECT_FLOAT_EQ(s.smallCapSize, 0.7f);
  EXPECT_FALSE(s.useSmartQuotes);
  EXPECT_EQ(s.smartQuoteSets.Length(), 0);
  EXPECT_FALSE(s.showHiddenCharacters);
  EXPECT_EQ(s.greekingSize, 2);
  EXPECT_FALSE(s.highlightSubstituteFonts);
  EXPECT_FALSE(s.highlightAlternateGlyphs);
  EXPECT_TRUE(s.firstExtraFlag);
  EXPECT_TRUE(s.secondExtraFlag);
}

TEST_F(DocumentSettingsTest, AnEmptyRecordReadsTheDefaultsAndKeepsTheExtraFlags) {
  Settings s;
  // Each member is first moved away from the value expected after the read, so one that the read
  // skips by mistake would show.
  s.greekingSize = 5;
  s.showHiddenCharacters = s.highlightSubstituteFonts = s.highlightAlternateGlyphs = true;
  s.superscriptSize = 0.9f;  // no default: kept
  s.firstExtraFlag = false;
  s.secondExtraFlag = false;
  txktest::ReadTextInto(s, "<< /Root << >> >>", &resources);
  // The read default is 0, not the 2 that a new object holds: an absent key replaces the 5 with 0.
  EXPECT_EQ(s.greekingSize, 0);
  EXPECT_FALSE(s.showHiddenCharacters);
  EXPECT_FALSE(s.highlightSubstituteFonts);
  EXPECT_FALSE(s.highlightAlternateGlyphs);
  EXPECT_FLOAT_EQ(s.superscriptSize, 0.9f);
  EXPECT_FALSE(s.firstExtraFlag);
  EXPECT_FALSE(s.secondExtraFlag);
}

TEST_F(DocumentSettingsTest, ReadsEveryKey) {
  const StyleSheet::Handle normal = AddNormal();
  Settings s;
  txktest::ReadTextInto(s,
                        "<< /Root << /NormalStyleSheet 0 /SuperscriptSize 0.5 /SuperscriptPosition 0.25 "
                        "/SubscriptSize 0.4 /SubscriptPosition 0.2 /SmallCapSize 0.75 /UseSmartQuotes true "
                        "/SmartQuoteSets [ << /Language 3 /OpenDoubleQuote <201E> >> << >> ] "
                        "/ShowHiddenCharacters true /GreekingSize 7 /HighlightSubstituteFonts true "
                        "/HighlightAlternateGlyphs true >> >>",
                        &resources);
  EXPECT_TRUE(s.normalStyleSheet == normal);
  EXPECT_FLOAT_EQ(s.superscriptSize, 0.5f);
  EXPECT_FLOAT_EQ(s.superscriptPosition, 0.25f);
  EXPECT_FLOAT_EQ(s.subscriptSize, 0.4f);
  EXPECT_FLOAT_EQ(s.subscriptPosition, 0.2f);
  EXPECT_FLOAT_EQ(s.smallCapSize, 0.75f);
  EXPECT_TRUE(s.useSmartQuotes);
  ASSERT_EQ(s.smartQuoteSets.Length(), 2);
  EXPECT_EQ(s.smartQuoteSets[0].language, 3);
  EXPECT_EQ(s.smartQuoteSets[0].openDouble, 0x201E);
  // The first record names a language and an opening quote only, so the closing quote keeps its
  // default 0x22. The empty second record still adds an element, equal to a default one.
  EXPECT_EQ(s.smartQuoteSets[0].closeDouble, 0x22);
  EXPECT_TRUE(s.smartQuoteSets[1] == TXK::SmartQuoteInfo());
  EXPECT_TRUE(s.showHiddenCharacters);
  EXPECT_EQ(s.greekingSize, 7);
  EXPECT_TRUE(s.highlightSubstituteFonts);
  EXPECT_TRUE(s.highlightAlternateGlyphs);
}

TEST_F(DocumentSettingsTest, CopiesShareTheNormalSheetsAndOwnTheirArrays) {
  Settings s;
  s.normalStyleSheet = AddNormal();
  s.smartQuoteSets.Append(TXK::SmartQuoteInfo());
  s.secondExtraFlag = false;
  // The count covers whatever handles exist already, the style set's included, so the test
  // compares the difference: one more after the copy.
  const std::int32_t uses = *s.normalStyleSheet.Reference().UseCounter();
  Settings copy(s);
  EXPECT_TRUE(copy.normalStyleSheet == s.normalStyleSheet);
  EXPECT_EQ(*s.normalStyleSheet.Reference().UseCounter(), uses + 1);
  EXPECT_FALSE(copy.secondExtraFlag);
  // Changes the copy's element and length; the original must still hold one element with the
  // default language -1.
  copy.smartQuoteSets[0].language = 9;
  copy.smartQuoteSets.Append(TXK::SmartQuoteInfo());
  EXPECT_EQ(s.smartQuoteSets.Length(), 1);
  EXPECT_EQ(s.smartQuoteSets[0].language, -1);

  Settings fresh;
  fresh.greekingSize = 4;
  // Takes over just the two flags: the second arrives as false, the first as the source's
  // untouched true, and the size of 4 set above stays.
  fresh.CopyExtraFlags(s);
  EXPECT_FALSE(fresh.secondExtraFlag);
  EXPECT_TRUE(fresh.firstExtraFlag);
  EXPECT_EQ(fresh.greekingSize, 4);
}

TEST_F(DocumentSettingsTest, KeysInOrder) {
  Settings s;
  txktest::RecordingStream writer(1);
  writer.resources = &resources;
  s.Stream(writer);
  std::string keys;
  // Joins the recorded keys in call order with a space after each, which is why the expected text
  // ends in a space. The key skipped here comes from the test's own font type, not from the
  // settings.
  for (const auto& c : writer.calls)
    if (c.key != "AlternateGlyphFont") keys += c.key + " ";
  EXPECT_EQ(keys,
            "HiddenGlyphFont NormalStyleSheet NormalParagraphSheet SuperscriptSize SuperscriptPosition SubscriptSize "
            "SubscriptPosition SmallCapSize UseSmartQuotes SmartQuoteSets ShowHiddenCharacters GreekingSize "
            "HighlightSubstituteFonts HighlightAlternateGlyphs ");
}

}  // namespace
