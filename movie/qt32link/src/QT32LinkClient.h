// The process-wide client: connects through the manager, runs the start-up
// requests and turns every operation into one remote call.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <vector>

#include "ProcessCoordination/BinaryData.h"
#include "QDR/CriticalSection.h"
#include "QT32ServiceManager.h"
#include "qt32link/ManualResetEvent.h"
#include "qt32link/QT32DataStructuresJSONSupport.h"
#include "qt32link/QT32Link.h"

namespace QT32Link {

// 0 unknown, 1 present, 2 absent; only the "IsQuicktimePresent" reply writes it.
extern std::atomic<uint32_t> sQuickTimePresence;

// The export requests in flight, one entry per key; the first registration
// under a key wins. Completions run under the lock, which is re-entrant, so
// a completion may file the next request.
class ExportRequestRegistry {
public:
    void RegisterFrame(const Guid& exporterID, const Guid& frameID, uint32_t frameNumber,
                       FrameReceivedCallback completion);
    void FrameReceived(const ExportFrameReceivedData& report);
    void RegisterAudio(const Guid& exporterID, const Guid& audioID, AudioReceivedCallback completion);
    void AudioReceived(const ExportAudioDataReceived& report);
    void RegisterCompletion(const Guid& exporterID, ExportCompletedCallback completion);
    void CompletionReceived(const ExportCompletedData& report);

private:
    struct PendingFrame {
        Guid exporterID;
        uint32_t frameNumber = 0;
        FrameReceivedCallback completion;
    };
    struct PendingAudio {
        Guid exporterID;
        AudioReceivedCallback completion;
    };
    QDR::CriticalSection mRegistryLock;
    std::map<Guid, PendingFrame> mPendingFrames;
    std::map<Guid, PendingAudio> mPendingAudio;
    std::map<Guid, ExportCompletedCallback> mPendingCompletions;
};

class QT32LinkClient final : public IQT32Link {
public:
    QT32LinkClient();
    ~QT32LinkClient() override;

    uint32_t AddRef() override;
    uint32_t Release() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;

    bool IsQuicktimePresent() override;
    void GetQuicktimeExportVideoCodecs(std::vector<QT32VideoCodecData>& codecs) override;
    void GetQuicktimeExportAudioCodecs(std::vector<QT32AudioCodecData>& codecs) override;
    void GetQuicktimeCodecName(int32_t code, UTF16String& name) override;
    void DisplayVideoCodecPrefsDialog(const QT32VideoCodecDialogData& data,
                                      VideoCodecDialogCallback completion) override;
    void ConvertQTAtomContainerSettingsToCodecSettings(QT32ConvertCodecSettingsData& settings) override;
    void SetQTFlushIterval(int32_t interval) override;
    void BringVideoCodecDialogToForeground() override;
    int32_t StartExport(const Guid& exporterID, const StartExportData& settings) override;
    void CompressAndWriteFrame(const Guid& exporterID, const Guid& frameID, uint32_t frameNumber, uint32_t value,
                               bool flag, FrameReceivedCallback completion) override;
    void CompressAndWriteAudio(const Guid& exporterID, const Guid& audioID, uint64_t startingSample,
                               uint64_t sampleCount, AudioReceivedCallback completion) override;
    void ExportServerProgressPulse(const Guid& exporterID, ProgressPulseCallback completion) override;
    void ExportServerShouldCancel(const Guid& exporterID) override;
    void ExportCompleted(const Guid& exporterID, int32_t value, ExportCompletedCallback completion) override;
    bool OpenMovieFromFile(const UTF16String& path, bool flag1, bool flag2, bool flag3,
                           OpenMovieCallback completion) override;
    void CloseMovie(const Guid& movie) override;
    void QuietMovie(const Guid& movie) override;
    void UnquietMovie(const Guid& movie) override;
    bool GetMovieVideo(const Guid& movie, int32_t a, qelmediatypes::PixelFormat format, int32_t b, int32_t c,
                       MovieFrameCallback completion, const Guid& request) override;
    bool CancelMovieVideo(const Guid& movie, const Guid& request) override;
    bool GetMovieAudio(const Guid& movie, MovieAudioCallback completion) override;
    void RestartMovieAudio(const Guid& movie) override;
    bool TrimMovie(const TrimMovieParams& params, TrimMovieCallback completion) override;
    void GetQTVOutComponents(std::vector<QTVOutComponent>& components) override;
    void QTVOutBeginUsingComponent(QTVOutUseComponentData& use) override;
    void QTVOutGetActiveDisplayModeData(QTVGetActiveDisplayModeData& mode) override;
    void QTVOutBeginBlitting(QDR::InterfaceRef<QDR::QDRUnknown> frame, QTVOutOperationResult& result) override;
    void QTVOutBlitFrame(QDR::InterfaceRef<QDR::QDRUnknown> frame, QTVOutOperationResult& result) override;
    void QTVOutEndBlitting(QTVOutOperationResult& result) override;
    void QTVOutEndUsingComponent(QTVOutOperationResult& result) override;
    void QTGetImportableFileExtensions(std::vector<QTImportableFileExtensionItem>& items) override;
    QDR::InterfaceRef<QDR::QDRUnknown> GetRef() override;

