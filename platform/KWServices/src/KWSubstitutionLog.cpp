// The substitution log over its two 16-bit tables.
#include "KWServices/KWSubstitutionLog.h"

#include <hb.h>

#include <algorithm>
#include <cstring>

namespace {

// The tables hold 16-bit positions.
constexpr int32_t kMaxCount = 65536;

// Negative counts become 0 and large ones stop at 65536, so the highest position, 65535, still
// fits a 16-bit table entry.
int32_t ClampCount(int32_t count) { return std::clamp(count, 0, kMaxCount); }

int32_t ClampPercent(int32_t percent) { return std::clamp(percent, 0, 100); }

}  // namespace

// Only the count changes here. The cluster table keeps its old size until Repair cuts or extends
// it for the next query or edit.
void SubstitutionLog::SetInputCount(int32_t count) {
  fInput = ClampCount(count);
  Invalidate();
}

void SubstitutionLog::SetOutputCount(int32_t count) {
  fOutput = ClampCount(count);
  Invalidate();
}

// Entries added here are real zeros, not missing ones, so Repair keeps them: growing an empty
// table to 3 gives 0,0,0, three glyphs of character 0, while leaving the growth to Repair gives
// 0,1,2. The glyph count is set separately through SetOutputCount.
void SubstitutionLog::ResizeSubs(int32_t count) {
  fSubs.resize(static_cast<size_t>(ClampCount(count)), 0);
  Invalidate();
}

// The tables are marked for repair at this call, not at the write. After a query has run, fetch
// the pointer again before writing: Repair may have resized the vector, and a write through an old
// pointer leaves the derived tables stale.
uint16_t* SubstitutionLog::GetSubs() {
  Invalidate();  // the caller may write through it
  return fSubs.data();
}

// As with ResizeSubs, added zeros count as given entries: a fresh table of 3 reads 0,0,0, which
// Repair takes for one cluster of three characters.
void SubstitutionLog::ResizeClusters(int32_t count) {
  fClusters.resize(static_cast<size_t>(ClampCount(count)), 0);
  Invalidate();
}

uint16_t* SubstitutionLog::GetClusters() {
  Invalidate();
  return fClusters.data();
}

// Brings both tables to their counts with every entry inside them: a
// missing character is a cluster of its own, a missing glyph stands for the
// character of its index; a cluster entry that neither starts a cluster at
// its own position nor continues the previous one continues the previous
// one; a glyph names the base of the cluster its entry falls in.
void SubstitutionLog::Repair() const {
  // Queries and edits call this first, so it costs nothing while the tables stand unchanged. It is
  // const because queries need it, and it rewrites the two tables as well as the ones derived from
  // them.
  if (fRepaired) return;
  const size_t oldClusters = fClusters.size();
  fClusters.resize(static_cast<size_t>(fInput));
  for (size_t c = oldClusters; c < fClusters.size(); ++c) fClusters[c] = static_cast<uint16_t>(c);
  // The pass must run forward, since each entry may copy the one before it, which is already
  // repaired. For example 0,0,5,3 becomes 0,0,0,3. Afterwards an entry is never above its own
  // position, clusters are contiguous, and a base names itself.
  for (int32_t c = 0; c < fInput; ++c) {
    if (c == 0)
      fClusters[0] = 0;
    else if (fClusters[c] != c)
      fClusters[c] = fClusters[c - 1];
  }
  const size_t oldSubs = fSubs.size();
  fSubs.resize(static_cast<size_t>(fOutput));
  for (size_t g = oldSubs; g < fSubs.size(); ++g)
    fSubs[g] = static_cast<uint16_t>(std::min<size_t>(g, fInput > 0 ? fInput - 1 : 0));
  // This needs the repaired clusters above. A glyph naming a character past the end is pulled to
  // the last one, and then to the base of that character's cluster.
  for (int32_t g = 0; g < fOutput; ++g) fSubs[g] = fInput > 0 ? fClusters[std::min<int32_t>(fSubs[g], fInput - 1)] : 0;

  // Lengths are counted at the bases only; a character inside a cluster keeps length 0.
  fLength.assign(static_cast<size_t>(fInput), 0);
  for (int32_t c = 0; c < fInput; ++c) ++fLength[fClusters[c]];
  fGlyphCount.assign(static_cast<size_t>(fInput), 0);
  fRank.assign(static_cast<size_t>(fOutput), 0);
  fByCluster.assign(static_cast<size_t>(fOutput), 0);
  fFirstOf.assign(static_cast<size_t>(fInput), 0);
  fRepaired = true;
  if (fInput == 0) return;  // glyphs without characters: every query answers 0
  // The rank is the glyph's place among the glyphs of its cluster in output order. The count grows
  // in the same step, so it is complete only after this loop.
  for (int32_t g = 0; g < fOutput; ++g) fRank[g] = fGlyphCount[fSubs[g]]++;
  // A counting sort groups the glyphs by cluster. With three single-character clusters and glyphs
  // naming 2,0,2, the counts are 1,0,2, the starts 0,1,1 and the grouped list 1,0,2: glyph 1 for
  // character 0, then glyphs 0 and 2 for character 2.
  int32_t next = 0;
  for (int32_t c = 0; c < fInput; ++c) {
    fFirstOf[c] = next;
    next += fGlyphCount[c];
  }
  for (int32_t g = 0; g < fOutput; ++g) fByCluster[fFirstOf[fSubs[g]] + fRank[g]] = g;
}

