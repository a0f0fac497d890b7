// The two folders of the media cache that the Backend's settings hold.
#pragma once

#include "qelcore/String.h"

namespace Zq::detail {

// Where the accelerator database's entry files live. Throws
// QDR::NullInterfaceException without a Backend or settings.
zereviz::UTF16String GetMediaCacheDatabaseFolder();
// Where media cache files are written when not beside their media.
zereviz::UTF16String GetMediaCacheFilesFolder();

} // namespace Zq::detail
