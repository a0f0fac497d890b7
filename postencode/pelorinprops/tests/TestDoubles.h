// Test doubles with counted references: a services manager, a plain
// property and a mediator with a fixed verdict.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "pelorinprops/PelorinProps.h"

namespace pelorin_test {

using namespace Pelorin;

class CountingServices : public IVServicesManager {
public:
    VResult QueryInterface(const _VGUID&, void** out) override
    {
        *out = nullptr;
        return kVNoInterface;
    }
    VUInt32 AddRef() override { return ++refs; }
    VUInt32 Release() override { return --refs; }
    VResult AcquireService(const char* name, VUInt32 version, void** service) override
    {
        // Logged before the result is chosen, so refused requests appear too; name "Mem" with
        // version 2 is kept as "Mem/2".
        acquired.push_back(std::string(name) + "/" + std::to_string(version));
        // Only a zero result writes the output; with any other acquireResult the caller's pointer
        // keeps its earlier value.
        if (acquireResult == 0)
            *service = &memoryTable;
        return acquireResult;
    }
    VResult ReleaseService(const char* name, VUInt32, void** service) override
    {
        // The name alone is kept here, so entries do not match those in acquired character for
        // character.
        released.push_back(name);
        *service = nullptr;
        return 0;
    }
    VResult SetServiceHook(VServiceHook) override { return 0; }
    VResult GetServiceHook(VServiceHook* out) override
    {
        *out = nullptr;
        return 0;
    }

    VUInt32 refs = 1;
    // A test sets this to a nonzero code to make AcquireService refuse.
    VResult acquireResult = 0;
    // Its address is what AcquireService hands out: non-null and easy to compare, but with no
    // functions behind it to call.
    int memoryTable = 0;
    std::vector<std::string> acquired;
    std::vector<std::string> released;
};

// A property that only counts its references and reports an ID and a name.
class CountingProperty : public IVProperty {
public:
    CountingProperty(VUInt32 id, std::u16string name) : id(id), name(std::move(name)) {}
    VResult QueryInterface(const _VGUID&, void** out) override
    {
        *out = nullptr;
        return kVNoInterface;
    }
    VUInt32 AddRef() override { return ++refs; }
    VUInt32 Release() override { return --refs; }
    VResult GetPropertyName(VUnicode* buffer, VUInt32* length) override
    {
        // The length counts units without a terminator. The incoming value is not read as a
        // capacity, so the buffer must already be large enough for the name.
        if (length)
            *length = static_cast<VUInt32>(name.size());
        if (buffer)
            StringUtils::VWCopy(buffer, name.c_str());
        return 0;
    }
    VResult GetPropertyDescription(VUnicode*, VUInt32* length) override
    {
        *length = 0;
        return 0;
    }
    VResult GetPropertyID(VUInt32* out) override
    {
        // With writesID false the call still answers 0 but leaves the output alone, which shows
        // what a caller does with its own starting value.
        if (writesID)
            *out = id;
        return 0;
    }
    VResult GetPropertyGroupID(VUInt32* out) override
    {
        *out = 0;
        return 0;
    }
    VResult GetPropertyDataType(VDataType* out) override
    {
        *out = kVDataBool;
        return 0;
    }
    VResult GetPropertyDefaultData(void*, VUInt32* length) override
    {
        *length = 0;
        return 0;
    }
    // The length is always 0, so DataOf gives an empty vector for this property.
    VResult GetPropertyData(void*, VUInt32* length) override
    {
        *length = 0;
        return 0;
    }
    VResult SetPropertyData(const void*, VUInt32) override { return 0; }
    VResult GetPropertyFlags(VUInt32* out) override
    {
        *out = 1;
        return 0;
    }
    VResult GetCapabilities(VUInt32, void*, void*, VUInt32*) override { return 2; }
    // Cloning always fails with a null output, which takes callers down their failure path.
    VResult CloneProperty(IVProperty** out) override
    {
        *out = nullptr;
        return kVMemoryNotAvailable;
    }
    VResult SetProperyMediator(IVPropertyMediator*) override { return 0; }
    // The object ID is built from id, so doubles with different IDs also differ here.
    VResult GetObjectId(_VGUID* out) override
    {
        *out = _VGUID{id, 0, 0, {}};
        return 0;
    }
    VResult Reset() override { return 0; }

