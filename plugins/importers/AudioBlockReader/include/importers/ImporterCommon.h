// What the importer plug-ins share besides the block reader: the guarded
// entry, narrow texts cut to their fields, the format record, the module
// object and suite acquisition through the standard record.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "sdk/HBBasicSuite.h"
#include "sdk/HostMediaSuites.h"
#include "sdk/Importer.h"

namespace QDR {
class Module;
}

namespace importers {

// Runs one selector; an escaping exception answers 3.
template <class F>
int32_t Guarded(F&& f) noexcept
{
    try {
        return f();
    } catch (...) {
        return kImportResultUnsupported;
    }
}

// Copies `text` with its NUL into a field of `capacity` bytes, cut at a
// UTF-8 character boundary when it does not fit.
void CopyNarrowText(char* field, size_t capacity, std::string_view text);

// The localised text of a "$$$/..." key as 8-bit text.
std::string LocalizedNarrow(std::string_view key);

// Fills index 0 of a format record in the order importers use: type, name,
// short name, the "TEXT" resource's extension list (nothing when missing),
// flags.
void FillFormatRecord(ImportFormatRecord* rec, uint32_t fileType, uint32_t flags, std::string_view nameKey,
                      std::string_view shortNameKey, uint16_t extensionsId = kImporterExtensionsResourceID);

// The resource of this plug-in's module object (made at load), or null.
const void* LoadModuleResource(uint16_t id, const char16_t* type, uint32_t& size);
void ReleaseModuleObject();
// The module object itself (null once released).
QDR::Module* GetModuleObject();

// std +12 -> piSuites, utility slot 7 -> the basic suite; null when any
// step is missing.
HBBasicSuite* GetBasicSuite(importStdParms* stdParms);
// Acquires one suite; null when the host has none (the out pointer is
// tested, the error ignored). Suites are never released.
const void* AcquireSuite(HBBasicSuite* basic, const char* name, int32_t version);

// What a refusal is about, noted where it is found and told to the host
// (Importer Failure Suite) by ForwardFailure when the entry returns: where
// the file is damaged (kImportDamageHeader ... kImportDamageSample, with
// the frame, picture or sample number from 1), or what it holds that the
// importer does not take and what the importer takes. A later note
// replaces an earlier one.
void NoteDamage(int32_t place, int64_t number = 0);
void NoteNotTaken(std::u16string_view what, std::u16string_view taken);
// Tells the host the note when `result` is a refusal, forgets it either
// way, and returns `result`.
int32_t ForwardFailure(importStdParms* stdParms, int32_t result);

// Packed record slots, read and written bytewise.
inline void StoreSlot(void* slot, int64_t value)
{
    if (slot)
        std::memcpy(slot, &value, sizeof value);
}
inline int64_t LoadSlot(const void* slot)
{
    int64_t v = 0;
    if (slot)
        std::memcpy(&v, slot, sizeof v);
    return v;
}

// Whether multichannel audio goes out as mono streams.
bool MonoStreamsWanted(int32_t channels);

// Big- and little-endian fields of file data.
inline uint32_t BE32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline uint16_t BE16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t LE32(const uint8_t* p)
{
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
inline uint16_t LE16(const uint8_t* p) { return uint16_t(p[1] << 8 | p[0]); }
// An 80-bit extended-precision rate: sign, 15-bit exponent biased by 16383
// and the top 32 bits of the significand, the integer bit worth 1.
inline double DecodeExtendedRate(const uint8_t* b)
{
    const double sign = (b[0] & 0x80) ? -1.0 : 1.0;
    const int exponent = ((b[0] & 0x7F) << 8) | b[1];
    return sign * std::ldexp(double(BE32(b + 2)) / 2147483648.0, exponent - 16383);
}
inline void PutBE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
inline void PutLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

} // namespace importers
