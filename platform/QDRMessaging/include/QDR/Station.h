// Stations: named message channels. A message broadcast on a station reaches
// its listeners synchronously, on the broadcasting thread; a message posted
// to the UI thread for a station is cloned and delivered when the UI loop
// runs (QDR/UILoop.h), and dropped if the station is disposed meanwhile.
#pragma once

#include "QDR/ImmutableString.h"
#include "QDR/Listener.h"
#include "QDR/Message.h"

namespace QDR {

// A default (empty) StationID is the no-station value: registering,
// posting, broadcasting and listening all ignore it.
using StationID = ImmutableString;

// Stations that exist for the whole process; disposing them does nothing.
extern const StationID kStation_DirectoryChange;
extern const StationID kStation_AboutDialog;
extern const StationID kStation_AppSuspend;
extern const StationID kStation_AppResume;

// Custom station objects are not supported: every station is the registry's
// own kind, so callers pass no factory.
class IStationFactory;

struct StationRegistry {
    // Registration is counted: each RegisterStation of a name needs its own
    // DisposeStation before the station goes. An empty name is ignored.
    static void RegisterStation(const StationID& name, IStationFactory* factory = nullptr);
    // A new name, registered at once.
    static StationID RegisterUniqueStation();
    // A new name that no station uses yet, not registered.
    static StationID UniqueStationID();
    // Undoes one registration; on the last one the station goes, with its
    // listeners and the messages still posted for it. False for an unknown
    // name.
    static bool DisposeStation(const StationID& name);
    // True while the name is registered.
    static bool IsRegistered(const StationID& name);
};

struct StationUtils {
    // Calls every listener of the station, in the order they were added,
    // before it returns. A listener removed during the delivery is not
    // called any more; one added during it waits for the next message. An
    // exception from a listener ends the delivery and reaches the caller.
    // False when no station has the name.
    static bool BroadcastMessage(const StationID& station, const Message& message);
    // Clones the message and delivers the clone on the UI thread. The third
    // argument is accepted for callers that pass it; delivery is the same.
    // False (and nothing posted) when no station has the name.
    static bool PostMessageToUIThread(const StationID& station, const Message& message, bool coalesce = false);
    // Delivers, on the calling thread, every call and message still posted
    // to the UI thread (used at shut-down).
    static void FlushPostedMessagesOnUIThread();

    // Adding to a name that is not registered yet is allowed: the listener
    // waits there for the station. Adding a listener twice keeps one entry.
    // A null listener or an empty name is ignored (false).
    static bool AddListener(const StationID& station, Listener* listener);
    static bool AddListener(const StationID& station, ISafeListener* listener);
    // After it returns the listener is not called again from this station;
    // a delivery to it running on another thread is waited for. False when
    // the listener was not on the station.
    static bool RemoveListener(const StationID& station, Listener* listener);
    static bool RemoveListener(const StationID& station, ISafeListener* listener);
};

// A station name held by its owner. Registration stays explicit
// (StationRegistry), so holding the name does not create the station.
class Station {
public:
    Station() = default;
    explicit Station(StationID name) : mName(std::move(name)) {}

    const StationID& GetStationID() const { return mName; }

private:
    StationID mName;
};

} // namespace QDR
