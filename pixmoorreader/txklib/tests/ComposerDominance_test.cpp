// The break search's dominance rule: in one tall uniform cell the dearer of
// two states at a box with the same future is left unexpanded, and every
// composition gives the lines the plain search gives.
#include "TXKComposer.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ComposerTestBoxes.h"

#include <gtest/gtest.h>

namespace {

using composertest::CellFrame;
using composertest::Paragraph;
using composertest::WordBox;

struct Composition {
  explicit Composition(float width, float height = 100000, std::int32_t kind = 1) : frame(width, height, kind) {}

  CellFrame frame;
  TXK::Composer composer;
  Paragraph paragraph;
  TXK::Array<TXK::ComposedSegment> lines{0, 8};
  float bestCost = TXK::kNeverBreak;
  float lineLimit = TXK::kNeverBreak;
  bool singlePath = false;
};

using Arrange = std::function<void(Composition&)>;

struct Outcome {
  std::string text;  // every value of every line, printed
  TXK::ComposerCounters counters;
  std::int32_t states = 0;
};

// Composes with the rule (tried on any length) or without it.
Outcome Compose(float width, float height, std::int32_t kind, const Arrange& setup, bool rule) {
  Composition run(width, height, kind);
  setup(run);
  run.frame.Begin(run.composer, run.paragraph);
  run.composer.SetDominanceRule(rule, 0);
  TXK::AlwaysContinueCallback callback;
  const bool found = run.composer.TakeBestBreaks(run.singlePath, TXK::ComposerLineAdjustments(), run.lines,
                                                 run.bestCost, run.lineLimit, callback);
  Outcome out;
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "found %d cost %.9g limit %.9g\n", found ? 1 : 0, run.bestCost, run.lineLimit);
  out.text = buffer;
  for (std::int32_t i = 0; found && i < run.lines.Length(); ++i) {
    const TXK::ComposedSegment& line = run.lines[i];
    for (std::int32_t j = 0; j < line.Length(); ++j)
      for (std::size_t k = 0; k < run.paragraph.boxes.size(); ++k)
        if (line[j].Get() == run.paragraph.boxes[k]) out.text += std::to_string(k) + " ";
    std::snprintf(buffer, sizeof buffer, "| %d %d %d %.9g %.9g %.9g %.9g %d %d %d %d %.9g\n", line.startValues[0],
                  line.startValues[1], line.startValues[2], line.firstValue, line.adjustments.glyphScaling,
                  line.adjustments.letterSpacing, line.adjustments.wordSpacing, line.valueA, line.valueB, line.valueC,
                  line.valueD, line.cellOffset);
    out.text += buffer;
  }
  out.counters = run.composer.Counters();
  out.states = run.composer.Pool().Count();
  return out;
}

struct Random {
  std::uint32_t state;
  std::uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  float Between(float low, float high) { return low + (high - low) * static_cast<float>(Next() % 10000) / 10000.0f; }
};

// Paragraphs of 20 to 200 words: widths drawn freely or from a few values
// (so costs tie), some penalties and hyphen ends, three alignments, indents
// and line limits.
Arrange RandomParagraph(std::uint32_t seed) {
  return [seed](Composition& run) {
    Random random{seed * 2654435761u + 17};
    const int count = 20 + static_cast<int>(random.Next() % 181);
    const bool few = seed % 3 == 0;
    for (int i = 0; i < count; ++i) {
      const float w = few ? static_cast<float>(10 * (1 + random.Next() % 4)) : random.Between(5, 60);
      const float penalty = random.Next() % 6 == 0 ? random.Between(-40, 150) : 0;
      WordBox& box = run.paragraph.Add(w, few ? 4.0f : random.Between(0, 8), penalty);
      if (seed % 4 == 3 && random.Next() % 13 == 0) box.boxKind = 1;
    }
    if (seed % 3 == 1) {
      run.composer.SetAlignments(3, 0, 3);
      run.composer.SetSpacingTriples(TXK::ComposerRange{1, 1}, TXK::ComposerRange{0, 0},
                                     TXK::ComposerRange{0.75f, 1.5f});
    } else {
      run.composer.SetAlignments(seed % 3 == 2 ? 1 : 0, 0, 0);
    }
    if (seed % 5 == 2) run.composer.SetIndents(12, 3, 4);
    const float limits[] = {TXK::kNeverBreak, 10000, 40000};
    run.lineLimit = limits[seed % 3];
  };
}

