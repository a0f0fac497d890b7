// The undo-stack entry of a queue command. Posting it never executes the
// command: its creator executed it once before posting; the deed's perform
// hook runs only on redo.
#pragma once

#include "queueshell/Command.h"
#include "zeph/undo/Undo.h"

namespace QVT::Frontend {

class CommandDeed : public zeph::undo::Deed {
public:
    // Every caller passes (true, true, u" ", command).
    CommandDeed(bool undoable, bool redoable, zereviz::UTF16String description, CommandRef command);
    ~CommandDeed() override;

    int32_t Perform() override;
    int32_t Revert() override;
    bool IsUndoableNow() const override;
    bool IsRedoableNow() const override;

    Command* GetCommand() const { return mCommand.get(); }

private:
    CommandRef mCommand;
};

} // namespace QVT::Frontend
