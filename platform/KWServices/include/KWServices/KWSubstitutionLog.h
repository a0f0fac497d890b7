// The substitution log: how a run's characters (input) became glyphs
// (output), kept as two 16-bit tables. Per output glyph, the input index of
// its cluster's first character (the substitution table); per input
// character, the first character of its cluster (the cluster table). A
// cluster's L characters span its M glyphs evenly, so positions inside a
// cluster are interpolated in percent.
//
// Tables handed in from outside (a stream) may hold any values: every
// query first clamps each entry into the counts and repairs a cluster table
// that does not run in clusters, so nothing reads outside the tables.
#pragma once

#include "KWServices/KWServices.h"

#include <cstdint>
#include <vector>

struct hb_buffer_t;

class SubstitutionLog : public KWClass {
public:
  // A range of positions with a percentage at each end (the end inclusive:
  // (3, 100) is the trailing edge of position 3).
  struct Range {
    int32_t start = 0;
    int32_t startPercent = 0;
    int32_t end = 0;
    int32_t endPercent = 0;
    bool operator==(const Range&) const = default;
  };
  using RangeList = std::vector<Range>;

  SubstitutionLog() = default;

  int32_t GetInputCount() const { return fInput; }
  void SetInputCount(int32_t count);
  int32_t GetOutputCount() const { return fOutput; }
  void SetOutputCount(int32_t count);

  // The raw tables. A table shorter than its count reads as one cluster per
  // character and one glyph per character.
  void ResizeSubs(int32_t count);
  uint16_t* GetSubs();
  int32_t SubsLength() const { return static_cast<int32_t>(fSubs.size()); }
  void ResizeClusters(int32_t count);
  uint16_t* GetClusters();
  int32_t ClustersLength() const { return static_cast<int32_t>(fClusters.size()); }

  // Edits, in output (glyph) positions as they stand when called.
  void RecordDelete(int32_t glyph);
  void StartLigature(int32_t componentCount);
  void LigatureComponent(int32_t glyph);
  void EndLigature();
  void RecordMultiple(int32_t glyph, int32_t count);
  // Moves `count` glyphs from `from` so that they start at `to` (a position
  // among the other glyphs); each keeps its cluster.
  void RecordMove(int32_t from, int32_t count, int32_t to);

  void Copy(const SubstitutionLog& other);
  void Catenate(const SubstitutionLog& other);
  // The characters start..end (end excluded) with the glyphs of their
  // clusters, renumbered from 0.
  void Extract(SubstitutionLog& into, int32_t start, int32_t end) const;

  int32_t ToClusterBase(int32_t character) const;
  void GetCluster(int32_t character, int32_t& base, int32_t& length) const;
  void InputToOutput(int32_t character, int32_t percent, int32_t& glyph, int32_t& glyphPercent) const;
  void OutputToInput(int32_t glyph, int32_t percent, int32_t& character, int32_t& characterPercent) const;
  // The glyphs of the characters start..end in glyph order, and the
  // characters of the glyphs start..end in character order, as ranges of
  // neighbouring positions.
  void InputToOutputRanges(const Range& characters, RangeList& glyphs) const;
  void OutputToInputRanges(const Range& glyphs, RangeList& characters) const;

  // The element count an array needs for Replay.
  int32_t MaxExtent() const;
  // Turns per-character values (2- or 4-byte elements) into per-glyph
  // values: glyph k of a cluster of L characters takes the value of the
  // cluster's character base + min(k, L - 1). Answers the new count (the
  // count unchanged for another element size).
  int32_t Replay(const void* callbacks, void* values, int32_t count, int32_t elementSize) const;
  // Run lengths in character order become the number of glyphs whose
  // cluster base lies in each piece. Answers the run count.
  int32_t ReplayRunLengths(const void* callbacks, void* lengths, int32_t runCount, int32_t elementSize) const;

  // Fills the log from per-glyph cluster values (a shaper's clusters: the
  // index of a cluster's first character, plus `firstCluster`).
  void BuildFromClusters(const uint32_t* clusters, int32_t glyphCount, int32_t characterCount,
                         uint32_t firstCluster = 0);
  // The same from a shaped HarfBuzz buffer (its glyphs' cluster values).
  void BuildFromHarfBuzz(hb_buffer_t* buffer, int32_t characterCount, uint32_t firstCluster = 0);

private:
  void Repair() const;
  void MergeCharacters(int32_t first, int32_t end);
  void Invalidate() { fRepaired = false; }
  int32_t ClusterEnd(int32_t base) const;
  int32_t GlyphsOf(int32_t base) const { return fGlyphCount[base]; }
  int32_t GlyphOf(int32_t base, int32_t k) const { return fByCluster[fFirstOf[base] + k]; }

  int32_t fInput = 0;
  int32_t fOutput = 0;
  int32_t fLigatureCount = 0;
  std::vector<int32_t> fComponents;
  mutable std::vector<uint16_t> fSubs;
  mutable std::vector<uint16_t> fClusters;
  // Derived from the repaired tables.
  mutable bool fRepaired = false;
  mutable std::vector<int32_t> fRank;        // per glyph: its index among its cluster's glyphs
  mutable std::vector<int32_t> fGlyphCount;  // per cluster base: its glyphs
  mutable std::vector<int32_t> fFirstOf;     // per cluster base: its first entry in fByCluster
  mutable std::vector<int32_t> fByCluster;   // glyphs by cluster, in glyph order within one
  mutable std::vector<int32_t> fLength;      // per cluster base: its characters
};
