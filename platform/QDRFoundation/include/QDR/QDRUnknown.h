// The root of every component interface: reference counting and interface
// lookup by ID, in the layout plug-ins and libraries share.
#pragma once

#include <cstdint>

#include "qelcore/Guid.h"

namespace QDR {

using GUID = zereviz::utility::Guid;
using IID = GUID;
using CLSID = GUID;
using Result = int32_t;

inline constexpr Result kSuccess = 0;
// QueryInterface's answer when the object has no such interface.
inline constexpr Result kResultNotSupported = int32_t(0xA00A0001);

inline bool ResultSucceeded(Result r) { return r >= 0; }

class QDRUnknown {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    // The deleting destructor occupies the third slot; objects delete
    // themselves on their last Release.
    virtual ~QDRUnknown() = default;
    // Hands out an AddRef'ed pointer, or sets *outInterface to null and
    // answers kResultNotSupported.
    virtual Result QueryInterface(const IID& iid, void** outInterface) = 0;

    static constexpr IID kIID{0x4F9CB3F7, 0xC5DF, 0x4F33, {0xB5, 0xA5, 0x78, 0x4C, 0xDF, 0x9C, 0x3F, 0xB9}};
};

} // namespace QDR
