// Paragraph composition of a rendered text: 200 paragraphs of 99 Latin
// characters and a return (20,000 characters) in one area frame, composed
// from scratch; then single-character insertions in paragraph 100, each
// recomposed incrementally (the changed paragraph, the next placed again
// from the composed-paragraph cache), beside the same text composed from
// scratch after each insertion (each insertion is taken back untimed, so
// every round sees the same text). Target: an incremental update at least
// 10 times faster than a full composition.
#include "FrameStrikeFixture.h"
#include "SansTextSetUp.h"

#include "TXKBoxCache.h"
#include "TXKBroadcaster.h"
#include "TXKComposedParagraphCache.h"
#include "TXKComposer.h"
#include "TXKRenderedCells.h"
#include "TXKRenderedStrikeTree.h"
#include "TXKRenderedTextParts.h"
#include "TXKRenderedUpdate.h"
#include "TXKTextFrame.h"

#include "Zplg/Zplg.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr std::int32_t kParagraphs = 200;
constexpr std::int32_t kParagraphLength = 100;  // with its return
constexpr std::int32_t kChanged = 100;

std::u16string AreaText() {
  const std::u16string words = SansLatinText(kParagraphLength - 1);
  std::u16string text;
  for (std::int32_t i = 0; i < kParagraphs; ++i) text += words + u"\r";
  return text;
}

TXK::ConstAutoResource<TXK::TextFrame> AreaFrame() {
  txktest::FrameSettings settings;
  settings.path = txktest::RectanglePath(0, 0, 200, 100000);
  return txktest::MakeFrame(settings);
}

// The engine with the graphics library the optical margins outline
// glyphs through, started for the rendering's life.
class EngineWithGraphics {
public:
  EngineWithGraphics() {
    setenv("QVT_FONT_DIRS", TXKLIB_FONTS, 1);
    setenv("QVT_COMMON_FILES_DIR", TXKLIB_TEST_DATA "/no-common-files", 1);
    auto lookup = Kux::Start();
    Typewell::Start(lookup);
    Zplg::Start(lookup);
    Kux_T_NMT::KuxServicesInit(lookup);
    TXK::ClearTextServicesStarted();
    TXK::SetTextServicesStartup(nullptr);
    TXK::EnsureTextServicesStarted();
  }
  ~EngineWithGraphics() {
    TXK::ShutDownWorldReady();
    Kux_T_NMT::KuxGlueShutdown();
  }
  EngineWithGraphics(const EngineWithGraphics&) = delete;
  EngineWithGraphics& operator=(const EngineWithGraphics&) = delete;
};

// The text in the sans fixture at 12 points, one frame, the rendering's
// parts and the model's view that brings them in step after each edit.
class AreaRendering : public TXK::MTextEditorView {
public:
  AreaRendering() {
    Kux_T_NMT::CKuxTypewellFontSet set(std::uint8_t(1));
    TXK::FontEngineHandle dict;
    Kux_T_NMT::CKuxStringAtom found;
    Kux_T_NMT::TypewellFontSetFindFont(set, "FixtureSans-Regular", dict, found, 0x40000000, 0, 0x40000000);
    font_ = doc_.Resources().FindOrAddFont(dict, TXK::Array<TXK::Real>());
    model_ = doc_.Model(AreaText());
    txktest::SetStyle(*model_, 0, model_->GetLength(), doc_.AddStyle("Sans", [&](TXK::StyleSheet::Features& f) {
      f.Font.Set(font_);
      f.FontSize.Set(12);
    }));
    txktest::SetParagraph(*model_, 0, model_->GetLength(),
                          doc_.AddParagraph("Single", [](auto& f) { f.EveryLineComposer.Set(false); }));
    frames_.Writable().Append(AreaFrame());
    TXK::RenderedTextParts parts;
    parts.owner = this;
    parts.document = &doc_.document;
    parts.model = model_.Get();
    parts.frames = &frames_;
    parts.records = &records_;
    parts.tree = tree_.get();
    parts.cells = &cells_;
    parts.cache = &cache_;
    parts.boxCache = &boxCache_;
    parts.composer = &composer_;
    parts.views = &views_;
    parts.update = &update_;
    composition_.reset(new TXK::RenderedParagraphComposer(parts));
    inner_ = composition_.get();
    model_->AddView(this);
    ComposeFromScratch();
  }
  ~AreaRendering() override {
    model_->RemoveView(this);
    font_.Clear();
  }

