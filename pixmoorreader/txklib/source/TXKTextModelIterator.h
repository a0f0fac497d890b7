// Walks the characters of a text model and answers which style, paragraph,
// manual-kern and alternate-glyph runs cover its position. One run position
// is cached per run array and brought up to date only when that kind of run
// is asked for after the iterator moved.
//
// Written over the model's members, so any model offering them serves:
//   UndoChunkArray<unsigned short,128>& Characters();
//   BaseUndoRun& StyleRuns(), ParagraphRuns(), KernRuns(), GlyphRuns();
//   KernRecord DefaultKern() const;
//   static KernRecord KernOf(const BaseUndoRunData*);   // a kern run's record
//   static int AutoKern(const BaseUndoRunData* style, const BaseUndoRunData* paragraph);
//   static bool SameParagraphData(const BaseUndoRunData*, const BaseUndoRunData*);
// and, for the composition tests, the wari-chu flag and the baseline
// direction of a style with its paragraph's default style as overrides:
//   static bool WariChu(const BaseUndoRunData* style, const BaseUndoRunData* paragraph);
//   static int BaselineDirection(const BaseUndoRunData* style, const BaseUndoRunData* paragraph);
// The text model declares TextModelIterator as the instance over itself.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "TXKBaseUndoRun.h"
#include "TXKException.h"
#include "TXKRange.h"
#include "TXKRunData.h"
#include "TXKUndoChunkArray.h"

namespace TXK {

// A manual-kern record: the value and whether it was set by hand.
struct KernRecord {
  std::int32_t value = 0;
  bool manual = false;
};

template <class Model>
class BasicTextModelIterator {
public:
  using CharPosition = UndoChunkArrayIterator<unsigned short, 128>;

  BasicTextModelIterator() = default;
  BasicTextModelIterator(Model* model, std::int32_t position) { Reset(position, model); }

  void Reset(std::int32_t position, Model* model) {
    model_ = model;
    text_ = model ? model->Characters().PositionAt(position) : CharPosition();
    style_.Clear();
    paragraph_.Clear();
    kern_.Clear();
    glyph_.Clear();
    window_ = CharacterWindow();
    styleBounds_ = paragraphBounds_ = kernBounds_ = glyphBounds_ = RunBounds();
  }

  BasicTextModelIterator operator+(std::int32_t n) const { return BasicTextModelIterator(model_, Position() + n); }
  BasicTextModelIterator operator-(std::int32_t n) const { return BasicTextModelIterator(model_, Position() - n); }

  Model* GetModel() const { return model_; }
  std::int32_t Position() const { return text_.index; }
  std::int32_t TextLength() const { return model_ ? model_->Characters().Count() : 0; }

  void SetPosition(std::int32_t p) { text_.index = p < 0 ? 0 : std::min(p, TextLength()); }
  void Next() { text_.index = AtEnd() ? 0 : text_.index + 1; }
  void Advance(std::int32_t n) {
    const std::int64_t from = AtEnd() && n > 0 ? -1 : text_.index;
    std::int64_t to = from + n;
    if (to < 0 || to > TextLength())
      to = TextLength();
    text_.index = static_cast<std::int32_t>(to);
  }

  bool IsAtStart() const { return text_.index == 0; }
  bool AtEnd() const { return text_.index == TextLength(); }
  bool NotAtEnd() const { return !AtEnd(); }
  bool IsAtLastCharacter() const { return text_.index + 1 == TextLength(); }
  bool NotAtLastCharacter() const { return !IsAtLastCharacter(); }

  bool operator==(const BasicTextModelIterator& other) const {
    SameModel(other, 271);
    return text_.index == other.text_.index;
  }
  bool operator!=(const BasicTextModelIterator& other) const { return !(*this == other); }
  bool operator<(const BasicTextModelIterator& other) const {
    SameModel(other, 292);
    return text_.index < other.text_.index;
  }
  std::int32_t Distance(const BasicTextModelIterator& other) const {
    SameModel(other, 334);
    return text_.index - other.text_.index;
  }

