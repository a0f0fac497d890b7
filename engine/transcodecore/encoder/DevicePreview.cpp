// The device-preview request and its endpoint holder.
#include "transcodecore/DevicePreview.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "EngineTrace.h"
#include "transcodecore/relaytalk/Context.h"
#include "transcodecore/relaytalk/Message.h"
#include "transcodecore/relaytalk/Specifier.h"

namespace TranscodeCore {

namespace {

using ZjqObjects::Relaytalk;

// The calls over the messaging library.
class RelaytalkMessaging final : public IDevicePreviewMessaging {
public:
    // The main endpoint starts the library; its context goes with it.
    std::shared_ptr<void> CreateEndpoint(const zereviz::UTF16String& ownSpecifier) override
    {
        auto* endpoint = new Relaytalk(zereviz::utility::UTF16to8(ownSpecifier).c_str(), nullptr, true, nullptr);
        // The owner holds a plain void pointer, so the deleter casts back to the library type
        // before destroying it.
        return std::shared_ptr<void>(endpoint, [](void* p) {
            auto* e = static_cast<Relaytalk*>(p);
            // A library shut down meanwhile destroyed it with its context.
            ZjqObjects::RelaytalkContext* main = ZjqObjects::RelaytalkContext::mainContext();
            if (main && main->hasEndpoint(e))
                delete e;
        });
    }
    bool IsInstalled(const zereviz::UTF16String& specifier) override
    {
        return Relaytalk::Specifier(zereviz::utility::UTF16to8(specifier).c_str(), true).isValid();
    }
    bool IsRunning(const zereviz::UTF16String& target) override
    {
        return Relaytalk::isRunning(zereviz::utility::UTF16to8(target).c_str());
    }
    bool Launch(const zereviz::UTF16String& target, const std::string& parameters) override
    {
        return Relaytalk::launch(zereviz::utility::UTF16to8(target).c_str(), parameters.c_str(), false, nullptr);
    }
    bool Send(void* endpoint, const DevicePreviewMessage& message) override
    {
        // An empty holder endpoint is reported as a failed send instead of being dereferenced.
        if (!endpoint)
            return false;
        Relaytalk::Message m;
        m.setTarget(message.target.c_str());
        m.setType(message.type.c_str());
        m.setBody(message.body.c_str(), int32_t(message.body.size()));
        // The cast is unchecked, so the pointer must come from CreateEndpoint of this same class.
        return static_cast<Relaytalk*>(endpoint)->send(m, true, 0);
    }
    void NotifyTarget(const zereviz::UTF16String& target) override
    {
        Relaytalk::bringToFront(zereviz::utility::UTF16to8(target).c_str(), nullptr);
    }
    // Blocks the calling thread; a substitute messaging object can return at once instead.
    void Wait(uint32_t milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
};

// Guards both statics below. It is not recursive, so code already holding it must not call
// CurrentMessaging or the public holder functions.
std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}
// Callers hold Lock() while they use the returned reference.
std::shared_ptr<IDevicePreviewMessaging>& Messaging()
{
    static std::shared_ptr<IDevicePreviewMessaging> messaging = std::make_shared<RelaytalkMessaging>();
    return messaging;
}
std::unique_ptr<DevicePreviewHolder>& Holder()
{
    static std::unique_ptr<DevicePreviewHolder> holder;
    return holder;
}
// Returns a copy made under the lock, so the caller can work for seconds without holding it, and a
// replacement meanwhile cannot destroy the object in use.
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
    // Null restores the real messaging. A holder that already exists keeps the endpoint it was
    // given earlier.
    Messaging() = messaging ? std::move(messaging) : std::make_shared<RelaytalkMessaging>();
}

// A batch encode and a dialog export may finish together: the holder is
// made under the lock.
DevicePreviewHolder& GetDevicePreviewHolder()
{
    std::lock_guard<std::mutex> guard(Lock());
    if (!Holder()) {
        Holder() = std::make_unique<DevicePreviewHolder>();
        // Uses Messaging() directly because the lock is already held here; CurrentMessaging()
        // would lock it a second time.
        Holder()->endpoint = Messaging()->CreateEndpoint(u"qvt-5.0");
    }
    // The reference outlives the lock but not the holder: it dangles once
    // DiscardDevicePreviewHolder runs.
    return *Holder();
}

// Only looks, and never creates a holder as GetDevicePreviewHolder does.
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
        // A path of it's.mp4 gives app.emulate('it\'s.mp4'); so the apostrophe does not end the
        // script string.
        if (c == '\'')
            quoted += '\\';
        quoted += c;
    }
    return "app.emulate('" + quoted + "');";
}

// Returns -1 when the target is not installed, -2 when it cannot be launched or is not running
// after the waits, and 0 otherwise.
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
        // The state is checked once right after launch and again after each one-second wait, so a
        // target that never starts costs six waits and seven checks before -2.
        while (!running && waits < kMaxWaits) {
            messaging->Wait(1000);
            ++waits;
            running = messaging->IsRunning(target);
        }
        if (!running)
            return -2;
    }
    DevicePreviewMessage message{zereviz::utility::UTF16to8(target), "Quillscript", DevicePreviewBody(path)};
    // The target is brought forward only after a successful send; the result of the send does not
    // change the return value.
    if (messaging->Send(holder.endpoint.get(), message))
        messaging->NotifyTarget(target);
    return 0;
}

} // namespace TranscodeCore
