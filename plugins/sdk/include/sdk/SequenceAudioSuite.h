// "Framewell Sequence Audio Suite", version 1: exporter plug-ins pull the
// mixed audio of the sequence they export, as 32-bit float channel arrays.
#pragma once

#include <stdint.h>

#include "sdk/SDKValueCodes.h"

extern "C" {

#define kSequenceAudioSuiteName "Framewell Sequence Audio Suite"
#define kSequenceAudioSuiteVersion 1

enum : int32_t {
    kSequenceAudioNoError = 0,
    kSequenceAudioChannelTypeRefused = 0x6368616E, // 'chan': more channels than the sequence has
    kSequenceAudioFailure = 0xFF,
    kSequenceAudioException = -1,
};

typedef struct SequenceAudioSuite {
    // 0: a renderer for the export `pluginID`, from `startTicks`; *outRenderID
    //    is 0 unless one was made.
    int32_t (*MakeAudioRenderer)(int32_t pluginID, int64_t startTicks, CwlAudioChannelType channelType,
                                 CwlAudioSampleType sampleType, float sampleRate, int32_t* outRenderID);
    // 1: hands the renderer back.
    int32_t (*ReleaseAudioRenderer)(int32_t pluginID, int32_t renderID);
    // 2: the next `frameCount` frames into one array per channel; 1 when
    //    the export was aborted.
    int32_t (*GetAudio)(int32_t renderID, uint32_t frameCount, float** channelArrays, char clip);
    // 3: the next GetAudio starts again at the start time.
    int32_t (*ResetAudioToStart)(int32_t renderID);
    // 4: the most sample frames one video frame of `ticksPerFrame` can need.
    int32_t (*GetMaxBlip)(int32_t renderID, int64_t ticksPerFrame, int32_t* outFrames);
} SequenceAudioSuite;

} // extern "C"

static_assert(sizeof(void*) != 8 || sizeof(SequenceAudioSuite) == 40, "SequenceAudioSuite layout");
