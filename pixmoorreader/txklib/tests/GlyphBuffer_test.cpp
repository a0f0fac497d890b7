// The glyph buffer and its callbacks, the event translation, the 8-bit text
// functions, shaping through the font engine checked against hb-shape, and
// the world-ready shut-down's pre-initialisation check.
#include "FontEngineFixture.h"
#include "HbShape.h"
#include "TextServicesFixture.h"
#include "LayoutGlyphsFixture.h"

#include "TXKFontAccess.h"
#include "TXKGlyphBuffer.h"
#include "TXKRecords.h"
#include "TXKWorldReady.h"

#include "KWServices/KWServices.h"
#include "Typewell/TypewellTesting.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Event = std::tuple<std::int32_t, std::int32_t, std::int32_t>;  // index, code, value

// A buffer over its own entries (glyph i is 100 + i) with a recording client.
struct TestBuffer {
  TestBuffer(std::int32_t count, std::int32_t capacity) : entries(std::size_t(capacity)) {
    for (std::int32_t i = 0; i < count; ++i) entries[std::size_t(i)] = KWGlyphRecord{100 + i, float(i), 0};
    buffer = std::make_unique<TXK::GlyphBuffer>(entries.data(), count, capacity);
    client.userData = this;
    client.event = [](void* self, std::int32_t index, std::int32_t code, std::int32_t value) {
      static_cast<TestBuffer*>(self)->events.emplace_back(index, code, value);
    };
    buffer->client = &client;
  }
  std::vector<std::int32_t> Glyphs() const {
    std::vector<std::int32_t> g;
    g.reserve(size_t(buffer->count));
    for (std::int32_t i = 0; i < buffer->count; ++i) g.push_back(TXK::GlyphAt(buffer.get(), i));
    return g;
  }
  std::vector<std::int32_t> Components() const {
    std::vector<std::int32_t> c;
    c.reserve(size_t(buffer->count));
    for (std::int32_t i = 0; i < buffer->count; ++i) c.push_back(TXK::ComponentCountAt(buffer.get(), i));
    return c;
  }
  void SetRanges(std::vector<std::int32_t> pairs) {
    ranges = std::move(pairs);
    buffer->ranges = ranges.data();
    buffer->rangeCount = std::int32_t(ranges.size() / 2);
  }
  std::vector<KWGlyphRecord> entries;
  std::unique_ptr<TXK::GlyphBuffer> buffer;
  TXK::GlyphBufferClient client;
  std::vector<Event> events;
  std::vector<std::int32_t> ranges;
};

