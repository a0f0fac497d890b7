// The importer's global resource file read as the importer reads it (the
// resource sets under "GlobalResources", the settings under
// "DefaultSettings"): every resource kind is there with its values, the
// Normal sheets hold exactly the Normal defaults, and an independent reader
// of the syntax reads the same sets.
#include "TXKDocumentResources.h"
#include "TXKDocumentSettings.h"
#include "TXKHiddenGlyphFont.h"
#include "TXKListSequenceGenerator.h"
#include "TXKNormalParagraphSheet.h"
#include "TXKReadStreamProcess.h"
#include "TXKStyleSheet.h"
#include "TXKUndoContext.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Narrows each unit to a char by a plain cast, so the result is exact for ASCII units alone:
// 0x0141 would come out as 0x41, "A". That is enough for the ASCII names compared in these tests.
template <class Units>
std::string Ascii(const Units& units) {
  std::string out;
  for (std::int32_t i = 0; i < units.Length(); ++i) out += static_cast<char>(units[i]);
  return out;
}

// A file that cannot be opened gives an empty string rather than an exception, since nothing is
// copied from the closed buffer; SetUp turns that into a failure. Binary mode keeps the bytes as
// they are on disk.
std::string FileText() {
  std::ifstream in(TXKLIB_GLOBAL_RESOURCES, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// GoogleTest builds a new fixture for each test, so the file is read again every time and a test
// cannot see what another did to the resources or settings.
class GlobalResourceFile : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string data = FileText();
    // A fatal failure in SetUp keeps the test body from running, so the tests can count on a file
    // that had some content.
    ASSERT_FALSE(data.empty()) << TXKLIB_GLOBAL_RESOURCES;
    TXK::ReadStreamProcess process(&resources, &resources, "GlobalResources", 0, 0, 0);
    // The settings are handed over before Read because the bytes only reach the process there;
    // this call names the target and its key, and the values arrive during Read.
    process.StreamObject(&settings, TXK::StreamKey{"DefaultSettings", 1, 6});
    TXK::MemoryFile file(data.data(), data.size());
    process.Read(file);
    version = process.Version();
  }

  // Walks the set in entry order and returns the first match, or null when no entry has the name.
  // Entries with a null resource are passed over before their name is asked for. The caller gets a
  // plain pointer to the set's own object, which is what lets other tests compare identities.
  template <class T>
  const T* Named(TXK::ResourceSet<T>& set, const std::string& name) {
    for (std::int32_t i = 0; i < set.Entries().Length(); ++i)
      if (set.Entries()[i].resource && Ascii(set.Entries()[i].resource->Name()) == name)
        return set.Entries()[i].resource.Get();
    return nullptr;
  }

  // Members are destroyed in reverse order, so the settings, which hold handles to the sheets, go
  // before the resource sets do.
  TXK::DocumentResources resources{TXK::CreateUndoContext(), TXK::AutoPtr<TXK::MYWFontDictRetriever>()};
  TXK::DocumentSettings settings;
  // Starts at 0 so that the expected 6 can only come from the read.
  std::int32_t version = 0;
};

