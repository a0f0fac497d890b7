// Console commands: named developer commands that a console runs with the
// rest of the typed line and a wide output stream.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "qelcore/String.h"

namespace zereviz::console {

class Command {
public:
    Command(const UTF16String& name, const UTF16String& help) : mName(name), mHelp(help) {}
    virtual ~Command();
    // Runs with the text after the command name (leading blanks removed).
    virtual void Execute(const UTF16String& arguments, UTF16OutputStream& out) = 0;

    const UTF16String& GetName() const { return mName; }
    const UTF16String& GetHelp() const { return mHelp; }

private:
    UTF16String mName;
    UTF16String mHelp;
};

// Makes a command from the name and help it was registered with; the
// registry owns what it returns.
using CommandCreator = std::function<Command*(const UTF16String& name, const UTF16String& help)>;

class CommandRegistry {
public:
    // Registering a name again replaces the earlier creator.
    static void RegisterCommand(const UTF16String& name, const UTF16String& help, CommandCreator creator);
    static bool UnregisterCommand(const UTF16String& name);
    static bool IsRegistered(const UTF16String& name);
    // Registered names, sorted.
    static std::vector<UTF16String> GetCommandNames();
    static UTF16String GetHelp(const UTF16String& name);
    // Runs a typed line: the first word names the command (without regard
    // to ASCII case), the rest is its argument text. "help" lists the
    // commands. False when no command has that name; a command that throws
    // is reported on `out` and counts as run.
    static bool Execute(const UTF16String& line, UTF16OutputStream& out);
};

} // namespace zereviz::console