  // Cache syncing.
  void SyncStyleRunCache() { SyncKept(style_, model_->StyleRuns()); }
  void SyncParagraphRunCache() { SyncKept(paragraph_, model_->ParagraphRuns()); }
  void SyncKernRunCache() { Remake(kern_, model_->KernRuns()); }
  void SyncFourthRunCache() { Remake(glyph_, model_->GlyphRuns()); }

  unsigned short GetCharacter() {
    const auto& characters = model_->Characters();
    const std::int32_t i = text_.index;
    if (window_.serial != characters.Serial() || i < window_.first || i >= window_.last || !window_.elements)
      window_.elements = characters.Window(i, &text_.hint, &window_.first, &window_.last),
      window_.serial = characters.Serial();
    return window_.elements[i - window_.first];
  }

  // The run covering the position, per kind (index, and its data).
  std::int32_t StyleRun() { return RunOf(style_, styleBounds_, &BasicTextModelIterator::SyncStyleRunCache); }
  std::int32_t ParagraphRun() {
    return RunOf(paragraph_, paragraphBounds_, &BasicTextModelIterator::SyncParagraphRunCache);
  }
  std::int32_t KernRun() { return RunOf(kern_, kernBounds_, &BasicTextModelIterator::SyncKernRunCache); }
  std::int32_t GlyphRun() { return RunOf(glyph_, glyphBounds_, &BasicTextModelIterator::SyncFourthRunCache); }
  const BaseUndoRunData* StyleData() { return DataOf(model_->StyleRuns(), StyleRun()); }
  const BaseUndoRunData* ParagraphData() { return DataOf(model_->ParagraphRuns(), ParagraphRun()); }

  // The sheets of the runs at the position, for run data of the sheet
  // kinds (the engine's: GetStyleSheet, GetParagraphSheet).
  template <class Sheet>
  ConstAutoResource<Sheet> StyleSheetAs() {
    const auto* data = dynamic_cast<const BasicStyleRunData<Sheet>*>(StyleData());
    return data ? data->sheet : ConstAutoResource<Sheet>();
  }
  template <class Sheet>
  ConstAutoResource<Sheet> ParagraphSheetAs() {
    const auto* data = dynamic_cast<const BasicParagraphRunData<Sheet>*>(ParagraphData());
    return data ? data->sheet : ConstAutoResource<Sheet>();
  }
  ConstAutoResource<StyleSheet> GetStyleSheet() { return StyleSheetAs<StyleSheet>(); }
  ConstAutoResource<ParagraphSheet> GetParagraphSheet() { return ParagraphSheetAs<ParagraphSheet>(); }
  decltype(auto) GetStorySheet() const { return model_->StorySheet(); }
  decltype(auto) ModelOwner() const { return model_->Owner(); }

  // Wari-chu and cross-direction boundaries for the line composer. The
  // second byte of flags asks about baseline direction 3 too, unless the
  // first byte is set.
  bool DiffersForComposition(const BaseUndoRunData* style, const BaseUndoRunData* paragraph, std::int32_t flags) {
    const BaseUndoRunData* ownStyle = StyleData();
    const BaseUndoRunData* ownParagraph = ParagraphData();
    if (Model::WariChu(ownStyle, ownParagraph) != Model::WariChu(style, paragraph))
      return true;
    if (((flags >> 8) & 0xFF) != 0 && (flags & 0xFF) == 0)
      return (Model::BaselineDirection(ownStyle, ownParagraph) == 3) !=
             (Model::BaselineDirection(style, paragraph) == 3);
    return false;
  }
  bool IsWariChuOrCross(bool skipDirection) {
    const BaseUndoRunData* style = StyleData();
    const BaseUndoRunData* paragraph = ParagraphData();
    if (Model::WariChu(style, paragraph))
      return true;
    return !skipDirection && Model::BaselineDirection(style, paragraph) == 3;
  }
  bool DiffersForCompositionFrom(BasicTextModelIterator& other, std::int32_t flags) {
    return DiffersForComposition(other.StyleData(), other.ParagraphData(), flags);
  }
  bool DiffersForCompositionWithDirection(BasicTextModelIterator& other, std::int32_t flags) {
    return DiffersForComposition(other.StyleData(), other.ParagraphData(), (flags & ~0xFF00) | 0x100);
  }

