// The frame the standard effects share: their text table, global set-up and
// set-down (the host's text object kept in a one-pointer global handle),
// the suite helpers that report a failure in the effect's message buffer,
// and the parameter texts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/KFEffect.h"

namespace fxglue {

// The entries of a text table and the table record handed to the host.
// `N` counts the texts; the terminator is added.
template <size_t N>
struct TextTable {
    PF_TextTableEntry entries[N + 1];
    PF_TextTable table;

    explicit constexpr TextTable(const char* const (&texts)[N]) : entries{}, table{}
    {
        for (size_t i = 0; i < N; ++i)
            entries[i] = PF_TextTableEntry{texts[i], {0, 0, 0}};
        entries[N] = PF_TextTableEntry{nullptr, {-1, -1, -1}};
        table = PF_TextTable{"FX", int32_t(N + 1), entries};
    }
    TextTable(const TextTable&) = delete;
};

// What global set-up declares for one effect.
struct EffectInfo {
    const PF_TextTable* texts;
    const char* initFailedMessage; // "Crop could not be initialized."
    uint32_t outFlags;
    uint32_t outFlags2;
    uint32_t version;
    const uint32_t* formats; // in the order they are added
    size_t formatCount;
    // Called after the formats with the set-up's records (may be null).
    void (*afterFormats)(PF_InData* in, PF_OutData* out);
};

// Pixel formats as the host codes them: the four characters in memory order.
constexpr uint32_t PixelFormat(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

inline constexpr int32_t kTextObjectNumber = 4321;
inline constexpr char kAcquireFailedMessage[] = "Not able to acquire KFFX Suite.";
inline constexpr char kReleaseFailedMessage[] = "Not able to release KFFX Suite.";

PF_Err GlobalSetup(const EffectInfo& info, PF_InData* in, PF_OutData* out);
PF_Err GlobalSetdown(PF_InData* in, PF_OutData* out);

// 0 and the suite's table, or 516 with the flag 0x100 and `message` (the
// acquire text when null) in the message buffer.
PF_Err AcquireSuite(PF_InData* in, PF_OutData* out, const char* name, int32_t version, const void** suite,
                    const char* message = nullptr);
PF_Err ReleaseSuite(PF_InData* in, PF_OutData* out, const char* name, int32_t version, const char* message = nullptr);

// Writes `message` into the output record's buffer and asks the host to
// show it.
void ReportMessage(PF_InData* in, PF_OutData* out, const char* message);

// Text `index` of the effect's text object (the global data); an empty text
// when the host has none.
const char* Text(const PF_InData* in, int32_t index);
// Copies text `index` into the definition's 32-byte name.
void SetName(const PF_InData* in, PF_ParamDef& def, int32_t index);

// The bytes of a host handle, or null.
inline uint8_t* HandleBytes(PF_Handle h) { return h ? static_cast<uint8_t*>(*h) : nullptr; }

} // namespace fxglue