    // The calling pattern. Each builds the call from the method and the
    // parameter array and takes the RPC client; false when nothing was sent.
    bool Notify(const char* method, const Variant& params);
    bool FireAndForget(const char* method, const Variant& params);
    // Waits within the server wait limit; `onReply` converts the reply (a conversion that
    // throws leaves the result at its default, as an error does).
    bool Synchronous(const char* method, const Variant& params, const std::function<void(const Variant&)>& onReply);
    bool Asynchronous(const char* method, const Variant& params, const std::function<void(const Variant&)>& onReply,
                      const std::function<void()>& onFailure);

    // An asynchronous request whose handlers do their own conversions; an
    // exception a completion lets out is dropped, not turned into a failure.
    bool Request(const char* method, const Variant& params, const std::function<void(const Variant&)>& onReply,
                 const std::function<void()>& onError);

    uint32_t ServerProcessID() const { return mServerProcessID; }
    bool CodecDialogShowing() const { return mCodecDialogShowing.load(); }
    size_t PendingVideoCount()
    {
        QDR::CriticalSectionLock lock(mPendingVideoLock);
        return mPendingVideoRequests.size();
    }
    UTF16String CachedCodecName(int32_t code);
    // For tests: the manager this client holds, replaced by `manager`.
    QDR::InterfaceRef<IQT32ServiceManager> ExchangeServerManager(QDR::InterfaceRef<IQT32ServiceManager> manager)
    {
        QDR::InterfaceRef<IQT32ServiceManager> held = mServerManager;
        mServerManager = std::move(manager);
        return held;
    }

private:
    // The frame arrival step: the notification's (block, status), or the
    // reply's and error's (no block, status, extra result).
    void FrameArrived(const Guid& request, const std::shared_ptr<processcoordination::BinaryReference>& block,
                      int32_t status, int32_t extra);
    void blit(const char* method, const QDR::InterfaceRef<QDR::QDRUnknown>& frame, QTVOutOperationResult& result);
    void endVOut(const char* method, QTVOutOperationResult& result);
    void StartupRequest(const char* method, const std::function<void(const Variant&)>& onReply);
    std::shared_ptr<qelmarshal::RPCClient> rpcClient(const char* method, const Variant& params, Variant& call);

    QDR::InterfaceRef<IQT32ServiceManager> mServerManager;
    uint32_t mServerProcessID = 0;
    std::vector<QT32VideoCodecData> mVideoCodecs;
    std::vector<QT32AudioCodecData> mAudioCodecs;
    // Written by the caller's thread and the communication thread.
    std::atomic<bool> mCodecDialogShowing{false};
    ManualResetEvent mStartupEvent;
    QDR::CriticalSection mPendingVideoLock;
    std::map<zereviz::utility::Guid, MovieFrameCallback> mPendingVideoRequests;
    std::map<int32_t, UTF16String> mCodecNames;
    QDR::CriticalSection mCodecNamesLock;
    ExportRequestRegistry mExportRequests;
    // Whether construction called Connect (Disconnect matches only that).
    bool mConnectCalled = false;
};

} // namespace QT32Link
