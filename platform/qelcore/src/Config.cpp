/*
 * Holds the strings that identify the running client, process-wide and behind one mutex. Every
 * setter goes through Put and every getter through Take, with a pointer to member choosing the
 * field, so the locking stands in two places only.
 */
#include "qelcore/Config.h"

#include <mutex>

namespace zereviz::config {

namespace {
std::mutex sMutex;
struct Identity {
    UTF16String company, client, version, internalVersion, buildNumber = u"0";
};
// The reference is to shared state: use it only with sMutex held, as Put and Take do.
Identity& Get()
{
    static Identity sIdentity;
    return sIdentity;
}
void Put(UTF16String Identity::*field, const UTF16String& value)
{
    std::lock_guard lock(sMutex);
    Get().*field = value;
}
UTF16String Take(UTF16String Identity::*field)
{
    std::lock_guard lock(sMutex);
    // The copy is made before the lock goes, so a later Put cannot change it.
    return Get().*field;
}
} // namespace

void SetCompanyName(const UTF16String& name) { Put(&Identity::company, name); }
UTF16String GetCompanyName() { return Take(&Identity::company); }
void SetClientName(const UTF16String& name) { Put(&Identity::client, name); }
UTF16String GetClientName() { return Take(&Identity::client); }
void SetClientVersion(const UTF16String& version) { Put(&Identity::version, version); }
UTF16String GetClientVersion() { return Take(&Identity::version); }
void SetClientInternalVersion(const UTF16String& version) { Put(&Identity::internalVersion, version); }
UTF16String GetClientInternalVersion() { return Take(&Identity::internalVersion); }
void SetClientBuildNumber(const UTF16String& number) { Put(&Identity::buildNumber, number); }
UTF16String GetClientBuildNumber() { return Take(&Identity::buildNumber); }

} // namespace zereviz::config
