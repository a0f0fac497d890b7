// The substitution log: edits, interpolation inside clusters, the range
// forms, replay, logs built from shaped runs, and tables of any values.
#include "KWServices/KWSubstitutionLog.h"

#include <gtest/gtest.h>
#include <hb.h>

#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<int32_t> Subs(SubstitutionLog& log) {
  log.ToClusterBase(0);  // repair first
  const uint16_t* p = log.GetSubs();
  return std::vector<int32_t>(p, p + log.GetOutputCount());
}

std::vector<int32_t> Clusters(SubstitutionLog& log) {
  log.ToClusterBase(0);
  const uint16_t* p = log.GetClusters();
  return std::vector<int32_t>(p, p + log.GetInputCount());
}

SubstitutionLog Identity(int32_t n) {
  SubstitutionLog log;
  log.SetInputCount(n);
  log.SetOutputCount(n);
  return log;
}

using V = std::vector<int32_t>;

TEST(SubstitutionLog, EditsKeepBothTablesInClusters) {
  struct Case {
    const char* name;
    void (*edit)(SubstitutionLog&);
    V subs;
    V clusters;
  };
  const Case cases[] = {
      {"untouched", [](SubstitutionLog&) {}, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
      {"ligature of three at 1",
       [](SubstitutionLog& l) {
         l.StartLigature(3);
         for (int j = 1; j <= 3; ++j) l.LigatureComponent(j);
         l.EndLigature();
       },
       {0, 1, 4},
       {0, 1, 1, 1, 4}},
      {"multiple of three at 2",
       [](SubstitutionLog& l) { l.RecordMultiple(2, 3); },
       {0, 1, 2, 2, 2, 3, 4},
       {0, 1, 2, 3, 4}},
      // The deleted glyph's character joins the cluster before it.
      {"delete at 2", [](SubstitutionLog& l) { l.RecordDelete(2); }, {0, 1, 3, 4}, {0, 1, 1, 3, 4}},
      {"delete at 0 joins the next", [](SubstitutionLog& l) { l.RecordDelete(0); }, {0, 2, 3, 4}, {0, 0, 2, 3, 4}},
      {"move two glyphs to the front",
       [](SubstitutionLog& l) { l.RecordMove(3, 2, 0); },
       {3, 4, 0, 1, 2},
       {0, 1, 2, 3, 4}},
      {"multiple then delete one of its glyphs",
       [](SubstitutionLog& l) {
         l.RecordMultiple(1, 2);
         l.RecordDelete(2);
       },
       {0, 1, 2, 3, 4},
       {0, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SubstitutionLog log = Identity(5);
    c.edit(log);
    EXPECT_EQ(Subs(log), c.subs);
    EXPECT_EQ(Clusters(log), c.clusters);
    EXPECT_EQ(log.GetOutputCount(), static_cast<int32_t>(c.subs.size()));
  }
}

TEST(SubstitutionLog, InterpolatesInsideClusters) {
  SubstitutionLog ligature = Identity(5);  // characters 1..3 are one glyph
  ligature.StartLigature(3);
  for (int j = 1; j <= 3; ++j) ligature.LigatureComponent(j);
  ligature.EndLigature();
  SubstitutionLog multiple = Identity(3);  // character 1 is three glyphs
  multiple.RecordMultiple(1, 3);
  struct Case {
    SubstitutionLog* log;
    bool forward;
    int32_t at, percent, want, wantPercent;
  };
  const Case cases[] = {
      {&ligature, true, 1, 0, 1, 0},     {&ligature, true, 2, 0, 1, 33},     {&ligature, true, 3, 50, 1, 83},
      {&ligature, true, 3, 100, 1, 100}, {&ligature, true, 4, 0, 2, 0},      {&ligature, false, 1, 50, 2, 50},
      {&ligature, false, 1, 70, 3, 10},  {&ligature, false, 1, 100, 3, 100}, {&multiple, true, 1, 50, 2, 50},
      {&multiple, true, 1, 100, 3, 100}, {&multiple, false, 3, 0, 1, 66},    {&multiple, false, 2, 50, 1, 50},
      {&multiple, false, 4, 0, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.log == &ligature ? "ligature " : "multiple ") << (c.forward ? "in " : "out ")
                                    << c.at << " at " << c.percent);
    int32_t pos = -1, pct = -1;
    if (c.forward)
      c.log->InputToOutput(c.at, c.percent, pos, pct);
    else
      c.log->OutputToInput(c.at, c.percent, pos, pct);
    EXPECT_EQ(pos, c.want);
    EXPECT_EQ(pct, c.wantPercent);
  }
  int32_t base = -1, length = -1;
  ligature.GetCluster(2, base, length);
  EXPECT_EQ(base, 1);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(ligature.ToClusterBase(3), 1);
}

TEST(SubstitutionLog, RangesComeInGlyphAndCharacterOrder) {
  // Characters 0..4; glyphs of 3 and 4 moved before the others.
  SubstitutionLog log = Identity(5);
  log.RecordMove(3, 2, 0);  // glyphs: 3 4 0 1 2
  SubstitutionLog::RangeList ranges;
  log.InputToOutputRanges({1, 0, 3, 100}, ranges);
  EXPECT_EQ(ranges, (SubstitutionLog::RangeList{{0, 0, 0, 100}, {3, 0, 4, 100}}));
  log.OutputToInputRanges({1, 0, 2, 50}, ranges);
  EXPECT_EQ(ranges, (SubstitutionLog::RangeList{{0, 0, 0, 50}, {4, 0, 4, 100}}));

  SubstitutionLog ligature = Identity(4);  // 1..2 one glyph
  ligature.StartLigature(2);
  ligature.LigatureComponent(1);
  ligature.LigatureComponent(2);
  ligature.EndLigature();
  ligature.InputToOutputRanges({2, 0, 2, 100}, ranges);
  EXPECT_EQ(ranges, (SubstitutionLog::RangeList{{1, 50, 1, 100}}));
  ligature.OutputToInputRanges({1, 0, 1, 100}, ranges);
  EXPECT_EQ(ranges, (SubstitutionLog::RangeList{{1, 0, 2, 100}}));
}

TEST(SubstitutionLog, ReplayPutsValuesInGlyphOrder) {
  SubstitutionLog log = Identity(4);
  log.StartLigature(2);  // characters 0 and 1 one glyph
  log.LigatureComponent(0);
  log.LigatureComponent(1);
  log.EndLigature();
  log.RecordMultiple(1, 3);  // character 2 becomes glyphs 1..3
  log.RecordMove(4, 1, 0);   // the glyph of character 3 first
  ASSERT_EQ(log.MaxExtent(), 5);
  std::vector<uint16_t> shorts = {10, 11, 12, 13, 0};
  EXPECT_EQ(log.Replay(nullptr, shorts.data(), 4, 2), 5);
  EXPECT_EQ(shorts, (std::vector<uint16_t>{13, 10, 12, 12, 12}));
  // A cluster of two characters over three glyphs: the last glyph keeps
  // the last character.
  SubstitutionLog wide = Identity(2);
  wide.StartLigature(2);
  wide.LigatureComponent(0);
  wide.LigatureComponent(1);
  wide.EndLigature();
  wide.RecordMultiple(0, 3);
  std::vector<uint32_t> ints = {7, 8, 0};
  EXPECT_EQ(wide.Replay(nullptr, ints.data(), 2, 4), 3);
  EXPECT_EQ(ints, (std::vector<uint32_t>{7, 8, 8}));

  std::vector<int32_t> runs = {1, 2, 1};  // characters 0, 1..2, 3 of `log`
  EXPECT_EQ(log.ReplayRunLengths(nullptr, runs.data(), 3, 4), 3);
  EXPECT_EQ(runs, (std::vector<int32_t>{1, 3, 1}));
}

TEST(SubstitutionLog, CatenateAndExtractRoundTrip) {
  SubstitutionLog a = Identity(4);
  a.StartLigature(2);
  a.LigatureComponent(1);
  a.LigatureComponent(2);
  a.EndLigature();
  SubstitutionLog b = Identity(3);
  b.RecordMultiple(0, 2);
  b.RecordMove(2, 2, 0);
  SubstitutionLog joined;
  joined.Copy(a);
  joined.Catenate(b);
  EXPECT_EQ(joined.GetInputCount(), 7);
  EXPECT_EQ(joined.GetOutputCount(), 7);
  SubstitutionLog front, back;
  joined.Extract(front, 0, 4);
  joined.Extract(back, 4, 7);
  EXPECT_EQ(Subs(front), Subs(a));
  EXPECT_EQ(Clusters(front), Clusters(a));
  EXPECT_EQ(Subs(back), Subs(b));
  EXPECT_EQ(Clusters(back), Clusters(b));
  // Cutting through a cluster keeps the glyphs of its part.
  SubstitutionLog cut;
  a.Extract(cut, 2, 4);
  EXPECT_EQ(Subs(cut), (V{0, 1}));
  EXPECT_EQ(Clusters(cut), (V{0, 1}));
}

// hb-shape's JSON of a run: the characters' count on the first line, then
// one object per glyph with its cluster "cl".
struct ShapedRun {
  int32_t characters = 0;
  std::vector<uint32_t> clusters;
};

ShapedRun ReadShaped(const std::string& name) {
  std::ifstream in(std::string(KWSERVICES_TEST_DATA) + "/" + name);
  ShapedRun run;
  in >> run.characters;
  std::stringstream rest;
  rest << in.rdbuf();
  const std::string json = rest.str();
  const std::regex cl("\"cl\":([0-9]+)");
  for (std::sregex_iterator it(json.begin(), json.end(), cl), end; it != end; ++it)
    run.clusters.push_back(static_cast<uint32_t>(std::stoul((*it)[1])));
  return run;
}

TEST(SubstitutionLog, LogsOfShapedRunsFollowTheShapersClusters) {
  for (const char* name : {"ligature_ffi.txt", "multiple_cdot.txt", "reorder_deva.txt"}) {
    SCOPED_TRACE(name);
    const ShapedRun run = ReadShaped(name);
    ASSERT_GT(run.characters, 0);
    ASSERT_FALSE(run.clusters.empty());
    SubstitutionLog log;
    log.BuildFromClusters(run.clusters.data(), static_cast<int32_t>(run.clusters.size()), run.characters);
    const int32_t glyphs = static_cast<int32_t>(run.clusters.size());
    std::set<uint32_t> bases(run.clusters.begin(), run.clusters.end());
    for (int32_t c = 0; c < run.characters; ++c) {
      // The shaper's cluster of c: the largest cluster value not above it.
      const uint32_t base = *std::prev(bases.upper_bound(static_cast<uint32_t>(c)));
      std::set<int32_t> want;
      for (int32_t g = 0; g < glyphs; ++g)
        if (run.clusters[g] == base) want.insert(g);
      SubstitutionLog::RangeList ranges;
      log.InputToOutputRanges({c, 0, c, 100}, ranges);
      std::set<int32_t> got;
      for (const auto& r : ranges)
        for (int32_t g = r.start; g <= r.end; ++g) got.insert(g);
      EXPECT_EQ(got, want) << "character " << c;
      int32_t g = -1, pct = -1;
      log.InputToOutput(c, 0, g, pct);
      EXPECT_TRUE(want.count(g)) << "character " << c;
      for (int32_t wg : want) {
        int32_t back = -1, backPct = -1;
        log.OutputToInput(wg, 0, back, backPct);
        EXPECT_EQ(static_cast<uint32_t>(log.ToClusterBase(back)), base) << "glyph " << wg;
      }
    }
  }
}

TEST(SubstitutionLog, BuildsFromAHarfBuzzBuffer) {
  // The fixture font's "fi" ligature, shaped here.
  hb_blob_t* blob = hb_blob_create_from_file(KWSERVICES_FONTS "/FixtureSans-Regular.ttf");
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  hb_buffer_t* buffer = hb_buffer_create();
  const char16_t text[] = u"xfiy";
  hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text), 4, 0, 4);
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(font, buffer, nullptr, 0);
  SubstitutionLog log;
  log.BuildFromHarfBuzz(buffer, 4);
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  EXPECT_EQ(log.GetOutputCount(), 3);
  EXPECT_EQ(Clusters(log), (V{0, 1, 1, 3}));
  int32_t g = -1, pct = -1;
  log.InputToOutput(2, 0, g, pct);
  EXPECT_EQ(g, 1);
  EXPECT_EQ(pct, 50);
}

