// The engine's counted start and stop.
#pragma once

#include "transcodecore/EngineConstants.h"

namespace TranscodeCore {

// Only the first Initialize and the last Terminate act, under the module
// lock held for the whole call. The first registers the engine's eight
// classes and starts, in order, the application services, WriterHost,
// EffectHost, PlugLoader (counted again), AppGround, AfterJobHost, the
// file-based preset handler and the XMP toolkit; the last stops them in
// reverse, destroying the system preset cache (which saves it) after the
// XMP toolkit, and discards the device-preview endpoint holder.
TRANSCODECORE_EXPORT void Initialize();
TRANSCODECORE_EXPORT void Terminate();
// The number of Initialize calls not yet matched (tests).
TRANSCODECORE_EXPORT int32_t GetUseCount();

} // namespace TranscodeCore
