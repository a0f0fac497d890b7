/*
 * Delivers messages to the listeners of named stations, either at once on the calling thread or
 * later through the UI loop. One hub maps names to station states, and its mutex guards that map,
 * the slots and the listeners' station counts. Delivery copies the slot list under the mutex, then
 * checks each slot again and calls the listener with the mutex free, so handlers may broadcast,
 * join or leave. Removal marks a slot first and then waits for calls on other threads to end.
 */
#include "QDR/Station.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "QDR/InterfaceRef.h"
#include "QDR/UILoop.h"
#include "QDR/WeakReference.h"

namespace QDR {

// The hub makes these four stations permanent in its constructor, so they exist without
// registration, and disposing of one returns true but leaves it in place.
const StationID kStation_DirectoryChange = ImmutableString::CreateStatic("QDR.Station.DirectoryChange");
const StationID kStation_AboutDialog = ImmutableString::CreateStatic("QDR.Station.AboutDialog");
const StationID kStation_AppSuspend = ImmutableString::CreateStatic("QDR.Station.AppSuspend");
const StationID kStation_AppResume = ImmutableString::CreateStatic("QDR.Station.AppResume");

namespace detail {

// One listener's place on one station. Delivering threads hold the slot
// while they call it, so removal can tell whether a call is in flight.
struct Slot {
    // A slot has either plain or safe set, by AddPlain or AddSafe; the other stays null.
    Listener* plain = nullptr;
    ISafeListener* safe = nullptr;
    WeakReference weak;               // a weak-reference-capable safe listener
    InterfaceRef<QDRUnknown> counted; // any other safe listener
    bool removed = false;
    // Holds one entry per call in progress. A thread whose handler broadcasts to the same station
    // again appears twice, and each finished call takes out one entry.
    std::vector<std::thread::id> callers;
};

struct StationState {
    explicit StationState(StationID n) : name(std::move(n)) {}
    StationID name;
    int registrations = 0;
    bool permanent = false;
    // Tells a delivery that still holds this state that its name has left the map.
    bool disposed = false;
    std::vector<std::shared_ptr<Slot>> slots;
};

class StationHub {
public:
    static StationHub& Get()
    {
        // Never destroyed: listeners in other libraries' static objects may
        // leave their stations after this library's statics are gone.
        static StationHub* sHub = new StationHub;
        return *sHub;
    }

    // Registrations add up and need as many Dispose calls. A station that listeners already made
    // by joining keeps them and gains a registration.
    void Register(const StationID& name)
    {
        if (name.IsEmpty())
            return;
        std::lock_guard lock(mMutex);
        ++FindOrMake(name)->registrations;
    }

    StationID NewUniqueName()
    {
        uint64_t n = mNextUnique.fetch_add(1, std::memory_order_relaxed);
        return ImmutableString::CreateDynamic("QDR.UniqueStation." + std::to_string(n));
    }

    // Gives back one registration and removes the station, listeners included, when none is left.
    // With two registrations the first call lowers the count to 1 and returns true with the
    // station intact; the second reaches 0 and erases it. A station made by listeners alone goes
    // on the first call.
    bool Dispose(const StationID& name)
    {
        std::vector<InterfaceRef<QDRUnknown>> toRelease;
        {
            std::lock_guard lock(mMutex);
            auto it = mStations.find(name);
            if (it == mStations.end())
                return false;
            StationState& state = *it->second;
            if (state.permanent)
                return true;
            if (state.registrations > 0 && --state.registrations > 0)
                return true;
            state.disposed = true;
            for (auto& slot : state.slots)
                Detach(*slot, toRelease);
            state.slots.clear();
            // Comes last because the map may hold the last pointer to the state used above.
            mStations.erase(it);
        }
        // Released outside the lock: a last Release may run a destructor
        // that leaves other stations.
        return true;
    }

