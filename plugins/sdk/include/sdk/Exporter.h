/* The exporter entry protocol: the entry point "xSDKExport", its selectors,
 * result codes and the records the host hands with each selector. Public
 * records are packed and little-endian; the three private records of the
 * selectors -256 to -258 are naturally aligned. Texts are UTF-16 fields of
 * 256 units with a terminating 0; identifiers are narrow texts. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "sdk/HBBasicSuite.h"
#include "sdk/SDKString.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uint16_t exUnichar;
typedef int32_t exResult;

/* Selectors. */
enum {
    exSelStartup = 0,
    exSelShutdown = 1,
    exSelBeginInstance = 2,
    exSelGenerateDefaultParams = 3,
    exSelPostProcessParams = 4,
    exSelParamChanged = 5,
    exSelGetParamSummary = 6,
    exSelParamButton = 7,
    exSelEndInstance = 8,
    exSelExport = 9,
    exSelQueryOutputFileExtension = 10,
    exSelQueryOutputFileList = 11,
    exSelQueryStillSequence = 12,
    exSelQueryExportOutputSettings = 13,
    exSelValidateOutputSettings = 14,
    exSelPrivateLoadLegacyParamsFromFile = -256,
    exSelPrivateCountNativeProfileExtensions = -257,
    exSelPrivateGetNativeProfileExtension = -258,
};

/* Results of the entry. Each failure is named by what the user is told
 * (the session result it maps to and that result's text); any value not
 * listed is a failure the user sees as an unknown error. */
enum {
    exResultNoError = 0,
    exResultAbort = 1,
    exResultInvalidSettings = 3,   /* "Unknown error." */
    exResultDiskFull = 4,          /* "Disk Full." */
    exResultFailed = 6,            /* "Unknown error." */
    exResultOutOfMemory = 7,       /* "Out of memory." */
    exResultFileNotFound = 8,      /* "File not found." */
    exResultPermissionDenied = 10, /* "You do not have permission to create or delete the output file." */
    exResultCreateFailed = 11,     /* "Unable to create or open output file." */
    exResultInvalidDrive = 12,     /* "Invalid output drive." */
    exResultDuplicateFile = 13,    /* "Duplicate file." */
    exResultIOError = 14,          /* "I/O Error." */
    exResultFileInUse = 15,        /* "Destination file is in use" */
    exResultCodecCompression = 19, /* "Codec compression error." */
    exResultErrorMessage = 20,     /* the plug-in's own error string */
    exResultWarningMessage = 21,   /* the plug-in's own warning string */
    exResultInfoMessage = 22,      /* the plug-in's own information string */
    exResultTooLong = 23,          /* longer than the format can hold */
    exResultChannelsRefused = 26,  /* "Unknown error." */
    exResultIncompatibleVideoCodec = 27,
    exResultIncompatibleAudioCodec = 28,
    exResultStartupContinue = 16, /* selector 0 only: another exporter follows */
    exResultStartupNoMore = 17,   /* selector 0 only: no exporter at this index */
    exResultUnsupportedSelector = -100,
};

/* The session results the host maps export results to, named as above. */
enum {
    exSessionResultAbort = (int32_t)0xA00F0007,
    exSessionResultDiskFull = (int32_t)0xA0070209,
    exSessionResultOutOfMemory = (int32_t)0xA007020A,
    exSessionResultFileNotFound = (int32_t)0xA007020B,
    exSessionResultPermissionDenied = (int32_t)0xA007020C,
    exSessionResultCreateFailed = (int32_t)0xA007020D,
    exSessionResultInvalidDrive = (int32_t)0xA0070211,
    exSessionResultDuplicateFile = (int32_t)0xA007020E,
    exSessionResultIOError = (int32_t)0xA007020F,
    exSessionResultFileInUse = (int32_t)0xA0070210,
    exSessionResultCodecCompression = (int32_t)0xA0070212,
    exSessionResultErrorMessage = (int32_t)0xA0070213,
    exSessionResultWarningMessage = (int32_t)0x20070214,
    exSessionResultInfoMessage = (int32_t)0x20070215,
    exSessionResultTooLong = (int32_t)0xA0070217,
    exSessionResultIncompatibleVideoCodec = (int32_t)0xA0070218,
    exSessionResultIncompatibleAudioCodec = (int32_t)0xA0070219,
    exSessionResultOther = (int32_t)0xA0070208,
    /* A sample renderer asked for more channels than the source has. */
    exSessionResultChannelsUnavailable = (int32_t)0xA0070130,
};

