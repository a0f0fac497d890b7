/*
 * Turns the queue's items into rows of text and prints them as an aligned table. SummaryRows
 * collects the rows; PrintSummaryTable counts the statuses, measures the columns, narrows the text
 * columns towards kSummaryColumns, then shortens and pads the cells. Widths are counted in code
 * points throughout, so cuts fall between UTF-8 sequences and the padding agrees with what was
 * measured. ReportFailedItems walks the same queue separately, for the reasons.
 */
#include "Summary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "qelcore/FileSupport.h"
#include "qelcore/String.h"
#include "writerhost/ExporterModule.h"

namespace qvthost {

namespace {

using zereviz::utility::UTF16to8;

// Code points, which is what a terminal shows for the names and settings
// here (no wide characters are expected in them).
size_t Width(const std::string& text)
{
    size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx; counting the other bytes counts code
    // points, so a two-byte "é" adds 1.
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// The byte offset of the code point at index `points`.
size_t OffsetOf(const std::string& text, size_t points)
{
    size_t at = 0;
    // seen advances only on bytes that begin a code point. In "aéb" index 2 gives offset 3,
    // because "é" takes two bytes. An index past the end gives the size, so a substr up to it
    // takes the whole text.
    for (size_t seen = 0; at < text.size(); ++at)
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == points)
            return at;
    return text.size();
}

// The last `points` code points.
std::string Tail(const std::string& text, size_t points)
{
    const size_t width = Width(text);
    // The comparison comes first because width - points is unsigned and would wrap for a larger
    // count.
    return points >= width ? text : text.substr(OffsetOf(text, width - points));
}

std::string Pad(const std::string& text, size_t width)
{
    const size_t w = Width(text);
    // Text already at the width or over it comes back uncut; the test also keeps the unsigned
    // difference from wrapping.
    return w >= width ? text : text + std::string(width - w, ' ');
}

std::string PadLeft(const std::string& text, size_t width)
{
    const size_t w = Width(text);
    return w >= width ? text : std::string(width - w, ' ') + text;
}

std::string Trimmed(const std::string& text)
{
    // Commas and semicolons go as well as blanks, so that a part ending in one does not double the
    // "; " that SettingsText puts between parts.
    const char* stray = " \t\r\n,;";
    const size_t first = text.find_first_not_of(stray);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(stray) - first + 1);
}

// The text of the item's last event on one line.
std::string OneLine(const std::string& text)
{
    std::string line;
    for (char c : text)
        if (c != '\n' && c != '\r')
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    // A message that ends in a line break would otherwise leave a blank at the end of the line.
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

} // namespace

const char* StatusName(int32_t status)
{
    // Indexed by the status value, so the order must match the status constants, and a new status
    // needs both a name here and a higher limit below.
    static const char* kNames[] = {"Waiting", "Done", "Failed", "Skip", "Encoding", "Paused", "Stopped"};
    return status >= 0 && status < 7 ? kNames[status] : "?";
}

std::string ShownPath(const std::string& path)
{
    namespace stdfs = std::filesystem;
    // With the error code current_path reports a failure instead of throwing; the path is then
    // shown as given.
    std::error_code ec;
    const stdfs::path here = stdfs::current_path(ec);
    if (ec || path.empty() || path.front() != '/')
        return path;
    const stdfs::path relative = stdfs::path(path).lexically_relative(here);
    // In /work, /work/out/a.mp4 is shown as out/a.mp4, while /other/a.mp4 would need a leading
    // ".." and stays absolute. The comparison is purely on the text: the file need not exist and
    // links are not resolved.
    if (relative.empty() || *relative.begin() == "..")
        return path;
    return relative.string();
}

std::string ShortenMiddle(const std::string& text, size_t width)
{
    const size_t w = Width(text);
    if (w <= width)
        return text;
    // There is room for dots only, and width - 3 below must not wrap.
    if (width <= 3)
        return std::string(width, '.');
    // The end holds the file name: it keeps two thirds.
    const size_t keep = width - 3, head = keep / 3, tail = keep - head;
    // At width 14, 11 code points are kept, 3 at the head and 8 at the tail: "/home/user/clip.mp4"
    // becomes "/ho...clip.mp4".
    return text.substr(0, OffsetOf(text, head)) + "..." + Tail(text, tail);
}

std::string ShortenEnd(const std::string& text, size_t width)
{
    if (Width(text) <= width)
        return text;
    if (width <= 3)
        return std::string(width, '.');
    return text.substr(0, OffsetOf(text, width - 3)) + "...";
}

std::string SizeText(std::optional<uint64_t> bytes)
{
    if (!bytes)
        return "-";
    char text[32];
    // Units are decimal. The limits sit where rounding to one decimal would reach 1000.0, so
    // 999949 bytes give "999.9 kB" and 999950 give "1.0 MB".
    const double b = double(*bytes);
    if (*bytes < 1000)
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(*bytes));
    else if (b < 999950.0)
        std::snprintf(text, sizeof text, "%.1f kB", b / 1e3);
    else if (b < 999950000.0)
        std::snprintf(text, sizeof text, "%.1f MB", b / 1e6);
    else
        std::snprintf(text, sizeof text, "%.2f GB", b / 1e9);
    return text;
}

