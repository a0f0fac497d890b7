// The MPEG import kit: opens MPEG-family media through callbacks of the
// importer, describes the first video and audio stream in its instance
// record, decodes video frames by number and reads audio as interleaved
// samples. Its operations are reached by their catalogue numbers
// (MkGetOperation), the way the importer binds them.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

extern "C" {

// Catalogue numbers of the operations.
enum MkOrdinal : int32_t {
    kMkDecodeFrame = 4, // int32_t (MkInstance*, int32_t frame)
    kMkReadAudio = 7,   // int32_t (MkInstance*, void* buffer, int32_t frames): count, 0 at the end, < 0 failure
    kMkCreate = 43,     // MkInstance* (MkResourceLookup, int32_t)
    kMkStop = 45,       // int32_t (MkInstance*)
    kMkDestroy = 46,    // int32_t (MkInstance*)
    kMkReopen = 47,     // int32_t (MkInstance*)
    kMkClose = 48,      // int32_t (MkInstance*)
    kMkSeekAudio = 49,  // int32_t (MkInstance*, int32_t, uint32_t low, uint32_t high, int32_t)
    kMkOpen = 52,       // int32_t (MkInstance*, const char16_t* path)
    kMkSetOption = 57,  // int32_t (MkInstance*, int32_t value, int32_t option, int32_t, int32_t)
};

struct MkInstance;

// Given a name, the importer's function of that name, or null: "malloc"
// (MkMallocFunc), "free" (MkFreeFunc), "err_printf", "wrn_printf",
// "prg_printf", "inf_printf" (MkPrintfFunc).
typedef void* (*MkResourceLookup)(const char* name);
typedef void* (*MkMallocFunc)(size_t size);
typedef void (*MkFreeFunc)(void* block);
typedef void (*MkPrintfFunc)(const char* format, va_list args);

// The importer's file callbacks. The open functions get a handle number
// the kit chose and answer it, or -1.
typedef int32_t (*MkOpenWideFunc)(int32_t handle, const char16_t* path);
typedef int32_t (*MkOpenNarrowFunc)(int32_t handle, const char* path);
typedef int32_t (*MkSeekFunc)(int32_t handle, int64_t offset);             // 0, or 1 on failure
typedef int32_t (*MkReadFunc)(int32_t handle, void* buffer, int32_t size); // bytes read, 0 on failure
typedef void (*MkCloseFunc)(int32_t handle);

typedef MkInstance* (*MkCreateFunc)(MkResourceLookup lookup, int32_t reserved);
typedef int32_t (*MkInstanceFunc)(MkInstance* instance);
typedef int32_t (*MkOpenFunc)(MkInstance* instance, const char16_t* path);
typedef int32_t (*MkDecodeFrameFunc)(MkInstance* instance, int32_t frame);
typedef int32_t (*MkSetOptionFunc)(MkInstance* instance, int32_t value, int32_t option, int32_t, int32_t);
typedef int32_t (*MkSeekAudioFunc)(MkInstance* instance, int32_t reserved, uint32_t low, uint32_t high, int32_t);
typedef int32_t (*MkReadAudioFunc)(MkInstance* instance, void* buffer, int32_t frames);

// Packed output codes of the frame output descriptor.
inline constexpr uint32_t kMkPackedUYVY = 0x59565955; // "UYVY"
inline constexpr uint32_t kMkPackedBGR4 = 0x34524742; // "BGR4"

// Where one decode writes. Packed: `rows` is the picture's first line and
// `rowDistance` the step to the next (negative for bottom-up). Planar
// (packedCode 0): the kit fills the three plane addresses and strides with
// its own planes: luma, then Cr, then Cb.
struct MkFrameOutput {
    int32_t width;
    int32_t height;
    uint32_t packedCode;
    int32_t reserved12;
    uint8_t* rows; // packed first row, or the luma plane
    uint8_t* planeCr;
    uint8_t* planeCb;
    int32_t rowDistance; // packed row distance, or the luma stride
    int32_t strideCr;
    int32_t strideCb;
    int32_t reserved[5];
};

// Stream types.
enum : int32_t { kMkStreamMpeg1 = 1, kMkStreamMpeg2 = 2, kMkStreamXdcam422 = 5, kMkStreamMp4 = 7 };
// Audio format codes: PCM kinds 4, 10, 11 and 12, compressed ones others.
enum : int32_t {
    kMkAudioMpeg = 1,
    kMkAudioAc3 = 2,
    kMkAudioAac = 3,
    kMkAudioPcm = 4,
    kMkAudioOther = 6,
    kMkAudioPcmDvd = 10,
    kMkAudioPcmBluray = 11,
    kMkAudioPcmOther = 12,
};

struct MkState;

// The instance record: what the importer writes before an open, and the
// description of the streams the kit fills at open. Allocated through the
// importer's "malloc".
struct MkInstance {
    // Written by the importer.
    int32_t optionWord10, optionWordBC, optionWordD0, optionWordD04; // always 1
    MkFrameOutput* frameOutput;                                      // during one decode
    int32_t highDefinitionAvc;                                       // set after open for HD AVC
    uint32_t fileSizeLow, fileSizeHigh;
    MkOpenNarrowFunc openNarrow;
    MkSeekFunc seek;
    MkReadFunc read;
    MkCloseFunc close;
    int32_t reserved51C8;
    int32_t importerID;
    MkOpenWideFunc openWide;
    int32_t multichannelUsed;            // the importer takes more than two channels at once
    int32_t halfSizeHint, halfSizeLevel; // option values recorded (0x10085, 0x1008A)

    // Filled by the kit at open.
    int32_t streamType;
    uint8_t hasVideo;
    int32_t frameCount;
    int32_t width;
    int32_t codedHeight; // the picture height after the stream's cropping
    double framesPerSecond;
    uint8_t hasAudio;
    int32_t audioLength; // sample frames
    uint32_t audioSampleRate;
    int32_t bitsPerSample; // of what read audio delivers
    int32_t mpeg2AspectCode;
    int32_t progressive;
    int32_t colourPrimaries709, colourMatrix709; // both 1 for BT.709
    uint8_t aspectInfoPresent;
    uint8_t aspectIndex;
    uint16_t sampleAspectWidth, sampleAspectHeight;
    uint8_t fullRange;
    int32_t audioChannels;
    int32_t multichannelAvailable; // 5.0 or 5.1
    int32_t audioFormat;
    int32_t isAvc;
    int32_t isMpeg4Part2;
    uint8_t audioFloat;
    // Seconds the file's headers give past its end (a file cut short): the
    // samples a movie's tables count but the file does not hold, or the
    // rest of a program stream's last packet at the stream's mux rate.
    double missingSeconds;

    // The kit's own.
    MkResourceLookup lookup;
    MkState* state;
};

// The operation of a catalogue number, or null.
void* MkGetOperation(int32_t ordinal);

// For tests: report the uncropped coded height (1088 for 1080), a frame
// rate of 0 or a chosen frame rate (0: the source's), or fail the
// operation of a catalogue number (0: none), or decode the video with the
// one sequential decoder alone (no groups of pictures at once), or take
// every request as one whose caller came back before the decoder gave the
// frame (quick) or after (slow) instead of timing them; count the frames
// decoded.
enum MkAskPace : int32_t { kMkAskPaceTimed = 0, kMkAskPaceQuick = 1, kMkAskPaceSlow = 2 };
struct MkTestSwitches {
    bool uncroppedHeight;
    bool zeroFrameRate;
    int32_t failOrdinal;
    double frameRate;
    bool sequentialVideo;
    int32_t askPace; // an MkAskPace
};
void MkSetTestSwitches(const MkTestSwitches& switches);
uint64_t MkGetDecodeCount();
uint64_t MkGetInstanceCount(); // instances created since the process started

// Packets sent to the decoders and frames they gave back since the process
// started (the indexing at open not counted), the stream probes run, and
// the groups of pictures decoded whole apart from the sequential decoder.
struct MkCounters {
    uint64_t videoPackets, videoFrames, audioPackets, audioFrames;
    uint64_t streamProbes;
    uint64_t groupsDecoded;
};
MkCounters MkGetCounters();

} // extern "C"