#pragma pack(push, 1)

/* The one record handed with every selector. */
typedef struct exportStdParms {
    int32_t interfaceVer; /* 3 */
    HBGetBasicSuiteFunc getBasicSuite;
} exportStdParms;

/* Selector 0: the exporter of the index describes itself. */
typedef struct ExporterInfoRecord {
    uint32_t unused;
    uint32_t fileType;
    exUnichar fileTypeName[256];
    exUnichar fileTypeDefaultExtension[256];
    uint32_t classID;
    uint32_t exporterIndex; /* written by the host */
    uint32_t wantsNoProgressBar;
    uint32_t hideInUI;
    uint32_t doesNotSupportAudioOnly;
    uint32_t canExportVideo;
    uint32_t canExportAudio;
    uint32_t singleFrameOnly;
    uint32_t maxAudiences;
    uint32_t interfaceVersion;
    uint32_t isCacheable;
} ExporterInfoRecord;

/* Selectors 2 and 8. */
typedef struct exInstanceRec {
    uint32_t exporterID;
    uint32_t fileType;
    void* privateData; /* written by the plug-in on selector 2 */
} exInstanceRec;

/* Selector 9. */
typedef struct exExportRec {
    uint32_t exporterID;
    void* privateData;
    uint32_t fileType;
    uint32_t exportAudio;
    uint32_t exportVideo;
    int64_t startTime;
    int64_t endTime;
    uint32_t fileObject;     /* output file handle of the File suite; 0: none */
    uint32_t timelineObject; /* timeline handle */
    uint32_t reserveMetaDataSpace;
    uint32_t maximumRenderQuality;
} exExportRec;

/* The head of the other public selector records. */
typedef struct exRecordHead {
    uint32_t exporterID;
    void* privateData;
    uint32_t fileType;
} exRecordHead;

typedef struct exGenerateDefaultParamRec {
    exRecordHead head;
} exGenerateDefaultParamRec;

typedef struct exPostProcessParamsRec {
    exRecordHead head;
    uint32_t exportAudio;
    uint32_t exportVideo;
} exPostProcessParamsRec;

typedef struct exParamChangedRec {
    exRecordHead head;
    uint32_t exportAudio;
    uint32_t exportVideo;
    int32_t multiGroupIndex;
    char changedParamIdentifier[256];
    uint32_t rebuildParamsRequest; /* written by the plug-in */
} exParamChangedRec;

typedef struct exParamButtonRec {
    exRecordHead head;
    uint32_t exportAudio;
    uint32_t exportVideo;
    int32_t multiGroupIndex;
    char buttonParamIdentifier[256];
} exParamButtonRec;

typedef struct exParamSummaryRec {
    uint32_t exporterID;
    void* privateData;
    uint32_t exportAudio;
    uint32_t exportVideo;
    exUnichar videoSummary[256]; /* the three texts are written by the plug-in */
    exUnichar audioSummary[256];
    exUnichar bitrateSummary[256];
} exParamSummaryRec;

typedef struct exQueryOutputFileExtensionRec {
    exRecordHead head;
    exUnichar outFileExtension[256];
} exQueryOutputFileExtensionRec;

typedef struct exOutputFileRec {
    int32_t pathLength; /* characters, written by the plug-in */
    exUnichar* path;    /* pathLength + 1 units, allocated by the host */
} exOutputFileRec;

typedef struct exQueryOutputFileListRec {
    exRecordHead head;
    int32_t numOutputFiles; /* written by the plug-in */
    CwlSDKString path;
    exOutputFileRec* outputFileRecs; /* null on the first call */
} exQueryOutputFileListRec;

typedef struct exQueryStillSequenceRec {
    exRecordHead head;
    uint32_t exportAsStillSequence; /* written by the plug-in */
    int64_t exportFrameRate;        /* ticks per frame, written by the plug-in */
} exQueryStillSequenceRec;

typedef struct exQueryExportOutputSettingsRec {
    exRecordHead head;
    uint32_t multiGroupIndex;
    uint32_t exportVideo;
    uint32_t exportAudio;
    uint32_t outVideoWidth;
    uint32_t outVideoHeight;
    int64_t outVideoFrameRate;
    uint32_t outVideoAspectNum;
    uint32_t outVideoAspectDen;
    uint32_t outVideoFieldType;
    double outAudioSampleRate;
    uint32_t outAudioSampleType;
    uint32_t outAudioChannelType;
    uint32_t outBitratePerSecond;
} exQueryExportOutputSettingsRec;

