// The numeric codes of the plug-in interfaces for audio channel and sample
// types, render qualities, pixel formats, pulldown cadences, rectangles and
// time formats.
#pragma once

#include <stdint.h>

extern "C" {

typedef int32_t CwlAudioChannelType;
enum : int32_t {
    kCwlAudioChannelType_Mono = 1,
    kCwlAudioChannelType_Stereo = 2,
    kCwlAudioChannelType_51 = 3,
    kCwlAudioChannelType_16Channel = 4,
};

// 1 to 16; 15 stands for "any".
typedef int32_t CwlAudioSampleType;
enum : int32_t { kCwlAudioSampleType_Any = 15 };

// 0 draft to 4 maximum.
typedef int32_t CwlRenderQuality;

// A four-character code; 'badf' marks a format that has no plug-in code.
typedef uint32_t CwlPixelFormat;
enum : uint32_t { kCwlPixelFormat_Bad = 0x66646162u };

// 0 none, 1 to 10 the cadence phases.
typedef int32_t ImporterPulldownCadence;

// Rectangles that plug-ins hand over (left, top, right, bottom).
typedef struct CwlRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} CwlRect;

// Alpha types: 0 none given, 1 straight, 2 premultiplied on black,
// 3 premultiplied on white, 4 premultiplied on another colour, 5 no alpha,
// 7 ignore.
typedef char CwlAlphaType;

} // extern "C"

static_assert(sizeof(CwlRect) == 16, "CwlRect layout");
