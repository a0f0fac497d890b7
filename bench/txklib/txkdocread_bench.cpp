// A document's read of a text layer scaled to 1 MB (sheets, Normal sheets
// and text objects with style, paragraph, kern and alternate-glyph runs),
// beside the reading process alone over the same bytes into the same
// resources and objects. Target: the document's read at most 2 times the
// reader's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "TXKDocument.h"
#include "TXKReadStreamProcess.h"
#include "TXKStreamReader.h"
#include "TXKUndoContext.h"

namespace {

std::string Hex(const std::u16string& text) {
  std::string out = "<";
  char unit[5];
  for (char16_t c : text) {
    std::snprintf(unit, sizeof unit, "%04X", unsigned(c));
    out += unit;
  }
  return out + ">";
}

// One story of three paragraphs with runs in every array.
std::string TextObject(int i) {
  const std::u16string paragraph =
      u"The quick brown fox jumps over the lazy dog, story " + std::u16string(1, char16_t(u'A' + i % 26)) + u".\r";
  const std::u16string text = paragraph + paragraph + paragraph;
  const int p = int(paragraph.size()), n = int(text.size());
  const std::string length = std::to_string(n);
  return "<< /Model << /Text " + Hex(text) +
         " /ParagraphRun << /RunArray [ << /RunData << /ParagraphSheet 1 >> /Length " + std::to_string(p) +
         " >> << /RunData << /ParagraphSheet 0 >> /Length " + std::to_string(n - p) +
         " >> ] >> /StyleRun << /RunArray [ << /RunData << /StyleSheet 0 >> /Length 10 >>"
         " << /RunData << /StyleSheet 1 >> /Length 10 >> << /RunData << /StyleSheet 2 >> /Length " +
         std::to_string(n - 20) +
         " >> ] >> /KernRun << /RunArray [ << /RunData << /ManualKern 20 >> /Length 1 >>"
         " << /RunData << >> /Length " +
         std::to_string(n - 1) + " >> ] >> /AlternateGlyphRun << /RunArray [ << /RunData << >> /Length " + length +
         " >> ] >> >> /View << >> >>\n";
}

const std::string& Fixture() {
  static const std::string data = [] {
    std::string head =
        "<< /DocumentResources << /StyleSheetSet << /Resources [\n"
        "  << /Resource << /Name <004E006F0072006D0061006C> /Features << /FontSize 12.0 /Leading 14.0 >> >> >>\n"
        "  << /Resource << /Name <0045006D> /Parent 0 /Features << /FauxBold true >> >> >>\n"
        "  << /Resource << /Name <004C006F006F00730065> /Features << /Tracking 50 >> >> >>\n"
        "] >> /ParagraphSheetSet << /Resources [\n"
        "  << /Resource << /Name <004E006F0072006D0061006C> /Features << /Justification 2 >> >> >>\n"
        "  << /Resource << /Name <0042006F00640079> /Parent 0 /Features << /FirstLineIndent 12.0 >> >> >>\n"
        "] >> >>\n/DocumentObjects << /DocumentSettings << /NormalStyleSheet 0 /NormalParagraphSheet 0 >>\n"
        "/TextObjects [\n";
    std::string objects;
    for (int i = 0; head.size() + objects.size() < 1024u * 1024; ++i) objects += TextObject(i);
    return head + objects + "] >> >>\n";
  }();
  return data;
}

void BM_DocumentRead(benchmark::State& state) {
  const std::string& data = Fixture();
  const TXK::AutoPtr<TXK::UndoContext> undo = TXK::CreateUndoContext();
  for ([[maybe_unused]] auto _ : state) {
    TXK::Document document(undo);
    TXK::MemoryFile file(data.data(), data.size());
    document.Read(file, nullptr, 0, 0);
    benchmark::DoNotOptimize(document.TextObjectCount());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_DocumentRead)->Unit(benchmark::kMillisecond);

// The same bytes through the reading process alone, into a new document's
// resources and objects registered as the document registers them.
void BM_ReaderAlone(benchmark::State& state) {
  const std::string& data = Fixture();
  const TXK::AutoPtr<TXK::UndoContext> undo = TXK::CreateUndoContext();
  for ([[maybe_unused]] auto _ : state) {
    TXK::Document document(undo);
    TXK::ReadStreamProcess process(&document.Resources(), &document.Resources(), "DocumentResources", 0, 0, 0);
    process.StreamObject(&document.Objects(), TXK::StreamKey{"DocumentObjects", 1, 2});
    TXK::MemoryFile file(data.data(), data.size());
    process.Read(file);
    benchmark::DoNotOptimize(document.TextObjectCount());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_ReaderAlone)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
