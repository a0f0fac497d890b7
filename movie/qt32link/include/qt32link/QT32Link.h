// The movie-framework link client: the process-wide client through which
// other libraries call the movie server, and the server manager that finds
// or starts the server and holds the session to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "QDR/InterfaceRef.h"
#include "QDR/QDRUnknown.h"
#include "qt32link/QT32ServiceRecords.h"

namespace QT32Link {

// The server cannot be reached.
inline constexpr QDR::Result kResultServerUnreachable = int32_t(0xA00F0001);
// The server accepted a request but did not answer within the wait limit.
inline constexpr int32_t kResultWaitTimedOut = int32_t(0xA00F0102);

// The connection to the movie server.
class IQT32ServiceManager : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID{0x9A537625, 0x0E93, 0x4601, {0xA1, 0x09, 0xB0, 0x57, 0x52, 0xBA, 0x88, 0x44}};
    static constexpr QDR::IID kExtraIID{0x03C8CE3B, 0x8FCD, 0x49C1, {0x8D, 0xBC, 0x3D, 0xCC, 0x54, 0xEB, 0x9C, 0x20}};

    // 0 when a session and an RPC client exist on return, else
    // kResultServerUnreachable. Every call counts, failed or not.
    virtual QDR::Result Connect() = 0;
    // The call that brings the count to 0 tears the connection down.
    virtual void Disconnect() = 0;
    virtual QDR::InterfaceRef<QDR::QDRUnknown> GetRef() = 0;
};

// Completions of the client's asynchronous operations.
using VideoCodecDialogCallback = std::function<void(const QT32Service::QT32VideoCodecDialogData&)>;
using FrameReceivedCallback = std::function<void(QT32Service::ExportFrameReceivedData)>;
using AudioReceivedCallback = std::function<void(QT32Service::ExportAudioDataReceived)>;
using ExportCompletedCallback = std::function<void(QT32Service::ExportCompletedData)>;
using ProgressPulseCallback = std::function<void(int32_t result, uint32_t value)>;
using OpenMovieCallback = std::function<void(const QT32Service::OpenMovieFromFileResult&)>;
using TrimMovieCallback = std::function<void(int32_t result)>;
using MovieFrameCallback = std::function<void(QDR::InterfaceRef<QDR::QDRUnknown> frame, int32_t result)>;
using MovieAudioCallback = std::function<void(int32_t count, const float* samples)>;

// The client. Operations in their order in the interface.
class IQT32Link : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID{0x85A3E3F7, 0xE890, 0x4049, {0x82, 0x74, 0xFF, 0xB5, 0x61, 0x7A, 0xD9, 0xED}};
    static constexpr QDR::IID kExtraIID{0xC0C98739, 0x9E66, 0x40EA, {0x8E, 0xDC, 0x3F, 0x52, 0x97, 0x0D, 0x17, 0x4D}};

    using Guid = zereviz::utility::Guid;

    virtual bool IsQuicktimePresent() = 0;
    virtual void GetQuicktimeExportVideoCodecs(std::vector<QT32Service::QT32VideoCodecData>& codecs) = 0;
    virtual void GetQuicktimeExportAudioCodecs(std::vector<QT32Service::QT32AudioCodecData>& codecs) = 0;
    virtual void GetQuicktimeCodecName(int32_t code, zereviz::UTF16String& name) = 0;
    virtual void DisplayVideoCodecPrefsDialog(const QT32Service::QT32VideoCodecDialogData& data,
                                              VideoCodecDialogCallback completion) = 0;
    virtual void ConvertQTAtomContainerSettingsToCodecSettings(QT32Service::QT32ConvertCodecSettingsData& settings) = 0;
    virtual void SetQTFlushIterval(int32_t interval) = 0;
    virtual void BringVideoCodecDialogToForeground() = 0;
    virtual int32_t StartExport(const Guid& exporterID, const QT32Service::StartExportData& settings) = 0;
    virtual void CompressAndWriteFrame(const Guid& exporterID, const Guid& frameID, uint32_t frameNumber,
                                       uint32_t value, bool flag, FrameReceivedCallback completion) = 0;
    virtual void CompressAndWriteAudio(const Guid& exporterID, const Guid& audioID, uint64_t startingSample,
                                       uint64_t sampleCount, AudioReceivedCallback completion) = 0;
    virtual void ExportServerProgressPulse(const Guid& exporterID, ProgressPulseCallback completion) = 0;
    virtual void ExportServerShouldCancel(const Guid& exporterID) = 0;
    virtual void ExportCompleted(const Guid& exporterID, int32_t value, ExportCompletedCallback completion) = 0;
    virtual bool OpenMovieFromFile(const zereviz::UTF16String& path, bool flag1, bool flag2, bool flag3,
                                   OpenMovieCallback completion) = 0;
    virtual void CloseMovie(const Guid& movie) = 0;
    virtual void QuietMovie(const Guid& movie) = 0;
    virtual void UnquietMovie(const Guid& movie) = 0;
    virtual bool GetMovieVideo(const Guid& movie, int32_t a, qelmediatypes::PixelFormat format, int32_t b, int32_t c,
                               MovieFrameCallback completion, const Guid& request) = 0;
    virtual bool CancelMovieVideo(const Guid& movie, const Guid& request) = 0;
    virtual bool GetMovieAudio(const Guid& movie, MovieAudioCallback completion) = 0;
    virtual void RestartMovieAudio(const Guid& movie) = 0;
    virtual bool TrimMovie(const QT32Service::TrimMovieParams& params, TrimMovieCallback completion) = 0;
    virtual void GetQTVOutComponents(std::vector<QT32Service::QTVOutComponent>& components) = 0;
    virtual void QTVOutBeginUsingComponent(QT32Service::QTVOutUseComponentData& use) = 0;
    virtual void QTVOutGetActiveDisplayModeData(QT32Service::QTVGetActiveDisplayModeData& mode) = 0;
    virtual void QTVOutBeginBlitting(QDR::InterfaceRef<QDR::QDRUnknown> frame,
                                     QT32Service::QTVOutOperationResult& result) = 0;
    virtual void QTVOutBlitFrame(QDR::InterfaceRef<QDR::QDRUnknown> frame,
                                 QT32Service::QTVOutOperationResult& result) = 0;
    virtual void QTVOutEndBlitting(QT32Service::QTVOutOperationResult& result) = 0;
    virtual void QTVOutEndUsingComponent(QT32Service::QTVOutOperationResult& result) = 0;
    virtual void QTGetImportableFileExtensions(std::vector<QT32Service::QTImportableFileExtensionItem>& items) = 0;
    virtual QDR::InterfaceRef<QDR::QDRUnknown> GetRef() = 0;
};

