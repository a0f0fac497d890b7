/*
 * Sends movie, export, codec and video-out operations to the server as named calls with an array
 * of values, through the RPC client that the service manager hands out. A call goes out as a plain
 * notification, as a request whose answer is ignored, as one the caller waits for, or as one that
 * ends in a callback. Callbacks for export work wait in a registry and those for movie frames in a
 * map, both keyed by identifier, until a report takes them out. The constructor connects and loads
 * the codec tables before any operation can run, and Create hands out counted references to the
 * one shared client.
 */
#include "QT32LinkClient.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "KLX/KLX.h"
#include "QDR/Exceptions.h"
#include "ServerWait.h"
#include "Singleton.h"
#include "FrameKit/SharedFrame.h"
#include "hotlink/BinaryDataNotification.h"
#include "Win32/Foreground.h"
#include "qt32link/QT32LinkTesting.h"

namespace QT32Link {

// 0 means not yet known, 1 present and 2 absent. The value belongs to the process and not to a
// client, so it outlives the client that asked. A later client that finds 1 skips the question but
// loads the codec lists again; one that finds 2 does not connect. An unanswered question leaves 0,
// and the next client asks once more.
std::atomic<uint32_t> sQuickTimePresence{0};

namespace {

using ClientSingleton = Singleton<QT32LinkClient>;
using qelmarshal::MakeArray;

constexpr int32_t kRpzaFourCC = 0x72707A61; // 'rpza'

// The counted reference a request's two handlers share: the one that runs
// drops it when done, so the reference does not outlive the handler's work
// until the RPC client gets round to destroying the pair.
std::shared_ptr<QDR::InterfaceRef<IQT32Link>> holdSelf(IQT32Link* client)
{
    // Copies of a handler copy the shared pointer and not the counted reference, so a Reset in one
    // handler drops the reference for its partner as well.
    return std::make_shared<QDR::InterfaceRef<IQT32Link>>(client);
}

QT32ServiceManager* concrete(const QDR::InterfaceRef<IQT32ServiceManager>& manager)
{
    // The cast is unchecked: the stored manager must really be a QT32ServiceManager. Callers test
    // it for null first, because a null would pass through here unchanged.
    return static_cast<QT32ServiceManager*>(manager.Get_NoThrow());
}

} // namespace

QT32LinkClient::QT32LinkClient()
{
    // The steps below depend on their order. StartupRequest returns only after an answer or the
    // wait limit, so the presence is settled before the codec requests are considered, and the
    // lists are in place before the name table is built from them.
    QDR::InterfaceRef<QT32ServiceManager> manager = QT32ServiceManager::Instance();
    mServerManager = QDR::InterfaceRef<IQT32ServiceManager>(static_cast<IQT32ServiceManager*>(manager.Get_NoThrow()));
    if (sQuickTimePresence.load() != 2) {
        // Set ahead of the call, so the destructor disconnects even after a Connect that returned
        // a negative value.
        mConnectCalled = true;
        if (mServerManager->Connect() >= 0) {
            if (sQuickTimePresence.load() == 0)
                StartupRequest("IsQuicktimePresent", [](const Variant& reply) {
                    sQuickTimePresence = GetBoolFromValue(reply, "value") ? 1 : 2;
                });
            // Read again and not joined to the test above: the value may have just changed from 0
            // to 1, or may have been 1 since an earlier client.
            if (sQuickTimePresence.load() == 1) {
                StartupRequest("GetQuicktimeExportVideoCodecs", [this](const Variant& reply) {
                    std::vector<QT32VideoCodecData> received =
                        GetRecordListFromValue<QT32VideoCodecData>(reply, "value");
                    // Application type 1 gets the list without this codec: three received entries,
                    // one of them 'rpza', leave two. Its name is then missing from the table built
                    // below too, so a later lookup of that code goes to the server.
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
                // The identifier is needed later, to let the server process bring its codec dialog
                // to the front.
                StartupRequest("GetQTServerProcessID", [this](const Variant& reply) {
                    mServerProcessID = uint32_t(GetInt32FromValue(reply, "value"));
                });
            }
        }
    }
    // Video subtypes and audio codec identifiers share one table. Audio goes in second, so a code
    // found in both lists ends up with the audio name.
    QDR::CriticalSectionLock lock(mCodecNamesLock);
    for (const QT32VideoCodecData& codec : mVideoCodecs)
        mCodecNames[codec.subType] = codec.name;
    for (const QT32AudioCodecData& codec : mAudioCodecs)
        mCodecNames[codec.codecID] = codec.codecName;
}

QT32LinkClient::~QT32LinkClient()
{
    // A client that skipped the connection because the presence was already 2 has nothing to undo
    // here.
    if (mConnectCalled && mServerManager)
        mServerManager->Disconnect();
}

// The count lives in the singleton holder and not in the object, so references from Create, from
// QueryInterface and from pending requests all add to the same number.
uint32_t QT32LinkClient::AddRef() { return ClientSingleton::AddRef(); }
uint32_t QT32LinkClient::Release() { return ClientSingleton::Release(); }

QDR::Result QT32LinkClient::QueryInterface(const QDR::IID& iid, void** out)
{
    if (iid == IQT32Link::kIID || iid == IQT32Link::kExtraIID || iid == QDR::QDRUnknown::kIID) {
        *out = static_cast<IQT32Link*>(this);
        // The reference is added for the caller, who must release it or hand it to a holder that
        // takes it over, as Create does with Attach.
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
    // A missing manager throws, while a manager without a session gives a null client, which the
    // callers turn into a return of false or a silent end. Code that runs after this call may
    // therefore rely on the manager being there.
    if (!mServerManager)
        throw QDR::NullInterfaceException();
    // Parameters that test false are replaced by an empty array, so the call is built with an
    // array even for a method that takes nothing.
    call = qelmarshal::BuildCall(method, params ? params : MakeArray());
    return concrete(mServerManager)->GetRPCClient();
}

// True means that the RPC client accepted the message, not that the server acted on it. False
// covers both a missing link and a failed send.
bool QT32LinkClient::Notify(const char* method, const Variant& params)
{
    Variant call;
    auto rpc = rpcClient(method, params, call);
    return rpc && rpc->SendNotification(call);
}

// The result tells only whether there was a link to send over. A reply and an error are treated
// alike: either one just drops the reference that kept the client alive.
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

// True means the request was handed over, not that it succeeded: an error, an unreadable reply and
// a timeout all return true without a converted value. Callers therefore preset a default that
// onReply overwrites, as StartExport does with 3, and read the outcome from that.
bool QT32LinkClient::Synchronous(const char* method, const Variant& params,
                                 const std::function<void(const Variant&)>& onReply)
{
    Variant call;
    auto rpc = rpcClient(method, params, call);
    if (!rpc)
        return false;
    // The caller waits, so its own reference keeps the client; a reply that
    // comes after the wait limit finds the caller gone and converts nothing.
    auto wait = std::make_shared<ServerWait>();
    rpc->SendRequest(
        call,
        [&onReply, wait](const Variant& reply) {
            wait->Deliver([&] {
                try {
                    onReply(reply);
                } catch (const std::exception&) {
                    // A reply of the wrong kinds ends as an error does: the default stays.
                }
            });
        },
        [wait](int32_t, const UTF16String&) { wait->Deliver([] {}); });
    // The outcome of the wait is dropped on purpose of the contract above: a timeout looks to the
    // caller like an error reply, with its default still in place.
    wait->Await(ServerWaitLimit());
    return true;
}

// Both handlers are copied, so the caller may return at once. onFailure may be empty; it runs for
// an error reply and also when onReply throws, so an onReply that throws after it has reported
// makes the caller hear twice. When this returns false, neither runs.
bool QT32LinkClient::Asynchronous(const char* method, const Variant& params,
                                  const std::function<void(const Variant&)>& onReply,
                                  const std::function<void()>& onFailure)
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

// Used by the constructor for one request at a time, since all of them share one event. The wait
// takes a 32-bit count of milliseconds, so the limit is capped: the default of 600000 passes
// unchanged, while a value above INT32_MAX becomes INT32_MAX and does not wrap to a negative one.
void QT32LinkClient::StartupRequest(const char* method, const std::function<void(const Variant&)>& onReply)
{
    Variant call;
    auto rpc = rpcClient(method, MakeArray(), call);
    // Cleared before the request is sent. A reply can come on another thread before the wait
    // starts, and clearing later would wipe out its signal.
    mStartupEvent.Reset();
    if (!rpc) {
        // With no link there is no handler to set the event, so it is set here and the wait below
        // returns at once.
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
    // A server that never answers leaves the state it would fill as it is.
    mStartupEvent.Wait(int32_t(std::min<int64_t>(ServerWaitLimit().count(), INT32_MAX)));
}

// Looks in the table and does not ask the server. An empty text means either an unknown code or a
// name that was stored empty.
UTF16String QT32LinkClient::CachedCodecName(int32_t code)
{
    QDR::CriticalSectionLock lock(mCodecNamesLock);
    auto it = mCodecNames.find(code);
    return it == mCodecNames.end() ? UTF16String() : it->second;
}

// --- operations ---

bool QT32LinkClient::IsQuicktimePresent() { return sQuickTimePresence.load() == 1; }

// Both lists are copies of what the constructor received. They are empty when QuickTime is absent
// or the startup requests brought nothing, and no later call refreshes them.
void QT32LinkClient::GetQuicktimeExportVideoCodecs(std::vector<QT32VideoCodecData>& codecs) { codecs = mVideoCodecs; }
void QT32LinkClient::GetQuicktimeExportAudioCodecs(std::vector<QT32AudioCodecData>& codecs) { codecs = mAudioCodecs; }

namespace {

// The permission for the server to bring its dialog to the front; a refusal
// is dropped.
void allowServerForeground(uint32_t serverProcessID) { (void)Win32::AllowSetForegroundWindow(serverProcessID); }

// The array carries values without names, so the order in which a caller lists them is part of the
// agreement with the server.
Variant params(std::initializer_list<Variant> elements)
{
    Variant array = MakeArray();
    for (const Variant& e : elements)
        qelmarshal::AppendToArray(array, e);
    return array;
}

template <class R>
R recordFromValue(const Variant& reply)
{
    // A reply that does not fit the record throws. Callers either catch that and put a failed
    // record in its place, or leave it to Synchronous, which keeps the default.
    return GetRecordFromValue<R>(reply, "value");
}

} // namespace

// --- the export request registry ---

void ExportRequestRegistry::RegisterFrame(const Guid& exporterID, const Guid& frameID, uint32_t frameNumber,
                                          FrameReceivedCallback completion)
{
    QDR::CriticalSectionLock lock(mRegistryLock);
    // emplace does not replace: a second registration under an identifier that is still pending is
    // dropped, and the first completion stays.
    mPendingFrames.emplace(frameID, PendingFrame{exporterID, frameNumber, std::move(completion)});
}

// Takes both real replies and the failed records made on the client side. The entry is found by
// the identifier inside the report, so a report for an unknown or already finished frame does
// nothing.
void ExportRequestRegistry::FrameReceived(const ExportFrameReceivedData& report)
{
    QDR::CriticalSectionLock lock(mRegistryLock);
    auto it = mPendingFrames.find(report.mPublishedFrameIdentifier);
    if (it == mPendingFrames.end())
        return;
    // The completion runs with the registry lock held, so other threads that register or report
    // wait until it returns. The entry is erased afterwards, which is why one that throws is still
    // filed.
    it->second.completion(report);
    mPendingFrames.erase(it);
}

void ExportRequestRegistry::RegisterAudio(const Guid& exporterID, const Guid& audioID, AudioReceivedCallback completion)
{
    QDR::CriticalSectionLock lock(mRegistryLock);
    // Audio blocks have a map of their own, so an audio identifier cannot collide with a frame
    // identifier.
    mPendingAudio.emplace(audioID, PendingAudio{exporterID, std::move(completion)});
}

void ExportRequestRegistry::AudioReceived(const ExportAudioDataReceived& report)
{
    QDR::CriticalSectionLock lock(mRegistryLock);
    auto it = mPendingAudio.find(report.mPublishedAudioDataIdentifier);
    if (it == mPendingAudio.end())
        return;
    // Same order as for frames: call under the lock, then erase, so a second report for this block
    // finds nothing.
    it->second.completion(report);
    mPendingAudio.erase(it);
}

// Keyed by the exporter itself, so an export has at most one completion waiting. A second one
// registered before the first is answered is ignored.
void ExportRequestRegistry::RegisterCompletion(const Guid& exporterID, ExportCompletedCallback completion)
{
    QDR::CriticalSectionLock lock(mRegistryLock);
    mPendingCompletions.emplace(exporterID, std::move(completion));
}

void ExportRequestRegistry::CompletionReceived(const ExportCompletedData& report)
{
    QDR::CriticalSectionLock lock(mRegistryLock);
    auto it = mPendingCompletions.find(report.mExporterInstanceID);
    if (it == mPendingCompletions.end())
        return;
    // A repeated report for the same exporter stops at the lookup above once this entry has been
    // erased.
    it->second(report);
    mPendingCompletions.erase(it);
}

// Differs from Asynchronous in that a throwing onReply does not lead to onError. Callers must
// therefore convert the reply inside their own try block and report a failed value themselves, or
// the failure would be swallowed here. False means there was no link, and then neither handler
// runs.
bool QT32LinkClient::Request(const char* method, const Variant& parameters,
                             const std::function<void(const Variant&)>& onReply, const std::function<void()>& onError)
{
    Variant call;
    auto rpc = rpcClient(method, parameters, call);
    if (!rpc)
        return false;
    auto self = holdSelf(this);
    rpc->SendRequest(
        call,
        [self, onReply](const Variant& reply) {
            try {
                onReply(reply);
            } catch (const std::exception&) {
                // A completion that throws (an empty one) keeps its entry.
            }
            self->Reset();
        },
        [self, onError](int32_t, const UTF16String&) {
            try {
                onError();
            } catch (const std::exception&) {
            }
            self->Reset();
        });
    return true;
}

// --- export and codec operations ---

void QT32LinkClient::GetQuicktimeCodecName(int32_t code, UTF16String& name)
{
    {
        // The lock covers just the lookup. Holding it across the request would block other lookups
        // for as long as the server takes, by default up to ten minutes.
        QDR::CriticalSectionLock lock(mCodecNamesLock);
        auto it = mCodecNames.find(code);
        if (it != mCodecNames.end()) {
            name = it->second;
            return;
        }
    }
    // The caller's own text stays when nothing comes back, and is cached.
    Synchronous("GetQuicktimeCodecName", params({MakeVariant(code)}),
                [&name](const Variant& reply) { name = GetWStringFromValue(reply, "value"); });
    // Two threads that miss the same code may both ask; the one that gets here last decides the
    // stored name.
    QDR::CriticalSectionLock lock(mCodecNamesLock);
    mCodecNames[code] = name;
}

void QT32LinkClient::DisplayVideoCodecPrefsDialog(const QT32VideoCodecDialogData& data,
                                                  VideoCodecDialogCallback completion)
{
    Variant call;
    auto rpc = rpcClient("DisplayVideoCodecPrefsDialog", params({MakeRecordVariant(data)}), call);
    if (!rpc)
        return;
    // Set before the request goes out, so video-out calls made while the dialog is up return early
    // and do not send anything.
    mCodecDialogShowing = true;
    // The permission has to be given before the request, because the server may show its dialog as
    // soon as that arrives.
    allowServerForeground(mServerProcessID);
    // Stands for every end without a usable answer: the completion gets a record with the value 0,
    // the flag true and empty data. The showing flag falls after the completion, so a video-out
    // call made from inside it is still turned away.
    auto cancelled = [this, completion] {
        completion(QT32VideoCodecDialogData{0, true, Kvx::BinaryData()});
        mCodecDialogShowing = false;
    };
    auto self = holdSelf(this);
    rpc->SendRequest(
        call,
        [self, this, completion, cancelled](const Variant& reply) {
            // Two nested try blocks keep two failures apart. A reply that cannot be converted is
            // reported as cancelled, but an exception from the completion itself goes to the outer
            // block, so the caller is not called a second time.
            try {
                QT32VideoCodecDialogData answer;
                try {
                    answer = recordFromValue<QT32VideoCodecDialogData>(reply);
                } catch (const std::exception&) {
                    // A reply of the wrong kinds ends as a failed request does.
                    cancelled();
                    // This early return skips the Reset at the end of the handler, so the
                    // reference is dropped here.
                    self->Reset();
                    return;
                }
                completion(answer);
                mCodecDialogShowing = false;
            } catch (const std::exception&) {
            }
            self->Reset();
        },
        [self, cancelled](int32_t, const UTF16String&) {
            try {
                cancelled();
            } catch (const std::exception&) {
            }
            self->Reset();
        });
}

void QT32LinkClient::ConvertQTAtomContainerSettingsToCodecSettings(QT32ConvertCodecSettingsData& settings)
{
    // The caller's record is replaced whatever happens: without a usable reply it ends up
    // default-constructed and does not keep its old settings.
    QT32ConvertCodecSettingsData result;
    Synchronous("ConvertQTAtomContainerSettingsToCodecSettings", params({MakeRecordVariant(settings)}),
                [&result](const Variant& reply) { result = recordFromValue<QT32ConvertCodecSettingsData>(reply); });
    settings = result;
}

void QT32LinkClient::SetQTFlushIterval(int32_t interval)
{
    Notify("SetQTFlushIterval", params({MakeVariant(interval)}));
}

void QT32LinkClient::BringVideoCodecDialogToForeground()
{
    // The link is fetched here and not through Notify, so the foreground permission is given only
    // when a dialog is up and there is a client to send with.
    if (!mCodecDialogShowing.load())
        return;
    Variant call;
    auto rpc = rpcClient("BringVideoCodecDialogToForeground", MakeArray(), call);
    if (!rpc)
        return;
    allowServerForeground(mServerProcessID);
    rpc->SendNotification(call);
}

int32_t QT32LinkClient::StartExport(const Guid& exporterID, const StartExportData& settings)
{
    // 3 is what the caller sees without a link, after an error, on a timeout and for an unreadable
    // reply. Any number the server sends takes its place.
    int32_t result = 3;
    Synchronous("StartExport", params({MakeVariant(exporterID), MakeRecordVariant(settings)}),
                [&result](const Variant& reply) { result = GetInt32FromValue(reply, "value"); });
    return result;
}

void QT32LinkClient::CompressAndWriteFrame(const Guid& exporterID, const Guid& frameID, uint32_t frameNumber,
                                           uint32_t value, bool flag, FrameReceivedCallback completion)
{
    // Filed before the request is sent, because the reply may come on another thread before
    // Request returns and would otherwise find no entry.
    mExportRequests.RegisterFrame(exporterID, frameID, frameNumber, std::move(completion));
    // Carries the same identifiers as the request, since the registry looks the entry up by them.
    // For frame 12 the completion gets frame number 12 with the result -1.
    const ExportFrameReceivedData failed{exporterID, frameID, int32_t(frameNumber), -1};
    // The handlers keep a bare pointer to a member of this client. It stays valid because Request
    // holds a reference to the client until a handler has finished.
    ExportRequestRegistry* registry = &mExportRequests;
    Request(
        "CompressAndWriteFrame",
        params({MakeVariant(exporterID), MakeVariant(frameID), MakeVariant(frameNumber), MakeVariant(value),
                MakeVariant(flag)}),
        [registry, failed](const Variant& reply) {
            ExportFrameReceivedData report;
            try {
                report = recordFromValue<ExportFrameReceivedData>(reply);
            } catch (const std::exception&) {
                report = failed;
            }
            registry->FrameReceived(report);
        },
        [registry, failed] { registry->FrameReceived(failed); });
}

void QT32LinkClient::CompressAndWriteAudio(const Guid& exporterID, const Guid& audioID, uint64_t startingSample,
                                           uint64_t sampleCount, AudioReceivedCallback completion)
{
    mExportRequests.RegisterAudio(exporterID, audioID, std::move(completion));
    // The range is repeated in the failed report: a start of 48000 and a count of 1024 come back
    // as those two numbers with the result -1.
    const ExportAudioDataReceived failed{exporterID, audioID, int64_t(startingSample), int64_t(sampleCount), -1};
    ExportRequestRegistry* registry = &mExportRequests;
    Request(
        "CompressAndWriteAudio",
        params({MakeVariant(exporterID), MakeVariant(audioID), MakeVariant(startingSample), MakeVariant(sampleCount)}),
        [registry, failed](const Variant& reply) {
            ExportAudioDataReceived report;
            try {
                report = recordFromValue<ExportAudioDataReceived>(reply);
            } catch (const std::exception&) {
                report = failed;
            }
            registry->AudioReceived(report);
        },
        [registry, failed] { registry->AudioReceived(failed); });
}

// Needs no registry entry, as the handlers carry the completion themselves. It gets 0 and the
// value on success, or -1 and 0 on an error or unreadable reply. The value is read as signed and
// then converted, so -1 from the server would arrive as 4294967295.
void QT32LinkClient::ExportServerProgressPulse(const Guid& exporterID, ProgressPulseCallback completion)
{
    Request(
        "ExportServerProgressPulse", params({MakeVariant(exporterID)}),
        [completion](const Variant& reply) {
            uint32_t value = 0;
            try {
                value = uint32_t(GetInt32FromValue(reply, "value"));
            } catch (const std::exception&) {
                completion(-1, 0);
                return;
            }
            completion(0, value);
        },
        [completion] { completion(-1, 0); });
}

void QT32LinkClient::ExportServerShouldCancel(const Guid& exporterID)
{
    Notify("ExportServerShouldCancel", params({MakeVariant(exporterID)}));
}

void QT32LinkClient::ExportCompleted(const Guid& exporterID, int32_t value, ExportCompletedCallback completion)
{
    // The reply must name the same exporter to find this entry, and the failed record does so by
    // construction.
    mExportRequests.RegisterCompletion(exporterID, std::move(completion));
    const ExportCompletedData failed{exporterID, -1};
    ExportRequestRegistry* registry = &mExportRequests;
    Request(
        "ExportCompleted", params({MakeVariant(exporterID), MakeVariant(value)}),
        [registry, failed](const Variant& reply) {
            ExportCompletedData report;
            try {
                report = recordFromValue<ExportCompletedData>(reply);
            } catch (const std::exception&) {
                report = failed;
            }
            registry->CompletionReceived(report);
        },
        [registry, failed] { registry->CompletionReceived(failed); });
}

// --- movie reading ---

bool QT32LinkClient::OpenMovieFromFile(const UTF16String& path, bool flag1, bool flag2, bool flag3,
                                       OpenMovieCallback completion)
{
    // An error and an unreadable reply both reach the completion with result 5. ImportFile returns
    // the same 5 when the request could not be sent, so its caller sees one number for all three.
    OpenMovieFromFileResult failed;
    failed.ImporterSDKErrorResult = 5;
    return Request(
        "OpenMovieFromFile", params({MakeVariant(path), MakeVariant(flag1), MakeVariant(flag2), MakeVariant(flag3)}),
        [completion, failed](const Variant& reply) {
            OpenMovieFromFileResult result;
            try {
                result = recordFromValue<OpenMovieFromFileResult>(reply);
            } catch (const std::exception&) {
                result = failed;
            }
            completion(result);
        },
        [completion, failed] { completion(failed); });
}

// The request holds its own reference to the client. An importer can thus close its movie in its
// destructor and let go of the client straight away, without ending the client before the server
// has answered.
void QT32LinkClient::CloseMovie(const Guid& movie) { FireAndForget("CloseMovie", params({MakeVariant(movie)})); }
void QT32LinkClient::QuietMovie(const Guid& movie) { FireAndForget("QuietMovie", params({MakeVariant(movie)})); }
void QT32LinkClient::UnquietMovie(const Guid& movie) { FireAndForget("UnquietMovie", params({MakeVariant(movie)})); }
void QT32LinkClient::RestartMovieAudio(const Guid& movie)
{
    FireAndForget("RestartMovieAudio", params({MakeVariant(movie)}));
}

// The common end of a frame request, reached from the block notification, from a refusing reply
// and from a failed request. Status 0 with a block gives a frame, status 0 without one gives extra
// as the result, a quiet end gives no frame and result 0, and other statuses give -1.
void QT32LinkClient::FrameArrived(const Guid& request,
                                  const std::shared_ptr<processcoordination::BinaryReference>& block, int32_t status,
                                  int32_t extra)
{
    QDR::InterfaceRef<QDR::QDRUnknown> frame;
    int32_t result = 0;
    if (status == 0 && block) {
        FK::VideoFrameRef wrapped;
        if (FK::WrapFrame(*block, request, wrapped) < 0 || !wrapped)
            result = -1;
        else
            frame = QDR::InterfaceRef<QDR::QDRUnknown>(wrapped.Get());
    } else if (status == 0) {
        result = extra;
    } else if (status != hotlink::kBinaryDataQuietEnd) {
        result = -1;
    }
    // The completion is moved out under the lock and called after it is released, so it may start
    // or cancel another request. Whichever source removes the entry first reports; later ones find
    // nothing and return, which keeps it to one call per entry.
    MovieFrameCallback completion;
    {
        QDR::CriticalSectionLock lock(mPendingVideoLock);
        auto it = mPendingVideoRequests.find(request);
        if (it == mPendingVideoRequests.end())
            return;
        completion = std::move(it->second);
        mPendingVideoRequests.erase(it);
    }
    if (completion)
        completion(std::move(frame), result);
}

// The order matters: the completion is filed, then the notification is registered, then the
// request is sent. Once the server has the request its block may arrive at any moment, and both
// must be ready for it.
bool QT32LinkClient::GetMovieVideo(const Guid& movie, int32_t a, qelmediatypes::PixelFormat format, int32_t b,
                                   int32_t c, MovieFrameCallback completion, const Guid& request)
{
    Variant call;
    auto rpc = rpcClient("GetMovieVideo",
                         params({MakeVariant(movie), MakeVariant(request), MakeVariant(a), MakeVariant(format),
                                 MakeVariant(b), MakeVariant(c)}),
                         call);
    bool filed = false;
    {
        QDR::CriticalSectionLock lock(mPendingVideoLock);
        // False when the identifier is already pending. That decides below whether a failure may
        // remove the entry.
        filed = mPendingVideoRequests.emplace(request, std::move(completion)).second;
    }
    // The notification and the request each hold the client of their own.
    auto noticeSelf = holdSelf(this);
    // Without a link the registration is not even tried, so there is none to cancel on the way
    // out.
    const bool registered =
        rpc && hotlink::GetBinaryDataWithAsyncNotification(
                   request, [noticeSelf, this](const Guid& guid,
                                               const std::shared_ptr<processcoordination::BinaryReference>& block,
                                               int32_t status) {
                       FrameArrived(guid, block, status, 0);
                       noticeSelf->Reset();
                   }) == 0;
    if (!registered) {
        // Only this call's own entry goes: one filed earlier under the same
        // identifier keeps its completion.
        if (filed) {
            QDR::CriticalSectionLock lock(mPendingVideoLock);
            mPendingVideoRequests.erase(request);
        }
        return false;
    }
    auto self = holdSelf(this);
    // A failed request also ends its registration, so no socket is left.
    auto failed = [self, this, request] {
        hotlink::CancelAllOutstandingNotifications(request);
        FrameArrived(request, nullptr, -1, 0);
        self->Reset();
    };
    rpc->SendRequest(
        call,
        [self, this, request, failed](const Variant& reply) {
            // 0 means that the server took the request; the entry stays and the frame comes
            // through the notification. Any other value is a refusal with no block to follow: a
            // reply of 7 ends the registration and gives the completion an empty frame and 7.
            int32_t value = 0;
            try {
                value = GetInt32FromValue(reply, "value");
            } catch (const std::exception&) {
                failed();
                return;
            }
            if (value != 0) {
                hotlink::CancelAllOutstandingNotifications(request);
                FrameArrived(request, nullptr, 0, value);
            }
            self->Reset();
        },
        [failed](int32_t, const UTF16String&) { failed(); });
    return true;
}

bool QT32LinkClient::CancelMovieVideo(const Guid& movie, const Guid& request)
{
    // Tested before the entry is erased, so the exception leaves the pending request as it was.
    if (!mServerManager)
        throw QDR::NullInterfaceException();
    {
        QDR::CriticalSectionLock lock(mPendingVideoLock);
        // Nothing to erase means the frame was already delivered or the identifier is unknown, and
        // the server is not told. After a successful erase, a block that still arrives finds no
        // entry in FrameArrived and is dropped.
        if (mPendingVideoRequests.erase(request) == 0)
            return false;
    }
    return Notify("CancelMovieVideo", params({MakeVariant(movie), MakeVariant(request)}));
}

bool QT32LinkClient::GetMovieAudio(const Guid& movie, MovieAudioCallback completion)
{
    if (!mServerManager)
        throw QDR::NullInterfaceException();
    const Guid request = Guid::CreateUnique();
    // One flag for the notification, the reply and the error: a block that
    // arrives as the session fails still calls the completion only once.
    auto called = std::make_shared<std::atomic<bool>>(false);
    // exchange returns the earlier value, so the first caller sees false and delivers, and later
    // ones do nothing. This flag does the work that the pending map does for frames.
    auto deliver = [completion, called](int32_t count, const float* samples) {
        if (!called->exchange(true))
            completion(count, samples);
    };
    auto noticeSelf = holdSelf(this);
    const int32_t registered = hotlink::GetBinaryDataWithAsyncNotification(
        request, [noticeSelf, deliver](const Guid&, std::shared_ptr<processcoordination::BinaryReference> block,
                                       int32_t status) {
            try {
                // The size is in bytes and a sample is a four-byte float, so 4096 bytes make 1024
                // samples. The pointer leads into the block and is good only during the call; the
                // completion must copy what it wants to keep, as GetAudio does.
                if (status == 0 && block)
                    deliver(int32_t(block->GetSize() / 4), static_cast<const float*>(block->GetData()));
                else if (status != hotlink::kBinaryDataQuietEnd)
                    deliver(0, nullptr);
            } catch (const std::exception&) {
            }
            // The samples go back when the block is released here.
            block.reset();
            noticeSelf->Reset();
        });
    if (registered != 0)
        return false;
    // Harmless after a block has been delivered, since the flag then stops the second call.
    // Otherwise the completion gets a count of 0 and a null pointer.
    auto refused = [request, deliver] {
        hotlink::CancelAllOutstandingNotifications(request);
        deliver(0, nullptr);
    };
    const bool sent = Request(
        "GetMovieAudio", params({MakeVariant(movie), MakeVariant(request)}),
        [refused](const Variant& reply) {
            int32_t value = 0;
            try {
                value = GetInt32FromValue(reply, "value");
            } catch (const std::exception&) {
                value = 0;
            }
            // The reply is read the other way round from GetMovieVideo: a positive value means a
            // block will follow, while 0 or less is a refusal. An unreadable reply was set to 0
            // above and so ends as one.
            if (value <= 0)
                refused();
        },
        refused);
    if (!sent)
        hotlink::CancelAllOutstandingNotifications(request); // no link to the server: nothing comes
    // GetAudio waits only when this is true, so false must mean that no answer is to be expected.
    return sent;
}

// An error and an unreadable reply both give 5. A request that could not be sent calls no
// completion and returns false, which TrimFile reports as 13.
bool QT32LinkClient::TrimMovie(const TrimMovieParams& trim, TrimMovieCallback completion)
{
    return Request(
        "TrimMovie", params({MakeRecordVariant(trim)}),
        [completion](const Variant& reply) {
            int32_t value = 5;
            try {
                value = GetInt32FromValue(reply, "value");
            } catch (const std::exception&) {
                value = 5;
            }
            completion(value);
        },
        [completion] { completion(5); });
}

// --- video out and importable extensions ---

void QT32LinkClient::GetQTVOutComponents(std::vector<QTVOutComponent>& components)
{
    // When either test stops the call, the caller's list is left as it was. The same holds for a
    // failed conversion, which throws before the assignment.
    if (!IsQuicktimePresent() || mCodecDialogShowing.load())
        return;
    Synchronous("GetQTVOutComponents", MakeArray(),
                [&components](const Variant& reply) { components = GetVOutComponentsFromReply(reply); });
}

void QT32LinkClient::QTVOutBeginUsingComponent(QTVOutUseComponentData& use)
{
    // A call that is turned away is marked with 4 in the caller's record, unlike the answer-less
    // case below, which leaves the record alone.
    if (!IsQuicktimePresent() || mCodecDialogShowing.load()) {
        use.mVOutOperationResult.mOperationResult = 4;
        return;
    }
    QTVOutUseComponentData local = use;
    // 1 serves as the mark for no answer. If it is still there after the wait, the caller's record
    // is not touched; a server that replies with 1 has the same effect. With any other result,
    // such as 0, the whole record is taken over.
    local.mVOutOperationResult.mOperationResult = 1;
    Synchronous("QTVOutBeginUsingComponent", params({MakeRecordVariant(local)}),
                [&local](const Variant& reply) { local = recordFromValue<QTVOutUseComponentData>(reply); });
    if (local.mVOutOperationResult.mOperationResult != 1)
        use = local;
}

void QT32LinkClient::QTVOutGetActiveDisplayModeData(QTVGetActiveDisplayModeData& mode)
{
    if (mCodecDialogShowing.load())
        return;
    // Here the preset is passed on: after an error or a timeout the caller gets an empty record
    // with the result 1. Only a showing dialog or a missing link leaves the caller's record
    // unchanged.
    QTVGetActiveDisplayModeData local;
    local.mOperationResult.mOperationResult = 1;
    if (!Synchronous("QTVOutGetActiveDisplayModeData", MakeArray(),
                     [&local](const Variant& reply) { local = recordFromValue<QTVGetActiveDisplayModeData>(reply); }))
        return;
    mode = local;
}

void QT32LinkClient::blit(const char* method, const QDR::InterfaceRef<QDR::QDRUnknown>& frame,
                          QTVOutOperationResult& result)
{
    if (mCodecDialogShowing.load())
        return;
    if (!frame) {
        result.mOperationResult = 1;
        return;
    }
    if (!mServerManager)
        throw QDR::NullInterfaceException();
    // Checked before publishing, so a frame is not published when there is nobody to read it. The
    // result keeps the caller's value in that case.
    if (!concrete(mServerManager)->GetRPCClient())
        return;
    // The server gets only this identifier and finds the frame's data by it, so each blit needs a
    // fresh one.
    const Guid publication = Guid::CreateUnique();
    // Held until the server has answered, so the frame stays readable.
    processcoordination::WritableBinaryReference published;
    if (FK::PublishFrame(frame, publication, published) < 0) {
        result.mOperationResult = 1;
        return;
    }
    // Starts as a failure with 1, which is what the caller gets when an error or a timeout ends
    // the wait.
    QTVOutOperationResult local{1, UTF16String(), 0};
    if (!Synchronous(method, params({MakeVariant(publication)}),
                     [&local](const Variant& reply) { local = recordFromValue<QTVOutOperationResult>(reply); }))
        return;
    result = local;
}

void QT32LinkClient::QTVOutBeginBlitting(QDR::InterfaceRef<QDR::QDRUnknown> frame, QTVOutOperationResult& result)
{
    blit("QTVOutBeginBlitting", frame, result);
}

void QT32LinkClient::QTVOutBlitFrame(QDR::InterfaceRef<QDR::QDRUnknown> frame, QTVOutOperationResult& result)
{
    blit("QTVOutBlitFrame", frame, result);
}

// Shared by the two calls that end video output. A showing dialog or a missing link leaves the
// result alone; with a link but no usable answer it becomes 1.
void QT32LinkClient::endVOut(const char* method, QTVOutOperationResult& result)
{
    if (mCodecDialogShowing.load())
        return;
    QTVOutOperationResult local{1, UTF16String(), 0};
    if (!Synchronous(method, MakeArray(),
                     [&local](const Variant& reply) { local = recordFromValue<QTVOutOperationResult>(reply); }))
        return;
    result = local;
}

void QT32LinkClient::QTVOutEndBlitting(QTVOutOperationResult& result) { endVOut("QTVOutEndBlitting", result); }

void QT32LinkClient::QTVOutEndUsingComponent(QTVOutOperationResult& result)
{
    endVOut("QTVOutEndUsingComponent", result);
}

void QT32LinkClient::QTGetImportableFileExtensions(std::vector<QTImportableFileExtensionItem>& items)
{
    // The list is replaced only after the whole reply has been converted, so a failure of any kind
    // keeps the caller's items.
    Synchronous("QTGetImportableFileExtensions", MakeArray(), [&items](const Variant& reply) {
        items = GetRecordListFromValue<QTImportableFileExtensionItem>(reply, "value");
    });
}

// --- exports ---

QDR::InterfaceRef<IQT32Link> Create()
{
    // Acquire and QueryInterface each give a reference. Attach takes over the second without
    // adding one, and Release drops the first, so a count of 0 goes to 1, 2 and back to 1, held by
    // the returned reference.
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
// Read from the singleton holder directly, so taking the number does not itself need a reference
// to the manager. The client's count below works the same way.
int32_t ManagerReferenceCount() { return Singleton<QT32ServiceManager>::Count(); }
int32_t ClientReferenceCount() { return ClientSingleton::Count(); }
uint32_t QuickTimePresence() { return sQuickTimePresence.load(); }
// This and the helpers below cast without a check, so the pointer must be one that came from
// Create.
uint32_t ServerProcessID(IQT32Link* client) { return static_cast<QT32LinkClient*>(client)->ServerProcessID(); }
size_t PendingVideoCount(IQT32Link* client) { return static_cast<QT32LinkClient*>(client)->PendingVideoCount(); }
bool CodecDialogShowing(IQT32Link* client) { return static_cast<QT32LinkClient*>(client)->CodecDialogShowing(); }
QDR::InterfaceRef<IQT32ServiceManager> ExchangeServerManager(IQT32Link* client,
                                                             QDR::InterfaceRef<IQT32ServiceManager> manager)
{
    return static_cast<QT32LinkClient*>(client)->ExchangeServerManager(std::move(manager));
}
UTF16String CachedCodecName(IQT32Link* client, int32_t code)
{
    return static_cast<QT32LinkClient*>(client)->CachedCodecName(code);
}

std::pair<bool, Variant> SynchronousCall(IQT32Link* client, const char* method, const Variant& params)
{
    // The first member turns true only when a reply was delivered, so a missing link, an error and
    // a timeout all come back as false with an empty value.
    std::pair<bool, Variant> result{false, Variant()};
    static_cast<QT32LinkClient*>(client)->Synchronous(method, params, [&](const Variant& reply) {
        result = {true, reply};
    });
    return result;
}

bool AsynchronousCall(IQT32Link* client, const char* method, const Variant& params,
                      const std::function<void(bool, const Variant&)>& completion)
{
    // The completion's flag tells a reply from a failure. With no link the function returns false
    // and the completion is not called.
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

} // namespace testing

} // namespace QT32Link
