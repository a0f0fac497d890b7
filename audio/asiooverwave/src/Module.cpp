// The loadable driver: its one export comes from the driver's code
// (GetDriverInstance). The library's load entry has nothing to do here:
// the module handle it would keep is never asked for on this platform.
#include "AsioOverWave.h"

namespace {
// Keeps the export in the link.
[[maybe_unused]] auto* const kExport = &GetDriverInstance;
} // namespace
