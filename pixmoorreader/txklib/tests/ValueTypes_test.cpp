// The small value types: path-type records read from engine data, glyph
// positions, assigned values, fixed-point arrays, the character tests,
// UTF-16 arrays, kern settings and the font metrics record.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "TXKGlyphRunFontRecord.h"
#include "TXKReadStreamProcess.h"
#include "TXKValueTypes.h"

namespace {

// Loads a whole fixture and lets the reader fill root from it. The function returns void because
// ASSERT_TRUE leaves it with a plain return; the caller then carries on with an unfilled record.
template <class T>
void ReadFixtureInto(T& root, const char* name) {
  std::ifstream in(std::string(TXKLIB_TEST_DATA) + "/read/" + name, std::ios::binary);
  ASSERT_TRUE(in.good()) << name;
  std::ostringstream text;
  text << in.rdbuf();
  // The named string keeps the bytes alive while the file object built on its pointer is being
  // read.
  const std::string data = text.str();
  TXK::ReadStreamProcess process(nullptr, &root, "Root", 0, 0, 0);
  TXK::MemoryFile file(data.data(), data.size());
  process.Read(file);
}

}  // namespace

TEST(PathTypeData, NewRecordAndEveryKey) {
  // A new record's defaults matter beyond this test, because a key absent from the data can leave
  // them in place, as alignment does in the next test.
  const TXK::PathTypeData fresh;
  EXPECT_FALSE(fresh.flip);
  EXPECT_EQ(fresh.alignment, 3);
  EXPECT_EQ(fresh.alignTo, 2);
  EXPECT_FLOAT_EQ(fresh.stroke, 1.0f);
  EXPECT_TRUE(fresh.version3Behavior);
  EXPECT_FALSE(fresh.manualSpacing);

  TXK::PathTypeData all;
  ReadFixtureInto(all, "path_type_all.txt");
  EXPECT_TRUE(all.flip);
  EXPECT_EQ(all.effect, 2);
  EXPECT_EQ(all.alignment, 1);
  EXPECT_EQ(all.alignTo, 0);
  EXPECT_EQ(all.spacing, 4);
  EXPECT_FLOAT_EQ(all.stroke, 0.5f);
  EXPECT_FALSE(all.version3Behavior);
  // Here false comes from reading the record; without the key the result would be true.
  EXPECT_FALSE(all.manualSpacing);
}

TEST(PathTypeData, MissingManualSpacingReadsTrueAndEquality) {
  TXK::PathTypeData bare;
  ReadFixtureInto(bare, "path_type_bare.txt");
  // The exception to the defaults: a new record has false, but reading data without this key turns
  // it to true.
  EXPECT_TRUE(bare.manualSpacing);
  EXPECT_EQ(bare.effect, 1);
  EXPECT_EQ(bare.alignment, 3);

  TXK::PathTypeData a, b;
  // Strokes are compared with a tolerance: 0.004 apart still counts as equal, 0.006 does not.
  b.stroke = 1.004f;
  EXPECT_EQ(a, b);
  b.stroke = 1.006f;
  EXPECT_NE(a, b);
  // Brings the strokes back together so that the flag alone makes the difference.
  b = a;
  b.manualSpacing = true;
  EXPECT_NE(a, b);
}

