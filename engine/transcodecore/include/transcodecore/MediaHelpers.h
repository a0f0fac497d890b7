// The engine's exported helper functions: sources into media information,
// master clips and sequences; footage interpretation, the drop-frame test
// and frame rounding; result texts; sequence summaries; output file names;
// the legacy preset header.
#pragma once

#include <map>
#include <vector>

#include "BE/Sequence.h"
#include "transcodecore/EngineConstants.h"
#include "qelmediatypes/FrameRate.h"
#include "qelmediatypes/MediaTypes.h"
#include "qelmediatypes/PixelAspectRatio.h"

namespace IngestHost {
struct ImportFailureDetail;
}

namespace TranscodeCore {

class FootageOverrideSettings;

// Results made here (the outside calls' results pass through unchanged).
inline constexpr QDR::Result kResultOperationFailed = int32_t(0xA00F0001); // nothing made
inline constexpr QDR::Result kResultNoContent = int32_t(0xA014006A);       // no stream has content

using PropertyTextMap = std::map<zereviz::UTF16String, zereviz::UTF16String>;

// The tokenizer of synthetic names: tokens between delimiters; with
// `skipEmpty`, runs of delimiters count as one.
class NextToken {
public:
    NextToken(zereviz::UTF16String source, zereviz::UTF16String delimiters, bool skipEmpty = true);
    // The next token; empty once the position has passed the end.
    zereviz::UTF16String operator()();
    bool AtEnd() const { return mPosition == kNone; }

private:
    static constexpr size_t kNone = size_t(-1);
    zereviz::UTF16String mSource, mDelimiters;
    size_t mPosition = 0;
    bool mSkipEmpty;
};

// ---- sources, clips and sequences ------------------------------------------------
TRANSCODECORE_EXPORT bool IsSyntheticFileName(const zereviz::UTF16String& name);
TRANSCODECORE_EXPORT QDR::Result CreateMediaInfoFromPath(const zereviz::UTF16String& name, Kvx::BinaryData& outXMP,
                                                         PropertyTextMap& outProperties,
                                                         BE::Deprecated::IMediaInfoRef& outInfo);
TRANSCODECORE_EXPORT QDR::Result ReadXMPDataFromFilePath(const zereviz::UTF16String& path, Kvx::BinaryData& outXMP);
TRANSCODECORE_EXPORT QDR::Result CreateMasterClipFromMediaInfo(const BE::Deprecated::IMediaInfoRef& info,
                                                               const Kvx::BinaryData& xmp, BE::IMasterClipRef& outClip);
TRANSCODECORE_EXPORT QDR::Result CreateMasterClipFromFilePath(const zereviz::UTF16String& path,
                                                              BE::IMasterClipRef& outClip);
TRANSCODECORE_EXPORT QDR::Result
CreateSequenceFromMediaInfo(const BE::Deprecated::IMediaInfoRef& info, const Kvx::BinaryData& xmp,
                            BE::ISequenceRef& outSequence, BE::IMasterClipRef& outClip,
                            const QDR::InterfaceRef<FootageOverrideSettings>& overrides,
                            qelmediatypes::FieldType fieldType);
TRANSCODECORE_EXPORT QDR::Result CreateSequenceFromMediaInfo(const BE::Deprecated::IMediaInfoRef& info,
                                                             const Kvx::BinaryData& xmp, BE::ISequenceRef& outSequence);
TRANSCODECORE_EXPORT BE::ISequenceRef CreateProxySequenceForMasterClip(const BE::IMasterClipRef& clip,
                                                                       qelmediatypes::FieldType fieldType);
TRANSCODECORE_EXPORT QDR::Result AddMasterClipToSequence(const BE::IMasterClipRef& clip,
                                                         const BE::ISequenceRef& sequence);
TRANSCODECORE_EXPORT bool SequenceHasVideo(const BE::ISequenceRef& sequence);
TRANSCODECORE_EXPORT bool SequenceHasAudio(const BE::ISequenceRef& sequence);

// ---- footage interpretation, drop frame, rounding ---------------------------------
TRANSCODECORE_EXPORT QDR::Result SetInterpretFootageSettings(const BE::IMasterClipRef& clip, bool overrideFrameRate,
                                                             qelmediatypes::FrameRate frameRate,
                                                             bool overridePixelAspect,
                                                             qelmediatypes::PixelAspectRatio pixelAspect,
                                                             bool overrideFieldType, qelmediatypes::FieldType fieldType,
                                                             bool ignoreAlpha, bool invertAlpha, bool removePulldown);
TRANSCODECORE_EXPORT bool IsDropFrame(const BE::IMasterClipRef& clip);
// Halves away from zero; a rate of zero ticks per frame gives the time back.
TRANSCODECORE_EXPORT qelmediatypes::TickTime RoundTimeToFrame(const qelmediatypes::TickTime& time,
                                                              const qelmediatypes::FrameRate& rate);

// ---- result texts -------------------------------------------------------------------
TRANSCODECORE_EXPORT zereviz::UTF16String GetImporterErrorStringForResult(int32_t code);
TRANSCODECORE_EXPORT void ExportResultToErrorString(const int32_t& code, zereviz::UTF16String& outText);
// A refused source's text from what is at its path where that says more
// than the importer's result: missing, unreadable, empty, of a type no
// importer lists (with the types that are), or damaged where the result
// speaks of permissions; otherwise the result's text.
// Then, when the importer told where the file is damaged or what it holds
// that it does not take (IngestHost::LastImportFailure, for this result),
// that as a sentence of its own.
TRANSCODECORE_EXPORT zereviz::UTF16String ImportFailureText(int32_t code, const zereviz::UTF16String& path);
// The sentence of an importer's detail ("The damage is at frame 3."), or
// nothing when it has none.
TRANSCODECORE_EXPORT zereviz::UTF16String ImportFailureDetailText(const ::IngestHost::ImportFailureDetail& detail);
// A failed export's text where more is known than its result: one of its
// output files failed to be created or written for a known cause (a full
// disk and a refused write are told apart whatever the writer answered, and
// the file is named), or a frame render failed (the result's text, then the
// failing step and its source file). False (and no text) when neither.
TRANSCODECORE_EXPORT bool ExportFailureText(int32_t code, const std::vector<zereviz::UTF16String>& outputs,
                                            zereviz::UTF16String& outText);

// ---- summaries ---------------------------------------------------------------------------
TRANSCODECORE_EXPORT zereviz::UTF16String FieldTypeToString(qelmediatypes::FieldType fieldType);
TRANSCODECORE_EXPORT zereviz::UTF16String ChannelTypeToString(Kvx::AudioChannelType channelType);
TRANSCODECORE_EXPORT void GetSequenceSummary(const BE::ISequenceRef& sequence, qelmediatypes::TimeDisplay display,
                                             zereviz::UTF16String& videoSummary, zereviz::UTF16String& audioSummary,
                                             bool brief);

// ---- output file names ------------------------------------------------------------------
TRANSCODECORE_EXPORT std::vector<zereviz::UTF16String>
GetOutputFilesFromBaseNameAndExtensions(const zereviz::UTF16String& baseName,
                                        const std::vector<zereviz::UTF16String>& extensions);
TRANSCODECORE_EXPORT bool AnyFilePresentOnDisk(const std::vector<zereviz::UTF16String>& paths,
                                               std::vector<zereviz::UTF16String>& present);

// ---- legacy preset header -----------------------------------------------------------------
struct LegacyPresetHeader {
    zereviz::UTF16String mWriterFormatName;
    zereviz::UTF16String mName;
    zereviz::UTF16String mComments;
};
// True when a tag holding "Header" was found; the record is set only then.
TRANSCODECORE_EXPORT bool ReadLegacyPresetHeader(LegacyPresetHeader& outHeader, const zereviz::UTF16String& path);

} // namespace TranscodeCore
