// Processes in their POSIX form.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Win32 {

// The process exists and is not a zombie.
bool IsProcessAlive(uint32_t processId);

// Starts the program `path` with `arguments` split at blanks (a double-quoted
// run stays one argument, without its quotes), never through a shell: in the
// folder of the path (the current folder when it has no "/"), in a session
// of its own, with its standard streams on /dev/null and no other
// descriptor. `minimized` has no meaning here and is only recorded. The
// child is reaped when it ends, so no zombie stays. False when it could not
// be started; its process ID goes to `processId` (0 then).
bool StartProcess(const std::string& path, const std::string& arguments, bool minimized, uint32_t& processId);
// Splits an argument text as StartProcess does.
std::vector<std::string> SplitArguments(const std::string& arguments);
// Whether the last StartProcess was asked for a minimized start.
bool LastStartWasMinimized();

// Hands a web address, as one argument, to the desktop's opener: the
// program named by QVT_OPEN_COMMAND, else "xdg-open" (found on the search
// path when it has no folder), run with an argument vector of exactly the
// opener and the address, never a shell, and reaped. True when the opener
// could be started.
bool OpenUrl(const std::string& url);
// The same for a document: its path is the one argument.
bool OpenDocument(const std::string& path);
// The same, telling `failed` (on a thread of its own) the opener's exit
// status when it ends with one other than 0: an opener that started is not
// yet one that opened the document.
bool OpenDocument(const std::string& path, std::function<void(int status)> failed);
// Tests: the program that receives the address; empty restores the default.
void SetUrlOpenerForTesting(const std::string& program);

// The target of a symbolic link (resolved whole), or the path itself when
// it is none or cannot be read.
std::string ResolveLink(const std::string& path);

// This process's own command line, from procfs: the program, then its arguments.
std::vector<std::string> OwnCommandLine();

} // namespace Win32
