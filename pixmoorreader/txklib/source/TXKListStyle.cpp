/*
 * Exchanges list styles with a stream, binds their fonts to a document, and turns a nesting tier
 * into indents and labels. A style owns an array of levels; SetStreamContext passes the document
 * to each one, which swaps its font for the document's entry and then looks for a label font its
 * generator can render. Readers reach a level through GetLevel, which wraps the tier round the
 * array. The document is held as a raw pointer by the style and by each level, and no label font
 * is found until it is set.
 */
#include "TXKListStyle.h"

#include "TXKDocumentResources.h"
#include "TXKFontFamilies.h"

namespace TXK {

namespace {

// One default level for a list style that has none.
const ListLevelStyle& DefaultLevel() {
  // Allocated once and not deleted, so the reference GetLevel hands out stays valid until the
  // program ends.
  static const ListLevelStyle* const level = new ListLevelStyle();
  return *level;
}

}  // namespace

ListLevelStyle::ListLevelStyle(const ListLevelStyle& other)
    : TXKAlloc::Object(),
      MStreamable(other),
      indentUnits(other.indentUnits),
      textIndent(other.textIndent),
      labelIndent(other.labelIndent),
      labelAlignment(other.labelAlignment),
      sequenceGenerator(other.sequenceGenerator),
      font(other.font),
      labelFont(other.labelFont),
      labelFontForced(other.labelFontForced),
      documentResources(other.documentResources) {
  // Runs after the label font and forced flag are copied; when it returns early, the copied values
  // stand.
  ResolveLabelFont();
}

ListLevelStyle::ListLevelStyle(std::int32_t indentUnits, Real textIndent, Real labelIndent, std::int32_t labelAlignment,
                               const ConstAutoResource<VirtualFont>& font,
                               const AutoPtr<VirtualSequenceGenerator>& generator)
    : indentUnits(indentUnits),
      textIndent(textIndent),
      labelIndent(labelIndent),
      labelAlignment(labelAlignment),
      sequenceGenerator(generator),
      font(font) {
  // documentResources is still null here, so TryLabelFont fails and the label font stays unset
  // until SetStreamContext supplies a document.
  ResolveLabelFont();
}

void ListLevelStyle::Stream(TXK::Stream& stream) {
  const bool walk = stream.mode == 2;
  if (!walk) stream.StreamInteger(&indentUnits, StreamKey{"IndentUnits", 0, 6});
  stream.StreamReal(&textIndent, StreamKey{"TextIndent", 1, 6});
  stream.StreamReal(&labelIndent, StreamKey{"LabelIndent", 2, 6});
  if (!walk) stream.StreamInteger(&labelAlignment, StreamKey{"LabelAlignment", 3, 6});
  stream.StreamObjectRef(sequenceGenerator, GetSequenceGeneratorFactory(), StreamKey{"SequenceGenerator", 5, 6});
  // A stream without a document's font set has nowhere to bind the font.
  if (ResourceSetLocator<VirtualFont>::Find(stream.resources)) stream.StreamFontResource(font, StreamKey{"Font", 6, 6});
}

void ListLevelStyle::SetStreamContext(std::intptr_t resources) {
  documentResources = reinterpret_cast<DocumentResources*>(resources);
  if (documentResources && font.IsSet()) {
    // An entry of the same name is shared; otherwise a clone is added, so the document does not
    // take in the caller's own font object.
    const ConstAutoResource<VirtualFont> entry = documentResources->FontSet().FindSameName(*font.Get());
    if (entry.IsSet())
      font = entry;
    else
      font = documentResources->FindOrAddFont(font.Get()->Clone());
  }
  // Must follow the binding, because it tests the bound font and needs documentResources.
  ResolveLabelFont();
}

void ListLevelStyle::ResolveLabelFont() {
  if (!font.IsSet() || !font.Get()->HasFontStatusTwo()) return;
  // Without a generator nothing is asked.
  if (!sequenceGenerator || sequenceGenerator->CanRender(*font.Get())) return;
  if (TryLabelFont(u"TimesNewRomanPSMT", false)) return;
  if (TryLabelFont(u"Corvina Pro", false)) return;
  TryLabelFont(u"Corvina Pro", true);
}

bool ListLevelStyle::TryLabelFont(const char16_t* name, bool acceptAny) {
  if (!documentResources || !sequenceGenerator) return false;
  std::int32_t length = 0;
  while (name[length]) ++length;
  // The holder releases the dictionary reference on every path.
  FontEngineHandle dict;
  if (!FindFontByFamily(reinterpret_cast<const unsigned short*>(name), length, dict)) return false;
  const ConstAutoResource<VirtualFont> handle = documentResources->FindOrAddFont(dict, Array<Real>());
  // The generator decides: a font that was found but can't render the label is passed over unless
  // acceptAny is set.
  if (handle.IsSet() && sequenceGenerator->CanRender(*handle.Get())) {
    labelFont = handle;
    return true;
  }
  if (handle.IsSet() && acceptAny) {
    labelFont = handle;
    // MakeLabel hands this flag to the generator along with the number.
    labelFontForced = true;
    return true;
  }
  return false;
}

void ListLevelStyle::MakeLabel(Array<unsigned short>& out, std::int32_t number, const StyleSheet*,
                               bool reversed) const {
  if (!sequenceGenerator) {
    // Clears what the caller left in out, so an old label can't be taken for this one.
    out.RemoveAll();
    return;
  }
  sequenceGenerator->MakeLabel(out, number, reversed, labelFontForced);
}

ListStyle::ListStyle(const AutoPtr<UndoContext>& undo, const Array<unsigned short>& name,
                     const Array<ListLevelStyle>& levels)
    : TaggedResource(nullptr, name), undo_(undo) {
  this->levels = levels;
}

// The copy starts without a document of its own, while the copied levels keep the pointers they
// had.
ListStyle::ListStyle(const ListStyle& source, const AutoPtr<UndoContext>& undo)
    : TaggedResource(nullptr, Array<unsigned short>()), predefinedTag(source.predefinedTag), undo_(undo) {
  ResourceNameCopy name;
  CopyResourceName(source, name);
  SetName(name);
  levels = source.levels;
}

ListStyle::ListStyle(const ListStyle& other)
    : TaggedResource(other),
      predefinedTag(other.predefinedTag),
      documentResources(other.documentResources),
      undo_(other.undo_) {
  levels = other.levels;
}

void ListStyle::Stream(TXK::Stream& stream) {
  TaggedResource::Stream(stream);
  // Levels are left out only when the stream skips optional keys and the style has a nonzero
  // predefined tag.
  if (stream.ExchangesOptionalKeys() || predefinedTag == 0)
    stream.StreamObjectArray(levels, StreamKey{"LevelStyle", 5, 6});
  if (stream.mode != 2) stream.StreamInteger(&predefinedTag, StreamKey{"PredefinedTag", 6, 6});
}

void ListStyle::SetStreamContext(std::intptr_t resources) {
  documentResources = reinterpret_cast<DocumentResources*>(resources);
  for (std::int32_t i = 0; i < levels.Length(); ++i) levels[i].SetStreamContext(resources);
}

const ListLevelStyle& ListStyle::GetLevel(std::int32_t tier) const {
  const std::int32_t count = levels.Length();
  // Also keeps the modulo below from dividing by zero. With 3 levels, tier 4 gives level 1 and
  // tier -2 gives level 0.
  if (count == 0) return DefaultLevel();
  return levels[(tier < 0 ? 0 : tier) % count];
}

// Text indents add up over tiers 0 to tier, while the label indent is that of the last tier alone.
// Units 0 means multiples of the font size: at size 12, two tiers of 1.5 give 18 + 18 = 36. A
// negative tier gives text indent 0 and the label indent of level 0.
void ListStyle::ComputeIndents(std::int32_t tier, Real fontSize, Real& textIndent, Real& labelIndent) const {
  textIndent = 0;
  for (std::int32_t i = 0; i <= tier; ++i) {
    const ListLevelStyle& level = GetLevel(i);
    textIndent += level.indentUnits != 0 ? level.textIndent : fontSize * level.textIndent;
  }
  const ListLevelStyle& level = GetLevel(tier);
  labelIndent = level.indentUnits != 0 ? level.labelIndent : fontSize * level.labelIndent;
}

void ListStyle::ReloadFrom(ResourceSet<ListStyle>& styles) {
  const ConstAutoResource<ListStyle> same = styles.FindSameName(*this);
  if (!same.IsSet() || same.Get() == this) return;
  levels = same.Get()->levels;
  // The copied levels still point to the document and fonts of their source, so they are bound
  // again to this one.
  if (documentResources) SetStreamContext(reinterpret_cast<std::intptr_t>(documentResources));
}

}  // namespace TXK
