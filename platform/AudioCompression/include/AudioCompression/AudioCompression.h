/* The audio compression manager: drivers, each with format tags (PCM and
 * its own), their formats, format suggestion, and conversion streams
 * between 16-bit PCM and a driver's compressed format. Plain C interface;
 * every function answers 0 on success or one of the kAcmErr codes. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ACM_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
typedef char16_t AcmChar;
#else
typedef uint16_t AcmChar;
#endif

enum {
    kAcmNoError = 0,
    kAcmErrError = 1,
    kAcmErrBadDeviceId = 2,
    kAcmErrNotEnabled = 3,
    kAcmErrAllocated = 4,
    kAcmErrInvalHandle = 5,
    kAcmErrNoDriver = 6,
    kAcmErrNoMem = 7,
    kAcmErrNotSupported = 8,
    kAcmErrInvalFlag = 10,
    kAcmErrInvalParam = 11,
    kAcmErrNotPossible = 512, /* conversion not possible */
    kAcmErrBusy = 513,
    kAcmErrUnprepared = 514,
    kAcmErrCancelled = 515,
};

enum {
    kAcmFormatTagPCM = 1,
    kAcmFormatTagADPCM = 2,
    kAcmFormatTagIEEEFloat = 3,
    kAcmFormatTagALaw = 6,
    kAcmFormatTagMuLaw = 7,
    kAcmFormatTagIMAADPCM = 0x11,
};

#pragma pack(push, 1)
/* A wave format's common head (18 bytes); cbSize bytes of the format's own
 * follow it in the caller's buffer. */
typedef struct AcmWaveFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t cbSize;
} AcmWaveFormat;
#pragma pack(pop)

typedef uintptr_t AcmDriverId;
typedef struct AcmDriver* AcmDriverHandle;
typedef struct AcmStream* AcmStreamHandle;

/* Driver enumeration: the callback answers non-zero to go on. */
typedef int32_t (*AcmDriverEnumCallback)(AcmDriverId driver, void* context, uint32_t support);
ACM_EXPORT int32_t acmDriverEnum(AcmDriverEnumCallback callback, void* context, uint32_t flags);

typedef struct AcmDriverDetails {
    uint32_t size; /* set by the caller */
    uint16_t manufacturerId;
    uint16_t productId;
    uint32_t formatTagCount;
    AcmChar shortName[32];
    AcmChar longName[128];
} AcmDriverDetails;
ACM_EXPORT int32_t acmDriverDetails(AcmDriverId driver, AcmDriverDetails* details, uint32_t flags);

ACM_EXPORT int32_t acmDriverOpen(AcmDriverHandle* outHandle, AcmDriverId driver, uint32_t flags);
ACM_EXPORT int32_t acmDriverClose(AcmDriverHandle handle, uint32_t flags);

/* Format-tag details by index (formatTagIndex set by the caller). */
enum { kAcmFormatTagDetailsIndex = 0 };
typedef struct AcmFormatTagDetails {
    uint32_t size;
    uint32_t formatTagIndex;
    uint32_t formatTag;
    uint32_t formatSize; /* the largest format of the tag, in bytes */
    uint32_t support;
    uint32_t standardFormats;
    AcmChar name[48];
} AcmFormatTagDetails;
ACM_EXPORT int32_t acmFormatTagDetails(AcmDriverHandle driver, AcmFormatTagDetails* details, uint32_t flags);

/* Format enumeration. Flags 0: every format of the driver. With
 * kAcmFormatEnumInput the buffer's format tag names a compressed tag and
 * only the PCM formats that convert to it are listed. Each format is copied
 * into `format` (cut to formatSize bytes) before the callback runs. */
enum { kAcmFormatEnumInput = 0x00800000 };
typedef struct AcmFormatDetails {
    uint32_t size;
    uint32_t formatIndex;
    uint32_t formatTag;
    uint32_t support;
    AcmWaveFormat* format; /* the caller's buffer */
    uint32_t formatSize;   /* its size in bytes */
    AcmChar name[128];
} AcmFormatDetails;
typedef int32_t (*AcmFormatEnumCallback)(AcmDriverId driver, AcmFormatDetails* details, void* context,
                                         uint32_t support);
