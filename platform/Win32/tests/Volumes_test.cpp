// The mount table as the list of volumes.
#include <gtest/gtest.h>

#include "Win32/Volumes.h"

#include <fstream>
#include <sstream>

namespace {
// A chroot or some containers give a mount table without the root folder;
// the checks against the real table hold only where it is listed.
bool RealTableListsRoot()
{
    std::ifstream in("/proc/self/mounts");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, point;
        if (fields >> device >> point && point == "/")
            return true;
    }
    return false;
}
} // namespace

// Mount points in the table's order, pseudo file systems left out, escapes decoded.
TEST(Volumes, MountPointsFromTheTable)
{
    const std::string table = "proc /proc proc rw 0 0\n"
                              "/dev/vda1 / ext4 rw 0 0\n"
                              "sysfs /sys sysfs rw 0 0\n"
                              "/dev/sdb1 /media/My\\040Card vfat rw 0 0\n"
                              "tmpfs /run/card tmpfs rw 0 0\n"
                              "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
                              "broken-line\n";
    Win32::testing::SetMountTableForTesting(&table);
    auto points = Win32::ListMountPoints();
    Win32::testing::SetMountTableForTesting(nullptr);
    EXPECT_EQ(points, (std::vector<std::string>{"/", "/media/My Card", "/run/card"}));
}

TEST(Volumes, MountedMeansListed)
{
    const std::string table = "/dev/sdb1 /media/card vfat rw 0 0\n";
    Win32::testing::SetMountTableForTesting(&table);
    EXPECT_TRUE(Win32::IsVolumeMounted("/media/card"));
    EXPECT_FALSE(Win32::IsVolumeMounted("/media/card/"));
    EXPECT_FALSE(Win32::IsVolumeMounted("/media"));
    Win32::testing::SetMountTableForTesting(nullptr);
    if (RealTableListsRoot()) {
        EXPECT_TRUE(Win32::IsVolumeMounted("/")) << "the real table lists the root";
    }
}

// A folder's drive from the mount holding it: the longest mount point wins
// and matches whole path parts; optical file systems, removable devices
// (a partition through its disk's flag as the table supplies it) and
// read-only mounts.
TEST(Volumes, FolderDriveFromTheMountInfo)
{
    const std::string table = "22 1 252:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
                              "30 22 11:0 / /media/disc ro,nosuid - iso9660 /dev/sr0 ro\n"
                              "31 22 8:17 / /media/My\\040Card rw master:3 - vfat /dev/sdb1 rw\n"
                              "32 22 252:2 / /srv/archive ro - ext4 /dev/vda2 ro\n"
                              "33 22 0:40 / /srv/share rw - nfs4 host:/share rw\n"
                              "34 22 7:0 / /media/dvd rw - udf /dev/loop0 rw\n"
                              "broken line\n";
    const std::map<std::string, bool> removable{{"8:17", true}, {"252:1", false}};
    Win32::testing::SetMountInfoForTesting(&table, &removable);
    const struct {
        const char* folder;
        Win32::DriveType type;
        bool readOnly;
        const char* mount;
    } cases[] = {
        {"/home/user/cache", Win32::DriveType::Fixed, false, "/"},
        {"/media/disc/sub", Win32::DriveType::CDROM, true, "/media/disc"},
        {"/media/dvd", Win32::DriveType::CDROM, false, "/media/dvd"},
        {"/media/My Card/clips", Win32::DriveType::Removable, false, "/media/My Card"},
        {"/media/discs", Win32::DriveType::Fixed, false, "/"},
        {"/srv/archive/old", Win32::DriveType::Fixed, true, "/srv/archive"},
        {"/srv/share/x", Win32::DriveType::Remote, false, "/srv/share"},
        {"relative/path", Win32::DriveType::NoRootFolder, false, ""},
    };
    for (const auto& c : cases) {
        const Win32::FolderDrive drive = Win32::GetFolderDrive(c.folder);
        EXPECT_EQ(drive.type, c.type) << c.folder;
        EXPECT_EQ(drive.readOnly, c.readOnly) << c.folder;
        EXPECT_EQ(drive.mountPoint, c.mount) << c.folder;
    }
    Win32::testing::SetMountInfoForTesting(nullptr, nullptr);
    if (RealTableListsRoot()) {
        EXPECT_NE(Win32::GetFolderDrive("/").type, Win32::DriveType::NoRootFolder) << "the real table holds the root";
    }
}