// The argument must be a cluster base of repaired tables. For a character inside a cluster the
// length is 0 and the answer would be the character itself.
int32_t SubstitutionLog::ClusterEnd(int32_t base) const { return base + fLength[base]; }

// Makes the characters first..end one cluster (with every glyph of theirs).
void SubstitutionLog::MergeCharacters(int32_t first, int32_t end) {
  // Callers pass a non-empty range inside the input. It is widened to whole clusters first: with
  // clusters 0,0,2,3,3, merging 1 to 4 starts at base 0 and ends at 5, so all five characters
  // join. Both ends are read before the loop overwrites the entries.
  Repair();
  first = fClusters[first];
  end = ClusterEnd(fClusters[end - 1]);
  for (int32_t c = first; c < end; ++c) fClusters[c] = static_cast<uint16_t>(first);
  for (auto& sub : fSubs)
    if (sub >= first && sub < end) sub = static_cast<uint16_t>(first);
  Invalidate();
}

void SubstitutionLog::RecordDelete(int32_t glyph) {
  Repair();
  if (glyph < 0 || glyph >= fOutput) return;
  const int32_t base = fSubs[glyph];
  // This has to be asked before the erase, while the derived tables still describe the glyph.
  const bool last = fInput > 0 && GlyphsOf(base) == 1;
  fSubs.erase(fSubs.begin() + glyph);
  --fOutput;
  Invalidate();
  // A cluster left without glyphs joins its neighbour's.
  if (last && fOutput > 0) {
    // The neighbour is the glyph before the deleted one, or the new first glyph when the first was
    // deleted. With three glyphs for three characters, deleting glyph 1 finds base 0 and merges
    // characters 0 and 1, leaving clusters 0,0,2 and glyphs 0,2.
    const int32_t other = fSubs[glyph > 0 ? glyph - 1 : 0];
    Repair();
    // After reordering the two clusters may lie apart in the text. The merge then takes in the
    // clusters between them, because a cluster has to be contiguous.
    const int32_t lo = std::min(base, other);
    const int32_t hi = std::max(ClusterEnd(base), ClusterEnd(other));
    MergeCharacters(lo, hi);
  }
}

void SubstitutionLog::StartLigature(int32_t componentCount) {
  fLigatureCount = componentCount;
  fComponents.clear();
}

// Components are glyph indices as they stand when EndLigature runs. Duplicates are dropped because
// EndLigature erases by index and would otherwise remove an unrelated glyph.
void SubstitutionLog::LigatureComponent(int32_t glyph) {
  if (glyph >= 0 && glyph < fOutput && std::find(fComponents.begin(), fComponents.end(), glyph) == fComponents.end())
    fComponents.push_back(glyph);
}

