// Writes one video frame to a TIFF file through a one-frame export: the
// frame becomes a bitmap source, the source a sequence, and the exporter for
// file type 'TIFF' (class '????') writes it. No exporter of the system
// writes 'TIFF', so without a plug-in that does the answer is 0xA00F0001.
#pragma once

#include "FrameKit/VideoFrame.h"
#include "Kvx/ExporterParam.h"
#include "transcodecore/EngineConstants.h"

namespace TranscodeCore {

inline constexpr QDR::Result kResultSaveFrameFailed = int32_t(0xA00F0001);
inline constexpr QDR::Result kResultParamNotFound = int32_t(0xA01400C8);

// 0 once the exporter reported the file written, 0xA00F0001 for every
// failure. Missing interfaces after the sequence exists raise
// QDR::NullInterfaceException.
TRANSCODECORE_EXPORT int SaveFrameKit(const QDR::InterfaceRef<Kvx::IFrameKit>& frame, const zereviz::UTF16String& path);

// Find the parameter in the container or its sub-groups and set it: 0, or
// 0xA01400C8 when there is no such parameter.
TRANSCODECORE_EXPORT QDR::Result SetInt32Param(const QDR::InterfaceRef<Kvx::IExporterParamContainer>& container,
                                               const zereviz::UTF16String& identifier, int32_t value);
TRANSCODECORE_EXPORT QDR::Result SetBoolParam(const QDR::InterfaceRef<Kvx::IExporterParamContainer>& container,
                                              const zereviz::UTF16String& identifier, bool value);
TRANSCODECORE_EXPORT QDR::Result SetPointParam(const QDR::InterfaceRef<Kvx::IExporterParamContainer>& container,
                                               const zereviz::UTF16String& identifier, int32_t x, int32_t y);

} // namespace TranscodeCore
