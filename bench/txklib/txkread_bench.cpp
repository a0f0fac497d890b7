// The document stream's reading process beside a loop that only scans the
// tokens of the same data with the token reader. The fixture is 1 MB of
// text-form paragraph and character feature records with every feature
// set, as a document's Normal sheets carry them, made in memory.
// Target: reading into the records within 3 times the token scan.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "TXKParagraphSheet.h"
#include "TXKReadStreamProcess.h"
#include "TestResources.h"

namespace {

struct BenchKinds {
  using Font = txktest::Sheet;
  using WordBreaks = txktest::Frame;
  using MojiKumi = txktest::Frame;
  using ListStyle = txktest::Frame;
};
using Paragraph = TXK::BasicParagraphFeatures<BenchKinds>;
using Style = TXK::BasicStyleFeatures<txktest::Sheet>;

class BenchRoot : public TXKAlloc::Object, public TXK::MStreamable {
public:
  void Stream(TXK::Stream& s) override {
    s.StreamObjectArray(paragraphs, TXK::StreamKey{"Paragraphs", 0, 2});
    s.StreamObjectArray(styles, TXK::StreamKey{"Styles", 1, 2});
  }
  // Grown in large steps, so the figure is the reading, not the copying
  // of records when an array of the default step moves.
  TXK::Array<Paragraph> paragraphs{0, TXK::BaseArray::kMaxGrowthStep};
  TXK::Array<Style> styles{0, TXK::BaseArray::kMaxGrowthStep};
};

// Sheets as a document's Normal sheets carry them: every feature set.
std::string ParagraphRecord(int i) {
  return "<< /Justification " + std::to_string(i % 7) + " /FirstLineIndent " + std::to_string(i % 30) +
         ".5 /StartIndent 0.0 /EndIndent 0.0 /SpaceBefore 6.0 /SpaceAfter 0.0 /DropCaps 1 /AutoLeading 1.2"
         " /LeadingType 0 /AutoHyphenate true /HyphenatedWordSize 6 /PreHyphen 2 /PostHyphen 2"
         " /ConsecutiveHyphens 0 /Zone 36.0 /HyphenateCapitalized true /HyphenationPreference 0.5"
         " /WordSpacing [0.8 1.0 1.33] /LetterSpacing [0.0 0.0 0.0] /GlyphSpacing [1.0 1.0 1.0]"
         " /SingleWordJustification 6 /Hanging false /AutoTCY 0 /KeepTogether true /BurasagariType 1"
         " /KinsokuOrder 0 /Kinsoku 0 /KurikaeshiMojiShori true /MojiKumiTable 0 /EveryLineComposer true"
         " /TabStops << /TabStops [ << /TabAdvance 36.0 /TabType 1 >> ] >> /DefaultTabWidth 36.0"
         " /DefaultStyle << /FontSize 12.0 /Tracking 20 >> /ParagraphDirection 0 /JustificationMethod 0"
         " /ComposerEngine 0 /ListStyle 0 /ListTier 2 /ListSkip false /ListOffset 0 >>\n";
}

std::string StyleRecord(int i) {
  std::string out = "<< /Font 0 /FontSize " + std::to_string(8 + i % 20) + ".0";
  int n = 0;
  for (const TXK::FeatureInfo& f : TXK::kStyleFeatureTable) {
    const std::string kind = f.kind;
    const std::string key = std::string(" /") + f.key + " ";
    if (kind == "Bool")
      out += key + (n++ % 2 ? "true" : "false");
    else if (kind == "Int" || kind == "Enum" || kind == "AutoKern")
      out += key + std::to_string(n++ % 5);
    else if ((kind == "Real" || kind == "Scale") && std::string(f.key) != "FontSize")
      out += key + "1.5";
    else if (kind == "Paint" || kind == "SamePaint")
      out += key + "<< /StreamTag /SimplePaint >>";
    else if (kind == "RealArray")
      out += key + "[3 2]";
  }
  return out + " >>\n";
}

const std::string& Fixture() {
  static const std::string data = [] {
    std::string paragraphs, styles;
    int i = 0;
    while (paragraphs.size() + styles.size() < 1024u * 1024) {
      paragraphs += ParagraphRecord(i);
      styles += StyleRecord(i);
      ++i;
    }
    return "<< /Root << /Paragraphs [\n" + paragraphs + "] /Styles [\n" + styles + "] >> >>\n";
  }();
  return data;
}

void BM_ReadSheetsAndFeatures(benchmark::State& state) {
  const std::string& data = Fixture();
  txktest::TestDocument document;
  const auto sheet = document.sheets->Add(txktest::NewSheet(u"F", 1), false);
  const auto frame = document.frames->Add(TXK::AutoPtr<txktest::Frame>(new txktest::Frame()), false);
  for ([[maybe_unused]] auto _ : state) {
    BenchRoot root;
    TXK::ReadStreamProcess process(document.AsDocument(), &root, "Root", 0, 0, 0);
    TXK::MemoryFile file(data.data(), data.size());
    process.Read(file);
    benchmark::DoNotOptimize(root.paragraphs.Length() + root.styles.Length());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_ReadSheetsAndFeatures)->Unit(benchmark::kMillisecond);

void BM_ScanTokensOnly(benchmark::State& state) {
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
BENCHMARK(BM_ScanTokensOnly)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