TEST(GlyphPosition, BoundariesAndTolerantComparisons) {
  struct Case {
    TXK::GlyphPosition p;
    bool boundary;
    // The index once a fraction close to 1 is carried over: {3, 0.999} becomes 4, while {3, 0.994}
    // is too far from the boundary and stays 3. A fraction of 0.5 is not rounded up.
    std::int32_t normalized;
  } cases[] = {{{3, 0.999f}, true, 4},
               {{3, 0.5f}, false, 3},
               {{3, 0.004f}, true, 3},
               {{3, 1.0f}, true, 4},
               {{3, 0.994f}, false, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.p.IsOnBoundary(), c.boundary) << c.p.fraction;
    EXPECT_EQ(c.p.Normalized(), c.normalized) << c.p.fraction;
  }
  // Ordering shares the tolerance of equality, so 0.3 and 0.302 are equal and neither is less.
  // Otherwise two positions could be equal and ordered at once.
  const TXK::GlyphPosition a{2, 0.3f};
  EXPECT_TRUE(a == (TXK::GlyphPosition{2, 0.302f}));
  EXPECT_FALSE(a < (TXK::GlyphPosition{2, 0.302f}));
  EXPECT_TRUE(a < (TXK::GlyphPosition{2, 0.31f}));
  EXPECT_FALSE(a == (TXK::GlyphPosition{2, 0.31f}));
  EXPECT_TRUE((TXK::GlyphPosition{2, 0.31f}) > a);
  // The index decides first; the smaller fraction on the right does not matter.
  EXPECT_TRUE(a < (TXK::GlyphPosition{3, 0.0f}));
  EXPECT_FALSE(a > (TXK::GlyphPosition{2, 0.302f}));
}

TEST(Assigned, AssignIfSetAndClearIfSame) {
  TXK::Assigned<std::int32_t> unset, other;
  // Two unset values count as the same.
  EXPECT_TRUE(unset.ClearIfSame(other));
  TXK::Assigned<std::int32_t> five(5, true);
  TXK::Assigned<std::int32_t> plain;
  // Unset and set differ even before values are looked at, and a failed comparison changes neither
  // side.
  EXPECT_FALSE(plain.ClearIfSame(five));
  EXPECT_FALSE(plain.assigned);
  EXPECT_TRUE(five.assigned);
  EXPECT_EQ(five.value, 5);
  TXK::Assigned<std::int32_t> six(6, true);
  EXPECT_FALSE(six.ClearIfSame(five));
  EXPECT_TRUE(six.assigned);
  TXK::Assigned<std::int32_t> fiveAgain(5, true);
  // On a match the value goes back to 0 along with the flag.
  EXPECT_TRUE(fiveAgain.ClearIfSame(five));
  EXPECT_FALSE(fiveAgain.assigned);
  EXPECT_EQ(fiveAgain.value, 0);

  TXK::Assigned<bool> flag;
  // An unset source reports false, and so does assigning the still unset flag to itself.
  EXPECT_FALSE(flag.AssignIfSet(TXK::Assigned<bool>()));
  EXPECT_FALSE(flag.AssignIfSet(flag));
  EXPECT_TRUE(flag.AssignIfSet(TXK::Assigned<bool>(true, true)));
  EXPECT_TRUE(flag.value && flag.assigned);
}

TEST(FixedPointArrays, BothWays) {
  TXK::Array<std::int32_t> fixed;
  // The fixed form has 16 fraction bits, so 65536 stands for 1.0 and 98304 for 1.5. These values
  // are exact as floats, which allows exact comparison both ways.
  fixed.Append(65536);
  fixed.Append(-32768);
  fixed.Append(98304);
  const TXK::Array<TXK::Real> reals = TXK::FixedToRealArray(fixed);
  ASSERT_EQ(reals.Length(), 3);
  EXPECT_EQ(reals[0], 1.0f);
  EXPECT_EQ(reals[1], -0.5f);
  EXPECT_EQ(reals[2], 1.5f);
  const TXK::Array<std::int32_t> back = TXK::RealToFixedArray(reals);
  ASSERT_EQ(back.Length(), 3);
  EXPECT_EQ(back[0], 65536);
  EXPECT_EQ(back[1], -32768);
  EXPECT_EQ(back[2], 98304);
  TXK::Array<TXK::Real> odd;
  // Times 65536 this is about -65536.66; rounding to nearest would give -65537.
  odd.Append(-1.00001f);  // truncated toward zero
  EXPECT_EQ(TXK::RealToFixedArray(odd)[0], -65536);
}

