// The OpenType feature list: merging of entries, glyph ranges through the
// mapping, the script and language of the argument record, the presence
// checks against a fixture font whose features are known
// (tests/data/make_feature_fonts.py), a style's features in their order,
// alternate choices; and the alternate-glyph records.
#include "FontEngineFixture.h"
#include "TestTextModel.h"

#include "TXKOpenTypeFeatureList.h"
#include "TXKSubGlyphRunData.h"
#include "TXKTextModel.h"

#include "Kux/KuxTesting.h"
#include "kuxglue/KuxGlue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <functional>
#include <vector>

namespace {

using Range = TXK::OpenTypeFeatureList::CharacterRange;

// One entry gathered from the list's parallel arrays. The glyph range includes both ends, so a
// single glyph 2 is [2,2].
struct Entry {
  std::string tag;
  unsigned first, last;
  std::int32_t value;
  bool operator==(const Entry&) const = default;
};

// Lets gtest print a mismatch readably, for example liga[0,3]=-1.
std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << e.tag << "[" << e.first << "," << e.last << "]=" << e.value;
}

// Entry i takes four characters from the tags, two numbers from the ranges and one from the
// values. The tags stand back to back without terminators, so the length 4 has to be given.
std::vector<Entry> EntriesOf(const TXK::OpenTypeFeatureList& list) {
  std::vector<Entry> out;
  out.reserve(size_t(list.EntryCount()));
  for (std::int32_t i = 0; i < list.EntryCount(); ++i)
    out.push_back({std::string(list.Tags().Elements() + 4 * i, 4), list.Ranges()[2 * i], list.Ranges()[2 * i + 1],
                   list.Values()[i]});
  return out;
}

// For tests in which only the presence and order of the tags matter.
std::vector<std::string> TagsOf(const TXK::OpenTypeFeatureList& list) {
  std::vector<std::string> out;
  for (const Entry& e : EntriesOf(list)) out.push_back(e.tag);
  return out;
}

// n characters, one glyph each.
TXK::InputOutputMapping OneToOne(std::int32_t n) {
  // With this mapping glyph indices equal character indices, so the range [0, 2) is expected as
  // glyphs 0 to 1.
  TXK::InputOutputMapping m;
  m.AddCharacters(n);
  m.AddGlyphs(n);
  return m;
}

// The arguments of one Add call. The end is exclusive here, while the last glyph of an Entry is
// inclusive.
struct AddCall {
  const char* tag;
  int start, end, value;
  bool noMerge;
};

