// The host's media suites that exporter and importer plug-ins acquire by
// name and version through the basic suite: frames (VOvi), the frame cache,
// time, memory, strings, asynchronous file reads, threaded work, the media
// accelerator registry, the importer file manager, an importer's failure
// detail, the legacy conversions
// and the sequence renderer. Every slot returns a 32-bit result, 0 or
// positive on success and negative on failure, unless stated otherwise.
// Slots marked "reserved" keep the numbering plug-ins use and answer
// kHostSuiteErrUnsupported.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "sdk/SDKString.h"

extern "C" {

typedef int32_t HostSuiteErr;
enum : int32_t {
    kHostSuiteNoError = 0,
    kHostSuiteErrBadParameter = -2,
    kHostSuiteErrNotFound = -3,
    kHostSuiteErrMemory = -4,
    kHostSuiteErrIO = -5,
    kHostSuiteErrUnsupported = -6,
    kHostSuiteErrBufferTooSmall = -7,
};

// A frame handle (FrameKit's VOviHandle: a pointer to a pointer to the
// frame record); plug-ins treat it as opaque.
typedef void* CwlVOviHandle;

typedef struct CwlVOviRect {
    int32_t left, top, right, bottom;
} CwlVOviRect;

// Access modes of VOvi Suite slot 1.
enum : int32_t { kCwlVOviAccess_Read = 0, kCwlVOviAccess_Write = 1, kCwlVOviAccess_ReadWrite = 2 };

#define kCwlVOviSuite "Cutwell VOvi Suite"
#define kCwlVOviSuiteVersion 1
typedef struct CwlVOviSuite1 {
    HostSuiteErr (*DisposeFrame)(CwlVOviHandle frame);                                            // 0
    HostSuiteErr (*GetPixels)(CwlVOviHandle frame, int32_t access, char** outPixels);             // 1
    HostSuiteErr (*GetBounds)(CwlVOviHandle frame, CwlVOviRect* outBounds);                       // 2
    HostSuiteErr (*GetRowBytes)(CwlVOviHandle frame, int32_t* outRowBytes);                       // 3
    HostSuiteErr (*GetPixelAspectRatio)(CwlVOviHandle frame, uint32_t* outNum, uint32_t* outDen); // 4
    HostSuiteErr (*GetPixelFormat)(CwlVOviHandle frame, uint32_t* outPixelFormat);                // 5
} CwlVOviSuite1;

#define kCwlVOvi2Suite "Cutwell VOvi 2 Suite"
#define kCwlVOvi2SuiteVersion 3
typedef struct CwlVOvi2Suite3 {
    HostSuiteErr (*GetFrameSize)(CwlVOviHandle frame, int64_t* outBytes); // 0: bytes of the frame's memory
} CwlVOvi2Suite3;

#define kCwlVOviCreator2Suite "Cutwell VOvi Creator 2 Suite"
#define kCwlVOviCreator2SuiteVersion 3
typedef struct CwlVOviCreator2Suite3 {
    // 0: a picture frame, cleared to transparent black. `flags` and
    // `reserved` are accepted as plug-ins pass them (0 or false, 0).
    HostSuiteErr (*CreatePictureFrame)(CwlVOviHandle* outFrame, int32_t access, uint32_t pixelFormat, int32_t width,
                                       int32_t height, int32_t flags, int32_t reserved, uint32_t pixelAspectNum,
                                       uint32_t pixelAspectDen);
    // 1: a plain memory block of at least `bytes`, its first byte aligned to
    // `alignment` (a power of two up to 65536; 0 means 16).
    HostSuiteErr (*CreateMemoryFrame)(CwlVOviHandle* outFrame, int32_t access, uint32_t bytes, uint32_t alignment);
} CwlVOviCreator2Suite3;

#define kCwlVOviCacheSuite "Cutwell VOvi Cache Suite"
#define kCwlVOviCacheSuiteVersion 3
// A wanted frame of a lookup: 0 in a field matches anything.
typedef struct CwlVOviCacheFormat {
    int32_t width;
    int32_t height;
    uint32_t pixelFormat;
} CwlVOviCacheFormat;
typedef struct CwlVOviCacheSuite3 {
    // 0: keeps the frame under (file key, stream, frame number); the caller
    // keeps its own handle and disposes of it as usual.
    HostSuiteErr (*AddFrame)(int32_t fileKey, int32_t stream, CwlVOviHandle frame, int64_t frameNumber,
                             int32_t preferences, int32_t reserved);
    // 1: the first cached frame matching one of the formats, as a new
    // handle the caller disposes of; kHostSuiteErrNotFound when none.
    HostSuiteErr (*FindFrame)(int32_t fileKey, int32_t stream, int64_t frameNumber, int32_t formatCount,
                              const CwlVOviCacheFormat* formats, CwlVOviHandle* outFrame, int32_t reserved1,
                              int32_t reserved2);
    // 2 and 3: memory frames under (file key, block key).
    HostSuiteErr (*AddMemoryFrame)(int32_t fileKey, int64_t blockKey, CwlVOviHandle frame);
    HostSuiteErr (*FindMemoryFrame)(int32_t fileKey, int64_t blockKey, CwlVOviHandle* outFrame);
} CwlVOviCacheSuite3;

#define kCwlTimeSuite "Cutwell Time Suite"
#define kCwlTimeSuiteVersion 1
// Rate codes of slot 1.
enum : int32_t {
    kCwlRate_23976 = 1,
    kCwlRate_24 = 2,
    kCwlRate_25 = 3,
    kCwlRate_2997 = 4,
    kCwlRate_30 = 5,
    kCwlRate_50 = 6,
    kCwlRate_5994 = 7,
    kCwlRate_60 = 8,
};
typedef struct CwlTimeSuite1 {
    HostSuiteErr (*GetTicksPerSecond)(int64_t* outTicks);                  // 0
    HostSuiteErr (*GetTicksPerFrame)(int32_t rateCode, int64_t* outTicks); // 1
} CwlTimeSuite1;

#define kCwlMemoryManagerSuite "Cutwell Memory Manager Suite"
#define kCwlMemoryManagerSuiteVersion 3
// Called by the host when its memory budget is exceeded; frees what it can
// and answers the bytes its reservation still holds.
typedef uint64_t (*CwlMemoryPurgeProc)(void* purgeData);
typedef struct CwlMemoryManagerSuite3 {
    // 0: the memory the plug-in instance expects to hold; 0 gives it all back.
    HostSuiteErr (*ReserveMemory)(int32_t pluginID, uint32_t bytes);
    HostSuiteErr (*Reserved1)(void); // 1 reserved
    // 2: reserves `bytes` under a registration with a purge callback; a
    // registration ID of 0 gets a new one, written back.
    HostSuiteErr (*ReserveWithPurge)(uint64_t bytes, CwlMemoryPurgeProc purge, void* purgeData,
                                     uint32_t* ioRegistrationID);
    // 3: the registration holds nothing any more (it stays registered).
    HostSuiteErr (*ReleaseReservation)(uint32_t registrationID);
    // 4: drops the registration and its callback.
    HostSuiteErr (*Unregister)(uint32_t registrationID);
} CwlMemoryManagerSuite3;

#define kFwlStringSuite "Framewell StringSuite"
#define kFwlStringSuiteVersion 1
typedef struct FwlStringSuite1 {
    HostSuiteErr (*DisposeString)(CwlSDKString* string);                              // 0
    HostSuiteErr (*Reserved1)(void);                                                  // 1 reserved
    HostSuiteErr (*Reserved2)(void);                                                  // 2 reserved
    HostSuiteErr (*AllocateFromUTF16)(const char16_t* text, CwlSDKString* outString); // 3
} FwlStringSuite1;

#define kFwlAsyncFileReaderSuite "Framewell Async File Reader Suite"
#define kFwlAsyncFileReaderSuiteVersion 1
// Called once per queued read, possibly on another thread.
typedef void (*FwlAsyncReadCallback)(int64_t reader, int32_t result, int64_t position, void* buffer, uint32_t bytesRead,
                                     uint32_t bytesAsked, void* context);
typedef struct FwlAsyncFileReaderSuite1 {
    HostSuiteErr (*Open)(const CwlSDKString* path, int32_t flags, int64_t* outReader); // 0
    HostSuiteErr (*Close)(int64_t reader); // 1: waits for the reader's queued reads
    HostSuiteErr (*Read)(int64_t reader, int64_t position, uint32_t bytes, void* buffer, FwlAsyncReadCallback callback,
                         void* context); // 2: 0 when queued
} FwlAsyncFileReaderSuite1;

#define kCwlThreadedWorkSuite "Cutwell Threaded Work Suite"
#define kCwlThreadedWorkSuiteVersion 2
typedef void (*CwlThreadedWorkCallback)(void* instanceData);
typedef struct CwlThreadedWorkSuite2 {
    HostSuiteErr (*Reserved0)(void);                                 // 0 reserved
    HostSuiteErr (*QueueThreadedWork)(int32_t registration);         // 1: one run
    HostSuiteErr (*UnregisterForThreadedWork)(int32_t registration); // 2: drops runs not begun
    HostSuiteErr (*RegisterForThreadedWork)(CwlThreadedWorkCallback callback, void* instanceData,
                                            int32_t* outRegistration); // 3
} CwlThreadedWorkSuite2;

#define kCwlMediaAcceleratorSuite "Cutwell Media Accelerator Suite"
#define kCwlMediaAcceleratorSuiteVersion 3
typedef struct CwlMediaAcceleratorSuite3 {
    // 0: the folder in which to create accelerator files for the media.
    HostSuiteErr (*GetAcceleratorFolder)(const char16_t* mediaPath, uint32_t bufferChars, char16_t* outFolder);
    // 1: the media's identifier (a GUID text, 40 bytes of room) and its
    // modification stamp (40 bytes of room).
    HostSuiteErr (*GetMediaIdentifier)(const char16_t* mediaPath, int32_t flags, char* outIdentifier, char* outStamp);
    // 2: registers an accelerator file for the media under (identifier, key, extension).
    HostSuiteErr (*RegisterAccelerator)(const char* identifier, const char* key, const char16_t* filePath,
                                        const char16_t* extension, const char16_t* mediaPath);
    // 3: the registered file, when it still exists; kHostSuiteErrNotFound otherwise.
    HostSuiteErr (*FindAccelerator)(uint32_t bufferChars, char16_t* outPath, const char* identifier, const char* key,
                                    const char16_t* extension);
} CwlMediaAcceleratorSuite3;

#define kImporterFileManagerSuite "Importer File Manager Suite"
#define kImporterFileManagerSuiteVersion 2
typedef struct ImporterFileManagerSuite2 {
    // 0: how many files the importer keeps open for the stream.
    HostSuiteErr (*SetOpenFileCount)(int32_t fileKey, int32_t stream, int32_t fileCount);
} ImporterFileManagerSuite2;

// What an importer tells about a file it refuses at open or at file
// information, beside its result: where the file is damaged, or what it
// holds that the importer does not take. The host shows it with the
// refusal; a later call replaces an earlier one.
#define kImporterFailureSuite "Importer Failure Suite"
#define kImporterFailureSuiteVersion 1
enum : int32_t {
    kImportDamageHeader = 1,
    kImportDamageIndex = 2,
    kImportDamageFrame = 3,   // a frame of a movie, counted from 1
    kImportDamagePicture = 4, // a picture of a still or an animation, counted from 1
    kImportDamageSample = 5,  // an audio sample frame, counted from 1
};
typedef struct ImporterFailureSuite1 {
    // 0: the file is damaged at `place`; `number` counts the frame, picture
    // or sample (not read for the header and the index).
    HostSuiteErr (*SetDamaged)(int32_t place, int64_t number);
    // 1: the file holds `what`, which the importer does not take; `taken`
    // says what it does take. Both UTF-16, zero-terminated, in English.
    HostSuiteErr (*SetNotTaken)(const char16_t* what, const char16_t* taken);
} ImporterFailureSuite1;

#define kCwlLegacySuite "Cutwell Legacy Suite"
typedef struct CwlLegacySuite1 {
    // 0: ticks of one edit unit of the rate numerator / denominator.
    HostSuiteErr (*RateToTicksPerFrame)(uint32_t rateNumerator, uint32_t rateDenominator, int64_t* outTicks);
} CwlLegacySuite1;
typedef struct CwlLegacySuite2 {
    HostSuiteErr (*RateToTicksPerFrame)(uint32_t rateNumerator, uint32_t rateDenominator, int64_t* outTicks); // 0
    // 1: the AVI time base (rate / scale frames per second) of a frame duration.
    HostSuiteErr (*FrameDurationToAVIRate)(int64_t ticksPerFrame, uint32_t* outRate, uint32_t* outScale);
} CwlLegacySuite2;

#define kFwlSequenceRenderSuite "Framewell Sequence Render Suite"
#define kFwlSequenceRenderSuiteVersion 3
typedef struct SequenceRender_ParamsRec {
    const uint32_t* pixelFormats; // +0: accepted formats, best first
    int32_t pixelFormatCount;     // +8
    int32_t width;                // +12
    int32_t height;               // +16
    int32_t pixelAspectNum;       // +20
    int32_t pixelAspectDen;       // +24
    int32_t quality;              // +28: 4 maximum render quality, else 3
    int32_t fieldType;            // +32
    int32_t reserved36;           // +36
    int32_t quality2;             // +40
    int32_t reserved44;           // +44
} SequenceRender_ParamsRec;
#pragma pack(push, 1)
typedef struct SequenceRender_GetFrameReturnRec {
    int32_t reserved[5];    // +0
    CwlVOviHandle outFrame; // +20: the caller disposes of it
} SequenceRender_GetFrameReturnRec;
#pragma pack(pop)
typedef void (*SequenceRender_AsyncCallback)(void* callbackData, void* requestData, int64_t time, CwlVOviHandle frame,
                                             uint32_t pixelFormat, int32_t status);
typedef struct SequenceRenderSuite3 {
    // 0: a video renderer of the export; *outRendererID 0 when none.
    HostSuiteErr (*MakeVideoRenderer)(int32_t exporterID, int32_t* outRendererID, int64_t frameDuration);
    HostSuiteErr (*ReleaseVideoRenderer)(int32_t exporterID, int32_t rendererID); // 1
    // 2: one frame at `time`, rendered now.
    HostSuiteErr (*RenderVideoFrame)(int32_t rendererID, int64_t time, const SequenceRender_ParamsRec* params,
                                     int32_t cacheFlags, SequenceRender_GetFrameReturnRec* outResult);
    // 3: one frame rendered on a worker; the callback of slot 4 receives it.
    HostSuiteErr (*QueueAsyncVideoFrameRender)(int32_t rendererID, int64_t time, const SequenceRender_ParamsRec* params,
                                               int32_t cacheFlags, void* requestData);
    // 4: the callback of the renderer's queued renders; the callback owns
    // the frame it receives (null with a non-zero status).
    HostSuiteErr (*SetAsyncRenderCallback)(int32_t rendererID, void* callbackData,
                                           SequenceRender_AsyncCallback callback);
} SequenceRenderSuite3;

} // extern "C"

static_assert(sizeof(CwlVOviRect) == 16 && sizeof(CwlVOviCacheFormat) == 12, "VOvi records");
static_assert(sizeof(SequenceRender_ParamsRec) == 48 && offsetof(SequenceRender_ParamsRec, pixelFormatCount) == 8 &&
                  offsetof(SequenceRender_ParamsRec, quality) == 28 &&
                  offsetof(SequenceRender_ParamsRec, reserved44) == 44,
              "SequenceRender_ParamsRec layout");
static_assert(offsetof(SequenceRender_GetFrameReturnRec, outFrame) == 20 &&
                  sizeof(SequenceRender_GetFrameReturnRec) == 28,
              "SequenceRender_GetFrameReturnRec layout");
