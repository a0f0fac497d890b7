// The Normal character and paragraph sheets: every feature as a writer
// sees it (key, ordinal, tier, value), the default font over the
// font-engine stand-in and the system language.
#include "FontEngineFixture.h"
#include "LanguageScope.h"
#include "RecordingStream.h"
#include "TestFixtures.h"
#include "TestResources.h"

#include "Typewell/TypewellTesting.h"

#include "TXKDocumentResources.h"
#include "TXKFeatures.h"
#include "TXKNormalParagraphSheet.h"
#include "TXKStyleSheet.h"
#include "TXKTypewellFont.h"
#include "TXKUndoContext.h"
#include "TXKYWFontDictRetriever.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using TXK::FontEngineHandle;
using TXK::StyleSheet;

// NaN compares unequal even to itself, so a slot holding this has to be tested with std::isnan, as
// ExpectRows does. It marks both a row without a plain number and a recorded call that carried
// none.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// Records the scalar values it is handed beside the keys.
class ValueStream : public txktest::RecordingStream {
public:
  // The parameter hides the member of the same name, so this-> is needed to set the stream's
  // version. AutoKern shows that the version can change a written value.
  explicit ValueStream(std::int32_t version) : RecordingStream(1) { this->version = version; }
  // Runs parallel to calls: once Finish has run, values[i] belongs to calls[i].
  std::vector<double> values;

  // Expects the call that carries v to be the last entry in calls already. Earlier calls without a
  // scalar are filled with kNone first. With 5 calls and 3 values, one kNone goes to index 3 and v
  // lands at index 4, beside the fifth call.
  void Note(double v) {
    while (values.size() + 1 < calls.size()) values.push_back(kNone);
    values.push_back(v);
  }
  // Note pads only when a later scalar arrives, so trailing calls without one would leave values
  // shorter than calls. Run this after streaming and before indexing values; a second run adds
  // nothing.
  void Finish() {
    while (values.size() < calls.size()) values.push_back(kNone);
  }
  // The base class records the call first, and the overrides below keep the same order. If Note
  // ran first, a value that follows a call without a scalar would land one slot early, in that
  // call's place.
  void StreamEnum(std::int32_t* v, const TXK::StreamKey& k) override {
    RecordingStream::StreamEnum(v, k);
    Note(*v);
  }
  void StreamInteger(std::int32_t* v, const TXK::StreamKey& k) override {
    RecordingStream::StreamInteger(v, k);
    Note(*v);
  }
  // Flags are noted as 1 or 0 so that they fit the numeric column of the expected rows.
  void StreamBool(bool* v, const TXK::StreamKey& k) override {
    RecordingStream::StreamBool(v, k);
    Note(*v ? 1 : 0);
  }
  void StreamReal(TXK::Real* v, const TXK::StreamKey& k) override {
    RecordingStream::StreamReal(v, k);
    Note(*v);
  }
};

// One expected call of the writer. The ordinal is compared with the call's id and the tier with
// the version recorded for that call, not with the version of the stream itself.
struct Row {
  const char* key;
  std::int32_t ordinal;
  std::int32_t tier;
  double value;  // kNone: not a plain value
};

