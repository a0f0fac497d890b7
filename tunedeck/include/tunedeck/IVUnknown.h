// The small counted base of the property widgets, their notification, the
// file dialog object, the preset-name dialog and the parameter items. Its
// operations come in another order than QDR::QDRUnknown's.
#pragma once

#include <cstdint>

#include "QDR/QDRUnknown.h"
#include "tunedeck/ResultCodes.h"

namespace QVT {

class IVUnknown {
public:
    static constexpr QDR::IID kIID{0x32849172, 0x11D6, 0x4014, {0x9F, 0x64, 0xDA, 0xD7, 0x74, 0x9C, 0x18, 0x1D}};

    // 0 with a new reference in *out; kResultNullArgument for a null out;
    // kResultNotSupported (out untouched) for an ID the object does not
    // answer.
    virtual uint32_t QueryInterface(const QDR::IID& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    // At 0 the object destroys itself.
    virtual uint32_t Release() = 0;

protected:
    virtual ~IVUnknown() = default;
};

// A plain 32-bit count that starts at 1 (the creator's reference) and an
// answer for IVUnknown's own ID; derived classes add their IDs through
// QueryOwnInterface.
template <class Base>
class IVUnknownImpl : public Base {
public:
    uint32_t QueryInterface(const QDR::IID& iid, void** out) override
    {
        if (!out)
            return kResultNullArgument;
        void* face = iid == IVUnknown::kIID ? static_cast<IVUnknown*>(this) : QueryOwnInterface(iid);
        if (!face)
            return kResultNotSupported;
        AddRef();
        *out = face;
        return 0;
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override
    {
        const uint32_t count = --mRefCount;
        if (count == 0)
            delete this;
        return count;
    }

protected:
    // A face for the ID without a reference, or null.
    virtual void* QueryOwnInterface(const QDR::IID&) { return nullptr; }
    ~IVUnknownImpl() override = default;

private:
    uint32_t mRefCount = 1;
};

} // namespace QVT
