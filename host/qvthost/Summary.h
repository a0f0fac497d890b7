// The summary a queue run ends with: one aligned row per output, at most
// 100 columns wide, and the failed outputs named on the error stream.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "batch/BatchModel.h"

namespace qvthost {

struct SummaryRow {
    std::string source, output, format, settings, status;
    std::optional<uint64_t> bytes; // none: no file under the output's name
    std::optional<double> seconds; // none: the item did not run
};

inline constexpr size_t kSummaryColumns = 100;

// "Waiting", "Done", "Failed", ...: an item's status as the window shows it.
const char* StatusName(int32_t status);

// A path as the user gave it, as far as it can be known: relative to the
// working folder when it lies under it, else whole.
std::string ShownPath(const std::string& path);
// Text shortened to at most width characters (UTF-8 code points) by
// putting "..." in its middle (names) or at its end.
std::string ShortenMiddle(const std::string& text, size_t width);
std::string ShortenEnd(const std::string& text, size_t width);
// "812 B", "35.2 kB", "4.1 MB"; "-" for none.
std::string SizeText(std::optional<uint64_t> bytes);
// "0.42 s", "12.5 s", "3 m 05 s", "1 h 02 m"; "-" for none.
std::string TimeText(std::optional<double> seconds);
// An output's settings: its video, audio and bit-rate summaries, each
// trimmed of stray separators, those that are there joined by "; ".
std::string SettingsText(const std::string& video, const std::string& audio, const std::string& bitrate = {});

// The header line and the table, the columns shrunk (widest first) until
// the rows fit kSummaryColumns.
void PrintSummaryTable(const std::vector<SummaryRow>& rows, std::ostream& out);

// The rows of every item of the queue, in queue order; the time of each
// from the caller's record (none when it did not run).
std::vector<SummaryRow> SummaryRows(const QVTBatch::IBatchRef& queue,
                                    const std::function<std::optional<double>(void* item)>& secondsOf);

// One line on errors for each item that did not end Done: its output and
// the reason its last event gives ("no reason was given" without one).
void ReportFailedItems(const QVTBatch::IBatchRef& queue, std::ostream& errors);

} // namespace qvthost
