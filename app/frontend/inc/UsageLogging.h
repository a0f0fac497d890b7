// The host's usage-logging service: a class of the host's, made through the
// class factory, whose current log channel (possibly none) records pairs of
// narrow texts. Without the class, the interface or a channel nothing is
// recorded.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Kvx/GuidLiteral.h"
#include "QDR/QDRUnknown.h"

namespace QVT::Frontend {

class IUsageLogChannel {
public:
    virtual void RecordPair(const std::string& name, const std::string& value) = 0;

protected:
    ~IUsageLogChannel() = default;
};

class IUsageLogging : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = Kvx::detail::MakeGuid("E3C81FB6-56E5-4D13-8592-ACB0E4D88DEC");
    // Null while no channel is open.
    virtual IUsageLogChannel* GetCurrentChannel() = 0;
};

using UsagePairs = std::vector<std::pair<std::string, std::string>>;

// Records the pairs in order on the service's current channel.
void RecordUsagePairs(const UsagePairs& pairs);

// "Turned On" or "Turned Off".
inline const char* TurnedText(bool on) { return on ? "Turned On" : "Turned Off"; }

} // namespace QVT::Frontend