TEST_F(GlobalResourceFile, HoldsEveryResourceKind) {
  EXPECT_EQ(version, 6);
  // The counts are exact, so adding a resource to the file means raising its number here and, for
  // a new kind of entry, extending the checks below.
  EXPECT_EQ(resources.CompositeFontClassSet().Entries().Length(), 6);
  EXPECT_EQ(resources.MojiKumiCodeToClassSet().Entries().Length(), 1);
  EXPECT_EQ(resources.MojiKumiTableSet().Entries().Length(), 4);
  EXPECT_EQ(resources.KinsokuSet().Entries().Length(), 2);
  EXPECT_EQ(resources.StyleSheetSet().Entries().Length(), 1);
  EXPECT_EQ(resources.ParagraphSheetSet().Entries().Length(), 1);
  EXPECT_EQ(resources.ListStyleSet().Entries().Length(), 6);
  // The file brings no fonts, which fits the Normal style sheet leaving its Font feature
  // unassigned.
  EXPECT_EQ(resources.FontSet().Entries().Length(), 0);

  // Composite-font classes by type, and a code of each.
  const std::array<std::pair<std::int32_t, unsigned short>, 6> classes = {
      {{1, 0x4E00}, {2, 0x3042}, {3, 0x3002}, {4, 0xFF21}, {5, 0x0041}, {6, 0x0035}}};
  // Classes are looked up by type and not by index, so their order in the file does not matter
  // here.
  for (const auto& [type, code] : classes) {
    const TXK::ConstAutoResource<TXK::CompositeFontClass> c = resources.CompositeFontClassSet().FindByType(type);
    ASSERT_TRUE(c.IsSet()) << type;
    EXPECT_TRUE(c.Get()->Contains(code)) << type;
    // A control code belongs to none of the six, so a class that simply accepted every code would
    // fail.
    EXPECT_FALSE(c.Get()->Contains(0x0001)) << type;
  }

  // The moji-kumi classes of a few codes.
  const TXK::MojiKumiCodeToClass& map = *resources.MojiKumiCodeToClassSet().Entries()[0].resource;
  // One sample per class; class 9 has no sample in this list.
  const std::array<std::pair<unsigned short, std::int32_t>, 9> codes = {{{0x300C, 1},
                                                                         {0x300D, 2},
                                                                         {0x30FB, 3},
                                                                         {0x3002, 4},
                                                                         {0x3001, 5},
                                                                         {0x3000, 6},
                                                                         {0x3042, 7},
                                                                         {0x6F22, 8},
                                                                         {0x0041, 10}}};
  // The code is printed in hexadecimal on failure, so 12290 shows up as 3002, the form used in the
  // table above.
  for (const auto& [code, klass] : codes) EXPECT_EQ(map.ClassOf(code), klass) << std::hex << code;
  // A code outside the classes answers -1, which keeps it distinct from any of the class numbers
  // above.
  EXPECT_EQ(map.ClassOf(0x0010), -1);

  // The predefined tables, tagged by name, over the map, with the default
  // auto-tsume table; half-width punctuation gives up half its em.
  struct Table {
    const char* name;
    std::int32_t tag;
    // The desired amount between a full stop and a following kana, both at size 10: -5 takes away
    // half of 10, 0 leaves the full width.
    float fullStopDesired;
  };
  for (const Table& t : {Table{"YakumonoHankaku", 1, -5.0f}, Table{"YakumonoZenkaku", 2, 0.0f},
                         Table{"GyomatsuYakumonoHankaku", 3, -5.0f}, Table{"GyomatsuYakumonoZenkaku", 4, 0.0f}}) {
    const TXK::MojiKumiTable* table = Named(resources.MojiKumiTableSet(), t.name);
    ASSERT_NE(table, nullptr) << t.name;
    EXPECT_EQ(table->GetPredefinedTag(), t.tag) << t.name;
    // Compares addresses: each table has to refer to the one map in the resource set, and an equal
    // copy would fail.
    EXPECT_EQ(table->members.codeToClass.Get(), &map) << t.name;
    // The amounts follow the size of 12 passed in: the full stop gives up 6 after it and the
    // opening bracket 6 before it, both a half, while the middle dot gives up 3 before it, a
    // quarter.
    EXPECT_FLOAT_EQ(table->GetAutoTsume(0x3002, 12).after, -6.0f) << t.name;
    EXPECT_FLOAT_EQ(table->GetAutoTsume(0xFF08, 12).before, -6.0f) << t.name;
    EXPECT_FLOAT_EQ(table->GetAutoTsume(0x30FB, 12).before, -3.0f) << t.name;
    const TXK::MojiKumiData stop = table->GetMojiKumiData(0x3002, 0x3042, 10, 10, false, false, 0, 0);
    EXPECT_FLOAT_EQ(stop.b.desired, t.fullStopDesired) << t.name;
    // The minimum is -5 in all four tables, so those with a desired amount of 0 can still shrink
    // by the same half.
    EXPECT_FLOAT_EQ(stop.b.minimum, -5.0f) << t.name;
  }

  // Kinsoku sets: both keep closing punctuation off a line start and opening
  // brackets off a line end; only "Hard" holds small kana.
  const TXK::JapaneseWordBreaks* hard = Named(resources.KinsokuSet(), "Hard");
  const TXK::JapaneseWordBreaks* soft = Named(resources.KinsokuSet(), "Soft");
  // Both pointers are dereferenced from here on, so a missing set has to end the test at this
  // point.
  ASSERT_TRUE(hard && soft);
  EXPECT_EQ(hard->GetPredefinedTag(), 1);
  EXPECT_EQ(soft->GetPredefinedTag(), 2);
  for (const TXK::JapaneseWordBreaks* set : {hard, soft}) {
    EXPECT_TRUE(set->IsNoStartCharacter(0x3002));
    EXPECT_TRUE(set->IsNoEndCharacter(0x300C));
    EXPECT_TRUE(set->IsKeepCharacter(0x2015));
    EXPECT_TRUE(set->IsHangingCharacter(0x3001));
    // An ordinary kana may start a line, which shows that the sets do not match every character.
    EXPECT_FALSE(set->IsNoStartCharacter(0x3042));
  }
  EXPECT_TRUE(hard->IsNoStartCharacter(0x3063));
  EXPECT_FALSE(soft->IsNoStartCharacter(0x3063));
  // The prolonged sound mark is treated like the small kana: held by "Hard" and free in "Soft".
  EXPECT_TRUE(hard->IsNoStartCharacter(0x30FC));
  EXPECT_FALSE(soft->IsNoStartCharacter(0x30FC));

  // List styles: one level each, with their generators.
  struct List {
    const char* name;
    std::int32_t tag;
    const char* generator;
  };
  for (const List& l :
       {List{"Bullets", 1, "BulletSequenceGenerator"}, List{"Numbers", 2, "ArabicNumberSequenceGenerator"},
        List{"UpperLetters", 3, "AlphabeticSequenceGenerator"}, List{"LowerLetters", 4, "AlphabeticSequenceGenerator"},
        List{"UpperRoman", 5, "RomanNumeralSequenceGenerator"},
        List{"LowerRoman", 6, "RomanNumeralSequenceGenerator"}}) {
    const TXK::ListStyle* list = Named(resources.ListStyleSet(), l.name);
    ASSERT_NE(list, nullptr) << l.name;
    EXPECT_EQ(list->GetPredefinedTag(), l.tag) << l.name;
    // Fatal, because the checks that follow index the first level; the generator below is asserted
    // for the same reason before its tag is read.
    ASSERT_EQ(list->levels.Length(), 1) << l.name;
    EXPECT_FLOAT_EQ(list->levels[0].textIndent, 18.0f) << l.name;
    EXPECT_EQ(list->levels[0].labelAlignment, 2) << l.name;
    ASSERT_TRUE(list->levels[0].sequenceGenerator) << l.name;
    // The tag is a C string, so its characters are compared; a plain equality check would compare
    // two addresses.
    EXPECT_STREQ(list->levels[0].sequenceGenerator->Tag(0), l.generator) << l.name;
  }
  // The upper and lower styles share a generator tag, so the tag cannot tell them apart; the
  // difference is held in the case type of the cased base class. The loop above has already
  // asserted that this list, its level and its generator exist.
  const auto* lower = dynamic_cast<const TXK::CasedSequenceGenerator*>(
      Named(resources.ListStyleSet(), "LowerRoman")->levels[0].sequenceGenerator.Get());
  ASSERT_NE(lower, nullptr);
  EXPECT_EQ(lower->caseType, 96);
}