void SubstitutionLog::EndLigature() {
  Repair();
  std::vector<int32_t> parts;
  // The pending components are taken out first, so the early return below also leaves nothing for
  // the next ligature.
  parts.swap(fComponents);
  fLigatureCount = 0;
  // Glyphs may have been deleted since the components were recorded, so the indices are checked
  // again.
  parts.erase(std::remove_if(parts.begin(), parts.end(), [this](int32_t g) { return g >= fOutput; }), parts.end());
  if (parts.size() < 2 || fInput == 0) return;
  std::sort(parts.begin(), parts.end());
  int32_t lo = fInput, hi = 0;
  for (int32_t g : parts) {
    lo = std::min<int32_t>(lo, fSubs[g]);
    hi = std::max(hi, ClusterEnd(fSubs[g]));
  }
  // The first component stays as the ligature glyph. Erasing from the last one down keeps the
  // remaining indices valid.
  for (size_t i = parts.size(); i-- > 1;) fSubs.erase(fSubs.begin() + parts[i]);
  fOutput -= static_cast<int32_t>(parts.size()) - 1;
  Invalidate();
  // The merged range also covers characters between the components. With four glyphs for four
  // characters and components 1 and 3, glyph 3 goes and characters 1 to 3 become one cluster;
  // glyph 2, left standing between them, then names base 1 too.
  MergeCharacters(lo, hi);
}

void SubstitutionLog::RecordMultiple(int32_t glyph, int32_t count) {
  Repair();
  if (glyph < 0 || glyph >= fOutput || count < 2) return;
  // The total stops at 65536 glyphs; at that limit count becomes 1 and nothing is inserted.
  count = std::min(count, kMaxCount - fOutput + 1);
  // The copies follow the original and name the same cluster: glyphs 0,1 with glyph 0 turned into
  // three become 0,0,0,1.
  fSubs.insert(fSubs.begin() + glyph + 1, static_cast<size_t>(count - 1), fSubs[glyph]);
  fOutput += count - 1;
  Invalidate();
}

void SubstitutionLog::RecordMove(int32_t from, int32_t count, int32_t to) {
  Repair();
  from = std::clamp(from, 0, fOutput);
  count = std::clamp(count, 0, fOutput - from);
  if (count == 0) return;
  std::vector<uint16_t> moved(fSubs.begin() + from, fSubs.begin() + from + count);
  // The target index counts the glyphs left after the removal: moving one glyph from 0 to 2 in
  // 0,1,2,3 gives 1,2,0,3. Clusters are untouched, so the glyphs of one cluster may end up apart.
  fSubs.erase(fSubs.begin() + from, fSubs.begin() + from + count);
  to = std::clamp(to, 0, static_cast<int32_t>(fSubs.size()));
  fSubs.insert(fSubs.begin() + to, moved.begin(), moved.end());
  Invalidate();
}

// The two tables are copied repaired and the derived ones are rebuilt on demand. A ligature
// pending in this log is dropped.
void SubstitutionLog::Copy(const SubstitutionLog& other) {
  if (&other == this) return;
  other.Repair();
  fInput = other.fInput;
  fOutput = other.fOutput;
  fSubs = other.fSubs;
  fClusters = other.fClusters;
  fComponents.clear();
  fLigatureCount = 0;
  Invalidate();
}

void SubstitutionLog::Catenate(const SubstitutionLog& other) {
  Repair();
  other.Repair();
  // The appended part is cut so that neither count passes 65536, which also keeps the shifted
  // cluster entries within 16 bits.
  const int32_t input = std::min(other.fInput, kMaxCount - fInput);
  const int32_t output = std::min(other.fOutput, kMaxCount - fOutput);
  const int32_t shift = fInput;
  for (int32_t c = 0; c < input; ++c) fClusters.push_back(static_cast<uint16_t>(other.fClusters[c] + shift));
  // A glyph whose character was cut off, or that had no characters at all, now names a position
  // past the input. The next Repair moves it to the last character's cluster.
  for (int32_t g = 0; g < output; ++g)
    fSubs.push_back(static_cast<uint16_t>(std::min(other.fSubs[g] + shift, kMaxCount - 1)));
  fInput += input;
  fOutput += output;
  Invalidate();
}

