// The font identifier: its keys, the resource walk's skips, its identity
// and the conversions of its values.
#include <gtest/gtest.h>

#include "RecordingStream.h"
#include "TXKException.h"
#include "TXKNamedResource.h"
#include "TXKTypewellFont.h"
#include "TestFixtures.h"

#include <string>

namespace {

// Checks the font identifier as a plain value: its defaults, its reading from fixture data, the
// keys it streams, its equality, and the free functions that convert its numbers. This helper
// fills a default identifier field by field, with axis values already in 16.16, so a test can
// state a whole expected value in one call. The reading test relies on IsSameAs for its verdict,
// and a later test shows that IsSameAs notices a change in each field.
TXK::TypewellFontIdentifier Identifier(const std::u16string& name, std::int32_t script, std::int32_t type,
                                       std::int32_t synthetic, std::initializer_list<std::int32_t> axes) {
  TXK::TypewellFontIdentifier id;
  for (char16_t c : name) id.name.Append(c);
  id.scriptType = script;
  id.type = type;
  id.synthetic = synthetic;
  for (std::int32_t v : axes) id.mmAxis.Append(v);
  return id;
}

// Every key read from engine data; a default identifier as the engine defines it.
TEST(TypewellFontIdentifier, ReadsEveryKey) {
  TXK::TypewellFontIdentifier id;
  EXPECT_EQ(id.name.Length(), 0);
  EXPECT_EQ(id.scriptType, 0);
  EXPECT_EQ(id.type, -1);
  EXPECT_EQ(id.synthetic, 0);
  EXPECT_EQ(id.mmAxis.Length(), 0);
  // Each expected value differs from the default checked above, so a key that was not read would
  // show up.
  txktest::ReadFixtureInto(id, "font_identifier_all.txt");
  EXPECT_TRUE(id.IsSameAs(Identifier(u"FixtureSans", 1, 2, 3, {32768, -32768})));
}

// The keys with their ordinals and defaults; the resource walk skips the
// three integers.
TEST(TypewellFontIdentifier, KeysAndTheResourceWalk) {
  TXK::TypewellFontIdentifier id;
  txktest::RecordingStream reader(0);
  id.Stream(reader);
  EXPECT_EQ(reader.Operations(),
            "String:Name IntegerWithDefault:ScriptType IntegerWithDefault:Type IntegerWithDefault:Synthetic "
            "IntContainer:MMAxis");
  // Ordinals follow call order, Name 0 through MMAxis 4, so a key streamed out of turn fails here
  // even if its name is right.
  for (std::int32_t i = 0; i < std::int32_t(reader.calls.size()); ++i) EXPECT_EQ(reader.calls[size_t(i)].id, i);
  txktest::RecordingStream walker(2);
  id.Stream(walker);
  EXPECT_EQ(walker.Operations(), "String:Name");
}

// Identity: the name unit by unit (case counts) and every other value.
TEST(TypewellFontIdentifier, IsSameAs) {
  const auto base = Identifier(u"FixtureSans-Regular", 0, 1, 0, {65536});
  const struct {
    const char* what;
    TXK::TypewellFontIdentifier other;
    // Each unequal case changes one thing. The prefix and the extra axis value agree with the base
    // over the shared length, so comparing only that length would wrongly pass them.
    bool same;
  } cases[] = {
      {"equal", Identifier(u"FixtureSans-Regular", 0, 1, 0, {65536}), true},
      {"one letter's case", Identifier(u"FixtureSans-regular", 0, 1, 0, {65536}), false},
      {"a prefix", Identifier(u"FixtureSans-Regula", 0, 1, 0, {65536}), false},
      {"script", Identifier(u"FixtureSans-Regular", 1, 1, 0, {65536}), false},
      {"type", Identifier(u"FixtureSans-Regular", 0, 2, 0, {65536}), false},
      {"synthetic", Identifier(u"FixtureSans-Regular", 0, 1, 2, {65536}), false},
      {"axis value", Identifier(u"FixtureSans-Regular", 0, 1, 0, {65535}), false},
      {"axis count", Identifier(u"FixtureSans-Regular", 0, 1, 0, {65536, 0}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(base.IsSameAs(c.other), c.same) << c.what;
  // It is built from the same name, so only the kind of resource can make the answer false.
  TXK::StringResourceName otherKind(base.name);
  EXPECT_FALSE(base.IsSameAs(otherKind));
}

// 16.16 design values, the technology filter and the synthetic style.
TEST(TypewellFontIdentifier, Conversions) {
  // Conversion truncates toward zero: 0.00001 * 65536 is about 0.66 and gives 0, and -1.99999 *
  // 65536 is about -131071.3 and gives -131071, where rounding down would give -131072.
  const struct {
    float value;
    std::int32_t fixed;
  } values[] = {{0.5f, 32768}, {-0.5f, -32768}, {1.0f, 65536}, {0.00001f, 0}, {-1.99999f, -131071}};
  for (const auto& v : values) EXPECT_EQ(TXK::DesignValueToFixed(v.value), v.fixed) << v.value;
  for (std::int32_t t = 0; t <= 4; ++t) EXPECT_EQ(TXK::TypeToEngineTechnology(t), t);
  EXPECT_EQ(TXK::TypeToEngineTechnology(-1), 0x40000000);
  // The exception's line number is part of the expected result: 100 has its own, while 5 and -2,
  // just outside the accepted values, share another.
  for (const auto& [type, line] : {std::pair{100, 795}, std::pair{5, 799}, std::pair{-2, 799}}) {
    try {
      TXK::TypeToEngineTechnology(type);
      // Reached only when nothing was thrown; it records a failure and lets the remaining types
      // run.
      ADD_FAILURE() << type;
    } catch (const TXK::ProgrammerException& e) {
      EXPECT_EQ(e.Line(), line) << type;
      EXPECT_EQ(e.File(), "TXKTypewellFont");
    }
  }
  const std::int32_t styles[4] = {0, 1, 2, 3};
  for (std::int32_t bits = 0; bits < 4; ++bits) EXPECT_EQ(TXK::SyntheticStyleFromBits(bits), styles[bits]) << bits;
}

}  // namespace