ACM_EXPORT int32_t acmFormatEnum(AcmDriverHandle driver, AcmFormatDetails* details, AcmFormatEnumCallback callback,
                                 void* context, uint32_t flags);

/* A destination format for the source: the tag (kAcmSuggestFormatTag, from
 * the destination buffer) and optionally the bit depth are kept as asked;
 * channels and rate follow the source. */
enum {
    kAcmSuggestFormatTag = 0x00010000,
    kAcmSuggestChannels = 0x00020000,
    kAcmSuggestSampleRate = 0x00040000,
    kAcmSuggestBitsPerSample = 0x00080000,
};
ACM_EXPORT int32_t acmFormatSuggest(AcmDriverHandle driver, const AcmWaveFormat* source, AcmWaveFormat* destination,
                                    uint32_t destinationSize, uint32_t flags);

/* Streams: PCM 16-bit to a compressed format or back. */
enum { kAcmStreamOpenNonRealTime = 0x00000004 };
ACM_EXPORT int32_t acmStreamOpen(AcmStreamHandle* outStream, AcmDriverHandle driver, const AcmWaveFormat* source,
                                 const AcmWaveFormat* destination, void* filter, uintptr_t callback, uintptr_t instance,
                                 uint32_t flags);
ACM_EXPORT int32_t acmStreamClose(AcmStreamHandle stream, uint32_t flags);

/* The bytes of one side that go with `bytes` of the other: flag
 * kAcmStreamSizeSource: the destination bytes `bytes` of source can give;
 * kAcmStreamSizeDestination: the source bytes that fill `bytes` of
 * destination (whole blocks; kAcmErrNotPossible when not one block fits). */
enum { kAcmStreamSizeSource = 0, kAcmStreamSizeDestination = 1 };
ACM_EXPORT int32_t acmStreamSize(AcmStreamHandle stream, uint32_t bytes, uint32_t* outBytes, uint32_t flags);

typedef struct AcmStreamHeader {
    uint32_t size;   /* set by the caller */
    uint32_t status; /* kAcmStreamHeaderPrepared, kAcmStreamHeaderDone */
    uintptr_t user;
    uint8_t* source;
    uint32_t sourceLength;
    uint32_t sourceLengthUsed;
    uintptr_t sourceUser;
    uint8_t* destination;
    uint32_t destinationLength;
    uint32_t destinationLengthUsed;
    uintptr_t destinationUser;
    uint32_t reserved[4];
} AcmStreamHeader;
enum { kAcmStreamHeaderDone = 0x00010000, kAcmStreamHeaderPrepared = 0x00020000 };
ACM_EXPORT int32_t acmStreamPrepareHeader(AcmStreamHandle stream, AcmStreamHeader* header, uint32_t flags);
ACM_EXPORT int32_t acmStreamUnprepareHeader(AcmStreamHandle stream, AcmStreamHeader* header, uint32_t flags);

/* Converts the header's source into its destination. kAcmConvertBlockAlign:
 * only whole blocks are coded now, the rest waits for the next call;
 * kAcmConvertStart: the first call; kAcmConvertEnd: the last, the rest is
 * coded too (a compressed block padded with silence). */
enum { kAcmConvertBlockAlign = 0x00000004, kAcmConvertStart = 0x00000010, kAcmConvertEnd = 0x00000020 };
ACM_EXPORT int32_t acmStreamConvert(AcmStreamHandle stream, AcmStreamHeader* header, uint32_t flags);

/* Test hooks: drivers beside the four built-in ones. A test driver has its
 * manufacturer ID, its tags (PCM first when pcm is set) and, when pcmRates
 * is set, the usual PCM formats; its own tag lists no compressed formats
 * and converts nothing. Removed again by acmTestResetDrivers. */
typedef struct AcmTestDriver {
    uint16_t manufacturerId;
    int32_t hasPcmTag;
    int32_t hasPcmRates;
    uint16_t ownTag;     /* 0: none */
    const char* tagName; /* ASCII */
} AcmTestDriver;
ACM_EXPORT int32_t acmTestAddDriver(const AcmTestDriver* driver);
ACM_EXPORT void acmTestResetDrivers(void);

#ifdef __cplusplus
}
static_assert(sizeof(AcmWaveFormat) == 18, "AcmWaveFormat layout");
#endif
