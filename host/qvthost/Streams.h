// Where the host's lines go. main sends the summary to standard output even
// under --quiet, and errors and warnings to standard error; until it says
// so (the unit tests, the benchmarks) both go to the report the caller passes.
#pragma once

#include <ostream>

namespace qvthost {

void SetStreams(std::ostream* summary, std::ostream* errors);
std::ostream& SummaryStream(std::ostream& report);
std::ostream& ErrorStream(std::ostream& report);

} // namespace qvthost
