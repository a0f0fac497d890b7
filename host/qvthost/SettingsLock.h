// One host per settings folder: the first host holds a lock file there for
// as long as it runs; a second one started on the same folder is refused
// (two hosts given one queue file would encode every item twice).
#pragma once

#include <string>

namespace qvthost {

class SettingsFolderLock {
public:
    SettingsFolderLock() = default;
    ~SettingsFolderLock();
    SettingsFolderLock(const SettingsFolderLock&) = delete;
    SettingsFolderLock& operator=(const SettingsFolderLock&) = delete;

    // Takes the folder; false, with the message naming the folder and the
    // running host's process, when another host holds it (or the lock file
    // cannot be made).
    bool Take(const std::string& folder, std::string& message);

private:
    int mFd = -1;
};

// The preferences folder this host saves its settings in.
std::string SettingsFolder();

} // namespace qvthost
