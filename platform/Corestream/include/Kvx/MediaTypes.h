// Audio sample and channel types and the pixel formats of video frames.
#pragma once

#include <cstdint>

#include "Kvx/Catalogue.h"
#include "qelmediatypes/MediaTypes.h"

namespace Kvx {

using MediaType = QDR::GUID;

using AudioChannelType = int32_t;
inline constexpr AudioChannelType kAudioChannelType_Mono = 0;
inline constexpr AudioChannelType kAudioChannelType_Stereo = 1;
inline constexpr AudioChannelType kAudioChannelType_51 = 2;
inline constexpr AudioChannelType kAudioChannelType_16Channel = 3;
// Channels carried by each channel type; 0 for a value that is none.
constexpr int32_t GetNumberOfChannels(AudioChannelType t)
{
    switch (t) {
    case kAudioChannelType_Mono: return 1;
    case kAudioChannelType_Stereo: return 2;
    case kAudioChannelType_51: return 6;
    case kAudioChannelType_16Channel: return 16;
    default: return 0;
    }
}

// 1 to 15 name sample layouts; -1 is no type, -2 any type.
using AudioSampleType = int32_t;
inline constexpr AudioSampleType kAudioSampleType_Invalid = -1;
inline constexpr AudioSampleType kAudioSampleType_Any = -2;
inline constexpr AudioSampleType kAudioSampleType_8BitInt = 1;
inline constexpr AudioSampleType kAudioSampleType_8BitTwosInt = 2;
inline constexpr AudioSampleType kAudioSampleType_16BitInt = 3;
inline constexpr AudioSampleType kAudioSampleType_24BitInt = 4;
inline constexpr AudioSampleType kAudioSampleType_32BitInt = 5;
inline constexpr AudioSampleType kAudioSampleType_32BitFloat = 6;
inline constexpr AudioSampleType kAudioSampleType_Compressed = 7;
inline constexpr AudioSampleType kAudioSampleType_Packed = 8;

namespace detail {
using P = qelmediatypes::PixelFormatProperties;
constexpr qelmediatypes::PixelFormatProperties Props(bool yuv, uint32_t depth, bool isFloat, bool bt709)
{
    P p;
    p.Set(P::kColorSpaceShift, P::kColorSpaceWidth, yuv ? 1 : 0)
        .Set(P::kBitDepthShift, P::kBitDepthWidth, depth)
        .Set(P::kStorageShift, P::kStorageWidth, isFloat ? 1 : 0)
        .Set(P::kColorCodingShift, P::kColorCodingWidth, bt709 ? 1 : 0)
        .Set(P::kAlphaShift, P::kAlphaWidth, 1)
        .Set(P::kCompressionShift, P::kCompressionWidth, P::kUncompressed);
    return p;
}
constexpr qelmediatypes::PixelFormat Format(char a, char b, char c, char d, bool yuv, uint32_t depth, bool isFloat,
                                            bool bt709 = false)
{
    return qelmediatypes::PixelFormat(qelmediatypes::MakeFourCC(a, b, c, d), Props(yuv, depth, isFloat, bt709));
}
} // namespace detail

using qelmediatypes::PixelFormat;
inline constexpr PixelFormat kPixelFormat_Invalid{};
inline constexpr PixelFormat kPixelFormat_BGRA_4444_8u = detail::Format('B', 'G', 'R', 'A', false, 1, false);
inline constexpr PixelFormat kPixelFormat_BGRA_4444_16u = detail::Format('B', 'G', 'R', 'a', false, 4, false);
inline constexpr PixelFormat kPixelFormat_BGRA_4444_32f = detail::Format('B', 'G', 'R', 'f', false, 5, true);
inline constexpr PixelFormat kPixelFormat_ARGB_4444_8u = detail::Format('A', 'R', 'G', 'B', false, 1, false);
inline constexpr PixelFormat kPixelFormat_ARGB_4444_16u = detail::Format('A', 'R', 'G', 'b', false, 4, false);
inline constexpr PixelFormat kPixelFormat_ARGB_4444_32f = detail::Format('A', 'R', 'G', 'f', false, 5, true);
inline constexpr PixelFormat kPixelFormat_VUYA_4444_8u = detail::Format('V', 'U', 'Y', 'A', true, 1, false);
inline constexpr PixelFormat kPixelFormat_VUYA_4444_8u_709 = detail::Format('V', 'U', 'Y', '7', true, 1, false, true);
inline constexpr PixelFormat kPixelFormat_VUYA_4444_16u = detail::Format('V', 'U', 'Y', 'a', true, 4, false);
inline constexpr PixelFormat kPixelFormat_VUYA_4444_32f = detail::Format('V', 'U', 'Y', 'f', true, 5, true);
inline constexpr PixelFormat kPixelFormat_VUYA_4444_32f_709 = detail::Format('V', 'U', 'Y', 'F', true, 5, true, true);

// The rectangle that shows a frame of non-square pixels with square ones:
// the width is scaled by the ratio (rounded to the nearest pixel) from the
// left edge; the height stays. Rectangles are any type with left, top,
// right and bottom; an invalid ratio leaves the rectangle as it is.
template <class R>
R AdjustPixelAspectRectToSquarePixelRect(const R& rect, const qelmediatypes::PixelAspectRatio& par)
{
    R out = rect;
    if (!par.IsValid())
        return out;
    const int64_t width = int64_t(rect.right) - int64_t(rect.left);
    const int64_t scaled =
        (width * int64_t(par.GetNumerator()) * 2 + int64_t(par.GetDenominator())) / (2 * int64_t(par.GetDenominator()));
    out.right = decltype(out.right)(int64_t(rect.left) + scaled);
    return out;
}

} // namespace Kvx
