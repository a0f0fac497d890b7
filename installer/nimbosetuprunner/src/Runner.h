// The runtime installer runner: the pieces of its command line become the
// command line of the desktop runtime's installer beside it, which is run
// and waited for.
#pragma once

#include <string>
#include <vector>

namespace NimboSetupRunner {

// The texts between the "-" characters that start a word (at the start of
// the text or after a blank or tab): the text before the first is the first
// piece (empty when the line starts with "-"), the last runs to the end. A
// "-" inside a word stays in its piece.
std::vector<std::string> SplitAtDash(const std::string& text);

// The runner's path up to the first "NimboSetupRunner.exe" in it, or the
// whole path when the name does not occur.
std::string RunnerFolder(const std::string& ownPath);

// The runtime installer's command line for the runner's command line (the
// text after the program name).
std::string BuildCommandLine(const std::string& commandLine, const std::string& runnerFolder);

// An argument vector as one command-line text by the quoting convention of
// the other platform's C run-time, and back: the first word is the program
// as a start without an application name takes it (up to the next blank, or
// a double-quoted run), the rest are split by the run-time's rules.
std::string JoinArguments(const std::vector<std::string>& arguments);
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// Starts the command line's program and waits for it, looking every 100
// ms; its exit code, or 100 when it could not be started.
int RunAndWait(const std::string& commandLine);

// The whole run: -1 when the runner's own path cannot be read, else what
// RunAndWait answers.
int NimboSetupRunnerMain(const std::string& commandLine);

} // namespace NimboSetupRunner
