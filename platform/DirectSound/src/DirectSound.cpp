// The DirectSound library's device-name services over the wave devices'
// list: the enumerations, the device objects' capabilities and the private
// property set. Built twice: as "dsound.dll", and for tests as a variant
// without one export (DSOUND_LEAVE_OUT names it).
#include "DirectSound/DirectSound.h"

#include <atomic>
#include <cstring>
#include <string>

#include "WinMM/DeviceList.h"

using namespace DirectSound;

namespace {

// One GUID per device: the direction and the identifier in the first field.
WinGuid DeviceGuid(bool input, uint32_t id)
{
    // The low 15 bits hold the list index and bit 15 the direction, so render device 2 gives
    // 0x5A0D0002 and capture device 2 gives 0x5A0D8002. The mask keeps a large index from spilling
    // into the direction bit.
    return WinGuid{0x5A0D0000u | (input ? 0x8000u : 0u) | (id & 0x7FFFu),
                   0x25EC,
                   0x11D1,
                   {0xA4, 0xD8, 0x51, 0x0D, 0x00, 0x00, 0x00, 0x01}};
}

// Turns a GUID back into direction and index by rebuilding the GUID of each listed device and
// comparing, so a GUID is found only while its index is still in the list. The outputs stay
// untouched when nothing matches.
bool FindDevice(const WinGuid& guid, bool& input, uint32_t& id)
{
    for (bool in : {false, true}) {
        const auto devices = WinMM::Devices(in);
        for (uint32_t i = 0; i < devices.size(); ++i)
            if (DeviceGuid(in, i) == guid) {
                input = in;
                id = i;
                return true;
            }
    }
    return false;
}

std::u16string Description(const WinMM::DeviceEntry& e) { return e.longName.empty() ? e.name : e.longName; }

// The primary entry, with a null GUID, is reported even when the device list is empty. A callback
// that answers 0 ends the walk early, which still counts as success.
HRESULT Enumerate(bool input, EnumerateCallback callback, void* context)
{
    if (!callback)
        return E_INVALIDARG;
    if (!callback(nullptr, input ? u"Primary Sound Capture Driver" : u"Primary Sound Driver", u"", context))
        return S_OK;
    const auto devices = WinMM::Devices(input);
    for (uint32_t i = 0; i < devices.size(); ++i) {
        // The GUID and the text are locals of this pass, so the callback must copy what it wants
        // to keep.
        WinGuid g = DeviceGuid(input, i);
        const std::u16string d = Description(devices[i]);
        if (!callback(&g, d.c_str(), u"wdmaud.drv", context))
            break;
    }
    return S_OK;
}

// Reference counting and interface lookup shared by the four object classes. An object starts with
// one reference, which belongs to whoever called new.
template <class Base>
class Counted : public Base {
public:
    HRESULT QueryInterface(const WinGuid& iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == MyIID()) {
            this->AddRef();
            *out = static_cast<Base*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++mCount; }
    uint32_t Release() override
    {
        // The count is kept in a local because the member is gone once the object has deleted
        // itself.
        const uint32_t n = --mCount;
        if (n == 0)
            delete this;
        return n;
    }
    // The one interface answered besides IUnknown. Render and Capture return IID_IUnknown here, so
    // a query for anything else fails on them.
    virtual WinGuid MyIID() const = 0;

private:
    std::atomic<uint32_t> mCount{1};
};

class PropertySet final : public Counted<IKsPropertySet> {
public:
    WinGuid MyIID() const override { return IID_IKsPropertySet; }
    // Meant to be called twice with DeviceId set: a record-sized call learns the full size through
    // returned, then a call with a buffer of that size also receives the texts.
    HRESULT Get(const WinGuid& set, uint32_t id, void*, uint32_t, void* data, uint32_t length,
                uint32_t* returned) override
    {
        if (!(set == DSPROPSETID_DirectSoundDevice) || id != DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W)
            return E_NOTIMPL;
        if (!data || length < sizeof(DescriptionData))
            return E_INVALIDARG;
        auto* record = static_cast<DescriptionData*>(data);
        bool input = false;
        uint32_t wave = 0;
        if (!FindDevice(record->DeviceId, input, wave))
            return DSERR_NODRIVER;
        const auto devices = WinMM::Devices(input);
        const std::u16string texts[3] = {Description(devices[wave]), u"wdmaud.drv",
                                         u"\\\\?\\qvt#wave#" + std::u16string(1, char16_t(u'0' + wave % 10))};
        // Record plus three texts with their terminators. For the description "Mic" that is 56 +
        // (4 + 11 + 15) * 2 = 116 bytes.
        size_t needed = sizeof(DescriptionData);
        for (auto& t : texts)
            needed += (t.size() + 1) * sizeof(char16_t);
        if (returned)
            *returned = uint32_t(needed);
        record->Type = 1;
        record->DataFlow = input ? 1 : 0;
        record->WaveDeviceId = wave;
        // Cleared before the size check, so a caller with a short buffer sees null texts instead
        // of stale pointers.
        record->Description = record->Module = record->Interface = nullptr;
        // A buffer too short for the texts is still a success, since the fixed fields are filled
        // and the needed size has been reported.
        if (length < needed)
            return S_OK;
        auto* p = reinterpret_cast<char16_t*>(record + 1);
        char16_t** targets[3] = {&record->Description, &record->Module, &record->Interface};
        for (int k = 0; k < 3; ++k) {
            std::memcpy(p, texts[k].c_str(), (texts[k].size() + 1) * sizeof(char16_t));
            *targets[k] = p;
            // Steps past the terminator as well, so the texts lie back to back and end exactly at
            // the needed size.
            p += texts[k].size() + 1;
        }
        return S_OK;
    }
    HRESULT Set(const WinGuid&, uint32_t, void*, uint32_t, void*, uint32_t) override { return E_NOTIMPL; }
    HRESULT QuerySupport(const WinGuid& set, uint32_t id, uint32_t* support) override
    {
        // An unsupported property is told by the 0 stored here, not by the return value.
        if (support)
            *support = set == DSPROPSETID_DirectSoundDevice && id == DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W ? 1 : 0;
        return S_OK;
    }
};

class Factory final : public Counted<IClassFactory> {
public:
    WinGuid MyIID() const override { return IID_IClassFactory; }
    HRESULT CreateInstance(IUnknown* outer, const WinGuid& iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return E_INVALIDARG;
        auto* set = new PropertySet;
        const HRESULT r = set->QueryInterface(iid, out);
        // Drops the creation reference. After a successful query the caller holds the only one
        // left; after a failed query this deletes the object.
        set->Release();
        return r;
    }
    HRESULT LockServer(int32_t) override { return S_OK; }
};

// A dsChannels of 0 means no separate count is given, and the wave device's own count is used.
uint16_t ReportedChannels(const WinMM::DeviceEntry& e) { return e.dsChannels ? e.dsChannels : e.channels; }

class Render final : public Counted<IDirectSound> {
public:
    explicit Render(uint16_t channels) : mChannels(channels) {}
    WinGuid MyIID() const override { return IID_IUnknown; }
    HRESULT GetCaps(DSCAPS* caps) override
    {
        // The caller must set dwSize beforehand; any other size is refused before the record is
        // written.
        if (!caps || caps->dwSize != sizeof(DSCAPS))
            return E_INVALIDARG;
        std::memset(caps, 0, sizeof(DSCAPS));
        caps->dwSize = sizeof(DSCAPS);
        caps->dwFlags = DSCAPS_PRIMARY16BIT | DSCAPS_PRIMARYMONO | DSCAPS_SECONDARYMONO;
        // The flags tell only mono from stereo, so a device with 6 channels reports the same as
        // one with 2. Capture::GetCaps gives the exact count.
        if (mChannels >= 2)
            caps->dwFlags |= DSCAPS_PRIMARYSTEREO | DSCAPS_SECONDARYSTEREO;
        return S_OK;
    }

private:
    uint16_t mChannels;
};

class Capture final : public Counted<IDirectSoundCapture> {
public:
    explicit Capture(uint16_t channels) : mChannels(channels) {}
    WinGuid MyIID() const override { return IID_IUnknown; }
    HRESULT GetCaps(DSCCAPS* caps) override
    {
        if (!caps || caps->dwSize != sizeof(DSCCAPS))
            return E_INVALIDARG;
        caps->dwFlags = 0;
        caps->dwFormats = WAVE_FORMAT_48S16;
        caps->dwChannels = mChannels;
        return S_OK;
    }

private:
    uint16_t mChannels;
};

// Without a GUID the first listed device is taken, so an empty list has to be refused. A GUID of
// the other direction is refused too, because its index would pick an unrelated entry from this
// list.
template <class Object, class Interface>
HRESULT Create(bool input, const WinGuid* device, Interface** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    const auto devices = WinMM::Devices(input);
    uint32_t id = 0;
    if (device) {
        bool in = false;
        if (!FindDevice(*device, in, id) || in != input)
            return DSERR_NODRIVER;
    } else if (devices.empty()) {
        return DSERR_NODRIVER;
    }
    *out = new Object(ReportedChannels(devices[id]));
    return S_OK;
}

} // namespace

