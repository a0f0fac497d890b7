// The engine's start-up and shut-down of the world-ready text services.
#pragma once

#include <string>

namespace TXK {

// The user font-database file named to the services: the common files folder
// (the platform's shell folder 43) + "/Tollan/Fonts/Reqrd/IntlFontDBUser.txt".
std::string UserFontDatabasePath();

// Starts the services for this engine; EnsureTextServicesStarted calls it
// once per process. The first client of the process also sets
// multiprocessing and hands over a new font-access adapter. Answers true
// when the services initialised (and the font database, platform, keyboard
// and font context were then set up).
bool StartTextServices();
// The same with a memory object handed to the pre-initialisation; the
// start-up records it and the pre-initialise count it got.
bool StartTextServicesWith(void* memory);

// Stops what StartTextServices started (nothing without a start): the last
// client also ends the keyboard, the platform utilities and the font
// context and expects terminate to answer 0; another client expects 20. A
// start whose initialise failed only post-terminates. Answers false when
// terminate answered otherwise or nothing was started. A start that kept a
// memory object, pre-initialised first (count 1) and now finds another count
// answers false and does not post-terminate. A later
// EnsureTextServicesStarted starts again.
bool ShutDownWorldReady();

}  // namespace TXK
