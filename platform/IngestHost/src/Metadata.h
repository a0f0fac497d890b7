// Finding a file's XMP packet: its ".xmp" side-car when asked for (first),
// else the file's own: through the XMP toolkit for a format it has a handler
// for, otherwise the first packet wrapper that begins in the first or the
// last 4 MiB of the file (the middle of a file is never read).
#pragma once

#include "Kvx/BinaryData.h"
#include "qelcore/String.h"

namespace Ingest {

QDR::Result ScanXMP(const zereviz::UTF16String& path, bool sidecarFirst, Kvx::BinaryData& outPacket, bool& outFound,
                    bool& outWritable);

// ScanXMP for a source being opened. What a scan found is kept while the
// file and its side-car stay as they were (the same file, size and times),
// so a source opened again is not read again; a file changed since, or one
// changed too recently for its times to tell a later change, is scanned.
QDR::Result ScanSourceXMP(const zereviz::UTF16String& path, bool sidecarFirst, Kvx::BinaryData& outPacket,
                          bool& outFound, bool& outWritable);

// How many scans ScanSourceXMP has made (answers from what it kept are not
// counted).
uint64_t SourceXMPScans();

// Moves the clock ScanSourceXMP judges a file's times by `seconds` ahead,
// so a test's fresh files count as settled (0 puts it back).
void SetSourceXMPClockAheadForTesting(int64_t seconds);

} // namespace Ingest
