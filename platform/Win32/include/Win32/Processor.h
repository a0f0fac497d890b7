// The system information, the processor-feature query, the operating-system
// version and the processor's identification instruction in their POSIX form.
#pragma once

#include <cstdint>

namespace Win32 {

// Processor architectures of the system information.
constexpr uint16_t PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr uint16_t PROCESSOR_ARCHITECTURE_ARM = 5;
constexpr uint16_t PROCESSOR_ARCHITECTURE_IA64 = 6;
constexpr uint16_t PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr uint16_t PROCESSOR_ARCHITECTURE_ARM64 = 12;
constexpr uint16_t PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;

// Processor types (the x86 family as 386, 486, 586).
constexpr uint32_t PROCESSOR_INTEL_386 = 386;
constexpr uint32_t PROCESSOR_INTEL_486 = 486;
constexpr uint32_t PROCESSOR_INTEL_PENTIUM = 586;

struct SYSTEM_INFO {
    uint16_t wProcessorArchitecture;
    uint32_t dwPageSize;
    uint32_t dwNumberOfProcessors;
    uint32_t dwProcessorType;
    uint16_t wProcessorLevel;    // the x86 family number
    uint16_t wProcessorRevision; // model and stepping
};
// The build's architecture, the page size, the online processors and, on
// x86, the family, model and stepping from the identification instruction.
void GetSystemInfo(SYSTEM_INFO* info);

// Processor features of the query.
constexpr uint32_t PF_MMX_INSTRUCTIONS_AVAILABLE = 3;
constexpr uint32_t PF_XMMI_INSTRUCTIONS_AVAILABLE = 6;
constexpr uint32_t PF_3DNOW_INSTRUCTIONS_AVAILABLE = 7;
constexpr uint32_t PF_XMMI64_INSTRUCTIONS_AVAILABLE = 10;
// Whether the processor offers the feature (read with the identification
// instruction on x86; false everywhere else and for any other feature).
bool IsProcessorFeaturePresent(uint32_t feature);

constexpr uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr uint32_t VER_PLATFORM_WIN32_NT = 2;
struct OSVERSIONINFOW {
    uint32_t dwOSVersionInfoSize; // the caller sets sizeof(OSVERSIONINFOW)
    uint32_t dwMajorVersion;
    uint32_t dwMinorVersion;
    uint32_t dwBuildNumber;
    uint32_t dwPlatformId;
    char16_t szCSDVersion[128];
};
// An NT system after XP (6.1) unless a test says otherwise; false when the
// size field is not the record's size.
bool GetVersionExW(OSVERSIONINFOW* info);

// The identification instruction: false when the processor is no x86 or
// the leaf lies above the highest one it offers (registers then 0).
bool Cpuid(uint32_t leaf, uint32_t regs[4]); // eax, ebx, ecx, edx

namespace testing {
// The version GetVersionExW answers from now on (major 0 restores the
// default); `fails` makes it answer false.
void SetVersionForTesting(uint32_t major, uint32_t minor, uint32_t platformId, bool fails = false);
} // namespace testing

} // namespace Win32
