#include "qelcore/FileUtils.h"

#include <cerrno>

#include <sys/stat.h>

#include "FileSupportInternal.h"

namespace zereviz::utility::FileUtils {

UTF16String UniqueFileName(const UTF16String& stem, const UTF16String& extension, const filesupport::Dir& folder)
{
    if (!folder.Exists())
        throw filesupport::detail::MakeError("Finding a free file name", folder.FullPath(), ENOENT);
    for (uint32_t n = 1;; ++n) {
        UTF16String path = folder.FullPath() + stem + NumberToString(n) + extension;
        struct stat st;
        if (::lstat(filesupport::detail::Native(path).c_str(), &st) != 0 && errno == ENOENT)
            return path;
        if (n == UINT32_MAX)
            throw filesupport::detail::MakeError("Finding a free file name", folder.FullPath(), EEXIST);
    }
}

UTF16String UniqueFileName(const UTF16String& stem, const UTF16String& extension, const UTF16String& folder)
{
    return UniqueFileName(stem, extension, filesupport::Dir(folder));
}

bool ReplaceIllegalFileNameCharacters(UTF16String& name, char16_t replacement)
{
    static constexpr std::u16string_view kIllegal = u"\\/:*?\"<>|";
    bool changed = false;
    for (char16_t& c : name) {
        if (c < 0x20 || kIllegal.find(c) != std::u16string_view::npos) {
            c = replacement;
            changed = true;
        }
    }
    return changed;
}

} // namespace zereviz::utility::FileUtils
