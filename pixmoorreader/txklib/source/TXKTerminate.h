// The end of the engine's process-wide state, for a client library that
// unloads: the caches that hold font-engine objects are emptied while the
// broker glue still runs, and the world-ready services are shut down.
#pragma once

namespace TXK {

// Frees the translator cache and the kept font family list; the next use
// builds them again. Call while the broker glue is started.
void TerminateTextEngine();
// The world-ready shut-down (ShutDownWorldReady): the last client also ends
// the keyboard, the platform utilities and the font context. False when
// nothing was started or the services answered otherwise.
bool TerminateWorldReadyServices();

}  // namespace TXK
