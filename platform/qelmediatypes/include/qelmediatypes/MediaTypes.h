// The small media value types shared across the media layer: field order,
// time display, pull-down cadence, alpha, render quality and pixel format.
#pragma once

#include <cstdint>

#include "qelmediatypes/FrameRate.h"
#include "qelmediatypes/PixelAspectRatio.h"
#include "qelmediatypes/TickTime.h"

namespace qelmediatypes {

using FieldType = int32_t;
inline constexpr FieldType kFieldType_Invalid = -1;    // field presence undetermined
inline constexpr FieldType kFieldType_Progressive = 0; // no fields
inline constexpr FieldType kFieldType_UpperFirst = 1;
inline constexpr FieldType kFieldType_LowerFirst = 2;
inline constexpr FieldType kFieldType_Unknown = 3; // fields of unknown dominance
inline constexpr FieldType kFieldType_Any = 4;     // take the order the caller asks for

using TimeDisplay = int32_t;
inline constexpr TimeDisplay kTimeDisplay_24Timecode = 100;
inline constexpr TimeDisplay kTimeDisplay_25Timecode = 101;
inline constexpr TimeDisplay kTimeDisplay_2997DropTimecode = 102;
inline constexpr TimeDisplay kTimeDisplay_2997NonDropTimecode = 103;
inline constexpr TimeDisplay kTimeDisplay_30Timecode = 104;
inline constexpr TimeDisplay kTimeDisplay_50Timecode = 105;
inline constexpr TimeDisplay kTimeDisplay_5994DropTimecode = 106;
inline constexpr TimeDisplay kTimeDisplay_5994NonDropTimecode = 107;
inline constexpr TimeDisplay kTimeDisplay_60Timecode = 108;
inline constexpr TimeDisplay kTimeDisplay_Frames = 109;
inline constexpr TimeDisplay kTimeDisplay_23976Timecode = 110;
inline constexpr TimeDisplay kTimeDisplay_AudioSamples = 200;
inline constexpr TimeDisplay kTimeDisplay_Milliseconds = 201;
inline constexpr TimeDisplay kTimeDisplay_Invalid = 999;

// The frame rate a display counts in; displays that count no frames of
// their own (frames, samples, milliseconds, unknown) give `fallback`.
FrameRate GetFrameRateForTimeDisplay(TimeDisplay display, const FrameRate& fallback);
// The display for a rate. NTSC rates give the drop-frame display when
// `dropFrame` is set; audio rates give audio samples when `audioAsSamples`
// is set, else milliseconds; any other rate gives kTimeDisplay_Invalid.
TimeDisplay GetTimeDisplayForFrameRate(const FrameRate& rate, bool dropFrame = true, bool audioAsSamples = true);

using PulldownCadence = int32_t;
inline constexpr PulldownCadence kPulldownCadence_None = 0;
inline constexpr PulldownCadence kPulldownCadence_Last = 10; // 1..10 name the cadence phases

using AlphaChannel = int32_t;
inline constexpr AlphaChannel kAlphaChannel_None = 0;
inline constexpr AlphaChannel kAlphaChannel_Straight = 1;
inline constexpr AlphaChannel kAlphaChannel_Premultiplied = 2;
inline constexpr AlphaChannel kAlphaChannel_Ignore = 3;

using RenderQuality = int32_t;
inline constexpr RenderQuality kRenderQuality_Draft = 1;
inline constexpr RenderQuality kRenderQuality_Low = 2;
inline constexpr RenderQuality kRenderQuality_Medium = 3;
inline constexpr RenderQuality kRenderQuality_High = 4;
inline constexpr RenderQuality kRenderQuality_Max = 5;

// The 32-bit property word of a pixel format; each group of bits holds one
// property, shifted down to its low bits by the accessors.
class PixelFormatProperties {
public:
    // Colour space: 0 RGB, 1 YUV.
    static constexpr uint32_t kColorSpaceShift = 0, kColorSpaceWidth = 1;
    // Channel bit depth: 1 8-bit, 2 10-bit, 3 12-bit, 4 16-bit, 5 32-bit.
    static constexpr uint32_t kBitDepthShift = 1, kBitDepthWidth = 3;
    // Channel storage: 0 integer, 1 floating point.
    static constexpr uint32_t kStorageShift = 4, kStorageWidth = 1;
    // Colour coding: 0 BT.601, 1 BT.709.
    static constexpr uint32_t kColorCodingShift = 5, kColorCodingWidth = 1;
    static constexpr uint32_t kAlphaShift = 6, kAlphaWidth = 3;
    static constexpr uint32_t kSubsamplingShift = 9, kSubsamplingWidth = 2;
    static constexpr uint32_t kEndianShift = 11, kEndianWidth = 1;
    static constexpr uint32_t kGammaShift = 12, kGammaWidth = 1;
    // Compression: 15 is uncompressed.
    static constexpr uint32_t kCompressionShift = 13, kCompressionWidth = 4;
    static constexpr uint32_t kFormatTypeShift = 17, kFormatTypeWidth = 2;

    static constexpr uint32_t kBitDepth8 = 1, kBitDepth16 = 4, kBitDepth32 = 5;
    static constexpr uint32_t kUncompressed = 15;

    constexpr PixelFormatProperties() = default;
    constexpr explicit PixelFormatProperties(uint32_t bits) : mBits(bits) {}

    constexpr uint32_t GetBits() const { return mBits; }
    constexpr uint32_t Get(uint32_t shift, uint32_t width) const { return (mBits >> shift) & ((1u << width) - 1); }
    constexpr PixelFormatProperties& Set(uint32_t shift, uint32_t width, uint32_t value)
    {
        const uint32_t mask = ((1u << width) - 1) << shift;
        mBits = (mBits & ~mask) | ((value << shift) & mask);
        return *this;
    }
    constexpr bool IsYUV() const { return Get(kColorSpaceShift, kColorSpaceWidth) == 1; }
    constexpr uint32_t GetBitDepth() const { return Get(kBitDepthShift, kBitDepthWidth); }
    constexpr bool IsFloat32() const { return GetBitDepth() == kBitDepth32; }

    friend constexpr bool operator==(PixelFormatProperties, PixelFormatProperties) = default;

private:
    uint32_t mBits = 0;
};

// A pixel format: a 64-bit value whose first 32-bit word is the format's
// four-character code and whose second word holds its properties.
class PixelFormat {
public:
    constexpr PixelFormat() = default;
    constexpr PixelFormat(uint32_t fourCC, PixelFormatProperties properties)
        : mFourCC(fourCC), mProperties(properties.GetBits())
    {
    }

    constexpr uint32_t GetFourCC() const { return mFourCC; }
    constexpr PixelFormatProperties GetProperties() const { return PixelFormatProperties(mProperties); }
    constexpr uint64_t GetValue() const { return uint64_t(mProperties) << 32 | mFourCC; }
    static constexpr PixelFormat FromValue(uint64_t v)
    {
        return PixelFormat(uint32_t(v), PixelFormatProperties(uint32_t(v >> 32)));
    }
    constexpr bool IsYUV() const { return GetProperties().IsYUV(); }
    constexpr bool IsFloat32() const { return GetProperties().IsFloat32(); }

    friend constexpr bool operator==(PixelFormat, PixelFormat) = default;
    friend constexpr bool operator<(PixelFormat a, PixelFormat b) { return a.GetValue() < b.GetValue(); }

private:
    uint32_t mFourCC = 0;
    uint32_t mProperties = 0;
};
static_assert(sizeof(PixelFormat) == 8);

// Builds a four-character code so that its bytes read a, b, c, d in memory.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

} // namespace qelmediatypes
