/*
 * Keeps a process-wide table of named commands and runs text lines against it. Execute splits a
 * line into a name and its arguments, copies the table entry under the lock, then has the entry's
 * creator make a fresh command object for that one run. Exceptions from a command end up as text
 * in the output stream and do not reach the caller.
 */
#include "qelcore/Console.h"

#include <exception>
#include <map>

namespace zereviz::console {

Command::~Command() = default;

namespace {

struct Entry {
    UTF16String name;
    UTF16String help;
    CommandCreator creator;
};

std::mutex sMutex;
// Keyed by the folded name, so lookups ignore ASCII case.
std::map<UTF16String, Entry>& Commands()
{
    // Made on first use and never destroyed, so code running during static start or exit can still
    // reach the map.
    static auto* sCommands = new std::map<UTF16String, Entry>;
    return *sCommands;
}

// Folds A to Z only: "Load" and "LOAD" share the key "load", while other letters must match
// exactly.
UTF16String Key(std::u16string_view name)
{
    UTF16String key(name);
    for (char16_t& c : key)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return key;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

} // namespace

void CommandRegistry::RegisterCommand(const UTF16String& name, const UTF16String& help, CommandCreator creator)
{
    if (name.empty() || !creator)
        return;
    std::lock_guard lock(sMutex);
    // A second registration under the same key replaces the first, spelling and help included.
    Commands()[Key(name)] = Entry{name, help, std::move(creator)};
}

bool CommandRegistry::UnregisterCommand(const UTF16String& name)
{
    std::lock_guard lock(sMutex);
    return Commands().erase(Key(name)) != 0;
}

bool CommandRegistry::IsRegistered(const UTF16String& name)
{
    std::lock_guard lock(sMutex);
    return Commands().count(Key(name)) != 0;
}

std::vector<UTF16String> CommandRegistry::GetCommandNames()
{
    std::lock_guard lock(sMutex);
    std::vector<UTF16String> names;
    for (const auto& [key, entry] : Commands())
        names.push_back(entry.name);
    return names;
}

UTF16String CommandRegistry::GetHelp(const UTF16String& name)
{
    std::lock_guard lock(sMutex);
    auto it = Commands().find(Key(name));
    return it == Commands().end() ? UTF16String() : it->second.help;
}

bool CommandRegistry::Execute(const UTF16String& line, UTF16OutputStream& out)
{
    size_t start = 0;
    while (start < line.size() && IsBlank(line[start]))
        ++start;
    size_t end = start;
    while (end < line.size() && !IsBlank(line[end]))
        ++end;
    UTF16String name = line.substr(start, end - start);
    while (end < line.size() && IsBlank(line[end]))
        ++end;
    // For "  Load a b " the name is "Load" and the arguments are "a b "; trailing blanks stay.
    UTF16String arguments = line.substr(end);
    if (name.empty())
        return false;

    Entry entry;
    {
        std::lock_guard lock(sMutex);
        auto it = Commands().find(Key(name));
        if (it == Commands().end()) {
            // Built in only while no command is registered as "help"; a registered one is found
            // above and runs instead.
            if (Key(name) != u"help")
                return false;
            for (const auto& [key, e] : Commands())
                out << e.help << u'\n';
            return true;
        }
        entry = it->second;
    }
    // Run outside the lock: a command may register others.
    try {
        std::unique_ptr<Command> command(entry.creator(entry.name, entry.help));
        if (!command) {
            out << u"Command \"" << entry.name << u"\" could not be created.\n";
            // True says that the line named a command, not that it worked; failures are reported
            // through out.
            return true;
        }
        command->Execute(arguments, out);
    } catch (const std::exception& e) {
        out << u"Command \"" << entry.name << u"\" failed: " << utility::UTF8to16(e.what()) << u'\n';
    } catch (...) {
        out << u"Command \"" << entry.name << u"\" failed.\n";
    }
    return true;
}

} // namespace zereviz::console
