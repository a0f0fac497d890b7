// Process-wide state shared by the loader's sources.
#pragma once

#include "qelcore/String.h"

namespace Zq {

// Application type 5 running headless: reads a cache, writes no values.
bool IsHeadlessApplication();

namespace detail {
// The prefix last given to ResetPluginLoaderLog.
zereviz::UTF16String& CachePrefix();
} // namespace detail

} // namespace Zq
