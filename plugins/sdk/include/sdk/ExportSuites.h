/* The export suites: the function tables an exporter acquires by name and
 * version through the basic suite, and the records they take. Every slot
 * is a plain C function; handles are the integer IDs the host hands out
 * (exporter ID, output file handle). Records are packed, little-endian. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "sdk/Exporter.h"
#include "sdk/SDKString.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kExportFileSuite "Framewell Export File Suite"
#define kExportFileSuiteVersion 1
#define kExportInfoSuite "Framewell Export Info Suite"
#define kExportInfoSuiteVersion 1
#define kExportParamSuite "Framewell Export Param Suite"
#define kExportParamSuiteVersion1 1
#define kExportParamSuiteVersion2 2
#define kExportParamSuiteVersion3 3
#define kExportPrivateParamSuite "Cutwell Export Private Param Suite"
#define kExportPrivateParamSuiteVersion 1
#define kExportPrivateStandardParamSuite "Cutwell Export Private Standard Param Suite"
#define kExportPrivateStandardParamSuiteVersion 1
#define kExportProgressSuite "Framewell Export Progress Suite"
#define kExportProgressSuiteVersion1 1
#define kExportProgressSuiteVersion2 2
#define kPaletteSuite "Cutwell Palette Suite"
#define kPaletteSuiteVersion 1

typedef int32_t exSuiteError;
enum {
    exSuiteNoError = 0,
    exSuiteFailure = (int32_t)0x80000000,        /* no such session, or the work failed */
    exSuiteUnsupported = (int32_t)0x80000001,    /* bad key, record or value */
    exSuiteCountFailure = (int32_t)0xFFFFFFFF,   /* slots that answer a count or version */
    exSuiteProgressPaused = (int32_t)0x8003000F, /* UpdateProgress: the export is paused */
    exSuiteProgressAborted = 1,                  /* UpdateProgress: the export was aborted */
};

/* Parameter types as plug-ins number them. */
enum {
    exParamType_bool = 1,
    exParamType_int = 2,
    exParamType_float = 3,
    exParamType_ticksFrameRate = 4,
    exParamType_ticksTime = 5,
    exParamType_string = 6,
    exParamType_button = 7,
    exParamType_arbData = 8,
    exParamType_group = 9,
    exParamType_multiGroup = 10,
    exParamType_point = 11,
};

/* Flags of a new parameter, for clients of Param Suite versions 2 and 3. */
enum {
    exParamFlag_slider = 1 << 0,
    exParamFlag_independant = 1 << 1,
    exParamFlag_multiLine = 1 << 3,
    exParamFlag_password = 1 << 4,
    exParamFlag_filePath = 1 << 5,
    exParamFlag_optional = 1 << 6,
};
/* The one kind of a version-1 client. */
enum {
    exParamKind1_slider = 1,
    exParamKind1_independant = 2,
    exParamKind1_multiLine = 4,
    exParamKind1_password = 5,
    exParamKind1_filePath = 6,
    exParamKind1_optional = 7,
};

/* Keys of the Info Suite. */
enum {
    exInfo_VideoWidth = 0,
    exInfo_VideoHeight = 1,
    exInfo_VideoFrameRate = 2,
    exInfo_VideoFieldType = 3,
    exInfo_VideoDuration = 4,
    exInfo_PixelAspectNumerator = 5,
    exInfo_PixelAspectDenominator = 6,
    exInfo_AudioDuration = 7,
    exInfo_AudioChannelsType = 8,
    exInfo_AudioSampleRate = 9,
    exInfo_SourceHasAudio = 13,
    exInfo_SourceHasVideo = 14,
    exInfo_RendererQuery = 15,
    exInfo_SequenceGUID = 16,
    exInfo_InfoText = 17,
    exInfo_SourceTime = 18,
};
/* Value types of the Info Suite's record. */
enum {
    exInfoType_Int32 = 3,
    exInfoType_Int64 = 4,
    exInfoType_Double = 6,
    exInfoType_Bool = 7,
    exInfoType_GUIDText = 9,
    exInfoType_UTF16Pointer = 10,
};

#pragma pack(push, 1)

typedef struct exPoint {
    int32_t x;
    int32_t y;
} exPoint;

typedef union exParamValues {
    int32_t intValue;
    int64_t timeValue; /* ticks rate and ticks time */
    double floatValue;
    exPoint pointValue;
    uint8_t space[128];
} exParamValues;

/* A parameter's value and state, read and written by the Param Suite. */
typedef struct exParamValueRec {
    uint32_t structVersion;
    exParamValues rangeMin;
    exParamValues rangeMax;
    exParamValues value;
    exUnichar paramString[256];
    uint32_t disabled;
    uint32_t hidden;
    uint8_t unused[12];
    uint32_t optionalParamEnabled;
} exParamValueRec;

