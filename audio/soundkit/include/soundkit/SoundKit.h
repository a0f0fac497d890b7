// The audio library's counted start-up and shut-down, called by the
// exporter host when it starts and stops.
#pragma once

#include <cstdint>

#include "QDR/ImmutableString.h"
#include "soundkit/AudioDevice.h"

namespace Zq {

// The station of playback errors and emergency stops.
extern const QDR::ImmutableString kPlayerErrorStation;

namespace SoundKit {
// The first call registers the library's classes, the player error station
// and the sequence audio suite; an interactive host also brings the ASIO
// host up and keeps it until the last Shutdown. Always 0.
int32_t Initialize();
int32_t Shutdown();
// The start count, for tests.
int32_t GetStartCount();
} // namespace SoundKit

// The process-wide ASIO host, built on first use.
IAsioHostRef GetAsioHost();

} // namespace Zq
