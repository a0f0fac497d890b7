// Helpers of the clip-file operations: the card folder of a path, the
// unique destinations of a copy, and the content state's GUID.
#pragma once

#include <set>

#include "P2In/CardLayout.h"
#include "QDR/MixHash.h"
#include "qelcore/Guid.h"

namespace P2In {

// The name of the card folder that holds the path's CONTENTS folder, with a
// trailing separator; empty when the card is the root of a drive or there
// is no CONTENTS folder.
Path CardFolderName(const Path& path);

// `path` made unique against the files on disk and against the paths the
// operation has already chosen (a new MXF file reaches its name only when
// it is finished, so the disk alone cannot tell); the answer joins `taken`.
Path UniqueDestination(const Path& path, std::set<Path>& taken);

// The GUID of a content-state hash: the little-endian words of bytes 0-3
// and 4-7 (its high and low halves), then bytes 11, 10, 9, 8, 15, 14, 13, 12.
zereviz::utility::Guid HashToGuid(const QDR::HashValue& hash);

} // namespace P2In
