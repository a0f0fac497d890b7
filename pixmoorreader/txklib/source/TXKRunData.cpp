#include "TXKRunData.h"

#include "TXKVirtualContainer.h"

namespace TXK {

void ManualKernRunData::Stream(TXK::Stream& stream) {
  if (stream.mode == 2) return;
  bool* const saved = stream.currentFlag;
  stream.currentFlag = &set;
  stream.StreamInteger(&value, StreamKey{"ManualKern", 0, 2});
  stream.currentFlag = saved;
}

bool ManualKernRunData::CanMergeWith(const BaseUndoRunData& next) const {
  const auto* other = dynamic_cast<const ManualKernRunData*>(&next);
  return other && !set && !other->set;
}

AlternateGlyph::AlternateGlyph(std::int32_t glyph, const char* tags, std::int32_t count, const std::int32_t* choices)
    : glyphId(glyph) {
  if (count > 0 && tags) features.InsertElements(0, tags, 4 * count);
  if (count > 0 && choices) choiceIndexes.InsertElements(0, choices, count);
}

AlternateGlyph::AlternateGlyph(const AlternateGlyph& other)
    : MStreamable(other), glyphId(other.glyphId), features(other.features), choiceIndexes(other.choiceIndexes) {}

AlternateGlyph& AlternateGlyph::operator=(const AlternateGlyph& other) {
  glyphId = other.glyphId;
  features = other.features;
  choiceIndexes = other.choiceIndexes;
  return *this;
}

void AlternateGlyph::Stream(TXK::Stream& stream) {
  stream.StreamIntegerWithDefault(&glyphId, StreamKey{"GlyphID", 0, 2}, -1);
  if (stream.mode == 2) return;
  stream.StreamBytes(AutoPtr<VirtualContainer<char>>(new VirtualArrayContainer<StaticArray<char, 4>>(&features)),
                     StreamKey{"Features", 1, 2});
  stream.StreamIntArray(choiceIndexes, StreamKey{"ChoiceIndexes", 2, 2});
}

bool AlternateGlyph::operator==(const AlternateGlyph& other) const {
  if (glyphId != other.glyphId || features.Length() != other.features.Length() ||
      choiceIndexes.Length() != other.choiceIndexes.Length())
    return false;
  for (std::int32_t i = 0; i < features.Length(); ++i)
    if (features[i] != other.features[i]) return false;
  for (std::int32_t i = 0; i < choiceIndexes.Length(); ++i)
    if (choiceIndexes[i] != other.choiceIndexes[i]) return false;
  return true;
}

void AlternateGlyphRunData::Stream(TXK::Stream& stream) {
  static const StreamableDefaultTemplate<AlternateGlyph> kDefault;
  stream.StreamObjectWithDefault(glyph, StreamKey{"AlternateGlyph", 0, 2}, kDefault);
}

bool AlternateGlyphRunData::CanMergeWith(const BaseUndoRunData& next) const {
  const auto* other = dynamic_cast<const AlternateGlyphRunData*>(&next);
  return other && glyph.IsDefault() && other->glyph.IsDefault();
}

}  // namespace TXK
