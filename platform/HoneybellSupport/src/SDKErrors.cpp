#include "HoneybellSupport/SDKErrors.h"

#include <deque>
#include <mutex>

namespace Zq::SDKErrors {
namespace {

struct State {
    std::mutex lock;
    zereviz::UTF16String error, info, warning;
    std::deque<Event> events;
    uint64_t count = 0;
};

State& TheState()
{
    static State* sState = new State;
    return *sState;
}

void EnsureStation()
{
    // Registered once and never disposed: listeners join the name whenever
    // they like, and reports may come at any time of the process.
    static std::once_flag sOnce;
    std::call_once(sOnce, [] { QDR::StationRegistry::RegisterStation(GetSDKEventStationID()); });
}

void Report(zereviz::UTF16String State::*slot, int32_t type, const zereviz::UTF16String& text)
{
    State& state = TheState();
    {
        std::lock_guard guard(state.lock);
        state.*slot = text;
        if (text.empty())
            return;
        state.events.push_back(Event{type, {}, text, false});
        ++state.count;
        while (state.events.size() > kMaxBufferedEvents)
            state.events.pop_front();
    }
    // Outside the lock: listeners read the buffer from their handler.
    EnsureStation();
    QDR::StationUtils::BroadcastMessage(GetSDKEventStationID(), SDKEventBufferChanged());
}

zereviz::UTF16String Read(zereviz::UTF16String State::*slot)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    return state.*slot;
}

} // namespace

QDR::StationID GetSDKEventStationID()
{
    // Kept for the whole process: reports may come while statics are destroyed.
    static const QDR::StationID* sID = new QDR::StationID(kSDKEventStationName);
    return *sID;
}

void SetSDKErrorString(const zereviz::UTF16String& text) { Report(&State::error, kSDKEventType_Error, text); }
void SetSDKInfoString(const zereviz::UTF16String& text) { Report(&State::info, kSDKEventType_Info, text); }
void SetSDKWarningString(const zereviz::UTF16String& text) { Report(&State::warning, kSDKEventType_Warning, text); }

zereviz::UTF16String GetSDKErrorString() { return Read(&State::error); }
zereviz::UTF16String GetSDKInfoString() { return Read(&State::info); }
zereviz::UTF16String GetSDKWarningString() { return Read(&State::warning); }

EventBuffer GetEventBuffer()
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    return EventBuffer(state.events.begin(), state.events.end());
}

uint64_t GetEventCount()
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    return state.count;
}

} // namespace Zq::SDKErrors
