/* The legacy video filter and transition interfaces: the entry selectors,
 * the records the host hands the "xFilter" and "xEffect" entries, and the
 * frame callbacks those records carry.
 *
 * The filter record is byte-packed, the transition record naturally
 * aligned. In the 64-bit build the handles, frame handles, callback,
 * `bottleneck`, `timeRecord`, `suites` and `pluginData` (plug-ins keep
 * addresses there) are 8 bytes wide; the rest keeps its 32-bit width.
 * Both builds' sizes and offsets are pinned below (the SDK's layout check
 * compiles this header with -m32). Fields of the packed record may sit at
 * odd addresses: copy them by value. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "sdk/LegacyTime.h"
#include "sdk/PiSuites.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The frame library's frame handle (a pointer to a pointer to its VOvi
 * record); the same type as the frame library's own declaration. */
struct VOvi;
typedef struct VOvi** VOviHandle;

/* A rectangle of the frame callbacks: left, top, right, bottom. */
typedef struct LegacyFrameRect {
    int32_t left, top, right, bottom;
} LegacyFrameRect;

/* Written into `pixelFormat` before every selector but the pixel-format
 * one: the four bytes "badf". */
#define kFilterFormatMarker 0x66646162u

/* Filter selectors; 2 is never sent. */
enum {
    kFilterSelectorRender = 0,
    kFilterSelectorSetup = 1,
    kFilterSelectorDispose = 3,
    kFilterSelectorCapabilities = 4,
    kFilterSelectorInitData = 5,
    kFilterSelectorPixelFormat = 6,
    kFilterSelectorCacheQuery = 7,
    kFilterSelectorDataQuery = 8
};

/* Transition selectors. */
enum {
    kTransitionSelectorExecute = 0,
    kTransitionSelectorSetup = 1,
    kTransitionSelectorDispose = 5,
    kTransitionSelectorCapabilities = 6,
    kTransitionSelectorPixelFormat = 7,
    kTransitionSelectorCacheQuery = 8
};

/* Answers with a meaning to the host. */
enum {
    kFilterCacheQueryDoNotCache = 2,    /* selector 7 */
    kFilterDataQueryNoSettings = 3,     /* selector 8 */
    kTransitionCacheQueryDoNotCache = 2 /* selector 8 */
};

/* Filter capability bits (selector 4). */
enum { kFilterCapSquareSetup = 0x1, kFilterCapSquareRender = 0x2 };
/* Transition capability bits (selector 6): the two square bits count only
 * with 0x4000. */
enum { kTransitionCapSquareSetup = 0x1, kTransitionCapSquareRender = 0x2, kTransitionCapValid = 0x4000 };

/* Field flags of both records. */
enum { kFieldFlagsUpperFirst = 0x100, kFieldFlagsLowerFirst = 0x200, kFieldFlagsFirstOfPair = 0x1000 };

/* Frame callbacks: 0 when the frame was delivered into the destination
 * frame, -1 otherwise. `frame` is a frame number times the time record's
 * sample size. (The filter's was a callee-cleans call on the original
 * platform; the convention is moot here.) */
typedef int16_t (*FilterFrameCallback)(int32_t frame, VOviHandle destination, const LegacyFrameRect* area,
                                       int32_t callbackDataID);
typedef int16_t (*TransitionFrameCallback)(int32_t frame, int16_t source, VOviHandle destination,
                                           const LegacyFrameRect* area, int32_t callbackDataID);

#pragma pack(push, 1)
typedef struct FilterRecord {
    piHandle settingsHandle;
    VOviHandle source;
    VOviHandle destination;
    int32_t part;
    int32_t total;
    uint8_t zeroFlag;
    int32_t callbackDataID;
    FilterFrameCallback frameCallback;
    BottleRec* bottleneck;
    int16_t version; /* 11 */
    uint16_t fieldFlags;
    int32_t lowQuality;
    TDB_TimeRecord* timeRecord;
    intptr_t pluginData;
    piSuites* suites;
    int32_t timelineID;
    uint8_t reservedFlag;
    uint8_t reserved[31];
    uint32_t pixelFormat;
    int32_t pixelFormatIndex;
    int32_t instanceNumber;
    TDB_TimeRecord time;
    int32_t instanceID;
} FilterRecord;
#pragma pack(pop)

