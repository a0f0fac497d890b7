// The world-ready style client: what the Glyphra paragraph engine asks about
// the styles of the text it shapes, answered per style run from a record
// built from the text model (font and sizes, language, features, tracking,
// manual, metrics and optical kerning, rotation, special spaces).
#pragma once

#include <cstdint>

#include "KWServices/KWGlyphraStyleClient.h"

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKResource.h"
#include "TXKStyleSheet.h"
#include "TXKTypes.h"
#include "TXKVirtualFont.h"

namespace TXK {

class DocumentResources;
class FrameBaselineAlignment;
class ShadowStyles;
class TextModelRange;
struct FontGroupInfo;

// The fixed family the world-ready font lookup retries with the style
// "Medium" (the list labels' family).
inline constexpr const char* kWorldReadyFallbackFamily = "Corvina Pro";

// The optical kerner of one font at one size, as the style client uses it
// (values in points).
class OpticalKerningTriple : public TXKAlloc::Object {
public:
  virtual ~OpticalKerningTriple() = default;
  virtual void PairKerning(Real& out, std::int32_t glyph1, std::int32_t glyph2) = 0;
  virtual void CrossPairKerning(Real& out, std::int32_t glyph1, std::int32_t glyph2, OpticalKerningTriple& other) = 0;
};
// Makes the kerner of a font at a size; an empty handle means no optical
// kerning for it.
using OpticalTripleMaker = AutoPtr<OpticalKerningTriple> (*)(const ConstAutoResource<VirtualFont>& font, Real size);
// The default maker: the engine's optical kerner (TXK::ZVBFontTriple).
AutoPtr<OpticalKerningTriple> MakeZVBOpticalKerner(const ConstAutoResource<VirtualFont>& font, Real size);
// Installs the maker (null: none); answers the one it replaces. Without a
// maker optical kerning reports no adjustment.
OpticalTripleMaker SetOpticalTripleMaker(OpticalTripleMaker maker);

// What the shaper's glyph-run record names: the 1-based style run, the
// embedding level and the complementary font index.
struct GlyphraRunInfo {
  std::int32_t styleRun = 0;
  std::int32_t embeddingLevel = 0;
  std::int32_t complementaryFontIndex = 0;
};

// One style run as the shaper sees it.
class KWGlyphraStyleRun {
public:
  static constexpr std::int32_t kFeatureCapacity = 20;

  KWGlyphraStyleRun() = default;
  // Every field; the optical triples are shared, the font instances counted
  // again (a refused count leaves the copy's empty).
  KWGlyphraStyleRun(const KWGlyphraStyleRun& other) = default;
  KWGlyphraStyleRun& operator=(const KWGlyphraStyleRun& other);
  ~KWGlyphraStyleRun();

  // Fills the record from the style run at the range's begin. Under faux
  // small caps the range's end moves back to where the upper-casing state
  // of the characters changes. lineMetrics (the line's reference metrics)
  // and frameAlignment may be null. A vertical line's runs take orientation
  // 2 and no rotation, a horizontal line's orientation 0.
  void Build(TextModelRange& textRange, std::int32_t start, const FontGroupInfo* lineMetrics,
             const FrameBaselineAlignment* frameAlignment, bool vertical);
  void MakeShadowStyles(ShadowStyles& out, std::int32_t embeddingLevel, std::int32_t complementaryFontIndex,
                        DocumentResources* fontAccess, Real scale) const;

  // (horizontal, vertical) sizes: the scales times the font size, divided by
  // the small-cap scale for a lower-case run.
  void GetSizes(Real& horizontal, Real& vertical) const;
  // The run font's dictionary (borrowed).
  void* FontDictionary() const;
  // Appends unless the record is full; false when it was.
  bool AppendFeature(std::uint32_t tag, std::int32_t value);

  std::int32_t start = 0;
  const StyleSheet* styleSheet = nullptr;
  const StyleSheet::Features* overrides = nullptr;
  ConstAutoResource<VirtualFont> font;
  Real fontSize = 0;
  Real horizontalScale = 1;
  Real verticalScale = 1;
  Real baselineShift = 0;
  Real alignmentShift = 0;
  std::int32_t orientation = 2;
  std::int32_t baselineDirection = 0;
  std::uint8_t reservedFlag = 0;
  std::int32_t reservedValue = 0;
  Real tracking = 0;
  std::int32_t kernType = 0;
  Real manualKern = 0;
  Real rotation = 0;
  std::int32_t language = 0;
  // The OpenType tag of the script of the run's first character that has
  // one (the world-ready services' answer); all zeros when none has.
  char scriptTag[4] = {};
  std::int32_t featureCount = 0;
  std::uint32_t featureTags[kFeatureCapacity] = {};
  std::int32_t featureValues[kFeatureCapacity] = {};
  std::uint8_t fauxSmallCaps = 0;
  std::uint8_t lowerCaseRun = 0;
  Real smallCapScale = 0;
  AutoPtr<OpticalKerningTriple> opticalOwn;
  AutoPtr<OpticalKerningTriple> opticalOther;
  FontEngineHandle metricsOther;
  FontEngineHandle metricsOwn;
  DocumentResources* fontAccess = nullptr;
};

class TXKStyleClientControl : public GlyphraStyleClientControl {
public:
  TXKStyleClientControl() = default;
  ~TXKStyleClientControl() override = default;
  TXKStyleClientControl(const TXKStyleClientControl&) = delete;
  TXKStyleClientControl& operator=(const TXKStyleClientControl&) = delete;

