// The per-user runtime folder (sockets, link records, the link secret) and
// starting programs with an argument vector.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Win32 {

// QVT_RUNTIME_DIR, else $XDG_RUNTIME_DIR/qvt, else $QVT_HOME/Run (QVT_HOME
// defaulting to $HOME/.qvt), made with mode 0700 when missing. Empty when it
// cannot be made, is not a folder, belongs to another user or is open to
// group or others.
std::string RuntimeFolder();
// Makes `path` (one level) with mode 0700 when missing and checks it as
// RuntimeFolder does; false when refused.
bool MakePrivateFolder(const std::string& path);

// Starts `arguments[0]` with exactly these arguments, never through a shell,
// as StartProcess does (own session, standard streams on /dev/null, no other
// descriptor, reaped when it ends). False when it could not be started.
bool StartProcessWithArguments(const std::vector<std::string>& arguments, uint32_t& processId);
// Ends a process started here (SIGKILL); false when it is not running.
bool EndProcess(uint32_t processId);

} // namespace Win32
