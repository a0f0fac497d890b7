// The module's start and stop, called by the encoding engine's own.
#pragma once

#include <pelorinprops/Types.h>

namespace AfterJobHost {

// Counted: the first start makes the one-time registrations, every start
// re-reads the UI language and registers the event station.
void Initialize();
// The last stop destroys the error manager.
void Terminate();

// The station the post-encoder broadcasts its messages on.
inline constexpr const char* kEventStationName = "AfterJobHost.sdkeventsuite";
inline constexpr const char* kMultiGroupName = "AfterJobHostMultiGroup";

Pelorin::VUInt32 GetStartCount();
// Whether the post-encoder factory object exists now.
bool IsFactoryBuilt();

} // namespace AfterJobHost