// Equal lines with and without the rule, and states skipped along the way.
TEST(ComposerDominance, TheRuleSkipsStatesAndKeepsEveryBreak) {
  std::int32_t skipped = 0;
  std::int32_t fewerStates = 0;
  for (std::uint32_t seed = 0; seed < 40; ++seed) {
    Random random{seed};
    const float width = random.Between(90, 300);
    const Outcome with = Compose(width, 100000, 1, RandomParagraph(seed), true);
    const Outcome without = Compose(width, 100000, 1, RandomParagraph(seed), false);
    EXPECT_EQ(with.text, without.text) << "seed " << seed;
    EXPECT_EQ(without.counters.dominated, 0);
    skipped += with.counters.dominated;
    if (with.states < without.states) ++fewerStates;
  }
  EXPECT_GT(skipped, 0);
  EXPECT_GT(fewerStates, 20);
}

// The benchmark's kind of paragraph: twice the words make about twice the
// states with the rule, four times without it.
TEST(ComposerDominance, StatesGrowWithTheParagraphNotItsSquare) {
  auto words = [](int count) {
    return [count](Composition& run) {
      std::uint32_t state = 12345;
      for (int i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        run.paragraph.Add(20.0f + static_cast<float>((state >> 8) % 4000) / 100.0f, 4);
      }
      run.lineLimit = 3600;
    };
  };
  const Outcome half = Compose(300, 1e9f, 1, words(500), true);
  const Outcome whole = Compose(300, 1e9f, 1, words(1000), true);
  const Outcome plain = Compose(300, 1e9f, 1, words(1000), false);
  EXPECT_EQ(whole.text, plain.text);
  EXPECT_EQ(whole.counters.searchesRepeated, 0);
  EXPECT_LT(whole.states, half.states * 5 / 2);
  EXPECT_LT(whole.states * 2, plain.states);
}

// A cheap start guesses the winner's cost too low; the search runs again
// with the cost it found and still gives the plain search's lines.
TEST(ComposerDominance, ACostBeyondTheGuessSearchesAgain) {
  const Arrange setup = [](Composition& run) {
    // Two words fill a line exactly; one alone leaves 50 of slack.
    for (int i = 0; i < 60; ++i) run.paragraph.Add(50);
    // Then words that each leave 30 of slack on a line of their own.
    for (int i = 0; i < 60; ++i) run.paragraph.Add(70);
  };
  const Outcome with = Compose(100, 100000, 1, setup, true);
  const Outcome without = Compose(100, 100000, 1, setup, false);
  EXPECT_EQ(with.text, without.text);
  EXPECT_GT(with.counters.dominated, 0);
  EXPECT_GE(with.counters.searchesRepeated, 1);
}

// Two paragraph ends of one cost, one line apart: the first reached wins,
// which only the plain search can tell.
TEST(ComposerDominance, TiedParagraphEndsAreLeftToThePlainSearch) {
  const Arrange arrange = [](Composition& run) {
    for (int i = 0; i < 60; ++i) run.paragraph.Add(50);
    // A alone costs nothing (its penalty takes its slack back), so A | B C
    // costs what A B C does as the last line.
    run.paragraph.Add(30, 0, -70);
    run.paragraph.Add(20);
    run.paragraph.Add(20);
  };
  const Outcome with = Compose(100, 100000, 1, arrange, true);
  const Outcome without = Compose(100, 100000, 1, arrange, false);
  EXPECT_EQ(with.text, without.text);
  EXPECT_GT(with.counters.dominated, 0);
  EXPECT_EQ(with.counters.searchesRepeated, 1);
}

