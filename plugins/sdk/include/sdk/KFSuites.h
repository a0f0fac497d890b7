/* The suites a KF effect acquires through the basic suite of its input
 * record: names, versions and the signatures of the slots with bodies.
 * Every slot answers a 32-bit result code; slots without a body answer 515
 * (not implemented) or 0, and a few are null (never call them). */
#pragma once

#include <stdint.h>

#include "sdk/KFEffect.h"
#include "sdk/PFContext.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kPFAppSuite "PF KF App Suite"
#define kPFAppSuiteVersion 6
#define kPFPathQuerySuite "PF Path Query Suite"
#define kPFPathDataSuite "PF Path Data Suite"
#define kPFParamUtilsSuite "PF Param Utils Suite"
#define kPFParamUtilsSuiteVersion 2
#define kPFGroupParamSuite "PF Group Param Suite"
#define kPFCacheOnLoadSuite "PF Cache On Load Suite"
#define kPFEffectCustomUISuite "PF Effect Custom UI Suite"
#define kPFIterate8Suite "PF Iterate8 Suite"
#define kPFHandleSuite "PF Handle Suite"
#define kPFHandleSuiteVersion 2
#define kPFWorldSuite "PF World Suite"
#define kPFWorldSuiteVersion 2
#define kFLTBlurSuite "FLT Blur Suite"
#define kPFAdvAppSuite "PF KF Adv App Suite"
#define kPFAdvItemSuite "PF KF Adv Item Suite"
#define kPFAdvTimeSuite "PF KF Adv Time Suite"
#define kKFGPMemorySuite "KFGP Memory Suite"
#define kKFGPStreamSuite "KFGP Stream Suite"
#define kKFGPStreamSuiteVersion 4
#define kKFGPKeyframeSuite "KFGP Keyframe Suite"
#define kKFGPEffectSuite "KFGP Effect Suite"
#define kKFGPUtilitySuite "KFGP Utility Suite"
#define kKFGPUtilitySuiteVersion 3
#define kKFGPPFInterfaceSuite "KFGP PF Interface Suite"
#define kKFGPPersistentDataSuite "KFGP Persistent Data Suite"
#define kKFGPPersistentDataSuiteVersion 3
#define kKFGPProjSuite "KFGP Proj Suite"
#define kKFGPProjSuiteVersion 8
#define kKFCPUDataSuite "KF CPU Data Suite"
#define kPFPixelFormatSuite "PF Pixel Format Suite"
#define kPFBackgroundFrameSuite "PF Background Frame Suite"
#define kPFUtilitySuite "PF Utility Suite" /* versions 1 (one slot) and 2 */
#define kPFMediaRenderingSuite "PF Media Rendering Suite"
#define kPFFileRegistrationSuite "PF File Registration Suite"

/* Three 16-bit components, each holding an 8-bit value. */
typedef struct PF_AppColor {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
} PF_AppColor;

/* "PF KF App Suite" 6: [0] background colour, [2] font names (three
 * 64-byte names emptied; answers 515). */
typedef PF_Err (*PF_AppGetBgColorFunc)(PF_AppColor* color);
typedef PF_Err (*PF_AppGetFontNamesFunc)(char* names);

/* "KF CPU Data Suite" 1: [0] MMX, [1] SSE, [2] SSE2, [3] SSE3. */
typedef PF_Err (*KF_CPUFeatureFunc)(uint8_t* supported);

/* "PF Handle Suite" 2 (also utility slots 20 to 23, 55 and 58). */
typedef PF_Handle (*PF_HostNewHandleFunc)(uint64_t size);
typedef void* (*PF_HostLockHandleFunc)(PF_Handle h);
typedef void (*PF_HostUnlockHandleFunc)(PF_Handle h);
typedef void (*PF_HostDisposeHandleFunc)(PF_Handle h);
typedef uint64_t (*PF_GetHandleSizeSuiteFunc)(PF_Handle h);
typedef PF_Err (*PF_ResizeHandleSuiteFunc)(uint64_t size, PF_Handle* h);

/* "PF Param Utils Suite" 2: [0] a parameter's new definition. */
typedef PF_Err (*PF_UpdateParamUIFunc)(PF_ProgPtr effect_ref, int32_t index, const PF_ParamDef* def);
/* "PF Group Param Suite" 1, "PF Cache On Load Suite" 1. */
typedef PF_Err (*PF_SetGroupValueFunc)(PF_ProgPtr effect_ref, int32_t index, int32_t value);
typedef PF_Err (*PF_SetCacheOnLoadFunc)(PF_ProgPtr effect_ref, int32_t cache);
/* "PF Effect Custom UI Suite" 1. */
typedef PF_Err (*PF_GetDrawingReferenceFunc)(PF_ContextH context, void** drawing_ref);

