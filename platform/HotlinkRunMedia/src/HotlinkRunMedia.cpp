/*
 * Counts starts under a lock, registering the progress station on the first and disposing of it on
 * the last stop.
 */
#include "HotlinkRunMedia/HotlinkRunMedia.h"

#include <mutex>

namespace HotlinkRunMedia {

namespace {
std::mutex sLock;
int sStartCount = 0;
} // namespace

QDR::StationID GetProgressStation()
{
    static const QDR::StationID sStation = QDR::ImmutableString::CreateStatic("HotlinkRunMedia.Station.Progress");
    return sStation;
}

int Initialize()
{
    std::lock_guard<std::mutex> guard(sLock);
    if (sStartCount++ == 0)
        QDR::StationRegistry::RegisterStation(GetProgressStation());
    return 0;
}

void Shutdown()
{
    std::lock_guard<std::mutex> guard(sLock);
    // A stop at zero returns before the decrement, so the count cannot go negative. After two
    // starts, the first stop leaves 1 and returns.
    if (sStartCount == 0 || --sStartCount != 0)
        return;
    QDR::StationRegistry::DisposeStation(GetProgressStation());
}

int GetStartCount()
{
    std::lock_guard<std::mutex> guard(sLock);
    return sStartCount;
}

} // namespace HotlinkRunMedia
