#include "QT32LinkClient.h"

#include <memory>

#include "KLX/KLX.h"
#include "QDR/Exceptions.h"
#include "Singleton.h"
#include "qt32link/QT32LinkTesting.h"

namespace QT32Link {

std::atomic<uint32_t> sQuickTimePresence{0};

namespace {

using ClientSingleton = Singleton<QT32LinkClient>;
using qelmarshal::MakeArray;

constexpr int32_t kRpzaFourCC = 0x72707A61;  // 'rpza'

// The counted reference a request's two handlers share: the one that runs
// drops it when done, so the reference does not outlive the handler's work
// until the RPC client gets round to destroying the pair.
std::shared_ptr<QDR::InterfaceRef<IQT32Link>> holdSelf(IQT32Link* client)
{
    return std::make_shared<QDR::InterfaceRef<IQT32Link>>(client);
}

QT32ServiceManager* concrete(const QDR::InterfaceRef<IQT32ServiceManager>& manager)
{
    return static_cast<QT32ServiceManager*>(manager.Get_NoThrow());
}

}  // namespace

QT32LinkClient::QT32LinkClient()
{
    QDR::InterfaceRef<QT32ServiceManager> manager = QT32ServiceManager::Instance();
    mServerManager = QDR::InterfaceRef<IQT32ServiceManager>(static_cast<IQT32ServiceManager*>(manager.Get_NoThrow()));
    if (sQuickTimePresence.load() != 2) {
        mConnectCalled = true;
        if (mServerManager->Connect() >= 0) {
            if (sQuickTimePresence.load() == 0)
                StartupRequest("IsQuicktimePresent", [](const Variant& reply) {
                    sQuickTimePresence = GetBoolFromValue(reply, "value") ? 1 : 2;
                });
            if (sQuickTimePresence.load() == 1) {
                StartupRequest("GetQuicktimeExportVideoCodecs", [this](const Variant& reply) {
                    std::vector<QT32VideoCodecData> received =
                        GetRecordListFromValue<QT32VideoCodecData>(reply, "value");
                    if (KLX::GetApplicationType() == 1) {
                        mVideoCodecs.clear();
                        for (QT32VideoCodecData& codec : received)
                            if (codec.subType != kRpzaFourCC)
                                mVideoCodecs.push_back(std::move(codec));
                    } else {
                        mVideoCodecs = std::move(received);
                    }
                });
                StartupRequest("GetQuicktimeExportAudioCodecs", [this](const Variant& reply) {
                    mAudioCodecs = GetRecordListFromValue<QT32AudioCodecData>(reply, "value");
                });
                StartupRequest("GetQTServerProcessID", [this](const Variant& reply) {
                    mServerProcessID = uint32_t(GetInt32FromValue(reply, "value"));
                });
            }
        }
    }
    QDR::CriticalSectionLock lock(mCodecNamesLock);
    for (const QT32VideoCodecData& codec : mVideoCodecs)
        mCodecNames[codec.subType] = codec.name;
    for (const QT32AudioCodecData& codec : mAudioCodecs)
        mCodecNames[codec.codecID] = codec.codecName;
}

QT32LinkClient::~QT32LinkClient()
{
    if (mConnectCalled && mServerManager)
        mServerManager->Disconnect();
}

uint32_t QT32LinkClient::AddRef() { return ClientSingleton::AddRef(); }
uint32_t QT32LinkClient::Release() { return ClientSingleton::Release(); }

QDR::Result QT32LinkClient::QueryInterface(const QDR::IID& iid, void** out)
{
    if (iid == IQT32Link::kIID || iid == IQT32Link::kExtraIID || iid == QDR::QDRUnknown::kIID) {
        *out = static_cast<IQT32Link*>(this);
        AddRef();
        return QDR::kSuccess;
    }
    *out = nullptr;
    return QDR::kResultNotSupported;
}

QDR::InterfaceRef<QDR::QDRUnknown> QT32LinkClient::GetRef() { return QDR::InterfaceRef<QDR::QDRUnknown>(this); }

// --- the calling pattern ---

std::shared_ptr<qelmarshal::RPCClient> QT32LinkClient::rpcClient(const char* method, const Variant& params,
                                                                  Variant& call)
{
    if (!mServerManager)
        throw QDR::NullInterfaceException();
    call = qelmarshal::BuildCall(method, params ? params : MakeArray());
    return concrete(mServerManager)->GetRPCClient();
}

bool QT32LinkClient::Notify(const char* method, const Variant& params)
{
    Variant call;
    auto rpc = rpcClient(method, params, call);
    return rpc && rpc->SendNotification(call);
}

bool QT32LinkClient::FireAndForget(const char* method, const Variant& params)
{
    Variant call;
    auto rpc = rpcClient(method, params, call);
    if (!rpc)
        return false;
    auto self = holdSelf(this);
    rpc->SendRequest(
        call, [self](const Variant&) { self->Reset(); }, [self](int32_t, const UTF16String&) { self->Reset(); });
    return true;
}

bool QT32LinkClient::Synchronous(const char* method, const Variant& params,
                                 const std::function<void(const Variant&)>& onReply)
{
    Variant call;
    auto rpc = rpcClient(method, params, call);
    if (!rpc)
        return false;
    auto rendezvous = std::make_shared<zereviz::threads::SyncPoint>(2);
    // The caller waits, so its own reference keeps the client.
    rpc->SendRequest(
        call,
        [&onReply, rendezvous](const Variant& reply) {
            try {
                onReply(reply);
            } catch (const std::exception&) {
                // A reply of the wrong kinds ends as an error does: the default stays.
            }
            rendezvous->Wait();
        },
        [rendezvous](int32_t, const UTF16String&) { rendezvous->Wait(); });
    rendezvous->Wait();
    return true;
}

bool QT32LinkClient::Asynchronous(const char* method, const Variant& params, std::function<void(const Variant&)> onReply,
                                  std::function<void()> onFailure)
{
    Variant call;
    auto rpc = rpcClient(method, params, call);
    if (!rpc)
        return false;
    auto self = holdSelf(this);
    rpc->SendRequest(
        call,
        [self, onReply, onFailure](const Variant& reply) {
            try {
                onReply(reply);
            } catch (const std::exception&) {
                if (onFailure)
                    onFailure();
            }
            self->Reset();
        },
        [self, onFailure](int32_t, const UTF16String&) {
            if (onFailure)
                onFailure();
            self->Reset();
        });
    return true;
}

void QT32LinkClient::StartupRequest(const char* method, const std::function<void(const Variant&)>& onReply)
{
    Variant call;
    auto rpc = rpcClient(method, MakeArray(), call);
    mStartupEvent.Reset();
    if (!rpc) {
        mStartupEvent.Set();
    } else {
        auto self = holdSelf(this);
        rpc->SendRequest(
            call,
            [self, this, onReply](const Variant& reply) {
                try {
                    onReply(reply);
                } catch (const std::exception&) {
                    // The state it would have filled keeps its value.
                }
                self->Reset();
                mStartupEvent.Set();
            },
            [self, this](int32_t, const UTF16String&) {
                self->Reset();
                mStartupEvent.Set();
            });
    }
    mStartupEvent.Wait(-1);
}

UTF16String QT32LinkClient::CachedCodecName(int32_t code)
{
    QDR::CriticalSectionLock lock(mCodecNamesLock);
    auto it = mCodecNames.find(code);
    return it == mCodecNames.end() ? UTF16String() : it->second;
}

// --- operations ---

bool QT32LinkClient::IsQuicktimePresent() { return sQuickTimePresence.load() == 1; }

void QT32LinkClient::GetQuicktimeExportVideoCodecs(std::vector<QT32VideoCodecData>& codecs) { codecs = mVideoCodecs; }
void QT32LinkClient::GetQuicktimeExportAudioCodecs(std::vector<QT32AudioCodecData>& codecs) { codecs = mAudioCodecs; }

// The remote operations below answer their not-sent results until their
// requests are built; the manager check applies already.
void QT32LinkClient::GetQuicktimeCodecName(int32_t code, UTF16String& name)
{
    if (!mServerManager)
        throw QDR::NullInterfaceException();
    QDR::CriticalSectionLock lock(mCodecNamesLock);
    auto it = mCodecNames.find(code);
    if (it != mCodecNames.end() && !it->second.empty())
        name = it->second;
    else if (!name.empty())
        mCodecNames[code] = name;
}

void QT32LinkClient::DisplayVideoCodecPrefsDialog(const QT32VideoCodecDialogData&, VideoCodecDialogCallback)
{
    if (!mServerManager)
        throw QDR::NullInterfaceException();
}

void QT32LinkClient::ConvertQTAtomContainerSettingsToCodecSettings(QT32ConvertCodecSettingsData& settings)
{
    if (!mServerManager)
        throw QDR::NullInterfaceException();
    settings = QT32ConvertCodecSettingsData();
}

void QT32LinkClient::SetQTFlushIterval(int32_t)
{
    if (!mServerManager)
        throw QDR::NullInterfaceException();
}

void QT32LinkClient::BringVideoCodecDialogToForeground()
{
    if (!mServerManager)
        throw QDR::NullInterfaceException();
}

int32_t QT32LinkClient::StartExport(const Guid&, const StartExportData&)
{
    if (!mServerManager)
        throw QDR::NullInterfaceException();
    return 3;
}

void QT32LinkClient::CompressAndWriteFrame(const Guid&, const Guid& frameID, uint32_t, uint32_t, bool,
                                           FrameReceivedCallback completion)
{
    {
        QDR::CriticalSectionLock lock(mExportRequests.mRegistryLock);
        mExportRequests.mPendingFrames.emplace(frameID, std::move(completion));
    }
    if (!mServerManager)
        throw QDR::NullInterfaceException();
}

void QT32LinkClient::CompressAndWriteAudio(const Guid&, const Guid& audioID, uint64_t, uint64_t,
                                           AudioReceivedCallback completion)
{
    {
        QDR::CriticalSectionLock lock(mExportRequests.mRegistryLock);
        mExportRequests.mPendingAudio.emplace(audioID, std::move(completion));
    }
    if (!mServerManager)
        throw QDR::NullInterfaceException();
}

void QT32LinkClient::ExportServerProgressPulse(const Guid&, ProgressPulseCallback)
{
    if (!mServerManager)
        throw QDR::NullInterfaceException();
}

void QT32LinkClient::ExportServerShouldCancel(const Guid&)
{
    if (!mServerManager)
        throw QDR::NullInterfaceException();
}

void QT32LinkClient::ExportCompleted(const Guid& exporterID, int32_t, ExportCompletedCallback completion)
{
    {
        QDR::CriticalSectionLock lock(mExportRequests.mRegistryLock);
        mExportRequests.mPendingCompletions.emplace(exporterID, std::move(completion));
    }
    if (!mServerManager)
        throw QDR::NullInterfaceException();
}

bool QT32LinkClient::OpenMovieFromFile(const UTF16String&, bool, bool, bool, OpenMovieCallback)
{
    if (!mServerManager)
        throw QDR::NullInterfaceException();
    return false;
}

void QT32LinkClient::CloseMovie(const Guid&)
{
    if (!mServerManager)
        throw QDR::NullInterfaceException();
}
void QT32LinkClient::QuietMovie(const Guid&)
{
    if (!mServerManager)
        throw QDR::NullInterfaceException();
}
void QT32LinkClient::UnquietMovie(const Guid&)
{
    if (!mServerManager)
        throw QDR::NullInterfaceException();
}

bool QT32LinkClient::GetMovieVideo(const Guid&, int32_t, qelmediatypes::PixelFormat, int32_t, int32_t,
                                   MovieFrameCallback, const Guid&)
{
    if (!mServerManager)
        throw QDR::NullInterfaceException();
    return false;
}

bool QT32LinkClient::CancelMovieVideo(const Guid&, const Guid&)
{
    if (!mServerManager)
        throw QDR::NullInterfaceException();
    return false;
}

bool QT32LinkClient::GetMovieAudio(const Guid&, MovieAudioCallback)
{
    if (!mServerManager)
        throw QDR::NullInterfaceException();
    return false;
}

void QT32LinkClient::RestartMovieAudio(const Guid&)
{
    if (!mServerManager)
        throw QDR::NullInterfaceException();
}

bool QT32LinkClient::TrimMovie(const TrimMovieParams&, TrimMovieCallback)
{
    if (!mServerManager)
        throw QDR::NullInterfaceException();
    return false;
}

void QT32LinkClient::GetQTVOutComponents(std::vector<QTVOutComponent>&)
{
    if (!mServerManager)
        throw QDR::NullInterfaceException();
}
void QT32LinkClient::QTVOutBeginUsingComponent(QTVOutUseComponentData&)
{
    if (!mServerManager)
        throw QDR::NullInterfaceException();
}
void QT32LinkClient::QTVOutGetActiveDisplayModeData(QTVGetActiveDisplayModeData&)
{
    if (!mServerManager)
        throw QDR::NullInterfaceException();
}
void QT32LinkClient::QTVOutBeginBlitting(QDR::InterfaceRef<QDR::QDRUnknown>, QTVOutOperationResult&)
{
    if (!mServerManager)
        throw QDR::NullInterfaceException();
}
void QT32LinkClient::QTVOutBlitFrame(QDR::InterfaceRef<QDR::QDRUnknown>, QTVOutOperationResult&)
{
    if (!mServerManager)
        throw QDR::NullInterfaceException();
}
void QT32LinkClient::QTVOutEndBlitting(QTVOutOperationResult&)
{
    if (!mServerManager)
        throw QDR::NullInterfaceException();
}
void QT32LinkClient::QTVOutEndUsingComponent(QTVOutOperationResult&)
{
    if (!mServerManager)
        throw QDR::NullInterfaceException();
}
void QT32LinkClient::QTGetImportableFileExtensions(std::vector<QTImportableFileExtensionItem>&)
{
    if (!mServerManager)
        throw QDR::NullInterfaceException();
}

// --- exports ---

QDR::InterfaceRef<IQT32Link> Create()
{
    QT32LinkClient* client = ClientSingleton::Acquire();
    void* out = nullptr;
    QDR::InterfaceRef<IQT32Link> ref;
    if (client->QueryInterface(IQT32Link::kIID, &out) == QDR::kSuccess)
        ref.Attach(static_cast<IQT32Link*>(out));
    client->Release();
    return ref;
}

namespace testing {

int32_t ManagerConnectCount() { return QT32ServiceManager::Instance()->ConnectCountForTesting(); }
std::shared_ptr<const void> ManagerRPCClient() { return QT32ServiceManager::Instance()->RPCClientForTesting(); }
std::shared_ptr<const void> ManagerTransport() { return QT32ServiceManager::Instance()->TransportForTesting(); }
bool ManagerHasSession() { return QT32ServiceManager::Instance()->HasSessionForTesting(); }
int32_t ManagerReferenceCount() { return Singleton<QT32ServiceManager>::Count(); }
int32_t ClientReferenceCount() { return ClientSingleton::Count(); }
uint32_t QuickTimePresence() { return sQuickTimePresence.load(); }
uint32_t ServerProcessID(IQT32Link* client) { return static_cast<QT32LinkClient*>(client)->ServerProcessID(); }
UTF16String CachedCodecName(IQT32Link* client, int32_t code)
{
    return static_cast<QT32LinkClient*>(client)->CachedCodecName(code);
}

std::pair<bool, Variant> SynchronousCall(IQT32Link* client, const char* method, const Variant& params)
{
    std::pair<bool, Variant> result{false, Variant()};
    static_cast<QT32LinkClient*>(client)->Synchronous(method, params, [&](const Variant& reply) {
        result = {true, reply};
    });
    return result;
}

bool AsynchronousCall(IQT32Link* client, const char* method, const Variant& params,
                      std::function<void(bool, const Variant&)> completion)
{
    return static_cast<QT32LinkClient*>(client)->Asynchronous(
        method, params, [completion](const Variant& reply) { completion(true, reply); },
        [completion] { completion(false, Variant()); });
}

void FireAndForget(IQT32Link* client, const char* method, const Variant& params)
{
    static_cast<QT32LinkClient*>(client)->FireAndForget(method, params);
}

void Notify(IQT32Link* client, const char* method, const Variant& params)
{
    static_cast<QT32LinkClient*>(client)->Notify(method, params);
}

}  // namespace testing

}  // namespace QT32Link
