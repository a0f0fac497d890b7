// The run data the text model keeps per character run: style and paragraph
// sheets, manual kerning and alternate glyphs.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKResource.h"
#include "TXKStream.h"
#include "TXKUndoRunData.h"

namespace TXK {

class StyleSheet;
class ParagraphSheet;

// A style run's sheet. Runs merge when their sheets are equal as values
// (the sheet's operator==).
template <class Sheet>
class BasicStyleRunData : public BaseUndoRunData {
public:
  BasicStyleRunData() = default;
  explicit BasicStyleRunData(const ConstAutoResource<Sheet>& sheet) : sheet(sheet) {}
  BasicStyleRunData(const BasicStyleRunData& other) : BaseUndoRunData(other), sheet(other.sheet) {}
  BasicStyleRunData& operator=(const BasicStyleRunData& other) {
    sheet = other.sheet;
    return *this;
  }
  void Stream(TXK::Stream& stream) override { stream.StreamResourceHandle(sheet, StreamKey{"StyleSheet", 0, 2}); }
  bool CanMergeWith(const BaseUndoRunData& next) const override {
    const auto* other = dynamic_cast<const BasicStyleRunData*>(&next);
    if (!other) return false;
    if (!sheet.IsSet() || !other->sheet.IsSet()) return sheet.IsSet() == other->sheet.IsSet();
    return *sheet.Get() == *other->sheet.Get();
  }
  bool HasValue() const override { return false; }
  bool operator==(const BasicStyleRunData& other) const { return CanMergeWith(other); }
  ConstAutoResource<Sheet> sheet;
};

// A paragraph run's sheet. Paragraph runs always merge where the caller
// lets them.
template <class Sheet>
class BasicParagraphRunData : public BaseUndoRunData {
public:
  BasicParagraphRunData() = default;
  explicit BasicParagraphRunData(const ConstAutoResource<Sheet>& sheet) : sheet(sheet) {}
  BasicParagraphRunData(const BasicParagraphRunData& other) : BaseUndoRunData(other), sheet(other.sheet) {}
  BasicParagraphRunData& operator=(const BasicParagraphRunData& other) {
    sheet = other.sheet;
    return *this;
  }
  void Stream(TXK::Stream& stream) override { stream.StreamResourceHandle(sheet, StreamKey{"ParagraphSheet", 0, 2}); }
  bool CanMergeWith(const BaseUndoRunData&) const override { return true; }
  bool HasValue() const override { return false; }
  bool operator==(const BasicParagraphRunData& other) const { return sheet == other.sheet; }
  ConstAutoResource<Sheet> sheet;
};

// The engine's instances, over the sheet classes of the document model.
using StyleRunData = BasicStyleRunData<StyleSheet>;
using ParagraphRunData = BasicParagraphRunData<ParagraphSheet>;

// A manual kern: the value and whether it was set by hand.
class ManualKernRunData : public BaseUndoRunData {
public:
  ManualKernRunData() = default;
  ManualKernRunData(std::int32_t value, bool set) : value(value), set(set) {}
  // The value under "ManualKern", its presence recorded into the set
  // flag; skipped in mode 2.
  void Stream(TXK::Stream& stream) override;
  bool CanMergeWith(const BaseUndoRunData& next) const override;
  bool HasValue() const override { return false; }
  bool operator==(const ManualKernRunData& other) const { return set == other.set && (!set || value == other.value); }
  std::int32_t value = 0;
  bool set = false;
};

// An alternate glyph: the glyph id (-1 for none), four tag characters per
// feature and one choice index per feature.
class AlternateGlyph : public MStreamable {
public:
  AlternateGlyph() = default;
  AlternateGlyph(std::int32_t glyph, const char* tags, std::int32_t count, const std::int32_t* choices);
  AlternateGlyph(const AlternateGlyph& other);
  AlternateGlyph& operator=(const AlternateGlyph& other);
  ~AlternateGlyph() override = default;
  // "GlyphID" (default -1), then "Features" and "ChoiceIndexes" (skipped in
  // mode 2).
  void Stream(TXK::Stream& stream) override;
  bool operator==(const AlternateGlyph& other) const;
  bool IsDefault() const { return *this == AlternateGlyph(); }

  std::int32_t glyphId = -1;
  StaticArray<char, 4> features{8, true};
  Array<std::int32_t> choiceIndexes;
};

class AlternateGlyphRunData : public BaseUndoRunData {
public:
  AlternateGlyphRunData() = default;
  explicit AlternateGlyphRunData(const AlternateGlyph& glyph) : glyph(glyph) {}
  AlternateGlyphRunData(const AlternateGlyphRunData& other) : BaseUndoRunData(other), glyph(other.glyph) {}
  // The choice under "AlternateGlyph", with the empty choice as default.
  void Stream(TXK::Stream& stream) override;
  // Only two runs without a choice merge: two runs with the same real
  // alternate stay apart.
  bool CanMergeWith(const BaseUndoRunData& next) const override;
  bool HasValue() const override { return glyph.glyphId != -1; }
  AlternateGlyph glyph;
};

}  // namespace TXK