typedef struct TransitionRecord {
    piHandle settingsHandle;
    VOviHandle source1;
    VOviHandle source2;
    VOviHandle destination;
    int32_t part;
    int32_t total;
    uint8_t zeroFlag;
    uint8_t directions; /* one bit each of 1, 2, 4, ... 128 */
    uint8_t reverse;
    uint8_t sourceOrder;
    int32_t point1x, point1y;
    int32_t point2x, point2y;
    int32_t centrex, centrey;
    int32_t callbackDataID;
    TransitionFrameCallback frameCallback;
    BottleRec* bottleneck;
    int16_t version; /* 11 */
    uint16_t fieldFlags;
    int32_t lowQuality;
    TDB_TimeRecord* timeRecord;
    piSuites* suites;
    int32_t timelineID;
    intptr_t pluginData;
    uint8_t reservedFlag;
    uint8_t unused[31];
    uint32_t pixelFormat;
    int32_t pixelFormatIndex;
    int32_t instanceNumber;
    TDB_TimeRecord time;
    int32_t instanceID;
} TransitionRecord;

/* Entry procedures: selector and a handle (the address of a variable that
 * holds the record's address); the answer is widened with its sign. */
typedef int16_t (*FilterEntryProc)(int16_t selector, FilterRecord** record);
typedef int16_t (*TransitionEntryProc)(int16_t selector, TransitionRecord** record);

#ifdef __cplusplus
} /* extern "C" */
#endif

#ifdef __cplusplus
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(sizeof(FilterRecord) == 149, "FilterRecord layout");
static_assert(offsetof(FilterRecord, source) == 8 && offsetof(FilterRecord, destination) == 16 &&
                  offsetof(FilterRecord, part) == 24 && offsetof(FilterRecord, total) == 28 &&
                  offsetof(FilterRecord, zeroFlag) == 32 && offsetof(FilterRecord, callbackDataID) == 33 &&
                  offsetof(FilterRecord, frameCallback) == 37 && offsetof(FilterRecord, bottleneck) == 45 &&
                  offsetof(FilterRecord, version) == 53 && offsetof(FilterRecord, fieldFlags) == 55 &&
                  offsetof(FilterRecord, lowQuality) == 57 && offsetof(FilterRecord, timeRecord) == 61 &&
                  offsetof(FilterRecord, pluginData) == 69 && offsetof(FilterRecord, suites) == 77 &&
                  offsetof(FilterRecord, timelineID) == 85 && offsetof(FilterRecord, reservedFlag) == 89 &&
                  offsetof(FilterRecord, reserved) == 90 && offsetof(FilterRecord, pixelFormat) == 121 &&
                  offsetof(FilterRecord, pixelFormatIndex) == 125 && offsetof(FilterRecord, instanceNumber) == 129 &&
                  offsetof(FilterRecord, time) == 133 && offsetof(FilterRecord, instanceID) == 145,
              "FilterRecord layout");
static_assert(sizeof(TransitionRecord) == 192, "TransitionRecord layout");
static_assert(offsetof(TransitionRecord, source1) == 8 && offsetof(TransitionRecord, source2) == 16 &&
                  offsetof(TransitionRecord, destination) == 24 && offsetof(TransitionRecord, part) == 32 &&
                  offsetof(TransitionRecord, total) == 36 && offsetof(TransitionRecord, zeroFlag) == 40 &&
                  offsetof(TransitionRecord, directions) == 41 && offsetof(TransitionRecord, reverse) == 42 &&
                  offsetof(TransitionRecord, sourceOrder) == 43 && offsetof(TransitionRecord, point1x) == 44 &&
                  offsetof(TransitionRecord, point2x) == 52 && offsetof(TransitionRecord, centrex) == 60 &&
                  offsetof(TransitionRecord, centrey) == 64 && offsetof(TransitionRecord, callbackDataID) == 68 &&
                  offsetof(TransitionRecord, frameCallback) == 72 && offsetof(TransitionRecord, bottleneck) == 80 &&
                  offsetof(TransitionRecord, version) == 88 && offsetof(TransitionRecord, fieldFlags) == 90 &&
                  offsetof(TransitionRecord, lowQuality) == 92 && offsetof(TransitionRecord, timeRecord) == 96 &&
                  offsetof(TransitionRecord, suites) == 104 && offsetof(TransitionRecord, timelineID) == 112 &&
                  offsetof(TransitionRecord, pluginData) == 120 && offsetof(TransitionRecord, reservedFlag) == 128 &&
                  offsetof(TransitionRecord, unused) == 129 && offsetof(TransitionRecord, pixelFormat) == 160 &&
                  offsetof(TransitionRecord, pixelFormatIndex) == 164 &&
                  offsetof(TransitionRecord, instanceNumber) == 168 && offsetof(TransitionRecord, time) == 172 &&
                  offsetof(TransitionRecord, instanceID) == 184,
              "TransitionRecord layout");
