// The text model's editing hooks (paragraph runs split at terminators, the
// final character kept styled, changed ranges widened to paragraphs and
// lists), the kern before a character, and the queries over paragraphs,
// lists, sheets, fonts and words.
#include <algorithm>

#include "TXKCharacters.h"
#include "TXKDocument.h"
#include "TXKTextModel.h"

namespace TXK {

namespace {

std::int32_t RunEndOf(BaseUndoRun& runs, std::int32_t r) {
  return r + 1 < runs.RunCount() ? runs.RunStart(r + 1) : runs.TotalLength();
}

ParagraphSheet::Handle SheetOfRun(BaseUndoRun& runs, std::int32_t r) {
  if (r < 0 || r >= runs.RunCount()) return ParagraphSheet::Handle();
  const auto* data = dynamic_cast<const ParagraphRunData*>(runs.RunData(r).Get());
  return data ? data->sheet : ParagraphSheet::Handle();
}

ConstAutoResource<ListStyle> ListStyleOfRun(BaseUndoRun& runs, std::int32_t r) {
  const ParagraphSheet::Handle sheet = SheetOfRun(runs, r);
  return sheet.IsSet() ? sheet.Get()->GetListStyle() : ConstAutoResource<ListStyle>();
}

}  // namespace

void TextModel::ReplaceRange(BaseUndoRun& runs, std::int32_t start, std::int32_t end,
                             const AutoPtr<BaseUndoRunData>& datum) {
  start = std::clamp(start, 0, runs.TotalLength());
  end = std::clamp(end, start, runs.TotalLength());
  if (start >= end) return;
  runs.DeleteRange(runs.PositionAt(start), runs.PositionAt(end), true);
  runs.InsertRun(runs.PositionAt(start), datum, end - start);
}

ParagraphSheet::Handle TextModel::ParagraphSheetAt(std::int32_t position) {
  if (!paragraphRuns_ || paragraphRuns_->RunCount() == 0) return ParagraphSheet::Handle();
  const std::int32_t p = std::clamp(position, 0, paragraphRuns_->TotalLength());
  const std::int32_t r = std::min(paragraphRuns_->RunIndexAt(p), paragraphRuns_->RunCount() - 1);
  return SheetOfRun(*paragraphRuns_, r);
}

StyleSheet::Handle TextModel::StyleSheetAt(std::int32_t position) {
  if (!styleRuns_ || styleRuns_->RunCount() == 0) return StyleSheet::Handle();
  const std::int32_t p = std::clamp(position, 0, styleRuns_->TotalLength());
  const std::int32_t r = std::min(styleRuns_->RunIndexAt(p), styleRuns_->RunCount() - 1);
  const StyleRunData* data = styleRuns_->DataAt(r);
  return data ? data->sheet : StyleSheet::Handle();
}

const StyleSheet::Features* TextModel::DefaultStyleAt(std::int32_t position) {
  const ParagraphSheet::Handle sheet = ParagraphSheetAt(position);
  return sheet.IsSet() ? &sheet.Get()->GetDefaultStyle() : nullptr;
}

// ---- the editing overrides ----------------------------------------------------------------

void TextModel::DeleteRanges(TextModelUpdateGuard& guardOut, const Array<TextRange>& ranges,
                             const AutoPtr<MContinueCallback>& callback) {
  TextEditor::DeleteRanges(guardOut, ranges, callback);
  if (ranges.Length() == 0 || ranges[0].start < GetLastPosition() || !styleRuns_) return;
  // The deletion reached the end of the story: a final character with a
  // style run of its own takes the style of the text before it.
  StyleRuns_t& runs = *styleRuns_;
  const std::int32_t p = std::clamp(GetLastPosition(), 0, runs.TotalLength());
  const std::int32_t r = runs.RunIndexAt(p);
  if (p > 0 && r < runs.RunCount() && runs.RunStart(r) == p)
    runs.SetRunLength(runs.CursorAtRunIndex(r - 1), runs.RunLength(r - 1) + runs.RunLength(r));
}

void TextModel::WillChange(const TextRange& range, std::int32_t editKind) {
  TextEditor::WillChange(range, editKind);
  if (editKind != 1 || !paragraphRuns_) return;
  BaseUndoRun& runs = *paragraphRuns_;
  const std::int32_t total = runs.TotalLength();
  const std::int32_t i1 = runs.RunIndexAt(std::clamp(range.start, 0, total));
  const std::int32_t i2 = runs.RunIndexAt(std::clamp(range.end, 0, total));
  if (i1 < i2) MarkChanged(TextRange{runs.RunStart(i1), i2 >= runs.RunCount() ? total : runs.RunStart(i2), false}, 0);
}

void TextModel::DidChange(const TextRange& range, std::int32_t editKind, MContinueCallback* callback) {
  TextEditor::DidChange(range, editKind, callback);
  if (!paragraphRuns_) return;
  BaseUndoRun& runs = *paragraphRuns_;
  if (editKind == 0) {
    bool found = false;
    const std::int32_t end = std::min(range.end, GetLength());
    for (std::int32_t i = std::max(range.start, 0); i < end; ++i) {
      if (!IsParagraphBreak(CharacterAt(i), false)) continue;
      found = true;
      const std::int32_t b = std::min(i + 1, runs.TotalLength());
      const std::int32_t r = runs.RunIndexAt(b);
      if (r >= runs.RunCount()) continue;
      const AutoPtr<BaseUndoRunData> datum(AutoPtr<ParagraphRunData>(new ParagraphRunData(SheetOfRun(runs, r))));
      const std::int32_t piece = runs.Split(b);
      runs.SetRunDataAt(runs.CursorAtRunIndex(piece), datum);
    }
    if (found) MarkChanged(TextRange{range.end, range.end + 1, false}, 0);
  } else if (editKind == 1) {
    const AutoPtr<UndoContext> context = GetUndoContext();
    if (GetLength() == 1 && context && context->RevisionNumber() == context->GetTransactionState().revision) {
      MarkChanged(TextRange{0, 1, false}, 0);
      CatchUp(0, MakeAlwaysContinueCallback());
    }
  }
  for (const std::int32_t at : {range.start, range.end == 0 ? 0 : range.end - 1}) {
    TextRange list;
    if (ListRangeAt(at, list)) MarkChanged(list, 0);
  }
}

void TextModel::MarkListsChanged(const TextRange& range) {
  for (const std::int32_t at : {range.start, range.end == 0 ? 0 : range.end - 1}) {
    TextRange list;
    if (ListRangeAt(at, list)) MarkChanged(list, 0);
  }
}

void TextModel::SetKernBefore(std::int32_t position, std::int32_t kern) {
  if (const AutoPtr<UndoContext> context = GetUndoContext()) {
    const UndoTransactionInhibitor announced = context->BeginTransaction(kModelTransactionTag, 12, this);
  }
  if (position - 1 < 0) {
    firstKern_.Writable() = Assigned<std::int32_t>(kern, true);
    MarkChanged(TextRange{0, 1, false}, 0);
    return;
  }
  const std::int32_t p = std::min(position, GetLength());
  if (p < 1) return;
  ReplaceRange(*kernRuns_, p - 1, p,
               AutoPtr<BaseUndoRunData>(AutoPtr<ManualKernRunData>(new ManualKernRunData(kern, true))));
  MarkChanged(TextRange{p - 1, p, false}, 0);
}

// ---- queries -----------------------------------------------------------------------------

SidedPosition TextModel::ParagraphBoundary(std::int32_t position, std::int32_t direction) {
  BaseUndoRun& runs = *paragraphRuns_;
  const std::int32_t total = runs.TotalLength();
  std::int32_t p = std::clamp(position, 0, GetLength());
  if (direction == -1) {
    if (p > 0) --p;
    const std::int32_t r = runs.RunIndexAt(std::min(p, total));
    return SidedPosition{r >= runs.RunCount() ? total : runs.RunStart(r), 1};
  }
  const std::int32_t r = runs.RunIndexAt(std::min(p, total));
  return SidedPosition{r + 1 < runs.RunCount() ? runs.RunStart(r + 1) : total, 1};
}

bool TextModel::ListRangeAt(std::int32_t position, TextRange& out) {
  out = TextRange{position, position, false};
  if (!paragraphRuns_ || paragraphRuns_->RunCount() == 0) return false;
  BaseUndoRun& runs = *paragraphRuns_;
  const std::int32_t total = runs.TotalLength();
  const std::int32_t r = std::min(runs.RunIndexAt(std::clamp(position, 0, total)), runs.RunCount() - 1);
  const ConstAutoResource<ListStyle> list = ListStyleOfRun(runs, r);
  std::int32_t first = r;
  while (first > 0 && ListStyleOfRun(runs, first - 1) == list) --first;
  std::int32_t last = r;
  while (last + 1 < runs.RunCount() && ListStyleOfRun(runs, last + 1) == list) ++last;
  out.start = runs.RunStart(first);
  out.end = RunEndOf(runs, last);
  return list.IsSet();
}

void TextModel::InspectParagraphSheets(const Ranges& ranges, MParagraphSheetInspector<ParagraphSheetKinds>& inspector) {
  BaseUndoRun& runs = *paragraphRuns_;
  for (std::int32_t i = 0; i < ranges.Length(); ++i) {
    const std::int32_t start = std::clamp(ranges[i].start, 0, runs.TotalLength());
    std::int32_t end = ranges[i].end;
    if (ranges[i].start == ranges[i].end && !ranges[i].flag) end = std::min(end + 1, GetLength());
    bool reported = false;
    ParagraphSheet::Handle last;
    for (std::int32_t r = runs.RunIndexAt(start); r < runs.RunCount() && runs.RunStart(r) < end; ++r) {
      const ParagraphSheet::Handle sheet = SheetOfRun(runs, r);
      if (!reported || sheet != last) {
        inspector.Inspect(sheet);
        last = sheet;
        reported = true;
      }
    }
  }
}

bool TextModel::CheckFonts(const Ranges& ranges) {
  for (std::int32_t i = 0; i < ranges.Length(); ++i) {
    TextModelIterator it;
    IteratorAt(it, ranges[i].start);
    while (it.NotAtEnd() && it.Position() < ranges[i].end) {
      const StyleSheet::Features* defaults = it.ParagraphDefaultStyle();
      const StyleSheet::Handle sheet = it.GetStyleSheet();
      const ConstAutoResource<VirtualFont> font =
          sheet.IsSet() ? sheet.Get()->GetFont(defaults) : ConstAutoResource<VirtualFont>();
      if (!font.IsSet() || !font.Get()->HasUsableOutlines()) return false;
      const std::int32_t before = it.Position();
      it.MoveToRunEnd(0);
      if (it.Position() <= before) break;
    }
  }
  return true;
}

// ---- words ---------------------------------------------------------------------------------

namespace {

bool IsWordPunctuation(unsigned short c) {
  switch (c) {
    case 33:
    case 40:
    case 41:
    case 44:
    case 46:
    case 58:
    case 59:
    case 63:
    case 91:
    case 93:
    case 123:
    case 125:
    case 1548:
    case 1563:
    case 1567:
    case 12288: return true;
    default: return false;
  }
}

bool IsParagraphEnd(unsigned short c) { return IsParagraphBreak(c, false); }

bool IsVisible(unsigned short c) {
  return c == 26 || c == 12288 || (c >= 33 && !IsSpaceCharacter(c) && !IsParagraphEnd(c));
}

std::int32_t WordClass(unsigned short c) {
  const std::int32_t block = UnicodeBlockOf(c);
  if (block <= 6 || block == 37 || (block >= 39 && block <= 42) || block == 84) return 0;
  return block == 81 ? 79 : block;
}

bool NeverSplits(unsigned short c) { return c == 173 || c == 45; }

}  // namespace

SidedPosition TextModel::WordBoundary(const SidedPosition& position, std::int32_t direction) {
  const std::int32_t length = GetLength();
  std::int32_t c = std::clamp(position.position, 0, length);
  if (c == length && direction == 1) return position;
  bool seenSpace = false;
  bool seenWord = false;
  bool seenPunctuation = false;
  bool first = true;
  std::int32_t previousClass = 0;
  std::int32_t currentClass = 0;
  const bool forwards = direction == 1;
  for (;;) {
    unsigned short left = 0;
    if (forwards) {
      left = CharacterAt(c);
      previousClass = WordClass(left);
      ++c;
      if (c >= length) {
        c = length - 1;
        break;
      }
    } else {
      previousClass = currentClass;
      --c;
      if (c < 0) {
        c = 0;
        break;
      }
    }
    const unsigned short here = CharacterAt(c);
    currentClass = WordClass(here);
    if (!forwards) {
      const ParagraphSheet::Handle sheet = ParagraphSheetAt(c);
      if (sheet.IsSet() && sheet.Get()->GetComposerEngine() == 1) previousClass = UnicodeBlockOf(here);
      left = here;
    }
    if (left != 26 && left != 12288 && (left < 33 || IsSpaceCharacter(left) || IsParagraphEnd(left)))
      seenSpace = true;
    else if (IsWordPunctuation(left))
      seenPunctuation = true;
    else
      seenWord = true;

    const bool word = IsVisible(here) && !IsWordPunctuation(here);
    const bool splits = previousClass != currentClass && !NeverSplits(here) && !NeverSplits(left);
    if (forwards) {
      if (IsParagraphEnd(left) || IsParagraphEnd(here)) break;
      if (word) {
        if (seenSpace || seenPunctuation || splits) break;
      } else if (seenWord && !IsSpaceCharacter(here)) {
        break;
      }
    } else {
      if (IsParagraphEnd(here)) {
        if (!first) ++c;
        break;
      }
      if (word) {
        if (splits) {
          if (!first) {
            ++c;
            break;
          }
        } else if (seenPunctuation) {
          ++c;
          break;
        }
      } else if (seenWord) {
        ++c;
        break;
      }
    }
    first = false;
  }
  return SidedPosition{std::max(0, std::min(c, length - 1)), 1};
}

}  // namespace TXK
