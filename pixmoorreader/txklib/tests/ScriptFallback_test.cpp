// Script slices and the missing-glyph fallback of style changes, over the
// font-engine stand-in's fixture fonts; the fallback decided character by
// character against the fonts' cmaps as fontTools reads them.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TestFontRetriever.h"
#include "TestTextModel.h"

#include "TXKScriptAnalyzer.h"
#include "TXKScriptManager.h"

namespace {

using TXK::AutoPtr;
using TXK::ConstAutoResource;
using TXK::TextModel;
using TXK::VirtualFont;
using txktest::RunsOf;
using Runs = std::vector<std::pair<int, int>>;

// ---- slices ------------------------------------------------------------------------------

TEST(ScriptAnalyzer, SlicesAndTheirGroups) {
  // The keyboard and user groups steer Han text in these cases: with all numbers 0 it lands in
  // group 1, with keyboard 3 in group 3, and with user 2 in group 2.
  struct Case {
    const char* what;
    std::u16string text;
    std::int32_t fontGroup;
    std::int32_t keyboard, user;
    std::vector<std::vector<int>> slices;  // start, end, group
  };
  // Slice ends are exclusive and count UTF-16 units, not characters. In the last case the pair at
  // 1 fills units 1 and 2, so its slice is 1 to 3 and the final letter starts at 3.
  const Case cases[] = {
      {"Latin only", u"abc", 0, 0, 0, {{0, 3, 0}}},
      {"Latin then Han", u"ab\u65E5\u672C", 0, 0, 0, {{0, 2, 0}, {2, 4, 1}}},
      {"Han groups by keyboard", u"\u65E5\u672C", 0, 3, 0, {{0, 2, 3}}},
      {"Han groups by user", u"\u65E5\u672C", 0, 0, 2, {{0, 2, 2}}},
      {"Greek then Latin", u"\u03B1\u03B2ab", 0, 0, 0, {{0, 2, 7}, {2, 4, 0}}},
      {"Hiragana and Han share group 1", u"\u3042\u65E5", 1, 0, 0, {{0, 2, 1}}},
      {"a Latin presentation form is Latin", u"a\uFB01b", 0, 0, 0, {{0, 3, 0}}},
      {"a Hebrew presentation form is Hebrew", u"a\uFB1D", 0, 0, 0, {{0, 1, 0}, {1, 2, 6}}},
      {"a surrogate pair takes its code point's class", u"a\U00020000b", 0, 0, 0, {{0, 1, 0}, {1, 3, 1}, {3, 4, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TXK::UndoChunkArray<unsigned short, 128> text(TXK::CreateUndoContext());
    const TXK::Array<unsigned short> units = txktest::Units16(c.text);
    text.InsertElements(0, units.Elements(), units.Length());
    using Analyzer = TXK::ScriptAnalyzer<TXK::UndoChunkArray<unsigned short, 128>>;
    Analyzer::Slices slices;
    Analyzer(text).Analyze(slices, TXK::TextRange{0, text.Count(), false}, c.fontGroup, false, c.keyboard, c.user);
    std::vector<std::vector<int>> got;
    // Slices are flattened to plain numbers so that a mismatch prints start, end and group.
    got.reserve(size_t(slices.Length()));
    for (std::int32_t i = 0; i < slices.Length(); ++i)
      got.push_back({slices[i].Start(), slices[i].End(), slices[i].group});
    EXPECT_EQ(got, c.slices);
  }
  // Unlisted classes belong to every group, or with the restrict flag to
  // the font's only.
  EXPECT_EQ(TXK::ScriptGroupsOfClass(0, 5, false).count(), 37u);
  EXPECT_EQ(TXK::ScriptGroupsOfClass(0, 5, true), TXK::ScriptGroupSet().set(5));
  // A listed class keeps its own groups even with the restrict flag on: the font's group 5 is not
  // added to them.
  EXPECT_EQ(TXK::ScriptGroupsOfClass(38, 5, true), TXK::ScriptGroupSet().set(1).set(2).set(3).set(4).set(7));
}

// ---- fallback over the fixture fonts --------------------------------------------------------

// Gives every script but Roman (engine script 0) the one dictionary, so
// the Normal sheet has no font; counts the calls.
class OneFontSource : public TXK::DocumentResourcesSource {
public:
  explicit OneFontSource(const std::string& name) : name_(name) {}
  // The call is counted before the script is looked at, so a request for script 0 counts too. For
  // that script the output is left as the caller passed it.
  void DefaultFontDictForScript(TXK::FontEngineHandle& out, std::int32_t script) override {
    ++calls;
    if (script != 0) out = txktest::FindDict(name_);
  }
  int calls = 0;

private:
  std::string name_;
};

// Gives each test a fresh document with three sheets that differ in their font, and helpers that
// restyle a text and report which font each character ends up with.
class GlyphFallbackTest : public txktest::FontObjectTest {
protected:
  // The script manager is shut down before the document is built and again in TearDown, so no test
  // starts with script state left by another.
  void SetUp() override {
    FontObjectTest::SetUp();
    TXK::ScriptManager::Terminate();
    // The document takes over the source through the AutoPtr below. The raw pointer is kept to
    // read the call count and must not be used once the document is reset.
    source = new OneFontSource("FixtureMincho-Regular");
    doc.reset(new txktest::ModelDocument(false, TXK::AutoPtr<TXK::MYWFontDictRetriever>(retriever),
                                         TXK::AutoPtr<TXK::DocumentResourcesSource>(source)));
    sans = Font("FixtureSans-Regular");
    mincho = Font("FixtureMincho-Regular");
    astral = Font("FixtureAstral-Regular");
    sansSheet = doc->AddStyle("Sans", [&](TXK::StyleSheet::Features& f) { f.Font.Set(sans); });
    minchoSheet = doc->AddStyle("Mincho", [&](TXK::StyleSheet::Features& f) { f.Font.Set(mincho); });
    astralSheet = doc->AddStyle("Astral", [&](TXK::StyleSheet::Features& f) { f.Font.Set(astral); });
  }
  // Sheet and font handles refer to resources of the document, so they are cleared before it goes,
  // and the base fixture is torn down last.
  void TearDown() override {
    TXK::ScriptManager::Terminate();
    sansSheet.Clear();
    minchoSheet.Clear();
    astralSheet.Clear();
    sans.Clear();
    mincho.Clear();
    astral.Clear();
    doc.reset();
    FontObjectTest::TearDown();
  }
  // Fonts come from the document's own pool, which is why the tests can compare them by pointer.
  ConstAutoResource<VirtualFont> Font(const std::string& name) {
    return doc->Resources().FindOrAddFont(txktest::FindDict(name), TXK::Array<TXK::Real>());
  }
  // A model of the text in the sheet, then the range changed to the new
  // sheet; whether a fallback run was made.
  bool Change(AutoPtr<TextModel>& m, const std::u16string& text, const TXK::StyleSheet::Handle& before, int start,
              int end, const TXK::StyleSheet::Handle& after, std::int32_t mode = 0) {
    m = doc->Model(text);
    // An unset handle leaves the text on the Normal sheet, which has no font here. Otherwise the
    // whole text, final return included, starts on the old sheet.
    if (before.IsSet()) txktest::SetStyle(*m, 0, m->GetLength(), before);
    const TXK::StyleRefModifier modifier(after);
    return m->ApplyStyleModifier(txktest::RangeList({{start, end}}), modifier, mode, true);
  }
  // The font the style run holding the character resolves to.
  const VirtualFont* FontAt(TextModel& m, int position) {
    // Null stands for both a run without a sheet and a sheet without a font. The local handle ends
    // with the call, so the returned pointer relies on the document keeping the font.
    const TXK::StyleSheet* sheet = txktest::StyleAt(m, m.StyleRuns().RunIndexAt(position));
    const ConstAutoResource<VirtualFont> f = sheet ? sheet->GetFont() : ConstAutoResource<VirtualFont>();
    return f.IsSet() ? f.Get() : nullptr;
  }
  // No font gives an empty name, so a wrong result shows up as a failed comparison and not as a
  // null dereference.
  std::string FontNameAt(TextModel& m, int position) {
    const VirtualFont* f = FontAt(m, position);
    return f ? txktest::Ascii(f->GetFontName()) : std::string();
  }

  OneFontSource* source = nullptr;
  std::unique_ptr<txktest::ModelDocument> doc;
  ConstAutoResource<VirtualFont> sans, mincho, astral;
  TXK::StyleSheet::Handle sansSheet, minchoSheet, astralSheet;
};

TEST_F(GlyphFallbackTest, LettersTheNewFontHasMakeNoFallback) {
  AutoPtr<TextModel> m;
  EXPECT_FALSE(Change(m, u"afo\r", minchoSheet, 0, 3, sansSheet));
  // Pairs are run start and length. The range ends at 3, but the run is 4 long because the return
  // takes the new sheet too.
  EXPECT_EQ(RunsOf(m->StyleRuns()), (Runs{{0, 4}}));
  EXPECT_EQ(txktest::StyleAt(*m, 0), sansSheet.Get());
}

TEST_F(GlyphFallbackTest, MissingCharactersKeepTheOldFontUnderTheNewSheet) {
  AutoPtr<TextModel> m;
  // Building the document may already have asked the source, so the tests compare against a count
  // taken just before the change.
  const int asked = source->calls;
  EXPECT_TRUE(Change(m, u"fia \u65E5\u3042\r", minchoSheet, 0, 6, sansSheet));
  // The terminator follows the range's last character into its run.
  EXPECT_EQ(RunsOf(m->StyleRuns()), (Runs{{0, 4}, {4, 3}}));
  const TXK::StyleSheet* fallback = txktest::StyleAt(*m, 1);
  ASSERT_NE(fallback, nullptr);
  // The fallback sheet is a child of the new sheet that assigns the old font, so it is the new
  // sheet that stands behind it for other features.
  EXPECT_TRUE(fallback->Parent() == sansSheet);
  EXPECT_TRUE(fallback->features.Font.assigned);
  EXPECT_TRUE(fallback->features.Font.value == mincho);
  EXPECT_EQ(FontAt(*m, 0), sans.Get());
  // The old font served the missing characters, so the default font was not asked for.
  EXPECT_EQ(source->calls, asked);
}

TEST_F(GlyphFallbackTest, WithoutAnOldFontTheGroupsDefaultServesEveryStretch) {
  AutoPtr<TextModel> m;
  // The Normal sheet has no font: Han (group 1) and Greek (group 7) both
  // lack glyphs in the new font; the first stretch's datum serves both.
  ASSERT_FALSE(doc->normalStyle.Get()->GetFont().IsSet());
  const int asked = source->calls;
  EXPECT_TRUE(Change(m, u"\u65E5a\u03B1\r", TXK::StyleSheet::Handle(), 0, 3, sansSheet));
  EXPECT_EQ(RunsOf(m->StyleRuns()), (Runs{{0, 1}, {1, 1}, {2, 2}}));
  // Comparing addresses shows that both stretches hold one and the same datum, not two equal ones.
  // That fits the single extra request to the source, although Han and Greek are different groups.
  EXPECT_EQ(m->StyleRunArray()->RunData(0).Get(), m->StyleRunArray()->RunData(2).Get());
  EXPECT_EQ(source->calls, asked + 1);
  EXPECT_EQ(FontNameAt(*m, 0), "FixtureMincho-Regular");
  EXPECT_EQ(FontNameAt(*m, 2), "FixtureMincho-Regular");
  EXPECT_EQ(FontAt(*m, 1), sans.Get());
}

TEST_F(GlyphFallbackTest, IgnorableCharactersNeverStartOrExtendAStretch) {
  AutoPtr<TextModel> m;
  // Space, soft hyphen and zero-width joiner between two Han characters;
  // the ideographic space needs a glyph.
  EXPECT_TRUE(Change(m, u"\u65E5 \u00AD\u200D\u65E5\u3000a\r", minchoSheet, 0, 7, sansSheet));
  std::vector<bool> fallback;
  fallback.reserve(7);
  // The space, soft hyphen and joiner at 1 to 3 stay off the old font although both neighbours use
  // it, so the fallback is split into 0 to 1 and 4 to 6.
  for (int i = 0; i < 7; ++i) fallback.push_back(FontAt(*m, i) == mincho.Get());
  EXPECT_EQ(fallback, (std::vector<bool>{true, false, false, false, true, true, false}));
}

TEST_F(GlyphFallbackTest, ASurrogatePairIsCoveredWithBothUnits) {
  AutoPtr<TextModel> m;
  EXPECT_TRUE(Change(m, u"a\U0001F600o\r", astralSheet, 0, 4, sansSheet));
  // The pair fills units 1 and 2, and its run covers both; a run ending between them would split
  // the character. The last run is o plus the return.
  EXPECT_EQ(RunsOf(m->StyleRuns()), (Runs{{0, 1}, {1, 2}, {3, 2}}));
  EXPECT_EQ(FontAt(*m, 1), astral.Get());
  EXPECT_EQ(FontAt(*m, 2), astral.Get());
}

TEST_F(GlyphFallbackTest, ModeOneAndUnchangedFontsMakeNoFallback) {
  AutoPtr<TextModel> m;
  EXPECT_FALSE(Change(m, u"\u65E5\u3042\r", minchoSheet, 0, 2, sansSheet, 1));
  // With mode 1 the two characters take the new sheet although its font lacks them, and the text
  // stays one run.
  EXPECT_EQ(RunsOf(m->StyleRuns()), (Runs{{0, 3}}));
  // Mode 2 follows the document settings.
  doc->document.GetSettings().firstExtraFlag = false;
  // With the flag off, mode 2 acts like mode 1; with it on, the same change makes a fallback run.
  EXPECT_FALSE(Change(m, u"\u65E5\u3042\r", minchoSheet, 0, 2, sansSheet, 2));
  doc->document.GetSettings().firstExtraFlag = true;
  EXPECT_TRUE(Change(m, u"\u65E5\u3042\r", minchoSheet, 0, 2, sansSheet, 2));
  // The same font before and after: nothing to look up.
  AutoPtr<TextModel> same = doc->Model(u"\u65E5\r");
  // The font lacks this character, yet the answer is false: with the same font on both sides, the
  // old one has nothing to add.
  EXPECT_FALSE(same->ApplyGlyphFallback(TXK::TextRange{0, 1, false}, sans, sans, sansSheet));
}

TEST_F(GlyphFallbackTest, AReplacedFontIsReplacedByNameAndRecomposed) {
  // Collects the damage the model reports. It is declared ahead of the model handle, so it is
  // destroyed after that handle even if an assertion below returns before RemoveView.
  struct View : TXK::MTextEditorView {
    void TextDamaged(const TXK::DamageRecord& d, TXK::MContinueCallback*) override { damaged.push_back(d); }
    void TextRefreshed(const TXK::DamageRecord&, const AutoPtr<TXK::MContinueCallback>&) override {}
    std::vector<TXK::DamageRecord> damaged;
  } view;
  AutoPtr<TextModel> m = doc->Model(u"AA \u65E5\r");
  txktest::SetStyle(*m, 0, 3, sansSheet);
  txktest::SetStyle(*m, 3, 5, minchoSheet);
  m->AddView(&view);
  // Reports the swap to the model directly. The casts are needed because the handles give out
  // const fonts while the call takes mutable ones.
  m->ResourceReplaced(const_cast<VirtualFont*>(sans.Get()), const_cast<VirtualFont*>(astral.Get()));
  EXPECT_EQ(FontAt(*m, 0), astral.Get());
  EXPECT_EQ(FontAt(*m, 2), astral.Get());
  // This character used another font, so the replacement must leave it alone.
  EXPECT_EQ(FontAt(*m, 3), mincho.Get());
  ASSERT_FALSE(view.damaged.empty());
  // The replaced font was in use from the first character, so the reported damage has to start
  // there.
  EXPECT_EQ(view.damaged.back().start, 0);
  m->RemoveView(&view);
}

// Code points with a glyph in the fixture font, as fontTools reads its cmap.
std::set<std::uint32_t> CmapOf(const std::string& font) {
  std::ifstream in(std::string(TXKLIB_TEST_DATA) + "/cmaps.txt");
  std::string line;
  std::set<std::uint32_t> points;
  while (std::getline(in, line)) {
    // Skips lines that do not begin with the font's name. The colon is part of the prefix, so a
    // longer font name that starts the same way does not match.
    if (line.rfind(font + ":", 0) != 0) continue;
    // What follows the colon is a list of hexadecimal numbers split by blanks; "41" would be read
    // as 65.
    std::istringstream values(line.substr(font.size() + 1));
    std::string hex;
    while (values >> hex) points.insert(static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16)));
  }
  return points;
}

TEST_F(GlyphFallbackTest, EveryCharacterFallsBackExactlyWhereTheCmapLacksIt) {
  const std::set<std::uint32_t> cmap = CmapOf("FixtureSans-Regular");
  // A missing file or font line gives an empty set, which would make every character count as
  // missing, so the test stops here in that case.
  ASSERT_FALSE(cmap.empty());
  std::u16string text;
  // Runs from 0x21 to 0x7E, 94 characters. The space is left out because ignorable characters do
  // not follow the plain rule tested here.
  for (char16_t c = 0x21; c < 0x7F; ++c) text.push_back(c);
  // Adds accented Latin, Greek, Cyrillic, Hebrew, kana, Han and a fullwidth letter. Each is a
  // single UTF-16 unit, so an index in the text is also a character and its unit can be looked up
  // in the cmap as it stands.
  for (char16_t c : std::u16string(u"\u00E9\u00E8\u00FC\u0391\u03B1\u0414\u05D0\u3042\u30A2\u65E5\u672C\uFF21"))
    text.push_back(c);
  AutoPtr<TextModel> m;
  text.push_back(u'\r');
  Change(m, text, minchoSheet, 0, static_cast<int>(text.size()) - 1, sansSheet);
  // Stops before the final return, which was outside the changed range and simply follows the last
  // character's run.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const bool missing = cmap.count(text[i]) == 0;
    // Checks both directions: a missing character must keep the old font, and a present one must
    // not.
    EXPECT_EQ(FontAt(*m, static_cast<int>(i)) == mincho.Get(), missing)
        << "U+" << std::hex << static_cast<unsigned>(text[i]);
  }
}

}  // namespace
