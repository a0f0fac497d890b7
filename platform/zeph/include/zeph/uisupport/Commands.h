// Command numbers from menus, key mappings and buttons reach the command
// attachments of the application's command handler, in the order they were
// added, until one handles the command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zeph::uisupport {

class CommandHandler;

// Something that carries out commands. It detaches itself from every
// handler when it is destroyed.
class CommandAttachment {
public:
    CommandAttachment() = default;
    virtual ~CommandAttachment();
    CommandAttachment(const CommandAttachment&) = delete;
    CommandAttachment& operator=(const CommandAttachment&) = delete;

    // True when the attachment handles the command (whatever the outcome).
    virtual bool ExecuteCommand(int32_t command);
    // True, with `enabled` set, when the attachment rules on the command;
    // false, with `enabled` untouched, otherwise.
    virtual bool QueryCommandEnabled(int32_t command, bool& enabled);
    // A handler no longer holds the attachment (removed, or the handler
    // went away while the attachment lives on).
    virtual void EndHold();

private:
    friend class CommandHandler;
    std::vector<CommandHandler*> mHandlers;
};

class CommandHandler {
public:
    CommandHandler() = default;
    ~CommandHandler();
    CommandHandler(const CommandHandler&) = delete;
    CommandHandler& operator=(const CommandHandler&) = delete;

    // The application's handler, for the life of the process.
    static CommandHandler& GetInstance();

    // Adding an attachment twice keeps it once, at its first place.
    void AddAttachment(CommandAttachment* attachment);
    void RemoveAttachment(CommandAttachment* attachment);
    size_t CountAttachments() const { return mAttachments.size(); }

    // Offers the command to the attachments in order until one handles it.
    bool ExecuteCommand(int32_t command);
    // The first attachment that rules on the command decides; false when
    // none does.
    bool QueryCommandEnabled(int32_t command, bool& enabled);

private:
    friend class CommandAttachment;
    bool Holds(const CommandAttachment* attachment) const;
    void Forget(CommandAttachment* attachment);

    std::vector<CommandAttachment*> mAttachments;
};

} // namespace zeph::uisupport
