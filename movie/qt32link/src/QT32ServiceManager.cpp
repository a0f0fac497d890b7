/*
 * Starts or finds the movie server through hotlink, opens a transport session to it and builds an
 * RPC client over that session, behind a counted Connect and Disconnect. Connect waits at a
 * two-party sync point until the linking callback has had its chance to store the session. The
 * Disconnect that brings the count to zero takes everything down in reverse order. When a session
 * closes, the transport's handler comes back through the singleton and drops only the session.
 */
#include "QT32ServiceManager.h"

#include "QDR/Directory.h"
#include "QDR/PathUtils.h"
#include "QTVOutGetAllComponents.h"
#include "Singleton.h"

namespace QT32Link {

namespace {

using ManagerSingleton = Singleton<QT32ServiceManager>;

// Client_test.cpp removes the server's link record under this same text, so the two must change
// together.
const zereviz::UTF16String kRegistrationName = zereviz::utility::AsciiToUTF16("Tollan Reelmill Tyr5 QT32Service");
constexpr char16_t kServerExecutable[] = u"Tollan QT32 Service.exe";

} // namespace

QT32ServiceManager::QT32ServiceManager() { RegisterQTVOutGetAllComponents(); }

// What is still held is dropped without shutting the session down.
QT32ServiceManager::~QT32ServiceManager() = default;

// The count is static in the singleton, not in the object; the Release that reaches zero destroys
// the object in place.
uint32_t QT32ServiceManager::AddRef() { return ManagerSingleton::AddRef(); }
uint32_t QT32ServiceManager::Release() { return ManagerSingleton::Release(); }

QDR::Result QT32ServiceManager::QueryInterface(const QDR::IID& iid, void** out)
{
    if (iid == IQT32ServiceManager::kIID || iid == IQT32ServiceManager::kExtraIID || iid == QDR::QDRUnknown::kIID) {
        *out = static_cast<IQT32ServiceManager*>(this);
        AddRef();
        return QDR::kSuccess;
    }
    *out = nullptr;
    return QDR::kResultNotSupported;
}

QDR::InterfaceRef<QDR::QDRUnknown> QT32ServiceManager::GetRef() { return QDR::InterfaceRef<QDR::QDRUnknown>(this); }

QDR::InterfaceRef<QT32ServiceManager> QT32ServiceManager::Instance()
{
    QDR::InterfaceRef<QT32ServiceManager> ref;
    // Acquire has already added the caller's reference, so it is attached, not counted again.
    ref.Attach(ManagerSingleton::Acquire());
    return ref;
}

QDR::Result QT32ServiceManager::Connect()
{
    QDR::CriticalSectionLock lock(mManagerLock);
    // Failed attempts count too, so each Connect needs its own Disconnect.
    ++mConnectCount;
    if (mSession) {
        if (!mSession->IsClosed())
            return QDR::kSuccess;
        // A closed session is dropped before the new attempt, so a failed
        // attempt cannot leave an RPC client built over it.
        mSession.reset();
    }
    try {
        hotlink::LaunchHotlinkrunManager();
    } catch (const hotlink::LinkError&) {
        return kResultServerUnreachable;
    }
    const zereviz::UTF16String path =
        QDR::PathUtils::AddTrailingSlash(QDR::DirectoryRegistry::FindDirectory(u"application")) + kServerExecutable;
    if (!QDR::PathUtils::ExistsOnDisk(path))
        return kResultServerUnreachable;

    auto executor = zereviz::threads::CreateAsyncThreadedExecutor(u"QT Communication Thread", 1, 3, {}, {});
    mTransport = qeltransport::SocketTransport::Create(executor);
    mTransport->RegisterSessionClosedHandler(OnSessionClosed);

    // Shared, because either side may be the last to leave the sync point.
    auto rendezvous = std::make_shared<zereviz::threads::SyncPoint>(2);
    // The callback runs once, while this waits at the rendezvous, so the
    // manager outlives it; it holds no reference of its own, which would
    // make the linking thread's copy the manager's last release.
    QT32ServiceManager* const manager = this;
    const bool started = hotlink::CreateNamedServerConnection(
        kRegistrationName, path, zereviz::UTF16String(), [manager, rendezvous](const hotlink::ServerConnection& c) {
            manager->OnServerConnection(c);
            rendezvous->Wait();
        });
    if (!started)
        return kResultServerUnreachable;
    rendezvous->Wait();
    // A connection with port 0 leaves the session empty and ends here.
    if (!mSession)
        return kResultServerUnreachable;
    mRPCClient = std::make_shared<qelmarshal::RPCClient>(mSession);
    return QDR::kSuccess;
}

// On the linking service's thread, while Connect waits at the rendezvous.
void QT32ServiceManager::OnServerConnection(const hotlink::ServerConnection& connection)
{
    // Must not take mManagerLock: Connect holds it while waiting, and neither thread would go on.
    if (connection.port != 0)
        mSession = mTransport->ClientStart(connection.host, connection.port);
}

void QT32ServiceManager::Disconnect()
{
    QDR::CriticalSectionLock lock(mManagerLock);
    // With two Connects the first Disconnect goes from 2 to 1 and leaves the session up.
    if (--mConnectCount != 0)
        return;
    mRPCClient.reset();
    if (mSession) {
        // The member is empty before shutdown runs, so a close handler that follows finds nothing
        // left to drop.
        qeltransport::SessionPtr session = std::move(mSession);
        mSession.reset();
        session->shutdown();
    }
    mTransport.reset();
}

std::shared_ptr<qelmarshal::RPCClient> QT32ServiceManager::GetRPCClient()
{
    QDR::CriticalSectionLock lock(mManagerLock);
    return mRPCClient;
}

void QT32ServiceManager::ForgetSession()
{
    QDR::CriticalSectionLock lock(mManagerLock);
    // The RPC client and transport stay; the empty session makes the next Connect link afresh.
    mSession.reset();
}

int32_t QT32ServiceManager::ConnectCountForTesting()
{
    QDR::CriticalSectionLock lock(mManagerLock);
    return mConnectCount;
}
std::shared_ptr<const void> QT32ServiceManager::RPCClientForTesting()
{
    QDR::CriticalSectionLock lock(mManagerLock);
    return mRPCClient;
}
std::shared_ptr<const void> QT32ServiceManager::TransportForTesting()
{
    QDR::CriticalSectionLock lock(mManagerLock);
    return mTransport;
}
bool QT32ServiceManager::HasSessionForTesting()
{
    QDR::CriticalSectionLock lock(mManagerLock);
    return bool(mSession);
}

int32_t OnSessionClosed(const qeltransport::SessionPtr&)
{
    // The temporary reference keeps the manager alive during the call.
    QT32ServiceManager::Instance()->ForgetSession();
    return 0;
}

QDR::InterfaceRef<IQT32ServiceManager> CreateServerManagerInstance()
{
    QDR::InterfaceRef<QT32ServiceManager> manager = QT32ServiceManager::Instance();
    void* out = nullptr;
    QDR::InterfaceRef<IQT32ServiceManager> ref;
    // QueryInterface adds the reference that ref takes over; the local manager's own goes on
    // return.
    if (manager->QueryInterface(IQT32ServiceManager::kIID, &out) == QDR::kSuccess)
        ref.Attach(static_cast<IQT32ServiceManager*>(out));
    return ref;
}

} // namespace QT32Link