std::string TimeText(std::optional<double> seconds)
{
    if (!seconds || *seconds < 0.0)
        return "-";
    char text[32];
    const double s = *seconds;
    // The limits allow for rounding here too: 9.995 s is shown as "10.0 s" rather than "10.00 s",
    // and 59.95 s moves on to "1 m 00 s" rather than "60.0 s".
    if (s < 9.995)
        std::snprintf(text, sizeof text, "%.2f s", s);
    else if (s < 59.95)
        std::snprintf(text, sizeof text, "%.1f s", s);
    else if (s < 3600.0) {
        // Rounded before it is split, so the seconds part stays below 60: 119.6 s becomes 120 and
        // prints "2 m 00 s".
        const long whole = std::lround(s); // s is positive here
        std::snprintf(text, sizeof text, "%ld m %02ld s", whole / 60, whole % 60);
    } else {
        // Rounded to whole minutes first, for the same reason: 7170 s is 119.5 minutes, which
        // gives "2 h 00 m".
        const long minutes = std::lround(s / 60.0);
        std::snprintf(text, sizeof text, "%ld h %02ld m", minutes / 60, minutes % 60);
    }
    return text;
}

std::string SettingsText(const std::string& video, const std::string& audio, const std::string& bitrate)
{
    std::string text;
    // Empty parts take their separator with them: "1080p", "" and "8 Mbps" give "1080p; 8 Mbps".
    for (const std::string& part : {video, audio, bitrate})
        if (const std::string t = Trimmed(part); !t.empty())
            text += (text.empty() ? "" : "; ") + t;
    return text;
}

void PrintSummaryTable(const std::vector<SummaryRow>& rows, std::ostream& out)
{
    // "3 outputs: 2 Done, 1 Failed", statuses in the order they first appear.
    std::vector<std::pair<std::string, size_t>> counts;
    for (const auto& row : rows) {
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == row.status; });
        if (it == counts.end())
            counts.emplace_back(row.status, 1);
        else
            ++it->second;
    }
    out << "qvthost: summary: " << rows.size() << (rows.size() == 1 ? " output" : " outputs");
    for (size_t i = 0; i < counts.size(); ++i)
        out << (i ? ", " : ": ") << counts[i].second << " " << counts[i].first;
    out << "\n";
    if (rows.empty())
        return;

    // The column order; the header, the row cells and the floors below are positional and must
    // follow it.
    enum { kSource, kOutput, kFormat, kSettings, kStatus, kSize, kTime, kCount };
    std::vector<std::array<std::string, kCount>> cells;
    // The headings are a line like the others, so they count towards the widths and are padded the
    // same way.
    cells.push_back({"source", "output", "format", "settings", "status", "size", "time"});
    for (const auto& row : rows)
        cells.push_back(
            {row.source, row.output, row.format, row.settings, row.status, SizeText(row.bytes), TimeText(row.seconds)});
    std::array<size_t, kCount> width{};
    for (const auto& line : cells)
        for (size_t c = 0; c < kCount; ++c)
            width[c] = std::max(width[c], Width(line[c]));
    // Two blanks between columns; the widest of the four text columns gives
    // up a column at a time, none below its floor.
    const std::array<size_t, kCount> floor = {14, 14, 10, 20, width[kStatus], width[kSize], width[kTime]};
    auto total = [&] {
        // Seven columns have six gaps, 12 blanks in all.
        size_t sum = 2 * (kCount - 1);
        for (size_t w : width)
            sum += w;
        return sum;
    };
    // Each pass takes one column from a width or leaves the loop, so it ends. With all four text
    // columns at or below their floors the table stays wider than kSummaryColumns.
    while (total() > kSummaryColumns) {
        // kCount means that no column can shrink. On a tie the earlier column is taken: source 40
        // and output 38 first become 38 and 38, then 37 and 38.
        size_t widest = kCount;
        for (size_t c : {kSource, kOutput, kFormat, kSettings})
            if (width[c] > floor[c] && (widest == kCount || width[c] > width[widest]))
                widest = c;
        if (widest == kCount)
            break;
        --width[widest];
    }
    for (const auto& line : cells) {
        std::string text;
        for (size_t c = 0; c < kCount; ++c) {
            // Paths lose their middle, which keeps the file name in sight; other cells lose their
            // end.
            const bool name = c == kSource || c == kOutput;
            const std::string cell = name ? ShortenMiddle(line[c], width[c]) : ShortenEnd(line[c], width[c]);
            // Sizes and times line up on their units.
            const bool right = c == kSize || c == kTime;
            text += (c ? "  " : "") + (right ? PadLeft(cell, width[c]) : c + 1 == kCount ? cell : Pad(cell, width[c]));
        }
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        out << text << "\n";
    }
}