/* "PF Pixel Format Suite" 1. */
typedef PF_Err (*PF_AddSupportedPixelFormatFunc)(PF_ProgPtr effect_ref, uint32_t format);
typedef PF_Err (*PF_ClearSupportedPixelFormatsFunc)(PF_ProgPtr effect_ref);
typedef PF_Err (*PF_GetPixelFormatFunc)(const PF_LayerDef* world, uint32_t* format);
typedef PF_Err (*PF_GetPixelOfFormatFunc)(uint32_t format, void* pixel);
typedef PF_Err (*PF_ConvertColorToPixelFunc)(uint32_t format, float alpha, float red, float green, float blue,
                                             void* pixel);

/* "PF Background Frame Suite" 1. */
typedef PF_Err (*PF_AddBackgroundTransferModeFunc)(PF_ProgPtr effect_ref, int32_t mode, uint32_t format);
typedef PF_Err (*PF_GetBackgroundFrameFunc)(PF_ProgPtr effect_ref, PF_LayerDef** world, int32_t* mode);

/* "PF Utility Suite" 1 ([0]) and 2 ([0] to [3]). */
typedef PF_Err (*PF_GetFilterInstanceIDFunc)(PF_ProgPtr effect_ref, int32_t* id);
typedef PF_Err (*PF_GetSourceTimecodeFunc)(PF_ProgPtr effect_ref, int32_t* frame, int32_t* format);
typedef PF_Err (*PF_GetClipSpeedFunc)(PF_ProgPtr effect_ref, double* speed);
typedef PF_Err (*PF_GetMediaStartFrameFunc)(PF_ProgPtr effect_ref, int32_t* frame);

/* "KFGP Proj Suite" 8: [0] project count, [1] project by index (from 1). */
typedef PF_Err (*KFGP_GetNumProjectsFunc)(int32_t* count);
typedef PF_Err (*KFGP_GetProjectByIndexFunc)(int32_t index, int32_t* project);

/* "PF Media Rendering Suite" 1: [0] a frame of a media file into a world
 * at value / scale seconds (scale unsigned, not 0), [1] a file's video size
 * and pixel aspect ratio. Paths are zero-terminated in the system code
 * page. */
typedef struct PF_MediaTime {
    int32_t value;
    uint32_t scale;
} PF_MediaTime;
typedef PF_Err (*PF_RenderMediaFrameFunc)(PF_ProgPtr effect_ref, const char* path, const PF_MediaTime* time,
                                          PF_LayerDef* world);
typedef PF_Err (*PF_GetMediaVideoSizeFunc)(PF_ProgPtr effect_ref, const char* path, int32_t* width, int32_t* height,
                                           uint32_t* par_num, uint32_t* par_den);

/* "PF File Registration Suite" 1: each slot takes the effect reference and
 * the plug-in's basic suite first and forwards the remaining words, with
 * the plug-in ID first, to the host application's suite below. */
struct HBBasicSuite;
typedef PF_Err (*PF_RegisterFile0Func)(PF_ProgPtr effect_ref, struct HBBasicSuite* basic, intptr_t a3, intptr_t a4,
                                       intptr_t a5, intptr_t a6, intptr_t a7);
typedef PF_Err (*PF_RegisterFile1Func)(PF_ProgPtr effect_ref, struct HBBasicSuite* basic, intptr_t a3, intptr_t a4,
                                       intptr_t a5);
typedef PF_Err (*PF_RegisterFile2Func)(PF_ProgPtr effect_ref, struct HBBasicSuite* basic, intptr_t a3);

#define kCutwellFileRegistrationSuite "Cutwell File Registration Suite"
typedef struct CutwellFileRegistrationSuite {
    int32_t (*slot0)(int32_t plugin_id, intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6, intptr_t a7);
    int32_t (*slot1)(int32_t plugin_id, intptr_t a3, intptr_t a4, intptr_t a5);
    int32_t (*slot2)(int32_t plugin_id, intptr_t a3);
} CutwellFileRegistrationSuite;

/* Timecode format codes of PF Utility Suite slot 1. */
enum {
    PF_TimecodeFormat_24 = 1,
    PF_TimecodeFormat_25 = 2,
    PF_TimecodeFormat_2997Drop = 3,
    PF_TimecodeFormat_30 = 4,
    PF_TimecodeFormat_50 = 5,
    PF_TimecodeFormat_5994Drop = 6,
    PF_TimecodeFormat_60 = 7,
    PF_TimecodeFormat_Other = 8
};

#ifdef __cplusplus
}
#endif
