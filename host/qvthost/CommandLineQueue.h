// Queues from the command line: sources added with outputs as the window's
// Add does, with a preset chosen by name or file, run headless; and the
// lists of presets and formats.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qvthost {

struct AddRequest {
    std::vector<std::string> files;
    std::optional<std::string> preset;    // a preset's name or a preset file
    std::optional<std::string> output;    // the folder of the outputs
    std::optional<std::string> saveQueue; // where the queue is saved before it runs
};

// The checks that need no library: every source is a file, the output
// folder exists (made when missing) and takes a new file, the queue file's
// folder exists. Answers the one line that names the cause, or nothing.
std::optional<std::string> CheckAddRequest(const AddRequest& request);

enum class AddResult { Done, ItemFailed, Refused };

// Adds every source to the queue with one output, saves the queue when asked
// and runs it, printing progress and the summary. Refused (one line on
// errors) when the preset is unknown or no format takes the sources.
AddResult RunAddRequest(const AddRequest& request, std::ostream& report, std::ostream& errors);

// One line per preset: format, "system" or "user", name, description.
void ListPresets(std::ostream& out);
// One line per output format (name, extension, audio/video, class ID and
// file type) and per importable file type.
void ListFormats(std::ostream& out);

} // namespace qvthost
