// The standard exporter parameters: frame size, rate, fields, aspect,
// quality, codec, audio rate, channels and sample type, built, named and
// read for a plug-in through the private standard-parameter suite.
#pragma once

#include <cstdint>

#include "qelcore/String.h"
#include "qelmediatypes/FrameRate.h"
#include "sdk/ExportSuites.h"

namespace Zq::StdParams {

// Parameter sets of AddStandardParams.
inline constexpr uint32_t kSetVideo = 0;
inline constexpr uint32_t kSetAudio = 1;
inline constexpr uint32_t kSetStill = 2;

// The suite table, as registered.
const exPrivateStandardParamSuite1* GetStandardParamSuite();
// Registers "Cutwell Export Private Standard Param Suite" version 1; the
// registry's answer.
int RegisterStandardParamSuite();

// A frame rate as the choices and the summary print it: whole rates with
// no decimals, 23.976 with three, others with two less trailing zeros.
zereviz::UTF16String FrameRateName(const qelmediatypes::FrameRate& rate);

} // namespace Zq::StdParams
