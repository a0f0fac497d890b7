// The process's list of audio drivers: the host's own driver libraries
// first, then the drivers registered in the machine key store under
// "software\asio"; opening a driver through the class store or through its
// library's GetDriverInstance export; and the thin host calls over the one
// open driver object.
#pragma once

#include <cstdint>

#include "QDR/QDRUnknown.h"
#include "sdk/IASIO.h"

namespace Zq {

struct DriverEntry {
    int32_t driverId = 0;
    QDR::CLSID classId;
    char16_t dllPath[512] = {};
    char16_t displayName[128] = {};
    IASIO* driver = nullptr;
    DriverEntry* next = nullptr;
};

class AsioDriverList {
public:
    static constexpr int32_t kErrNullPointer = -5001;
    static constexpr int32_t kErrAlreadyOpen = -5002;
    static constexpr int32_t kErrNoDriver = -5003;

    // Both arrays are read in step up to the first null in either.
    AsioDriverList(const char16_t* const* displayNames, const char16_t* const* dllPaths, void* hostData);
    ~AsioDriverList();
    AsioDriverList(const AsioDriverList&) = delete;
    AsioDriverList& operator=(const AsioDriverList&) = delete;

    int32_t GetDriverCount() const { return mCount; }
    int32_t GetDriverName(int32_t id, char16_t* buffer, int32_t size) const;
    int32_t OpenDriver(int32_t id, IASIO** outDriver);
    int32_t CloseDriver(int32_t id);
    bool LoadDriver(const char16_t* name);
    bool GetCurrentName(char16_t* buffer64) const;
    int32_t GetNames(char16_t** buffers, int32_t maximum) const;
    void RemoveCurrentDriver();
    int32_t GetCurrentIndex() const { return mCurrent; }

    // Reads the class-ID text's server path from the class store; 0 or -1.
    static int32_t FindDriverPath(const zereviz::UTF16String& classIdText, char16_t* path, int32_t size);

private:
    DriverEntry* Find(int32_t id) const;
    DriverEntry* ReadRegistryEntry(const zereviz::UTF16String& keyName);

    int32_t mCount = 0;
    DriverEntry* mFirst = nullptr;
    void* mHostData = nullptr;
    int32_t mCurrent = -1;
};

// The one list (made and destroyed by the ASIO host) and the open driver.
extern AsioDriverList* asioDrivers;
extern IASIO* theAsioDriver;

// Host calls over theAsioDriver; ASE_NotPresent when no driver is open.
ASIOError ASIOInit(ASIODriverInfo* info);
ASIOError ASIOExit();
ASIOError ASIOStart();
ASIOError ASIOStop();
ASIOError ASIOGetChannels(int32_t* inputs, int32_t* outputs);
ASIOError ASIOGetLatencies(int32_t* input, int32_t* output);
ASIOError ASIOGetBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferred, int32_t* granularity);
ASIOError ASIOCanSampleRate(ASIOSampleRate rate);
ASIOError ASIOGetSampleRate(ASIOSampleRate* rate);
ASIOError ASIOSetSampleRate(ASIOSampleRate rate);
ASIOError ASIOGetSamplePosition(int64_t* position, int64_t* timeStamp);
ASIOError ASIOGetChannelInfo(ASIOChannelInfo* info);
ASIOError ASIOCreateBuffers(ASIOBufferInfo* infos, int32_t count, int32_t size, const ASIOCallbacks* callbacks);
ASIOError ASIODisposeBuffers();
ASIOError ASIOControlPanel();
ASIOError ASIOFuture(int32_t selector, void* argument);
ASIOError ASIOOutputReady();

} // namespace Zq
