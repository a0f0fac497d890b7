// The importer entry: the exported function `xImportEntry`, its selectors,
// result codes and the records that pass between the importer host and an
// importer plug-in. Every record is packed and little-endian with the
// offsets of the 64-bit build; each size and offset is pinned below.
//
// Two descriptions of these records exist: one given by the importers that
// read whole files (the layouts here) and an older, shorter one given by
// the movie importers (they list the open record's path at +8, the
// preferred-size record's size at +0x10 and the audio-stream index of the
// file information at +0xCF). Where they disagree, the first one holds;
// the second is the 32-bit build's view of the same fields.
//
// Resources an importer file carries, read by the host without loading it:
//   "IMPT" 1000: a 16-bit zero, then the importer's four-character code as
//                a little-endian 32-bit integer (6 bytes);
//   "TYPE" 1000: a 16-bit zero, then 'IMPT' as a little-endian 32-bit
//                integer (6 bytes): the plug-in is an importer;
//   "TEXT" 10000 and up: extensions without dot, each NUL-terminated, the
//                list ended by an extra NUL.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "sdk/PiSuites.h"

#define IMPORT_FOURCC(a, b, c, d) \
    ((uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d)))

extern "C" {

// Selectors (the first argument of xImportEntry).
enum ImportSelector : int32_t {
    kImportSelStartup = 0,
    kImportSelShutdown = 1,
    kImportSelFillFrame = 5,
    kImportSelCloseFile = 8,
    kImportSelDispose = 9,
    kImportSelGetInfoText = 12,
    kImportSelGetFormat = 14,
    kImportSelGetMetadata = 23,
    kImportSelSetMetadata = 24,
    kImportSelReadAudio = 25,
    kImportSelGetPixelFormat = 27,
    kImportSelConstant28 = 28, // answered with kImportResultConstant28
    kImportSelResetAudio = 29,
    kImportSelReadNextAudio = 30,
    kImportSelConstant36 = 36, // answered with kImportResultConstant36
    kImportSelGetFileInfo = 37,
    kImportSelSettingsDialog = 38,
    kImportSelOpenFile = 39,
    kImportSelDeleteFile = 41,
    kImportSelCanCopyRange = 43,
    kImportSelCopyRange = 44,
    kImportSelGetFrameSize = 45,
    kImportSelCreateAsyncImporter = 46,
    kImportSelGetFrame = 47,
    kImportSelGetPeaks = 49,
    kImportSelCopyFile = 51,
    kImportSelGetTimecode = 52,
    kImportSelSetTimecode = 53,
    kImportSelGetSubtypes = 54,
    kImportSelGetCreationTime = 55,
    kImportSelGetDestinationPath = 56,
    kImportSelGetContentState = 57,
};

// Results (32-bit). 0 is success; the meaning of the others as the
// importers use them.
enum ImportResult : int32_t {
    kImportResultSuccess = 0,
    kImportResultGeneric = 1,     // no private data, past the end, undecodable frame
    kImportResultBadFile = 2,     // bad or unreadable file
    kImportResultUnsupported = 3, // selector not handled (or format not offered)
    kImportResultMemory = 4,      // out of memory
    kImportResultNoSuite = 5,     // a needed suite is missing; no private data
    kImportResultZeroSize = 6,    // zero width or height; no audio and no video
    kImportResultNoDuration = 7,
    kImportResultAudioCompression = 11,
    kImportResultNoFramePrivate = 13,
    kImportResultDeleteFailed = 15,
    kImportResultMonoStream = 18,     // one mono stream offered, another follows
    kImportResultLastMonoStream = 19, // the last mono stream
    kImportResultCannotCopy = 20,
    kImportResultCopyFailed = 22,
    kImportResultSharingViolation = 23,
    kImportResultAnotherSize = 24, // another preferred size follows
    kImportResultChunkMissing = 29,
    kImportResultUnsupportedCompression = 30,
    kImportResultCannotOpen = 31,
    kImportResultNoContent = 32,
    kImportResultBadFormatChunk = 33,
    kImportResultUnsupportedLayout = 34,
    kImportResultUnsupportedSamples = 35, // a sample depth or count the importer does not take
    kImportResultUnsupportedColour = 36,  // a colour model the importer does not take (CMYK, Lab)
    kImportResultNoSamples = 38,
    kImportResultNoInstance = 99,
    kImportResultConstant28 = 100, // also the shut-down answer of some importers
    kImportResultConstant36 = 101,
    kImportResultStreamFailed = 300,
    kImportResultBadIndex = 301,    // no format or pixel format with that index
    kImportResultStartup = 400,     // the answer to kImportSelStartup
    kImportResultInfoPending = 401, // kImportSelGetFileInfo: not known yet, ask again later
    kImportResultFrameSuiteFailed = -1,
};

// The importer's kind in its "TYPE" resource.
inline constexpr uint32_t kImporterPluginType = IMPORT_FOURCC('I', 'M', 'P', 'T');
inline constexpr uint16_t kImporterTypeResourceID = 1000;
inline constexpr uint16_t kImporterCodeResourceID = 1000;
inline constexpr uint16_t kImporterExtensionsResourceID = 10000;

// Audio sample types of ImportFileInfoRecord::audioSampleType. Whatever the
// type, audio is delivered as 32-bit float.
enum ImportAudioSampleType : int32_t {
    kImportSample_Signed8 = 1,
    kImportSample_Unsigned8 = 2,
    kImportSample_16LE = 3,
    kImportSample_24LE = 4,
    kImportSample_32LE = 5,
    kImportSample_Float = 6,
    kImportSample_16BE = 8,
    kImportSample_24BE = 9,
    kImportSample_32BE = 10,
    kImportSample_FloatBE = 11,
    kImportSample_Compressed = 12,
    kImportSample_Other = 14,
};

// Pixel formats are named by their bytes in memory: 'bgra' is B, G, R, A.
inline constexpr uint32_t kImportPixelFormat_BGRA = 0x61726762;
inline constexpr uint32_t kImportPixelFormat_VUYA = 0x61797576;

// A value of the file reference slot that marks a closed file.
inline constexpr int64_t kImportClosedFileRef = -1;

#pragma pack(push, 1)

// The standard record, second argument of every call.
typedef struct importStdParms {
    int32_t interfaceVersion;
    void* reserved4;
    piSuites* suites; // the host's legacy callback record
} importStdParms;

// param1 of kImportSelStartup. The host fills capability words with
// defaults; the importer overwrites those it cares for.
typedef struct ImportInitRecord {
    uint32_t importerType;  // +0
    int32_t capability[23]; // +4 .. +92: word at offset 4 + 4 * i
} ImportInitRecord;

// param2 of kImportSelGetFormat (param1 is the format index).
typedef struct ImportFormatRecord {
    uint32_t fileType;    // +0
    uint32_t flags;       // +4
    uint32_t reserved8;   // +8
    char name[256];       // +12
    char shortName[32];   // +268
    char extensions[256]; // +300: NUL-terminated names, an extra NUL at the end
    int32_t extra0;       // +556
    uint32_t extra1;      // +560
} ImportFormatRecord;

// Format flags the host reads.
enum : uint32_t {
    kImportFormatFlag_Audio = 0x0004,
    kImportFormatFlag_Movie = 0x0008,
    kImportFormatFlag_Still = 0x0010,
    kImportFormatFlag_HasAudio = 0x8000,
};

// param2 of kImportSelOpenFile, param1 of kImportSelGetFileInfo and
// kImportSelCopyRange. Only the importer frees its private data, at
// kImportSelDispose; when an open fails after the importer stored it here,
// the host sends kImportSelDispose with it and forgets it.
typedef struct ImportFileAccessRecord {
    int32_t reserved0;      // +0
    void* reserved4;        // +4
    const char16_t* path;   // +12: NUL-terminated UTF-16
    int64_t fileRef;        // +20: the importer's reference to the open file
    int64_t reserved28;     // +28
    void* privateData;      // +36: the importer's per-file data
    int32_t reserved44;     // +44
    int32_t openMode;       // +48: 1 read-write, anything else read-only
    int32_t fileKey;        // +52: the host's key of this file
    int32_t memoryEstimate; // +56: out, bytes the importer expects to hold (the host passes 0)
} ImportFileAccessRecord;

// param2 of kImportSelGetFileInfo.
typedef struct ImportFileInfoRecord {
    uint8_t hasVideo;         // +0
    uint8_t hasAudio;         // +1
    int32_t width;            // +2
    int32_t height;           // +6
    int16_t reserved10;       // +10
    int16_t depth;            // +12: bits per pixel
    uint32_t subType;         // +14: codec code
    uint8_t fieldType;        // +18: 0 progressive, 1 upper first, 2 lower first
    uint8_t reserved19[3];    // +19
    uint8_t alphaType;        // +22: 1 straight alpha, 5 none, 6 as decoded
    uint8_t reserved23[8];    // +23
    uint8_t isStill;          // +31: one picture
    uint8_t stillKind;        // +32
    uint8_t reserved33;       // +33
    int32_t pixelAspectNum;   // +34
    int32_t pixelAspectDen;   // +38
    int32_t reserved42;       // +42
    int32_t fileKey;          // +46: in: the host's key of this file
    int32_t reserved50;       // +50
    int32_t reserved54;       // +54
    int32_t reserved58;       // +58
    int32_t pulldownCadence;  // +62
    int32_t reserved66;       // +66
    int32_t reserved70;       // +70
    int32_t flags;            // +74
    uint8_t reserved78[84];   // +78
    uint32_t videoScale;      // +162: time units per second
    uint32_t videoSampleSize; // +166: frame duration in those units
    uint32_t videoDuration;   // +170: duration in those units
    int32_t audioChannels;    // +174
    float audioSampleRate;    // +178
    int32_t audioSampleType;  // +182
    int64_t audioDuration;    // +186: in sample frames
    int32_t audioAccess;      // +194: 4 random access, 5 sequential only
    void* privateData;        // +198
    union {
        void* settings;         // +206: the layered-image importer's settings block (a block of
                                // the memory functions), or null; the importer may replace it
        uint8_t reserved206[8]; // +206: the MPEG importer clears its first byte
    };
    uint8_t reserved214;      // +214
    int32_t audioStreamIndex; // +215: in: the mono stream asked for
    union {
        uint8_t separateLayers; // +219: out, the layered-image importer: one stream per layer
        uint8_t reserved219;    // +219
    };
    char16_t displayName[256]; // +220: UTF-16 with its NUL, or empty
    uint8_t reserved732[4];    // +732
    uint8_t reserved736;       // +736
    uint8_t reserved737;       // +737
    char16_t filePath[1024];   // +738: out (the card-media importer), the path of the stream's file,
                               // UTF-16 with its NUL, cut to the field; the host passes it zeroed
} ImportFileInfoRecord;

// param2 of kImportSelSettingsDialog (param1 is the file's
// ImportFileAccessRecord): the settings block the host keeps with the item.
typedef struct ImportSettingsDialogRecord {
    void* settings; // +0: a block of the memory functions, or null
    uint32_t size;  // +8: its size; out when there is no block yet
    uint8_t isNew;  // +12: the item has no settings yet
} ImportSettingsDialogRecord;

// param2 of kImportSelReadAudio, kImportSelResetAudio, kImportSelReadNextAudio.
typedef struct ImportAudioRequest {
    int64_t position;    // +0: first sample frame
    uint32_t frameCount; // +8
    float** buffers;     // +12: one buffer per channel, planar
    void* privateData;   // +20
} ImportAudioRequest;

// param2 of kImportSelFillFrame; pointers widened from the 32-bit layout.
typedef struct ImportFrameRequest {
    int32_t reserved0;       // +0
    int32_t width;           // +4
    int32_t height;          // +8
    uint8_t reserved12[44];  // +12
    uint32_t pixelFormat;    // +56
    int32_t flags;           // +60
    uint8_t reserved64[20];  // +64
    int32_t position;        // +84: in the file information's video time units
    uint8_t reserved88[144]; // +88
    void* frame;             // +232: a VOviHandle made by the host
} ImportFrameRequest;

// One wanted frame of kImportSelGetFrame: 0 in a field means "any".
typedef struct ImportFrameFormat {
    int32_t width;
    int32_t height;
    uint32_t pixelFormat;
} ImportFrameFormat;

// param2 of kImportSelGetFrame.
typedef struct ImportGetFrameRequest {
    void* privateData;                // +0
    int32_t reserved8;                // +8
    int64_t time;                     // +12: in ticks
    const ImportFrameFormat* formats; // +20: null asks for the image's own size
    int32_t formatCount;              // +28
    int32_t reserved32;               // +32
    void** outFrame;                  // +36: receives a VOviHandle
} ImportGetFrameRequest;

// param2 of kImportSelGetPixelFormat (param1 is the index). Importers do
// not agree where the answer goes, so each layout is its own record and a
// host hands over a zeroed buffer of sizeof(ImportPixelFormatBuffer) that
// holds all three, reading the field of the importer it calls:
//   ImportPixelFormatRecord      the format at +0 (the TIFF and still-image
//                                importers);
//   ImportPixelFormatRecordAt4   the format at +4 (the bars-and-tone
//                                generator);
//   ImportPixelFormatPrivateRecord  the importer's private data at +0 (in)
//                                and the format at +8 (the card-media
//                                importer and the importers built on the
//                                import module glue).
typedef struct ImportPixelFormatRecord {
    uint32_t pixelFormat; // +0
} ImportPixelFormatRecord;

typedef struct ImportPixelFormatRecordAt4 {
    uint32_t reserved0;   // +0
    uint32_t pixelFormat; // +4
} ImportPixelFormatRecordAt4;

typedef struct ImportPixelFormatPrivateRecord {
    void* privateData;    // +0
    uint32_t pixelFormat; // +8
} ImportPixelFormatPrivateRecord;

typedef union ImportPixelFormatBuffer {
    ImportPixelFormatRecord at0;
    ImportPixelFormatRecordAt4 at4;
    ImportPixelFormatPrivateRecord withPrivateData;
    uint8_t bytes[16];
} ImportPixelFormatBuffer;

// param1 of kImportSelGetFrameSize.
typedef struct ImportFrameSizeRecord {
    void* privateData;     // +0
    uint8_t reserved8[12]; // +8
    int32_t sizeIndex;     // +20
    int32_t width;         // +24
    int32_t height;        // +28
} ImportFrameSizeRecord;

// param2 of kImportSelGetInfoText. The text buffer holds this many bytes,
// its NUL included.
#define kImportInfoTextBytes 4096
typedef struct ImportInfoTextRecord {
    void* privateData;     // +0
    uint8_t reserved8[12]; // +8
    char* text;            // +20
} ImportInfoTextRecord;

// param1 of kImportSelCanCopyRange. The importers of whole ranges read only
// the private data; the card importer checks the range and may move it.
typedef struct ImportCopyQueryRecord {
    void* privateData;         // +0
    int64_t reserved8;         // +8
    int32_t inPoint;           // +16: host time units
    int32_t duration;          // +20: host time units
    int64_t reserved24;        // +24
    int32_t adjustedInPoint;   // +32: out
    int32_t adjustedDuration;  // +36: out
    int32_t reserved40;        // +40
    int32_t timeUnitsPerFrame; // +44: the divisor of the two times
} ImportCopyQueryRecord;

typedef int32_t (*ImportCopyProgressFunc)(int32_t framesDone, int32_t framesTotal, void* userData);

// param2 of kImportSelCopyRange.
typedef struct ImportCopyRecord {
    void* privateData;               // +0: null makes the call a no-op
    int64_t reserved8;               // +8
    int32_t firstFrame;              // +16
    int32_t frameCount;              // +20
    int32_t keepAudio;               // +24: nonzero writes the audio (card importer)
    int32_t keepVideo;               // +28: nonzero writes the video (card importer)
    const char16_t* destinationPath; // +32
    int32_t scale;                   // +40
    int32_t timeUnitsPerFrame;       // +44: the divisor of first frame and count (card importer)
    ImportCopyProgressFunc progress; // +48: 0 from it asks to stop
    void* progressData;              // +56
} ImportCopyRecord;

// param2 of kImportSelGetMetadata and kImportSelSetMetadata.
typedef struct ImportMetadataRecord {
    void* privateData;  // +0: must not be null
    int64_t reserved8;  // +8
    uint32_t chunkCode; // +16
    uint32_t byteCount; // +20
    uint8_t* buffer;    // +24
} ImportMetadataRecord;

// param2 of kImportSelGetTimecode and kImportSelSetTimecode.
typedef struct ImportTimecodeRecord {
    void* privateData;    // +0
    int64_t reserved8;    // +8
    char reelName[26];    // +16
    char timecode[26];    // +42
    char scale[40];       // +68
    char description[40]; // +108
    char comment[256];    // +148
} ImportTimecodeRecord;

// The card-media importer's view of the same 404 bytes: shorter texts at +16
// and +42 with the timecode's rate between them, and the user timecode's
// scale and sample size as numbers. The WAV importer and the host's
// default timecode calls read ImportTimecodeRecord; the card-media
// importer reads and writes this view.
typedef struct ImportCardTimecodeRecord {
    void* privateData;       // +0
    int64_t reserved8;       // +8
    char timecode[18];       // +16: the file's start timecode
    int32_t rateNumerator;   // +34
    int32_t rateDenominator; // +38
    char altTimecode[18];    // +42: the user timecode (or the clip's start timecode)
    int32_t altScale;        // +60
    int32_t altSampleSize;   // +64
    char orgReel[40];        // +68
    char altReel[40];        // +108
    char logComment[256];    // +148
} ImportCardTimecodeRecord;

// param1 of kImportSelCreateAsyncImporter.
struct ImportAsyncImporter;
typedef int32_t (*ImportAsyncEntryFunc)(int32_t operation, void* record);
typedef struct ImportAsyncImporterRecord {
    void* privateData;             // +0
    int64_t reserved8;             // +8
    ImportAsyncEntryFunc entry;    // +16: out
    ImportAsyncImporter* importer; // +24: out
} ImportAsyncImporterRecord;

// The record of every operation of an asynchronous entry: the importer at
// +0 and, from +12, the body of ImportGetFrameRequest.
typedef struct ImportAsyncOperationRecord {
    ImportAsyncImporter* importer;    // +0
    int32_t reserved8;                // +8
    int64_t time;                     // +12: in ticks
    const ImportFrameFormat* formats; // +20
    int32_t formatCount;              // +28
    int32_t reserved32;               // +32
    void** outFrame;                  // +36
} ImportAsyncOperationRecord;

// The record of operations 0 (queue a read) and 1 (cancel one): the
// importer at +0 and, from +12, an ImportGetFrameRequest (its private data
// at +12, the time at +24, the wanted formats at +32 and their count at +40).
typedef struct ImportAsyncRequestRecord {
    ImportAsyncImporter* importer; // +0
    int32_t reserved8;             // +8
    ImportGetFrameRequest request; // +12
} ImportAsyncRequestRecord;

// Operations of the asynchronous entry.
enum ImportAsyncOperation : int32_t {
    kImportAsyncRequestFrame = 0,
    kImportAsyncCancel = 1,
    kImportAsyncFlush = 2,
    kImportAsyncGetCachedFrame = 3,
    kImportAsyncDispose = 4,
};

// param1 of kImportSelGetCreationTime.
typedef struct ImportCreationTimeRecord {
    int32_t day;    // +0
    int32_t month;  // +4
    int32_t year;   // +8
    int32_t hour;   // +12
    int32_t minute; // +16
    double seconds; // +20
} ImportCreationTimeRecord;

// param2 of kImportSelGetPeaks; pointers widened from the 32-bit layout.
typedef struct ImportPeakRequest {
    void* privateData;     // +0
    uint8_t reserved8[12]; // +8
    int32_t peakCount;     // +20: values per channel
    float** maxima;        // +24
    float** minima;        // +32
} ImportPeakRequest;

// param1 of kImportSelCopyFile.
typedef struct ImportCopyFileRecord {
    void* privateData;               // +0
    int64_t reserved8;               // +8
    const char16_t* sourcePath;      // +16
    const char16_t* destinationPath; // +24
    ImportCopyProgressFunc progress; // +32: 0 from it asks to stop
    void* progressData;              // +40
} ImportCopyFileRecord;

// param1 of kImportSelDeleteFile: the path lies 4 bytes in, unaligned.
typedef struct ImportDeleteFileRecord {
    int32_t reserved0;    // +0: not read
    const char16_t* path; // +4
} ImportDeleteFileRecord;

// param1 of kImportSelGetDestinationPath.
typedef struct ImportDestinationPathRecord {
    void* privateData;            // +0
    int64_t reserved8;            // +8
    const char16_t* sourcePath;   // +16
    const char16_t* proposedPath; // +24
    char16_t* outPath;            // +32: a block from the host's memory functions
} ImportDestinationPathRecord;

// param1 of kImportSelGetContentState.
typedef struct ImportContentStateRecord {
    const char16_t* path; // +0
    char text[37];        // +8: out, a GUID's 36 characters and a NUL
} ImportContentStateRecord;

// One entry of the block kImportSelGetSubtypes hands back.
typedef struct ImportSubtypeEntry {
    uint32_t subtype;   // +0
    char16_t name[256]; // +4: NUL-terminated
} ImportSubtypeEntry;

#pragma pack(pop)

// The entry every importer exports under this plain name.
typedef int32_t (*xImportEntryFunc)(int32_t selector, importStdParms* stdParms, void* param1, void* param2);
#define IMPORT_ENTRY_NAME "xImportEntry"

} // extern "C"

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(sizeof(importStdParms) == 20 && offsetof(importStdParms, suites) == 12, "importStdParms layout");
static_assert(sizeof(ImportInitRecord) == 96 && offsetof(ImportInitRecord, capability) == 4, "ImportInitRecord layout");
static_assert(sizeof(ImportFormatRecord) == 564 && offsetof(ImportFormatRecord, flags) == 4 &&
                  offsetof(ImportFormatRecord, name) == 12 && offsetof(ImportFormatRecord, shortName) == 268 &&
                  offsetof(ImportFormatRecord, extensions) == 300 && offsetof(ImportFormatRecord, extra0) == 556 &&
                  offsetof(ImportFormatRecord, extra1) == 560,
              "ImportFormatRecord layout");
