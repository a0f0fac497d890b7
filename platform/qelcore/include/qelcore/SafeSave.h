// The atomic-save helper every saved file goes through: the data is written
// to a temporary file beside the target, which Commit flushes to disk and
// renames over the target. Until the rename the old file stays whole; a
// SafeSave destroyed without Commit leaves the target as it was.
#pragma once

#include <optional>
#include <string_view>

#include "qelcore/FileSupport.h"
#include "qelcore/String.h"

namespace zereviz::filesupport {

class SafeSave {
public:
    // Makes the temporary file in the target's folder. A failure here is not
    // thrown but kept and reported by Commit, so callers that guard only the
    // commit still see it.
    explicit SafeSave(const UTF16String& targetPath);
    explicit SafeSave(const File& target) : SafeSave(target.FullPath()) {}
    explicit SafeSave(const char16_t* targetPath) : SafeSave(UTF16String(targetPath)) {}
    ~SafeSave();
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    // The full path of the temporary file the caller writes.
    const UTF16String& GetTempFile() const { return mTempPath; }
    const UTF16String& GetTarget() const { return mTarget; }

    // fsyncs the temporary file, renames it over the target and fsyncs the
    // folder. Throws file_exception on any failure; until the rename has
    // happened the old target is untouched. A second Commit does nothing.
    void Commit();

private:
    UTF16String mTarget;
    UTF16String mTempPath;
    std::optional<file_exception> mCreateError;
    bool mCommitted = false;
};

// Saves bytes through a SafeSave in one go.
void SafeSaveBytes(const UTF16String& target, std::string_view bytes);

// The same, unless the target already holds exactly these bytes (a save
// would change nothing but cost a sync of the volume); true when it saved.
bool SafeSaveBytesUnlessHeld(const UTF16String& target, std::string_view bytes);

// Removes the temporaries that saves of processes no longer running left in
// the folder (and its sub-folders when recursive); the count removed. A
// host runs it at start over its own folders.
size_t RemoveStaleSaveTemporaries(const UTF16String& folder, bool recursive = true);

namespace testing {
// The steps of a save a test can make fail.
enum class SafeSaveStep {
    None,       // nothing fails
    Create,     // making the temporary file
    Write,      // every OPlatformByteStream::Write
    Flush,      // fsync of the temporary file (and OPlatformByteStream::Flush)
    Rename,     // the rename over the target
    SyncFolder, // fsync of the target's folder
};
// Makes the step fail with EIO from now on, process-wide; None clears it.
void SetSafeSaveFailure(SafeSaveStep step);
SafeSaveStep GetSafeSaveFailure();

// Sets a failing step for one scope.
class ScopedSafeSaveFailure {
public:
    explicit ScopedSafeSaveFailure(SafeSaveStep step) { SetSafeSaveFailure(step); }
    ~ScopedSafeSaveFailure() { SetSafeSaveFailure(SafeSaveStep::None); }
    ScopedSafeSaveFailure(const ScopedSafeSaveFailure&) = delete;
    ScopedSafeSaveFailure& operator=(const ScopedSafeSaveFailure&) = delete;
};
} // namespace testing

} // namespace zereviz::filesupport
