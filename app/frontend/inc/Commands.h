// The queue commands. The main window and the queue view make each one,
// execute it once and then drop it or post it on the undo stack wrapped in
// a CommandDeed; later Execute calls are redos, RevertAction calls undos.
// No command keeps a group or item between runs: every run looks its
// outputs up again by ID through the main window's getters.
#pragma once

#include <string>
#include <vector>

#include "batch/BatchModel.h"
#include "qelcore/FileSupport.h"
#include "queueshell/Command.h"
#include "transcodecore/Preset.h"
#include "transcodecore/SkyloomManager.h"
#include "writerhost/ExporterModule.h"

namespace QVT::Frontend {

using zereviz::UTF16String;

// ---- run commands: executed once and dropped; each Execute returns 0 --------------

class SaveQueue : public Command {
public:
    static constexpr int32_t kCommandID = 50002;
    static constexpr char16_t kDisplayName[] = u"Save Queue";
    explicit SaveQueue(UTF16String path) : mPath(std::move(path)) {}
    int32_t Execute() override;

private:
    UTF16String mPath;
};

class StartQueue : public Command {
public:
    static constexpr int32_t kCommandID = 50003;
    static constexpr char16_t kDisplayName[] = u"Start Queue";
    int32_t Execute() override;
};

class PauseQueue : public Command {
public:
    static constexpr int32_t kCommandID = 50128;
    static constexpr char16_t kDisplayName[] = u"Pause Queue";
    int32_t Execute() override;
};

class StopQueue : public Command {
public:
    static constexpr int32_t kCommandID = 50127;
    static constexpr char16_t kDisplayName[] = u"Stop Queue";
    int32_t Execute() override;
};

class StopCurrentFile : public Command {
public:
    static constexpr int32_t kCommandID = 50004;
    static constexpr char16_t kDisplayName[] = u"Stop Current";
    int32_t Execute() override;
};

// Open the encoding and the error log with the desktop's program for them.
class ShowLog : public Command {
public:
    static constexpr int32_t kCommandID = 50005;
    static constexpr char16_t kDisplayName[] = u"Show Log";
    int32_t Execute() override;
};

class ShowErrors : public Command {
public:
    static constexpr int32_t kCommandID = 50006;
    static constexpr char16_t kDisplayName[] = u"Show Errors";
    int32_t Execute() override;
};

class HelpUsingQVTCmd : public Command {
public:
    static constexpr int32_t kCommandID = 50085;
    int32_t Execute() override;
};

// ---- item editing commands ------------------------------------------------------------

class ResetStatus : public Command {
public:
    static constexpr int32_t kCommandID = 50046;
    static constexpr char16_t kDisplayName[] = u"Reset Status";
    explicit ResetStatus(ItemIDVector pairs) : mIDVec(std::move(pairs)) {}
    int32_t Execute() override;
    int32_t RevertAction() override;
    bool IsCurrentlyUndoable() override;
    bool IsCurrentlyRedoable() override;

protected:
    ItemIDVector mIDVec;
    std::vector<int32_t> mOldStatus;
    bool mFirstExecution = true;
};

class SkipSelection : public ResetStatus {
public:
    static constexpr int32_t kCommandID = 50047;
    static constexpr char16_t kDisplayName[] = u"Skip Selection";
    using ResetStatus::ResetStatus;
    int32_t Execute() override;
};

class OutputNameChangedCmd : public Command {
public:
    // The new path must not be empty ("inNewPath.length()>0").
    OutputNameChangedCmd(zereviz::utility::Guid groupID, zereviz::utility::Guid itemID, UTF16String newPath);
    int32_t Execute() override;
    int32_t RevertAction() override;
    bool IsCurrentlyUndoable() override;
    bool IsCurrentlyRedoable() override;

private:
    ItemIDPair mPair;
    UTF16String mOldPath, mNewPath;
    bool mFirstExecution = true;
};

// Removes the selected outputs' groups; each group is handled once, for
// the first of its pairs.
class Remove : public Command {
public:
    static constexpr int32_t kCommandID = 50049;
    static constexpr char16_t kDisplayName[] = u"Remove";
    explicit Remove(const ItemIDVector& pairs);
    int32_t Execute() override;
    int32_t RevertAction() override;
    bool IsCurrentlyUndoable() override;
    bool IsCurrentlyRedoable() override;

private:
    ItemIDVector mIDVec;
    std::vector<std::string> mStored;
    bool mFirstExecution = true;
};

// Moves the selected outputs' groups before `position` (counted before the
// move); never posted, so never undone.
class Move : public Command {
public:
    Move(const ItemIDVector& pairs, int32_t position);
    int32_t Execute() override;
    bool IsCurrentlyUndoable() override { return true; }
    bool IsCurrentlyRedoable() override { return true; }
    int32_t GetWorkingPosition() const { return mWorkingPosition; }

private:
    ItemIDVector mIDVec;
    int32_t mPosition;
    int32_t mWorkingPosition;
};

// ---- preset, format and project changes ----------------------------------------------

class FormatChangeCmd : public Command {
public:
    // The undo record of one output. A pair whose item refused the new
    // format keeps a refused record, which undo and redo pass over.
    struct ItemInfo {
        UTF16String oldPath, newPath;
        Zq::IExporterModuleRef oldModule;
        TranscodeCore::IPresetRef oldPreset, newPreset;
        bool refused = false;
    };

