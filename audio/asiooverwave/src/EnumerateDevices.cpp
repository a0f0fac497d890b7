// Device enumeration with the stored settings, and the full device names
// looked up through DirectSound.
#include <cstring>

#include "DirectSound/DirectSound.h"
#include "KLX/KLX.h"
#include "QDR/Module.h"
#include "WaveEngine.h"
#include "Win32/System.h"
#include "WorkItems.h"

namespace asiooverwave {

// Rebuilds the engine's device lists and gives wave devices their full names. The engine probes
// wave ids one at a time, through a posted work item and a wait, and registers those that succeed
// with the settings under consecutive indices. The stored settings load last, once the devices are
// registered. The two long name functions work apart from this: each binds DirectSound, enumerates
// with OnDevice as the callback, and passes its wave id and result through a LookupContext. A
// match also yields the GUID used to open the device and correct the channel count in the caller's
// caps.
void WaveEngine::EnumerateDevices()
{
    mSettings = WdmSettingsData::Create();
    if (mRunning.load())
        Stop();
    // Indices given out below are positions in these lists, so both start empty on every
    // enumeration.
    mOutputDevices.clear();
    mInputDevices.clear();
    WdmSettingsData& s = Settings();
    s.SetBufferSizeLimits(256, 8192, 2048, 256);
    s.ClampBufferSize(2048);
    s.SetSampleType(false, kSampleTypeInt16);
    s.SetSampleType(true, kSampleTypeInt16);

    // All bits set stands for no preferred device: the loops below never reach that id, so nothing
    // is selected when the query fails.
    uint32_t preferredOut = 0xFFFFFFFFu, preferredIn = 0xFFFFFFFFu, status = 0;
    if (waveOutMessage(HWAVEOUT(uintptr_t(WAVE_MAPPER)), DRVM_MAPPER_PREFERRED_GET, DWORD_PTR(&preferredOut),
                       DWORD_PTR(&status)) != MMSYSERR_NOERROR)
        preferredOut = 0xFFFFFFFFu;
    if (waveInMessage(HWAVEIN(uintptr_t(WAVE_MAPPER)), DRVM_MAPPER_PREFERRED_GET, DWORD_PTR(&preferredIn),
                      DWORD_PTR(&status)) != MMSYSERR_NOERROR)
        preferredIn = 0xFFFFFFFFu;

    const uint32_t outputs = waveOutGetNumDevs();
    for (uint32_t id = 0; id < outputs; ++id) {
        auto d = std::make_shared<OutputWaveDevice>(mLink);
        Post(std::make_unique<WorkItemInitOutput>(d, int32_t(id)));
        if (!WaitAll())
            continue;
        // The index counts only devices that initialised, so it can differ from the wave id. With
        // ids 0, 1, 2 and a failure at 1, id 2 gets index 1. The preferred device is therefore
        // matched by id but selected by index.
        const int32_t index = int32_t(mOutputDevices.size());
        d->SetDeviceIndex(index);
        mOutputDevices.push_back(d);
        s.AddOutputDevice(d->Name(), false);
        if (id == preferredOut)
            s.SetCurrentOutputDevice(index);
    }
    const int type = KLX::GetApplicationType();
    // Application types 1 and 3 get no inputs; the loop then does not run and the input list stays
    // empty.
    const uint32_t inputs = type == 1 || type == 3 ? 0 : waveInGetNumDevs();
    for (uint32_t id = 0; id < inputs; ++id) {
        auto d = std::make_shared<InputWaveDevice>(mLink);
        Post(std::make_unique<WorkItemInitInput>(d, int32_t(id)));
        if (!WaitAll())
            continue;
        const int32_t index = int32_t(mInputDevices.size());
        d->SetDeviceIndex(index);
        mInputDevices.push_back(d);
        s.AddInputDevice(d->Name(), false);
        // The preferred input is enabled as well as selected, while the preferred output is only
        // selected.
        if (id == preferredIn) {
            s.SetCurrentInputDevice(index);
            s.SetInputDeviceEnabled(index, true);
        }
    }
    s.LoadStored(Messenger());
}

namespace {

using namespace DirectSound;

// The DirectSound library, bound by path for one lookup.
class DirectSoundLibrary {
public:
    // Each early return leaves the entry points null, so users must test a pointer before calling
    // it.
    DirectSoundLibrary()
    {
        char folder[260] = {};
        const uint32_t n = Win32::GetSystemDirectoryA(folder, sizeof(folder));
        // Zero means failure; a value of at least the buffer size means the path did not fit.
        if (n == 0 || n >= sizeof(folder))
            return;
        std::string path = std::string(folder) + "/dsound.dll";
        if (!mmioOpenA(path.data(), nullptr, MMIO_EXIST))
            return;
        if (QDR::Module::Load(zereviz::utility::UTF8to16(path), mModule) != QDR::kSuccess || !mModule)
            return;
        enumerate = reinterpret_cast<DirectSoundEnumerateWFunc>(mModule->GetProcAddress("DirectSoundEnumerateW"));
        create = reinterpret_cast<DirectSoundCreateFunc>(mModule->GetProcAddress("DirectSoundCreate"));
        captureEnumerate =
            reinterpret_cast<DirectSoundCaptureEnumerateWFunc>(mModule->GetProcAddress("DirectSoundCaptureEnumerateW"));
        captureCreate =
            reinterpret_cast<DirectSoundCaptureCreateFunc>(mModule->GetProcAddress("DirectSoundCaptureCreate"));
        getClassObject = reinterpret_cast<DllGetClassObjectFunc>(mModule->GetProcAddress("DllGetClassObject"));
    }

