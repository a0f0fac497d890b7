// The last error, information and warning texts that plug-ins reported,
// and the buffer of events built from them. Every change of the buffer is
// broadcast as SDKEventBufferChanged on the station
// "zq.honeybellsupport.sdkeventsuite", synchronously on the reporting thread.
#pragma once

#include <cstdint>
#include <vector>

#include "QDR/Message.h"
#include "QDR/Station.h"
#include "qelcore/String.h"
#include "sdk/SDKEvent.h"

namespace Zq::SDKErrors {

struct Event {
    int32_t type = 0; // kSDKEventType_Info, _Warning or _Error
    zereviz::UTF16String title;
    zereviz::UTF16String description;
    bool viewed = false;

    friend bool operator==(const Event&, const Event&) = default;
};

// Oldest first, newest last.
using EventBuffer = std::vector<Event>;

// The buffer keeps this many events; older ones are dropped.
inline constexpr size_t kMaxBufferedEvents = 256;

class SDKEventBufferChanged : public QDR::MessageImpl<SDKEventBufferChanged> {
public:
    SDKEventBufferChanged() = default;
};

QDR::StationID GetSDKEventStationID();

// Each replaces the last text of its kind; a non-empty text also becomes an
// event (empty title, not viewed) and is announced.
void SetSDKErrorString(const zereviz::UTF16String& text);
void SetSDKInfoString(const zereviz::UTF16String& text);
void SetSDKWarningString(const zereviz::UTF16String& text);

zereviz::UTF16String GetSDKErrorString();
zereviz::UTF16String GetSDKInfoString();
zereviz::UTF16String GetSDKWarningString();

// A copy of the buffered events.
EventBuffer GetEventBuffer();
// How many events were buffered since the process began, dropped ones too:
// a reader that notes it can tell later whether any event came since.
uint64_t GetEventCount();

} // namespace Zq::SDKErrors
