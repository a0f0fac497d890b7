#include "plugloader/SDKConversions.h"

#include <algorithm>

#include "qelcore/Error.h"

#if PLUGLOADER_HAVE_FRAMEKIT
#include "FrameKit/FrameKit.h"
#endif

namespace Zq {

using qelmediatypes::FrameRate;

FrameRate ConvertTDBToFrameRate(const TDB_TimeRecord& record)
{
    const uint32_t scale = record.scale;
    const int32_t size = record.sampleSize;
    if ((scale == 2997 && size == 100) || (scale == 29970 && size == 1000))
        return qelmediatypes::kFrameRate_VideoNTSC;
    if ((scale == 23976 && size == 1000) || (scale == 2997 && size == 125))
        return qelmediatypes::kFrameRate_23976;
    if ((scale == 59940 && size == 1000) || (scale == 5994 && size == 100) || (scale == 2997 && size == 50))
        return qelmediatypes::kFrameRate_VideoNTSC_HD;
    if (scale != 0 && size != 0)
        return FrameRate(double(scale) / double(size));
    return qelmediatypes::kFrameRate_Zero;
}

TDB_TimeRecord ConvertFrameRateToTDB(const FrameRate& rate)
{
    zereviz::config::CheckInputContract(rate != qelmediatypes::kFrameRate_Zero,
                                        "inFrameRate != qelmediatypes::kFrameRate_Zero", "Src/LegacyTime", 40);
    TDB_TimeRecord record{0, 0, 0};
    const double v = rate.GetValue();
    if (v == 0.0)
        return record;
    if (v >= 100.1) {
        record.scale = uint32_t(int64_t(v));
        record.sampleSize = 1;
        return record;
    }
    struct Named {
        FrameRate rate;
        uint32_t scale;
        int32_t sampleSize;
    };
    static const Named kNamed[] = {
        {qelmediatypes::kFrameRate_Video15, 15, 1},         {qelmediatypes::kFrameRate_23976, 24000, 1001},
        {qelmediatypes::kFrameRate_Film24, 24, 1},          {qelmediatypes::kFrameRate_VideoPAL, 25, 1},
        {qelmediatypes::kFrameRate_VideoNTSC, 30000, 1001}, {qelmediatypes::kFrameRate_Video30, 30, 1},
        {qelmediatypes::kFrameRate_VideoPAL_HD, 50, 1},     {qelmediatypes::kFrameRate_VideoNTSC_HD, 60000, 1001},
        {qelmediatypes::kFrameRate_Video60, 60, 1},         {qelmediatypes::kFrameRate_Video100, 100, 1},
    };
    for (const Named& named : kNamed) {
        if (rate == named.rate) {
            record.scale = named.scale;
            record.sampleSize = named.sampleSize;
            return record;
        }
    }
    // Up to three decimals; a fourth digit of 9 is floating-point rounding
    // of the third (29.97 reads as 29.9699...).
    const int64_t i = int64_t(v);
    const double f = v - double(i);
    const int64_t t1 = int64_t(f * 10), t2 = int64_t(f * 100), t3 = int64_t(f * 1000), t4 = int64_t(f * 10000);
    int64_t d1 = t1, d2 = t2 - 10 * t1, d3 = t3 - 10 * t2;
    const int64_t d4 = t4 - 10 * t3;
    if (d4 == 9)
        ++d3;
    if (d3 < 0 || d3 > 9) {
        ++d2;
        d3 = 0;
    }
    if (d2 < 0 || d2 > 9) {
        ++d1;
        d2 = 0;
    }
    if (d3 != 0) {
        record.scale = uint32_t(1000 * i + 100 * d1 + 10 * d2 + d3);
        record.sampleSize = 1000;
    } else if (d2 != 0) {
        record.scale = uint32_t(100 * i + 10 * d1 + d2);
        record.sampleSize = 100;
    } else if (d1 != 0) {
        record.scale = uint32_t(10 * i + d1);
        record.sampleSize = 10;
    } else {
        record.scale = uint32_t(i);
        record.sampleSize = 1;
    }
    return record;
}

Kvx::AudioChannelType SDKToBEAudioChannelType(CwlAudioChannelType type)
{
    switch (type) {
    case kCwlAudioChannelType_Stereo: return Kvx::kAudioChannelType_Stereo;
    case kCwlAudioChannelType_51: return Kvx::kAudioChannelType_51;
    default: return Kvx::kAudioChannelType_Mono;
    }
}

CwlAudioChannelType BEToSDKAudioChannelType(Kvx::AudioChannelType type)
{
    switch (type) {
    case Kvx::kAudioChannelType_Stereo: return kCwlAudioChannelType_Stereo;
    case Kvx::kAudioChannelType_51: return kCwlAudioChannelType_51;
    case Kvx::kAudioChannelType_16Channel: return kCwlAudioChannelType_16Channel;
    default: return kCwlAudioChannelType_Mono;
    }
}

namespace {
// (SDK, media layer) sample type pairs.
constexpr int32_t kSampleTypePairs[][2] = {
    {1, 1},  {2, 2},   {3, 3},   {4, 4},  {5, 5},  {6, 6},  {7, 10},  {8, 11},
    {9, 12}, {10, 13}, {11, 14}, {12, 7}, {13, 8}, {14, 9}, {16, 15},
};
} // namespace

Kvx::AudioSampleType SDKToBEAudioSampleType(CwlAudioSampleType type)
{
    for (const auto& pair : kSampleTypePairs)
        if (pair[0] == type)
            return pair[1];
    return type == kCwlAudioSampleType_Any ? Kvx::kAudioSampleType_Any : Kvx::kAudioSampleType_Invalid;
}

CwlAudioSampleType BEToSDKAudioSampleType(Kvx::AudioSampleType type)
{
    for (const auto& pair : kSampleTypePairs)
        if (pair[1] == type)
            return pair[0];
    return kCwlAudioSampleType_Any;
}

qelmediatypes::FieldType SDKToBEFieldType(int fieldType)
{
    return fieldType >= 0 && fieldType <= 2 ? fieldType : qelmediatypes::kFieldType_Unknown;
}

int BEToSDKFieldType(qelmediatypes::FieldType fieldType)
{
    return fieldType >= 0 && fieldType <= 2 ? fieldType : qelmediatypes::kFieldType_Unknown;
}

int TimeDisplayToSDKTimeFormat(qelmediatypes::TimeDisplay display)
{
    switch (display) {
    case 100:
    case 110: return 0x00020018;
    case 101: return 0x00020019;
    case 102: return 0x0004001E;
    case 103:
    case 104: return 0x0002001E;
    case 105: return 0x00020032;
    case 106: return 0x0004003C;
    case 107:
    case 108: return 0x0002003C;
    case 109: return 0x00010000;
    default: return 0;
    }
}

qelmediatypes::PulldownCadence SDKToQELPulldownCadence(ImporterPulldownCadence cadence)
{
    return cadence >= 1 && cadence <= 10 ? cadence : 0;
}

ImporterPulldownCadence QELToSDKPulldownCadence(qelmediatypes::PulldownCadence cadence)
{
    return cadence >= 1 && cadence <= 10 ? cadence : 0;
}

void GuidToPluginID(zereviz::utility::Guid guid, cwlPluginID* id)
{
    if (!id)
        return;
    static constexpr char kDigits[] = "0123456789abcdef";
    char* out = id->id;
    auto hex = [&out](uint64_t value, int digits) {
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            *out++ = kDigits[(value >> shift) & 0xF];
    };
    hex(guid.data1, 8);
    *out++ = '-';
    hex(guid.data2, 4);
    *out++ = '-';
    hex(guid.data3, 4);
    *out++ = '-';
    hex(guid.data4[0], 2);
    hex(guid.data4[1], 2);
    *out++ = '-';
    for (int i = 2; i < 8; ++i)
        hex(guid.data4[size_t(i)], 2);
    *out = '\0';
}

CwlAlphaType BEToSDKAlphaType(qelmediatypes::AlphaChannel alpha, QDR::ParamColor<unsigned long> matte)
{
    switch (alpha) {
    case qelmediatypes::kAlphaChannel_None: return 5;
    case qelmediatypes::kAlphaChannel_Straight: return 1;
    case qelmediatypes::kAlphaChannel_Premultiplied: {
        // Only the three colour components count, not the alpha.
        auto byte = [](unsigned long c) { return c & 0xFF; };
        if (byte(matte.red) == 255 && byte(matte.green) == 255 && byte(matte.blue) == 255)
            return 3;
        if (byte(matte.red) == 0 && byte(matte.green) == 0 && byte(matte.blue) == 0)
            return 2;
        return 4;
    }
    case qelmediatypes::kAlphaChannel_Ignore: return 7;
    default: return 0;
    }
}

int ConvertAndValidateForRenderSDKToBEQuality(CwlRenderQuality quality, qelmediatypes::RenderQuality& out)
{
    if (quality < 0 || quality > 4)
        return kSDKResult_BadArgument;
    out = quality + 1;
    return kSDKResult_Success;
}

int ConvertAndValidateForRenderSDKRectToQDRRect(const CwlRect* rect, QDR::ParamRect<CRect>& out)
{
    if (!rect)
        return kSDKResult_BadArgument;
    out = QDR::ParamRect<CRect>(rect->left, rect->top, rect->right, rect->bottom);
    const int64_t width = int64_t(rect->right) - rect->left;
    const int64_t height = int64_t(rect->bottom) - rect->top;
    if (width <= 0 || width > 10240 || height <= 0 || height > 8192)
        return kSDKResult_BadArgument;
    return kSDKResult_Success;
}

namespace detail {

int ConvertSDKToBEPixelFormatList(const CwlPixelFormat* formats, int count,
                                  std::vector<qelmediatypes::PixelFormat>& out,
                                  const std::function<qelmediatypes::PixelFormat(CwlPixelFormat)>& convert)
{
    if (count >= 50)
        return kSDKResult_BadArgument;
    if (count > 0 && !formats)
        return kSDKResult_BadArgument;
    for (int i = 0; i < count; ++i) {
        qelmediatypes::PixelFormat format = convert(formats[i]);
        if (format.GetValue() == Kvx::kPixelFormat_Invalid.GetValue())
            return kSDKResult_BadPixelFormat;
        out.push_back(format);
    }
    return out.empty() ? kSDKResult_BadPixelFormat : kSDKResult_Success;
}

int ConvertBEToSDKPixelFormatList(const std::vector<qelmediatypes::PixelFormat>& formats, CwlPixelFormat* out,
                                  int* ioCount,
                                  const std::function<CwlPixelFormat(const qelmediatypes::PixelFormat&)>& convert)
{
    if (!ioCount || (*ioCount > 0 && !out))
        return kSDKResult_BadArgument;
    const int n = int(std::min<int64_t>(int64_t(formats.size()), std::max(*ioCount, 0)));
    *ioCount = n;
    for (int i = 0; i < n; ++i) {
        CwlPixelFormat format = convert(formats[size_t(i)]);
        if (format == kCwlPixelFormat_Bad)
            return kSDKResult_BadPixelFormat;
        out[i] = format;
    }
    return kSDKResult_Success;
}

} // namespace detail

#if PLUGLOADER_HAVE_FRAMEKIT
int ConvertAndValidateForRenderSDKToBEPixelFormatList(const CwlPixelFormat* formats, int count,
                                                      std::vector<qelmediatypes::PixelFormat>& out)
{
    return detail::ConvertSDKToBEPixelFormatList(formats, count, out,
                                                 [](CwlPixelFormat f) { return FK::SDKToBEPixelFormat(f); });
}

int ConvertAndValidateForRenderBEToSDKPixelFormatList(const std::vector<qelmediatypes::PixelFormat>& formats,
                                                      CwlPixelFormat* out, int* ioCount)
{
    return detail::ConvertBEToSDKPixelFormatList(
        formats, out, ioCount, [](const qelmediatypes::PixelFormat& f) { return FK::BEToSDKPixelFormat(f); });
}
#endif

} // namespace Zq