#define DSOUND_EXPORT extern "C" __attribute__((visibility("default")))
// These numbers let DSOUND_LEAVE_OUT be set to one of the macro names:
// DSOUND_LEFT_OUT_DirectSoundCreate becomes 2, and the matching test below drops that export.
#define DSOUND_LEFT_OUT_DirectSoundEnumerateW 1
#define DSOUND_LEFT_OUT_DirectSoundCreate 2
#define DSOUND_LEFT_OUT_DirectSoundCaptureEnumerateW 3
#define DSOUND_LEFT_OUT_DirectSoundCaptureCreate 4
#define DSOUND_LEFT_OUT_DllGetClassObject 5
#ifndef DSOUND_LEAVE_OUT
// 0 matches none of the tests below, so all five functions are exported.
#define DSOUND_LEAVE_OUT 0
#endif

#if DSOUND_LEAVE_OUT != 1
DSOUND_EXPORT HRESULT DirectSoundEnumerateW(EnumerateCallback callback, void* context)
{
    return Enumerate(false, callback, context);
}
#endif
#if DSOUND_LEAVE_OUT != 2
DSOUND_EXPORT HRESULT DirectSoundCreate(const WinGuid* device, IDirectSound** out, IUnknown*)
{
    return Create<Render>(false, device, out);
}
#endif
#if DSOUND_LEAVE_OUT != 3
DSOUND_EXPORT HRESULT DirectSoundCaptureEnumerateW(EnumerateCallback callback, void* context)
{
    return Enumerate(true, callback, context);
}
#endif
#if DSOUND_LEAVE_OUT != 4
DSOUND_EXPORT HRESULT DirectSoundCaptureCreate(const WinGuid* device, IDirectSoundCapture** out, IUnknown*)
{
    return Create<Capture>(true, device, out);
}
#endif
#if DSOUND_LEAVE_OUT != 5
// Entry to the property set: the factory returned here makes PropertySet objects, whose Get
// describes a device. As in Factory::CreateInstance, the query takes the caller's reference before
// the creation reference is released.
DSOUND_EXPORT HRESULT DllGetClassObject(const WinGuid& clsid, const WinGuid& iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!(clsid == CLSID_DirectSoundPrivate))
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* f = new Factory;
    const HRESULT r = f->QueryInterface(iid, out);
    f->Release();
    return r;
}
#endif
