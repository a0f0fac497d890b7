// Starting an application's program, shortcuts, live processes and
// bringing an application's window to the front.
#pragma once

#include <atomic>
#include <cstdint>

#include "transcodecore/relaytalk/SoObjects.h"

namespace RelaytalkUtils {

// A path beginning with "https://" goes to the URL opener with "?sender="
// and the main endpoint's name; any other path is started as a program in
// its folder with the arguments (none when empty). The process ID goes to
// `processId` (0 when nothing started).
bool startProgram(const char* path, const char* arguments, bool minimized, uint32_t& processId);
// The target of a shortcut (here a symbolic link), or the path itself.
ZjqObjects::SoString resolveShortcut(const char* path);
bool isProcessAlive(uint32_t processId);
// Modes 0, 1 and 2 only, and a non-empty class: 0 takes the first top-level
// window of the class; 1 and 2 the first window of its thread that is
// enabled, has a child window and a system menu, or that one's owner.
void bringWindowToFront(const char* windowClass, int32_t mode);

// Writes a message of `type` from `own` to the mailslot of `target` through
// the process stream: true for the own name, false when nobody listens
// under the target's name or the write fails.
bool ping(const char* own, const char* target, const char* type, uint32_t serial);

// The set-up of the library on the side of the application that starts:
// the command line's "-specifier" and "-instance", the main context and its
// messaging thread.
bool runSetup(const char* specifier);
bool startSetupThread(const char* specifier);
void waitForSetup();
bool setupBusy();
// The error text of the last set-up ("INVALIDSPEC"), or empty.
ZjqObjects::SoString setupError();
// Forgets the set-up, so that a library shut down can be started again.
void resetSetup();
// The set-up's reading of the command line: arguments joined with blanks.
ZjqObjects::SoString scanCommandLine(const ZjqObjects::SoString& arguments, ZjqObjects::SoString& specifier);
ZjqObjects::SoString launchParams();
bool noStartupScreen();
ZjqObjects::SoString ownSpecifier();

} // namespace RelaytalkUtils

namespace ZjqObjects {

class RelaytalkSetupThread : public Thread {
public:
    explicit RelaytalkSetupThread(const char* specifier) : mSpecifier(specifier ? specifier : "") {}
    void run() override;
    bool finished() const;
    SoString errorText() const;

private:
    SoString mSpecifier;
    SoString mError;
    std::atomic<bool> mFinished{false};
};

} // namespace ZjqObjects