    VUInt32 id;
    std::u16string name;
    bool writesID = true;
    VUInt32 refs = 1;
};

// A mediator that answers a fixed verdict and records what it was told.
class FixedMediator : public IVPropertyMediator {
public:
    explicit FixedMediator(VResult verdict) : verdict(verdict) {}
    VResult QueryInterface(const _VGUID&, void** out) override
    {
        *out = nullptr;
        return kVNoInterface;
    }
    VUInt32 AddRef() override { return ++refs; }
    VUInt32 Release() override { return --refs; }
    VResult PropertyChanged(IVProperty* before, IVProperty* after) override
    {
        // Counted before the verdict is returned, so a vetoed change counts as well.
        ++calls;
        VUInt32 n = 0;
        // The earlier property may be null; beforeBytes then keeps what the previous call stored.
        // The later one is used without a check and must not be null.
        if (before) {
            before->GetPropertyData(nullptr, &n);
            beforeBytes.assign(n, 0);
            before->GetPropertyData(beforeBytes.data(), &n);
        }
        // The bytes are copied out during the call, so a test can compare them after both
        // properties have changed or gone.
        after->GetPropertyData(nullptr, &n);
        afterBytes.assign(n, 0);
        after->GetPropertyData(afterBytes.data(), &n);
        return verdict;
    }
    VResult RegisterDependency(VUInt32, VPropDependencyCallback, void*, VUInt32*) override { return 0; }
    VResult UnRegisterDependency(VUInt32) override { return 0; }
    VResult RegisterProperty(IVProperty*) override { return 0; }
    VResult UnRegisterProperty(IVProperty*) override { return 0; }
    VResult RegisterDependencyNotifyCallback(VPropNotifyCallback, void*) override { return 0; }

    VResult verdict;
    int calls = 0;
    VUInt32 refs = 1;
    std::vector<std::uint8_t> beforeBytes;
    std::vector<std::uint8_t> afterBytes;
};

inline std::vector<std::uint8_t> DataOf(IVProperty* p)
{
    // Starting from 0 means that a getter which fails without writing a length yields an empty
    // vector.
    VUInt32 n = 0;
    p->GetPropertyData(nullptr, &n);
    std::vector<std::uint8_t> bytes(n);
    p->GetPropertyData(bytes.data(), &n);
    return bytes;
}

inline VUInt32 FlagsOf(IVProperty* p)
{
    VUInt32 flags = 0;
    p->GetPropertyFlags(&flags);
    return flags;
}

// The saved text through the serializer face, by the two-call exchange.
inline std::u16string SavedText(IVProperty* object, VResult* result = nullptr)
{
    IVPropertySerializer* s = nullptr;
    // Without the face the marker text comes back and *result is not written.
    if (object->QueryInterface(IID_IVPropertySerializer, reinterpret_cast<void**>(&s)) != 0)
        return u"<no serializer>";
    // The odd starting value reveals a getter that answers 0 without writing a length; the text
    // then stays empty.
    VUInt32 n = 0xDEAD;
    VResult r = s->GetPropertyDataToSave(nullptr, &n);
    std::u16string text;
    if (r == 0 && n != 0xDEAD) {
        // The extra unit leaves room for a terminator, and the question marks make units that were
        // never written visible. For "FALSE" n is 5, so six units are prepared and the resize cuts
        // back to five.
        text.assign(n + 1, u'?');
        s->GetPropertyDataToSave(text.data(), &n);
        text.resize(n);
    }
    // This is the answer to the length query, not that of the second call.
    if (result)
        *result = r;
    s->Release();
    return text;
}

// Restores a saved text through the serializer face.
inline VResult LoadSaved(IVProperty* object, const std::u16string& text)
{
    IVPropertySerializer* s = nullptr;
    if (object->QueryInterface(IID_IVPropertySerializer, reinterpret_cast<void**>(&s)) != 0)
        return 0xDEADu;
    // The load works on a copy, so the caller's constant text cannot be altered through the
    // pointer.
    std::u16string copy = text;
    VResult r = s->LoadDirectDataFromPreset(copy.data(), static_cast<VUInt32>(copy.size()));
    s->Release();
    return r;
}

// Bytes as upper-case hexadecimal, for comparing stored records.
inline std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : bytes) {
        // The high half goes first: 0x2A becomes "2A".
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Each 16-bit unit is cut to one char, so only ASCII text survives unchanged.
inline std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// A companion that only counts its references.
class CountingOptional : public IVOptionalProperty {
public:
    VResult QueryInterface(const _VGUID&, void** out) override
    {
        *out = nullptr;
        return kVNoInterface;
    }
    VUInt32 AddRef() override { return ++refs; }
    VUInt32 Release() override { return --refs; }
    VUInt32 refs = 1;
};

// An output value with guard words on both sides: a getter that writes
// past its output's width changes a guard.
template <class T>
struct Guarded {
    T value{};
    std::uint8_t after[16];
    // A nonzero pattern makes stray zeros show up; only a stray byte equal to 0xA5 would go
    // unnoticed.
    Guarded() { std::memset(after, 0xA5, sizeof after); }
    bool Intact() const
    {
        for (std::uint8_t b : after)
            if (b != 0xA5)
                return false;
        return true;
    }
};
// 4 bytes of value and 16 of guard leave no padding, so the first byte past the value is already a
// guard byte.
static_assert(sizeof(Guarded<std::uint32_t>) == 20);

} // namespace pelorin_test
