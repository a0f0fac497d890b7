// A world-ready line: the whole line, with its context from the boxes, its
// paragraph settings, style runs and tab stops, goes to the paragraph engine
// of the world-ready services; its glyphs, runs, mapping and output text come
// back into the line's glyph-run buffer.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "KWServices/KWServices.h"
#include "KWServices/KWSubstitutionLog.h"

#include "TXKCharacters.h"
#include "TXKDocument.h"
#include "TXKGlyphGenerator.h"
#include "TXKGlyphGeneratorSegment.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKParagraphBox.h"
#include "TXKParagraphSheet.h"
#include "TXKShadowStyles.h"
#include "TXKStyleClientControl.h"
#include "TXKTabStops.h"
#include "TXKTextModel.h"

namespace TXK {

namespace {

constexpr std::int32_t kMaxContext = KWParagraphEngine::kMaxContext;

// The engine goes back to the pool on every path.
class BorrowedEngine {
public:
  BorrowedEngine() : context_(KWServicesFontContext()), engine_(context_ ? context_->BorrowEngine() : nullptr) {
    // A throw from the constructor skips the destructor, so ReturnEngine is not reached with a
    // null engine or context.
    if (!engine_) throw ProgrammerException("txklib/source/TXKComposeWorldReady", 40);
  }
  ~BorrowedEngine() { context_->ReturnEngine(engine_); }
  // A copy would return the same engine to the pool twice.
  BorrowedEngine(const BorrowedEngine&) = delete;
  BorrowedEngine& operator=(const BorrowedEngine&) = delete;
  KWParagraphEngine* operator->() const { return engine_; }

private:
  // Declared before engine_ because members are initialised in declaration order and engine_ is
  // borrowed through it.
  IKWFontContext* context_;
  KWParagraphEngine* engine_;
};

bool IsHebrew(unsigned short c) { return c >= 0x0590 && c <= 0x05FF; }

// The box's own characters and its context share one array: k units are
// the box's, the rest context on the given side.
struct BoxText {
  // Points at the box's own array without owning it; null means that the box contributes nothing.
  const Array<unsigned short>* units = nullptr;
  std::int32_t own = 0;
};

// The box's length is clamped to the array, so that the rules below can subtract own from the
// array's length without going negative.
BoxText TextOf(const AutoPtr<ParagraphBox>& box) {
  BoxText t;
  if (CountingSuspended() || !box || !box->HasText()) return t;
  t.units = &box->GetText();
  t.own = std::clamp(box->Length(), 0, t.units->Length());
  return t;
}

// In a first box the context comes first and the box's own units last. With units A B C D E and
// own = 2, A B C become leading context and D E overwrite the first two units of the text.
void FirstBoxRule(const BoxText& box, std::vector<unsigned short>& text, std::vector<std::uint32_t>& leading) {
  const std::int32_t n = box.units->Length();
  for (std::int32_t i = 0; i < n - box.own; ++i) leading.push_back((*box.units)[i]);
  for (std::int32_t i = 0; i < box.own && i < std::int32_t(text.size()); ++i) text[i] = (*box.units)[n - box.own + i];
}

// The mirror of FirstBoxRule: the own units come first and are laid against the end of the text,
// and the rest is trailing context. If own is 3 and the text has 2 units, the first own unit falls
// before the text and is skipped.
void LastBoxRule(const BoxText& box, std::vector<unsigned short>& text, std::vector<std::uint32_t>& trailing) {
  const std::int32_t n = box.units->Length();
  const std::int32_t size = std::int32_t(text.size());
  for (std::int32_t i = 0; i < box.own; ++i)
    if (size - box.own + i >= 0) text[size - box.own + i] = (*box.units)[i];
  for (std::int32_t i = box.own; i < n; ++i) trailing.push_back((*box.units)[i]);
}

// Shows the engine a hyphen at the line's end without changing the length of the text. A soft
// hyphen, hyphen or maqaf already there is replaced in place; otherwise the hyphen is only added
// to the trailing context.
void HyphenRule(std::vector<unsigned short>& text, std::vector<std::uint32_t>& trailing) {
  if (text.empty()) {
    trailing.push_back(0x002D);
    return;
  }
  unsigned short& last = text.back();
  if (last == 0x00AD || last == 0x002D || last == 0x05BE) {
    // A soft hyphen or maqaf after a Hebrew character becomes the maqaf 0x05BE, while a plain
    // hyphen stays plain even there.
    const bool hebrew = text.size() > 1 && IsHebrew(text[text.size() - 2]) && last != 0x002D;
    last = hebrew ? 0x05BE : 0x002D;
  } else {
    trailing.push_back(0x002D);
  }
}

// Fills the two-bit field 0x6000; any value other than 0, 1 or 2 sets both bits.
std::int32_t AlignmentBits(std::int32_t value) {
  return value == 0 ? 0 : value == 1 ? 0x2000 : value == 2 ? 0x4000 : 0x6000;
}

// Packs the paragraph's justification into one word. With justification 4 on the last line,
// single-word value 0 and method 0, 4 becomes 1, the alignment is 0x2000, and the result is 1 |
// 0x2000 | 0x8000 = 0xA001.
std::int32_t AttributeWord(const ParagraphSheet& sheet, const GlyphGenerator::WorldReadyLine& line, bool oneBox) {
  std::int32_t justification = std::int32_t(sheet.GetJustification());
  // Values 3 to 5 fill the line except on the last one, where they fall back to 0 to 2. A 6 is
  // left alone and fills the last line too.
  if (line.lastLine && justification >= 3 && justification <= 5) justification -= 3;
  const std::int32_t singleWord = std::int32_t(sheet.GetSingleWordJustification());
  std::int32_t alignment = line.noAlignment ? 0 : AlignmentBits(justification);
  // When one box makes up the line, the single-word setting takes the place of full justification.
  if (oneBox && alignment == 0x6000) alignment = AlignmentBits(singleWord);
  const std::int32_t singleBits = singleWord == 0 ? 0 : singleWord == 1 ? 0x800 : singleWord == 2 ? 0x1000 : 0x1800;
  const std::int32_t method = std::int32_t(sheet.GetJustificationMethod());
  const std::int32_t methodCode = method == 1 ? 2 : method == 2 ? 3 : 1;
  return methodCode | singleBits | alignment | (line.noAlignment ? 0 : 0x8000);
}

// The leading context keeps its last units, the trailing its first: the
// ones nearest the line.
std::span<const std::uint32_t> Nearest(const std::vector<std::uint32_t>& units, bool leading) {
  // The span points into the vector, which must stay unchanged for as long as the span is used.
  const std::size_t n = std::min<std::size_t>(units.size(), kMaxContext);
  return leading ? std::span<const std::uint32_t>(units.data() + units.size() - n, n)
                 : std::span<const std::uint32_t>(units.data(), n);
}

}  // namespace

// Feeds the engine in steps 1 to 8, composes once, then copies the results into the line's buffer.
// Returns whether text from a box was used; a hyphen added by itself does not count.
bool GlyphGenerator::ComposeWorldReady(WorldReadyLine& line) {
  // 1. The engine, fresh.
  BorrowedEngine engine;
  engine->Reset(0);
  GlyphRunBuffer& buffer = *line.buffer;
  TextModelRange& range = *line.range;
  std::vector<unsigned short> text;
  std::vector<std::uint32_t> leading, trailing;

  // 2. The text; paragraph breaks go to the engine as spaces.
  std::int32_t lastBreak = -1;
  unsigned short lastBreakUnit = 0;
  bool hasTabs = false;
  {
    TextModelIterator at = range.begin;
    for (; at < range.end; at.Next()) {
      const unsigned short c = at.GetCharacter();
      if (IsParagraphBreak(c, false)) {
        // Only the last break is remembered, because step 14 can restore a break only at the end
        // of the text.
        lastBreak = std::int32_t(text.size());
        lastBreakUnit = c;
        text.push_back(0x0020);
        continue;
      }
      if (c == 0x0009) hasTabs = true;
      text.push_back(c);
    }
  }

  // 3. Context from the boxes.
  bool usedContext = false;
  const BoxText first = TextOf(line.firstBox), last = TextOf(line.lastBox);
  // Two null boxes do not count as one box, since the first must be set.
  const bool oneBox = line.firstBox && line.firstBox.Get() == line.lastBox.Get();
  const bool hyphen = line.lastBox && line.lastBox->EndsWithHyphen();
  // The two box rules read own from opposite ends of the array, so a single box can go through
  // only one of them: the last-box rule if it ends with a hyphen, otherwise the first-box rule.
  // HyphenRule must follow LastBoxRule, which would overwrite a hyphen placed in the text earlier.
  if (!oneBox) {
    if (first.units) FirstBoxRule(first, text, leading), usedContext = true;
    if (last.units) LastBoxRule(last, text, trailing), usedContext = true;
    if (hyphen) HyphenRule(text, trailing);
  } else if (hyphen) {
    if (last.units) LastBoxRule(last, text, trailing), usedContext = true;
    HyphenRule(text, trailing);
  } else if (first.units) {
    FirstBoxRule(first, text, leading), usedContext = true;
  }

  TextModelIterator start = range.begin;
  start.SyncStyleRunCache();
  start.SyncParagraphRunCache();
  const ConstAutoResource<ParagraphSheet> sheetHandle = start.GetParagraphSheet();
  if (!sheetHandle.IsSet()) throw ProgrammerException("txklib/source/TXKComposeWorldReady", 160);
  const ParagraphSheet& sheet = *sheetHandle.Get();

  // 4. Spacing: word and letter in thousandths, glyph scaling as it is.
  SpacingRecord glyph, letter, word;
  sheet.GetEffectiveSpacing(glyph, letter, word);
  // The order is fixed by position: minimum, desired and maximum for word, letter and glyph, then
  // two constants. A word value of 0.8 is passed as 800.
  const float spacing[KWParagraphEngine::kSpacingValues] = {word.range.minimum * 1000,
                                                            word.value * 1000,
                                                            word.range.maximum * 1000,
                                                            letter.range.minimum * 1000,
                                                            letter.value * 1000,
                                                            letter.range.maximum * 1000,
                                                            glyph.range.minimum,
                                                            glyph.value,
                                                            glyph.range.maximum,
                                                            -0.2333f,
                                                            0.08f};

  // 5. The attribute word.
  std::int32_t attributes = 0x8000;
  Real width = 0;
  if (line.justify) {
    attributes = AttributeWord(sheet, line, oneBox);
    width = line.width;
  }
  const std::int32_t alignment = attributes & 0x6000;

  // 6. The line.
  const bool rightToLeft = std::int32_t(sheet.GetParagraphDirection()) == 1;
  engine->SetParagraph(attributes, spacing, width);
  engine->SetText(text.data(), std::int32_t(text.size()));
  const auto lead = Nearest(leading, true), trail = Nearest(trailing, false);
  engine->SetLeadingContext(lead.data(), std::int32_t(lead.size()));
  engine->SetTrailingContext(trail.data(), std::int32_t(trail.size()));
  std::uint8_t* levels = engine->LevelsBuffer();
  // Units without a supplied level get 0, so line.levels may be shorter than the text.
  for (std::size_t i = 0; i < text.size(); ++i) levels[i] = i < line.levels.size() ? line.levels[i] : 0;
  engine->SetDirection(rightToLeft, 0);
  engine->SetVertical(line.vertical);
  // Must live until the NextRun loop is done, because rotation and shadow styles are looked up in
  // it there.
  TXKStyleClientControl client;
  engine->SetStyleClient(&client);

  // 7. Style runs, one per style change.
  {
    const std::int32_t rangeStart = range.begin.Position(), rangeEnd = range.end.Position();
    TextModelIterator at = range.begin;
    // Numbers start at 1 and rise in step with AppendRun, so the nth run given to the client is
    // run n for the engine.
    std::int32_t number = 1;
    while (at.Position() < rangeEnd) {
      TextModelIterator next = at;
      next.MoveToNextChange(0);
      // A change that does not move forward or lies past the range is replaced by the range's end,
      // which keeps the loop advancing.
      if (next.Position() <= at.Position() || next.Position() > rangeEnd) next = range.end;
      TextModelRange stretch(at, next);
      KWGlyphraStyleRun run;
      const std::int32_t offset = at.Position() - rangeStart;
      run.Build(stretch, offset, line.lineMetrics, line.frameAlignment, line.vertical);
      // The end is read back from the stretch after Build, and an end outside the stretch's
      // original bounds is replaced by next.
      std::int32_t end = stretch.end.Position();
      if (end <= at.Position() || end > next.Position()) end = next.Position();
      // A vertical line stands its characters upright or sets them sideways
      // by the glyph generator's rotation classes, a run for each class.
      bool sideways = false;
      if (line.vertical) {
        const std::uint32_t direction = run.baselineDirection == 3 ? 2u : std::uint32_t(run.baselineDirection);
        // Reads the prepared text and not the model, so paragraph breaks appear as spaces and the
        // box rules' replacements are seen.
        const auto unit = [&](std::int32_t p) { return p < std::int32_t(text.size()) ? text[p] : 0x0020; };
        const std::int32_t rotation = RotationClassOf(direction, 0, unit(offset));
        for (std::int32_t p = offset + 1; p < end - rangeStart; ++p)
          if (RotationClassOf(direction, rotation, unit(p)) != rotation) {
            // Cuts the run before the first unit of another class. If the run starts at offset 4
            // and unit 7 differs, it covers 4 to 6, and the next pass starts at 7 with the same
            // style.
            end = rangeStart + p;
            break;
          }
        sideways = rotation == 2;
        run.orientation = sideways ? 2 : 1;
      }
      client.AppendRun(run);
      engine->AddStyleRun(number, offset, end - at.Position());
      if (sideways) engine->SetSidewaysRun(number);
      ++number;
      at = at + (end - at.Position());
    }
  }

  // 8. Tab stops, increasing and inside the line.
  std::vector<std::vector<std::uint32_t>> leaders;
  if (line.justify) {
    const Real u = line.noAlignment && line.indent < 0 ? 0 : line.indent;
    // Starting from -u lets a stop pass only if its original position is above 0.
    Real previous = -u;
    if (line.tabStops) {
      for (std::int32_t i = 0; i < line.tabStops->stops.Length(); ++i) {
        const TabStop& stop = line.tabStops->stops[i];
        const Real p = stop.position - u;
        if (!(p > previous)) continue;
        // Updated even for a stop that is then left out for lying outside the line. With indent
        // 10, width 45 and stops at 30, 25 and 60, p is 20, 15 and 50: the first is added, the
        // second is not increasing and the third is too far right.
        previous = p;
        // The engine's codes swap types 1 and 2; an unknown type gets code 0.
        const std::int32_t code = stop.type == 1 ? 2 : stop.type == 2 ? 1 : stop.type == 3 ? 3 : 0;
        const std::uint32_t* leader = nullptr;
        if (stop.leaderPresent) {
          std::vector<std::uint32_t>& units = leaders.emplace_back();
          for (std::int32_t k = 0; k < stop.leader.Length(); ++k) units.push_back(stop.leader[k]);
          // Ends the leader string with a zero, since no length is passed to AddTabStop.
          units.push_back(0);
          leader = units.data();
        }
        if (p > 0 && p < line.width)
          engine->AddTabStop(code, p, stop.decimalCharacterPresent ? stop.decimalCharacter : 0, leader);
      }
    }
    const Real defaultTab = sheet.GetDefaultTabWidth();
    if (defaultTab != 0) engine->SetDefaultTabs(defaultTab, -u);
  }

  // 9.
  engine->Compose(3);
  leaders.clear();
  const std::int32_t glyphCount = engine->GetGlyphCount();
  const KWGlyphRecord* records = engine->GetGlyphRecords();
  const float* diacX = engine->GetDiacriticXOffsets();
  const float* diacY = engine->GetDiacriticYOffsets();
  const float* third = engine->GetLeftOffsets();
  const Real styleScale = engine->GetStyleScale();
  const Real composed = engine->GetComposedWidth();
  const Real trailingWidth = engine->GetTrailingWidth();

  // 10. The line offset by alignment.
  if (line.justify && line.lineOffset) {
    // m is the amount taken from the line offset. Alignment 0 leaves left-to-right lines alone,
    // 0x2000 leaves right-to-left lines alone, and 0x4000 mostly works with halves of the free
    // space.
    Real m = composed - line.lineStart;
    switch (alignment) {
      case 0:
        if (!rightToLeft) m = 0;
        break;
      case 0x2000:
        if (rightToLeft) m = 0;
        break;
      case 0x4000:
        if (rightToLeft && hasTabs) {
          // Moves the line start halfway to the right edge: with width 100 and start 20 it becomes
          // 100 - 80 * 0.5 = 60. The caller sees this change, and m is computed from the new
          // start.
          line.lineStart = line.width - (line.width - line.lineStart) * 0.5f;
          m = composed - line.lineStart + trailingWidth * 0.5f;
        } else if (rightToLeft) {
          m = (trailingWidth + m) * 0.5f;
        } else if (hasTabs) {
          m = 0;
        } else {
          m = (composed - line.lineStart - trailingWidth) * 0.5f;
        }
        break;
      // Works out so that the offset becomes 0 for left-to-right lines and width - composed for
      // right-to-left ones.
      default: m = rightToLeft ? *line.lineOffset - (line.width - composed) : *line.lineOffset; break;
    }
    *line.lineOffset -= m;
    // Pulls a line that sticks out by more than 0.005 back to the right edge. Width 100, composed
    // width 80 and offset 25 reach 105, so the offset becomes 20.
    if (composed + *line.lineOffset - line.width > 0.005f) *line.lineOffset = line.width - composed;
  }

  // 11.
  buffer.SetParagraphDirection(std::int32_t(sheet.GetParagraphDirection()));
  buffer.SetMappingMode(1);

  // 12. Glyphs and runs in visual order.
  Document* document = range.GetModel() ? range.GetModel()->GetDocument() : nullptr;
  DocumentResources* resources = document ? &document->GetResources() : nullptr;
  KWGlyphraRun run;
  while (engine->NextRun(&run, line.justify)) {
    const bool vertical = (run.flags & kKWRunVerticalOffsets) != 0 || client.GetRotation(run.styleIndex) != 0;
    // The run's glyph range is limited to the records that exist before it indexes the arrays.
    const std::int32_t end = std::min(run.firstGlyph + run.glyphCount, glyphCount);
    for (std::int32_t g = std::max(run.firstGlyph, 0); g < end; ++g)
      buffer.AppendGlyph(records[g].glyphID, records[g].x, records[g].y, diacX[g], diacY[g],
                         vertical ? engine->GetVerticalOffset(g) - third[g] : 0);
    ShadowStyles style;
    client.MakeShadowStyles(style, GlyphraRunInfo{run.styleIndex, run.embeddingLevel, run.complementaryFontIndex},
                            resources, styleScale);
    GlyphRunBuffer::StyleRuns& runs = buffer.GlyphDataRun();
    // Inserting at the total length appends the run, so the style runs keep the visual order of
    // the glyphs. Each gets its own heap copy, as style lives for one pass only.
    runs.InsertRun(runs.PositionAt(runs.TotalLength()),
                   AutoPtr<BaseUndoRunData>(AutoPtr<ShadowStyles>(new ShadowStyles(style))), run.glyphCount);
  }

  // 13. The pen, the mapping and fresh adjustments.
  buffer.AppendValuePair(composed, 0);
  const SubstitutionLog& log = engine->GetSubstitutionLog();
  // Copied because the engine, which owns the log, goes back to the pool on return.
  buffer.Mapping()->Log().Copy(log);
  buffer.ResetAdjustments(log.GetOutputCount());
  if (line.justify) buffer.FinishJustified();

  // 14. The output text, one unit per glyph.
  if (lastBreak >= 0 && lastBreak + 1 == std::int32_t(text.size()) && text.back() == 0x0020)
    text.back() = lastBreakUnit;
  const std::int32_t length = std::int32_t(text.size());
  // Replay rewrites the text in place and may need more room than the input, so the array grows
  // first; length keeps the input's size from before the growth.
  text.resize(std::max<std::int32_t>(log.MaxExtent(), length));
  const std::int32_t outputLength = log.Replay(nullptr, text.data(), length, 2);
  buffer.AppendCharacters(
      std::span<const unsigned short>(text.data(), std::clamp(outputLength, 0, std::int32_t(text.size()))));
  buffer.PrepareTabs(document);
  return usedContext;
}

}  // namespace TXK
