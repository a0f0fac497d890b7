// The OpenType feature list a run hands to the font engine's feature
// processing: which four-character features apply over which glyph ranges
// with which values, for the script and language of the run; the order and
// conditions in which a style's settings become entries; and the
// alternate-glyph records of the font.
#pragma once

#include "TXKArray.h"
#include "TXKFeaturePresenceMemo.h"
#include "TXKInputOutputMapping.h"
#include "TXKIterator.h"
#include "TXKRange.h"
#include "TXKRunData.h"
#include "TXKStyleSheet.h"
#include "TXKValueTypes.h"
#include "TXKVirtualFont.h"

#include <cstdint>
#include <span>
#include <utility>

namespace TXK {

class TextModelRange;

// Characters a vertical run sets sideways: U+FFFD, Roman blocks, the
// half-width forms U+FF61 to U+FF9F and the Latin ligatures U+FB00 to
// U+FB06 (U+001A never).
bool IsSetSidewaysInVertical(unsigned short c);
// U+2028, U+2029 and the space separators.
bool IsSeparatorCharacter(unsigned short c);

// The argument record of the font instance's feature processing.
struct ProcessFeaturesArguments {
  std::int32_t firstWord = 0;
  std::int32_t count = 0;
  const char* tags = nullptr;            // four bytes per entry
  const unsigned int* ranges = nullptr;  // first and last glyph per entry
  const std::int32_t* values = nullptr;  // -1: on
  char script[4] = {};
  char language[4] = {};
  std::int32_t reserved[4] = {};
};

class OpenTypeFeatureList {
public:
  using CharacterRange = ExclusiveRange<std::int32_t>;
  using GlyphRange = std::pair<GlyphPosition, GlyphPosition>;
  // A style getter answering yes or no.
  using Predicate = bool (StyleSheet::*)(const StyleSheet::Features*) const;

  // Takes a count on the dictionary once the dictionary table is current
  // (empty when the engine refuses it) and copies the mapping in the mode
  // given. Character ranges are indices of the text; characterBase is the
  // text index of the mapping's first character.
  OpenTypeFeatureList(const FontEngineHandle& font, std::int32_t orientation, std::int32_t language,
                      std::int32_t mappingMode, const InputOutputMapping& mapping, std::int32_t characterBase = 0);
  OpenTypeFeatureList(const OpenTypeFeatureList&) = delete;
  OpenTypeFeatureList& operator=(const OpenTypeFeatureList&) = delete;

  // Empties the list for characters counted from characterBase: the same
  // font, orientation, language and mapping serve run after run.
  void RestartAt(std::int32_t characterBase) {
    tags_.Resize(0);
    values_.Resize(0);
    ranges_.Resize(0);
    characterBase_ = characterBase;
  }
  // Empties the list for another mapping (copied in the list's mode) with
  // characters counted from characterBase, as a new list over it would be.
  void RestartWith(const InputOutputMapping& mapping, std::int32_t characterBase) {
    mapping_ = mapping;
    mapping_.SetMode(mappingMode_);
    RestartAt(characterBase);
  }
  bool HasEntries() const { return values_.Length() > 0; }
  std::int32_t EntryCount() const { return values_.Length(); }
  bool IsVertical() const { return orientation_ != 0 && orientation_ != 2; }

  GlyphRange ToGlyphRange(const CharacterRange& characters) const;
  // Merges into the latest entry of the same tag and value when that one
  // ends just before the new glyphs, unless noMerge.
  void Add(const char* tag, const CharacterRange& characters, std::int32_t value, bool noMerge);
  // Only a feature the font has; an engine error of the query is raised as
  // the broker error, the entries added before kept.
  bool AddIfPresent(const char* tag, const CharacterRange& characters, std::int32_t value, bool noMerge);
  bool AddIfPresentAndSet(const char* tag, const StyleSheet& sheet, const StyleSheet::Features* overrides,
                          Predicate predicate, const CharacterRange& characters);
  // The style's features over the range, in their fixed order.
  void AddStyleFeatures(const TextModelRange& range, bool noFractions);
  // The same for a sheet and the characters of the range.
  void AddStyleFeatures(const StyleSheet& sheet, const StyleSheet::Features* overrides, const CharacterRange& r,
                        std::span<const unsigned short> text, bool noFractions);
  // Each tag of the choice that the font has, with the next choice value.
  void AddAlternateFeatures(const CharacterRange& characters, const AlternateGlyph& alternate);
  void AddKerning(const CharacterRange& characters);
  void AddProportionalMetrics(const CharacterRange& characters);
  // Addresses into the list's arrays: valid while the list is unchanged.
  ProcessFeaturesArguments MakeProcessFeaturesArguments(std::int32_t firstWord) const;

  // The font's answer to whether vertical text may use ligatures: 1 when it
  // has a "vert" feature.
  std::int32_t VerticalLigatureQuery() const;

  // Presence queries answered from and recorded into memo (null: the
  // engine answers each).
  void UsePresenceMemo(FeaturePresenceMemo* memo) { memo_ = memo; }

  const FontEngineHandle& Font() const { return font_; }
  const Array<char>& Tags() const { return tags_; }
  const Array<std::int32_t>& Values() const { return values_; }
  const Array<unsigned int>& Ranges() const { return ranges_; }

private:
  bool IsPresent(const char* tag) const;
  // The answer for the tag of a style feature, kept by its number in the
  // list (the font is the list's for its whole life); a kept answer is
  // read in line.
  bool IsStyleTagPresent(std::uint32_t number, const char* tag) const {
    const std::uint64_t bit = std::uint64_t(1) << number;
    if (styleTagsKnown_ & bit) return (styleTagsPresent_ & bit) != 0;
    return AskStyleTag(bit, tag);
  }
  bool AskStyleTag(std::uint64_t bit, const char* tag) const;
  // Add over glyphs the caller looked up.
  void AddGlyphs(const char* tag, std::int32_t start, std::int32_t end, std::int32_t value, bool noMerge);

  FontEngineHandle font_;
  std::int32_t orientation_;
  std::int32_t language_;
  [[maybe_unused]] std::int32_t reserved_ = 0;  // kept: the record's layout has it
  std::int32_t mappingMode_;
  InputOutputMapping mapping_;
  std::int32_t characterBase_;
  // Room for the entries of a usual run inside the list.
  StaticArray<char, 64> tags_{16, true};
  StaticArray<std::int32_t, 16> values_{4, true};
  StaticArray<unsigned int, 32> ranges_{8, true};
  FeaturePresenceMemo* memo_ = nullptr;
  // Bit n: the style tag numbered n was asked (known) and is present.
  mutable std::uint64_t styleTagsKnown_ = 0;
  mutable std::uint64_t styleTagsPresent_ = 0;
};

// The alternate glyphs of one text (a choice value, -1 when made empty).
class CharacterAlternates {
public:
  CharacterAlternates() = default;
  CharacterAlternates(std::int32_t value, const Array<unsigned short>& text);
  CharacterAlternates(const CharacterAlternates& other);
  CharacterAlternates& operator=(const CharacterAlternates& other);

  // At the first alternate with the glyph, or at the end.
  ArrayIterator<AlternateGlyph> FindAlternate(std::int32_t glyph);

  StaticArray<unsigned short, 1> text;
  std::int32_t value = -1;
  Array<AlternateGlyph> alternates;
};

}  // namespace TXK
