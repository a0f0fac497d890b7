// The engine's XMP helper functions: capability flags and export options,
// template folders, start timecode, whole-packet read, inject and merge,
// internal properties, cue points as XMP markers, markers from XMP and
// trimming. Packets are serialised XMP in a Kvx::BinaryData; every function
// parses into a fresh object and replaces the caller's blob only once its
// work and the serialisation have succeeded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BE/Sequence.h"
#include "Kvx/BinaryData.h"
#include "Kvx/MediaTypes.h"
#include "qelcore/FileSupport.h"
#include "qelcore/Flags.h"
#include "qelmediatypes/MediaTypes.h"
#include "transcodecore/CuePoint.h"
#include "writerhost/ExporterModule.h"

namespace TranscodeCore {

using XMPFlags = zereviz::utility::Flags<unsigned long>;

// XMP export option bits.
inline constexpr unsigned long kXMPExportSidecar = 1;
inline constexpr unsigned long kXMPExportEmbed = 2;
inline constexpr unsigned long kXMPExportDropHistory = 4;
inline constexpr unsigned long kXMPExportKeepMarkers = 8;

// XMP capability bits of an exporter.
inline constexpr unsigned long kXMPFlagSidecarOnly = 1;
inline constexpr unsigned long kXMPFlagNotSupported = 2;
inline constexpr unsigned long kXMPFlagSidecarForMP4Only = 4;
inline constexpr unsigned long kXMPFlagUseLastOutputFile = 8;

// ---- utilities ---------------------------------------------------------------------------------------
TRANSCODECORE_EXPORT zereviz::UTF16String GetTimecodeFormatForDisplayMode(qelmediatypes::TimeDisplay mode);
TRANSCODECORE_EXPORT qelmediatypes::TimeDisplay GetDisplayModeForTimecodeFormat(const zereviz::UTF16String& format);
TRANSCODECORE_EXPORT zereviz::UTF16String ConvertFieldOrderToString(uint32_t fieldOrder);
TRANSCODECORE_EXPORT zereviz::UTF16String ConvertSampleSizeToString(Kvx::AudioSampleType sampleType);
TRANSCODECORE_EXPORT zereviz::UTF16String ConvertChannelToString(Kvx::AudioChannelType channelType);
TRANSCODECORE_EXPORT bool IsValidCuePointTransferSetting(const zereviz::UTF16String& outputPath,
                                                         const QDR::InterfaceRef<Zq::IExporterModule>& module);

// ---- capability flags, export options, template folders --------------------------------------------------
TRANSCODECORE_EXPORT XMPFlags GetXMPFlags(QDR::InterfaceRef<Zq::IExporterModule> module);
TRANSCODECORE_EXPORT XMPFlags GetDefaultXMPExportOptions();
TRANSCODECORE_EXPORT zereviz::filesupport::Dir GetTemplateFolderDir(bool exportTemplates);

// ---- start timecode -------------------------------------------------------------------------------------
// True unless the packet is empty or the time came from the alternative
// timecode.
TRANSCODECORE_EXPORT bool GetStartTimeCode(Kvx::BinaryData& packet, qelmediatypes::TickTime& time);
TRANSCODECORE_EXPORT void SetStartTimeCode(Kvx::BinaryData& packet, qelmediatypes::TickTime time,
                                           qelmediatypes::TimeDisplay mode);

// ---- whole packets ----------------------------------------------------------------------------------------
TRANSCODECORE_EXPORT void ReadXMPData(const zereviz::UTF16String& path, Kvx::BinaryData& packet);
TRANSCODECORE_EXPORT void InjectSrcXMP(Kvx::BinaryData& source, Kvx::BinaryData& target);
// `from` and `result` may be the same blob.
TRANSCODECORE_EXPORT void MergeXMPData(Kvx::BinaryData& from, Kvx::BinaryData& into, Kvx::BinaryData& result);

// ---- internal properties -----------------------------------------------------------------------------------
struct InternalXMPProperties {
    TRANSCODECORE_EXPORT InternalXMPProperties();

    int32_t mWidth;
    int32_t mHeight;
    qelmediatypes::FrameRate mFrameRate;
    qelmediatypes::PixelAspectRatio mPixelAspectRatio;
    uint32_t mFieldOrder;
    double mAudioSampleRate;
    Kvx::AudioSampleType mAudioSampleType;
    Kvx::AudioChannelType mAudioChannelType;
    uint32_t mOutputValue; // carried from the exporter's output settings; not written
    zereviz::UTF16String mFormat;
    bool mHasVideo;
    bool mHasAudio;
    qelmediatypes::TickTime mStartTime;
};

TRANSCODECORE_EXPORT void PropagateInternalPropertiesToXMP(Kvx::BinaryData& packet, bool valid,
                                                           InternalXMPProperties& properties);

// ---- cue points as XMP markers -------------------------------------------------------------------------------
TRANSCODECORE_EXPORT void SetCuePoints(std::vector<CuePoint>& cuePoints, Kvx::BinaryData& packet);
TRANSCODECORE_EXPORT std::vector<CuePoint> GetCuePoints(Kvx::BinaryData& packet);
TRANSCODECORE_EXPORT bool TransferCuePoints(Kvx::BinaryData& from, Kvx::BinaryData& to);

// ---- markers from XMP and trimming ---------------------------------------------------------------------------
TRANSCODECORE_EXPORT void SetMarkersFromXMP(Kvx::BinaryData& packet, qelmediatypes::TickTime start,
                                            qelmediatypes::TickTime end,
                                            const QDR::InterfaceRef<BE::ISequence>& sequence, bool dropPantry);
TRANSCODECORE_EXPORT void TrimXMP(Kvx::BinaryData& packet, Kvx::BinaryData& sourcePacket, qelmediatypes::TickTime start,
                                  qelmediatypes::TickTime end);

} // namespace TranscodeCore
