// Undo deeds and the undo stack that keeps them. A deed is posted after
// its creator has carried it out; the stack only reverts and redoes it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "qelcore/RefCountedObject.h"
#include "qelcore/String.h"

namespace zeph::undo {

// One undoable change. A subclass supplies the four hooks; the stack calls
// them through Undo and Redo.
class Deed {
public:
    // `undoable` and `redoable` allow the two directions at all; the
    // description is the deed's action text.
    Deed(bool undoable, bool redoable, zereviz::UTF16String description);
    virtual ~Deed();
    Deed(const Deed&) = delete;
    Deed& operator=(const Deed&) = delete;

    virtual zereviz::UTF16String GetActionString() const;
    // "Undo <action>" and "Redo <action>", trimmed.
    virtual zereviz::UTF16String GetUndoDescription() const;
    virtual zereviz::UTF16String GetRedoDescription() const;
    // Runs Revert (Perform) when the flag and the hook allow it; answers
    // whether it ran. An exception from the hook passes on.
    virtual bool Undo();
    virtual bool Redo();
    // Whether the deed may still be offered; a stand-in deed always may.
    virtual bool DoStillViable() const;

    // The hooks, in this order: perform (redo), revert (undo), can undo
    // now, can redo now.
    virtual int32_t Perform() = 0;
    virtual int32_t Revert() = 0;
    virtual bool IsUndoableNow() const = 0;
    virtual bool IsRedoableNow() const = 0;

    bool CanUndo() const { return mUndoable && IsUndoableNow(); }
    bool CanRedo() const { return mRedoable && IsRedoableNow(); }

private:
    bool mUndoable, mRedoable;
    zereviz::UTF16String mDescription;
};

// A bounded history of deeds: the done ones, oldest first, then the undone
// ones, the next to redo first.
class MultiUndoer : public zereviz::utility::RefCountedObject {
public:
    // Keeps at most `capacity` deeds (none for a capacity below 1).
    explicit MultiUndoer(int32_t capacity);
    ~MultiUndoer() override;

    // Takes the deed, already carried out by the caller, as done without
    // running it; the undone deeds are dropped. A null deed is ignored.
    void PostDeed(std::unique_ptr<Deed> deed);
    void PostDeed(Deed* deed) { PostDeed(std::unique_ptr<Deed>(deed)); }

    // Reverts the newest done deed when it can be undone now; answers
    // whether it did. A throwing hook leaves the history as it was.
    bool Undo();
    // Performs the oldest undone deed when it can be redone now.
    bool Redo();
    // The deed Undo (Redo) would take, or null.
    Deed* CouldUndoDeed() const;
    Deed* CouldRedoDeed() const;

    // Every deed held, done or undone.
    size_t size() const { return mDeeds.size(); }
    int32_t GetCapacity() const { return mCapacity; }

private:
    void DropUndone();

    int32_t mCapacity;
    std::deque<std::unique_ptr<Deed>> mDeeds;
    size_t mDone = 0; // mDeeds[0, mDone) are done
    bool mBusy = false;
};

using MultiUndoerRef = zereviz::utility::RefPtr<MultiUndoer>;

} // namespace zeph::undo