  ExclusiveRange<std::int32_t> ParagraphBounds() {
    BaseUndoRun& runs = model_->ParagraphRuns();
    const std::int32_t r = ParagraphRun();
    return ExclusiveRange<std::int32_t>{runs.RunStart(r), RunEnd(runs, r), false};
  }

  bool ParagraphStartsWithoutReturn() {
    const std::int32_t r = ParagraphRun();
    if (r <= 0)
      return false;
    const std::int32_t start = model_->ParagraphRuns().RunStart(r);
    return model_->Characters().At(start - 1) != 0x000D;
  }

  // (kind, value): kind 0 with the value of a manual kern, else the style's
  // auto-kern kind with value 0.
  std::pair<std::int32_t, std::int32_t> KernBefore() {
    BasicTextModelIterator before = *this;
    before.SetPosition(Position() - 1);
    const KernRecord record =
        Position() == 0 ? model_->DefaultKern() : Model::KernOf(DataOf(model_->KernRuns(), before.KernRun()));
    if (record.manual)
      return {0, record.value};
    return {Model::AutoKern(before.StyleData(), before.ParagraphData()), 0};
  }

  std::int32_t NextRunBoundary(std::int32_t mode) {
    const std::int32_t e = RunEnd(model_->StyleRuns(), StyleRun());
    BaseUndoRun& paragraphs = model_->ParagraphRuns();
    const std::int32_t first = ParagraphRun();
    if (mode == 1)
      return std::min(e, RunEnd(paragraphs, first));
    if (first >= paragraphs.RunCount())
      return e;
    const BaseUndoRunData* sheet = paragraphs.RunData(first).Get();
    for (std::int32_t r = first + 1; r < paragraphs.RunCount() && paragraphs.RunStart(r) < e; ++r)
      if (!Model::SameParagraphData(sheet, paragraphs.RunData(r).Get()))
        return std::min(e, paragraphs.RunStart(r));
    return e;
  }

  void MoveToRunEnd(std::int32_t mode) {
    const std::int32_t boundary = NotAtEnd() ? NextRunBoundary(mode) : -1;
    text_.index = boundary >= 0 ? std::min(TextLength(), boundary) : 0;
  }

  void MoveToParagraphEnd() {
    SyncParagraphRunCache();
    BaseUndoRun& runs = model_->ParagraphRuns();
    const std::int32_t end = paragraph_.position != runs.TotalLength() ? RunEnd(runs, ParagraphRun()) : -1;
    text_.index = end >= 0 ? std::min(TextLength(), end) : 0;
  }

