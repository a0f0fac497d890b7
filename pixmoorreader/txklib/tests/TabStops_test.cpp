// Tab stops read from engine data, their equality and their deep copies.
#include <gtest/gtest.h>

#include "RecordingStream.h"
#include "TXKException.h"
#include "TXKTabStops.h"
#include "TestFixtures.h"

namespace {

// Builds a stop whose optional parts follow the arguments: a null leader or a zero decimal leaves
// that part as the default stop has it. An empty string is not null, so u"" gives a leader that is
// present with length 0.
TXK::TabStop Stop(TXK::Real position, std::int32_t type, const char16_t* leader, unsigned short decimal) {
  TXK::TabStop s;
  s.position = position;
  s.type = type;
  if (leader) {
    s.leaderPresent = true;
    for (const char16_t* p = leader; *p; ++p) s.leader.Append(*p);
  }
  if (decimal) {
    s.decimalCharacter = decimal;
    s.decimalCharacterPresent = true;
  }
  return s;
}

}  // namespace

TEST(TabStops, FixtureWithEveryKey) {
  TXK::TabStops tabs;
  tabs.stops.Append(Stop(1, 1, u"x", 0));  // replaced by the read
  txktest::ReadFixtureInto(tabs, "tab_stops_all.txt");
  // Had the read appended to the stop put in beforehand, the length would be 5.
  ASSERT_EQ(tabs.stops.Length(), 4);
  const TXK::TabStop& full = tabs.stops[0];
  EXPECT_FLOAT_EQ(full.position, 36);
  EXPECT_EQ(full.type, 2);
  EXPECT_TRUE(full.leaderPresent);
  ASSERT_EQ(full.leader.Length(), 1);
  EXPECT_EQ(full.leader[0], u'.');
  EXPECT_TRUE(full.decimalCharacterPresent);
  EXPECT_EQ(full.decimalCharacter, u',');
  // Without "TabLeader": empty and absent; with an empty one: present.
  EXPECT_FALSE(tabs.stops[1].leaderPresent);
  EXPECT_EQ(tabs.stops[1].leader.Length(), 0);
  EXPECT_FALSE(tabs.stops[1].decimalCharacterPresent);
  EXPECT_TRUE(tabs.stops[2].leaderPresent);
  EXPECT_EQ(tabs.stops[2].leader.Length(), 0);
  // No keys: the factory's default stop.
  EXPECT_TRUE(tabs.stops[3].Equals(TXK::TabStop()));
}

TEST(TabStops, EmptyArrayAndBadDecimalCharacter) {
  TXK::TabStops tabs;
  tabs.stops.Append(Stop(1, 1, nullptr, 0));
  txktest::ReadFixtureInto(tabs, "tab_stops_empty.txt");
  EXPECT_EQ(tabs.stops.Length(), 0);
  // Only a ParsingException is caught here. The std::string that ReadFixtureInto throws for a
  // missing fixture passes through and fails the test, so an absent file can't count as the
  // expected parse error.
  try {
    txktest::ReadFixtureInto(tabs, "err_tab_decimal.txt");
    FAIL();
  } catch (const TXK::ParsingException& e) {
    EXPECT_EQ(e.Line(), 1453);
  }
}

TEST(TabStops, TabTypeSkippedInMode2) {
  txktest::RecordingStream walker(2);
  TXK::TabStop stop;
  stop.Stream(walker);
  // The strings are compared whole, so the order of the keys counts too. A default stop still
  // visits the leader and the decimal character.
  EXPECT_EQ(walker.Operations(), "Real:TabAdvance String:TabLeader Character:DecimalCharacter");
  txktest::RecordingStream reader(0);
  stop.Stream(reader);
  EXPECT_EQ(reader.Operations(), "Real:TabAdvance Enum:TabType String:TabLeader Character:DecimalCharacter");
}

TEST(TabStops, Equality) {
  // Each row below changes at most one argument of this stop, so a wrong result points to one
  // field; the row's text is printed on failure.
  const TXK::TabStop base = Stop(36, 1, u".", u',');
  struct Case {
    const char* what;
    TXK::TabStop other;
    bool equal;
  } cases[] = {
      {"same", Stop(36, 1, u".", u','), true},
      {"position within 0.005", Stop(36.004f, 1, u".", u','), true},
      {"position beyond 0.005", Stop(36.01f, 1, u".", u','), false},
      {"type", Stop(36, 2, u".", u','), false},
      {"leader text", Stop(36, 1, u"-", u','), false},
      {"leader absent", Stop(36, 1, nullptr, u','), false},
      {"decimal character", Stop(36, 1, u".", u'.'), false},
      {"decimal absent", Stop(36, 1, u".", 0), false},
  };
  for (const Case& c : cases) EXPECT_EQ(base.Equals(c.other), c.equal) << c.what;

  TXK::TabStops a, b;
  a.stops.Append(base);
  a.stops.Append(Stop(72, 0, nullptr, 0));
  b.stops.Append(Stop(72, 0, nullptr, 0));
  b.stops.Append(base);
  // Both lists hold the same two stops, at 36 and 72 in a and at 72 and 36 in b.
  EXPECT_FALSE(a.Equals(b));  // order counts
  EXPECT_TRUE(TXK::TabStopsDiffer(a, b));
  EXPECT_FALSE(TXK::TabStopsDiffer(a, a));
  // Drops the stop at 72 from the front of b, leaving the one at 36 to match the first of a.
  b.stops.RemoveRange(0, 1);
  EXPECT_FALSE(a.Equals(b));  // count
  // Now b holds 36 and 72.003. The second differs from 72 by 0.003, inside the tolerance of 0.005,
  // so the lists are equal again.
  b.stops.Append(Stop(72.003f, 0, nullptr, 0));
  EXPECT_TRUE(a.Equals(b));
}

TEST(TabStops, CopiesShareNoLeaderStorage) {
  TXK::TabStops source;
  std::u16string longLeader(40, u'.');  // beyond the inline room
  source.stops.Append(Stop(10, 0, longLeader.c_str(), 0));
  // A one-character leader beside the 40-character one, so that short and long leaders are both
  // checked for shared storage.
  source.stops.Append(Stop(20, 0, u"-", 0));
  TXK::TabStops copy(source);
  EXPECT_TRUE(copy.Equals(source));
  for (std::int32_t i = 0; i < 2; ++i) EXPECT_NE(copy.stops[i].leader.Elements(), source.stops[i].leader.Elements());
  // Writing through the copy and reading the source back shows the separation by effect, not just
  // by address.
  copy.stops[0].leader[0] = u'x';
  EXPECT_EQ(source.stops[0].leader[0], u'.');
  // Appending to an array has to copy the leaders as deeply as the copy constructor does.
  TXK::StaticArray<TXK::TabStops, 4> gathered;
  gathered.Append(source);
  EXPECT_NE(gathered[0].stops[1].leader.Elements(), source.stops[1].leader.Elements());
}
