// Command attachments and the handler that offers commands to them.
#include "zeph/uisupport/Commands.h"

#include <algorithm>

#include "zeph/uisupport/KeyCommands.h"
#include "zeph/uisupport/Menus.h"

namespace zeph::uisupport {

CommandAttachment::~CommandAttachment()
{
    // The handlers forget the attachment without calling back into it.
    for (CommandHandler* handler : std::vector<CommandHandler*>(mHandlers))
        handler->Forget(this);
}

bool CommandAttachment::ExecuteCommand(int32_t) { return false; }
bool CommandAttachment::QueryCommandEnabled(int32_t, bool&) { return false; }
void CommandAttachment::EndHold() {}

CommandHandler::~CommandHandler()
{
    for (CommandAttachment* a : std::vector<CommandAttachment*>(mAttachments)) {
        Forget(a);
        a->EndHold();
    }
}

CommandHandler& CommandHandler::GetInstance()
{
    static CommandHandler handler;
    return handler;
}

bool CommandHandler::Holds(const CommandAttachment* attachment) const
{
    return std::find(mAttachments.begin(), mAttachments.end(), attachment) != mAttachments.end();
}

void CommandHandler::Forget(CommandAttachment* attachment)
{
    std::erase(mAttachments, attachment);
    std::erase(attachment->mHandlers, this);
}

void CommandHandler::AddAttachment(CommandAttachment* attachment)
{
    if (attachment == nullptr || Holds(attachment))
        return;
    mAttachments.push_back(attachment);
    attachment->mHandlers.push_back(this);
}

void CommandHandler::RemoveAttachment(CommandAttachment* attachment)
{
    if (attachment == nullptr || !Holds(attachment))
        return;
    Forget(attachment);
    attachment->EndHold();
}

bool CommandHandler::ExecuteCommand(int32_t command)
{
    // An attachment may remove or destroy others (or itself) while it runs:
    // each is asked only while the handler still holds it.
    for (CommandAttachment* a : std::vector<CommandAttachment*>(mAttachments))
        if (Holds(a) && a->ExecuteCommand(command))
            return true;
    return false;
}

bool CommandHandler::QueryCommandEnabled(int32_t command, bool& enabled)
{
    for (CommandAttachment* a : std::vector<CommandAttachment*>(mAttachments))
        if (Holds(a) && a->QueryCommandEnabled(command, enabled))
            return true;
    return false;
}

KeyCommandManager& KeyCommandManager::GetInstance()
{
    static KeyCommandManager manager;
    return manager;
}

void KeyCommandManager::AddKeyMapping(int32_t command, qelui::ui::KeyboardCode code, uint32_t modifiers,
                                      int32_t keyAction, void* data, bool flag, bool lastFlag)
{
    std::erase_if(mMappings, [&](const KeyMapping& m) {
        return m.code == code && m.modifiers == modifiers && m.keyAction == keyAction;
    });
    mMappings.push_back({command, code, modifiers, keyAction, data, flag, lastFlag});
}

void KeyCommandManager::RemoveKeyMappings(int32_t command)
{
    std::erase_if(mMappings, [&](const KeyMapping& m) { return m.command == command; });
}

void KeyCommandManager::RemoveAllKeyMappings() { mMappings.clear(); }

namespace {

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool KeyMatches(qelui::ui::KeyboardCode mapped, const qelui::ui::KeyboardEvent& event)
{
    const auto code = static_cast<uint32_t>(mapped);
    if (code & kCharacterKeyBit) {
        const uint32_t ch = code & ~kCharacterKeyBit;
        return event.code == qelui::ui::KeyboardCode::Character && ch <= 0xFFFF &&
               Upper(event.character) == Upper(static_cast<char16_t>(ch));
    }
    return event.code == mapped;
}

} // namespace

const KeyMapping* KeyCommandManager::FindKeyMapping(const qelui::ui::KeyboardEvent& event) const
{
    for (const KeyMapping& m : mMappings)
        if (m.keyAction == event.kind && m.modifiers == event.modifiers && KeyMatches(m.code, event))
            return &m;
    return nullptr;
}

bool KeyCommandManager::RouteKeyEvent(const qelui::ui::KeyboardEvent& event)
{
    const KeyMapping* mapping = FindKeyMapping(event);
    if (mapping == nullptr)
        return false;
    const int32_t command = mapping->command; // the command may change the mappings
    CommandHandler& handler = CommandHandler::GetInstance();
    bool enabled = true;
    if (handler.QueryCommandEnabled(command, enabled) && !enabled)
        return false;
    return handler.ExecuteCommand(command);
}

qelui::utility::OS_MenuRef GetSubMenu(const qelui::utility::OS_MenuRef& menu, int32_t position)
{
    if (!menu || position < 0)
        return {};
    const qelui::utility::OS_MenuItem* item = menu->GetItem(static_cast<size_t>(position));
    return item != nullptr ? item->subMenu : qelui::utility::OS_MenuRef();
}

int32_t GetItemPosition(const qelui::utility::OS_MenuRef& menu, int32_t command)
{
    if (!menu)
        return -1;
    const auto& items = menu->GetItems();
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i].separator && !items[i].subMenu && items[i].command == command)
            return static_cast<int32_t>(i);
    return -1;
}

bool RemoveItem(const qelui::utility::OS_MenuRef& menu, int32_t position)
{
    if (!menu || position < 0 || static_cast<size_t>(position) >= menu->CountItems())
        return false;
    menu->RemoveItem(static_cast<size_t>(position));
    return true;
}

bool InsertItem(const qelui::utility::OS_MenuRef& menu, int32_t position, const zereviz::UTF16String& text,
                int32_t command)
{
    if (!menu || position < 0)
        return false;
    qelui::utility::OS_MenuItem item;
    item.text = text;
    item.command = command;
    menu->InsertItem(static_cast<size_t>(position), std::move(item));
    return true;
}

} // namespace zeph::uisupport
