// The queue command base: a counted object that captures its arguments
// when made, does its work through the queue interfaces when executed and,
// when undoable, keeps what it needs to put the queue back.
#pragma once

#include <cstdint>
#include <vector>

#include "qelcore/Guid.h"
#include "qelcore/RefCountedObject.h"
#include "queueshell/QueueShellExport.h"

namespace QVT::Frontend {

// One selected output: its group's ID, then its own.
struct ItemIDPair {
    zereviz::utility::Guid groupID;
    zereviz::utility::Guid itemID;
    friend bool operator==(const ItemIDPair&, const ItemIDPair&) = default;
};
using ItemIDVector = std::vector<ItemIDPair>;

class QUEUESHELL_EXPORT Command : public zereviz::utility::RefCountedObject {
public:
    virtual int32_t Execute() = 0;
    // Does nothing; 0.
    virtual int32_t RevertAction();
    // False.
    virtual bool IsCurrentlyUndoable();
    virtual bool IsCurrentlyRedoable();

protected:
    Command() = default;
    ~Command() override = default;
};

using CommandRef = zereviz::utility::RefPtr<Command>;

} // namespace QVT::Frontend
