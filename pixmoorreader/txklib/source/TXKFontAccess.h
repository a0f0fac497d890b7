// The font-access adapter: the engine's face of the font engine towards the
// world-ready text services, which own it once it is handed to them. Every
// operation reaches the font engine through the broker glue's tables; each
// object an operation is given is held with its own engine reference for the
// call.
#pragma once

#include "KWServices/KWServices.h"
#include "kuxglue/KuxTypewell.h"

#include <cstdint>
#include <map>
#include <string>

namespace TXK {

struct LayoutOptions;

// The work record of feature processing: the request's parts, the glyphs
// and their component counts, the state (0, or 6 after an overflow) and the
// glyph classes when they were fetched.
struct FeatureRun {
  FeatureRun(void* instance, KWGlyphRecord* glyphs, std::int32_t count, std::int32_t capacity,
             KWFeatureRequest* request);
  ~FeatureRun();
  FeatureRun(const FeatureRun&) = delete;
  FeatureRun& operator=(const FeatureRun&) = delete;

  KWClientNotification* notification;
  std::uint8_t* flagBytes;
  const char* tags;
  const std::int32_t* choiceIndexes;
  std::int32_t* ranges;
  std::int32_t featureCount;
  std::int16_t flags;
  void* instance;
  void* dict = nullptr;  // the instance's dictionary, for class queries
  KWGlyphRecord* glyphs;
  std::int32_t count;
  std::int32_t capacity;
  std::int32_t* componentCounts;  // KWMalloc'd, one per capacity slot
  std::int32_t state = 0;
  const std::int32_t* classes = nullptr;  // per glyph, or none
};

// The callbacks of feature processing, in the order handed to the engine.
extern "C" {
std::int32_t FeatureRunGlyphAt(void* run, std::int32_t index);
std::int32_t FeatureRunSubstituteSingle(void* run, std::int32_t index, std::int32_t glyph);
std::int32_t FeatureRunSubstituteMultiple(void* run, std::int32_t index, const std::int32_t* glyphs,
                                          std::int32_t count);
std::int32_t FeatureRunLigateRange(void* run, std::int32_t first, std::int32_t end, std::int32_t glyph);
std::int32_t FeatureRunLigateComponents(void* run, const std::int32_t* indexes, std::int32_t count, std::int32_t glyph);
void* FeatureRunGlyphInfo(void* run, std::int32_t index);
std::int32_t FeatureRunComponentCount(void* run, std::int32_t index);
void FeatureRunSetComponentCount(void* run, std::int32_t index, std::int32_t count);
std::int32_t FeatureRunChooseAlternate(void* run, std::int32_t position, const std::int32_t* featureIndex,
                                       std::int32_t flag);
void FeatureRunAdjustPosition(void* run, std::int32_t index, float a, float b, float c);
void FeatureRunAttach(void* run, std::int32_t base, float baseX, float baseY, std::int32_t attached, float attachedX,
                      float attachedY, std::int32_t kind, std::int32_t flag);
std::int32_t FeatureRunRangeFilter(void* run, std::int32_t index, std::int32_t featureIndex);
}
// A glyph is a mark when its class is 3 (from the fetched classes, else asked
// for that glyph alone).
bool FeatureRunIsMark(FeatureRun& run, std::int32_t index);
bool FeatureRunQueryGlyphClass(FeatureRun& run, const KWGlyphRecord& glyph);

// Low 7 bits of each unit and a terminator; 0 (nothing copied) when the unit
// count is at least the buffer size minus 1, else 1.
std::int32_t UTF16ToASCII(const char16_t* units, std::int32_t count, char* buffer, std::int32_t size);

class Typewell5aBasedFontAccess : public IKWFontAccess {
public:
  // Makes its font set of the system fonts (NewProc with 1).
  Typewell5aBasedFontAccess();
  ~Typewell5aBasedFontAccess() override;
  Typewell5aBasedFontAccess(const Typewell5aBasedFontAccess&) = delete;
  Typewell5aBasedFontAccess& operator=(const Typewell5aBasedFontAccess&) = delete;

