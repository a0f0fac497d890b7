/*
 * Builds the text a segment is shaped from, and holds the support code for world-ready lists and
 * moji-kumi records. Both PrepareShapingText overloads feed one template, which leaves the model's
 * characters uncopied until a replacement record or a repeated iteration mark changes them.
 * CopyCharacters then fills the buffer, ReplaceRange writes active records over it, and marks are
 * overwritten last. The answer tells the caller whether the result ranges over the buffer or over
 * the model, so the buffer has to outlive a result taken from it.
 */
#include "TXKGlyphGenerator.h"

#include <algorithm>
#include <vector>

#include "KWServices/KWServices.h"
#include "TXKParagraphSheet.h"
#include "TXKUndoContext.h"

namespace TXK {

ReplacementText::ReplacementText(const TextRange& range, const std::u16string& text, bool active)
    : range_(range), active_(active), text_(CreateUndoContext()) {
  // char16_t and unsigned short are distinct types, so the units are converted through a vector
  // before the insertion.
  std::vector<unsigned short> units(text.begin(), text.end());
  if (!units.empty()) text_.InsertElements(0, units.data(), static_cast<std::int32_t>(units.size()));
}

template <class T>
std::int32_t WorldReadyList<T>::Reserve(std::int32_t n) {
  if (capacity >= n) return 0;
  // The sum is taken in 64 bits so that a large n cannot overflow before the limit check. A first
  // Push reserves for 1 and gets room for 129 values; the 130th reserves for 130 and gets 258.
  const std::int64_t wanted = std::int64_t(n) + 128;
  if (wanted > INT32_MAX / std::int64_t(sizeof(T))) return 5;
  const std::size_t bytes = std::size_t(wanted) * sizeof(T);
  void* grown = values ? KWRealloc(values, bytes, std::size_t(capacity) * sizeof(T)) : KWMalloc(bytes);
  if (!grown) return 5;
  values = static_cast<T*>(grown);
  capacity = static_cast<std::int32_t>(wanted);
  return 0;
}

template <class T>
std::int32_t WorldReadyList<T>::Push(T value) {
  // The value is stored only after the room is certain, so an error leaves count and the stored
  // values as they were.
  const std::int32_t error = Reserve(count + 1);
  if (error != 0) return error;
  values[count++] = value;
  return 0;
}

template <class T>
void WorldReadyList<T>::Clear() {
  // Pointer and capacity are reset together: the next Reserve then allocates afresh, and the
  // destructor may call this again without freeing twice.
  if (values) KWFree(values);
  values = nullptr;
  count = 0;
  capacity = 0;
}

// The member definitions stand in this source file, so a list of another element type needs its
// own instantiation here.
template struct WorldReadyList<std::uint16_t>;
template struct WorldReadyList<std::int32_t>;

void MojiKumiGapsToGlyphs(const Array<MojiKumiData>& gaps, Array<MojiKumiData>& glyphs) {
  // n gaps append n - 1 records, and none for fewer than two gaps. With gaps (a 1, b 2) and (a 3,
  // b 4), the one glyph gets b = 1 and a = 4. Records already in glyphs stay.
  for (std::int32_t i = 1; i < gaps.Length(); ++i) {
    MojiKumiData glyph;
    glyph.b = gaps[i - 1].a;
    glyph.a = gaps[i].b;
    glyphs.Append(glyph);
  }
}

void CopyCharacters(const TextModelRange& source, ShapingBuffer& destination, std::int32_t position) {
  const std::int32_t n = source.Length();
  TextModel* model = source.GetModel();
  if (n <= 0 || !model) return;
  std::vector<unsigned short> units(static_cast<std::size_t>(n));
  const std::int32_t first = source.begin.Position();
  model->Characters().CopyOut(first, first + n, units.data());
  destination.InsertElements(std::clamp(position, 0, destination.Count()), units.data(), n);
}

void ReplaceRange(ShapingBuffer& destination, const ReplacementText& source, std::int32_t rangeStart,
                  std::int32_t rangeEnd) {
  const TextRange& own = source.Range();
  std::int32_t start = rangeStart;
  std::int32_t end = rangeEnd;
  // An empty record without the flag erases nothing and is not clipped to the range.
  if (own.start == own.end && !own.flag) {
    end = start;
  } else if (start != end) {
    start = std::max(start, own.start);
    end = std::min(end, own.end);
    // The clipped range is inverted when record and range do not meet. A record [20, 25) against
    // [5, 15) collapses to 15, which makes k negative; a record lying before the range collapses
    // to zero length. Neither changes the destination.
    if (end < start) {
      if (start == own.start)
        start = end;
      else
        end = start;
    }
  }
  const ShapingBuffer& text = source.Text();
  // k counts into the replacement text, offset into the destination. For a record [10, 14) and a
  // range [12, 20), k is 2 and offset 0: the first two replacement units belong to the characters
  // before this range.
  const std::int32_t k = start - own.start;
  // The offsets are checked against both buffers: a range before the
  // record's own start, or one longer than the copy, reads and writes
  // nothing outside them.
  const std::int32_t offset = start - rangeStart;
  if (k < 0 || offset < 0 || offset > destination.Count()) return;
  const std::int32_t erased = std::min(end - start, destination.Count() - offset);
  if (erased > 0) destination.RemoveElements(offset, offset + erased);
  // A replacement used up by the characters before keeps nothing for these
  // ones; the characters outside the record stay.
  const std::int32_t available = text.Count() - k;
  // Only a range ending with the record takes all the remaining text, so a replacement may be
  // longer than what it replaces. With six units for [10, 14), the range [8, 14) erases four and
  // inserts six, while [8, 20) inserts just four.
  const std::int32_t inserted = own.end == rangeEnd ? available : std::min(end - start, available);
  if (inserted <= 0) return;
  std::vector<unsigned short> units(static_cast<std::size_t>(inserted));
  for (std::int32_t i = 0; i < inserted; ++i) units[std::size_t(i)] = text.At(k + i);
  destination.InsertElements(offset, units.data(), inserted);
}

namespace {

constexpr unsigned short kIterationMark = 0x3005;

bool RepeatsCharacters(TextModelIterator& at) {
  const ConstAutoResource<ParagraphSheet> sheet = at.GetParagraphSheet();
  return sheet.IsSet() && sheet.Get()->GetKurikaeshiMojiShori();
}

}  // namespace

namespace {

// PrepareShapingText's work over a buffer that `made` gives (making it when
// it is first needed) and `clear` empties where it exists.
template <class Made, class Clear>
bool PrepareShaping(ShapingRange& result, Made made, Clear clear, const TextModelRange& segment,
                    AutoPtr<ReplacementText> leading, AutoPtr<ReplacementText> trailing,
                    const Array<std::int32_t>& lineStarts, std::int32_t segmentOffset, std::int32_t lineOffset) {
  // The buffer must start empty, because the copy is inserted at 0 in front of whatever it holds.
  clear();
  const std::int32_t begin = segment.begin.Position();
  const std::int32_t end = segment.end.Position();
  // This return comes before result is assigned, so for an empty segment without the flag result
  // keeps the caller's value.
  if (begin == end && !segment.flag) return false;
  TextModel* model = segment.GetModel();
  // The segment's characters are copied only when something changes them;
  // until then the copy's count is theirs.
  bool copied = false;
  const std::int32_t length = model ? std::max(segment.Length(), 0) : 0;
  const auto copy = [&]() -> ShapingBuffer& {
    ShapingBuffer& buffer = made();
    if (!copied) {
      CopyCharacters(segment, buffer, 0);
      copied = true;
    }
    return buffer;
  };
  // Asking for the count must not call made before a copy exists, since that could create the
  // optional buffer for an unchanged segment.
  const auto count = [&] { return copied ? made().Count() : length; };

  // The handles are by-value parameters, so dropping a record that misses the segment leaves the
  // caller's handle alone.
  if (!leading.IsNull() && leading->Range().end <= begin) leading = AutoPtr<ReplacementText>();
  if (!trailing.IsNull() && trailing->Range().start >= end) trailing = AutoPtr<ReplacementText>();

  bool modified = false;
  const bool leadingActive = !leading.IsNull() && leading->IsActive();
  const bool trailingActive = !trailing.IsNull() && trailing->IsActive();
  if (leadingActive || trailingActive) {
    modified = true;
    // Both offsets count from the segment's start, and a replacement can change the copy's length.
    // Writing the trailing record first keeps the leading one's offset valid. One record passed as
    // both is applied once.
    if (trailingActive) ReplaceRange(copy(), *trailing, begin, end);
    if (leadingActive && leading.Get() != trailing.Get()) ReplaceRange(copy(), *leading, begin, end);
  }

  TextModelIterator first = segment.begin;
  // An inactive leading record still counts here: it replaces no text but allows the check for an
  // iteration mark at the segment's start.
  const bool paragraphRead = !leading.IsNull() || lineStarts.Length() > 0;
  const std::int32_t paragraphStart = paragraphRead ? first.ParagraphBounds().start : 0;
  if (!leading.IsNull() && model && RepeatsCharacters(first) && begin > paragraphStart &&
      model->CharacterAt(begin) == kIterationMark && count() > 0) {
    modified = true;
    copy().WritableAt(0) = model->CharacterAt(begin - 1);
  }

  for (std::int32_t i = 0; model && i < lineStarts.Length(); ++i) {
    const std::int32_t p = lineStarts[i];
    // Position 0 has no character before it to repeat.
    if (p < begin || p >= end || p <= 0) continue;
    TextModelIterator at(model, p);
    // A mark that starts its paragraph repeats nothing.
    if (!RepeatsCharacters(at) || model->CharacterAt(p) != kIterationMark || at.ParagraphBounds().start == p) continue;
    // The line starts come from the driver: one that does not fall inside
    // this segment's copy is passed over.
    const std::int64_t offset = std::int64_t(p) - (std::int64_t(paragraphStart) + lineOffset + segmentOffset);
    // If the paragraph starts at 100, lineOffset is 20 and segmentOffset 5, a line start at 130
    // gives offset 5 in the copy. The check uses the current count, which replacements may have
    // changed.
    if (offset < 0 || offset >= count()) continue;
    modified = true;
    copy().WritableAt(static_cast<std::int32_t>(offset)) = model->CharacterAt(p - 1);
  }

  if (modified) {
    // Each path that sets modified has also called copy, so the buffer is filled by now.
    ShapingBuffer& buffer = made();
    result = buffer.RangeAt(0, buffer.Count());
    return true;
  }
  clear();
  result = segment.ToRunRange();
  return false;
}

}  // namespace

bool GlyphGenerator::PrepareShapingText(ShapingRange& result, ShapingBuffer& buffer, const TextModelRange& segment,
                                        const AutoPtr<ReplacementText>& leading,
                                        const AutoPtr<ReplacementText>& trailing, const Array<std::int32_t>& lineStarts,
                                        std::int32_t segmentOffset, std::int32_t lineOffset) {
  return PrepareShaping(
      result, [&]() -> ShapingBuffer& { return buffer; }, [&] { buffer.Clear(false); }, segment, leading, trailing,
      lineStarts, segmentOffset, lineOffset);
}

bool GlyphGenerator::PrepareShapingText(ShapingRange& result, std::optional<ShapingBuffer>& buffer,
                                        const TextModelRange& segment, const AutoPtr<ReplacementText>& leading,
                                        const AutoPtr<ReplacementText>& trailing, const Array<std::int32_t>& lineStarts,
                                        std::int32_t segmentOffset, std::int32_t lineOffset) {
  return PrepareShaping(
      result,
      [&]() -> ShapingBuffer& {
        // Later calls for the same segment get this same buffer, so earlier changes are kept.
        if (!buffer) buffer.emplace(CreateUndoContext());
        return *buffer;
      },
      [&] {
        // A buffer made for an earlier segment is emptied rather than destroyed, and can be filled
        // again without a new undo context.
        if (buffer) buffer->Clear(false);
      },
      segment, leading, trailing, lineStarts, segmentOffset, lineOffset);
}

}  // namespace TXK
