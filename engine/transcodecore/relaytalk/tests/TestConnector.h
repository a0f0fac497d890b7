// A connector whose lists come from a table, set as the process's connector.
#pragma once

#include <string>
#include <vector>

#include "transcodecore/relaytalk/Connector.h"

namespace RelaytalkTest {

class TestConnector : public ZjqObjects::RelaytalkConnector {
public:
    explicit TestConnector(const char* own = "qvt-5.0") : RelaytalkConnector(own) {}
    std::vector<ZjqObjects::KQConnectorAppInfo> records;
    std::vector<std::string> groups;
    bool loadResult = true;
    int loads = 0;

    // Records by specifier, each at "/apps/" + specifier.
    static TestConnector* install(const std::vector<std::string>& specifiers, const char* own = "qvt-5.0")
    {
        auto* c = new TestConnector(own);
        for (const auto& s : specifiers) {
            ZjqObjects::KQConnectorAppInfo r;
            r.specifier = s.c_str();
            r.path = ("/apps/" + s).c_str();
            c->records.push_back(r);
        }
        ZjqObjects::RelaytalkConnector::resetDestroyedForTesting();
        ZjqObjects::RelaytalkConnector::setConnector(c);
        return c;
    }

    bool accepts(const ZjqObjects::KQConnectorAppInfo&) override { return true; }
    bool allowsMore() override { return false; }
    bool addGroupEntry(const char*, const char*, const char*) override { return false; }
    bool removeGroupEntry(const char*, const char*, const char*) override { return false; }
    ZjqObjects::SoString connectorName() override { return "TEST"; }
    bool load(ZjqObjects::KQConnectorAppInfoList& apps, ZjqObjects::SoVector<ZjqObjects::SoString>& list) override
    {
        ++loads;
        for (const auto& r : records)
            apps.add(new ZjqObjects::KQConnectorAppInfo(r));
        for (const auto& g : groups)
            list.add(new ZjqObjects::SoString(g.c_str()));
        return loadResult;
    }
};

} // namespace RelaytalkTest
