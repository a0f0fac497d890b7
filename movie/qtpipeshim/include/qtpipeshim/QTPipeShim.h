// The movie-framework calls that QTPipeShim forwards, as text, to a movie
// server process over two anonymous pipes. Every object the framework hands
// out lives in the server: here it is an opaque pointer-sized value that is
// passed through and never read behind.
#pragma once

#include <cstddef>
#include <cstdint>

#define QTPIPESHIM_EXPORT extern "C" __attribute__((visibility("default")))

// The framework's records, packed on 2-byte boundaries as the framework
// lays them out.
#pragma pack(push, 2)
struct QTRect {
    int16_t top, left, bottom, right;
};
struct QTComponentDescription {
    uint32_t componentType, componentSubType, componentManufacturer, componentFlags, componentFlagsMask;
};
struct QTSpatialSettings {
    uint32_t codecType;
    void* codec;
    int16_t depth;
    uint32_t spatialQuality;
};
struct QTTemporalSettings {
    uint32_t temporalQuality;
    int32_t frameRate; // 16.16 fixed point
    int32_t keyFrameRate;
};
struct QTDataRateSettings {
    int32_t dataRate;
    int32_t frameDuration;
    uint32_t minSpatialQuality;
    uint32_t minTemporalQuality;
};
struct QTTimeRecord {
    uint32_t valueLow; // the 64-bit time value, low half first
    int32_t valueHigh;
    int32_t scale;
    void* base;
};
struct QTCodecInfo {
    uint8_t typeName[32]; // Pascal string, at most 31 characters
    int16_t version;
    int16_t revisionLevel;
    int32_t vendor;
    int32_t decompressFlags;
    int32_t compressFlags;
    int32_t formatFlags;
    uint8_t compressionAccuracy;
    uint8_t decompressionAccuracy;
    uint16_t compressionSpeed;
    uint16_t decompressionSpeed;
    uint8_t compressionLevel;
    uint8_t reserved;
    int16_t minimumHeight;
    int16_t minimumWidth;
    int16_t decompressPipelineLatency;
    int16_t compressPipelineLatency;
    int32_t privateData;
};
struct QTGetDataParams {
    int32_t recordSize;
    int32_t trackID;
    int32_t requestedTime;
    int32_t sourceTime;
    int32_t actualTime;
    void* dataPtr;
    int32_t dataSize;
    void* desc;
    uint32_t descType;
    int32_t descSeed;
    int32_t requestedSampleCount;
    int32_t actualSampleCount;
    int32_t durationPerSample;
    int32_t sampleFlags;
};
#pragma pack(pop)

static_assert(sizeof(QTRect) == 8);
static_assert(sizeof(QTComponentDescription) == 20);
static_assert(sizeof(QTSpatialSettings) == 18 && offsetof(QTSpatialSettings, codec) == 4 &&
              offsetof(QTSpatialSettings, depth) == 12 && offsetof(QTSpatialSettings, spatialQuality) == 14);
static_assert(sizeof(QTTemporalSettings) == 12 && offsetof(QTTemporalSettings, keyFrameRate) == 8);
static_assert(sizeof(QTDataRateSettings) == 16 && offsetof(QTDataRateSettings, minTemporalQuality) == 12);
static_assert(sizeof(QTTimeRecord) == 20 && offsetof(QTTimeRecord, scale) == 8 && offsetof(QTTimeRecord, base) == 12);
static_assert(sizeof(QTCodecInfo) == 72 && offsetof(QTCodecInfo, version) == 32 &&
              offsetof(QTCodecInfo, vendor) == 36 && offsetof(QTCodecInfo, formatFlags) == 48 &&
              offsetof(QTCodecInfo, compressionAccuracy) == 52 && offsetof(QTCodecInfo, compressionSpeed) == 54 &&
              offsetof(QTCodecInfo, compressionLevel) == 58 && offsetof(QTCodecInfo, minimumHeight) == 60 &&
              offsetof(QTCodecInfo, compressPipelineLatency) == 66 && offsetof(QTCodecInfo, privateData) == 68);
static_assert(sizeof(QTGetDataParams) == 64 && offsetof(QTGetDataParams, dataPtr) == 20 &&
              offsetof(QTGetDataParams, dataSize) == 28 && offsetof(QTGetDataParams, desc) == 32 &&
              offsetof(QTGetDataParams, descType) == 40 && offsetof(QTGetDataParams, descSeed) == 44 &&
              offsetof(QTGetDataParams, sampleFlags) == 60);

// Callbacks of the export-from-procedures call, run in the caller's process.
typedef int16_t (*QTExportProgressProc)(void* movie, int16_t message, int16_t operation, int32_t percentDone,
                                        intptr_t refcon);
typedef int16_t (*QTExportPropertyProc)(void* refcon, int32_t trackID, uint32_t propertyType, void* propertyValue);
typedef int16_t (*QTExportGetDataProc)(void* refcon, QTGetDataParams* params);

// Life cycle: none of these starts the server.
QTPIPESHIM_EXPORT void QTInitializeBridge(intptr_t readHandle, intptr_t serverOutputEnd, intptr_t serverInputEnd,
                                          intptr_t writeHandle);
QTPIPESHIM_EXPORT int16_t QTInitializeQTML();
QTPIPESHIM_EXPORT int16_t QTEnterMovies();
QTPIPESHIM_EXPORT void QTTerminateQTML();
QTPIPESHIM_EXPORT void QTExitMovies();

// The forwarded calls; the signature of each comes from its row in the
// command table (src/CommandTable.h).
#define QTPIPESHIM_DECLARE(kind, ret, name, params, ...) QTPIPESHIM_EXPORT ret QT##name params;
#include "qtpipeshim/QTPipeShimMembers.inc"
#undef QTPIPESHIM_DECLARE

QTPIPESHIM_EXPORT int32_t QTGetPAR_HSpacing(void* a1);
QTPIPESHIM_EXPORT int32_t QTGetPAR_VSpacing(void* a1);
QTPIPESHIM_EXPORT int32_t QTQTFindChildByID(void* a1, int32_t a2, uint32_t a3, int32_t a4, int16_t* a5);
QTPIPESHIM_EXPORT uint8_t* QTGetStringFromHandle(void* a1);
QTPIPESHIM_EXPORT int32_t QTCopyPixMapPixels(void* a1, uint32_t a2, void* a3);
QTPIPESHIM_EXPORT int32_t QTMovieExportFromProceduresToDataRef(void* a1, void* a2, uint32_t a3);
QTPIPESHIM_EXPORT int16_t QTQTGetAtomDataPtr(void* a1, int32_t a2, int32_t* a3, void* a4);
QTPIPESHIM_EXPORT int16_t QTQTSetAtomData(void* a1, int32_t a2, int32_t a3, void* a4);
QTPIPESHIM_EXPORT int32_t QTICMImageDescriptionGetProperty(void* a1, uint32_t a2, uint32_t a3, uint32_t a4, void* a5,
                                                           uint32_t* a6);
