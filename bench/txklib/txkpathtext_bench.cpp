// Text on a path: 1,000,000 points of the current layout (Spacing 6) on a
// 200-segment path, beside the same distances through the path's own
// point-and-angle lookup. Target: the layout at most 3 times the path's.
#include <benchmark/benchmark.h>

#include "TXKPathTextLayout.h"
#include "TXKTextFrame.h"

namespace {

constexpr int kCalls = 1000000;
// As many as the path's length cache holds, so both sides measure their
// own work rather than the path's length search.
constexpr int kDistances = 64;

TXK::Bezier Path() {
  TXK::Bezier path;
  for (int i = 0; i < 200; ++i) {
    const float x = static_cast<float>(i) * 20;
    const float y = i % 2 ? -12.0f : 12.0f;
    path.AppendSegment(TXK::BezierSegment{{{x, 0}, {x + 6, y}, {x + 14, y}, {x + 20, 0}}});
  }
  return path;
}

TXK::TextFrame Frame() {
  TXK::TextFrame frame;
  frame.ModifyData().type = 2;
  frame.ModifyPath() = Path();
  frame.ModifyData().textOnPathRange.maximum = 200;
  frame.ModifyData().pathData.spacing = 6;
  frame.ModifyData().pathData.version3Behavior = false;
  frame.RebuildPaths();
  return frame;
}

// Distances spread over the path in a scrambled order.
float DistanceOf(int k, float total) {
  const unsigned scrambled = (static_cast<unsigned>(k) * 2654435761u) % kDistances;
  return total * static_cast<float>(scrambled) / kDistances;
}

void BM_LayoutPointAt(benchmark::State& state) {
  const TXK::TextFrame frame = Frame();
  const TXK::PathTextLayout layout(frame, nullptr);
  const float total = layout.Length();
  for ([[maybe_unused]] auto _ : state) {
    for (int k = 0; k < kCalls; ++k) {
      TXK::Real angle, parameter;
      TXK::Point<TXK::Real> point;
      layout.PointAt(DistanceOf(k, total), &angle, &point, &parameter);
      benchmark::DoNotOptimize(point);
      benchmark::DoNotOptimize(angle);
    }
  }
}
BENCHMARK(BM_LayoutPointAt)->Unit(benchmark::kMillisecond);

void BM_PathPointAndAngleAtLength(benchmark::State& state) {
  const TXK::Bezier path = Path();
  const float total = path.Length();
  for ([[maybe_unused]] auto _ : state) {
    for (int k = 0; k < kCalls; ++k) {
      TXK::Real angle;
      TXK::Point<TXK::Real> point;
      path.PointAndAngleAtLength(DistanceOf(k, total), &point, &angle);
      benchmark::DoNotOptimize(point);
      benchmark::DoNotOptimize(angle);
    }
  }
}
BENCHMARK(BM_PathPointAndAngleAtLength)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
