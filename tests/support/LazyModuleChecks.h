// The checks every lazily opened module shares: the module beside its
// library opens with its entries, and a missing file or a library that is
// not the module fails with a reason that names the file (and, for the
// open, the loader's own reason).
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace qvt_test {

// 'open' is the library's opener (path, entries, error) -> bool, 'anchor'
// any function of the library, 'firstEntry' the first entry point it looks
// up, and 'filled' tells whether the entries were found.
template <class Entries, class Open, class Filled>
void ExpectModuleOpensAndNamesWhatFails(Open open, const void* anchor, const std::string& moduleFile,
                                        const std::string& firstEntry, Filled filled)
{
    Dl_info self{};
    ASSERT_NE(dladdr(anchor, &self), 0);
    const std::string library = self.dli_fname;
    const std::string folder = library.substr(0, library.find_last_of('/') + 1);
    struct Case {
        std::string path, says;
    };
    const Case cases[] = {
        {folder + "no-such-module.so",
         "cannot be opened: " + folder + "no-such-module.so: cannot open shared object file"},
        {library, "lacks its entry point " + firstEntry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Entries entries;
        std::string error;
        EXPECT_FALSE(open(c.path, entries, error));
        EXPECT_FALSE(filled(entries));
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    std::string error;
    Entries entries;
    ASSERT_TRUE(open(folder + moduleFile, entries, error)) << error;
    EXPECT_TRUE(filled(entries));
}

} // namespace qvt_test
