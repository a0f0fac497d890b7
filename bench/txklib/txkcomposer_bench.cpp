// The total-fit composer over synthetic paragraphs of 2,000 and 4,000 word
// boxes in one tall area cell (every-line composition, lines of up to 60
// units of slack), beside a greedy first-fit breaker over the same widths.
// Target: the 4,000-box paragraph at most 2.5 times the 2,000-box one; the
// "states" counter shows how many break states each size made.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ComposerTestBoxes.h"
#include "TXKComposer.h"

namespace {

constexpr float kWidth = 300;

// Word widths from 20 to 60 and spaces of 4, the same for both sides.
std::vector<float> Widths(int count) {
  std::vector<float> widths;
  std::uint32_t state = 12345;
  for (int i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    widths.push_back(20.0f + static_cast<float>((state >> 8) % 4000) / 100.0f);
  }
  return widths;
}

void BM_ComposeParagraph(benchmark::State& state) {
  const std::vector<float> widths = Widths(static_cast<int>(state.range(0)));
  composertest::CellFrame frame(kWidth, 1e9f);
  composertest::Paragraph paragraph;
  for (float w : widths) paragraph.Add(w, 4);
  TXK::Composer composer;
  frame.Begin(composer, paragraph);
  TXK::AlwaysContinueCallback callback;
  std::int32_t lines = 0;
  for ([[maybe_unused]] auto _ : state) {
    TXK::Array<TXK::ComposedSegment> composed;
    float best = TXK::kNeverBreak;
    // Lines of up to 60 units of slack.
    float limit = 3600;
    composer.TakeBestBreaks(false, TXK::ComposerLineAdjustments(), composed, best, limit, callback);
    lines = composed.Length();
    benchmark::DoNotOptimize(best);
  }
  state.counters["lines"] = lines;
  state.counters["states"] = composer.Pool().Count();
}
BENCHMARK(BM_ComposeParagraph)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_GreedyFirstFit(benchmark::State& state) {
  const std::vector<float> widths = Widths(static_cast<int>(state.range(0)));
  std::int32_t lines = 0;
  for ([[maybe_unused]] auto _ : state) {
    lines = 0;
    float used = 0;
    for (float w : widths) {
      const float next = used == 0 ? w : used + 4 + w;
      if (next > kWidth && used > 0) {
        ++lines;
        used = w;
      } else {
        used = next;
      }
    }
    ++lines;
    benchmark::DoNotOptimize(lines);
  }
  state.counters["lines"] = lines;
}
BENCHMARK(BM_GreedyFirstFit)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
