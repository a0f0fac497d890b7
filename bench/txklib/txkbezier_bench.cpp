// Points and angles along a 50-segment path by length, with the length
// cache warm (the 64 lengths asked for are cached) beside the same calls
// with the cache passed by (another tolerance), one after the other so the
// report shows them side by side. Reported, no target.
#include <benchmark/benchmark.h>

#include <cmath>

#include "TXKBezier.h"

namespace {

TXK::Bezier Path() {
  TXK::Bezier path;
  for (int i = 0; i < 50; ++i) {
    const float x = static_cast<float>(i) * 20;
    path.AppendSegment(TXK::BezierSegment{{{x, 0}, {x + 5, 15}, {x + 15, -15}, {x + 20, 0}}});
  }
  return path;
}

float LengthOf(int k, float total) { return total * static_cast<float>(k % 64) / 64.0f; }

void BM_PointAndAngleCacheWarm(benchmark::State& state) {
  const TXK::Bezier path = Path();
  const float total = path.Length();
  TXK::Point<TXK::Real> p;
  TXK::Real angle;
  for (int k = 0; k < 64; ++k) path.PointAndAngleAtLength(LengthOf(k, total), &p, &angle);
  int k = 0;
  for ([[maybe_unused]] auto _ : state) {
    path.PointAndAngleAtLength(LengthOf(k++, total), &p, &angle);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_PointAndAngleCacheWarm);

void BM_PointAndAngleCacheBypassed(benchmark::State& state) {
  const TXK::Bezier path = Path();
  const float total = path.Length();
  int k = 0;
  for ([[maybe_unused]] auto _ : state) {
    const float u = path.ParameterAtLength(LengthOf(k++, total), TXK::Bezier::kDefaultTolerance * 1.001f);
    TXK::Point<TXK::Real> p = path.PointAt(u);
    TXK::Real angle = path.AngleAt(u);
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(angle);
  }
}
BENCHMARK(BM_PointAndAngleCacheBypassed);

}  // namespace

BENCHMARK_MAIN();
