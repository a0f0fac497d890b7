// The engine's counted start and stop.
#pragma once

#include "transcodecore/EngineConstants.h"

namespace TranscodeCore {

// Only the first Initialize and the last Terminate act, under the module
// lock: the class registrations and the preset handler's process-wide
// state; the stop destroys the system preset cache (which saves it) first.
TRANSCODECORE_EXPORT void Initialize();
TRANSCODECORE_EXPORT void Terminate();

} // namespace TranscodeCore
