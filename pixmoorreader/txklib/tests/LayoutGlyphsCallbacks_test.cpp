// A mode-3 shaping run: the engine classifies the glyphs into the byte
// buffer, reports its feature steps to the buffer's client and asks it
// whether to go on; other modes install none of these.
#include "LayoutGlyphsFixture.h"

#include "TXKFontAccess.h"
#include "TXKGlyphBuffer.h"

#include "Typewell/Typewell.h"
#include "Typewell/TypewellTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using Event = std::tuple<std::int32_t, std::int32_t, std::int32_t>;  // index, code, value

struct Recorder {
  std::vector<Event> events;
  std::vector<std::int32_t> asked;
  std::int32_t answer = 0;
};

void Record(void* user, std::int32_t index, std::int32_t code, std::int32_t value) {
  static_cast<Recorder*>(user)->events.emplace_back(index, code, value);
}

std::int32_t Answer(void* user, std::int32_t value) {
  auto* r = static_cast<Recorder*>(user);
  r->asked.push_back(value);
  return r->answer;
}

class LayoutGlyphsCallbacks : public LayoutGlyphsFixture {
protected:
  void SetUp() override {
    LayoutGlyphsFixture::SetUp();
    client_.userData = &recorder_;
    client_.event = &Record;
    client_.askContinue = &Answer;
  }
  // x, dotless i and the dot accent (a mark), as "xi" decomposes.
  std::vector<KWGlyphRecord> WithMark() {
    std::vector<KWGlyphRecord> glyphs = GlyphsFor("xi", 4);
    glyphs.resize(4);
    std::int32_t count = 2, capacity = 4;
    TXK::LayoutOptions options;
    options.numFeatures = 1;
    options.tags = "ccmp";
    const std::uint32_t range[2] = {0, 1};
    options.featureRanges = range;
    EXPECT_EQ(access_->LayoutGlyphs(instance_, glyphs.data(), &count, &capacity, &options, 0), 0);
    EXPECT_EQ(count, 3);
    glyphs.resize(3);
    return glyphs;
  }
  std::vector<Event> Steps() const {
    std::vector<Event> steps;
    for (const Event& e : recorder_.events)
      if (std::get<1>(e) == TXK::kGlyphEventEngineStep) steps.push_back(e);
    return steps;
  }

  Recorder recorder_;
  TXK::GlyphBufferClient client_;
};

// The marks the engine asks for: from the class array fetched for the run,
// or glyph by glyph when the flag byte's lowest bit is set; none without a
// byte buffer or in another mode.
TEST_F(LayoutGlyphsCallbacks, Mode3ClassifiesIntoTheByteBuffer) {
  const struct {
    std::int32_t mode;
    std::uint8_t flagByte;
    std::vector<std::uint8_t> marks;
  } cases[] = {
      {3, 0, {64, 64, 128}},
      {3, 1, {64, 64, 128}},
      {0, 0, {0, 0, 0}},
      {2, 0, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " flag byte " << int(c.flagByte));
    std::vector<KWGlyphRecord> glyphs = WithMark();
    const std::vector<KWGlyphRecord> before = glyphs;
    std::vector<std::uint8_t> bytes(4, 0xEE);
    std::int32_t count = 3, capacity = 3;
    TXK::LayoutOptions options;
    options.mode = c.mode;
    options.flagByte = c.flagByte;
    options.bytes = bytes.data();
    ASSERT_EQ(access_->LayoutGlyphs(instance_, glyphs.data(), &count, &capacity, &options, 0), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 3), c.marks);
    EXPECT_EQ(bytes[3], 0xEE);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(glyphs[i].glyphID, before[i].glyphID) << i;
  }
  // Without a byte buffer there is nothing to mark.
  std::vector<KWGlyphRecord> glyphs = WithMark();
  std::int32_t count = 3, capacity = 3;
  TXK::LayoutOptions options;
  options.mode = 3;
  EXPECT_EQ(access_->LayoutGlyphs(instance_, glyphs.data(), &count, &capacity, &options, 0), 0);
}

// The engine's feature steps reach the client as code 8, before the
// substitutions; it asks once whether to go on with the glyphs it made.
TEST_F(LayoutGlyphsCallbacks, Mode3ReportsStepsAndAsksToGoOn) {
  std::vector<KWGlyphRecord> glyphs = GlyphsFor("fiAV", 8);
  glyphs.resize(8);
  std::int32_t count = 4, capacity = 8;
  TXK::LayoutOptions options;
  options.mode = 3;
  options.numFeatures = 2;
  options.tags = "ligakern";
  const std::uint32_t ranges[4] = {0, 3, 1, 3};
  options.featureRanges = ranges;
  options.client = &client_;
  ASSERT_EQ(access_->LayoutGlyphs(instance_, glyphs.data(), &count, &capacity, &options, 0), 0);
  EXPECT_EQ(count, 3);  // the fi ligature, A, V
  EXPECT_EQ(Steps(), (std::vector<Event>{{0, TXK::kGlyphEventEngineStep, 0}, {1, TXK::kGlyphEventEngineStep, 1}}));
  ASSERT_GE(recorder_.events.size(), 3u);
  EXPECT_EQ(std::get<1>(recorder_.events[2]), TXK::kGlyphEventLigature);  // the substitutions come after
  EXPECT_EQ(recorder_.asked, std::vector<std::int32_t>{3});
}

// A client that answers to stop ends the run before any substitution: the
// call answers 6 and the glyphs stay as they were.
TEST_F(LayoutGlyphsCallbacks, Mode3StopsWhenTheClientSaysSo) {
  std::vector<KWGlyphRecord> glyphs = GlyphsFor("fiAV", 8);
  const std::vector<KWGlyphRecord> before = glyphs;
  glyphs.resize(8);
  std::int32_t count = 4, capacity = 8;
  TXK::LayoutOptions options;
  options.mode = 3;
  options.numFeatures = 1;
  options.tags = "liga";
  const std::uint32_t range[2] = {0, 3};
  options.featureRanges = range;
  options.client = &client_;
  recorder_.answer = 1;
  EXPECT_EQ(access_->LayoutGlyphs(instance_, glyphs.data(), &count, &capacity, &options, 0), 6);
  EXPECT_EQ(count, 4);
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(glyphs[i].glyphID, before[i].glyphID) << i;
  EXPECT_EQ(recorder_.asked.size(), 1u);
  EXPECT_EQ(Steps().size(), 1u);
  EXPECT_EQ(recorder_.events.size(), 1u);  // no substitution was reported
}

// Other modes neither report steps nor ask; the substitutions still reach
// the client.
TEST_F(LayoutGlyphsCallbacks, OtherModesInstallNone) {
  std::vector<KWGlyphRecord> glyphs = GlyphsFor("fiAV", 8);
  glyphs.resize(8);
  std::int32_t count = 4, capacity = 8;
  TXK::LayoutOptions options;
  options.numFeatures = 1;
  options.tags = "liga";
  const std::uint32_t range[2] = {0, 3};
  options.featureRanges = range;
  options.client = &client_;
  recorder_.answer = 1;
  ASSERT_EQ(access_->LayoutGlyphs(instance_, glyphs.data(), &count, &capacity, &options, 0), 0);
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(Steps().empty());
  EXPECT_TRUE(recorder_.asked.empty());
  EXPECT_FALSE(recorder_.events.empty());
}

}  // namespace
