// Showing an output in the device-preview application through the
// inter-application messaging calls, over the messaging library; tests put
// their own calls in its place (the one-second waits go through them too).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "qelcore/String.h"
#include "transcodecore/EngineConstants.h"

namespace TranscodeCore {

struct DevicePreviewMessage {
    std::string target;
    std::string type;
    std::string body;
};

// The messaging calls the request makes.
class IDevicePreviewMessaging {
public:
    virtual ~IDevicePreviewMessaging() = default;
    // The endpoint of this application (null when it cannot be made).
    virtual std::shared_ptr<void> CreateEndpoint(const zereviz::UTF16String& ownSpecifier) = 0;
    virtual bool IsInstalled(const zereviz::UTF16String& specifier) = 0;
    virtual bool IsRunning(const zereviz::UTF16String& target) = 0;
    virtual bool Launch(const zereviz::UTF16String& target, const std::string& parameters) = 0;
    virtual bool Send(void* endpoint, const DevicePreviewMessage& message) = 0;
    virtual void NotifyTarget(const zereviz::UTF16String& target) = 0;
    virtual void Wait(uint32_t milliseconds) = 0;
};

struct DevicePreviewHolder {
    std::shared_ptr<void> endpoint;
};

// Replaces the messaging calls; an empty pointer restores the library's.
TRANSCODECORE_EXPORT void SetDevicePreviewMessagingForTesting(std::shared_ptr<IDevicePreviewMessaging> messaging);
// The module-wide holder, made once on first use.
TRANSCODECORE_EXPORT DevicePreviewHolder& GetDevicePreviewHolder();
// Whether the holder exists now.
TRANSCODECORE_EXPORT bool HasDevicePreviewHolder();
// Discards the holder (module shut-down).
TRANSCODECORE_EXPORT void DiscardDevicePreviewHolder();
// 0 when a message was handed to the endpoint, -1 when the application is
// not installed, -2 when it is not running after the launch. The path's
// backslashes are already doubled.
TRANSCODECORE_EXPORT int32_t ShowOnDevicePreview(DevicePreviewHolder& holder, const std::string& path);
// The script statement of a request: the path as one quoted argument.
TRANSCODECORE_EXPORT std::string DevicePreviewBody(const std::string& path);

} // namespace TranscodeCore
