// A usage-logging service for the tests: its channel keeps the pairs it is
// given, in order.
#pragma once

#include "QDR/ObjectImpl.h"
#include "UsageLogging.h"

namespace qstest {

class UsageRecorder : public QDR::ObjectImpl<UsageRecorder, QVT::Frontend::IUsageLogging>,
                      public QVT::Frontend::IUsageLogChannel {
public:
    static QVT::Frontend::UsagePairs& Pairs()
    {
        static QVT::Frontend::UsagePairs pairs;
        return pairs;
    }
    static void Create(QDR::InterfaceRef<QDR::QDRUnknown>& out)
    {
        out = QDR::QueryInterfaceRef<QDR::QDRUnknown>(static_cast<QVT::Frontend::IUsageLogging*>(new UsageRecorder));
    }
    QVT::Frontend::IUsageLogChannel* GetCurrentChannel() override { return this; }
    void RecordPair(const std::string& name, const std::string& value) override { Pairs().emplace_back(name, value); }
};

} // namespace qstest
