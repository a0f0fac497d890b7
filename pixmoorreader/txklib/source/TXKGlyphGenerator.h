// Support of the glyph generator: the text a segment is shaped from, the
// line's reference font boxes, per-gap moji-kumi data turned into per-glyph
// data, the growable lists handed to the world-ready services, and the edits
// of character runs the generator makes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKException.h"
#include "TXKGlyphAdjustments.h"
#include "TXKMojiKumi.h"
#include "TXKTextModel.h"
#include "TXKUndoChunkArray.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKLineAdjustments.h"
#include "TXKSegmentStart.h"

namespace TXK {

class FrameBaselineAlignment;
class MojiKumiCharacterContext;
class ParagraphBox;
class TabStops;
struct FontGroupInfo;

using ShapingBuffer = UndoChunkArray<unsigned short, 128>;
using ShapingRange = RunRange<UndoChunkArrayIterator<unsigned short, 128>>;

// Text a line shows in place of the model's characters of a range.
class ReplacementText : public TXKAlloc::Object {
public:
  ReplacementText(const TextRange& range, const std::u16string& text, bool active = true);
  ReplacementText(const ReplacementText&) = delete;
  ReplacementText& operator=(const ReplacementText&) = delete;
  virtual ~ReplacementText() = default;

  virtual bool IsActive() const { return active_; }
  const TextRange& Range() const { return range_; }
  const ShapingBuffer& Text() const { return text_; }

private:
  TextRange range_;
  bool active_;
  ShapingBuffer text_;
};

// The em box, the ideographic character face box (each first minimum,
// first maximum, second minimum, second maximum), the em height and the
// second extent.
struct LineFontBoxes {
  void Clear() { *this = LineFontBoxes(); }
  bool operator==(const LineFontBoxes&) const = default;

  Real em[4] = {0, 0, 0, 0};
  Real icf[4] = {0, 0, 0, 0};
  Real emHeight = 0;
  Real secondExtent = 0;
};

// A list of 16- or 32-bit values over the world-ready allocator; it grows to
// the needed count plus 128.
template <class T>
struct WorldReadyList {
  WorldReadyList() = default;
  WorldReadyList(const WorldReadyList&) = delete;
  WorldReadyList& operator=(const WorldReadyList&) = delete;
  ~WorldReadyList() { Clear(); }

  // 0, or 5 when the storage cannot grow (the list is then unchanged).
  std::int32_t Reserve(std::int32_t n);
  std::int32_t Push(T value);
  void Clear();

