// The plug-in files of a folder tree, found by extension.
#pragma once

#include <cstdint>
#include <vector>

#include "qelcore/String.h"

namespace Zq {

using zereviz::UTF16String;

struct PluginFileEntry {
    UTF16String path;
    // 100-ns ticks since 1601 (the key store keeps its two halves).
    uint64_t lastWriteTime = 0;
};

class PluginFileScanner {
public:
    // Filters keep the order added; an exact duplicate is skipped.
    void AddExtension(const UTF16String& extension);
    // Within a folder the files come grouped by filter order (each filter
    // matching without regard to case), then the sub-folders, depth first;
    // folders whose name begins with "." are passed over.
    void Scan(const UTF16String& folder, bool recursive);

    const std::vector<UTF16String>& GetExtensions() const { return mExtensions; }
    const std::vector<PluginFileEntry>& GetEntries() const { return mEntries; }

private:
    std::vector<UTF16String> mExtensions;
    std::vector<PluginFileEntry> mEntries;
};

// Loads each entry in order (meta plug-ins through the meta plug-in loader).
void LoadPluginFiles(const std::vector<PluginFileEntry>& entries, std::vector<UTF16String>& failed);

} // namespace Zq