// Written from the table of Normal defaults, not from the feature files.
const Row kStyleRows[] = {
    {"Font", 0, 2, kNone},
    {"FontSize", 1, 2, 12.0},
    {"FauxBold", 2, 2, 0},
    {"FauxItalic", 3, 2, 0},
    {"AutoLeading", 4, 2, 1},
    {"Leading", 5, 2, 27.0},
    {"HorizontalScale", 6, 2, 1.0},
    {"VerticalScale", 7, 2, 1.0},
    {"Tracking", 8, 2, 0},
    {"BaselineShift", 9, 2, 0.0},
    {"CharacterRotation", 10, 2, 0.0},
    {"AutoKern", 11, 2, 1},
    {"FontCaps", 12, 2, 0},
    {"FontBaseline", 13, 2, 0},
    {"FontOTPosition", 14, 2, 0},
    {"StrikethroughPosition", 15, 2, 0},
    {"UnderlinePosition", 16, 2, 0},
    {"UnderlineOffset", 17, 2, 0.0},
    {"Ligatures", 18, 2, 1},
    {"DiscretionaryLigatures", 19, 2, 0},
    {"ContextualLigatures", 20, 2, 0},
    {"AlternateLigatures", 21, 2, 0},
    {"OldStyle", 22, 2, 0},
    {"Fractions", 23, 2, 0},
    {"Ordinals", 24, 2, 0},
    {"Swash", 25, 2, 0},
    {"Titling", 26, 2, 0},
    {"ConnectionForms", 27, 2, 0},
    {"StylisticAlternates", 28, 2, 0},
    {"Ornaments", 29, 2, 0},
    {"FigureStyle", 30, 2, 0},
    {"ProportionalMetrics", 31, 2, 0},
    {"Kana", 32, 2, 0},
    {"Italics", 33, 2, 0},
    {"Ruby", 34, 2, 0},
    {"BaselineDirection", 35, 2, 2},
    {"Tsume", 36, 2, 0.0},
    {"StyleRunAlignment", 37, 2, 2},
    {"Language", 38, 2, kNone},
    {"JapaneseAlternateFeature", 39, 2, 0},
    {"EnableWariChu", 40, 2, 0},
    {"WariChuLineCount", 41, 2, 2},
    {"WariChuLineGap", 42, 2, 0},
    {"WariChuSubLineAmount", 43, 2, kNone},
    {"WariChuWidowAmount", 44, 2, 2},
    {"WariChuOrphanAmount", 45, 2, 2},
    {"WariChuJustification", 46, 2, 7},
    {"TCYUpDownAdjustment", 47, 2, 0},
    {"TCYLeftRightAdjustment", 48, 2, 0},
    {"LeftAki", 49, 2, -1.0},
    {"RightAki", 50, 2, -1.0},
    {"JiDori", 51, 2, 0},
    {"NoBreak", 52, 2, 0},
    {"FillColor", 53, 2, kNone},
    {"StrokeColor", 54, 2, kNone},
    {"Blend", 55, 2, kNone},
    {"FillFlag", 56, 2, 1},
    {"StrokeFlag", 57, 2, 0},
    {"FillFirst", 58, 2, 1},
    {"FillOverPrint", 59, 2, 0},
    {"StrokeOverPrint", 60, 2, 0},
    {"LineCap", 61, 2, 0},
    {"LineJoin", 62, 2, 0},
    {"LineWidth", 63, 2, 1.0},
    {"MiterLimit", 64, 2, 4.0},
    {"LineDashOffset", 65, 2, 0.0},
    {"LineDashArray", 66, 2, kNone},
    {"Type1EncodingNames", 67, 2, kNone},
    {"Kashidas", 68, 5, 0},
    {"DirOverride", 69, 5, 0},
    {"DigitSet", 70, 5, 0},
    {"DiacVPos", 71, 5, 4},
    {"DiacXOffset", 72, 5, 0.0},
    {"DiacYOffset", 73, 5, 0.0},
    {"OverlapSwash", 74, 5, 0},
    {"JustificationAlternates", 75, 5, 0},
    {"StretchedAlternates", 76, 5, 0},
    {"FillVisibleFlag", 77, 5, 1},
    {"StrokeVisibleFlag", 78, 5, 1},
    {"FillBackgroundColor", 79, 6, kNone},
    {"FillBackgroundFlag", 80, 6, 0},
    {"UnderlineStyle", 81, 6, 0},
    {"DashedUnderlineGapLength", 82, 6, 3.0},
    {"DashedUnderlineDashLength", 83, 6, 3.0},
    {"SlashedZero", 84, 6, 0},
    {"StylisticSets", 85, 6, 0},
    {"CustomFeature", 86, 6, kNone},
};

