// PointTextLineCache::ComposeLine over 1,000 single-line point-text
// paragraphs of 60 Latin characters, one text object each (shaping with "liga" and "kern", the
// line's boxes and its segment strike), beside hb_shape called directly on
// the same font and lines with the same features. Target: at most 8 times
// HarfBuzz's time.
#include "TXKPointTextLineCache.h"
#include "TXKTextModel.h"

#include "HarfBuzzLines.h"
#include "SansTextSetUp.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kLine = 60;
constexpr std::int32_t kLines = 1000;

std::u16string Lines() { return SansLatinText(std::size_t(kLine) * kLines); }

// The fixture sans at 12 points with kerning on, and one model per
// point-text object: its line and the paragraph mark.
class PointTextObjects {
public:
  explicit PointTextObjects(const std::u16string& lines) {
    Kux_T_NMT::CKuxTypewellFontSet set(std::uint8_t(1));
    TXK::FontEngineHandle dict;
    Kux_T_NMT::CKuxStringAtom found;
    Kux_T_NMT::TypewellFontSetFindFont(set, "FixtureSans-Regular", dict, found, 0x40000000, 0, 0x40000000);
    font_ = doc_.Resources().FindOrAddFont(dict, TXK::Array<TXK::Real>());
    const TXK::StyleSheet::Handle style = doc_.AddStyle("Sans", [&](TXK::StyleSheet::Features& f) {
      f.Font.Set(font_);
      f.FontSize.Set(12);
      f.AutoKern.Set(1);
    });
    for (std::int32_t i = 0; i < kLines; ++i) {
      models_.push_back(doc_.Model(lines.substr(std::size_t(i) * kLine, kLine) + u"\r"));
      txktest::SetStyle(*models_.back(), 0, kLine + 1, style);
    }
  }
  ~PointTextObjects() {
    models_.clear();
    font_.Clear();
  }
  PointTextObjects(const PointTextObjects&) = delete;
  PointTextObjects& operator=(const PointTextObjects&) = delete;

  TXK::TextModel* Model(std::int32_t i) { return models_[std::size_t(i)].Get(); }

private:
  SansTextEngine engine_;
  txktest::ModelDocument doc_;
  TXK::ConstAutoResource<TXK::VirtualFont> font_;
  std::vector<TXK::AutoPtr<TXK::TextModel>> models_;
};

void BM_PointTextComposeLine(benchmark::State& state) {
  PointTextObjects objects(Lines());
  TXK::TextFrameData frame;  // point text, horizontal
  std::vector<std::unique_ptr<TXK::PointTextLineCache>> caches;
  caches.reserve(kLines);
  for (std::int32_t i = 0; i < kLines; ++i) caches.emplace_back(new TXK::PointTextLineCache());
  std::int64_t glyphs = 0;
  for ([[maybe_unused]] auto _ : state) {
    glyphs = 0;
    for (std::int32_t i = 0; i < kLines; ++i) {
      caches[std::size_t(i)]->ComposeLine(TXK::TextModelIterator(objects.Model(i), 0), 0, kLine + 1, true, frame);
      glyphs += caches[std::size_t(i)]->GlyphRun().GlyphCount();
    }
    benchmark::DoNotOptimize(glyphs);
  }
  state.counters["glyphs"] = double(glyphs);
  state.SetItemsProcessed(state.iterations() * std::int64_t(kLine) * kLines);
}
BENCHMARK(BM_PointTextComposeLine)->Unit(benchmark::kMillisecond);

void BM_HarfBuzzShape(benchmark::State& state) { ShapeLinesWithHarfBuzz(state, kSansFont, Lines(), kLine); }
BENCHMARK(BM_HarfBuzzShape)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
