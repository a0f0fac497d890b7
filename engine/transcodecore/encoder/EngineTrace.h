// The engine's trace lines: category "TranscodeCore", level 6. Whether the
// category is on is looked up again only when the trace settings changed.
#pragma once

#include <atomic>
#include <string_view>

#include "qelcore/Debug.h"

namespace TranscodeCore::detail {

inline constexpr char kTraceCategory[] = "TranscodeCore";
inline constexpr int kTraceLevel = 6;

inline bool EngineTraceEnabled()
{
    static std::atomic<uint64_t> cached{0}; // change count + 1 in the high half, answer in bit 0
    const uint32_t count = zereviz::debug::TraceChangeCount();
    uint64_t c = cached.load(std::memory_order_relaxed);
    if (c == 0 || uint32_t(c >> 32) != count + 1) {
        const bool on = zereviz::debug::TraceEnabled(kTraceCategory, kTraceLevel);
        c = (uint64_t(count + 1) << 32) | (on ? 1u : 0u);
        cached.store(c, std::memory_order_relaxed);
    }
    return (c & 1) != 0;
}

inline void EngineTrace(std::string_view text)
{
    if (EngineTraceEnabled())
        zereviz::debug::Trace(zereviz::debug::FormatTraceLine(kTraceCategory, kTraceLevel, text));
}

} // namespace TranscodeCore::detail
