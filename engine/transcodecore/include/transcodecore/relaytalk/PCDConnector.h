// The connector over the installed-product database: every domain under
// "/tollan/relaytalk/" is one application of the protocol, the domain
// "/tollan/relaytalk/groups" lists the group entries, and the products' own
// domains tell where each product was installed. The database library is
// loaded by name at run time and read through functions bound by name;
// nothing is written.
#pragma once

#include <cstdint>

#include "transcodecore/relaytalk/Connector.h"

namespace ZjqObjects {

class databaseConnection;

class PCDConnector : public RelaytalkConnector {
public:
    PCDConnector(const char* ownSpecifier, bool master, int32_t mode);
    ~PCDConnector() override;

    bool accepts(const KQConnectorAppInfo& record) override;
    bool allowsMore() override;
    bool addGroupEntry(const char* specifier, const char* group, const char* version) override;
    bool removeGroupEntry(const char* specifier, const char* group, const char* version) override;
    SoString connectorName() override;
    bool refresh(bool addRunning) override;
    int64_t lastModified() override;
    bool load(KQConnectorAppInfoList& apps, SoVector<SoString>& groups) override;
    bool hasApp(const KQConnectorAppInfo& record) override;

    // The folder of the database library: none at start; nothing in the
    // system sets it (tests do).
    static void setLibraryFolder(const char* folder);
    static SoString libraryFolder();
    // The number of living database connectors.
    static uint16_t connectorCount();

    // The path of a web address the browser may open: the text when it is an
    // "https://" address whose host ends with the configured web-domain
    // suffix; empty otherwise (and always while no suffix is configured).
    static SoString secureUrlOrEmpty(const char* text);
    // The installed executable: the configuration path's folder (cut twice
    // at its last separator when it holds a ".") + base name + extension
    // (".bat" for a shell tool, ".exe" otherwise, when the record has none);
    // empty without a base name or configuration path.
    static SoString executablePath(const KQConnectorAppInfo& record, const SoString& configPath);

private:
    databaseConnection* mConnection;
    uint32_t mPayloadTime = 0;
    uint32_t mDomainTime = 0;
    int32_t mMode;
    bool mMaster;
};

// Configuration: the web-domain suffix of `secureUrlOrEmpty` (it must begin
// with "."; empty: no web address is accepted) and the words of
// `connectorName` for the modes 0 to 4.
void setWebDomainSuffix(const char* suffix);
SoString webDomainSuffix();
extern const char* const kConnectorModeWords[5];

} // namespace ZjqObjects
