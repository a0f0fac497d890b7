// The host's script run: one script file run on the UI thread, then the UI
// loop with the queue's next-item callback until the batch encoder is
// stopped and nothing is left to deliver.
#pragma once

#include <ostream>
#include <string>

namespace qvthost {

// Gives scripts "print" (a line on out), runs the file and the loop. False,
// after a line on errors naming the script's file and line, when the script
// raised an error it did not catch, ran past the engine's time limit (at
// the top level or in a handler) or cannot be read; false too when an item
// of its queue failed (each named on errors with its reason).
bool RunScriptFile(const std::string& path, std::ostream& out, std::ostream& errors);

} // namespace qvthost