// The Normal sheets hold the Normal defaults feature for feature; the font,
// the language and the three composition handles are left to the sheet the
// document makes.
TEST_F(GlobalResourceFile, NormalSheetsHoldTheNormalDefaults) {
  const TXK::StyleSheet* style = Named(resources.StyleSheetSet(), "Normal");
  ASSERT_NE(style, nullptr);
  EXPECT_FALSE(style->HasParent());
  // A copy, so the features filled in below do not change the sheet in the resource set.
  TXK::StyleSheet::Features read = style->features;
  EXPECT_FALSE(read.Font.assigned);
  EXPECT_FALSE(read.Language.assigned);
  // Two features are missing, Font and Language, so this count means that all the others are
  // assigned. A feature added to the list raises kFeatureCount, and the file then has to assign it
  // too.
  EXPECT_EQ(read.AssignedCount(), TXK::StyleSheet::Features::kFeatureCount - 2);
  const TXK::NormalStyleSheet normal(&resources, TXK::UTF16FromBytes("Normal"), TXK::AutoPtr<TXK::UndoContext>());
  // Taking the two open features from the defaults makes them equal by construction, so the
  // comparisons below judge just what the file supplied.
  read.Font = normal.features.Font;
  read.Language = normal.features.Language;
  // Two features compare by object: their values are compared here.
  ASSERT_TRUE(read.FillBackgroundColor.assigned && read.CustomFeature.assigned);
  EXPECT_TRUE(read.FillBackgroundColor.value->EqualsSameKind(*normal.features.FillBackgroundColor.value));
  EXPECT_TRUE(read.CustomFeature.value->EqualsSameKind(*normal.features.CustomFeature.value));
  // Once their values have been found equal, the default's objects replace the ones read;
  // otherwise the comparisons by object below would fail on two equal but separate objects.
  read.FillBackgroundColor = normal.features.FillBackgroundColor;
  read.CustomFeature = normal.features.CustomFeature;
  using Style = TXK::StyleSheet::Features;
// The included list expands this macro once per feature, giving one expectation each, so a failure
// names the feature that differs. The parameters have to match the entries of the list even where
// the expansion ignores them.
#define TXK_STYLE_FEATURE(index, name, kind, version, value) \
  EXPECT_TRUE(Style::StepsOf<TXK::feature_kind::kind>::Equal(read.name, normal.features.name)) << #name;
#include "TXKStyleFeatures.def"
#undef TXK_STYLE_FEATURE
  // Runs the struct's own comparison over the whole; if this fails alone, the difference lies
  // outside the checks per feature.
  EXPECT_TRUE(read == normal.features);

  const TXK::ParagraphSheet* paragraph = Named(resources.ParagraphSheetSet(), "Normal");
  ASSERT_NE(paragraph, nullptr);
  TXK::ParagraphSheet::Features sheet = paragraph->features;
  const TXK::ParagraphSheet::Features& defaults = TXK::ParagraphSheet::Features::Normal();
  // The three open features are Kinsoku, MojiKumiTable and ListStyle, filled in from the defaults
  // just below.
  EXPECT_EQ(sheet.AssignedCount(), TXK::ParagraphSheet::Features::kFeatureCount - 3);
  sheet.Kinsoku = defaults.Kinsoku;
  sheet.MojiKumiTable = defaults.MojiKumiTable;
  sheet.ListStyle = defaults.ListStyle;
  using Paragraph = TXK::ParagraphSheet::Features;
// Same scheme as for the style features, but the entries of this list carry an extra group
// argument.
#define TXK_PARAGRAPH_FEATURE(index, name, kind, version, group, value) \
  EXPECT_TRUE(Paragraph::StepsOf<TXK::paragraph_kind::kind>::Equal(sheet.name, defaults.name)) << #name;
#include "TXKParagraphFeatures.def"
#undef TXK_PARAGRAPH_FEATURE
  EXPECT_TRUE(sheet == defaults);
}