TEST(SubstitutionLog, TablesOfAnyValuesAnswerInsideThem) {
  std::mt19937 rng(70);
  for (int trial = 0; trial < 200; ++trial) {
    SubstitutionLog log;
    const int32_t input = static_cast<int32_t>(rng() % 12);
    const int32_t output = static_cast<int32_t>(rng() % 12);
    log.SetInputCount(input);
    log.SetOutputCount(output);
    // Tables of other lengths than the counts, with any 16-bit values.
    log.ResizeClusters(static_cast<int32_t>(rng() % 14));
    for (int32_t i = 0; i < log.ClustersLength(); ++i) log.GetClusters()[i] = static_cast<uint16_t>(rng());
    log.ResizeSubs(static_cast<int32_t>(rng() % 14));
    for (int32_t i = 0; i < log.SubsLength(); ++i)
      log.GetSubs()[i] = static_cast<uint16_t>(rng() % 3 == 0 ? rng() : rng() % 14);
    const V clusters = Clusters(log);
    ASSERT_EQ(static_cast<int32_t>(clusters.size()), input);
    for (int32_t c = 0; c < input; ++c) {
      EXPECT_LE(clusters[c], c);
      if (c > 0) {
        EXPECT_TRUE(clusters[c] == c || clusters[c] == clusters[c - 1]);
      }
    }
    for (int32_t sub : Subs(log)) EXPECT_TRUE(input == 0 ? sub == 0 : sub < input && clusters[sub] == sub);
    for (int32_t p = -2; p < 14; ++p) {
      int32_t a, b;
      log.InputToOutput(p, 50, a, b);
      EXPECT_TRUE(output == 0 ? a == 0 : a >= 0 && a < output);
      log.OutputToInput(p, 50, a, b);
      EXPECT_TRUE(input == 0 ? a == 0 : a >= 0 && a < input);
      SubstitutionLog::RangeList ranges;
      log.InputToOutputRanges({p, 0, p + 3, 100}, ranges);
      for (const auto& r : ranges) EXPECT_TRUE(r.start >= 0 && r.end < output);
      log.OutputToInputRanges({p, 0, p + 3, 100}, ranges);
      for (const auto& r : ranges) EXPECT_TRUE(r.start >= 0 && r.end < input);
    }
    std::vector<uint32_t> values(static_cast<size_t>(log.MaxExtent()), 5);
    EXPECT_EQ(log.Replay(nullptr, values.data(), input, 4), output);
    std::vector<int32_t> runs = {3, -4, 100};
    log.ReplayRunLengths(nullptr, runs.data(), 3, 4);
    log.RecordDelete(static_cast<int32_t>(rng() % 14));
    log.RecordMultiple(static_cast<int32_t>(rng() % 14), 3);
    log.StartLigature(2);
    log.LigatureComponent(0);
    log.LigatureComponent(static_cast<int32_t>(rng() % 14));
    log.EndLigature();
    SubstitutionLog part;
    log.Extract(part, 1, 100);
    log.Catenate(part);
  }
}

}  // namespace
