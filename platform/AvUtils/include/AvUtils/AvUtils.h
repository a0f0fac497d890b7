/* Media utilities that importers and exporters call directly: rectangle
 * mapping, a DV AVI probe, reads and seeks on file handles, metadata and
 * timecode chunks of RIFF files, and the application's private profile.
 * Plain C interface; every function answers 0 (kAvNoError) on success
 * unless it says otherwise. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define AV_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
typedef char16_t AvUTF16;
#else
typedef uint16_t AvUTF16;
#endif

/* An open file: the platform's file descriptor; -1 when closed. */
typedef intptr_t AvFileHandle;
#define kAvInvalidFileHandle ((AvFileHandle)-1)

enum {
    kAvNoError = 0,
    kAvErrBadParameter = -1,   /* null or out-of-range argument, closed handle */
    kAvErrIO = -2,             /* the system refused a read, write or seek */
    kAvErrNotFound = -3,       /* no such chunk */
    kAvErrBufferTooSmall = -4, /* the size needed was written back */
    kAvErrBadFile = -5,        /* not a RIFF file, or a damaged one */
    kAvErrOutOfMemory = -6,
    kAvErrNoRoom = -7, /* the output block is too small */
};

/* Right and bottom are exclusive. */
typedef struct AvRect {
    int32_t left, top, right, bottom;
} AvRect;

/* Maps *rect from the coordinates of srcRect onto those of dstRect (scaled
 * and moved, truncating toward minus infinity). An empty source axis leaves
 * that axis alone. */
AV_EXPORT void MapRect(AvRect* rect, const AvRect* srcRect, const AvRect* dstRect);

/* What IsAVIType2File learns of the video stream. */
typedef struct AVIType2Info {
    uint32_t rate;
    uint32_t scale;
    uint32_t frameCount;
} AVIType2Info;

/* 1 when the path is an AVI file whose DV video is a stream of its own
 * (audio, if any, in separate streams), with *info filled from that stream;
 * 0 otherwise (info zeroed), also for unreadable or damaged files. */
AV_EXPORT int32_t IsAVIType2File(const AvUTF16* path, AVIType2Info* info);

/* Reads up to count bytes at the file pointer; fewer only at the end. */
AV_EXPORT int32_t PrRead(AvFileHandle file, void* buffer, uint32_t count, uint32_t* outBytesRead);
/* Reads at an offset without moving the file pointer. */
AV_EXPORT int32_t PrPRead(AvFileHandle file, void* buffer, uint32_t count, int64_t offset, uint32_t* outBytesRead);
/* Moves the file pointer by *distance (0 when null) from the start (0),
 * the current position (1) or the end (2); the new position goes to
 * *outPosition when given. Non-zero on failure. */
AV_EXPORT int32_t SetFilePointer64(AvFileHandle file, const int64_t* distance, int64_t* outPosition, int32_t method);

/* Metadata chunks at the top level of a RIFF file.
 * vfwGetMetaData takes the chunk code as a character constant ('bext': the
 * first character in the high byte). With a null buffer it answers the size
 * in *ioSize; otherwise *ioSize is the buffer's capacity on entry and the
 * chunk's size on return (kAvErrBufferTooSmall when it does not fit). */
AV_EXPORT int32_t vfwGetMetaData(AvFileHandle file, uint32_t chunkCode, void* buffer, uint32_t* ioSize);
/* vfwSetMetaData takes the chunk ID in file order (its first character in
 * the low byte) and replaces the first chunk of that ID, or adds one at the
 * end; a null buffer with size 0 removes it. The file must be open for
 * reading and writing; the RIFF size is kept right. */
AV_EXPORT int32_t vfwSetMetaData(AvFileHandle file, uint32_t chunkID, const void* data, uint32_t size);

/* The five timecode texts; each is terminated within its field. */
#define kAvTimeDataSize 400
typedef struct AvTimeCodeTexts {
    char text0[18];
    char text1[18];
    char text2[40];
    char text3[40];
    char text4[256];
} AvTimeCodeTexts;
/* Stores a 400-byte timecode block (texts at offsets 0, 28, 56, 96, 136). */
AV_EXPORT int32_t vfwAddTimeData(AvFileHandle file, const void* block);
/* Reads the texts back; kAvErrNotFound when the file has none. */
AV_EXPORT int32_t vfwGetTimeCode(AvFileHandle file, AvTimeCodeTexts* outTexts);

/* The application's private profile: "QVT.ini" in the preferences folder.
 * Copies the value of key in section (names compared without case), or
 * defaultText when there is none, into buffer, cut to size - 1 bytes and
 * terminated; answers the bytes copied. */
AV_EXPORT uint32_t CwlGetPrivateProfileString(const char* section, const char* key, const char* defaultText,
                                              char* buffer, uint32_t size);

/* Bytes of one row of `width` pixels at `depth` bits, padded to a multiple
 * of 4 bytes (a bitmap row); 0 for a width or depth of 0 or less. */
AV_EXPORT int32_t CalcRowBytes(int32_t width, int32_t depth);

/* 4-byte B, G, R, A pixels to 3-byte B, G, R pixels (alpha dropped).
 * `reserved1` to `reserved3` are accepted as callers pass them (1, 0, 0). */
AV_EXPORT void DepthCon32To24(const void* source, void* destination, int32_t pixelCount, int32_t reserved1,
                              int32_t reserved2, int32_t reserved3);

#ifdef __cplusplus
}
static_assert(sizeof(AvRect) == 16, "AvRect layout");
static_assert(sizeof(AvTimeCodeTexts) == 372, "AvTimeCodeTexts layout");
#endif
