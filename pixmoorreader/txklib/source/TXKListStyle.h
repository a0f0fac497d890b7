// List styles: named document resources that say how list paragraphs are
// labelled and indented, one level style per nesting tier, each with its
// indents, label alignment, label generator and label font.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKCopyResourceName.h"
#include "TXKListSequenceGenerator.h"
#include "TXKNamedResource.h"
#include "TXKResource.h"
#include "TXKStream.h"
#include "TXKStreamable.h"
#include "TXKUndoContext.h"
#include "TXKVirtualFont.h"

namespace TXK {

class DocumentResources;
class StyleSheet;

class ListLevelStyle : public TXKAlloc::Object, public MStreamable {
public:
  // The level factory's default: units 0, indents 0, alignment 2, no
  // generator, no font.
  ListLevelStyle() = default;
  // Every member copied, then the label font resolved.
  ListLevelStyle(const ListLevelStyle& other);
  ListLevelStyle& operator=(const ListLevelStyle& other) = default;
  ListLevelStyle(std::int32_t indentUnits, Real textIndent, Real labelIndent, std::int32_t labelAlignment,
                 const ConstAutoResource<VirtualFont>& font, const AutoPtr<VirtualSequenceGenerator>& generator);

  // "IndentUnits" 0 and "LabelAlignment" 3 (neither in the resource walk),
  // "TextIndent" 1, "LabelIndent" 2, "SequenceGenerator" 5, "Font" 6.
  void Stream(TXK::Stream& stream) override;
  // Binds the font into the document's font set (a clone when the set
  // lacks it), then resolves the label font.
  void SetStreamContext(std::intptr_t resources) override;
  void AfterStream() override { ResolveLabelFont(); }

  // For a stored font whose engine lacks it (status 2) and a generator that
  // refuses it: "TimesNewRomanPSMT", else "Corvina Pro", else "Corvina Pro"
  // accepted anyway (forced).
  void ResolveLabelFont();
  virtual bool TryLabelFont(const char16_t* name, bool acceptAny);

  const ConstAutoResource<VirtualFont>& GetEffectiveFont() const { return labelFont.IsSet() ? labelFont : font; }
  Real GetLabelIndent() const { return labelIndent; }
  // The generator's label of the number, the forced flag asking for the
  // default bullet; empty without a generator.
  void MakeLabel(Array<unsigned short>& out, std::int32_t number, const StyleSheet* sheet, bool reversed = false) const;

  std::int32_t indentUnits = 0;
  Real textIndent = 0;
  Real labelIndent = 0;
  std::int32_t labelAlignment = 2;
  AutoPtr<VirtualSequenceGenerator> sequenceGenerator;
  ConstAutoResource<VirtualFont> font;
  ConstAutoResource<VirtualFont> labelFont;
  bool labelFontForced = false;
  DocumentResources* documentResources = nullptr;
};

class ListStyle : public TaggedResource {
public:
  ListStyle(const AutoPtr<UndoContext>& undo, const Array<unsigned short>& name, const Array<ListLevelStyle>& levels);
  // The source's name, levels and tag.
  ListStyle(const ListStyle& source, const AutoPtr<UndoContext>& undo);
  ListStyle(const ListStyle& other);

  // The named-resource keys, "LevelStyle" 5, "PredefinedTag" 6 (not in the
  // resource walk).
  void Stream(TXK::Stream& stream) override;
  void SetStreamContext(std::intptr_t resources) override;
  const char* Tag(std::int32_t) const override { return "ListStyle"; }
  bool IsEquivalentTo(const TaggedResource& other) const override { return &other == this; }

  bool IsPredefinedTag(std::int32_t tag) const { return predefinedTag == tag; }
  std::int32_t GetPredefinedTag() const { return predefinedTag; }
  AutoPtr<ListStyle> Clone() const { return Duplicate(); }
  AutoPtr<ListStyle> Duplicate() const { return AutoPtr<ListStyle>(new ListStyle(*this)); }

  std::int32_t GetLevelCount() const { return levels.Length(); }
  // levels[max(tier, 0) mod count]; a style without levels (stored data
  // may have none) answers the default level.
  const ListLevelStyle& GetLevel(std::int32_t tier) const;
  void ComputeIndents(std::int32_t tier, Real fontSize, Real& textIndent, Real& labelIndent) const;
  // The levels of the set's style of the same name, rebound to the document.
  void ReloadFrom(ResourceSet<ListStyle>& styles);

  Array<ListLevelStyle> levels{0, 8};
  std::int32_t predefinedTag = 0;
  DocumentResources* documentResources = nullptr;

private:
  AutoPtr<UndoContext> undo_;
};

// The set of each kind in a stream's document (the document resources
// define it).
template <>
ResourceSet<ListStyle>* ResourceSetLocator<ListStyle>::Find(DocumentResources* resources);

}  // namespace TXK
