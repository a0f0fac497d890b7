// Result codes, flags, messages and identifiers of the wave services.
#pragma once

#include <cstdint>

inline constexpr uint32_t MMSYSERR_NOERROR = 0;
inline constexpr uint32_t MMSYSERR_ERROR = 1;
inline constexpr uint32_t MMSYSERR_BADDEVICEID = 2;
inline constexpr uint32_t MMSYSERR_NOTENABLED = 3;
inline constexpr uint32_t MMSYSERR_ALLOCATED = 4;
inline constexpr uint32_t MMSYSERR_INVALHANDLE = 5;
inline constexpr uint32_t MMSYSERR_NODRIVER = 6;
inline constexpr uint32_t MMSYSERR_NOMEM = 7;
inline constexpr uint32_t MMSYSERR_NOTSUPPORTED = 8;
inline constexpr uint32_t MMSYSERR_INVALFLAG = 10;
inline constexpr uint32_t MMSYSERR_INVALPARAM = 11;
// The wave-specific codes start at 32, above the general ones, so both kinds fit one result type
// without clashing.
inline constexpr uint32_t WAVERR_BADFORMAT = 32;
inline constexpr uint32_t WAVERR_STILLPLAYING = 33;
inline constexpr uint32_t WAVERR_UNPREPARED = 34;

// As an unsigned number this exceeds real identifiers, so it must be replaced before an index is
// checked against the device count.
inline constexpr uint32_t WAVE_MAPPER = 0xFFFFFFFFu;

// The mask separates the callback kind from the option bits: 0x00030001 masked gives 0x00030000,
// CALLBACK_FUNCTION, and leaves the query bit aside.
inline constexpr uint32_t CALLBACK_TYPEMASK = 0x00070000;
inline constexpr uint32_t CALLBACK_NULL = 0x00000000;
inline constexpr uint32_t CALLBACK_FUNCTION = 0x00030000;
inline constexpr uint32_t WAVE_FORMAT_QUERY = 0x0001;
inline constexpr uint32_t WAVE_FORMAT_DIRECT = 0x0008;

inline constexpr uint16_t WAVE_FORMAT_PCM = 1;
inline constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;
// With this tag the sample type is in the extended record's SubFormat, not in the tag.
inline constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// WHDR_DONE and WHDR_INQUEUE replace one another as a buffer is queued and returned; WHDR_PREPARED
// stays set throughout.
inline constexpr uint32_t WHDR_DONE = 0x01;
inline constexpr uint32_t WHDR_PREPARED = 0x02;
inline constexpr uint32_t WHDR_BEGINLOOP = 0x04;
inline constexpr uint32_t WHDR_ENDLOOP = 0x08;
inline constexpr uint32_t WHDR_INQUEUE = 0x10;

inline constexpr uint32_t WOM_OPEN = 0x3BB;
inline constexpr uint32_t WOM_CLOSE = 0x3BC;
inline constexpr uint32_t WOM_DONE = 0x3BD;
inline constexpr uint32_t WIM_OPEN = 0x3BE;
inline constexpr uint32_t WIM_CLOSE = 0x3BF;
inline constexpr uint32_t WIM_DATA = 0x3C0;

inline constexpr uint32_t DRVM_MAPPER_PREFERRED_GET = 0x2015;
// Status bit of the preferred-device answer: only the preferred device is used.
inline constexpr uint32_t DRVM_MAPPER_PREFERRED_FLAGS_PREFERREDONLY = 0x00000001;

inline constexpr uint32_t MMIO_EXIST = 0x00004000;

// Formats bits of the capability records (the 16-bit stereo ones at the
// common rates).
inline constexpr uint32_t WAVE_FORMAT_4S16 = 0x00000800;
inline constexpr uint32_t WAVE_FORMAT_48S16 = 0x00008000;
inline constexpr uint32_t WAVE_FORMAT_96S16 = 0x00080000;
