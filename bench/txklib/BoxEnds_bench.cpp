// The boxes of a 1 MB paragraph text of Latin and Japanese sentences built
// through the paragraph box's end search (with a kinsoku set), beside ICU's
// line-break iterator finding the break opportunities of the same text.
// The boxes' allocation is not timed, only their building. Target: at most
// 4 times ICU's time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unicode/ubrk.h>

#include "BenchSupport.h"
#include "ParagraphBoxKit.h"

namespace {

// About 512K UTF-16 units, paragraphs of mixed sentences.
const std::u16string& Text() {
  static const std::u16string text = [] {
    const std::u16string pieces[] = {
        u"The quick brown fox jumps over the lazy dog, again and again. ",
        u"\u300C\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u300D\u3067\u3059\u3002",
        u"Hanging \"quotes\" and a tab\there; ",
        u"\u6F22\u5B57\u3068\u304B\u306A\u2015\u2015\u307E\u3058\u308A\u3001\u6587\u5B57\u3002",
        u"well-known words (in brackets) end here. ",
    };
    std::u16string s;
    std::size_t i = 0;
    while (s.size() < 512 * 1024) {
      s += pieces[i % 5];
      if (++i % 12 == 0) s += u'\r';
    }
    return s;
  }();
  return text;
}

using Boxes = std::vector<TXK::AutoPtr<boxtest::TestBox>>;

// Builds every box of the text, each through the end search, into the
// boxes given (one more is made for any box past them); the iterator walks
// the text from box start to box start, as the caller of a paragraph's
// boxes moves it. The count of boxes built.
[[gnu::noinline]] std::int64_t BuildAll(TXK::TextModel* model, const std::vector<std::int32_t>& paragraphEnds,
                                        Boxes& boxes) {
  std::size_t n = 0;
  std::int32_t p = 0;
  TXK::TextModelIterator it(model, 0);
  for (std::int32_t limit : paragraphEnds) {
    while (p < limit) {
      if (n == boxes.size()) boxes.emplace_back(new boxtest::TestBox());
      boxtest::TestBox* box = boxes[n].Get();
      it.SetPosition(p);
      const std::int32_t end =
          box->Build(p, TXK::BoxEndRange{p + 1, limit}, it, nullptr, n ? boxes[n - 1].Get() : nullptr, false, 0);
      ++n;
      p = end > p ? end : p + 1;
    }
  }
  return static_cast<std::int64_t>(n);
}

struct Fixture {
  Fixture() {
    const auto sheet =
        doc.Rules(boxtest::KinsokuLists{u"\u3002\u3001\u300D", u"\u300C", u"\u2015", u"\u3002\u3001"}, true, true, 1);
    model = doc.Text(Text(), sheet);
    const std::u16string& t = Text();
    for (std::size_t i = 0; i < t.size(); ++i)
      if (t[i] == u'\r') paragraphEnds.push_back(static_cast<std::int32_t>(i + 1));
    paragraphEnds.push_back(static_cast<std::int32_t>(t.size()));
    Boxes counted;
    boxCount = static_cast<std::size_t>(BuildAll(model.Get(), paragraphEnds, counted));
  }
  boxtest::BoxDocument doc;
  TXK::AutoPtr<TXK::TextModel> model;
  std::vector<std::int32_t> paragraphEnds;
  std::size_t boxCount = 0;
};

Fixture& TheFixture() {
  static Fixture* f = new Fixture();
  return *f;
}

// Only the building is timed: the fresh boxes of a pass are made before it
// and freed after it with the timer stopped.
void BoxEnds(benchmark::State& state) {
  Fixture& f = TheFixture();
  std::int64_t boxes = 0;
  Boxes pass;
  for ([[maybe_unused]] auto _ : state) {
    state.PauseTiming();
    pass.clear();
    pass.reserve(f.boxCount);
    for (std::size_t i = 0; i < f.boxCount; ++i) pass.emplace_back(new boxtest::TestBox());
    state.ResumeTiming();
    boxes = BuildAll(f.model.Get(), f.paragraphEnds, pass);
    benchmark::DoNotOptimize(boxes);
  }
  // The timer is stopped after the last pass.
  pass.clear();
  state.counters["boxes"] = static_cast<double>(boxes);
  // What a pass writes into: the size of one box.
  state.counters["box_bytes"] = static_cast<double>(sizeof(boxtest::TestBox));
}

void IcuLineBreaks(benchmark::State& state) {
  const std::u16string& t = Text();
  std::int64_t breaks = 0;
  for ([[maybe_unused]] auto _ : state) {
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it =
        ubrk_open(UBRK_LINE, "ja", reinterpret_cast<const UChar*>(t.data()), static_cast<int32_t>(t.size()), &status);
    if (U_FAILURE(status)) {
      state.SkipWithError("ubrk_open failed");
      break;
    }
    breaks = 0;
    for (int32_t b = ubrk_first(it); b != UBRK_DONE; b = ubrk_next(it)) ++breaks;
    ubrk_close(it);
    benchmark::DoNotOptimize(breaks);
  }
  state.counters["breaks"] = static_cast<double>(breaks);
}

// Registered by the library's own macros, which hand each run to the
// library at start-up.
BENCHMARK(BoxEnds)->Name("BoxEnds/1MB")->Unit(benchmark::kMillisecond);
BENCHMARK(IcuLineBreaks)->Name("IcuLineBreaks/1MB")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = qvtbench::WithRepetitions(argc, argv, 5);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  TheFixture();
  qvtbench::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double r = reporter.Ratio("BoxEnds/1MB", "IcuLineBreaks/1MB");
  if (r > 0) std::printf("BoxEnds/1MB / IcuLineBreaks/1MB ratio %.2f (target 4.0)\n", r);
  benchmark::Shutdown();
  return 0;
}