static_assert(sizeof(ImportFileAccessRecord) == 60 && offsetof(ImportFileAccessRecord, memoryEstimate) == 56 &&
                  offsetof(ImportFileAccessRecord, path) == 12 && offsetof(ImportFileAccessRecord, fileRef) == 20 &&
                  offsetof(ImportFileAccessRecord, privateData) == 36 &&
                  offsetof(ImportFileAccessRecord, openMode) == 48 && offsetof(ImportFileAccessRecord, fileKey) == 52,
              "ImportFileAccessRecord layout");
static_assert(offsetof(ImportFileInfoRecord, hasAudio) == 1 && offsetof(ImportFileInfoRecord, width) == 2 &&
                  offsetof(ImportFileInfoRecord, height) == 6 && offsetof(ImportFileInfoRecord, depth) == 12 &&
                  offsetof(ImportFileInfoRecord, subType) == 14 && offsetof(ImportFileInfoRecord, fieldType) == 18 &&
                  offsetof(ImportFileInfoRecord, alphaType) == 22 && offsetof(ImportFileInfoRecord, isStill) == 31 &&
                  offsetof(ImportFileInfoRecord, stillKind) == 32 &&
                  offsetof(ImportFileInfoRecord, pixelAspectNum) == 34 &&
                  offsetof(ImportFileInfoRecord, pixelAspectDen) == 38 &&
                  offsetof(ImportFileInfoRecord, fileKey) == 46 &&
                  offsetof(ImportFileInfoRecord, pulldownCadence) == 62 && offsetof(ImportFileInfoRecord, flags) == 74,
              "ImportFileInfoRecord layout (video)");
