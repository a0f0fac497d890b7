// Receivers of station messages. A Listener is a plain object that stations
// hold by pointer; an ISafeListener is a counted interface that stations
// hold weakly (when the object is weak-reference capable) or counted, so
// they never call an object that is gone.
#pragma once

#include <cstdint>

#include "QDR/Message.h"
#include "QDR/QDRUnknown.h"

namespace QDR {

namespace detail {
class StationHub;
}

class Listener {
public:
    Listener() noexcept = default;
    // A copy starts on no station.
    Listener(const Listener&) noexcept {}
    Listener& operator=(const Listener&) noexcept { return *this; }
    // Leaves every station it is still on, so a forgotten RemoveListener
    // cannot leave a dangling pointer behind. Classes that receive messages
    // from other threads still remove themselves in their own destructor,
    // before their members go.
    virtual ~Listener();

    // What a station calls; hands the message to HandleMessage.
    virtual void DispatchMessage(const Message& message);
    // The handler that subclasses override. Some classes name the same
    // handler ReceiveMessage; by default this one forwards there.
    virtual void HandleMessage(const Message& message);
    virtual void ReceiveMessage(const Message& message);

private:
    friend class detail::StationHub;
    // Stations this listener is on; guarded by the station registry's lock.
    uint32_t mStationCount = 0;
};

class ISafeListener : public QDRUnknown {
public:
    static constexpr IID kIID{0xC51D0DEC, 0xEFE2, 0x48EE, {0x85, 0x14, 0xFA, 0xEB, 0x6D, 0x01, 0xC8, 0xF8}};
    virtual void HandleMessage(const Message& message) = 0;
};

} // namespace QDR
