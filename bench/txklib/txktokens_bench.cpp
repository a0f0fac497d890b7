// The engine-data text reader beside a loop that only reads every byte of
// the same data through the same 2,048-byte source, run one after the other
// so the report shows them side by side. Target: the reader within 4 times
// the byte loop over a 4 MB fixture of dictionaries, numbers and strings.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "TXKStreamReader.h"

namespace {

const std::string& Fixture() {
  static const std::string data = [] {
    std::string out;
    int i = 0;
    while (out.size() < 4u * 1024 * 1024) {
      out += "<< /Name (Paragraph style " + std::to_string(i) + ") /Size " + std::to_string(i % 97) + "." +
             std::to_string(i % 10) +
             " /Flags [ 1 0 -3 .25 ] /Text <FEFF00410042> % note\n"
             "/Features << /Font 3 /Leading 12.5 /AutoKern true >> >>\n";
      ++i;
    }
    return out;
  }();
  return data;
}

void BM_TextReaderTokens(benchmark::State& state) {
  const std::string& data = Fixture();
  for ([[maybe_unused]] auto _ : state) {
    TXK::MemoryFile file(data.data(), data.size());
    TXK::TextPDFReader reader(file);
    std::int64_t kinds = 0;
    while (reader.ReadToken()) kinds += reader.Token().kind;
    benchmark::DoNotOptimize(kinds);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_TextReaderTokens)->Unit(benchmark::kMillisecond);

void BM_ByteLoopSameSource(benchmark::State& state) {
  const std::string& data = Fixture();
  for ([[maybe_unused]] auto _ : state) {
    TXK::MemoryFile file(data.data(), data.size());
    unsigned char buffer[TXK::StreamReader::kBlockSize];
    std::uint64_t sum = 0;
    for (std::int32_t n; (n = file.Read(buffer, sizeof buffer)) > 0;)
      for (std::int32_t i = 0; i < n; ++i) sum += buffer[i];
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_ByteLoopSameSource)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
