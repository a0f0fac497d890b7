#include "TXKGlyphRunBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "KWServices/KWServices.h"
#include "KWServices/KWSubstitutionLog.h"
#include "TXKPrefetch.h"

namespace TXK {

namespace {

AutoPtr<RunDataFactory> ShadowStylesFactory() {
  return AutoPtr<RunDataFactory>(new DynamicFactory<ShadowStyles, BaseUndoRunData>());
}
AutoPtr<RunDataFactory> AdjustmentsFactory() {
  return AutoPtr<RunDataFactory>(new DynamicFactory<GlyphAdjustments, BaseUndoRunData>());
}

bool NearZero(Real f) { return RealsClose(f, 0); }
bool NearOne(Real f) { return RealsClose(f, 1); }

// An output position as a glyph index: the next glyph when the position is
// at the far end of its glyph.
std::int32_t EndIndex(const GlyphPosition& p) { return p.index + (NearOne(p.fraction) ? 1 : 0); }

template <class T>
AutoPtr<BaseUndoRunData> CopyOf(const T& value) {
  return AutoPtr<BaseUndoRunData>(AutoPtr<T>(new T(value)));
}

// The runs of a run array over [start, end), as (data, overlap length).
template <class Data>
void AppendOverlaps(const UndoRun<Data>& constSource, std::int32_t start, std::int32_t end, UndoRun<Data>& target) {
  auto& source = const_cast<UndoRun<Data>&>(constSource);
  if (start >= end) return;
  for (std::int32_t r = 0; r < source.RunCount(); ++r) {
    const std::int32_t s = source.RunStart(r);
    const std::int32_t e = s + source.RunLength(r);
    const std::int32_t overlap = std::min(end, e) - std::max(start, s);
    if (overlap <= 0) continue;
    const Data* data = source.DataAt(r);
    target.InsertRun(target.PositionAt(target.TotalLength()), data ? CopyOf(*data) : AutoPtr<BaseUndoRunData>(),
                     overlap);
  }
}

template <class Data>
void AppendAll(const UndoRun<Data>& source, UndoRun<Data>& target) {
  AppendOverlaps(source, 0, source.TotalLength(), target);
}

// A plain array's edits inside its room, in line: the tail moves once and
// the length follows (what InsertElements, InsertCopies and RemoveRange do
// there); anything else goes to the array's own calls.

// The room for count elements opened at `at`, or null when the edit does not
// fit the array's room.
template <class T>
T* OpenPlainRoom(Array<T>& a, std::int32_t at, std::int32_t count) {
  const std::int32_t length = a.Length();
  if (count <= 0 || at < 0 || at > length || count > a.Capacity() - length) return nullptr;
  a.Resize(length + count);
  T* e = a.Elements();
  std::memmove(e + at + count, e + at, sizeof(T) * std::size_t(length - at));
  return e + at;
}

template <class T>
void InsertPlain(Array<T>& a, std::int32_t at, const T* source, std::int32_t count) {
  if (T* room = OpenPlainRoom(a, at, count))
    std::memcpy(room, source, sizeof(T) * std::size_t(count));
  else
    a.InsertElements(at, source, count);
}

template <class T>
void InsertPlainCopies(Array<T>& a, std::int32_t at, T value, std::int32_t count) {
  if (T* room = OpenPlainRoom(a, at, count))
    std::fill(room, room + count, value);
  else
    a.InsertCopies(at, &value, count);
}

template <class T>
void RemovePlain(Array<T>& a, std::int32_t first, std::int32_t last) {
  const std::int32_t length = a.Length();
  if (first < 0 || first >= last || last > length) {
    a.RemoveRange(first, last);
    return;
  }
  T* e = a.Elements();
  std::memmove(e + first, e + last, sizeof(T) * std::size_t(length - last));
  a.Resize(length - (last - first));
}

template <class T>
void InsertAtFront(Array<T>& target, const T* elements, std::int32_t count) {
  for (std::int32_t i = count - 1; i >= 0; --i) target.Insert(0, elements[i]);
}

}  // namespace

GlyphRunBuffer::GlyphRunBuffer()
    : styleRuns_(CreateUndoContext(), ShadowStylesFactory(), AutoPtr<ShadowStyles>()),
      adjustmentRuns_(CreateUndoContext(), AdjustmentsFactory(), 0, 0) {}

void GlyphRunBuffer::SetMappingMode(std::int32_t mode) {
  worldReadyValid_ = mode == 1 || mode == 2;
  mapping_.SetMode(mode);
}

// ---- filling ------------------------------------------------------------------------

void GlyphRunBuffer::AppendGlyph(std::int32_t glyph, Real x, Real y, Real diacX, Real diacY, Real left) {
  glyphs_.Append(glyph);
  xOrigins_.Append(x);
  yOrigins_.Append(y);
  diacXOffsets_.Append(diacX);
  diacYOffsets_.Append(diacY);
  leftOffsets_.Append(left);
}

void GlyphRunBuffer::AppendValuePair(Real x, Real y) {
  xOrigins_.Append(x);
  yOrigins_.Append(y);
}

void GlyphRunBuffer::AppendCharacters(std::span<const unsigned short> units) {
  characters_.InsertElements(characters_.Length(), units.data(), static_cast<std::int32_t>(units.size()));
}

void GlyphRunBuffer::ResetPositions() {
  // Replaces whatever positions there were, so the arrays match the glyphs.
  const std::int32_t n = glyphs_.Length();
  const Real zero = 0;
  for (Array<Real>* values : {&diacXOffsets_, &diacYOffsets_, &leftOffsets_, &xOrigins_, &yOrigins_})
    values->RemoveAll();
  if (n > 0) {
    diacXOffsets_.InsertCopies(0, &zero, n);
    diacYOffsets_.InsertCopies(0, &zero, n);
    leftOffsets_.InsertCopies(0, &zero, n);
  }
  xOrigins_.InsertCopies(0, &zero, n + 1);
  yOrigins_.InsertCopies(0, &zero, n + 1);
  font_ = nullptr;
  worldReadyValid_ = false;
}

void GlyphRunBuffer::AppendDefaultAdjustments(std::int32_t n) {
  adjustmentRuns_.InsertRun(adjustmentRuns_.PositionAt(adjustmentRuns_.TotalLength()), CopyOf(GlyphAdjustments()), n);
}

void GlyphRunBuffer::AppendStyledRun(std::int32_t characters, std::int32_t glyphs,
                                     const Array<AutoPtr<ShadowStyles>>& styles, bool exportable) {
  EndRunLengthEdit();
  mapping_.AddCharacters(characters);
  mapping_.AddGlyphs(glyphs);

  std::int32_t given = 0;
  for (std::int32_t k = 0; k < styles.Length(); ++k) {
    const AutoPtr<ShadowStyles>& style = styles[k];
    if (style) {
      const bool nextGivesIndex = k + 1 < styles.Length() && styles[k + 1];
      const std::int32_t length = nextGivesIndex ? styles[k + 1]->index - style->index : characters - given;
      styleRuns_.InsertRun(styleRuns_.PositionAt(styleRuns_.TotalLength()), CopyOf(*style), length);
      given += std::max(length, 0);
    } else if (characters == glyphs) {
      // Lengthens the last run, or makes one of default styles.
      RunPosition end = styleRuns_.PositionAt(styleRuns_.TotalLength());
      styleRuns_.InsertLength(end, glyphs);
    }
  }
  if (!exportable && styleRuns_.RunCount() > 0) ClearExportableAt(styleRuns_.TotalLength() - 1);

  RunPosition end = adjustmentRuns_.PositionAt(adjustmentRuns_.TotalLength());
  adjustmentRuns_.InsertLength(end, glyphs);
  ApplySpaceWidths(glyphs);
}

void GlyphRunBuffer::AddHiddenGlyph(unsigned short character, std::int32_t glyphIndex) {
  hiddenGlyphs_.Append(HiddenGlyph(character, glyphIndex));
}

void GlyphRunBuffer::AddHiddenGlyphs(const HiddenGlyphFont& table) {
  const std::int32_t n = std::min(glyphs_.Length(), characters_.Length());
  for (std::int32_t i = 0; i < n; ++i) {
    const unsigned short c = characters_[i];
    unsigned short alternate = 0;
    if (c != 0x0009) {
      if (table.LookUp(c, alternate)) AddHiddenGlyph(alternate, i);
      continue;
    }
    // A tab may stand for several glyphs: one hidden glyph in their middle.
    InputOutputMapping::CharacterEdge holder = mapping_.OutputToInput(GlyphPosition{i, 0.5f}, 0);
    if (holder.edge != 1) --holder.position;
    const std::pair<GlyphPosition, GlyphPosition> range =
        mapping_.InputRangeToOutput(holder.position, holder.position + 1, 0);
    const std::int32_t s = EndIndex(range.first);
    const std::int32_t e = EndIndex(range.second);
    if (e <= s) continue;
    // A mapping that disagrees with the glyphs places nothing outside them.
    const std::int32_t at = i + (e - s) / 2;
    if (table.LookUp(c, alternate) && at < glyphs_.Length()) AddHiddenGlyph(alternate, at);
    i += e - s - 1;
  }
}

// ---- changing glyphs of characters ------------------------------------------------------

std::int32_t GlyphRunBuffer::GlyphOfCharacter(std::int32_t character) const {
  const GlyphPosition p = mapping_.InputToOutput(character, 1, 0);
  if (NearZero(p.fraction)) return p.index;
  if (NearOne(p.fraction)) return p.index + 1;
  return -1;
}

void GlyphRunBuffer::ClearExportableAt(std::int32_t glyph) {
  if (edit_.active) {
    if (glyph >= edit_.first && glyph < edit_.end) {
      edit_.clearExportable = true;
      return;
    }
    EndRunLengthEdit();
  }
  if (styleRuns_.RunCount() == 0) return;
  const std::int32_t at = std::clamp(glyph, 0, std::max(styleRuns_.TotalLength() - 1, 0));
  const std::int32_t r = styleRuns_.RunIndexAt(at);
  const ShadowStyles* data = styleRuns_.DataAt(r);
  if (!data || !data->IsExportable()) return;
  // A datum only this run holds, in a context that records no history (a
  // disabled one never moves its revision, so no earlier version keeps the
  // datum), is changed in place: nothing else can see the old value. It is
  // set again so that the run array changes and merges as for a new one.
  const AutoPtr<BaseUndoRunData>& held = styleRuns_.RunData(r);
  const UndoContext* context = styleRuns_.Context();
  if (held.IsSoleHolder() && context && context->IsDisabled()) {
    const AutoPtr<BaseUndoRunData> same = held;
    static_cast<ShadowStyles*>(same.Get())->ClearExportable();
    styleRuns_.SetRunDataAt(styleRuns_.CursorAtRunIndex(r), same);
    return;
  }
  ShadowStyles changed(*data);
  changed.ClearExportable();
  styleRuns_.SetRunDataAt(styleRuns_.CursorAtRunIndex(r), CopyOf(changed));
}

GlyphAdjustments GlyphRunBuffer::AdjustmentsAt(std::int32_t glyph) {
  EndRunLengthEdit();
  if (glyph < 0 || glyph >= adjustmentRuns_.TotalLength()) return GlyphAdjustments();
  const GlyphAdjustments* data = adjustmentRuns_.DataAt(adjustmentRuns_.RunIndexAt(glyph));
  return data ? *data : GlyphAdjustments();
}

const ShadowStyles* GlyphRunBuffer::StylesOfGlyph(std::int32_t glyph) {
  EndRunLengthEdit();
  if (glyph < 0 || glyph >= styleRuns_.TotalLength()) return nullptr;
  const std::int32_t r = styleRuns_.RunIndexAt(glyph);
  if (r < 0 || r >= styleRuns_.RunCount()) return nullptr;
  return RunDataOfKind<ShadowStyles>(styleRuns_.RunData(r).Get());
}

void GlyphRunBuffer::ReplaceAdjustmentsAt(std::int32_t glyph, const GlyphAdjustments& adjustments) {
  EndRunLengthEdit();
  if (glyph < 0 || glyph >= adjustmentRuns_.TotalLength()) return;
  adjustmentRuns_.DeleteRange(adjustmentRuns_.PositionAt(glyph), adjustmentRuns_.PositionAt(glyph + 1), false);
  adjustmentRuns_.InsertRun(adjustmentRuns_.PositionAt(glyph), CopyOf(adjustments), 1);
}

void GlyphRunBuffer::SetGlyphOfCharacter(std::int32_t glyph, std::int32_t character, bool clearExportable) {
  const std::int32_t i = GlyphOfCharacter(character);
  if (i < 0 || i >= glyphs_.Length()) return;
  glyphs_[i] = glyph;
  if (clearExportable) ClearExportableAt(i);
}

void GlyphRunBuffer::SetLigature(std::int32_t glyph, std::int32_t components, std::int32_t character) {
  const std::int32_t i = GlyphOfCharacter(character);
  if (i < 0 || i >= glyphs_.Length()) return;
  glyphs_[i] = glyph;
  if (components < 2) return;
  const std::int32_t end = std::min(i + components, glyphs_.Length());
  RemovePlain(glyphs_, i + 1, end);
  mapping_.RecordLigature(character, components);
  AdjustGlyphCount(i + 1, 1 - components, false);
  ClearExportableAt(i);
}

void GlyphRunBuffer::DeleteGlyphOfCharacter(std::int32_t character) {
  const std::int32_t i = GlyphOfCharacter(character);
  if (i < 0 || i >= glyphs_.Length()) return;
  const bool placeholder = glyphs_[i] == -1;
  glyphs_.RemoveRange(i, i + 1);
  mapping_.RecordDelete(character);
  AdjustGlyphCount(i, -1, placeholder);
}

void GlyphRunBuffer::ExpandCharacter(std::int32_t character, std::span<const std::int32_t> ids, Real extra) {
  const std::int32_t i = GlyphOfCharacter(character);
  if (i < 0 || i >= glyphs_.Length()) return;
  const std::int32_t w = static_cast<std::int32_t>(ids.size());
  std::int32_t noted = -1;
  for (std::int32_t h = 0; h < hiddenGlyphs_.Length() && noted < 0; ++h)
    if (hiddenGlyphs_[h].glyphIndex == i) noted = h;

  // The first id takes the character's glyph where it stands; the rest go
  // in after it.
  if (w >= 1) {
    glyphs_[i] = ids[0];
    InsertPlain(glyphs_, i + 1, ids.data() + 1, w - 1);
  } else {
    glyphs_.RemoveRange(i, i + 1);
  }
  mapping_.RecordMultiple(character, w);
  AdjustGlyphCount(i, w - 1, false);
  // The character's hidden glyph goes to the middle of its sequence (an
  // empty sequence has dropped it).
  if (noted >= 0 && w >= 1) hiddenGlyphs_[noted].glyphIndex -= (w - 1) / 2;

  if (std::abs(extra) <= kRealTolerance || w < 1) return;
  GlyphAdjustments last = AdjustmentsAt(i + w - 1);
  last.backFixed += extra;
  ReplaceAdjustmentsAt(i + w - 1, last);
}

void GlyphRunBuffer::ReplaceGlyphAtCharacter(std::int32_t character, std::span<const std::int32_t> ids,
                                             Real trailingSpace) {
  const std::int32_t i = GlyphOfCharacter(character);
  if (i < 0 || i >= glyphs_.Length() || ids.empty()) return;
  ExpandCharacter(character, ids, 0);
  if (std::abs(trailingSpace) <= kRealTolerance) return;
  GlyphAdjustments space;
  space.backFixed = trailingSpace;
  ReplaceAdjustmentsAt(i + static_cast<std::int32_t>(ids.size()) - 1, space);
}

void GlyphRunBuffer::ResetAdjustments(std::int32_t count) {
  if (adjustmentRuns_.TotalLength() > 0)
    adjustmentRuns_.DeleteRange(adjustmentRuns_.PositionAt(0),
                                adjustmentRuns_.PositionAt(adjustmentRuns_.TotalLength()), false);
  if (count > 0) AppendDefaultAdjustments(count);
}

void GlyphRunBuffer::CloseRunArrays() {
  EndRunLengthEdit();
  const std::int32_t n = glyphs_.Length();
  for (BaseUndoRun* runs : {static_cast<BaseUndoRun*>(&styleRuns_), static_cast<BaseUndoRun*>(&adjustmentRuns_)}) {
    if (runs->TotalLength() > n) runs->DeleteRange(runs->PositionAt(n), runs->PositionAt(runs->TotalLength()), false);
  }
  if (styleRuns_.TotalLength() < n) {
    if (styleRuns_.RunCount() == 0) {
      styleRuns_.InsertRun(styleRuns_.PositionAt(0), CopyOf(ShadowStyles()), n);
    } else {
      RunPosition end = styleRuns_.PositionAt(styleRuns_.TotalLength());
      styleRuns_.InsertLength(end, n - styleRuns_.TotalLength());
    }
  }
  if (adjustmentRuns_.TotalLength() < n) AppendDefaultAdjustments(n - adjustmentRuns_.TotalLength());
}

void GlyphRunBuffer::FinishJustified() {
  const std::int32_t n = glyphs_.Length();
  const Real zero = 0;
  for (Array<Real>* values : {&xOrigins_, &yOrigins_}) {
    if (values->Length() > n + 1)
      values->RemoveRange(n + 1, values->Length());
    else if (values->Length() < n + 1)
      values->InsertCopies(values->Length(), &zero, n + 1 - values->Length());
  }
  for (Array<Real>* values : {&diacXOffsets_, &diacYOffsets_, &leftOffsets_}) {
    if (values->Length() > n)
      values->RemoveRange(n, values->Length());
    else if (values->Length() < n)
      values->InsertCopies(values->Length(), &zero, n - values->Length());
  }
  CloseRunArrays();
  worldReadyValid_ = true;
}

void GlyphRunBuffer::RecordMultipleAt(std::int32_t count, std::int32_t character) {
  if (GlyphOfCharacter(character) < 0) return;
  mapping_.AddCharacters(1 - count);
  mapping_.RecordMultiple(character, count);
}

void GlyphRunBuffer::AdjustGlyphCount(std::int32_t b, std::int32_t c, bool keep) {
  // Hidden glyphs first, in array order.
  for (std::int32_t h = 0; h < hiddenGlyphs_.Length();) {
    std::int32_t& index = hiddenGlyphs_[h].glyphIndex;
    if (index < b) {
      ++h;
    } else if (c >= 0) {
      index += c;
      ++h;
    } else if (index < b - c) {
      if (keep && index == b) {
        ++h;
      } else {
        hiddenGlyphs_.RemoveRange(h, h + 1);
      }
    } else {
      index += c;
      ++h;
    }
  }

  // Inside the edited glyphs (keeping at least one) only the count moves.
  if (edit_.active && c != 0) {
    const bool inside = c > 0 ? b >= edit_.first && b < edit_.end
                              : b >= edit_.first && b - c <= edit_.end && edit_.end - edit_.first + c >= 1;
    if (!inside) EndRunLengthEdit();
  }
  const std::int32_t first = std::max(b, 0);
  if (c > 0 && characters_.Length() > 0) {
    const unsigned short copied = characters_[std::clamp(b, 0, characters_.Length() - 1)];
    InsertPlainCopies(characters_, std::clamp(b, 0, characters_.Length()), copied, c);
  } else if (c < 0) {
    RemovePlain(characters_, first, std::min(b - c, characters_.Length()));
  }
  if (edit_.active && c != 0) {
    edit_.end += c;
    edit_.delta += c;
  } else if (c > 0) {
    RunPosition style = styleRuns_.PositionAt(std::clamp(b, 0, styleRuns_.TotalLength()));
    styleRuns_.InsertLength(style, c);
    RunPosition adjustment = adjustmentRuns_.PositionAt(std::clamp(b, 0, adjustmentRuns_.TotalLength()));
    adjustmentRuns_.InsertLength(adjustment, c);
  } else if (c < 0) {
    const std::int32_t styleEnd = std::min(b - c, styleRuns_.TotalLength());
    if (first < styleEnd) styleRuns_.DeleteRange(styleRuns_.PositionAt(first), styleRuns_.PositionAt(styleEnd), false);
    const std::int32_t adjustmentEnd = std::min(b - c, adjustmentRuns_.TotalLength());
    if (first < adjustmentEnd)
      adjustmentRuns_.DeleteRange(adjustmentRuns_.PositionAt(first), adjustmentRuns_.PositionAt(adjustmentEnd), false);
  }
  // While shaping substitutes, no position is there yet (AdjustPositions'
  // own first test, made here without the call).
  if (glyphs_.Length() - c > 0 && (xOrigins_.Length() | yOrigins_.Length() | diacXOffsets_.Length() |
                                   diacYOffsets_.Length() | leftOffsets_.Length()) == 0)
    return;
  AdjustPositions(b, c);
}

// Positions that matched the glyphs before the change keep matching them:
// inserted glyphs share the origin of the glyph at the index (the last of
// them keeps its advance) with zero offsets; removed glyphs lose theirs.
void GlyphRunBuffer::AdjustPositions(std::int32_t b, std::int32_t c) {
  const std::int32_t before = glyphs_.Length() - c;
  if (c == 0 || before < 0) return;
  // While the glyphs are substituted the positions are not there yet: no
  // array of them can match the glyphs.
  if (before > 0 && xOrigins_.Length() == 0 && yOrigins_.Length() == 0 && diacXOffsets_.Length() == 0 &&
      diacYOffsets_.Length() == 0 && leftOffsets_.Length() == 0)
    return;
  const Real zero = 0;
  for (Array<Real>* values : {&diacXOffsets_, &diacYOffsets_, &leftOffsets_, &xOrigins_, &yOrigins_}) {
    const bool origins = values == &xOrigins_ || values == &yOrigins_;
    const std::int32_t length = values->Length();
    if (length != before + (origins ? 1 : 0)) continue;
    const std::int32_t at = std::clamp(b, 0, length);
    if (c > 0) {
      const Real copied = origins && length > 0 ? (*values)[std::min(at, length - 1)] : zero;
      values->InsertCopies(at, &copied, c);
    } else {
      const std::int32_t last = std::min(at - c, length - (origins ? 1 : 0));
      if (at < last) values->RemoveRange(at, last);
    }
  }
}

namespace {

// The first of [from, to) that is a space of its own width (U+2000 to
// U+200B but the figure and punctuation spaces), or to.
std::int32_t NextSizedSpace(const unsigned short* units, std::int32_t from, std::int32_t to) {
  for (; from < to; ++from) {
    const unsigned short c = units[from];
    if (static_cast<unsigned>(c - 0x2000) <= 0xBu && c != 0x2007 && c != 0x2008) break;
  }
  return from;
}

// Whether some unit of [from, to) lies in U+2000 to U+20FF, the block of
// every sized space: four units a step, a lane whose high byte is 0x20
// found as a zero lane of the units' high bytes with 0x20 taken off.
bool MayHoldSizedSpace(const unsigned short* units, std::int32_t from, std::int32_t to) {
  constexpr std::uint64_t kHigh = 0x2000200020002000ull, kHighBytes = 0xFF00FF00FF00FF00ull;
  constexpr std::uint64_t kOnes = 0x0001000100010001ull, kSigns = 0x8000800080008000ull;
  std::int32_t i = from;
  for (; i + 4 <= to; i += 4) {
    std::uint64_t v;
    std::memcpy(&v, units + i, sizeof v);
    const std::uint64_t y = (v ^ kHigh) & kHighBytes;
    if ((y - kOnes) & ~y & kSigns) return true;
  }
  for (; i < to; ++i)
    if ((units[i] >> 8) == 0x20) return true;
  return false;
}

}  // namespace

void GlyphRunBuffer::ApplySpaceWidths(std::int32_t n) {
  const std::int32_t count = std::min(glyphs_.Length(), characters_.Length());
  // Most lines hold none of these spaces: the characters are scanned in
  // place, a block at a time first, and only a space found changes an
  // adjustment.
  const std::int32_t from = std::max(count - n, 0);
  if (!MayHoldSizedSpace(characters_.Elements(), from, count)) return;
  for (std::int32_t g = NextSizedSpace(characters_.Elements(), from, count); g < count;
       g = NextSizedSpace(characters_.Elements(), g + 1, count)) {
    const unsigned short c = characters_[g];
    GlyphAdjustments a = AdjustmentsAt(g);
    switch (c) {
      case 0x2000:
      case 0x2002: a.backScale = 0.5f - 1; break;
      case 0x2001:
      case 0x2003: a.backScale = 1.0f - 1; break;
      case 0x2004: a.backScale = static_cast<float>(1.0 / 3.0) - 1; break;
      case 0x2005: a.backScale = 0.25f - 1; break;
      case 0x2006: a.backScale = static_cast<float>(1.0 / 6.0) - 1; break;
      case 0x2009: a.backScale = 0.2f - 1; break;
      case 0x200A:
        a.fixedAdvance = 1.0f;
        a.fixedAdvanceSet = true;
        break;
      case 0x200B:
        a.fixedAdvance = 0;
        a.fixedAdvanceSet = true;
        break;
    }
    a.baseOnEm = c < 0x200A;
    ReplaceAdjustmentsAt(g, a);
  }
}

// ---- whole buffers ------------------------------------------------------------------

void GlyphRunBuffer::CopyRange(std::int32_t first, std::int32_t count, bool inclusive,
                               GlyphRunBuffer& destination) const {
  const std::pair<GlyphPosition, GlyphPosition> range = mapping_.InputRangeToOutput(first, first + count, 0);
  const std::int32_t gs = std::clamp(EndIndex(range.first), 0, glyphs_.Length());
  // The log answers a cluster even for no characters: no characters copy
  // no glyphs.
  const std::int32_t ge = count <= 0 ? gs : std::clamp(EndIndex(range.second), gs, glyphs_.Length());

  InsertAtFront<std::int32_t>(destination.glyphs_, glyphs_.Elements() + gs, ge - gs);
  for (std::int32_t h = 0; h < hiddenGlyphs_.Length(); ++h) {
    const HiddenGlyph& hidden = hiddenGlyphs_[h];
    if (hidden.glyphIndex >= gs && hidden.glyphIndex < ge)
      destination.AddHiddenGlyph(hidden.character, hidden.glyphIndex - gs);
  }
  mapping_.Extract(destination.mapping_, first, first + count, inclusive);
  const std::int32_t characterEnd = std::min(ge, characters_.Length());
  if (gs < characterEnd)
    InsertAtFront<unsigned short>(destination.characters_, characters_.Elements() + gs, characterEnd - gs);
  AppendOverlaps(styleRuns_, gs, ge, destination.styleRuns_);
  AppendOverlaps(adjustmentRuns_, gs, ge, destination.adjustmentRuns_);
}

void GlyphRunBuffer::Append(const GlyphRunBuffer& other) {
  if (other.glyphs_.Length() > 0) {
    const std::int32_t shift = glyphs_.Length();
    for (std::int32_t i = 0; i < other.glyphs_.Length(); ++i) glyphs_.Append(other.glyphs_[i]);
    for (std::int32_t i = 0; i < other.characters_.Length(); ++i) characters_.Append(other.characters_[i]);
    AppendAll(other.styleRuns_, styleRuns_);
    AppendAll(other.adjustmentRuns_, adjustmentRuns_);
    for (std::int32_t h = 0; h < other.hiddenGlyphs_.Length(); ++h)
      AddHiddenGlyph(other.hiddenGlyphs_[h].character, other.hiddenGlyphs_[h].glyphIndex + shift);
  }
  mapping_.Catenate(other.mapping_);
}

void GlyphRunBuffer::ReorderVisually() {
  const std::int32_t n = glyphs_.Length();
  if (n < 2) return;
  const std::int32_t r = styleRuns_.RunCount();
  std::vector<std::uint8_t> levels(static_cast<std::size_t>(r));
  std::vector<std::int32_t> original(static_cast<std::size_t>(r));
  std::vector<std::int32_t> lengths(static_cast<std::size_t>(r));
  for (std::int32_t k = 0; k < r; ++k) {
    const ShadowStyles* data = styleRuns_.DataAt(k);
    levels[k] = static_cast<std::uint8_t>((data ? data->embeddingLevel : 0) & 0xFF);
    original[k] = styleRuns_.RunStart(k);
    lengths[k] = styleRuns_.RunLength(k);
  }
  std::vector<std::int32_t> start = original;
  // Levels the services refuse keep the logical order.
  std::vector<std::int32_t> order(static_cast<std::size_t>(r));
  for (std::int32_t k = 0; k < r; ++k) order[k] = k;
  if (KWDSReorder(levels.data(), order.data(), r) != 0)
    for (std::int32_t k = 0; k < r; ++k) order[k] = k;

  const bool positioned = xOrigins_.Length() > n && yOrigins_.Length() > n;
  StaticArray<std::int32_t, 300> glyphs(600);
  Array<Real> xs(0, 8), ys(0, 8);
  std::vector<std::int32_t> visual;  // new position -> old glyph
  visual.reserve(static_cast<std::size_t>(n));
  UndoRun<ShadowStyles> styles(CreateUndoContext(), ShadowStylesFactory(), AutoPtr<ShadowStyles>());
  UndoRun<GlyphAdjustments> adjustments(CreateUndoContext(), AdjustmentsFactory(), 0, 0);
  Real pen = positioned ? xOrigins_[0] : 0;
  std::int32_t p = 0;
  for (std::int32_t v = 0; v < r; ++v) {
    const std::int32_t k = order[v];
    const std::int32_t length = lengths[k];
    for (std::int32_t g = original[k]; g < original[k] + length && g < n; ++g) {
      glyphs.Append(glyphs_[g]);
      visual.push_back(g);
      adjustments.InsertRun(adjustments.PositionAt(adjustments.TotalLength()), CopyOf(AdjustmentsAt(g)), 1);
      if (positioned) {
        xs.Append(pen);
        ys.Append(yOrigins_[g]);
        pen += xOrigins_[g + 1] - xOrigins_[g];
      }
    }
    const ShadowStyles* data = styleRuns_.DataAt(k);
    styles.InsertRun(styles.PositionAt(styles.TotalLength()), data ? CopyOf(*data) : CopyOf(ShadowStyles()), length);
    if (start[k] != p) {
      mapping_.RecordMove(start[k], length, p);
      for (std::int32_t j = 0; j < r; ++j)
        if (start[j] >= p && start[j] < start[k]) start[j] += length;
    }
    p += length;
  }
  // Glyphs no style run covers yet stay behind the runs, in their order.
  for (std::int32_t g = std::min(styleRuns_.TotalLength(), n); g < n; ++g) {
    glyphs.Append(glyphs_[g]);
    visual.push_back(g);
    adjustments.InsertRun(adjustments.PositionAt(adjustments.TotalLength()), CopyOf(AdjustmentsAt(g)), 1);
    if (positioned) {
      xs.Append(pen);
      ys.Append(yOrigins_[g]);
      pen += xOrigins_[g + 1] - xOrigins_[g];
    }
  }
  if (positioned) {
    xs.Append(pen);
    ys.Append(0);
    xOrigins_ = xs;
    yOrigins_ = ys;
  }
  glyphs_ = glyphs;

  if (mapping_.UsesLog()) {
    const SubstitutionLog& log = mapping_.Log();
    // One value per glyph stays so even where the log counts other glyphs.
    for (Array<Real>* values : {&diacXOffsets_, &diacYOffsets_, &leftOffsets_}) {
      const std::int32_t count = values->Length();
      if (count == 0) continue;
      const Real zero = 0;
      const std::int32_t room = std::max({log.MaxExtent(), n, count});
      values->InsertCopies(count, &zero, room - count);
      const std::int32_t replayed = log.Replay(nullptr, values->Elements(), count, 4);
      values->Resize(std::min(replayed, n));
      if (values->Length() < n) values->InsertCopies(values->Length(), &zero, n - values->Length());
    }
  } else {
    // Without a log the glyphs' own order is the only record of the moves.
    for (Array<Real>* values : {&diacXOffsets_, &diacYOffsets_, &leftOffsets_}) {
      if (values->Length() < n) continue;
      Array<Real> moved(0, 8);
      for (const std::int32_t g : visual) moved.Append((*values)[g]);
      for (std::int32_t g = static_cast<std::int32_t>(visual.size()); g < values->Length(); ++g)
        moved.Append((*values)[g]);
      *values = moved;
    }
  }

  styleRuns_.DeleteRange(styleRuns_.PositionAt(0), styleRuns_.PositionAt(styleRuns_.TotalLength()), false);
  adjustmentRuns_.DeleteRange(adjustmentRuns_.PositionAt(0), adjustmentRuns_.PositionAt(adjustmentRuns_.TotalLength()),
                              false);
  AppendAll(styles, styleRuns_);
  AppendAll(adjustments, adjustmentRuns_);
}

// ---- deferred run lengths ------------------------------------------------------

namespace {

// One run holds [first, end) with a datum without value, a lengthening
// extends it (not mode 1), and a change that reaches its end cannot merge it
// with a neighbour: then every change inside only moves its length.
bool HoldsAlone(BaseUndoRun& runs, std::int32_t first, std::int32_t end) {
  if (runs.Mode() == 1) return false;
  // The one run of an array holds every glyph the caller edits and has no
  // neighbour (a point-text line's runs).
  if (runs.RunCount() == 1 && first >= 0 && end > first && end <= runs.TotalLength()) {
    const BaseUndoRunData* data = runs.RunData(0).Get();
    return !(data && data->HasValue());
  }
  const std::int32_t r = runs.RunIndexAt(first);
  if (r >= runs.RunCount() || runs.RunIndexAt(end - 1, r) != r) return false;
  const BaseUndoRunData* data = runs.RunData(r).Get();
  if (data && data->HasValue()) return false;
  if (runs.RunStart(r) + runs.RunLength(r) > end) return true;
  const auto mergeable = [&runs](std::int32_t a, std::int32_t b) {
    if (a < 0 || b >= runs.RunCount()) return false;
    const BaseUndoRunData* x = runs.RunData(a).Get();
    const BaseUndoRunData* y = runs.RunData(b).Get();
    return x && y && x->CanMergeWith(*y);
  };
  return !mergeable(r - 1, r) && !mergeable(r, r + 1);
}

}  // namespace

bool GlyphRunBuffer::BeginRunLengthEdit(std::int32_t first, std::int32_t end) {
  EndRunLengthEdit();
  const std::int32_t n = glyphs_.Length();
  if (first < 0 || end <= first || end > n || styleRuns_.TotalLength() != n || adjustmentRuns_.TotalLength() != n)
    return false;
  if (!HoldsAlone(styleRuns_, first, end) || !HoldsAlone(adjustmentRuns_, first, end)) return false;
  edit_ = RunLengthEdit{true, first, end, 0, false};
  return true;
}

void GlyphRunBuffer::EndRunLengthEdit() {
  if (!edit_.active) return;
  const RunLengthEdit done = edit_;
  edit_ = RunLengthEdit{};
  // At least one edited glyph is left, so a shortening stays inside the run.
  for (BaseUndoRun* runs : {static_cast<BaseUndoRun*>(&styleRuns_), static_cast<BaseUndoRun*>(&adjustmentRuns_)}) {
    if (done.delta > 0) {
      RunPosition at = runs->PositionAt(done.first);
      runs->InsertLength(at, done.delta);
    } else if (done.delta < 0) {
      runs->DeleteRange(runs->PositionAt(done.first), runs->PositionAt(done.first - done.delta), false);
    }
  }
  if (done.clearExportable) ClearExportableAt(done.first);
}

namespace {

// Every run deleted, as in a new run array (whose context keeps no undo).
template <class Runs>
void EmptyRuns(Runs& runs) {
  if (runs.TotalLength() > 0) runs.DeleteRange(runs.PositionAt(0), runs.EndPosition(), false);
  runs.DropStartCache();
}

}  // namespace

void GlyphRunBuffer::Reset() {
  // A buffer is reset a composition after it was filled, out of the cache:
  // the lines of its members that the reset reads are asked for together.
  // The plain members go first and the run arrays, whose records lie behind
  // their own pointers, last. The mapping's translations are not read: they
  // are dropped without a destructor call each.
  PrefetchBytes(&glyphs_, sizeof(Array<std::int32_t>));
  PrefetchBytes(&hiddenGlyphs_, sizeof(Array<HiddenGlyph>));
  PrefetchBytes(&mapping_, sizeof(mapping_));
  PrefetchBytes(&characters_, sizeof(Array<unsigned short>));
  PrefetchBytes(&styleRuns_, static_cast<std::size_t>(reinterpret_cast<const char*>(this + 1) -
                                                      reinterpret_cast<const char*>(&styleRuns_)));
  edit_ = RunLengthEdit();
  glyphs_.Resize(0);
  hiddenGlyphs_.RemoveAll();
  characters_.Resize(0);
  font_ = nullptr;
  worldReadyValid_ = false;
  diacXOffsets_.Resize(0);
  diacYOffsets_.Resize(0);
  xOrigins_.Resize(0);
  yOrigins_.Resize(0);
  leftOffsets_.Resize(0);
  paragraphDirection_ = 0;
  // A new mapping's state, copied from one kept empty rather than from a
  // temporary made and destroyed each time (nothing writes it, and an
  // assignment reads a mapping without a log as it is).
  static const InputOutputMapping kEmptyMapping;
  mapping_ = kEmptyMapping;
  // Scratch of the mapping that an assignment leaves alone.
  mapping_.substitutions.RemoveAll();
  mapping_.clusters.RemoveAll();
  EmptyRuns(styleRuns_);
  EmptyRuns(adjustmentRuns_);
}

}  // namespace TXK