typedef struct exValidateOutputSettingsRec {
    exRecordHead head;
} exValidateOutputSettingsRec;

#pragma pack(pop)

/* The private records, naturally aligned (the head's fields are written
 * out, so the next field may use the head's tail room). */
#define EX_PRIVATE_HEAD  \
    uint32_t exporterID; \
    void* privateData;   \
    uint32_t fileType

typedef struct exPrivateLoadLegacyParamsFromFileRec {
    EX_PRIVATE_HEAD;
    const exUnichar* path;
    uint32_t exportVideo; /* written by the plug-in */
    uint32_t exportAudio; /* written by the plug-in */
} exPrivateLoadLegacyParamsFromFileRec;

typedef struct exPrivateCountNativeProfileExtensionsRec {
    EX_PRIVATE_HEAD;
    uint32_t count; /* written by the plug-in */
} exPrivateCountNativeProfileExtensionsRec;

typedef struct exPrivateGetNativeProfileExtensionRec {
    EX_PRIVATE_HEAD;
    uint32_t index;
    uint32_t length;   /* characters, written by the plug-in */
    exUnichar* buffer; /* length + 1 units; null on the first call */
} exPrivateGetNativeProfileExtensionRec;
#undef EX_PRIVATE_HEAD

/* The entry point every exporter plug-in exports. */
typedef exResult (*ExportEntryFunc)(int32_t selector, exportStdParms* stdParms, void* param1, void* param2);
#define EX_ENTRY_NAME "xSDKExport"

#ifdef __cplusplus
}

