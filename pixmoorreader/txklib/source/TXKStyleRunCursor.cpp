/*
 * Answers what text layout and drawing ask about the style run a cursor stands on: font, metrics,
 * scale, rotation, matrices, kerning and paint. The constructor or SyncTo places the iterator,
 * moved on by the override record's index, and fetches the run's sheet and the paragraph's default
 * style. For the values a record can override, the getters ask the record first and then the sheet
 * with those defaults. Values kept after their first reading share one set of known bits, and the
 * font metrics have a flag of their own; Position clears both, so it has to run whenever the
 * iterator moves to another place.
 */
#include "TXKStyleRunCursor.h"

#include <algorithm>

#include "TXKDocument.h"
#include "TXKHiddenGlyphFont.h"
#include "TXKListStyle.h"
#include "TXKRunSheets.h"

namespace TXK {

namespace {

// The bits of the run look's known values.
enum : std::uint32_t {
  // Each bit says that its slot in the run look has been read, so two slots must not share a bit.
  // kScaleKnown is the exception in width: it stands for the horizontal and the vertical scale
  // together, which are read as a pair.
  kBaselineDirectionKnown = 1u << 0,
  kAutoKernKnown = 1u << 1,
  kTrackingKnown = 1u << 2,
  kScaleKnown = 1u << 3,
  kFontSizeKnown = 1u << 4,
  kBaselineShiftKnown = 1u << 5,
  kCharacterRotationKnown = 1u << 6,
  kEnableWariChuKnown = 1u << 7,
  kStrokeFlagKnown = 1u << 8,
};

// The slot's value, read into it the first time.
template <class V, class Read>
V Kept(std::uint32_t& known, std::uint32_t bit, V& slot, Read read) {
  // The bit, not the slot's value, decides whether to read, so a real 0 or false is kept like any
  // other value. read runs once until the look is replaced.
  if (!(known & bit)) {
    slot = read();
    known |= bit;
  }
  return slot;
}

// Where a cursor over the record stands: the iterator moved on by the
// record's index.
TextModelIterator StandingAt(const TextModelIterator& iterator, const ShadowStyles* record) {
  // Works on a copy, so the caller's iterator stays where it was.
  TextModelIterator at(iterator);
  if (record) at.Advance(record->index);
  return at;
}

// The default style of the paragraph sheet at the iterator, or null.
const StyleSheet::Features* ParagraphDefaultsAt(TextModelIterator& at) {
  // The result points into the paragraph sheet and takes no count, so it is good only while that
  // sheet lives.
  const ParagraphSheet* paragraph = runsheet::RunParagraphSheet(at);
  return paragraph ? &paragraph->GetDefaultStyle() : nullptr;
}

// The style run's sheet handle at the iterator, or an empty one.
ConstAutoResource<StyleSheet> RunSheetHandle(TextModelIterator& at) {
  // Run data of another kind gives no style here, and the answer is then an empty handle rather
  // than an error.
  const auto* style = RunDataOfKind<BasicStyleRunData<StyleSheet>>(at.StyleData());
  return style ? style->sheet : ConstAutoResource<StyleSheet>();
}

}  // namespace

RunSheetsInPlace::RunSheetsInPlace(const TextModelIterator& iterator, const ShadowStyles* record) {
  // The named, non-const iterator selects the overload below, which does the actual lookup.
  TextModelIterator at = StandingAt(iterator, record);
  *this = RunSheetsInPlace(at);
}

RunSheetsInPlace::RunSheetsInPlace(TextModelIterator& at) {
  sheet = runsheet::RunStyleSheet(at);
  paragraphDefaults = ParagraphDefaultsAt(at);
}

const Color& HiddenGlyphColor() {
  // Built on the first call and kept for the rest of the program, so the returned reference does
  // not go stale.
  static const Real values[4] = {1.0f, 0.32156864f, 0.60784316f, 1.0f};
  static const Color color(1, values);
  return color;
}

// The sheet is looked up through the member iterator_, not the parameter, so iterator_ must be
// initialised before styleSheet_; the same holds for the paragraph defaults in the body.
StyleRunCursor::StyleRunCursor(const TextModelIterator& iterator, const ShadowStyles* record, bool listLabel)
    : iterator_(StandingAt(iterator, record)),
      styleSheet_(RunSheetHandle(iterator_)),
      overrideRecord_(record),
      listLabel_(listLabel) {
  // What Position gives: the sheet is copied into the member as it is made
  // rather than assigned over an empty one; the run look and the metrics
  // start unknown.
  paragraphDefaults_ = ParagraphDefaultsAt(iterator_);
}

void StyleRunCursor::Position() {
  // The run data's own handles are read in place: a cursor is made for
  // every run a pass visits, and each handle copy counts a user.
  const auto* style = RunDataOfKind<BasicStyleRunData<StyleSheet>>(iterator_.StyleData());
  if (style)
    styleSheet_ = style->sheet;
  else
    styleSheet_ = ConstAutoResource<StyleSheet>();
  // Has to follow every sheet change: the getters pass these defaults along with the sheet, and a
  // pointer from the previous paragraph would mix two paragraphs' settings.
  paragraphDefaults_ = ParagraphDefaultsAt(iterator_);
  // Another run may have other values.
  look_ = RunLook();
  metricsValid_ = false;
}

void StyleRunCursor::SyncTo(const TextModelIterator& iterator, const ShadowStyles* record) {
  // A record the cursor already holds wins; the argument is taken only when there is none.
  if (!overrideRecord_) overrideRecord_ = record;
  TextModel* model = iterator.GetModel();
  // With the iterator at 10 and a record index of 3 the target is 13.
  std::int32_t target = iterator.Position() + (overrideRecord_ ? overrideRecord_->index : 0);
  // Keeps the target on an existing character: a text of length 12 turns 13 into 11, and an empty
  // text gives 0.
  if (model) target = std::clamp(target, 0, std::max(iterator.TextLength() - 1, 0));
  // Repeated calls for the same place skip Position, which is what lets the kept values and
  // metrics serve several queries. A cursor without a model is placed anew each time.
  if (!iterator_.GetModel() || iterator_.GetModel() != model || iterator_.Position() != target) {
    iterator_ = iterator;
    iterator_.SetPosition(target);
    Position();
  }
}

// The copy stands on the same run with the same record. The flag set on it switches its paint, its
// line width and, unless a list label supplies one, its font to those for hidden glyphs.
void StyleRunCursor::CopyInto(StyleRunCursor& other) const {
  other = *this;
  other.hiddenGlyph_ = true;
}

// Lets go of the sheet and the text position. The record and the list-label flag stay, and the
// answer is -1 whatever the state was.
std::int32_t StyleRunCursor::Reset() {
  styleSheet_.Clear();
  iterator_ = TextModelIterator();
  look_ = RunLook();
  return -1;
}

void StyleRunCursor::StrikeStart(TextModelIterator& out) const {
  out = iterator_;
  // Undoes the step StandingAt made: a cursor at 13 with record index 3 gives 10.
  if (overrideRecord_) out.SetPosition(iterator_.Position() - overrideRecord_->index);
}

// The sources are tried in a fixed order: the list level's font for a label, the document's
// hidden-glyph font, the record's font, then the sheet chain. A source that has nothing to give
// falls through to the next.
ConstAutoResource<VirtualFont> StyleRunCursor::GetFont() {
  if (listLabel_) {
    const ConstAutoResource<ParagraphSheet> paragraph = ParagraphSheetHere();
    if (paragraph.IsSet()) {
      const ConstAutoResource<ListStyle>& list = paragraph.Get()->GetListStyle();
      if (list.IsSet()) {
        const ConstAutoResource<VirtualFont>& font =
            list.Get()->GetLevel(paragraph.Get()->GetListTier()).GetEffectiveFont();
        if (font.IsSet()) return font;
      }
    }
  }
  if (hiddenGlyph_) {
    TextModel* model = iterator_.GetModel();
    if (model && model->Owner()) return model->Owner()->Settings().hiddenGlyphFont.GetFont();
  }
  if (overrideRecord_ && overrideRecord_->fontSet) return overrideRecord_->font;
  return Sheet()->GetFont(paragraphDefaults_);
}

// Built on the first request after a move. The reference is to the cursor's own member, which a
// later rebuild overwrites, so a caller that needs the values longer must copy them, as
// FillRunStyle does.
const FontGroupInfo& StyleRunCursor::GetFontMetrics() {
  if (!metricsValid_) {
    const std::int32_t orientation = GetOrientation();
    // The scales keep their order only for orientation 0 outside baseline direction 3.
    // FillRunStyle applies the same test in negated form; change both together, or a record's
    // scale and its metrics will disagree.
    const bool unswapped = GetBaselineDirection() != 3 && orientation == 0;
    const RealPair scale = GetScale(unswapped);
    const auto build = [&](const ConstAutoResource<VirtualFont>& font) {
      if (const VirtualFont* f = font.GetIfSet())
        f->GetFontMetrics(metrics_, orientation,
                          Kept(look_.known, kFontSizeKnown, look_.fontSize,
                               [this] { return Sheet()->GetFontSize(paragraphDefaults_); }),
                          scale[0], scale[1]);
    };
    // The font is read in place where the run's own record or sheet chain
    // holds it; only the list-label and hidden-glyph fonts, and a chain
    // assigning none, make a handle of their own.
    const ConstAutoResource<VirtualFont>* held = nullptr;
    // This shortcut must follow GetFont's order of sources. Labels and hidden glyphs are left to
    // GetFont because their fonts come before the record's.
    if (!listLabel_ && !hiddenGlyph_) {
      if (overrideRecord_ && overrideRecord_->fontSet)
        held = &overrideRecord_->font;
      else if (Sheet()) {
        const auto* assigned = Sheet()->FindAssigned(&StyleSheet::Features::Font, paragraphDefaults_);
        held = assigned ? &assigned->value : nullptr;
      }
    }
    // On the other branch, the handle GetFont returns lives until the build call has finished, so
    // the font stays held while it is measured.
    if (held) [[likely]]
      build(*held);
    else
      build(GetFont());
    metricsValid_ = true;
  }
  return metrics_;
}

std::int32_t StyleRunCursor::GetAutoKern() {
  // The record is tested before the kept slot, so an overriding value never enters the look.
  if (overrideRecord_ && overrideRecord_->kernTypeSet) return overrideRecord_->kernType;
  return Kept(look_.known, kAutoKernKnown, look_.autoKern, [this] { return Sheet()->GetAutoKern(paragraphDefaults_); });
}

std::pair<std::int32_t, std::int32_t> StyleRunCursor::GetKernAfter() {
  // The kern after this character is stored as the kern before the next one. The step is made on a
  // copy, so the cursor does not move.
  TextModelIterator next = iterator_;
  next.SetPosition(iterator_.Position() + 1);
  const std::pair<std::int32_t, std::int32_t> record = next.KernBefore();
  const std::int32_t autoKern = GetAutoKern();
  // A stored amount counts only under the kern type it was recorded with. A record {1, 50} is
  // returned whole when the auto kern is 1, but gives {2, 0} when it is 2.
  if (record.first != autoKern) return {autoKern, 0};
  return record;
}

std::int32_t StyleRunCursor::OrientationOf(const ShadowStyles* record) {
  return record && record->orientationSet ? record->orientation : 0;
}

Real StyleRunCursor::GetBaselineShift() {
  if (overrideRecord_ && overrideRecord_->baselineShiftSet) return overrideRecord_->baselineShift;
  return Kept(look_.known, kBaselineShiftKnown, look_.baselineShift,
              [this] { return Sheet()->GetBaselineShift(paragraphDefaults_); });
}

RealPair StyleRunCursor::GetScale(bool unswapped) {
  // A record's scale is returned as it stands; the unswapped argument affects only the sheet's
  // scales.
  if (overrideRecord_ && overrideRecord_->scaleSet) return overrideRecord_->scale;
  if (!(look_.known & kScaleKnown)) {
    look_.horizontalScale = Sheet()->GetHorizontalScale(paragraphDefaults_);
    look_.verticalScale = Sheet()->GetVerticalScale(paragraphDefaults_);
    look_.known |= kScaleKnown;
  }
  const Real horizontal = look_.horizontalScale;
  const Real vertical = look_.verticalScale;
  // The look keeps the pair unswapped and the order is chosen per call, so both kinds of caller
  // can share it. Scales of 0.8 and 1.2 come back as {1.2, 0.8} when swapped.
  return unswapped ? RealPair{horizontal, vertical} : RealPair{vertical, horizontal};
}

std::int32_t StyleRunCursor::GetBaselineDirection() {
  if (overrideRecord_ && overrideRecord_->baselineDirectionSet) return overrideRecord_->baselineDirection;
  return Kept(look_.known, kBaselineDirectionKnown, look_.baselineDirection,
              [this] { return Sheet()->GetBaselineDirection(paragraphDefaults_); });
}

bool StyleRunCursor::IsWariChuOrTateChuYoko() { return GetEnableWariChu() || GetBaselineDirection() == 3; }

void StyleRunCursor::GetGlyphRotation(Matrix& out) {
  // Character rotation counts the opposite way to the matrix angle, hence the minus. A rotation of
  // 30 gives -30, or 60 under orientation 2.
  Real degrees = -GetCharacterRotation();
  if (GetOrientation() == 2) degrees += 90;
  out = Matrix::MakeRotation(degrees);
}

Real StyleRunCursor::GetTrackingAmount() {
  const Real size = GetFontMetrics().ScaledSize()[0];
  const auto tracking =
      Kept(look_.known, kTrackingKnown, look_.tracking, [this] { return Sheet()->GetTracking(paragraphDefaults_); });
  // Tracking is in thousandths of the scaled size: 50 at size 12 gives 0.6. Asking for the size
  // may build the metrics first.
  return static_cast<Real>(tracking) * size / 1000.0f;
}

bool StyleRunCursor::UseFractionalWidths() {
  const ParagraphSheet* paragraph = runsheet::RunParagraphSheet(iterator_);
  const TextModel* model = iterator_.GetModel();
  // With a paragraph, the story sheet decides with that paragraph in view; otherwise its plain
  // flag is used, and without a model the answer is false.
  if (paragraph && model) return model->GetStorySheet().UseFractionalGlyphWidths(*paragraph);
  return model ? model->GetStorySheet().useFractionalGlyphWidths : false;
}

std::int32_t StyleRunCursor::GetParagraphDirection() {
  const ParagraphSheet* paragraph = runsheet::RunParagraphSheet(iterator_);
  return paragraph ? paragraph->GetParagraphDirection() : 0;
}

void StyleRunCursor::GetGlyphMatrix(Matrix& out) {
  const std::array<Real, 2> size = GetFontMetrics().ScaledSize();
  Real x = size[0], y = size[1];
  const std::int32_t orientation = GetOrientation();
  if ((orientation != 0 && orientation != 2) || IsTateChuYoko()) std::swap(x, y);
  // Raises zero or negative sizes to 0.1 so that the scale can still be inverted. This must come
  // before the mirroring below, since a negated x would itself be raised to 0.1.
  x = std::max(x, 0.1f);
  y = std::max(y, 0.1f);
  out.SetIdentity();
  // Only hidden glyphs are mirrored, and only in paragraphs of direction 1; other glyphs keep a
  // positive x.
  if (hiddenGlyph_ && GetParagraphDirection() == 1)
    out.Scale(-x, y);
  else
    out.Scale(x, y);
}

void StyleRunCursor::GetOrientedGlyphMatrix(Matrix& out) {
  GetGlyphMatrix(out);
  if (GetOrientation() == 2) out.Rotate(90);
}

void StyleRunCursor::GetFullGlyphMatrix(Matrix& out) {
  GetOrientedGlyphMatrix(out);
  // Together with the quarter turn of orientation 2 this adds up to the angle GetGlyphRotation
  // uses.
  out.Rotate(-GetCharacterRotation());
}

// Reads straight through the sheet pointer, so the cursor must stand on a run for which Sheet()
// gives one.
void StyleRunCursor::FillRunStyle(GlyphRunStyle& record) {
  const StyleSheet* sheet = Sheet();
  const StyleSheet::Features* defaults = paragraphDefaults_;
  record.font = GetFont();
  record.metrics = GetFontMetrics();
  record.antiAlias = iterator_.GetModel() ? iterator_.GetModel()->GetStorySheet().antiAlias : 0;
  record.orientation = GetOrientation();
  record.scale = GetScale(!(GetBaselineDirection() == 3 || record.orientation != 0));
  record.baselineShift = GetBaselineShift();
  FillRunPaintStyle(record);
  record.blend = sheet->GetBlend(defaults);
  record.lineCap = sheet->GetLineCap(defaults);
  record.lineJoin = sheet->GetLineJoin(defaults);
  record.miterLimit = sheet->GetMiterLimit(defaults);
  record.lineDashOffset = sheet->GetLineDashOffset(defaults);
  record.lineDashArray = sheet->GetLineDashArray(defaults);
  record.underlinePosition = sheet->GetUnderlinePosition(defaults);
  record.strikethroughPosition = sheet->GetStrikethroughPosition(defaults);
}

void StyleRunCursor::FillRunPaintStyle(GlyphRunStyle& record) {
  const StyleSheet* sheet = Sheet();
  const StyleSheet::Features* defaults = paragraphDefaults_;
  if (hiddenGlyph_) {
    // One paint object serves both fill and stroke.
    const AutoPtr<VirtualPaint> paint(AutoPtr<SimplePaint>(new SimplePaint(HiddenGlyphColor())));
    record.fillPaint = paint;
    record.strokePaint = paint;
  } else {
    record.fillPaint = sheet->GetFillColor(defaults);
    record.strokePaint = sheet->GetStrokeColor(defaults);
  }
  // The flags come from the sheet for hidden glyphs too, so whether they are filled or stroked
  // still follows the run.
  record.fillFlag = sheet->GetFillFlag(defaults);
  record.fillVisible = sheet->GetFillVisibleFlag(defaults);
  record.strokeFlag = sheet->GetStrokeFlag(defaults);
  record.strokeVisible = sheet->GetStrokeVisibleFlag(defaults);
  record.fillFirst = sheet->GetFillFirst(defaults);
  record.fillOverPrint = sheet->GetFillOverPrint(defaults);
  record.strokeOverPrint = sheet->GetStrokeOverPrint(defaults);
  record.lineWidth = hiddenGlyph_ ? 1.0f : sheet->GetLineWidth(defaults);
}

// ---- the sheet's features -------------------------------------------------------

bool StyleRunCursor::GetStrokeFlag() {
  return Kept(look_.known, kStrokeFlagKnown, look_.strokeFlag,
              [this] { return Sheet()->GetStrokeFlag(paragraphDefaults_); });
}
// Getters without a known bit, like this one, search the sheet and defaults again on every call.
std::int32_t StyleRunCursor::GetLanguage() { return Sheet()->GetLanguage(paragraphDefaults_); }
void StyleRunCursor::GetCharacterRotation(Real& out) { out = GetCharacterRotation(); }
Real StyleRunCursor::GetCharacterRotation() {
  return Kept(look_.known, kCharacterRotationKnown, look_.characterRotation,
              [this] { return Sheet()->GetCharacterRotation(paragraphDefaults_); });
}
Real StyleRunCursor::GetLineWidth() { return hiddenGlyph_ ? 1.0f : Sheet()->GetLineWidth(paragraphDefaults_); }
void StyleRunCursor::GetLeftAki(Real& out) { out = Sheet()->GetLeftAki(paragraphDefaults_); }
void StyleRunCursor::GetRightAki(Real& out) { out = Sheet()->GetRightAki(paragraphDefaults_); }
void StyleRunCursor::GetTsume(Real& out) { out = Sheet()->GetTsume(paragraphDefaults_); }
bool StyleRunCursor::GetProportionalMetrics() { return Sheet()->GetProportionalMetrics(paragraphDefaults_); }
bool StyleRunCursor::GetEnableWariChu() {
  return Kept(look_.known, kEnableWariChuKnown, look_.enableWariChu,
              [this] { return Sheet()->GetEnableWariChu(paragraphDefaults_); });
}
// Position 0 stands for no line, here and for the underline.
bool StyleRunCursor::HasStrikethrough() { return Sheet()->GetStrikethroughPosition(paragraphDefaults_) != 0; }
bool StyleRunCursor::HasUnderline() { return Sheet()->GetUnderlinePosition(paragraphDefaults_) != 0; }
bool StyleRunCursor::IsDashedUnderline() { return Sheet()->GetUnderlineStyle(paragraphDefaults_) == 1; }
void StyleRunCursor::GetDashedUnderlineGapLength(Real& out) {
  out = Sheet()->GetDashedUnderlineGapLength(paragraphDefaults_);
}
void StyleRunCursor::GetDashedUnderlineDashLength(Real& out) {
  out = Sheet()->GetDashedUnderlineDashLength(paragraphDefaults_);
}

std::int32_t StyleRunCursor::GetModelStateValue() const {
  const TextModel* model = iterator_.GetModel();
  return model ? model->CurrentState().value : 0;
}

bool StyleRunCursor::GetModelStateFlag() const {
  const TextModel* model = iterator_.GetModel();
  return model ? model->CurrentState().flag : false;
}

// Looks at the paragraph of the iterator passed in, not at the cursor's own place; without a
// paragraph sheet the handle is empty.
ConstAutoResource<MojiKumiTable> StyleRunCursor::GetMojiKumiTable(TextModelIterator& iterator) {
  const ParagraphSheet* paragraph = runsheet::RunParagraphSheet(iterator);
  return paragraph ? paragraph->GetMojiKumiTable() : ConstAutoResource<MojiKumiTable>();
}

std::int32_t StyleRunCursor::GetComposerEngine(TextModelIterator& iterator) {
  const ParagraphSheet* paragraph = runsheet::RunParagraphSheet(iterator);
  return paragraph ? paragraph->GetComposerEngine() : 0;
}

}  // namespace TXK
