/*
 * Keeps the style values of a run, several of them paired with a flag that tells whether the value
 * is set. The full constructor marks these as set and then, given a style sheet, clears the flags
 * of values that need no override. Streaming hands the flags along through the stream's
 * currentFlag, and comparing looks at a flag before its value. A value whose flag is clear
 * therefore carries no meaning of its own.
 */
#include "TXKShadowStyles.h"

#include "TXKDocumentResources.h"
#include "TXKTextFrameData.h"

namespace TXK {

// Only the orientation is marked as set, and here even 0 counts as set, unlike in the full
// constructor when it is given a sheet.
ShadowStyles::ShadowStyles(std::int32_t orientationValue) : orientation(orientationValue), orientationSet(true) {}

ShadowStyles::ShadowStyles(std::int32_t indexValue, bool flag, const FontHandle& fontValue, const RealPair& scaleValue,
                           std::int32_t orientationValue, std::int32_t direction, Real shift, Real alignment,
                           std::int32_t level, std::int32_t complementary, std::int32_t kern, bool exportableValue,
                           const StyleSheet* sheet, const StyleSheet::Features* overrides)
    : index(indexValue),
      flagH(flag),
      exportable(exportableValue),
      fontSet(true),
      scale(scaleValue),
      scaleSet(true),
      orientation(orientationValue),
      orientationSet(true),
      baselineDirection(direction),
      baselineDirectionSet(true),
      baselineShift(shift),
      baselineShiftSet(true),
      kernType(kern),
      kernTypeSet(true),
      alignmentShift(alignment),
      embeddingLevel(level),
      complementaryFontIndex(complementary) {
  // The font is copied only when it stays: one the sheet gives alike is
  // flattened away before it is counted. The sheet's font is compared where
  // the chain holds it; a chain assigning none answers through the getter.
  if (!sheet) {
    font = fontValue;
    return;
  }
  const auto* assigned = sheet->FindAssigned(&StyleSheet::Features::Font, overrides);
  if (assigned ? fontValue == assigned->value : fontValue == sheet->GetFont(overrides))
    fontSet = false;
  else
    font = fontValue;
  // Both axes share one flag, so both must match: {1.2, 1} against a sheet's {1, 1} keeps the
  // whole pair. On a match the sheet's own numbers replace the nearly equal ones.
  const RealPair sheetScale{sheet->GetHorizontalScale(overrides), sheet->GetVerticalScale(overrides)};
  if (RealsClose(scale[0], sheetScale[0]) && RealsClose(scale[1], sheetScale[1])) {
    scale = sheetScale;
    scaleSet = false;
  }
  if (baselineDirection == sheet->GetBaselineDirection(overrides)) {
    baselineDirection = 0;
    baselineDirectionSet = false;
  }
  // Orientation is not looked up in the sheet; 0 is the value that needs no override.
  if (orientation == 0) orientationSet = false;
  if (RealsClose(baselineShift, sheet->GetBaselineShift(overrides))) baselineShiftSet = false;
  if (kernType == sheet->GetAutoKern(overrides)) {
    kernType = 0;
    kernTypeSet = false;
  }
}

void ShadowStyles::Stream(TXK::Stream& stream) {
  const StreamKey indexKey{"Index", 0, 2};
  if (stream.mode == 1 && stream.version < 3)
    stream.StreamInteger(&index, indexKey);
  else
    stream.StreamIntegerWithDefault(&index, indexKey, 0);
  // A stream without a font set has nowhere to bind the reference.
  if (ResourceSetLocator<VirtualFont>::Find(stream.resources)) {
    // currentFlag is state on the stream that belongs to the value streamed next, so it has to be
    // set before each flagged value.
    stream.currentFlag = &fontSet;
    stream.StreamFontResource(font, StreamKey{"Font", 1, 2});
  }
  // Cleared outside the branch, so what follows starts without a flag whether or not a font was
  // streamed.
  stream.currentFlag = nullptr;
  if (stream.mode != 2) {
    stream.currentFlag = &scaleSet;
    // The container is given the addresses of both scale members, so the stream works on them in
    // place.
    RealContainer pair(new FixedRealsContainer<2>({&scale[0], &scale[1]}));
    stream.StreamRealContainer(pair, StreamKey{"Scale", 2, 2});
    stream.currentFlag = &orientationSet;
    stream.StreamEnum(&orientation, StreamKey{"Orientation", 3, 2});
    stream.currentFlag = &baselineDirectionSet;
    stream.StreamEnum(&baselineDirection, StreamKey{"BaselineDirection", 4, 2});
    stream.currentFlag = &baselineShiftSet;
    stream.StreamReal(&baselineShift, StreamKey{"BaselineShift", 5, 2});
    stream.currentFlag = &kernTypeSet;
    stream.StreamEnum(&kernType, StreamKey{"KernType", 7, 2});
    // Without this reset the values below, which have no flag, would still be streamed with
    // kernTypeSet as the current one.
    stream.currentFlag = nullptr;
  }
  stream.StreamRealWithDefault(&alignmentShift, StreamKey{"AlignmentShift", 6, 2}, 0);
  stream.StreamBoolWithDefault(&exportable, StreamKey{"Exportable", 8, 2}, true);
  stream.StreamInteger(&embeddingLevel, StreamKey{"EmbeddingLevel", 9, 5});
  stream.StreamInteger(&complementaryFontIndex, StreamKey{"ComplementaryFontIndex", 10, 5});
}

bool ShadowStyles::IsSameStyle(const ShadowStyles& o) const {
  // The flags must agree, and the values count only when set: two styles with the font unset match
  // here whatever their font members hold. The scale, orientation, baseline shift and kern type
  // tests follow the same pattern.
  if (fontSet != o.fontSet || (fontSet && !(font == o.font))) return false;
  if (scaleSet != o.scaleSet || (scaleSet && !(RealsClose(scale[0], o.scale[0]) && RealsClose(scale[1], o.scale[1]))))
    return false;
  if (orientationSet != o.orientationSet || (orientationSet && orientation != o.orientation)) return false;
  if (baselineShiftSet != o.baselineShiftSet || (baselineShiftSet && !RealsClose(baselineShift, o.baselineShift)))
    return false;
  if (!RealsClose(alignmentShift, o.alignmentShift) || embeddingLevel != o.embeddingLevel ||
      complementaryFontIndex != o.complementaryFontIndex)
    return false;
  return kernTypeSet == o.kernTypeSet && (!kernTypeSet || kernType == o.kernType);
}

bool ShadowStyles::operator==(const ShadowStyles& o) const {
  // Adds the three members that IsSameStyle leaves out, so two entries can share a style and still
  // be unequal, for instance with index 1 and index 2.
  return IsSameStyle(o) && index == o.index && flagH == o.flagH && exportable == o.exportable;
}

}  // namespace TXK
