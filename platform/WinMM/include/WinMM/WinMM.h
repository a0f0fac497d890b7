// The wave-audio services of the multimedia library: device counts and
// capabilities, opening with an extensible wave format, buffer headers
// with prepare, queue and done flags, start, pause, reset and close, the
// wave mapper's preferred device, and the file-existence check. Records
// keep their field order; pointers are 8 bytes, offsets pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "WinMM/Catalogue.h"

using UINT = uint32_t;
using DWORD = uint32_t;
using WORD = uint16_t;
using DWORD_PTR = uintptr_t;
using MMRESULT = uint32_t;

struct WaveOutDevice;
struct WaveInDevice;
using HWAVEOUT = WaveOutDevice*;
using HWAVEIN = WaveInDevice*;

// The callback of CALLBACK_FUNCTION: (handle, message, instance, first
// parameter (the header for WOM_DONE and WIM_DATA), second parameter).
using WaveOutCallback = void (*)(HWAVEOUT handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
using WaveInCallback = void (*)(HWAVEIN handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);

struct WinGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
static_assert(sizeof(WinGuid) == 16);

inline bool operator==(const WinGuid& a, const WinGuid& b)
{
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.data4[i] != b.data4[i])
            return false;
    return true;
}

inline constexpr WinGuid KSDATAFORMAT_SUBTYPE_PCM{
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr WinGuid KSDATAFORMAT_SUBTYPE_IEEE_FLOAT{
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

struct WAVEFORMATEXTENSIBLE {
    WAVEFORMATEX Format;
    union {
        WORD wValidBitsPerSample;
        WORD wSamplesPerBlock;
        WORD wReserved;
    } Samples;
    DWORD dwChannelMask;
    WinGuid SubFormat;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40);
static_assert(offsetof(WAVEFORMATEXTENSIBLE, Samples) == 18 && offsetof(WAVEFORMATEXTENSIBLE, dwChannelMask) == 20 &&
              offsetof(WAVEFORMATEXTENSIBLE, SubFormat) == 24);

struct WAVEHDR {
    char* lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};
static_assert(sizeof(WAVEHDR) == 48);
static_assert(offsetof(WAVEHDR, dwBufferLength) == 8 && offsetof(WAVEHDR, dwBytesRecorded) == 12 &&
              offsetof(WAVEHDR, dwUser) == 16 && offsetof(WAVEHDR, dwFlags) == 24 && offsetof(WAVEHDR, dwLoops) == 28 &&
              offsetof(WAVEHDR, lpNext) == 32 && offsetof(WAVEHDR, reserved) == 40);

// The extended capability records (with manufacturer, product and name
// GUIDs). The product name is UTF-16, at most 31 units and a zero.
struct WAVEOUTCAPS2W {
    WORD wMid;
    WORD wPid;
    DWORD vDriverVersion;
    char16_t szPname[32];
    DWORD dwFormats;
    WORD wChannels;
    WORD wReserved1;
    DWORD dwSupport;
    WinGuid ManufacturerGuid;
    WinGuid ProductGuid;
    WinGuid NameGuid;
};
static_assert(sizeof(WAVEOUTCAPS2W) == 132);
static_assert(offsetof(WAVEOUTCAPS2W, szPname) == 8 && offsetof(WAVEOUTCAPS2W, dwFormats) == 72 &&
              offsetof(WAVEOUTCAPS2W, wChannels) == 76 && offsetof(WAVEOUTCAPS2W, dwSupport) == 80 &&
              offsetof(WAVEOUTCAPS2W, ManufacturerGuid) == 84);

struct WAVEINCAPS2W {
    WORD wMid;
    WORD wPid;
    DWORD vDriverVersion;
    char16_t szPname[32];
    DWORD dwFormats;
    WORD wChannels;
    WORD wReserved1;
    WinGuid ManufacturerGuid;
    WinGuid ProductGuid;
    WinGuid NameGuid;
};
static_assert(sizeof(WAVEINCAPS2W) == 128);
static_assert(offsetof(WAVEINCAPS2W, dwFormats) == 72 && offsetof(WAVEINCAPS2W, wChannels) == 76 &&
              offsetof(WAVEINCAPS2W, ManufacturerGuid) == 80);

UINT waveOutGetNumDevs();
UINT waveInGetNumDevs();
// size: the caller's record size (132 / 128; a smaller size fills that much).
MMRESULT waveOutGetDevCapsW(UINT deviceId, WAVEOUTCAPS2W* caps, UINT size);
MMRESULT waveInGetDevCapsW(UINT deviceId, WAVEINCAPS2W* caps, UINT size);

// flags: CALLBACK_FUNCTION (callback a WaveOutCallback), optionally with
// WAVE_FORMAT_QUERY (handle may be null; nothing stays open) and
// WAVE_FORMAT_DIRECT.
MMRESULT waveOutOpen(HWAVEOUT* handle, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);
MMRESULT waveOutClose(HWAVEOUT handle);
MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT size);
MMRESULT waveOutWrite(HWAVEOUT handle, WAVEHDR* header, UINT size);
MMRESULT waveOutPause(HWAVEOUT handle);
MMRESULT waveOutRestart(HWAVEOUT handle);
MMRESULT waveOutReset(HWAVEOUT handle);
// To WAVE_MAPPER (the handle is the mapper's identifier): with
// DRVM_MAPPER_PREFERRED_GET, param1 points to the preferred device's
// identifier and param2 to a status word.
MMRESULT waveOutMessage(HWAVEOUT handle, UINT message, DWORD_PTR param1, DWORD_PTR param2);

MMRESULT waveInOpen(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR instance,
                    DWORD flags);
MMRESULT waveInClose(HWAVEIN handle);
MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size);
MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size);
MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size);
MMRESULT waveInStart(HWAVEIN handle);
MMRESULT waveInStop(HWAVEIN handle);
MMRESULT waveInReset(HWAVEIN handle);
MMRESULT waveInMessage(HWAVEIN handle, UINT message, DWORD_PTR param1, DWORD_PTR param2);

// The multimedia file open, only for its existence check: with MMIO_EXIST
// a non-null answer means the file exists; nothing stays open.
using HMMIO = void*;
HMMIO mmioOpenA(char* fileName, void* info, DWORD flags);
