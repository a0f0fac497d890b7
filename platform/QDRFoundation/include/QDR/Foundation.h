// Counted start-up and shut-down of the library.
#pragma once

#include "QDR/QDRUnknown.h"

namespace QDR::Foundation {

// The first call starts the library; every call adds one to the count.
Result Initialize();
// The call that brings the count to zero shuts the library down.
Result Terminate();
bool IsInitialized();

} // namespace QDR::Foundation
