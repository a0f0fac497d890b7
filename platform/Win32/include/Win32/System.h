// The system folder, committed pages and the time-critical thread class in
// their POSIX form.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Win32 {

// The system folder: QVT_APP_DIR, else the running program's folder (the
// folder that stands for the system folder throughout the platform
// layer), without a trailing separator. Answers the length written, or the
// size needed (with the terminator) when the buffer is too small, 0 on
// failure.
uint32_t GetSystemDirectoryA(char* buffer, uint32_t size);

// Read-write pages, committed and zero-filled; null when they cannot be
// had. `bytes` is rounded up to whole pages.
void* CommitPages(size_t bytes);
// Gives back pages from CommitPages (with the size asked for).
void ReleasePages(void* pages, size_t bytes);
// Tests: the next `count` CommitPages calls fail.
void FailNextCommitsForTesting(int count);

// Asks real-time scheduling for the calling thread; false when the system
// refuses it, and the thread keeps its normal priority.
bool SetCurrentThreadTimeCritical();

} // namespace Win32