  std::int32_t count = 0;
  std::int32_t capacity = 0;
  T* values = nullptr;
};
using WorldReadyList16 = WorldReadyList<std::uint16_t>;
using WorldReadyList32 = WorldReadyList<std::int32_t>;

// One record per gap between glyphs (line edges included) becomes one per
// glyph: its space before from the gap on its left, its space after from
// the gap on its right.
void MojiKumiGapsToGlyphs(const Array<MojiKumiData>& gaps, Array<MojiKumiData>& glyphs);

// Inserts the model's characters of source into destination at position.
void CopyCharacters(const TextModelRange& source, ShapingBuffer& destination, std::int32_t position);

// Writes the replacement over the part of destination, the characters of
// [rangeStart, rangeEnd), that its own range covers.
void ReplaceRange(ShapingBuffer& destination, const ReplacementText& source, std::int32_t rangeStart,
                  std::int32_t rangeEnd);

// Writes functor(record) over the part of every run piece that lies in
// [begin, end); a piece reaching past the end is split there. A range over
// two run arrays, or past the end of its array, raises.
template <class Functor>
void TransformGlyphAdjustments(const RunPosition& begin, const RunPosition& end, Functor functor) {
  if (!begin.array || begin.array != end.array || end.position > begin.array->TotalLength())
    throw ApplesAndOrangesException("txklib/source/TXKBaseUndoRun", 438);
  auto* runs = const_cast<BaseUndoRun*>(begin.array);
  std::int32_t at = std::max(begin.position, 0);
  while (at < end.position) {
    const std::int32_t r = runs->Split(at);
    if (r >= runs->RunCount()) throw ApplesAndOrangesException("txklib/source/TXKBaseUndoRun", 438);
    std::int32_t pieceEnd = at + runs->RunLength(r);
    if (pieceEnd > end.position) {
      runs->Split(end.position);
      pieceEnd = end.position;
    }
    const auto* record = RunDataOfKind<GlyphAdjustments>(runs->RunData(r).Get());
    const GlyphAdjustments changed = functor(record ? *record : GlyphAdjustments());
    runs->SetRunDataAt(runs->CursorAtRunIndex(r),
                       AutoPtr<BaseUndoRunData>(AutoPtr<GlyphAdjustments>(new GlyphAdjustments(changed))));
    at = pieceEnd;
  }
}

struct KerningRunGroup;

class GlyphGenerator {
public:
  // Which text the segment's font shapes: true with the buffer holding the
  // replaced text and result its whole range; false with the buffer empty
  // and result the segment's model range.
  static bool PrepareShapingText(ShapingRange& result, ShapingBuffer& buffer, const TextModelRange& segment,
                                 const AutoPtr<ReplacementText>& leading, const AutoPtr<ReplacementText>& trailing,
                                 const Array<std::int32_t>& lineStarts, std::int32_t segmentOffset,
                                 std::int32_t lineOffset);
  // The same with the buffer made (over an undo context of its own) only
  // when the characters change: most segments are shaped as they stand.
  static bool PrepareShapingText(ShapingRange& result, std::optional<ShapingBuffer>& buffer,
                                 const TextModelRange& segment, const AutoPtr<ReplacementText>& leading,
                                 const AutoPtr<ReplacementText>& trailing, const Array<std::int32_t>& lineStarts,
                                 std::int32_t segmentOffset, std::int32_t lineOffset);
  // The font boxes of a range, segment by segment: the first segment's
  // boxes and extents, widened by every later one (tate-chu-yoko and
  // warichu segments left out). An empty range leaves boxes as they are.
  static void MeasureFontBox(LineFontBoxes& boxes, const TextModelRange& range, std::uint8_t layoutFlag);

