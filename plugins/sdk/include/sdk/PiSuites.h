// The legacy plug-in callback records: `piSuites`, the table of host
// callbacks that legacy filters, transitions and importers receive, and
// `BottleRec`, the record of legacy image-processing routines. Both are
// built once per process by the plug-in loader; other hosts fill the slots
// they own. Plug-ins see these exact layouts.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// A table slot: every slot is a plain function pointer whose real type is
// given by its slot number below; a slot nobody fills stays null.
typedef void (*piProc)(void);

typedef char* piPtr;
typedef char** piHandle;

// Memory table: the Memory library's routines, same argument lists.
typedef struct PlugMemFuncs {
    piPtr (*newPtr)(uint32_t size);                      // 0
    int16_t (*setPtrSize)(piPtr p, uint32_t size);       // 1
    uint32_t (*getPtrSize)(piPtr p);                     // 2
    void (*disposePtr)(piPtr p);                         // 3
    piHandle (*newHandle)(uint32_t size);                // 4
    int16_t (*setHandleSize)(piHandle h, uint32_t size); // 5
    uint32_t (*getHandleSize)(piHandle h);               // 6
    void (*disposeHandle)(piHandle h);                   // 7
    piPtr (*newPtrClear)(uint32_t size);                 // 8
    piHandle (*newHandleClear)(uint32_t size);           // 9
    void (*lockHandle)(piHandle h);                      // 10
    void (*unlockHandle)(piHandle h);                    // 11
} PlugMemFuncs;

// Window table.
typedef struct PlugWindowFuncs {
    void (*updateAllWindows)(void); // 0: redraws the main window
    void* (*getMainWnd)(void);      // 1: the main window, or null
} PlugWindowFuncs;

// Vovi table: the frame library's routines (0 get pixels, 1 get bounds,
// 2 get row bytes, 3 new, 4 dispose, 5 lock pixels, 6 unlock pixels, 7 pixel
// aspect ratio, 8 get alpha bounds), passed through unchanged except slot 7.
typedef int32_t (*piVoviGetPixelAspectRatioProc)(void* frame, uint32_t* numerator, uint32_t* denominator);
typedef struct PlugVoviFuncs {
    piProc slot[9];
} PlugVoviFuncs;
enum { kVoviSlot_GetPixelAspectRatio = 7 };

// Utility table: slots 2 to 6 belong to the video filter host, slot 7
// (no argument, returns the basic suite) to the importer host.
typedef struct PlugUtilFuncs {
    piProc slot[9];
} PlugUtilFuncs;
enum { kUtilSlot_GetBasicSuite = 7 };

// Timeline table: the loader fills slots 7, 10 and 11. Positions are in
// legacy time units (frame number times the rate's sample size).
typedef int32_t (*piTimelineGetWorkAreaProc)(int32_t timelineID, int32_t* inPoint, int32_t* outPoint);
typedef void (*piTimelineGetTimebaseProc)(int32_t timelineID, int32_t* scale, int32_t* sampleSize);
typedef int32_t (*piTimelineGetEditLineProc)(int32_t timelineID);
typedef struct PlugTimelineFuncs {
    piProc slot[17];
} PlugTimelineFuncs;
enum { kTimelineSlot_GetWorkArea = 7, kTimelineSlot_GetTimebase = 10, kTimelineSlot_GetEditLine = 11 };

enum { kPiSuitesVersion = 9 };

// Packed: the utility table sits at +28 in the 64-bit build (+16 in the
// 32-bit build), where the importers read it.
#pragma pack(push, 1)
typedef struct piSuites {
    int32_t piInterfaceVer;
    PlugMemFuncs* memFuncs;
    PlugWindowFuncs* windFuncs;
    PlugVoviFuncs* voviFuncs;
    PlugUtilFuncs* utilFuncs;
    PlugTimelineFuncs* timelineFuncs;
} piSuites;
#pragma pack(pop)

// The legacy file record that the utility slots 2, 3 and 6 take: the
// file's path from byte 8, zero-terminated, in the system code page. The
// host reads only the path, and no further than its field.
typedef struct piFileRecord {
    int32_t reserved[2];
    char path[256];
} piFileRecord;

// Legacy image-processing routines. Given for the 32-bit build as 90 bytes
// packed at 2-byte boundaries; here the order and packing are kept and the
// routine pointers widened. The head (bytes 0-29 in both builds) and the
// tail are not set by the loader and stay zero.
#pragma pack(push, 2)
typedef struct BottleRec {
    unsigned char reserved0[30];
    piProc bn_StretchBits;
    piProc bn_DistortPolygon;
    piProc bn_MapPolygon;
    piProc reserved1[4];
    piProc bn_DistortFixed;
    piProc bn_FixedToFixed;
    piProc reserved2[3];
    piProc bn_DoIndexMap;
    piProc DoConvolve;
    unsigned char reserved3[4];
} BottleRec;
#pragma pack(pop)

#ifdef __cplusplus
} // extern "C"
#endif

#ifdef __cplusplus
static_assert(offsetof(piFileRecord, path) == 8 && sizeof(piFileRecord) == 264, "piFileRecord layout");
#endif

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
#ifdef __cplusplus
static_assert(sizeof(piSuites) == 44, "piSuites layout");
static_assert(offsetof(piSuites, memFuncs) == 4, "piSuites layout");
static_assert(offsetof(piSuites, windFuncs) == 12, "piSuites layout");
static_assert(offsetof(piSuites, voviFuncs) == 20, "piSuites layout");
static_assert(offsetof(piSuites, utilFuncs) == 28, "piSuites layout");
static_assert(offsetof(piSuites, timelineFuncs) == 36, "piSuites layout");
static_assert(sizeof(PlugMemFuncs) == 96 && sizeof(PlugWindowFuncs) == 16, "table sizes");
static_assert(sizeof(PlugVoviFuncs) == 72 && sizeof(PlugUtilFuncs) == 72 && sizeof(PlugTimelineFuncs) == 136,
              "table sizes");
static_assert(sizeof(BottleRec) == 146, "BottleRec layout");
static_assert(offsetof(BottleRec, bn_StretchBits) == 30 && offsetof(BottleRec, bn_DistortPolygon) == 38 &&
                  offsetof(BottleRec, bn_MapPolygon) == 46 && offsetof(BottleRec, reserved1) == 54 &&
                  offsetof(BottleRec, bn_DistortFixed) == 86 && offsetof(BottleRec, bn_FixedToFixed) == 94 &&
                  offsetof(BottleRec, reserved2) == 102 && offsetof(BottleRec, bn_DoIndexMap) == 126 &&
                  offsetof(BottleRec, DoConvolve) == 134 && offsetof(BottleRec, reserved3) == 142,
              "BottleRec layout");
#endif
#else
#ifdef __cplusplus
static_assert(sizeof(piSuites) == 24 && offsetof(piSuites, utilFuncs) == 16, "piSuites layout");
static_assert(sizeof(BottleRec) == 90 && offsetof(BottleRec, bn_StretchBits) == 30 &&
                  offsetof(BottleRec, bn_DistortFixed) == 58 && offsetof(BottleRec, DoConvolve) == 82,
              "BottleRec layout");
#endif
#endif
