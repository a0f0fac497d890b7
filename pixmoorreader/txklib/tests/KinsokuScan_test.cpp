// The kinsoku scan over small paragraphs: which characters the lists keep
// with the first one, the flags and amounts it sets, the Roman stretch it
// hands to the word search, and the same scan reached through the East
// Asian box search.
#include <gtest/gtest.h>

#include "ParagraphBoxKit.h"
#include "TXKJapaneseWordBreaks.h"
#include "TXKStyleRunCursor.h"

namespace {

using boxtest::BoxDocument;
using boxtest::KinsokuLists;

struct Outputs {
  std::int32_t spaces = 0;
  float width = 0, hanging = 0;
  bool stop = false, edge = false, joined = false;
};

struct Scan {
  std::int32_t count;
  Outputs out;
};

Scan RunScan(BoxDocument& doc, const std::u16string& text, const KinsokuLists& lists, std::int32_t from,
             std::int32_t to, bool keepTogether = true, std::int32_t burasagari = 1, Outputs start = {}) {
  const auto sheet = doc.Rules(lists, keepTogether, false, burasagari);
  TXK::AutoPtr<TXK::TextModel> m = doc.Text(text, sheet);
  const TXK::JapaneseWordBreaks* set = sheet.Get()->GetKinsoku().Get();
  const TXK::ShadowStyles none;
  TXK::StyleRunCursor cursor(TXK::TextModelIterator(m.Get(), from), &none);
  Scan s{0, start};
  s.count = set->ScanKinsokuSpan(cursor, from, to, TXK::BoxEndRange{from + 1, to}, *sheet.Get(), false, s.out.spaces,
                                 s.out.width, s.out.hanging, s.out.stop, s.out.edge, s.out.joined);
  return s;
}

TEST(KinsokuScan, TheListsKeepCharactersTogether) {
  const std::u16string bracket = u"\u300C\u6F22";
  const std::u16string stop = u"\u5B57\u3002";
  const std::u16string dashes = u"\u2015\u2015";
  struct Case {
    const char* name;
    std::u16string text;
    KinsokuLists lists;
    bool keepTogether;
    std::int32_t burasagari;
    std::int32_t want;
    bool joined;
    float hanging;
  };
  const Case cases[] = {
      {"an opening bracket joins the ideograph", bracket, {u"", u"\u300C", u"", u""}, true, 1, 2, true, 0},
      {"a full stop that may not start a line", stop, {u"\u3002", u"", u"", u""}, true, 1, 2, true, 0},
      {"a full stop that also hangs", stop, {u"\u3002", u"", u"", u"\u3002"}, true, 1, 2, true, 1.0f},
      {"a hanging stop with the hanging option off", stop, {u"\u3002", u"", u"", u"\u3002"}, true, 0, 2, true, 0},
      {"a stop that only hangs", stop, {u"", u"", u"", u"\u3002"}, true, 1, 1, false, 0},
      {"a stop that only hangs, option off", stop, {u"", u"", u"", u"\u3002"}, true, 0, 1, false, 0},
      {"two dashes with keep-together on", dashes, {u"", u"", u"\u2015", u""}, true, 1, 2, true, 0},
      {"two dashes with keep-together off", dashes, {u"", u"", u"\u2015", u""}, false, 1, 1, false, 0},
      {"two unrelated ideographs", u"\u6F22\u5B57", {u"\u3002", u"", u"", u""}, true, 1, 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoxDocument doc;
    const Scan s =
        RunScan(doc, c.text, c.lists, 0, static_cast<std::int32_t>(c.text.size()), c.keepTogether, c.burasagari);
    EXPECT_EQ(s.count, c.want);
    EXPECT_EQ(s.out.joined, c.joined);
    EXPECT_EQ(s.out.hanging, c.hanging);
    EXPECT_EQ(s.out.spaces, 0);
  }
  // Only hanging clears a joined flag the caller left set.
  BoxDocument doc;
  Outputs set;
  set.joined = true;
  EXPECT_FALSE(RunScan(doc, stop, {u"", u"", u"", u"\u3002"}, 0, 2, true, 1, set).out.joined);
}

TEST(KinsokuScan, AFirstSpaceCountsOnlyBeforeASecondCharacter) {
  BoxDocument doc;
  const KinsokuLists lists{u"\u3002", u"", u"", u""};
  Scan s = RunScan(doc, u" \u6F22", lists, 0, 2);
  EXPECT_EQ(s.count, 1);
  EXPECT_EQ(s.out.spaces, 1);
  s = RunScan(doc, u" \u6F22", lists, 0, 1);
  EXPECT_EQ(s.count, 1);
  EXPECT_EQ(s.out.spaces, 0);
  EXPECT_FALSE(s.out.edge);
  // A start at or after the end scans nothing.
  EXPECT_EQ(RunScan(doc, u"\u6F22", lists, 1, 1).count, 0);
}

TEST(KinsokuScan, TheEdgeFlagLooksPastTheEnd) {
  BoxDocument doc;
  const KinsokuLists lists{u"\u3002", u"\u300C", u"", u""};
  struct Case {
    const char* name;
    std::u16string text;
    std::int32_t to, want;
    bool edge;
  };
  const Case cases[] = {
      {"a no-start character right after the end", u"\u6F22\u5B57\u3002", 2, 1, false},
      {"the scan reaching the end before a no-start character", u"\u6F22\u3002\u3002", 2, 2, true},
      {"a no-end character where the scan stops before the end", u"\u300C \u6F22", 3, 1, true},
      {"no-end characters running to the end", u"\u300C\u300C\u300C", 3, 3, false},
      {"nothing after the end", u"\u6F22\u3002", 2, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scan s = RunScan(doc, c.text, lists, 0, c.to);
    EXPECT_EQ(s.count, c.want);
    EXPECT_EQ(s.out.edge, c.edge);
  }
}

TEST(KinsokuScan, ARomanStretchAfterANoEndCharacterGoesToTheWordSearch) {
  BoxDocument doc;
  // The bracket may not end a line; the word after it is taken whole with
  // its space, which is counted once (the word search's count less one,
  // then the space itself).
  const Scan s = RunScan(doc, u"\u300Cword next", {u"", u"\u300C", u"", u""}, 0, 10);
  EXPECT_EQ(s.count, 6);
  EXPECT_EQ(s.out.spaces, 1);
  EXPECT_FALSE(s.out.joined);  // the word search resets the outputs
}

// The box search with a kinsoku set runs the scan: its boxes are those of
// the scan called directly, followed by the trailing white space.
TEST(KinsokuScan, TheEastAsianBoxSearchGivesTheScansExtent) {
  const std::u16string text = u"\u300C\u65E5\u672C\u300D\u3002 \u6F22\u2015\u2015\u5B57";
  const KinsokuLists lists{u"\u3002\u300D", u"\u300C", u"\u2015", u"\u3002"};
  const std::int32_t length = static_cast<std::int32_t>(text.size());
  for (bool keepTogether : {true, false}) {
    SCOPED_TRACE(keepTogether);
    BoxDocument doc;
    const auto sheet = doc.Rules(lists, keepTogether, false, 1);
    TXK::AutoPtr<TXK::TextModel> m = doc.Text(text, sheet);
    for (std::int32_t p = 0; p < length; ++p) {
      SCOPED_TRACE(p);
      TXK::TextModelIterator it(m.Get(), p);
      TXK::BoxEndOutputs viaSearch;
      const std::int32_t end =
          TXK::FindEastAsianBoxEnd(it, p, TXK::BoxEndRange{p + 1, length}, *sheet.Get(), false, viaSearch);
      const TXK::ShadowStyles none;
      TXK::StyleRunCursor cursor(it, &none);
      Outputs direct;
      const std::int32_t count = sheet.Get()->GetKinsoku().Get()->ScanKinsokuSpan(
          cursor, p, length, TXK::BoxEndRange{p + 1, length}, *sheet.Get(), false, direct.spaces, direct.width,
          direct.hanging, direct.stop, direct.edge, direct.joined);
      std::int32_t spaces = 0;
      while (p + count + spaces < length &&
             text[static_cast<std::size_t>(p) + static_cast<std::size_t>(count) + static_cast<std::size_t>(spaces)] ==
                 u' ')
        ++spaces;
      EXPECT_EQ(end, p + count + spaces);
      EXPECT_EQ(viaSearch.kinsokuJoined, direct.joined);
      EXPECT_EQ(viaSearch.endHang, direct.hanging);
      EXPECT_EQ(viaSearch.trailing, direct.spaces + spaces);
    }
  }
}

}  // namespace