    // "inNewFormat"; with a preset, its file type must be the format's.
    FormatChangeCmd(ItemIDVector pairs, Zq::IExporterModuleRef newFormat, TranscodeCore::IPresetRef newPreset);
    int32_t Execute() override;
    int32_t RevertAction() override;
    bool IsCurrentlyUndoable() override;
    bool IsCurrentlyRedoable() override;
    const std::vector<ItemInfo>& GetItemInfos() const { return mItemInfoVec; }

private:
    ItemIDVector mIDVec;
    std::vector<ItemInfo> mItemInfoVec;
    Zq::IExporterModuleRef mNewFormat;
    TranscodeCore::IPresetRef mNewPreset;
    bool mFirstExecution = true;
};

class PresetChangeCmd : public Command {
public:
    // "inNewPreset && inFormat", and the preset's file type is the format's.
    PresetChangeCmd(ItemIDVector pairs, TranscodeCore::IPresetRef newPreset, Zq::IExporterModuleRef format);
    int32_t Execute() override;
    int32_t RevertAction() override;
    bool IsCurrentlyUndoable() override;
    bool IsCurrentlyRedoable() override;
    const FormatChangeCmd* GetInner() const { return mInner.get(); }

private:
    ItemIDVector mIDVec;
    TranscodeCore::IPresetRef mPreset;
    Zq::IExporterModuleRef mFormat;
    zereviz::utility::RefPtr<FormatChangeCmd> mInner;
    bool mFirstExecution = true;
};

// Gives the selected outputs the chosen metadata-service project and puts
// each output's former project back on undo.
class ProjectChangeCmd : public Command {
public:
    ProjectChangeCmd(ItemIDVector pairs, TranscodeCore::SkyloomProject project);
    int32_t Execute() override;
    int32_t RevertAction() override;
    bool IsCurrentlyUndoable() override;
    bool IsCurrentlyRedoable() override;

private:
    ItemIDVector mIDVec;
    TranscodeCore::SkyloomProject mProject;
    std::vector<TranscodeCore::SkyloomProject> mOldProjects;
    bool mFirstExecution = true;
};

// ---- adding and duplicating -------------------------------------------------------------

// Media files become a group with one output each, with the format and
// preset used last; project files of the linking products go to the
// linked-project import.
class Add : public Command {
public:
    static constexpr int32_t kCommandID = 50001;
    static constexpr char16_t kDisplayName[] = u"Add";
    explicit Add(std::vector<zereviz::filesupport::File> paths) : mPaths(std::move(paths)) {}
    int32_t Execute() override;
    int32_t RevertAction() override;
    bool IsCurrentlyUndoable() override;
    bool IsCurrentlyRedoable() override { return true; }
    const std::vector<std::string>& GetStored() const { return mStored; }

private:
    std::vector<zereviz::filesupport::File> mPaths;
    std::vector<std::string> mStored;
};

// 0xA00F0001 from Execute when nothing could be copied.
inline constexpr int32_t kResultNothingDuplicated = int32_t(0xA00F0001);

class Duplicate : public Command {
public:
    static constexpr int32_t kCommandID = 50048;
    static constexpr char16_t kDisplayName[] = u"Duplicate";
    explicit Duplicate(ItemIDVector pairs) : mIDVec(std::move(pairs)) {}
    int32_t Execute() override;
    int32_t RevertAction() override;
    bool IsCurrentlyUndoable() override;
    bool IsCurrentlyRedoable() override { return true; }
    const std::vector<std::string>& GetStored() const { return mStored; }

private:
    ItemIDVector mIDVec;
    std::vector<std::string> mStored;
};

// ".cwlproj" and ".kfp" project files (the extension compared exactly).
bool IsCutwellProjectFile(const zereviz::filesupport::File& path);
bool IsStagehandProjectFile(const zereviz::filesupport::File& path);

// The format a new output gets: among the visible modules, the one of the
// preferred class ID and file type; else the last 0x51565420/0x464C564E
// one; else the first. Empty when no module is visible.
Zq::IExporterModuleRef ChooseAddFormat(const Zq::ExporterModuleList& modules, uint32_t preferredClassID,
                                       uint32_t preferredFileType);

// The preset whose unique ID, as text, is the preference, among the
// module's user and then system presets, the last match winning; empty for
// an empty preference or no match.
TranscodeCore::IPresetRef PreferredPreset(const Zq::IExporterModuleRef& module, const zereviz::UTF16String& preference);

// The sole "Select All" identifier, which makes no command.
inline constexpr int32_t kSelectAllCommandID = 50050;

} // namespace QVT::Frontend
