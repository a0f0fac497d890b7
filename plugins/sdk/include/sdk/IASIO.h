// The audio driver interface: the driver object a host opens (by class ID
// through the class store, or from a driver library's GetDriverInstance
// export), the records host and driver exchange, the sample-type codes and
// the four host callbacks. Shared by the audio host, the built-in driver
// and the test driver; this is the project's own definition.
//
// Drivers are counted objects with the component layer's QDRUnknown as
// base (AddRef, Release, deleting destructor, QueryInterface), so users of
// this header also need QDRFoundation's include folder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QDR/QDRUnknown.h"

extern "C" {

typedef int32_t ASIOBool;
typedef int32_t ASIOError;
typedef int32_t ASIOSampleType;
typedef double ASIOSampleRate;

enum : int32_t {
    ASIOFalse = 0,
    ASIOTrue = 1,
};

enum : int32_t {
    ASE_OK = 0,
    // The host's answer for every call while no driver is loaded.
    ASE_NotPresent = -1000,
};

// Sample formats of a driver channel; all little-endian.
enum : int32_t {
    ASIOSTInt16LSB = 16,   // 16-bit integer
    ASIOSTInt24LSB = 17,   // packed 3-byte integer
    ASIOSTInt32LSB = 18,   // 32-bit integer
    ASIOSTFloat32LSB = 19, // IEEE single
    ASIOSTFloat64LSB = 20, // IEEE double
    ASIOSTInt32LSB16 = 24, // 32-bit container, 16 significant bits (low-aligned)
    ASIOSTInt32LSB18 = 25,
    ASIOSTInt32LSB20 = 26,
    ASIOSTInt32LSB24 = 27,
};

// What the host tells a driver at init and reads back from it.
typedef struct ASIODriverInfo {
    int32_t asioVersion;   // host's interface version (2)
    int32_t driverVersion; // filled by the host's init call
    char name[32];
    char errorMessage[124];
    void* sysRef; // the host's window handle, or null
} ASIODriverInfo;

// One driver channel's double buffer; the driver fills `buffers`.
typedef struct ASIOBufferInfo {
    ASIOBool isInput;
    int32_t channelNum;
    void* buffers[2];
} ASIOBufferInfo;

// Description of one channel; the host sets channel and isInput.
typedef struct ASIOChannelInfo {
    int32_t channel;
    ASIOBool isInput;
    ASIOBool isActive;
    int32_t channelGroup;
    ASIOSampleType type;
    char name[32];
} ASIOChannelInfo;

// One clock source of a driver.
typedef struct ASIOClockSource {
    int32_t index;
    int32_t associatedChannel;
    int32_t associatedGroup;
    ASIOBool isCurrentSource;
    char name[32];
} ASIOClockSource;

// Time information passed with a buffer switch; the host only zero-fills it.
typedef struct ASIOTimeInfo {
    double speed;
    int64_t systemTime;     // nanoseconds
    int64_t samplePosition; // frames
    ASIOSampleRate sampleRate;
    uint32_t flags;
    uint32_t reserved;
} ASIOTimeInfo;

typedef struct ASIOTime {
    int32_t reserved[4];
    ASIOTimeInfo timeInfo;
    uint8_t timeCode[64]; // not used by this system
} ASIOTime;

// The host's callbacks, handed to createBuffers (and to GetDriverInstance
// as the host data, so a driver can send private messages early).
typedef struct ASIOCallbacks {
    void (*bufferSwitch)(int32_t doubleBufferIndex, ASIOBool directProcess);
    void (*sampleRateDidChange)(ASIOSampleRate rate);
    // selector, value, message pointer, option pointer.
    int32_t (*asioMessage)(int32_t selector, int32_t value, void* message, void* option);
    ASIOTime* (*bufferSwitchTimeInfo)(ASIOTime* params, int32_t doubleBufferIndex, ASIOBool directProcess);
} ASIOCallbacks;

} // extern "C"

