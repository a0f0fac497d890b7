// The style of one character position of a story, as drawing and placing
// its glyphs needs it: a text-model iterator, the style sheet of the run
// there with the paragraph's default character style as fallback, and the
// glyph run's override record, which wins where it sets a value.
#pragma once

#include <cstdint>
#include <utility>

#include "TXKColor.h"
#include "TXKGlyphRunFontRecord.h"
#include "TXKMatrix.h"
#include "TXKMojiKumi.h"
#include "TXKResource.h"
#include "TXKShadowStyles.h"
#include "TXKStyleSheet.h"
#include "TXKSubGlyphRunData.h"
#include "TXKTextModel.h"
#include "TXKTypes.h"
#include "TXKValueTypes.h"
#include "TXKVirtualFont.h"

namespace TXK {

class StyleRunCursor {
public:
  StyleRunCursor() = default;
  // At the iterator moved on by the record's index, with the record as the
  // override; the list-label mode takes the font from the paragraph's list
  // level.
  StyleRunCursor(const TextModelIterator& iterator, const ShadowStyles* record, bool listLabel = false);

  // The sheet of the style run and the paragraph's default style at the
  // iterator.
  void Position();
  // A cursor without a record takes this one (another record is kept); the
  // cursor moves to the iterator plus the record's index, clamped to the
  // last position, when it has no model yet or stands elsewhere.
  void SyncTo(const TextModelIterator& iterator, const ShadowStyles* record);
  // other becomes this cursor's hidden-glyph twin.
  void CopyInto(StyleRunCursor& other) const;
  bool IsValid() const { return iterator_.GetModel() && styleSheet_.IsSet() && overrideRecord_; }
  // Releases the sheet and leaves the iterator on no model.
  std::int32_t Reset();
  // The first character of the glyph strike: the iterator moved back by the
  // record's index.
  void StrikeStart(TextModelIterator& out) const;
  TextModelIterator GetIterator() const { return iterator_; }

  // ---- resolved values: the record's where it sets them, else the sheet's
  ConstAutoResource<VirtualFont> GetFont();
  // Computed once per cursor.
  const FontGroupInfo& GetFontMetrics();
  std::int32_t GetAutoKern();
  // The kern before the next position, (kind, value); a kind other than the
  // run's auto-kern kind gives (auto-kern kind, 0).
  std::pair<std::int32_t, std::int32_t> GetKernAfter();
  // 0 unless the record sets it.
  std::int32_t GetOrientation() const { return OrientationOf(overrideRecord_); }
  // The orientation a cursor over the record answers, without one.
  static std::int32_t OrientationOf(const ShadowStyles* record);
  Real GetBaselineShift();
  // The sheet's pair is exchanged unless unswapped; the record's stands as
  // stored.
  RealPair GetScale(bool unswapped);
  std::int32_t GetBaselineDirection();
  bool IsTateChuYoko() { return GetBaselineDirection() == 3; }
  bool IsWariChuOrTateChuYoko();
  void GetGlyphRotation(Matrix& out);
  // Tracking in thousandths of the horizontally scaled font size.
  Real GetTrackingAmount();
  bool UseFractionalWidths();
  std::int32_t GetParagraphDirection();
  // The scaled size (each component at least 0.1), mirrored for a hidden
  // glyph of a right-to-left paragraph; then turned for orientation 2; then
  // by minus the character rotation.
  void GetGlyphMatrix(Matrix& out);
  void GetOrientedGlyphMatrix(Matrix& out);
  void GetFullGlyphMatrix(Matrix& out);
  void FillRunStyle(GlyphRunStyle& record);
  // Only the paints, the fill and stroke switches, fill first, the
  // overprints and the line width of FillRunStyle (what a paint reads).
  void FillRunPaintStyle(GlyphRunStyle& record);