    bool IsRegistered(const StationID& name)
    {
        std::lock_guard lock(mMutex);
        auto it = mStations.find(name);
        // A station that exists only because a listener joined it does not count as registered,
        // though a broadcast still reaches it.
        return it != mStations.end() && (it->second->registrations > 0 || it->second->permanent);
    }

    std::shared_ptr<StationState> Find(const StationID& name)
    {
        std::lock_guard lock(mMutex);
        auto it = mStations.find(name);
        return it == mStations.end() ? nullptr : it->second;
    }

    // Joining an unknown name creates the station, so listeners may come before its registration.
    // A repeated join returns true but changes neither the slot list nor the listener's station
    // count.
    bool AddPlain(const StationID& name, Listener* listener)
    {
        if (name.IsEmpty() || !listener)
            return false;
        std::lock_guard lock(mMutex);
        auto state = FindOrMake(name);
        for (auto& slot : state->slots)
            if (slot->plain == listener)
                return true;
        auto slot = std::make_shared<Slot>();
        slot->plain = listener;
        state->slots.push_back(std::move(slot));
        ++listener->mStationCount;
        return true;
    }

    bool AddSafe(const StationID& name, ISafeListener* listener)
    {
        if (name.IsEmpty() || !listener)
            return false;
        // Made before taking the lock: QueryInterface and AddRef are the
        // listener's own code.
        auto slot = std::make_shared<Slot>();
        slot->safe = listener;
        if (auto capable = QueryInterfaceRef<IWeakReferenceCapable>(listener))
            slot->weak = capable->GetWeakReference();
        // A listener without weak references is held by a counted one, so the station keeps it
        // alive until it is removed or the station goes.
        if (slot->weak.IsEmpty())
            slot->counted = InterfaceRef<QDRUnknown>(static_cast<QDRUnknown*>(listener));
        {
            std::lock_guard lock(mMutex);
            auto state = FindOrMake(name);
            bool present = std::any_of(state->slots.begin(), state->slots.end(),
                                       [&](const auto& s) { return s->safe == listener; });
            if (!present) {
                state->slots.push_back(slot);
                return true;
            }
        }
        return true; // the duplicate slot's reference goes here, unlocked
    }

    // Takes the matching slot off the station and blocks until no other thread is still calling
    // it. The caller must not hold a lock that the listener's handler needs, or both wait for
    // ever.
    template <class Match>
    bool Remove(const StationID& name, Match match)
    {
        std::vector<InterfaceRef<QDRUnknown>> toRelease;
        {
            std::unique_lock lock(mMutex);
            auto it = mStations.find(name);
            if (it == mStations.end())
                return false;
            auto state = it->second;
            auto pos = std::find_if(state->slots.begin(), state->slots.end(), [&](const auto& s) { return match(*s); });
            if (pos == state->slots.end())
                return false;
            std::shared_ptr<Slot> slot = *pos;
            state->slots.erase(pos);
            Detach(*slot, toRelease);
            // Done before the wait, which gives up the mutex and lets other threads change the
            // map.
            DropIfUnused(state);
            WaitForOtherCallers(lock, *slot);
        }
        return true;
    }

    // A listener being destroyed leaves every station it is still on.
    void RemoveEverywhere(Listener* listener)
    {
        std::vector<InterfaceRef<QDRUnknown>> unused; // plain slots hold none
        std::unique_lock lock(mMutex);
        if (listener->mStationCount == 0)
            return;
        std::vector<std::shared_ptr<Slot>> detached;
        std::vector<std::shared_ptr<StationState>> emptied;
        for (auto& [name, state] : mStations) {
            auto pos = std::find_if(state->slots.begin(), state->slots.end(),
                                    [&](const auto& s) { return s->plain == listener; });
            if (pos == state->slots.end())
                continue;
            detached.push_back(*pos);
            state->slots.erase(pos);
            Detach(*detached.back(), unused);
            emptied.push_back(state);
        }
        // DropIfUnused erases from the map, which would invalidate the iterator of the loop above,
        // so it runs once that loop is over.
        for (auto& state : emptied)
            DropIfUnused(state);
        for (auto& slot : detached)
            WaitForOtherCallers(lock, *slot);
    }

