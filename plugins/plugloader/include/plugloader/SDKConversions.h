// Translations between the plug-in interfaces' numeric codes and the media
// layer's values, and the legacy time record. Every function is pure.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Kvx/MediaTypes.h"
#include "QDR/Params.h"
#include "qelcore/Guid.h"
#include "qelmediatypes/FrameRate.h"
#include "qelmediatypes/MediaTypes.h"
#include "sdk/LegacyTime.h"
#include "sdk/SDKValueCodes.h"

namespace Zq {

// Result codes of the validating conversions.
inline constexpr int32_t kSDKResult_Success = 0;
inline constexpr int32_t kSDKResult_BadArgument = int32_t(0x80000001);
inline constexpr int32_t kSDKResult_BadPixelFormat = int32_t(0x80010000);

qelmediatypes::FrameRate ConvertTDBToFrameRate(const TDB_TimeRecord& record);
// The zero rate is an input contract violation.
TDB_TimeRecord ConvertFrameRateToTDB(const qelmediatypes::FrameRate& rate);

Kvx::AudioChannelType SDKToBEAudioChannelType(CwlAudioChannelType type);
CwlAudioChannelType BEToSDKAudioChannelType(Kvx::AudioChannelType type);
Kvx::AudioSampleType SDKToBEAudioSampleType(CwlAudioSampleType type);
CwlAudioSampleType BEToSDKAudioSampleType(Kvx::AudioSampleType type);
qelmediatypes::FieldType SDKToBEFieldType(int fieldType);
int BEToSDKFieldType(qelmediatypes::FieldType fieldType);
int TimeDisplayToSDKTimeFormat(qelmediatypes::TimeDisplay display);
qelmediatypes::PulldownCadence SDKToQELPulldownCadence(ImporterPulldownCadence cadence);
ImporterPulldownCadence QELToSDKPulldownCadence(qelmediatypes::PulldownCadence cadence);
// Lower-case "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" and a zero byte.
void GuidToPluginID(zereviz::utility::Guid guid, cwlPluginID* id);
CwlAlphaType BEToSDKAlphaType(qelmediatypes::AlphaChannel alpha, QDR::ParamColor<unsigned long> matte);

int ConvertAndValidateForRenderSDKToBEQuality(CwlRenderQuality quality, qelmediatypes::RenderQuality& out);
// Copies the edges in every case; refuses a width outside 1..10240 or a
// height outside 1..8192.
int ConvertAndValidateForRenderSDKRectToQDRRect(const CwlRect* rect, QDR::ParamRect<CRect>& out);
int ConvertAndValidateForRenderSDKToBEPixelFormatList(const CwlPixelFormat* formats, int count,
                                                      std::vector<qelmediatypes::PixelFormat>& out);
int ConvertAndValidateForRenderBEToSDKPixelFormatList(const std::vector<qelmediatypes::PixelFormat>& formats,
                                                      CwlPixelFormat* out, int* ioCount);

namespace detail {
// The list rules over any single-format conversion (the frame library's in
// the exported functions).
int ConvertSDKToBEPixelFormatList(const CwlPixelFormat* formats, int count,
                                  std::vector<qelmediatypes::PixelFormat>& out,
                                  const std::function<qelmediatypes::PixelFormat(CwlPixelFormat)>& convert);
int ConvertBEToSDKPixelFormatList(const std::vector<qelmediatypes::PixelFormat>& formats, CwlPixelFormat* out,
                                  int* ioCount,
                                  const std::function<CwlPixelFormat(const qelmediatypes::PixelFormat&)>& convert);
} // namespace detail

} // namespace Zq
