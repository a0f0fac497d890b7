// Views into the client and the manager for tests and benchmarks.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "qelmarshal/Marshal.h"
#include "qt32link/QT32Link.h"

namespace QT32Link::testing {

// The manager's members as they stand (the manager is made when none exists).
int32_t ManagerConnectCount();
// Held by the caller, so a later object cannot take the same address.
std::shared_ptr<const void> ManagerRPCClient();
std::shared_ptr<const void> ManagerTransport();
bool ManagerHasSession();
// The manager's reference count (-10,000,000 while none exists).
int32_t ManagerReferenceCount();
int32_t ClientReferenceCount();

// The process-wide presence state: 0 unknown, 1 present, 2 absent.
uint32_t QuickTimePresence();
// The client's server process ID and codec-name cache (empty: not cached).
uint32_t ServerProcessID(IQT32Link* client);
zereviz::UTF16String CachedCodecName(IQT32Link* client, int32_t code);
// The frame requests still pending.
size_t PendingVideoCount(IQT32Link* client);
// Whether a codec dialog request is pending.
bool CodecDialogShowing(IQT32Link* client);
// Puts `manager` in the place of the client's server manager and returns
// the one it held: with an empty one the client's remote operations meet
// no manager. The held one goes back before the client's last release, so
// its end disconnects as it connected.
QDR::InterfaceRef<IQT32ServiceManager> ExchangeServerManager(IQT32Link* client,
                                                             QDR::InterfaceRef<IQT32ServiceManager> manager);

// The calling pattern's kinds on any method, through the client.
// Synchronous: waits; (true, reply) after a reply, (false, empty) otherwise.
std::pair<bool, qelmarshal::Variant> SynchronousCall(IQT32Link* client, const char* method,
                                                     const qelmarshal::Variant& params);
// Asynchronous: false when not sent; the completion runs with (true, reply) or (false, empty).
bool AsynchronousCall(IQT32Link* client, const char* method, const qelmarshal::Variant& params,
                      const std::function<void(bool replied, const qelmarshal::Variant& reply)>& completion);
void FireAndForget(IQT32Link* client, const char* method, const qelmarshal::Variant& params);
void Notify(IQT32Link* client, const char* method, const qelmarshal::Variant& params);

} // namespace QT32Link::testing