static_assert(sizeof(ImportSettingsDialogRecord) == 13 && offsetof(ImportSettingsDialogRecord, size) == 8 &&
                  offsetof(ImportSettingsDialogRecord, isNew) == 12,
              "ImportSettingsDialogRecord layout");
static_assert(
    offsetof(ImportFileInfoRecord, videoScale) == 162 && offsetof(ImportFileInfoRecord, videoSampleSize) == 166 &&
        offsetof(ImportFileInfoRecord, videoDuration) == 170 && offsetof(ImportFileInfoRecord, audioChannels) == 174 &&
        offsetof(ImportFileInfoRecord, audioSampleRate) == 178 &&
        offsetof(ImportFileInfoRecord, audioSampleType) == 182 &&
        offsetof(ImportFileInfoRecord, audioDuration) == 186 && offsetof(ImportFileInfoRecord, audioAccess) == 194 &&
        offsetof(ImportFileInfoRecord, privateData) == 198 && offsetof(ImportFileInfoRecord, settings) == 206 &&
        offsetof(ImportFileInfoRecord, reserved214) == 214 && offsetof(ImportFileInfoRecord, separateLayers) == 219 &&
        offsetof(ImportFileInfoRecord, audioStreamIndex) == 215 && offsetof(ImportFileInfoRecord, displayName) == 220 &&
        offsetof(ImportFileInfoRecord, reserved736) == 736 && offsetof(ImportFileInfoRecord, filePath) == 738 &&
        sizeof(ImportFileInfoRecord) == 2786,
    "ImportFileInfoRecord layout (audio)");
