// Files the system restores at start (the queue, the preferences, presets,
// the preset cache, the watch-folder list): one that cannot be read is kept
// aside under another name and named in the logs, so a new file written in
// its place never takes the user's data with it.
#pragma once

#include <cstdint>

#include "qelcore/String.h"

namespace QVT::foundation {

// Why the XML property reader refused a file, as a short sentence fragment
// ("not well-formed XML, or truncated"); the code in hex for others.
zereviz::UTF16String DescribeXMLReadFailure(int32_t result);

// Renames `path` to "<path>.damaged" (".damaged.2", ".damaged.3", ... when
// that name is taken, so no earlier copy is replaced) and writes one line
// naming the file, the reason and the new name to the error log and the
// encoding log. Answers the new path, or empty when the file could not be
// renamed (the line then says it stays as it was).
zereviz::UTF16String KeepDamagedFile(const zereviz::UTF16String& path, const zereviz::UTF16String& reason);

} // namespace QVT::foundation
