// Character and paragraph formatting of a text model through modifiers,
// the missing-glyph fallback that keeps characters readable after a font
// change, and the model's reactions to changed and replaced resources.
#include <algorithm>

#include "TXKCharacters.h"
#include "TXKDocument.h"
#include "TXKException.h"
#include "TXKScriptAnalyzer.h"
#include "TXKScriptManager.h"
#include "TXKSheetModifiers.h"
#include "TXKTextModel.h"

namespace TXK {

// ---- script groups ------------------------------------------------------------------

ScriptGroupSet ScriptGroupsOfClass(std::int32_t scriptClass, std::int32_t fontGroup, bool restrict) {
  // A listed class ignores both fontGroup and restrict; those two matter only in the default
  // branch.
  ScriptGroupSet groups;
  auto set = [&](std::initializer_list<int> list) {
    for (int g : list) groups.set(static_cast<std::size_t>(g));
  };
  switch (scriptClass) {
    case 2:
    case 3: set({29}); break;
    case 7: set({7}); break;
    case 8: set({8}); break;
    case 9: set({24}); break;
    case 10:
    case 84: set({6}); break;
    case 11:
    case 85:
    case 89: set({5}); break;
    case 14: set({9}); break;
    case 15: set({13}); break;
    case 16: set({10}); break;
    case 17: set({11}); break;
    case 18: set({12}); break;
    case 19: set({14}); break;
    case 20: set({15}); break;
    case 21: set({16}); break;
    case 22: set({17}); break;
    case 23: set({18}); break;
    case 24: set({21}); break;
    case 25: set({22}); break;
    case 26: set({25}); break;
    case 27: set({19}); break;
    case 28: set({23}); break;
    case 29:
    case 69:
    case 78: set({4}); break;
    case 30: set({28}); break;
    case 35: set({20}); break;
    case 36: set({26}); break;
    case 38: set({1, 2, 3, 4, 7}); break;
    case 50:
    case 62:
    case 63:
    case 64:
    case 65:
    case 72:
    case 73:
    case 74:
    case 75:
    case 83:
    case 87:
    case 90:
    case 114:
    case 115: set({1, 2, 3, 4}); break;
    case 66:
    case 67:
    case 70: set({1}); break;
    case 68:
    case 71: set({2, 3}); break;
    case 76:
    case 77: set({2, 3, 25}); break;
    default:
      // An unlisted class gets every group when restrict is false. Otherwise it gets only
      // fontGroup, and a fontGroup outside 0 to kScriptGroupCount - 1 leaves the set empty, which
      // keeps set() from being called with an index out of range.
      if (!restrict)
        groups.set();
      else if (fontGroup >= 0 && fontGroup < kScriptGroupCount)
        groups.set(static_cast<std::size_t>(fontGroup));
      break;
  }
  return groups;
}

namespace {

inline constexpr const char* kRangeSource = "txklib\\source\\TXKRange";

// Never needs a glyph of its own: controls and the space, the no-break
// and soft hyphens, the typographic spaces and joiners.
bool IsGlyphIgnorable(unsigned short c) {
  // Works on single UTF-16 units. Code 13 falls under the first test, so a paragraph break never
  // asks for a fallback font. 8205 is the last ignorable unit of the block and 8206 is looked up
  // again.
  return c <= 32 || c == 160 || c == 173 || (c >= 8192 && c <= 8205) || c == 8209;
}

// Says yes to each reflow request. RebuildOrRecompose hands it to EnsureRenderedText when the
// model has no views.
class AlwaysReflow : public MAllowReflowCallback {
public:
  bool AllowReflow(TextObject&) override { return true; }
};

// Searches by address, not by content, so an equal but separate object is not found. The result is
// an unset handle when no entry matches, and callers test it with IsSet().
template <class T>
ConstAutoResource<T> HandleFor(ResourceSet<T>& set, const T* object) {
  for (std::int32_t i = 0; i < set.Entries().Length(); ++i)
    if (set.Entries()[i].resource.Get() == object) return set.HandleOnEntry(i);
  return ConstAutoResource<T>();
}

// A handle of a resource that may no longer be in its set: its entry, or a
// private copy of it.
template <class T>
ConstAutoResource<T> HandleOrCopy(ResourceSet<T>& set, const T* object) {
  // Null stays an unset handle; without this test a missing entry would lead to Clone() on null.
  if (!object) return ConstAutoResource<T>();
  ConstAutoResource<T> found = HandleFor(set, object);
  if (found.IsSet()) return found;
  return ConstAutoResource<T>(object->Clone(), nullptr);
}

// Climbs the whole parent chain, so a sheet that inherits from target through several levels
// counts as well. The loop ends only because parent chains have no cycles.
template <class Sheet>
bool ChainHolds(const ConstAutoResource<Sheet>& handle, const Sheet* target) {
  for (const Sheet* s = handle.IsSet() ? handle.Get() : nullptr; s; s = s->HasParent() ? s->Parent().Get() : nullptr)
    if (s == target) return true;
  return false;
}

// Looks at the sheet and its direct parent only. A grandparent does not count here, unlike in
// ChainHolds.
template <class Sheet>
bool SheetOrParentIs(const ConstAutoResource<Sheet>& handle, const Sheet* target) {
  if (!handle.IsSet()) return false;
  const Sheet* s = handle.Get();
  return s == target || (s->HasParent() && s->Parent().Get() == target);
}

// The last run has no successor whose start could mark its end, so the total length stands in. The
// end is exclusive.
std::int32_t RunEndOf(BaseUndoRun& runs, std::int32_t r) {
  return r + 1 < runs.RunCount() ? runs.RunStart(r + 1) : runs.TotalLength();
}

// The inhibitor lives only inside the if block, so the transaction is closed again before the
// caller starts its change. Without an undo context nothing is announced.
void Announce(const AutoPtr<UndoContext>& context, std::int32_t kind, void* source) {
  if (context) {
    const UndoTransactionInhibitor announced = context->BeginTransaction(kModelTransactionTag, kind, source);
  }
}

}  // namespace

// ---- missing-glyph fallback -----------------------------------------------------------

bool TextModel::ApplyGlyphFallback(const TextRange& range, const ConstAutoResource<VirtualFont>& newFont,
                                   const ConstAutoResource<VirtualFont>& oldFont, const StyleSheet::Handle& newSheet) {
  // Returns false when there is nothing to compare or no sheet to build on. True later means that
  // at least one stretch received the fallback style.
  if (newFont == oldFont || !newFont.IsSet() || !newSheet.IsSet() || !styleRuns_) return false;
  const VirtualFont& font = *newFont.Get();
  using Analyzer = ScriptAnalyzer<TextEditor::Characters>;
  Analyzer::Slices slices;
  Analyzer(characters).Analyze(slices, range, font.GetScript(), false);

  // Built at the first stretch that needs it and reused for the following ones, so a change
  // without missing glyphs creates no extra sheet.
  AutoPtr<BaseUndoRunData> fallback;
  std::int32_t group = 0;
  // Half-open stretch of units the new font cannot show; start equal to end means empty. The flush
  // flag records that a unit after the stretch has ended it, and the work is done on the next pass
  // or at the end of the slice.
  ExclusiveRange<std::int32_t> pending{0, 0, false};
  bool flush = false;
  auto flushPending = [&]() {
    if (pending.flag) throw ProgrammerException(kRangeSource, 706);
    if (pending.start >= pending.end) return;
    // The old font is preferred because the text was set in it before. With no old font, the
    // document's font for the script group of the current slice is taken.
    if (!fallback) {
      ConstAutoResource<VirtualFont> f = oldFont;
      if (!f.IsSet() && document_) f = ScriptManager::FontForScript(group, document_->GetResources());
      // The sheet starts from newSheet and has only its font feature set, so the other formatting
      // of the change also reaches the characters that fall back.
      const AutoResource<StyleSheet> sheet(newSheet);
      auto& feature = const_cast<StyleSheet*>(sheet.Get())->features.Font;
      feature.value = f;
      feature.assigned = true;
      fallback = AutoPtr<BaseUndoRunData>(AutoPtr<StyleRunData>(new StyleRunData(sheet)));
    }
    ReplaceRange(*styleRuns_, pending.start, pending.end, fallback);
    // Makes the stretch empty again, which lets the scan open the next one at its current
    // position.
    pending.end = pending.start;
    flush = false;
  };

  for (std::int32_t i = 0; i < slices.Length(); ++i) {
    group = slices[i].group;
    const std::int32_t end = slices[i].End();
    for (std::int32_t a = slices[i].Start(); a < end;) {
      // Example: units 5 and 6 have no glyph and unit 7 has one. The stretch grows to 5..7, unit 7
      // sets flush, and the pass for unit 8 styles 5..7 and opens an empty stretch at 8.
      if (pending.start != pending.end && flush) flushPending();
      // An empty stretch is moved along with a on each pass, so that it starts exactly at the
      // first missing character.
      if (pending.start == pending.end) {
        pending = ExclusiveRange<std::int32_t>{a, a, false};
        flush = false;
      }
      const unsigned short unit = CharacterAt(a);
      // An ignorable unit also closes the stretch, so a space between two missing characters
      // leaves two separate replacements and keeps the new font itself.
      if (IsGlyphIgnorable(unit) || IsLowSurrogate(unit)) {
        flush = true;
        ++a;
        continue;
      }
      std::uint32_t codePoint = unit;
      std::int32_t units = 1;
      if (IsHighSurrogate(unit)) {
        // A pair is looked up as one code point and added as two units, so its halves cannot end
        // up in different fonts. For example 0xD83D and 0xDE00 give 0x1F600.
        if (a + 1 < GetLength() && IsLowSurrogate(CharacterAt(a + 1))) {
          codePoint = CombineSurrogates(unit, CharacterAt(a + 1));
          units = 2;
        } else {
          // An unpaired high surrogate is not looked up; the unit after it
          // is passed over.
          flush = true;
          // When the surrogate is the last unit of the slice the step is 1, which puts a exactly
          // on end.
          a += a + 1 < end ? 2 : 1;
          continue;
        }
      }
      if (codePoint < 32 || font.HasGlyphForCharacter(codePoint))
        flush = true;
      else
        pending.end += units;
      a += units;
    }
    // A stretch is never carried into the next slice, because group changes there and flushPending
    // reads it.
    if (pending.start != pending.end) {
      flush = true;
      flushPending();
    }
  }
  return static_cast<bool>(fallback);
}

// ---- style changes -------------------------------------------------------------------------

void TextModel::ModifyStyles(const Ranges& ranges, const StyleSheetModifier& modifier, std::int32_t mode) {
  Announce(GetUndoContext(), modifier.KindCode(), this);
  // The guard is in place before the first run is touched and is resumed only after the warichu
  // limit has been applied, since the modifier may have switched warichu on or lengthened it.
  TextModelUpdateGuard guard(this, MakeAlwaysContinueCallback());
  ApplyStyleModifier(ranges, modifier, mode, true);
  LimitWariChu();
  guard.Resume();
}

// For each range this widens the edges, runs the modifier over every style run inside, then treats
// the terminator and the kerning at the edges. The result is true if any run needed fallback
// glyphs, not whether a style changed.
bool TextModel::ApplyStyleModifier(const Ranges& ranges, const StyleSheetModifier& modifier, std::int32_t mode,
                                   bool terminatorRule) {
  bool fellBack = false;
  StyleRuns_t& runs = *styleRuns_;
  for (std::int32_t i = 0; i < ranges.Length(); ++i) {
    const std::int32_t length = GetLength();
    std::int32_t start = ranges[i].start;
    std::int32_t end = ranges[i].end;
    // An empty range without its flag stands for the character after it: {5, 5, false} becomes
    // 5..6. With the flag set it stays empty. At the end of the text the clamp below makes it
    // empty again.
    if (start == end && !ranges[i].flag) end = start + 1;
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    // Both edges move outward to cluster boundaries, because a cluster split between two styles
    // could not be shaped as a unit.
    if (start > 0 && !IsClusterBoundary(start)) start = PreviousClusterBoundary(start);
    if (end < GetLastPosition() && !IsClusterBoundary(end)) end = NextClusterBoundary(end);

    std::int32_t m = start;
    while (m < runs.TotalLength()) {
      // The run is looked up again by position on each pass, since SetStyleRange can split runs
      // and make an earlier index stale.
      const std::int32_t r = runs.RunIndexAt(m);
      const std::int32_t e = std::min(RunEndOf(runs, r), end);
      // This is the normal way out. For runs 0..10 and 10..20 and the range 5..15, the pieces are
      // 5..10 and 10..15; then m is 15, e is again 15, and the loop stops.
      if (e <= m) break;
      const StyleRunData* data = runs.DataAt(r);
      // Held as a handle of its own, because the run data it comes from is replaced below while
      // old is still needed.
      const StyleSheet::Handle old = data ? data->sheet : StyleSheet::Handle();
      StyleSheet::Handle changed;
      modifier.Modify(&changed, old);
      // A modifier that leaves the result unset is asked a second time with an iterator at m, so
      // that it can decide by position.
      if (!changed.IsSet()) {
        TextModelIterator at;
        IteratorAt(at, m);
        modifier.ModifyAt(&changed, old, at);
      }
      // AdoptStyleSheet stands last because it can alter the sheet and the document's resources,
      // which must not happen for a change that makes no difference. If it refuses, the run keeps
      // its old style.
      if (changed.IsSet() && changed != old && !(old.IsSet() && *changed.Get() == *old.Get()) &&
          AdoptStyleSheet(changed, old)) {
        const ConstAutoResource<VirtualFont> oldFont =
            old.IsSet() ? old.Get()->GetFont(DefaultStyleAt(m)) : ConstAutoResource<VirtualFont>();
        if (SetStyleRange(m, e - m, oldFont, changed, mode)) fellBack = true;
      }
      m = std::min(e, runs.TotalLength());
    }

    // Only the paragraph's terminator left outside the range: it takes the
    // new style too.
    if (terminatorRule && end > 0 && m < runs.TotalLength() && runs.RunStart(runs.RunIndexAt(m)) == m &&
        paragraphRuns_) {
      BaseUndoRun& paragraphs = *paragraphRuns_;
      const std::int32_t p = paragraphs.RunIndexAt(std::min(end, paragraphs.TotalLength()));
      // True when exactly one unit of the paragraph lies beyond the range. In a four-unit
      // paragraph 0..4 with the range 0..3, the paragraph ends at 4, which is end + 1.
      if (p < paragraphs.RunCount() && RunEndOf(paragraphs, p) == end + 1) {
        // If the range itself ends with a break, the unit left over is an empty paragraph of its
        // own. It keeps its style unless it is the last position of the text.
        const bool lastIsEnd = IsParagraphBreak(CharacterAt(end - 1), false);
        const bool terminatorIsFinal = end == GetLastPosition();
        if (!lastIsEnd || terminatorIsFinal) {
          const std::int32_t holder = runs.RunIndexAt(end - 1);
          runs.SetRunLength(runs.CursorAtRunIndex(holder), runs.RunLength(holder) + 1);
          ++end;
        }
      }
    }

    // A warichu or cross-direction change at an edge gets an explicit kern
    // of 0 where the style kerns automatically by 0.
    for (const std::int32_t boundary : {start, end}) {
      // Each edge is compared with the unit before it, so position 0 has no partner and the end of
      // the text has no unit to kern.
      if (boundary <= 0 || boundary >= GetLength()) continue;
      TextModelIterator here;
      TextModelIterator before;
      IteratorAt(here, boundary);
      IteratorAt(before, boundary - 1);
      if (!here.DiffersForCompositionFrom(before, 256)) continue;
      const StyleSheet::Handle sheet = StyleSheetAt(boundary);
      if (sheet.IsSet() && sheet.Get()->GetAutoKern(DefaultStyleAt(boundary)) == 0) SetKernBefore(boundary, 0);
    }
    // Uses the edges after widening and after the terminator was added, so that all restyled units
    // are marked and not just those the caller named.
    MarkChanged(TextRange{start, end, false}, 0);
    CatchUp(0, MakeAlwaysContinueCallback());
  }
  return fellBack;
}

bool TextModel::SetStyleRange(std::int32_t position, std::int32_t length, const ConstAutoResource<VirtualFont>& oldFont,
                              const StyleSheet::Handle& sheet, std::int32_t mode) {
  // The new style goes in over the whole piece first; the fallback then overwrites only the
  // stretches without glyphs. In the opposite order it would be lost.
  ReplaceRange(*styleRuns_, position, position + length,
               AutoPtr<BaseUndoRunData>(AutoPtr<StyleRunData>(new StyleRunData(sheet))));
  // Mode 1 never looks for missing glyphs, mode 2 does so only if the document's firstExtraFlag is
  // set, and other values always do.
  if (mode == 1 || (mode == 2 && (!document_ || !document_->GetSettings().firstExtraFlag))) return false;
  if (!sheet.IsSet()) return false;
  const ConstAutoResource<VirtualFont> newFont = sheet.Get()->GetFont(DefaultStyleAt(position));
  if (newFont == oldFont) return false;
  return ApplyGlyphFallback(TextRange{position, position + length, false}, newFont, oldFont, sheet);
}

// Prepares a sheet for use in this document and returns false if its stream context belongs to
// other resources. Without a document, or with an unset handle, there is nothing to adopt and the
// answer is true.
bool TextModel::AdoptStyleSheet(StyleSheet::Handle& sheet, const StyleSheet::Handle& old) {
  if (!document_ || !sheet.IsSet()) return true;
  DocumentResources& resources = document_->GetResources();
  auto* own = const_cast<StyleSheet*>(sheet.Get());
  if (own->GetStreamContext() != reinterpret_cast<std::intptr_t>(&resources)) return false;
  auto& font = own->features.Font;
  bool fontIsOurs = true;
  if (font.assigned && font.value.IsSet() && !font.value.IsFromSet(&resources.FontSet())) {
    // The same font of this document: found by name or added.
    font.value = resources.FindOrAddFont(font.value.Get()->Clone());
    fontIsOurs = false;
  }
  // The sheet may stay as it is only if it is already in the set, its font needed no exchange, and
  // its parent is either old's parent or old itself. In all other cases SwitchResources ties it to
  // this document.
  const StyleSheet::Handle oldParent = old.IsSet() ? old.Get()->Parent() : StyleSheet::Handle();
  if (sheet.IsFromSet(&resources.StyleSheetSet()) && fontIsOurs && (own->Parent() == oldParent || own->Parent() == old))
    return true;
  resources.SwitchResources(*own);
  return true;
}

bool TextModel::AdoptParagraphSheet(ParagraphSheet::Handle& sheet, const ParagraphSheet::Handle& old) {
  if (!document_ || !sheet.IsSet()) return true;
  DocumentResources& resources = document_->GetResources();
  auto* own = const_cast<ParagraphSheet*>(sheet.Get());
  if (own->GetStreamContext() != reinterpret_cast<std::intptr_t>(&resources)) return false;
  // A feature that is unassigned or has no value counts as belonging here. A table from another
  // set is not exchanged at this point, as a font is in AdoptStyleSheet, but makes the sheet go
  // through SwitchResources.
  const auto& kinsoku = own->features.Kinsoku;
  const auto& mojiKumi = own->features.MojiKumiTable;
  const bool kinsokuOurs =
      !kinsoku.assigned || !kinsoku.value.IsSet() || kinsoku.value.IsFromSet(&resources.KinsokuSet());
  const bool mojiKumiOurs =
      !mojiKumi.assigned || !mojiKumi.value.IsSet() || mojiKumi.value.IsFromSet(&resources.MojiKumiTableSet());
  const ParagraphSheet::Handle oldParent = old.IsSet() ? old.Get()->Parent() : ParagraphSheet::Handle();
  if (sheet.IsFromSet(&resources.ParagraphSheetSet()) && kinsokuOurs && mojiKumiOurs &&
      (own->Parent() == oldParent || own->Parent() == old))
    return true;
  resources.SwitchResources(*own);
  return true;
}

// Limits each warichu stretch to 150 units by switching warichu off for the rest. The ranges are
// collected first and applied after the walk, because applying them changes the runs the iterator
// moves over.
void TextModel::LimitWariChu() {
  if (!styleRuns_ || !paragraphRuns_) return;
  Ranges collected;
  TextModelIterator it;
  Begin(it);
  bool inside = false;
  std::int32_t s = 0;
  for (;;) {
    const std::int32_t stop = it.Position();
    const bool atEnd = it.AtEnd();
    const bool wariChu = !atEnd && WariChu(it.StyleData(), it.ParagraphData());
    if (inside) {
      const bool paragraphStart = !atEnd && paragraphRuns_->RunStart(it.ParagraphRun()) == stop;
      std::int32_t b = -1;
      // At a paragraph start or the end of the text the stretch stops one unit earlier, leaving
      // out the terminator. Where warichu simply ends, stop itself is the exclusive end.
      if (atEnd || paragraphStart)
        b = stop - 1;
      else if (!wariChu)
        b = stop;
      if (b >= 0) {
        // Example: a stretch from 10 to 200 is 190 units long, so 160..200 is collected. One of
        // exactly 150 units is left alone.
        if (b - s > 150) collected.Append(TextRange{s + 150, b, false});
        inside = false;
      }
    } else if (wariChu) {
      inside = true;
      s = stop;
    }
    if (atEnd) break;
    it.MoveToRunEnd(1);
    // Ends the walk if the iterator did not advance, which would otherwise loop forever.
    if (it.Position() <= stop) break;
  }
  if (collected.Length() == 0) return;
  // Goes straight to ApplyStyleModifier, since ModifyStyles calls this method and would start it
  // again. Mode 1 skips the glyph check.
  const EnableWariChuModifier off(false);
  ApplyStyleModifier(collected, off, 1, true);
}

// ---- paragraph changes ---------------------------------------------------------------------

void TextModel::ModifyParagraphs(const Ranges& ranges, ParagraphModifier& modifier) {
  Announce(GetUndoContext(), modifier.kindCode, this);
  BaseUndoRun& runs = *paragraphRuns_;
  for (std::int32_t i = 0; i < ranges.Length() && runs.RunCount() > 0; ++i) {
    const std::int32_t total = runs.TotalLength();
    const std::int32_t start = std::clamp(ranges[i].start, 0, total);
    const std::int32_t end = std::clamp(ranges[i].end, start, total);
    std::int32_t first = std::min(runs.RunIndexAt(start), runs.RunCount() - 1);
    // The end is exclusive, so the unit before it picks the last run, while an empty range uses
    // its own position. The two loops that follow extend the runs until a carriage return (13)
    // bounds them on each side, so whole paragraphs are changed.
    std::int32_t last = std::min(runs.RunIndexAt(end == start ? end : end - 1), runs.RunCount() - 1);
    while (first > 0 && CharacterAt(runs.RunStart(first) - 1) != 13) --first;
    while (last + 1 < runs.RunCount() && CharacterAt(RunEndOf(runs, last) - 1) != 13) ++last;
    for (std::int32_t k = first; k <= last; ++k) {
      const auto* data = dynamic_cast<const ParagraphRunData*>(runs.RunData(k).Get());
      const ParagraphSheet::Handle old = data ? data->sheet : ParagraphSheet::Handle();
      ParagraphSheet::Handle changed;
      modifier.Modify(&changed, old);
      // Unchanged, equal and refused sheets are skipped, so they neither replace run data nor mark
      // text for recomposition.
      if (!changed.IsSet() || changed == old || (old.IsSet() && *changed.Get() == *old.Get()) ||
          !AdoptParagraphSheet(changed, old))
        continue;
      runs.SetRunDataAt(runs.CursorAtRunIndex(k),
                        AutoPtr<BaseUndoRunData>(AutoPtr<ParagraphRunData>(new ParagraphRunData(changed))));
      // The mark reaches one unit into the following run when there is one: with runs starting at
      // 0 and 12, changing the first marks 0..13. The last run stops at the total length.
      const TextRange changedRange = k + 1 < runs.RunCount()
                                         ? TextRange{runs.RunStart(k), runs.RunStart(k + 1) + 1, false}
                                         : TextRange{runs.RunStart(k), runs.TotalLength(), false};
      MarkChanged(changedRange, 0);
    }
  }
  // One catch-up serves all ranges, whereas ApplyStyleModifier catches up after each range.
  CatchUp(0, MakeAlwaysContinueCallback());
}

// ---- resource notices ---------------------------------------------------------------------

void TextModel::RebuildOrRecompose(const TextRange& changed) {
  // With views the model marks the text and composes it itself. Without views, the text object
  // that the document finds for this model is made to render again; if there is none, nothing is
  // done.
  if (HasViews()) {
    MarkChanged(changed, 0);
    CatchUp(0, MakeAlwaysContinueCallback());
    return;
  }
  if (!document_) return;
  const AutoPtr<TextObject> object = document_->FindEntryFor(this);
  if (object) {
    AlwaysReflow reflow;
    object->EnsureRenderedText(&reflow, true);
  }
}

// Joins all affected runs into one span from the first to the last, including unaffected runs
// between them. If 0..10 and 20..30 are affected, 0..30 is recomposed. With no match from stays -1
// and nothing happens.
template <class Sheet, class Test>
void TextModel::SheetChanged(BaseUndoRun& runs, Test affected) {
  std::int32_t from = -1;
  std::int32_t to = -1;
  for (std::int32_t r = 0; r < runs.RunCount(); ++r) {
    if (!affected(runs.RunData(r).Get())) continue;
    if (from < 0) from = runs.RunStart(r);
    to = RunEndOf(runs, r);
  }
  if (from >= 0) RebuildOrRecompose(TextRange{from, to, false});
}

void TextModel::ResourceChanged(VirtualFont*) {
  // The whole text is marked without checking which runs use the font. While updates are
  // suspended, only the mark is made here.
  MarkChanged(TextRange{0, GetLastPosition(), false}, 0);
  if (!UpdatesSuspended()) CatchUp(0, MakeAlwaysContinueCallback());
}

void TextModel::ResourceChanged(StyleSheet* sheet) {
  // A run is affected through inheritance too, so ChainHolds searches the ancestors. The
  // dynamic_cast turns missing run data into a plain no.
  SheetChanged<StyleSheet>(*styleRuns_, [sheet](const BaseUndoRunData* data) {
    const auto* style = dynamic_cast<const StyleRunData*>(data);
    return style && ChainHolds(style->sheet, static_cast<const StyleSheet*>(sheet));
  });
}

void TextModel::ResourceChanged(ParagraphSheet* sheet) {
  SheetChanged<ParagraphSheet>(*paragraphRuns_, [sheet](const BaseUndoRunData* data) {
    const auto* paragraph = dynamic_cast<const ParagraphRunData*>(data);
    return paragraph && ChainHolds(paragraph->sheet, static_cast<const ParagraphSheet*>(sheet));
  });
}

namespace {
// Checks the feature on every level of the parent chain and goes on past a sheet that assigns a
// different value, so a match higher up still counts.
template <class T>
bool ChainAssigns(const ParagraphSheet::Handle& handle,
                  Assigned<ConstAutoResource<T>> ParagraphSheet::Features::*member, const T* target) {
  for (const ParagraphSheet* s = handle.IsSet() ? handle.Get() : nullptr; s;
       s = s->HasParent() ? s->Parent().Get() : nullptr) {
    const auto& feature = s->features.*member;
    if (feature.assigned && feature.value.IsSet() && feature.value.Get() == target) return true;
  }
  return false;
}
}  // namespace

void TextModel::ResourceChanged(JapaneseWordBreaks* set) {
  SheetChanged<ParagraphSheet>(*paragraphRuns_, [set](const BaseUndoRunData* data) {
    const auto* paragraph = dynamic_cast<const ParagraphRunData*>(data);
    return paragraph && ChainAssigns(paragraph->sheet, &ParagraphSheet::Features::Kinsoku,
                                     static_cast<const JapaneseWordBreaks*>(set));
  });
}

void TextModel::ResourceChanged(MojiKumiTable* table) {
  SheetChanged<ParagraphSheet>(*paragraphRuns_, [table](const BaseUndoRunData* data) {
    const auto* paragraph = dynamic_cast<const ParagraphRunData*>(data);
    return paragraph && ChainAssigns(paragraph->sheet, &ParagraphSheet::Features::MojiKumiTable,
                                     static_cast<const MojiKumiTable*>(table));
  });
}

void TextModel::ResourceReplaced(VirtualFont* previous, VirtualFont* replacement) {
  if (!document_ || !previous) return;
  ResourceSet<VirtualFont>& fonts = document_->GetResources().FontSet();
  // The old font may already have left the set, hence the private copy as a substitute. A
  // replacement that is not in the set is passed on as an unset handle.
  const FontReplacementModifier modifier(HandleOrCopy(fonts, previous), HandleFor(fonts, replacement));
  Ranges whole;
  whole.Append(TextRange{0, GetLastPosition(), false});
  ModifyStyles(whole, modifier, 2);
}

void TextModel::ResourceReplaced(StyleSheet* previous, StyleSheet* replacement) {
  if (!document_ || !previous) return;
  const StyleSheet::Handle next = HandleFor(document_->GetResources().StyleSheetSet(), replacement);
  const StyleRefModifier reference(next);
  const StyleSheetFlattener flattener;
  // With a replacement in the set the runs are pointed at it. Without one, the flattener is used
  // instead of a reference to a sheet.
  const StyleSheetModifier& modifier = next.IsSet() ? static_cast<const StyleSheetModifier&>(reference) : flattener;
  // One run at a time: each change may move the runs after it.
  for (std::int32_t r = 0; r < styleRuns_->RunCount(); ++r) {
    const StyleRunData* data = styleRuns_->DataAt(r);
    // Only runs that use the old sheet directly or as their immediate parent are touched; deeper
    // descendants are passed over.
    if (!data || !SheetOrParentIs(data->sheet, static_cast<const StyleSheet*>(previous))) continue;
    Ranges one;
    one.Append(TextRange{styleRuns_->RunStart(r), RunEndOf(*styleRuns_, r), false});
    ModifyStyles(one, modifier, 2);
  }
}

// The replacement is not consulted: runs that use the old sheet or have it as direct parent are
// flattened in either case.
void TextModel::ResourceReplaced(ParagraphSheet* previous, ParagraphSheet*) {
  if (!previous) return;
  BasicParagraphSheetFlattener<ParagraphSheetKinds> flattener;
  // The flattener as a paragraph modifier with its own kind code.
  class Flatten : public ParagraphModifier {
  public:
    Flatten() : ParagraphModifier(BasicParagraphSheetFlattener<ParagraphSheetKinds>::kKindCode) {}
    Handle* Modify(Handle* result, const Handle& sheet) override { return flattener.Modify(result, sheet); }
    BasicParagraphSheetFlattener<ParagraphSheetKinds> flattener;
  } modifier;
  (void)flattener;
  // Start and count are read afresh on each pass, because ModifyParagraphs works on the same runs.
  for (std::int32_t r = 0; r < paragraphRuns_->RunCount(); ++r) {
    const auto* data = dynamic_cast<const ParagraphRunData*>(paragraphRuns_->RunData(r).Get());
    if (!data || !SheetOrParentIs(data->sheet, static_cast<const ParagraphSheet*>(previous))) continue;
    Ranges one;
    one.Append(TextRange{paragraphRuns_->RunStart(r), RunEndOf(*paragraphRuns_, r), false});
    ModifyParagraphs(one, modifier);
  }
}

void TextModel::ResourceReplaced(JapaneseWordBreaks* previous, JapaneseWordBreaks* replacement) {
  if (!document_ || !previous) return;
  ResourceSet<JapaneseWordBreaks>& set = document_->GetResources().KinsokuSet();
  // The old table is looked up or copied and the new one only looked up, so a replacement outside
  // the set arrives as an unset handle.
  KinsokuSwitchModifier<ParagraphSheetKinds> modifier(HandleOrCopy(set, previous), HandleFor(set, replacement));
  Ranges whole;
  whole.Append(TextRange{0, GetLastPosition(), false});
  ModifyParagraphs(whole, modifier);
}

void TextModel::ResourceReplaced(MojiKumiTable* previous, MojiKumiTable* replacement) {
  if (!document_ || !previous) return;
  ResourceSet<MojiKumiTable>& set = document_->GetResources().MojiKumiTableSet();
  MojiKumiTableSwitchModifier<ParagraphSheetKinds> modifier(HandleOrCopy(set, previous), HandleFor(set, replacement));
  Ranges whole;
  whole.Append(TextRange{0, GetLastPosition(), false});
  ModifyParagraphs(whole, modifier);
}

void TextModel::ListStyleReplaced(ListStyle* previous, ListStyle* replacement) {
  if (!document_ || !previous) return;
  ResourceSet<ListStyle>& set = document_->GetResources().ListStyleSet();
  // Here the old style is only looked up, with no private copy, so the modifier receives an unset
  // handle if the style is no longer in the set.
  ListStyleSwitchModifier<ParagraphSheetKinds> modifier(HandleFor(set, previous), HandleFor(set, replacement));
  Ranges whole;
  whole.Append(TextRange{0, GetLastPosition(), false});
  ModifyParagraphs(whole, modifier);
}

}  // namespace TXK
