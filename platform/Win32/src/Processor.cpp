// System information, processor features and the version in their POSIX form.
#include "Win32/Processor.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define WIN32_X86 1
#else
#define WIN32_X86 0
#endif

namespace Win32 {

namespace {
struct Version {
    uint32_t major, minor, platform;
    bool fails;
};
constexpr Version kDefaultVersion{6, 1, VER_PLATFORM_WIN32_NT, false};
Version g_version = kDefaultVersion;

uint16_t BuildArchitecture()
{
#if defined(__x86_64__)
    return PROCESSOR_ARCHITECTURE_AMD64;
#elif defined(__i386__)
    return PROCESSOR_ARCHITECTURE_INTEL;
#elif defined(__aarch64__)
    return PROCESSOR_ARCHITECTURE_ARM64;
#elif defined(__arm__)
    return PROCESSOR_ARCHITECTURE_ARM;
#else
    return PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
}
} // namespace

bool Cpuid(uint32_t leaf, uint32_t regs[4])
{
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
#if WIN32_X86
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(leaf, &a, &b, &c, &d))
        return false;
    regs[0] = a;
    regs[1] = b;
    regs[2] = c;
    regs[3] = d;
    return true;
#else
    (void)leaf;
    return false;
#endif
}

void GetSystemInfo(SYSTEM_INFO* info)
{
    std::memset(info, 0, sizeof *info);
    info->wProcessorArchitecture = BuildArchitecture();
    long page = sysconf(_SC_PAGESIZE);
    info->dwPageSize = page > 0 ? uint32_t(page) : 4096;
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    info->dwNumberOfProcessors = cpus > 0 ? uint32_t(cpus) : 1;
    uint32_t r[4];
    if (Cpuid(1, r)) {
        uint32_t family = (r[0] >> 8) & 0xF;
        uint32_t model = (r[0] >> 4) & 0xF;
        if (family == 0xF)
            family += (r[0] >> 20) & 0xFF;
        if (family == 0x6 || family >= 0xF)
            model |= ((r[0] >> 16) & 0xF) << 4;
        info->wProcessorLevel = uint16_t(family);
        info->wProcessorRevision = uint16_t((model << 8) | (r[0] & 0xF));
        info->dwProcessorType = family >= 5   ? PROCESSOR_INTEL_PENTIUM
                                : family == 4 ? PROCESSOR_INTEL_486
                                              : PROCESSOR_INTEL_386;
    }
}

bool IsProcessorFeaturePresent(uint32_t feature)
{
    uint32_t r[4];
    switch (feature) {
    case PF_MMX_INSTRUCTIONS_AVAILABLE: return Cpuid(1, r) && (r[3] >> 23 & 1);
    case PF_XMMI_INSTRUCTIONS_AVAILABLE: return Cpuid(1, r) && (r[3] >> 25 & 1);
    case PF_XMMI64_INSTRUCTIONS_AVAILABLE: return Cpuid(1, r) && (r[3] >> 26 & 1);
    case PF_3DNOW_INSTRUCTIONS_AVAILABLE: return Cpuid(0x80000001u, r) && (r[3] >> 31 & 1);
    default: return false;
    }
}

bool GetVersionExW(OSVERSIONINFOW* info)
{
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW))
        return false;
    const Version v = g_version;
    if (v.fails)
        return false;
    info->dwMajorVersion = v.major;
    info->dwMinorVersion = v.minor;
    info->dwBuildNumber = 7601;
    info->dwPlatformId = v.platform;
    info->szCSDVersion[0] = 0;
    return true;
}

void testing::SetVersionForTesting(uint32_t major, uint32_t minor, uint32_t platformId, bool fails)
{
    g_version = major == 0 && !fails ? kDefaultVersion : Version{major, minor, platformId, fails};
}

} // namespace Win32
