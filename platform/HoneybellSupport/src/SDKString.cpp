/*
 * Keeps texts in one locked pool under increasing ids and hands out tokens holding the id and that
 * id XORed with a constant. Finding and freeing test this pair first, without the lock, and then
 * look the id up under it. A freed token therefore still passes the first test but fails the
 * second.
 */
#include "HoneybellSupport/SDKString.h"

#include <mutex>
#include <unordered_map>

namespace Zq::SDKString {
namespace {

// Marks records made by this pool; ids are never reused, so a freed token
// cannot come to name a later text.
constexpr uint64_t kCheck = 0x53444B5374724B31ull;

struct Pool {
    std::mutex lock;
    // Starts at 1 because id 0 is the cleared token, which Deallocate and Find refuse.
    uint64_t nextID = 1;
    std::unordered_map<uint64_t, zereviz::UTF16String> texts;
};

Pool& ThePool()
{
    static Pool* sPool = new Pool;
    return *sPool;
}

} // namespace

CwlSDKString Allocate(const zereviz::UTF16String& text)
{
    Pool& pool = ThePool();
    std::lock_guard guard(pool.lock);
    const uint64_t id = pool.nextID++;
    pool.texts.emplace(id, text);
    return CwlSDKString{id, kCheck ^ id};
}

bool Deallocate(CwlSDKString& string)
{
    if (string.id == 0 || string.check != (kCheck ^ string.id))
        return false;
    Pool& pool = ThePool();
    std::lock_guard guard(pool.lock);
    if (pool.texts.erase(string.id) == 0)
        return false;
    string = CwlSDKString{0, 0};
    return true;
}

bool Find(CwlSDKString string, zereviz::UTF16String& outText)
{
    if (string.id == 0 || string.check != (kCheck ^ string.id))
        return false;
    Pool& pool = ThePool();
    std::lock_guard guard(pool.lock);
    auto it = pool.texts.find(string.id);
    if (it == pool.texts.end())
        return false;
    outText = it->second;
    return true;
}

} // namespace Zq::SDKString