  // ---- tracking, tab leaders, line adjustments and kerning ----------------------
  // Each style run's tracking into the per-glyph adjustments; a run holding
  // a tab gets fresh records (all but the tab's glyph).
  static void ApplyTracking(GlyphRunBuffer& buffer, const Array<TabAssignment>& tabList,
                            const TextModelIterator& rangeStart);
  // The glyph of every tab with a leader becomes copies of the leader,
  // on a grid of the leader's width counted from the cell's origin.
  static void FillTabLeaders(GlyphRunBuffer& buffer, const Array<TabAssignment>& tabList,
                             const TextModelIterator& rangeStart);
  // The three line passes: line adjustments, moji-kumi, kerning. The two
  // replacement records are only held for the call.
  static void FinishLine(GlyphRunBuffer& buffer, const TextModelRange& range,
                         const ComposerLineAdjustments& lineAdjustments, const Array<TabAssignment>& tabList,
                         const AutoPtr<ReplacementText>& leadingRecord, const AutoPtr<ReplacementText>& trailingRecord,
                         bool layoutFlag, bool boxMode);
  // Word spacing on spaces and letter spacing between content characters,
  // from the glyph after the line's last tab.
  static void ApplyLineAdjustments(GlyphRunBuffer& buffer, const ComposerLineAdjustments& lineAdjustments,
                                   const Array<TabAssignment>& tabList, const TextModelRange& range);
  // Groups of runs with equal kern records, each kerned by its first run's
  // auto-kern mode: 0 manual, 2 optical, others not at all.
  static void ApplyKerning(GlyphRunBuffer& buffer, const TextModelRange& range);
  static void ApplyManualKerning(GlyphRunBuffer& buffer, const KerningRunGroup& runGroup, const TextModelRange& range);
  static void ApplyOpticalKerning(GlyphRunBuffer& buffer, const KerningRunGroup& runGroup, const TextModelRange& range);
  // ---- the moji-kumi pass ----------------------------------------------------
  // Spacing, tsume and manual aki of the paragraph's moji-kumi table written
  // into the line's glyph adjustments.
  static void ApplyMojiKumi(GlyphRunBuffer& buffer, const TextModelRange& range, std::int32_t layoutFlag, bool boxMode);
  // One record per glyph (space before, space after); default records
  // without a table.
  static void CollectMojiKumiData(GlyphRunBuffer& buffer, const TextModelRange& range, std::int32_t layoutFlag,
                                  bool boxMode, Array<MojiKumiData>& perGlyph, bool tablePresent);
  // Adds the amount to the side when the context's glyph is full width.
  static void ApplyAutoTsume(Real amount, MojiKumiSideData& side, const MojiKumiCharacterContext& context);
  // The advance of the context's character shaped alone; the context's
  // generator context is a MojiKumiGlyphSource.
  static void NaturalAdvance(Real& advance, const MojiKumiCharacterContext& context);
  // ---- world-ready line composition (TXKComposeWorldReady.cpp)
  // One line handed to the world-ready paragraph engine.
  struct WorldReadyLine {
    std::int32_t reserved = 0;
    GlyphRunBuffer* buffer = nullptr;
    TextModelRange* range = nullptr;
    // One embedding level per character of the range.
    std::span<const std::uint8_t> levels;
    bool justify = false;
    Real width = 0;
    // Where the measured text starts; the centred right-to-left line with
    // tabs moves it.
    Real lineStart = 0;
    Real indent = 0;
    Real* lineOffset = nullptr;
    bool lastLine = false;
    const TabStops* tabStops = nullptr;
    // Alignment bits and 0x8000 stay clear; a negative indent counts as 0.
    bool noAlignment = false;
    // Passed unchanged to the style-run records.
    const FontGroupInfo* lineMetrics = nullptr;
    const FrameBaselineAlignment* frameAlignment = nullptr;
    // The line runs top to bottom (its frame's line orientation is not 0).
    bool vertical = false;
    // The line's first and last composer boxes (possibly one object).
    AutoPtr<ParagraphBox> firstBox;
    AutoPtr<ParagraphBox> lastBox;
  };
  // True when the first or last box's text array gave context.
  static bool ComposeWorldReady(WorldReadyLine& line);
};

// Where the moji-kumi pass finds a glyph's character and styles: the
// generator context of its glyph contexts.
struct MojiKumiGlyphSource {
  const GlyphRunBuffer* buffer = nullptr;
  const TextModelRange* range = nullptr;
  std::int32_t glyph = 0;
  const ShadowStyles* styles = nullptr;
};

}  // namespace TXK

namespace TXK {

// The kerning pass's work record: the run group being kerned, as its first
// and end positions on the glyph-data run.
struct KerningRunGroup {
  // Both positions name no run.
  void ResetRunPositions() {
    begin.Clear();
    end.Clear();
  }

  RunPosition begin;
  RunPosition end;
};

}  // namespace TXK

// ---- the glyph generation driver (TXKGenerateGlyphs.cpp) ----------------------------
namespace TXK {

// Shapes a range of the model segment by segment into the buffer, appends
// the hyphen glyph of a hyphenated line end and runs the passes after
// shaping. True when a segment was shaped from changed text or a hyphen was
// appended.
bool GenerateGlyphs(bool boxMode, GlyphRunBuffer& buffer, const TextModelRange& range,
                    const ComposerLineAdjustments& lineAdjustments, const Array<std::int32_t>& lineStarts,
                    Array<TabAssignment>& tabList, std::uint8_t layoutFlag,
                    const AutoPtr<ReplacementText>& leadingRecord, const AutoPtr<ReplacementText>& trailingRecord,
                    std::int32_t lineOffset, bool skipPassesWhenUnchanged);

}  // namespace TXK