void SubstitutionLog::Extract(SubstitutionLog& into, int32_t start, int32_t end) const {
  Repair();
  start = std::clamp(start, 0, fInput);
  end = std::clamp(end, start, fInput);
  // The results are gathered in local vectors before anything is stored, so the target may be this
  // same log.
  std::vector<uint16_t> clusters, subs;
  // A cluster cut by the start begins anew at 0: clusters 0,0,0,3 extracted from 1 to 4 become
  // 0,0,2.
  for (int32_t c = start; c < end; ++c)
    clusters.push_back(static_cast<uint16_t>(std::max<int32_t>(fClusters[c], start) - start));
  // A glyph is kept when its cluster overlaps the range at all, so extracting both sides of a cut
  // cluster gives its glyphs to each side.
  for (int32_t g = 0; g < fOutput; ++g) {
    const int32_t base = fSubs[g];
    if (base < end && ClusterEnd(base) > start) subs.push_back(static_cast<uint16_t>(std::max(base, start) - start));
  }
  into.fInput = end - start;
  into.fOutput = static_cast<int32_t>(subs.size());
  into.fClusters = std::move(clusters);
  into.fSubs = std::move(subs);
  into.fComponents.clear();
  into.fLigatureCount = 0;
  into.Invalidate();
}

int32_t SubstitutionLog::ToClusterBase(int32_t character) const {
  Repair();
  if (fInput == 0) return 0;
  return fClusters[std::clamp(character, 0, fInput - 1)];
}

void SubstitutionLog::GetCluster(int32_t character, int32_t& base, int32_t& length) const {
  Repair();
  if (fInput == 0) {
    base = 0;
    length = 0;
    return;
  }
  base = fClusters[std::clamp(character, 0, fInput - 1)];
  length = fLength[base];
}

void SubstitutionLog::InputToOutput(int32_t character, int32_t percent, int32_t& glyph, int32_t& glyphPercent) const {
  Repair();
  glyph = 0;
  glyphPercent = 0;
  if (fInput == 0 || fOutput == 0) return;
  character = std::clamp(character, 0, fInput - 1);
  percent = ClampPercent(percent);
  const int32_t base = fClusters[character];
  const int32_t length = fLength[base];
  const int32_t glyphs = GlyphsOf(base);
  if (glyphs == 0) {
    // A cluster without glyphs (only stored tables make one): the first
    // glyph of a later cluster, else the end of the last glyph.
    for (int32_t g = 0; g < fOutput; ++g)
      if (fSubs[g] > base) {
        glyph = g;
        return;
      }
    glyph = fOutput - 1;
    glyphPercent = 100;
    return;
  }
  // The position inside the cluster is spread evenly over its glyphs. For two characters and three
  // glyphs, the start of the second character gives 300; divided by 200 that is glyph 1 of the
  // cluster, with 100 left over, which is 50 percent. The products can pass 32 bits, hence the
  // wider type.
  const int64_t total = (static_cast<int64_t>(character - base) * 100 + percent) * glyphs;
  int32_t k = static_cast<int32_t>(total / (static_cast<int64_t>(length) * 100));
  int32_t rest = static_cast<int32_t>(total % (static_cast<int64_t>(length) * 100) / length);
  // The end of the last character falls exactly one glyph too far, so it is reported as 100
  // percent of the last glyph.
  if (k >= glyphs) {
    k = glyphs - 1;
    rest = 100;
  }
  glyph = GlyphOf(base, k);
  glyphPercent = rest;
}

void SubstitutionLog::OutputToInput(int32_t glyph, int32_t percent, int32_t& character,
                                    int32_t& characterPercent) const {
  Repair();
  character = 0;
  characterPercent = 0;
  if (fInput == 0 || fOutput == 0) return;
  glyph = std::clamp(glyph, 0, fOutput - 1);
  percent = ClampPercent(percent);
  const int32_t base = fSubs[glyph];
  const int32_t length = fLength[base];
  const int32_t glyphs = GlyphsOf(base);
  // The mirror of InputToOutput. Halfway through a single glyph of three characters gives 150,
  // which is the second character at 50 percent. No empty case is needed, since a glyph's cluster
  // holds at least that glyph and one character.
  const int64_t total = (static_cast<int64_t>(fRank[glyph]) * 100 + percent) * length;
  int32_t k = static_cast<int32_t>(total / (static_cast<int64_t>(glyphs) * 100));
  int32_t rest = static_cast<int32_t>(total % (static_cast<int64_t>(glyphs) * 100) / glyphs);
  if (k >= length) {
    k = length - 1;
    rest = 100;
  }
  character = base + k;
  characterPercent = rest;
}