    // A listener that joins during the delivery is not in the copied list and misses this message;
    // one that leaves before its turn is skipped by the check in DeliverTo.
    void Deliver(const std::shared_ptr<StationState>& state, const Message& message)
    {
        std::vector<std::shared_ptr<Slot>> snapshot;
        {
            std::lock_guard lock(mMutex);
            if (state->disposed)
                return;
            snapshot = state->slots;
        }
        for (auto& slot : snapshot)
            DeliverTo(state, slot, message);
    }

private:
    std::shared_ptr<StationState> FindOrMake(const StationID& name)
    {
        auto& entry = mStations[name];
        if (!entry)
            entry = std::make_shared<StationState>(name);
        return entry;
    }

    // Marks a slot gone; its counted reference moves out, to be released
    // after the lock is left.
    void Detach(Slot& slot, std::vector<InterfaceRef<QDRUnknown>>& toRelease)
    {
        slot.removed = true;
        if (slot.plain && slot.plain->mStationCount > 0)
            --slot.plain->mStationCount;
        if (slot.counted)
            toRelease.push_back(std::move(slot.counted));
    }

    // A name that only listeners made (never registered) goes with its last
    // listener.
    void DropIfUnused(const std::shared_ptr<StationState>& state)
    {
        if (state->registrations == 0 && !state->permanent && state->slots.empty()) {
            auto it = mStations.find(state->name);
            // The pointer is compared as well as the name, so that a newer station under the same
            // name is not erased for an old state.
            if (it != mStations.end() && it->second == state) {
                state->disposed = true;
                mStations.erase(it);
            }
        }
    }

    void WaitForOtherCallers(std::unique_lock<std::mutex>& lock, Slot& slot)
    {
        auto self = std::this_thread::get_id();
        // With no callers the condition holds at once. Entries of the waiting thread are ignored:
        // a handler that removes its own listener would otherwise wait for its own return.
        mCallEnded.wait(lock, [&] {
            return std::all_of(slot.callers.begin(), slot.callers.end(), [&](auto id) { return id == self; });
        });
    }

    void DeliverTo(const std::shared_ptr<StationState>& state, const std::shared_ptr<Slot>& slot,
                   const Message& message)
    {
        // Declared before the CallEnd object and so destroyed after it: the call is signed off
        // first, and a last release, which may run the listener's destructor, happens with the
        // mutex free.
        InterfaceRef<QDRUnknown> keepAlive;
        Listener* plain = nullptr;
        ISafeListener* safe = nullptr;
        {
            std::lock_guard lock(mMutex);
            if (slot->removed || state->disposed)
                return;
            plain = slot->plain;
            safe = slot->safe;
            if (safe) {
                // A weakly held listener is upgraded to a counted reference for the length of the
                // call, so its other owners cannot destroy it halfway.
                keepAlive = slot->weak.IsEmpty() ? slot->counted : slot->weak.Upgrade();
                if (!keepAlive) {
                    // The object is gone: forget it.
                    slot->removed = true;
                    auto pos = std::find(state->slots.begin(), state->slots.end(), slot);
                    if (pos != state->slots.end())
                        state->slots.erase(pos);
                    DropIfUnused(state);
                    return;
                }
            }
            // Recorded under the same lock as the removed check. With a gap between them, a
            // removal could see no callers, return, and let the listener be freed just before the
            // call.
            slot->callers.push_back(std::this_thread::get_id());
        }
        // A destructor signs the call off so that this also happens when a handler throws;
        // otherwise a later removal on another thread would wait for ever.
        struct CallEnd {
            StationHub& hub;
            Slot& slot;
            ~CallEnd()
            {
                {
                    std::lock_guard lock(hub.mMutex);
                    auto pos = std::find(slot.callers.begin(), slot.callers.end(), std::this_thread::get_id());
                    if (pos != slot.callers.end())
                        slot.callers.erase(pos);
                }
                hub.mCallEnded.notify_all();
            }
        } end{*this, *slot};
        if (plain)
            plain->DispatchMessage(message);
        else
            safe->HandleMessage(message);
    }