  // ---- the sheet's features at the cursor
  bool GetStrokeFlag();
  std::int32_t GetLanguage();
  void GetCharacterRotation(Real& out);
  Real GetCharacterRotation();
  // 1.0 on a hidden-glyph twin.
  Real GetLineWidth();
  void GetLeftAki(Real& out);
  void GetRightAki(Real& out);
  void GetTsume(Real& out);
  bool GetProportionalMetrics();
  bool GetEnableWariChu();
  bool HasStrikethrough();
  bool HasUnderline();
  bool IsDashedUnderline();
  void GetDashedUnderlineGapLength(Real& out);
  void GetDashedUnderlineDashLength(Real& out);
  // The value and the flag of the current state record of the walked model.
  std::int32_t GetModelStateValue() const;
  bool GetModelStateFlag() const;

  // Paragraph look-ups on a bare iterator, for the line composer.
  static ConstAutoResource<MojiKumiTable> GetMojiKumiTable(TextModelIterator& iterator);
  static std::int32_t GetComposerEngine(TextModelIterator& iterator);

  bool IsHiddenGlyph() const { return hiddenGlyph_; }
  bool IsListLabel() const { return listLabel_; }
  const ShadowStyles* OverrideRecord() const { return overrideRecord_; }
  const ConstAutoResource<StyleSheet>& GetStyleSheet() const { return styleSheet_; }
  // The paragraph's default style, against which the sheet's features are
  // read (null without a paragraph sheet).
  const StyleSheet::Features* ParagraphDefaults() const { return paragraphDefaults_; }
  std::int32_t GetDirectionOverride() const { return Sheet()->GetDirOverride(paragraphDefaults_); }

private:
  // The entry at its hint answers nearly every look; a handle that finds
  // none raises through Get as before.
  const StyleSheet* Sheet() const {
    if (const StyleSheet* sheet = styleSheet_.GetIfSet()) [[likely]]
      return sheet;
    return styleSheet_.Get();
  }
  ConstAutoResource<ParagraphSheet> ParagraphSheetHere() { return iterator_.GetParagraphSheet(); }

  TextModelIterator iterator_;
  ConstAutoResource<StyleSheet> styleSheet_;
  const StyleSheet::Features* paragraphDefaults_ = nullptr;  // borrowed
  const ShadowStyles* overrideRecord_ = nullptr;             // borrowed
  bool hiddenGlyph_ = false;
  bool listLabel_ = false;
  FontGroupInfo metrics_;
  bool metricsValid_ = false;

  // The sheet's values of the run the cursor stands in, each read up the
  // chain when first asked and answered from here after (no sheet is
  // written while a cursor is used); Position forgets them.
  struct RunLook {
#define TXK_RUN_LOOK_TYPE(name) decltype(std::declval<const StyleSheet&>().Get##name(nullptr))
    std::uint32_t known = 0;
    TXK_RUN_LOOK_TYPE(BaselineDirection) baselineDirection{};
    TXK_RUN_LOOK_TYPE(AutoKern) autoKern{};
    TXK_RUN_LOOK_TYPE(Tracking) tracking{};
    TXK_RUN_LOOK_TYPE(HorizontalScale) horizontalScale{};
    TXK_RUN_LOOK_TYPE(VerticalScale) verticalScale{};
    TXK_RUN_LOOK_TYPE(FontSize) fontSize{};
    TXK_RUN_LOOK_TYPE(BaselineShift) baselineShift{};
    TXK_RUN_LOOK_TYPE(CharacterRotation) characterRotation{};
    TXK_RUN_LOOK_TYPE(EnableWariChu) enableWariChu{};
    TXK_RUN_LOOK_TYPE(StrokeFlag) strokeFlag{};
#undef TXK_RUN_LOOK_TYPE
  };
  RunLook look_;
};

// The style run's sheet and the paragraph's default style that a cursor
// over the record reads, found in place: no handle is counted, so they
// serve only while the model's runs and sheets stay as they are (within one
// pass). The sheet is null where the run holds none.
struct RunSheetsInPlace {
  RunSheetsInPlace(const TextModelIterator& iterator, const ShadowStyles* record);
  // At the iterator itself (a record of index 0 stands there).
  explicit RunSheetsInPlace(TextModelIterator& at);
  const StyleSheet* sheet = nullptr;
  const StyleSheet::Features* paragraphDefaults = nullptr;
};

// The colour hidden glyphs are drawn in: opaque (255, 82, 155).
const Color& HiddenGlyphColor();

}  // namespace TXK
