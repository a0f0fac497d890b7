#include "TXKGlyphGeneratorSegment.h"

#include <algorithm>

#include "TXKCharacters.h"
#include "TXKDocument.h"
#include "TXKDocumentResources.h"
#include "TXKDocumentSettings.h"
#include "TXKFontDictRetriever.h"
#include "TXKOpenTypeFeatureList.h"
#include "TXKTypewellFont.h"

namespace TXK {

namespace {

// The document settings the segment reads, fractions of the font size.
struct ScriptSizes {
  Real superscriptSize = 0.583f;
  Real superscriptPosition = 0.333f;
  Real subscriptSize = 0.583f;
  Real subscriptPosition = 0.333f;
  Real smallCapSize = 0.7f;
};

ScriptSizes SizesOf(const TextModelIterator& at) {
  ScriptSizes sizes;
  const TextModel* model = at.GetModel();
  Document* document = model ? model->GetDocument() : nullptr;
  if (!document) return sizes;
  const DocumentSettings& s = document->GetSettings();
  sizes.superscriptSize = s.superscriptSize;
  sizes.superscriptPosition = s.superscriptPosition;
  sizes.subscriptSize = s.subscriptSize;
  sizes.subscriptPosition = s.subscriptPosition;
  sizes.smallCapSize = s.smallCapSize;
  return sizes;
}

bool ChangesUnderUpperCasing(unsigned short c) { return ToUpperCase(c); }

// The first position of [from, to) at whose character `stops` holds, or
// to; the model's text is read a chunk at a time.
template <class Stops>
std::int32_t FirstStop(const TextModelIterator& at, std::int32_t from, std::int32_t to, Stops stops) {
  TextModel* model = at.GetModel();
  constexpr std::int32_t kChunk = 64;
  unsigned short units[kChunk];
  for (std::int32_t p = from; p < to;) {
    const std::int32_t n = std::min(kChunk, to - p);
    model->Characters().CopyOut(p, p + n, units);
    for (std::int32_t k = 0; k < n; ++k)
      if (stops(units[k])) return p + k;
    p += n;
  }
  return to;
}

bool SameNames(const Array<StupidCharString>& a, const Array<StupidCharString>& b) {
  if (&a == &b) return true;
  if (a.Length() != b.Length()) return false;
  for (std::int32_t i = 0; i < a.Length(); ++i) {
    if (a[i].Length() != b[i].Length()) return false;
    for (std::int32_t k = 0; k < a[i].Length(); ++k)
      if (a[i][k] != b[i][k]) return false;
  }
  return true;
}

// The kern kind before the character after the start. When that character
// follows the start, the kern is the start's own: read there, where the
// style and paragraph runs are found already and the sheets are in hand,
// rather than on a copy of the iterator moved back.
std::int32_t KernKindAfterStart(TextModelIterator& begin, std::int32_t second, const StyleSheet& sheet,
                                const StyleSheet::Features* paragraphStyle) {
  if (second != begin.Position() + 1) return TextModelIterator(begin.GetModel(), second).KernBefore().first;
  BaseUndoRun& kerns = begin.GetModel()->KernRuns();
  const std::int32_t r = begin.KernRun();
  const KernRecord record = TextModel::KernOf(r >= 0 && r < kerns.RunCount() ? kerns.RunData(r).Get() : nullptr);
  if (record.manual) return 0;
  return sheet.GetAutoKern(paragraphStyle);
}

}  // namespace

std::int32_t RotationClassOf(std::uint32_t direction, std::int32_t /*previous*/, unsigned short c) {
  if (c == 0x0020) direction = 2;
  if (IsSetSidewaysInVertical(c) && direction != 1) return direction == 2 ? 2 : 1;
  return 1;
}

GlyphGeneratorSegment::GlyphGeneratorSegment(const TextModelIterator& start, const TextModelRange& range,
                                             std::uint8_t& layoutFlag, std::uint8_t callerByteIn,
                                             std::uint32_t callerWordIn, const ComposerLineAdjustments& lineAdjustments,
                                             const FrameBaselineAlignment* frameRequest, const LineFontBoxes* lineBoxes)
    : callerByte(callerByteIn),
      callerWord(callerWordIn),
      begin(start),
      end(start),
      paragraphSheet(begin.GetParagraphSheet()) {
  // The iterators are copies of the start and the paragraph sheet the one
  // at the start, each made in place rather than assigned over an empty one.
  // The next change of any run kind the segment depends on, bounded by
  // the range. A start at the text's end finds no change: the range ends it.
  end.MoveToNextChange(0);
  if (end < begin || range.end < end) end = range.end;

  // The paragraph ends one character after the start.
  const bool lastOfParagraph = !begin.AtEnd() && begin.ParagraphBounds().end == begin.Position() + 1;

  // The sheets at the start. A model without sheets gives a segment on
  // the defaults, without font.
  // The run's own handle is copied straight into the member.
  if (const auto* style = RunDataOfKind<BasicStyleRunData<StyleSheet>>(begin.StyleData())) styleSheet = style->sheet;
  // Each handle looked at once (GetIfSet: what IsSet() ? Get() : null gives).
  const ParagraphSheet* paragraph = paragraphSheet.GetIfSet();
  paragraphStyle = paragraph ? &paragraph->GetDefaultStyle() : nullptr;
  const StyleSheet* ownSheet = styleSheet.GetIfSet();
  if (!ownSheet) return;
  const StyleSheet& sheet = *ownSheet;
  const ScriptSizes sizes = SizesOf(begin);

  // The style's font, copied from where the chain or the paragraph style
  // holds it; a chain assigning none answers through the getter.
  if (const auto* assigned = sheet.FindAssigned(&StyleSheet::Features::Font, paragraphStyle)) [[likely]]
    ConstAutoResource<VirtualFont>::operator=(assigned->value);
  else
    ConstAutoResource<VirtualFont>::operator=(sheet.GetFont(paragraphStyle));

  // The position after the start, clamped to the text as an iterator
  // there is: one is made only where the kern kind needs its own look.
  const std::int32_t second = std::clamp(begin.Position() + 1, 0, begin.GetModel()->Characters().Count());
  kernKind = static_cast<std::uint32_t>(KernKindAfterStart(begin, second, sheet, paragraphStyle));
  // The start's character, read through the start itself.
  const unsigned short first = begin.GetCharacter();
  // Kern kind 3 keeps characters set sideways apart from the others.
  if (kernKind == 3) {
    const bool firstSideways = IsSetSidewaysInVertical(first);
    end.SetPosition(FirstStop(begin, second, end.Position(),
                              [&](unsigned short c) { return IsSetSidewaysInVertical(c) != firstSideways; }));
    kernKind = firstSideways ? 1 : 0;
  }

  // Faux styles.
  const bool fauxBold = sheet.GetFauxBold(paragraphStyle);
  const bool fauxItalic = sheet.GetFauxItalic(paragraphStyle);
  if (fauxBold || fauxItalic) ApplyFauxStyle(fauxBold && fauxItalic ? 3 : fauxBold ? 2 : 1);

  scale[0] = sheet.GetHorizontalScale(paragraphStyle);
  scale[1] = sheet.GetVerticalScale(paragraphStyle);
  const Real fontSize = sheet.GetFontSize(paragraphStyle);

  // Baseline direction and tate-chu-yoko.
  baselineDirection = static_cast<std::uint32_t>(sheet.GetBaselineDirection(paragraphStyle));
  tateChuYoko = !lastOfParagraph && !layoutFlag && baselineDirection == 3;
  if (layoutFlag) {
    baselineDirection = 2;
    rotationClass = 0;
  } else if (tateChuYoko) {
    layoutFlag = 1;
    rotationClass = 0;
  } else {
    if (baselineDirection == 3) baselineDirection = 2;
    rotationClass = RotationClassOf(baselineDirection, 0, first);
    std::int32_t previous = rotationClass;
    end.SetPosition(FirstStop(begin, begin.Position() + 1, end.Position(), [&](unsigned short c) {
      const std::int32_t cls = RotationClassOf(baselineDirection, previous, c);
      previous = cls;
      return cls != rotationClass;
    }));
  }

  // Rotated text swaps the scales; the line's glyph scaling widens.
  if (baselineDirection == 3 || rotationClass != 0) std::swap(scale[0], scale[1]);
  scale[0] *= lineAdjustments.glyphScaling;

  // Synthetic small caps: a segment never mixes characters that
  // upper-casing changes with those it leaves.
  syntheticSmallCaps = sheet.GetFontCaps(paragraphStyle) == 1 && IsSet() && Get()->NeedsSyntheticSmallCaps();
  if (syntheticSmallCaps) {
    upperCased = ChangesUnderUpperCasing(first);
    end.SetPosition(FirstStop(begin, begin.Position() + 1, end.Position(), [&](unsigned short c) {
      return ChangesUnderUpperCasing(c) != static_cast<bool>(upperCased);
    }));
  }

  // Warichu, never for a paragraph's last character.
  wariChu = sheet.GetEnableWariChu(paragraphStyle) && !lastOfParagraph;
  if (wariChu) {
    const Real lineScale = sheet.GetWariChuSubLineScale(paragraphStyle);
    scale[0] *= lineScale;
    scale[1] *= lineScale;
  }

  // Super- and subscript move by their position at the scale
  // before their size applies.
  baselineShift = sheet.GetBaselineShift(paragraphStyle);
  switch (sheet.GetFontBaseline(paragraphStyle)) {
    case 1: {
      Real offset = sizes.superscriptPosition;
      if (rotationClass == 1) offset *= 0.5f;
      baselineShift += offset * scale[1] * fontSize;
      scale[0] *= sizes.superscriptSize;
      scale[1] *= sizes.superscriptSize;
      break;
    }
    case 2: {
      Real offset = sizes.subscriptPosition;
      if (rotationClass == 1) offset *= 1.5f;
      baselineShift -= offset * scale[1] * fontSize;
      scale[0] *= sizes.subscriptSize;
      scale[1] *= sizes.subscriptSize;
      break;
    }
    default: break;
  }

  if (upperCased) {
    scale[0] *= sizes.smallCapSize;
    scale[1] *= sizes.smallCapSize;
  }
  const std::int32_t dropCaps = paragraph ? paragraph->GetDropCaps() : 1;
  startsParagraph = dropCaps != 1 && !begin.AtEnd() && begin.ParagraphBounds().start == begin.Position();

  ApplyStyleRunAlignment(lineBoxes, layoutFlag != 0);
  ApplyFrameBaselineAlignment(frameRequest);
}

void GlyphGeneratorSegment::ApplyFauxStyle(std::int32_t synthetic) {
  if (!IsSet()) return;
  TextModel* model = begin.GetModel();
  Document* document = model ? model->GetDocument() : nullptr;
  if (!document) return;
  DocumentResources& resources = document->GetResources();
  const AutoPtr<MYWFontDictRetriever>& retriever = resources.FontDictRetriever();
  const AutoPtr<VirtualResourceName> name = Get()->GetName();
  const auto* identifier = dynamic_cast<const TypewellFontIdentifier*>(name.Get());
  if (!retriever || !identifier) return;
  TypewellFontIdentifier styled(*identifier);
  styled.synthetic = synthetic;
  // The retriever hands out a new dictionary each time, so a styled font
  // made for an earlier line is found by its identity, not its dictionary;
  // else every composition would add another copy to the document.
  Array<SharedResource<VirtualFont>>& entries = resources.FontSet().Entries();
  for (std::int32_t p = 0; p < entries.Length(); ++p) {
    const auto* font = dynamic_cast<const TypewellFont*>(entries[p].resource.Get());
    if (font && font->Identifier().IsSameAs(styled)) {
      ConstAutoResource<VirtualFont>::operator=(resources.FontSet().HandleOnEntry(p));
      return;
    }
  }
  FontEngineHandle dict;
  retriever->FindFontDict(dict, styled, nullptr, false);
  if (dict.IsEmpty()) return;
  Array<Real> values;
  for (std::int32_t i = 0; i < styled.mmAxis.Length(); ++i) values.Append(Real(styled.mmAxis[i]) / 65536.0f);
  const ConstAutoResource<VirtualFont> font = resources.FindOrAddFont(dict, values);
  if (font.IsSet()) ConstAutoResource<VirtualFont>::operator=(font);
}

// The members release the sheets, the iterators and the font themselves.
GlyphGeneratorSegment::~GlyphGeneratorSegment() = default;

GlyphGeneratorSegment& GlyphGeneratorSegment::Assign(const GlyphGeneratorSegment& other) {
  if (this == &other) return *this;
  ConstAutoResource<VirtualFont>::operator=(other);
  scale[0] = other.scale[0];
  scale[1] = other.scale[1];
  baselineShift = other.baselineShift;
  alignmentShift = other.alignmentShift;
  rotationClass = other.rotationClass;
  baselineDirection = other.baselineDirection;
  syntheticSmallCaps = other.syntheticSmallCaps;
  upperCased = other.upperCased;
  startsParagraph = other.startsParagraph;
  callerByte = other.callerByte;
  callerWord = other.callerWord;
  styleSheet = other.styleSheet;
  paragraphSheet = other.paragraphSheet;
  paragraphStyle = other.paragraphStyle;
  kernKind = other.kernKind;
  wariChu = other.wariChu;
  tateChuYoko = other.tateChuYoko;
  begin = other.begin;
  end = other.end;
  return *this;
}

bool GlyphGeneratorSegment::operator!=(const GlyphGeneratorSegment& other) const {
  if (ConstAutoResource<VirtualFont>::operator!=(other)) return true;
  if (!RealsClose(scale[0], other.scale[0]) || !RealsClose(scale[1], other.scale[1])) return true;
  if (upperCased != other.upperCased || !RealsClose(baselineShift, other.baselineShift) ||
      !RealsClose(alignmentShift, other.alignmentShift))
    return true;
  if (rotationClass != other.rotationClass || baselineDirection != other.baselineDirection ||
      startsParagraph != other.startsParagraph || callerByte != other.callerByte || callerWord != other.callerWord)
    return true;
  if (styleSheet.Get() == other.styleSheet.Get()) return false;
  if (!styleSheet.IsSet() || !other.styleSheet.IsSet()) return true;
  const StyleSheet& a = *styleSheet.Get();
  const StyleSheet& b = *other.styleSheet.Get();
  const StyleSheet::Features* d = paragraphStyle;
  if (!RealsClose(a.GetFontSize(d), b.GetFontSize(d)) || a.GetFauxBold(d) != b.GetFauxBold(d) ||
      a.GetFauxItalic(d) != b.GetFauxItalic(d) || !RealsClose(a.GetVerticalScale(d), b.GetVerticalScale(d)) ||
      !RealsClose(a.GetCharacterRotation(d), b.GetCharacterRotation(d)) || a.GetFontBaseline(d) != b.GetFontBaseline(d))
    return true;
  if (a.GetEnableWariChu(d) != b.GetEnableWariChu(d) || a.GetWariChuLineCount(d) != b.GetWariChuLineCount(d) ||
      a.GetWariChuLineGap(d) != b.GetWariChuLineGap(d) ||
      a.GetWariChuSubLineAmount(d) != b.GetWariChuSubLineAmount(d) ||
      a.GetWariChuWidowAmount(d) != b.GetWariChuWidowAmount(d) ||
      a.GetWariChuOrphanAmount(d) != b.GetWariChuOrphanAmount(d) ||
      a.GetWariChuJustification(d) != b.GetWariChuJustification(d))
    return true;
  if (a.GetJiDori(d) != b.GetJiDori(d)) return true;
  return !SameNames(a.GetType1EncodingNames(d), b.GetType1EncodingNames(d));
}

ShadowStyles GlyphGeneratorSegment::MakeShadowStyles(std::int32_t index, std::int32_t complementaryIndex) const {
  return ShadowStyles(index, callerByte != 0, *this, RealPair{scale[0], scale[1]}, rotationClass,
                      static_cast<std::int32_t>(baselineDirection), baselineShift, alignmentShift,
                      static_cast<std::int32_t>(callerWord), complementaryIndex, static_cast<std::int32_t>(kernKind),
                      true, styleSheet.GetIfSet(), paragraphStyle);
}

Real GlyphGeneratorSegment::FontSize() const {
  return styleSheet.IsSet() ? styleSheet.Get()->GetFontSize(paragraphStyle) : 0.0f;
}

FontGroupInfo GlyphGeneratorSegment::Metrics(Real horizontalScale, Real verticalScale) const {
  FontGroupInfo m;
  if (IsSet()) Get()->GetFontMetrics(m, rotationClass, FontSize(), horizontalScale, verticalScale);
  return m;
}

void GlyphGeneratorSegment::ApplyFrameBaselineAlignment(const FrameBaselineAlignment* request) {
  if (!request || tateChuYoko) return;
  baselineShift += FrameBaselineAlignmentMove(Metrics(), request->type, rotationClass);
}

void GlyphGeneratorSegment::ApplyStyleRunAlignment(const LineFontBoxes* boxes, bool callerFlag) {
  alignmentShift = 0;
  if (!boxes || wariChu || tateChuYoko || !styleSheet.IsSet()) return;
  const StyleSheet& sheet = *styleSheet.Get();
  // A super- or subscript keeps its own offset.
  if (!RealsClose(baselineShift, sheet.GetBaselineShift(paragraphStyle))) return;
  const Real smallCapSize = SizesOf(begin).smallCapSize;
  Real h = scale[0];
  Real v = scale[1];
  if (upperCased && !RealsClose(smallCapSize, 0)) {
    h /= smallCapSize;
    v /= smallCapSize;
  }
  const FontGroupInfo m = Metrics(h, v);
  const FontGroupInfo::Box e = MetricsFirstBox(m);
  const FontGroupInfo::Box i = MetricsSecondBox(m);
  const LineFontBoxes& r = *boxes;
  switch (sheet.GetStyleRunAlignment(paragraphStyle)) {
    case 0: alignmentShift = callerFlag ? -(r.em[1] - e[1]) : r.em[2] - e[2]; break;
    case 1: alignmentShift = callerFlag ? -(r.icf[1] - i[1]) : r.icf[2] - i[2]; break;
    case 3:
      alignmentShift =
          callerFlag ? ((e[1] + e[0]) - (r.em[1] + r.em[0])) * 0.5f : (MetricsFirstExtent(m) - r.emHeight) * 0.5f;
      break;
    case 4: alignmentShift = callerFlag ? -(r.icf[0] - i[0]) : r.icf[3] - i[3]; break;
    case 5: alignmentShift = callerFlag ? -(r.em[0] - e[0]) : r.em[3] - e[3]; break;
    default: break;
  }
  // Small capitals standing in vertical text rise to the middle of the
  // full-size em.
  if (!callerFlag && upperCased && sheet.GetBaselineDirection(paragraphStyle) == 2) {
    const Real extent = MetricsFirstExtent(m);
    alignmentShift += (smallCapSize * extent - extent) * 0.5f;
  }
}

void GlyphGenerator::MeasureFontBox(LineFontBoxes& boxes, const TextModelRange& range, std::uint8_t layoutFlag) {
  const ComposerLineAdjustments natural(1.0f, 0.0f, 1.0f);
  TextModelIterator at = range.begin;
  while (at < range.end) {
    // Each segment sees the caller's flag: a tate-chu-yoko stretch sets
    // only its own copy.
    std::uint8_t flag = layoutFlag;
    const GlyphGeneratorSegment segment(at, range, flag, 0, 0, natural, nullptr, nullptr);
    if (segment.IsPlain()) {
      const FontGroupInfo m = segment.Metrics();
      const FontGroupInfo::Box em = MetricsFirstBox(m);
      const FontGroupInfo::Box icf = MetricsSecondBox(m);
      const Real first = MetricsFirstExtent(m);
      const Real second = MetricsSecondExtent(m);
      if (at == range.begin) {
        for (int k = 0; k < 4; ++k) {
          boxes.em[k] = em[k];
          boxes.icf[k] = icf[k];
        }
        boxes.emHeight = first;
        boxes.secondExtent = second;
      } else {
        for (int k = 0; k < 4; ++k) {
          const bool minimum = k == 0 || k == 2;
          boxes.em[k] = minimum ? std::min(boxes.em[k], em[k]) : std::max(boxes.em[k], em[k]);
          boxes.icf[k] = minimum ? std::min(boxes.icf[k], icf[k]) : std::max(boxes.icf[k], icf[k]);
        }
        boxes.emHeight = std::max(boxes.emHeight, first);
        boxes.secondExtent = std::max(boxes.secondExtent, second);
      }
    }
    if (!(at < segment.end)) break;
    at = segment.end;
  }
}

}  // namespace TXK