  // Every line and record let go, then the whole text composed.
  void ComposeFromScratch() {
    tree_->DiscardComposition(views_, frames_.Current(), records_);
    cache_.Clear();
    TXK::SyncParagraphRuns(records_, *model_, TXK::ExclusiveRange<std::int32_t>{0, model_->GetLength(), false});
    TXK::DamageRecord whole;
    whole.start = 0;
    whole.end = model_->GetLength();
    whole.range = true;
    TXK::AlwaysContinueCallback always;
    update_.TextChanged(whole, always);
  }
  // One character into paragraph 100, recomposed as the model tells it.
  void InsertInChangedParagraph() {
    txktest::InsertText(*model_, model_->ParagraphRunArray()->RunStart(kChanged) + 7, u"o");
  }
  // The insertion taken back, so every round starts from the same text.
  void TakeBackInsertion() {
    const std::int32_t at = model_->ParagraphRunArray()->RunStart(kChanged) + 7;
    txktest::DeleteText(*model_, at, at + 1);
  }
  std::int32_t Lines() const {
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < records_.RunCount(); ++i) n += records_.DataAt(i)->lineCount;
    return n;
  }

  void TextDamaged(const TXK::DamageRecord& damage, TXK::MContinueCallback*) override {
    if (!live_) return;
    TXK::SyncParagraphRuns(records_, *model_,
                           TXK::ExclusiveRange<std::int32_t>{damage.start, damage.end, damage.range});
    TXK::AlwaysContinueCallback always;
    update_.TextChanged(damage, always);
  }
  void TextRefreshed(const TXK::DamageRecord&, const TXK::AutoPtr<TXK::MContinueCallback>&) override {}
  // Paragraphs handed to the composer so far.
  std::int32_t Composed() const { return forward_.composed; }
  // While off, edits leave the rendering alone.
  void SetLive(bool live) { live_ = live; }

private:
  // Forwards the update's calls to the composer made after it.
  class Forward : public TXK::MRenderedComposition {
  public:
    explicit Forward(TXK::MRenderedComposition*& inner) : inner_(inner) {}
    bool IsComposed() const override { return inner_->IsComposed(); }
    bool HasFrames() const override { return inner_->HasFrames(); }
    void AdjustCache(const TXK::ExclusiveRange<std::int32_t>& r, std::int32_t shift) override {
      inner_->AdjustCache(r, shift);
    }
    bool ComposeParagraph(std::int32_t record, const TXK::ExclusiveRange<std::int32_t>& r, std::int32_t shift,
                          bool& continueFlag, TXK::MContinueCallback& callback) override {
      ++composed;
      return inner_->ComposeParagraph(record, r, shift, continueFlag, callback);
    }
    bool ComposePendingParagraph(std::int32_t record, bool& continueFlag, TXK::MContinueCallback& callback) override {
      return inner_->ComposePendingParagraph(record, continueFlag, callback);
    }
    void ClearCompositionFrom(std::int32_t record) override { inner_->ClearCompositionFrom(record); }
    void EndUpdate() override { inner_->EndUpdate(); }

    std::int32_t composed = 0;

  private:
    TXK::MRenderedComposition*& inner_;
  };

  EngineWithGraphics engine_;
  txktest::ModelDocument doc_;
  TXK::ConstAutoResource<TXK::VirtualFont> font_;
  TXK::AutoPtr<TXK::TextModel> model_;
  TXK::RenderedParagraphRuns records_{
      TXK::CreateUndoContext(), TXK::AutoPtr<TXK::RunDataFactory>(new TXK::RenderedParagraphRunDataFactory()), 0, 0};
  TXK::FrameListObject frames_{TXK::FrameList(), TXK::CreateUndoContext()};
  std::unique_ptr<TXK::RenderedStrikeTree> tree_{new TXK::RenderedStrikeTree()};
  TXK::RenderedCells cells_;
  TXK::ComposedParagraphCache cache_;
  TXK::AutoPtr<TXK::BoxCache> boxCache_;
  TXK::AutoPtr<TXK::Composer> composer_;
  TXK::BroadcasterTemplate<TXK::MRenderedViewReceiver> views_{10};
  TXK::MRenderedComposition* inner_ = nullptr;
  Forward forward_{inner_};
  TXK::RenderedUpdate update_{records_, forward_};
  std::unique_ptr<TXK::RenderedParagraphComposer> composition_;
  bool live_ = true;
};

AreaRendering& Rendering() {
  static AreaRendering* rendering = new AreaRendering();
  return *rendering;
}

// A single-character insertion in paragraph 100, recomposed incrementally.
void BM_IncrementalInsertion(benchmark::State& state) {
  AreaRendering& r = Rendering();
  r.SetLive(true);
  const std::int32_t before = r.Composed();
  for ([[maybe_unused]] auto _ : state) {
    r.InsertInChangedParagraph();
    state.PauseTiming();
    r.TakeBackInsertion();
    state.ResumeTiming();
  }
  state.counters["lines"] = r.Lines();
  state.counters["paragraphs"] =
      benchmark::Counter(static_cast<double>(r.Composed() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IncrementalInsertion)->Unit(benchmark::kMillisecond)->Iterations(50);

// The same insertion with the whole text composed from scratch after it.
void BM_FullCompositionAfterInsertion(benchmark::State& state) {
  AreaRendering& r = Rendering();
  for ([[maybe_unused]] auto _ : state) {
    r.SetLive(false);
    r.InsertInChangedParagraph();
    r.SetLive(true);
    r.ComposeFromScratch();
    state.PauseTiming();
    r.SetLive(false);
    r.TakeBackInsertion();
    r.SetLive(true);
    r.ComposeFromScratch();
    state.ResumeTiming();
  }
  state.counters["lines"] = r.Lines();
}
BENCHMARK(BM_FullCompositionAfterInsertion)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