namespace {

// Maximal runs of marked positions, with the given ends' percentages where
// a run begins or ends at them.
void CollectRuns(const std::vector<bool>& marked, int32_t firstEnd, int32_t firstPercent, int32_t lastEnd,
                 int32_t lastPercent, SubstitutionLog::RangeList& out) {
  const int32_t n = static_cast<int32_t>(marked.size());
  for (int32_t i = 0; i < n;) {
    if (!marked[i]) {
      ++i;
      continue;
    }
    int32_t j = i;
    while (j + 1 < n && marked[j + 1]) ++j;
    // Marks 1,1,0,1 with ends 0 at 25 percent and 3 at 50 percent give 0 at 25 to 1 at 100, and 3
    // at 0 to 3 at 50. An end that falls inside a run is ignored.
    out.push_back({i, i == firstEnd ? firstPercent : 0, j, j == lastEnd ? lastPercent : 100});
    i = j + 1;
  }
}

}  // namespace

void SubstitutionLog::InputToOutputRanges(const Range& characters, RangeList& glyphs) const {
  Repair();
  glyphs.clear();
  if (fInput == 0 || fOutput == 0) return;
  const int32_t first = std::clamp(characters.start, 0, fInput - 1);
  // A range whose end lies before its start shrinks to its first character.
  const int32_t last = std::clamp(characters.end, first, fInput - 1);
  std::vector<bool> marked(static_cast<size_t>(fOutput), false);
  // The walk goes from base to base and marks whole clusters, even where the range covers only
  // part of one. Reordered glyphs can leave gaps, which become separate runs.
  for (int32_t base = fClusters[first]; base <= last; base = ClusterEnd(base))
    for (int32_t k = 0; k < GlyphsOf(base); ++k) marked[GlyphOf(base, k)] = true;
  int32_t g0, p0, g1, p1;
  InputToOutput(first, characters.startPercent, g0, p0);
  InputToOutput(last, characters.endPercent, g1, p1);
  CollectRuns(marked, g0, p0, g1, p1, glyphs);
}

void SubstitutionLog::OutputToInputRanges(const Range& glyphs, RangeList& characters) const {
  Repair();
  characters.clear();
  if (fInput == 0 || fOutput == 0) return;
  const int32_t first = std::clamp(glyphs.start, 0, fOutput - 1);
  const int32_t last = std::clamp(glyphs.end, first, fOutput - 1);
  std::vector<bool> marked(static_cast<size_t>(fInput), false);
  // Several glyphs may mark the same characters; the marks make that harmless and put the runs in
  // text order.
  for (int32_t g = first; g <= last; ++g)
    for (int32_t c = fSubs[g]; c < ClusterEnd(fSubs[g]); ++c) marked[c] = true;
  int32_t c0, p0, c1, p1;
  OutputToInput(first, glyphs.startPercent, c0, p0);
  OutputToInput(last, glyphs.endPercent, c1, p1);
  CollectRuns(marked, c0, p0, c1, p1, characters);
}

// An array of this many elements has room for the values both before and after Replay rewrites it
// in place.
int32_t SubstitutionLog::MaxExtent() const { return std::max(fInput, fOutput); }

namespace {

template <class E>
void ReplayValues(const std::vector<uint16_t>& subs, const std::vector<int32_t>& rank,
                  const std::vector<int32_t>& length, E* values, int32_t count) {
  // The result is built apart, because a glyph may need a character's value that an earlier
  // glyph's slot would already have overwritten.
  std::vector<E> out(subs.size());
  for (size_t g = 0; g < subs.size(); ++g) {
    const int32_t base = subs[g];
    // The glyphs of a cluster take its characters' values in turn, and surplus glyphs repeat the
    // last: values 7,9 over three glyphs give 7,9,9. A ligature keeps its first character's value.
    const int32_t c = base + std::min(rank[g], length[base] - 1);
    out[g] = c < count ? values[c] : E{};
  }
  std::copy(out.begin(), out.end(), values);
}

template <class E>
void ReplayLengths(const std::vector<uint16_t>& subs, int32_t input, E* lengths, int32_t runCount) {
  // The extra element gives glyphs a place to count when there are no characters and they all name
  // 0.
  std::vector<int32_t> perBase(static_cast<size_t>(input) + 1, 0);
  for (uint16_t sub : subs) ++perBase[sub];
  int32_t pos = 0;
  for (int32_t r = 0; r < runCount; ++r) {
    const int32_t len = std::max<int32_t>(0, static_cast<int32_t>(lengths[r]));
    const int32_t end = std::min(input, pos + len);
    int32_t glyphs = 0;
    // A cluster's glyphs count for the run that holds its base. With clusters 0,1,1,3,4, one glyph
    // each, and runs of 2 and 3 characters, the new lengths are 2 and 2.
    for (int32_t c = std::min(pos, input); c < end; ++c) glyphs += perBase[c];
    lengths[r] = static_cast<E>(glyphs);
    pos = std::min(input, pos + len);
  }
}

}  // namespace