// The default settings name the Normal sheets and keep the documented
// sizes; the hidden-glyph table maps the whitespace characters.
TEST_F(GlobalResourceFile, DefaultSettings) {
  ASSERT_TRUE(settings.normalStyleSheet.IsSet());
  // The handle must lead to the very sheet in the resource set, not to an equal one.
  EXPECT_EQ(settings.normalStyleSheet.Get(), Named(resources.StyleSheetSet(), "Normal"));
  ASSERT_TRUE(settings.normalParagraphSheet.IsSet());
  EXPECT_EQ(settings.normalParagraphSheet.Get(), Named(resources.ParagraphSheetSet(), "Normal"));
  // The expected values come from a default-constructed object, so the file and the class defaults
  // have to be changed together.
  const TXK::DocumentSettings fresh;
  EXPECT_FLOAT_EQ(settings.superscriptSize, fresh.superscriptSize);
  EXPECT_FLOAT_EQ(settings.superscriptPosition, fresh.superscriptPosition);
  EXPECT_FLOAT_EQ(settings.subscriptSize, fresh.subscriptSize);
  EXPECT_FLOAT_EQ(settings.subscriptPosition, fresh.subscriptPosition);
  EXPECT_FLOAT_EQ(settings.smallCapSize, fresh.smallCapSize);
  EXPECT_EQ(settings.useSmartQuotes, fresh.useSmartQuotes);
  EXPECT_EQ(settings.smartQuoteSets.Length(), 0);
  EXPECT_EQ(settings.showHiddenCharacters, fresh.showHiddenCharacters);
  EXPECT_EQ(settings.greekingSize, fresh.greekingSize);
  EXPECT_EQ(settings.highlightSubstituteFonts, fresh.highlightSubstituteFonts);
  EXPECT_EQ(settings.highlightAlternateGlyphs, fresh.highlightAlternateGlyphs);
  // Space shows as a middle dot, tab as a right guillemet, the paragraph separator as a pilcrow
  // and the ideographic space as a white square.
  const std::array<std::pair<unsigned short, unsigned short>, 4> hidden = {
      {{0x0020, 0x00B7}, {0x0009, 0x00BB}, {0x2029, 0x00B6}, {0x3000, 0x25A1}}};
  for (const auto& [whitespace, shown] : hidden) {
    // Reset for each character, so a lookup that succeeded without writing would show 0 instead of
    // the previous result.
    unsigned short alternate = 0;
    ASSERT_TRUE(settings.hiddenGlyphFont.LookUp(whitespace, alternate)) << whitespace;
    EXPECT_EQ(alternate, shown);
  }
}

