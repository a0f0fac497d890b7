#include "MediaCacheFolders.h"

#include "BE/Backend.h"
#include "BE/Project.h"
#include "QDR/Exceptions.h"

namespace Zq::detail {

namespace {

zereviz::UTF16String MediaCacheFolder()
{
    QDR::InterfaceRef<BE::IBackend> backend = BE::GetBackend();
    if (!backend)
        throw QDR::NullInterfaceException();
    QDR::InterfaceRef<BE::IMediaCacheSettings> settings = backend->GetMediaCacheSettings();
    if (!settings)
        throw QDR::NullInterfaceException();
    return settings->GetMediaCacheFolder();
}

} // namespace

// The Backend keeps one media cache folder: the database's entry files and
// the cache files share it.
zereviz::UTF16String GetMediaCacheDatabaseFolder() { return MediaCacheFolder(); }

zereviz::UTF16String GetMediaCacheFilesFolder() { return MediaCacheFolder(); }

} // namespace Zq::detail
