// The host's default job: two sources it makes itself, written into a new
// job folder, and a report of what the libraries offer for them.
#pragma once

#include <ostream>
#include <string>

namespace qvthost {

// A 16-bit stereo 48 kHz WAV of a 1 kHz tone.
std::string MakeToneWav(double seconds);
// An 8-bit RGB TIFF of eight vertical colour bars.
std::string MakeBarsTiff(int width, int height);

// Writes the two sources into a new folder under the user's documents
// folder, then prints the exporter modules (name, class ID, file type), the
// importable file types and the two summary lines of each source through a
// file media creator. False when the sources could not be written.
bool RunDefaultJob(std::ostream& report);

} // namespace qvthost
