// The console command that lists the server's video-out components.
#pragma once

#include "qelcore/Console.h"

namespace QT32Link {

class QTVOutGetAllComponents final : public zereviz::console::Command {
public:
    using Command::Command;
    void Execute(const zereviz::UTF16String& arguments, zereviz::UTF16OutputStream& out) override;
};

// Registers the command under its name and help (at every construction of
// the server manager; never withdrawn).
void RegisterQTVOutGetAllComponents();

} // namespace QT32Link