/* A parameter to add (Param Suite slot 3). */
typedef struct exNewParamRec {
    uint32_t structVersion;
    char identifier[256];
    exUnichar name[256];
    uint32_t paramType;
    uint32_t flags;
    exParamValueRec paramValues;
} exNewParamRec;

/* The Info Suite's answer: a type code and the value right after it. */
typedef struct exExportInfoValueRec {
    int32_t type;
    union {
        int32_t intValue;
        int64_t int64Value;
        double doubleValue;
        uint8_t boolValue;
        char guidText[37];
        exUnichar* text; /* the plug-in disposes of it through the memory library */
    } value;
} exExportInfoValueRec;

/* A picture handed to the palette suite's histogram. */
typedef struct exPaletteImageRec {
    int32_t width;
    int32_t height;
    uint16_t rowBytesWords; /* handed on widened to 32 bits */
    const void* pixels;
} exPaletteImageRec;

#pragma pack(pop)

typedef struct exFileSuite1 {
    exSuiteError (*OpenFile)(uint32_t fileHandle);
    exSuiteError (*WriteFile)(uint32_t fileHandle, const void* data, uint32_t byteCount);
    exSuiteError (*SeekFile)(uint32_t fileHandle, int64_t offset, int64_t* newPosition, uint32_t origin);
    exSuiteError (*CloseFile)(uint32_t fileHandle);
    /* length in/out: the buffer's size in units going in (the host never
     * writes past it), the path's length with its terminator coming out. */
    exSuiteError (*GetFilePath)(uint32_t fileHandle, uint32_t* length, exUnichar* buffer);
} exFileSuite1;

typedef struct exInfoSuite1 {
    exSuiteError (*GetExportInfo)(uint32_t exporterID, uint32_t key, exExportInfoValueRec* outValue);
} exInfoSuite1;

typedef struct exParamSuite1 {
    void (*SetParamsVersion)(uint32_t exporterID, uint32_t version);
    uint32_t (*GetParamsVersion)(uint32_t exporterID);
    exSuiteError (*AddMultiGroup)(uint32_t exporterID, uint32_t* outIndex);
    exSuiteError (*AddParam)(uint32_t exporterID, uint32_t index, const char* parentGroup, const exNewParamRec* param);
    exSuiteError (*AddParamGroup)(uint32_t exporterID, uint32_t index, const char* parentGroup, const char* newGroup,
                                  const exUnichar* groupName, uint32_t hidden, uint32_t disabled, uint32_t paramPair);
    exSuiteError (*ChangeParam)(uint32_t exporterID, uint32_t index, const char* identifier,
                                const exParamValueRec* value);
    exSuiteError (*GetParamValue)(uint32_t exporterID, uint32_t index, const char* identifier,
                                  exParamValueRec* outValue);
    exSuiteError (*GetParamType)(uint32_t exporterID, uint32_t index, const char* identifier, uint32_t* outType);
    exSuiteError (*PruneParamGroup)(uint32_t exporterID, uint32_t index, const char* group);
    exSuiteError (*SetParamName)(uint32_t exporterID, uint32_t index, const char* identifier, const exUnichar* name);
    exSuiteError (*AddConstrainedValuePair)(uint32_t exporterID, uint32_t index, const char* identifier,
                                            const void* value, const exUnichar* name);
    exSuiteError (*ClearConstrainedValues)(uint32_t exporterID, uint32_t index, const char* identifier);
    uint32_t (*GetConstrainedValueCount)(uint32_t exporterID, uint32_t index, const char* identifier);
    exSuiteError (*GetConstrainedValue)(uint32_t exporterID, uint32_t index, const char* identifier, uint32_t ordinal,
                                        void* outValue);
    /* size in/out: the buffer's size going in (bounded), the data's size out. */
    exSuiteError (*GetArbData)(uint32_t exporterID, uint32_t index, const char* identifier, uint32_t* size,
                               void* buffer);
    exSuiteError (*SetArbData)(uint32_t exporterID, uint32_t index, const char* identifier, int32_t size,
                               const void* data);
    uint32_t (*GetMultiGroupCount)(uint32_t exporterID);
} exParamSuite1;

typedef struct exParamSuite3 {
    exParamSuite1 base; /* slot 3 reads the flags as a bit set */
    exSuiteError (*SetConstrainedListIsOptional)(uint32_t exporterID, uint32_t index, const char* identifier,
                                                 int32_t flag);
    exSuiteError (*GetConstrainedValueName)(uint32_t exporterID, uint32_t index, const char* identifier,
                                            uint32_t ordinal, CwlSDKString* outName);
} exParamSuite3;
typedef exParamSuite3 exParamSuite2;

