#include "CommandDeed.h"

namespace QVT::Frontend {

int32_t Command::RevertAction() { return 0; }
bool Command::IsCurrentlyUndoable() { return false; }
bool Command::IsCurrentlyRedoable() { return false; }

CommandDeed::CommandDeed(bool undoable, bool redoable, zereviz::UTF16String description, CommandRef command)
    : zeph::undo::Deed(undoable, redoable, std::move(description)), mCommand(std::move(command))
{
}

CommandDeed::~CommandDeed() = default;

// The hooks pass the command's answers on unchanged; what it raises passes
// through too.
int32_t CommandDeed::Perform() { return mCommand->Execute(); }
int32_t CommandDeed::Revert() { return mCommand->RevertAction(); }
bool CommandDeed::IsUndoableNow() const { return mCommand->IsCurrentlyUndoable(); }
bool CommandDeed::IsRedoableNow() const { return mCommand->IsCurrentlyRedoable(); }

} // namespace QVT::Frontend
