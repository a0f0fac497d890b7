// The device-preview request and its endpoint holder.
#include "transcodecore/DevicePreview.h"

#include <mutex>

#include "EngineTrace.h"

namespace TranscodeCore {

namespace {

// Stands in for the messaging library: no application is installed.
class NotInstalled final : public IDevicePreviewMessaging {
public:
    std::shared_ptr<void> CreateEndpoint(const zereviz::UTF16String&) override { return {}; }
    bool IsInstalled(const zereviz::UTF16String&) override { return false; }
    bool IsRunning(const zereviz::UTF16String&) override { return false; }
    bool Launch(const zereviz::UTF16String&, const std::string&) override { return false; }
    bool Send(void*, const DevicePreviewMessage&) override { return false; }
    void NotifyTarget(const zereviz::UTF16String&) override {}
    void Wait(uint32_t) override {}
};

std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}
std::shared_ptr<IDevicePreviewMessaging>& Messaging()
{
    static std::shared_ptr<IDevicePreviewMessaging> messaging = std::make_shared<NotInstalled>();
    return messaging;
}
std::unique_ptr<DevicePreviewHolder>& Holder()
{
    static std::unique_ptr<DevicePreviewHolder> holder;
    return holder;
}
std::shared_ptr<IDevicePreviewMessaging> CurrentMessaging()
{
    std::lock_guard<std::mutex> guard(Lock());
    return Messaging();
}

constexpr int kMaxWaits = 6;

} // namespace

void SetDevicePreviewMessagingForTesting(std::shared_ptr<IDevicePreviewMessaging> messaging)
{
    std::lock_guard<std::mutex> guard(Lock());
    Messaging() = messaging ? std::move(messaging) : std::make_shared<NotInstalled>();
}

// A batch encode and a dialog export may finish together: the holder is
// made under the lock.
DevicePreviewHolder& GetDevicePreviewHolder()
{
    std::lock_guard<std::mutex> guard(Lock());
    if (!Holder()) {
        Holder() = std::make_unique<DevicePreviewHolder>();
        Holder()->endpoint = Messaging()->CreateEndpoint(u"qvt-5.0");
    }
    return *Holder();
}

bool HasDevicePreviewHolder()
{
    std::lock_guard<std::mutex> guard(Lock());
    return Holder() != nullptr;
}

void DiscardDevicePreviewHolder()
{
    std::lock_guard<std::mutex> guard(Lock());
    Holder().reset();
}

std::string DevicePreviewBody(const std::string& path)
{
    std::string quoted;
    for (char c : path) {
        if (c == '\'')
            quoted += '\\';
        quoted += c;
    }
    return "app.emulate('" + quoted + "');";
}

int32_t ShowOnDevicePreview(DevicePreviewHolder& holder, const std::string& path)
{
    auto messaging = CurrentMessaging();
    const zereviz::UTF16String target = u"gadgetry-3.0";
    if (!messaging->IsInstalled(target))
        return -1;
    if (!messaging->IsRunning(target)) {
        if (!messaging->Launch(target, {}))
            return -2;
        int waits = 0;
        bool running = messaging->IsRunning(target);
        while (!running && waits < kMaxWaits) {
            messaging->Wait(1000);
            ++waits;
            running = messaging->IsRunning(target);
        }
        if (!running)
            return -2;
    }
    DevicePreviewMessage message{zereviz::utility::UTF16to8(target), "Quillscript", DevicePreviewBody(path)};
    if (messaging->Send(holder.endpoint.get(), message))
        messaging->NotifyTarget(target);
    return 0;
}

} // namespace TranscodeCore
