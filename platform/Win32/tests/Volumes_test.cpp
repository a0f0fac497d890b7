// The mount table as the list of volumes.
#include <gtest/gtest.h>

#include "Win32/Volumes.h"

// Mount points in the table's order, pseudo file systems left out, escapes decoded.
TEST(Volumes, MountPointsFromTheTable)
{
    const std::string table =
        "proc /proc proc rw 0 0\n"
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
    EXPECT_TRUE(Win32::IsVolumeMounted("/")) << "the real table lists the root";
}