  void MoveToNextChange(std::int32_t mode) {
    SyncStyleRunCache();
    if (style_.position == model_->StyleRuns().TotalLength()) {
      text_.index = 0;
      return;
    }
    std::int32_t h = NextRunBoundary(mode);
    h = std::min(h, RunEnd(model_->ParagraphRuns(), ParagraphRun()));
    h = std::min(h, RunEnd(model_->GlyphRuns(), GlyphRun()));
    BaseUndoRun& kerns = model_->KernRuns();
    const std::int32_t k = KernRun();
    if (Position() != 0) {
      h = std::min(h, RunEnd(kerns, k));
    } else {
      const KernRecord first = Model::KernOf(DataOf(kerns, k));
      const KernRecord fallback = model_->DefaultKern();
      if (first.manual != fallback.manual || (first.manual && first.value != fallback.value))
        h = 1;
      else
        h = std::min(h, RunEnd(kerns, k));
    }
    if (Position() >= h)
      Next();
    else
      text_.index = h >= 0 ? std::min(TextLength(), h) : 0;
  }

private:
  void SameModel(const BasicTextModelIterator& other, std::int32_t line) const {
    if (model_ != other.model_)
      throw ApplesAndOrangesException("txklib/source/TXKTextModelIterator", line);
  }
  void SyncKept(RunPosition& cache, BaseUndoRun& runs) {
    if (cache.array) {
      if (text_.index < 0 || text_.index > cache.array->TotalLength())
        throw BoundaryException("txklib/source/TXKBaseUndoRun", 583);
      cache.position = text_.index;
      cache.array->EstimateRunIndex(cache);
      return;
    }
    Remake(cache, runs);
  }
  void Remake(RunPosition& cache, BaseUndoRun& runs) {
    cache = runs.PositionAt(std::clamp(text_.index, 0, runs.TotalLength()));
    runs.EstimateRunIndex(cache);
  }
  // The bounds of the run last found through a cache, trusted while the
  // run array's serial is unchanged: walking inside one run asks nothing
  // of the array.
  struct RunBounds {
    std::int32_t first = 0;
    std::int32_t last = -1;
    std::uint32_t serial = 0;
  };
  std::int32_t RunOf(RunPosition& cache, RunBounds& bounds, void (BasicTextModelIterator::*sync)()) {
    const std::int32_t i = text_.index;
    if (cache.array && i >= bounds.first && i < bounds.last && bounds.serial == cache.array->Serial()) {
      cache.position = i;
      return cache.hint;
    }
    if (!cache.array || cache.position != i)
      (this->*sync)();
    auto* runs = const_cast<BaseUndoRun*>(cache.array);
    cache.hint = runs->RunIndexAt(cache.position, cache.hint);
    if (cache.hint < runs->RunCount()) {
      bounds.first = runs->RunStart(cache.hint);
      bounds.last = RunEnd(*runs, cache.hint);
    } else {
      bounds.first = 0;
      bounds.last = -1;
    }
    bounds.serial = runs->Serial();
    return cache.hint;
  }
  static std::int32_t RunEnd(BaseUndoRun& runs, std::int32_t r) {
    return r + 1 < runs.RunCount() ? runs.RunStart(r + 1) : runs.TotalLength();
  }
  static const BaseUndoRunData* DataOf(BaseUndoRun& runs, std::int32_t r) {
    return r >= 0 && r < runs.RunCount() ? runs.RunData(r).Get() : nullptr;
  }

  struct CharacterWindow {
    const unsigned short* elements = nullptr;
    std::int32_t first = 0;
    std::int32_t last = -1;
    std::uint32_t serial = 0;
  };

  CharPosition text_;
  Model* model_ = nullptr;
  CharacterWindow window_;
  RunBounds styleBounds_;
  RunBounds paragraphBounds_;
  RunBounds kernBounds_;
  RunBounds glyphBounds_;
  RunPosition style_;
  RunPosition paragraph_;
  RunPosition kern_;
  RunPosition glyph_;
};

template <class Model>
struct BasicTextModelRange {
  BasicTextModelRange() = default;
  BasicTextModelRange(const BasicTextModelIterator<Model>& b, const BasicTextModelIterator<Model>& e)
      : begin(b), end(e) {}
  std::int32_t Length() const { return end.Distance(begin); }
  Model* GetModel() const { return begin.GetModel(); }
  RunRange<UndoChunkArrayIterator<unsigned short, 128>> ToRunRange() const {
    return GetModel()->Characters().RangeAt(begin.Position(), Length());
  }

  BasicTextModelIterator<Model> begin;
  BasicTextModelIterator<Model> end;
  bool flag = false;
};

}  // namespace TXK
