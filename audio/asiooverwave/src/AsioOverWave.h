// The driver object the host holds, and the device object behind it.
#pragma once

#include <atomic>

#include "sdk/IASIO.h"

namespace asiooverwave {

// This is COM's E_NOTIMPL. The literal does not fit a positive int32_t, so the cast makes it
// negative, which COM reads as failure.
inline constexpr int32_t kResultNotImplemented = int32_t(0x80004001);
// COM's standard identifier for IUnknown, the one interface AsioOverWave::QueryInterface answers
// to.
inline constexpr QDR::IID kIID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The driver's operations as a device answers them; the driver object
// owns one and forwards to it.
class DeviceBase {
public:
    virtual QDR::Result QueryInterface(const QDR::IID& iid, void** out);
    // A device is not reference counted: these two change nothing, and its life ends when the
    // owning driver object deletes it.
    virtual uint32_t AddRef() { return 0; }
    virtual uint32_t Release() { return 0; }
    virtual ASIOBool init(void* sysRef) = 0;
    virtual void getDriverName(char*) {}
    virtual int32_t getDriverVersion() { return 0; }
    virtual void getErrorMessage(char* text) = 0;
    virtual ASIOError start() = 0;
    virtual ASIOError stop() = 0;
    virtual ASIOError getChannels(int32_t* inputs, int32_t* outputs) = 0;
    virtual ASIOError getLatencies(int32_t* input, int32_t* output) = 0;
    // Implemented in the base from the engine's settings, so WdmDevice inherits it rather than
    // overriding it.
    virtual ASIOError getBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferred, int32_t* granularity);
    virtual ASIOError canSampleRate(ASIOSampleRate rate) = 0;
    virtual ASIOError getSampleRate(ASIOSampleRate* rate) = 0;
    virtual ASIOError setSampleRate(ASIOSampleRate rate) = 0;
    virtual ASIOError getClockSources(ASIOClockSource* clocks, int32_t* count) = 0;
    virtual ASIOError setClockSource(int32_t reference) = 0;
    virtual ASIOError getSamplePosition(int64_t* position, int64_t* stamp) = 0;
    virtual ASIOError getChannelInfo(ASIOChannelInfo* info) = 0;
    virtual ASIOError createBuffers(ASIOBufferInfo* infos, int32_t count, int32_t frames,
                                    const ASIOCallbacks* callbacks) = 0;
    virtual ASIOError disposeBuffers() = 0;
    // The driver object answers this and the next two calls itself without forwarding, so changing
    // these defaults does not change what the host gets.
    virtual ASIOError controlPanel() { return 0; }
    virtual ASIOError future(int32_t, void*) { return 0; }
    virtual ASIOError outputReady() { return 0; }
    // Virtual because the driver object deletes its device through a DeviceBase pointer.
    virtual ~DeviceBase() = default;
};

// The device over the wave engine.
class WdmDevice final : public DeviceBase {
public:
    // There is nothing left to set up here, as GetDriverInstance has initialized the engine before
    // the host holds a driver object.
    ASIOBool init(void*) override { return ASIOTrue; }
    void getErrorMessage(char*) override {}
    ASIOError start() override;
    ASIOError stop() override;
    ASIOError getChannels(int32_t* inputs, int32_t* outputs) override;
    ASIOError getLatencies(int32_t* input, int32_t* output) override;
    ASIOError canSampleRate(ASIOSampleRate rate) override;
    ASIOError getSampleRate(ASIOSampleRate* rate) override;
    ASIOError setSampleRate(ASIOSampleRate rate) override;
    ASIOError getClockSources(ASIOClockSource*, int32_t*) override { return 0; }
    ASIOError setClockSource(int32_t) override { return 0; }
    ASIOError getSamplePosition(int64_t*, int64_t*) override { return 0; }
    ASIOError getChannelInfo(ASIOChannelInfo* info) override;
    ASIOError createBuffers(ASIOBufferInfo* infos, int32_t count, int32_t frames,
                            const ASIOCallbacks* callbacks) override;
    ASIOError disposeBuffers() override;
};