// psd-tools' engine-data reader (Debian's python3-psd-tools) reads the file
// as an independent check of its syntax: the same sets with as many
// resources. That reader has no comments, so comment lines are dropped
// before it reads.
TEST_F(GlobalResourceFile, AnIndependentReaderReadsTheSameSets) {
  // Only the import is tried, with its error output dropped. A missing interpreter and a missing
  // module both give a non-zero status, and the test is then skipped instead of failed.
  const std::string probe = "/usr/bin/python3 -c 'import psd_tools.psd.engine_data' 2>/dev/null";
  if (std::system(probe.c_str()) != 0)
    GTEST_SKIP() << "psd-tools' engine-data reader (python3-psd-tools) is not installed";
  // Prints one "name count" pair per line, such as "KinsokuSet 2", and the number of settings
  // last. Only lines whose first non-blank byte is % are dropped; a % further along a line stays.
  const std::string script =
      "import sys\n"
      "from psd_tools.psd.engine_data import EngineData\n"
      "data = open(sys.argv[1], 'rb').read().split(b'\\n')\n"
      "data = b'\\n'.join(l for l in data if not l.lstrip().startswith(b'%'))\n"
      "root = EngineData.frombytes(data)\n"
      "for key, value in root['GlobalResources'].items():\n"
      "    print(key.value, len(value['Resources']))\n"
      "print('DefaultSettings', len(root['DefaultSettings']))\n";
  // The quoted EOF keeps the shell from expanding anything inside the script, and the closing EOF
  // has to start a line, so the script must end in a newline. The resource path follows as
  // sys.argv[1].
  const std::string command =
      "/usr/bin/python3 -c \"$(cat <<'EOF'\n" + script + "EOF\n)\" '" TXKLIB_GLOBAL_RESOURCES "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::map<std::string, int> counts;
  // Holds the 63 characters the scan below allows plus the terminator, so the two numbers have to
  // change together.
  char key[64];
  int count = 0;
  while (std::fscanf(pipe, "%63s %d", key, &count) == 2) counts[key] = count;
  // The status is checked after all output has been read, so a script that printed some pairs and
  // then raised an exception still fails here.
  ASSERT_EQ(pclose(pipe), 0);
  const std::map<std::string, int> expected = {
      {"CompositeFontClassSet", resources.CompositeFontClassSet().Entries().Length()},
      {"MojiKumiCodeToClassSet", resources.MojiKumiCodeToClassSet().Entries().Length()},
      {"MojiKumiTableSet", resources.MojiKumiTableSet().Entries().Length()},
      {"KinsokuSet", resources.KinsokuSet().Entries().Length()},
      {"StyleSheetSet", resources.StyleSheetSet().Entries().Length()},
      {"ParagraphSheetSet", resources.ParagraphSheetSet().Entries().Length()},
      {"ListStyleSet", resources.ListStyleSet().Entries().Length()},
      {"DefaultSettings", 14},
  };
  // The maps are compared whole, so a set that just one of the two readers finds fails as much as
  // a wrong count. FontSet is not among the expected keys.
  EXPECT_EQ(counts, expected);
}

}  // namespace