#define EX_PIN(rec, field, off) static_assert(offsetof(rec, field) == (off), #rec "." #field)
static_assert(sizeof(void*) == 8, "the exporter records are pinned for the 64-bit build");
static_assert(sizeof(exportStdParms) == 12);
EX_PIN(exportStdParms, getBasicSuite, 4);
static_assert(sizeof(ExporterInfoRecord) == 1076);
EX_PIN(ExporterInfoRecord, fileType, 4);
EX_PIN(ExporterInfoRecord, fileTypeName, 8);
EX_PIN(ExporterInfoRecord, fileTypeDefaultExtension, 520);
EX_PIN(ExporterInfoRecord, classID, 1032);
EX_PIN(ExporterInfoRecord, exporterIndex, 1036);
EX_PIN(ExporterInfoRecord, wantsNoProgressBar, 1040);
EX_PIN(ExporterInfoRecord, hideInUI, 1044);
EX_PIN(ExporterInfoRecord, doesNotSupportAudioOnly, 1048);
EX_PIN(ExporterInfoRecord, canExportVideo, 1052);
EX_PIN(ExporterInfoRecord, canExportAudio, 1056);
EX_PIN(ExporterInfoRecord, singleFrameOnly, 1060);
EX_PIN(ExporterInfoRecord, maxAudiences, 1064);
EX_PIN(ExporterInfoRecord, interfaceVersion, 1068);
EX_PIN(ExporterInfoRecord, isCacheable, 1072);
static_assert(sizeof(exInstanceRec) == 16);
EX_PIN(exInstanceRec, fileType, 4);
EX_PIN(exInstanceRec, privateData, 8);
static_assert(sizeof(exExportRec) == 56);
EX_PIN(exExportRec, privateData, 4);
EX_PIN(exExportRec, fileType, 12);
EX_PIN(exExportRec, exportAudio, 16);
EX_PIN(exExportRec, exportVideo, 20);
EX_PIN(exExportRec, startTime, 24);
EX_PIN(exExportRec, endTime, 32);
EX_PIN(exExportRec, fileObject, 40);
EX_PIN(exExportRec, timelineObject, 44);
EX_PIN(exExportRec, reserveMetaDataSpace, 48);
EX_PIN(exExportRec, maximumRenderQuality, 52);
static_assert(sizeof(exRecordHead) == 16);
EX_PIN(exRecordHead, privateData, 4);
EX_PIN(exRecordHead, fileType, 12);
static_assert(sizeof(exGenerateDefaultParamRec) == 16);
static_assert(sizeof(exPostProcessParamsRec) == 24);
EX_PIN(exPostProcessParamsRec, exportAudio, 16);
EX_PIN(exPostProcessParamsRec, exportVideo, 20);
static_assert(sizeof(exParamChangedRec) == 288);
EX_PIN(exParamChangedRec, exportAudio, 16);
EX_PIN(exParamChangedRec, exportVideo, 20);
EX_PIN(exParamChangedRec, multiGroupIndex, 24);
EX_PIN(exParamChangedRec, changedParamIdentifier, 28);
EX_PIN(exParamChangedRec, rebuildParamsRequest, 284);
static_assert(sizeof(exParamButtonRec) == 284);
EX_PIN(exParamButtonRec, multiGroupIndex, 24);
EX_PIN(exParamButtonRec, buttonParamIdentifier, 28);
static_assert(sizeof(exParamSummaryRec) == 1556);
EX_PIN(exParamSummaryRec, privateData, 4);
EX_PIN(exParamSummaryRec, exportAudio, 12);
EX_PIN(exParamSummaryRec, exportVideo, 16);
EX_PIN(exParamSummaryRec, videoSummary, 20);
EX_PIN(exParamSummaryRec, audioSummary, 532);
EX_PIN(exParamSummaryRec, bitrateSummary, 1044);
static_assert(sizeof(exQueryOutputFileExtensionRec) == 528);
EX_PIN(exQueryOutputFileExtensionRec, outFileExtension, 16);
static_assert(sizeof(exOutputFileRec) == 12);
EX_PIN(exOutputFileRec, path, 4);
static_assert(sizeof(exQueryOutputFileListRec) == 44);
EX_PIN(exQueryOutputFileListRec, numOutputFiles, 16);
EX_PIN(exQueryOutputFileListRec, path, 20);
EX_PIN(exQueryOutputFileListRec, outputFileRecs, 36);
static_assert(sizeof(exQueryStillSequenceRec) == 28);
EX_PIN(exQueryStillSequenceRec, exportAsStillSequence, 16);
EX_PIN(exQueryStillSequenceRec, exportFrameRate, 20);
static_assert(sizeof(exQueryExportOutputSettingsRec) == 76);
EX_PIN(exQueryExportOutputSettingsRec, multiGroupIndex, 16);
EX_PIN(exQueryExportOutputSettingsRec, exportVideo, 20);
EX_PIN(exQueryExportOutputSettingsRec, exportAudio, 24);
EX_PIN(exQueryExportOutputSettingsRec, outVideoWidth, 28);
EX_PIN(exQueryExportOutputSettingsRec, outVideoHeight, 32);
EX_PIN(exQueryExportOutputSettingsRec, outVideoFrameRate, 36);
EX_PIN(exQueryExportOutputSettingsRec, outVideoAspectNum, 44);
EX_PIN(exQueryExportOutputSettingsRec, outVideoAspectDen, 48);
EX_PIN(exQueryExportOutputSettingsRec, outVideoFieldType, 52);
EX_PIN(exQueryExportOutputSettingsRec, outAudioSampleRate, 56);
EX_PIN(exQueryExportOutputSettingsRec, outAudioSampleType, 64);
EX_PIN(exQueryExportOutputSettingsRec, outAudioChannelType, 68);
EX_PIN(exQueryExportOutputSettingsRec, outBitratePerSecond, 72);
static_assert(sizeof(exValidateOutputSettingsRec) == 16);
EX_PIN(exPrivateLoadLegacyParamsFromFileRec, privateData, 8);
EX_PIN(exPrivateLoadLegacyParamsFromFileRec, fileType, 16);
static_assert(sizeof(exPrivateLoadLegacyParamsFromFileRec) == 40);
EX_PIN(exPrivateLoadLegacyParamsFromFileRec, path, 24);
EX_PIN(exPrivateLoadLegacyParamsFromFileRec, exportVideo, 32);
EX_PIN(exPrivateLoadLegacyParamsFromFileRec, exportAudio, 36);
static_assert(sizeof(exPrivateCountNativeProfileExtensionsRec) == 24);
EX_PIN(exPrivateCountNativeProfileExtensionsRec, count, 20);
static_assert(sizeof(exPrivateGetNativeProfileExtensionRec) == 40);
EX_PIN(exPrivateGetNativeProfileExtensionRec, index, 20);
EX_PIN(exPrivateGetNativeProfileExtensionRec, length, 24);
EX_PIN(exPrivateGetNativeProfileExtensionRec, buffer, 32);
#undef EX_PIN
#endif