TEST(CharacterTests, RomanSpaceAndQuarterTurns) {
  // The table probes both sides of a range edge: 0xFF61 and 0xFF9F are accepted, their outer
  // neighbours 0xFF60 and 0xFFA0 are not.
  struct Case {
    unsigned short c;
    bool roman;
  } cases[] = {{0xFF61, true},  {0xFF9F, true}, {0xFF60, false}, {0xFFA0, false}, {0xFFFD, true},
               {0x001A, false}, {u'A', true},   {0xFB00, true},  {0xFB06, true},  {0x4E00, false}};
  for (const Case& c : cases) EXPECT_EQ(TXK::IsRomanCharacter(c.c), c.roman) << std::hex << c.c;
  EXPECT_TRUE(TXK::IsSpace(0x20));
  // The no-break space and the tab do not count as spaces here.
  EXPECT_FALSE(TXK::IsSpace(0xA0));
  EXPECT_FALSE(TXK::IsSpace(0x09));
  EXPECT_FALSE(TXK::IsQuarterTurnKind(0));
  EXPECT_TRUE(TXK::IsQuarterTurnKind(1));
  EXPECT_TRUE(TXK::IsQuarterTurnKind(4));
  EXPECT_FALSE(TXK::IsQuarterTurnKind(5));
}

TEST(UTF16Arrays, Conversions) {
  // Where char is signed, widening this byte directly would give 0xFFE9.
  const TXK::UTF16Array fromBytes = TXK::UTF16FromBytes("a\xE9");
  ASSERT_EQ(fromBytes.Length(), 2);
  EXPECT_EQ(fromBytes[1], 0xE9);  // the byte as unsigned
  EXPECT_TRUE(fromBytes.UsesInlineStorage());
  // The final zero ends the input and is not counted in the length.
  const unsigned short units[] = {0x41, 0x3042, 0};
  const TXK::UTF16Array fromUnits = TXK::UTF16FromUnits(units);
  ASSERT_EQ(fromUnits.Length(), 2);
  TXK::Array<char> bytes;
  TXK::AppendUTF16AsBytes(fromUnits, bytes);
  // 0x41 takes one byte and 0x3042 takes two, low byte first; a closing zero makes four.
  ASSERT_EQ(bytes.Length(), 4);
  EXPECT_EQ(bytes[0], 'A');
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x42);
  EXPECT_EQ(static_cast<unsigned char>(bytes[2]), 0x30);
  EXPECT_EQ(bytes[3], 0);
  char buffer[3] = {'x', 'x', 'x'};
  // With three places the closing zero takes priority over the high byte 0x30, so the second unit
  // is cut in half.
  TXK::CopyUTF16AsBytes(fromUnits, buffer, 3);
  EXPECT_EQ(buffer[0], 'A');
  EXPECT_EQ(static_cast<unsigned char>(buffer[1]), 0x42);
  EXPECT_EQ(buffer[2], 0);
}

TEST(SmallRecords, KernSidedHyphenationGeometry) {
  // With 1 as the first member the amounts are ignored by ==, though not by StrictlyEquals. With 0
  // they count.
  EXPECT_TRUE((TXK::KernSetting{1, 10}) == (TXK::KernSetting{1, 20}));
  EXPECT_FALSE((TXK::KernSetting{1, 10}).StrictlyEquals(TXK::KernSetting{1, 20}));
  EXPECT_FALSE((TXK::KernSetting{0, 10}) == (TXK::KernSetting{0, 20}));
  // The amount is in thousandths of the size: 250 / 1000 * 12 = 3.
  EXPECT_FLOAT_EQ((TXK::KernSetting{0, 250}).AmountAt(12), 3.0f);
  // A negative side means the character before the position, a positive one the character after
  // it.
  EXPECT_EQ((TXK::SidedPosition{5, -1}).CharacterIndex(), 4);
  EXPECT_EQ((TXK::SidedPosition{5, 1}).CharacterIndex(), 5);
  TXK::HyphenationParameters a, b;
  b.zone = 0.004f;
  EXPECT_FALSE(a != b);
  b.zone = 0.006f;
  EXPECT_TRUE(a != b);
  const TXK::RealBox box{1, 2, 3, 4};
  // The second pair moves to the front. The first is negated and also swapped, so that its lower
  // end still comes first: 1, 2 becomes -2, -1.
  EXPECT_EQ(TXK::RotateBoxQuarterTurn(box), (TXK::RealBox{3, 4, -2, -1}));
  EXPECT_EQ(TXK::ReorderBox(box), (TXK::RealBox{2, 4, 1, 3}));
  EXPECT_EQ(TXK::ScalePair({2, 3}, {0.5f, 2}), (TXK::RealPair{1, 6}));
}