  void* KWNewFontInstance(void* dict, const float* matrix, std::int32_t valueA, void* encoding,
                          std::int32_t valueB) override;
  void KWReleaseFontInstance(void* instance) override;
  void* KWNewPreDefinedEncoding(std::int32_t id) override;
  std::int32_t KWGetAdvanceWidth(void* instance, std::int32_t glyph, float* width, std::int32_t count) override;
  std::int32_t KWGetGlyphWidth(void* instance, std::int32_t glyph, float* width) override;
  std::int32_t KWGetGlyphBBox(void* instance, std::int32_t glyph, float* box) override;
  std::int32_t KWGetICFBox(void* dict, float* box) override;
  std::int32_t KWProcessFeatures(void* instance, KWGlyphRecord* glyphs, std::int32_t* count, std::int32_t* capacity,
                                 KWFeatureRequest* request, std::int32_t value) override;
  std::int32_t KWGetGlyphIDsForText(void* dict, const void* text, std::int32_t byteLength, void* encoding,
                                    std::int32_t value, KWGlyphRecord* glyphs, std::int32_t* count) override;
  std::int32_t KWGetGlyphIDsForCodePoints(void* dict, const std::uint32_t* codePoints, std::int32_t count,
                                          void* encoding, std::int32_t value, KWGlyphRecord* glyphs,
                                          std::int32_t* glyphCount) override;
  bool KWReserved19(void*, void*, void*, void*, void*) override;
  std::int32_t KWGetGlyphClassValues(void* dict, const std::int32_t* glyphs, std::int32_t count,
                                     std::int32_t* classes) override;
  void* KWNewFamilyList() override;
  void KWReleaseFamilyList(void* list) override;
  void* KWGetNthFontOfFamily(void* family, std::int32_t index) override;
  std::int32_t KWGetNumFamilies(void* list) override;
  void* KWGetNthFamily(void* list, std::int32_t index) override;
  void KWReleaseFamily(void* family) override;
  std::int32_t KWGetNumFontsOfFamily(void* family) override;
  std::int32_t KWGetFamilyName(void* dict, char* buffer, std::int32_t size) override;
  bool KWGetPostScriptName(void* dict, char* buffer, std::int32_t size) override;
  std::int32_t KWGetFullName(void* dict, char* buffer, std::int32_t size) override;
  std::int32_t KWGetStyleName(void* dict, char* buffer, std::int32_t size) override;
  std::int16_t KWGetWritingScript(void* dict) override;
  std::int16_t KWGetFontTechnology(void* dict) override;
  std::int32_t KWGetNumCodePages(void* dict) override;
  std::int32_t KWGetNthCodePage(void* dict, std::int32_t index) override;
  std::int32_t KWGetNotdefGlyphID(void* dict) override;
  bool KWHasScriptOrFeature(void* dict, const char* feature, const char* script, const char* language) override;
  std::int32_t KWGetFeatures(void* dict, const char* feature, char* tags, std::int32_t* count, const char* script,
                             const char* language) override;
  void KWGetHorizontalMetrics(void* dict, float* ascender, float* descender, float* lineGap) override;
  bool KWGetWinLOGFONT(void* dict, void* buffer) override;
  void* KWNewTranslator(void* dict, void* encoding) override;
  void KWReleaseTranslator(void* translator) override;
  std::int32_t KWTranslateEncoding(void* translator, const std::uint8_t* input, std::int32_t* position, void* encoding,
                                   std::int32_t* output, std::int32_t* capacity, std::int32_t* produced,
                                   std::int32_t value) override;
  std::int32_t KWReserved47() override;
  void* KWNewCodePageEncoding(std::int32_t codePage) override;
  void KWReleaseEncoding(void* encoding) override;
  std::int32_t KWGetNumGlyphs(void* dict) override;
  void KWReserved51(void*, void*, void*) override;
  std::int32_t KWGetNumPaths(void* dict) override;
  std::int32_t KWGetNthPath(void* dict, std::int32_t index, KWPath* path) override;
  void* KWFindFontByFamilyAndStyle(const char* family, const char* style, std::int32_t* quality) override;
  void* KWFindFontByName(const char* name) override;
  bool KWSyncFonts() override;
  std::int32_t KWGetGlyphIDs(void* instance, const void* text, std::int32_t byteLength, KWGlyphRecord* glyphs,
                             std::int32_t* count) override;

  // The script cache's answer for a dictionary: it has none of the complex
  // scripts of the width rule (asked once per dictionary).
  bool LacksComplexScripts(void* dict);
  // A font with design axes: the features go through ApplyFeatures.
  std::int32_t ApplyFeaturesWithDesignAxes(void* instance, KWGlyphRecord* glyphs, std::int32_t* count,
                                           std::int32_t* capacity, KWFeatureRequest* request, std::int32_t value);
  // Shapes the glyphs through the font engine's ApplyFeatures with the glyph
  // buffer's callbacks (TXKGlyphBuffer.h): 0, with the new count, or 6 (the
  // room needed in the capacity when the glyphs did not fit, or an engine
  // error).
  std::int32_t LayoutGlyphs(void* instance, KWGlyphRecord* glyphs, std::int32_t* count, std::int32_t* capacity,
                            LayoutOptions* options, std::int32_t extra);
  static void GetRangeBounds(const std::int32_t* ranges, std::int32_t integers, std::int32_t* start, std::int32_t* end);
  const Kux_T_NMT::CKuxTypewellFontSet& FontSet() const { return fFontSet; }

private:
  bool IsUsable(void* dict);
  // Dictionaries answered without a kept reference stay alive here, one per
  // PostScript name, until the adapter goes.
  void* Keep(Kux_T_NMT::YWObject counted);
  std::int32_t SevenBitName(void* dict, std::int32_t method, char* buffer, std::int32_t size);

  Kux_T_NMT::CKuxTypewellFontSet fFontSet;
  // Dictionary (by address) -> it has none of the complex scripts.
  std::map<const void*, bool> fScriptCache;
  std::int64_t fLastSyncSeconds = 0;
  std::int32_t fSyncToken = 0;
  std::map<std::string, Kux_T_NMT::CKuxTypewellObject> fKept;
};

}  // namespace TXK
