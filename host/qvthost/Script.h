// The host's script run: one script file run on the UI thread, then the UI
// loop with the queue's next-item callback until the batch encoder is
// stopped and nothing is left to deliver.
#pragma once

#include <ostream>
#include <string>

namespace qvthost {

// Gives scripts "print" (a line on the report), runs the file and the
// loop. False, after a line naming the script's file and line, when the
// script raised an error it did not catch (or the file cannot be read).
bool RunScriptFile(const std::string& path, std::ostream& report);

} // namespace qvthost
