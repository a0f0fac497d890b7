// Anonymous pipes and a process started on given standard handles, in their
// POSIX form. A handle is a file descriptor held in a pointer-sized value:
// 0 is the empty handle and a negative one is invalid; the read, write and
// close calls skip both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Win32 {

using Handle = intptr_t;
inline constexpr Handle kEmptyHandle = 0;
inline constexpr Handle kInvalidHandle = -1;

// A pipe (pipe2); both ends are inherited by started processes when
// `inheritable`, else closed on exec. False when it could not be made.
bool CreatePipe(Handle& readEnd, Handle& writeEnd, bool inheritable);
// The inherit mark: the descriptor's close-on-exec flag, cleared to inherit.
bool SetHandleInheritable(Handle handle, bool inheritable);
bool IsHandleInheritable(Handle handle);
// One read of at most `size` bytes (a retry on a signal); false on failure.
// End of input is a success with 0 bytes.
bool ReadFile(Handle handle, void* buffer, uint32_t size, uint32_t& bytesRead);
// One write (a retry on a signal). A peer that has gone makes it fail
// without ending this process.
bool WriteFile(Handle handle, const void* buffer, uint32_t size, uint32_t& bytesWritten);
// False for an empty or invalid handle, which is skipped.
bool CloseHandle(Handle handle);

// Starts `args[0]` with exactly `args` (never a shell) in this process's
// folder and environment, with `input`, `output` and `error` as its
// descriptors 0, 1 and 2 and every other descriptor closed. The child is
// reaped when it ends, so no zombie stays although the caller never waits.
// False when it could not be started; its process ID goes to `processId`.
bool CreateProcessWithStandardHandles(const std::vector<std::string>& args, Handle input, Handle output, Handle error,
                                      uint32_t& processId);
// The other platform's command line for an argument vector: each argument
// that holds a blank or quote, or is the program, in double quotes.
std::string CommandLineOf(const std::vector<std::string>& args);

namespace testing {
// Calls of CreateProcessWithStandardHandles since the last reset, and the
// command line of the last one.
uint32_t ProcessStartAttempts();
// The processes it started, since the program began.
std::vector<uint32_t> StartedProcessIds();
std::string LastStartCommandLine();
void ResetProcessStarts();
} // namespace testing

} // namespace Win32