    DirectSoundEnumerateWFunc enumerate = nullptr;
    DirectSoundCreateFunc create = nullptr;
    DirectSoundCaptureEnumerateWFunc captureEnumerate = nullptr;
    DirectSoundCaptureCreateFunc captureCreate = nullptr;
    DllGetClassObjectFunc getClassObject = nullptr;

private:
    // The function pointers are valid only while this is held, so objects made through them must
    // be released before the library object goes away.
    QDR::ModulePtr mModule; // unloaded with the last pointer
};

// Carries the request into OnDevice and the answer back. It lives on the caller's stack and does
// not own the library.
struct LookupContext {
    DirectSoundLibrary* library = nullptr;
    uint32_t identifier = 0;
    UTF16String name;
    WinGuid guid{};
    bool found = false;
};

// Returns 1 to go on to the next device and 0 to end the enumeration.
int32_t OnDevice(WinGuid* guid, const char16_t*, const char16_t*, void* context)
{
    auto* c = static_cast<LookupContext*>(context);
    // DirectSound lists the primary driver with a null GUID; it names no particular device, so it
    // is skipped.
    if (!guid)
        return 1;
    // Without a class factory no later device could be described either, so the enumeration ends
    // here.
    if (!c->library->getClassObject)
        return 0;
    IClassFactory* factory = nullptr;
    if (c->library->getClassObject(CLSID_DirectSoundPrivate, IID_IClassFactory, reinterpret_cast<void**>(&factory)) !=
            S_OK ||
        !factory)
        return 0;
    IKsPropertySet* set = nullptr;
    const HRESULT made = factory->CreateInstance(nullptr, IID_IKsPropertySet, reinterpret_cast<void**>(&set));
    factory->Release();
    if (made != S_OK || !set)
        return 1;
    // The description is fetched twice: first into the fixed record to learn the full size, then
    // into a buffer with room for the texts behind it.
    DescriptionData first{};
    first.DeviceId = *guid;
    uint32_t size = 0;
    if (set->Get(DSPROPSETID_DirectSoundDevice, DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W, nullptr, 0, &first,
                 sizeof(first), &size) == S_OK &&
        size >= sizeof(DescriptionData) && size <= (1u << 20)) {
        // Whole 64-bit words keep the record aligned; a size of 100 gives 13 words, or 104 bytes.
        std::vector<uint64_t> storage((size + 7) / 8, 0);
        auto* record = reinterpret_cast<DescriptionData*>(storage.data());
        // The second query also reads the device GUID from the record, so the filled-in first
        // record is copied over.
        std::memcpy(record, &first, sizeof(first));
        uint32_t returned = 0;
        if (set->Get(DSPROPSETID_DirectSoundDevice, DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W, nullptr, 0, record,
                     size, &returned) == S_OK &&
            record->WaveDeviceId == c->identifier && record->Description) {
            // The texts must lie inside the answer.
            const char16_t* begin = reinterpret_cast<const char16_t*>(record + 1);
            const char16_t* end =
                reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(storage.data()) + size);
            if (record->Description >= begin && record->Description < end) {
                const char16_t* p = record->Description;
                // Stopping at the end of the answer bounds the name even when no terminator is
                // present.
                while (p < end && *p)
                    ++p;
                c->name.assign(static_cast<const char16_t*>(record->Description), p);
                c->guid = *guid;
                c->found = true;
            }
        }
    }
    set->Release();
    return 1;
}

} // namespace

// Returns an empty name when nothing matches or an exception is thrown. The channel count changes
// only if the matched device opens and reports its caps.
UTF16String GetOutputDeviceLongName(int32_t identifier, WAVEOUTCAPS2W& caps)
{
    try {
        DirectSoundLibrary library;
        LookupContext context;
        context.library = &library;
        context.identifier = uint32_t(identifier);
        if (library.enumerate)
            library.enumerate(&OnDevice, &context);
        if (context.found && library.create) {
            IDirectSound* ds = nullptr;
            if (library.create(&context.guid, &ds, nullptr) == S_OK && ds) {
                DSCAPS dscaps{};
                dscaps.dwSize = sizeof(DSCAPS);
                if (ds->GetCaps(&dscaps) == S_OK) {
                    if (dscaps.dwFlags & (DSCAPS_PRIMARYMONO | DSCAPS_SECONDARYMONO))
                        caps.wChannels = 1;
                    // Tested after mono so that stereo wins when both are reported; with neither
                    // flag the count stays as it was.
                    if (dscaps.dwFlags & (DSCAPS_PRIMARYSTEREO | DSCAPS_SECONDARYSTEREO))
                        caps.wChannels = 2;
                }
                ds->Release();
            }
        }
        return context.name;
    } catch (...) {
        return {};
    }
}

UTF16String GetInputDeviceLongName(int32_t identifier, WAVEINCAPS2W& caps)
{
    try {
        DirectSoundLibrary library;
        LookupContext context;
        context.library = &library;
        context.identifier = uint32_t(identifier);
        if (library.captureEnumerate)
            library.captureEnumerate(&OnDevice, &context);
        if (context.found && library.captureCreate) {
            IDirectSoundCapture* ds = nullptr;
            if (library.captureCreate(&context.guid, &ds, nullptr) == S_OK && ds) {
                DSCCAPS dscaps{};
                dscaps.dwSize = sizeof(DSCCAPS);
                // A count outside 1 to 255 is ignored and the caller's value kept.
                if (ds->GetCaps(&dscaps) == S_OK && dscaps.dwChannels >= 1 && dscaps.dwChannels <= 255)
                    caps.wChannels = WORD(dscaps.dwChannels);
                ds->Release();
            }
        }
        return context.name;
    } catch (...) {
        return {};
    }
}

} // namespace asiooverwave
