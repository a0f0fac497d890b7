// What the processor offers.
#pragma once

#include <cstdint>

namespace QDR::SystemInfo {

bool ProcessorSupportsMMX();
bool ProcessorSupportsSSE();
bool ProcessorSupportsSSE2();
bool ProcessorSupportsSSE3();
// Processors this process may run on; at least 1.
uint32_t GetCPUCount();

} // namespace QDR::SystemInfo