    std::mutex mMutex;
    std::condition_variable mCallEnded;
    std::unordered_map<StationID, std::shared_ptr<StationState>> mStations;
    std::atomic<uint64_t> mNextUnique{1};

    StationHub()
    {
        for (const StationID* name :
             {&kStation_DirectoryChange, &kStation_AboutDialog, &kStation_AppSuspend, &kStation_AppResume})
            FindOrMake(*name)->permanent = true;
    }
};

} // namespace detail

using detail::StationHub;

Listener::~Listener() { StationHub::Get().RemoveEverywhere(this); }

void Listener::DispatchMessage(const Message& message) { HandleMessage(message); }

void Listener::HandleMessage(const Message& message) { ReceiveMessage(message); }

void Listener::ReceiveMessage(const Message&) {}

void StationRegistry::RegisterStation(const StationID& name, IStationFactory*) { StationHub::Get().Register(name); }

StationID StationRegistry::RegisterUniqueStation()
{
    StationID name = UniqueStationID();
    StationHub::Get().Register(name);
    return name;
}

StationID StationRegistry::UniqueStationID() { return StationHub::Get().NewUniqueName(); }

bool StationRegistry::DisposeStation(const StationID& name) { return StationHub::Get().Dispose(name); }

bool StationRegistry::IsRegistered(const StationID& name) { return StationHub::Get().IsRegistered(name); }

// Runs the handlers on the calling thread before returning. True means that the station exists,
// even if it has no listeners.
bool StationUtils::BroadcastMessage(const StationID& station, const Message& message)
{
    auto state = StationHub::Get().Find(station);
    if (!state)
        return false;
    StationHub::Get().Deliver(state, message);
    return true;
}

// Queues a clone, since the caller's message may be gone by the time the loop runs. False means an
// unknown station or a failed clone; true does not promise delivery.
bool StationUtils::PostMessageToUIThread(const StationID& station, const Message& message, bool)
{
    auto state = StationHub::Get().Find(station);
    if (!state)
        return false;
    std::shared_ptr<Message> clone(message.Clone());
    if (!clone)
        return false;
    std::weak_ptr<detail::StationState> weak = state;
    // From here on only the weak pointer is left, and it follows this very state, not the name: if
    // the station is disposed and its name registered again before the call runs, the new station
    // does not get the message.
    state.reset();
    UILoop::Post([weak = std::move(weak), clone = std::move(clone)] {
        // A station disposed since the post takes its messages with it.
        if (auto target = weak.lock())
            StationHub::Get().Deliver(target, *clone);
    });
    return true;
}

// Runs everything queued in the loop, not just station messages, on the thread that calls it.
void StationUtils::FlushPostedMessagesOnUIThread() { UILoop::DeliverPosted(); }

bool StationUtils::AddListener(const StationID& station, Listener* listener)
{
    return StationHub::Get().AddPlain(station, listener);
}

bool StationUtils::AddListener(const StationID& station, ISafeListener* listener)
{
    return StationHub::Get().AddSafe(station, listener);
}

bool StationUtils::RemoveListener(const StationID& station, Listener* listener)
{
    // Without this test a null would match the first safe slot, whose plain pointer is null. The
    // overload below has the mirrored case.
    if (!listener)
        return false;
    return StationHub::Get().Remove(station, [listener](const detail::Slot& s) { return s.plain == listener; });
}

bool StationUtils::RemoveListener(const StationID& station, ISafeListener* listener)
{
    if (!listener)
        return false;
    return StationHub::Get().Remove(station, [listener](const detail::Slot& s) { return s.safe == listener; });
}

} // namespace QDR
