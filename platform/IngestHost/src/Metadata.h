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

} // namespace Ingest
