// How the characters of a run (input) became glyphs (output): either a
// sorted list of translations of its own (deletes, ligatures, multiples)
// or the world-ready services' substitution log, when the run was shaped
// by them. Also the hidden glyph, a visible glyph placed for a hidden
// character.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "KWServices/KWSubstitutionLog.h"
#include "TXKAlloc.h"
#include "TXKArray.h"
#include "TXKStream.h"
#include "TXKStreamable.h"
#include "TXKTypes.h"
#include "TXKValueTypes.h"

namespace TXK {

class HiddenGlyph : public TXKAlloc::Object, public MStreamable {
public:
  HiddenGlyph() = default;
  HiddenGlyph(unsigned short character, std::int32_t glyphIndex) : glyphIndex(glyphIndex), character(character) {}
  void Stream(TXK::Stream& stream) override;
  bool operator==(const HiddenGlyph& o) const { return glyphIndex == o.glyphIndex && character == o.character; }

  std::int32_t glyphIndex = 0;
  unsigned short character = 0;
};

class InputOutputMapping : public TXKAlloc::Object, public MStreamable {
public:
  enum TranslationKind : std::int32_t { kDelete = 0, kLigature = 1, kMultiple = 2 };

  // Final: a list of them is destroyed without a call through each element.
  class CharacterTranslation final : public TXKAlloc::Object, public MStreamable {
  public:
    CharacterTranslation() = default;
    CharacterTranslation(std::int32_t translation, std::int32_t index, std::int32_t count)
        : translation(translation), index(index), count(count) {}
    void Stream(TXK::Stream& stream) override;
    bool operator==(const CharacterTranslation& o) const {
      return translation == o.translation && index == o.index && count == o.count;
    }

    std::int32_t translation = kDelete;
    std::int32_t index = 0;
    std::int32_t count = 1;
  };

  // A character position with its edge: 1 leading, -1 trailing.
  struct CharacterEdge {
    std::int32_t position = 0;
    std::int32_t edge = 1;
    bool operator==(const CharacterEdge&) const = default;
  };

  // Receives the translations in glyph positions (slots 1 to 3).
  class TranslationVisitor {
  public:
    virtual ~TranslationVisitor() = default;
    virtual void Ligature(std::int32_t glyph, std::int32_t count) = 0;
    virtual void Multiple(std::int32_t glyph, std::int32_t count) = 0;
    virtual void Delete(std::int32_t glyph) = 0;
  };

  InputOutputMapping() = default;
  InputOutputMapping(const InputOutputMapping& other);
  InputOutputMapping& operator=(const InputOutputMapping& other);
  ~InputOutputMapping() override = default;

  // Modes 1 and 2 use the log; any other mode the translations.
  void SetMode(std::int32_t mode) { usesLog = mode == 1 || mode == 2; }
  bool UsesLog() const { return usesLog; }

  void AddCharacters(std::int32_t n);
  void AddGlyphs(std::int32_t n);
  std::int32_t CharacterCount() const;
  std::int32_t GlyphCount() const;

  void RecordLigature(std::int32_t index, std::int32_t n);
  void RecordMultiple(std::int32_t index, std::int32_t n);
  void RecordDelete(std::int32_t index);
  void RecordMove(std::int32_t a, std::int32_t b, std::int32_t c);
  void Catenate(const InputOutputMapping& other);
  void Extract(InputOutputMapping& into, std::int32_t start, std::int32_t end, bool inclusive) const;

  GlyphPosition InputToOutput(std::int32_t position, std::int32_t edge, std::int32_t base) const;
  CharacterEdge OutputToInput(const GlyphPosition& glyph, std::int32_t base) const;
  std::pair<GlyphPosition, GlyphPosition> InputRangeToOutput(std::int32_t start, std::int32_t end,
                                                             std::int32_t base) const;
  // Character start and end (exclusive).
  std::pair<std::int32_t, std::int32_t> OutputRangeToInput(const GlyphPosition& start, const GlyphPosition& end,
                                                           std::int32_t base) const;
  std::vector<std::pair<std::int32_t, std::int32_t>> OutputRangeToInputRanges(const GlyphPosition& start,
                                                                              const GlyphPosition& end,
                                                                              std::int32_t base) const;
  std::vector<std::pair<GlyphPosition, GlyphPosition>> InputRangeToOutputRanges(std::int32_t start, std::int32_t end,
                                                                                std::int32_t base,
                                                                                bool toClusterBases) const;
  bool IsGlyphBoundary(const CharacterEdge& position, std::int32_t base) const;
  void ForEachTranslation(TranslationVisitor& visitor, std::int32_t offset, std::int32_t limit) const;

  void PrepareToStream() override;
  void Stream(TXK::Stream& stream) override;
  void AfterStream() override;

  // Rebuilds a dirty log from the streamed arrays or the translations.
  void Sync() const;
  const SubstitutionLog& Log() const {
    Sync();
    return log;
  }
  SubstitutionLog& Log() {
    Sync();
    return log;
  }

  Array<CharacterTranslation> translations{0, 8};
  std::int32_t characterCount = 0;
  mutable std::int32_t glyphCount = 0;  // a sync writes it
  Array<std::int32_t> substitutions{0, 8};
  Array<std::int32_t> clusters{0, 8};
  bool usesLog = false;
  mutable bool logDirty = false;

private:
  void Assign(const InputOutputMapping& other);
  std::int32_t FindTranslation(std::int32_t index, std::int32_t kind) const;
  void InsertInOrder(const CharacterTranslation& t);
  void LogRanges(std::int32_t start, std::int32_t end, std::int32_t base, bool toClusterBases,
                 SubstitutionLog::RangeList& out) const;

  mutable SubstitutionLog log;
};

}  // namespace TXK