std::vector<SummaryRow> SummaryRows(const QVTBatch::IBatchRef& queue,
                                    const std::function<std::optional<double>(void* item)>& secondsOf)
{
    std::vector<SummaryRow> rows;
    for (uint64_t g = 0; g < queue->GetBatchItemGrCount(); ++g) {
        auto group = queue->GetBatchItemGr(g);
        for (uint32_t i = 0; group && i < group->GetBatchItemCount(); ++i) {
            auto item = group->GetBatchItem(i);
            if (!item)
                continue;
            zereviz::UTF16String v1, a1, b1, v2, a2, b2;
            // Video, audio and bitrate are chosen one by one: the first set's text, or the
            // second's where the first is empty.
            item->GetSummaries(v1, a1, b1, v2, a2, b2);
            const zereviz::UTF16String out = item->GetOutputFileName();
            const zereviz::filesupport::File file(out);
            SummaryRow row;
            row.source = ShownPath(UTF16to8(group->GetSourceName()));
            row.output = ShownPath(UTF16to8(out));
            row.format = item->GetExporterModule() ? UTF16to8(item->GetExporterModule()->GetName()) : "?";
            row.settings = SettingsText(UTF16to8(v1.empty() ? v2 : v1), UTF16to8(a1.empty() ? a2 : a1),
                                        UTF16to8(b1.empty() ? b2 : b1));
            row.status = StatusName(item->GetStatus());
            // Without an output file bytes stays unset, and the table shows "-".
            if (!out.empty() && file.Exists())
                row.bytes = uint64_t(file.Size());
            // The raw pointer is passed to the caller's lookup; an empty answer is shown as "-" as
            // well.
            row.seconds = secondsOf(item.Get_NoThrow());
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

void ReportFailedItems(const QVTBatch::IBatchRef& queue, std::ostream& errors)
{
    for (uint64_t g = 0; g < queue->GetBatchItemGrCount(); ++g) {
        auto group = queue->GetBatchItemGr(g);
        for (uint32_t i = 0; group && i < group->GetBatchItemCount(); ++i) {
            auto item = group->GetBatchItem(i);
            // Whatever is not Done is listed, so items still waiting, skipped or stopped appear
            // along with the failed ones.
            if (!item || item->GetStatus() == QVTBatch::kStatusDone)
                continue;
            const auto event = item->GetLastEvent();
            const std::string why = OneLine(UTF16to8(event.description.empty() ? event.title : event.description));
            errors << "qvthost: failed: " << UTF16to8(item->GetOutputFileName()) << ": "
                   << (why.empty() ? std::string("no reason was given") : why) << "\n";
        }
    }
}

} // namespace qvthost
