/*
 * Holds the two streams set by SetStreams; a null one falls back to the caller's report. They are
 * not owned and must outlive their use.
 */
#include "Streams.h"

namespace qvthost {

namespace {
std::ostream* sSummary = nullptr;
std::ostream* sErrors = nullptr;
} // namespace

void SetStreams(std::ostream* summary, std::ostream* errors)
{
    sSummary = summary;
    sErrors = errors;
}

std::ostream& SummaryStream(std::ostream& report) { return sSummary ? *sSummary : report; }
std::ostream& ErrorStream(std::ostream& report) { return sErrors ? *sErrors : report; }

} // namespace qvthost