// Rows stand in the order of the calls, which is not quite the order of the ordinals: Kinsoku (27)
// is written before KurikaeshiMojiShori (26). Sorting the table would make the comparison fail.
// The three spacings are kNone here because the test checks their triples separately.
const Row kParagraphRows[] = {
    {"Justification", 0, 2, 0},
    {"FirstLineIndent", 1, 2, 0.0},
    {"StartIndent", 2, 2, 0.0},
    {"EndIndent", 3, 2, 0.0},
    {"SpaceBefore", 4, 2, 0.0},
    {"SpaceAfter", 5, 2, 0.0},
    {"DropCaps", 6, 2, 1},
    {"AutoLeading", 7, 2, 1.2},
    {"LeadingType", 8, 2, 0},
    {"AutoHyphenate", 9, 2, 1},
    {"HyphenatedWordSize", 10, 2, 6},
    {"PreHyphen", 11, 2, 2},
    {"PostHyphen", 12, 2, 2},
    {"ConsecutiveHyphens", 13, 2, 0},
    {"Zone", 14, 2, 36.0},
    {"HyphenateCapitalized", 15, 2, 1},
    {"HyphenationPreference", 16, 2, 0.5},
    {"WordSpacing", 17, 2, kNone},
    {"LetterSpacing", 18, 2, kNone},
    {"GlyphSpacing", 19, 2, kNone},
    {"SingleWordJustification", 20, 2, 6},
    {"Hanging", 21, 2, 0},
    {"AutoTCY", 22, 2, 0},
    {"KeepTogether", 23, 2, 1},
    {"BurasagariType", 24, 2, 1},
    {"KinsokuOrder", 25, 2, 0},
    {"Kinsoku", 27, 2, kNone},
    {"KurikaeshiMojiShori", 26, 2, 1},
    {"MojiKumiTable", 28, 2, kNone},
    {"EveryLineComposer", 29, 2, 1},
    {"TabStops", 30, 2, kNone},
    {"DefaultTabWidth", 31, 2, 36.0},
    {"DefaultStyle", 32, 2, kNone},
    {"ParagraphDirection", 33, 5, 0},
    {"JustificationMethod", 34, 5, 0},
    {"ComposerEngine", 35, 5, 0},
    {"ListStyle", 36, 6, kNone},
    {"ListTier", 37, 6, 0},
    {"ListSkip", 38, 6, 0},
    {"ListOffset", 39, 6, 0},
};

// N comes from the table itself, so adding a row also raises the expected number of calls. A
// failed ASSERT leaves only this function, and the calling test goes on with its next statement.
template <std::size_t N>
void ExpectRows(ValueStream& writer, const Row (&rows)[N]) {
  writer.Finish();
  // Checked before the loop, because a shorter recording would make calls[i] run past its end. The
  // message lists the operations that were recorded.
  ASSERT_EQ(writer.calls.size(), N) << writer.Operations();
  for (std::size_t i = 0; i < N; ++i) {
    SCOPED_TRACE(rows[i].key);
    EXPECT_EQ(writer.calls[i].key, rows[i].key);
    EXPECT_EQ(writer.calls[i].id, rows[i].ordinal);
    EXPECT_EQ(writer.calls[i].version, rows[i].tier);
    // A kNone row leaves the value unchecked; it does not demand that the call had no scalar.
    // Language is such a row, and the tests compare it directly.
    if (!std::isnan(rows[i].value)) {
      // Catches a feature that was streamed by an operation other than the four scalar ones, and
      // prints that operation instead of a bare comparison with NaN.
      ASSERT_FALSE(std::isnan(writer.values[i])) << writer.calls[i].operation;
      // The tolerance absorbs the widening to double: 1.2 held in single precision comes out about
      // 5e-8 away.
      EXPECT_NEAR(writer.values[i], rows[i].value, 1e-6);
    }
  }
}

// The terminating zero is not part of the name: the sheets made with "Normal" report a length of
// 6.
TXK::Array<unsigned short> Name(const char* text) { return TXK::UTF16FromBytes(text); }

using txktest::LanguageScope;

