// Starting a program with an argument vector, shared by the process
// functions of this library.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Win32 {

// Starts `args[0]` with exactly `args`, in `folder` (none: the current
// one), in a session of its own, with the standard streams on /dev/null and
// no other descriptor; reaped by a detached thread when it ends, which
// then tells `ended` (when given) how it ended.
bool Spawn(const std::vector<std::string>& args, const std::string& folder, uint32_t& processId,
           std::function<void(int status)> ended = {});

// Starts `args[0]` with exactly `args` and the file actions given (destroyed
// here), an empty signal mask, default signal actions and the extra spawn
// flags given; the process ID, or -1.
pid_t SpawnWithActions(const std::vector<std::string>& args, posix_spawn_file_actions_t& actions, short flags);
// Reaps the process on a detached thread when it ends, then tells `ended`
// (when given) its exit status, 128 + the signal's number for a process a
// signal ended.
void ReapWhenDone(pid_t pid, std::function<void(int status)> ended = {});

} // namespace Win32
