// Base64Encode of 64 MiB with line length 76 and escaped breaks, beside
// coreutils `base64 -w 76` on the same file. Target: at most 1.5 times the
// coreutils time.
#include "svgmodel/SVGText.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kBytes = 64u << 20;

const std::vector<unsigned char>& Data() {
  static std::vector<unsigned char> data = [] {
    std::mt19937 rng(76);
    std::vector<unsigned char> v(kBytes);
    for (auto& b : v) b = static_cast<unsigned char>(rng());
    return v;
  }();
  return data;
}

void BM_Base64Encode(benchmark::State& state) {
  const auto& d = Data();
  const uint32_t size = Base64Encode(d.data(), d.size(), nullptr, 0, 76, true);
  std::vector<char> out(size);
  for ([[maybe_unused]] auto _ : state) {
    benchmark::DoNotOptimize(Base64Encode(d.data(), d.size(), out.data(), out.size(), 76, true));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.size()));
}
BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMillisecond)->UseRealTime();

// coreutils on the same bytes, written to a file first, output discarded.
void BM_CoreutilsBase64(benchmark::State& state) {
  const std::string path = "/tmp/svgmodel_bench_" + std::to_string(::getpid()) + ".bin";
  {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(Data().data()), static_cast<std::streamsize>(Data().size()));
  }
  const std::string cmd = "base64 -w 76 '" + path + "' > /dev/null";
  for ([[maybe_unused]] auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("base64 failed");
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_CoreutilsBase64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