TEST(NormalSheets, EveryCharacterFeatureAsTheWriterSeesIt) {
  // Stands before the resources and the sheet so that the language is already unset when they are
  // made. That is what makes the 0 expected for Language below independent of the machine.
  const LanguageScope c(nullptr);
  TXK::DocumentResources resources(TXK::CreateUndoContext(), TXK::AutoPtr<TXK::MYWFontDictRetriever>());
  const TXK::NormalStyleSheet normal(&resources, Name("Normal"), TXK::AutoPtr<TXK::UndoContext>());
  const StyleSheet::Features& f = normal.features;
  // Being assigned is separate from holding something: Font counts here although these resources
  // were given neither a retriever nor a source.
  EXPECT_EQ(f.AssignedCount(), StyleSheet::Features::kFeatureCount);
  // The context is the address of the resources as an integer, so the resources must outlive the
  // sheet. Declaring them first ensures this, since locals are destroyed in reverse order.
  EXPECT_EQ(normal.GetStreamContext(), reinterpret_cast<std::intptr_t>(&resources));
  EXPECT_FALSE(normal.HasParent());
  EXPECT_EQ(f.Language.value, 0);  // the C locale
  // This amount has two parts and only the scale is assigned, so one number in the table could not
  // describe it.
  EXPECT_FLOAT_EQ(f.WariChuSubLineAmount.value.scale.value, 0.5f);
  EXPECT_TRUE(f.WariChuSubLineAmount.value.scale.assigned);
  EXPECT_FALSE(f.WariChuSubLineAmount.value.size.assigned);
  EXPECT_EQ(f.LineDashArray.value.Length(), 0);
  EXPECT_EQ(f.Type1EncodingNames.value.Length(), 0);
  // Points at the sheet's own AutoPtr instead of copying it, since a copy would be a second holder
  // and spoil the count of 1 checked below.
  struct Paint {
    const TXK::AutoPtr<TXK::VirtualPaint>* paint;
    TXK::Real values[4];
  };
  for (const Paint& p : {Paint{&f.FillColor.value, {1, 0, 0, 0}}, Paint{&f.StrokeColor.value, {1, 0, 0, 0}},
                         Paint{&f.FillBackgroundColor.value, {1, 1, 1, 0}}}) {
    ASSERT_TRUE(*p.paint);
    const TXK::Color* color = (*p.paint)->GetColor();
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->Type(), 1);
    // The length is asserted first because the loop reads exactly four values.
    ASSERT_EQ(color->Values().Length(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(color->Values()[i], p.values[i]);
    EXPECT_EQ(*p.paint->Counter(), 1);  // held by the sheet only
  }
  ASSERT_TRUE(f.Blend.value);
  EXPECT_EQ(*f.Blend.value.Counter(), 1);
  ASSERT_TRUE(f.CustomFeature.value);
  EXPECT_EQ(*f.CustomFeature.value.Counter(), 1);
  EXPECT_EQ(normal.Name().Length(), 6);

  // The sheet is const, so a copy is streamed. It is taken after the counter checks, as the copy
  // may hold the same paints and raise their counts.
  StyleSheet::Features features = normal.features;
  // 6 is the highest tier in the table, and at this version the writer is expected to receive all
  // the rows.
  ValueStream writer(6);
  writer.resources = &resources;
  features.Stream(writer);
  ExpectRows(writer, kStyleRows);
}

// The value 3 is written as 0 at version 4 and as 3 at version 5, while the sheet keeps its 3.
TEST(NormalSheets, AutoKernThreeGoesToAnOlderWriterAsZero) {
  TXK::DocumentResources resources(TXK::CreateUndoContext(), TXK::AutoPtr<TXK::MYWFontDictRetriever>());
  TXK::NormalStyleSheet normal(&resources, Name("Normal"), TXK::AutoPtr<TXK::UndoContext>());
  normal.features.AutoKern.value = 3;
  // The older version goes first on purpose of the check: if writing the 0 altered the stored
  // feature, the run at version 5 would no longer see 3.
  for (const auto& [version, expected] : {std::pair{4, 0.0}, std::pair{5, 3.0}}) {
    ValueStream writer(version);
    writer.resources = &resources;
    normal.features.Stream(writer);
    writer.Finish();
    // 11 is the position of AutoKern among the calls, as in kStyleRows. Checking the key shows
    // whether a moved feature, and not a wrong value, caused a failure.
    EXPECT_EQ(writer.calls[11].key, "AutoKern");
    EXPECT_EQ(writer.values[11], expected) << "version " << version;
  }
  EXPECT_EQ(normal.features.AutoKern.value, 3);
}

}  // namespace

namespace normaltest {
// Supplies the types that the paragraph sheet template refers to, so that it can be instantiated
// with simple test resources. Three of the four kinds share Frame.
struct ParagraphKinds {
  using Font = txktest::Sheet;
  using WordBreaks = txktest::Frame;
  using MojiKumi = txktest::Frame;
  using ListStyle = txktest::Frame;
};
}  // namespace normaltest

namespace normaltest {
using PSheet = TXK::BasicParagraphSheet<ParagraphKinds>;
// No set of these test sheets: the written parent reference binds nothing.
inline TXK::ResourceSet<PSheet>* gParagraphSheets = nullptr;
}  // namespace normaltest

// The unnamed namespace is closed above because a specialization of a TXK template must stand in a
// scope that encloses TXK. It also has to precede the paragraph test, whose use of the sheet could
// otherwise instantiate the general template first.
template <>
struct TXK::ResourceSetLocator<normaltest::PSheet> {
  // Gives the same answer for whatever document is asked about: the shared pointer, which starts
  // as null and is not set here.
  static ResourceSet<normaltest::PSheet>* Find(DocumentResources*) { return normaltest::gParagraphSheets; }
};

