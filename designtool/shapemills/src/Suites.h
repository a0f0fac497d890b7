// The host's suites as the plug-in holds them: one process-wide pointer per
// suite, acquired by the suite holder in table order.
#pragma once

#include "shapemills/LinewrightRecords.h"

namespace shapemills {

extern HBBasicSuite* sBasic;

extern const LWAccessSuite* sAccess;
extern const LWPluginsSuite* sPlugins;
extern const LWNotifierSuite* sNotifier;
extern const LWContextSuite* sContext;
extern const LWDialogSuite* sDialog;
extern const LWExpandSuite* sExpand;
extern const LWFOConversionSuite* sFOConversion;
extern const LWPathfinderSuite* sPathfinder;
extern const LWArtSuite* sArt;
extern const LWArtStyleSuite* sArtStyle;
extern const LWGroupSuite* sGroup;
extern const LWLegacyTextConversionSuite* sLegacyText;
extern const LWLiveEffectSuite* sLiveEffect;
extern const LWMaskSuite* sMask;
extern const LWMeshSuite* sMesh;
extern const LWMeshSegmentSuite* sMeshSegment;
extern const LWMeshVertexSuite* sMeshVertex;
extern const LWPathSuite* sPath;
extern const LWPathStyleSuite* sPathStyle;
extern const LWPlacedSuite* sPlaced;
extern const LWPluginGroupSuite* sPluginGroup;
extern const LWRasterSuite* sRaster;
extern const LWRealMathSuite* sRealMath;
extern const LWStyleConverterSuite* sStyleConverter;
extern const LWSymbolSuite* sSymbol;
extern const LWTextFrameSuite* sTextFrame;
extern const LWRuntimeSuite* sRuntime;
extern const LWSuitesSuite* sSuites;

// The suites in acquisition order: the frame's five, then the plug-in's.
struct SuiteEntry {
    const char* name;
    int32_t version;
    const void** pointer;
};
extern const SuiteEntry kSuiteTable[28];

// Owns one acquisition of the suites; the first holder acquires them, the
// last one gone releases them.
class SuiteHolder {
public:
    SuiteHolder();
    ~SuiteHolder();
    SuiteHolder(const SuiteHolder&) = delete;
    SuiteHolder& operator=(const SuiteHolder&) = delete;

    LWErr Result() const { return mResult; }

private:
    LWErr mResult = kLWNoErr;
    int32_t mAcquired = 0;
};

} // namespace shapemills
