/*
 * Maps character positions to glyph positions and back while substitutions are recorded. There are
 * two representations, and usesLog picks one: a list of translations sorted by character index,
 * walked with a running correction, or a substitution log that answers by itself. The log may lag
 * behind the plain fields; logDirty marks this, and Sync rebuilds the log before it is used. For
 * streaming, PrepareToStream moves the log into the fields, Stream exchanges them and AfterStream
 * restores the log.
 */
#include "TXKInputOutputMapping.h"

#include <algorithm>
#include <cmath>

namespace TXK {

namespace {

// Percentages of the log, rounded half away from zero.
std::int32_t ToPercent(Real fraction) { return static_cast<std::int32_t>(std::lround(fraction * 100.0)); }

GlyphPosition FromLog(std::int32_t glyph, std::int32_t percent) {
  return GlyphPosition{glyph, static_cast<Real>(percent) / 100.0f};
}

// The log's tables hold 16-bit signed positions.
std::int32_t As16(std::int32_t value) { return static_cast<std::int16_t>(value); }

}  // namespace

void HiddenGlyph::Stream(TXK::Stream& stream) {
  stream.StreamInteger(&glyphIndex, StreamKey{"GlyphIndex", 0, 2});
  stream.StreamCharacter(&character, StreamKey{"Character", 1, 2});
}

void InputOutputMapping::CharacterTranslation::Stream(TXK::Stream& stream) {
  stream.StreamInteger(&translation, StreamKey{"Translation", 0, 2});
  stream.StreamInteger(&index, StreamKey{"Index", 1, 2});
  stream.StreamInteger(&count, StreamKey{"Count", 2, 2});
}

InputOutputMapping::InputOutputMapping(const InputOutputMapping& other) : TXKAlloc::Object(), MStreamable() {
  Assign(other);
}

InputOutputMapping& InputOutputMapping::operator=(const InputOutputMapping& other) {
  if (this != &other) Assign(other);
  return *this;
}

void InputOutputMapping::Assign(const InputOutputMapping& other) {
  // The source is synced first, so the copied log is current and logDirty can be cleared. The
  // substitutions and clusters tables are not copied; PrepareToStream fills them from the log when
  // they are needed.
  other.Sync();
  log.Copy(other.log);
  usesLog = other.usesLog;
  logDirty = false;
  characterCount = other.characterCount;
  glyphCount = other.glyphCount;
  translations = other.translations;
}

void InputOutputMapping::AddCharacters(std::int32_t n) {
  if (usesLog) {
    // A pending rebuild sets the log's input count from characterCount, so it must happen before
    // the increase or it would undo it. In log mode the field itself is not raised; CharacterCount
    // asks the log.
    Sync();
    log.SetInputCount(log.GetInputCount() + n);
  } else {
    characterCount += n;
  }
}

void InputOutputMapping::AddGlyphs(std::int32_t n) {
  if (usesLog) {
    Sync();
    log.SetOutputCount(log.GetOutputCount() + n);
  } else {
    glyphCount += n;
  }
}

std::int32_t InputOutputMapping::CharacterCount() const {
  if (usesLog) {
    Sync();
    return log.GetInputCount();
  }
  return characterCount;
}

std::int32_t InputOutputMapping::GlyphCount() const {
  if (usesLog) {
    Sync();
    return log.GetOutputCount();
  }
  // Derived from the characters and translations, not from the glyphCount field. Ten characters
  // with a ligature of 3, a delete and a multiple of 2 give 10 - 2 - 1 + 1 = 8 glyphs.
  std::int32_t glyphs = characterCount;
  for (std::int32_t i = 0; i < translations.Length(); ++i) {
    const CharacterTranslation& t = translations[i];
    if (t.translation == kDelete)
      --glyphs;
    else if (t.translation == kLigature)
      glyphs += 1 - t.count;
    else if (t.translation == kMultiple)
      glyphs += t.count - 1;
  }
  return glyphs;
}

void InputOutputMapping::Sync() const {
  if (!usesLog || !logDirty) return;
  log.SetInputCount(characterCount);
  // The stored tables are taken when they have substitutions or when there are no translations to
  // replay. A glyphCount of 0 then stands for one glyph per character. Otherwise the log is built
  // by replaying the translations.
  if (translations.Length() == 0 || substitutions.Length() > 0) {
    log.SetOutputCount(glyphCount != 0 ? glyphCount : characterCount);
    log.ResizeSubs(substitutions.Length());
    uint16_t* subs = log.GetSubs();
    for (std::int32_t i = 0; i < log.SubsLength(); ++i) subs[i] = static_cast<uint16_t>(substitutions[i]);
    log.ResizeClusters(clusters.Length());
    uint16_t* cl = log.GetClusters();
    for (std::int32_t i = 0; i < log.ClustersLength(); ++i) cl[i] = static_cast<uint16_t>(clusters[i]);
  } else {
    log.ResizeSubs(0);
    log.ResizeClusters(0);
    log.SetOutputCount(characterCount);
    // Translations hold character indexes, but the log wants places in the run as already changed,
    // so shift carries the change so far. After a delete at 2 (shift -1) and a ligature of 3 at 5
    // (recorded from 4, shift -3), a translation at 9 is recorded at 6. This needs ascending
    // order.
    std::int32_t shift = 0;
    for (std::int32_t i = 0; i < translations.Length(); ++i) {
      const CharacterTranslation& t = translations[i];
      if (t.translation == kDelete) {
        log.RecordDelete(shift + t.index);
        --shift;
      } else if (t.translation == kLigature) {
        log.StartLigature(t.count);
        for (std::int32_t j = 0; j < t.count; ++j) log.LigatureComponent(t.index + shift + j);
        log.EndLigature();
        shift += 1 - t.count;
      } else if (t.translation == kMultiple) {
        log.RecordMultiple(shift + t.index, t.count);
        shift += t.count - 1;
      }
    }
  }
  glyphCount = log.GetOutputCount();
  logDirty = false;
}

namespace {

// The translations are sorted by character index, so a character's place is
// found by halving rather than by walking a long run's list.
using Translation = InputOutputMapping::CharacterTranslation;

// With translations at 2, 5, 5 and 9, asking for 5 gives the second entry here and the last one
// from FirstAfter. When there is no such entry both give the end pointer, which must not be read.
const Translation* FirstAtOrAfter(const Array<Translation>& list, std::int32_t index) {
  return std::lower_bound(list.Elements(), list.Elements() + list.Length(), index,
                          [](const Translation& t, std::int32_t i) { return t.index < i; });
}

const Translation* FirstAfter(const Array<Translation>& list, std::int32_t index) {
  return std::upper_bound(list.Elements(), list.Elements() + list.Length(), index,
                          [](std::int32_t i, const Translation& t) { return i < t.index; });
}

// The translations of one character, read in one pass: the first
// ligature and the first multiple among them, and the place after them all,
// where a new one of the character goes.
struct CharacterTranslations {
  std::int32_t ligature = -1;
  std::int32_t multiple = -1;
  std::int32_t after = 0;
};

// A place stays -1 when the character has no translation of that kind. Deletes are stepped over
// but counted in after, so a new entry goes behind them.
CharacterTranslations TranslationsOf(const Array<Translation>& list, std::int32_t index) {
  CharacterTranslations found;
  const Translation* first = list.Elements();
  const Translation* end = first + list.Length();
  const Translation* t = FirstAtOrAfter(list, index);
  for (; t != end && t->index == index; ++t) {
    const std::int32_t at = static_cast<std::int32_t>(t - first);
    if (t->translation == InputOutputMapping::kLigature && found.ligature < 0)
      found.ligature = at;
    else if (t->translation == InputOutputMapping::kMultiple && found.multiple < 0)
      found.multiple = at;
  }
  found.after = static_cast<std::int32_t>(t - first);
  return found;
}

}  // namespace

std::int32_t InputOutputMapping::FindTranslation(std::int32_t index, std::int32_t kind) const {
  const Translation* end = translations.Elements() + translations.Length();
  for (const Translation* t = FirstAtOrAfter(translations, index); t != end && t->index == index; ++t)
    if (t->translation == kind) return static_cast<std::int32_t>(t - translations.Elements());
  return -1;
}

// Keeps the list sorted by character index, which the binary searches and the loops that stop
// early depend on.
void InputOutputMapping::InsertInOrder(const CharacterTranslation& t) {
  // After every translation of the same character or an earlier one.
  translations.Insert(static_cast<std::int32_t>(FirstAfter(translations, t.index) - translations.Elements()), t);
}

// A ligature of n over a multiple of m changes the glyph count by m - n:
// the two cancel when m equals n, and a multiple of m - n + 1 or a ligature
// of n - m + 1 remains otherwise (likewise for a multiple over a ligature).
void InputOutputMapping::RecordLigature(std::int32_t index, std::int32_t n) {
  if (usesLog) {
    Sync();
    log.StartLigature(n);
    for (std::int32_t j = 0; j < n; ++j) log.LigatureComponent(index + j);
    log.EndLigature();
    return;
  }
  if (n <= 1) return;
  const CharacterTranslations found = TranslationsOf(translations, index);
  if (found.ligature >= 0) {
    // The glyph already stands for several characters, so only the further ones are added: a
    // ligature of 2 over one of 3 makes a ligature of 4.
    translations[found.ligature].count += n - 1;
    return;
  }
  if (found.multiple >= 0) {
    CharacterTranslation& t = translations[found.multiple];
    // A ligature of 3 over a multiple of 5 leaves 5 - 2 = 3, still a multiple. A ligature of 4
    // over a multiple of 2 leaves -1, which becomes a ligature of 2 + 1 = 3. A count of 1 changes
    // nothing, so the entry is removed.
    t.count -= n - 1;
    if (t.count == 1)
      translations.RemoveRange(found.multiple, found.multiple + 1);
    else if (t.count < 1)
      t = CharacterTranslation(kLigature, index, 2 - t.count);
    return;
  }
  translations.Insert(found.after, CharacterTranslation(kLigature, index, n));
}

void InputOutputMapping::RecordMultiple(std::int32_t index, std::int32_t n) {
  if (usesLog) {
    Sync();
    log.RecordMultiple(index, n);
    return;
  }
  if (n <= 1) return;
  const CharacterTranslations found = TranslationsOf(translations, index);
  if (found.multiple >= 0) {
    translations[found.multiple].count += n - 1;
    return;
  }
  if (found.ligature >= 0) {
    CharacterTranslation& t = translations[found.ligature];
    // The mirror of RecordLigature: a multiple of 2 over a ligature of 3 leaves a ligature of 2,
    // and a multiple of 4 over a ligature of 2 leaves -1, which becomes a multiple of 3.
    t.count -= n - 1;
    if (t.count == 1)
      translations.RemoveRange(found.ligature, found.ligature + 1);
    else if (t.count < 1)
      t = CharacterTranslation(kMultiple, index, 2 - t.count);
    return;
  }
  translations.Insert(found.after, CharacterTranslation(kMultiple, index, n));
}

void InputOutputMapping::RecordDelete(std::int32_t index) {
  if (usesLog) {
    Sync();
    log.RecordDelete(index);
    return;
  }
  InsertInOrder(CharacterTranslation(kDelete, index, 1));
}

void InputOutputMapping::RecordMove(std::int32_t a, std::int32_t b, std::int32_t c) {
  // The translation list cannot express a move, so without a log the call has no effect.
  if (!usesLog) return;
  Sync();
  log.RecordMove(a, b, c);
}

void InputOutputMapping::Catenate(const InputOutputMapping& other) {
  // This mapping's mode decides which half of the other one is read, so both are expected to be in
  // the same mode.
  if (usesLog) {
    Sync();
    other.Sync();
    log.Catenate(other.log);
    glyphCount = log.GetOutputCount();
    return;
  }
  // Taken before characterCount grows. With 10 characters here, the other's translation at 2 lands
  // at 12, behind this mapping's own, and the list stays sorted.
  const std::int32_t shift = characterCount;
  for (std::int32_t i = 0; i < other.translations.Length(); ++i) {
    CharacterTranslation t = other.translations[i];
    t.index += shift;
    translations.Append(t);
  }
  characterCount += other.characterCount;
}

void InputOutputMapping::Extract(InputOutputMapping& into, std::int32_t start, std::int32_t end, bool inclusive) const {
  // The target is emptied before this mapping is read, so it must be a different object.
  into = InputOutputMapping();
  into.usesLog = usesLog;
  if (usesLog) {
    Sync();
    log.Extract(into.log, start, inclusive ? end + 1 : end);
    into.characterCount = into.log.GetInputCount();
    into.glyphCount = into.log.GetOutputCount();
    return;
  }
  into.characterCount = end - start;
  for (std::int32_t i = 0; i < translations.Length(); ++i) {
    const CharacterTranslation& t = translations[i];
    // With inclusive set, a translation standing at end itself is kept as well, while the
    // character count stays end - start. Extracting 5 to 10 moves a translation at 7 to 2.
    if (t.index >= start && (t.index < end || (inclusive && t.index == end))) {
      CharacterTranslation moved = t;
      moved.index -= start;
      into.translations.Append(moved);
    }
  }
}

namespace {

// The log's answer, out of line: the walk of the translations below, asked
// for many times a line, then needs no frame of its own.
[[gnu::noinline]] GlyphPosition LogInputToOutput(const InputOutputMapping& mapping, std::int32_t position,
                                                 std::int32_t edge, std::int32_t base) {
  const SubstitutionLog& log = mapping.Log();
  std::int32_t character, percent;
  // An edge other than 1 means the end of the character before: position 5 becomes character 4 at
  // 100 percent. Position 0 has no character before it and is read as a leading edge.
  if (edge != 1 && position != 0) {
    character = As16(position - 1) - base;
    percent = 100;
  } else {
    character = position - base;
    percent = 0;
  }
  character = log.ToClusterBase(character);
  std::int32_t glyph = 0, glyphPercent = 0;
  log.InputToOutput(character, percent, glyph, glyphPercent);
  return FromLog(glyph, glyphPercent);
}

}  // namespace

GlyphPosition InputOutputMapping::InputToOutput(std::int32_t position, std::int32_t edge, std::int32_t base) const {
  if (usesLog) return LogInputToOutput(*this, position, edge, base);
  const std::int32_t d = position - base;
  // Starts as if each character had one glyph: the leading edge at 5 is glyph 5 at 0, the trailing
  // edge is glyph 4 at 1. The loop then corrects this for the translations before the position.
  GlyphPosition out = (edge == 1 || position == base) ? GlyphPosition{d, 0} : GlyphPosition{d - 1, 1.0f};
  for (std::int32_t i = 0; i < translations.Length(); ++i) {
    const CharacterTranslation& t = translations[i];
    if (t.index >= d) {
      // A deleted character has no glyph to start on, so its leading edge becomes the end of the
      // glyph before: a delete at 3 turns glyph 3 at 0 into glyph 2 at 1. The first character has
      // none before it and is left alone.
      if (edge == 1 && t.translation == kDelete && t.index == d && d > 0) {
        out.fraction = 1.0f;
        out.index -= 1;
      }
      break;
    }
    if (t.translation == kDelete) {
      out.index -= 1;
    } else if (t.translation == kLigature) {
      const std::int32_t n = t.count;
      if (d < t.index || d > t.index + n - 1) {
        out.index -= n - 1;
      } else {
        // Inside a ligature both edges must meet at one place, so a trailing edge is first
        // rewritten as the start of the next glyph. For a ligature of 3 at 4, position 5 gives
        // glyph 4 at 1/3 from either edge.
        if (RealsClose(out.fraction, 1.0f)) {
          out.fraction = 0;
          out.index += 1;
        }
        if (RealsClose(out.fraction, 0)) {
          out.index += t.index - d;
          out.fraction = static_cast<Real>(d - t.index) / static_cast<Real>(n);
        }
      }
    } else if (t.translation == kMultiple) {
      out.index += t.count - 1;
    }
  }
  // When the characters before the position are deleted, a trailing edge can fall before the first
  // glyph; it is moved to the start.
  if (out.index == -1 && RealsClose(out.fraction, 1.0f)) out = GlyphPosition{0, 0};
  return out;
}

InputOutputMapping::CharacterEdge InputOutputMapping::OutputToInput(const GlyphPosition& glyph,
                                                                    std::int32_t base) const {
  if (usesLog) {
    Sync();
    std::int32_t character = 0, percent = 0, clusterBase = 0, length = 0;
    log.OutputToInput(glyph.index, ToPercent(glyph.fraction), character, percent);
    log.GetCluster(character, clusterBase, length);
    // In a cluster of several characters the first 66 percent are stretched to 100, which moves
    // the switch of edges forward: 32 becomes 48 and stays leading, 33 becomes 50 and is trailing.
    if (length >= 2)
      percent = percent > 66 ? (3 * length - 3) * (percent - 66) + 100 : std::min(100, percent * 100 / 66);
    if (percent > 49) return CharacterEdge{base + character + 1, -1};
    return CharacterEdge{base + character, 1};
  }
  if (GlyphCount() == 0) return CharacterEdge{0, 1};
  CharacterEdge out =
      glyph.fraction < 0.5f - kRealTolerance ? CharacterEdge{glyph.index, 1} : CharacterEdge{glyph.index + 1, -1};
  std::int32_t& f = out.position;
  // f changes as the loop runs, so each comparison uses the position corrected so far. With a
  // ligature of 3 at 4, glyph 4 at 0.9 starts as position 5 and becomes 7, the end of the
  // ligature; at 0.1 it stays 4, since the ligature does not begin before it.
  for (std::int32_t i = 0; i < translations.Length() && f >= translations[i].index; ++i) {
    const CharacterTranslation& t = translations[i];
    if (t.translation == kDelete) {
      f += 1;
    } else if (t.translation == kLigature) {
      if (t.index < f) f += t.count - 1;
    } else if (t.translation == kMultiple) {
      // Inside the multiple a trailing edge still belongs to its character.
      if (t.index < f) f = f <= t.index + t.count - 1 ? t.index + (out.edge == 1 ? 0 : 1) : f - t.count + 1;
    }
  }
  out.position += base;
  return out;
}

void InputOutputMapping::LogRanges(std::int32_t start, std::int32_t end, std::int32_t base, bool toClusterBases,
                                   SubstitutionLog::RangeList& out) const {
  // The log wants the last character itself at 100 percent, not an exclusive end: 5 to 8 with base
  // 0 becomes characters 5 to 7. The caller must have synced the log.
  SubstitutionLog::Range range{start - base, 0, end - base - 1, 100};
  if (toClusterBases) {
    range.start = log.ToClusterBase(range.start);
    // An end on its cluster's last character keeps it: that character's
    // trailing edge is the cluster's end, while the trailing edge of the
    // cluster's base lies inside a cluster of several characters and glyphs
    // (a final "दी" lost its vowel sign when no character followed).
    std::int32_t clusterBase = 0, clusterLength = 0;
    log.GetCluster(range.end, clusterBase, clusterLength);
    if (range.end != clusterBase + clusterLength - 1) range.end = clusterBase;
  }
  log.InputToOutputRanges(range, out);
}

std::pair<GlyphPosition, GlyphPosition> InputOutputMapping::InputRangeToOutput(std::int32_t start, std::int32_t end,
                                                                               std::int32_t base) const {
  if (usesLog) {
    Sync();
    SubstitutionLog::RangeList ranges;
    LogRanges(start, end, base, true, ranges);
    // Without any range both ends fall on the glyph place where start begins.
    if (ranges.empty()) {
      std::int32_t glyph = 0, percent = 0;
      log.InputToOutput(log.ToClusterBase(start - base), 0, glyph, percent);
      return {FromLog(glyph, percent), FromLog(glyph, percent)};
    }
    // One span from the first range's start to the last one's end, so glyphs lying between
    // separate ranges are covered too. InputRangeToOutputRanges keeps the ranges apart.
    return {FromLog(ranges.front().start, ranges.front().startPercent),
            FromLog(ranges.back().end, ranges.back().endPercent)};
  }
  const GlyphPosition first = InputToOutput(start, 1, base);
  // An empty range must not use the trailing edge for its end: at position 3 that could be glyph 2
  // at 1, before its own start at glyph 3.
  return {first, end == start ? first : InputToOutput(end, -1, base)};
}

std::vector<std::pair<GlyphPosition, GlyphPosition>> InputOutputMapping::InputRangeToOutputRanges(
    std::int32_t start, std::int32_t end, std::int32_t base, bool toClusterBases) const {
  if (usesLog) {
    Sync();
    SubstitutionLog::RangeList ranges;
    LogRanges(start, end, base, toClusterBases, ranges);
    std::vector<std::pair<GlyphPosition, GlyphPosition>> out;
    for (const auto& r : ranges) out.emplace_back(FromLog(r.start, r.startPercent), FromLog(r.end, r.endPercent));
    return out;
  }
  return {InputRangeToOutput(start, end, base)};
}

std::pair<std::int32_t, std::int32_t> InputOutputMapping::OutputRangeToInput(const GlyphPosition& start,
                                                                             const GlyphPosition& end,
                                                                             std::int32_t base) const {
  if (usesLog) {
    Sync();
    SubstitutionLog::RangeList ranges;
    log.OutputToInputRanges({start.index, ToPercent(start.fraction), end.index, ToPercent(end.fraction)}, ranges);
    // The returned end is exclusive, so an end percent above 0 takes in its character: 7 at 100
    // percent gives 8, 7 at 0 gives 7. Without ranges the two ends are mapped one by one below.
    if (!ranges.empty())
      return {base + ranges.front().start, base + ranges.back().end + (ranges.back().endPercent > 0 ? 1 : 0)};
  }
  const std::int32_t first = OutputToInput(start, base).position;
  return {first, end == start ? first : OutputToInput(end, base).position};
}

std::vector<std::pair<std::int32_t, std::int32_t>> InputOutputMapping::OutputRangeToInputRanges(
    const GlyphPosition& start, const GlyphPosition& end, std::int32_t base) const {
  if (usesLog) {
    Sync();
    SubstitutionLog::RangeList ranges;
    log.OutputToInputRanges({start.index, ToPercent(start.fraction), end.index, ToPercent(end.fraction)}, ranges);
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (const auto& r : ranges) out.emplace_back(base + r.start, base + r.end + (r.endPercent > 0 ? 1 : 0));
    if (!out.empty()) return out;
  }
  return {OutputRangeToInput(start, end, base)};
}

bool InputOutputMapping::IsGlyphBoundary(const CharacterEdge& position, std::int32_t base) const {
  if (usesLog) return InputToOutput(position.position, position.edge, base).IsOnBoundary();
  const std::int32_t d = position.position - base;
  // Either edge starts on its glyph's boundary, and only the ligatures over
  // the character move it inside one: InputToOutput's fraction without its
  // glyph index (a trailing edge's end of the glyph before becomes the
  // ligature's start at the first of them). The walk goes on over the
  // character's own translations: a deleted character makes no boundary.
  const CharacterTranslation* t = translations.Elements();
  const CharacterTranslation* const end = t + translations.Length();
  Real fraction = 0;
  // For a ligature of 3 at 4, position 5 gets 1/3 and is no boundary, while position 7 lies past
  // the ligature, keeps 0 and is one.
  for (; t != end && t->index < d; ++t) {
    if (t->translation != kLigature || d > t->index + t->count - 1) continue;
    if (RealsClose(fraction, 1.0f)) fraction = 0;
    if (RealsClose(fraction, 0)) fraction = static_cast<Real>(d - t->index) / static_cast<Real>(t->count);
  }
  for (; t != end && t->index == d; ++t)
    if (t->translation == kDelete) return false;
  return RealsClose(fraction, 0) || RealsClose(fraction, 1);
}

void InputOutputMapping::ForEachTranslation(TranslationVisitor& visitor, std::int32_t offset,
                                            std::int32_t limit) const {
  if (usesLog) return;
  for (std::int32_t i = 0; i < translations.Length(); ++i) {
    const CharacterTranslation& t = translations[i];
    // A delete is reported at the glyph before it: a first translation that deletes character 3 is
    // visited with glyph 2.
    std::int32_t glyph = InputToOutput(t.index, 1, 0).index;
    // An offset of -1 visits with the mapping's own glyph numbers and ignores limit. Otherwise
    // limit is compared before the offset is taken off: with offset 10 and limit 20, glyph 12 is
    // visited as 2, glyph 9 is skipped and glyph 20 ends the walk.
    if (offset != -1) {
      if (glyph >= limit) break;
      glyph -= offset;
    }
    if (glyph < 0) continue;
    if (t.translation == kLigature)
      visitor.Ligature(glyph, t.count);
    else if (t.translation == kMultiple)
      visitor.Multiple(glyph, t.count);
    else if (t.translation == kDelete)
      visitor.Delete(glyph);
  }
}

void InputOutputMapping::PrepareToStream() {
  // When logDirty is already set, the fields are the current state and the log is not, so copying
  // from the log would overwrite them.
  if (!usesLog || logDirty) return;
  characterCount = log.GetInputCount();
  glyphCount = log.GetOutputCount();
  log.ToClusterBase(0);  // the tables repaired to their counts
  const uint16_t* subs = log.GetSubs();
  substitutions.RemoveAll();
  for (std::int32_t i = 0; i < log.SubsLength(); ++i) substitutions.Append(subs[i]);
  const uint16_t* cl = log.GetClusters();
  clusters.RemoveAll();
  for (std::int32_t i = 0; i < log.ClustersLength(); ++i) clusters.Append(cl[i]);
  // Without translations Sync rebuilds from the tables just filled and does not replay old
  // entries. Setting logDirty makes the fields the source until the next Sync.
  translations.RemoveAll();
  logDirty = true;
}

// Only the plain fields are exchanged, never the log, so PrepareToStream has to run before writing
// and AfterStream after reading.
void InputOutputMapping::Stream(TXK::Stream& stream) {
  stream.StreamInteger(&characterCount, StreamKey{"CharacterCount", 0, 2});
  stream.StreamObjectArray(translations, StreamKey{"Translations", 1, 2});
  stream.StreamInteger(&glyphCount, StreamKey{"GlyphCount", 2, 5});
  stream.StreamIntArray(substitutions, StreamKey{"Substitutions", 3, 5});
  stream.StreamIntArray(clusters, StreamKey{"Clusters", 4, 5});
  stream.StreamBool(&usesLog, StreamKey{"KWValid", 5, 5});
}

void InputOutputMapping::AfterStream() {
  // Glyph counts or tables in the stream turn the log on even when the flag was not set. Sync then
  // builds the log at once, replaying the translations if the stream had those and no
  // substitutions.
  if (glyphCount > 0 || substitutions.Length() > 0 || clusters.Length() > 0) usesLog = true;
  if (usesLog) {
    logDirty = true;
    Sync();
  }
}

}  // namespace TXK