namespace {
using normaltest::ParagraphKinds;

TEST(NormalSheets, EveryParagraphFeatureAsTheWriterSeesIt) {
  txktest::TestDocument document;
  const TXK::BasicNormalParagraphSheet<ParagraphKinds> normal(document.AsDocument(), Name("Normal"),
                                                              TXK::AutoPtr<TXK::UndoContext>());
  // Equal to the number of rows in kParagraphRows. The references found unset at the end of this
  // test are included, as they are assigned with nothing bound.
  EXPECT_EQ(normal.features.AssignedCount(), 40);
  EXPECT_EQ(normal.GetStreamContext(), reinterpret_cast<std::intptr_t>(document.AsDocument()));
  EXPECT_EQ(normal.Name().Length(), 6);
  EXPECT_FALSE(normal.HasParent());
  auto features = normal.features;
  ValueStream writer(6);
  writer.resources = document.AsDocument();
  // Has to be set before streaming, since the spacings are read back afterwards from the
  // containers the writer kept.
  writer.keepContainers = true;
  features.Stream(writer);
  ExpectRows(writer, kParagraphRows);
  // The three spacings, each as minimum, desired, maximum.
  ASSERT_EQ(writer.keptReals.size(), 3u);
  // In the order of the rows WordSpacing, LetterSpacing and GlyphSpacing. The comparison below is
  // exact, so the fractions are written as float literals to be rounded as floats.
  const std::vector<std::vector<TXK::Real>> spacings = {{0.8f, 1.0f, 1.33f}, {0, 0, 0}, {1, 1, 1}};
  for (std::size_t s = 0; s < 3; ++s) {
    std::vector<TXK::Real> streamed;
    for (auto it = writer.keptReals[s]->NewIterator(); it->More(); it->Next()) streamed.push_back(it->Current());
    EXPECT_EQ(streamed, spacings[s]);
  }
  EXPECT_FALSE(normal.features.Kinsoku.value.IsSet());
  EXPECT_FALSE(normal.features.MojiKumiTable.value.IsSet());
  EXPECT_FALSE(normal.features.ListStyle.value.IsSet());
  EXPECT_EQ(normal.features.TabStops.value.stops.Length(), 0);
  EXPECT_TRUE(normal.features.DefaultStyle.value.IsEmpty());
}

// The source of the resources: a given dictionary word as every script's
// default, stored as the source got it.
class WordSource : public TXK::DocumentResourcesSource {
public:
  // The word is borrowed: this class does not release it, so the caller must keep the dictionary
  // alive for as long as the source may be asked.
  explicit WordSource(void* dict) : dict_(dict) {}
  // The script is recorded even when there is no dictionary, so a test can tell a source that was
  // not asked from one that had nothing to give. In the latter case out is left untouched.
  void DefaultFontDictForScript(FontEngineHandle& out, std::int32_t script) override {
    scripts.push_back(script);
    if (dict_) out = FontEngineHandle(static_cast<Kux_T_NMT::YWObject>(dict_), false);
  }
  std::vector<std::int32_t> scripts;

private:
  void* dict_;
};

// Holds a font set and a retriever built over it, from which the tests take real dictionaries by
// name.
class NormalSheetFontTest : public FontEngineTest {
protected:
  void SetUp() override {
    FontEngineTest::SetUp();
    set.reset(new Kux_T_NMT::CKuxTypewellFontSet(std::uint8_t(1)));
    retriever = TXK::AutoPtr<TXK::TXKYWFontDictRetriever>(new TXK::TXKYWFontDictRetriever(set->Get()));
  }
  // Undoes SetUp in reverse: the retriever was built from the set, so this reference to it goes
  // first, then the set, and the base fixture last.
  void TearDown() override {
    retriever = TXK::AutoPtr<TXK::TXKYWFontDictRetriever>();
    set.reset();
    FontEngineTest::TearDown();
  }
  // Builds the identifier byte by byte; the cast keeps bytes from 0x80 up from turning negative
  // where char is signed. The caller checks whether the returned handle is empty.
  FontEngineHandle Find(const char* name) {
    TXK::TypewellFontIdentifier id;
    for (const char* c = name; *c; ++c) id.name.Append(static_cast<unsigned char>(*c));
    FontEngineHandle out;
    retriever->FindFontDict(out, id, nullptr, true);
    return out;
  }
  // The AutoPtr takes over the raw source, so callers pass one made with new and do not delete it.
  // Their own pointer is for use only while the resources exist.
  std::unique_ptr<TXK::DocumentResources> Resources(WordSource* source) {
    return std::make_unique<TXK::DocumentResources>(TXK::CreateUndoContext(),
                                                    TXK::AutoPtr<TXK::MYWFontDictRetriever>(retriever),
                                                    TXK::AutoPtr<TXK::DocumentResourcesSource>(source));
  }