TEST(GlyphTextTest, UTF16ToASCIINeedsRoomForTheTerminatorAndOneMore) {
  const char16_t units[5] = {u'H', u'e', u'l', 0x00E9, u'o'};
  const struct {
    std::int32_t size;
    bool ok;
    const char* written;  // the buffer afterwards (7 bytes)
  } cases[] = {
      {7, true,
       "Heli"
       "o\0\0"},  // U+00E9 keeps its low 7 bits (0x69)
      {6, false, "######\0"},
      {5, false, "######\0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    char buffer[7];
    std::memset(buffer, '#', 6);
    buffer[6] = 0;
    EXPECT_EQ(TXK::UTF16ToASCII(units, 5, buffer, c.size) != 0, c.ok);
    EXPECT_EQ(std::memcmp(buffer, c.written, 7), 0) << std::string(buffer, 7);
  }
}

TEST(GlyphTextTest, CaseFoldingIsASCIIOnly) {
  const struct {
    std::uint8_t in, out;
  } lower[] = {{'@', '@'}, {'A', 'a'}, {'Z', 'z'}, {'[', '['}, {'a', 'a'}, {0xC9, 0xC9}, {0, 0}};
  for (const auto& c : lower) EXPECT_EQ(TXK::ToLowerASCII(c.in), c.out) << int(c.in);

  const struct {
    const char* a;
    const char* b;
    int result;
  } compare[] = {
      {"FixtureSans-Regular", "fixturesans-REGULAR", 0},
      {"", "", 0},
      {"abc", "abd", 'c' - 'd'},
      {"ABC", "ab", 'c'},
      {"ab", "ABC", -'c'},
      {"\xC9t\xC9", "\xE9t\xE9", 0xC9 - 0xE9},  // letters beyond ASCII keep their case
  };
  for (const auto& c : compare) EXPECT_EQ(TXK::CompareNoCaseASCII(c.a, c.b), c.result) << c.a << " / " << c.b;
}

TEST(GlyphBufferTest, NewBufferHasOneComponentPerGlyphAndBoundedQueries) {
  TestBuffer t(3, 4);
  EXPECT_EQ(t.Components(), (std::vector<std::int32_t>{1, 1, 1}));
  EXPECT_EQ(TXK::GlyphAt(t.buffer.get(), 3), -1);
  EXPECT_EQ(TXK::GlyphAt(t.buffer.get(), -1), -1);
  EXPECT_EQ(TXK::ComponentCountAt(t.buffer.get(), 3), 1);
  TXK::SetComponentCountAt(t.buffer.get(), 1, 4);
  TXK::SetComponentCountAt(t.buffer.get(), 3, 9);  // beyond the count: nothing
  EXPECT_EQ(t.Components(), (std::vector<std::int32_t>{1, 4, 1}));

  TXK::SubstituteOne(t.buffer.get(), 2, 7);
  EXPECT_EQ(t.Glyphs(), (std::vector<std::int32_t>{100, 101, 7}));
  EXPECT_EQ(t.buffer->flags.Data()[2], TXK::kGlyphSubstituted);
  EXPECT_EQ(t.events, (std::vector<Event>{{2, 1, 1}}));
  TXK::SubstituteOne(t.buffer.get(), 3, 8);  // beyond the count
  EXPECT_EQ(t.events.size(), 1u);
}

// One glyph into three: the later glyphs move up, the ranges after it follow
// (starts after the glyph, ends at or after it), the client hears (p, 2, n).
TEST(GlyphBufferTest, SubstituteManyOpensRoomAndMovesRanges) {
  TestBuffer t(4, 8);
  t.SetRanges({0, 0, 1, 1, 2, 3, 1, 2, 0, 3});
  const std::int32_t three[3] = {7, 8, 9};
  TXK::SubstituteMany(t.buffer.get(), 1, three, 3);
  EXPECT_EQ(t.buffer->state, 0);
  EXPECT_EQ(t.Glyphs(), (std::vector<std::int32_t>{100, 7, 8, 9, 102, 103}));
  EXPECT_EQ(t.Components(), (std::vector<std::int32_t>{1, 3, 1, 1, 1, 1}));
  EXPECT_EQ(t.buffer->flags.Data()[1], TXK::kGlyphExpanded);
  EXPECT_EQ(t.entries[2].x, 1.0f);  // the new places stand where the glyph stood
  EXPECT_EQ(t.ranges, (std::vector<std::int32_t>{0, 0, 1, 3, 4, 5, 1, 4, 0, 5}));
  EXPECT_EQ(t.events, (std::vector<Event>{{1, 2, 3}}));
}

// Into a full buffer: state 6 with the room needed; later substitutions do
// nothing, and further expansions only add to the room needed.
TEST(GlyphBufferTest, SubstituteManyIntoAFullBufferOverflows) {
  TestBuffer t(3, 4);
  t.SetRanges({0, 2});
  const std::int32_t three[3] = {7, 8, 9};
  TXK::SubstituteMany(t.buffer.get(), 1, three, 3);
  EXPECT_EQ(t.buffer->state, TXK::kGlyphBufferOverflow);
  EXPECT_EQ(t.buffer->neededRoom, 5);
  const auto before = t.Glyphs();
  TXK::SubstituteOne(t.buffer.get(), 0, 1);
  TXK::Ligate(t.buffer.get(), 0, 2, 1);
  const std::int32_t list[2] = {0, 2};
  EXPECT_EQ(TXK::LigateList(t.buffer.get(), list, 2, 1), 0);
  TXK::SubstituteMany(t.buffer.get(), 0, three, 3);
  EXPECT_EQ(t.Glyphs(), before);
  EXPECT_EQ(t.buffer->neededRoom, 7);
  EXPECT_TRUE(t.events.empty());
  EXPECT_EQ(TXK::ClientLookup(t.buffer.get(), 0), nullptr);
  const std::int32_t indices[1] = {0}, rangeList[1] = {0};
  EXPECT_FALSE(TXK::RangesCover(t.buffer.get(), indices, 1, rangeList, 1));
}

// A ligature of three glyphs reports 16 once and 32 twice, the last with the
// component count; the ranges follow each removed place.
TEST(GlyphBufferTest, LigatureOfThreeGlyphs) {
  TestBuffer t(5, 5);
  t.SetRanges({3, 4, 0, 4, 1, 1});
  TXK::Ligate(t.buffer.get(), 1, 4, 50);
  EXPECT_EQ(t.Glyphs(), (std::vector<std::int32_t>{100, 50, 104}));
  EXPECT_EQ(t.Components(), (std::vector<std::int32_t>{1, 3, 1}));
  EXPECT_EQ(t.buffer->flags.Data()[1], TXK::kGlyphLigatureHead);
  EXPECT_EQ(t.events, (std::vector<Event>{{1, 16, 3}, {2, 32, 0}, {3, 32, 3}}));
  EXPECT_EQ(t.ranges, (std::vector<std::int32_t>{2, 2, 0, 2, 1, 1}));

  t.events.clear();
  TXK::Ligate(t.buffer.get(), 2, 3, 60);  // one glyph: a substitution
  EXPECT_EQ(t.events, (std::vector<Event>{{2, 1, 1}}));
  TXK::Ligate(t.buffer.get(), 1, 4, 60);  // past the count: nothing
  TXK::Ligate(t.buffer.get(), 2, 2, 60);
  EXPECT_EQ(t.Glyphs(), (std::vector<std::int32_t>{100, 50, 60}));
}

TEST(GlyphBufferTest, LigateListJoinsTheListedGlyphsAtTheFirst) {
  TestBuffer t(5, 5);
  t.SetRanges({0, 4, 3, 3});
  const std::int32_t list[3] = {0, 2, 3};
  EXPECT_EQ(TXK::LigateList(t.buffer.get(), list, 3, 70), 1);
  EXPECT_EQ(t.Glyphs(), (std::vector<std::int32_t>{70, 101, 104}));
  EXPECT_EQ(t.buffer->ligatureCounts.Data()[0], 3);
  EXPECT_EQ(t.buffer->flags.Data()[0], TXK::kGlyphLigatureHead);
  EXPECT_EQ(t.events, (std::vector<Event>{{0, 16, 3}, {2, 32, 0}, {3, 32, 3}}));
  EXPECT_EQ(t.ranges, (std::vector<std::int32_t>{0, 2, 2, 2}));

  const std::int32_t bad[2] = {0, 7};  // an index past the count: nothing
  EXPECT_EQ(TXK::LigateList(t.buffer.get(), bad, 2, 71), 0);
  const std::int32_t itself[2] = {1, 1};
  EXPECT_EQ(TXK::LigateList(t.buffer.get(), itself, 2, 71), 0);
  EXPECT_EQ(t.Glyphs(), (std::vector<std::int32_t>{70, 101, 104}));
}

TEST(GlyphBufferTest, ClientLookupAsksTheClientForTheIndex) {
  TestBuffer t(2, 2);
  EXPECT_EQ(TXK::ClientLookup(t.buffer.get(), 0), nullptr);  // no lookup callback
  static int values[2];
  t.client.lookup = [](void*, std::int32_t index, void** value) { *value = &values[index]; };
  EXPECT_EQ(TXK::ClientLookup(t.buffer.get(), 1), &values[1]);
  EXPECT_EQ(TXK::ClientLookup(t.buffer.get(), 2), nullptr);
  t.buffer->client = nullptr;
  EXPECT_EQ(TXK::ClientLookup(t.buffer.get(), 0), nullptr);
}

TEST(GlyphBufferTest, RangesCover) {
  TestBuffer t(8, 8);
  const std::int32_t indices[3] = {2, 3, 5};
  const std::int32_t all[3] = {0, 1, 2};
  const std::int32_t others[2] = {0, 2};
  const std::int32_t beyond[2] = {3, -1};
  const struct {
    const char* name;
    std::vector<std::int32_t> ranges;
    const std::int32_t* list;
    std::int32_t k;
    bool covered;
  } cases[] = {
      {"no ranges", {}, all, 3, true},
      {"no range list", {0, 1}, nullptr, 0, true},
      {"a listed range spans them", {0, 1, 2, 5, 6, 7}, all, 3, true},
      {"the spanning range is not listed", {0, 1, 2, 5, 6, 7}, others, 2, false},
      {"ends short", {0, 1, 2, 4}, all, 2, false},
      {"starts late", {3, 7}, all, 1, false},
      {"list names no range", {2, 5}, beyond, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    t.SetRanges(c.ranges);
    if (c.ranges.empty()) t.buffer->ranges = nullptr;
    EXPECT_EQ(TXK::RangesCover(t.buffer.get(), indices, 3, c.list, c.k), c.covered);
  }
}

TEST(GlyphBufferTest, TranslateEventAndAskContinue) {
  TestBuffer t(1, 1);
  const struct {
    std::int32_t engineEvent, value;
    Event told;
  } cases[] = {
      {1, 5, {0, 1, 5}},  {2, 5, {0, 8, 5}},  {3, 5, {0, 2, 5}}, {4, 7, {0, 16, 7}},  // stores 7
      {5, 1, {0, 32, 7}}, {5, 2, {0, 32, 0}}, {9, 5, {0, 0, 5}},
  };
  for (const auto& c : cases) {
    t.events.clear();
    TXK::TranslateEvent(&t.client, 0, c.engineEvent, c.value);
    EXPECT_EQ(t.events, std::vector<Event>{c.told}) << c.engineEvent;
  }
  TXK::TranslateEvent(nullptr, 0, 1, 1);

  EXPECT_EQ(TXK::AskContinue(nullptr, 3), 0);
  EXPECT_EQ(TXK::AskContinue(&t.client, 3), 0);  // no callback
  t.client.askContinue = [](void*, std::int32_t value) { return value * 2; };
  EXPECT_EQ(TXK::AskContinue(&t.client, 3), 6);
}

TEST(GlyphBufferTest, MarkGlyphClassFromTheClassArray) {
  const struct {
    std::uint8_t before;
    std::int32_t cls, options;
    std::uint8_t after;
  } cases[] = {
      {0, 3, 2, 128}, {0, 3, 0, 64}, {0, 1, 2, 64}, {1, 0, 0, 65}, {64, 3, 2, 64}, {200, 1, 0, 200},
  };
  for (const auto& c : cases) {
    std::uint8_t marks[2] = {0, c.before};
    const std::int32_t classes[2] = {0, c.cls};
    TXK::GlyphClassifier classifier{marks, classes, nullptr, 2, nullptr};
    TXK::MarkGlyphClass(&classifier, 1, c.options);
    EXPECT_EQ(marks[1], c.after) << int(c.before) << " " << c.cls << " " << c.options;
    TXK::MarkGlyphClass(&classifier, 2, c.options);  // past the count
    EXPECT_EQ(marks[0], 0);
  }
}

TEST(GlyphBufferTest, GlyphBounds) {
  const std::int32_t pairs[] = {4, 6, 1, 3, 5, 9, 0};
  const struct {
    std::int32_t n;
    std::int32_t low, high;
  } cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 4, 6}, {4, 1, 6}, {6, 1, 9}, {7, 1, 9}};
  for (const auto& c : cases) {
    const TXK::GlyphSpan span = TXK::GlyphBounds(pairs, c.n);
    EXPECT_EQ(span.low, c.low) << c.n;
    EXPECT_EQ(span.high, c.high) << c.n;
  }
  EXPECT_EQ(TXK::GlyphBounds(nullptr, 4).high, 0);
}