// Lives on the heap under its own reference count. Destroying it also ends the shared engine, so
// the host must make no calls after its last Release.
class AsioOverWave final : public IASIO {
public:
    AsioOverWave() = default;

    // Returns the count after the increment: the first call on a new object gives 2.
    uint32_t AddRef() override { return ++mCount; }
    uint32_t Release() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;

    // Like each forwarding call, this goes through Device(), so whichever comes first creates the
    // device.
    ASIOBool init(void* sysRef) override { return Device().init(sysRef); }
    // Gives an empty name by writing just the terminator; a null pointer is ignored.
    void getDriverName(char* name) override
    {
        if (name)
            name[0] = 0;
    }
    // Answered here with 1, so the device's default of 0 does not reach the host.
    int32_t getDriverVersion() override { return 1; }
    void getErrorMessage(char* text) override { Device().getErrorMessage(text); }
    ASIOError start() override { return Device().start(); }
    ASIOError stop() override { return Device().stop(); }
    ASIOError getChannels(int32_t* i, int32_t* o) override { return Device().getChannels(i, o); }
    ASIOError getLatencies(int32_t* i, int32_t* o) override { return Device().getLatencies(i, o); }
    ASIOError getBufferSize(int32_t* a, int32_t* b, int32_t* c, int32_t* d) override
    {
        return Device().getBufferSize(a, b, c, d);
    }
    ASIOError canSampleRate(ASIOSampleRate rate) override { return Device().canSampleRate(rate); }
    ASIOError getSampleRate(ASIOSampleRate* rate) override { return Device().getSampleRate(rate); }
    ASIOError setSampleRate(ASIOSampleRate rate) override { return Device().setSampleRate(rate); }
    ASIOError getClockSources(ASIOClockSource* c, int32_t* n) override { return Device().getClockSources(c, n); }
    ASIOError setClockSource(int32_t r) override { return Device().setClockSource(r); }
    ASIOError getSamplePosition(int64_t* p, int64_t* s) override { return Device().getSamplePosition(p, s); }
    ASIOError getChannelInfo(ASIOChannelInfo* info) override { return Device().getChannelInfo(info); }
    ASIOError createBuffers(ASIOBufferInfo* infos, int32_t count, int32_t frames, const ASIOCallbacks* cb) override
    {
        return Device().createBuffers(infos, count, frames, cb);
    }
    ASIOError disposeBuffers() override { return Device().disposeBuffers(); }
    // Handled here and not by the device. It stops the audio, lets the host run the settings
    // dialog on a copy and applies that copy unless the dialog was cancelled.
    ASIOError controlPanel() override;
    // ASE_NotPresent tells the host that the driver supports none of the optional selectors,
    // whichever one it asks for.
    ASIOError future(int32_t, void*) override { return ASE_NotPresent; }
    // In ASIO this answer means that the driver does not use the notification, so the host need
    // not keep sending it.
    ASIOError outputReady() override { return ASE_NotPresent; }

private:
    // Private so that outside code can neither delete the object nor place it on the stack;
    // Release is the way it ends.
    ~AsioOverWave() override;
    // Creates the WdmDevice on first use and returns the same one from then on.
    DeviceBase& Device();

    // Starts at 1 for the reference that GetDriverInstance hands to its caller, so that caller
    // releases without a prior AddRef. Atomic, so that counting from several threads loses no
    // step.
    std::atomic<int32_t> mCount{1};
    // Owned, and null until Device() is first called; deleting it while still null is harmless in
    // C++.
    DeviceBase* mDevice = nullptr;
};

} // namespace asiooverwave

// The library's export, looked up by name: a new driver object with one
// reference, or null.
extern "C" __attribute__((visibility("default"))) IASIO* GetDriverInstance(const char16_t* displayName, void* hostData);
