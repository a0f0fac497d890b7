// The style client the Glyphra paragraph engine calls back while it shapes:
// per style run (1-based index, as the engine registers runs) it answers the
// font, sizes, language, features, tracking, kerning, rotation, special
// characters and diacritic placement. The order of the virtual table is the
// contract with the engine: keep every operation at its position.
#pragma once

#include <cstdint>

// A four-character constant with the first character in the highest byte,
// as the engine names its tables and features in GetFeatureValue.
constexpr uint32_t GlyphraBigEndianTag(const char (&name)[5]) {
  return static_cast<uint32_t>(static_cast<unsigned char>(name[0])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[2])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[3]));
}
inline constexpr uint32_t kGlyphraTableCORE = GlyphraBigEndianTag("CORE");
inline constexpr uint32_t kGlyphraFeatureKern = GlyphraBigEndianTag("kern");
inline constexpr uint32_t kGlyphraFeatureSmallCapScale = GlyphraBigEndianTag("scfc");

// Results of GetSpecialCharacter: the engine handles the character itself
// (0), a soft hyphen (1), a sized space with glyph and width (3), a space
// (4) and a tab (6).
inline constexpr int32_t kGlyphraSpecialNone = 0, kGlyphraSpecialSoftHyphen = 1, kGlyphraSpecialSizedSpace = 3,
                         kGlyphraSpecialSpace = 4, kGlyphraSpecialTab = 6;

// "Font dictionary" is a font-engine font dictionary; "world-ready font" is
// the services' font record bound to one. Both are borrowed. Sizes are in
// points; glyphs are the fonts' glyph ids; feature tags in GetFeature have
// the first character in the lowest byte.
class GlyphraStyleClientControl {
public:
  virtual ~GlyphraStyleClientControl() = default;                                                // 0
  virtual bool StylesMatchWithoutManualKern(int32_t a, int32_t b) = 0;                           // 1
  virtual bool StylesMatch(int32_t a, int32_t b) { return StylesMatchWithoutManualKern(a, b); }  // 2
  virtual bool StylesMatchForKerning(int32_t a, int32_t b) = 0;                                  // 3
  virtual bool KerningMatches(int32_t a, int32_t b) {                                            // 4
    (void)a;
    (void)b;
    return true;
  }
  virtual void* GetFontDictionary(int32_t index, float* horizontalSize, float* verticalSize) = 0;  // 5
  virtual void* GetWorldReadyFont(int32_t index, float* horizontalSize, float* verticalSize) = 0;  // 6
  virtual int32_t GetLanguageCode(int32_t index) = 0;                                              // 7
  virtual int32_t GetFeatureCount(int32_t index) = 0;                                              // 8
  virtual void GetFeature(int32_t index, int32_t i, uint32_t* tag, int32_t* value) = 0;            // 9
  virtual float GetTracking(int32_t index) = 0;                                                    // 10 (ems)
  virtual bool HasMetricsKernWithFont(int32_t index, void* font) = 0;                              // 11
  // The adjustment between glyph1 of run1 and glyph2 of run2 (a run2 of 0
  // means run1, a font2 of null font1); false when there is none.
  virtual bool GetPairKerning(int32_t run1, int32_t glyph1, int32_t run2, int32_t glyph2, bool reversed, float* x,
                              float* y, void* font1, void* font2) = 0;  // 12
  virtual int32_t GetDiacriticPosition(int32_t index) = 0;              // 13
  virtual bool Reserved14(int32_t index) {                              // 14
    (void)index;
    return true;
  }
  virtual int32_t GetDigitSet(int32_t index) = 0;                                                            // 15
  virtual bool GetLigatures(int32_t index) = 0;                                                              // 16
  virtual bool GetKashidasOff(int32_t index) = 0;                                                            // 17
  virtual int32_t GetFontCaps(int32_t index) = 0;                                                            // 18
  virtual int32_t Reserved19(int32_t index) = 0;                                                             // 19
  virtual void GetDiacriticOffsets(int32_t index, float* x, float* y) = 0;                                   // 20
  virtual int32_t GetSpecialCharacter(int32_t index, uint32_t character, int32_t* glyph, float* width) = 0;  // 21
  virtual int32_t Reserved22(int32_t index) = 0;                                                             // 22
  virtual float Reserved23(int32_t index) = 0;                                                               // 23
  virtual float Reserved24(int32_t index) = 0;                                                               // 24
  virtual float Reserved25(int32_t index) = 0;                                                               // 25
  virtual float GetRotationAngle(int32_t index) {  // 26 (degrees)
    (void)index;
    return 0.0f;
  }
  // Writes a float into value (size bytes available) and answers the bytes
  // written, 0 when the table or feature is not known.
  virtual int32_t GetFeatureValue(uint32_t tableTag, uint32_t featureTag, int32_t index, void* value,
                                  int32_t size) {  // 27
    (void)tableTag;
    (void)featureTag;
    (void)index;
    (void)value;
    (void)size;
    return 0;
  }
  virtual void GetSizes(int32_t index, float* horizontalSize, float* verticalSize) = 0;  // 28
  virtual bool GetOpticalPairKerning(int32_t run1, int32_t glyph1, int32_t run2, int32_t glyph2, float* x, float* y,
                                     void* font1, void* font2) = 0;  // 29
  virtual bool GetMetricsPairKerning(int32_t run1, int32_t glyph1, int32_t run2, int32_t glyph2, float* x, float* y,
                                     void* font1, void* font2) = 0;  // 30
};
