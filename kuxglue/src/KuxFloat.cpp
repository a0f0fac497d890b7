// The processor probe and the floating-point control scope.
#include "kuxglue/KuxFloat.h"

#include "Win32/Processor.h"

#include <cstdlib>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>
// Finds out at load which instruction sets the processor offers and, for the life of a scope
// object, changes rounding and precision. ProbeProcessor fills gKuxProcessorProbe, and
// FloatControlScope reads it before it touches the SSE register. On other processors the scope
// does nothing.
#define KUX_X86 1
#else
#define KUX_X86 0
#endif

namespace KUX_NS {

// All zero until gProbeAtLoad has run, so a scope built by an earlier static constructor skips the
// SSE part.
KuxProcessorProbe gKuxProcessorProbe{};

namespace {

bool IsX86(uint16_t architecture) {
  // The 64-bit build's processor is an x86 too.
  return architecture == Win32::PROCESSOR_ARCHITECTURE_INTEL || architecture == Win32::PROCESSOR_ARCHITECTURE_AMD64;
}

void ProbeWithCpuid(KuxProcessorProbe& p) {
  uint32_t r[4];
  Win32::Cpuid(0x80000000u, r);
  // Extended leaf 0x80000001 may be read only if the highest one reported lies above 0x80000000.
  if (r[0] > 0x80000000u) {
    uint32_t v[4];
    Win32::Cpuid(0, v);
    char vendor[13];
    std::memcpy(vendor, &v[1], 4);
    // The vendor text lies in EBX, EDX, ECX in that order, hence 1, 3, 2.
    std::memcpy(vendor + 4, &v[3], 4);
    std::memcpy(vendor + 8, &v[2], 4);
    vendor[12] = 0;
    if (std::strcmp(vendor, "AuthenticAMD") == 0) {
      uint32_t e[4];
      Win32::Cpuid(0x80000001u, e);
      p.amd3dNow = uint8_t(e[3] >> 31 & 1);
    } else if (std::strcmp(vendor, "GenuineIntel") != 0) {
      return;
    }
  }
  uint32_t s[4];
  Win32::Cpuid(0, s);
  if (s[0] > 0) {
    uint32_t f[4];
    Win32::Cpuid(1, f);
    // With f[3] equal to 0x07800000, bits 23, 25 and 26 are set, so mmx, sse and sse2 become 1.
    p.mmx = uint8_t(f[3] >> 23 & 1);
    p.sse = uint8_t(f[3] >> 25 & 1);
    p.sse2 = uint8_t(f[3] >> 26 & 1);
    p.sse3 = uint8_t(f[2] & 1);
  }
}

void NothingAtExit() {}

struct ProbeAtLoad {
  ProbeAtLoad() {
    ProbeProcessor();
    std::atexit(&NothingAtExit);
  }
};
ProbeAtLoad gProbeAtLoad;

#if KUX_X86
uint16_t ReadX87() {
  uint16_t w = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(w));
  return w;
}
void LoadX87(uint16_t w) { __asm__ __volatile__("fldcw %0" : : "m"(w)); }
#endif

}  // namespace

void ProbeProcessor() {
  KuxProcessorProbe p{};
  Win32::SYSTEM_INFO info;
  Win32::GetSystemInfo(&info);
  p.architecture = info.wProcessorArchitecture;
  Win32::OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (Win32::GetVersionExW(&version)) {
    // Versions 5.1 and 6.0 ask the system; 5.0 and 4.x go on to CPUID, and only from a Pentium
    // upwards.
    if (version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion != 0)) {
      p.mmx = Win32::IsProcessorFeaturePresent(Win32::PF_MMX_INSTRUCTIONS_AVAILABLE);
      p.sse = Win32::IsProcessorFeaturePresent(Win32::PF_XMMI_INSTRUCTIONS_AVAILABLE);
      p.sse2 = Win32::IsProcessorFeaturePresent(Win32::PF_XMMI64_INSTRUCTIONS_AVAILABLE);
      p.amd3dNow = Win32::IsProcessorFeaturePresent(Win32::PF_3DNOW_INSTRUCTIONS_AVAILABLE);
    } else {
      const bool pentium = version.dwPlatformId == Win32::VER_PLATFORM_WIN32_NT
                               ? IsX86(info.wProcessorArchitecture) && info.wProcessorLevel >= 5
                               : info.dwProcessorType >= Win32::PROCESSOR_INTEL_PENTIUM;
      if (pentium) ProbeWithCpuid(p);
    }
  }
  gKuxProcessorProbe = p;
}

FloatControlScope::FloatControlScope(int32_t precisionMode, bool roundDown, bool alsoSse) {
#if KUX_X86
  const KuxProcessorProbe& probe = gKuxProcessorProbe;
  if (alsoSse && (probe.sse || probe.sse2 || probe.sse3)) {
    fSavedSse = _mm_getcsr();
    // Clears both rounding bits and sets flush-to-zero: 0x1F80 becomes 0x9F80, or 0xBF80 when
    // rounding down.
    uint32_t next = (fSavedSse & ~((1u << 13) | (1u << 14))) | (1u << 15);
    if (roundDown) next |= 1u << 13;
    if (next != fSavedSse) {
      _mm_setcsr(next);
      fSseChanged = 1;
    }
  }
  const uint16_t old = ReadX87();
  // Clears precision and rounding. 0x037F becomes 0x007F, single precision, for mode 4 and 0x027F,
  // double, otherwise; rounding down adds 0x0400.
  uint16_t next = uint16_t(old & ~0x0F00u);
  if (roundDown) next |= 1u << 10;
  if (precisionMode != 4) next |= 1u << 9;
  if (next != old) {
    fSavedX87 = old;
    fX87Changed = 1;
    LoadX87(next);
  }
#else
  (void)precisionMode;
  (void)roundDown;
  (void)alsoSse;
#endif
}

FloatControlScope::~FloatControlScope() {
#if KUX_X86
  // The registers belong to the thread, so a scope must end on the thread that began it, and
  // nested scopes in reverse order.
  if (fSseChanged) _mm_setcsr(fSavedSse);
  if (fX87Changed) LoadX87(fSavedX87);
#endif
}

}  // namespace KUX_NS
