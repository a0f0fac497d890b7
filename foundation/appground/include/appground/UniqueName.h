// Output paths for queue items: the folder, the source's title and the
// output extension, numbered "_1", "_2", ... until the path is free on disk,
// in the process-wide set of names already given out, and for every
// companion file the encode writes beside it.
#pragma once

#include <vector>

#include "qelcore/String.h"

namespace QVT::foundation::AppUtils::PathUtils {

class UniqueName {
public:
    UniqueName() = delete;

    // One occurrence more; an empty path is ignored.
    static void AddName(const zereviz::UTF16String& path);
    // One occurrence less, when there is one.
    static void DeleteName(const zereviz::UTF16String& path);
    static void ClearNamesSet();

    // The output path for a source; the result is not added to the set.
    static zereviz::UTF16String GenerateAutomaticFileName(const zereviz::UTF16String& sourcePath,
                                                          const zereviz::UTF16String& extension,
                                                          const std::vector<zereviz::UTF16String>& extraExtensions,
                                                          const zereviz::UTF16String& outputFolder);
    // The same for an output base name, a path without extension whose
    // every dot belongs to the name.
    static zereviz::UTF16String
    GenerateAutomaticFileNameFromBaseName(const zereviz::UTF16String& baseName, const zereviz::UTF16String& extension,
                                          const std::vector<zereviz::UTF16String>& extraExtensions,
                                          const zereviz::UTF16String& outputFolder);

private:
    static zereviz::UTF16String Generate(const zereviz::UTF16String& sourcePath, const zereviz::UTF16String& extension,
                                         const std::vector<zereviz::UTF16String>& extraExtensions,
                                         const zereviz::UTF16String& outputFolder, bool isBaseName);
    static zereviz::UTF16String MakeNumberedFileName(zereviz::UTF16String path,
                                                     std::vector<zereviz::UTF16String> companions);
};

} // namespace QVT::foundation::AppUtils::PathUtils
