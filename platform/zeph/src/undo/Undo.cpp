// The undo stack: posting records a deed as done, undo and redo move the
// boundary between done and undone deeds.
#include "zeph/undo/Undo.h"

#include <stdexcept>

namespace zeph::undo {

namespace {

zereviz::UTF16String Trimmed(zereviz::UTF16String s)
{
    while (!s.empty() && s.back() == u' ')
        s.pop_back();
    return s;
}

// Marks the stack busy while a hook runs, so a hook cannot change the
// history under the call that is moving through it.
class BusyScope {
public:
    explicit BusyScope(bool& busy) : mBusy(busy)
    {
        if (mBusy)
            throw std::logic_error("the undo stack was changed from inside a deed's hook");
        mBusy = true;
    }
    ~BusyScope() { mBusy = false; }

private:
    bool& mBusy;
};

} // namespace

Deed::Deed(bool undoable, bool redoable, zereviz::UTF16String description)
    : mUndoable(undoable), mRedoable(redoable), mDescription(std::move(description))
{
}

Deed::~Deed() = default;

zereviz::UTF16String Deed::GetActionString() const { return mDescription; }
zereviz::UTF16String Deed::GetUndoDescription() const { return Trimmed(u"Undo " + mDescription); }
zereviz::UTF16String Deed::GetRedoDescription() const { return Trimmed(u"Redo " + mDescription); }

bool Deed::Undo()
{
    if (!CanUndo())
        return false;
    Revert();
    return true;
}

bool Deed::Redo()
{
    if (!CanRedo())
        return false;
    Perform();
    return true;
}

bool Deed::DoStillViable() const { return true; }

MultiUndoer::MultiUndoer(int32_t capacity) : mCapacity(capacity) {}

MultiUndoer::~MultiUndoer() = default;

void MultiUndoer::DropUndone()
{
    while (mDeeds.size() > mDone)
        mDeeds.pop_back();
}

void MultiUndoer::PostDeed(std::unique_ptr<Deed> deed)
{
    if (!deed)
        return;
    BusyScope busy(mBusy);
    DropUndone();
    if (mCapacity < 1)
        return; // the deed goes at once
    mDeeds.push_back(std::move(deed));
    while (mDeeds.size() > static_cast<size_t>(mCapacity))
        mDeeds.pop_front();
    mDone = mDeeds.size();
}

bool MultiUndoer::Undo()
{
    Deed* deed = CouldUndoDeed();
    if (deed == nullptr)
        return false;
    BusyScope busy(mBusy);
    if (!deed->Undo())
        return false;
    --mDone;
    return true;
}

bool MultiUndoer::Redo()
{
    Deed* deed = CouldRedoDeed();
    if (deed == nullptr)
        return false;
    BusyScope busy(mBusy);
    if (!deed->Redo())
        return false;
    ++mDone;
    return true;
}

Deed* MultiUndoer::CouldUndoDeed() const { return mDone > 0 ? mDeeds[mDone - 1].get() : nullptr; }

Deed* MultiUndoer::CouldRedoDeed() const { return mDone < mDeeds.size() ? mDeeds[mDone].get() : nullptr; }

} // namespace zeph::undo
