/*
 * Answers a host's ASIO calls by passing them to one shared wave engine. GetDriverInstance sets up
 * the engine and hands out the driver object, whose final Release destroys the engine again. In
 * between, the driver object forwards most calls to a WdmDevice, which turns the engine's results
 * into ASIO error codes. The control panel instead edits a copy of the engine's settings and
 * writes it back when the dialog was not cancelled.
 */
#include "AsioOverWave.h"

#include <cmath>

#include "WaveEngine.h"

namespace asiooverwave {

namespace {

// Looks the engine up without creating it, so a call made while none exists throws instead of
// starting a new one.
WaveEngine& Engine()
{
    WaveEngine* e = WaveEngine::Existing();
    if (!e)
        throw QDR::NullInterfaceException();
    return *e;
}

// Drops the fraction and clamps to the int32_t range, since converting an out-of-range
// floating-point value is undefined in C++. So 44100.9 gives 44100, 3e9 gives 2147483647, and NaN
// or an infinity gives 0.
int32_t Truncate(ASIOSampleRate rate)
{
    if (!std::isfinite(rate))
        return 0;
    if (rate >= 2147483647.0)
        return 2147483647;
    if (rate <= -2147483648.0)
        return int32_t(-2147483647 - 1);
    return int32_t(rate);
}

} // namespace

QDR::Result DeviceBase::QueryInterface(const QDR::IID&, void**) { return kResultNotImplemented; }

ASIOError DeviceBase::getBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferred, int32_t* granularity)
{
    WdmSettingsData& s = Engine().Settings();
    int32_t mn = 0, mx = 0, def = 0, gr = 0;
    s.GetBufferSizeLimits(mn, mx, def, gr);
    if (minSize)
        *minSize = mn;
    if (maxSize)
        *maxSize = mx;
    // The preferred size is the currently set buffer size, not the default that comes with the
    // limits.
    if (preferred)
        *preferred = s.GetBufferSize();
    if (granularity)
        *granularity = gr;
    return ASE_OK;
}

ASIOError WdmDevice::start() { return Engine().Start() ? ASE_OK : ASE_HWMalfunction; }
ASIOError WdmDevice::stop() { return Engine().Stop() ? ASE_OK : ASE_HWMalfunction; }

ASIOError WdmDevice::getChannels(int32_t* inputs, int32_t* outputs)
{
    if (inputs)
        *inputs = Engine().InputChannelCount();
    if (outputs)
        *outputs = Engine().OutputChannelCount();
    return ASE_OK;
}

ASIOError WdmDevice::getLatencies(int32_t* input, int32_t* output)
{
    // The latency is two buffers, the same in both directions: 512 frames per buffer give 1024.
    const int32_t latency = (3 - 1) * Engine().BufferFrames();
    if (input)
        *input = latency;
    if (output)
        *output = latency;
    return ASE_OK;
}

ASIOError WdmDevice::canSampleRate(ASIOSampleRate rate)
{
    return Engine().CanSampleRate(Truncate(rate)) ? ASE_OK : ASE_NoClock;
}

ASIOError WdmDevice::getSampleRate(ASIOSampleRate* rate)
{
    if (!rate)
        return ASE_InvalidParameter;
    *rate = ASIOSampleRate(WaveEngine::SampleRate());
    return ASE_OK;
}

ASIOError WdmDevice::setSampleRate(ASIOSampleRate rate)
{
    const int32_t r = Truncate(rate);
    // Catches negative and non-finite rates as well as those below one, as 0.5 truncates to 0. A
    // positive rate the engine cannot run gets ASE_NoClock instead.
    if (r <= 0)
        return ASE_InvalidMode;
    if (canSampleRate(rate) != ASE_OK)
        return ASE_NoClock;
    Engine().SetSampleRate(r);
    return ASE_OK;
}

ASIOError WdmDevice::getChannelInfo(ASIOChannelInfo* info) { return Engine().GetChannelInfo(info); }

ASIOError WdmDevice::createBuffers(ASIOBufferInfo* infos, int32_t count, int32_t frames, const ASIOCallbacks* callbacks)
{
    WaveEngine& e = Engine();
    // Replaces the callbacks given to GetDriverInstance, and they stay replaced even if creating
    // the buffers fails.
    e.SetCallbacks(callbacks);
    return e.CreateBuffers(infos, count, frames) ? ASE_OK : ASE_NoMemory;
}

ASIOError WdmDevice::disposeBuffers()
{
    // The engine is stopped before its buffers go; the result of stopping is ignored and only the
    // release decides the answer.
    stop();
    return Engine().ReleaseBuffers() ? ASE_OK : ASE_InvalidMode;
}

// ---- the driver object ------------------------------------------------------

AsioOverWave::~AsioOverWave() { delete mDevice; }

DeviceBase& AsioOverWave::Device()
{
    if (!mDevice)
        mDevice = new WdmDevice;
    return *mDevice;
}

uint32_t AsioOverWave::Release()
{
    // The new count is kept in a local, so the object is not read again after giving up a
    // reference that was not the last.
    const int32_t n = --mCount;
    if (n != 0)
        return uint32_t(n);
    WaveEngine::DestroyInstance();
    delete this;
    return 0;
}

QDR::Result AsioOverWave::QueryInterface(const QDR::IID& iid, void** out)
{
    if (iid == kIID_IUnknown && out) {
        // The caller receives its own reference and must release it.
        AddRef();
        *out = static_cast<IASIO*>(this);
        return 0;
    }
    return kResultNotImplemented;
}

ASIOError AsioOverWave::controlPanel()
{
    // Audio stops before the devices are enumerated, and nothing here starts it again.
    stop();
    WaveEngine& e = Engine();
    IAsioOverWaveSettingsDialogDataExchangeRef dialog = WdmSettingsData::Create();
    e.EnumerateDevices();
    if (IAsioOverWaveSettingsDialogDataExchangeRef current = e.SettingsRef()) {
        WdmSettingsData* data = WdmSettingsData::From(dialog.Get_NoThrow());
        data->CopyFrom(current);
        // Set after the copy, which could overwrite it. A host that ignores the message thus
        // counts as a cancel, and the settings stay as they were.
        data->SetCancelled(true);
        std::string identifier = kSettingsDialogIdentifier;
        // The message carries a bare pointer, so the casts fix which base the receiver gets; the
        // dialog reference keeps the object alive during the call.
        e.SendMessage(kSelectorRunDialog, 0, identifier.data(),
                      static_cast<QDR::QDRUnknown*>(static_cast<IAsioOverWaveSettingsDialogDataExchange*>(data)));
        if (!data->GetCancelled()) {
            // The engine takes the new settings first, because saving and rebuilding the channel
            // lists both follow from them.
            e.Settings().CopyFrom(dialog);
            e.Settings().SaveStored(e.Messenger());
            e.BuildChannelLists();
        }
    }
    return 0;
}

} // namespace asiooverwave

IASIO* GetDriverInstance(const char16_t*, void* hostData)
{
    using namespace asiooverwave;
    try {
        WaveEngine* e = WaveEngine::Instance();
        e->SetCallbacks(static_cast<const ASIOCallbacks*>(hostData));
        e->Initialize();
        return new AsioOverWave;
    } catch (...) {
        // No exception may cross the C interface, so a failure in cleaning up is swallowed too and
        // the host just sees null.
        try {
            WaveEngine::DestroyInstance();
        } catch (...) {
        }
        return nullptr;
    }
}
