// The process-wide collector of automation results: (key, value) texts
// filed under a tag, for a test harness to read back.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "qelcore/String.h"

namespace QDR {

class AutomationDataCollector {
public:
    using Entry = std::pair<zereviz::UTF16String, zereviz::UTF16String>;

    static AutomationDataCollector& Instance();

    void AddResult(const zereviz::UTF16String& tag, const Entry& entry);
    // The entries filed under the tag, in the order they came.
    std::vector<Entry> GetResults(const zereviz::UTF16String& tag) const;
    std::vector<zereviz::UTF16String> GetTags() const;
    void Clear();

private:
    mutable std::mutex mMutex;
    std::vector<std::pair<zereviz::UTF16String, Entry>> mEntries;
};

} // namespace QDR
