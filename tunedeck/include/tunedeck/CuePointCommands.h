// The undoable changes of an output's cue points: small commands that call
// the engine's cue-point editor, and the deed that carries one of them on
// the transcoder's undo stack.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "qelcore/RefCountedObject.h"
#include "qelcore/String.h"
#include "transcodecore/CuePoint.h"
#include "zeph/undo/Undo.h"

namespace QVT {

// A change that runs at once and can be taken back.
class Command : public zereviz::utility::RefCountedObject {
public:
    ~Command() override = default;
    virtual int32_t DoAction() = 0;
    virtual int32_t RevertAction() { return 0; }
    virtual bool IsCurrentlyUndoable() { return false; }
    virtual bool IsCurrentlyRedoable() { return false; }
};
using CommandRef = boost::intrusive_ptr<Command>;

// What the four cue-point commands share: the editor they change.
class CuePointCommand : public Command {
public:
    explicit CuePointCommand(TranscodeCore::ICuePointEditorRef editor) : mEditor(std::move(editor)) {}
    bool IsCurrentlyUndoable() override { return true; }
    bool IsCurrentlyRedoable() override { return true; }

protected:
    // The editor; an empty reference raises QDR::NullInterfaceException.
    TranscodeCore::ICuePointEditor& Editor();
    TranscodeCore::ICuePointEditorRef mEditor;
};

class AddCuePointCommand : public CuePointCommand {
public:
    AddCuePointCommand(TranscodeCore::ICuePointEditorRef editor, const TranscodeCore::CuePoint& cuePoint)
        : CuePointCommand(std::move(editor)), mCuePoint(cuePoint)
    {
    }
    int32_t DoAction() override;
    int32_t RevertAction() override;
    // The ID the editor gave the cue point (nil before the first run).
    zereviz::utility::Guid GetCuePointID() const { return mCuePoint.id; }

private:
    TranscodeCore::CuePoint mCuePoint;
};

class RemoveCuePointCommand : public CuePointCommand {
public:
    RemoveCuePointCommand(TranscodeCore::ICuePointEditorRef editor, const TranscodeCore::CuePoint& cuePoint)
        : CuePointCommand(std::move(editor)), mCuePoint(cuePoint)
    {
    }
    int32_t DoAction() override;
    int32_t RevertAction() override;

private:
    TranscodeCore::CuePoint mCuePoint;
};

class UpdateCuePointCommand : public CuePointCommand {
public:
    UpdateCuePointCommand(TranscodeCore::ICuePointEditorRef editor, const TranscodeCore::CuePoint& before,
                          const TranscodeCore::CuePoint& after)
        : CuePointCommand(std::move(editor)), mBefore(before), mAfter(after)
    {
    }
    int32_t DoAction() override;
    int32_t RevertAction() override;

private:
    TranscodeCore::CuePoint mBefore, mAfter;
};

class ReadCuePointsFromFileCommand : public CuePointCommand {
public:
    ReadCuePointsFromFileCommand(TranscodeCore::ICuePointEditorRef editor, zereviz::UTF16String path,
                                 const TranscodeCore::CuePointList& before)
        : CuePointCommand(std::move(editor)), mPath(std::move(path)), mBefore(before)
    {
    }
    int32_t DoAction() override;
    int32_t RevertAction() override;

private:
    zereviz::UTF16String mPath;
    TranscodeCore::CuePointList mBefore, mLoaded;
};

// One command on the UI framework's undo stack.
class CommandDeed : public zeph::undo::Deed {
public:
    CommandDeed(CommandRef command, bool undoable, bool redoable, zereviz::UTF16String description)
        : zeph::undo::Deed(undoable, redoable, std::move(description)), mCommand(std::move(command))
    {
    }
    ~CommandDeed() override = default;
    int32_t Perform() override { return mCommand->DoAction(); }
    int32_t Revert() override { return mCommand->RevertAction(); }
    bool IsUndoableNow() const override { return mCommand->IsCurrentlyUndoable(); }
    bool IsRedoableNow() const override { return mCommand->IsCurrentlyRedoable(); }

private:
    CommandRef mCommand;
};

// Runs the command once, then posts it in a deed (true, true, " ") on the
// stack when there is one; answers what the run answered. A failed run is
// posted too, so an undo takes back whatever the editor did.
int32_t RunAndPost(const CommandRef& command, const boost::intrusive_ptr<zeph::undo::MultiUndoer>& undoer);

} // namespace QVT
