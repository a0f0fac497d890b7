/*
 * Writes name and value pairs to the current usage log channel in their order, doing nothing when
 * there are no pairs, no service or no channel.
 */
#include "UsageLogging.h"

#include "FrontendConstants.h"
#include "QDR/ClassFactory.h"

namespace QVT::Frontend {

void RecordUsagePairs(const UsagePairs& pairs)
{
    if (pairs.empty())
        return;
    auto service = QDR::CreateClassInstanceRef<IUsageLogging>(kUsageLoggingClassID);
    IUsageLogChannel* channel = service ? service->GetCurrentChannel() : nullptr;
    if (!channel)
        return;
    for (const auto& [name, value] : pairs)
        channel->RecordPair(name, value);
}

} // namespace QVT::Frontend
