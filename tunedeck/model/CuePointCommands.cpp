#include "tunedeck/CuePointCommands.h"

#include "QDR/Exceptions.h"

namespace QVT {

using TranscodeCore::kCuePointResultBeyondEnd;

TranscodeCore::ICuePointEditor& CuePointCommand::Editor()
{
    if (!mEditor)
        throw QDR::NullInterfaceException();
    return *mEditor;
}

int32_t AddCuePointCommand::DoAction()
{
    // The first run gives the record its ID; a redo adds it under the same.
    return Editor().AddCuePoint(mCuePoint);
}

int32_t AddCuePointCommand::RevertAction() { return Editor().RemoveCuePoint(mCuePoint.id); }

int32_t RemoveCuePointCommand::DoAction() { return Editor().RemoveCuePoint(mCuePoint.id); }

int32_t RemoveCuePointCommand::RevertAction() { return Editor().AddCuePoint(mCuePoint); }

int32_t UpdateCuePointCommand::DoAction() { return Editor().ChangeCuePoint(mAfter.id, mAfter); }

int32_t UpdateCuePointCommand::RevertAction() { return Editor().ChangeCuePoint(mBefore.id, mBefore); }

int32_t ReadCuePointsFromFileCommand::DoAction()
{
    TranscodeCore::ICuePointEditor& editor = Editor();
    const int32_t result = editor.LoadCuePointsFromFile(mPath, mLoaded, true);
    // The editor fills the list only when it ran to its end. A load stopped
    // part-way has already replaced the earlier cue points with some of the
    // file's: take what the sequence now holds, so that an undo removes those
    // and can put every earlier cue point back.
    if (result != 0 && result != kCuePointResultBeyondEnd)
        mLoaded = editor.GetCuePoints();
    return result;
}

int32_t ReadCuePointsFromFileCommand::RevertAction()
{
    TranscodeCore::ICuePointEditor& editor = Editor();
    for (const TranscodeCore::CuePoint& cuePoint : mLoaded)
        (void)editor.RemoveCuePoint(cuePoint.id);
    for (TranscodeCore::CuePoint cuePoint : mBefore)
        (void)editor.AddCuePoint(cuePoint);
    return 0;
}

int32_t RunAndPost(const CommandRef& command, const boost::intrusive_ptr<zeph::undo::MultiUndoer>& undoer)
{
    const int32_t result = command->DoAction();
    if (undoer)
        undoer->PostDeed(std::make_unique<CommandDeed>(command, true, true, u" "));
    return result;
}

} // namespace QVT