// asioMessage selectors the host answers.
enum : int32_t {
    kAsioSelectorSupported = 1,
    kAsioEngineVersion = 2,
    kAsioResetRequest = 3,
    kAsioBufferSizeChange = 4,
    kAsioResyncRequest = 5,
    kAsioLatenciesChanged = 6,
    // Private selectors between the host and the built-in driver.
    kAsioPrivateSetDriverPrefs = 0x10000,     // store value bytes at message
    kAsioPrivateGetDriverPrefsSize = 0x10001, // write the stored count to *(int32_t*)message
    kAsioPrivateGetDriverPrefs = 0x10002,     // copy the stored bytes to message
    kAsioPrivateSetWdmPrefs = 0x10003,
    kAsioPrivateGetWdmPrefsSize = 0x10004,
    kAsioPrivateGetWdmPrefs = 0x10005,
    kAsioPrivateShowDialog = 0x10006,  // runs the private dialog suite with (message, option)
    kAsioPrivateChannelName = 0x10007, // option: text; message 1: input; value: index
};

// The driver object. Operation order is part of the contract.
class IASIO : public QDR::QDRUnknown {
public:
    virtual ASIOBool init(void* sysRef) = 0;
    virtual void getDriverName(char* name) = 0; // up to 32 bytes with terminator
    virtual int32_t getDriverVersion() = 0;
    virtual void getErrorMessage(char* message) = 0; // up to 124 bytes with terminator
    virtual ASIOError start() = 0;
    virtual ASIOError stop() = 0;
    virtual ASIOError getChannels(int32_t* numInputChannels, int32_t* numOutputChannels) = 0;
    virtual ASIOError getLatencies(int32_t* inputLatency, int32_t* outputLatency) = 0;
    virtual ASIOError getBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferredSize,
                                    int32_t* granularity) = 0;
    virtual ASIOError canSampleRate(ASIOSampleRate rate) = 0;
    virtual ASIOError getSampleRate(ASIOSampleRate* rate) = 0;
    virtual ASIOError setSampleRate(ASIOSampleRate rate) = 0;
    // Clock sources; the host never asks, so drivers without any need not
    // answer.
    virtual ASIOError getClockSources(ASIOClockSource*, int32_t*) { return ASE_NotPresent; }
    virtual ASIOError setClockSource(int32_t) { return ASE_NotPresent; }
    // Position in frames and its time stamp in nanoseconds.
    virtual ASIOError getSamplePosition(int64_t* samplePosition, int64_t* timeStamp) = 0;
    virtual ASIOError getChannelInfo(ASIOChannelInfo* info) = 0;
    virtual ASIOError createBuffers(ASIOBufferInfo* bufferInfos, int32_t numChannels, int32_t bufferSize,
                                    const ASIOCallbacks* callbacks) = 0;
    virtual ASIOError disposeBuffers() = 0;
    virtual ASIOError controlPanel() = 0;
    virtual ASIOError future(int32_t selector, void* opt) = 0;
    virtual ASIOError outputReady() = 0;
};

// The export of a driver library, looked up by name: a new driver object
// with one reference, or null. `displayName` is the host's entry name
// (zero-terminated UTF-16), `hostData` the host's ASIOCallbacks record.
extern "C" typedef IASIO* (*GetDriverInstanceFunc)(const char16_t* displayName, void* hostData);
inline constexpr const char* kGetDriverInstanceExport = "GetDriverInstance";

static_assert(sizeof(void*) != 8 || sizeof(ASIODriverInfo) == 176, "ASIODriverInfo layout");
static_assert(offsetof(ASIODriverInfo, name) == 8 && offsetof(ASIODriverInfo, errorMessage) == 40,
              "ASIODriverInfo offsets");
static_assert(sizeof(void*) != 8 || (sizeof(ASIOBufferInfo) == 24 && offsetof(ASIOBufferInfo, buffers) == 8),
              "ASIOBufferInfo layout");
static_assert(sizeof(ASIOChannelInfo) == 52 && offsetof(ASIOChannelInfo, name) == 20, "ASIOChannelInfo layout");
static_assert(sizeof(ASIOClockSource) == 48, "ASIOClockSource layout");
static_assert(sizeof(ASIOTime) == 120 && offsetof(ASIOTime, timeInfo) == 16, "ASIOTime layout");
static_assert(sizeof(void*) != 8 || sizeof(ASIOCallbacks) == 32, "ASIOCallbacks layout");