// The array is rewritten in place and must have room for the output count, which can exceed count.
// Characters beyond count supply zeros. A null array or an element size other than 2 or 4 changes
// nothing and returns count as it came.
int32_t SubstitutionLog::Replay(const void*, void* values, int32_t count, int32_t elementSize) const {
  Repair();
  if (!values || (elementSize != 2 && elementSize != 4)) return count;
  count = std::clamp(count, 0, fInput);
  if (fInput == 0) {
    std::memset(values, 0, static_cast<size_t>(fOutput) * elementSize);
    return fOutput;
  }
  if (elementSize == 2)
    ReplayValues(fSubs, fRank, fLength, static_cast<uint16_t*>(values), count);
  else
    ReplayValues(fSubs, fRank, fLength, static_cast<uint32_t*>(values), count);
  return fOutput;
}

int32_t SubstitutionLog::ReplayRunLengths(const void*, void* lengths, int32_t runCount, int32_t elementSize) const {
  Repair();
  if (!lengths || runCount <= 0) return 0;
  if (elementSize == 2)
    ReplayLengths(fSubs, fInput, static_cast<int16_t*>(lengths), runCount);
  else if (elementSize == 4)
    ReplayLengths(fSubs, fInput, static_cast<int32_t*>(lengths), runCount);
  return runCount;
}

void SubstitutionLog::BuildFromClusters(const uint32_t* clusters, int32_t glyphCount, int32_t characterCount,
                                        uint32_t firstCluster) {
  fInput = ClampCount(characterCount);
  fOutput = clusters ? ClampCount(glyphCount) : 0;
  fClusters.assign(static_cast<size_t>(fInput), 0);
  std::vector<bool> isBase(static_cast<size_t>(fInput), false);
  // Character 0 is a base even when no glyph names it, because the last loop copies from the entry
  // before.
  if (fInput > 0) isBase[0] = true;
  fSubs.assign(static_cast<size_t>(fOutput), 0);
  for (int32_t g = 0; g < fOutput; ++g) {
    // Values are taken relative to firstCluster; those below it go to character 0 and those past
    // the text to the last character.
    const uint32_t value = clusters[g] >= firstCluster ? clusters[g] - firstCluster : 0;
    const int32_t c = fInput > 0 ? static_cast<int32_t>(std::min<uint32_t>(value, fInput - 1)) : 0;
    fSubs[g] = static_cast<uint16_t>(c);
    if (fInput > 0) isBase[c] = true;
  }
  // Bases are collected from all glyphs first, so right-to-left output with falling values works
  // too. Five characters with firstCluster 10 and values 10,11,14 give clusters 0,1,1,1,4.
  for (int32_t c = 0; c < fInput; ++c) fClusters[c] = static_cast<uint16_t>(isBase[c] ? c : fClusters[c - 1]);
  fComponents.clear();
  fLigatureCount = 0;
  Invalidate();
}

void SubstitutionLog::BuildFromHarfBuzz(hb_buffer_t* buffer, int32_t characterCount, uint32_t firstCluster) {
  unsigned int length = 0;
  const hb_glyph_info_t* infos = buffer ? hb_buffer_get_glyph_infos(buffer, &length) : nullptr;
  std::vector<uint32_t> clusters;
  // The cluster values sit inside HarfBuzz's glyph records, so they are copied into a plain array.
  // A null buffer yields no glyphs, but the characters still get their table.
  for (unsigned int i = 0; i < length; ++i) clusters.push_back(infos[i].cluster);
  BuildFromClusters(clusters.data(), static_cast<int32_t>(clusters.size()), characterCount, firstCluster);
}
