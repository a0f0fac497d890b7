// Glyph runs of one segment that point back to the characters their glyphs
// come from, so style questions about a glyph range reach the text model;
// the callbacks through which a character-to-glyph mapping edits a run
// array; and the world-ready services' run list the rebuild replays.
#pragma once

#include <algorithm>
#include <cstdint>

#include "TXKAutoPtr.h"
#include "TXKBaseUndoRun.h"
#include "TXKFactory.h"
#include "TXKInputOutputMapping.h"
#include "TXKTextModel.h"
#include "TXKUndoContext.h"
#include "TXKUndoRunData.h"

class SubstitutionLog;

namespace TXK {

// Entries of (length, start offset) whose storage comes from the
// world-ready allocator. A list grows to the needed count plus 128.
struct SLRunList {
  struct Entry {
    std::int32_t length;
    std::int32_t start;
  };
  SLRunList() = default;
  SLRunList(const SLRunList&) = delete;
  SLRunList& operator=(const SLRunList&) = delete;
  ~SLRunList() { Clear(); }

  // 0, or 5 when the storage cannot grow (the list is then unchanged).
  std::int32_t Reserve(std::int32_t n);
  std::int32_t Append(std::int32_t length, std::int32_t start);
  void Clear();

  std::int32_t count = 0;
  std::int32_t capacity = 0;
  Entry* entries = nullptr;
};

// Turns each entry's character length into the number of glyphs whose
// cluster starts inside [start, start + length); the offsets stay.
void ReplayRunList(const SubstitutionLog& log, SLRunList& list);

class GlyphBasedModelRun : public BaseUndoRunData {
public:
  GlyphBasedModelRun() = default;
  explicit GlyphBasedModelRun(const TextModelIterator& source) : Source(source), SourcePosition(source.Position()) {}
  GlyphBasedModelRun(const GlyphBasedModelRun& other) = default;
  GlyphBasedModelRun& operator=(const GlyphBasedModelRun& other) = default;
  ~GlyphBasedModelRun() override;

  void PrepareToStream() override {}
  // Model runs are work data and never stored.
  void Stream(TXK::Stream&) override {}
  void SetStreamContext(std::intptr_t) override {}
  void AfterStream() override {}
  bool IsEmptyValue() const override { return false; }
  bool CanMergeWith(const BaseUndoRunData& other) const override;
  bool HasValue() const override { return false; }

  std::int32_t GetSourcePosition() const { return SourcePosition; }
  std::int32_t GetStrikethroughPosition() const;
  std::int32_t GetUnderlinePosition() const;
  std::int32_t GetUnderlineStyle() const;
  bool IsTCY() const;

  TextModelIterator Source;
  std::int32_t SourcePosition = -1;
};

using GlyphBasedModelRunFactory = DynamicFactory<GlyphBasedModelRun, BaseUndoRunData>;

// Receives a mapping's translations in glyph positions.
class VirtualMappingApplicator {
public:
  virtual ~VirtualMappingApplicator() = default;
  // count characters at position became one glyph there.
  virtual void Merge(std::int32_t position, std::int32_t count) = 0;
  // The character at position became count glyphs.
  virtual void Expand(std::int32_t position, std::int32_t count) = 0;
  // The character at position has no glyph.
  virtual void Delete(std::int32_t position) = 0;
};

// The mapping's translations handed to an applicator: ligatures merge,
// multiples expand, deletes delete. Nothing for a mapping over a log.
void ApplyTranslations(const InputOutputMapping& mapping, VirtualMappingApplicator& applicator,
                       std::int32_t outputStart, std::int32_t outputLimit);

// Edits a run array whose lengths count glyphs; positions are clamped to
// the array.
template <class Runs>
class UndoRunCharacterToGlyphMappingApplicator : public VirtualMappingApplicator {
public:
  explicit UndoRunCharacterToGlyphMappingApplicator(Runs* runs) : runs_(runs) {}

  void Merge(std::int32_t position, std::int32_t count) override {
    if (count < 2) return;
    const std::int64_t at = Clamped(position);
    runs_->DeleteRange(runs_->PositionAt(Clamped(at + 1)), runs_->PositionAt(Clamped(at + count)), false);
  }
  void Expand(std::int32_t position, std::int32_t count) override {
    if (count < 2) return;
    RunPosition at = runs_->PositionAt(Clamped(position));
    runs_->InsertLength(at, count - 1);
  }
  void Delete(std::int32_t position) override {
    const std::int64_t at = Clamped(position);
    runs_->DeleteRange(runs_->PositionAt(Clamped(at)), runs_->PositionAt(Clamped(at + 1)), false);
  }

private:
  std::int32_t Clamped(std::int64_t position) const {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(position, 0, runs_->TotalLength()));
  }
  Runs* runs_;
};

// Glyph runs of one segment over a private undo context, so the edits
// never reach a document's history.
class GlyphBasedModelRuns : public UndoRun<GlyphBasedModelRun> {
public:
  GlyphBasedModelRuns();

  // Runs for the characters of range: for the world-ready composer through
  // the mapping's substitution log, otherwise one run per piece edited by
  // the mapping's translations (outputStart -1: positions unshifted).
  void Rebuild(const InputOutputMapping& mapping, const TextModelRange& range, std::int32_t outputStart,
               std::int32_t outputLimit);

  const GlyphBasedModelRun* RunAt(std::int32_t run) const { return DataAt(run); }
};

}  // namespace TXK