// One movie open in the server, read through the client. Every request
// carries the movie's identifier; the movie is closed when the last
// reference goes.
class IQT32Importer : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID{0x8AEAEF25, 0x2F6B, 0x4E16, {0xA4, 0xD4, 0x8B, 0x97, 0x10, 0x9A, 0xB9, 0x05}};

    virtual void QuietMovie() = 0;
    virtual void UnquietMovie() = 0;
    virtual const QT32Service::MovieVideoProperties& GetVideoProperties() = 0;
    virtual const QT32Service::MovieAudioProperties& GetAudioProperties() = 0;
    virtual const QT32Service::MovieTimecodeProperties& GetTimecodeProperties() = 0;
    // Waits for the frame: 0 and the frame, -1 when nothing could be sent,
    // kResultWaitTimedOut (the request cancelled) when none came within the
    // wait limit, or the failure or refusal value with an empty frame.
    virtual int32_t GetFrame(int32_t a, qelmediatypes::PixelFormat format, int32_t b, int32_t c,
                             QDR::InterfaceRef<QDR::QDRUnknown>& frame) = 0;
    virtual bool GetFrameAsync(int32_t a, qelmediatypes::PixelFormat format, int32_t b, int32_t c,
                               MovieFrameCallback completion, const zereviz::utility::Guid& request) = 0;
    virtual bool CancelFrame(const zereviz::utility::Guid& request) = 0;
    // Waits for the next block: the vector holds its samples, or stays as
    // it was when none came.
    virtual void GetAudio(std::vector<float>& samples) = 0;
    virtual void RestartAudio() = 0;
    virtual zereviz::utility::Guid GetMovieIdentifier() = 0;
    virtual QDR::InterfaceRef<QDR::QDRUnknown> GetRef() = 0;
};

// Opens the movie in the server and waits: 0 with an importer; 5 when the
// request could not be sent or failed; kResultWaitTimedOut when no answer
// came within the wait limit; otherwise the server's importer result. `importer` is emptied first and set only on
// success.
int32_t ImportFile(const zereviz::UTF16String& path, bool flag1, bool flag2, bool flag3,
                   QDR::InterfaceRef<IQT32Importer>& importer);
// Copies a range of a movie into a new file and waits: the server's result,
// 13 when the request could not be sent, 5 when it failed,
// kResultWaitTimedOut when no answer came within the trim's wait limit.
int32_t TrimFile(const QT32Service::TrimMovieParams& params);

// How long a call that waits for the server (a frame, an audio block, an
// open, a synchronous or start-up request) waits before it gives up: ten
// minutes unless set; a trim waits six times as long. A frame, open or trim
// that gives up answers kResultWaitTimedOut; an audio block leaves the
// vector as it was and a synchronous request keeps its default.
void SetServerWaitLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds ServerWaitLimit();

// A new reference to the process-wide client, constructing it (connecting
// and running its start-up requests) when none exists.
QDR::InterfaceRef<IQT32Link> Create();
// A new reference to the process-wide server manager; does not connect.
QDR::InterfaceRef<IQT32ServiceManager> CreateServerManagerInstance();

} // namespace QT32Link
