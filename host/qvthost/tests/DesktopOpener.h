// The desktop's opener for the window tests: a script first on PATH that
// writes what it was given to a file, whole (through a rename), so a test
// waits for the file and reads what the host asked the desktop to open.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qvthost_test {

// Puts the opener in `bin`, writing to `record`; answers the PATH before,
// for the test to put back.
inline std::string PutRecordingOpenerOnPath(const std::filesystem::path& bin, const std::filesystem::path& record)
{
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << record.string() << ".part' && mv '"
                                    << record.string() << ".part' '" << record.string() << "'\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const char* before = std::getenv("PATH");
    std::string path = before != nullptr ? before : "/usr/bin:/bin";
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    return path;
}

} // namespace qvthost_test
