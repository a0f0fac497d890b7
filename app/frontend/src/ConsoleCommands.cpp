/*
 * Registers two console commands, giving the registry a name, a help text and a factory for each,
 * so that a command object is made only when its factory is called.
 */
#include "ConsoleCommands.h"

#include "FrontendConstants.h"
#include "PresetSearch.h"

namespace QVT::Frontend {

using zereviz::UTF16String;

void SkyloomLogin::Execute(const UTF16String&, zereviz::UTF16OutputStream&) {}

void RegisterConsoleCommands()
{
    zereviz::console::CommandRegistry::RegisterCommand(
        kSearchPresetCommand, kSearchPresetHelp,
        [](const UTF16String& name, const UTF16String& help) { return new SearchPresetCache(name, help); });
    zereviz::console::CommandRegistry::RegisterCommand(
        kSkyloomLoginCommand, kSkyloomLoginHelp,
        [](const UTF16String& name, const UTF16String& help) { return new SkyloomLogin(name, help); });
}

} // namespace QVT::Frontend