static_assert(sizeof(ImportAudioRequest) == 28 && offsetof(ImportAudioRequest, frameCount) == 8 &&
                  offsetof(ImportAudioRequest, buffers) == 12 && offsetof(ImportAudioRequest, privateData) == 20,
              "ImportAudioRequest layout");
static_assert(sizeof(ImportFrameRequest) == 240 && offsetof(ImportFrameRequest, width) == 4 &&
                  offsetof(ImportFrameRequest, height) == 8 && offsetof(ImportFrameRequest, pixelFormat) == 56 &&
                  offsetof(ImportFrameRequest, flags) == 60 && offsetof(ImportFrameRequest, position) == 84 &&
                  offsetof(ImportFrameRequest, frame) == 232,
              "ImportFrameRequest layout");
static_assert(sizeof(ImportFrameFormat) == 12, "ImportFrameFormat layout");
static_assert(sizeof(ImportGetFrameRequest) == 44 && offsetof(ImportGetFrameRequest, time) == 12 &&
                  offsetof(ImportGetFrameRequest, formats) == 20 &&
                  offsetof(ImportGetFrameRequest, formatCount) == 28 && offsetof(ImportGetFrameRequest, outFrame) == 36,
              "ImportGetFrameRequest layout");
static_assert(sizeof(ImportPixelFormatRecord) == 4 && offsetof(ImportPixelFormatRecord, pixelFormat) == 0,
              "ImportPixelFormatRecord layout");
