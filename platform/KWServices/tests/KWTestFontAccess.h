// A font access for the services' tests: every operation finds nothing
// (errors 9 and 11, null, 0), so a test overrides only what it reads.
#pragma once

#include "KWServices/KWServices.h"

struct KWTestFontAccess : IKWFontAccess {
  void* KWNewFontInstance(void*, const float*, int32_t, void*, int32_t) override { return nullptr; }
  void KWReleaseFontInstance(void*) override {}
  void* KWNewPreDefinedEncoding(int32_t) override { return nullptr; }
  int32_t KWGetAdvanceWidth(void*, int32_t, float*, int32_t) override { return 0; }
  int32_t KWGetGlyphWidth(void*, int32_t, float*) override { return 0; }
  int32_t KWGetGlyphBBox(void*, int32_t, float*) override { return 0; }
  int32_t KWGetICFBox(void*, float*) override { return 0; }
  int32_t KWProcessFeatures(void*, KWGlyphRecord*, int32_t*, int32_t*, KWFeatureRequest*, int32_t) override {
    return 0;
  }
  int32_t KWGetGlyphIDsForText(void*, const void*, int32_t, void*, int32_t, KWGlyphRecord*, int32_t*) override {
    return 9;
  }
  int32_t KWGetGlyphIDsForCodePoints(void*, const uint32_t*, int32_t, void*, int32_t, KWGlyphRecord*,
                                     int32_t*) override {
    return 9;
  }
  bool KWReserved19(void*, void*, void*, void*, void*) override { return false; }
  int32_t KWGetGlyphClassValues(void*, const int32_t*, int32_t, int32_t*) override { return 11; }
  void* KWNewFamilyList() override { return nullptr; }
  void KWReleaseFamilyList(void*) override {}
  void* KWGetNthFontOfFamily(void*, int32_t) override { return nullptr; }
  int32_t KWGetNumFamilies(void*) override { return 0; }
  void* KWGetNthFamily(void*, int32_t) override { return nullptr; }
  void KWReleaseFamily(void*) override {}
  int32_t KWGetNumFontsOfFamily(void*) override { return 0; }
  int32_t KWGetFamilyName(void*, char*, int32_t) override { return 0; }
  bool KWGetPostScriptName(void*, char*, int32_t) override { return false; }
  int32_t KWGetFullName(void*, char*, int32_t) override { return 0; }
  int32_t KWGetStyleName(void*, char*, int32_t) override { return 0; }
  int16_t KWGetWritingScript(void*) override { return 0; }
  int16_t KWGetFontTechnology(void*) override { return 0; }
  int32_t KWGetNumCodePages(void*) override { return 0; }
  int32_t KWGetNthCodePage(void*, int32_t) override { return 0; }
  int32_t KWGetNotdefGlyphID(void*) override { return 0; }
  bool KWHasScriptOrFeature(void*, const char*, const char*, const char*) override { return false; }
  int32_t KWGetFeatures(void*, const char*, char*, int32_t*, const char*, const char*) override { return 11; }
  void KWGetHorizontalMetrics(void*, float*, float*, float*) override {}
  bool KWGetWinLOGFONT(void*, void*) override { return false; }
  void* KWNewTranslator(void*, void*) override { return nullptr; }
  void KWReleaseTranslator(void*) override {}
  int32_t KWTranslateEncoding(void*, const uint8_t*, int32_t*, void*, int32_t*, int32_t*, int32_t*, int32_t) override {
    return 9;
  }
  int32_t KWReserved47() override { return 0; }
  void* KWNewCodePageEncoding(int32_t) override { return nullptr; }
  void KWReleaseEncoding(void*) override {}
  int32_t KWGetNumGlyphs(void*) override { return 0; }
  void KWReserved51(void*, void*, void*) override {}
  int32_t KWGetNumPaths(void*) override { return 0; }
  int32_t KWGetNthPath(void*, int32_t, KWPath*) override { return 3; }
  void* KWFindFontByFamilyAndStyle(const char*, const char*, int32_t* quality) override {
    *quality = 4;
    return nullptr;
  }
  void* KWFindFontByName(const char*) override { return nullptr; }
  bool KWSyncFonts() override { return false; }
  int32_t KWGetGlyphIDs(void*, const void*, int32_t, KWGlyphRecord*, int32_t*) override { return 9; }
};