// Where a state's depth, line count or cost so far can change what follows,
// or lines may be split or skipped, no state is skipped.
TEST(ComposerDominance, TheRuleStaysOffWhereDepthOrHistoryCounts) {
  auto words = [](Composition& run, int count) {
    for (int i = 0; i < count; ++i) run.paragraph.Add(static_cast<float>(10 + (i * 7) % 30), 3);
  };
  composertest::RectCell second(100, 1000);
  const struct {
    const char* name;
    float height;
    std::int32_t kind;
    Arrange setup;
  } cases[] = {
      {"a cell too short for a line per box", 200, 1, [&](Composition& run) { words(run, 60); }},
      {"a shaped cell", 100000, 1,
       [&](Composition& run) {
         words(run, 60);
         run.frame.cell.custom.push_back({0, 100000, {composertest::Range(0, 100)}});
       }},
      {"a second cell", 100000, 1,
       [&](Composition& run) {
         words(run, 60);
         run.frame.cells.Append(&second);
       }},
      {"point text", 100000, 0, [&](Composition& run) { words(run, 60); }},
      {"a maximum line count", 100000, 1,
       [&](Composition& run) {
         words(run, 60);
         run.composer.SetMaximumLineCount(true, 60);
       }},
      {"a line-count weight", 100000, 1,
       [&](Composition& run) {
         words(run, 60);
         run.composer.SetLineCountWeight(0.01f);
       }},
      {"leading type 1", 100000, 1,
       [&](Composition& run) {
         words(run, 60);
         run.composer.SetLeadingType(1);
       }},
      {"the single-line search", 100000, 1,
       [&](Composition& run) {
         words(run, 60);
         run.singlePath = true;
       }},
      {"a cost budget", 100000, 1,
       [&](Composition& run) {
         words(run, 60);
         run.bestCost = 1e30f;
       }},
      {"a word wider than the line", 100000, 1,
       [&](Composition& run) {
         words(run, 30);
         run.paragraph.Add(130);
         words(run, 30);
       }},
      {"a tab", 100000, 1,
       [&](Composition& run) {
         words(run, 30);
         run.paragraph.Add(10).endsInTab = true;
         words(run, 30);
       }},
      {"a word of other metrics", 100000, 1,
       [&](Composition& run) {
         words(run, 30);
         run.paragraph.Add(10).metrics[0] = 14;
         words(run, 30);
       }},
      {"a break opportunity", 100000, 1,
       [&](Composition& run) {
         words(run, 30);
         WordBox& box = run.paragraph.Add(30, 3);
         box.opportunities.push_back(composertest::Opportunity(box, box.start + 2, 15));
         words(run, 30);
       }},
  };
  for (const auto& c : cases) {
    const Outcome with = Compose(100, c.height, c.kind, c.setup, true);
    const Outcome without = Compose(100, c.height, c.kind, c.setup, false);
    EXPECT_EQ(with.counters.dominated, 0) << c.name;
    EXPECT_EQ(with.counters.searchesRepeated, 0) << c.name;
    EXPECT_EQ(with.text, without.text) << c.name;
  }
  // The same words in a plain tall cell do skip states.
  EXPECT_GT(Compose(
                100, 100000, 1, [&](Composition& run) { words(run, 60); }, true)
                .counters.dominated,
            0);
  // Short paragraphs keep the plain search unless a caller asks otherwise.
  Composition run(100);
  words(run, 100);
  run.frame.Begin(run.composer, run.paragraph);
  TXK::AlwaysContinueCallback callback;
  ASSERT_TRUE(run.composer.TakeBestBreaks(false, TXK::ComposerLineAdjustments(), run.lines, run.bestCost, run.lineLimit,
                                          callback));
  EXPECT_EQ(run.composer.Counters().dominated, 0);
}

}  // namespace