static_assert(sizeof(ImportPixelFormatRecordAt4) == 8 && offsetof(ImportPixelFormatRecordAt4, pixelFormat) == 4,
              "ImportPixelFormatRecordAt4 layout");
static_assert(sizeof(ImportPixelFormatPrivateRecord) == 12 &&
                  offsetof(ImportPixelFormatPrivateRecord, pixelFormat) == 8,
              "ImportPixelFormatPrivateRecord layout");
static_assert(sizeof(ImportPixelFormatBuffer) == 16, "ImportPixelFormatBuffer layout");
static_assert(sizeof(ImportFrameSizeRecord) == 32 && offsetof(ImportFrameSizeRecord, sizeIndex) == 20 &&
                  offsetof(ImportFrameSizeRecord, width) == 24 && offsetof(ImportFrameSizeRecord, height) == 28,
              "ImportFrameSizeRecord layout");
static_assert(sizeof(ImportInfoTextRecord) == 28 && offsetof(ImportInfoTextRecord, text) == 20,
              "ImportInfoTextRecord layout");
static_assert(sizeof(ImportCopyQueryRecord) == 48 && offsetof(ImportCopyQueryRecord, inPoint) == 16 &&
                  offsetof(ImportCopyQueryRecord, duration) == 20 &&
                  offsetof(ImportCopyQueryRecord, adjustedInPoint) == 32 &&
                  offsetof(ImportCopyQueryRecord, adjustedDuration) == 36 &&
                  offsetof(ImportCopyQueryRecord, timeUnitsPerFrame) == 44,
              "ImportCopyQueryRecord layout");
