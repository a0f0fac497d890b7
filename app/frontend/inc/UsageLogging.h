// The outside usage-logging service as the front end calls it: created by
// class ID, queried for its interface, whose first operation hands out the
// log channel that records one event per call. The host registers no such
// class, so nothing is recorded unless one is registered.
#pragma once

#include <memory>

#include "Kvx/GuidLiteral.h"
#include "QDR/InterfaceRef.h"
#include "qelcore/String.h"

namespace QVT::Frontend {

class IUsageLogChannel {
public:
    virtual ~IUsageLogChannel() = default;
    virtual void LogEvent(const zereviz::UTF16String& category, const zereviz::UTF16String& name) = 0;
};

class IUsageLogging : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = Kvx::detail::MakeGuid("E3C81FB6-56E5-4D13-8592-ACB0E4D88DEC");
    virtual std::shared_ptr<IUsageLogChannel> GetLogChannel() = 0;
};

// Records the event when the service is there; an empty channel raises
// QDR::NullInterfaceException.
void LogUsageEvent(const zereviz::UTF16String& category, const zereviz::UTF16String& name);

} // namespace QVT::Frontend
