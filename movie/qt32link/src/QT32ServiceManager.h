// The server manager: finds or starts the movie server through the linking
// service and holds the session and the RPC client over it.
#pragma once

#include <memory>

#include "QDR/CriticalSection.h"
#include "hotlink/Hotlink.h"
#include "qelcore/Threads.h"
#include "qelmarshal/Marshal.h"
#include "qeltransport/SocketTransport.h"
#include "qt32link/QT32Link.h"

namespace QT32Link {

class QT32ServiceManager final : public IQT32ServiceManager {
public:
    QT32ServiceManager();
    ~QT32ServiceManager() override;

    uint32_t AddRef() override;
    uint32_t Release() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;
    QDR::Result Connect() override;
    void Disconnect() override;
    QDR::InterfaceRef<QDR::QDRUnknown> GetRef() override;

    std::shared_ptr<qelmarshal::RPCClient> GetRPCClient();
    void ForgetSession();

    // The singleton with a reference for the caller.
    static QDR::InterfaceRef<QT32ServiceManager> Instance();

    // For tests: the members as they stand.
    int32_t ConnectCountForTesting();
    std::shared_ptr<const void> RPCClientForTesting();
    std::shared_ptr<const void> TransportForTesting();
    bool HasSessionForTesting();

private:
    void OnServerConnection(const hotlink::ServerConnection& connection);

    QDR::CriticalSection mManagerLock;
    int32_t mConnectCount = 0;
    std::shared_ptr<qelmarshal::RPCClient> mRPCClient;
    qeltransport::SocketTransportPtr mTransport;
    qeltransport::SessionPtr mSession;
};

// The transport's session-closed handler.
int32_t OnSessionClosed(const qeltransport::SessionPtr& session);

} // namespace QT32Link
