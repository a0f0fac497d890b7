// The host's default job: two sources it makes itself, written into a new
// job folder, and a report of what the libraries offer for them.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "batch/BatchModel.h"

namespace qvthost {

// Writes the two sources into a new folder under the user's documents
// folder, then prints the exporter modules (name, class ID, file type), the
// importable file types and the two summary lines of each source through a
// file media creator. False when the sources could not be written.
bool RunDefaultJob(std::ostream& report);

// Builds a queue of the two sources (WAV to a WAV item, TIFF to a JPEG
// item) through the batch factory, saves it as queue.xml beside them,
// empties it and runs it again from that file.
bool RunQueueJob(const std::vector<zereviz::UTF16String>& sources, std::ostream& report);
// Restores a saved queue, runs it and saves it back; true when every item
// is Done.
bool RunSavedQueue(const zereviz::UTF16String& queueFile, std::ostream& report);
// Starts the encoder on the queue and runs the UI loop until nothing is
// waiting, paused or encoding; prints progress and a summary table, and
// saves the queue to queueFile (nothing saved when it is empty).
bool RunQueue(const QVTBatch::IBatchRef& queue, const zereviz::UTF16String& queueFile, std::ostream& report);

// The importable file types: each name with its extensions, space-separated.
std::vector<std::pair<std::string, std::string>> ImportableTypes();

} // namespace qvthost
