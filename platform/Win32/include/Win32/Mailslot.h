// Mailslots in their POSIX form: Unix-domain datagram sockets bound as files
// in an owner-only runtime folder, read with the sender's credentials so that
// datagrams of other users never reach the reader.
//
// Paths are given in the mailslot form: "\\.\mailslot\tollan\" + user ID +
// "\" + name lies in <runtime>/tollan/<user ID>/, "\\.\mailslot\Kit_and_Ned_"
// + name in <runtime>/. The runtime folder is QVT_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/qvt, else $QVT_HOME/Run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Win32 {

inline constexpr int kInvalidMailslot = -1;

// Binds the mailslot; kInvalidMailslot when the name is taken by a live
// listener, the folder is not private or the path is not a valid name.
int CreateMailslot(const std::string& mailslotPath);
// Unbinds (removing the file while it is still this mailslot's) and closes.
void CloseMailslot(int handle);
// The size of the next message and whether one waits (count 0 or 1);
// datagrams of other users are dropped first. False on failure.
bool GetMailslotInfo(int handle, uint32_t* nextSize, uint32_t* messageCount);
// Reads the next message whole into `buffer`; the number of bytes, or -1.
int64_t ReadMailslot(int handle, void* buffer, size_t size);
// One datagram to the mailslot; false when nobody listens, the message is
// too long, or the receiver stays full for about a second.
bool WriteMailslot(const std::string& mailslotPath, const void* data, size_t size);

// The socket file a mailslot path maps to (empty when it cannot be mapped).
std::string MailslotSocketPath(const std::string& mailslotPath);
// Where the messaging library's traces of refused folders and dropped
// datagrams go (none: nowhere).
using MailslotTraceFunction = void (*)(const char* text);
void SetMailslotTrace(MailslotTraceFunction trace);

} // namespace Win32
