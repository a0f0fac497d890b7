// What the audio driver asks of the DirectSound library for device names
// and channel counts: the enumerations, the device objects' capabilities
// and the private property set with the device description. The
// interfaces are abstract classes whose first three operations are query,
// add and release; records keep their field order with pointers widened.
#pragma once

#include <cstddef>
#include <cstdint>

#include "WinMM/WinMM.h"

namespace DirectSound {

using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_NOINTERFACE = int32_t(0x80004002);
inline constexpr HRESULT E_POINTER = int32_t(0x80004003);
inline constexpr HRESULT E_INVALIDARG = int32_t(0x80070057);
inline constexpr HRESULT E_NOTIMPL = int32_t(0x80004001);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = int32_t(0x80040111);
inline constexpr HRESULT DSERR_NODRIVER = int32_t(0x88780078);

inline constexpr WinGuid IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr WinGuid IID_IClassFactory{
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr WinGuid CLSID_DirectSoundPrivate{
    0x11AB3EC0, 0x25EC, 0x11D1, {0xA4, 0xD8, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
inline constexpr WinGuid IID_IKsPropertySet{
    0x31EFAC30, 0x515C, 0x11D0, {0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93}};
inline constexpr WinGuid DSPROPSETID_DirectSoundDevice{
    0x84624F82, 0x25EC, 0x11D1, {0xA4, 0xD8, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
inline constexpr uint32_t DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W = 6;

class IUnknown {
public:
    virtual HRESULT QueryInterface(const WinGuid& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown* outer, const WinGuid& iid, void** out) = 0;
    virtual HRESULT LockServer(int32_t lock) = 0;
};

class IKsPropertySet : public IUnknown {
public:
    virtual HRESULT Get(const WinGuid& set, uint32_t id, void* instance, uint32_t instanceLength, void* data,
                        uint32_t dataLength, uint32_t* bytesReturned) = 0;
    virtual HRESULT Set(const WinGuid& set, uint32_t id, void* instance, uint32_t instanceLength, void* data,
                        uint32_t dataLength) = 0;
    virtual HRESULT QuerySupport(const WinGuid& set, uint32_t id, uint32_t* support) = 0;
};

struct DSCAPS {
    uint32_t dwSize;
    uint32_t dwFlags;
    uint32_t rest[22]; // sample rates, hardware buffers and memory; all 0 here
};
static_assert(sizeof(DSCAPS) == 96);

struct DSCCAPS {
    uint32_t dwSize;
    uint32_t dwFlags;
    uint32_t dwFormats;
    uint32_t dwChannels;
};
static_assert(sizeof(DSCCAPS) == 16);

inline constexpr uint32_t DSCAPS_PRIMARYMONO = 0x00000001;
inline constexpr uint32_t DSCAPS_PRIMARYSTEREO = 0x00000002;
inline constexpr uint32_t DSCAPS_PRIMARY16BIT = 0x00000008;
inline constexpr uint32_t DSCAPS_SECONDARYMONO = 0x00000100;
inline constexpr uint32_t DSCAPS_SECONDARYSTEREO = 0x00000200;

class IDirectSound : public IUnknown {
public:
    virtual HRESULT GetCaps(DSCAPS* caps) = 0;
};

class IDirectSoundCapture : public IUnknown {
public:
    virtual HRESULT GetCaps(DSCCAPS* caps) = 0;
};

// The description of one device (property 6 of the device property set).
// The caller sets DeviceId; the texts point into the caller's buffer
// after the record, which the first, record-sized call measures.
struct DescriptionData {
    int32_t Type;
    int32_t DataFlow; // 0 render, 1 capture
    WinGuid DeviceId;
    char16_t* Description;
    char16_t* Module;
    char16_t* Interface;
    uint32_t WaveDeviceId;
};
static_assert(sizeof(DescriptionData) == 56);
static_assert(offsetof(DescriptionData, DeviceId) == 8 && offsetof(DescriptionData, Description) == 24 &&
              offsetof(DescriptionData, Module) == 32 && offsetof(DescriptionData, Interface) == 40 &&
              offsetof(DescriptionData, WaveDeviceId) == 48);

// Enumeration callback: device GUID (null for the primary driver),
// description, module; answers nonzero to go on.
using EnumerateCallback = int32_t (*)(WinGuid* guid, const char16_t* description, const char16_t* module,
                                      void* context);

// The exports, looked up by name.
using DirectSoundEnumerateWFunc = HRESULT (*)(EnumerateCallback callback, void* context);
using DirectSoundCreateFunc = HRESULT (*)(const WinGuid* device, IDirectSound** out, IUnknown* outer);
using DirectSoundCaptureEnumerateWFunc = HRESULT (*)(EnumerateCallback callback, void* context);
using DirectSoundCaptureCreateFunc = HRESULT (*)(const WinGuid* device, IDirectSoundCapture** out, IUnknown* outer);
using DllGetClassObjectFunc = HRESULT (*)(const WinGuid& clsid, const WinGuid& iid, void** out);

} // namespace DirectSound
