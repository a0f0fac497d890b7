// The front end's console commands and their registration by the window.
#pragma once

#include "qelcore/Console.h"

namespace QVT::Frontend {

// "QVT.SkyloomLogin": the metadata service has no sign-in here, so it does
// nothing.
class SkyloomLogin : public zereviz::console::Command {
public:
    using Command::Command;
    void Execute(const zereviz::UTF16String& arguments, zereviz::UTF16OutputStream& out) override;
};

// Registers "QVT.SearchPreset" and "QVT.SkyloomLogin" with the console.
void RegisterConsoleCommands();

} // namespace QVT::Frontend