typedef struct exPrivateParamSuite1 {
    /* outContainer: a QDR::InterfaceRef<Kvx::IExporterParamContainer>*. */
    void (*GetParamContainer)(uint32_t exporterID, void* outContainer);
} exPrivateParamSuite1;

typedef struct exPrivateStandardParamSuite1 {
    void (*AddStandardParams)(uint32_t exporterID, uint32_t set);
    void (*LocalizeStandardParams)(uint32_t exporterID, uint32_t sourceChannelLayout);
    void (*GetStandardOutputSettings)(uint32_t exporterID, exQueryExportOutputSettingsRec* settings);
    void (*GetStandardSummary)(uint32_t exporterID, int32_t video, int32_t audio, exUnichar* videoText,
                               exUnichar* audioText);
} exPrivateStandardParamSuite1;

typedef void* exVOviHandle;

typedef struct exProgressSuite1 {
    exSuiteError (*SetProgressText)(uint32_t exporterID, const exUnichar* text);
    exSuiteError (*UpdateProgress)(uint32_t exporterID, float fraction);
    exSuiteError (*WaitWhilePaused)(uint32_t exporterID);
} exProgressSuite1;

typedef struct exProgressSuite2 {
    exSuiteError (*SetProgressText)(uint32_t exporterID, const exUnichar* text);
    exSuiteError (*UpdateProgress)(uint32_t exporterID, float fraction);
    exSuiteError (*UpdateProgressWithFrame)(uint32_t exporterID, float fraction, exVOviHandle frame);
    exSuiteError (*WaitWhilePaused)(uint32_t exporterID);
} exProgressSuite2;

typedef struct exPaletteSuite1 {
    void* (*NewHistogram)(void);
    void (*DisposeHistogram)(void* histogram);
    int32_t (*ComputeHistogram)(const exPaletteImageRec* image, void* histogram);
    void* (*HistogramToPalette)(void* histogram, void* inverseTable, intptr_t colorCount, intptr_t reserved);
    void (*DisposePalette)(void* palette);
    void (*ReducePixels)(const void* pixels, void* indices, const void* inverseTable, void* palette, uint32_t width,
                         uint32_t height, intptr_t pixelRowBytes, intptr_t indexRowBytes);
} exPaletteSuite1;

#ifdef __cplusplus
}

#define EXS_PIN(rec, field, off) static_assert(offsetof(rec, field) == (off), #rec "." #field)
static_assert(sizeof(exParamValues) == 128);
static_assert(sizeof(exParamValueRec) == 924);
EXS_PIN(exParamValueRec, rangeMin, 4);
EXS_PIN(exParamValueRec, rangeMax, 132);
EXS_PIN(exParamValueRec, value, 260);
EXS_PIN(exParamValueRec, paramString, 388);
EXS_PIN(exParamValueRec, disabled, 900);
EXS_PIN(exParamValueRec, hidden, 904);
EXS_PIN(exParamValueRec, optionalParamEnabled, 920);
static_assert(sizeof(exNewParamRec) == 1704);
EXS_PIN(exNewParamRec, identifier, 4);
EXS_PIN(exNewParamRec, name, 260);
EXS_PIN(exNewParamRec, paramType, 772);
EXS_PIN(exNewParamRec, flags, 776);
EXS_PIN(exNewParamRec, paramValues, 780);
static_assert(sizeof(exExportInfoValueRec) == 41);
EXS_PIN(exExportInfoValueRec, value, 4);
static_assert(sizeof(exPaletteImageRec) == 18);
EXS_PIN(exPaletteImageRec, height, 4);
EXS_PIN(exPaletteImageRec, rowBytesWords, 8);
EXS_PIN(exPaletteImageRec, pixels, 10);
static_assert(sizeof(exFileSuite1) == 5 * sizeof(void*));
static_assert(sizeof(exInfoSuite1) == 1 * sizeof(void*));
static_assert(sizeof(exParamSuite1) == 17 * sizeof(void*));
static_assert(sizeof(exParamSuite3) == 19 * sizeof(void*));
static_assert(sizeof(exPrivateParamSuite1) == 1 * sizeof(void*));
static_assert(sizeof(exPrivateStandardParamSuite1) == 4 * sizeof(void*));
static_assert(sizeof(exProgressSuite1) == 3 * sizeof(void*));
static_assert(sizeof(exProgressSuite2) == 4 * sizeof(void*));
EXS_PIN(exProgressSuite2, WaitWhilePaused, 3 * sizeof(void*));
static_assert(sizeof(exPaletteSuite1) == 6 * sizeof(void*));
#undef EXS_PIN
#endif
