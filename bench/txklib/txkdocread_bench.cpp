// The text model's edits: 10,000 single characters inserted and 10,000
// deleted at random places of a 100,000-character model with 1,000 style
// and 100 paragraph runs on a disabled undo context (the time per edit).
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
#include "TXKNormalParagraphSheet.h"
#include "TXKTextModel.h"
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
  const std::u16string paragraph = u"The quick brown fox jumps over the lazy dog, story " +
                                   std::u16string(1, char16_t(u'A' + i % 26)) + u".\r";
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
         " << /RunData << >> /Length " + std::to_string(n - 1) +
         " >> ] >> /AlternateGlyphRun << /RunArray [ << /RunData << >> /Length " + length +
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
  for (auto _ : state) {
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
  for (auto _ : state) {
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

// Positions from a fixed linear congruential sequence.
struct Positions {
  std::uint32_t state = 12345;
  std::int32_t Next(std::int32_t below) {
    state = state * 1664525u + 1013904223u;
    return std::int32_t((state >> 8) % std::uint32_t(below));
  }
};

void Insert(TXK::TextModel& model, std::int32_t at, const TXK::Array<unsigned short>& units) {
  TXK::Array<unsigned short> copy = units;
  TXK::TextModelUpdateGuard guard;
  std::int32_t p = at;
  model.Insert(guard, &p, TXK::ArrayIterator<unsigned short>(&copy).Range(copy.Length()),
               TXK::MakeAlwaysContinueCallback());
}

void BM_ModelEdits(benchmark::State& state) {
  const TXK::AutoPtr<TXK::UndoContext> undo = TXK::CreateUndoContext();
  TXK::Document document(undo);
  TXK::DocumentResources& r = document.GetResources();
  const auto context = reinterpret_cast<std::intptr_t>(&r);
  document.GetSettings().normalStyleSheet = r.AddStyleSheet(TXK::AutoPtr<TXK::StyleSheet>(
      TXK::AutoPtr<TXK::NormalStyleSheet>(new TXK::NormalStyleSheet(&r, TXK::UTF16FromBytes("Normal"), undo))));
  document.GetSettings().normalParagraphSheet = r.AddParagraphSheet(TXK::AutoPtr<TXK::ParagraphSheet>(
      TXK::AutoPtr<TXK::NormalParagraphSheet>(new TXK::NormalParagraphSheet(&r, TXK::UTF16FromBytes("Normal"), undo))));
  TXK::StyleSheet::Handle sheets[2];
  for (int k = 0; k < 2; ++k) {
    TXK::AutoPtr<TXK::StyleSheet> sheet(new TXK::StyleSheet(undo, context, TXK::UTF16FromBytes(k ? "B" : "A"),
                                                            document.GetSettings().normalStyleSheet));
    sheet->features.Tracking = TXK::Assigned<std::int32_t>(10 * (k + 1), true);
    sheets[k] = r.AddStyleSheet(sheet);
  }

  // 100 paragraphs of 1,000 characters, 1,000 style runs of 100.
  TXK::AutoPtr<TXK::TextModel> model(new TXK::TextModel(&document, undo, false, 0));
  TXK::Array<unsigned short> text;
  for (int i = 0; i < 100000; ++i) text.Append(i % 1000 == 999 ? 13 : static_cast<unsigned short>('a' + i % 26));
  Insert(*model, 0, text);
  for (int run = 0; run < 1000; ++run) {
    TXK::Array<TXK::TextRange> ranges;
    ranges.Append(TXK::TextRange{run * 100, run * 100 + 100, false});
    model->ModifyStyles(ranges, TXK::StyleRefModifier(sheets[run % 2]), 1);
  }
  // The runs the edits start from.
  state.counters["style_runs"] = double(model->StyleRunArray()->RunCount());
  state.counters["paragraph_runs"] = double(model->ParagraphRunArray()->RunCount());
  TXK::Array<unsigned short> one;
  one.Append('x');
  Positions positions;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      Insert(*model, positions.Next(model->GetLength()), one);
      TXK::Array<TXK::TextRange> removed;
      const std::int32_t at = positions.Next(model->GetLength() - 1);
      removed.Append(TXK::TextRange{at, at + 1, false});
      TXK::TextModelUpdateGuard guard;
      model->DeleteRanges(guard, removed, TXK::MakeAlwaysContinueCallback());
    }
    benchmark::DoNotOptimize(model->GetLength());
  }
  state.counters["per_edit"] =
      benchmark::Counter(20000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ModelEdits)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