  // A copy of the run; a run of this client's own array is copied first
  // when the array has to grow.
  void AppendRun(const KWGlyphraStyleRun& run);
  std::int32_t RunCount() const { return runs.Length(); }
  // Run index i (1-based) is element i - 1; an index outside the runs
  // raises.
  KWGlyphraStyleRun& Run(std::int32_t index);
  const KWGlyphraStyleRun& Run(std::int32_t index) const;
  Real GetRotation(std::int32_t index) const { return Run(index).rotation; }
  void MakeShadowStyles(ShadowStyles& out, const GlyphraRunInfo& info, DocumentResources* fontAccess, Real scale) const;

  // ---- the shaper's callbacks, in the contract's order ----
  bool StylesMatchWithoutManualKern(std::int32_t a, std::int32_t b) override;                             // 1
  bool StylesMatch(std::int32_t a, std::int32_t b) override;                                              // 2
  bool StylesMatchForKerning(std::int32_t a, std::int32_t b) override;                                    // 3
  bool KerningMatches(std::int32_t a, std::int32_t b) override;                                           // 4
  void* GetFontDictionary(std::int32_t index, float* horizontalSize, float* verticalSize) override;       // 5
  void* GetWorldReadyFont(std::int32_t index, float* horizontalSize, float* verticalSize) override;       // 6
  std::int32_t GetLanguageCode(std::int32_t index) override;                                              // 7
  std::int32_t GetFeatureCount(std::int32_t index) override;                                              // 8
  void GetFeature(std::int32_t index, std::int32_t i, std::uint32_t* tag, std::int32_t* value) override;  // 9
  float GetTracking(std::int32_t index) override;                                                         // 10
  bool HasMetricsKernWithFont(std::int32_t index, void* font) override;                                   // 11
  bool GetPairKerning(std::int32_t run1, std::int32_t glyph1, std::int32_t run2, std::int32_t glyph2, bool reversed,
                      float* x, float* y, void* font1, void* font2) override;  // 12
  std::int32_t GetDiacriticPosition(std::int32_t index) override;              // 13
  std::int32_t GetDigitSet(std::int32_t index) override;                       // 15
  bool GetLigatures(std::int32_t index) override;                              // 16
  bool GetKashidasOff(std::int32_t index) override;                            // 17
  std::int32_t GetFontCaps(std::int32_t index) override;                       // 18
  std::int32_t Reserved19(std::int32_t) override { return 0; }                 // 19
  void GetDiacriticOffsets(std::int32_t index, float* x, float* y) override;   // 20
  std::int32_t GetSpecialCharacter(std::int32_t index, std::uint32_t character, std::int32_t* glyph,
                                   float* width) override;      // 21
  std::int32_t Reserved22(std::int32_t) override { return 0; }  // 22
  float Reserved23(std::int32_t) override { return 0.0f; }      // 23
  float Reserved24(std::int32_t) override { return 0.0f; }      // 24
  float Reserved25(std::int32_t) override { return 0.0f; }      // 25
  float GetRotationAngle(std::int32_t index) override;          // 26
  std::int32_t GetFeatureValue(std::uint32_t tableTag, std::uint32_t featureTag, std::int32_t index, void* value,
                               std::int32_t size) override;                                // 27
  void GetSizes(std::int32_t index, float* horizontalSize, float* verticalSize) override;  // 28
  bool GetOpticalPairKerning(std::int32_t run1, std::int32_t glyph1, std::int32_t run2, std::int32_t glyph2, float* x,
                             float* y, void* font1, void* font2) override;  // 29
  bool GetMetricsPairKerning(std::int32_t run1, std::int32_t glyph1, std::int32_t run2, std::int32_t glyph2, float* x,
                             float* y, void* font1, void* font2) override;  // 30

  Array<KWGlyphraStyleRun> runs{0, 8};

private:
  // The optical kerner of a run for a dictionary: its own font's or the
  // font the document resolves for the dictionary; empty when none.
  OpticalKerningTriple* OpticalFor(std::int32_t index, void* font);
};

}  // namespace TXK
