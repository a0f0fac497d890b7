#include "plugloader/CallbackInstanceID.h"

#include <map>
#include <mutex>

#include "Kvx/Interfaces.h"
#include "QDR/CriticalSection.h"
#include "QDR/WeakReference.h"

namespace Zq {

namespace {

struct CallbackInstanceIDMap {
    QDR::CriticalSection lock;
    std::map<int32_t, QDR::WeakReference> entries;
    int32_t counter = 0;
};

CallbackInstanceIDMap& Map()
{
    static CallbackInstanceIDMap sMap;
    return sMap;
}

} // namespace

int CreateUniqueCallbackInstanceID(const QDR::InterfaceRef<QDR::QDRUnknown>& object)
{
    if (!object)
        return 0;
    auto capable = QDR::QueryInterfaceRef<QDR::IWeakReferenceCapable>(object);
    if (!capable)
        throw QDR::NullInterfaceException();
    QDR::WeakReference weak = capable->GetWeakReference();
    CallbackInstanceIDMap& map = Map();
    std::lock_guard guard(map.lock);
    for (;;) {
        // Wraps from the largest value through the negatives, skipping 0.
        map.counter = int32_t(uint32_t(map.counter) + 1u);
        if (map.counter == 0)
            map.counter = 1;
        if (map.entries.emplace(map.counter, weak).second)
            return map.counter;
    }
}

QDR::InterfaceRef<QDR::QDRUnknown> GetRefFromCallbackInstanceID(int id)
{
    if (id == 0)
        return {};
    CallbackInstanceIDMap& map = Map();
    std::lock_guard guard(map.lock);
    auto it = map.entries.find(id);
    if (it == map.entries.end())
        return {};
    return it->second.Upgrade();
}

void RemoveIDFromInstanceIDMap(int id)
{
    bool erased = false;
    {
        CallbackInstanceIDMap& map = Map();
        QDR::WeakReference dropped;
        std::lock_guard guard(map.lock);
        auto it = map.entries.find(id);
        if (it != map.entries.end()) {
            dropped = std::move(it->second);
            map.entries.erase(it);
            erased = true;
        }
    }
    if (!erased)
        return;
    QDR::InterfaceRef<Kvx::IMediaManager> manager = Kvx::GetMediaManager();
    if (!manager)
        throw QDR::NullInterfaceException();
    manager->CallbackIDRemoved(id, 0, 0);
}

void ClearCallbackInstanceIDMap()
{
    std::map<int32_t, QDR::WeakReference> dropped;
    CallbackInstanceIDMap& map = Map();
    std::lock_guard guard(map.lock);
    dropped.swap(map.entries);
}

namespace detail {
void SetCallbackInstanceIDCounter(int32_t value)
{
    CallbackInstanceIDMap& map = Map();
    std::lock_guard guard(map.lock);
    map.counter = value;
}
} // namespace detail

} // namespace Zq