TEST(FontGroupInfo, ScalingBoxesAndVerticalRotation) {
  const TXK::FontGroupInfo::Box a{-0.8f, 0.2f, 0.0f, 0.6f};
  const TXK::FontGroupInfo::Box b{1, 2, 3, 4};
  const TXK::FontGroupInfo::Box c{-0.5f, 0.5f, 0.1f, 0.5f};
  // Built at size 1, so the numbers below can be followed as plain multiples once the record is
  // scaled to 10.
  TXK::FontGroupInfo info(1.0f, 1, 1, 0.5f, 0.3f, 0.2f, a, b, c, 0.4f, 0.1f, 0.6f, 1, 0, 0.7f, 0.5f, 0.6f);
  EXPECT_FLOAT_EQ(info.negatedBoxAFirst, 0.8f);
  EXPECT_FLOAT_EQ(info.metrics1to3[1], 0.2f);  // metric two
  EXPECT_FLOAT_EQ(info.metrics4to7[3], 0.7f);  // metric seven
  // Stored metrics grow by 10, while the factors 2 and 0.5 are applied by the accessors. Metric
  // one is stored as 5 and read as 10, or as 5 when true asks for it without the factor; metric
  // two is stored as 2 and read as 1.
  info.ScaleTo(10, 2, 0.5f);
  EXPECT_FLOAT_EQ(info.size, 10);
  EXPECT_FLOAT_EQ(info.MetricOne(), 5 * 2);
  EXPECT_FLOAT_EQ(info.MetricOne(true), 5);
  EXPECT_FLOAT_EQ(info.MetricTwo(), 2 * 0.5f);
  EXPECT_FLOAT_EQ(info.BoxAEdge(), 8 * 0.5f);
  // Half of metric nine (3) plus metric eight (0.5) against metric two (1).
  EXPECT_FLOAT_EQ(info.CombinedHeight(), 2.0f);
  const auto boxA = info.BoxA();  // upright: first pair vertical, second horizontal
  EXPECT_FLOAT_EQ(boxA[0], -8 * 0.5f);
  EXPECT_FLOAT_EQ(boxA[3], 6 * 2);
  EXPECT_EQ(info.ScaledSize(), (std::array<TXK::Real, 2>{20, 5}));
  EXPECT_EQ(info.ScaledSize(true), (std::array<TXK::Real, 2>{10, 10}));

  // Works on a copy so that info is still upright for the real rotation below.
  TXK::FontGroupInfo untouched = info;
  untouched.RotateForVertical(false);
  EXPECT_EQ(untouched.upright, 1);

  // Taken before the rotation, which overwrites metric two. At this point it is 2 + 4 = 6.
  const TXK::Real s = info.metrics1to3[1] + info.BoxAEdge();
  info.RotateForVertical(true);
  EXPECT_EQ(info.upright, 0);
  // Box A (-8, 2, 0, 6) turns to (0, 6, -2, 8), then moves by (0, -3).
  EXPECT_FLOAT_EQ(info.boxA[0], 0);
  EXPECT_FLOAT_EQ(info.boxA[1], 6);
  // After the move the second pair runs from -5 to 5, centred on zero, and metric two becomes 5 to
  // match.
  EXPECT_FLOAT_EQ(info.boxA[2], -5);
  EXPECT_FLOAT_EQ(info.boxA[3], 5);
  EXPECT_FLOAT_EQ(info.metrics1to3[1], 5);
  // With s = 6 this is -(6 - 2.5) = -3.5.
  EXPECT_FLOAT_EQ(info.boxB[2], -(s - 5 * 0.5f));
  // Once turned, the two scaled sizes change places: 20 by 5 becomes 5 by 20.
  EXPECT_EQ(info.OrientedSize(), (std::array<TXK::Real, 2>{5, 20}));
}
