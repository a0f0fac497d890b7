// The inter-application linking service: finds the server registered under
// a name, or starts it, and reports where it listens. The service lives in
// each process over the per-user runtime folder, where a record per
// registration name holds the server's process ID, port and host.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "qelcore/String.h"

namespace hotlinkmanager::serverregistrationprotocol {

// Where a server listens; port 0 when no server could be reached.
struct ServerConnection {
    std::string host; // UTF-8
    uint16_t port = 0;
};

} // namespace hotlinkmanager::serverregistrationprotocol

namespace hotlink {

using ServerConnection = hotlinkmanager::serverregistrationprotocol::ServerConnection;

class LinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Checks that the service can work (the runtime folder and its "hotlink"
// folder are usable); raises LinkError otherwise. There is no manager
// process to start.
void LaunchHotlinkrunManager();

using ServerConnectionCallback = std::function<void(const ServerConnection& connection)>;
// False when `executable` is not there or cannot be run (the callback never
// runs). Otherwise true, and `callback` runs exactly once, on a thread of the
// service: with a live server of that name that proves the link secret, or
// with one started now ("--hotlink-name" name "--hotlink-record" path) once
// it has written its record, or with port 0 when it does not come within the
// start time-out (it is then ended). `options` is not used.
bool CreateNamedServerConnection(const zereviz::UTF16String& name, const zereviz::UTF16String& executable,
                                 const zereviz::UTF16String& options, const ServerConnectionCallback& callback);

// How long a starting server may take to write its record (30 seconds
// unless set, or QVT_HOTLINK_START_TIMEOUT_MS).
void SetServerStartTimeout(std::chrono::milliseconds timeout);

// The record of a registration name: <runtime>/hotlink/<SHA-256 of the name>.record.
std::string RecordPathForName(const zereviz::UTF16String& name);

// --- the server side ---
struct Registration {
    std::string name;
    std::string recordPath;
};
// Reads "--hotlink-name" and "--hotlink-record" from a server's arguments;
// false when either is missing or the record is not in this user's hotlink folder.
bool ParseRegistrationArguments(int argc, char** argv, Registration& out);
// Writes this process's record (atomically); false on failure.
bool WriteServerRecord(const std::string& recordPath, uint16_t port, const std::string& host = "127.0.0.1");
// Removes the record while it still names this process.
void RemoveServerRecord(const std::string& recordPath);
// The process ID, port and host a record holds; false when absent or unreadable.
bool ReadServerRecord(const std::string& recordPath, uint32_t& processId, uint16_t& port, std::string& host);

namespace testing {
// Calls of CreateNamedServerConnection so far.
size_t ConnectionRequests();
} // namespace testing

} // namespace hotlink