static_assert(sizeof(ImportDeleteFileRecord) == 12 && offsetof(ImportDeleteFileRecord, path) == 4,
              "ImportDeleteFileRecord layout");
static_assert(sizeof(ImportCopyRecord) == 64 && offsetof(ImportCopyRecord, firstFrame) == 16 &&
                  offsetof(ImportCopyRecord, frameCount) == 20 && offsetof(ImportCopyRecord, keepAudio) == 24 &&
                  offsetof(ImportCopyRecord, keepVideo) == 28 && offsetof(ImportCopyRecord, destinationPath) == 32 &&
                  offsetof(ImportCopyRecord, scale) == 40 && offsetof(ImportCopyRecord, timeUnitsPerFrame) == 44 &&
                  offsetof(ImportCopyRecord, progress) == 48 && offsetof(ImportCopyRecord, progressData) == 56,
              "ImportCopyRecord layout");
static_assert(sizeof(ImportMetadataRecord) == 32 && offsetof(ImportMetadataRecord, chunkCode) == 16 &&
                  offsetof(ImportMetadataRecord, byteCount) == 20 && offsetof(ImportMetadataRecord, buffer) == 24,
              "ImportMetadataRecord layout");
static_assert(sizeof(ImportTimecodeRecord) == 404 && offsetof(ImportTimecodeRecord, reelName) == 16 &&
                  offsetof(ImportTimecodeRecord, timecode) == 42 && offsetof(ImportTimecodeRecord, scale) == 68 &&
                  offsetof(ImportTimecodeRecord, description) == 108 && offsetof(ImportTimecodeRecord, comment) == 148,
              "ImportTimecodeRecord layout");