  std::unique_ptr<Kux_T_NMT::CKuxTypewellFontSet> set;
  TXK::AutoPtr<TXK::TXKYWFontDictRetriever> retriever;
};

// Two sheets made over the same resources each ask the source once, for script 0, yet share a
// single entry in the font set.
TEST_F(NormalSheetFontTest, TheSourcesDictionaryBecomesTheFontSetEntry) {
  // Taken before the first lookup and compared after the inner block, when the handle, the sheets
  // and the resources are all gone. Comparing inside the block would count objects still held.
  const std::int32_t live = Typewell::testing::LiveObjects();
  {
    FontEngineHandle sans = Find("FixtureSans-Regular");
    ASSERT_FALSE(sans.IsEmpty());
    auto* source = new WordSource(sans.Get());
    auto resources = Resources(source);
    {
      const TXK::NormalStyleSheet first(resources.get(), Name("Normal"), TXK::AutoPtr<TXK::UndoContext>());
      const TXK::NormalStyleSheet second(resources.get(), Name("Normal"), TXK::AutoPtr<TXK::UndoContext>());
      EXPECT_EQ(source->scripts, (std::vector<std::int32_t>{0, 0}));
      ASSERT_TRUE(first.features.Font.value.IsSet());
      EXPECT_TRUE(first.features.Font.value.Get()->IsSameFont(sans, TXK::Array<TXK::Real>()));
      EXPECT_TRUE(first.features.Font.value == second.features.Font.value);
      EXPECT_EQ(resources->FontSet().Entries().Length(), 1);
    }
    // The sheets have already ended with their own block, so nothing here still uses these
    // resources as its context.
    resources.reset();
  }
  // Every count taken on the dictionary was given back.
  EXPECT_EQ(Typewell::testing::LiveObjects(), live);
}

// Asked for no dictionary, the resources add no font (a font without a
// dictionary cannot be made), so the sheet is made and has none.
TEST_F(NormalSheetFontTest, NoDictionaryOrARefusedCountGivesNoFont) {
  // Its address serves as a word that is not null and yet no dictionary, which takes the path past
  // the null check in WordSource.
  int notAnEngineObject = 0;
  for (void* given : {static_cast<void*>(nullptr), static_cast<void*>(&notAnEngineObject)}) {
    SCOPED_TRACE(given ? "refused count" : "no dictionary");
    auto* source = new WordSource(given);
    auto resources = Resources(source);
    std::unique_ptr<TXK::NormalStyleSheet> normal;
    // The pointer is declared outside the macro so that the sheet remains available to the checks
    // below; an assertion here stops the test before normal is dereferenced.
    ASSERT_NO_THROW(
        normal.reset(new TXK::NormalStyleSheet(resources.get(), Name("Normal"), TXK::AutoPtr<TXK::UndoContext>())));
    EXPECT_EQ(source->scripts, std::vector<std::int32_t>{0});
    EXPECT_EQ(resources->FontSet().Entries().Length(), 0);
    EXPECT_FALSE(normal->features.Font.value.IsSet());
    // An absent font is still an assigned value, so the feature counts as given although it is not
    // set.
    EXPECT_TRUE(normal->features.Font.assigned);
    // Asks the resources directly with an empty handle, to show that the missing font comes from
    // them and not just from the way the sheet asks.
    EXPECT_FALSE(resources->FindOrAddFont(FontEngineHandle(), TXK::Array<TXK::Real>()).IsSet());
  }
}

TEST(NormalSheets, TheLanguageIsTheSystemsThroughTheLanguageTable) {
  struct Case {
    const char* lang;
    std::int32_t expected;
  };
  for (const Case& c : {Case{"ja_JP.UTF-8", 30}, Case{"C", 0}, Case{nullptr, 0}}) {
    SCOPED_TRACE(c.lang ? c.lang : "(unset)");
    // A new scope for each case, made before the resources and the sheet and destroyed after them,
    // so the sheet is built and checked under that case's language.
    const LanguageScope scope(c.lang);
    TXK::DocumentResources resources(TXK::CreateUndoContext(), TXK::AutoPtr<TXK::MYWFontDictRetriever>());
    const TXK::NormalStyleSheet normal(&resources, Name("Normal"), TXK::AutoPtr<TXK::UndoContext>());
    EXPECT_EQ(normal.features.Language.value, c.expected);
    EXPECT_TRUE(normal.features.Language.assigned);
  }
}

}  // namespace
