// Composite font classes: their ranges, identity, refresh from the
// predefined classes, the search by type and their keys.
#include <gtest/gtest.h>

#include "RecordingStream.h"
#include "TXKCompositeFontClass.h"
#include "TXKUndoContext.h"
#include "TestFixtures.h"
#include "TestResources.h"

#include <string>

namespace {

using TXK::AutoPtr;
using TXK::BaseFontRange;
using TXK::CompositeFontClass;
using ClassSet = TXK::ResourceSet<CompositeFontClass>;

// Checks composite font classes built in memory or read from a fixture: which codes they contain,
// when two count as the same, how they take ranges from a predefined set, and which keys they
// stream. NewClass builds the in-memory ones and writes the given name both as the resource name
// and as the English name of the identifier. Comparison, refresh and lookup by type all work on
// that identifier.
AutoPtr<CompositeFontClass> NewClass(const std::u16string& name, std::int32_t type,
                                     std::initializer_list<std::pair<unsigned short, unsigned short>> ranges,
                                     std::int32_t englishEncoding = 0) {
  TXK::Array<unsigned short> n;
  for (char16_t c : name) n.Append(c);
  AutoPtr<CompositeFontClass> c(new CompositeFontClass(nullptr, n));
  // Writing through Identifier() does not mark the class as modified; SameName relies on this when
  // it expects a new class to be unmodified.
  c->Identifier().type = type;
  c->Identifier().englishEncoding = englishEncoding;
  for (char16_t u : name) c->Identifier().englishName.Append(u);
  for (const auto& [first, last] : ranges) c->Identifier().baseFontRanges.Append(BaseFontRange(first, last));
  return c;
}

// Codes in the ranges, inclusive or not.
TEST(CompositeFontClass, Contains) {
  const auto kana = NewClass(u"Kana", 1, {{0x3040, 0x309F}, {0x4E00, 0x9FFF}});
  // Both ends of a range belong to it, and the second range is searched too. 0x30A2 lies between
  // the two ranges and 0xA000 is one past the second.
  const struct {
    unsigned short code;
    bool in;
  } cases[] = {{0x3042, true}, {0x4E00, true}, {0x30A2, false}, {0x3040, true}, {0x309F, true}, {0xA000, false}};
  for (const auto& c : cases) EXPECT_EQ(kana->Contains(c.code), c.in) << std::hex << c.code;
  BaseFontRange open(0x10, 0x20);
  // Only the last code drops out of a range that is not inclusive: 0x1F stays in and 0x20 does
  // not.
  open.inclusive = false;
  EXPECT_TRUE(open.Contains(0x1F));
  EXPECT_FALSE(open.Contains(0x20));
  EXPECT_FALSE(NewClass(u"None", 1, {})->Contains(0x3042));
}

// Names: every identifier field counts, the resource name does not.
TEST(CompositeFontClass, SameName) {
  const auto base = NewClass(u"Kana", 1, {{0x3040, 0x309F}}, 1);
  auto renamed = NewClass(u"Kana", 1, {{0x3040, 0x309F}}, 1);
  // Emptying the resource name leaves the English name in the identifier as it was, so the two
  // classes still match.
  renamed->SetName(TXK::Array<unsigned short>());
  EXPECT_TRUE(base->HasSameNameAs(*renamed));
  EXPECT_FALSE(base->HasSameNameAs(*NewClass(u"Kana", 1, {{0x3040, 0x309F}}, 2)));  // EnglishEncoding
  EXPECT_FALSE(base->HasSameNameAs(*NewClass(u"Kana", 2, {{0x3040, 0x309F}}, 1)));  // Type
  EXPECT_FALSE(base->HasSameNameAs(*NewClass(u"Kana", 1, {{0x3040, 0x30FF}}, 1)));  // a range
  auto withD = NewClass(u"Kana", 1, {{0x3040, 0x309F}}, 1);
  // Changing d alone, with first and last equal, is enough to make the names differ.
  withD->Identifier().baseFontRanges[0].d = u'A';
  EXPECT_FALSE(base->HasSameNameAs(*withD));
  EXPECT_TRUE(base->IsEquivalentTo(*renamed));

  // This class differs from base in English name, type, encoding and ranges, so the match after
  // CopyNameFrom shows that all of them were copied.
  auto copy = NewClass(u"Other", 9, {});
  EXPECT_FALSE(copy->IsModified());
  copy->CopyNameFrom(*base);
  EXPECT_TRUE(copy->IsModified());
  EXPECT_TRUE(copy->HasSameNameAs(*base));
}

// The search by type: the display list first, then (undo disabled only) the
// entries; RefreshFrom takes the ranges of the class of the same type and
// keeps the rest.
TEST(CompositeFontClass, FindByTypeAndRefresh) {
  for (bool undoDisabled : {true, false}) {
    SCOPED_TRACE(undoDisabled);
    // The first context has undo disabled and the second has it enabled, which decides whether the
    // search may fall back on the entries.
    auto undo = undoDisabled ? TXK::CreateUndoContext() : AutoPtr<TXK::UndoContext>(new TXK::UndoContext());
    ClassSet predefined(txktest::NewFactory<CompositeFontClass>(), undo, nullptr);
    // Added this way, the classes are entries of the set but not yet in its display list.
    predefined.Add(NewClass(u"Roman", 0, {{0x20, 0x7E}}), false);
    auto kana = predefined.Add(NewClass(u"Kana", 1, {{0x3040, 0x309F}, {0x30A0, 0x30FF}}), false);

    auto local = NewClass(u"Kana here", 1, {{0x3040, 0x3041}}, 7);
    local->Identifier().nativeEncoding = 5;
    // With undo disabled, the class of type 1 is found among the entries and its two ranges
    // replace the single local one, which brings in 0x30A2. With undo enabled nothing is found and
    // the local range stays.
    local->RefreshFrom(predefined);
    if (undoDisabled) {
      EXPECT_TRUE(predefined.FindByType(1) == kana);
      ASSERT_EQ(local->Identifier().baseFontRanges.Length(), 2);
      EXPECT_TRUE(local->Contains(0x30A2));
    } else {
      EXPECT_TRUE(predefined.FindByType(1).IsNull());
      EXPECT_EQ(local->Identifier().baseFontRanges.Length(), 1);
    }
    EXPECT_EQ(local->GetType(), 1);
    EXPECT_EQ(local->Identifier().englishEncoding, 7);
    EXPECT_EQ(local->Identifier().nativeEncoding, 5);
    // The English name is still the nine characters of "Kana here", not the name of the predefined
    // class.
    EXPECT_EQ(local->Identifier().englishName.Length(), 9);

    // Once the class is in the display list, the search finds it with either undo context.
    predefined.PlaceInDisplayList(kana, 0);
    EXPECT_TRUE(predefined.FindByType(1) == kana);
    EXPECT_TRUE(predefined.FindByType(4).IsNull());
    auto none = NewClass(u"Symbols", 4, {{0x2000, 0x206F}});
    none->RefreshFrom(predefined);  // no class of type 4: unchanged
    ASSERT_EQ(none->Identifier().baseFontRanges.Length(), 1);
    EXPECT_EQ(none->Identifier().baseFontRanges[0].first, 0x2000);
  }
}

// Every key read from engine data; the keys with their ordinals and the
// resource walk's skips.
TEST(CompositeFontClass, Keys) {
  CompositeFontClass c;
  txktest::ReadFixtureInto(c, "composite_font_class_all.txt");
  const auto& id = c.Identifier();
  EXPECT_EQ(id.type, 3);
  EXPECT_EQ(id.englishEncoding, 1);
  EXPECT_EQ(id.nativeEncoding, 2);
  EXPECT_EQ(id.rangeEncoding, 4);
  EXPECT_EQ(id.nativeName.Length(), 2);
  ASSERT_EQ(id.baseFontRanges.Length(), 2);
  // 12352 to 12447 is 0x3040 to 0x309F, so 0x3042 falls in the first range and 0x4E00 must come
  // from the second.
  EXPECT_EQ(id.baseFontRanges[0].first, 12352);
  EXPECT_EQ(id.baseFontRanges[0].last, 12447);
  EXPECT_EQ(id.baseFontRanges[0].d, u'A');
  EXPECT_TRUE(id.baseFontRanges[0].dPresent);
  // The second range has no D key, and dPresent records that apart from the value of d.
  EXPECT_FALSE(id.baseFontRanges[1].dPresent);
  EXPECT_TRUE(c.Contains(0x3042));
  EXPECT_TRUE(c.Contains(0x4E00));
  EXPECT_FALSE(c.Contains(0x30A2));
  // Reading the keys does not count as a modification.
  EXPECT_FALSE(c.IsModified());

  txktest::RecordingStream reader(0);
  c.Stream(reader);
  EXPECT_EQ(reader.Operations(),
            "String:Name IntegerWithDefault:Type StringWithDefault:EnglishName IntegerWithDefault:EnglishEncoding "
            "StringWithDefault:NativeName IntegerWithDefault:NativeEncoding IntegerWithDefault:RangeEncoding "
            "ObjectContainer:BaseFontRanges");
  // The ordinals follow the order of the calls and skip from 0 to 5. The loop indexes this table
  // by recorded call, so a new key needs an entry here as well as in the text above.
  const std::int32_t ids[] = {0, 5, 6, 7, 8, 9, 10, 11};
  for (size_t i = 0; i < reader.calls.size(); ++i) EXPECT_EQ(reader.calls[i].id, ids[i]) << i;
  // The same Stream method serves the resource walk, where the four integer keys are passed over
  // and the names and the range container remain.
  txktest::RecordingStream walker(2);
  c.Stream(walker);
  EXPECT_EQ(walker.Operations(),
            "String:Name StringWithDefault:EnglishName StringWithDefault:NativeName ObjectContainer:BaseFontRanges");
  // A range behaves likewise: the walk passes over the integers in R and still visits D.
  txktest::RecordingStream rangeReader(0), rangeWalker(2);
  BaseFontRange r;
  r.Stream(rangeReader);
  r.Stream(rangeWalker);
  EXPECT_EQ(rangeReader.Operations(), "IntContainer:R Character:D");
  EXPECT_EQ(rangeWalker.Operations(), "Character:D");
}

}  // namespace
