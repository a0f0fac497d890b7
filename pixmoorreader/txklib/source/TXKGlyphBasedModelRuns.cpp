/*
 * Builds run arrays whose lengths count glyphs while each run still points at the character it
 * came from. Rebuild empties the array, cuts a text range into pieces of uniform formatting and
 * then takes one of two paths, chosen by the composer engine at the start of the range. One path
 * has a substitution log turn the piece lengths into glyph counts before runs are inserted; the
 * other inserts character-long runs and lets the mapping's translations edit them. Afterwards a
 * run answers style questions by reading the text model at its source.
 */
#include "TXKGlyphBasedModelRuns.h"

#include <vector>

#include "KWServices/KWServices.h"
#include "KWServices/KWSubstitutionLog.h"
#include "TXKParagraphSheet.h"
#include "TXKStyleRunCursor.h"
#include "TXKStyleSheet.h"

namespace TXK {

// The 64-bit sum keeps n + 128 from overflowing, and the byte size is capped at INT32_MAX. The
// first Append asks for 1 entry and gets 129, so the next 128 appends need no allocation.
std::int32_t SLRunList::Reserve(std::int32_t n) {
  if (capacity >= n) return 0;
  const std::int64_t wanted = std::int64_t(n) + 128;
  if (wanted > INT32_MAX / std::int64_t(sizeof(Entry))) return 5;
  const std::size_t bytes = std::size_t(wanted) * sizeof(Entry);
  void* grown = entries ? KWRealloc(entries, bytes, std::size_t(capacity) * sizeof(Entry)) : KWMalloc(bytes);
  if (!grown) return 5;
  entries = static_cast<Entry*>(grown);
  capacity = static_cast<std::int32_t>(wanted);
  return 0;
}

// The entry is written only after Reserve succeeds, so a failure leaves count and the stored
// entries as they were.
std::int32_t SLRunList::Append(std::int32_t length, std::int32_t start) {
  const std::int32_t error = Reserve(count + 1);
  if (error != 0) return error;
  entries[count++] = Entry{length, start};
  return 0;
}

// Resetting all three fields lets the list be filled again and makes the destructor's later call
// harmless.
void SLRunList::Clear() {
  if (entries) KWFree(entries);
  entries = nullptr;
  count = 0;
  capacity = 0;
}

void ReplayRunList(const SubstitutionLog& log, SLRunList& list) {
  // The log counts runs laid end to end from character 0, so the gaps a
  // lost entry leaves are replayed as runs of their own.
  std::vector<std::int32_t> lengths;
  // Maps each list entry to its index in lengths, because gap runs shift the two apart; -1 marks
  // an entry that is not replayed. Entries (3, 0) and (2, 5), as length and start, give lengths 3,
  // 2, 2 and slots 0 and 2, the middle 2 being the gap.
  std::vector<std::int32_t> slot(std::size_t(list.count), -1);
  std::int64_t at = 0;
  for (std::int32_t i = 0; i < list.count; ++i) {
    const SLRunList::Entry& e = list.entries[i];
    // An entry that starts before the end of the last accepted one, or has a negative length,
    // keeps its character length and does not advance at.
    if (e.start < at || e.length < 0) continue;  // out of order: left as it is
    if (e.start > at) lengths.push_back(static_cast<std::int32_t>(e.start - at));
    slot[std::size_t(i)] = static_cast<std::int32_t>(lengths.size());
    lengths.push_back(e.length);
    at = std::int64_t(e.start) + e.length;
  }
  if (lengths.empty()) return;
  // The lengths are rewritten in place, gap runs included; the loop below copies back just those
  // that belong to an entry.
  log.ReplayRunLengths(nullptr, lengths.data(), static_cast<std::int32_t>(lengths.size()), 4);
  for (std::int32_t i = 0; i < list.count; ++i)
    if (slot[std::size_t(i)] >= 0) list.entries[i].length = lengths[std::size_t(slot[std::size_t(i)])];
}

// Puts the run back into the state of a default-constructed one: no model behind Source and
// position -1.
GlyphBasedModelRun::~GlyphBasedModelRun() {
  Source = TextModelIterator();
  SourcePosition = -1;
}

namespace {

// The returned pointer refers to the sheet held by the caller's paragraph argument, so that holder
// must outlive each use of the pointer.
const StyleSheet::Features* ParagraphDefaults(TextModelIterator& at, ConstAutoResource<ParagraphSheet>& paragraph) {
  paragraph = at.GetParagraphSheet();
  return paragraph.IsSet() ? &paragraph.Get()->GetDefaultStyle() : nullptr;
}

// A style value read at the run's source against its paragraph's default
// style; fallback without a model or a sheet.
template <class Read>
auto StyleValue(const TextModelIterator& source, Read read, decltype(read(nullptr, nullptr)) fallback) {
  // The iterator is copied because source is const and the sheet getters are called on a
  // modifiable one. Both sheets stay held in locals until read has returned, so read must hand
  // back a plain value and not a pointer into them. The null call in the signature sits inside
  // decltype and is never run.
  if (!source.GetModel()) return fallback;
  TextModelIterator at = source;
  const ConstAutoResource<StyleSheet> style = at.GetStyleSheet();
  if (!style.IsSet()) return fallback;
  ConstAutoResource<ParagraphSheet> paragraph;
  const StyleSheet::Features* defaults = ParagraphDefaults(at, paragraph);
  return read(style.Get(), defaults);
}

}  // namespace

// Runs merge only if both have a model and agree on style, kerning and paragraph, so that the
// answers read at the first run's source also hold for the second.
bool GlyphBasedModelRun::CanMergeWith(const BaseUndoRunData& other) const {
  const auto* next = dynamic_cast<const GlyphBasedModelRun*>(&other);
  if (!next || !Source.GetModel() || !next->Source.GetModel()) return false;
  TextModelIterator a = Source;
  TextModelIterator b = next->Source;
  const ConstAutoResource<StyleSheet> sa = a.GetStyleSheet();
  const ConstAutoResource<StyleSheet> sb = b.GetStyleSheet();
  // Styles are compared by value, so two separate but equal sheets still merge; two unset sheets
  // count as equal, one set and one unset do not.
  if (sa.IsSet() != sb.IsSet() || (sa.IsSet() && !(*sa.Get() == *sb.Get()))) return false;
  const std::pair<std::int32_t, std::int32_t> ka = a.KernBefore();
  const std::pair<std::int32_t, std::int32_t> kb = b.KernBefore();
  // The second kern value matters only while the first is 0: (0, 5) and (0, 7) stay apart, (1, 5)
  // and (1, 7) may merge.
  if (ka.first != kb.first || (ka.first == 0 && ka.second != kb.second)) return false;
  // Paragraph sheets, unlike styles, must be the very same object.
  return a.GetParagraphSheet().Get() == b.GetParagraphSheet().Get();
}

std::int32_t GlyphBasedModelRun::GetStrikethroughPosition() const {
  return StyleValue(
      Source, [](const StyleSheet* s, const StyleSheet::Features* d) { return s ? s->GetStrikethroughPosition(d) : 0; },
      0);
}

std::int32_t GlyphBasedModelRun::GetUnderlinePosition() const {
  return StyleValue(
      Source, [](const StyleSheet* s, const StyleSheet::Features* d) { return s ? s->GetUnderlinePosition(d) : 0; }, 0);
}

std::int32_t GlyphBasedModelRun::GetUnderlineStyle() const {
  return StyleValue(
      Source, [](const StyleSheet* s, const StyleSheet::Features* d) { return s ? s->GetUnderlineStyle(d) : 0; }, 0);
}

bool GlyphBasedModelRun::IsTCY() const {
  return StyleValue(
      Source,
      [](const StyleSheet* s, const StyleSheet::Features* d) { return s ? s->GetBaselineDirection(d) == 3 : false; },
      false);
}

namespace {

// Passes each translation on under the applicator's own terms. It holds a plain reference, so the
// applicator must outlive the visitor.
class ApplicatorVisitor : public InputOutputMapping::TranslationVisitor {
public:
  explicit ApplicatorVisitor(VirtualMappingApplicator& applicator) : applicator_(applicator) {}
  void Ligature(std::int32_t glyph, std::int32_t count) override { applicator_.Merge(glyph, count); }
  void Multiple(std::int32_t glyph, std::int32_t count) override { applicator_.Expand(glyph, count); }
  void Delete(std::int32_t glyph) override { applicator_.Delete(glyph); }

private:
  VirtualMappingApplicator& applicator_;
};

}  // namespace

void ApplyTranslations(const InputOutputMapping& mapping, VirtualMappingApplicator& applicator,
                       std::int32_t outputStart, std::int32_t outputLimit) {
  ApplicatorVisitor visitor(applicator);
  mapping.ForEachTranslation(visitor, outputStart, outputLimit);
}

GlyphBasedModelRuns::GlyphBasedModelRuns()
    : UndoRun<GlyphBasedModelRun>(CreateUndoContext(), AutoPtr<RunDataFactory>(new GlyphBasedModelRunFactory()), 0, 0) {
}

void GlyphBasedModelRuns::Rebuild(const InputOutputMapping& mapping, const TextModelRange& range,
                                  std::int32_t outputStart, std::int32_t outputLimit) {
  // Old runs go before the range is examined, so an empty range, or one whose Distance call
  // raises, leaves an empty array and not stale runs.
  if (TotalLength() > 0) DeleteRange(PositionAt(0), EndPosition(), false);
  DropStartCache();

  const TextModelIterator& begin = range.begin;
  const TextModelIterator& end = range.end;
  const std::int32_t length = end.Distance(begin);  // different models raise
  if (length <= 0 || !begin.GetModel()) return;
  TextModelIterator first = begin;
  // The engine is read once, at the start of the range, and decides the path for all the pieces.
  const std::int32_t engine = StyleRunCursor::GetComposerEngine(first);

  // Pieces [l, u): cut at every change of style, paragraph, kern or glyph run.
  struct Piece {
    std::int32_t start;
    std::int32_t end;
  };
  std::vector<Piece> pieces;
  for (TextModelIterator l = begin; l < end;) {
    TextModelIterator u = l;
    u.MoveToNextChange(0);
    // A step that makes no progress or passes the end is cut to end, which guarantees that the
    // loop finishes and the last piece stops at the range. For [10, 20) with changes at 14 and 25
    // the pieces are [10, 14) and [14, 20).
    if (u.Position() <= l.Position() || end < u) u = end;
    pieces.push_back(Piece{l.Position(), u.Position()});
    l = u;
  }

  // Starts are made relative to the range because the replay counts from 0: with a range starting
  // at 10, piece [14, 20) becomes length 6, start 4. Adding begin.Position() again below recovers
  // the source character.
  if (engine == 1) {
    SLRunList list;
    for (const Piece& p : pieces)
      list.Append(p.end - p.start, p.start - begin.Position());  // a failed growth loses the piece
    ReplayRunList(mapping.Log(), list);
    for (std::int32_t i = 0; i < list.count; ++i) {
      const SLRunList::Entry& e = list.entries[i];
      InsertRun(EndPosition(),
                AutoPtr<BaseUndoRunData>(AutoPtr<GlyphBasedModelRun>(
                    new GlyphBasedModelRun(TextModelIterator(begin.GetModel(), begin.Position() + e.start)))),
                e.length);
    }
    list.Clear();
    // The lengths already count glyphs here, so applying the translations as well would shorten or
    // stretch the runs twice.
    return;
  }

  // The runs must be in place before the translations, since the applicator clamps positions to
  // the current total length. With runs of 4 and 6 characters, a ligature of 3 at position 1
  // deletes [2, 4) and leaves runs of 2 and 6.
  for (const Piece& p : pieces)
    InsertRun(EndPosition(),
              AutoPtr<BaseUndoRunData>(
                  AutoPtr<GlyphBasedModelRun>(new GlyphBasedModelRun(TextModelIterator(begin.GetModel(), p.start)))),
              p.end - p.start);
  UndoRunCharacterToGlyphMappingApplicator<GlyphBasedModelRuns> applicator(this);
  ApplyTranslations(mapping, applicator, outputStart, outputLimit);
}

}  // namespace TXK