static_assert(sizeof(ImportCardTimecodeRecord) == 404 && offsetof(ImportCardTimecodeRecord, timecode) == 16 &&
                  offsetof(ImportCardTimecodeRecord, rateNumerator) == 34 &&
                  offsetof(ImportCardTimecodeRecord, rateDenominator) == 38 &&
                  offsetof(ImportCardTimecodeRecord, altTimecode) == 42 &&
                  offsetof(ImportCardTimecodeRecord, altScale) == 60 &&
                  offsetof(ImportCardTimecodeRecord, altSampleSize) == 64 &&
                  offsetof(ImportCardTimecodeRecord, orgReel) == 68 &&
                  offsetof(ImportCardTimecodeRecord, altReel) == 108 &&
                  offsetof(ImportCardTimecodeRecord, logComment) == 148,
              "ImportCardTimecodeRecord layout");
static_assert(sizeof(ImportAsyncImporterRecord) == 32 && offsetof(ImportAsyncImporterRecord, entry) == 16 &&
                  offsetof(ImportAsyncImporterRecord, importer) == 24,
              "ImportAsyncImporterRecord layout");
static_assert(sizeof(ImportAsyncOperationRecord) == sizeof(ImportGetFrameRequest) &&
                  offsetof(ImportAsyncOperationRecord, time) == offsetof(ImportGetFrameRequest, time) &&
                  offsetof(ImportAsyncOperationRecord, formats) == offsetof(ImportGetFrameRequest, formats) &&
                  offsetof(ImportAsyncOperationRecord, formatCount) == offsetof(ImportGetFrameRequest, formatCount) &&
                  offsetof(ImportAsyncOperationRecord, outFrame) == offsetof(ImportGetFrameRequest, outFrame),
              "ImportAsyncOperationRecord layout");