// Adjacent ranges of one tag and value merge into the latest such entry;
// other values, gaps, an entry of the same tag and value further back and
// "no merge" all append.
TEST(OpenTypeFeatureListAdd, MergesOnlyIntoTheLatestAdjacentEntry) {
  // Two rows show how the entry to extend is found. With smcp between, the second liga still finds
  // the first one behind it and extends it in place to 0..3. With liga at 0..1 and 4..5, a new
  // liga at 2..3 meets 4..5 as the latest equal entry; the search ends there, although 0..1 would
  // be adjacent, and a third entry is appended.
  const struct {
    const char* what;
    std::vector<AddCall> calls;
    std::vector<Entry> entries;
  } cases[] = {
      {"adjacent liga ranges", {{"liga", 0, 2, -1, false}, {"liga", 2, 4, -1, false}}, {{"liga", 0, 3, -1}}},
      {"different values",
       {{"liga", 0, 2, -1, false}, {"liga", 2, 4, 1, false}},
       {{"liga", 0, 1, -1}, {"liga", 2, 3, 1}}},
      {"kern never merges",
       {{"kern", 0, 2, -1, true}, {"kern", 2, 4, -1, true}},
       {{"kern", 0, 1, -1}, {"kern", 2, 3, -1}}},
      {"a gap", {{"liga", 0, 2, -1, false}, {"liga", 3, 5, -1, false}}, {{"liga", 0, 1, -1}, {"liga", 3, 4, -1}}},
      {"another tag between",
       {{"liga", 0, 2, -1, false}, {"smcp", 2, 4, -1, false}, {"liga", 2, 4, -1, false}},
       {{"liga", 0, 3, -1}, {"smcp", 2, 3, -1}}},
      {"the latest equal entry is not adjacent",
       {{"liga", 0, 2, -1, false}, {"liga", 4, 6, -1, false}, {"liga", 2, 4, -1, false}},
       {{"liga", 0, 1, -1}, {"liga", 4, 5, -1}, {"liga", 2, 3, -1}}},
      {"an empty character range", {{"liga", 3, 3, -1, false}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty font handle is enough, since Add does not ask the font whether it has the tag.
    TXK::OpenTypeFeatureList list(TXK::FontEngineHandle(), 0, 0, 0, OneToOne(8));
    for (const AddCall& a : c.calls) list.Add(a.tag, Range{a.start, a.end, false}, a.value, a.noMerge);
    EXPECT_EQ(EntriesOf(list), c.entries);
    EXPECT_EQ(list.HasEntries(), !c.entries.empty());
  }
}

// Character ranges become glyph ranges through the run's mapping: a
// ligature takes its characters' entries, a range inside it or over a
// deleted character adds nothing, and a base moves the text indices.
TEST(OpenTypeFeatureListAdd, GlyphRangesComeFromTheMapping) {
  // After both records, characters 0 and 1 are glyphs 0 and 1, characters 2 and 3 share glyph 2,
  // characters 4 and 5 are glyphs 3 and 4, and character 6 has none.
  TXK::InputOutputMapping mapping = OneToOne(8);
  mapping.RecordLigature(2, 2);  // characters 2 and 3 are glyph 2
  mapping.RecordDelete(6);       // character 6 has no glyph
  // Characters 4 to 5 come out as glyphs 3 to 4 because the ligature before them saved one glyph.
  // With base 100, text index 100 is character 0 of the mapping.
  const struct {
    const char* what;
    int start, end, base;
    std::vector<Entry> entries;
  } cases[] = {
      {"before the ligature", 0, 2, 0, {{"liga", 0, 1, -1}}},
      {"the whole ligature", 2, 4, 0, {{"liga", 2, 2, -1}}},
      {"the first half of the ligature", 2, 3, 0, {}},
      {"after the ligature", 4, 6, 0, {{"liga", 3, 4, -1}}},
      {"the deleted character", 6, 7, 0, {}},
      {"text indices from 100", 100, 102, 100, {{"liga", 0, 1, -1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TXK::OpenTypeFeatureList list(TXK::FontEngineHandle(), 0, 0, 0, mapping, c.base);
    list.Add("liga", Range{c.start, c.end, false}, -1, false);
    EXPECT_EQ(EntriesOf(list), c.entries);
  }
}

// A restarted list answers as a new one from its new base: no entry of
// the earlier run is left to merge into, grown arrays included.
TEST(OpenTypeFeatureListAdd, ARestartedListAnswersAsANewOne) {
  TXK::InputOutputMapping mapping = OneToOne(40);
  mapping.RecordLigature(2, 2);
  TXK::OpenTypeFeatureList reused(TXK::FontEngineHandle(), 0, 0, 0, mapping, 0);
  // Twenty entries that cannot merge, each with a value of its own, make the arrays grow and leave
  // plenty of old entries for a careless restart to find.
  for (int k = 0; k < 20; ++k) reused.Add(k % 2 ? "kern" : "liga", Range{k, k + 1, false}, k, true);
  // The second restart follows real use with the first base, so a base kept from before would
  // shift its glyphs.
  for (const int base : {0, 10}) {
    SCOPED_TRACE(base);
    reused.RestartAt(base);
    EXPECT_FALSE(reused.HasEntries());
    TXK::OpenTypeFeatureList fresh(TXK::FontEngineHandle(), 0, 0, 0, mapping, base);
    // The border between the two liga ranges runs through the ligature of characters 2 and 3. The
    // expected entries are therefore taken from the new list and not written out.
    for (TXK::OpenTypeFeatureList* list : {&reused, &fresh}) {
      list->Add("liga", Range{base + 1, base + 3, false}, 3, false);
      list->Add("liga", Range{base + 3, base + 5, false}, 3, false);
      list->Add("kern", Range{base, base + 6, false}, -1, true);
    }
    // The sameness covers merging as well: the two liga ranges share tag and value and touch each
    // other.
    EXPECT_EQ(EntriesOf(reused), EntriesOf(fresh));
  }
}

// A list restarted with another mapping places its entries by that mapping,
// as a new list over it does, in either of the mapping's modes.
TEST(OpenTypeFeatureListAdd, AListRestartedWithAMappingAnswersAsANewOne) {
  TXK::InputOutputMapping ligated = OneToOne(40);
  ligated.RecordLigature(2, 3);
  TXK::InputOutputMapping expanded = OneToOne(40);
  expanded.RecordMultiple(1, 3);
  for (const int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    // The fourth constructor argument is the mapping's mode. Both lists get the same one, so only
    // the restart can make them differ.
    TXK::OpenTypeFeatureList reused(TXK::FontEngineHandle(), 0, 0, mode, ligated, 0);
    // Leaves an entry with the tag used again below; if it survived the restart, the next Add
    // could merge into it.
    reused.Add("liga", Range{0, 8, false}, -1, false);
    // Goes to the other mapping and then back to the first, so that anything remembered from the
    // mapping before would show in one of the passes.
    for (const TXK::InputOutputMapping* mapping : {&expanded, &ligated}) {
      reused.RestartWith(*mapping, 0);
      EXPECT_FALSE(reused.HasEntries());
      TXK::OpenTypeFeatureList fresh(TXK::FontEngineHandle(), 0, 0, mode, *mapping, 0);
      for (TXK::OpenTypeFeatureList* list : {&reused, &fresh}) {
        list->Add("liga", Range{1, 5, false}, 3, false);
        list->Add("kern", Range{0, 7, false}, -1, true);
      }
      EXPECT_EQ(EntriesOf(reused), EntriesOf(fresh));
    }
  }
}

// The argument record: the caller's word, the count, the arrays, the
// language's script and language tags (1000 and 49 the default pair), and
// four zero words.
TEST(OpenTypeFeatureListArguments, ScriptAndLanguageOfTheRun) {
  // Besides 1000 and 49, a language of -1 also gets the default pair. The tags are padded to four
  // characters with spaces, as in "ENG " and "lao ".
  const struct {
    std::int32_t language;
    const char *script, *tag;
  } cases[] = {{1000, "dflt", "DFLT"}, {49, "dflt", "DFLT"}, {-1, "dflt", "DFLT"}, {0, "latn", "ENG "},
               {26, "latn", "TRK "},   {30, "hani", "JAN "}, {48, "lao ", "LAO "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    TXK::OpenTypeFeatureList list(TXK::FontEngineHandle(), 0, c.language, 0, OneToOne(4));
    // Two overlapping ranges of different tags stay separate entries, which gives each array of
    // the record more than one element to check.
    list.Add("liga", Range{0, 2, false}, -1, false);
    list.Add("smcp", Range{1, 4, false}, 3, false);
    const TXK::ProcessFeaturesArguments a = list.MakeProcessFeaturesArguments(21);
    EXPECT_EQ(a.firstWord, 21);
    EXPECT_EQ(a.count, 2);
    // The record's arrays carry no terminators, so the amounts read follow from the count of 2:
    // eight tag characters, four range numbers and two values.
    EXPECT_EQ(std::string(a.tags, 8), "ligasmcp");
    // The exclusive ends 2 and 4 arrive as the last glyphs 1 and 3.
    EXPECT_EQ(std::vector<unsigned>(a.ranges, a.ranges + 4), (std::vector<unsigned>{0, 1, 1, 3}));
    EXPECT_EQ(std::vector<std::int32_t>(a.values, a.values + 2), (std::vector<std::int32_t>{-1, 3}));
    EXPECT_EQ(std::string(a.script, 4), c.script);
    EXPECT_EQ(std::string(a.language, 4), c.tag);
    for (std::int32_t w : a.reserved) EXPECT_EQ(w, 0);
  }
}

TEST(OpenTypeFeatureListCharacters, SidewaysAndSeparators) {
  // The two answers are independent: 0x3000 is a separator that stays upright, u'a' is turned and
  // separates nothing. The pairs 0xFF9F and 0xFFA0, and 0xFB06 and 0xFB07, hold the upper ends of
  // two ranges in place.
  const struct {
    unsigned short c;
    bool sideways, separator;
  } cases[] = {
      {u'a', true, false},    {u' ', true, true},     {0x00A0, true, true},  {0xFFFD, true, false},
      {0x001A, false, false}, {0x3042, false, false}, {0x3000, false, true}, {0xFF61, true, false},
      {0xFF9F, true, false},  {0xFFA0, false, false}, {0xFB00, true, false}, {0xFB06, true, false},
      {0xFB07, false, false}, {0x2028, true, true},   {0x2029, true, true},  {0x2003, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.c);
    EXPECT_EQ(TXK::IsSetSidewaysInVertical(c.c), c.sideways);
    EXPECT_EQ(TXK::IsSeparatorCharacter(c.c), c.separator);
  }
}

TEST(TextModelRangeIndices, BeginEndAndAClearedFlag) {
  txktest::ModelDocument doc;
  TXK::AutoPtr<TXK::TextModel> m = doc.Model(u"abcdef\r");
  TXK::TextModelRange range;
  m->MakeRange(range, 2, 5);
  // Set on purpose, so that the false expected below shows the conversion clearing the flag and
  // not just copying it.
  range.flag = true;
  const Range r = range.ToIndexRange();
  EXPECT_EQ(r.start, 2);
  EXPECT_EQ(r.end, 5);
  EXPECT_FALSE(r.flag);
}

TEST(CharacterAlternates, FindAlternateStopsAtTheFirstMatchOrTheEnd) {
  // A default record has the value -1 and no alternates; a search in it is at its end at once.
  TXK::CharacterAlternates empty;
  EXPECT_EQ(empty.value, -1);
  EXPECT_EQ(empty.text.Length(), 0);
  EXPECT_TRUE(empty.FindAlternate(3).AtEnd());

  TXK::Array<unsigned short> text;
  text.Append(u'a');
  TXK::CharacterAlternates one(7, text);
  EXPECT_EQ(one.value, 7);
  ASSERT_EQ(one.text.Length(), 1);
  EXPECT_EQ(one.text[0], u'a');
  // One character fits the array's inline storage.
  EXPECT_TRUE(one.text.UsesInlineStorage());
  const std::int32_t choice[] = {1};
  // Glyph 9 occurs twice with different features, so the tag found tells which of the two the
  // search stopped at.
  one.alternates.Append(TXK::AlternateGlyph(5, "salt", 1, choice));
  one.alternates.Append(TXK::AlternateGlyph(9, "smcp", 1, choice));
  one.alternates.Append(TXK::AlternateGlyph(9, "aalt", 1, choice));
  const TXK::ArrayIterator<TXK::AlternateGlyph> found = one.FindAlternate(9);
  // Asserted because Current is read below, which needs an iterator that is not at its end.
  ASSERT_FALSE(found.AtEnd());
  EXPECT_EQ(found.Index(), 1);
  EXPECT_EQ(std::string(found.Current().features.Elements(), 4), "smcp");
  EXPECT_TRUE(one.FindAlternate(4).AtEnd());

  // The copy must bring the alternates along with the value.
  const TXK::CharacterAlternates copy(one);
  EXPECT_EQ(copy.alternates.Length(), 3);
  EXPECT_EQ(copy.value, 7);
}

// Each call makes a new object, so two paints from the same red are equal in value but not the
// same object.
TXK::AutoPtr<TXK::VirtualPaint> Paint(TXK::Real red) {
  const TXK::Real values[4] = {1.0f, red, 0, 0};  // opacity, then red, green and blue
  return TXK::AutoPtr<TXK::VirtualPaint>(TXK::AutoPtr<TXK::SimplePaint>(new TXK::SimplePaint(TXK::Color(1, values))));
}

// The feature records of two runs compare as their styles do: one paint
// object or an equal one of its class, reals within 0.005, the dash arrays
// element by element; what is not part of the record (the extra advance,
// the component) does not count.
TEST(SubGlyphRunDataIsEqual, ComparesTheFeatureRecords) {
  // The base has a paint and one dash, so that the rows can replace the one and lengthen the
  // other.
  TXK::SubGlyphRunData base;
  base.style.fillPaint = Paint(0.5f);
  base.style.lineDashArray.Append(3.0f);
  // Each row changes one thing in a copy. The scale moves by 0.004, inside the 0.005 allowed; the
  // miter limit goes beyond it.
  const struct {
    const char* what;
    void (*change)(TXK::SubGlyphRunData&);
    bool equal;
  } cases[] = {
      {"a copy", [](TXK::SubGlyphRunData&) {}, true},
      {"an equal paint of its own", [](TXK::SubGlyphRunData& d) { d.style.fillPaint = Paint(0.5f); }, true},
      {"another paint", [](TXK::SubGlyphRunData& d) { d.style.fillPaint = Paint(0.25f); }, false},
      {"scale within 0.005", [](TXK::SubGlyphRunData& d) { d.style.scale[1] += 0.004f; }, true},
      {"miter limit beyond", [](TXK::SubGlyphRunData& d) { d.style.miterLimit = 0.01f; }, false},
      {"a longer dash array", [](TXK::SubGlyphRunData& d) { d.style.lineDashArray.Append(1.0f); }, false},
      {"another extra advance", [](TXK::SubGlyphRunData& d) { d.extraAdvance = 2; }, true},
      {"a centred component", [](TXK::SubGlyphRunData& d) { d.componentCentred = true; }, true},
  };
  for (const auto& c : cases) {
    // A new copy for each row keeps the changes apart. The rows put another paint in place and
    // never alter the paint object, which the copy may share with the base.
    TXK::SubGlyphRunData other(base);
    c.change(other);
    // Asked in both directions: with the longer dash array, a comparison that walked only its own
    // elements would find the shorter side equal.
    EXPECT_EQ(base.IsEqual(other), c.equal) << c.what;
    EXPECT_EQ(other.IsEqual(base), c.equal) << c.what;
    // Merging asks the same of the records.
    if (!c.equal) {
      // Checked for unequal records only. Equal records are a condition for merging and not a
      // promise of it, so nothing is expected of the other rows.
      EXPECT_FALSE(base.CanMergeWith(other)) << c.what;
    }
  }
}

// ---- against the fixture fonts ------------------------------------------------------------

class FeatureFontTest : public FontEngineTest {
protected:
  // Both directories are joined by a colon: the general fixture fonts and the ones made for these
  // features.
  std::string FontDirs() const override { return std::string(TXKLIB_FONTS) + ":" + TXKLIB_FEATURE_FONTS; }

  // Finds a font by name and returns the handle that the search fills in. The name reported back
  // is not looked at.
  static TXK::FontEngineHandle Dict(const char* name) {
    Kux_T_NMT::CKuxTypewellFontSet set(std::uint8_t(1));
    TXK::FontEngineHandle font;
    Kux_T_NMT::CKuxStringAtom found;
    Kux_T_NMT::TypewellFontSetFindFont(set, name, font, found, 0x40000000, 0, 0x40000000);
    return font;
  }
  TXK::FontEngineHandle Features() const { return Dict("FixtureFeatures-Regular"); }
};

TEST_F(FeatureFontTest, AddIfPresentAsksTheFont) {
  TXK::OpenTypeFeatureList list(Features(), 0, 0, 0, OneToOne(4));
  // An empty handle also answers false for a tag, so without this check a font that was not found
  // could pass for one that lacks the feature.
  ASSERT_FALSE(list.Font().IsEmpty());
  EXPECT_TRUE(list.AddIfPresent("sinf", Range{0, 2, false}, -1, false));
  EXPECT_FALSE(list.AddIfPresent("subs", Range{0, 2, false}, -1, false));
  EXPECT_TRUE(list.AddIfPresent("kern", Range{0, 4, false}, -1, true));
  // The refused subs must leave no entry behind, not even an empty one.
  EXPECT_EQ(TagsOf(list), (std::vector<std::string>{"sinf", "kern"}));
  // The answer follows the font's "vert" feature: 1 for the features font, which has it, and 0 for
  // the sans font, which does not.
  EXPECT_EQ(list.VerticalLigatureQuery(), 1);
  TXK::OpenTypeFeatureList sans(Dict("FixtureSans-Regular"), 0, 0, 0, OneToOne(4));
  EXPECT_EQ(sans.VerticalLigatureQuery(), 0);
  // Without a font nothing is present.
  TXK::OpenTypeFeatureList none(TXK::FontEngineHandle(), 0, 0, 0, OneToOne(4));
  EXPECT_FALSE(none.AddIfPresent("sinf", Range{0, 2, false}, -1, false));
}

// A memo shared by lists of two dictionaries answers each list as the
// engine does for its own dictionary, and keeps the answers of the latest.
TEST_F(FeatureFontTest, PresenceMemoAnswersForItsDictionaryOnly) {
  const char* tags[] = {"sinf", "subs", "kern", "vert", "liga", "smcp"};
  TXK::FeaturePresenceMemo memo;
  // The first font comes back after the second, so an answer kept from the sans font would show in
  // the third round.
  for (const char* name : {"FixtureFeatures-Regular", "FixtureSans-Regular", "FixtureFeatures-Regular"}) {
    SCOPED_TRACE(name);
    const TXK::FontEngineHandle dict = Dict(name);
    // The first pass fills the memo and the second can be answered from it; both must agree with
    // the engine.
    for (int pass = 0; pass < 2; ++pass) {
      // Two lists of the same font, one with the memo and one without, so that each answer has the
      // engine's own beside it.
      TXK::OpenTypeFeatureList asked(dict, 0, 0, 0, OneToOne(4)), remembered(dict, 0, 0, 0, OneToOne(4));
      remembered.UsePresenceMemo(&memo);
      for (const char* tag : tags)
        EXPECT_EQ(remembered.AddIfPresent(tag, Range{0, 4, false}, -1, true),
                  asked.AddIfPresent(tag, Range{0, 4, false}, -1, true))
            << tag << " pass " << pass;
      EXPECT_EQ(EntriesOf(remembered), EntriesOf(asked));
    }
    std::uint32_t sinf = 0;
    // The memo's key is the tag's four bytes as they lie in memory, copied into a number.
    std::memcpy(&sinf, "sinf", 4);
    // Find has three answers: 1 for present, 0 for absent and -1 for not known. A caller must not
    // take -1 for absent.
    EXPECT_EQ(memo.Find(dict, sinf), std::strcmp(name, "FixtureSans-Regular") == 0 ? 0 : 1);
    // Another dictionary, here the empty one, gets "not known" and never the answer held for the
    // current font.
    EXPECT_EQ(memo.Find(TXK::FontEngineHandle(), sinf), -1);
  }
  memo.Clear();
  std::uint32_t kern = 0;
  std::memcpy(&kern, "kern", 4);
  const TXK::FontEngineHandle sans = Dict("FixtureSans-Regular");
  // Right after Clear nothing is known, even for the font asked last.
  EXPECT_EQ(memo.Find(sans, kern), -1);
  // Many tags: each kept answer is the one recorded; past its room the memo
  // keeps no more (they are asked again), and keeps the ones it has.
  std::int32_t kept = 0;
  // The products stay below 2.4 million, so the 300 keys are all different. Every third one is
  // recorded as present.
  for (std::uint32_t tag = 1; tag <= 300; ++tag) memo.Record(sans, tag * 7919u, tag % 3 == 0);
  for (std::uint32_t tag = 1; tag <= 300; ++tag) {
    const std::int32_t known = memo.Find(sans, tag * 7919u);
    if (known >= 0) {
      EXPECT_EQ(known, tag % 3 == 0 ? 1 : 0) << tag;
      ++kept;
    }
  }
  // The memo has to hold at least 64 answers but is bounded, so some of the 300 must be missing.
  EXPECT_GE(kept, 64);
  EXPECT_LT(kept, 300);
  // The first tag recorded is still there with its answer: 1 % 3 is not 0, hence absent.
  EXPECT_EQ(memo.Find(sans, 7919u), 0);
}

// Has the parameters of the presence procedure because it is registered through a cast and called
// as that procedure. It returns an error and leaves the answer unset.
Kux_T_NMT::KuxErrorRef FailingPresence(Kux_T_NMT::YWObject, std::int32_t*, const char*, const char*, const char*) {
  return static_cast<Kux_T_NMT::KuxErrorRef>(::KuxBrokerNewErrorWithID("made to fail", "Typewell", 2));
}

// An engine error of the presence query is raised; the entries added
// before stay.
TEST_F(FeatureFontTest, AnEngineErrorOfThePresenceQueryIsRaised) {
  TXK::OpenTypeFeatureList list(Features(), 0, 0, 0, OneToOne(4));
  // Added while the real procedure still stands, so that there is an entry which the later errors
  // could damage.
  ASSERT_TRUE(list.AddIfPresent("liga", Range{0, 2, false}, -1, false));
  const Kux_T_NMT::KuxProcEntry& entry =
      Kux_T_NMT::kTypewellFontDictEntries[Kux_T_NMT::TypewellFontDict::kIsFeaturePresent];
  // The real procedure is taken out first; the registration that follows then has to report 1.
  Kux::testing::Unregister(Kux_T_NMT::TypewellFontDict::kInterface, entry.method);
  ASSERT_EQ(Kux_T_NMT::KuxRegisterProcAddress(Kux_T_NMT::TypewellFontDict::kInterface, entry.method, entry.proc,
                                              reinterpret_cast<Kux_T_NMT::KuxProc>(&FailingPresence)),
            1);
  EXPECT_THROW(list.AddIfPresent("smcp", Range{2, 4, false}, -1, false), Kux_T_NMT::CKuxError);
  // Kerning asks the font too, so the same error comes through it.
  EXPECT_THROW(list.AddKerning(Range{0, 4, false}), Kux_T_NMT::CKuxError);
  // The failing procedure goes before Typewell starts again, which puts the real one back for the
  // tests that follow.
  Kux::testing::Unregister(Kux_T_NMT::TypewellFontDict::kInterface, entry.method);
  Typewell::Start(lookup_);
  // Neither smcp nor kern may have left a half-made entry.
  EXPECT_EQ(TagsOf(list), (std::vector<std::string>{"liga"}));
}

// Kerning and proportional metrics take the vertical tags in vertical
// text; kerning never merges, the metrics do.
TEST_F(FeatureFontTest, KerningAndProportionalMetricsByOrientation) {
  // The odd orientations 1 and 3 take the vertical tags, the even ones 0 and 2 the horizontal
  // ones.
  const struct {
    std::int32_t orientation;
    std::vector<Entry> entries;
  } cases[] = {
      {0, {{"kern", 0, 1, -1}, {"kern", 2, 3, -1}, {"palt", 0, 3, -1}}},
      {2, {{"kern", 0, 1, -1}, {"kern", 2, 3, -1}, {"palt", 0, 3, -1}}},
      {1, {{"vkrn", 0, 1, -1}, {"vkrn", 2, 3, -1}, {"vpal", 0, 3, -1}}},
      {3, {{"vkrn", 0, 1, -1}, {"vkrn", 2, 3, -1}, {"vpal", 0, 3, -1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    TXK::OpenTypeFeatureList list(Features(), c.orientation, 0, 0, OneToOne(4));
    // The same two adjacent ranges are given to both features: kerning keeps 0..1 and 2..3 apart,
    // while the metrics join them to 0..3.
    list.AddKerning(Range{0, 2, false});
    list.AddKerning(Range{2, 4, false});
    list.AddProportionalMetrics(Range{0, 2, false});
    list.AddProportionalMetrics(Range{2, 4, false});
    EXPECT_EQ(EntriesOf(list), c.entries);
  }
}

// A tag the font lacks passes its choice value on to the next tag.
TEST_F(FeatureFontTest, AlternateChoicesSkipAbsentTags) {
  // In the first row salt takes 2, subs is absent and takes nothing, and ss01 gets the 5. Once the
  // values run out, the remaining tags get the default -1.
  const struct {
    const char* what;
    const char* tags;
    std::vector<std::int32_t> values;
    std::vector<Entry> entries;
  } cases[] = {
      {"second tag absent", "saltsubsss01", {2, 5}, {{"salt", 1, 2, 2}, {"ss01", 1, 2, 5}}},
      {"values run out", "saltss01ss03", {2}, {{"salt", 1, 2, 2}, {"ss01", 1, 2, -1}, {"ss03", 1, 2, -1}}},
      {"no tags", "", {1}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The tags stand in one string of four characters each, so "saltsubsss01" has 12 / 4 = 3 of
    // them.
    TXK::AlternateGlyph alternate(-1, c.tags, std::int32_t(std::strlen(c.tags) / 4), nullptr);
    // Emptied before filling, so that the choices are exactly the row's values whatever the
    // constructor put there.
    alternate.choiceIndexes.RemoveAll();
    for (std::int32_t v : c.values) alternate.choiceIndexes.Append(v);
    TXK::OpenTypeFeatureList list(Features(), 0, 0, 0, OneToOne(4));
    // Characters 1 and 2 of the one-to-one mapping, hence the glyphs 1 to 2 in each expected
    // entry.
    list.AddAlternateFeatures(Range{1, 3, false}, alternate);
    EXPECT_EQ(EntriesOf(list), c.entries);
  }
}

using Settings = TXK::StyleSheet::Features;

// A style's settings give their tags in the fixed order, each over the
// whole range with the default value, as far as the fixture font has them
// (it lacks subs, case, cpsp, dnom, hlig, cswh, clig, ornm, ovlp, jalt,
// strr, ss02, lnum, pnum, vkna, ruby and trad).
TEST_F(FeatureFontTest, StyleFeaturesInTheirOrder) {
  // A row edits one style, and the tags are listed in the order they must come out. A setting
  // whose tag the font lacks shows as a missing tag: stylistic sets 7 is binary 111 and asks for
  // ss01, ss02 and ss03, of which ss01 and ss03 remain. Caps 3 gives two tags, smcp and c2sc, and
  // figures 4 gives tnum and onum.
  const struct {
    const char* what;
    void (*edit)(Settings&);
    std::u16string text;
    std::int32_t orientation;
    bool noFractions;
    std::vector<std::string> tags;
  } cases[] = {
      {"the Normal settings", [](Settings&) {}, u"fia", 0, false, {"ccmp", "locl", "liga"}},
      {"ligatures off", [](Settings& f) { f.Ligatures.Set(false); }, u"fia", 0, false, {"ccmp", "locl"}},
      {"caps 1", [](Settings& f) { f.FontCaps.Set(1); }, u"fia", 0, false, {"ccmp", "locl", "smcp", "liga"}},
      {"caps 2", [](Settings& f) { f.FontCaps.Set(2); }, u"fia", 0, false, {"ccmp", "locl", "liga"}},
      {"caps 3", [](Settings& f) { f.FontCaps.Set(3); }, u"fia", 0, false, {"ccmp", "locl", "smcp", "c2sc", "liga"}},
      {"position 2: sinf without subs",
       [](Settings& f) { f.FontOTPosition.Set(2); },
       u"1",
       0,
       false,
       {"ccmp", "locl", "sinf", "liga"}},
      {"position 3", [](Settings& f) { f.FontOTPosition.Set(3); }, u"1", 0, false, {"ccmp", "locl", "numr", "liga"}},
      {"position 4 (no dnom)", [](Settings& f) { f.FontOTPosition.Set(4); }, u"1", 0, false, {"ccmp", "locl", "liga"}},
      {"the ligature group",
       [](Settings& f) {
         // Five switches are turned on but only four tags join liga, as the font lacks the rest of
         // the group.
         f.DiscretionaryLigatures.Set(true);
         f.Swash.Set(true);
         f.StylisticAlternates.Set(true);
         f.ConnectionForms.Set(true);
         f.ContextualLigatures.Set(true);
       },
       u"fia",
       0,
       false,
       {"ccmp", "locl", "liga", "dlig", "swsh", "salt", "calt"}},
      {"rotation 90 drops the ligature group",
       [](Settings& f) {
         // The rotation takes away liga as well, although no row setting turns ligatures off. The
         // next row turns by 0.004 only, which counts as no rotation.
         f.CharacterRotation.Set(90.0f);
         f.DiscretionaryLigatures.Set(true);
         f.Swash.Set(true);
         f.StylisticAlternates.Set(true);
         f.ConnectionForms.Set(true);
       },
       u"fia",
       0,
       false,
       {"ccmp", "locl"}},
      {"rotation within 0.005 of 0",
       [](Settings& f) { f.CharacterRotation.Set(0.004f); },
       u"fia",
       0,
       false,
       {"ccmp", "locl", "liga"}},
      {"fractions", [](Settings& f) { f.Fractions.Set(true); }, u"1", 0, false, {"ccmp", "locl", "liga", "frac"}},
      {"fractions refused", [](Settings& f) { f.Fractions.Set(true); }, u"1", 0, true, {"ccmp", "locl", "liga"}},
      {"ordinals, titling, slashed zero",
       [](Settings& f) {
         // Four settings and three new tags: the font has no ornm, so the ornaments add nothing.
         f.Ordinals.Set(true);
         f.Titling.Set(true);
         f.SlashedZero.Set(true);
         f.Ornaments.Set(true);
       },
       u"0",
       0,
       false,
       {"ccmp", "locl", "liga", "ordn", "titl", "zero"}},
      {"stylistic sets 1 to 3",
       [](Settings& f) { f.StylisticSets.Set(7); },
       u"a",
       0,
       false,
       {"ccmp", "locl", "liga", "ss01", "ss03"}},
      {"figures 1", [](Settings& f) { f.FigureStyle.Set(1); }, u"1", 0, false, {"ccmp", "locl", "liga", "tnum"}},
      {"figures 2", [](Settings& f) { f.FigureStyle.Set(2); }, u"1", 0, false, {"ccmp", "locl", "liga", "onum"}},
      {"figures 4",
       [](Settings& f) { f.FigureStyle.Set(4); },
       u"1",
       0,
       false,
       {"ccmp", "locl", "liga", "tnum", "onum"}},
      {"horizontal metrics and kana",
       [](Settings& f) {
         // Palt comes before hkna and ital; the font has no ruby, so that setting leaves no trace.
         f.ProportionalMetrics.Set(true);
         f.Kana.Set(true);
         f.Italics.Set(true);
         f.Ruby.Set(true);
       },
       u"a",
       0,
       false,
       {"ccmp", "locl", "liga", "palt", "hkna", "ital"}},
      {"vertical Latin: no ligatures",
       [](Settings& f) {
         // In vertical text the metrics become vpal, and the kana setting adds nothing because the
         // font lacks vkna. The letters being Latin, liga is left out; the kana and kanji of the
         // next row keep it.
         f.ProportionalMetrics.Set(true);
         f.Kana.Set(true);
       },
       u"fi",
       1,
       false,
       {"ccmp", "locl", "vert", "vpal"}},
      {"vertical kana keeps ligatures", [](Settings&) {}, u"\u3042 \u65E5", 1, false, {"ccmp", "locl", "liga", "vert"}},
      {"Japanese form 3",
       [](Settings& f) { f.JapaneseAlternateFeature.Set(3); },
       u"a",
       0,
       false,
       {"ccmp", "locl", "liga", "jp78"}},
      {"Japanese form 1 (no trad)",
       [](Settings& f) { f.JapaneseAlternateFeature.Set(1); },
       u"a",
       0,
       false,
       {"ccmp", "locl", "liga"}},
      {"Japanese form 12",
       [](Settings& f) { f.JapaneseAlternateFeature.Set(12); },
       u"a",
       0,
       false,
       {"ccmp", "locl", "liga"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    txktest::ModelDocument doc;
    // The model's text ends with a paragraph mark that n does not count. The style covers the mark
    // too (n + 1), the feature range does not.
    TXK::AutoPtr<TXK::TextModel> m = doc.Model(c.text + u"\r");
    const std::int32_t n = std::int32_t(c.text.size());
    txktest::SetStyle(*m, 0, n + 1, doc.AddStyle("Case", c.edit));
    TXK::TextModelRange range;
    m->MakeRange(range, 0, n);
    TXK::OpenTypeFeatureList list(Features(), c.orientation, 0, 0, OneToOne(n));
    list.AddStyleFeatures(range, c.noFractions);
    EXPECT_EQ(TagsOf(list), c.tags);
    // Whatever the setting, an entry runs from the first glyph to the last, n - 1, with the
    // default value.
    for (const Entry& e : EntriesOf(list)) {
      EXPECT_EQ(e.first, 0u) << e;
      EXPECT_EQ(e.last, unsigned(n - 1)) << e;
      EXPECT_EQ(e.value, -1) << e;
    }
  }
}

// One list restarted run after run keeps the font's answers for the style
// tags it asked: each run's entries are a fresh list's, whatever runs came
// before it (in either order, in both orientations).
TEST_F(FeatureFontTest, ARestartedListKeepsTheFontsAnswersPerTag) {
  // One edit for each value of the numbered settings and two that switch many at once, 24 in all,
  // so that successive runs ask for quite different tags.
  std::vector<std::function<void(Settings&)>> edits;
  // The loop variable is captured by value because the edit runs only later, when the styles are
  // made.
  for (int caps = 1; caps <= 3; ++caps) edits.push_back([caps](Settings& f) { f.FontCaps.Set(caps); });
  for (int position = 1; position <= 4; ++position)
    edits.push_back([position](Settings& f) { f.FontOTPosition.Set(position); });
  for (int figures = 1; figures <= 4; ++figures)
    edits.push_back([figures](Settings& f) { f.FigureStyle.Set(figures); });
  for (int form = 1; form <= 11; ++form) edits.push_back([form](Settings& f) { f.JapaneseAlternateFeature.Set(form); });
  // Switches the ligatures off while the rest of their group is on, so the run must not inherit
  // liga from the runs around it.
  edits.push_back([](Settings& f) {
    f.Ligatures.Set(false);
    f.DiscretionaryLigatures.Set(true);
    f.Swash.Set(true);
    f.StylisticAlternates.Set(true);
    f.ConnectionForms.Set(true);
    f.ContextualLigatures.Set(true);
    f.Fractions.Set(true);
  });
  edits.push_back([](Settings& f) {
    f.Ordinals.Set(true);
    f.Titling.Set(true);
    f.SlashedZero.Set(true);
    f.Ornaments.Set(true);
    f.ProportionalMetrics.Set(true);
    f.Kana.Set(true);
    f.Italics.Set(true);
    f.Ruby.Set(true);
  });
  txktest::ModelDocument doc;
  const std::u16string text = u"fia1";
  const std::int32_t n = std::int32_t(text.size());
  // Held here because each model is used again for every font, orientation and order.
  std::vector<TXK::AutoPtr<TXK::TextModel>> models;
  for (std::size_t k = 0; k < edits.size(); ++k) {
    models.push_back(doc.Model(text + u"\r"));
    // The style names are numbered, Case0, Case1 and so on, so the styles of the one document stay
    // apart.
    txktest::SetStyle(*models.back(), 0, n + 1, doc.AddStyle(("Case" + std::to_string(k)).c_str(), edits[k]));
  }
  for (const char* font : {"FixtureFeatures-Regular", "FixtureSans-Regular"})
    for (const std::int32_t orientation : {0, 1})
      for (const bool reversed : {false, true}) {
        SCOPED_TRACE(std::string(font) + " " + std::to_string(orientation) + " " + std::to_string(reversed));
        // Made once for each font, orientation and order, and then used for all the runs; this is
        // the list whose kept answers are tested.
        TXK::OpenTypeFeatureList kept(Dict(font), orientation, 0, 0, OneToOne(n));
        for (std::size_t i = 0; i < models.size(); ++i) {
          // Backwards, i = 0 gives the last of the 24 models, number 23. The tags are then first
          // asked for by other runs than in the forward order.
          const std::size_t k = reversed ? models.size() - 1 - i : i;
          SCOPED_TRACE(k);
          TXK::TextModelRange range;
          models[k]->MakeRange(range, 0, n);
          // Drops the entries of the run before; the answers about the font may stay, as the font
          // is the same.
          kept.RestartAt(0);
          kept.AddStyleFeatures(range, false);
          // A new list has no earlier answers, so its entries are the measure for the kept one.
          TXK::OpenTypeFeatureList fresh(Dict(font), orientation, 0, 0, OneToOne(n));
          fresh.AddStyleFeatures(range, false);
          EXPECT_EQ(EntriesOf(kept), EntriesOf(fresh));
        }
      }
}

// A font without "vert" refuses ligatures in vertical text of any script.
TEST_F(FeatureFontTest, VerticalLigaturesNeedTheFontsConsent) {
  txktest::ModelDocument doc;
  TXK::AutoPtr<TXK::TextModel> m = doc.Model(u"\u3042\u65E5\r");
  TXK::TextModelRange range;
  m->MakeRange(range, 0, 2);
  // The text is kana and kanji, for which the features font keeps its ligatures in vertical text.
  // What drops liga here is the font and not the script.
  TXK::OpenTypeFeatureList sans(Dict("FixtureSans-Regular"), 1, 0, 0, OneToOne(2));
  sans.AddStyleFeatures(range, false);
  EXPECT_EQ(TagsOf(sans), (std::vector<std::string>{"ccmp", "locl"}));
  // The counter-check: the same font and text give liga when set horizontally, so its absence
  // above does not come from a font without that feature.
  TXK::OpenTypeFeatureList horizontal(Dict("FixtureSans-Regular"), 0, 0, 0, OneToOne(2));
  horizontal.AddStyleFeatures(range, false);
  EXPECT_EQ(TagsOf(horizontal), (std::vector<std::string>{"ccmp", "locl", "liga"}));
}

}  // namespace