#else
static_assert(sizeof(FilterRecord) == 117, "FilterRecord layout");
static_assert(offsetof(FilterRecord, source) == 4 && offsetof(FilterRecord, destination) == 8 &&
                  offsetof(FilterRecord, part) == 12 && offsetof(FilterRecord, total) == 16 &&
                  offsetof(FilterRecord, zeroFlag) == 20 && offsetof(FilterRecord, callbackDataID) == 21 &&
                  offsetof(FilterRecord, frameCallback) == 25 && offsetof(FilterRecord, bottleneck) == 29 &&
                  offsetof(FilterRecord, version) == 33 && offsetof(FilterRecord, fieldFlags) == 35 &&
                  offsetof(FilterRecord, lowQuality) == 37 && offsetof(FilterRecord, timeRecord) == 41 &&
                  offsetof(FilterRecord, pluginData) == 45 && offsetof(FilterRecord, suites) == 49 &&
                  offsetof(FilterRecord, timelineID) == 53 && offsetof(FilterRecord, reservedFlag) == 57 &&
                  offsetof(FilterRecord, reserved) == 58 && offsetof(FilterRecord, pixelFormat) == 89 &&
                  offsetof(FilterRecord, pixelFormatIndex) == 93 && offsetof(FilterRecord, instanceNumber) == 97 &&
                  offsetof(FilterRecord, time) == 101 && offsetof(FilterRecord, instanceID) == 113,
              "FilterRecord layout");
static_assert(sizeof(TransitionRecord) == 148, "TransitionRecord layout");
static_assert(offsetof(TransitionRecord, source1) == 4 && offsetof(TransitionRecord, source2) == 8 &&
                  offsetof(TransitionRecord, destination) == 12 && offsetof(TransitionRecord, part) == 16 &&
                  offsetof(TransitionRecord, total) == 20 && offsetof(TransitionRecord, zeroFlag) == 24 &&
                  offsetof(TransitionRecord, directions) == 25 && offsetof(TransitionRecord, reverse) == 26 &&
                  offsetof(TransitionRecord, sourceOrder) == 27 && offsetof(TransitionRecord, point1x) == 28 &&
                  offsetof(TransitionRecord, point2x) == 36 && offsetof(TransitionRecord, centrex) == 44 &&
                  offsetof(TransitionRecord, centrey) == 48 && offsetof(TransitionRecord, callbackDataID) == 52 &&
                  offsetof(TransitionRecord, frameCallback) == 56 && offsetof(TransitionRecord, bottleneck) == 60 &&
                  offsetof(TransitionRecord, version) == 64 && offsetof(TransitionRecord, fieldFlags) == 66 &&
                  offsetof(TransitionRecord, lowQuality) == 68 && offsetof(TransitionRecord, timeRecord) == 72 &&
                  offsetof(TransitionRecord, suites) == 76 && offsetof(TransitionRecord, timelineID) == 80 &&
                  offsetof(TransitionRecord, pluginData) == 84 && offsetof(TransitionRecord, reservedFlag) == 88 &&
                  offsetof(TransitionRecord, unused) == 89 && offsetof(TransitionRecord, pixelFormat) == 120 &&
                  offsetof(TransitionRecord, pixelFormatIndex) == 124 &&
                  offsetof(TransitionRecord, instanceNumber) == 128 && offsetof(TransitionRecord, time) == 132 &&
                  offsetof(TransitionRecord, instanceID) == 144,
              "TransitionRecord layout");
#endif
#endif
