// Starting a program and waiting for its end, as a process created without
// an application name and waited on: the POSIX form starts an argument
// vector with posix_spawn, never through a shell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Win32 {

constexpr uint32_t WAIT_OBJECT_0 = 0;
constexpr uint32_t WAIT_TIMEOUT = 258;
constexpr uint32_t WAIT_FAILED = 0xFFFFFFFF;

struct ChildProcess {
    int pid = -1;
    int pidfd = -1;
    bool ended = false;
    int status = 0;
};

// Starts `arguments[0]`, which must be an absolute path (nothing is looked
// up), with exactly these arguments, the caller's environment and current
// folder, its standard streams on /dev/null and no other descriptor. False
// when it could not be started.
bool CreateChildProcess(const std::vector<std::string>& arguments, ChildProcess* child);
// WAIT_OBJECT_0 once the child has ended, WAIT_TIMEOUT when it still runs
// after `milliseconds`, WAIT_FAILED for a child that was never started.
uint32_t WaitForChildProcess(ChildProcess* child, uint32_t milliseconds);
// The exit status of an ended child; one ended by a signal gives 128 plus
// the signal's number. False while it runs.
bool GetChildExitCode(const ChildProcess& child, uint32_t* code);
// Lets go of the child (one still running is left to run and is reaped
// when it ends).
void CloseChildProcess(ChildProcess* child);

} // namespace Win32