static_assert(sizeof(ImportAsyncRequestRecord) == 56 && offsetof(ImportAsyncRequestRecord, request) == 12,
              "ImportAsyncRequestRecord layout");
static_assert(sizeof(ImportCreationTimeRecord) == 28 && offsetof(ImportCreationTimeRecord, minute) == 16 &&
                  offsetof(ImportCreationTimeRecord, seconds) == 20,
              "ImportCreationTimeRecord layout");
static_assert(sizeof(ImportPeakRequest) == 40 && offsetof(ImportPeakRequest, peakCount) == 20 &&
                  offsetof(ImportPeakRequest, maxima) == 24 && offsetof(ImportPeakRequest, minima) == 32,
              "ImportPeakRequest layout");
static_assert(sizeof(ImportCopyFileRecord) == 48 && offsetof(ImportCopyFileRecord, sourcePath) == 16 &&
                  offsetof(ImportCopyFileRecord, destinationPath) == 24 &&
                  offsetof(ImportCopyFileRecord, progress) == 32 && offsetof(ImportCopyFileRecord, progressData) == 40,
              "ImportCopyFileRecord layout");
static_assert(sizeof(ImportDestinationPathRecord) == 40 && offsetof(ImportDestinationPathRecord, sourcePath) == 16 &&
                  offsetof(ImportDestinationPathRecord, proposedPath) == 24 &&
                  offsetof(ImportDestinationPathRecord, outPath) == 32,
              "ImportDestinationPathRecord layout");
static_assert(sizeof(ImportContentStateRecord) == 45 && offsetof(ImportContentStateRecord, text) == 8,
              "ImportContentStateRecord layout");
static_assert(sizeof(ImportSubtypeEntry) == 516 && offsetof(ImportSubtypeEntry, name) == 4,
              "ImportSubtypeEntry layout");
#endif