// ---- shaping through the font engine -------------------------------------------

std::string Fixture(const char* file) { return std::string(TXKLIB_FONTS) + "/" + file; }

using txktest::Output;

using txktest::HbGlyph;
using txktest::HbShape;

// The component counts hb-shape's clusters give: a ligature counts its
// characters, the first glyph of an expansion its glyphs, every other glyph 1.
std::vector<std::int32_t> HbComponents(const std::vector<HbGlyph>& glyphs, std::int32_t characters) {
  std::vector<std::int32_t> counts(glyphs.size(), 1);
  for (size_t a = 0; a < glyphs.size();) {
    size_t b = a;
    while (b < glyphs.size() && glyphs[b].cluster == glyphs[a].cluster) ++b;
    const std::int32_t next = b < glyphs.size() ? glyphs[b].cluster : characters;
    const std::int32_t chars = next - glyphs[a].cluster;
    if (b - a == 1)
      counts[a] = chars;
    else
      counts[a] = std::int32_t(b - a);
    a = b;
  }
  return counts;
}

class LayoutGlyphsTest : public LayoutGlyphsFixture {};

// Shaping gives hb-shape's glyphs, component counts and positions for the
// same font, characters and features (a feature over a glyph range included).
TEST_F(LayoutGlyphsTest, MatchesHbShape) {
  const struct {
    const char* text;
    const char* tags;                   // four characters each
    std::vector<std::uint32_t> ranges;  // inclusive, per feature
    const char* hbFeatures;
  } cases[] = {
      {"fiAV", "ligakern", {0, 3, 0, 3}, "-ccmp,liga,kern"},
      {"AVfi", "kern", {0, 3}, "-ccmp,-liga,kern"},
      {"xia", "ccmp", {0, 2}, "ccmp,-liga,-kern"},
      // A ligature, then an expansion after it: the later change lands on
      // the buffer's shifted place.
      {"fiaiAV", "ligaccmpkern", {0, 1, 3, 3, 0, 5}, "-ccmp,-liga,liga[0:2],ccmp[3:4],kern"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::int32_t room = 16;
    std::vector<KWGlyphRecord> glyphs = GlyphsFor(c.text, room);
    std::int32_t count = std::int32_t(glyphs.size());
    glyphs.resize(room);
    std::vector<std::uint8_t> bytes(room, 0xEE);
    std::vector<std::int32_t> components(room, 0);
    TXK::LayoutOptions options;
    options.flags = kFeaturePositions;
    options.numFeatures = std::int32_t(std::strlen(c.tags) / 4);
    options.tags = c.tags;
    options.featureRanges = c.ranges.data();
    std::memcpy(options.script, "latn", 4);
    options.bytes = bytes.data();
    options.componentCounts = components.data();
    std::int32_t capacity = room;
    ASSERT_EQ(access_->LayoutGlyphs(instance_, glyphs.data(), &count, &capacity, &options, 0), 0);

    const auto expected = HbShape(Fixture("FixtureSans-Regular.ttf"), c.hbFeatures, c.text);
    const auto counts = HbComponents(expected, std::int32_t(std::strlen(c.text)));
    ASSERT_EQ(count, std::int32_t(expected.size()));
    double pen = 0;
    for (std::int32_t i = 0; i < count; ++i) {
      const size_t k = size_t(i);
      EXPECT_EQ(glyphs[k].glyphID, expected[k].gid) << i;
      EXPECT_EQ(components[k], counts[k]) << i;
      EXPECT_NEAR(pen + glyphs[k].x, expected[k].x, 0.01) << i;
      EXPECT_NEAR(glyphs[k].y, expected[k].y, 0.01) << i;
      float advance = 0;
      access_->KWGetGlyphWidth(instance_, glyphs[k].glyphID, &advance);
      pen += advance;
    }
    // Cleared for the glyphs given, written for the glyphs shaped, nothing beyond.
    EXPECT_EQ(bytes[std::max(size_t(count), std::strlen(c.text))], 0xEE);
  }
}

// More glyphs than room, and an engine error, answer 6 and leave the
// caller's glyphs as they were; a short run says how much room it needs.
TEST_F(LayoutGlyphsTest, AnswersSixWhenTheGlyphsDoNotFitOrTheEngineFails) {
  std::vector<KWGlyphRecord> glyphs = GlyphsFor("xi", 4);
  const std::vector<KWGlyphRecord> before = glyphs;
  std::int32_t count = 2, capacity = 2;
  TXK::LayoutOptions options;
  options.numFeatures = 1;
  options.tags = "ccmp";
  const std::uint32_t range[2] = {0, 1};
  options.featureRanges = range;
  EXPECT_EQ(access_->LayoutGlyphs(instance_, glyphs.data(), &count, &capacity, &options, 0), 6);
  EXPECT_EQ(capacity, 3);
  EXPECT_EQ(count, 2);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(glyphs[i].glyphID, before[i].glyphID);

  capacity = 2;
  EXPECT_EQ(access_->LayoutGlyphs(nullptr, glyphs.data(), &count, &capacity, &options, 0), 6);
  int notAnInstance = 0;
  EXPECT_EQ(access_->LayoutGlyphs(&notAnInstance, glyphs.data(), &count, &capacity, &options, 0), 6);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(glyphs[1].glyphID, before[1].glyphID);
}

// The classifier without a class array asks the font engine: the fixture's
// dot accent is a mark.
TEST_F(LayoutGlyphsTest, MarkGlyphClassAsksTheEngineWithoutAClassArray) {
  std::vector<KWGlyphRecord> glyphs = GlyphsFor("xi", 4);
  glyphs.resize(4);
  std::int32_t count = 2, capacity = 4;
  TXK::LayoutOptions options;
  options.numFeatures = 1;
  options.tags = "ccmp";
  const std::uint32_t range[2] = {0, 1};
  options.featureRanges = range;
  ASSERT_EQ(access_->LayoutGlyphs(instance_, glyphs.data(), &count, &capacity, &options, 0), 0);
  ASSERT_EQ(count, 3);  // x, dotless i, dot accent
  std::uint8_t marks[3] = {0, 0, 0};
  TXK::GlyphClassifier classifier{marks, nullptr, glyphs.data(), 3, font_};
  for (std::int32_t i = 0; i < 3; ++i) TXK::MarkGlyphClass(&classifier, i, TXK::kMarkClassOption);
  EXPECT_EQ(marks[0], 64);
  EXPECT_EQ(marks[1], 64);
  EXPECT_EQ(marks[2], 128);
}

// ---- the world-ready shut-down --------------------------------------------------

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

class ShutDownTest : public TextServicesTest {};

// As the last client the shut-down ends the keyboard, the platform utilities
// and the font context before terminating (0 expected); beside another
// client it only terminates (20 expected). A start that brought a memory
// object and pre-initialised first keeps the services while another
// pre-initialisation remains, and answers false.
TEST_F(ShutDownTest, SequencesAndThePreInitialiseCheck) {
  const struct {
    const char* name;
    bool memory;
    bool otherClient;   // another client initialised after the start
    bool otherPreInit;  // another pre-initialisation after the start
    bool answer;
    Calls calls;
  } cases[] = {
      {"last client",
       false,
       false,
       false,
       true,
       {"KWServicesGetClientCount", "KWKeyboardMgr::Term", "KWPlatformUtils::Term", "IKWFontContext::Dispose",
        "KWServicesTerminate", "KWServicesPostTerminate"}},
      {"another client",
       false,
       true,
       true,
       true,
       {"KWServicesGetClientCount", "KWServicesTerminate", "KWServicesPostTerminate"}},
      {"own memory, pre-initialised alone",
       true,
       false,
       false,
       true,
       {"KWServicesGetClientCount", "KWKeyboardMgr::Term", "KWPlatformUtils::Term", "IKWFontContext::Dispose",
        "KWServicesTerminate", "KWServicesGetPreInitializeCount", "KWServicesPostTerminate"}},
      {"own memory, another pre-initialisation",
       true,
       false,
       true,
       false,
       {"KWServicesGetClientCount", "KWKeyboardMgr::Term", "KWPlatformUtils::Term", "IKWFontContext::Dispose",
        "KWServicesTerminate", "KWServicesGetPreInitializeCount"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int memory = 0;
    ASSERT_TRUE(c.memory ? TXK::StartTextServicesWith(&memory) : TXK::StartTextServices());
    if (c.otherPreInit) KWServicesPreInitialize(nullptr);
    if (c.otherClient) {
      ASSERT_EQ(KWServicesInitialize(KWPath{}, nullptr, 0, 0), 0);
    }
    KWServices::testing::RecordedCalls();
    EXPECT_EQ(TXK::ShutDownWorldReady(), c.answer);
    EXPECT_EQ(KWServices::testing::RecordedCalls(), c.calls);
    // Whatever the engine left, the services end here.
    if (c.otherClient) KWServicesTerminate();
    while (KWServicesGetPreInitializeCount() > 0) KWServicesPostTerminate();
    EXPECT_EQ(KWServicesGetClientCount(), 0);
    KWServices::testing::RecordedCalls();
  }
}

}  // namespace
