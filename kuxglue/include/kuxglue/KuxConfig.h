// One source, three builds: the compile definition of the library that
// carries the glue picks the namespace and the two policies.
#pragma once

#if defined(KUXGLUE_T_MT)
#define KUX_NS Kux_T_MT
#define KUX_THROWS 1
#define KUX_LOCKS 1
#elif defined(KUXGLUE_T_NMT)
#define KUX_NS Kux_T_NMT
#define KUX_THROWS 1
#define KUX_LOCKS 0
#elif defined(KUXGLUE_NT_NMT)
#define KUX_NS Kux_NT_NMT
#define KUX_THROWS 0
#define KUX_LOCKS 0
#else
#error "define KUXGLUE_T_MT, KUXGLUE_T_NMT or KUXGLUE_NT_NMT"
#endif

#if KUX_THROWS
#define KUX_RAISES [[noreturn]]
#else
#define KUX_RAISES
#endif
