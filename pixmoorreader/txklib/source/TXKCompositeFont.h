// Composite fonts: a font of the document's font set assembled from other
// fonts, one component per character class with its size, baseline shift
// and scales; and the reconciliation of composite fonts of one name but
// different content when a text model moves between documents.
#pragma once

#include "TXKCompositeFontClass.h"
#include "TXKTypewellFont.h"

#include <cstdint>

namespace TXK {

class CompositeFontIdentifier : public VirtualResourceName, public MStreamable {
public:
  CompositeFontIdentifier() = default;
  CompositeFontIdentifier(const CompositeFontIdentifier& other) : VirtualResourceName(), MStreamable() {
    psName = other.psName;
  }
  CompositeFontIdentifier& operator=(const CompositeFontIdentifier& other) {
    psName = other.psName;
    return *this;
  }
  // "PSName" 0.
  void Stream(TXK::Stream& stream) override;
  // Another composite-font identifier with the same units.
  bool IsSameAs(const VirtualResourceName& other) const override;

  StaticArray<unsigned short, 32> psName;
};

class CompositeFontComponent : public TXKAlloc::Object, public MStreamable {
public:
  CompositeFontComponent() = default;
  CompositeFontComponent(const CompositeFontComponent& other);
  CompositeFontComponent& operator=(const CompositeFontComponent& other);

  // "Size" 0, "Baseline" 1, "HScale" 2, "VScale" 3, "Center" 4, "Font" 5,
  // "CharacterClass" 6; clears the modified flag.
  void Stream(TXK::Stream& stream) override;
  // Fonts of the same name, values within 0.005, the same centring and
  // classes of the same name.
  bool operator==(const CompositeFontComponent& other) const;
  bool operator!=(const CompositeFontComponent& other) const { return !(*this == other); }

  Real GetSize() const { return size; }
  Real GetHScale() const { return hScale; }
  Real GetVScale() const { return vScale; }
  bool IsCentered() const { return center; }
  ConstAutoResource<VirtualFont> GetFont() const { return font; }
  ConstAutoResource<CompositeFontClass> GetCharacterClass() const { return characterClass; }
  // The component's font as a TypewellFont (null for another kind).
  const TypewellFont* GetTypewellFont() const;
  void SetDefaults();

  ConstAutoResource<CompositeFontClass> characterClass;
  ConstAutoResource<VirtualFont> font;
  Real size = 100;
  Real baseline = 0;
  Real hScale = 100;
  Real vScale = 100;
  bool center = false;
  bool modified = false;
};

class CompositeFont : public TypewellFont {
public:
  class CompositeFontData : public TXKAlloc::Object, public MStreamable {
  public:
    CompositeFontData() = default;
    CompositeFontData(const CompositeFontData& other);
    CompositeFontData& operator=(const CompositeFontData& other);
    // "EnglishName" 0, "StyleName" 1, "NativeName" 2, "GlyphSubstitute" 3,
    // "Components" 4.
    void Stream(TXK::Stream& stream) override;
    // Names and components, in order; GlyphSubstitute is not compared.
    bool operator==(const CompositeFontData& other) const;

    StaticArray<unsigned short, 32> englishName;
    StaticArray<unsigned short, 32> styleName;
    StaticArray<unsigned short, 32> nativeName;
    bool glyphSubstitute = false;
    Array<CompositeFontComponent> components{0, 4, false};
  };

  CompositeFont() = default;
  CompositeFont(const CompositeFont& other);
  ~CompositeFont() override;

  // The TypewellFont's "Identifier", then "VQMName" 5 and "Data" 6.
  void Stream(TXK::Stream& stream) override;
  // The dictionary from the retriever's composite-font operation.
  void SetStreamContext(std::intptr_t context) override;
  bool IsEmptyValue() const override { return false; }
  const char* GetTag() const override { return "CompositeFont"; }
  AutoPtr<VirtualResourceName> GetName() const override;
  void SetName(const VirtualResourceName& name) override;
  // Another composite font with the same dictionary (when both have one)
  // and equal data.
  bool HasName(const VirtualFont& other) const override;
  bool HasFontStatusTwo() const override;
  bool IsCompositeFont() const override { return true; }
  // No kerning between the glyphs of a composite font.
  void GetKerning(Point<Real>& out, std::int32_t left, std::int32_t right, const VirtualFont& other, std::int32_t mode,
                  std::int32_t direction, Real scale) const override;
  AutoPtr<VirtualFont> Clone() const override;
  // The component font's answer at unit size; a character no component
  // holds answers the default.
  Real GetGlyphTop(std::uint32_t character, const FontEngineHandle& instance, Real defaultTop) const override;

  std::int32_t GetComponentCount() const { return data_.components.Length(); }
  const CompositeFontComponent& GetComponent(std::int32_t index) const { return data_.components[index]; }
  // The last component whose class holds the code; -1 when none does. An
  // empty class handle raises BadPointerException.
  std::int32_t FindComponent(unsigned short code) const;
  // The other's dictionary, name and data; marks this font modified.
  void AdoptContent(const CompositeFont& other);
  const CompositeFontIdentifier& CompositeIdentifier() const { return vqmName_; }
  CompositeFontIdentifier& CompositeIdentifier() { return vqmName_; }
  const CompositeFontData& Data() const { return data_; }
  CompositeFontData& Data() { return data_; }
  bool IsModified() const { return modified_; }

private:
  CompositeFontIdentifier vqmName_;
  CompositeFontData data_;
  bool modified_ = false;
};

// Places the resources a font names in the document's sets: for a composite
// font each component's class and font, then the font itself.
void VisitResources(ConstAutoResource<VirtualFont>& font, DocumentResources* resources);

// What the conflict resolution asks of its client.
class MCompositeFontConflictResolverCallback : public TXKAlloc::Object {
public:
  virtual ~MCompositeFontConflictResolverCallback() = default;
  virtual DocumentResources* TargetResources() = 0;                            // 1
  virtual bool SourceShouldWin(const VirtualFont& font) = 0;                   // 2
  virtual void WillOverwrite(const ConstAutoResource<VirtualFont>& font) = 0;  // 3
};

// The system's callback: the resources it was made with; the target wins.
class TXKCompositeFontConflictResolverCallback : public MCompositeFontConflictResolverCallback {
public:
  explicit TXKCompositeFontConflictResolverCallback(DocumentResources* target) : target_(target) {}
  DocumentResources* TargetResources() override { return target_; }
  bool SourceShouldWin(const VirtualFont&) override { return false; }
  void WillOverwrite(const ConstAutoResource<VirtualFont>&) override {}

private:
  DocumentResources* target_;
};

class CompositeFontConflictResolver {
public:
  CompositeFontConflictResolver(DocumentResources* source,
                                const AutoPtr<MCompositeFontConflictResolverCallback>& callback)
      : source_(source), callback_(callback) {}
  // The first source font whose composite namesake in the target differs;
  // empty when none.
  ConstAutoResource<VirtualFont> FindConflict(DocumentResources* source);
  // Makes every pair equal, one conflict a pass.
  void ResolveConflicts(bool notify, DocumentResources* secondTarget = nullptr);
  // The namesake of the font in the resources adopts its content.
  void Apply(const ConstAutoResource<VirtualFont>& font, DocumentResources* resources, bool notify);

private:
  DocumentResources* source_;
  AutoPtr<MCompositeFontConflictResolverCallback> callback_;
};

}  // namespace TXK
