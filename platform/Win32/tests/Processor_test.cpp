// The system information, processor features and version in their POSIX form.
#include "Win32/Processor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// The flags of the first processor as the kernel lists them.
std::set<std::string> CpuinfoFlags()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("flags", 0) != 0)
            continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::set<std::string> flags;
        for (std::string w; words >> w;)
            flags.insert(w);
        return flags;
    }
    return {};
}

// The feature query answers what the kernel reports of the same processor.
TEST(Processor, FeaturesMatchTheKernelsFlags)
{
    const std::set<std::string> flags = CpuinfoFlags();
    if (flags.empty())
        GTEST_SKIP() << "no processor flags in /proc/cpuinfo";
    const struct {
        uint32_t feature;
        const char* flag;
    } cases[] = {
        {Win32::PF_MMX_INSTRUCTIONS_AVAILABLE, "mmx"},
        {Win32::PF_XMMI_INSTRUCTIONS_AVAILABLE, "sse"},
        {Win32::PF_XMMI64_INSTRUCTIONS_AVAILABLE, "sse2"},
        {Win32::PF_3DNOW_INSTRUCTIONS_AVAILABLE, "3dnow"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Win32::IsProcessorFeaturePresent(c.feature), flags.count(c.flag) == 1) << c.flag;
    EXPECT_FALSE(Win32::IsProcessorFeaturePresent(12345));
}

// The architecture is the build's; on x86 the family is at least a Pentium's.
TEST(Processor, SystemInfo)
{
    Win32::SYSTEM_INFO info;
    Win32::GetSystemInfo(&info);
    EXPECT_GT(info.dwPageSize, 0u);
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
#if defined(__x86_64__)
    EXPECT_EQ(info.wProcessorArchitecture, Win32::PROCESSOR_ARCHITECTURE_AMD64);
    EXPECT_GE(info.wProcessorLevel, 5);
    EXPECT_EQ(info.dwProcessorType, Win32::PROCESSOR_INTEL_PENTIUM);
    uint32_t r[4];
    EXPECT_TRUE(Win32::Cpuid(0, r));
    EXPECT_GE(r[0], 1u);
#endif
}

// An NT system after XP by default; the seam answers an older one or fails;
// a record with the wrong size is refused.
TEST(Processor, VersionAndItsTestSeam)
{
    Win32::OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(Win32::GetVersionExW(&v));
    EXPECT_TRUE(v.dwMajorVersion > 5 || (v.dwMajorVersion == 5 && v.dwMinorVersion != 0));
    EXPECT_EQ(v.dwPlatformId, Win32::VER_PLATFORM_WIN32_NT);

    Win32::testing::SetVersionForTesting(5, 0, Win32::VER_PLATFORM_WIN32_NT);
    ASSERT_TRUE(Win32::GetVersionExW(&v));
    EXPECT_EQ(v.dwMajorVersion, 5u);
    EXPECT_EQ(v.dwMinorVersion, 0u);
    Win32::testing::SetVersionForTesting(0, 0, 0, true);
    EXPECT_FALSE(Win32::GetVersionExW(&v));
    Win32::testing::SetVersionForTesting(0, 0, 0);
    v.dwOSVersionInfoSize = 12;
    EXPECT_FALSE(Win32::GetVersionExW(&v));
}

} // namespace
