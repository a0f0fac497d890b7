// What each importer of the plug-in folders answered when it was last
// loaded (its code, start-up record and formats), kept in the preferences
// folder, so that a later scan knows the importer without loading it: the
// file is loaded at its first call (a job that opens a WAV file loads the
// WAV importer and no other).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "IngestHost/ImporterModule.h"

namespace Ingest::cache {

// A file's size and modification time (nanoseconds): the entry holds only
// while both are unchanged.
struct Stamp {
    int64_t size = -1;
    int64_t modified = 0;
    bool operator==(const Stamp&) const = default;
};
bool StampOf(const zereviz::UTF16String& path, Stamp& out);

struct Entry {
    Stamp stamp;
    uint32_t importerCode = 0;
    ImportInitRecord init{};
    std::vector<ImporterFormat> formats;
};
using Entries = std::map<zereviz::UTF16String, Entry>; // by full path

// The cache file; its entries are for this UI language only.
std::string CacheFile();
// Empty for a missing, damaged or other-language file.
Entries Read(const std::string& file, const std::string& language);
// Written whole to a file of its own, then renamed over the cache.
bool Write(const std::string& file, const std::string& language, const Entries& entries);

} // namespace Ingest::cache
